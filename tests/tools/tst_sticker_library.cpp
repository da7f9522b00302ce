// The sticker library's files: import names, the listing, what a delete may touch, and the
// built-in emoji's paths.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/sticker_library.h"
#include "tests/support/language_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

using namespace cutloom;
using namespace cutloom::test;

// Runs a StickerLibrary against real files in a temporary folder and compares what it reports with
// what is on disk afterwards. Each test that needs files builds its own folder and library, so no
// state passes between tests or data rows. An import answers through a future with the copy's path
// or a FileFailure, while listing and deleting answer directly. Qt Test runs a test once for each
// row of the slot with the same name and _data. The emoji test compares path strings and creates
// no files.
class TestStickerLibrary : public QObject {
    Q_OBJECT
private slots:
    void importNamesTakeTheNextFreeNumber();
    void importFailureLeavesNothing_data();
    void importFailureLeavesNothing();
    void listingKeepsImagesNewestFirst();
    void deleteTouchesOnlyTheImportedFolder_data();
    void deleteTouchesOnlyTheImportedFolder();
    void heartStickerPathAndEmoji();
};

namespace {
// The import test calls this again for the expected content, so it relies on the encoder giving
// the same bytes for the same image.
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The time can be set only on an open file, and ReadWrite opens it without truncating. A QVERIFY
// that fails here returns from this helper, not from the test that called it.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}
}  // namespace

