// YtDlpService: command lines, progress and marker lines, error classification, subtitle order and
// checksums as tables; Debian's real yt-dlp downloading a generated clip from a local HTTP server;
// stand-in scripts for the subtitle retry and classified failures; the updater against a local
// release site whose lists are signed by throwaway keys, and the signature check with stand-in gpgv
// programs; the pinned release key as built.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/file_failure_text.h"
#include "app/l10n/localizations.h"
#include "app/core/core_providers.h"
#include "app/tools/tool_texts.h"
#include "app/tools/yt_dlp_service.h"
#include "tests/support/language_probe.h"
#include "tests/support/chunked_flood.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/release_signer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <cerrno>
#include <memory>

using namespace cutloom;
using namespace cutloom::test;

// The tables below use these enums as column types, which QTest::addColumn and QFETCH handle
// through Qt's meta types. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SocialPlatform)
Q_DECLARE_METATYPE(ReleaseSignatureFailure::Reason)
Q_DECLARE_METATYPE(SignatureVerdict)

namespace {
// Builds a locator that runs the given script in place of yt-dlp, so that a test decides what the
// program prints and how it exits.
std::shared_ptr<ToolLocator> locatorWith(const QString& ytDlp, bool withFfmpeg = true) {
    ToolLocator::Config c;
    c.overrides[Tool::ytDlp] = ytDlp;
    if (withFfmpeg) c.overrides[Tool::ffmpeg] = "/usr/bin/ffmpeg";
    return std::make_shared<ToolLocator>(c);
}

// How the stand-in release site signs its list.
enum class Signing { releaseKey, none, otherKey, listChangedAfterSigning, notASignature };

// `bytes` at `path` of the server as a plain file with the headers a video host sends (yt-dlp's
// generic extractor).
void serveVideo(FakeHttpServer& server, const QString& path, const QByteArray& bytes) {
    // The handler captures its own copy of the bytes, since it answers requests after this
    // function has returned.
    server.on("*", path, [bytes](const HttpRequest&) {
        HttpResponse resp;
        // The generic extractor goes by the content type: a video type makes the link itself the
        // video, where a web page would be searched for one.
        resp.withHeader("Content-Type", "video/mp4");
        resp.withHeader("Accept-Ranges", "bytes");
        resp.body = bytes;
        return resp;
    });
}
}  // namespace

// Apart from the other declarations because the enum must be defined first, and outside the
// unnamed namespace because the macro needs global scope.
Q_DECLARE_METATYPE(Signing)

class TestYtDlpService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot once before the tests. If it fails, none of them runs.
    void initTestCase();
    void progressLines_data();
    void progressLines();
    void downloadArgs();
    void classify_data();
    void classify();
    void platform_data();
    void platform();
    void subtitleOrder();
    void checksums_data();
    void checksums();
    void videoInfo();
    void videoInfoDuration_data();
    void videoInfoDuration();
    void optionLikeLinkRefusedBeforeStart_data();
    void optionLikeLinkRefusedBeforeStart();
    void realDownloadFromLocalServer();
    void folderNameIsNotExpanded_data();
    void folderNameIsNotExpanded();
    void subtitleFailureRetriedWithout();
    void classifiedFailure();
    void updater();
    void updaterInstallFailureReadsInTheLanguage_data();
    void updaterInstallFailureReadsInTheLanguage();
    void updaterChecksTheListsSignature_data();
    void updaterChecksTheListsSignature();
    void updaterRefusesOversizedAnswers_data();
    void updaterRefusesOversizedAnswers();
    void updaterCapsAnswersWithoutALength_data();
    void updaterCapsAnswersWithoutALength();
    void signatureCheck_data();
    void signatureCheck();
    void signatureCheckOfOversizedInput_data();
    void signatureCheckOfOversizedInput();
    void releaseKeyringIsThePinnedKey();
    void latestTag_data();
    void latestTag();

private:
    // One folder for the whole run, shared by the tests and by the rows of each table. Tests that
    // leave files here use names of their own, so that one does not find what another wrote.
    TempDir dir_;
    // The updaters under test are given this key's keyring, so lists signed by it are the ones to
    // accept.
    std::unique_ptr<ReleaseSigner> releaseKey_;
    // A working key that is absent from the keyring of releaseKey_. Its signatures are well formed
    // and still have to be refused.
    std::unique_ptr<ReleaseSigner> otherKey_;
};

void TestYtDlpService::initTestCase() {
    releaseKey_ = std::make_unique<ReleaseSigner>(QStringLiteral("Release stand-in"));
    otherKey_ = std::make_unique<ReleaseSigner>(QStringLiteral("Somebody else"));
    // Without the two keys the updater tests would fail for a reason that has nothing to do with
    // the updater, so the signer's own error is reported here.
    QVERIFY2(releaseKey_->isValid(), qPrintable(releaseKey_->error()));
    QVERIFY2(otherKey_->isValid(), qPrintable(otherKey_->error()));
}

void TestYtDlpService::progressLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parsed");  // "bytes total speed eta" with - for none, or "none"
    // The five values are downloaded bytes, total, estimated total, speed and remaining seconds.
    // The total is NA here, so the estimate 5242880 takes its place.
    QTest::newRow("estimate as total") << "[cutloom] 1048576 NA 5242880 204800.5 12" << "1048576 5242880 204800.5 12";
    QTest::newRow("marker inside the line") << "  x [cutloom] 10 20 NA NA NA" << "10 20 - -";
    // The downloaded count is the one value a line must have. Without it there is no progress to
    // report, while the other values may each be missing.
    QTest::newRow("all NA") << "[cutloom] NA NA NA NA NA" << "none";
    // A line with fewer than five values is dropped whole, because it no longer shows which value
    // is missing.
    QTest::newRow("four values") << "[cutloom] 1 2 3 4" << "none";
    QTest::newRow("no marker") << "[download] 10%" << "none";
    // Values no download has are "not a number" for the line's rules, never wrapped counts.
    QTest::newRow("downloaded 1e19") << "[cutloom] 1e19 100 NA NA NA" << "none";
    QTest::newRow("downloaded negative") << "[cutloom] -5 100 NA NA NA" << "none";
    QTest::newRow("downloaded inf") << "[cutloom] inf 100 NA NA NA" << "none";
    // An unusable total counts as missing, so the estimate 400 steps in just as it does for NA.
    QTest::newRow("total 1e300 falls back to the estimate") << "[cutloom] 10 1e300 400 NA NA" << "10 400 - -";
    // Neither total is usable, yet the line is kept for its downloaded count, with the total left
    // empty.
    QTest::newRow("total and estimate out of range") << "[cutloom] 10 1e19 -1 NA NA" << "10 - - -";
    QTest::newRow("speed 1e300, eta nan") << "[cutloom] 10 20 NA 1e300 nan" << "10 20 - -";
    QTest::newRow("eta 1e19, negative speed") << "[cutloom] 10 20 NA -3 1e19" << "10 20 - -";
}

