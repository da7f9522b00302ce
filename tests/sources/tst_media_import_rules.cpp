// MediaImport's pure rules: titles from file names and links, subtitle languages, safe file names,
// when a proxy is due, the thumbnail's moment, which Drive file ids are taken and the text a kept
// analysis failure reads back as.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/file_failure_text.h"
#include "app/core/file_name.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_connection.h"
#include "app/sources/analysis_failure.h"
#include "app/sources/media_import.h"
#include "app/tools/media_files.h"
#include "tests/support/test_environment.h"

#include <QUrlQuery>
#include <cerrno>
#include <QtTest>

using namespace cutloom;

// Feeds fixed values to the rules and compares what comes back, with no database, container or
// network. Each slot has a partner ending in _data that fills a table, and Qt Test runs the slot
// once per row, fetching the columns by name. The slots share no state, so rows and slots can be
// added or moved freely. Expected messages come from the localizations, so those tests check which
// text is chosen and what is put into it, not its wording. The analysis failure tests cover both
// directions: stored text to message, and a thrown copy failure to stored text and back.
class TestMediaImportRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleFromFileName_data();
    void titleFromFileName();
    void displayTitle_data();
    void displayTitle();
    void subtitleLanguage_data();
    void subtitleLanguage();
    void sanitizedNames_data();
    void sanitizedNames();
    void proxyRule_data();
    void proxyRule();
    void thumbnailTime_data();
    void thumbnailTime();
    void driveFileIds_data();
    void driveFileIds();
    void keptAnalysisFailure_data();
    void keptAnalysisFailure();
    void copyFailureKeptAsItWas_data();
    void copyFailureKeptAsItWas();
};

// The folder and the extension go, and so does a bracketed id at the very end of the name. The
// rows fix its limits: seven characters in brackets are taken off, five stay, and brackets at the
// start stay whatever their length.
void TestMediaImportRules::titleFromFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("yt-dlp id") << "/s/My talk [dQw4w9WgXcQ].mp4" << "My talk";
    QTest::newRow("id with dash") << "/s/Clip [ab-cd_e].webm" << "Clip";
    QTest::newRow("short bracket stays") << "/s/Part [12345].mp4" << "Part [12345]";
    QTest::newRow("bracket not at end") << "/s/[abcdefg] intro.mp4" << "[abcdefg] intro";
    QTest::newRow("plain") << "/s/holiday.mov" << "holiday";
}
void TestMediaImportRules::titleFromFileName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    // The namespace is needed: inside this slot the plain name would find the slot itself.
    QCOMPARE(cutloom::titleFromFileName(path), title);
}

// A title that is a link gives way to the name of the local file, cleaned as above, so "Talk
// [abcdef1].mp4" shows as "Talk". With no file the link is all there is and stays. "https talk"
// begins with the scheme's word but is no link, so it is kept.
void TestMediaImportRules::displayTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("shown");
    QTest::newRow("link shows file") << "https://youtu.be/x" << "/s/Talk [abcdef1].mp4" << "Talk";
    QTest::newRow("http link") << "http://a.b/c" << "/s/clip.mp4" << "clip";
    QTest::newRow("link without file") << "https://a.b/c" << "" << "https://a.b/c";
    QTest::newRow("scheme word") << "https talk" << "/s/clip.mp4" << "https talk";
    QTest::newRow("plain title") << "Interview" << "/s/clip.mp4" << "Interview";
}
void TestMediaImportRules::displayTitle() {
    QFETCH(QString, title);
    QFETCH(QString, localPath);
    QFETCH(QString, shown);
    // Only these two fields are set, as the shown title depends on nothing else here.
    MediaAsset a;
    a.title = title;
    a.localPath = localPath;
    QCOMPARE(cutloom::displayTitle(a), shown);
}

// The language is the part between the last two dots of the file name. Dots in the folder must not
// count: "/a.b.c/talk.id.srt" gives "id", and a name with one dot gives none. A region keeps its
// spelling, as in "pt-BR".
void TestMediaImportRules::subtitleLanguage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::newRow("language") << "/x/clip.en.vtt" << "en";
    QTest::newRow("none") << "/x/clip.vtt" << "";
    QTest::newRow("dots in folder") << "/a.b.c/talk.id.srt" << "id";
    QTest::newRow("id in name") << "/x/talk [abc123].pt-BR.vtt" << "pt-BR";
}
void TestMediaImportRules::subtitleLanguage() {
    QFETCH(QString, path);
    QFETCH(QString, language);
    // A missing language is compared as an empty string, which is how the table writes it.
    QCOMPARE(subtitleLangFromFileName(path).value_or(QString()), language);
}

