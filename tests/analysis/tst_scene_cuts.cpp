// Scene cuts: FFmpeg's command, the reader of scdet's lines (only the filter's own lines count), the
// 500 ms splitting rule, the pieces put back by the shared piece rule into a reel that may have
// changed meanwhile, and the real FFmpeg on generated clips with hard cuts (the sliced luma
// downscale scoring every frame as the whole picture does).

#include "app/analysis/scene_cuts.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/model/format_error.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_texts.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"


using namespace cutloom;
using namespace cutloom::test;

namespace {

using Times = QList<qint64>;

QString text(const Ranges& ranges) { return rangesText(ranges); }

// Joins the times with single spaces, as in "1000 2000 3000". Tests also compare this text
// directly, so its format is part of what they expect. An empty list gives an empty string.
QString text(const std::vector<qint64>& times) {
    QStringList parts;
    for (qint64 t : times) parts << QString::number(t);
    return parts.join(QLatin1Char(' '));
}

// Times are positions in the source in milliseconds. The asset id defaults to "v", so a test has
// to name one only where the source matters.
ReelSegment segment(const QString& id, qint64 start, qint64 end, const QString& asset = QStringLiteral("v")) {
    return pieceOf(id, start, end, asset);
}

// The ids come out as new1, new2 and so on, which lets tests name the pieces they expect. Each
// call starts a new count.
SceneCutIds counter() { return numberedIds(); }

ReelDraft draftOf(std::vector<ReelSegment> segments) { return draftOfPieces(std::move(segments)); }

// The width decides whether a segment has a picture to search: 0 is a file without one, and an
// empty optional is a width that is not known.
MediaAsset asset(const QString& id, const QString& path, std::optional<qint64> width) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.localPath = path;
    a.width = width;
    a.durationMs = 6000;
    return a;
}

// A track of one point a second, x rising from 0 to 1 over `lengthMs`, y falling.
StabilizationTrack rampTrack(qint64 lengthMs) {
    // lengthMs must be above zero, as it is the divisor, and a multiple of 1000 for the last point
    // to fall on the end. With 10000 there are 11 points, and the one at 4000 has x 0.4 and y
    // -0.4.
    StabilizationTrack t;
    t.strength = 0.7;
    t.zoom = 1.1;
    for (qint64 ms = 0; ms <= lengthMs; ms += 1000) {
        t.points.push_back({ms, double(ms) / double(lengthMs), -double(ms) / double(lengthMs)});
    }
    return t;
}

// 6 s at 25 fps, 160x120: red, colour bars from 2 s, blue from 4 s.
QString clipWithTwoCuts(const TempDir& dir) {
    // Three sources of 2 s joined end to end, so the cuts are at 2000 and 4000 ms. "-g 25" allows
    // at most a second between keyframes.
    return ffmpegOrDie({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=2", "-f", "lavfi", "-i",
                        "smptebars=s=160x120:r=25:d=2", "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=25:d=2",
                        "-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p", "-c:v", "libx264",
                        "-preset", "ultrafast", "-g", "25", dir.filePath("cuts.mp4")});
}

// 4 s at 25 fps, 540x960 (tall, so that the downscale to 320 runs in slices) in `pixelFormat`: test
// pattern, colour bars from 1 s, a fractal from 2 s, navy from 3 s.
QString tallClipWithThreeCuts(const TempDir& dir, const QString& pixelFormat = QStringLiteral("yuv420p")) {
    const QString size = QStringLiteral("540x960");
    // The fractal source has no length of its own, so it is trimmed to a second and its timestamps
    // are set back to start at zero before the join. It is the third input and takes third place
    // through the label [m].
    return ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=25:d=1", "-f", "lavfi", "-i",
                        "smptebars=s=" + size + ":r=25:d=1", "-f", "lavfi", "-i", "mandelbrot=s=" + size + ":r=25",
                        "-f", "lavfi", "-i", "color=c=navy:s=" + size + ":r=25:d=1", "-filter_complex",
                        "[2:v]trim=duration=1,setpts=PTS-STARTPTS[m];[0:v][1:v][m][3:v]concat=n=4:v=1:a=0,format=" +
                            pixelFormat,
                        "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", dir.filePath("tall.mp4")});
}

// 16 s at 25 fps, 160x120, with moving noise around the middle, where a detection in two runs
// splits it (at 8.5 s, the second run reading from 7.5 s): black, colour bars from 2 s, noise from
// 7.56 s (the second run's second frame) to 9 s, a moving test pattern after.
QString clipWithNoiseInTheMiddle(const TempDir& dir) {
    const QString size = QStringLiteral("s=160x120:r=25");
    // The lengths add up to 2 + 5.56 + 1.44 + 7 = 16 s. Frames are 40 ms apart, so a read from 7.5
    // s meets the frame at 7.52 s first and the first noise frame, at 7.56 s, second.
    return ffmpegOrDie({"-f", "lavfi", "-i", "color=c=black:" + size + ":d=2", "-f", "lavfi", "-i",
                        "smptebars=" + size + ":d=5.56", "-f", "lavfi", "-i",
                        "color=c=gray:" + size + ":d=1.44,noise=alls=60:allf=t", "-f", "lavfi", "-i",
                        "testsrc2=" + size + ":d=7", "-filter_complex",
                        "[0:v][1:v][2:v][3:v]concat=n=4:v=1:a=0,format=yuv420p", "-c:v", "libx264", "-preset",
                        "ultrafast", "-g", "25", dir.filePath("half.mp4")});
}