void TestYtDlpService::progressLines() {
    QFETCH(QString, line);
    QFETCH(QString, parsed);
    const auto p = parseYtDlpProgress(line);
    if (parsed == "none") {
        QVERIFY(!p.has_value());
        return;
    }
    QVERIFY(p.has_value());
    // Writes an absent value as "-". The form with a format and a precision takes a double, and 12
    // significant digits keep both 5242880 and 204800.5 exact and free of an exponent.
    auto s = [](const auto& o) { return o ? QString::number(*o, 'g', 12) : QString("-"); };
    QCOMPARE(QStringList({QString::number(p->downloadedBytes), s(p->totalBytes), s(p->speedBytesPerSecond), s(p->etaSeconds)}).join(' '),
             parsed);
}

// Checks the command line for two opposite requests. The first is audio only, with cookies,
// without an FFmpeg path and without subtitles; the second changes the same request to video with
// the other choices.
void TestYtDlpService::downloadArgs() {
    YtDlpDownloadRequest r{"https://youtu.be/abc", QString("firefox"), DownloadQuality::audioOnly, std::nullopt, "/p/source"};
    const QStringList a = ytDlpDownloadArgs(r, {});
    // The cookie options are compared by position, the later options by looking up the value that
    // follows their name, so the order of those may change freely.
    QCOMPARE(a.mid(0, 4), (QStringList{"--no-playlist", "--no-warnings", "--cookies-from-browser", "firefox"}));
    QVERIFY(a.contains("-x"));
    QCOMPARE(a.at(a.indexOf("--audio-format") + 1), QString("m4a"));
    // Merging and remuxing concern a video container, which an audio-only download does not have.
    QVERIFY(!a.contains("--merge-output-format") && !a.contains("--remux-video"));
    QVERIFY(!a.contains("--ffmpeg-location"));
    QVERIFY(!a.contains("--write-subs"));
    // The link comes last, after "--", which ends the options: whatever follows it is read as a
    // link even if it begins with a dash.
    QCOMPARE(a.mid(a.size() - 2), (QStringList{"--", "https://youtu.be/abc"}));
    // The folder is the run's working folder, never an argument that yt-dlp would expand.
    QCOMPARE(a.at(a.indexOf("-o") + 1), QString("%(title).90B [%(id)s].%(ext)s"));
    for (const QString& arg : a) QVERIFY2(!arg.contains("/p/source"), qPrintable(arg));
    QVERIFY(!a.contains("-P") && !a.contains("--paths"));

    // An empty browser name counts as no browser. Passed on, it would leave the option with an
    // empty value.
    r.cookiesFromBrowser = QString();
    r.quality = DownloadQuality::p720;
    r.ffmpegPath = "/usr/bin/ffmpeg";
    const QStringList b = ytDlpDownloadArgs(r, {"id", "en"});
    QVERIFY(!b.contains("--cookies-from-browser"));
    // Read from left to right: the best video up to 720 lines with the best audio, else the best
    // single file up to 720 lines, else the best file of whatever height. A site with only larger
    // files still gives a download.
    QCOMPARE(b.at(b.indexOf("-f") + 1), QString("bv*[height<=720]+ba/b[height<=720]/b"));
    QCOMPARE(b.at(b.indexOf("--ffmpeg-location") + 1), QString("/usr/bin/ffmpeg"));
    // Each language becomes a pattern, so "id" also asks for tagged forms such as "id-orig", which
    // findDownloadedSubtitles then puts in order.
    QCOMPARE(b.at(b.indexOf("--sub-langs") + 1), QString("id.*,en.*"));
    QCOMPARE(b.at(b.indexOf("--remux-video") + 1), QString("mp4"));
}

// An error text can fit several rules, so the order in which they are tried is part of the result.
// The platform only fills in the site's name in those messages that have one.
void TestYtDlpService::classify_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<SocialPlatform>("platform");
    QTest::addColumn<QString>("message");
    // The text holds both a private video and a 403. The more telling cause must win, or the user
    // would read only that access was denied.
    QTest::newRow("private wins over 403") << "ERROR: Private video. HTTP Error 403" << SocialPlatform::youtube << linktexts::privateContent();
    QTest::newRow("429 on X") << "HTTP Error 429: Too Many" << SocialPlatform::x << linktexts::rateLimited("X / Twitter");
    // With no known platform the message gets a general wording for the site instead of a name.
    QTest::newRow("429 elsewhere") << "HTTP Error 429" << SocialPlatform::other << linktexts::rateLimited(linktexts::theSite());
    QTest::newRow("sign in") << "Sign in to confirm you're not a bot" << SocialPlatform::youtube << linktexts::signInRequired("YouTube");
    QTest::newRow("no video") << "There is no video in this post" << SocialPlatform::instagram << linktexts::noVideo();
    QTest::newRow("geo") << "not available in your country" << SocialPlatform::other << linktexts::geoBlocked();
    QTest::newRow("unsupported") << "ERROR: Unsupported URL: x" << SocialPlatform::other << linktexts::unsupportedUrl();
    QTest::newRow("404") << "HTTP Error 404: Not Found" << SocialPlatform::other << linktexts::unavailable();
    QTest::newRow("extract") << "Unable to extract title" << SocialPlatform::tiktok << linktexts::siteChanged("TikTok");
    QTest::newRow("403") << "HTTP Error 403: Forbidden" << SocialPlatform::other << linktexts::accessDenied();
    QTest::newRow("network") << "Read timed out" << SocialPlatform::other << linktexts::connectionProblem();
    // An error text without a known phrase, even an empty one, still gives a message to show.
    QTest::newRow("other") << "" << SocialPlatform::other << linktexts::downloadFailedGeneric();
}

void TestYtDlpService::classify() {
    QFETCH(QString, error);
    QFETCH(SocialPlatform, platform);
    QFETCH(QString, message);
    QCOMPARE(classifyYtDlpError(error, platform), message);
}

void TestYtDlpService::platform_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<SocialPlatform>("platform");
    QTest::newRow("youtube") << "https://www.youtube.com/watch?v=1" << SocialPlatform::youtube;
    // The blanks around the link, as pasting often leaves them, must not hide the host.
    QTest::newRow("short link") << " https://youtu.be/x " << SocialPlatform::youtube;
    QTest::newRow("mobile sub-domain") << "https://m.facebook.com/v" << SocialPlatform::facebook;
    // A domain matches as a whole or after a dot. Comparing only the end of the host would take
    // notyoutube.com for youtube.com.
    QTest::newRow("letters without the dot") << "https://notyoutube.com/x" << SocialPlatform::other;
    QTest::newRow("twitter") << "https://twitter.com/a/status/1" << SocialPlatform::x;
    QTest::newRow("tiktok") << "https://vm.tiktok.com/abc" << SocialPlatform::tiktok;
    // Text that is no link gives the platform "other" and not a failure, so callers need no check
    // beforehand.
    QTest::newRow("garbage") << "not a url" << SocialPlatform::other;
}

void TestYtDlpService::platform() {
    QFETCH(QString, url);
    QFETCH(SocialPlatform, platform);
    QCOMPARE(socialPlatformOf(url), platform);
}

