// Subject masks: the covered range and its validity, the key and file name, the progress lines, the
// failure message, the availability of the engines, and, against a scripted stand-in "segment"
// found through the tool locator, the command line (the engine in effect), progress, a failure
// quoting the program's last "segment:" line with its exit code, a mask made through the job queue
// and moved into place, a cached mask reused while no engine is available, and two requests for one
// mask running the program once.

#include "app/analysis/subject_segmentation.h"
#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Follows a subject mask from its arithmetic to the finished file. Pure functions come first
// (range, cover, key, arguments, progress, failure text), then SegmentationJob run alone against
// shell scripts, then the same kind of job driven by createSubjectMask through a JobQueue into a
// cache directory. The recurring clip has in point 5,000, speed 2 and length 3,000 ms, so it plays
// source 5,000 … 11,000 and its mask spans 4,000 … 12,000. Scripts and direct outputs share the
// directory `tmp_` and need distinct names, while the queue tests each take a fresh cache.
VideoClip clipAt(qint64 inPoint, double speed, qint64 length, const QString& path = QStringLiteral("/m/over.mp4")) {
    VideoClip v;
    v.id = QStringLiteral("v1");
    v.path = path;
    v.inPointMs = inPoint;
    v.speed = speed;
    v.durationMs = length;
    return v;
}

}  // namespace

class TestSubjectSegmentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test; the messages below are compared as English
    // text, so the language must be set by then.
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void range_data() {
        QTest::addColumn<qint64>("inPoint");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("duration");
        // 500 less the 1,000 ms margin would be −500. The start is clamped and the end stays at
        // 500 + 3000 + 1000 = 4500, so the lost lead is not added at the other side.
        QTest::newRow("near the start: clamped to 0") << qint64(500) << 1.0 << qint64(3000) << qint64(0) << qint64(4500);
        // The margin is counted in source time and does not grow with the speed: 5000 − 1000 =
        // 4000, and 11000 + 1000 − 4000 = 8000.
        QTest::newRow("speed 2 plays 6,000 ms of source") << qint64(5000) << 2.0 << qint64(3000) << qint64(4000) << qint64(8000);
    }
    void range() {
        QFETCH(qint64, inPoint);
        QFETCH(double, speed);
        QFETCH(qint64, length);
        QFETCH(qint64, start);
        QFETCH(qint64, duration);
        // The second value of a MaskRange is a duration, not an end.
        QCOMPARE(subjectMaskRange(clipAt(inPoint, speed, length)), (MaskRange{start, duration}));
    }

    void validity_data() {
        QTest::addColumn<qint64>("inPoint");
        QTest::addColumn<bool>("valid");
        // The mask of in point 5,000, speed 2, 3,000 ms: 4,000 … 12,000 (+50 at the end).
        QTest::newRow("as made") << qint64(5000) << true;
        // Cover asks only for the played part, 4,000 … 10,000 here; the margin used when making a
        // mask is not required again, which lets a clip be trimmed a little without a new mask.
        QTest::newRow("in point at the mask's start") << qint64(4000) << true;
        // The start has no tolerance, unlike the end: one millisecond is enough to refuse.
        QTest::newRow("before the mask") << qint64(3999) << false;
        // 6050 + 6000 = 12050, just the mask's end of 12000 plus the 50 allowed.
        QTest::newRow("ends 50 ms past it") << qint64(6050) << true;
        QTest::newRow("ends 51 ms past it") << qint64(6051) << false;
    }
    void validity() {
        QFETCH(qint64, inPoint);
        QFETCH(bool, valid);
        const SubjectMask mask{QStringLiteral("/c/m.mkv"), 4000, 8000};
        const VideoClip v = clipAt(inPoint, 2.0, 3000);
        QCOMPARE(subjectMaskCovers(mask, v.inPointMs, sourceDurationMs(v)), valid);
    }

    void keyAndFile() {
        const VideoClip v = clipAt(5000, 2.0, 3000);
        const QString key = subjectMaskKey(v, segmentEngineInEffect(SegmentEngine::auto_));
        // The key holds the engine in effect, never the automatic choice, so both settings find
        // the same file. The last two parts equal the --fps and --width arguments, and the clip's
        // id is absent, which is what lets two clips share one mask.
        QCOMPARE(key, QStringLiteral("/m/over.mp4|4000|8000|modnet|15|512"));
        QCOMPARE(subjectMaskKey(v, segmentEngineInEffect(SegmentEngine::modnet)), key);
        // SHA-1 of the key's UTF-8 bytes, lower-case hex.
        QCOMPARE(subjectMaskPath(QStringLiteral("/p/cache"), QStringLiteral("abc")),
                 QStringLiteral("/p/cache/masks/a9993e364706816aba3e25717850c26c9cd0d89d.mkv"));
        // Input and output stand last, in this order; the scripts below rely on the output being
        // the final argument.
        QCOMPARE(segmentToolArgs("/usr/bin/ffmpeg", 4000, 8000, "/m/over.mp4", "/c/m.mkv.part.mkv", SegmentEngine::modnet),
                 (QStringList{"--ffmpeg", "/usr/bin/ffmpeg", "--start", "4000", "--duration", "8000", "--fps", "15", "--width", "512",
                              "--engine", "modnet", "--progress", "/m/over.mp4", "/c/m.mkv.part.mkv"}));
    }

    void progress_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<double>>("fraction");
        // Positions are source times: (8000 − 4000) / 8000 = 0.5.
        QTest::newRow("the middle") << QStringLiteral("progress tMs=8000") << std::optional<double>(0.5);
        QTest::newRow("before the start") << QStringLiteral("progress tMs=3000") << std::optional<double>(0.0);
        // (20000 − 4000) / 8000 = 2, clamped to 1.
        QTest::newRow("after the end") << QStringLiteral("progress tMs=20000") << std::optional<double>(1.0);
        QTest::newRow("trimmed") << QStringLiteral("  progress tMs=12000 \r") << std::optional<double>(1.0);
        // The number must end the line; an empty optional means "not a progress line" and is
        // distinct from the fraction 0.
        QTest::newRow("text after the number") << QStringLiteral("progress tMs=8000 ms") << std::optional<double>();
        QTest::newRow("another line") << QStringLiteral("segment: loading model") << std::optional<double>();
        // The value does not fit 64 bits and gives no fraction, where clamping would have reported
        // the end.
        QTest::newRow("a number too long") << QStringLiteral("progress tMs=99999999999999999999999") << std::optional<double>();
    }
    void progress() {
        QFETCH(QString, line);
        QFETCH(std::optional<double>, fraction);
        QCOMPARE(parseSegmentProgress(line, 4000, 8000), fraction);
    }

    void failureMessage() {
        // The last line starting with "segment:" wins, after trimming, even though other output
        // follows it.
        QCOMPARE(segmentFailureMessage(QStringLiteral("segment: first\nother\n  segment: cannot decode frame 12  \ntail")),
                 QStringLiteral("Separating the subject failed: segment: cannot decode frame 12"));
        // With nothing to quote, the message stands without a colon.
        QCOMPARE(segmentFailureMessage(QStringLiteral("Traceback\nboom")), QStringLiteral("Separating the subject failed"));
        QCOMPARE(segmentFailureMessage(QString()), QStringLiteral("Separating the subject failed"));
    }

    void availability_data() {
        QTest::addColumn<SegmentEngine>("engine");
        QTest::addColumn<QString>("reason");
        QTest::newRow("automatic means MODNet") << SegmentEngine::auto_ << QStringLiteral("The MODNet engine isn't available in this build");
        QTest::newRow("MODNet") << SegmentEngine::modnet << QStringLiteral("The MODNet engine isn't available in this build");
        QTest::newRow("Vision") << SegmentEngine::vision << QStringLiteral("Apple Vision is only available on macOS");
    }
    void availability() {
        QFETCH(SegmentEngine, engine);
        QFETCH(QString, reason);
        // No engine set is passed here, and the program itself can be found, so the reason must
        // come from the engine check.
        const SegmentationJob job(locatorWith(segment()), engine);
        QCOMPARE(job.unavailableReason(), std::optional<QString>(reason));
        // run refuses before anything starts.
        const std::optional<ValidationFailure> refused =
            failureOf<ValidationFailure>(job.run(makeCancelToken(), 0, 1000, {}, tmp_.filePath("x.mkv"), "/m/in.mp4"));
        QVERIFY(refused);
        QCOMPARE(refused->message(), reason);
        // A build with the engine and without the program.
        const SegmentationJob missing(locatorWith(tmp_.filePath("no-segment")), engine, {}, {segmentEngineInEffect(engine)});
        // Now the engine is listed, so the check gets as far as the program. The set holds the
        // resolved engine, since the automatic choice is looked up by what it stands for.
        QCOMPARE(missing.unavailableReason(), std::optional<QString>(QStringLiteral("The segment program wasn't found")));
    }

    void runReportsProgressAndPassesTheEngine() {
        const SegmentationJob job(locatorWith(segment()), SegmentEngine::auto_, {}, {SegmentEngine::modnet});
        QVERIFY(!job.unavailableReason());
        QList<double> fractions;
        const QString out = tmp_.filePath("run.mkv");
        // run takes the output before the input, the reverse of their order on the command line.
        await(job.run(makeCancelToken(), 4000, 8000, [&](double f) { fractions << f; }, out, "/m/in.mp4"));
        // The script reports 3000, 8000 and 12000. The first lies before the range and is clamped
        // to 0; the others give 0.5 and 1.
        QCOMPARE(fractions, (QList<double>{0.0, 0.5, 1.0}));
        // The script writes its arguments into its output, so the file's content is the command
        // line it was given; trimming removes the newline of echo.
        QCOMPARE(QString::fromUtf8(tmp_.readFile("run.mkv")).trimmed(),
                 QStringLiteral("--ffmpeg %1 --start 4000 --duration 8000 --fps 15 --width 512 --engine modnet --progress /m/in.mp4 %2")
                     .arg(QStringLiteral("/bin/true"), out));
    }

    void aFailedRunQuotesTheProgram() {
        // Two "segment:" lines with noise between them, the last padded with spaces, show that the
        // last one is chosen and trimmed.
        const QString failing = writeFakeTool(tmp_.path(), QStringLiteral("segment-fails"),
                                              QStringLiteral("echo 'segment: model loaded' >&2\necho 'noise' >&2\n"
                                                             "echo '  segment: out of memory  ' >&2\nexit 2\n"));
        const SegmentationJob job(locatorWith(failing), SegmentEngine::modnet, {}, {SegmentEngine::modnet});
        const std::optional<ProcessFailure> failure =
            failureOf<ProcessFailure>(job.run(makeCancelToken(), 0, 1000, {}, tmp_.filePath("f.mkv"), "/m/in.mp4"));
        QVERIFY(failure);
        QCOMPARE(failure->exitCode(), std::optional<int>(2));
        QCOMPARE(failure->message(), QStringLiteral("Separating the subject failed: segment: out of memory"));
    }

    void maskThroughTheQueue() {
        TempDir cache;
        // Declared after `cache`, so it is destroyed first and the directory outlives the queue.
        JobQueue queue;
        // Held until the gate goes, so that a second request comes while the first one runs.
        const QString gate = tmp_.filePath("gate");
        // The gate must exist before the first request; otherwise the script could finish before
        // the second one arrives.
        QFile(gate).open(QIODevice::WriteOnly);
        const auto job = std::make_shared<SegmentationJob>(locatorWith(segment(gate)), SegmentEngine::auto_, ProcessRunner{},
                                                           std::set<SegmentEngine>{SegmentEngine::modnet});
        const VideoClip clip = clipAt(5000, 2.0, 3000, tmp_.filePath("source.mp4"));
        QList<double> reported;
        QFuture<SubjectMask> first = createSubjectMask(cache.path(), "p1", &queue, [&](double f) { reported << f; }, job, clip);
        VideoClip copy = clip;
        // Only the id differs, so path, range and engine give the same key and the second request
        // joins the running job.
        copy.id = QStringLiteral("v2");
        QFuture<SubjectMask> second = createSubjectMask(cache.path(), "p1", &queue, {}, job, copy);
        QCOMPARE(queue.snapshots().size(), 1);
        QCOMPARE(queue.snapshots().front().title, QStringLiteral("Subject mask: source.mp4"));
        QCOMPARE(queue.snapshots().front().kind, JobKind::analyze);
        // The script loops while this file exists, so it has to go before the first await, which
        // would otherwise wait for a program that never ends.
        QFile::remove(gate);
        const SubjectMask made = await(first);
        QCOMPARE(await(second), made);
        QCOMPARE(made.startMs, 4000);
        QCOMPARE(made.durationMs, 8000);
        // The job was made with the automatic choice, yet the file is named after MODNet.
        QCOMPARE(made.path, subjectMaskPath(cache.path(), subjectMaskKey(clip, SegmentEngine::modnet)));
        QVERIFY(QFileInfo(made.path).isFile());
        QCOMPARE(reported, (QList<double>{0.0, 0.5, 1.0}));
        // Only the finished mask is left.
        QCOMPARE(QDir(cache.filePath("masks")).entryList(QDir::Files), QStringList{QFileInfo(made.path).fileName()});
        // The finished job stays in the list, so a count of 1, here and below, means that nothing
        // was added.
        QCOMPARE(queue.snapshots().size(), 1);

        // Made once, the file is reused even where no engine is available: no job.
        const auto unavailable = std::make_shared<SegmentationJob>(locatorWith(segment()), SegmentEngine::auto_);
        QCOMPARE(await(createSubjectMask(cache.path(), "p1", &queue, {}, unavailable, clip)), made);
        QCOMPARE(queue.snapshots().size(), 1);
        // Another range while no engine is available: the reason, before any job.
        const std::optional<ValidationFailure> refused =
            failureOf<ValidationFailure>(createSubjectMask(cache.path(), "p1", &queue, {}, unavailable, clipAt(9000, 1.0, 1000)));
        // This clip needs 8,000 … 11,000 of another path, so no cached file answers and the engine
        // check is reached.
        QVERIFY(refused);
        QCOMPARE(refused->message(), QStringLiteral("The MODNet engine isn't available in this build"));
        QCOMPARE(queue.snapshots().size(), 1);
        queue.dispose();
    }

    void aFailedJobLeavesNoMask() {
        TempDir cache;
        JobQueue queue;
        // The script leaves a half-written output before it fails, so there is something to clean
        // up.
        const QString failing = writeFakeTool(tmp_.path(), QStringLiteral("segment-half"),
                                              QStringLiteral("for a; do last=$a; done\necho half > \"$last\"\n"
                                                             "echo 'segment: disk full' >&2\nexit 1\n"));
        const auto job = std::make_shared<SegmentationJob>(locatorWith(failing), SegmentEngine::modnet, ProcessRunner{},
                                                           std::set<SegmentEngine>{SegmentEngine::modnet});
        const std::optional<ValidationFailure> failure =
            failureOf<ValidationFailure>(createSubjectMask(cache.path(), "p1", &queue, {}, job, clipAt(0, 1.0, 1000)));
        QVERIFY(failure);
        // The program's own words, in the notice as in the job list.
        QCOMPARE(failure->message(), QStringLiteral("The mask wasn't created: Separating the subject failed: segment: disk full"));
        // The job list has the bare program message; the prefix "The mask wasn't created" is added
        // only to the failure handed to the caller.
        QCOMPARE(queue.snapshots().front().status, JobStatus::failed);
        QCOMPARE(queue.snapshots().front().error, std::optional<QString>(QStringLiteral("Separating the subject failed: segment: disk full")));
        // Neither a partial nor a final file may stay: a file under the final name would be taken
        // for a cached mask by the next request.
        QCOMPARE(QDir(cache.filePath("masks")).entryList(QDir::Files), QStringList());
        queue.dispose();
    }

