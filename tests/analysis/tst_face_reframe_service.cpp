// FaceReframeService and FaceTrackerCli: the command line, failure texts and progress of the
// tracker program, the cache (exact files, covering files, unreadable files, atomic writes), the
// tracking of a reel's sources, the analysis job and the plan families. The tracker is a scripted
// stand-in here; the real program runs in tst_facetrack_program and in the last cases below, one of
// which renders a reversed piece along the tracked path and finds the face in the reel.

#include "app/analysis/analysis_providers.h"
#include "app/analysis/face_reframe_service.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/data/app_database.h"
#include "app/data/project_repository.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/job_queue.h"
#include "app/analysis/beauty_face_tracker.h"
#include "app/analysis/face_path.h"
#include "app/render/reel_command.h"
#include "tests/analysis/face_clips.h"
#include "tests/support/language_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;

namespace {


// The Indonesian catalogue, from which the expected messages are taken. The tests that compare
// with it rely on Indonesian being the default language, so a test that changes the default has to
// put it back.
AppLocalizationsPtr id() { return lookupAppLocalizations(QStringLiteral("id")); }

// Creates the parent folders first, so a test can place a cache file before the cache folder
// exists. A file that cannot be opened ends the whole program, because the checks after it would
// have no fixture to work on. The file is closed on return, so a process started next sees the
// full content.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

QByteArray readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A track document with one face (centre x `cx`) at each of the given times.
QByteArray trackJson(qint64 startMs, qint64 endMs, const QList<qint64>& times, double cx = 0.65) {
    QByteArray samples;
    for (qint64 t : times) {
        if (!samples.isEmpty()) samples += ',';
        // The box is stored by its left edge and is 0.1 wide, so the edge lies 0.05 left of the
        // centre. The default centre 0.65 gives x 0.6, the same box as the scripted tracker
        // prints.
        samples += "{\"tMs\":" + QByteArray::number(t) + ",\"faces\":[{\"x\":" + QByteArray::number(cx - 0.05) +
                   ",\"y\":0.3,\"w\":0.1,\"h\":0.2,\"score\":0.9}]}";
    }
    // startMs and endMs are written as given and are not derived from the sample times. Tests use
    // this to build documents whose own range or samples disagree with the file name.
    return "{\"version\":1,\"detector\":\"stub\",\"width\":1920,\"height\":1080,\"startMs\":" +
           QByteArray::number(startMs) + ",\"endMs\":" + QByteArray::number(endMs) +
           ",\"fps\":3.0,\"samples\":[" + samples + "]}";
}

// Only the fields that the face analysis tests vary are set. The id names the piece in the
// results, the asset id leads to its source, and the times are in milliseconds of that source.
ReelSegment segment(const QString& id, const QString& asset, qint64 start, qint64 end, bool handPlaced = false,
                    SegmentType type = SegmentType::clip) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    // The multicam flag is what marks a piece as placed by hand here. Such pieces are left out of
    // the tracking and of the pending count.
    s.multicam = handPlaced;
    return s;
}

}  // namespace

// Tests of the face analysis from the tracker's command line up to whole reels. Each test gets its
// own folder, database and job queue from init(), and most use a shell script in place of the
// tracker, whose log shows how often it ran. The cache folder lies inside the project's root, so
// services built separately within one test meet through the files there. The last cases start the
// real program on generated clips and need ffmpeg.
class TestFaceReframeService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void errorText_data();
    void errorText();
    void progressLines_data();
    void progressLines();

    void emptyRangeStartsNothing();
    void failedRunsGiveTheTableText_data();
    void failedRunsGiveTheTableText();
    void unreadableOutput_data();
    void unreadableOutput();
    void missingToolIsBinaryNotFound();
    void textsInTheInterfaceLanguage_data();
    void textsInTheInterfaceLanguage();

    void cacheFileName();
    void exactCacheFileIsUsedWithoutARun();
    void coveringFileIsCutToTheRange();
    void unreadableExactFileIsDroppedAndLogged();
    void unreadableCoveringFileIsSkipped();
    void trackedRangeIsCachedAtomically();
    void unwritableCacheReadsInTheLanguage_data();
    void unwritableCacheReadsInTheLanguage();
    void outOfRangeCacheNumbersDropTheFile();

    void wideReelOverNarrowSourceNeedsNoTracking();
    void handPlacedAndEmptySegmentsAreLeftOut();
    void missingProjectAndAssetsArePending();
    void nonFaceFramingIsRefused();
    void familiesRecomputeWhenTheReelsJobFinishes();
    void familiesAreEmptyWithoutFaceFraming();
    void beautyPiecesGetEllipsePlans();

    void realProgramPathFollowsThePan();
    void realProgramFaceStaysInAReversedReel();
    void realProgramTwoPeopleGiveATwoShotPlan();
    void realProgramJobCountsPieces();
    void cancelLeavesNoProcessAndNoCacheFile();
    void realProgramNamesWhyItCannotReadTheSource_data();
    void realProgramNamesWhyItCannotReadTheSource();

private:
    // Writes a shell script with the given body and returns its path, for use wherever a tracker
    // program is expected.
    QString standIn(const QString& body);
    std::shared_ptr<FaceTrackerCli> tracker(const QString& program);
    QString panClip(double seconds, int x0, int speed);
    FaceReframeService service(const QString& program);
    void addAsset(const QString& id, qint64 width, qint64 height, const QString& path = QString());
    // Must stay "cache" below the root path that init() stores for project p1, since the reel
    // tests look here for files whose place the service works out from the project.
    QString cacheDir() const { return dir_->filePath("project/cache"); }
    int runsOf() const { return readText(runLog_).count('\n'); }
    ReelDraft draft(std::vector<ReelSegment> segments, ReframeMode mode = ReframeMode::autoFace) const;

    // The folder is declared first and so is destroyed last, after the database and the queue that
    // may still use files in it. The repository works on a plain pointer to the database, which is
    // why init() creates the database before it.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<ProjectRepository> projects_;
    std::unique_ptr<JobQueue> queue_;
    QString runLog_;
    QString echoTool_;
};

// Runs before each test function and each data row, so rows share no cache files, assets or jobs.
void TestFaceReframeService::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    projects_ = std::make_shared<ProjectRepository>(db_.get());
    queue_ = std::make_unique<JobQueue>();
    const QDateTime now = QDateTime::currentDateTime();
    const Project p{.id = "p1", .name = "P", .rootPath = dir_->filePath("project"), .storageTarget = "local",
                    .createdAt = now, .updatedAt = now};
    // The lambda takes a copy of the pointer and of the project, not the test object. Waiting here
    // makes sure the project row exists before a test adds assets to it or looks it up.
    AppDatabase* db = db_.get();
    await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
    // Set before the script is made, because the path is written into its text. The script reads
    // the range by position: after "--ffmpeg path --start s --end e" the start is $4 and the end
    // $6. For 2000 to 6000 it reports 4000 and prints samples at 2000, 3000, 4000, 5000 and 6000.
    // The "%s" marks are left for printf, since arg() replaces numbered markers only.
    runLog_ = dir_->filePath("runs.log");
    // Logs its arguments, reports the middle of the range and prints one face in every second.
    echoTool_ = standIn(QStringLiteral(
        "echo \"$*\" >> '%1'\n"
        "s=$4; e=$6\n"
        "echo \"progress tMs=$(( (s + e) / 2 ))\" >&2\n"
        "samples=''; t=$s\n"
        "while [ $t -le $e ]; do\n"
        "  [ -n \"$samples\" ] && samples=\"$samples,\"\n"
        "  samples=\"$samples{\\\"tMs\\\":$t,\\\"faces\\\":[{\\\"x\\\":0.6,\\\"y\\\":0.3,\\\"w\\\":0.1,\\\"h\\\":0.2,\\\"score\\\":0.9}]}\"\n"
        "  t=$((t + 1000))\n"
        "done\n"
        "printf '{\"version\":1,\"detector\":\"stub\",\"width\":1920,\"height\":1080,\"startMs\":%s,\"endMs\":%s,"
        "\"fps\":3.0,\"samples\":[%s]}\\n' \"$s\" \"$e\" \"$samples\"\n")
                              .arg(runLog_));
}

