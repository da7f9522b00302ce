// Family names read from font files (records, platforms, damaged files), the extraction of the
// built-in fonts and stickers (a second start writes nothing), and importing a user's font.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/captions/font_library.h"
#include "app/captions/caption_overlay_painter.h"
#include "app/captions/font_substitutes.h"
#include "app/editor/panels/templates/built_in_templates.h"
#include "app/l10n/localizations.h"
#include "tests/support/language_probe.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFontInfo>
#include <QImage>
#include <QScopeGuard>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <initializer_list>

using namespace cutloom;
using namespace cutloom::test;

namespace {
struct NameRecord {
    quint16 platform;
    quint16 nameId;
    QByteArray text;  // already encoded
};
QByteArray utf16be(const QString& s) {
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}
void put16(QByteArray& b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xffff));
}
// A font file with a table directory holding one "name" table.
QByteArray fontWith(const QList<NameRecord>& records, const QByteArray& tag = "name") {
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, 1);
    put16(file, 0);
    put16(file, 0);
    put16(file, 0);
    file.append(tag);
    put32(file, 0);
    put32(file, 28);
    put32(file, 0);
    QByteArray table;
    put16(table, 0);
    put16(table, quint16(records.size()));
    put16(table, quint16(6 + 12 * records.size()));
    QByteArray strings;
    for (const auto& r : records) {
        put16(table, r.platform);
        put16(table, r.platform == 3 ? 1 : 0);
        put16(table, 0);
        put16(table, r.nameId);
        put16(table, quint16(r.text.size()));
        put16(table, quint16(strings.size()));
        strings.append(r.text);
    }
    return file + table + strings;
}
// Calls `visit(record, start)` for every record of the font's name table whose name ID is in `ids`:
// the record's offset in the file and where its text starts.
template <typename Visit>
void forEachNameRecord(const QByteArray& font, std::initializer_list<quint32> ids, Visit visit) {
    const auto u16 = [&](qint64 at) { return (quint32(quint8(font[at])) << 8) | quint8(font[at + 1]); };
    const quint32 tables = u16(4);
    for (quint32 i = 0; i < tables; ++i) {
        const qint64 record = 12 + 16 * qint64(i);
        if (font.mid(record, 4) != "name") continue;
        const qint64 table = (qint64(u16(record + 8)) << 16) | u16(record + 10);
        const quint32 count = u16(table + 2);
        const quint32 storage = u16(table + 4);
        for (quint32 k = 0; k < count; ++k) {
            const qint64 r = table + 6 + 12 * qint64(k);
            if (std::find(ids.begin(), ids.end(), u16(r + 6)) == ids.end()) continue;
            visit(r, table + storage + u16(r + 10));
        }
    }
}

// A real font whose family names (name ID 1, every platform) have the character at `index`
// replaced: Qt still loads it, and only the importer's own check can refuse it.
QByteArray withFamilyCharacter(QByteArray font, int index, char16_t c) {
    forEachNameRecord(font, {1}, [&](qint64 r, qint64 start) {
        const quint32 platform = (quint32(quint8(font[r])) << 8) | quint8(font[r + 1]);
        if (platform == 3 || platform == 0) {
            font[start + 2 * index] = char(c >> 8);
            font[start + 2 * index + 1] = char(c & 0xff);
        } else {
            font[start + index] = char(c & 0xff);
        }
    });
    return font;
}

// The same font with its family names (name IDs 1 and 16) renumbered: the importer reads no family
// from it, while Qt still registers it.
QByteArray withoutFamilyNames(QByteArray font) {
    forEachNameRecord(font, {1, 16}, [&](qint64 r, qint64) {
        font[r + 6] = char(1);  // ID 256 and up: the font's own names
    });
    return font;
}
}  // namespace

class TestFontLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void familyName_data();
    void familyName();
    void damagedFiles_data();
    void damagedFiles();
    void builtInTables();
    void extractionWritesOnlyChanges();
    void saveFontValidatesFirst();
    void saveFontFailureReadsInTheLanguage_data();
    void saveFontFailureReadsInTheLanguage();
    void importRefusesWhatCannotBeUsed_data();
    void importRefusesWhatCannotBeUsed();
    void copyFontsKeepsExistingFiles();
    void familyThatBreaksStylesIsRefused_data();
    void familyThatBreaksStylesIsRefused();
    void fileNameThatBreaksStylesIsRefused_data();
    void fileNameThatBreaksStylesIsRefused();
    void takenFileNameKeepsTheFontThere();
    void fileNameLikeAResourcePathIsImported();
    void windowsFamiliesDrawBuiltInFaces();
    void templateFrameDrawsBuiltInFaces();
};

