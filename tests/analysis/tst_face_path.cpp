// The single-face crop path: window width, following with the dead zone, switching to a larger
// face (cut back-dated or pan), the cut back to another face when the followed one vanishes,
// size cuts, the drift back to the centre, and the thinning of keyframes.

#include "app/analysis/face_path.h"
#include "tests/support/test_environment.h"

#include <cmath>

using namespace cutloom;

using Keys = std::vector<CropKeyframe>;
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(cutloom::FaceTrack)

namespace {

constexpr double kReel = 9.0 / 16.0;
constexpr qint64 kStep = 333;

// A face box of the given centre and size.
FaceBox face(double cx, double cy, double w, double h, double score = 0.9) {
    return FaceBox{cx - w / 2, cy - h / 2, w, h, score};
}

// A 16:9 track with one sample every 333 ms from `firstMs`, holding the given faces.
FaceTrack track(const std::vector<std::vector<FaceBox>>& perSample, qint64 firstMs = 0) {
    FaceTrack t;
    t.width = 1920;
    t.height = 1080;
    t.fps = 3;
    t.startMs = 0;
    for (std::size_t i = 0; i < perSample.size(); ++i) t.samples.push_back({firstMs + qint64(i) * kStep, perSample[i]});
    t.endMs = t.samples.empty() ? 0 : t.samples.back().tMs;
    return t;
}

std::vector<CropKeyframe> path(const FaceTrack& t, qint64 endMs, bool facePan = false) {
    FacePathTuning tuning;
    tuning.facePan = facePan;
    return buildFacePath(tuning, 0, endMs, t, kReel);
}

QString text(const Keys& keys) {
    QStringList parts;
    for (const CropKeyframe& k : keys) parts << k.toString();
    return parts.join(QStringLiteral(" "));
}

double at(const Keys& keys, double t) { return FaceCropPath{1, 0.5, keys}.xAt(t); }

const FaceBox kLeft = face(0.3, 0.5, 0.1, 0.2);  // position 0.2074 in a 9:16 window over 16:9

}  // namespace

class TestFacePath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowWidth();
    void singleKeyPaths_data();
    void singleKeyPaths();
    void stillFaceKeepsItsPosition();
    void followsFromTheCentreAndClosesTheEnds();
    void switchToLargerFace_data();
    void switchToLargerFace();
    void panToLargerFace();
    void vanishedFaceCutIsBackDated_data();
    void vanishedFaceCutIsBackDated();
    void sizeJumpCuts_data();
    void sizeJumpCuts();
    void holdsThenDriftsBackToCentre();
    void steadyPanIsNotStairStepped_data();
    void steadyPanIsNotStairStepped();
    void applyCropSwitch_data();
    void applyCropSwitch();
    void nearestAndLarger();
    void thinsLongPathsWithGrowingTolerance();
    void equalKeyTimes_data();
    void equalKeyTimes();
    void marksTheFarthestKeys();
};

void TestFacePath::windowWidth() {
    QCOMPARE(cropWidthFraction(16.0 / 9.0, kReel), 0.31640625);
    QCOMPARE(cropWidthFraction(9.0 / 16.0, kReel), 1.0);
    QCOMPARE(cropWidthFraction(0.5, kReel), 1.0);
}

void TestFacePath::singleKeyPaths_data() {
    QTest::addColumn<FaceTrack>("track");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    FaceTrack portrait = track({{kLeft}, {kLeft}});
    portrait.width = 1080;
    portrait.height = 1920;
    QTest::newRow("9:16 source") << portrait << qint64(0) << qint64(1000);
    FaceTrack narrower = portrait;
    narrower.width = 720;
    QTest::newRow("narrower source") << narrower << qint64(0) << qint64(1000);
    QTest::newRow("no sample in range") << track({{kLeft}, {kLeft}}) << qint64(5000) << qint64(8000);
    QTest::newRow("no face at all") << track({{}, {}, {}}) << qint64(0) << qint64(1000);
}

void TestFacePath::singleKeyPaths() {
    QFETCH(FaceTrack, track);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QCOMPARE(text(buildFacePath(FacePathTuning{}, startMs, endMs, track, kReel)), QStringLiteral("CropKeyframe(0, 0.500)"));
}

void TestFacePath::stillFaceKeepsItsPosition() {
    const Keys keys = path(track(std::vector<std::vector<FaceBox>>(10, {face(0.7, 0.4, 0.1, 0.2)})), 4000);
    QCOMPARE(keys.size(), size_t(1));
    QCOMPARE(keys[0].tMs, 0);
    QCOMPARE(keys[0].x, 0.7926);
}