// The queue goes first, so that no job is left to use the database or the folder. The folder goes
// after the database whose file it holds. Logging is shut down for every test, though just one
// turns it on, so that it does not carry over into the next.
void TestFaceReframeService::cleanup() {
    queue_->dispose();
    queue_.reset();
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

QString TestFaceReframeService::standIn(const QString& body) {
    // The counter runs on across all tests, so each script has a name of its own and a test can
    // make several without overwriting one that another tracker was given.
    static int count = 0;
    return writeFakeTool(dir_->filePath("bin"), QStringLiteral("facetrack%1").arg(++count), body);
}

std::shared_ptr<FaceTrackerCli> TestFaceReframeService::tracker(const QString& program) {
    // The program is named the way a user points the application at another build of it.
    ToolLocator::Config c;
    // The tracker's path comes through the environment variable, while ffmpeg is set as an
    // override. Each call builds its own locator, so two trackers in one test can point at
    // different programs.
    c.environment.insert("CUTLOOM_FACETRACK", program);
    c.overrides = {{Tool::ffmpeg, ffmpegPath()}};
    return std::make_shared<FaceTrackerCli>(std::make_shared<ToolLocator>(c));
}

// Each call makes a new service with a new tracker over the shared repository and queue. Calls
// within one test therefore have the database, the queue and the cache folder in common, but not a
// service object.
FaceReframeService TestFaceReframeService::service(const QString& program) {
    return FaceReframeService(projects_, tracker(program), queue_.get());
}

void TestFaceReframeService::addAsset(const QString& assetId, qint64 width, qint64 height, const QString& path) {
    MediaAsset a;
    a.id = assetId;
    a.projectId = "p1";
    a.sourceType = "local";
    a.sourceRef = path;
    a.title = assetId;
    a.localPath = path.isEmpty() ? dir_->filePath(assetId + ".mp4") : path;
    // The same for every asset, whatever its clip really lasts: the 240 s clip of the cancel test
    // is entered as 60 s as well. The ranges under test come from the segments.
    a.durationMs = 60000;
    // A size of zero or less leaves the field unset, as for a source whose dimensions are not
    // known.
    if (width > 0) a.width = width;
    if (height > 0) a.height = height;
    a.createdAt = QDateTime::currentDateTime();
    AppDatabase* db = db_.get();
    await(db->run([db, a](Connection& c) { c.insert(db->mediaAssets, a); }));
}

// The id "r1" and the title "Podcast" are fixed on purpose: tests look jobs up by that id and
// expect the title in the job's name.
ReelDraft TestFaceReframeService::draft(std::vector<ReelSegment> segments, ReframeMode mode) const {
    ReelDraft d;
    d.id = "r1";
    d.projectId = "p1";
    d.title = "Podcast";
    // The aspect decides which sources need a crop: a 1920x1080 source is wider than 9:16 and is
    // tracked for reframing, while a 1080x1920 one already fits.
    d.aspect = ReelAspect::portrait9x16;
    d.reframe = mode;
    d.segments = std::move(segments);
    return d;
}

// ---- command line, failure texts, progress ----

void TestFaceReframeService::commandLine_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("plain") << "/v/a b.mp4";
    QTest::newRow("starts with a dash") << "-x.mp4";
    QTest::newRow("looks like an option") << "--fps";
}

void TestFaceReframeService::commandLine() {
    QFETCH(QString, input);
    // The input must come last and unchanged, even when it starts with a dash or equals an option.
    // The order of the other arguments matters to this file too, because the scripted tracker
    // reads the start and end by position.
    const QStringList args = facetrackArgs(1200, 65000, "/usr/bin/ffmpeg", input);
    QCOMPARE(args, (QStringList{"--ffmpeg", "/usr/bin/ffmpeg", "--start", "1200", "--end", "65000", "--fps", "3.0",
                                "--progress", input}));
}

// Each row gives the end of the program's error output and the message shown for it. Known reasons
// map to a text of their own, unknown ones are quoted, and output without a usable line gives the
// general text.
void TestFaceReframeService::errorText_data() {
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("expected");
    const auto l = id();
    QTest::newRow("no frames") << "facetrack: no video frames in range" << l->faceAnalysisRangeOutside();
    // The tracker's line is found between others and with blanks around it. "cannot read video"
    // followed by a colon and a path counts as a missing file; the rows below with a reason in
    // brackets are told apart by that reason.
    QTest::newRow("cannot read") << "x\n  facetrack: cannot read video: /v.mp4  \ny" << l->faceAnalysisVideoMissing();
    QTest::newRow("start ffmpeg") << "facetrack: cannot start ffmpeg: No such file" << l->faceAnalysisFfmpegFailed();
    QTest::newRow("ffmpeg failed") << "facetrack: ffmpeg failed (exit 1)" << l->faceAnalysisDecodeFailed();
    QTest::newRow("last line wins") << "facetrack: no video frames\nfacetrack: cannot read video"
                                    << l->faceAnalysisVideoMissing();
    // Without its prefix "ffmpeg failed" is ignored; were it matched, this row would give the
    // decode text. The unknown reason "boom" is quoted inside a left-to-right isolate, which keeps
    // the program's words in order within right-to-left text.
    QTest::newRow("only facetrack lines count") << "facetrack: boom\nffmpeg failed" << l->faceAnalysisFailedReason(leftToRightIsolate("boom"));
    QTest::newRow("missing by the program's words")
        << "ffmpeg: /v.mp4: No such file or directory\nfacetrack: cannot read video (No such file or directory)"
        << l->faceAnalysisVideoMissing();
    // A file that is there but cannot be read is not called missing: the program's words say why.
    QTest::newRow("unreadable video") << "ffmpeg: /v.mp4: Invalid data found\nfacetrack: cannot read video (moov atom not found)"
                                      << l->faceAnalysisFailedReason(leftToRightIsolate("cannot read video (moov atom not found)"));
    // Just the leading "facetrack: " is cut off. The further colons belong to the reason and stay
    // in the quoted text.
    QTest::newRow("no detector") << "facetrack: no face detector: model.onnx: bad header"
                                 << l->faceAnalysisFailedReason(leftToRightIsolate("no face detector: model.onnx: bad header"));
    // A crash leaves no line of the tracker's own, so the message names no reason.
    QTest::newRow("no such line") << "Segmentation fault" << l->faceAnalysisFailed();
    QTest::newRow("empty") << "" << l->faceAnalysisFailed();
}