void TestYtDlpService::subtitleOrder() {
    TempDir d;
    const QString video = d.writeFile("T.mp4", "v");
    // Written in another order than the one expected, so the order of the result has to come from
    // the function.
    for (const char* tag : {"en", "id-orig", "id", "de"}) d.writeFile(QStringLiteral("T.%1.vtt").arg(tag), "WEBVTT");
    // The next three files must all be left out: another extension, another video's name, and a
    // sub-folder.
    d.writeFile("T.en.srt", "x");
    d.writeFile("Other.id.vtt", "x");
    d.writeFile("sub/T.id.vtt", "x");
    QStringList names;
    for (const QString& p : findDownloadedSubtitles(video, {"id", "en"})) names << QFileInfo(p).fileName();
    // The wanted languages come in the order asked for, each with its exact tag before longer
    // ones, and the rest last. Sorting by file name would put "T.id-orig.vtt" before "T.id.vtt",
    // since "-" sorts before ".".
    QCOMPARE(names, (QStringList{"T.id.vtt", "T.id-orig.vtt", "T.en.vtt", "T.de.vtt"}));
    // A folder that does not exist gives an empty list and no failure.
    QVERIFY(findDownloadedSubtitles(d.filePath("missing/T.mp4"), {"id"}).isEmpty());
}

void TestYtDlpService::checksums_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");
    const QString digest = QString(64, 'A');
    // The star is how checksum tools mark a file read in binary mode, and is not part of the name.
    // The digest is found in capitals and returned in small letters, ready to compare with a
    // computed one.
    QTest::newRow("star before the name") << "x  other\n" + digest + " *yt-dlp\n" << digest.toLower();
    QTest::newRow("plain") << digest.toLower() + "  yt-dlp" << digest.toLower();
    // A line counts only with exactly two parts. Taking the first two of three would accept a line
    // whose file name is really "yt-dlp extra".
    QTest::newRow("three parts never match") << digest + " yt-dlp extra" << "";
    // The name must be equal and not merely begin alike, or the digest of another program would be
    // used for this one.
    QTest::newRow("other file") << digest + " yt-dlp.exe" << "";
}

void TestYtDlpService::checksums() {
    QFETCH(QString, text);
    QFETCH(QString, found);
    // No match is compared as an empty string, which no digest can be, so the rows need no extra
    // column for it.
    QCOMPARE(findChecksum(text, "yt-dlp").value_or(""), found);
}

void TestYtDlpService::videoInfo() {
    // The answer mixes good values with ones of the wrong type. A null title, a null height, a
    // format that is the number 7 and a caption list given as an array are each passed over
    // without losing the rest.
    const VideoInfo v = parseVideoInfo(R"({"title":null,"extractor":"Generic","duration":12.3456,"formats":[{"height":720},{"height":null},7,{"height":1080.0}],
        "subtitles":{"live_chat":[],"id":[],"en":[]},"automatic_captions":[],"is_live":true,"uploader":"u"})");
    QCOMPARE(v.title, QString("Untitled"));
    QCOMPARE(v.extractor, QString("Generic"));
    // 12.3456 s are 12345.6 ms, rounded to the nearest and not cut off at 12345.
    QCOMPARE(v.durationMs, std::optional<qint64>(12346));
    QCOMPARE(v.maxHeight, std::optional<int>(1080));
    // live_chat is left out because it is a chat log and not a language. The rest is sorted, as
    // "id" came before "en" in the answer.
    QCOMPARE(v.subtitleLanguages, (QStringList{"en", "id"}));
    QVERIFY(v.automaticCaptionLanguages.isEmpty());
    QVERIFY(v.isLive);
    try {
        // A playlist is a well-formed answer to a link the user has to change, so it is a
        // ValidationFailure, while an answer that is no object is a ProcessFailure.
        parseVideoInfo(R"({"_type":"playlist"})");
        // Reached only if nothing was thrown. Without it the test would pass when the playlist is
        // accepted.
        QFAIL("playlist accepted");
    } catch (const ValidationFailure& f) {
        QCOMPARE(f.message(), linktexts::playlistNotAllowed());
    }
    try {
        parseVideoInfo("[]");
        QFAIL("array accepted");
    } catch (const ProcessFailure& f) {
        QCOMPARE(f.message(), linktexts::invalidVideoInfo());
    }
}

void TestYtDlpService::videoInfoDuration_data() {
    QTest::addColumn<QByteArray>("duration");
    QTest::addColumn<QString>("expected");  // ms, or "unknown"
    QTest::newRow("seconds to the nearest ms") << QByteArray("12.3456") << "12346";
    QTest::newRow("zero") << QByteArray("0") << "0";
    QTest::newRow("integer seconds") << QByteArray("3600") << "3600000";
    // A duration no video has is left unknown, never a wrapped (huge negative) number.
    QTest::newRow("1e19") << QByteArray("1e19") << "unknown";
    QTest::newRow("-1e19") << QByteArray("-1e19") << "unknown";
    QTest::newRow("1e300") << QByteArray("1e300") << "unknown";
    // This is 2^64 - 1, which a signed 64-bit count cannot hold even before the change to
    // milliseconds.
    QTest::newRow("beyond 64 bits as an integer") << QByteArray("18446744073709551615") << "unknown";
    QTest::newRow("negative") << QByteArray("-12") << "unknown";
    // In milliseconds this is 9007199254741000, just above 2^53 = 9007199254740992, up to which a
    // double holds every whole number exactly.
    QTest::newRow("just beyond the kept range") << QByteArray("9007199254741") << "unknown";
    QTest::newRow("not a number") << QByteArray("\"12\"") << "unknown";
}

void TestYtDlpService::videoInfoDuration() {
    QFETCH(QByteArray, duration);
    QFETCH(QString, expected);
    // The value is pasted into the JSON as raw text, so the parser sees exactly the spelling in
    // the row, such as 1e19 or a quoted "12".
    const VideoInfo v = parseVideoInfo(QByteArray(R"({"title":"t","duration":)") + duration + "}");
    QCOMPARE(v.durationMs ? QString::number(*v.durationMs) : QStringLiteral("unknown"), expected);
    // An unusable duration costs only the duration, and the rest of the answer is kept.
    QCOMPARE(v.title, QStringLiteral("t"));
}

void TestYtDlpService::optionLikeLinkRefusedBeforeStart_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("option") << "--exec=touch /tmp/pwned";
    QTest::newRow("dash option") << "-o/etc/x";
    QTest::newRow("file scheme") << "file:///etc/passwd";
    // The scheme alone is not enough: a link must also name a host.
    QTest::newRow("no host") << "https://";
}

void TestYtDlpService::optionLikeLinkRefusedBeforeStart() {
    QFETCH(QString, url);
    // The script creates this file as soon as it runs, so its absence shows that no process was
    // started.
    const QString marker = dir_.filePath("ran");
    const QString tool = writeFakeTool(dir_.path(), "yt-dlp-spy", QStringLiteral("touch '%1'").arg(marker));
    YtDlpService s(locatorWith(tool));
    auto info = s.fetchInfo(url, std::nullopt);
    // All three entry points take a link from outside, so each has to refuse it on its own. A
    // check in only one of them would leave the others open to the same text.
    auto dl = s.download(url, makeCancelToken(), std::nullopt, {}, {}, dir_.path(), DownloadQuality::best);
    auto stream = s.streamUrl(url);
    QVERIFY(waitForFuture(info) && waitForFuture(dl) && waitForFuture(stream));
    QVERIFY(futureFailure<ValidationFailure>(info).has_value());
    QVERIFY(futureFailure<ValidationFailure>(dl).has_value());
    QVERIFY(futureFailure<ValidationFailure>(stream).has_value());
    // A process started in spite of the failure would need a moment to leave its mark. Looking at
    // once could miss it.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(marker));
}

