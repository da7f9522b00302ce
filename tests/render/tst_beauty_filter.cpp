// The beauty retouch: its exact graph text (tone curve, working size, mask height, face ellipse
// expressions, which steps a setting brings), its place in the segment's picture chain, and a real
// FFmpeg render in which only the picture inside the tracked face changes.

#include "app/render/beauty_filter.h"
#include "app/render/reel_command.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

using TimedValues = std::vector<std::pair<qint64, double>>;
// The alias is needed because the macro takes a single argument and the comma inside the template
// would split it. The declarations let these types be columns of the data tables.
Q_DECLARE_METATYPE(TimedValues)
Q_DECLARE_METATYPE(cutloom::BeautySettings)
Q_DECLARE_METATYPE(cutloom::FaceEllipsePlan)

namespace {

FaceEllipsePlan plan(int width, int height, double medianFace, std::vector<FaceEllipseTrack> tracks) {
    return FaceEllipsePlan{std::move(tracks), width, height, medianFace};
}

// Two keys with the same ellipse, so each expression shrinks to a plain constant and the expected
// text stays short.
FaceEllipseTrack still(FaceEllipse e) { return {{0, e}, {1000, e}}; }

const QString kFeather = QStringLiteral(
    "255*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1)*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1)*"
    "(3-2*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1))");

// Decodes a single frame as PNG through stdout. A failed run gives a null image.
QImage frameAt(const QString& file, double seconds) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-ss", QString::number(seconds, 'f', 3), "-i", file,
                           "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-"});
    p.waitForFinished(60000);
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per colour channel, on the scale 0 to 255: one pixel that differs by 3,
// 6 and 9 gives 6. The area has to lie inside both images; right() and bottom() of a QRect are its
// last column and row, hence the <=.
double meanDifference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    return n ? sum / (3 * n) : 0;
}

}  // namespace

// Only the last test starts FFmpeg; the others compare graph text, so a change in spacing or
// number format fails them.
class TestBeautyFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void piecewiseLinear_data();
    void piecewiseLinear();
    void sizes();
    void toneFilter();
    void wholeFragment();
    void steps_data();
    void steps();
    void reversedKeys();
    void nothingToDo();
    void chainOrder();
    void ffmpegRetouchesOnlyTheFace();
};

void TestBeautyFilter::piecewiseLinear_data() {
    QTest::addColumn<TimedValues>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << TimedValues{} << "0";
    // All values lie within 0.00001 of the first, so that value stands for the whole track.
    QTest::newRow("constant within 0.00001") << TimedValues{{0, 0.25}, {500, 0.250005}, {900, 0.249996}} << "0.25";
    // Times turn from milliseconds into seconds and the slope is (0.3-0.1)/(0.7-0.2) = 0.4. The
    // value is held before the first key and after the last. The terms are added up, so just one
    // may apply at a time: between() includes both ends, and the extra lt() drops the end, which
    // belongs to the next term.
    QTest::newRow("two keys") << TimedValues{{200, 0.1}, {700, 0.3}}
                              << "(lt(t,0.200)*0.1)+((between(t,0.200,0.700)*lt(t,0.700)*(0.1+(0.40000)*(t-0.200)))+(gte(t,0.700)*0.3))";
    // The pair at 400 ms has no length, and a slope over it would divide by zero. Leaving it out
    // gives a jump at 0.4 s, from 0.1 to 0.2. Four terms are grouped two and two, which keeps the
    // nesting shallow.
    QTest::newRow("repeated time skipped")
        << TimedValues{{0, 0.5}, {400, 0.1}, {400, 0.2}, {1400, 0.7}}
        << "((lt(t,0.000)*0.5)+(between(t,0.000,0.400)*lt(t,0.400)*(0.5+(-1.00000)*(t-0.000))))+"
           "((between(t,0.400,1.400)*lt(t,1.400)*(0.2+(0.50000)*(t-0.400)))+(gte(t,1.400)*0.7))";
}

void TestBeautyFilter::piecewiseLinear() {
    QFETCH(TimedValues, keys);
    QFETCH(QString, expected);
    QCOMPARE(piecewiseLinearExpr(keys), expected);
}