void TestFontLibrary::familyName_data() {
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<QString>("expected");  // "-": none
    QTest::newRow("mac then windows") << fontWith({{1, 1, "MacName"}, {3, 1, utf16be("WinName")}}) << "WinName";
    QTest::newRow("windows first wins") << fontWith({{3, 1, utf16be("First")}, {3, 1, utf16be("Second")}}) << "First";
    QTest::newRow("unicode and mac: first") << fontWith({{0, 1, utf16be("Uni")}, {1, 1, "Mac"}}) << "Uni";
    QTest::newRow("blank names") << fontWith({{3, 1, utf16be("   ")}, {1, 1, " "}}) << "-";
    QTest::newRow("other name ids only") << fontWith({{3, 4, utf16be("Full Name")}}) << "-";
    QTest::newRow("trimmed") << fontWith({{3, 1, utf16be("  Spaced ")}}) << "Spaced";
    QTest::newRow("odd byte ignored") << fontWith({{3, 1, utf16be("Ab") + "x"}}) << "Ab";
    QTest::newRow("no name table") << fontWith({}, "glyf") << "-";
    QTest::newRow("line breaks become spaces")
        << fontWith({{3, 1, utf16be("Evil\nDialogue: 0\r\u2028x")}}) << QStringLiteral("Evil Dialogue: 0  x");
}

void TestFontLibrary::familyName() {
    QFETCH(QByteArray, font);
    QFETCH(QString, expected);
    QCOMPARE(readFontFamilyName(font).value_or(QStringLiteral("-")), expected);
}

void TestFontLibrary::damagedFiles_data() {
    QTest::addColumn<QByteArray>("font");
    const QByteArray good = fontWith({{3, 1, utf16be("Name")}});
    QTest::newRow("five bytes") << QByteArray("\x00\x01\x00\x00\x00", 5);
    QTest::newRow("directory cut") << good.left(20);
    QTest::newRow("name table cut") << good.left(32);
    QTest::newRow("string cut") << good.left(good.size() - 3);
    QByteArray farOffset = good;
    farOffset[12 + 8] = char(0x7f);  // table offset far beyond the file
    QTest::newRow("table offset beyond the end") << farOffset;
    QTest::newRow("non-ASCII tag") << fontWith({{3, 1, utf16be("N")}}, "n\xe4me");
    QByteArray manyTables = fontWith({{3, 1, utf16be("Name")}}, "glyf");
    manyTables[4] = char(0xff);
    QTest::newRow("table count beyond the end") << manyTables;
}

void TestFontLibrary::damagedFiles() {
    QFETCH(QByteArray, font);
    try {
        readFontFamilyName(font);
        QFAIL("a damaged file was read");
    } catch (const ValidationFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("File font tidak valid"));  // the default catalogue
    }
}

void TestFontLibrary::builtInTables() {
    QCOMPARE(builtInFontFiles().size(), 40);
    QCOMPARE(builtInFontFiles().first(), QStringLiteral("Anton-400.ttf"));
    QCOMPARE(builtInFontFiles().last(), QStringLiteral("TitanOne-400.ttf"));
    QCOMPARE(builtInFamilies().size(), 20);
    QCOMPARE(builtInStickers().size(), 62);
    QStringList names;
    for (const auto& s : builtInStickers()) {
        names.append(s.fileName);
    }
    QCOMPARE(names.first(), QStringLiteral("1f602.png"));
    QVERIFY(names.contains(QStringLiteral("2764.png")));
    QVERIFY(names.contains(QStringLiteral("270c.png")));
    QVERIFY(names.contains(QStringLiteral("26a0.png")));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 62);
}