void TestYtDlpService::realDownloadFromLocalServer() {
    ClipSpec wanted;
    wanted.durationMs = 1000;
    const QString clip = makeClip(dir_.path(), "served", wanted);
    QFile f(clip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FakeHttpServer server;
    QVERIFY(server.listen());
    serveVideo(server, "/media/talk.mp4", bytes);
    // With no overrides the locator finds the installed programs, so this test runs the real
    // yt-dlp.
    YtDlpService s(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const QString url = server.url("/media/talk.mp4").toString();

    auto info = s.fetchInfo(url, std::nullopt);
    // A real yt-dlp run can be slow to start, hence a longer limit than the scripts get.
    QVERIFY(waitForFuture(info, 60000));
    QVERIFY2(!futureError(info), qPrintable(describeError(futureError(info))));
    // The server sends no title, so yt-dlp takes it from the file name in the link, talk.mp4.
    QCOMPARE(info.result().title, QString("talk"));
    QCOMPARE(info.result().extractor.toLower(), QString("generic"));

    const QString out = dir_.mkdir("source");
    QList<YtDlpProgress> progress;
    auto dl = s.download(url, makeCancelToken(), std::nullopt, [&](const YtDlpProgress& p) { progress << p; }, {}, out,
                         DownloadQuality::best);
    QVERIFY(waitForFuture(dl, 60000));
    QVERIFY2(!futureError(dl), qPrintable(describeError(futureError(dl))));
    const DownloadResult r = dl.result();
    QVERIFY(QFileInfo(r.filePath).isFile());
    // The folder is not part of the arguments, so this shows that the run's working folder sent
    // the file to the right place.
    QCOMPARE(QFileInfo(r.filePath).absolutePath(), QFileInfo(out).absoluteFilePath());
    QVERIFY(QFileInfo(r.filePath).fileName().startsWith("talk ["));
    QVERIFY(!progress.isEmpty());
    // The last progress line must account for the whole file. The expected size is that of the
    // served bytes, not a number from yt-dlp.
    QCOMPARE(progress.last().downloadedBytes, qint64(bytes.size()));
    QVERIFY(r.subtitleFiles.isEmpty());
}

void TestYtDlpService::folderNameIsNotExpanded_data() {
    QTest::addColumn<QString>("folder");
    // Each row holds a sign that some layer would replace: a shell variable, an output template
    // field, or the sign for the home folder. As names of folders they all have to stay as
    // written.
    QTest::newRow("a variable and a percent sign") << "Promo 50% off $HOME";
    QTest::newRow("a braced variable") << "${HOME}";
    QTest::newRow("a template field") << "%(id)s and %%";
    QTest::newRow("a home sign") << "~";
}

void TestYtDlpService::folderNameIsNotExpanded() {
    QFETCH(QString, folder);
    ClipSpec wanted;
    wanted.durationMs = 500;
    const QString clip = makeClip(dir_.path(), "promo", wanted);
    QFile f(clip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FakeHttpServer server;
    QVERIFY(server.listen());
    serveVideo(server, "/media/promo.mp4", bytes);
    // A project folder with signs that a shell, or yt-dlp's path expansion, would replace. HOME is
    // the suite's own folder, apart from the temporary ones, so a download sent there is seen.
    const QString out = QDir(dir_.mkdir("projects")).filePath(folder);
    // The folder above is only named, not created, so the download must also make it, under its
    // literal name.
    YtDlpService s(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    auto dl = s.download(server.url("/media/promo.mp4").toString(), makeCancelToken(), std::nullopt, {}, {}, out,
                         DownloadQuality::best);
    QVERIFY(waitForFuture(dl, 60000));
    QVERIFY2(!futureError(dl), qPrintable(describeError(futureError(dl))));
    const DownloadResult r = dl.result();
    QVERIFY2(QFileInfo(r.filePath).isFile(), qPrintable(r.filePath));
    QCOMPARE(QFileInfo(r.filePath).absolutePath(), QFileInfo(out).absoluteFilePath());
    // Title and id both come from the link's file name, which shows that the output template was
    // still filled in while the folder was left alone.
    QCOMPARE(QFileInfo(r.filePath).fileName(), QString("promo [promo].mp4"));
    QStringList underHome;
    // Searches the whole home folder, hidden files included, and also looks for ".part", the
    // ending yt-dlp gives unfinished downloads.
    for (QDirIterator it(QDir::homePath(), {"*.mp4", "*.part"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        underHome << it.next();
    }
    // Compared as lists and not by count, so that a failure prints the path of each stray file.
    QCOMPARE(underHome, QStringList());
}

void TestYtDlpService::subtitleFailureRetriedWithout() {
    const QString out = dir_.mkdir("retry");
    // The script downloads nothing, so the video and its subtitles are put in place beforehand, as
    // if the runs had left them.
    const QString video = dir_.writeFile("retry/clip [abc123].mp4", "v");
    dir_.writeFile("retry/clip [abc123].en.vtt", "WEBVTT");
    dir_.writeFile("retry/clip [abc123].id-x.vtt", "WEBVTT");
    const QString log = dir_.filePath("calls.log");
    // The script logs its arguments, fails whenever subtitles are asked for, and otherwise prints
    // one progress line and the marker with the finished file's path. Only a second run without
    // the subtitle options can succeed.
    const QString tool = writeFakeTool(dir_.path(), "yt-dlp-subs", QStringLiteral(
        "echo \"$*\" >> '%1'\n"
        "case \"$*\" in *--write-subs*) echo 'ERROR: Unable to download video subtitles for id: HTTP Error 429' >&2; exit 1;; esac\n"
        "echo '[cutloom] 5 10 NA 1.5 NA'\n"
        "echo '[cutloom-file]%2'\n").arg(log, video));
    YtDlpService s(locatorWith(tool));
    QList<YtDlpProgress> progress;
    auto dl = s.download("https://example.com/v", makeCancelToken(), std::nullopt,
                         [&](const YtDlpProgress& p) { progress << p; }, {}, out, DownloadQuality::best);
    QVERIFY(waitForFuture(dl));
    QVERIFY2(!futureError(dl), qPrintable(describeError(futureError(dl))));
    // Two lines in the log mean one failed run and exactly one more: no further attempts, and no
    // giving up after the first.
    QCOMPARE(dir_.readFile("calls.log").count('\n'), 2);
    QStringList names;
    for (const QString& p : dl.result().subtitleFiles) names << QFileInfo(p).fileName();
    // The second run asked for no subtitles, yet those already beside the video are still found
    // and returned.
    QCOMPARE(names, (QStringList{"clip [abc123].en.vtt", "clip [abc123].id-x.vtt"}));
    // Only the run without subtitles prints progress, so the one entry is from the second run.
    QCOMPARE(progress.size(), 1);
}

void TestYtDlpService::classifiedFailure() {
    const QString tool = writeFakeTool(dir_.path(), "yt-dlp-private", "echo 'ERROR: [youtube] x: Private video' >&2; exit 1");
    YtDlpService s(locatorWith(tool));
    auto dl = s.download("https://youtube.com/watch?v=x", makeCancelToken(), std::nullopt, {}, {}, dir_.path(),
                         DownloadQuality::best);
    QVERIFY(waitForFuture(dl));
    auto f = futureFailure<ProcessFailure>(dl);
    QVERIFY(f.has_value());
    QCOMPARE(f->message(), linktexts::privateContent());
    // The message is the classified text for the user, and the program's own line is kept as the
    // detail.
    QCOMPARE(f->detail().value_or(""), QString("ERROR: [youtube] x: Private video"));
    QVERIFY(!f->exitCode().has_value());

    // An exit status of 0 alone is no success. Without the line that names the finished file there
    // is nothing to return, and the download fails with a message of its own.
    const QString silent = writeFakeTool(dir_.path(), "yt-dlp-silent", "exit 0");
    YtDlpService s2(locatorWith(silent));
    auto none = s2.download("https://example.com/v", makeCancelToken(), std::nullopt, {}, {}, dir_.path(), DownloadQuality::best);
    QVERIFY(waitForFuture(none));
    QCOMPARE(futureFailure<ProcessFailure>(none)->message(), linktexts::outputFileMissing());
}

void TestYtDlpService::updater() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray program = "#!/bin/sh\necho 2099.01.01\n";
    // In capitals on purpose: the update has to succeed although a digest computed in small
    // letters differs from it as text.
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toUpper();
    serveSignedYtDlpList(server, *releaseKey_, "0000  yt-dlp.exe\n" + digest + "  yt-dlp\n");
    server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", program);
    QNetworkAccessManager client;
    const QString bin = dir_.filePath("support/bin");
    // The last argument replaces the release site by the local server, whose paths are the same as
    // those of the site.
    YtDlpUpdater updater(&client, bin, server.url("/"));
    updater.setReleaseKeyring(releaseKey_->keyringPath());

    // A download whose checksum does not match leaves the program in use as it was.
    const QByteArray old = "#!/bin/sh\necho 2020.01.01\n";
    dir_.writeFile("support/bin/yt-dlp", old);
    QFile::setPermissions(bin + "/yt-dlp", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The list is properly signed but its digest belongs to no such file, so the signature passes
    // and only the comparison of the program's checksum can refuse.
    serveSignedYtDlpList(server, *releaseKey_, QByteArray(64, 'a') + "  yt-dlp\n");
    auto wrong = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(wrong));
    QVERIFY(futureFailure<NetworkFailure>(wrong).has_value());
    QCOMPARE(dir_.readFile("support/bin/yt-dlp"), old);
    // Also shows that the refused download was not left beside the program under another name.
    QCOMPARE(QDir(bin).entryList(QDir::Files), QStringList{"yt-dlp"});

    // The right list is put back, and the same updater now succeeds: an update that failed leaves
    // nothing behind that blocks the next one.
    serveSignedYtDlpList(server, *releaseKey_, "0000  yt-dlp.exe\n" + digest + "  yt-dlp\n");
    auto f = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(f));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(f.result(), bin + "/yt-dlp");
    QCOMPARE(dir_.readFile("support/bin/yt-dlp"), program);
    // Executable for the user alone; nothing else left in the folder.
    QCOMPARE(QFileInfo(f.result()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QDir(bin).entryList(QDir::Files), QStringList{"yt-dlp"});

    // A list that cannot be fetched is reported with the HTTP status, apart from a list without a
    // line for the program, which is tried next.
    server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", HttpResponse::text("nope", 404));
    auto missing = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(missing));
    QCOMPARE(futureFailure<NetworkFailure>(missing)->message(), linktexts::checksumFetchFailed(404));
    // The signature is good here, so the failure can come only from the missing line for yt-dlp.
    serveSignedYtDlpList(server, *releaseKey_, "abc  other\n");
    auto noSum = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(noSum));
    QCOMPARE(futureFailure<NetworkFailure>(noSum)->message(), linktexts::noChecksumFor("yt-dlp"));
}

void TestYtDlpService::updaterInstallFailureReadsInTheLanguage_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("kind");
    // Two languages times two ways to fail make four rows, each with its own name so that a single
    // one can be run.
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"program's name taken by a folder", "read-only program folder"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// An update the file system refuses (the checked program cannot take the place of the one in use,
// or cannot be written at all) reads in the chosen language and names the program's folder, with
// the exact path in the detail; the folder keeps what it held.
void TestYtDlpService::updaterInstallFailureReadsInTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const auto l10n = lookupAppLocalizations(language);
    // A named object and not a temporary, so that it lives until the test returns, over the whole
    // update.
    const cutloom::test::RunLanguage runLanguage(language);
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray program = "#!/bin/sh\necho 2099.01.01\n";
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toUpper();
    serveSignedYtDlpList(server, *releaseKey_, digest + "  yt-dlp\n");
    server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", program);
    QNetworkAccessManager client;
    TempDir dir;
    const QString bin = dir.filePath("support/bin");
    YtDlpUpdater updater(&client, bin, server.url("/"));
    updater.setReleaseKeyring(releaseKey_->keyringPath());
    QString reason;
    QString path;
    // A file cannot be renamed over a folder. The download and the checks pass, and the last step
    // fails with EISDIR.
    if (kind == "program's name taken by a folder") {
        dir.writeFile("support/bin/yt-dlp/inside", "x");
        reason = fileReasonText(EISDIR, *l10n);
        path = bin + "/yt-dlp";
    } else {
        QVERIFY(QDir().mkpath(bin));
        // A read-only folder needs help from the system that is not available everywhere, so the
        // row is skipped there and not failed.
        if (!makeFolderReadOnly(bin)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
        reason = l10n->fileReasonReadOnly();
        // The program is first written under this name and then renamed. In a read-only folder
        // that first write already fails, so the detail names this file and not yt-dlp.
        path = bin + "/yt-dlp.new";
    }
    auto f = updater.downloadLatest(makeCancelToken(), {});
    // The outcome is kept and checked only after the folder is writable again. QVERIFY returns on
    // failure, and here it would leave the folder read-only.
    const bool finished = waitForFuture(f);
    if (kind == "read-only program folder") QVERIFY(undoReadOnly(bin));
    QVERIFY(finished);
    const auto failure = futureFailure<FileFailure>(f);
    QVERIFY2(failure, qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(bin), reason));
    // The message names only the folder in a readable form, so the exact file has to be found at
    // the start of the detail.
    QVERIFY2(failure->detail() && failure->detail()->startsWith(path),
             qPrintable(failure->detail().value_or(QString())));
    // Folders and hidden entries are listed too, because in one kind of failure yt-dlp is itself a
    // folder, and a forgotten yt-dlp.new must show up.
    QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             kind == "read-only program folder" ? QStringList() : QStringList{"yt-dlp"});
}

// The list of checksums comes from the same site as the program: only a good signature by the
// release key lets the update go on. Any other signature, or none, keeps the program in use as it was
// and fetches nothing more.
void TestYtDlpService::updaterChecksTheListsSignature_data() {
    QTest::addColumn<Signing>("signing");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<ReleaseSignatureFailure::Reason>("reason");
    QTest::addColumn<QString>("message");
    // Only fills the column in the row that succeeds, where the test returns before it looks at
    // the reason.
    const auto none = ReleaseSignatureFailure::Reason::notChecked;
    QTest::newRow("signed by the release key") << Signing::releaseKey << true << none << QString();
    QTest::newRow("no signature beside the list (404)")
        << Signing::none << false << ReleaseSignatureFailure::Reason::unsignedList << linktexts::checksumListUnsigned(404);
    QTest::newRow("signed by another key") << Signing::otherKey << false << ReleaseSignatureFailure::Reason::badSignature
                                           << linktexts::checksumListBadSignature();
    QTest::newRow("list changed after signing") << Signing::listChangedAfterSigning << false
                                                << ReleaseSignatureFailure::Reason::badSignature
                                                << linktexts::checksumListBadSignature();
    QTest::newRow("signature file of something else") << Signing::notASignature << false
                                                       << ReleaseSignatureFailure::Reason::badSignature
                                                       << linktexts::checksumListBadSignature();
}

void TestYtDlpService::updaterChecksTheListsSignature() {
    QFETCH(Signing, signing);
    QFETCH(bool, updated);
    QFETCH(ReleaseSignatureFailure::Reason, reason);
    QFETCH(QString, message);
    const QString folder = "/yt-dlp/yt-dlp/releases/latest/download/";
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray program = "#!/bin/sh\necho 2099.01.01\n";
    // The digest is the right one for the served program, so in the refused rows nothing but the
    // signature can stop the update.
    const QByteArray list = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n";
    server.serveFile(folder + "yt-dlp", program);
    server.on("GET", folder + "SHA2-256SUMS", HttpResponse::text(list));
    switch (signing) {
    case Signing::releaseKey: serveSignedYtDlpList(server, *releaseKey_, list); break;
    case Signing::none: server.on("GET", folder + "SHA2-256SUMS.sig", HttpResponse::text("Not Found", 404)); break;
    case Signing::otherKey: serveSignedYtDlpList(server, *otherKey_, list); break;
    case Signing::listChangedAfterSigning: {
        // The signature is the release key's, of the list as it was before a line was changed.
        serveSignedYtDlpList(server, *releaseKey_, QByteArray(64, 'b') + "  yt-dlp\n");
        // This has to follow the call above, which serves a list of its own: the good list
        // replaces it, while the signature made for the other list stays.
        server.on("GET", folder + "SHA2-256SUMS", HttpResponse::text(list));
        break;
    }
    // A genuine signature by the release key, but written out as hex digits, so gpgv finds no
    // signature in the file.
    case Signing::notASignature: server.serveFile(folder + "SHA2-256SUMS.sig", releaseKey_->sign(list).toHex()); break;
    }

    // Each row gets its own program folder, named after the enum's number, so that a row which
    // updates does not change what another starts from.
    const QString name = QStringLiteral("signed-%1").arg(int(signing));
    const QByteArray old = "#!/bin/sh\necho 2020.01.01\n";
    const QString bin = QFileInfo(dir_.writeFile(name + "/yt-dlp", old)).absolutePath();
    QNetworkAccessManager client;
    YtDlpUpdater updater(&client, bin, server.url("/"));
    updater.setReleaseKeyring(releaseKey_->keyringPath());
    auto f = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(f));
    QFile installed(bin + "/yt-dlp");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    if (updated) {
        QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
        QCOMPARE(installed.readAll(), program);
        return;
    }
    const auto failure = futureFailure<ReleaseSignatureFailure>(f);
    QVERIFY2(failure.has_value(), qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->reason(), reason);
    QCOMPARE(failure->message(), message);
    // The refused update must leave the bytes themselves as they were, which the mere presence of
    // the file would not show.
    QCOMPARE(installed.readAll(), old);
    QCOMPARE(QDir(bin).entryList(QDir::Files), QStringList{"yt-dlp"});
    // The signature is checked before the program is asked for, so a refused list must leave no
    // request for it at the server.
    for (const HttpRequest& request : server.requests()) QVERIFY2(request.path != folder + "yt-dlp", "the program was fetched");
}

