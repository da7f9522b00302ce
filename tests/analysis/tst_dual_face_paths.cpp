// The two-person plan: panel aspects, pairs, two-shot runs and their flipping, each person's zoom,
// height and horizontal path (cut or pan on a jump), and reading a plan (xAt, cropRectAt,
// isTwoShotAt).

#include "app/analysis/dual_face_paths.h"
#include "tests/support/test_environment.h"

#include <cmath>

using namespace cutloom;

using Times = std::vector<qint64>;
using Flags = std::vector<bool>;
using Shots = std::vector<TwoFaceShot>;
// QTest::addColumn and QFETCH pass values through QVariant, so each type used as a column is
// declared as a metatype, at global scope and before its first use.
Q_DECLARE_METATYPE(Times)
Q_DECLARE_METATYPE(Flags)
Q_DECLARE_METATYPE(Shots)
Q_DECLARE_METATYPE(cutloom::PanelAspects)
Q_DECLARE_METATYPE(cutloom::FaceTrack)

namespace {

// Because the step is odd, the midpoint of two neighbouring samples ends in .5, and the expected
// values drop that half: samples at 1332 and 1665 ms give 1498.
constexpr qint64 kStep = 333;

// Takes the centre and size and converts them to the top-left corner that FaceBox stores, all in
// fractions of the picture. The default score is high enough for a face to count towards a pair;
// noUsablePair_data passes 0.5 to get one that is not.
FaceBox face(double cx, double cy, double w, double h, double score = 0.9) {
    return FaceBox{cx - w / 2, cy - h / 2, w, h, score};
}

// A 16:9 track with a sample every 333 ms from 0.
FaceTrack track(const std::vector<std::vector<FaceBox>>& perSample) {
    FaceTrack t;
    t.width = 1920;
    t.height = 1080;
    t.fps = 3;
    for (std::size_t i = 0; i < perSample.size(); ++i) t.samples.push_back({qint64(i) * kStep, perSample[i]});
    // The end lies one step past the last sample, so 12 samples cover 0 to 3996 ms. plan() uses it
    // as the end of the range, and a two-shot that lasts to the final sample reaches it.
    t.endMs = qint64(perSample.size()) * kStep;
    return t;
}

// The same sample times as track() produces, for calling planTwoShots() without any faces.
Times every333(int count) {
    Times t;
    for (int i = 0; i < count; ++i) t.push_back(qint64(i) * kStep);
    return t;
}

// Flags of `count` samples, set from index `from` to `to` (inclusive).
Flags pairs(int count, int from, int to) {
    Flags f(std::size_t(count), false);
    // With `to` below `from` the loop sets nothing, which is how pairs(10, 0, -1) describes a take
    // without a pair.
    for (int i = from; i <= to; ++i) f[std::size_t(i)] = true;
    return f;
}

QString text(const Shots& shots) {
    QStringList parts;
    for (const TwoFaceShot& s : shots) parts << QStringLiteral("%1-%2").arg(s.startMs).arg(s.endMs);
    return parts.join(QLatin1Char(' '));
}

// 17 significant digits show a double exactly, so a failure near the 1e-12 tolerance of near()
// still prints a visible difference.
QString text(const FractionRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.left, 0, 'g', 17).arg(r.top, 0, 'g', 17).arg(r.right, 0, 'g', 17)
        .arg(r.bottom, 0, 'g', 17);
}

// An absolute tolerance, so edges expected at 0 are compared as strictly as the others.
bool near(const FractionRect& a, const FractionRect& b) {
    return std::abs(a.left - b.left) < 1e-12 && std::abs(a.top - b.top) < 1e-12 && std::abs(a.right - b.right) < 1e-12 &&
           std::abs(a.bottom - b.bottom) < 1e-12;
}

// The preprocessor splits arguments at commas inside braces, so a braced FractionRect must be
// wrapped in parentheses by the caller. `actual` is written twice in the expansion and should have
// no side effects.
#define CHECK_RECT(actual, expected) QVERIFY2(near(actual, expected), qPrintable(text(actual)))

QString text(const std::vector<CropKeyframe>& keys) {
    QStringList parts;
    for (const CropKeyframe& k : keys) parts << k.toString();
    return parts.join(QLatin1Char(' '));
}

