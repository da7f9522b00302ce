// The reel command's argument list and graph text: joins, gaps, silence rules, speed and reverse,
// the two-shot plan of a piece played from its reversed copy, failures; and the helpers the render run applies (tuning, filter script, output size).

#include "app/model/format_error.h"
#include "app/render/filter_text.h"
#include "app/render/reel_command.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {
ReelSegment seg(const char* id, qint64 s, qint64 e) {
    return ReelSegment{QString::fromLatin1(id), QStringLiteral("A"), SegmentType::clip, s, e};
}
ReelCommandInputs inputsFor(std::vector<ReelSegment> segments, ReelDocument doc = {}) {
    ReelCommandInputs in;
    in.draft.segments = std::move(segments);
    in.document = std::move(doc);
    in.sources = {{QStringLiteral("A"), SourceMedia{QStringLiteral("/media/a.mp4"), true}}};
    in.videoEncoderArgs = {QStringLiteral("-c:v"), QStringLiteral("libx264")};
    in.outputPath = QStringLiteral("/out/reel.mp4");
    return in;
}
QString graphOf(const ReelCommandInputs& in) { return filterGraphOf(buildReelCommand(in).args); }
}  // namespace

class TestReelCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singlePlacement();
    void fadeJoin();
    void gapJoinList();
    void tailGapOnly();
    void silenceRules_data();
    void silenceRules();
    void speedAndReverse();
    void twoShotOfAReversedCopy_data();
    void twoShotOfAReversedCopy();
    void pictureHeldToTheSpan();
    void stillImageInputs_data();
    void stillImageInputs();
    void hiddenMainTrack();
    void failures();
    void tuning();
    void graphThreads_data();
    void graphThreads();
    void filterScript_data();
    void filterScript();
    void outputSize();
};

void TestReelCommand::singlePlacement() {
    const ReelCommand c = buildReelCommand(inputsFor({seg("s", 1000, 4000)}));
    QCOMPARE(c.durationMs, qint64(3000));
    const QString g = filterGraphOf(c.args);
    QVERIFY(g.contains(QStringLiteral("[v0][a0]concat=n=1:v=1:a=1[vj][aj]")));
    // Read from a lead before the in-point on (its timestamps moved on by the lead), so that the
    // frame covering the in-point reaches the graph.
    QCOMPARE(c.args.mid(0, 8), (QStringList{"-ss", "1.000", "-itsoffset", "0.200", "-t", "3.200", "-i", "/media/a.mp4"}));
    QVERIFY(g.contains(QStringLiteral("[0:v]setpts=PTS-0.200/TB[sv0]")));
    QCOMPARE(c.args.last(), QStringLiteral("/out/reel.mp4"));
    const qsizetype t = c.args.lastIndexOf(QStringLiteral("-t"));
    QCOMPARE(c.args[t + 1], QStringLiteral("3.000"));
    // Normalisation is on by default and followed by a fixed layout for FFmpeg 5.1.
    QVERIFY(g.contains(QStringLiteral("loudnorm=I=-14:TP=-1.5:LRA=11,aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo[an]")));
    QVERIFY(g.endsWith(QStringLiteral("[vj]null[vout];[an]anull[aout]")));
}

void TestReelCommand::fadeJoin() {
    ReelDocument doc;
    SourceAdjustments fade;
    fade.transition = TransitionType::fade;
    doc.sourceAdjustments = {{"b", fade}};
    const QString g = graphOf(inputsFor({seg("a", 0, 10000), seg("b", 0, 3000)}, doc));
    QVERIFY(g.contains(QStringLiteral("[v0][v1]xfade=transition=fade:duration=0.400:offset=9.600[xv1]")));
    QVERIFY(g.contains(QStringLiteral("[a0][a1]acrossfade=ns=19200:c1=tri:c2=tri[xa1]")));
}