// `args` with `filter` in place of its own, each frame's scene score printed after scdet.
QStringList printingScores(QStringList args, const QString& filter) {
    // `args` must contain "-vf": without it indexOf gives -1, and the first argument would be
    // replaced. The list is a copy, so the caller's arguments stay as they were.
    const qsizetype vf = args.indexOf(QStringLiteral("-vf")) + 1;
    // The metadata filter has to come after scdet, which attaches the score to the frame. It
    // prints the score of every frame, cut or not, where scdet's own lines report cuts.
    args[vf] = filter + QStringLiteral(",metadata=mode=print:key=lavfi.scd.score");
    return args;
}

// Every frame's score as metadata prints it ("lavfi.scd.score=28.796"), in order.
std::vector<double> everyScore(const QStringList& lines) {
    std::vector<double> out;
    for (const QString& line : lines) {
        // The equals sign tells these lines from scdet's own, which write "lavfi.scd.score: " with
        // a colon. The key with its sign is 16 characters long, hence the step to the number.
        const qsizetype at = line.indexOf(QLatin1String("lavfi.scd.score="));
        if (at >= 0) out.push_back(line.mid(at + 16).trimmed().toDouble());
    }
    return out;
}

// Shared, as findSceneCuts takes the service by shared pointer. Tests of detectSceneCuts, which
// takes a reference, dereference it.
std::shared_ptr<FfmpegService> systemFfmpeg() {
    return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
}

// The service with FFmpeg at `path`.
std::shared_ptr<FfmpegService> ffmpegAt(const QString& path) {
    ToolLocator::Config config;
    config.overrides = {{Tool::ffmpeg, path}};
    // Checks the disk for real, so a path with no file behind it counts as a missing tool and the
    // call fails with BinaryNotFoundFailure.
    config.exists = [](const QString& file) { return ToolLocator::fileExists(file); };
    return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(config));
}

std::shared_ptr<FfmpegService> missingFfmpeg() { return ffmpegAt(QStringLiteral("/nowhere/ffmpeg")); }

}  // namespace

// Lets the data tables hold ranges in a QVariant. split_data and pieceRule_data use them as a
// column.
Q_DECLARE_METATYPE(Ranges)

class TestSceneCuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments_data();
    void arguments();
    void threadsOfTwoRuns_data();
    void threadsOfTwoRuns();
    void runs_data();
    void runs();
    void parse_data();
    void parse();
    void unreadableTimeFails_data();
    void unreadableTimeFails();
    void split_data();
    void split();
    void piecesKeepTheSegmentsFields();
    void pieceRule_data();
    void pieceRule();
    void segmentWithoutEntryGivesLaterPiecesACut();
    void editsMadeDuringTheDetectionStay();
    void segmentsWithoutPictureRunNoFfmpeg();
    void realFfmpegFindsTheCuts_data();
    void realFfmpegFindsTheCuts();
    void lumaDownscaleScoresLikeThePicture_data();
    void lumaDownscaleScoresLikeThePicture();
    void halvesFindTheCutsOfOneRun();
    void cancelStopsBothHalves();
    void unreadableSourceFails();
    void failureSaysWhatFfmpegSaid_data();
    void failureSaysWhatFfmpegSaid();
};

void TestSceneCuts::arguments_data() {
    QTest::addColumn<int>("cores");
    QTest::addColumn<QStringList>("threads");
    QTest::addColumn<QString>("filter");
    // The same range on both sides of the scale leaves the luma values unstretched, and
    // format=gray drops the colour before scdet compares frames.
    const QString plain = QStringLiteral("scale=320:-2:in_range=pc:out_range=pc,format=gray,scdet=t=18.0");
    const QString sliced = QStringLiteral("scale=320:-2:threads=%1:in_range=pc:out_range=pc,format=gray,scdet=t=18.0");
    QTest::newRow("one core: FFmpeg's own threads") << 1 << QStringList() << plain;
    QTest::newRow("3 cores: FFmpeg's own threads") << 3 << QStringList() << plain;
    // From 4 cores on, three quarters of them are used, up to 8: 4 gives 3, 8 gives 6, and 15
    // would give 11 but stops at 8. The same number goes to the decoder and to the slices of the
    // scale filter.
    QTest::newRow("4 cores") << 4 << QStringList{"-threads", "3"} << sliced.arg(3);
    QTest::newRow("8 cores") << 8 << QStringList{"-threads", "6"} << sliced.arg(6);
    QTest::newRow("15 cores") << 15 << QStringList{"-threads", "8"} << sliced.arg(8);
    QTest::newRow("64 cores") << 64 << QStringList{"-threads", "8"} << sliced.arg(8);
}