// Plans the whole track, from 0 to its end, with the panel shapes of the given reel format. The
// result is empty when no two-shot remains.
std::optional<DualFaceCropPaths> plan(const FaceTrack& t, ReelAspect aspect = ReelAspect::portrait9x16,
                                      bool facePan = false) {
    FacePathTuning tuning;
    tuning.facePan = facePan;
    const PanelAspects panels = panelAspects(aspect);
    return planDualFacePaths(0, t.endMs, tuning, panels.upper, panels.lower, t);
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. The column names
// there must match the names in QFETCH.
class TestDualFacePaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panels_data();
    void panels();
    void median();
    void faceAreaOrder();
    void twoShots_data();
    void twoShots();
    void noUsablePair_data();
    void noUsablePair();
    void zoomAndHeight_data();
    void zoomAndHeight();
    void panelsPlanDifferentWidths();
    void leftAndRightByPosition();
    void centreJump_data();
    void centreJump();
    void positionAtTime();
    void cropRect();
    void twoShotAt();
};

void TestDualFacePaths::panels_data() {
    QTest::addColumn<PanelAspects>("panels");
    QTest::addColumn<PanelAspects>("expected");
    QTest::newRow("9 x 16") << panelAspects(9, 16) << PanelAspects{8, 8, 1.125, 1.125};
    // Half of 1350 is 675, which is odd: the upper panel goes down to the even 674 and the lower
    // one takes the remaining 676. Each aspect is the full width over that panel's own height.
    QTest::newRow("1080 x 1350") << panelAspects(1080, 1350) << PanelAspects{674, 676, 1080.0 / 674, 1080.0 / 676};
    QTest::newRow("odd half") << panelAspects(100, 30) << PanelAspects{14, 16, 100.0 / 14, 100.0 / 16};
    QTest::newRow("9:16 reel") << panelAspects(ReelAspect::portrait9x16) << PanelAspects{960, 960, 1.125, 1.125};
    QTest::newRow("4:5 reel") << panelAspects(ReelAspect::portrait4x5)
                              << PanelAspects{674, 676, 1080.0 / 674, 1080.0 / 676};
}

void TestDualFacePaths::panels() {
    QFETCH(PanelAspects, panels);
    QFETCH(PanelAspects, expected);
    QCOMPARE(panels.upperHeight, expected.upperHeight);
    QCOMPARE(panels.lowerHeight, expected.lowerHeight);
    QCOMPARE(panels.upper, expected.upper);
    QCOMPARE(panels.lower, expected.lower);
}

void TestDualFacePaths::median() {
    QCOMPARE(medianOf({0.3, 0.1, 0.2}), 0.2);
    QCOMPARE(medianOf({0.1, 0.4, 0.2, 0.3}), 0.3);  // the upper of the two middle values
    QCOMPARE(medianOf({0.7}), 0.7);
    QCOMPARE(medianOf({}), 0.0);
}

void TestDualFacePaths::faceAreaOrder() {
    std::vector<FaceBox> faces{face(0.1, 0.5, 0.1, 0.1), face(0.5, 0.5, 0.3, 0.3), face(0.8, 0.5, 0.2, 0.2),
                               face(0.9, 0.5, 0.1, 0.1)};
    std::stable_sort(faces.begin(), faces.end(), compareFaceAreaDescending);
    QCOMPARE(faces[0].w, 0.3);
    QCOMPARE(faces[1].w, 0.2);
    QCOMPARE(faces[2].centerX(), 0.1);
    QCOMPARE(faces[3].centerX(), 0.9);
    // Equal areas must compare as false in both directions, as a sort requires. That also lets
    // stable_sort keep the faces at 0.1 and 0.9 in their given order.
    QVERIFY(!compareFaceAreaDescending(faces[2], faces[3]));
}