void TestReelCommand::gapJoinList() {
    ReelDocument doc;
    SourceAdjustments fade;
    fade.transition = TransitionType::fade;
    doc.sourceAdjustments = {{"c", fade}};
    doc.gaps = {{"b", 500}};
    doc.backgroundColor = 0xFF102030;
    const QString g = graphOf(inputsFor({seg("a", 0, 2000), seg("b", 0, 2000), seg("c", 0, 2000)}, doc));
    QVERIFY(g.contains(QStringLiteral("color=c=0x102030:s=1080x1920:r=30,trim=end_frame=15,format=yuv420p,setsar=1[g1]")));
    // The picture joined by concat goes back to the frame rate's time base, as xfade wants it.
    QVERIFY(g.contains(QStringLiteral("[v0][g1]concat=n=2:v=1:a=0,settb=1/30[xv1]")));
    QVERIFY(g.contains(QStringLiteral("[xv1][v1]concat=n=2:v=1:a=0,settb=1/30[xv2]")));
    QVERIFY(g.contains(QStringLiteral("[xa1][a1]concat=n=2:v=0:a=1[xa2]")));
    QVERIFY(g.contains(QStringLiteral("[xa2][a2]acrossfade=ns=19200:c1=tri:c2=tri[xa3]")));
    QVERIFY(g.contains(QStringLiteral("[xv2][v2]xfade=transition=fade:duration=0.400:offset=4.100[xv3]")));
}

void TestReelCommand::tailGapOnly() {
    ReelDocument doc;
    TextClip t;
    t.id = QStringLiteral("t");
    t.text = QStringLiteral("hi");
    t.endMs = 5000;
    doc.texts = {t};
    ReelCommandInputs in = inputsFor({}, doc);
    in.captionsFile = QStringLiteral("captions.ass");
    const ReelCommand c = buildReelCommand(in);
    QCOMPARE(c.durationMs, qint64(5000));
    const QString g = filterGraphOf(c.args);
    QVERIFY(g.contains(QStringLiteral("[gt][gat]concat=n=1:v=1:a=1[vj][aj]")));
    QVERIFY(g.contains(QStringLiteral("[vj]subtitles=filename=\\'captions.ass\\'[vs]")));
    QVERIFY(!c.args.contains(QStringLiteral("-i")));
}

void TestReelCommand::silenceRules_data() {
    QTest::addColumn<int>("rule");
    for (int i = 0; i < 6; ++i) QTest::newRow(QByteArray::number(i)) << i;
}

void TestReelCommand::silenceRules() {
    QFETCH(int, rule);
    ReelDocument doc;
    SourceAdjustments a;
    ReelCommandInputs in = inputsFor({seg("s", 0, 2000)});
    switch (rule) {
    case 0: a.speedCurve = SpeedCurve::hero; break;
    case 1: a.volume = 0; break;
    case 2: in.sources[0].second.hasAudio = false; break;
    case 3: doc.mix.muteSources = true; break;
    case 4: doc.mainTrack.muted = true; break;
    default: break;  // plain: real sound
    }
    doc.sourceAdjustments = {{"s", a}};
    in.document = doc;
    const ReelCommand c = buildReelCommand(in);
    // The silence covers the piece's frames on the output's grid, in samples.
    const QString silence = QStringLiteral("anullsrc=r=48000:cl=stereo,atrim=end_sample=") + QString::number((c.durationMs * 60 + 1000) / 2000 * 1600) +
                            QStringLiteral(",aformat=sample_fmts=fltp:channel_layouts=stereo[a0]");
    QCOMPARE(filterGraphOf(c.args).contains(silence), rule != 5);
    QCOMPARE(filterGraphOf(c.args).contains(QStringLiteral("[0:a]atrim=start=0.200,aresample=48000")), rule == 5);
}