void TestSceneCuts::arguments() {
    QFETCH(int, cores);
    QFETCH(QStringList, threads);
    QFETCH(QString, filter);
    // -t takes a length and not an end, so 1000 to 5000 ms becomes "-ss 1.000 -t 4.000". Both
    // stand before -i and so limit what is read. The path with a space is one argument and needs
    // no quotes.
    QCOMPARE(sceneDetectArgs("/m/a b.mp4", 1000, 5000, 18.0, sceneDetectThreads(cores)),
             QStringList({"-hide_banner", "-nostats"}) + threads +
                 QStringList({"-ss", "1.000", "-t", "4.000", "-i", "/m/a b.mp4", "-an", "-vf", filter, "-f", "null", "-"}));
    // Without a thread argument the command uses the thread counts for this machine, whatever
    // number of cores it has.
    QCOMPARE(sceneDetectArgs("a.mp4", 0, 2500, 6.0), sceneDetectArgs("a.mp4", 0, 2500, 6.0, sceneDetectThreads()));
}

void TestSceneCuts::threadsOfTwoRuns_data() {
    // The counts are for each of the two runs. They stop at 6 decoder threads and 4 slices, below
    // the 8 and 8 that a single run gets on 15 cores. Zeros leave the choice to FFmpeg, as below 4
    // cores in a single run.
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("decoder");
    QTest::addColumn<int>("slices");
    QTest::newRow("3 cores: FFmpeg's own") << 3 << 0 << 0;
    QTest::newRow("4 cores") << 4 << 3 << 2;
    QTest::newRow("8 cores") << 8 << 6 << 4;
    QTest::newRow("15 cores") << 15 << 6 << 4;
    QTest::newRow("64 cores") << 64 << 6 << 4;
}

void TestSceneCuts::threadsOfTwoRuns() {
    QFETCH(int, cores);
    QFETCH(int, decoder);
    QFETCH(int, slices);
    QCOMPARE(sceneDetectThreads(cores, 2), (SceneThreads{decoder, slices}));
}

void TestSceneCuts::runs_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("expected");
    // One millisecond under the 15 s from which a range is split. Splitting also needs at least 4
    // cores: the next row has a long range but 3 cores and stays in one run.
    QTest::newRow("short: one run") << qint64(0) << qint64(14999) << 15 << "0-14999 counts all";
    QTest::newRow("long, 3 cores: one run") << qint64(0) << qint64(60000) << 3 << "0-60000 counts all";
    // The middle is 7500. The first run reads to 500 ms after it and the second starts 500 ms
    // before it, so they share a second. Cuts are divided at 8000: one at exactly 8000 counts in
    // the second run and not in the first, so none counts twice.
    QTest::newRow("15 s: halves of 8 s, the second from 7 s")
        << qint64(0) << qint64(15000) << 4 << "0-8000 counts before 8000; 7000-15000 counts from 8000";
    QTest::newRow("a minute from 1:00") << qint64(60000) << qint64(120000) << 15
                                        << "60000-90500 counts before 90500; 89500-120000 counts from 90500";
}

void TestSceneCuts::runs() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(int, cores);
    QFETCH(QString, expected);
    QStringList got;
    for (const SceneDetectRun& run : sceneDetectRuns(start, end, cores)) {
        QString counts = QStringLiteral("all");
        // The lowest and highest qint64 stand for no bound on that side. A single run has neither
        // bound, and of two runs the first has just the upper one and the second just the lower
        // one.
        if (run.countsFromMs != std::numeric_limits<qint64>::min()) counts = QStringLiteral("from %1").arg(run.countsFromMs);
        if (run.countsBeforeMs != std::numeric_limits<qint64>::max()) counts = QStringLiteral("before %1").arg(run.countsBeforeMs);
        got << QStringLiteral("%1-%2 counts %3").arg(run.startMs).arg(run.endMs).arg(counts);
    }
    QCOMPARE(got.join(QStringLiteral("; ")), expected);
}