namespace {
// A gpgv that finds every signature good and leaves a mark that it ran.
QString acceptingGpgv(const QString& folder) {
    // The mark goes into the script's own folder, found through $0, because the script cannot rely
    // on the folder it is started in. The status line has the form that checkDetachedSignature
    // looks for.
    return writeFakeTool(folder, "gpgv",
                         "touch \"$(dirname \"$0\")/gpgv-ran\"\n"
                         "echo '[GNUPG:] VALIDSIG AC0CBBE6848D6A873464AF4E57CF65933B5A7581 2024-01-01 1 0 4 0 1 8 00 "
                         "AC0CBBE6848D6A873464AF4E57CF65933B5A7581'\nexit 0");
}
}  // namespace

// The list and its signature are read only up to sizes no real ones reach: a longer answer is
// broken off, never held whole nor written out for gpgv, and the program in use stays. gpgv here
// finds everything good, so only the caps refuse.
void TestYtDlpService::updaterRefusesOversizedAnswers_data() {
    QTest::addColumn<qint64>("listBytes");
    QTest::addColumn<qint64>("signatureBytes");
    QTest::addColumn<QString>("message");  // empty: installed
    // The caps are inclusive: exactly that many bytes still pass, and one more is refused in the
    // rows below.
    QTest::newRow("both at their caps") << kMaxSignedBytes << kMaxSignatureBytes << QString();
    QTest::newRow("list past its cap") << kMaxSignedBytes + 1 << qint64(600) << linktexts::checksumListTooLarge();
    QTest::newRow("signature past its cap") << qint64(200) << kMaxSignatureBytes + 1
                                            << linktexts::checksumListBadSignature();
}