void TestFaceReframeService::errorText() {
    QFETCH(QString, tail);
    QFETCH(QString, expected);
    QCOMPARE(facetrackErrorText(tail), expected);
}

// All rows are measured against the range 0 to 10000 ms, so 5000 gives 0.5.
void TestFaceReframeService::progressLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("expected");  // -1: ignored
    QTest::newRow("middle") << "progress tMs=5000" << 0.5;
    QTest::newRow("blanks around") << "  progress tMs=5000\t" << 0.5;
    // 12000 of 10000 would be 1.2; the fraction is capped at 1.
    QTest::newRow("past the end") << "progress tMs=12000" << 1.0;
    // A number too large for 64 bits is still a valid progress line and counts as past the end,
    // rather than being dropped or wrapping round to a wrong value.
    QTest::newRow("beyond 64 bits") << "progress tMs=99999999999999999999999" << 1.0;
    QTest::newRow("letters") << "progress tMs=abc" << -1.0;
    // Everything after the equals sign has to be digits, apart from blanks at the end of the line.
    // A unit behind the number makes the line no progress report.
    QTest::newRow("text after digits") << "progress tMs=5000 ms" << -1.0;
    QTest::newRow("other line") << "frame=  10 fps=0.0" << -1.0;
}

void TestFaceReframeService::progressLines() {
    QFETCH(QString, line);
    QFETCH(double, expected);
    const std::optional<double> got = facetrackProgress(line, 0, 10000);
    // A negative expectation stands for "no value", as real fractions lie between 0 and 1. The
    // check for a value comes before it is dereferenced.
    if (expected < 0) {
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        QCOMPARE(*got, expected);
    }
}

// ---- runs ----

void TestFaceReframeService::emptyRangeStartsNothing() {
    auto cli = tracker(echoTool_);
    // Equal start and end make an empty range, which is refused like the reversed one below. The
    // input path need not exist, because the range is checked before any program starts.
    const auto failure = failureOf<ValidationFailure>(cli->runTracker({}, 5000, 5000, {}, "/v.mp4"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), id()->invalidAnalysisRange(5000, 5000));
    QVERIFY(failureOf<ValidationFailure>(cli->runTracker({}, 6000, 5000, {}, "/v.mp4")));
    QCOMPARE(runsOf(), 0);
}

// Besides the message these rows fix the exit code, which has to reach the failure as the program
// gave it.
void TestFaceReframeService::failedRunsGiveTheTableText_data() {
    QTest::addColumn<QString>("stderrLines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    const auto l = id();
    // Two of the tracker's lines are printed and the last one decides: the text is about the
    // missing video, not about a range outside it.
    QTest::newRow("cannot read") << "facetrack: no video frames\nfacetrack: cannot read video: x" << 2
                                 << l->faceAnalysisVideoMissing();
    QTest::newRow("ffmpeg died") << "progress tMs=10\nfacetrack: ffmpeg failed (signal 9)" << 3
                                 << l->faceAnalysisDecodeFailed();
    QTest::newRow("generic") << "something odd" << 1 << l->faceAnalysisFailed();
}

void TestFaceReframeService::failedRunsGiveTheTableText() {
    QFETCH(QString, stderrLines);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    // The error text goes through a file that the script prints, so line breaks and brackets in it
    // need no shell quoting.
    writeText(dir_->filePath("err.txt"), stderrLines.toUtf8());
    const QString program =
        standIn(QStringLiteral("cat '%1' >&2\nexit %2\n").arg(dir_->filePath("err.txt")).arg(exitCode));
    const auto failure = failureOf<ProcessFailure>(tracker(program)->runTracker({}, 0, 1000, {}, "/v.mp4"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), expected);
    QCOMPARE(failure->exitCode(), std::optional<int>(exitCode));
    QVERIFY(failure->detail());
    // The detail keeps the program's raw words even when the message is a catalogue text that does
    // not contain them, so the real cause can still be looked up.
    QVERIFY(failure->detail()->contains(stderrLines.split('\n').last()));
}

// The expected texts are written out instead of being fetched from the catalogue, so this test
// also notices a change in the catalogue's own wording.
void TestFaceReframeService::textsInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("missingVideo");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("unreadable");
    QTest::newRow("Indonesian") << "id" << "Analisis wajah gagal: file video tidak ditemukan"
                                << "Analisis wajah 2/4\u2026" << "Hasil analisis wajah tidak bisa dibaca";
    QTest::newRow("English") << "en" << "Face analysis failed: video file not found" << "Face analysis 2/4\u2026"
                             << "Couldn't read the face analysis result";
}

void TestFaceReframeService::textsInTheInterfaceLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, missingVideo);
    QFETCH(QString, step);
    QFETCH(QString, unreadable);
    // The root view sets the interface language as the default catalogue; the service follows it.
    setDefaultLocalizations(lookupAppLocalizations(locale));
    // A failing check returns from the function at once. The guard restores Indonesian in that
    // case too; otherwise later tests that compare with id() would fail for no reason of their
    // own.
    const auto restore = qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    // The step is counted from zero, so index 1 of 4 reads "2/4". The text is resolved when
    // currentText() is called, that is, after the language was set above.
    QCOMPARE(currentText(faceAnalysisStepText(1, 4)), step);
    writeText(dir_->filePath("err.txt"), "facetrack: cannot read video: /v.mp4\n");
    const auto missing = failureOf<ProcessFailure>(
        tracker(standIn(QStringLiteral("cat '%1' >&2\nexit 2\n").arg(dir_->filePath("err.txt"))))
            ->runTracker({}, 0, 1000, {}, "/v.mp4"));
    QVERIFY(missing);
    QCOMPARE(missing->message(), missingVideo);
    // The output is read on a worker thread: its failure text too.
    writeText(dir_->filePath("out.txt"), "[1,2]");
    // This script prints valid JSON and exits with 0, so the failure comes from reading the output
    // and not from the run.
    const auto unread = failureOf<ProcessFailure>(
        tracker(standIn(QStringLiteral("cat '%1'\n").arg(dir_->filePath("out.txt"))))->runTracker({}, 0, 1000, {}, "/v.mp4"));
    QVERIFY(unread);
    QCOMPARE(unread->message(), unreadable);
}

// The detail has fixed wording that does not follow the interface language. Rows ending in an open
// bracket leave out what follows, which is the JSON parser's own message.
void TestFaceReframeService::unreadableOutput_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("detailStart");
    QTest::newRow("not json") << QByteArray("hello") << "facetrack: output bukan JSON (";
    QTest::newRow("array") << QByteArray("[1,2]") << "facetrack: output bukan objek JSON";
    QTest::newRow("version 2") << QByteArray("{\"version\":2}") << "facetrack: versi output tidak dikenal (2)";
    // A program that succeeds but prints nothing has not delivered an empty track: no output is
    // treated as output that is not JSON.
    QTest::newRow("nothing") << QByteArray() << "facetrack: output bukan JSON (";
}

