// Colour-grade mathematics: the grade on one triple (wheels, curves, HSL ranges, match), the colour
// conversions, the match's lightness map and the per-clip treatment.

#include "app/render/grade_math.h"
#include "app/render/tone_curve.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Feeds known colours through the grade, the Lab and HSL conversions, the lightness map and a
// clip's matrix, curve and table stages, and compares the results with expected numbers. The
// table-driven tests come in pairs: a _data slot fills typed columns, and the slot of the same
// name runs once per row and fetches them by column name. These declarations let the three types
// travel through those columns. Small builders make grades that differ from the default in one
// respect, while near() and text() do the comparison and the failure message. The tests share no
// changing state, so they can run in any order.
Q_DECLARE_METATYPE(cutloom::Rgb)
Q_DECLARE_METATYPE(cutloom::ColorGrade)
Q_DECLARE_METATYPE(cutloom::SourceAdjustments)

namespace {

// The first two numbers are the puck position; leaving them at 0 keeps the wheel free of tint, so
// a row sees the master value alone.
GradeWheel master(double m) { return {0, 0, m}; }

// Lays the nine lightness quantiles on an even ladder from q0 to q0 + 8 * step. With 5 and 11, as
// in kNeutralStats, they run 5, 16, ... 93. Mean and spread are in L, a*, b* order.
ColorStats stats(std::array<double, 3> mean, std::array<double, 3> spread, double q0, double step) {
    ColorStats s{mean, spread, {}};
    for (int i = 0; i < 9; ++i) s.quantiles[size_t(i)] = q0 + step * i;
    return s;
}

GradeMatch match(ColorStats source, ColorStats target, double strength) {
    return {QStringLiteral("ref.png"), source, target, strength};
}

// The rest of the grade stays at its defaults, which the "neutral" row shows to change nothing, so
// a difference in the result comes from the match.
ColorGrade withMatch(GradeMatch m) {
    ColorGrade g;
    g.match = std::move(m);
    return g;
}

ColorGrade withHsl(GradeHsl hsl) {
    ColorGrade g;
    g.hsl = std::move(hsl);
    return g;
}

// Six decimals are printed, while some rows compare to 1e-9 or 1e-12, so a very small miss can
// show two equal triples in the message.
QString text(const Rgb& c) { return QStringLiteral("(%1, %2, %3)").arg(c[0], 0, 'f', 6).arg(c[1], 0, 'f', 6).arg(c[2], 0, 'f', 6); }

// Compares channel by channel with an inclusive limit. It also takes Lab and HSL triples, where a
// hue of 359.9 counts as far from 0.1 because nothing wraps.
bool near(const Rgb& a, const Rgb& b, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        // The negated <= matters: a NaN makes the comparison false and so fails the test, whereas
        // a plain > would let it through.
        if (!(std::abs(a[size_t(i)] - b[size_t(i)]) <= tolerance)) return false;
    }
    return true;
}

// A match of identical statistics maps every colour to itself; shifting the reference's a* mean by
// 10 moves a grey toward red.
const ColorStats kNeutralStats = stats({50, 0, 0}, {20, 10, 10}, 5, 11);

}  // namespace

class TestGradeMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grade_data();
    void grade();
    void matchMovesChroma();
    void lightnessMap_data();
    void lightnessMap();
    void conversions_data();
    void conversions();
    void labRoundTrip();
    void toneCurve();
    void adjustmentMatrixIdentity();
    void clipTreatment_data();
    void clipTreatment();
    void pixelBytes();
};