private:
    // A stand-in that reports three positions of 4,000 … 12,000 and writes its arguments into the
    // output (its last argument); with a gate, it waits while the gate file exists.
    QString segment(const QString& gate = QString()) {
        // Both scripts live in `tmp_`, so a name of its own keeps the gated one from replacing the
        // plain one.
        const QString name = gate.isEmpty() ? QStringLiteral("segment") : QStringLiteral("segment-gated");
        // The loop over the arguments leaves the last one in `last`. Progress goes to standard
        // error, and 3000 is before the range on purpose, to exercise the clamp.
        return writeFakeTool(tmp_.path(), name,
                             (gate.isEmpty() ? QString() : QStringLiteral("while [ -e '%1' ]; do sleep 0.05; done\n").arg(gate)) +
                                 QStringLiteral("echo 'progress tMs=3000' >&2\necho 'progress tMs=8000' >&2\n"
                                                "echo 'progress tMs=12000' >&2\nfor a; do last=$a; done\n"
                                                "echo \"$*\" > \"$last\"\n"));
    }
    std::shared_ptr<ToolLocator> locatorWith(const QString& segmentProgram) {
        ToolLocator::Config tools;
        // The paths go into the locator's own configuration, so the environment of the test
        // process stays untouched.
        tools.environment.insert(QStringLiteral("CUTLOOM_SEGMENT"), segmentProgram);
        // The scripts never run this program; it only has to exist and to appear after --ffmpeg.
        tools.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), QStringLiteral("/bin/true"));
        // A real look at the disk, which is how the path "no-segment" comes to be reported as not
        // found.
        tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
        return std::make_shared<ToolLocator>(tools);
    }

    // A member rather than a local, so that the scripts outlive the single test that wrote them.
    TempDir tmp_;
};

CUTLOOM_TEST_MAIN(TestSubjectSegmentation)
#include "tst_subject_segmentation.moc"