void TestFaceReframeService::unreadableOutput() {
    QFETCH(QByteArray, output);
    QFETCH(QString, detailStart);
    writeText(dir_->filePath("out.txt"), output);
    const QString program = standIn(QStringLiteral("cat '%1'\n").arg(dir_->filePath("out.txt")));
    const auto failure = failureOf<ProcessFailure>(tracker(program)->runTracker({}, 0, 1000, {}, "/v.mp4"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), id()->couldntReadFaceAnalysis());
    // The program itself ended normally, so the failure has no exit code to name. This separates
    // it from a failed run, where the code is filled in.
    QVERIFY(!failure->exitCode());
    QVERIFY2(failure->detail().value_or(QString()).startsWith(detailStart), qPrintable(failure->detail().value_or("")));
}

void TestFaceReframeService::missingToolIsBinaryNotFound() {
    ToolLocator::Config c;
    c.overrides = {{Tool::ffmpeg, ffmpegPath()}};
    // Denies every path with "facetrack" in it, so a tracker that happens to be installed on the
    // machine is not found. Other paths are checked for real, which leaves ffmpeg available and
    // the tracker as the one missing tool.
    c.exists = [](const QString& path) { return !path.contains("facetrack") && QFileInfo(path).isFile(); };
    FaceTrackerCli cli(std::make_shared<ToolLocator>(c));
    QVERIFY(failureOf<BinaryNotFoundFailure>(cli.runTracker({}, 0, 1000, {}, "/v.mp4")));
}

// ---- cache ----

void TestFaceReframeService::cacheFileName() {
    // The name holds the asset id, the format version and the range in milliseconds. With the
    // range in the name, a file that covers a wider stretch can be recognised before it is opened.
    QCOMPARE(faceCacheFile("/p/cache", "a1", 0, 2000), QString("/p/cache/a1_face_v1_0_2000.json"));
}

void TestFaceReframeService::exactCacheFileIsUsedWithoutARun() {
    addAsset("a1", 1920, 1080);
    // Named for precisely the range asked for below. The video path given there does not exist, so
    // the result can come from nothing but this file.
    writeText(faceCacheFile(cacheDir(), "a1", 1000, 4000), trackJson(1000, 4000, {1000, 2000, 3000, 4000}));
    MediaAsset asset;
    asset.id = "a1";
    asset.localPath = "/missing.mp4";
    const FaceTrack track = await(service(echoTool_).trackRange(asset, cacheDir(), {}, 1000, 4000, {}));
    QCOMPARE(track.samples.size(), size_t(4));
    QCOMPARE(track.detector, QString("stub"));
    QCOMPARE(runsOf(), 0);
}

void TestFaceReframeService::coveringFileIsCutToTheRange() {
    // Cutting 0..60000 to 10000..20000 keeps the samples at 10000, 15000 and 20000. Samples on
    // either limit belong to the range; those at 0, 5000 and 25000 are dropped.
    writeText(faceCacheFile(cacheDir(), "a1", 0, 60000), trackJson(0, 60000, {0, 5000, 10000, 15000, 20000, 25000}));
    // Another asset's file and a name that only looks alike must not be taken.
    writeText(faceCacheFile(cacheDir(), "a10", 0, 60000), trackJson(0, 60000, {12000}));
    writeText(cacheDir() + "/a1_face_v1_0_60000.json.bak", "junk");
    const auto track = await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 10000, 20000));
    QVERIFY(track);
    // The track's own limits become those asked for, not those of the file it was cut from.
    QCOMPARE(track->startMs, qint64(10000));
    QCOMPARE(track->endMs, qint64(20000));
    QList<qint64> times;
    for (const FaceSample& s : track->samples) times << s.tMs;
    QCOMPARE(times, (QList<qint64>{10000, 15000, 20000}));
    // A file that covers only part of the range is no candidate.
    QVERIFY(!await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 50000, 70000)));
    // The look-alike file holds no JSON. Had it been taken for a cache file, it would have been
    // dropped as unreadable, so its survival shows that it was passed over by name.
    QVERIFY(QFile::exists(cacheDir() + "/a1_face_v1_0_60000.json.bak"));
}

void TestFaceReframeService::unreadableExactFileIsDroppedAndLogged() {
    // Logging is turned on in this test's own folder, so the single log file found below is this
    // test's.
    setupLogging(dir_->filePath("logs"));
    const QString exact = faceCacheFile(cacheDir(), "a1", 10000, 20000);
    writeText(exact, "this is not json");
    const QString covering = faceCacheFile(cacheDir(), "a1", 0, 60000);
    // A good file with a sample inside the range. It would yield a track if the search went on
    // after the broken exact file, which makes the empty result below meaningful.
    writeText(covering, trackJson(0, 60000, {15000}));
    const auto track = await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 10000, 20000));
    QVERIFY(!track);  // covering files are not searched when the exact file exists
    QVERIFY(!QFile::exists(exact));
    QVERIFY(QFile::exists(covering));
    QDir logs(dir_->filePath("logs"));
    const QStringList files = logs.entryList({"cutloom-*"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString log = QString::fromUtf8(readText(logs.filePath(files.first())));
    QVERIFY2(log.contains("WARNING") && log.contains("FaceReframeService") &&
                 log.contains("dropping unreadable face cache " + exact),
             qPrintable(log));
}

void TestFaceReframeService::unreadableCoveringFileIsSkipped() {
    const QString broken = faceCacheFile(cacheDir(), "a1", 0, 30000);
    // Valid JSON of the right version but with text where a number belongs, so it fails while the
    // fields are read and is deleted like a file that is not JSON.
    writeText(broken, "{\"version\":1,\"width\":\"wide\"}");
    // A file whose name covers the range but whose own range does not is passed over and kept.
    const QString lying = faceCacheFile(cacheDir(), "a1", 0, 40000);
    writeText(lying, trackJson(15000, 16000, {15000}));
    QVERIFY(!await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 10000, 20000)));
    QVERIFY(!QFile::exists(broken));
    QVERIFY(QFile::exists(lying));
    // The third candidate is the first whose own range covers 10000 to 20000. Of its samples 10000
    // and 12000 lie inside, 4000 and 21000 do not, hence two. The file with the wrong range is
    // still there and must not stand in the way.
    writeText(faceCacheFile(cacheDir(), "a1", 5000, 25000), trackJson(5000, 25000, {4000, 10000, 12000, 21000}));
    const auto track = await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 10000, 20000));
    QVERIFY(track);
    QCOMPARE(track->samples.size(), size_t(2));
}