void TestYtDlpService::updaterRefusesOversizedAnswers() {
    QFETCH(qint64, listBytes);
    QFETCH(qint64, signatureBytes);
    QFETCH(QString, message);
    const QString folder = "/yt-dlp/yt-dlp/releases/latest/download/";
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray program = "#!/bin/sh\necho 2099.01.01\n";
    // Without this line a list cut to size could fail for want of a checksum, and the row at the
    // caps could not show success.
    const QByteArray line = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n";
    // The right line, then lines of other files up to the size.
    QByteArray list = line;
    while (list.size() < listBytes) list += QByteArray(64, '0') + "  other\n";
    // Cuts to one byte below the size, then adds the newline. For 200 bytes: 73 for the first
    // line, two more of 72 make 217, cut to 199, and the newline makes 200.
    list.truncate(listBytes - 1);
    list += '\n';
    // Guards the test itself: the cut must not have reached the line with the program's checksum.
    QVERIFY(list.startsWith(line));
    server.serveFile(folder + "yt-dlp", program);
    server.on("GET", folder + "SHA2-256SUMS", HttpResponse::text(list));
    server.on("GET", folder + "SHA2-256SUMS.sig", HttpResponse::text(QByteArray(signatureBytes, 's')));

    TempDir tools;
    SignatureCheck check;
    check.gpgvProgram = acceptingGpgv(tools.path());
    check.keyring = tools.writeFile("keyring.gpg", "keys");
    const QString name = QStringLiteral("oversized-%1-%2").arg(listBytes).arg(signatureBytes);
    const QByteArray old = "#!/bin/sh\necho 2020.01.01\n";
    const QString bin = QFileInfo(dir_.writeFile(name + "/yt-dlp", old)).absolutePath();
    QNetworkAccessManager client;
    YtDlpUpdater updater(&client, bin, server.url("/"));
    // Replaces the whole check, gpgv included, where setReleaseKeyring is used elsewhere in these
    // tests to change the keyring alone.
    updater.setSignatureCheck(check);
    auto f = updater.downloadLatest(makeCancelToken(), {});
    QVERIFY(waitForFuture(f));
    QFile installed(bin + "/yt-dlp");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    if (message.isEmpty()) {
        QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
        QCOMPARE(installed.readAll(), program);
        return;
    }
    // Asked for as the general AppFailure, so a row is decided by its message and not by which
    // failure type carries it.
    const auto failure = futureFailure<AppFailure>(f);
    QVERIFY2(failure.has_value(), qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), message);
    QCOMPARE(installed.readAll(), old);
    // The refusal has to come before gpgv is started, not from its answer, which would have been
    // good.
    QVERIFY(!QFile::exists(tools.filePath("gpgv-ran")));
    for (const HttpRequest& request : server.requests()) QVERIFY2(request.path != folder + "yt-dlp", "the program was fetched");
}