void TestSceneCuts::parse_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<Times>("expected");
    const QString cut = QStringLiteral("[scdet @ 0x55c1e0] lavfi.scd.score: 22.123, lavfi.scd.time: %1");
    // scdet counts seconds from where the read began, so the range start is added: 12.345 s is
    // 12345 ms, plus 60000 gives 72345.
    QTest::newRow("seconds from the range start") << QStringList{cut.arg("12.345")} << qint64(60000) << Times{72345};
    QTest::newRow("sorted, equal times kept")
        << QStringList{cut.arg("3"), cut.arg("1"), cut.arg("3")} << qint64(0) << Times{1000, 3000, 3000};
    // 0.0005 s is half a millisecond and rounds to 1, which added to the start of 100 gives 101.
    QTest::newRow("halves round away from zero") << QStringList{cut.arg("0.0005")} << qint64(100) << Times{101};
    // FFmpeg names the input with its file name, which may hold the pattern (and no number at all).
    QTest::newRow("an input line with the pattern")
        << QStringList{"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/dl/lavfi.scd.time: 0.7..mp4':", cut.arg("2")}
        << qint64(0) << Times{2000};
    // A line from the filter itself that has a score but no time adds no cut and is no error.
    QTest::newRow("a score without a time, other lines")
        << QStringList{"[scdet @ 0x1] lavfi.scd.score: 3.1", "frame=  150 fps=0.0 q=-0.0 Lsize=N/A"} << qint64(0)
        << Times{};
}

void TestSceneCuts::parse() {
    QFETCH(QStringList, lines);
    QFETCH(qint64, start);
    QFETCH(Times, expected);
    const std::vector<qint64> got = parseSceneCuts(lines, start);
    QVERIFY2(Times(got.begin(), got.end()) == expected, qPrintable(text(got)));
}

void TestSceneCuts::unreadableTimeFails_data() {
    QTest::addColumn<QString>("time");
    // Both texts consist of characters that a decimal number may contain, yet neither reads as
    // one. The reader must fail on them and not pass over the cut in silence.
    QTest::newRow("two dots") << QStringLiteral("1.2.3");
    QTest::newRow("a lone dot") << QStringLiteral(".");
}

void TestSceneCuts::unreadableTimeFails() {
    QFETCH(QString, time);
    try {
        parseSceneCuts({QStringLiteral("[scdet @ 0x1] lavfi.scd.score: 9.0, lavfi.scd.time: ") + time}, 0);
        // Reached only when the reader accepts the text, so a missing error fails the test as a
        // wrong message does.
        QFAIL("no error");
    } catch (const FormatError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid double"));
    }
}

void TestSceneCuts::split_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<Times>("cuts");
    QTest::addColumn<Ranges>("expected");
    // 5300 is 300 ms after the start and is refused, while 7000 is 2000 ms after it and 8000 ms
    // before the end. Cuts are positions in the source, not distances from the segment's start.
    QTest::newRow("300 too near the start, 2000 kept")
        << qint64(5000) << qint64(15000) << Times{5300, 7000} << Ranges{{5000, 7000}, {7000, 15000}};
    // 500 ms is the shortest piece allowed, measured at both ends. In the next row 499 leaves a
    // first piece of 499 ms, and 9501 would leave a last one of the same length.
    QTest::newRow("500 from both ends kept") << qint64(0) << qint64(10000) << Times{500, 9500}
                                             << Ranges{{0, 500}, {500, 9500}, {9500, 10000}};
    QTest::newRow("499 from both ends refused") << qint64(0) << qint64(10000) << Times{499, 9501}
                                                << Ranges{{0, 10000}};
    // The distance is measured from the last cut kept: 1400 is 400 ms after 1000 and is refused,
    // and 1600 is 600 ms after 1000 and is kept, although it lies only 200 ms after 1400.
    QTest::newRow("a refused cut does not move the last") << qint64(0) << qint64(10000) << Times{1000, 1400, 1600}
                                                          << Ranges{{0, 1000}, {1000, 1600}, {1600, 10000}};
    QTest::newRow("cuts outside the range") << qint64(2000) << qint64(6000) << Times{1000, 7000}
                                            << Ranges{{2000, 6000}};
    QTest::newRow("no cut") << qint64(0) << qint64(3000) << Times{} << Ranges{{0, 3000}};
}

void TestSceneCuts::split() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(Times, cuts);
    QFETCH(Ranges, expected);
    const ReelSegment s = segment("s", start, end);
    const std::vector<ReelSegment> pieces = splitAtSceneCuts(s, {cuts.begin(), cuts.end()}, counter());
    QVERIFY2(rangesOf(pieces) == expected, qPrintable(text(rangesOf(pieces))));
    // The first piece keeps the segment's id, so whatever refers to it by id still finds it. Only
    // later pieces take ids from the counter, in order and without gaps.
    QCOMPARE(pieces.front().id, QStringLiteral("s"));
    for (std::size_t i = 1; i < pieces.size(); ++i) QCOMPARE(pieces[i].id, QStringLiteral("new%1").arg(i));
    // With no usable cut the segment must come back equal in every compared field, not just with
    // the same range.
    if (pieces.size() == 1) QCOMPARE(pieces.front(), s);
}