void TestFontLibrary::extractionWritesOnlyChanges() {
    TempDir support;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary first(support.filePath(QStringLiteral("fonts")), assets);
    first.loadFonts();
    extractStickers(support.filePath(QStringLiteral("stickers")), assets);
    QCOMPARE(QDir(first.bundledFolder()).entryList(QDir::Files).size(), 40);
    QCOMPARE(QDir(support.filePath(QStringLiteral("stickers/twemoji"))).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 62);
    // Families by name ID 1: heavier weights of some fonts carry their own family name.
    int files = 0;
    for (const QStringList& paths : first.families()) {
        files += paths.size();
    }
    QCOMPARE(files, 40);
    QVERIFY(first.builtInFamilyNames().contains(QStringLiteral("Plus Jakarta Sans")));
    QVERIFY(first.builtInFamilyNames().contains(QStringLiteral("Anton")));
    QVERIFY(first.families().value(QStringLiteral("Montserrat")).size() >= 1);

    // A file replaced by one of another length comes back, and so does one damaged in place (same
    // length, a later time); the others stay untouched.
    const QString anton = first.bundledFolder() + QStringLiteral("/Anton-400.ttf");
    const QString bangers = first.bundledFolder() + QStringLiteral("/Bangers-400.ttf");
    QFile::resize(anton, 10);
    const qint64 bangersSize = QFileInfo(bangers).size();
    {
        QFile f(bangers);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(8, 'z'));
    }
    QHash<QString, QDateTime> before;
    for (const QFileInfo& info : QDir(first.bundledFolder()).entryInfoList(QDir::Files)) {
        before.insert(info.fileName(), info.lastModified());
    }
    QTest::qWait(20);
    FontLibrary second(support.filePath(QStringLiteral("fonts")), assets);
    second.extractFonts();
    extractStickers(support.filePath(QStringLiteral("stickers")), assets);
    QCOMPARE(QFileInfo(anton).size(), QFileInfo(assets + QStringLiteral("/fonts/Anton-400.ttf")).size());
    QCOMPARE(QFileInfo(bangers).size(), bangersSize);
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(bytesOf(bangers), bytesOf(assets + QStringLiteral("/fonts/Bangers-400.ttf")));
    for (const QFileInfo& info : QDir(first.bundledFolder()).entryInfoList(QDir::Files)) {
        if (info.fileName() != QLatin1String("Anton-400.ttf") && info.fileName() != QLatin1String("Bangers-400.ttf")) {
            QCOMPARE(info.lastModified(), before.value(info.fileName()));
        }
    }
}

void TestFontLibrary::saveFontValidatesFirst() {
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    // A good user font of the same file name is there already.
    const QByteArray good = [&] {
        QFile f(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!good.isEmpty());
    dir.writeFile(QStringLiteral("fonts/Mine.ttf"), good);
    const QString bad = dir.writeFile(QStringLiteral("in/Mine.ttf"), "12345");
    QVERIFY_THROWS_EXCEPTION(ValidationFailure, library.saveFont(bad));
    QCOMPARE(dir.readFile(QStringLiteral("fonts/Mine.ttf")), good);  // untouched

    const QString other = dir.writeFile(QStringLiteral("in/Other.TTF"), good);
    QCOMPARE(library.saveFont(other), QStringLiteral("Righteous"));
    QCOMPARE(dir.readFile(QStringLiteral("fonts/Other.TTF")), good);
    // Importing the file that already is the library's copy does not rewrite it.
    const QDateTime stamp = QFileInfo(dir.filePath(QStringLiteral("fonts/Other.TTF"))).lastModified();
    QTest::qWait(20);
    QCOMPARE(library.saveFont(dir.filePath(QStringLiteral("fonts/Other.TTF"))), QStringLiteral("Righteous"));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("fonts/Other.TTF"))).lastModified(), stamp);
    QCOMPARE(library.families().value(QStringLiteral("Righteous")).size(), 1);
}


void TestFontLibrary::saveFontFailureReadsInTheLanguage_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("kind");
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"fonts is a file", "read-only folder", "missing font"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// An import the file system refuses reads in the chosen language and names the fonts folder (or
// the chosen file that could not be read); the exact path stays in the detail.
void TestFontLibrary::saveFontFailureReadsInTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    TempDir dir;
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    const QString folder = dir.filePath(QStringLiteral("fonts"));
    FontLibrary library(folder, assets);
    QString source = dir.filePath(QStringLiteral("in/Mine.ttf"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("in"))));
    QVERIFY(QFile::copy(assets + QStringLiteral("/fonts/Righteous-400.ttf"), source));
    QString expected;
    QString path;
    if (kind == "fonts is a file") {
        dir.writeFile(QStringLiteral("fonts"), "not a folder");
        expected = l10n->fileWriteFailedFolder(displayPath(folder), l10n->fileReasonNotFound());
        path = folder;
    } else if (kind == "read-only folder") {
        QVERIFY(QDir().mkpath(folder));
        if (!makeFolderReadOnly(folder)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
        expected = l10n->fileWriteFailedFolder(displayPath(folder), l10n->fileReasonReadOnly());
        path = folder + QStringLiteral("/Mine.ttf");
    } else {
        source = dir.filePath(QStringLiteral("in/Gone.ttf"));
        expected = l10n->fileReadFailed(displayPath(QStringLiteral("Gone.ttf")), l10n->fileReasonNotFound());
        path = source;
    }
    std::optional<FileFailure> failure;
    try {
        library.saveFont(source);
    } catch (const FileFailure& f) {
        failure = f;
    }
    if (kind == "read-only folder") QVERIFY(undoReadOnly(folder));
    QVERIFY(failure);
    QCOMPARE(failure->message(), expected);
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
    QVERIFY(library.families().isEmpty());
    if (QFileInfo(folder).isDir()) QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFontLibrary::importRefusesWhatCannotBeUsed_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a real font") << "valid" << true;
    QTest::newRow("random bytes") << "random" << false;
    QTest::newRow("the first kilobyte of a real font") << "truncated" << false;
    QTest::newRow("a name table and nothing to draw") << "name only" << false;
}