void TestDualFacePaths::twoShots_data() {
    QTest::addColumn<Times>("times");
    QTest::addColumn<Flags>("hasPair");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("shots");
    QTest::newRow("always a pair") << every333(10) << pairs(10, 0, 9) << qint64(3330) << "0-3330";
    QTest::newRow("never a pair") << every333(10) << pairs(10, 0, -1) << qint64(3330) << "";
    // A run starts and ends midway between samples: 1332 and 1665 give 1498, 4662 and 4995 give
    // 4828.
    QTest::newRow("middle") << every333(20) << pairs(20, 5, 14) << qint64(6660) << "1498-4828";
    QTest::newRow("from the first sample") << every333(20) << pairs(20, 0, 9) << qint64(6660) << "0-3163";
    // A pair in the last sample extends the shot to the given duration, here 7000, and not to that
    // sample's own time of 6327.
    QTest::newRow("to the last sample") << every333(20) << pairs(20, 10, 19) << qint64(7000) << "3163-7000";
    // Two samples with a pair make a run of about 667 ms: flipped away.
    QTest::newRow("short pair run") << every333(20) << pairs(20, 8, 9) << qint64(6660) << "";
    // One sample without a pair inside a long two-shot is absorbed.
    Flags gap = pairs(20, 0, 19);
    gap[10] = false;
    QTest::newRow("short gap") << every333(20) << gap << qint64(6660) << "0-6660";
    // Two runs of equal length (666 ms): the earlier flips first and joins the shot before it.
    Flags twoShort = pairs(31, 0, 9);
    // The gap runs from 3163 to 3829 and the second pair run from 3829 to 4495. Flipping the gap
    // first joins both pair runs; flipping the pair run first would leave 0-3163.
    twoShort[12] = twoShort[13] = true;
    QTest::newRow("earliest of equals") << every333(31) << twoShort << qint64(10323) << "0-4495";
    // A run of exactly 1000 ms stays.
    QTest::newRow("1000 ms run") << Times{0, 1000, 2000, 3000, 4000} << Flags{false, false, true, false, false}
                                 << qint64(5000) << "1500-2500";
    QTest::newRow("no samples") << Times{} << Flags{} << qint64(1000) << "";
}

void TestDualFacePaths::twoShots() {
    QFETCH(Times, times);
    QFETCH(Flags, hasPair);
    QFETCH(qint64, duration);
    QFETCH(QString, shots);
    QCOMPARE(text(planTwoShots(times, hasPair, duration)), shots);
}

void TestDualFacePaths::noUsablePair_data() {
    QTest::addColumn<FaceTrack>("track");
    const FaceBox big = face(0.3, 0.4, 0.1, 0.2);
    QTest::newRow("one person") << track(std::vector<std::vector<FaceBox>>(12, {big}));
    // The second face has area 0.005 against 0.02. In zoomAndHeight a ratio of 0.4 still makes a
    // pair.
    QTest::newRow("second a quarter of the first")
        << track(std::vector<std::vector<FaceBox>>(12, {big, face(0.7, 0.4, 0.05, 0.1)}));
    QTest::newRow("second face too weak")
        << track(std::vector<std::vector<FaceBox>>(12, {big, face(0.7, 0.4, 0.1, 0.2, 0.5)}));
    QTest::newRow("second face too small")
        << track(std::vector<std::vector<FaceBox>>(12, {face(0.3, 0.4, 0.02, 0.04), face(0.7, 0.4, 0.02, 0.04)}));
    std::vector<std::vector<FaceBox>> brief(20, {big});
    // Samples 8 and 9 do hold a usable pair, but the run they form is under 1000 ms and gets
    // flipped away, which leaves no shot to plan.
    brief[8].push_back(face(0.7, 0.4, 0.1, 0.2));
    brief[9].push_back(face(0.7, 0.4, 0.1, 0.2));
    QTest::newRow("pair only 667 ms") << track(brief);
    QTest::newRow("no samples") << track({});
}

void TestDualFacePaths::noUsablePair() {
    // This local variable hides the helper track() for the rest of the function.
    QFETCH(FaceTrack, track);
    QVERIFY(!plan(track).has_value());
}

void TestDualFacePaths::zoomAndHeight_data() {
    QTest::addColumn<double>("faceHeight");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("y");
    // Face centres at 0.4 of the height.
    QTest::newRow("0.19") << 0.19 << 0.5 << 0.38;
    // The zoom is the face height over 0.38, kept within 0.4 to 1: 0.1 / 0.38 = 0.26 becomes 0.4.
    // The y value puts the face centre 0.42 of the way down the window, as a fraction of the free
    // height 1 - 0.4.
    QTest::newRow("0.1") << 0.1 << 0.4 << (0.4 - 0.42 * 0.4) / 0.6;
    // 0.5 / 0.38 is above 1, so the window takes the full height. No free height is left to divide
    // by, and y falls back to 0.5.
    QTest::newRow("0.5") << 0.5 << 1.0 << 0.5;
}