void TestReelCommand::speedAndReverse() {
    ReelDocument doc;
    SourceAdjustments fast;
    fast.speed = 2;
    SourceAdjustments rev;
    rev.reversed = true;
    SourceAdjustments revFile = rev;
    revFile.reversedPath = QStringLiteral("/cache/rev.mp4");
    doc.sourceAdjustments = {{"f", fast}, {"r", rev}, {"rf", revFile}};
    ReelCommandInputs in = inputsFor({seg("f", 0, 2000), seg("n", 0, 1000), seg("r", 500, 1500), seg("rf", 500, 1500)}, doc);
    const ReelCommand c = buildReelCommand(in);
    const QString g = filterGraphOf(c.args);
    // Source time since the in-point mapped onto the output's frames; the frames of the lead stand
    // at the first frame or before it.
    QVERIFY2(g.contains(QStringLiteral("[r0]format=yuv420p,setsar=1,tpad=stop_mode=clone:stop_duration=2.000,trim=end=2.000,settb=AVTB,setpts='if(lte(T,0),0.000000,T/2+0.000000-0.000002)/TB',fps=30:start_time=0:round=up,tpad=stop=-1:stop_mode=clone,trim=end_frame=30,setpts=N/30/TB[v0]")), qPrintable(g));
    QVERIFY(g.contains(QStringLiteral("atempo=2,apad=whole_len=48000,atrim=end_sample=48000,asetpts=N/SR/TB[a0]")));
    QVERIFY(g.contains(QStringLiteral("[r1]format=yuv420p,setsar=1,tpad=stop_mode=clone:stop_duration=1.000,trim=end=1.000,settb=AVTB,setpts='if(lte(T,0),0.000000,T+0.000000-0.000002)/TB',fps=30:start_time=0:round=up,tpad=stop=-1:stop_mode=clone,trim=end_frame=30,setpts=N/30/TB[v1]")));
    // Reversed in the graph: sampled forwards from the piece's last frame (at 0.967 s) back, then reversed.
    QVERIFY2(g.contains(QStringLiteral("[r2]format=yuv420p,setsar=1,tpad=stop_mode=clone:stop_duration=1.000,trim=end=1.000,settb=AVTB,setpts='if(lte(T,0),-0.033333,0.966667-(1.000000-T)/1-0.000002)/TB',fps=30:start_time=0:round=up,tpad=stop=-1:stop_mode=clone,trim=end_frame=30,reverse,")), qPrintable(g));
    QVERIFY(g.contains(QStringLiteral("asetpts=N/SR/TB,areverse,apad=whole_len=48000,atrim=end_sample=48000,asetpts=N/SR/TB[a2]")));
    QVERIFY(g.contains(QStringLiteral("[r3]format=yuv420p,setsar=1,tpad=stop_mode=clone:stop_duration=1.000,trim=end=1.000,settb=AVTB,setpts='if(lte(T,0),0.000000,T+0.000000-0.000002)/TB',fps=30:start_time=0:round=up,tpad=")));
    QVERIFY(!g.contains(QStringLiteral("areverse,apad=whole_len=48000,atrim=end_sample=48000,asetpts=N/SR/TB[a3]")));
    // Input 2 starts at the segment start, input 3 (the reversed file) at 0.
    QCOMPARE(c.args.mid(16, 8), (QStringList{"-ss", "0.500", "-itsoffset", "0.200", "-t", "1.200", "-i", "/media/a.mp4"}));
    QCOMPARE(c.args.mid(24, 8), (QStringList{"-ss", "0.000", "-itsoffset", "0.200", "-t", "1.200", "-i", "/cache/rev.mp4"}));
}

void TestReelCommand::twoShotOfAReversedCopy_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("shot");
    QTest::addColumn<QString>("leftX");
    // Forwards (or reversed inside the graph, which crops before it reverses): the plan as tracked.
    QTest::newRow("forwards") << false << "between(t,0.200,0.700)" << "if(lt(t,0.500),0.1000+(0.40000)*(t-0.000),0.3000)";
    // The copy's time t shows the source at 2 s − t: the shot and the keys mirrored.
    QTest::newRow("reversed copy") << true << "between(t,1.300,1.800)"
                                   << "if(lt(t,1.500),0.3000,if(lt(t,2.000),0.3000+(-0.40000)*(t-1.500),0.1000))";
}