void TestSceneCuts::piecesKeepTheSegmentsFields() {
    ReelSegment s = segment("s", 0, 10000, "asset-7");
    s.type = SegmentType::hook;
    s.label = QStringLiteral("Intro");
    s.cropX = 0.2;
    s.cropY = 0.8;
    s.multicam = true;
    // No id source is passed here, so the function makes its own id, which can only be checked for
    // being present and different.
    const std::vector<ReelSegment> pieces = splitAtSceneCuts(s, {4000});
    QCOMPARE(int(pieces.size()), 2);
    QVERIFY(!pieces[1].id.isEmpty() && pieces[1].id != s.id);
    // Starting from a copy of the whole segment and changing just the id and the start checks the
    // other fields in one comparison. The end needs no change, since the last piece runs to the
    // segment's own end.
    ReelSegment expected = s;
    expected.id = pieces[1].id;
    expected.startMs = 4000;
    QCOMPARE(pieces[1], expected);
}

void TestSceneCuts::pieceRule_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<Ranges>("playOrder");
    QTest::newRow("forwards") << false << Ranges{{1000, 4000}, {4000, 8000}, {8000, 11000}};
    // Played backwards: the latest source piece comes first and stays the segment.
    QTest::newRow("reversed: latest first") << true << Ranges{{8000, 11000}, {4000, 8000}, {1000, 4000}};
}

void TestSceneCuts::pieceRule() {
    QFETCH(bool, reversed);
    QFETCH(Ranges, playOrder);
    ReelSegment s = segment("s", 1000, 11000);
    s.label = QStringLiteral("Talk");
    s.multicam = true;
    // The hold, the transition, the reversed file and the track belong to the segment as a whole,
    // so each has its own rule when it is split. The volume and the reversed flag simply pass to
    // every piece.
    const SourceAdjustments fx = SourceAdjustments().copyWith({.volume = 1.6,
                                                               .stabilization = std::optional(rampTrack(10000)),
                                                               .holdMs = qint64(800),
                                                               .reversed = reversed,
                                                               .reversedPath = std::optional<QString>("/c/rev.mp4"),
                                                               .transition = TransitionType::fade});
    const ReelDocument doc = ReelDocument().withSourceAdjustments("s", fx);
    // Two lists of equal length: the segments as they were when read, and for each one its cuts.
    // Times count in the source, so 4000 and 8000 lie 3000 and 7000 ms into this segment.
    SceneCutFindings findings{{s}, {{4000, 8000}}};
    const SceneCutPlacement placed = placeSceneCuts(draftOf({s, segment("t", 0, 2000)}), doc, findings, counter());
    QVERIFY(placed.changed);
    const auto& segs = placed.draft.segments;
    QCOMPARE(int(segs.size()), 4);
    // The segment after it has no findings, so it must stay whole and keep its place behind all
    // three pieces.
    QCOMPARE(segs[3].id, QStringLiteral("t"));
    const std::vector<ReelSegment> pieces(segs.begin(), segs.begin() + 3);
    QVERIFY2(rangesOf(pieces) == playOrder, qPrintable(text(rangesOf(pieces))));
    // The id stays with the piece that plays first. In the reversed row that is 8000 to 11000, the
    // last part of the source.
    QCOMPARE(pieces[0].id, QStringLiteral("s"));
    QCOMPARE(pieces[0].multicam, true);
    for (std::size_t i = 0; i < 3; ++i) {
        const SourceAdjustments* got = findAdjustments(placed.document.sourceAdjustments, pieces[i].id);
        QVERIFY2(got, qPrintable(pieces[i].id));
        QCOMPARE(pieces[i].label, QStringLiteral("Talk"));
        QCOMPARE(got->volume, 1.6);
        QCOMPARE(got->reversed, reversed);
        QVERIFY(!got->reversedPath);  // made for the whole range
        // The fade stays on the piece that opens the segment. The joins made by the split are
        // plain cuts, so the picture runs on there as before.
        QCOMPARE(got->transition, i == 0 ? TransitionType::fade : TransitionType::cut);
        QCOMPARE(got->holdMs, i == 2 ? qint64(800) : qint64(0));  // the hold freezes the reel's last frame
        // The track counts from the piece's own start and ends with it, on the same path.
        QVERIFY(got->stabilization);
        const StabilizationTrack& track = *got->stabilization;
        QCOMPARE(track.zoom, 1.1);
        QCOMPARE(track.strength, 0.7);
        const qint64 length = pieces[i].endMs - pieces[i].startMs;
        // For the piece from 4000 to 8000 the offset is 3000 and the length 4000, so x must run
        // from 0.3 to 0.7 and y must end at -0.7. The offset follows the source position in the
        // reversed row as well, not the play order.
        const double offset = double(pieces[i].startMs - s.startMs);
        QCOMPARE(track.points.front().timeMs, qint64(0));
        QCOMPARE(track.points.back().timeMs, length);
        QCOMPARE(track.points.front().x, offset / 10000.0);
        QCOMPARE(track.points.back().x, (offset + double(length)) / 10000.0);
        QCOMPARE(track.points.back().y, -(offset + double(length)) / 10000.0);
        for (std::size_t k = 1; k < track.points.size(); ++k) {
            // Both cuts fall exactly on points of the track, at 3000 and 7000 ms. The strict
            // comparison fails if such a point is put in twice.
            QVERIFY(track.points[k].timeMs > track.points[k - 1].timeMs);
            QCOMPARE(track.points[k].x, (offset + double(track.points[k].timeMs)) / 10000.0);
        }
    }
}