// One ColorGrade is reused between rows. Streaming it into a row stores a copy, so later changes
// leave earlier rows alone, but it must be reset with g = {} before a different control is tested.
void TestGradeMath::grade_data() {
    QTest::addColumn<ColorGrade>("grade");
    QTest::addColumn<Rgb>("input");
    QTest::addColumn<Rgb>("expected");
    QTest::addColumn<double>("tolerance");

    const double exact = 1e-12;
    ColorGrade g;
    QTest::newRow("neutral") << g << Rgb{0.25, 0.5, 0.75} << Rgb{0.25, 0.5, 0.75} << exact;
    QTest::newRow("neutral clamps outside 0..1") << g << Rgb{-0.2, 0.5, 1.3} << Rgb{0, 0.5, 1} << exact;

    g = {};
    g.lift = master(0.1);
    QTest::newRow("lift 0.1 on black") << g << Rgb{0, 0, 0} << Rgb{0.1, 0.1, 0.1} << 1e-12;
    // Together with the row before, this pins both ends of the lift: black rises by the full 0.1
    // and white doesn't move.
    QTest::newRow("lift leaves white") << g << Rgb{1, 1, 1} << Rgb{1, 1, 1} << exact;
    g = {};
    g.gain = master(0.1);
    // 1 * 1.1 would be 1.1 and is cut to 1; the mid grey below shows the unclamped factor, 0.5 *
    // 1.1 = 0.55.
    QTest::newRow("gain 0.1 on white is clamped") << g << Rgb{1, 1, 1} << Rgb{1, 1, 1} << exact;
    QTest::newRow("gain 0.1 on mid grey") << g << Rgb{0.5, 0.5, 0.5} << Rgb{0.55, 0.55, 0.55} << 1e-12;
    g = {};
    // The two gamma rows agree with an exponent of 2 to the power of -gamma: 0.25 ^ 0.5 = 0.5 for
    // +1, and 0.5 ^ 2 = 0.25 for -1.
    g.gamma = master(1);
    QTest::newRow("gamma 1 turns 0.25 into 0.5") << g << Rgb{0.25, 0.25, 0.25} << Rgb{0.5, 0.5, 0.5} << 1e-12;
    g.gamma = master(-1);
    QTest::newRow("gamma -1 darkens") << g << Rgb{0.5, 0.5, 0.5} << Rgb{0.25, 0.25, 0.25} << 1e-12;
    g = {};
    g.lift = {0, 0.5, 0};  // puck up: toward red
    // Black cannot show a channel being lowered, since results stop at 0; only the rise in red is
    // visible here.
    QTest::newRow("lift puck up warms black") << g << Rgb{0, 0, 0} << Rgb{0.2103, 0, 0} << 1e-12;
    g = {};
    g.gain = {0.5, 0, 0};  // puck right: toward blue
    // White is the opposite case: a raised blue has no room above 1, so the tint shows only as
    // green falling by 0.0516.
    QTest::newRow("gain puck right on white") << g << Rgb{1, 1, 1} << Rgb{1, 0.9484, 1} << 1e-12;

    g = {};
    // One inner point is enough because the ends (0, 0) and (1, 1) are added. The green 0 and blue
    // 1 of the input check that those ends stay put.
    g.curves = {{CurveChannel::master, {{0.5, 0.75}}}};
    QTest::newRow("master curve through (0.5, 0.75)") << g << Rgb{0.5, 0, 1} << Rgb{0.75, 0, 1} << 1e-12;
    // Points given at x = 0 and x = 1 take the place of the added ends, which makes a full
    // inversion possible. Blue is 0.8 in the input, so a curve leaking into it would give 0.2.
    g.curves = {{CurveChannel::red, {{0, 1}, {1, 0}}}};
    QTest::newRow("red curve inverts red only") << g << Rgb{0.2, 0.5, 0.8} << Rgb{0.8, 0.5, 0.8} << 1e-12;
    g.curves = {{CurveChannel::master, {}}, {CurveChannel::blue, {}}};
    QTest::newRow("empty curves are skipped") << g << Rgb{0.2, 0.5, 0.8} << Rgb{0.2, 0.5, 0.8} << exact;
    // Master lifts 0.5 to 0.75, then the green curve inverts it to 0.25 (the other order gives 0.75).
    g.curves = {{CurveChannel::green, {{0, 1}, {1, 0}}}, {CurveChannel::master, {{0.5, 0.75}}}};
    QTest::newRow("channel curve after master") << g << Rgb{0.5, 0.5, 0.5} << Rgb{0.75, 0.25, 0.75} << 1e-12;

    QTest::newRow("red +30 hue turns red to orange")
        << withHsl({{HueRange::red, {30, 0, 0}}}) << Rgb{1, 0, 0} << Rgb{1, 0.5, 0} << 1e-9;
    QTest::newRow("red -1 saturation greys red")
        << withHsl({{HueRange::red, {0, -1, 0}}}) << Rgb{1, 0, 0} << Rgb{0.5, 0.5, 0.5} << 1e-9;
    QTest::newRow("red lightness +1 raises l by 0.25")
        << withHsl({{HueRange::red, {0, 0, 1}}}) << Rgb{1, 0, 0} << Rgb{1, 0.5, 0.5} << 1e-9;
    // A grey has no hue of its own and rgbToHsl() reports 0, the centre of red. The range weight
    // must therefore drop to 0 with the saturation, or the red entry would shift and brighten
    // greys.
    QTest::newRow("grey keeps its value")
        << withHsl({{HueRange::red, {30, 1, 1}}, {HueRange::green, {-30, 1, 1}}, {HueRange::blue, {30, -1, -1}}})
        << Rgb{0.4, 0.4, 0.4} << Rgb{0.4, 0.4, 0.4} << exact;
    // (1, 0.75, 0) has hue 60 * 0.75 = 45. The red range has faded out there, so even a full
    // lightness change does nothing.
    QTest::newRow("hue 45 from the centre is untouched")
        << withHsl({{HueRange::red, {0, 0, 1}}}) << Rgb{1, 0.75, 0} << Rgb{1, 0.75, 0} << 1e-9;
    // Hue 345: 15 degrees from red (weight 0.75), 30 from magenta (weight 0.25): hue +10*0.75 - 20*0.25.
    QTest::newRow("two neighbouring ranges both act")
        << withHsl({{HueRange::red, {10, 0, 0}}, {HueRange::magenta, {-20, 0, 0}}}) << hslToRgb({345, 1, 0.5})
        << hslToRgb({347.5, 1, 0.5}) << 1e-9;
    // Saturation 0.05: weight 0.5 (smoothstep of 0.5), so +30 turns into +15.
    QTest::newRow("nearly grey pixels get a partial shift")
        << withHsl({{HueRange::red, {30, 0, 0}}}) << hslToRgb({0, 0.05, 0.5}) << hslToRgb({15, 0.05, 0.5}) << 1e-9;

    // The target differs from the source in chroma and in lightness quantiles, so a match that
    // still ran at strength 0 would be noticed. The exact tolerance also rules out a detour
    // through Lab, with its rounding.
    const GradeMatch toward = match(kNeutralStats, stats({50, 30, -30}, {20, 10, 10}, 25, 8), 0);
    QTest::newRow("match of strength 0 is skipped") << withMatch(toward) << Rgb{0.3, 0.6, 0.2} << Rgb{0.3, 0.6, 0.2} << exact;
    // This match does run, so the colour goes to Lab and back; that costs a little precision,
    // hence 2e-5 in place of the exact tolerance.
    QTest::newRow("match to the same statistics keeps colours")
        << withMatch(match(kNeutralStats, kNeutralStats, 1)) << Rgb{0.3, 0.6, 0.2} << Rgb{0.3, 0.6, 0.2} << 2e-5;
}