void TestDualFacePaths::zoomAndHeight() {
    QFETCH(double, faceHeight);
    QFETCH(double, zoom);
    QFETCH(double, y);
    // The right face is narrower but equally tall. Both zooms must agree, which shows that zoom
    // follows the height and not the area.
    const auto p = plan(track(std::vector<std::vector<FaceBox>>(
        12, {face(0.3, 0.4, 0.1, faceHeight), face(0.7, 0.4, 0.04, faceHeight)})));
    QVERIFY(p.has_value());
    QCOMPARE(text(p->shots), QStringLiteral("0-3996"));
    QCOMPARE(p->left.zoom, zoom);
    QVERIFY2(std::abs(p->left.y - y) < 1e-12, qPrintable(QString::number(p->left.y, 'g', 17)));
    QCOMPARE(p->right.zoom, zoom);
}

void TestDualFacePaths::panelsPlanDifferentWidths() {
    const FaceTrack t = track(std::vector<std::vector<FaceBox>>(12, {face(0.3, 0.4, 0.1, 0.19), face(0.7, 0.4, 0.1, 0.19)}));
    // 9:16: both panels 1.125 wide per unit of height, window 0.31640625 of the picture.
    const auto even = plan(t);
    QVERIFY(even.has_value());
    QCOMPARE(even->left.keys.size(), size_t(1));
    // x is a share of the free width: (0.3 - 0.31640625 / 2) / (1 - 0.31640625) = 0.20743.
    QVERIFY(std::abs(even->left.keys[0].x - 0.2074285714285714) < 1e-12);  // not rounded
    QCOMPARE(even->left.keys[0].tMs, 0);
    // 4:5: the upper panel (674 rows) gives a slightly wider window than the lower one (676).
    const auto uneven = plan(t, ReelAspect::portrait4x5);
    QVERIFY(uneven.has_value());
    QVERIFY(std::abs(uneven->left.keys[0].x - 0.13592167454422682) < 1e-12);
    // With equal panels this would mirror the left value, 1 - 0.13592 = 0.86408. The slightly
    // narrower window of the lower panel gives 0.86320 instead.
    QVERIFY(std::abs(uneven->right.keys[0].x - 0.863196776359973) < 1e-12);
}

void TestDualFacePaths::leftAndRightByPosition() {
    // The larger face is on the right: it still fills the lower panel.
    const auto p = plan(track(std::vector<std::vector<FaceBox>>(12, {face(0.8, 0.4, 0.1, 0.3), face(0.2, 0.4, 0.1, 0.19)})));
    QVERIFY(p.has_value());
    QVERIFY(p->left.keys[0].x < 0.5);
    QVERIFY(p->right.keys[0].x > 0.5);
    QCOMPARE(p->left.zoom, 0.5);
    // 0.3 / 0.38 is about 0.79, so each person's zoom comes from their own face height.
    QCOMPARE(p->right.zoom, std::clamp(0.3 / 0.38, 0.4, 1.0));
}

void TestDualFacePaths::centreJump_data() {
    QTest::addColumn<bool>("facePan");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<bool>("cut");
    QTest::newRow("face pan off") << false << false << true;
    QTest::newRow("face pan on") << true << false << false;
    QTest::newRow("face pan on, size jump") << true << true << true;
}

void TestDualFacePaths::centreJump() {
    QFETCH(bool, facePan);
    QFETCH(bool, grows);
    QFETCH(bool, cut);
    // The left person's centre jumps from 0.25 to 0.45 at 3330 ms.
    std::vector<std::vector<FaceBox>> samples(24);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool after = i >= 10;
        // Growing both sides by 1.5 gives 2.25 times the area. The right person's face is then
        // 0.44 of it, still enough for a pair.
        const double size = after && grows ? 1.5 : 1.0;
        samples[i] = {face(after ? 0.45 : 0.25, 0.4, 0.1 * size, 0.19 * size), face(0.75, 0.4, 0.1, 0.19)};
    }
    const auto p = plan(track(samples), ReelAspect::portrait9x16, facePan);
    QVERIFY(p.has_value());
    const FaceCropPath& left = p->left;
    const double before = left.keys.front().x;
    const double afterwards = left.keys.back().x;
    QVERIFY(afterwards - before > 0.2);
    bool hasCut = false;
    for (std::size_t k = 1; k < left.keys.size(); ++k) {
        // A cut is stored as two keys 1 ms apart, so interpolation between them is over at once. A
        // pan has no such pair of keys.
        if (left.keys[k].tMs - left.keys[k - 1].tMs == 1) {
            // Midway between the samples at 2997 and 3330 ms.
            QCOMPARE(left.keys[k - 1].tMs, 3162);
            // The window must hold still right up to the cut and stand at its final place right
            // after it, with no drift on either side.
            QCOMPARE(left.keys[k - 1].x, before);
            QCOMPARE(left.keys[k].x, afterwards);
            hasCut = true;
        }
    }
    QVERIFY2(hasCut == cut, qPrintable(text(left.keys)));
    if (!cut) {
        // Panning: one sample after the jump the window is part of the way there.
        const double mid = left.xAt(3330);
        QVERIFY2(mid > before + 0.05 && mid < afterwards - 0.05, qPrintable(text(left.keys)));
    }
    // The right person did not move: one key.
    QCOMPARE(p->right.keys.size(), size_t(1));
}