void TestStickerLibrary::importNamesTakeTheNextFreeNumber() {
    TempDir dir;
    // The upper-case extension is part of the test: the copies are expected with .png.
    const QString source = dir.writeFile(QStringLiteral("in/logo.PNG"), pngBytes());
    StickerLibrary library(dir.filePath(QStringLiteral("stickers")));
    QStringList names;
    // Each import is awaited before the next one starts, so it meets the earlier copies: logo.png
    // is free the first time, then the numbers start at 2.
    for (int i = 0; i < 3; ++i) names << QFileInfo(await(library.importFile(source, ffmpegPath()))).fileName();
    QCOMPARE(names, (QStringList{"logo.png", "logo-2.png", "logo-3.png"}));
    // An import copies; the user's own file stays where it was.
    QVERIFY(QFileInfo::exists(source));
    QFile copy(library.importedFolder() + QStringLiteral("/logo-3.png"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), pngBytes());
    // No temporary file is left next to the copies.
    QCOMPARE(QDir(library.importedFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestStickerLibrary::importFailureLeavesNothing_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("kind");
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"imported is a file", "read-only library", "missing source"}) {
            // The test compares these kind strings literally and treats a kind it does not know as
            // the missing source, so a new row needs its own branch there.
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// The failure reads in the chosen language and names the library's folder, or the chosen file
// that could not be read; the exact path stays in the detail.
void TestStickerLibrary::importFailureLeavesNothing() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    TempDir dir;
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    StickerLibrary library(dir.filePath(QStringLiteral("stickers")));
    const QString folder = library.importedFolder();
    QString source = dir.writeFile(QStringLiteral("a.png"), pngBytes());
    QString expected;
    QString path;
    if (kind == "imported is a file") {
        // A plain file takes the place where the folder belongs, so the folder cannot be made. The
        // detail then names the folder, not a sticker in it.
        dir.writeFile(QStringLiteral("stickers/imported"), "not a folder");
        expected = l10n->fileWriteFailedFolder(displayPath(folder), l10n->fileReasonNotFound());
        path = folder;
    } else if (kind == "read-only library") {
        // The folder has to exist before it can be made read-only. Here the message names the
        // folder, while the detail names the copy that could not be written.
        QVERIFY(QDir().mkpath(folder));
        if (!makeFolderReadOnly(folder)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
        expected = l10n->fileWriteFailedFolder(displayPath(folder), l10n->fileReasonReadOnly());
        path = folder + QStringLiteral("/a.png");
    } else {
        // This file is never created. The message shows its bare name, the detail its whole path.
        source = dir.filePath(QStringLiteral("gone.png"));
        expected = l10n->fileReadFailed(displayPath(QStringLiteral("gone.png")), l10n->fileReasonNotFound());
        path = source;
    }
    const auto failure = failureOf<FileFailure>(library.importFile(source, ffmpegPath()));
    // Undone before the checks below, because a failing QVERIFY returns at once and would leave
    // the folder read-only.
    if (kind == "read-only library") QVERIFY(undoReadOnly(folder));
    QVERIFY(failure);
    QCOMPARE(failure->message(), expected);
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
    QVERIFY(library.listImported().isEmpty());
    // Hidden files are listed too, so a half-written temporary file would show up. When a file
    // stands in the folder's place there is nothing to list.
    if (QFileInfo(folder).isDir()) QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestStickerLibrary::listingKeepsImagesNewestFirst() {
    TempDir dir;
    StickerLibrary library(dir.filePath(QStringLiteral("stickers")));
    QVERIFY(library.listImported().isEmpty());  // no folder yet
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    const QStringList names{"old.png", "upper.PNG", "anim.gif", "photo.JPEG", "pic.webp", "shot.jpg", "paint.bmp", "note.txt"};
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.writeFile(QStringLiteral("stickers/imported/") + names[i], "x");
        // Files written in quick succession could share a time, so they are set a minute apart:
        // old.png at the base, shot.jpg 300 s later. paint.bmp and note.txt are newest of all and
        // still have to be missing from the list.
        setModified(path, base.addSecs(60 * i));
    }
    // An image in a subfolder and a folder with an image's name: neither may be listed.
    dir.writeFile(QStringLiteral("stickers/imported/sub/inner.png"), "x");
    QDir().mkpath(dir.filePath(QStringLiteral("stickers/imported/folder.png")));
    QStringList listed;
    for (const QString& path : library.listImported()) listed << QFileInfo(path).fileName();
    QCOMPARE(listed, (QStringList{"shot.jpg", "pic.webp", "photo.JPEG", "anim.gif", "upper.PNG", "old.png"}));
}

void TestStickerLibrary::deleteTouchesOnlyTheImportedFolder_data() {
    QTest::addColumn<QString>("file");    // created under the temporary folder
    QTest::addColumn<QString>("asked");   // the path handed to deleteSticker
    QTest::addColumn<bool>("deleted");
    QTest::newRow("imported sticker") << "stickers/imported/a.png" << "stickers/imported/a.png" << true;
    QTest::newRow("built-in emoji") << "stickers/twemoji/2764.png" << "stickers/twemoji/2764.png" << false;
    // The text starts with the imported folder's path but resolves to stickers/x.png, so comparing
    // prefixes without resolving the dots would delete it.
    QTest::newRow("dot-dot out of the folder") << "stickers/x.png" << "stickers/imported/../x.png" << false;
    // "imported-old" begins with "imported", so the comparison has to end at a folder boundary.
    QTest::newRow("folder with the same prefix") << "stickers/imported-old/x.png" << "stickers/imported-old/x.png" << false;
    QTest::newRow("outside entirely") << "elsewhere/y.png" << "elsewhere/y.png" << false;
}

void TestStickerLibrary::deleteTouchesOnlyTheImportedFolder() {
    QFETCH(QString, file);
    QFETCH(QString, asked);
    QFETCH(bool, deleted);
    TempDir dir;
    // The imported folder exists in every row, so a refusal cannot come from its absence.
    dir.mkdir(QStringLiteral("stickers/imported"));
    const QString path = dir.writeFile(file, "x");
    StickerLibrary library(dir.filePath(QStringLiteral("stickers")));
    QCOMPARE(library.deleteSticker(dir.filePath(asked)), deleted);
    // The answer and the disk must agree: gone after true, still there after false.
    QCOMPARE(QFileInfo::exists(path), !deleted);
}

void TestStickerLibrary::heartStickerPathAndEmoji() {
    const QList<BuiltInSticker>& all = builtInStickers();
    QCOMPARE(all.size(), 62);
    StickerLibrary library(QStringLiteral("/support/stickers"), QStringLiteral("/assets"));
    const auto heart = std::find_if(all.begin(), all.end(), [](const BuiltInSticker& s) { return s.fileName == "2764.png"; });
    QVERIFY(heart != all.end());
    // The emoji is the heart followed by the variation selector U+FE0F, which asks for the
    // coloured form; the file name carries the first code point alone.
    QCOMPARE(heart->emoji, QString::fromUcs4(U"\u2764\uFE0F"));
    // The two roots differ in layout: the first is the stickers folder itself, while the assets
    // root gets "stickers" added below it.
    QCOMPARE(library.builtInPath(*heart), QStringLiteral("/support/stickers/twemoji/2764.png"));
    QCOMPARE(library.builtInAssetPath(*heart), QStringLiteral("/assets/stickers/twemoji/2764.png"));
}

CUTLOOM_TEST_MAIN(TestStickerLibrary)
#include "tst_sticker_library.moc"