void TestGradeMath::grade() {
    QFETCH(ColorGrade, grade);
    QFETCH(Rgb, input);
    QFETCH(Rgb, expected);
    QFETCH(double, tolerance);
    const Rgb got = applyToRgb(grade, input);
    QVERIFY2(near(got, expected, tolerance), qPrintable(text(got) + " vs " + text(expected)));
}

// Passes a GradeMatch straight to applyToRgb(), without a ColorGrade around it, and measures the
// result in Lab, where the mean shift and the spread scale can be read off directly.
void TestGradeMath::matchMovesChroma() {
    // The reference's a* mean is 10 above the source's: a grey pixel takes a* 10 at full strength,
    // 5 at half strength; a strength above 1 acts as 1.
    const ColorStats redder = stats({50, 10, 0}, {20, 10, 10}, 5, 11);
    const Rgb grey{0.5, 0.5, 0.5};
    const Lab before = srgbToLab(grey);
    const Lab full = srgbToLab(applyToRgb(match(kNeutralStats, redder, 1), grey));
    const Lab half = srgbToLab(applyToRgb(match(kNeutralStats, redder, 0.5), grey));
    const Lab over = srgbToLab(applyToRgb(match(kNeutralStats, redder, 3), grey));
    QVERIFY2(std::abs(full[1] - 10) < 0.3, qPrintable(QString::number(full[1])));
    QVERIFY2(std::abs(half[1] - 5) < 0.3, qPrintable(QString::number(half[1])));
    QVERIFY(std::abs(full[0] - before[0]) < 0.3);  // quantiles equal: lightness stays
    // Far tighter than the 0.3 used above: a strength of 3 must be cut to 1 before it is used,
    // giving the same calculation and not merely a similar colour.
    QVERIFY(near(over, full, 1e-9));

    // Spread scaling: a pixel at a* = 4 of a source spread 2 and a reference spread 4 goes to 8;
    // with a source spread under 0.001 only the mean moves, so it stays at 4.
    const Rgb tinted = labToSrgb({50, 4, 0});
    // The a* is measured again after the trip through sRGB and serves as the base of the
    // expectations below, so the loss in building the pixel doesn't count against the match.
    const double a = srgbToLab(tinted)[1];
    // The scale is 4 / 2 = 2 around a mean of 0, so a* goes from 4 to 8. Lightness and b* have
    // equal statistics on both sides and stay out of it.
    const Lab scaled = srgbToLab(applyToRgb(match(stats({50, 0, 0}, {20, 2, 10}, 5, 11), stats({50, 0, 0}, {20, 4, 10}, 5, 11), 1), tinted));
    // The plain ratio would be 6 / 0.0005 = 12000. Even cut to the 2.5 limit it would give about
    // 10, so a result near 4 shows that the scale was left out altogether.
    const Lab flat = srgbToLab(applyToRgb(match(stats({50, 0, 0}, {20, 0.0005, 10}, 5, 11), stats({50, 0, 0}, {20, 6, 10}, 5, 11), 1), tinted));
    QVERIFY2(std::abs(scaled[1] - 2 * a) < 0.4, qPrintable(QString::number(scaled[1])));
    QVERIFY2(std::abs(flat[1] - a) < 0.3, qPrintable(QString::number(flat[1])));
    // The clamp of the scale: a reference spread 100 times the source's scales by 2.5 only.
    const Lab clamped = srgbToLab(applyToRgb(match(stats({50, 0, 0}, {20, 1, 10}, 5, 11), stats({50, 0, 0}, {20, 100, 10}, 5, 11), 1), tinted));
    // With a* near 4 the limit gives about 10; the unlimited ratio of 100 would ask for 400.
    QVERIFY2(std::abs(clamped[1] - 2.5 * a) < 0.4, qPrintable(QString::number(clamped[1])));
}