void TestFontLibrary::importRefusesWhatCannotBeUsed() {
    QFETCH(QString, fixture);
    QFETCH(bool, taken);
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    QFile real(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QByteArray good = real.readAll();
    QByteArray bytes = good;
    if (fixture == QLatin1String("random")) {
        QRandomGenerator generator(7);
        bytes = QByteArray(4000, Qt::Uninitialized);
        for (char& c : bytes) c = char(generator.bounded(256));
    } else if (fixture == QLatin1String("truncated")) {
        bytes = good.left(1024);
    } else if (fixture == QLatin1String("name only")) {
        bytes = fontWith({{3, 1, utf16be("Hollow")}});
    }
    const QString picked = dir.writeFile(QStringLiteral("in/My Font.ttf"), bytes);
    if (taken) {
        QCOMPARE(library.saveFont(picked), QStringLiteral("Righteous"));
        QCOMPARE(dir.readFile(QStringLiteral("fonts/My Font.ttf")), good);
        return;
    }
    // Refused by the file's name before anything reaches the folder or the family list.
    try {
        library.saveFont(picked);
        QFAIL("the font was taken");
    } catch (const ValidationFailure& failure) {
        QCOMPARE(failure.message(), defaultLocalizations()->importRefusedFont(QStringLiteral("My Font.ttf")));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fonts/My Font.ttf"))));
    QVERIFY(!library.families().contains(QStringLiteral("Hollow")));
}

void TestFontLibrary::copyFontsKeepsExistingFiles() {
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("support/fonts")), assets);
    library.loadFonts();
    // The render's fonts folder does not exist yet (nor its parent); one file of a library font's
    // name is there already and must stay as it is.
    const QString target = dir.filePath(QStringLiteral("project/cache/fonts"));
    QFuture<void> copied = library.copyFontsTo(target);
    QVERIFY(!copied.isFinished());  // the copies run on the event loop
    QTRY_VERIFY(copied.isFinished());
    copied.waitForFinished();
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 40);
    QCOMPARE(dir.readFile(QStringLiteral("project/cache/fonts/Righteous-400.ttf")),
             [&] {
                 QFile f(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }());

    dir.writeFile(QStringLiteral("other/Anton-400.ttf"), "mine");
    QFuture<void> again = library.copyFontsTo(dir.filePath(QStringLiteral("other")));
    QTRY_VERIFY(again.isFinished());
    again.waitForFinished();
    QCOMPARE(dir.readFile(QStringLiteral("other/Anton-400.ttf")), QByteArray("mine"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("other"))).entryList(QDir::Files).size(), 40);

    // A folder that cannot be made (its parent is a file) fails the future.
    dir.writeFile(QStringLiteral("blocker"), "x");
    QFuture<void> failed = library.copyFontsTo(dir.filePath(QStringLiteral("blocker/fonts")));
    QTRY_VERIFY(failed.isFinished());
    QVERIFY_THROWS_EXCEPTION(AppFailure, failed.waitForFinished());
}

CUTLOOM_TEST_MAIN(TestFontLibrary)
#include "tst_font_library.moc"