void TestFaceReframeService::trackedRangeIsCachedAtomically() {
    MediaAsset asset;
    asset.id = "a1";
    asset.localPath = dir_->filePath("a1.mp4");
    asset.proxyPath = dir_->filePath("missing-proxy.mp4");  // missing: the local file is analysed
    QList<double> fractions;
    const FaceTrack track = await(service(echoTool_).trackRange(asset, cacheDir(), {}, 2000, 6000,
                                                                [&](double f) { fractions << f; }));
    QCOMPARE(track.startMs, qint64(2000));
    QCOMPARE(fractions, QList<double>{0.5});
    // The script logs its arguments in order and the input is the last, so the end of the log line
    // tells which file was analysed.
    QVERIFY(QString::fromUtf8(readText(runLog_)).trimmed().endsWith(asset.localPath));
    const QString file = faceCacheFile(cacheDir(), "a1", 2000, 6000);
    QVERIFY(QFile::exists(file));
    QCOMPARE(QDir(cacheDir()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});  // no .tmp left
    // The file starts with the version that readers check, followed by the detector and the size,
    // so a later lookup can take it without asking the program again.
    QVERIFY(readText(file).startsWith("{\"version\":1,\"detector\":\"stub\",\"width\":1920"));
    // The second lookup reads the file; an existing proxy is what the program reads.
    await(service(echoTool_).trackRange(asset, cacheDir(), {}, 2000, 6000, {}));
    QCOMPARE(runsOf(), 1);
    writeText(*asset.proxyPath, "proxy");
    // A range outside the cached 2000 to 6000 is needed here. Asking for the old one again would
    // be answered from the cache, and the log would say nothing about the proxy.
    await(service(echoTool_).trackRange(asset, cacheDir(), {}, 7000, 8000, {}));
    QVERIFY(QString::fromUtf8(readText(runLog_)).trimmed().endsWith(*asset.proxyPath));
}