void TestGradeMath::lightnessMap_data() {
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("expected");
    // Source quantiles 10, 20, ... 90; reference 15, 27, 39, ... 111 (step 12).
    QTest::newRow("below the lowest: shifted by the lowest difference") << 4.0 << 9.0;
    // On a quantile the map gives the matching reference quantile: 10 goes to 15 here, and the
    // fifth one, 50, goes to 15 + 4 * 12 = 63 below.
    QTest::newRow("at the lowest") << 10.0 << 15.0;
    // 25 lies halfway between 20 and 30, so it lands halfway between their partners 27 and 39, at
    // 33.
    QTest::newRow("between the second and third") << 25.0 << 33.0;
    QTest::newRow("on an inner quantile") << 50.0 << 63.0;
    // The highest pair differs by 111 - 90 = 21, so 95 would become 116 and is cut to 100.
    QTest::newRow("above the highest: shifted, clamped to 100") << 95.0 << 100.0;
}

// Mean and spread are left at zero in these statistics, so the expected values rest on the
// quantiles alone. The second check doesn't depend on the row: 3 is below the lowest source
// quantile and moves by 2 - 10 = -8, to -5, which is cut to 0.
void TestGradeMath::lightnessMap() {
    QFETCH(double, lightness);
    QFETCH(double, expected);
    const GradeMatch m = match(stats({}, {}, 10, 10), stats({}, {}, 15, 12), 1);
    QCOMPARE(mapLightness(m, lightness), expected);
    // Shifted below 0 stays at 0.
    QCOMPARE(mapLightness(match(stats({}, {}, 10, 10), stats({}, {}, 2, 10), 1), 3.0), 0.0);
}