void TestReelCommand::twoShotOfAReversedCopy() {
    QFETCH(bool, copy);
    QFETCH(QString, shot);
    QFETCH(QString, leftX);
    SourceAdjustments a;
    a.reversed = true;
    if (copy) a.reversedPath = QStringLiteral("/cache/rev.mp4");
    ReelDocument doc;
    doc.sourceAdjustments = {{"s", a}};
    ReelCommandInputs in = inputsFor({seg("s", 1000, 3000)}, doc);
    in.draft.reframe = ReframeMode::autoFaceMulti;
    DualFaceCropPaths plan;
    plan.shots = {{200, 700}};
    plan.left.keys = {{0, 0.1}, {500, 0.3}};
    plan.right.keys = {{0, 0.9}};
    in.dualFaceCropPaths = {{"s", plan}};
    FaceCropPath single;
    single.keys = {{0, 0.1}, {500, 0.3}};
    in.faceCropPaths = {{"s", single}};
    const QString g = graphOf(in);
    QVERIFY2(g.contains(QStringLiteral("enable='not(") + shot + QStringLiteral(")'")), qPrintable(g));
    // The single window and the left panel follow the same keys.
    QCOMPARE(g.count(QStringLiteral("x='(iw-ow)*") + leftX + QLatin1Char('\'')), 2);
}

void TestReelCommand::pictureHeldToTheSpan() {
    // The picture is padded with its last frame to the source span in source time (before the speed
    // and the reversal), and the hold comes on top after the speed, as the sound's apad does.
    ReelDocument doc;
    SourceAdjustments a;
    a.speed = 2;
    a.holdMs = 500;
    a.reversed = true;
    doc.sourceAdjustments = {{"s", a}};
    const QString g = graphOf(inputsFor({seg("s", 1000, 2500)}, doc));
    // Reversed, the samples run back from the piece's last frame (1.233 s, in the hold): the hold
    // shows the frame that covers the in-point, the last one the piece plays.
    QVERIFY2(g.contains(QStringLiteral("[r0]format=yuv420p,setsar=1,tpad=stop_mode=clone:stop_duration=1.500,"
                                       "trim=end=1.500,settb=AVTB,setpts='if(lte(T,0),0.000000,1.233333-(1.500000-T)/2-0.000002)/TB',"
                                       "fps=30:start_time=0:round=up,tpad=stop=-1:stop_mode=clone,trim=end_frame=38,reverse,"
                                       "tpad=stop_mode=clone:stop_duration=0.500,tpad=stop=-1:stop_mode=clone,trim=end_frame=38,setpts=N/30/TB[v0]")),
             qPrintable(g));
    QVERIFY(g.contains(QStringLiteral("apad=whole_len=72000,atrim=end_sample=72000,asetpts=N/SR/TB,areverse")));
}

void TestReelCommand::stillImageInputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("options");
    const QString plain = QStringLiteral("/p/Promo/cache/still.png");
    const QString percent = QStringLiteral("/p/Promo 50%diskon/cache/still.png");
    const QStringList single{"-f", "image2", "-pattern_type", "none"};
    const QStringList sticker{"-loop", "1", "-t", "2.000"};
    const QStringList fit{"-loop", "1", "-framerate", "30", "-t", "2.000"};
    const QStringList transform{"-loop", "1", "-framerate", "30", "-t", "1.000"};  // the placement at speed 2
    QTest::newRow("sticker") << "sticker" << plain << sticker;
    QTest::newRow("sticker, % folder") << "sticker" << percent << single + sticker;
    QTest::newRow("gif sticker, % folder") << "sticker" << QStringLiteral("/p/50%d/party.gif")
                                           << QStringList{"-ignore_loop", "0", "-t", "2.000"};
    QTest::newRow("fit canvas image") << "fit" << plain << fit;
    QTest::newRow("fit canvas image, % folder") << "fit" << percent << single + fit;
    QTest::newRow("transform canvas image") << "transform" << plain << transform;
    QTest::newRow("transform canvas image, % folder") << "transform" << percent << single + transform;
}