void TestFacePath::followsFromTheCentreAndClosesTheEnds() {
    // No face in the first sample: the path starts at the centre and follows with 350 ms smoothing.
    const FaceBox f = face(0.7, 0.4, 0.1, 0.2);
    QCOMPARE(text(path(track({{}, {f}}), 333)), QStringLiteral("CropKeyframe(0, 0.500) CropKeyframe(333, 0.680)"));
    QCOMPARE(path(track({{}, {f}}), 333)[1].x, 0.6796);
    // Samples from 500 ms in a 3 s segment: a key at 0 opens the path, one at 3000 closes it.
    const Keys keys = path(track({{}, {f}}, 500), 3000);
    QCOMPARE(text(keys), QStringLiteral("CropKeyframe(0, 0.500) CropKeyframe(500, 0.500) CropKeyframe(833, 0.680) "
                                        "CropKeyframe(3000, 0.680)"));
}

void TestFacePath::switchToLargerFace_data() {
    QTest::addColumn<double>("areaRatio");  // of the second face to the followed one
    QTest::addColumn<int>("lastSample");    // last sample showing it (it appears at sample 3)
    QTest::addColumn<Keys>("expected");
    const Keys still{{0, 0.2074}};
    const Keys switched{{0, 0.2074}, {832, 0.2074}, {833, 0.7926}, {3996, 0.7926}};
    QTest::newRow("1.5 times for 1.0 s") << 1.5 << 6 << still;
    // Seen from 999 to 2331 ms: the path switches, and when that face is gone again (2664 ms) it
    // cuts back to the first one 600 ms later, back-dated to 2664.
    QTest::newRow("1.5 times for 1.2 s")
        << 1.5 << 7 << Keys{{0, 0.2074}, {832, 0.2074}, {833, 0.7926}, {2497, 0.7926}, {2498, 0.2074}, {3996, 0.2074}};
    QTest::newRow("1.5 times to the end") << 1.5 << 11 << switched;
    QTest::newRow("1.3 times to the end") << 1.3 << 11 << still;
}

void TestFacePath::switchToLargerFace() {
    QFETCH(double, areaRatio);
    QFETCH(int, lastSample);
    QFETCH(Keys, expected);
    std::vector<std::vector<FaceBox>> samples(12, {kLeft});
    for (int i = 3; i <= lastSample; ++i) samples[size_t(i)].push_back(face(0.7, 0.5, 0.1 * areaRatio, 0.2));
    // With face pan off the switch rewrites every key from the sample where the face appeared
    // (999 ms) and cuts halfway between the key before it (666 ms) and that key.
    QCOMPARE(text(path(track(samples), 3996)), text(expected));
}

void TestFacePath::panToLargerFace() {
    std::vector<std::vector<FaceBox>> samples(24, {kLeft});
    for (std::size_t i = 3; i < samples.size(); ++i) samples[i].push_back(face(0.7, 0.5, 0.15, 0.2));
    const Keys keys = path(track(samples), 8000, true);
    // Nothing before the switch (2331 ms) is rewritten and no cut is placed ...
    QVERIFY2(std::abs(at(keys, 1998) - 0.2074) <= 0.004, qPrintable(text(keys)));
    for (std::size_t k = 1; k < keys.size(); ++k) QVERIFY2(keys[k].tMs - keys[k - 1].tMs > 1, qPrintable(text(keys)));
    // ... the window pans with the 350 ms smoothing: the first step covers 61 % of the way.
    const double firstStep = (0.3 + 0.4 * (1 - std::exp(-333.0 / 350)) - 81.0 / 512) / (1 - 81.0 / 256);
    QVERIFY2(std::abs(at(keys, 2331) - firstStep) <= 0.004, qPrintable(text(keys)));
    QVERIFY2(std::abs(keys.back().x - 0.7926) <= 0.004, qPrintable(text(keys)));
    QCOMPARE(keys.back().tMs, 8000);
}

void TestFacePath::vanishedFaceCutIsBackDated_data() {
    QTest::addColumn<bool>("facePan");
    QTest::newRow("face pan off") << false;
    QTest::newRow("face pan on") << true;
}

void TestFacePath::vanishedFaceCutIsBackDated() {
    // The followed face is gone from 1998 ms while a smaller one stays; 600 ms later the path cuts
    // to that one, back-dated to the first sample without the followed face, also with face pan.
    QFETCH(bool, facePan);
    std::vector<std::vector<FaceBox>> samples(12);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i < 6) samples[i].push_back(kLeft);
        samples[i].push_back(face(0.7, 0.5, 0.08, 0.2));
    }
    QCOMPARE(text(path(track(samples), 3996, facePan)),
             text({{0, 0.2074}, {1831, 0.2074}, {1832, 0.7926}, {3996, 0.7926}}));
}