// The lab and hsl columns are declared as Rgb because the three kinds of triple can be compared
// through the same near(). Hue is in degrees, saturation and lightness in 0..1; greys are expected
// with hue 0 and saturation 0.
void TestGradeMath::conversions_data() {
    QTest::addColumn<Rgb>("rgb");
    QTest::addColumn<Rgb>("lab");
    QTest::addColumn<Rgb>("hsl");
    QTest::newRow("white") << Rgb{1, 1, 1} << Rgb{100, 0, 0} << Rgb{0, 0, 1};
    QTest::newRow("black") << Rgb{0, 0, 0} << Rgb{0, 0, 0} << Rgb{0, 0, 0};
    QTest::newRow("red") << Rgb{1, 0, 0} << Rgb{53.2408, 80.0925, 67.2032} << Rgb{0, 1, 0.5};
    QTest::newRow("green") << Rgb{0, 1, 0} << Rgb{87.7347, -86.1827, 83.1793} << Rgb{120, 1, 0.5};
    QTest::newRow("blue") << Rgb{0, 0, 1} << Rgb{32.2970, 79.1875, -107.8602} << Rgb{240, 1, 0.5};
    QTest::newRow("mid grey") << Rgb{0.5, 0.5, 0.5} << Rgb{53.3890, 0, 0} << Rgb{0, 0, 0.5};
    // Red is the largest channel and blue exceeds green, so the raw hue is 60 * (0.2 - 0.6) / 0.6
    // = -40 and has to wrap to 320.
    QTest::newRow("magenta-ish") << Rgb{0.8, 0.2, 0.6} << Rgb{48.8943, 67.5262, -20.8544} << Rgb{320, 0.6, 0.5};
    // 0.02 is under the sRGB threshold of 0.04045, so it is divided by 12.92 instead of going
    // through the power curve.
    QTest::newRow("dark shadow (linear segment)") << Rgb{0.02, 0.02, 0.02} << Rgb{1.3983, 0, 0} << Rgb{0, 0, 0.02};
}

void TestGradeMath::conversions() {
    QFETCH(Rgb, rgb);
    QFETCH(Rgb, lab);
    QFETCH(Rgb, hsl);
    const Lab gotLab = srgbToLab(rgb);
    QVERIFY2(near(gotLab, lab, 2e-3), qPrintable(text(gotLab)));
    const Hsl gotHsl = rgbToHsl(rgb);
    QVERIFY2(near(gotHsl, hsl, 1e-9), qPrintable(text(gotHsl)));
    // Converts back the computed Lab, not the table's value, so the four decimals of the table
    // don't limit this check. HSL below is simple arithmetic and can hold 1e-9.
    QVERIFY2(near(labToSrgb(gotLab), rgb, 1e-5), qPrintable(text(labToSrgb(gotLab))));
    QVERIFY2(near(hslToRgb(gotHsl), rgb, 1e-9), qPrintable(text(hslToRgb(gotHsl))));
}

void TestGradeMath::labRoundTrip() {
    // Every in-gamut colour of a coarse lattice survives Lab and HSL round trips.
    for (int r = 0; r <= 10; ++r)
        for (int g = 0; g <= 10; ++g)
            for (int b = 0; b <= 10; ++b) {
                const Rgb c{r / 10.0, g / 10.0, b / 10.0};
                // The message names the input colour, which is what is needed to repeat a failing
                // one of the 11 * 11 * 11 cases.
                QVERIFY2(near(labToSrgb(srgbToLab(c)), c, 1e-5), qPrintable(text(c)));
                QVERIFY2(near(hslToRgb(rgbToHsl(c)), c, 1e-9), qPrintable(text(c)));
            }
    // Out-of-gamut Lab is clamped into 0..1.
    const Rgb wild = labToSrgb({50, 200, -200});
    // Written as the range to be inside, so a NaN fails as well.
    for (double v : wild) QVERIFY(v >= 0 && v <= 1);
}