// The same caps on answers that announce no length: a 300 MB list (or signature) sent chunked, from
// behind a redirect as release files are. The update fails with the cap's message, and neither the
// stand-in could push nor this process held more than a small part of the answer (the sockets' own
// buffers and a read buffer past the cap), where an unbounded read takes it all. (A reader kept
// busy is tried on a direct answer in tst_capped_reply: a followed redirect takes its bound only
// once the reader has run again.)
void TestYtDlpService::updaterCapsAnswersWithoutALength_data() {
    QTest::addColumn<QString>("flooded");  // the file that is sent without end
    QTest::addColumn<QString>("message");
    QTest::newRow("the list") << "SHA2-256SUMS" << linktexts::checksumListTooLarge();
    QTest::newRow("the signature") << "SHA2-256SUMS.sig" << linktexts::checksumListBadSignature();
}

void TestYtDlpService::updaterCapsAnswersWithoutALength() {
    QFETCH(QString, flooded);
    QFETCH(QString, message);
    // The flood is far larger than the 64 MB bound below it, so a reader that takes in everything
    // clearly breaks the bound, while normal buffering stays well under it.
    constexpr qint64 kFlood = 300LL * 1024 * 1024;
    constexpr qint64 kHeld = 64LL * 1024 * 1024;
    const QString folder = "/yt-dlp/yt-dlp/releases/latest/download/";
    ChunkedFlood flood(kFlood);
    QVERIFY(flood.isListening());
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray program = "#!/bin/sh\necho 2099.01.01\n";
    server.serveFile(folder + "yt-dlp", program);
    const QByteArray list = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n";
    server.on("GET", folder + "SHA2-256SUMS", HttpResponse::text(list));
    // The flooded file is sent to the flood's address.
    HttpResponse moved{.status = 302, .headers = {{"Location", flood.url(folder + flooded).toEncoded()}}};
    server.on("GET", folder + flooded, moved);
    // Registered last, so it decides what the signature's path answers. Without the condition the
    // plain answer would replace the redirect in the row that floods the signature.
    server.on("GET", folder + "SHA2-256SUMS.sig", flooded.endsWith(".sig") ? moved : HttpResponse::text("sig"));

    TempDir tools;
    SignatureCheck check;
    check.gpgvProgram = acceptingGpgv(tools.path());
    check.keyring = tools.writeFile("keyring.gpg", "keys");
    const QByteArray old = "#!/bin/sh\necho 2020.01.01\n";
    const QString bin = QFileInfo(dir_.writeFile("flooded-" + flooded + "/yt-dlp", old)).absolutePath();
    QNetworkAccessManager client;
    YtDlpUpdater updater(&client, bin, server.url("/"));
    updater.setSignatureCheck(check);
    // The peak is reset right before the update. Otherwise an earlier test's larger use of memory
    // would be counted as this one's.
    const bool peakKnown = resetResidentPeak();
    const qint64 before = residentBytes();
    auto f = updater.downloadLatest(makeCancelToken(), {});
    // Also ends when the update finishes without reaching the flood, so that such a failure is
    // reported at once and not after the full 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(flood.answered() || f.isFinished(), 30000);
    // A fetch that ended without asking the flood failed on something else; one that asked it may
    // already have refused it by the time this looks (the cap can be passed between two looks).
    if (!flood.answered()) QFAIL(qPrintable(describeError(futureError(f))));
    QVERIFY(waitForFuture(f, 60000));
    const auto failure = futureFailure<AppFailure>(f);
    QVERIFY2(failure.has_value(), qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), message);
    QVERIFY2(flood.sent() < kHeld, qPrintable(QStringLiteral("%1 bytes sent").arg(flood.sent())));
    // Memory is judged only where the system gave both figures. The bound on the bytes sent holds
    // in either case.
    if (peakKnown && before > 0) {
        const qint64 grown = residentPeakBytes() - before;
        QVERIFY2(grown < kHeld, qPrintable(QStringLiteral("the resident memory grew by %1 bytes").arg(grown)));
    }
    QFile installed(bin + "/yt-dlp");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), old);
    QCOMPARE(server.requestCount(folder + "yt-dlp"), 0);
}

// The check itself with stand-ins for gpgv: only an exit status 0 with a VALIDSIG status line on
// standard output, and nothing against it, is good; a missing gpgv or keyring, a gpgv that never
// ends (stopped at the time limit) or one killed by a signal is no check at all.
void TestYtDlpService::signatureCheck_data() {
    QTest::addColumn<QString>("script");  // empty: no gpgv there
    QTest::addColumn<bool>("keyring");
    QTest::addColumn<SignatureVerdict>("verdict");
    // Ends in a newline so that each row can append its own exit or a further status line to a
    // report that is good so far.
    const QString valid = "echo '[GNUPG:] NEWSIG'\necho '[GNUPG:] GOODSIG 57CF65933B5A7581 Someone'\n"
                          "echo '[GNUPG:] VALIDSIG AC0CBBE6848D6A873464AF4E57CF65933B5A7581 2024-01-01 1 0 4 0 1 8 00 "
                          "AC0CBBE6848D6A873464AF4E57CF65933B5A7581'\n";
    QTest::newRow("valid, exit 0") << valid + "exit 0" << true << SignatureVerdict::good;
    QTest::newRow("valid, exit 1") << valid + "exit 1" << true << SignatureVerdict::bad;
    QTest::newRow("exit 0, no status") << "echo 'gpgv: Good signature' >&2\nexit 0" << true << SignatureVerdict::bad;
    // The braces send the output of all the lines to standard error, where status lines do not
    // count.
    QTest::newRow("status on standard error only") << "{\n" + valid + "} >&2\nexit 0" << true << SignatureVerdict::bad;
    // One good signature does not outweigh a bad one in the same report.
    QTest::newRow("second signature bad") << valid + "echo '[GNUPG:] BADSIG 1A6EA896973184A9 Other'\nexit 0" << true
                                          << SignatureVerdict::bad;
    QTest::newRow("key expired") << valid + "echo '[GNUPG:] EXPKEYSIG 57CF65933B5A7581 Someone'\nexit 0" << true
                                 << SignatureVerdict::bad;
    // Status words count only at the start of a line, since other text in the output may hold the
    // same words.
    QTest::newRow("status word inside a line") << "echo 'x [GNUPG:] VALIDSIG AC0CBBE6848D6A873464AF4E57CF65933B5A7581'\nexit 0"
                                               << true << SignatureVerdict::bad;
    QTest::newRow("VALIDSIG without a fingerprint") << "echo '[GNUPG:] VALIDSIG'\nexit 0" << true << SignatureVerdict::bad;
    // exec puts sleep in the place of the shell, so stopping the process at the time limit ends
    // the sleep itself and leaves no child running.
    QTest::newRow("never ends") << "exec sleep 30" << true << SignatureVerdict::notChecked;
    QTest::newRow("killed by a signal") << "kill -9 $$" << true << SignatureVerdict::notChecked;
    QTest::newRow("no gpgv") << QString() << true << SignatureVerdict::notChecked;
    // The script would report a good signature, so only the missing keyring can give this verdict.
    QTest::newRow("no keyring") << valid + "exit 0" << false << SignatureVerdict::notChecked;
}