// Characters that are not allowed are dropped, not replaced, so "a/b:c.mp4" becomes "abc.mp4".
// Dots at the start stay, harmless once the slashes are gone, while spaces and dots at the end are
// trimmed and runs of spaces shrink to one.
void TestMediaImportRules::sanitizedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("slash and colon") << "a/b:c.mp4" << "abc.mp4";
    QTest::newRow("path escape") << "../../etc/passwd" << "....etcpasswd";
    QTest::newRow("spaces and dots") << "  my   clip . " << "my clip";
    // Tab and line break vanish without leaving a space, so they must be removed before runs of
    // white space are shortened.
    QTest::newRow("control") << QString("a\tb\nc") << "abc";
    // A name that loses every character falls back to a fixed one, so the result is not empty.
    QTest::newRow("nothing left") << "???" << "Untitled";
}
void TestMediaImportRules::sanitizedNames() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(sanitizeFileName(name), safe);
}

// The limit is 1080 and is itself still allowed: 2560 by 1080 needs no proxy although it is wide,
// while 1081 by 1081 does. With the setting off, size does not matter.
void TestMediaImportRules::proxyRule_data() {
    QTest::addColumn<bool>("autoProxy");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("due");
    QTest::newRow("4k") << true << 3840 << 2160 << true;
    QTest::newRow("1080p") << true << 1920 << 1080 << false;
    QTest::newRow("wide 1080") << true << 2560 << 1080 << false;
    QTest::newRow("1081 square") << true << 1081 << 1081 << true;
    QTest::newRow("off") << false << 3840 << 2160 << false;
}
void TestMediaImportRules::proxyRule() {
    QFETCH(bool, autoProxy);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, due);
    QCOMPARE(proxyDue(autoProxy, width, height), due);
    // An unknown width means no proxy, even in the row with the setting on and a height of 2160.
    QVERIFY(!proxyDue(autoProxy, std::nullopt, height));
}

void TestMediaImportRules::thumbnailTime_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("at");
    QTest::newRow("short") << qint64(5005) << qint64(501);
    QTest::newRow("long") << qint64(3600000) << qint64(10000);
    QTest::newRow("zero") << qint64(0) << qint64(0);
}
void TestMediaImportRules::thumbnailTime() {
    QFETCH(qint64, duration);
    QFETCH(qint64, at);
    QCOMPARE(thumbnailTimeMs(duration), at);
}

// An id becomes one segment of a URL path. The accepted row has letters, digits, an underscore and
// a dash. The others hold characters that would change the path, begin a query or stand for an
// encoded slash, or have nothing to put there.
void TestMediaImportRules::driveFileIds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "1AbCdE_fg-h9" << true;
    QTest::newRow("dot dot") << "../x" << false;
    QTest::newRow("query") << "abc?alt=json" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("percent") << "a%2Fb" << false;
}
void TestMediaImportRules::driveFileIds() {
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    bool ok = true;
    // Only ValidationFailure counts as a refusal. Any other exception passes through and is not
    // mistaken for one.
    try {
        requireDriveFileId(id);
    } catch (const ValidationFailure&) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
    if (accepted) {
        const QUrl url = driveMediaUrl(QUrl("http://127.0.0.1:9/api"), id);
        // The base address has a path of its own, "/api", which must stay in front of the Drive
        // path.
        QCOMPARE(url.path(), "/api/drive/v3/files/" + id);
        QCOMPARE(QUrlQuery(url).queryItemValue("alt"), QString("media"));
        QCOMPARE(QUrlQuery(url).queryItemValue("supportsAllDrives"), QString("true"));
    }
}