void TestGradeMath::toneCurve() {
    // No points inside: the added ends make the identity.
    for (double x : {0.0, 0.1, 0.37, 0.5, 1.0}) QCOMPARE(evaluateToneCurve({{0, 0}, {1, 1}}, x), x);
    // Passes through its points, never overshoots between steep ones, stays monotone.
    const std::vector<CurvePoint> s{{0.25, 0.1}, {0.5, 0.9}, {0.75, 0.95}};
    QCOMPARE(evaluateToneCurve(s, 0.25), 0.1);
    QCOMPARE(evaluateToneCurve(s, 0.5), 0.9);
    double previous = 0;
    for (int i = 0; i <= 200; ++i) {
        const double y = evaluateToneCurve(s, i / 200.0);
        // The small slack below allows rounding between neighbouring samples; the upper bound has
        // none. The message gives the index, so the failing x is i / 200.
        QVERIFY2(y >= previous - 1e-12 && y <= 1, qPrintable(QString::number(i)));
        previous = y;
    }
    // Flat stretch stays flat (zero slope segment zeroes both tangents).
    const std::vector<CurvePoint> flat{{0.2, 0.4}, {0.6, 0.4}};
    // The neighbouring stretches rise with slopes 2 and 1.5 once the ends are added. Tangents
    // taken from them would make the curve bulge between 0.2 and 0.6.
    QCOMPARE(evaluateToneCurve(flat, 0.3), 0.4);
    QCOMPARE(evaluateToneCurve(flat, 0.5), 0.4);
    // Before the first and after the last working point: their y.
    QCOMPARE(evaluateToneCurve({{0.0, 0.3}, {1.0, 0.6}}, -1), 0.3);
    QCOMPARE(evaluateToneCurve({{0.0, 0.3}, {1.0, 0.6}}, 2), 0.6);
}

void TestGradeMath::adjustmentMatrixIdentity() {
    const ColorMatrix m = adjustmentColorMatrix(SourceAdjustments{});
    // Four rows of five numbers, one row per output channel, with the constant offset last; that
    // puts the ones at indices 0, 6, 12 and 18.
    const ColorMatrix identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (size_t i = 0; i < m.size(); ++i) QVERIFY2(std::abs(m[i] - identity[i]) < 1e-15, qPrintable(QString::number(i)));
}

// useMatrix and invertingLut switch those stages on separately. Rows with shadows or highlights
// leave the matrix off, so the expected value comes from the curve alone.
void TestGradeMath::clipTreatment_data() {
    QTest::addColumn<SourceAdjustments>("adjustments");
    QTest::addColumn<bool>("useMatrix");
    QTest::addColumn<bool>("invertingLut");
    QTest::addColumn<Rgb>("input");
    QTest::addColumn<Rgb>("expected");
    // Contrast turns around byte value 128, about 0.50196, and not around 0.5. Contrast 2
    // therefore gives 2 * x - g128: 0.3 becomes about 0.098, and 0.9 would become 1.298 and is cut
    // to 1.
    const double g128 = 128.0 / 255;
    SourceAdjustments a;
    QTest::newRow("nothing") << a << false << false << Rgb{0.2, 0.4, 0.6} << Rgb{0.2, 0.4, 0.6};
    QTest::newRow("default matrix") << a << true << false << Rgb{0.2, 0.4, 0.6} << Rgb{0.2, 0.4, 0.6};
    a.contrast = 2;
    QTest::newRow("contrast keeps grey 128") << a << true << false << Rgb{g128, g128, g128} << Rgb{g128, g128, g128};
    QTest::newRow("contrast 2 stretches grey") << a << true << false << Rgb{0.3, 0.3, 0.3}
                                               << Rgb{0.6 - g128, 0.6 - g128, 0.6 - g128};
    QTest::newRow("contrast 2 clamps") << a << true << false << Rgb{0.9, 0.9, 0.9} << Rgb{1, 1, 1};
    a = {};
    a.saturation = 0;
    // Rec. 601 luma of (1, 0, 0) is 0.299.
    QTest::newRow("saturation 0 makes grey") << a << true << false << Rgb{1, 0, 0} << Rgb{0.299, 0.299, 0.299};
    a = {};
    a.temperature = 1;
    // Red is multiplied by 1.12 and blue by 0.88, green stays: 0.5 becomes 0.56 and 0.44.
    QTest::newRow("temperature 1 warms by 12 %") << a << true << false << Rgb{0.5, 0.5, 0.5} << Rgb{0.56, 0.5, 0.44};
    a = {};
    a.brightness = 0.1;
    QTest::newRow("brightness adds") << a << true << false << Rgb{0.2, 0.5, 0.95} << Rgb{0.3, 0.6, 1};
    a = {};
    a.filter = FilterPreset::mono;
    // The luma 0.299 also gets a contrast of 1.1 around g128, giving about 0.279.
    QTest::newRow("mono preset has no colour") << a << true << false << Rgb{1, 0, 0}
                                               << Rgb{1.1 * 0.299 - 0.1 * g128, 1.1 * 0.299 - 0.1 * g128, 1.1 * 0.299 - 0.1 * g128};
    a = {};
    a.shadows = 1;
    // The expected number fits x + shadows * x * (1 - x)^3, where 0.75^3 = 0.421875. Both 0 and 1
    // are fixed points, as the other two channels check.
    QTest::newRow("shadows 1 lifts 0.25") << a << false << false << Rgb{0.25, 0, 1} << Rgb{0.25 + 0.25 * 0.421875, 0, 1};
    a = {};
    a.highlights = 1;
    QTest::newRow("highlights 1 lifts 0.75") << a << false << false << Rgb{0.75, 0, 1} << Rgb{0.75 + 0.421875 * 0.25, 0, 1};
    a.highlights = -1;
    // The highlight term mirrors this as x^3 * (1 - x): at 0.5 it is 0.125 * 0.5 = 0.0625, so mid
    // grey moves less than 0.75 does.
    QTest::newRow("highlights -1 lowers 0.75") << a << false << false << Rgb{0.75, 0.5, 1} << Rgb{0.75 - 0.421875 * 0.25, 0.5 - 0.0625, 1};
    // Order: matrix, curve, LUT. Brightness 0.1 on black gives 0.1, the LUT inverts it to 0.9 (the
    // other order would give 1, then 0 or 1).
    a = {};
    a.brightness = 0.1;
    QTest::newRow("matrix before LUT") << a << true << true << Rgb{0, 0, 0} << Rgb{0.9, 0.9, 0.9};
    a = {};
    a.shadows = 1;
    // The shadows lift 0.25 to about 0.355 and the table turns that into 0.645. Inverting first
    // would give 0.75 and then about 0.762.
    QTest::newRow("curve before LUT") << a << false << true << Rgb{0.25, 0.25, 0.25}
                                      << Rgb{0.75 - 0.25 * 0.421875, 0.75 - 0.25 * 0.421875, 0.75 - 0.25 * 0.421875};
}