void TestDualFacePaths::positionAtTime() {
    const FaceCropPath path{0.5, 0.5, {{0, 0.2}, {1000, 0.6}, {3000, 0.6}}};
    QCOMPARE(path.xAt(-100), 0.2);
    QCOMPARE(path.xAt(0), 0.2);
    QCOMPARE(path.xAt(500), 0.4);
    QCOMPARE(path.xAt(2000), 0.6);
    QCOMPARE(path.xAt(9000), 0.6);
    // A path without keys stays in the middle.
    QCOMPARE(FaceCropPath{}.xAt(100), 0.5);
    const FaceCropPath later{0.5, 0.5, {{1000, 0.3}, {2000, 0.7}}};
    QCOMPARE(later.xAt(0), 0.3);
    // A quarter of the way from 0.3 to 0.7.
    QCOMPARE(later.xAt(1250), 0.4);
    // A hard cut: keys 1 ms apart and two keys at one time.
    const FaceCropPath cut{0.5, 0.5, {{0, 0.2}, {1000, 0.2}, {1000, 0.8}, {2000, 0.8}}};
    // At the shared time the first of the two keys counts; any later time, even half a millisecond
    // on, is read from the second.
    QCOMPARE(cut.xAt(1000), 0.2);
    QCOMPARE(cut.xAt(1000.5), 0.8);
}

void TestDualFacePaths::cropRect() {
    const FaceCropPath path{0.5, 0.5, {{0, 0.5}}};
    // The window is 0.5 * 1.125 / (16 / 9) = 0.31640625 wide and 0.5 high. x and y share out what
    // is left over: left is 0.5 * 0.68359375, top is 0.5 * 0.5.
    CHECK_RECT(path.cropRectAt(0, 1.125, 16.0 / 9.0), (FractionRect{0.341796875, 0.25, 0.658203125, 0.75}));
    const FaceCropPath edge{0.5, 0.38, {{0, 0.0}, {1000, 1.0}}};
    // x = 1 puts the window flush with the right edge, so the right side is exactly 1.0.
    CHECK_RECT(edge.cropRectAt(1000, 1.125, 16.0 / 9.0), (FractionRect{0.68359375, 0.19, 1.0, 0.69}));
    // Out-of-range values are clamped: a zoom above 1 is the full height, positions stay in 0..1.
    const FaceCropPath wild{1.5, -2, {{0, 1.7}}};
    CHECK_RECT(wild.cropRectAt(0, 1.125, 16.0 / 9.0), (FractionRect{0.3671875, 0, 1, 1}));
    // A window wider than the source is the whole width.
    CHECK_RECT((FaceCropPath{1, 0.5, {{0, 0.3}}}.cropRectAt(0, 3.0, 16.0 / 9.0)), (FractionRect{0, 0, 1, 1}));
}

void TestDualFacePaths::twoShotAt() {
    DualFaceCropPaths p;
    p.shots = {{1000, 5000}, {7000, 8000}};
    QVERIFY(!p.isTwoShotAt(999));
    QVERIFY(p.isTwoShotAt(1000));
    QVERIFY(p.isTwoShotAt(4999));
    // A shot includes its start but not its end.
    QVERIFY(!p.isTwoShotAt(5000));
    QVERIFY(p.isTwoShotAt(7500));
    QVERIFY(!p.isTwoShotAt(8000));
    QVERIFY(!DualFaceCropPaths{}.isTwoShotAt(0));
}

CUTLOOM_TEST_MAIN(TestDualFacePaths)
#include "tst_dual_face_paths.moc"