void TestReelCommand::stillImageInputs() {
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    ReelDocument doc;
    ReelCommandInputs in = inputsFor({seg("s", 0, 2000)});
    if (kind == QLatin1String("sticker")) {
        ImageClip img;
        img.id = QStringLiteral("i");
        img.path = path;
        img.endMs = 2000;
        img.trackId = QStringLiteral("sticker-1");
        doc.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
        doc.images = {img};
    } else {
        doc.canvasBackground = CanvasBackground{CanvasFill::image, 45, path};
        if (kind == QLatin1String("fit")) {
            in.draft.reframe = ReframeMode::fitBlur;
        } else {
            SourceAdjustments a;
            a.scale = 0.5;
            a.speed = 2;
            doc.sourceAdjustments = {{"s", a}};
        }
    }
    in.document = doc;
    const QStringList args = buildReelCommand(in).args;
    QCOMPARE(args.count(path), 1);
    const qsizetype at = args.indexOf(path);
    // Right after the segment's own input: the options, then "-i" and the image.
    const QStringList expected = options + QStringList{QStringLiteral("-i"), path};
    QCOMPARE(args.mid(8, expected.size()), expected);
    QCOMPARE(at, 8 + options.size() + 1);
    QVERIFY(isLoopedInput(args, at - 1));
}

void TestReelCommand::hiddenMainTrack() {
    ReelDocument doc;
    doc.mainTrack.hidden = true;
    doc.backgroundColor = 0xFF00FF00;
    const QString g = graphOf(inputsFor({seg("s", 0, 1000)}, doc));
    QVERIFY(g.contains(QStringLiteral("[vj]drawbox=x=0:y=0:w=iw:h=ih:color=0x00ff00@1:t=fill[vh]")));
}

void TestReelCommand::failures() {
    QVERIFY_THROWS_EXCEPTION(ArgumentError, buildReelCommand(inputsFor({})));
    try {
        ReelCommandInputs in = inputsFor({ReelSegment{"s", "missing", SegmentType::clip, 0, 1000}});
        buildReelCommand(in);
        QFAIL("no failure");
    } catch (const ArgumentError& e) {
        QCOMPARE(e.message(), QStringLiteral("Missing source for missing"));
    }
    try {
        buildReelCommand(inputsFor({}));
    } catch (const ArgumentError& e) {
        QCOMPARE(e.message(), QStringLiteral("Reel has no segments"));
    }
}