void TestSceneCuts::segmentWithoutEntryGivesLaterPiecesACut() {
    const ReelSegment s = segment("s", 0, 9000);
    const SceneCutPlacement placed = placeSceneCuts(draftOf({s}), ReelDocument(), {{s}, {{3000, 6000}}}, counter());
    QCOMPARE(int(placed.draft.segments.size()), 3);
    // A segment without an adjustments entry is not given one by the split. The later pieces do
    // need theirs, to say that they begin with a cut, and all else in it stays at the defaults.
    QVERIFY(!findAdjustments(placed.document.sourceAdjustments, "s"));
    for (const QString& id : {QStringLiteral("new1"), QStringLiteral("new2")}) {
        const SourceAdjustments* got = findAdjustments(placed.document.sourceAdjustments, id);
        QVERIFY2(got, qPrintable(id));
        QCOMPARE(*got, SourceAdjustments().copyWith({.transition = TransitionType::cut}));
    }
}

void TestSceneCuts::editsMadeDuringTheDetectionStay() {
    const ReelSegment trimmed = segment("trimmed", 0, 10000);
    const ReelSegment moved = segment("moved", 0, 10000);
    const ReelSegment renamed = segment("renamed", 0, 10000);
    const ReelSegment removed = segment("removed", 0, 10000);
    // Findings are matched to the draft by id and used only where the source and its range are
    // still those that were read. The cut at 5000 would fit in the trimmed segment too, yet it is
    // left whole.
    const SceneCutFindings findings{{trimmed, moved, renamed, removed}, {{5000}, {5000}, {5000}, {5000}}};
    // Meanwhile: one trimmed, one given another source, one relabelled, one deleted, one added.
    ReelSegment relabelled = renamed;
    relabelled.label = QStringLiteral("New name");
    const ReelDraft current = draftOf({trimmed.copyWith({.endMs = 7000}), moved.copyWith({.assetId = QStringLiteral("w")}),
                                       relabelled, segment("added", 0, 10000)});
    const SceneCutPlacement placed = placeSceneCuts(current, ReelDocument(), findings, counter());
    QVERIFY(placed.changed);
    const auto& segs = placed.draft.segments;
    // Four segments are in the draft, and just the relabelled one is split, which makes five. The
    // deleted one does not come back, and the added one has no findings.
    QCOMPARE(int(segs.size()), 5);
    QCOMPARE(segs[0], current.segments[0]);
    QCOMPARE(segs[1], current.segments[1]);
    QCOMPARE(segs[2].id, QStringLiteral("renamed"));
    QVERIFY2(rangesOf({segs[2], segs[3]}) == Ranges({{0, 5000}, {5000, 10000}}), qPrintable(text(rangesOf(segs))));
    // The pieces are made from the segment as it is now, not from the copy in the findings, so the
    // new name is on both.
    QCOMPARE(segs[3].label, QStringLiteral("New name"));
    QCOMPARE(segs[4], current.segments[3]);

    // When no finding applies, the draft comes back equal to the one given and `changed` is false,
    // which tells the caller that there is nothing to store.
    const SceneCutPlacement none = placeSceneCuts(draftOf({trimmed.copyWith({.endMs = 7000})}), ReelDocument(), findings);
    QVERIFY(!none.changed);
    QCOMPARE(none.draft, draftOf({trimmed.copyWith({.endMs = 7000})}));
}

void TestSceneCuts::segmentsWithoutPictureRunNoFfmpeg() {
    // Without any FFmpeg, a run that started one would fail.
    const QHash<QString, MediaAsset> assets{{"sound", asset("sound", "/m/a.wav", qint64(0))},
                                            {"unknown", asset("unknown", "/m/b.wav", std::nullopt)},
                                            {"video", asset("video", "/m/c.mp4", qint64(160))}};
    const std::vector<ReelSegment> quiet{segment("a", 0, 5000, "sound"), segment("b", 0, 5000, "unknown"),
                                         segment("c", 0, 5000, "gone")};
    // The three kinds of segment passed over: a width of 0, an unknown width and an asset missing
    // from the map. Each still gets its entry with no cuts, so the two lists stay in step.
    const SceneCutFindings found = await(findSceneCuts(missingFfmpeg(), quiet, assets, 10.0));
    QCOMPARE(found.read, quiet);
    QCOMPARE(int(found.cuts.size()), 3);
    for (const auto& cuts : found.cuts) QVERIFY(cuts.empty());

    std::vector<ReelSegment> withVideo = quiet;
    withVideo.push_back(segment("d", 0, 5000, "video"));
    // The counterpart: a single segment with a picture is enough to need FFmpeg, which shows that
    // the success above did not come from ignoring a missing tool.
    QVERIFY(failureOf<BinaryNotFoundFailure>(findSceneCuts(missingFfmpeg(), withVideo, assets, 10.0)));
}