void TestBeautyFilter::sizes() {
    QCOMPARE(beautyWorkingSize(540, 960), std::make_pair(540, 960));
    // The short side is brought down to 540 and the long side follows; a picture already that
    // small keeps its size.
    QCOMPARE(beautyWorkingSize(720, 1280), std::make_pair(540, 960));
    QCOMPARE(beautyWorkingSize(1080, 1920), std::make_pair(540, 960));
    QCOMPARE(beautyWorkingSize(1920, 1080), std::make_pair(960, 540));
    QCOMPARE(beautyWorkingSize(2, 2), std::make_pair(2, 2));
    // The mask is 320 wide with the picture's proportions, in even numbers: 320*1920/1080 = 568.9
    // gives 568. A very flat picture still gets 2.
    QCOMPARE(beautyMaskHeight(1080, 1920), 568);
    QCOMPARE(beautyMaskHeight(1920, 1080), 180);
    QCOMPARE(beautyMaskHeight(4000, 2), 2);
    // Full smoothing blends at 0.85, a setting above 100 counts as 100, and 40 gives 0.4*0.85 =
    // 0.34.
    QCOMPARE(beautySmoothOpacity({100, 0, 0}), 0.85);
    QCOMPARE(beautySmoothOpacity({250, 0, 0}), 0.85);
    QCOMPARE(beautySmoothOpacity({40, 0, 0}), 0.34);
}

void TestBeautyFilter::toneFilter() {
    // An exponent below 1 lifts the mid-tones and leaves black and white in place. The second part
    // lowers only what lies above 0.72, by up to 0.14, so white ends at 0.86*255 = 219.3.
    const QString e = QStringLiteral("'clip(255*(pow((val/255),0.6897)-0.14*pow(max(pow((val/255),0.6897)-0.72,0)/0.28,2)),0,255)'");
    QCOMPARE(beautyToneFilter({0, 100, 100}), "lutrgb=r=" + e + ":g=" + e + ":b=" + e);
    // With brightening and softening at 0 the curve changes nothing: exponent 1, factor 0. The
    // smoothing value of 50 has no part in it.
    const QString plain = QStringLiteral("'clip(255*(pow((val/255),1)-0*pow(max(pow((val/255),1)-0.72,0)/0.28,2)),0,255)'");
    QCOMPARE(beautyToneFilter({50, 0, 0}), "lutrgb=r=" + plain + ":g=" + plain + ":b=" + plain);
}

void TestBeautyFilter::wholeFragment() {
    // Highlight softening only, one face that stays still, at 540 x 960.
    const auto text = beautyFilter({0, 0, 50}, 1000, plan(540, 960, 0.1, {still({0.5, 0.4, 0.1, 0.15})}), 30, "dn0", "bt0", false, "0");
    QVERIFY(text);
    const QString tone = QStringLiteral("'clip(255*(pow((val/255),1)-0.07*pow(max(pow((val/255),1)-0.72,0)/0.28,2)),0,255)'");
    // The untouched copy [bo0] lies below and the toned copy [bf0] is laid over it through the
    // mask. The generated sources last 1.1 s for a 1 s piece, so they do not run out before it.
    // The ellipse sizes are radii: the sprite is 2*trunc(320*0.1) = 64 wide and starts at
    // 320*(0.5-0.1) = 128. A radius below 0.003 moves it to -9999, out of the picture.
    QCOMPARE(*text,
             "[dn0]scale=540:960,format=yuv420p,split=2[bo0][bp0];"
             "[bp0]lutrgb=r=" + tone + ":g=" + tone + ":b=" + tone + ",format=yuva420p[bf0];"
             "color=black:s=320x568:r=30:d=1.100,format=yuv420p[mk0_0];"
             "color=white:s=128x128:r=30:d=1.100,format=yuva420p,geq=lum=255:cb=128:cr=128:a='" + kFeather + "'[es0_0];"
             "[es0_0]scale=w='max(2,2*trunc(320*(0.1)))':h='max(2,2*trunc(568*(0.15)))':eval=frame[ec0_0];"
             "[mk0_0][ec0_0]overlay=x='if(lt(0.1,0.003),-9999,320*((0.5)-(0.1)))':y='if(lt(0.15,0.003),-9999,568*((0.4)-(0.15)))'"
             ":eval=frame:eof_action=pass[mk0_1];"
             "[mk0_1]scale=540:960:flags=bilinear,format=gray[mm0];[bf0][mm0]alphamerge[ba0];"
             "[bo0][ba0]overlay=eof_action=pass:format=auto,format=yuv420p[bt0]");
}