void TestFacePath::sizeJumpCuts_data() {
    QTest::addColumn<double>("grownSize");
    QTest::addColumn<Keys>("expected");
    // The face moves by 0.03, inside the dead zone: only a size jump makes the window follow.
    QTest::newRow("0.1 to 0.15 (2.25 times the area)")
        << 0.15 << Keys{{0, 0.2074}, {832, 0.2074}, {833, 0.2513}, {3996, 0.2513}};
    QTest::newRow("0.1 to 0.12 (1.44 times)") << 0.12 << Keys{{0, 0.2074}};
}

void TestFacePath::sizeJumpCuts() {
    QFETCH(double, grownSize);
    QFETCH(Keys, expected);
    std::vector<std::vector<FaceBox>> samples(12);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = {i < 3 ? face(0.3, 0.5, 0.1, 0.1) : face(0.33, 0.5, grownSize, grownSize)};
    }
    QCOMPARE(text(path(track(samples), 3996)), text(expected));
}

void TestFacePath::holdsThenDriftsBackToCentre() {
    std::vector<std::vector<FaceBox>> samples(40);
    for (std::size_t i = 0; i < 4; ++i) samples[i] = {kLeft};  // last seen at 999 ms
    const Keys keys = path(track(samples), 13000);
    // Within 1500 ms of the last sighting the window holds ...
    QVERIFY2(std::abs(at(keys, 2331) - 0.2074) <= 0.004, qPrintable(text(keys)));
    // ... then drifts to the centre with the 900 ms time constant.
    QVERIFY2(std::abs(at(keys, 2664) - 0.2979) <= 0.004, qPrintable(text(keys)));
    QVERIFY2(std::abs(keys.back().x - 0.5) <= 0.004, qPrintable(text(keys)));
    QCOMPARE(keys.back().tMs, 13000);
}

void TestFacePath::applyCropSwitch_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<Keys>("expected");
    const Keys four{{0, 0.1}, {1000, 0.1}, {2000, 0.1}, {3000, 0.1}};
    QTest::newRow("middle") << four << 2
                            << Keys{{0, 0.1}, {1000, 0.1}, {1500, 0.1}, {1501, 0.7123}, {2000, 0.7123}, {3000, 0.7123}};
    QTest::newRow("first") << four << 0 << Keys{{0, 0.7123}, {1000, 0.7123}, {2000, 0.7123}, {3000, 0.7123}};
    QTest::newRow("past the end") << four << 4 << four;
    QTest::newRow("keys too close for a cut") << Keys{{0, 0.1}, {2, 0.1}} << 1 << Keys{{0, 0.1}, {2, 0.7123}};
}

void TestFacePath::applyCropSwitch() {
    QFETCH(Keys, keys);
    QFETCH(int, index);
    QFETCH(Keys, expected);
    QCOMPARE(text(cutloom::applyCropSwitch(keys, std::size_t(index), 0.71234)), text(expected));
    QVERIFY(cutloom::applyCropSwitch(keys, std::size_t(index), 0.71234) == expected);
}

void TestFacePath::nearestAndLarger() {
    const FaceBox target = face(0.5, 0.5, 0.1, 0.1);
    // Distance is |dx| + |dy|: 0.07 + 0.07 is too far although the straight distance is 0.099.
    QCOMPARE(nearestFace({face(0.57, 0.57, 0.1, 0.1)}, target, 0.12), std::nullopt);
    QCOMPARE(nearestFace({face(0.6, 0.5, 0.1, 0.1), face(0.45, 0.5, 0.1, 0.1)}, target, 0.12), std::size_t(1));
    QCOMPARE(nearestFace({face(0.6, 0.5, 0.1, 0.1), face(0.4, 0.5, 0.3, 0.3)}, target, 0.12), std::size_t(0));
    QCOMPARE(nearestFace({}, target, 0.12), std::nullopt);
    const FaceBox a = face(0.2, 0.5, 0.1, 0.2);
    const FaceBox b = face(0.8, 0.5, 0.2, 0.2);
    const FaceBox sameArea = face(0.8, 0.5, 0.2, 0.1);
    QCOMPARE(&largerFace(a, b), &b);
    QCOMPARE(&largerFace(b, a), &b);
    QCOMPARE(&largerFace(a, sameArea), &a);
    QCOMPARE(&largerFace(sameArea, a), &sameArea);
}