void TestSceneCuts::realFfmpegFindsTheCuts_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::newRow("whole clip") << qint64(0) << qint64(6000);
    // The read begins at 1 s, where FFmpeg's own clock starts at zero, yet the cuts must still
    // come out at 2000 and 4000 in the source.
    QTest::newRow("from 1 s: times from the range start") << qint64(1000) << qint64(5500);
}

void TestSceneCuts::realFfmpegFindsTheCuts() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    TempDir dir;
    const QString clip = clipWithTwoCuts(dir);
    const std::shared_ptr<FfmpegService> ffmpeg = systemFfmpeg();
    const std::vector<qint64> cuts = await(detectSceneCuts(*ffmpeg, clip, start, end, 10.0));
    QVERIFY2(cuts.size() == 2, qPrintable(text(cuts)));
    // 40 ms is the length of one frame at 25 fps. The count is checked first, so both indexes
    // exist.
    QVERIFY2(std::abs(cuts[0] - 2000) <= 40 && std::abs(cuts[1] - 4000) <= 40, qPrintable(text(cuts)));

    // The whole pass over a draft: three pieces, and a segment without a picture stays whole.
    const QHash<QString, MediaAsset> assets{{"v", asset("v", clip, qint64(160))}, {"s", asset("s", clip, qint64(0))}};
    const ReelDraft draft = draftOf({segment("p", start, end, "v"), segment("q", 0, 6000, "s")});
    const SceneCutFindings found = await(findSceneCuts(ffmpeg, draft.segments, assets, 10.0));
    const SceneCutPlacement placed = placeSceneCuts(draft, ReelDocument(), found);
    // Two cuts make three pieces of "p", and "q" follows as the fourth segment.
    QCOMPARE(int(placed.draft.segments.size()), 4);
    QCOMPARE(placed.draft.segments[3], draft.segments[1]);
}

void TestSceneCuts::lumaDownscaleScoresLikeThePicture_data() {
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<double>("tolerance");
    // A tolerance of 0 asks for equal printed scores on every frame, for both ranges and for full
    // colour.
    QTest::newRow("4:2:0, limited range") << "yuv420p" << 0.0;
    QTest::newRow("4:2:0, full range") << "yuvj420p" << 0.0;
    QTest::newRow("4:4:4") << "yuv444p" << 0.0;
    // scdet scores 10 bits on their own scale; the grey picture has 8.
    QTest::newRow("4:2:0, 10 bits") << "yuv420p10le" << 0.01;
}

// The command scales the luma alone, in slices, with a decoder thread count of its own: every
// frame's score is that of the whole picture scaled FFmpeg's own way ("scale=320:-2,scdet"), so the
// cuts are the same, at the shot changes.
void TestSceneCuts::lumaDownscaleScoresLikeThePicture() {
    QFETCH(QString, pixelFormat);
    QFETCH(double, tolerance);
    TempDir dir;
    const QString clip = tallClipWithThreeCuts(dir, pixelFormat);
    const std::shared_ptr<FfmpegService> ffmpeg = systemFfmpeg();
    // A fixed 15 cores gives 8 slices on whatever machine runs the test, so the sliced form of the
    // filter is what gets compared.
    const QStringList args = sceneDetectArgs(clip, 0, 4000, 10.0, sceneDetectThreads(15));
    const QString filter = args[args.indexOf(QStringLiteral("-vf")) + 1];
    const QStringList lines = await(ffmpeg->stderrLines(printingScores(args, filter)));
    const QStringList picture = await(ffmpeg->stderrLines(
        printingScores(sceneDetectArgs(clip, 0, 4000, 10.0, {}), QStringLiteral("scale=320:-2,scdet=t=10.0"))));
    const std::vector<double> got = everyScore(lines);
    const std::vector<double> expected = everyScore(picture);
    // 4 s at 25 fps are 100 frames, each with a score. Together with the next check it keeps the
    // loop in bounds and stops two empty lists from passing as equal.
    QCOMPARE(int(got.size()), 100);
    QCOMPARE(got.size(), expected.size());
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("a score differs by %1").arg(worst)));
    QCOMPARE(text(parseSceneCuts(lines, 0)), QStringLiteral("1000 2000 3000"));
    QCOMPARE(text(parseSceneCuts(picture, 0)), QStringLiteral("1000 2000 3000"));
    // The same cuts through the whole detection, with the thread counts of this machine.
    QCOMPARE(text(await(detectSceneCuts(*ffmpeg, clip, 0, 4000, 10.0))), QStringLiteral("1000 2000 3000"));
}