void TestMediaImportRules::keptAnalysisFailure_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");  // the message, in `language`, with its file name
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    // Quotes must survive being escaped in the stored JSON, and the Arabic part checks that text
    // outside ASCII and mixed writing directions come through unchanged.
    const QString name = QStringLiteral("Rapat \"Q3\" ملخص.mp4");
    const QString written = storeAnalysisFailure({AnalysisFailure::unreadableMedia, name});
    QTest::newRow("a file that is not media, its name quoted") << written << "en" << en->notReadableMedia(name);
    QTest::newRow("the same in Arabic") << written << "ar" << ar->notReadableMedia(name);
    QTest::newRow("a strip") << storeAnalysisFailure({AnalysisFailure::noStrip, {}}) << "ar" << ar->sourceStripNotMade();
    QTest::newRow("a proxy") << storeAnalysisFailure({AnalysisFailure::noProxy, {}}) << "en" << en->sourceProxyNotMade();
    // What this version cannot read (a later version's reason, a damaged value) says no more than that.
    QTest::newRow("a reason of a later version") << R"({"reason":"noLut"})" << "en" << en->sourceNotAnalysed();
    // A field of the wrong type makes the whole record unreadable. The known reason is not shown
    // without its file name.
    QTest::newRow("a file name that is not text") << R"({"reason":"unreadableMedia","file":3})" << "en" << en->sourceNotAnalysed();
    QTest::newRow("plain text") << "broken" << "en" << en->sourceNotAnalysed();
    // A copy that failed on a file call, in the stored form: the full disk behind a copy, and the
    // read-only project folder the copy could not even reserve its name in.
    const QString full =
        R"({"reason":"copyFailed","file":"talk.mp4","action":"copy","path":"/p/source/talk.mp4.part","errno":28})";
    // The message names the file from "file", so the ".part" ending of the path being written does
    // not reach the user.
    QTest::newRow("a copy onto a full disk") << full << "en" << en->copyFileFailed("talk.mp4", en->fileReasonDiskFull());
    QTest::newRow("the same in Arabic") << full << "ar" << ar->copyFileFailed("talk.mp4", ar->fileReasonDiskFull());
    const QString readOnly =
        R"({"reason":"copyFailed","action":"createFile","path":"/p/source/talk.mp4.part","errno":30,"folder":"/p","place":"project"})";
    // With no file name but a folder and its place, the message speaks of the project folder and
    // not of the temporary file that could not be created.
    QTest::newRow("a read-only project folder")
        << readOnly << "en" << en->fileWriteFailedProject(displayPath("/p"), en->fileReasonReadOnly());
    QTest::newRow("a copy without its call") << R"({"reason":"copyFailed","file":"talk.mp4"})" << "en"
                                             << en->sourceNotAnalysed();
    // One unknown value is enough to fall back to the general message, although action, path and
    // error number are all readable.
    QTest::newRow("a copy with an unknown place")
        << R"({"reason":"copyFailed","action":"write","path":"/p/x","errno":30,"folder":"/p","place":"moon"})" << "en"
        << en->sourceNotAnalysed();
}

// Each row fills either `subject` or `placedIn`, for the two kinds of message: one about the file
// being copied, one about the project folder. The error numbers come from the platform's own
// constants.
void TestMediaImportRules::copyFailureKeptAsItWas_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("placedIn");
    QTest::newRow("a copy onto a full disk") << int(FileFailure::Action::copy) << "/w/p/source/a b.mp4.part" << ENOSPC
                                             << "a b.mp4" << "";
    QTest::newRow("a read-only project folder") << int(FileFailure::Action::createFile) << "/w/p/source/a.mp4.part"
                                                << EROFS << "" << "/w/p";
    // Here the path is the source folder itself, while the place is the project folder above it.
    QTest::newRow("a project folder that could not be made") << int(FileFailure::Action::createFolder) << "/w/p/source"
                                                             << EACCES << "" << "/w/p";
}

// What a failed copy keeps reads back as the same failure, with the same text in every language.
void TestMediaImportRules::copyFailureKeptAsItWas() {
    QFETCH(int, action);
    QFETCH(QString, path);
    QFETCH(int, error);
    QFETCH(QString, subject);
    QFETCH(QString, placedIn);
    FileFailure failure(FileFailure::Action(action), path, error, subject);
    // placedIn hands back the failure with its place, so the result has to be assigned. Rows
    // without a folder keep the failure as constructed.
    if (!placedIn.isEmpty()) failure = failure.placedIn(placedIn, FileFailure::Place::project);
    // Wrapped as an exception pointer, the form in which copyFailureOf takes an error of any type.
    const std::optional<StoredAnalysisFailure> kept = copyFailureOf(std::make_exception_ptr(failure));
    // Must hold before the value is used below.
    QVERIFY(kept);
    const QString stored = storeAnalysisFailure(*kept);
    // Compares the parsed record with the one that was stored, so a field lost on the way shows up
    // even if no message uses it.
    QCOMPARE(readAnalysisFailure(stored), kept);
    for (const char* language : {"en", "ar"}) {
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(language));
        // The left side knows only the stored string, the right side the original failure. Equal
        // texts mean that nothing the message needs was lost.
        QCOMPARE(analysisFailureText(*l10n, stored), fileFailureText(failure, *l10n));
    }
    // Not the file's doing: nothing to keep.
    QVERIFY(!copyFailureOf(std::make_exception_ptr(CancelledFailure(QStringLiteral("cancelled")))));
    // The type decides, not the wording: a plain AppFailure is not kept even when its message
    // speaks of reading.
    QVERIFY(!copyFailureOf(std::make_exception_ptr(AppFailure(QStringLiteral("cannot read it")))));
}

// Takes every row through the same call, records written by storeAnalysisFailure and strings typed
// by hand alike. Text that is not JSON, such as "broken", must give the general message and not an
// exception.
void TestMediaImportRules::keptAnalysisFailure() {
    QFETCH(QString, stored);
    QFETCH(QString, language);
    QFETCH(QString, shown);
    QCOMPARE(analysisFailureText(*lookupAppLocalizations(language), stored), shown);
}

CUTLOOM_TEST_MAIN(TestMediaImportRules)
#include "tst_media_import_rules.moc"