void TestBeautyFilter::steps_data() {
    QTest::addColumn<BeautySettings>("settings");
    QTest::addColumn<FaceEllipsePlan>("facePlan");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const FaceEllipseTrack face = still({0.5, 0.4, 0.1, 0.15});
    // The labels end in 2 because steps() passes "2" as the suffix. Each row lists pieces that
    // must be in the graph and pieces that must not, since a step left out also changes the label
    // the next one reads.
    QTest::newRow("only softening: the tone step follows bp")
        << BeautySettings{0, 0, 30} << plan(540, 960, 0.1, {face}) << QStringList{"[bp2]lutrgb="}
        << QStringList{"bilateral", "blend=", "[bs2]"};
    // The opacity is 0.6*0.85 = 0.51.
    QTest::newRow("only smoothing: the alpha step takes bm")
        << BeautySettings{60, 0, 0} << plan(540, 960, 0.1, {face})
        << QStringList{"[bm2]format=yuva420p[bf2]", "[bk2]bilateral=sigmaS=4.32:sigmaR=0.1[bb2]", "all_opacity=0.51[bm2]"}
        << QStringList{"lutrgb"};
    // The smoothed copy is scaled back to 720 x 1280 because blend needs two inputs of the same
    // size.
    QTest::newRow("720 x 1280 smooths at 540 x 960")
        << BeautySettings{100, 10, 0} << plan(720, 1280, 0.1, {face})
        << QStringList{"[bk2]scale=540:960,bilateral=sigmaS=4.32:sigmaR=0.1,scale=720:1280[bb2]", "[bm2]lutrgb="}
        << QStringList{};
    // The raised sigma belongs to the full picture and shrinks with it: 1.5*540/720 = 1.125.
    QTest::newRow("small faces: sigma raised to 1.5 before scaling")
        << BeautySettings{100, 0, 0} << plan(720, 1280, 0.01, {face}) << QStringList{"bilateral=sigmaS=1.125:"} << QStringList{};
    // Here 1.5*540/1080 would be 0.75, so the lower limit of 1 takes over.
    QTest::newRow("sigma never below 1")
        << BeautySettings{100, 0, 0} << plan(1080, 1920, 0.01, {face}) << QStringList{"bilateral=sigmaS=1:"} << QStringList{};
    QTest::newRow("one track: no split after the disc")
        << BeautySettings{0, 20, 0} << plan(540, 960, 0.1, {face}) << QStringList{"'[es2_0];[es2_0]scale="}
        << QStringList{",split=1"};
    // A graph label can be read only once, so three overlays need three copies of the disc. Each
    // overlay passes the mask on, which makes [mk2_3] the finished one.
    QTest::newRow("three tracks: split into three sprites")
        << BeautySettings{0, 20, 0} << plan(540, 960, 0.1, {face, face, face})
        << QStringList{"',split=3[es2_0][es2_1][es2_2];", "[mk2_2][ec2_2]overlay=", "[mk2_3]scale=540:960:flags=bilinear"}
        << QStringList{};
    // Only x moves, with slope (0.6-0.3)/0.5 = 0.6; the radius in the same expression stays a
    // constant.
    QTest::newRow("a moving face becomes sums")
        << BeautySettings{0, 20, 0} << plan(540, 960, 0.1, {{{0, {0.3, 0.4, 0.1, 0.15}}, {500, {0.6, 0.4, 0.1, 0.15}}}})
        << QStringList{"320*(((lt(t,0.000)*0.3)+((between(t,0.000,0.500)*lt(t,0.500)*(0.3+(0.60000)*(t-0.000)))+(gte(t,0.500)*0.6)))-(0.1))"}
        << QStringList{};
}