void TestReelCommand::tuning() {
    const QStringList args{"-ss", "0", "-i", "D:\\a\\B.MP4", "-i", "C:\\clips.v2\\take", "-loop", "1", "-t", "2",
                           "-i", "/x/still.mp4", "-f", "lavfi", "-i", "color=c=black", "-c:v", "libx264", "out.mp4"};
    const QStringList tuned = ffmpegTuningArgs(RenderAttempt{true, HwDecode::cuda, false}, args, 16);
    QCOMPARE(tuned.mid(0, 2), (QStringList{"-filter_complex_threads", "8"}));
    QCOMPARE(tuned.mid(4, 5), (QStringList{"-hwaccel", "cuda", "-threads", "8", "-i"}));
    QCOMPARE(tuned.count(QStringLiteral("-hwaccel")), 1);
    // The Windows decoder of the other encoders is VA-API here; FFmpeg 5.1 on Linux has no d3d11va.
    const QStringList generic = ffmpegTuningArgs(RenderAttempt{false, HwDecode::d3d11va, false}, args, 16);
    QCOMPARE(generic.mid(2, 3), (QStringList{"-hwaccel", "vaapi", "-i"}));
    QCOMPARE(tuned.mid(tuned.size() - 3), (QStringList{"-threads", "8", "out.mp4"}));
    QCOMPARE(ffmpegTuningArgs(RenderAttempt{true, {}, false}, args, 2).at(1), QStringLiteral("2"));
    QCOMPARE(ffmpegTuningArgs(RenderAttempt{false, {}, false}, args, 8), args);
    QVERIFY(isLoopedInput(args, 10));
    QVERIFY(isLoopedInput(args, 14));
    QVERIFY(!isLoopedInput(args, 2));
    // A command built for the machine's cores has a graph thread count of its own: the limit of an
    // economical run takes its place, and a run without limits keeps it.
    ReelCommandInputs in = inputsFor({seg("s", 0, 2000)});
    in.processorCount = 16;
    const QStringList built = buildReelCommand(in).args;
    QVERIFY(built.contains(QStringLiteral("-filter_complex_threads")));
    const QStringList limited = ffmpegTuningArgs(RenderAttempt{true, {}, false}, built, 6);
    QCOMPARE(limited.count(QStringLiteral("-filter_complex_threads")), 1);
    QCOMPARE(limited.mid(0, 2), (QStringList{"-filter_complex_threads", "3"}));
    // The input's own count (4 at 16 cores) gives way to the lower limit; the output gets the limit.
    QCOMPARE(built.mid(built.indexOf("-i") - 2, 2), (QStringList{"-threads", "4"}));
    QCOMPARE(limited.count(QStringLiteral("-threads")), 2);
    QCOMPARE(limited.mid(limited.indexOf("-i") - 2, 2), (QStringList{"-threads", "3"}));
    QCOMPARE(limited.mid(limited.size() - 3, 2), (QStringList{"-threads", "3"}));
    QCOMPARE(limited.size(), built.size() + 2);  // the output's pair
    // A limit above an input's own count leaves that count.
    const QStringList roomy = ffmpegTuningArgs(RenderAttempt{true, {}, false}, built, 32);
    QCOMPARE(roomy.mid(roomy.indexOf("-i") - 2, 2), (QStringList{"-threads", "4"}));
    QCOMPARE(filterGraphOf(limited), filterGraphOf(built));
    QCOMPARE(ffmpegTuningArgs(RenderAttempt{false, {}, false}, built, 6), built);
}

void TestReelCommand::graphThreads_data() {
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("graph");
    QTest::addColumn<int>("scaler");
    QTest::addColumn<int>("decoder");
    // The measured points (4, 8 and 15 cores) and the ends.
    QTest::newRow("1 core: the plain form") << 1 << 0 << 0 << 0;
    QTest::newRow("2 cores") << 2 << 2 << 2 << 2;
    QTest::newRow("3 cores") << 3 << 3 << 3 << 2;
    QTest::newRow("4 cores") << 4 << 4 << 4 << 2;
    QTest::newRow("8 cores") << 8 << 5 << 5 << 2;
    QTest::newRow("15 cores") << 15 << 8 << 8 << 3;
    QTest::newRow("64 cores") << 64 << 8 << 8 << 4;
}

// The thread counts go where FFmpeg reads them: the graph's before -filter_complex (kept when the
// graph goes to a script file), the scaler's on the pieces' lanczos scales and as explicit
// conversions around lut3d, whose table and formats stay as they were.
void TestReelCommand::graphThreads() {
    QFETCH(int, cores);
    QFETCH(int, graph);
    QFETCH(int, scaler);
    QFETCH(int, decoder);
    const GraphThreads threads = graphThreadsFor(cores);
    QCOMPARE(threads.graph, graph);
    QCOMPARE(threads.scaler, scaler);
    QCOMPARE(threads.decoder, decoder);
    ReelCommandInputs in = inputsFor({seg("s", 0, 2000), seg("t", 3000, 4000)});
    in.lutFile = QStringLiteral("/cache/grade.cube");
    in.processorCount = cores;
    const QStringList args = buildReelCommand(in).args;
    const QString g = filterGraphOf(args);
    const QString lut = QStringLiteral("lut3d=file=") + quoteFilterPath(QStringLiteral("/cache/grade.cube"));
    if (graph == 0) {
        QVERIFY(!args.join(' ').contains(QLatin1String("threads")));
        QVERIFY(g.contains("[vj]format=gbrp16le," + lut + ",format=yuv420p[vl]"));
        return;
    }
    const QString n = QString::number(scaler);
    const qsizetype at = args.indexOf(QStringLiteral("-filter_complex"));
    QCOMPARE(args.mid(at - 2, 2), (QStringList{"-filter_complex_threads", QString::number(graph)}));
    QCOMPARE(useFilterScript(args, "reel.filtergraph").mid(at - 2, 3),
             (QStringList{"-filter_complex_threads", QString::number(graph), "-filter_complex_script"}));
    QCOMPARE(g.count(QStringLiteral("scale=1080:1920:flags=lanczos:threads=") + n + "[r"), 2);
    // Each piece's decoder: its few threads right before its input.
    QCOMPARE(args.count(QStringLiteral("-threads")), 2);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-i")) QCOMPARE(args.mid(i - 2, 2), (QStringList{"-threads", QString::number(decoder)}));
    }
    QVERIFY(g.contains("[vj]scale=threads=" + n + ",format=gbrp16le," + lut + ",scale=threads=" + n + ",format=yuv420p[vl]"));
}