void TestFaceReframeService::unwritableCacheReadsInTheLanguage_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("kind");
    // Arabic brings right-to-left text around the folder's name, French a left-to-right language
    // other than the default. Each is combined with both ways in which the cache can refuse the
    // file.
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"cache in the way", "read-only cache"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// A track that cannot be kept in the cache fails with the folder named and the system's reason in
// the chosen language; the exact path stays in the detail and no part of a file is left.
void TestFaceReframeService::unwritableCacheReadsInTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const auto l10n = lookupAppLocalizations(language);
    // Switches the language for this scope, so the failure is worded in it; the expected texts
    // come from the matching catalogue above.
    const cutloom::test::RunLanguage runLanguage(language);
    MediaAsset asset;
    asset.id = "a1";
    asset.localPath = dir_->filePath("a1.mp4");
    QString cache = cacheDir();
    QString reason = l10n->fileReasonReadOnly();
    QString path = faceCacheFile(cache, "a1", 2000, 6000);
    // A plain file stands where a parent folder would have to be, so the cache folder itself
    // cannot be created and the detail names that folder. In the read-only case the folder exists
    // and the detail names the file inside it.
    if (kind == "cache in the way") {
        writeText(dir_->filePath("taken"), "a file");
        cache = dir_->filePath("taken/cache");
        reason = l10n->fileReasonNotFound();
        path = cache;
    } else {
        QVERIFY(QDir().mkpath(cache));
        // Taking away write access needs support from the system. Where that is lacking the row is
        // skipped, because the write would succeed and prove nothing.
        if (!makeFolderReadOnly(cache)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
    }
    auto f = service(echoTool_).trackRange(asset, cache, {}, 2000, 6000, {});
    // The outcome is stored and checked after the folder is writable again. A check that failed
    // right here would return and leave a read-only folder for the clean-up.
    const bool finished = waitForFuture(f);
    if (kind == "read-only cache") QVERIFY(undoReadOnly(cache));
    QVERIFY(finished);
    const auto failure = futureFailure<FileFailure>(f);
    QVERIFY2(failure, qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(cache), reason));
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(path)),
             qPrintable(failure->detail().value_or(QString())));
    // When the parent is a file there is no cache folder to list. Otherwise hidden files are
    // listed as well, so a temporary file left behind under a dotted name would show up.
    if (QFileInfo(cache).isDir()) QCOMPARE(QDir(cache).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFaceReframeService::outOfRangeCacheNumbersDropTheFile() {
    const QString exact = faceCacheFile(cacheDir(), "a1", 0, 1000);
    // The text is valid JSON, but a width of 1e300 fits no integer type. The value has to be
    // refused before it is converted, as converting it would be undefined in C++; the file then
    // counts as unreadable and is removed.
    writeText(exact, "{\"version\":1,\"width\":1e300,\"height\":1080,\"startMs\":0,\"endMs\":1000,\"fps\":3.0,"
                     "\"samples\":[]}");
    QVERIFY(!await(service(echoTool_).readCachedTrack(cacheDir(), "a1", 0, 1000)));
    QVERIFY(!QFile::exists(exact));
}

// ---- reels ----

void TestFaceReframeService::wideReelOverNarrowSourceNeedsNoTracking() {
    // 1080x1920 has the aspect of the reel, so the crop window is as wide as the frame and has
    // nowhere to move.
    addAsset("tall", 1080, 1920);
    const ReelDraft d = draft({segment("s1", "tall", 0, 5000)});
    FaceAnalysisOptions run;
    run.run = true;
    // Running the program is allowed here, so the zero runs below show that it was not needed, not
    // that it was forbidden. The result is still one path with a single key in the centre.
    const CropKeyframePaths paths = await(service(echoTool_).analyzeReel(d, run));
    QCOMPARE(paths.size(), size_t(1));
    QCOMPARE(paths[0].first, QString("s1"));
    QCOMPARE(paths[0].second, (std::vector<CropKeyframe>{CropKeyframe{0, 0.5}}));
    QCOMPARE(runsOf(), 0);
    // A piece that needs no tracking is not pending either, although no cache file exists for it.
    QCOMPARE(await(service(echoTool_).countPendingAnalyses(d)), 0);
}

void TestFaceReframeService::handPlacedAndEmptySegmentsAreLeftOut() {
    addAsset("a1", 1920, 1080);
    // Of the four pieces two are tracked. "hand" is placed by hand and "empty" starts where it
    // ends. The hook comes last in the draft but first in the result, so the order of the results
    // is not that of the draft.
    const ReelDraft d = draft({segment("c1", "a1", 0, 3000), segment("hand", "a1", 3000, 6000, true),
                               segment("empty", "a1", 7000, 7000), segment("h1", "a1", 9000, 11000, false,
                                                                           SegmentType::hook)});
    FaceAnalysisOptions run;
    run.run = true;
    const TrackedSegments tracked = await(service(echoTool_).trackSources(d, run));
    QStringList ids;
    for (const auto& [segmentId, entry] : tracked) {
        ids << segmentId;
        QVERIFY(entry.track);
    }
    QCOMPARE(ids, (QStringList{"h1", "c1"}));  // hooks first
    QCOMPARE(runsOf(), 2);
    const CropKeyframePaths paths = await(service(echoTool_).analyzeReel(d));
    QCOMPARE(paths.size(), size_t(2));
    // The face sits right of centre: the path holds it there.
    QVERIFY(paths[1].second.front().x > 0.6);
    QCOMPARE(await(service(echoTool_).countPendingAnalyses(d)), 0);
}

void TestFaceReframeService::missingProjectAndAssetsArePending() {
    addAsset("a1", 1920, 1080);
    // Two pieces are pending: one with a known asset but no cached track, and one whose asset is
    // not in the database. The third refers to the same unknown asset but is placed by hand, so it
    // does not count.
    const ReelDraft d = draft({segment("c1", "a1", 0, 3000), segment("c2", "gone", 0, 3000),
                               segment("hand", "gone", 0, 3000, true)});
    QCOMPARE(await(service(echoTool_).countPendingAnalyses(d)), 2);
    ReelDraft orphan = d;
    orphan.projectId = "no-such-project";
    // An unknown project gives an empty result and not a failure, for the single-face paths as
    // well as for the two-person plans.
    QVERIFY(await(service(echoTool_).analyzeReel(orphan)).empty());
    QVERIFY(await(service(echoTool_).planMultiFaceCrops(orphan.copyWith({.reframe = ReframeMode::autoFaceMulti}))).empty());
    QCOMPARE(await(service(echoTool_).countPendingAnalyses(orphan)), 2);
}

void TestFaceReframeService::nonFaceFramingIsRefused() {
    // The refusal comes before anything is queued, so the queue stays empty and no failed job
    // appears for the reel.
    const auto failure =
        failureOf<ValidationFailure>(service(echoTool_).enqueueFaceAnalysis(draft({}, ReframeMode::fitBlur)));
    QVERIFY(failure);
    QCOMPARE(failure->message(), id()->reelDoesntUseAutoCrop());
    QVERIFY(queue_->snapshots().isEmpty());
}

void TestFaceReframeService::familiesRecomputeWhenTheReelsJobFinishes() {
    addAsset("a1", 1920, 1080);
    // Held by a shared pointer because the family's function keeps a copy and may call it again
    // whenever a job finishes.
    auto faces = std::make_shared<FaceReframeService>(service(echoTool_));
    const ReelDraft d = draft({segment("c1", "a1", 0, 3000)});
    // analyzeReel() is called without options, so a member reads cached tracks and starts no
    // program. New paths can therefore appear only after an analysis job has written its files.
    FaceCropPathsFamily family(queue_.get(), [faces](const ReelDraft& draft) { return faces->analyzeReel(draft); });
    auto member = family.member(ReelDraftKey(d));
    // The first computation ends with an empty value, since nothing is cached yet. Waiting for it
    // first makes the run counts below unambiguous.
    QVERIFY(waitUntil([&] { return member->runs() == 1; }));
    QVERIFY(member->value() && member->value()->empty());
    QCOMPARE(family.member(ReelDraftKey(d)), member);  // one member per key
    // A job of another reel changes nothing; the reel's own analysis makes the member recompute.
    await(queue_->enqueue(JobKind::analyze, "other", "r2", [](JobContext) { return QtFuture::makeReadyFuture(); }));
    // A recompute would arrive through the event loop, so the test keeps it running for a moment
    // before it checks that nothing happened.
    QTest::qWait(50);
    QCOMPARE(member->runs(), 1);
    // The job caches the track, and its end triggers the second computation, which now finds the
    // file and gives one path.
    await(faces->enqueueFaceAnalysis(d));
    QVERIFY(waitUntil([&] { return member->runs() == 2; }));
    QCOMPARE(member->value()->size(), size_t(1));
    QCOMPARE(runsOf(), 1);  // the family itself never ran the program
}

void TestFaceReframeService::familiesAreEmptyWithoutFaceFraming() {
    addAsset("a1", 1920, 1080);
    // The track is cached beforehand, so the empty results for the blurred framing come from the
    // framing mode and not from a missing track.
    writeText(faceCacheFile(cacheDir(), "a1", 0, 3000), trackJson(0, 3000, {0, 1000, 2000, 3000}));
    ProviderContainer container;
    container.overrideWith(faceReframeServiceProvider, std::make_shared<FaceReframeService>(service(echoTool_)));
    // The container wants a shared pointer while the fixture owns the queue. The deleter does
    // nothing, so the queue is not destroyed twice.
    container.overrideWith(jobQueueProvider, std::shared_ptr<JobQueue>(queue_.get(), [](JobQueue*) {}));
    const ReelDraft blur = draft({segment("c1", "a1", 0, 3000)}, ReframeMode::fitBlur);
    auto single = container.read(faceCropPathsProvider)->member(ReelDraftKey(blur));
    auto dual = container.read(dualFaceCropPathsProvider)->member(ReelDraftKey(blur));
    QVERIFY(waitUntil([&] { return single->runs() == 1 && dual->runs() == 1; }));
    QVERIFY(single->value()->empty());
    QVERIFY(dual->value()->empty());
    // The same cache with face framing gives a path.
    auto following = container.read(faceCropPathsProvider)->member(ReelDraftKey(blur.copyWith({.reframe = ReframeMode::autoFace})));
    QVERIFY(waitUntil([&] { return following->runs() == 1; }));
    QCOMPARE(following->value()->size(), size_t(1));
}

void TestFaceReframeService::beautyPiecesGetEllipsePlans() {
    addAsset("a1", 1920, 1080);
    addAsset("tall", 1080, 1920);
    writeText(faceCacheFile(cacheDir(), "a1", 0, 3000), trackJson(0, 3000, {0, 1000, 2000, 3000}));
    SourceAdjustments smooth;
    smooth.beauty.smoothSkin = 40;
    // One piece per case: "c1" has beauty and a cached track, "plain" has no beauty, "c2" has
    // beauty but no track, and "gone" has beauty but an unknown asset. The draft uses blurred
    // framing, as beauty plans do not depend on face framing.
    const ReelDraft d = draft({segment("c1", "a1", 0, 3000), segment("plain", "a1", 3000, 6000),
                               segment("c2", "tall", 0, 2000), segment("gone", "missing", 0, 2000)},
                              ReframeMode::fitBlur);
    // Each call returns a changed document, so the calls are chained and the final result is kept.
    // The adjustments are attached by segment id, not by asset id.
    const ReelDocument document = ReelDocument()
                                      .withSourceAdjustments("c1", smooth)
                                      .withSourceAdjustments("c2", smooth)
                                      .withSourceAdjustments("gone", smooth);
    auto faces = std::make_shared<FaceReframeService>(service(echoTool_));
    const BeautyFaceTracker beauty(projects_, faces);
    // Cached tracks only: the piece without a file has no plan yet, and nothing runs.
    BeautyPlans plans = await(beauty.trackPieces(d, document));
    QCOMPARE(plans.size(), size_t(1));
    QCOMPARE(plans[0].first, QString("c1"));
    QCOMPARE(plans[0].second.tracks.size(), size_t(1));
    QCOMPARE(plans[0].second.width, 1920);
    QCOMPARE(runsOf(), 0);
    // With tracking, every piece with beauty is tracked: no aspect test here, unlike reframing.
    FaceAnalysisOptions run;
    run.run = true;
    QList<double> fractions;
    run.onProgress = [&](double f, const CatalogueText&) { fractions << f; };
    plans = await(beauty.trackPieces(d, document, run));
    QStringList ids;
    for (const auto& [pieceId, plan] : plans) ids << pieceId;
    QCOMPARE(ids, (QStringList{"c1", "c2"}));
    // "c1" is read from the cache and "gone" has no source, so "c2" is the one piece that starts
    // the program. Reframing would have skipped it, since its picture is already 9:16.
    QCOMPARE(runsOf(), 1);
    // The total counts the three pieces with beauty, including the one without an asset: (1 + 0.5)
    // / 3 = 0.5. The cached piece reports no progress of its own, so this is the single entry.
    QCOMPARE(fractions, (QList<double>{0.5 / 3 + 1.0 / 3}));  // the second of three pieces, half done
    // Without any beauty the project is not even read.
    ReelDraft orphan = d;
    orphan.projectId = "no-such-project";
    QVERIFY(await(beauty.trackPieces(orphan, ReelDocument())).empty());
}

// ---- over the real program ----

QString TestFaceReframeService::panClip(double seconds, int x0, int speed) {
    QString error;
    const QString clip = makePanClip(dir_->path(), seconds, x0, speed, &error);
    // This helper returns a value and so cannot use the test macros, which return without one. A
    // clip that could not be made ends the program instead.
    if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    return clip;
}

void TestFaceReframeService::realProgramPathFollowsThePan() {
    // The face's centre moves from 0.284 to 0.701 of the frame width over 4 s.
    const int x0 = 100;
    const int speed = 200;
    // The clip runs 0.2 s longer than the piece, so the range up to 4000 ms lies wholly inside the
    // video.
    const QString clip = panClip(4.2, x0, speed);
    addAsset("a1", 1920, 1080, clip);
    const ReelDraft d = draft({segment("s1", "a1", 0, 4000)});
    FaceAnalysisOptions run;
    run.run = true;
    const CropKeyframePaths paths = await(service(FACETRACK_PROGRAM).analyzeReel(d, run));
    QCOMPARE(paths.size(), size_t(1));
    const FaceCropPath path{1, 0.5, paths[0].second};
    QVERIFY(path.keys.size() >= 2);
    const double cw = cropWidthFraction(16.0 / 9.0, 9.0 / 16.0);
    const auto positionAt = [&](double ms) {
        // The clip is given in pixels: the face starts at x0 and moves by speed pixels per second.
        // Dividing by 1920 turns its centre into a fraction of the frame width.
        const double centre = (x0 + kFaceCentreInCrop + speed * ms / 1000.0) / 1920.0;
        // Turns the face's centre into the window position that would centre it, where 0 is the
        // left stop and 1 the right. At 500 ms the centre is about 0.336, which gives (0.336 -
        // 0.158) / 0.684 = 0.26. The clamp stands for the frame's edges, beyond which the window
        // cannot go.
        return std::clamp((centre - cw / 2) / (1 - cw), 0.0, 1.0);
    };
    // Smoothing and the dead zone let the window trail the face a little, never by much.
    for (double ms : {500.0, 1500.0, 2500.0, 3500.0}) {
        QVERIFY2(std::abs(path.xAt(ms) - positionAt(ms)) < 0.15,
                 qPrintable(QStringLiteral("%1 ms: %2 against %3").arg(ms).arg(path.xAt(ms)).arg(positionAt(ms))));
    }
    for (size_t i = 1; i < path.keys.size(); ++i) {
        // The small allowance is for rounding alone; any real step to the left fails.
        QVERIFY2(path.keys[i].x >= path.keys[i - 1].x - 1e-9, "the window turns back while the face pans one way");
    }
    QVERIFY(QFile::exists(faceCacheFile(cacheDir(), "a1", 0, 4000)));
}

// The path the tracker gives for a pan, rendered over the piece played from its reversed copy: the
// tracker, run again over the reel, finds the whole face in the 9:16 picture throughout.
void TestFaceReframeService::realProgramFaceStaysInAReversedReel() {
    const QString clip = panClip(4.2, 100, 200);
    addAsset("a1", 1920, 1080, clip);
    const ReelDraft d = draft({segment("s1", "a1", 0, 4000)});
    FaceAnalysisOptions run;
    run.run = true;
    // The path is found on the clip played forwards, so its keys are in source time. The reel
    // plays the piece backwards, and the crop must be read in reverse as well to stay on the face.
    const CropKeyframePaths paths = await(service(FACETRACK_PROGRAM).analyzeReel(d, run));
    QCOMPARE(paths.size(), size_t(1));
    const QString backwards = dir_->filePath("pan-reversed.mp4");
    // "-t 4" stands before the input and so limits what is read to the piece's 4 s. If the whole
    // 4.2 s clip were reversed, the copy would begin 200 ms too late in the source and the crop
    // would be out of step with it.
    QString error = ffmpeg(QStringList{"-t", "4", "-i", clip, "-vf", "reverse"} + x264(backwards));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ReelCommandInputs in;
    // 360x640 is 9:16 like the draft's aspect, and small, as is the frame rate, to keep the
    // rendering short.
    in.width = 360;
    in.height = 640;
    in.fps = 10;
    in.draft = d;
    in.sources = {{"a1", SourceMedia{clip, false}}};
    // Paths are attached by segment id, as are the adjustments below; both must name "s1" to meet
    // at the same piece.
    in.faceCropPaths = {{"s1", FaceCropPath{1, 0.5, paths[0].second}}};
    SourceAdjustments reversed;
    reversed.reversed = true;
    reversed.reversedPath = backwards;
    in.document.sourceAdjustments = {{"s1", reversed}};
    in.document.mix.normalize = false;
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    in.outputPath = dir_->filePath("reversed-reel.mp4");
    error = ffmpeg(buildReelCommand(in).args);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The program is started directly on the finished reel, so the cache and the service play no
    // part in this second look.
    QProcess tracker;
    tracker.start(QStringLiteral(FACETRACK_PROGRAM),
                  {"--ffmpeg", ffmpegPath(), "--start", "0", "--end", "4000", "--fps", "3.0", in.outputPath});
    QVERIFY(tracker.waitForFinished(90000));
    QCOMPARE(tracker.exitCode(), 0);
    // With exceptions turned off, text that cannot be parsed gives a discarded value. That is not
    // an object, so the next check catches it as an ordinary test failure.
    const auto doc = nlohmann::json::parse(tracker.readAllStandardOutput().toStdString(), nullptr, false);
    QVERIFY(doc.is_object() && doc["samples"].is_array());
    // 4 s at 3 samples per second make about 12 samples. Asking for at least 10 allows for the
    // ends, and keeps the loop below from passing on an empty list.
    QVERIFY2(doc["samples"].size() >= 10, qPrintable(QString::number(doc["samples"].size())));
    for (const auto& sample : doc["samples"]) {
        const qint64 t = sample["tMs"].get<qint64>();
        // Exactly one face is required, and checked before the first one is read. None would mean
        // that the crop had lost the person.
        QVERIFY2(sample["faces"].size() == 1, qPrintable(QStringLiteral("%1 faces at %2 ms").arg(sample["faces"].size()).arg(t)));
        const auto& face = sample["faces"][0];
        // The whole face in the picture; the window trails a moving face a little, so not always
        // in its very middle.
        const double left = face["x"].get<double>();
        const double right = left + face["w"].get<double>();
        const QString where = QStringLiteral("at %1 ms: %2 … %3").arg(t).arg(left).arg(right);
        QVERIFY2(left >= 0 && right <= 1, qPrintable(where));
        // The positions are fractions of the reel's width, so the face's centre has to lie between
        // 0.25 and 0.75.
        QVERIFY2(std::abs((left + right) / 2 - 0.5) < 0.25, qPrintable(where));
    }
}

void TestFaceReframeService::realProgramTwoPeopleGiveATwoShotPlan() {
    QString error;
    const QString clip = makeTwoFaceClip(dir_->path(), 3.2, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    addAsset("a1", 1920, 1080, clip);
    const ReelDraft d = draft({segment("s1", "a1", 0, 3000)}, ReframeMode::autoFaceMulti);
    const FaceReframeService faces = service(FACETRACK_PROGRAM);
    // Planning does not track by itself: with an empty cache it returns nothing, and the job below
    // has to run first.
    QVERIFY(await(faces.planMultiFaceCrops(d)).empty());  // nothing cached: no plan, no run
    await(faces.enqueueFaceAnalysis(d));
    QCOMPARE(queue_->snapshotsFor("r1").first().status, JobStatus::done);
    const DualFaceCropPathMap plans = await(faces.planMultiFaceCrops(d));
    QCOMPARE(plans.size(), size_t(1));
    const DualFaceCropPaths& plan = plans[0].second;
    // Both people are in view all the time, so a single two-person shot covers the whole piece
    // from 0 to 3000 ms.
    QCOMPARE(plan.shots, (std::vector<TwoFaceShot>{{0, 3000}}));
    // The person on the left of the picture fills the upper panel.
    QVERIFY2(plan.left.xAt(1500) < 0.3 && plan.right.xAt(1500) > 0.7,
             qPrintable(QStringLiteral("%1 %2").arg(plan.left.xAt(1500)).arg(plan.right.xAt(1500))));
    // A zoom of exactly 1 would fail here: each person's panel must show a part of the full-size
    // window, but more than half of it.
    QVERIFY(plan.left.zoom > 0.5 && plan.left.zoom < 1);
}

void TestFaceReframeService::realProgramJobCountsPieces() {
    // Long enough for four pieces of 2 s, with the slower speed of 50 so that the face does not
    // leave the picture within 8 s.
    const QString clip = panClip(8.2, 100, 50);
    addAsset("a1", 1920, 1080, clip);
    const ReelDraft d = draft({segment("c1", "a1", 0, 2000), segment("c2", "a1", 2000, 4000),
                               segment("c3", "a1", 4000, 6000), segment("c4", "a1", 6000, 8000)});
    QList<QPair<double, QString>> seen;
    connect(queue_.get(), &JobQueue::changed, this, [&] {
        for (const JobSnapshot& s : queue_->snapshotsFor("r1")) {
            // Snapshots without a fraction or without a message are skipped. The rest are kept as
            // pairs, because the check below wants the right fraction together with the right step
            // text. It compares exactly, which works for 0.375 as binary floating point holds that
            // value without rounding.
            if (s.progress && s.message) seen.append({*s.progress, *s.message});
        }
    });
    const FaceReframeService faces = service(FACETRACK_PROGRAM);
    QCOMPARE(await(faces.countPendingAnalyses(d)), 4);
    await(faces.enqueueFaceAnalysis(d));
    const QList<JobSnapshot> jobs = queue_->snapshotsFor("r1");
    // The four pieces share one job, so the user sees one entry whose progress runs over all of
    // them.
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0].kind, JobKind::analyze);
    QCOMPARE(jobs[0].status, JobStatus::done);
    QCOMPARE(jobs[0].title, id()->faceAnalysisJobTitle() + ": Podcast");
    // The second piece (2000..4000) reports its sample at 3000 ms: half of it, 0.375 of the job.
    QVERIFY(seen.contains(qMakePair(0.375, id()->faceAnalysisJobTitle() + QString::fromUtf8(" 2/4…"))));
    QCOMPARE(await(faces.countPendingAnalyses(d)), 0);
    // Each piece has its own range and thus its own file, even though all four come from the same
    // asset.
    QCOMPARE(QDir(cacheDir()).entryList(QDir::Files).size(), 4);
}