void TestBeautyFilter::steps() {
    QFETCH(BeautySettings, settings);
    QFETCH(FaceEllipsePlan, facePlan);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const auto text = beautyFilter(settings, 2000, facePlan, 25, "in", "out", false, "2");
    QVERIFY(text);
    for (const QString& piece : present) QVERIFY2(text->contains(piece), qPrintable(piece + "\n" + *text));
    for (const QString& piece : absent) QVERIFY2(!text->contains(piece), qPrintable(piece + "\n" + *text));
}

void TestBeautyFilter::reversedKeys() {
    // Tracked forwards; played from the reversed copy, a key at 200 ms of 5000 ms sits at 4800 ms.
    const FaceEllipseTrack track{{200, {0.3, 0.5, 0.1, 0.1}}, {1000, {0.5, 0.5, 0.1, 0.1}}};
    const FaceEllipseExprs forward = faceEllipseExprs(track, 5000, 568, false);
    // Mirrored times also reverse the order of the keys: 1000 ms becomes 4.000 and comes first,
    // 200 ms becomes 4.800, so the times still ascend.
    const FaceEllipseExprs reversed = faceEllipseExprs(track, 5000, 568, true);
    QVERIFY(forward.x.contains("between(t,0.200,1.000)"));
    QVERIFY2(reversed.x.contains("lt(t,4.000)*0.5") && reversed.x.contains("between(t,4.000,4.800)") &&
                 reversed.x.contains("gte(t,4.800)*0.3"),
             qPrintable(reversed.x));
    // The radii do not change over time, so playing in reverse leaves them alone.
    QCOMPARE(reversed.width, QStringLiteral("max(2,2*trunc(320*(0.1)))"));
    QCOMPARE(reversed.height, QStringLiteral("max(2,2*trunc(568*(0.1)))"));
}

// Three ways to get no fragment at all: every setting 0, negative settings, which count as 0, and
// a plan without any face track.
void TestBeautyFilter::nothingToDo() {
    const FaceEllipsePlan withFace = plan(540, 960, 0.1, {still({0.5, 0.4, 0.1, 0.15})});
    QVERIFY(!beautyFilter({0, 0, 0}, 1000, withFace, 30, "a", "b", false, "0"));
    QVERIFY(!beautyFilter({-5, 0, -1}, 1000, withFace, 30, "a", "b", false, "0"));
    QVERIFY(!beautyFilter({50, 50, 50}, 1000, plan(540, 960, 0.1, {}), 30, "a", "b", false, "0"));
}

void TestBeautyFilter::chainOrder() {
    // Denoise, beauty, then the stabilisation crop; a segment without a plan keeps the crop in its
    // clean-up step and gets no retouch.
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}, ReelSegment{"s2", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{"a.mp4", true}}};
    SourceAdjustments a;
    a.beauty = {50, 0, 0};
    a.denoise = 0.5;
    a.stabilization = StabilizationTrack{0.5, 1.1, {{0, 0.01, 0}, {500, -0.01, 0}}};
    in.document.sourceAdjustments = {{"s1", a}, {"s2", a}};
    // The plan of s2 exists but holds no tracks, so beautyFilter has nothing to return for it and
    // the segment goes on without a retouch.
    in.beautyPlans = {{"s1", plan(320, 240, 0.3, {still({0.5, 0.5, 0.2, 0.3})})}, {"s2", plan(320, 240, 0.3, {})}};
    in.videoEncoderArgs = {"-c:v", "libx264"};
    in.outputPath = "out.mp4";
    const QString graph = filterGraphOf(buildReelCommand(in).args);
    const qsizetype denoise = graph.indexOf("[0:v]setpts=PTS-0.200/TB,nlmeans=s=8:p=3:r=9[dn0]");
    const qsizetype beauty = graph.indexOf("[dn0]scale=320:240,format=yuv420p,split=2[bo0][bp0]");
    const qsizetype crop = graph.indexOf("[bt0]crop=");
    // indexOf gives -1 for missing text, so with denoise at 0 or more, the two comparisons also
    // prove that the other pieces were found.
    QVERIFY2(denoise >= 0 && beauty > denoise && crop > beauty, qPrintable(graph));
    QCOMPARE(graph.count("[st0]"), 2);  // made, then taken by the layout
    // [^;]* cannot leave the chain, so the crop must sit in the same chain as the denoise step
    // that ends in [dn1].
    QVERIFY2(graph.contains(QRegularExpression("\\[1:v\\]setpts=PTS-0.200/TB,nlmeans=s=8:p=3:r=9,crop=[^;]*\\[dn1\\]")), qPrintable(graph));
    QVERIFY(!graph.contains("[bo1]"));
}