void TestReelCommand::filterScript_data() {
    QTest::addColumn<QString>("version");  // FFmpeg's "-version" output
    QTest::addColumn<QStringList>("expected");
    const QStringList script{"-i", "a.mp4", "-filter_complex_script", "r.filtergraph", "-map", "[v]", "o.mp4"};
    const QStringList slash{"-i", "a.mp4", "-/filter_complex", "r.filtergraph", "-map", "[v]", "o.mp4"};
    const QString tail = QStringLiteral(" Copyright (c) 2000-2024 the FFmpeg developers\nbuilt with gcc 12\n");
    QTest::newRow("5.1 (Debian 12)") << "ffmpeg version 5.1.9-0+deb12u1" + tail << script;
    QTest::newRow("6.1") << "ffmpeg version 6.1.1-3ubuntu5" + tail << script;
    QTest::newRow("7.0, release tag") << "ffmpeg version n7.0.2" + tail << slash;
    QTest::newRow("7.1") << "ffmpeg version 7.1" + tail << slash;
    QTest::newRow("10.0, two digits") << "ffmpeg version 10.0" + tail << slash;
    QTest::newRow("development tree") << "ffmpeg version N-113045-g2d0b4c5a7b-20240101" + tail << slash;
    QTest::newRow("no version named") << "ffmpeg version git-2023-09-10" + tail << script;
    QTest::newRow("a later line names 7.1") << "ffmpeg version 6.0\nlibavutil 7.1.100" + tail << script;
    QTest::newRow("empty") << QString() << script;
}

void TestReelCommand::filterScript() {
    QFETCH(QString, version);
    QFETCH(QStringList, expected);
    const QStringList args{"-i", "a.mp4", "-filter_complex", "[0:v]null[v]", "-map", "[v]", "o.mp4"};
    QCOMPARE(useFilterScript(args, "r.filtergraph", graphFileOptionFor(version)), expected);
    QCOMPARE(useFilterScript({"-i", "a", "-filter_complex"}, "x"), (QStringList{"-i", "a", "-filter_complex"}));
    QCOMPARE(useFilterScript({"-i", "a"}, "x"), (QStringList{"-i", "a"}));
}

void TestReelCommand::outputSize() {
    QCOMPARE(evenScaledSize(OutputResolution::r1080, ReelAspect::portrait9x16), std::make_pair(1080, 1920));
    QCOMPARE(evenScaledSize(OutputResolution::r1080, ReelAspect::portrait4x5), std::make_pair(1080, 1350));
    QCOMPARE(evenScaledSize(OutputResolution::r1080, ReelAspect::landscape16x9), std::make_pair(1920, 1080));
    QCOMPARE(evenScaledSize(OutputResolution::r720, ReelAspect::portrait9x16), std::make_pair(720, 1280));
}

CUTLOOM_TEST_MAIN(TestReelCommand)
#include "tst_reel_command.moc"