// A long range runs in two halves at once: their cuts are those of one run, the cut at the second
// run's second frame from the first run. A second run without its early second would score its
// second frame of noise by the whole difference and find a cut there that one run does not.
void TestSceneCuts::halvesFindTheCutsOfOneRun() {
    TempDir dir;
    const QString clip = clipWithNoiseInTheMiddle(dir);
    const std::shared_ptr<FfmpegService> ffmpeg = systemFfmpeg();
    // Makes sure that the two core counts really lead to two runs and to one. Otherwise the
    // comparison below would set one path against itself.
    QCOMPARE(int(sceneDetectRuns(0, 16000, 15).size()), 2);
    QCOMPARE(int(sceneDetectRuns(0, 16000, 3).size()), 1);
    const QString halves = text(await(detectSceneCuts(*ffmpeg, clip, 0, 16000, 10.0, {}, 15)));
    const QString oneRun = text(await(detectSceneCuts(*ffmpeg, clip, 0, 16000, 10.0, {}, 3)));
    // The runs divide the cuts at 8500, so those at 7560 and 7600 count from the first run,
    // although the second, reading from 7500, passes over the same frames.
    QCOMPARE(oneRun, QStringLiteral("2000 7560 7600"));
    QCOMPARE(halves, oneRun);
}

// A cancel stops both halves: each FFmpeg would otherwise run for two minutes, and the detection
// waits for both.
void TestSceneCuts::cancelStopsBothHalves() {
    TempDir dir;
    const QString started = dir.filePath("started");
    // Each start of the fake appends its process id as a line, so the file shows both how many are
    // running and which processes to look for afterwards.
    const auto ffmpeg =
        ffmpegAt(writeFakeTool(dir.path(), "ffmpeg", QStringLiteral("echo $$ >> '%1'\nsleep 120\n").arg(started)));
    const CancelTokenPtr cancel = makeCancelToken();
    QFuture<std::vector<qint64>> found = detectSceneCuts(*ffmpeg, dir.filePath("long.mp4"), 0, 60000, 10.0, cancel, 15);
    // Cancelling before both have started could leave a half that was never running, and the test
    // would then not show that two processes are stopped.
    QTRY_COMPARE_WITH_TIMEOUT(dir.readFile("started").count('\n'), 2, 10000);
    cancel->cancel();
    // The wait of 60 s is shorter than the fake's sleep of 120 s, so the future cannot finish in
    // time by the processes simply running out.
    QVERIFY(failureOf<CancelledFailure>(found, 60000));
    // Retried, since a process may take a moment to disappear after the future has finished.
    for (const QByteArray& pid : dir.readFile("started").trimmed().split('\n')) QTRY_VERIFY(!processAlive(pid.toLongLong()));
}

void TestSceneCuts::unreadableSourceFails() {
    TempDir dir;
    QByteArray noise(4096, '\0');
    // A fixed formula gives the same bytes on each run, with no video format's structure in them,
    // so FFmpeg opens the file but cannot read it.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    const QString path = dir.writeFile("broken.mp4", noise);
    // The service is a temporary that lives to the end of this statement. failureOf waits for the
    // result within it, so the service outlasts the detection.
    const auto failure = failureOf<ProcessFailure>(detectSceneCuts(*systemFfmpeg(), path, 0, 2000, 10.0));
    QVERIFY(failure);
    // The detail is optional, so it is tested before it is read. It has to name the file, which
    // tells the user which source failed.
    QVERIFY2(failure->detail() && failure->detail()->contains("broken.mp4"), qPrintable(failure->toString()));
}

void TestSceneCuts::failureSaysWhatFfmpegSaid_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("cause");
    QTest::newRow("random bytes") << true << ": Invalid data found when processing input";
    QTest::newRow("missing file") << false << ": No such file or directory";
}

// The notice of a failed detection says what FFmpeg said went wrong, naming the file, and not only
// its exit code.
void TestSceneCuts::failureSaysWhatFfmpegSaid() {
    QFETCH(bool, exists);
    QFETCH(QString, cause);
    TempDir dir;
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    // filePath only builds a name and creates nothing, so the second row gives FFmpeg a path with
    // no file behind it.
    const QString path = exists ? dir.writeFile("broken.mp4", noise) : dir.filePath("gone.mp4");
    // A width above zero, so that the segment counts as having a picture and FFmpeg is really
    // started.
    QHash<QString, MediaAsset> assets{{"a", asset("a", path, 320)}};
    const std::vector<ReelSegment> segments{ReelSegment{"s1", "a", SegmentType::clip, 0, 2000}};
    const auto failure = failureOf<ProcessFailure>(findSceneCuts(systemFfmpeg(), segments, assets, 10.0));
    QVERIFY(failure);
    // The whole message is compared: the exit code, a colon, then the path and the cause together
    // inside one left-to-right isolate, which keeps their order when the surrounding text runs
    // right to left.
    QCOMPARE(failure->message(), tooltexts::exitedWithCode("ffmpeg", 1) + QStringLiteral(": ") + leftToRightIsolate(path + cause));
}

// As the class is defined in this source file, its moc output is included below, after the
// definition.
CUTLOOM_TEST_MAIN(TestSceneCuts)
#include "tst_scene_cuts.moc"