void TestFaceReframeService::realProgramNamesWhyItCannotReadTheSource_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QStringList>("expected");  // any of these
    const auto l = id();
    QTest::newRow("missing") << QByteArray() << QStringList{l->faceAnalysisVideoMissing()};
    // The file is there: FFmpeg's reason, as the program passes it on, not "not found".
    QTest::newRow("not a video") << QByteArray("not a video\n")
                                 << QStringList{l->faceAnalysisFailedReason(leftToRightIsolate("cannot read video (moov atom not found)")),
                                                l->faceAnalysisFailedReason(leftToRightIsolate("cannot read video (Invalid data found)"))};
}

void TestFaceReframeService::realProgramNamesWhyItCannotReadTheSource() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString source = dir_->filePath("source.mp4");
    // An empty content means that no file is created at all, which is the "missing" row.
    if (!content.isEmpty()) writeText(source, content);
    // The longer wait is for the real program, which has to start ffmpeg before it can fail.
    const auto failure = failureOf<ProcessFailure>(tracker(FACETRACK_PROGRAM)->runTracker({}, 0, 1000, {}, source), 60000);
    QVERIFY(failure);
    QVERIFY2(expected.contains(failure->message()), qPrintable(failure->message()));
}

void TestFaceReframeService::cancelLeavesNoProcessAndNoCacheFile() {
    const QString clip = dir_->filePath("long-for-cancel.mp4");
    // 240 s of generated picture keep the analysis busy long enough to be cancelled in the middle.
    // With a short clip the job could finish before the cancel reaches it.
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=640x360:r=5:d=240"} + x264(clip)).isEmpty());
    addAsset("a1", 640, 360, clip);
    const ReelDraft d = draft({segment("s1", "a1", 0, 240000)});
    const FaceReframeService faces = service(FACETRACK_PROGRAM);
    // The future is kept and not awaited, since the job has to be running when it is cancelled.
    QFuture<void> done = faces.enqueueFaceAnalysis(d);
    // Progress above zero shows that the tracker is reading frames, so the cancel meets live
    // processes and not a job that is still starting.
    QVERIFY(waitUntil([&] {
        const QList<JobSnapshot> jobs = queue_->snapshotsFor("r1");
        return !jobs.isEmpty() && jobs.first().progress.value_or(0) > 0;
    }));
    // Processes are found by the clip's path in their command line. Seeing at least one now proves
    // that the search works; without this, the empty result after the cancel would mean nothing.
    QVERIFY(!processesMentioning(clip).isEmpty());
    queue_->cancel(queue_->snapshotsFor("r1").first().id);
    // A cancelled job must still complete its future; otherwise anything waiting for it would
    // hang.
    QVERIFY(waitForFuture(done, 20000));
    QCOMPARE(queue_->snapshotsFor("r1").first().status, JobStatus::cancelled);
    // The processes may take a moment to go after the job has ended, so their absence is polled
    // for up to 5 s. Those still alive are listed in the failure text.
    QVERIFY2(waitUntil([&] { return processesMentioning(clip).isEmpty(); }, 5000),
             qPrintable(processesMentioning(clip).join('\n')));
    // A partial track must not be kept, because a later lookup for the same range would take it as
    // complete. Hidden files are listed too, to catch temporary ones.
    QVERIFY(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The test class is declared in this source file, so the generated moc code has to be included
// below it; without that include the class's meta-object would be undefined when linking.
CUTLOOM_TEST_MAIN(TestFaceReframeService)
#include "tst_face_reframe_service.moc"