void TestFontLibrary::familyThatBreaksStylesIsRefused_data() {
    QTest::addColumn<int>("character");
    QTest::addColumn<QString>("family");  // as the name table gives it
    QTest::newRow("comma") << int(u',') << QStringLiteral("Ri,hteous");
    QTest::newRow("line feed") << int(u'\n') << QStringLiteral("Ri hteous");
    QTest::newRow("carriage return") << int(u'\r') << QStringLiteral("Ri hteous");
    QTest::newRow("line separator") << int(0x2028) << QStringLiteral("Ri hteous");
}

void TestFontLibrary::familyThatBreaksStylesIsRefused() {
    QFETCH(int, character);
    QFETCH(QString, family);
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    QFile good(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = withFamilyCharacter(good.readAll(), 2, char16_t(character));
    bool unsafe = false;
    QCOMPARE(readFontFamilyName(bytes, &unsafe).value_or(QString()), family);
    QVERIFY(unsafe);
    const QString source = dir.writeFile(QStringLiteral("in/Evil.ttf"), bytes);
    try {
        library.saveFont(source);
        QFAIL("a family that breaks subtitle styles was imported");
    } catch (const ValidationFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("File font tidak valid"));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fonts/Evil.ttf"))));
    QVERIFY(library.families().isEmpty());
    // The file unchanged is a good font.
    bool clean = true;
    good.seek(0);
    readFontFamilyName(good.readAll(), &clean);
    QVERIFY(!clean);
}

void TestFontLibrary::fileNameThatBreaksStylesIsRefused_data() {
    QTest::addColumn<QString>("name");  // of the picked file, which names a font without a family
    QTest::newRow("comma") << QStringLiteral("Ri,hteous");
    QTest::newRow("carriage return") << QStringLiteral("Ri\rhteous");
    QTest::newRow("line separator") << QStringLiteral("Ri\u2028hteous");
    QTest::newRow("tab") << QStringLiteral("Ri\thteous");
}

void TestFontLibrary::fileNameThatBreaksStylesIsRefused() {
    QFETCH(QString, name);
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    QFile good(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = withoutFamilyNames(good.readAll());
    QVERIFY(!readFontFamilyName(bytes).has_value());
    // Without a family of its own the font goes by the file's name, which is as plain a name.
    QCOMPARE(library.saveFont(dir.writeFile(QStringLiteral("in/Righteous.ttf"), bytes)), QStringLiteral("Righteous"));
    const QString source = dir.writeFile(QStringLiteral("in/") + name + QStringLiteral(".ttf"), bytes);
    try {
        const QString family = library.saveFont(source);
        QFAIL(qPrintable(QStringLiteral("a family that breaks subtitle styles was imported: ") + family.toUtf8().toPercentEncoding()));
    } catch (const ValidationFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("File font tidak valid"));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fonts/") + name + QStringLiteral(".ttf"))));
}

// Qt reads a name that starts with ":" as the path of a built-in resource: the copy still goes into
// the library's folder under the file's own name.
void TestFontLibrary::fileNameLikeAResourcePathIsImported() {
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    QFile good(assets + QStringLiteral("/fonts/Righteous-400.ttf"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    const QString source = dir.path() + QStringLiteral("/in/:Righteous.ttf");
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/in")));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QCOMPARE(library.saveFont(source), QStringLiteral("Righteous"));
    const QString stored = dir.path() + QStringLiteral("/fonts/:Righteous.ttf");
    QCOMPARE(library.families().value(QStringLiteral("Righteous")), QStringList{stored});
    QFile copy(stored);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
}

void TestFontLibrary::takenFileNameKeepsTheFontThere() {
    TempDir dir;
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), assets);
    const auto asset = [&](const QString& name) {
        QFile f(assets + QStringLiteral("/fonts/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray righteous = asset(QStringLiteral("Righteous-400.ttf"));
    const QByteArray bangers = asset(QStringLiteral("Bangers-400.ttf"));
    QVERIFY(!righteous.isEmpty() && !bangers.isEmpty());
    QCOMPARE(library.saveFont(dir.writeFile(QStringLiteral("a/Regular.ttf"), righteous)), QStringLiteral("Righteous"));
    // Another family's file of the same name: the first stays, the second goes beside it.
    QCOMPARE(library.saveFont(dir.writeFile(QStringLiteral("b/Regular.ttf"), bangers)), QStringLiteral("Bangers"));
    QCOMPARE(dir.readFile(QStringLiteral("fonts/Regular.ttf")), righteous);
    QCOMPARE(dir.readFile(QStringLiteral("fonts/Regular (2).ttf")), bangers);
    QCOMPARE(library.families().value(QStringLiteral("Righteous")),
             QStringList{QFileInfo(dir.filePath(QStringLiteral("fonts/Regular.ttf"))).absoluteFilePath()});
    QCOMPARE(library.families().value(QStringLiteral("Bangers")),
             QStringList{QFileInfo(dir.filePath(QStringLiteral("fonts/Regular (2).ttf"))).absoluteFilePath()});
    // The same font again from elsewhere is not copied a second time.
    QCOMPARE(library.saveFont(dir.writeFile(QStringLiteral("c/Regular.ttf"), righteous)), QStringLiteral("Righteous"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("fonts"))).entryList(QDir::Files).size(), 2);
    QCOMPARE(library.families().value(QStringLiteral("Righteous")).size(), 1);
    // At the next start both families are found again.
    FontLibrary next(dir.filePath(QStringLiteral("fonts")), assets);
    next.loadFonts();
    QVERIFY(next.families().contains(QStringLiteral("Righteous")));
    QVERIFY(next.families().contains(QStringLiteral("Bangers")));
}

void TestFontLibrary::windowsFamiliesDrawBuiltInFaces() {
    TempDir dir;
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), binaryDir() + QStringLiteral("/data/assets"));
    library.loadFonts();
    QCOMPARE(drawnFontFamily(QStringLiteral("Impact")), QStringLiteral("Anton"));
    QCOMPARE(drawnFontFamily(QStringLiteral("arial black")), QStringLiteral("Archivo Black"));
    QCOMPARE(drawnFontFamily(QStringLiteral("Georgia")), QStringLiteral("Georgia"));
    // Qt resolves the stored names to the built-in faces (here fontconfig would answer Impact with
    // a dingbats face), and draws "Hello World" exactly as the built-in face does.
    const auto drawn = [](const QString& family) {
        QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        QFont font(family);
        font.setPixelSize(32);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Hello World"));
        p.end();
        return image;
    };
    for (const FontSubstitute& s : fontSubstitutes()) {
        QCOMPARE(QFontInfo(QFont(s.family)).family(), s.builtIn);
        QVERIFY2(drawn(s.family) == drawn(s.builtIn), qPrintable(s.family));
    }
}

// The built-in templates name "Arial Black" and "Impact": a preview frame of each template's texts
// is drawn exactly as with the built-in faces named outright, and never in the face fontconfig
// would give the stored name.
void TestFontLibrary::templateFrameDrawsBuiltInFaces() {
    TempDir dir;
    FontLibrary library(dir.filePath(QStringLiteral("fonts")), binaryDir() + QStringLiteral("/data/assets"));
    library.loadFonts();
    ReelDraft draft;
    ReelSegment piece;
    piece.id = QStringLiteral("s");
    piece.endMs = 10000;
    draft.segments = {piece};
    const QHash<QString, QString> values{{QStringLiteral("judul"), QStringLiteral("Hello World")},
                                         {QStringLiteral("ajakan"), QStringLiteral("Follow")},
                                         {QStringLiteral("nama"), QStringLiteral("@clipvane")}};
    const auto frame = [](const ReelDocument& document) {
        return CaptionOverlayPainter(document, {}, {}, 1000, 1080).toImage(QSize(270, 480));
    };
    QStringList substituted;
    for (const EditTemplate& t : builtInTemplates(*lookupAppLocalizations(QStringLiteral("en")))) {
        const ReelDocument applied = t.applyTo(ReelDocument(), draft, values);
        QVERIFY(!applied.texts.empty());
        ReelDocument named = applied;
        for (TextClip& clip : named.texts) {
            for (const FontSubstitute& s : fontSubstitutes()) {
                if (clip.style.fontFamily.compare(s.family, Qt::CaseInsensitive) == 0) {
                    clip.style.fontFamily = s.builtIn;
                    substituted << t.id + QLatin1Char('/') + s.family;
                }
            }
        }
        // The first picture of a word-by-word text comes before the glyph cache is warm and can
        // differ from later ones by a few edge pixels: compare warm pictures.
        frame(applied);
        frame(named);
        const QImage shown = frame(applied);
        QVERIFY2(shown == frame(named), qPrintable(t.id));
        QImage empty(shown.size(), shown.format());
        empty.fill(Qt::transparent);
        QVERIFY2(shown != empty, qPrintable(t.id));  // something is drawn
    }
    // Energik's title is the built-ins' text in a Windows family.
    QCOMPARE(substituted, QStringList{QStringLiteral("energik/Impact")});
}