void TestYtDlpService::signatureCheck() {
    QFETCH(QString, script);
    QFETCH(bool, keyring);
    QFETCH(SignatureVerdict, verdict);
    TempDir tools;
    SignatureCheck check;
    // Both branches give a path, but for an empty script nothing is written there, so starting it
    // fails.
    check.gpgvProgram = script.isEmpty() ? tools.filePath("gpgv") : writeFakeTool(tools.path(), "gpgv", script);
    check.keyring = keyring ? tools.writeFile("keyring.gpg", "keys") : tools.filePath("keyring.gpg");
    // Short, because one row waits for the whole limit. The 10 seconds allowed below are still
    // less than that script's 30, so a check that ignored the limit would fail the test.
    check.timeoutMs = 300;
    auto f = checkDetachedSignature("list\n", "signature", check, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    // A check that could not be made is a result with the verdict notChecked and not a failed
    // future, so the caller decides what it means.
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(f.result().verdict, verdict);
}

// Bytes or a signature past their caps are not written out for gpgv at all.
void TestYtDlpService::signatureCheckOfOversizedInput_data() {
    QTest::addColumn<qint64>("dataBytes");
    QTest::addColumn<qint64>("signatureBytes");
    QTest::addColumn<SignatureVerdict>("verdict");
    QTest::newRow("both at their caps") << kMaxSignedBytes << kMaxSignatureBytes << SignatureVerdict::good;
    QTest::newRow("data past its cap") << kMaxSignedBytes + 1 << qint64(600) << SignatureVerdict::notChecked;
    QTest::newRow("signature past its cap") << qint64(5) << kMaxSignatureBytes + 1 << SignatureVerdict::notChecked;
}

void TestYtDlpService::signatureCheckOfOversizedInput() {
    QFETCH(qint64, dataBytes);
    QFETCH(qint64, signatureBytes);
    QFETCH(SignatureVerdict, verdict);
    TempDir tools;
    SignatureCheck check;
    check.gpgvProgram = acceptingGpgv(tools.path());
    check.keyring = tools.writeFile("keyring.gpg", "keys");
    auto f = checkDetachedSignature(QByteArray(dataBytes, 'd'), QByteArray(signatureBytes, 's'), check, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(f.result().verdict, verdict);
    // The mark and the verdict must agree: gpgv ran for input at the caps and was not started for
    // anything above.
    QCOMPARE(QFile::exists(tools.filePath("gpgv-ran")), verdict == SignatureVerdict::good);
}

// The keyring the updater reads by default is the one the build made of assets/keys: exactly the
// pinned yt-dlp release key.
void TestYtDlpService::releaseKeyringIsThePinnedKey() {
    QNetworkAccessManager client;
    // Neither a keyring nor a check is set on this updater, so the path is the default one.
    const QString keyring = YtDlpUpdater(&client, dir_.path()).signatureCheck().keyring;
    QVERIFY2(QFileInfo(keyring).isFile(), qPrintable(keyring));
    TempDir home;
    QProcess gpg;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // gpg gets an empty home of its own, so the keys and settings of the user who runs the tests
    // neither count nor change.
    environment.insert("GNUPGHOME", home.path());
    gpg.setProcessEnvironment(environment);
    // Lists the keys in the file without importing them, in the colon format meant for programs.
    gpg.start("gpg", {"--batch", "--with-colons", "--show-keys", keyring});
    QVERIFY(gpg.waitForFinished(20000));
    QCOMPARE(gpg.exitCode(), 0);
    QStringList primaryFingerprints;
    bool afterPrimary = false;
    for (const QString& line : QString::fromUtf8(gpg.readAllStandardOutput()).split('\n')) {
        // Sub-keys have "fpr:" lines as well. Only the first one after a "pub:" line is the
        // primary key's, so the flag is cleared once it has been read.
        if (line.startsWith("pub:")) afterPrimary = true;
        else if (line.startsWith("fpr:") && afterPrimary) {
            primaryFingerprints << line.section(':', 9, 9);
            afterPrimary = false;
        }
    }
    // Compared as a whole list, so an additional key in the file fails the test just as a wrong
    // one does.
    QCOMPARE(primaryFingerprints, QStringList{"AC0CBBE6848D6A873464AF4E57CF65933B5A7581"});

    // Installed, the assets folder is the one the start-up names (<prefix>/share/cutloom/assets).
    TempDir prefix;
    // Nothing is created under this prefix: the keyring's path is put together from the assets
    // folder whether or not the file exists.
    setAssetsDir(prefix.filePath("share/cutloom/assets"));
    const QString installed = YtDlpUpdater(&client, dir_.path()).signatureCheck().keyring;
    // The setting outlives this test, so it is put back before the comparison, which returns on
    // failure.
    setAssetsDir(QString());
    QCOMPARE(installed, prefix.filePath("share/cutloom/assets/keys/yt-dlp-release.gpg"));
}

void TestYtDlpService::latestTag_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("tag");
    QTest::newRow("release tag") << QByteArray("https://example.com/yt-dlp/yt-dlp/releases/tag/2024.08.06") << "2024.08.06";
    // A redirect that leads to no tag gives no tag, and not the word "latest".
    QTest::newRow("latest") << QByteArray("https://example.com/yt-dlp/yt-dlp/releases/latest") << "";
    QTest::newRow("no location") << QByteArray() << "";
}

void TestYtDlpService::latestTag() {
    QFETCH(QByteArray, location);
    QFETCH(QString, tag);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // A row without a location becomes a plain 200 answer, so the lookup must also cope with a
    // site that does not redirect.
    HttpResponse r{location.isEmpty() ? 200 : 302, {}, "moved"};
    if (!location.isEmpty()) r.withHeader("Location", location);
    server.on("GET", "/yt-dlp/yt-dlp/releases/latest", r);
    QNetworkAccessManager client;
    YtDlpUpdater updater(&client, dir_.path(), server.url("/"));
    auto f = fetchLatestYtDlpTag(updater);
    QVERIFY(waitForFuture(f));
    QCOMPARE(f.result().value_or(""), tag);
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source and
// not in a header.
CUTLOOM_TEST_MAIN(TestYtDlpService)
#include "tst_yt_dlp_service.moc"