void TestBeautyFilter::ffmpegRetouchesOnlyTheFace() {
    TempDir dir;
    QString error;
    const QString clip = makeClip(dir.path(), "face", ClipSpec{ClipContent::VideoAndAudio, 320, 240, 1000, 25}, &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    // Both renders share everything except the retouch, so a difference between their frames comes
    // from it or from encoding. Gives success and the end of FFmpeg's error output for the failure
    // message.
    const auto render = [&](const QString& name, bool beauty) {
        ReelCommandInputs in;
        in.width = 180;
        in.height = 320;
        in.fps = 25;
        in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
        in.sources = {{"A", SourceMedia{clip, true}}};
        in.document.mix.normalize = false;
        if (beauty) {
            SourceAdjustments a;
            // The second track's radius of 0.001 is below the 0.003 limit, so its sprite is parked
            // outside the mask.
            a.beauty = {100, 100, 60};
            in.document.sourceAdjustments = {{"s1", a}};
            // A face in the middle that drifts right, and a second track whose face has gone.
            in.beautyPlans = {{"s1", plan(320, 240, 0.5,
                                         {{{0, {0.48, 0.55, 0.18, 0.3}}, {1000, {0.52, 0.55, 0.18, 0.3}}},
                                          {{0, {0.2, 0.2, 0.001, 0.001}}, {1000, {0.2, 0.2, 0.001, 0.001}}}})}};
        }
        // A low crf keeps encoding noise small, which the limit of 2 for the untouched rows
        // depends on.
        in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p"};
        in.outputPath = dir.filePath(name);
        QProcess p;
        p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + buildReelCommand(in).args);
        // False when FFmpeg did not start or ran past two minutes; the exit code means something
        // only after a finished run.
        const bool finished = p.waitForFinished(120000);
        return std::make_pair(finished && p.exitCode() == 0, QString::fromUtf8(p.readAllStandardError()).right(1500));
    };
    const auto plain = render("plain.mp4", false);
    QVERIFY2(plain.first, qPrintable(plain.second));
    const auto retouched = render("beauty.mp4", true);
    QVERIFY2(retouched.first, qPrintable(retouched.second));
    const std::optional<ProbeInfo> probe = probeFile(dir.filePath("beauty.mp4"));
    QVERIFY(probe && probe->hasVideo());
    QVERIFY(std::abs(probe->durationSeconds - 1.0) < 0.1);

    // Halfway through, the drifting face is centred at 0.50 of the width, the middle of the crop.
    const QImage a = frameAt(dir.filePath("plain.mp4"), 0.5);
    const QImage b = frameAt(dir.filePath("beauty.mp4"), 0.5);
    QCOMPARE(b.size(), QSize(180, 320));
    // The centre crop shows the source's middle 135 x 240 at 180 x 320: the face covers the middle,
    // the top rows (source rows 0..30) lie above it.
    const double inside = meanDifference(a, b, QRect(60, 130, 60, 80));
    // The face reaches up to source row 0.55*240 - 0.3*240 = 60, which is row 80 of the output,
    // well below the 30 rows compared here.
    const double outside = meanDifference(a, b, QRect(0, 0, 180, 30));
    QVERIFY2(inside > 8, qPrintable(QString::number(inside)));
    QVERIFY2(outside < 2, qPrintable(QString::number(outside)));
}

CUTLOOM_TEST_MAIN(TestBeautyFilter)
#include "tst_beauty_filter.moc"