void TestGradeMath::clipTreatment() {
    QFETCH(SourceAdjustments, adjustments);
    QFETCH(bool, useMatrix);
    QFETCH(bool, invertingLut);
    QFETCH(Rgb, input);
    QFETCH(Rgb, expected);
    std::optional<CubeLut> lut;
    // Eight corner colours with red varying fastest: black maps to white, then pure red to cyan,
    // and so on. Since 1 - x is linear, two steps per axis are enough for interpolation to hit it
    // between the corners.
    if (invertingLut) lut = CubeLut{2, {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}};
    std::optional<ColorMatrix> matrix;
    if (useMatrix) matrix = adjustmentColorMatrix(adjustments);
    // Shadows and highlights are handed over beside the matrix because they form a curve that a
    // matrix can't express. The call returns a function, which is then applied to the one input.
    const Rgb got = clipColorTreatment(matrix, adjustments.shadows, adjustments.highlights, lut)(input);
    QVERIFY2(near(got, expected, 1e-6), qPrintable(text(got) + " vs " + text(expected)));
}

void TestGradeMath::pixelBytes() {
    // Seven bytes: two whole pixels, the last byte dropped; values rounded and clamped.
    const QByteArray in("\x00\x80\xff\x10\x20\x30\x07", 7);
    // With a function that changes nothing, the trip from byte to 0..1 and back must give the same
    // bytes.
    const QByteArray same = mapRgbPixels(in, [](const Rgb& c) { return c; });
    QCOMPARE(same, in.left(6));
    const QByteArray doubled = mapRgbPixels(in, [](const Rgb& c) { return Rgb{c[0] * 2, c[1] * 2, c[2] * 2}; });
    // 0x80 doubled is 256 and is cut to 255. The length is passed explicitly because the data
    // starts with a zero byte, where a plain C string would end.
    QCOMPARE(doubled, QByteArray("\x00\xff\xff\x20\x40\x60", 6));
    const QByteArray scaled = mapRgbPixels(QByteArray("\x01\x03\xfe", 3), [](const Rgb& c) { return Rgb{c[0] * 0.6, c[1] * 0.6, -c[2]}; });
    QCOMPARE(scaled, QByteArray("\x01\x02\x00", 3));  // 0.6 and 1.8 round to 1 and 2; negatives clamp to 0
}

CUTLOOM_TEST_MAIN(TestGradeMath)
#include "tst_grade_math.moc"