void TestFacePath::thinsLongPathsWithGrowingTolerance() {
    Keys keys;
    for (int i = 0; i < 200; ++i) keys.push_back({qint64(i) * 100, 0.5 + 0.4 * std::sin(i / 7.0) * std::cos(i / 23.0)});
    const Keys thinned = simplifyCropPath(keys);
    QVERIFY2(thinned.size() <= 48 && thinned.size() > 2, qPrintable(QString::number(thinned.size())));
    QVERIFY(thinned.front() == keys.front());
    QVERIFY(thinned.back() == keys.back());
    // The tolerance that gave this result is the first of 0.004 * 1.5^k under which at most 48
    // keys remain: the one before it leaves more.
    double tolerance = 0.004;
    while (simplifyCropPath(keys, tolerance, 100000).size() > 48) tolerance *= 1.5;
    QVERIFY(tolerance > 0.004);
    QVERIFY(simplifyCropPath(keys, tolerance, 100000) == thinned);
    QVERIFY(simplifyCropPath(keys, tolerance / 1.5, 100000).size() > 48);
    // Every original key lies within that tolerance of the thinned path.
    for (const CropKeyframe& k : keys) QVERIFY(std::abs(at(thinned, double(k.tMs)) - k.x) <= tolerance + 1e-12);
}

void TestFacePath::equalKeyTimes_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<Keys>("expected");
    // A hard cut (two keys at one time) survives thinning.
    QTest::newRow("cut") << Keys{{0, 0.2}, {500, 0.2}, {1000, 0.2}, {1000, 0.8}, {2000, 0.8}}
                         << Keys{{0, 0.2}, {1000, 0.2}, {1000, 0.8}, {2000, 0.8}};
    // All keys at one time: the chord has no length, nothing divides by it, both ends stay.
    QTest::newRow("one time") << Keys{{0, 0.2}, {0, 0.9}, {0, 0.5}} << Keys{{0, 0.2}, {0, 0.5}};
    QTest::newRow("flat") << Keys{{0, 0.3}, {100, 0.302}, {200, 0.3}} << Keys{{0, 0.3}};
    QTest::newRow("two keys as they are") << Keys{{100, 0.3}, {200, 0.3}} << Keys{{100, 0.3}, {200, 0.3}};
}

void TestFacePath::equalKeyTimes() {
    QFETCH(Keys, keys);
    QFETCH(Keys, expected);
    QCOMPARE(text(simplifyCropPath(keys)), text(expected));
}

void TestFacePath::marksTheFarthestKeys() {
    const Keys keys{{0, 0.1}, {250, 0.3}, {500, 0.9}, {750, 0.8}, {1000, 0.1}, {1000, 0.7}};
    std::vector<bool> marked(keys.size(), false);
    markSignificantKeys(keys, 0, 4, 0.004, marked);
    // 500 ms deviates most from the chord 0..1000; 250 and 750 lie off the chords of the halves.
    // The key after the span's end stays untouched.
    QCOMPARE(marked, std::vector<bool>({false, true, true, true, false, false}));
    std::fill(marked.begin(), marked.end(), false);
    markSignificantKeys(keys, 0, 4, 0.5, marked);
    QCOMPARE(marked, std::vector<bool>({false, false, true, false, false, false}));
}

void TestFacePath::steadyPanIsNotStairStepped_data() {
    QTest::addColumn<double>("speed");  // face centre, frame widths per second
    QTest::newRow("slow, leftwards") << -0.012;
    QTest::newRow("walking pace") << 0.02;
    QTest::newRow("quick") << 0.05;
}

// One person walking steadily across the frame: once the face has left the dead zone the window
// moves at the face's own speed, never in hold-and-jump steps, and keeps the face within the zone.
void TestFacePath::steadyPanIsNotStairStepped() {
    QFETCH(double, speed);
    const double start = speed > 0 ? 0.25 : 0.75;
    std::vector<std::vector<FaceBox>> samples;
    for (int i = 0; i * kStep <= 12000; ++i) samples.push_back({face(start + speed * i * kStep / 1000.0, 0.4, 0.1, 0.2)});
    const Keys keys = path(track(samples), 12000);
    const double cw = cropWidthFraction(16.0 / 9.0, kReel);
    const double faceSpeed = std::abs(speed) / (1 - cw);  // in window positions per second
    double fastest = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double dt = double(keys[i].tMs - keys[i - 1].tMs);
        if (dt > 1) fastest = std::max(fastest, std::abs(keys[i].x - keys[i - 1].x) / dt * 1000);
    }
    QVERIFY2(fastest <= 1.5 * faceSpeed, qPrintable(QStringLiteral("%1 against %2: %3").arg(fastest).arg(faceSpeed).arg(text(keys))));
    for (qint64 t = 3000; t <= 12000; t += 500) {
        const double centre = start + speed * t / 1000.0;
        if (centre > 1 - cw) continue;  // the window stops at the frame's edge
        const double window = at(keys, double(t)) * (1 - cw) + cw / 2;  // window centre in the frame
        // The dead zone, plus the lag of the 350 ms smoothing.
        QVERIFY2(std::abs(centre - window) <= 0.15 * cw + std::abs(speed) * 0.35 + 0.01, qPrintable(QString::number(t)));
    }
}

CUTLOOM_TEST_MAIN(TestFacePath)
#include "tst_face_path.moc"

