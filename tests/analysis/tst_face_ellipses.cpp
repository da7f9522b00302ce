// The beauty retouch ellipses: the ellipse of a face, the frame size of a plan, linking faces to
// people (gate, free builders, at most three), the keys of one person (neighbour means, radii 0
// while the face is gone), thinning, the median face height, and which pieces need ellipses.

#include "app/analysis/face_ellipses.h"
#include "tests/support/test_environment.h"

#include <cmath>

using namespace cutloom;

Q_DECLARE_METATYPE(cutloom::ReframeMode)
Q_DECLARE_METATYPE(cutloom::FaceEllipseTrack)

namespace {

FaceBox face(double cx, double cy, double w, double h, double score = 0.9) {
    return FaceBox{cx - w / 2, cy - h / 2, w, h, score};
}

FaceTrack track(const std::vector<std::vector<FaceBox>>& perSample, qint64 firstMs = 0, int width = 1920,
                int height = 1080) {
    FaceTrack t;
    t.width = width;
    t.height = height;
    t.fps = 3;
    t.startMs = firstMs;
    for (std::size_t i = 0; i < perSample.size(); ++i) t.samples.push_back({firstMs + qint64(i) * 333, perSample[i]});
    t.endMs = firstMs + qint64(perSample.size()) * 333;
    return t;
}

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

QString text(const FaceEllipseTrack& keys) {
    QStringList parts;
    for (const FaceEllipseKey& k : keys) parts << QString::number(k.t) + QLatin1Char(':') + k.ellipse.toString();
    return parts.join(QLatin1Char(' '));
}

}  // namespace

class TestFaceEllipses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ellipseOfAFace();
    void frameSize_data();
    void frameSize();
    void atMostThreePeople();
    void missingFaceShrinksToNothing();
    void keysAreNeighbourMeans();
    void closeFacesTakeTheNearestFreeBuilder();
    void farFaceTakesTheLongestUnusedBuilder();
    void thinning_data();
    void thinning();
    void noQualifyingFace();
    void piecesWithBeauty();
    void autoFaceModes_data();
    void autoFaceModes();
};

void TestFaceEllipses::ellipseOfAFace() {
    const FaceEllipse e = FaceEllipse::fromFace(FaceBox{0.4, 0.3, 0.2, 0.3, 0.9});
    QVERIFY(near(e.centerX, 0.5));
    QVERIFY(near(e.centerY, 0.432));
    QVERIFY(near(e.radiusX, 0.124));
    QVERIFY(near(e.radiusY, 0.216));
    QCOMPARE(e.toString(), QStringLiteral("FaceEllipse(0.500, 0.432, 0.124, 0.216)"));
}

void TestFaceEllipses::frameSize_data() {
    QTest::addColumn<QSize>("trackSize");
    QTest::addColumn<QSize>("given");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("rotated picture") << QSize(1920, 1080) << QSize(1080, 1920) << QSize(1920, 1080);
    QTest::newRow("rotated portrait") << QSize(1080, 1920) << QSize(1920, 1080) << QSize(1080, 1920);
    QTest::newRow("odd size made even") << QSize(1920, 1080) << QSize(1081, 721) << QSize(1080, 720);
    QTest::newRow("no size given") << QSize(1920, 1080) << QSize(0, 0) << QSize(1920, 1080);
    QTest::newRow("negative size") << QSize(1280, 720) << QSize(-4, -4) << QSize(1280, 720);
    QTest::newRow("matching size") << QSize(1920, 1080) << QSize(960, 540) << QSize(960, 540);
    QTest::newRow("track without size") << QSize(0, 0) << QSize(1080, 1920) << QSize(1080, 1920);
    QTest::newRow("nothing known") << QSize(0, 0) << QSize(0, 0) << QSize(2, 2);
    QTest::newRow("one pixel") << QSize(0, 0) << QSize(1, 3) << QSize(2, 2);
}

void TestFaceEllipses::frameSize() {
    QFETCH(QSize, trackSize);
    QFETCH(QSize, given);
    QFETCH(QSize, expected);
    const FaceTrack t = track({{face(0.5, 0.5, 0.1, 0.2)}}, 0, trackSize.width(), trackSize.height());
    const FaceEllipsePlan plan = t.planFaceEllipses(0, 1000, given.width(), given.height());
    QCOMPARE(QSize(plan.width, plan.height), expected);
}

void TestFaceEllipses::atMostThreePeople() {
    // Four qualifying faces, largest first by area; then one small face alone.
    const FaceTrack t = track({{face(0.1, 0.5, 0.05, 0.4), face(0.3, 0.5, 0.05, 0.3), face(0.5, 0.5, 0.05, 0.2),
                                face(0.9, 0.5, 0.05, 0.1)},
                               {face(0.5, 0.5, 0.05, 0.05)}});
    const FaceEllipsePlan plan = t.planFaceEllipses(0, 1000, 0, 0);
    QCOMPARE(plan.tracks.size(), size_t(3));
    // The smallest face (centre 0.9) joined no one.
    for (const FaceEllipseTrack& person : plan.tracks) {
        QVERIFY2(std::abs(person.front().ellipse.centerX - 0.9) > 0.2, qPrintable(text(person)));
    }
    // Heights counted: 0.4, 0.3, 0.2, 0.05 (not 0.1): the median is 0.3.
    QCOMPARE(plan.medianFaceHeight, 0.3);
}

void TestFaceEllipses::missingFaceShrinksToNothing() {
    // Samples at 1000, 1333, 1666 of a piece from 1000; a sample before the piece is left out.
    FaceTrack t = track({{face(0.5, 0.5, 0.1, 0.2)}, {}, {face(0.52, 0.5, 0.1, 0.2)}}, 1000);
    t.samples.insert(t.samples.begin(), FaceSample{500, {face(0.9, 0.5, 0.1, 0.2)}});
    const FaceEllipsePlan plan = t.planFaceEllipses(1000, 2000, 0, 0);
    QCOMPARE(plan.tracks.size(), size_t(1));
    const FaceEllipseTrack& keys = plan.tracks[0];
    QCOMPARE(keys.size(), size_t(3));
    const FaceEllipse first = FaceEllipse::fromFace(face(0.5, 0.5, 0.1, 0.2));
    QVERIFY(keys[0] == (FaceEllipseKey{0, first}));
    QVERIFY(keys[1] == (FaceEllipseKey{333, FaceEllipse{first.centerX, first.centerY, 0, 0}}));
    QVERIFY(keys[2] == (FaceEllipseKey{666, FaceEllipse::fromFace(face(0.52, 0.5, 0.1, 0.2))}));
    QCOMPARE(plan.medianFaceHeight, 0.2);
}

void TestFaceEllipses::keysAreNeighbourMeans() {
    FaceTrackBuilder person;
    person.faces[100] = face(0.2, 0.5, 0.1, 0.1);
    person.faces[200] = face(0.5, 0.5, 0.1, 0.1);
    person.faces[300] = face(0.5, 0.5, 0.1, 0.3);
    const std::vector<FaceEllipseKey> keys = person.toEllipseKeys({0, 100, 200, 300, 400}, 0);
    QCOMPARE(keys.size(), size_t(5));
    // Before the first face: radii 0 at the first face's centre.
    QCOMPARE(keys[0].t, 0);
    QVERIFY(near(keys[0].ellipse.centerX, 0.2));
    QCOMPARE(keys[0].ellipse.radiusX, 0.0);
    QCOMPARE(keys[0].ellipse.radiusY, 0.0);
    QVERIFY(near(keys[1].ellipse.centerX, 0.35));  // 100: faces at 100 and 200
    QVERIFY(near(keys[2].ellipse.centerX, 0.4));   // 200: faces at 100, 200 and 300
    QVERIFY(near(keys[2].ellipse.radiusY, 0.72 * 0.5 / 3));
    QVERIFY(near(keys[3].ellipse.centerX, 0.5));   // 300: faces at 200 and 300
    QVERIFY(near(keys[3].ellipse.radiusY, 0.72 * 0.2));
    // After the last face: the last key's centre, radii 0.
    QCOMPARE(keys[4].t, 400);
    QVERIFY(keys[4].ellipse == (FaceEllipse{keys[3].ellipse.centerX, keys[3].ellipse.centerY, 0, 0}));
    // Times count from the piece's start.
    QCOMPARE(person.toEllipseKeys({100, 200}, 100)[1].t, 100);
    QVERIFY(FaceTrackBuilder{}.toEllipseKeys({0, 100}, 0).empty());
}

void TestFaceEllipses::closeFacesTakeTheNearestFreeBuilder() {
    // Sample 1: the larger face comes first and takes the person nearest to it (the one that was
    // at 0.50); the smaller face's nearest person is then taken, so it gets the other one.
    const FaceTrack t = track({{face(0.45, 0.5, 0.1, 0.2), face(0.50, 0.5, 0.08, 0.2)},
                               {face(0.49, 0.5, 0.1, 0.2), face(0.51, 0.5, 0.08, 0.2)}});
    const FaceEllipsePlan plan = t.planFaceEllipses(0, 1000, 0, 0);
    QCOMPARE(plan.tracks.size(), size_t(2));
    QVERIFY2(near(plan.tracks[0][0].ellipse.centerX, (0.45 + 0.51) / 2), qPrintable(text(plan.tracks[0])));
    QVERIFY2(near(plan.tracks[1][0].ellipse.centerX, (0.50 + 0.49) / 2), qPrintable(text(plan.tracks[1])));
}

void TestFaceEllipses::farFaceTakesTheLongestUnusedBuilder() {
    // Three people at 0.1, 0.5, 0.9; the last two seen again at 333; at 666 a face at 0.3 is out of
    // every gate and no fourth person may start: the one unseen longest (0.9) takes it.
    const FaceTrack t = track({{face(0.1, 0.5, 0.05, 0.1), face(0.5, 0.5, 0.05, 0.1), face(0.9, 0.5, 0.05, 0.1)},
                               {face(0.1, 0.5, 0.05, 0.1), face(0.5, 0.5, 0.05, 0.1)},
                               {face(0.3, 0.5, 0.05, 0.1)}});
    const FaceEllipsePlan plan = t.planFaceEllipses(0, 1000, 0, 0);
    QCOMPARE(plan.tracks.size(), size_t(3));
    const FaceEllipseTrack& third = plan.tracks[2];
    QCOMPARE(third.back().t, 666);
    QVERIFY2(near(third.back().ellipse.centerX, 0.3) && third.back().ellipse.radiusX > 0, qPrintable(text(third)));
    // With a free slot the far face would have started a person of its own.
    const FaceTrack two = track({{face(0.1, 0.5, 0.05, 0.1)}, {face(0.8, 0.5, 0.05, 0.1)}});
    const FaceEllipsePlan twoPlan = two.planFaceEllipses(0, 1000, 0, 0);
    QCOMPARE(twoPlan.tracks.size(), size_t(2));
    QCOMPARE(twoPlan.tracks[0].back().ellipse.radiusX, 0.0);
}

void TestFaceEllipses::thinning_data() {
    QTest::addColumn<FaceEllipseTrack>("keys");
    QTest::addColumn<std::vector<int>>("kept");  // indexes
    const FaceEllipse e{0.5, 0.4, 0.1, 0.15};
    const auto wobble = [&](double dx, double dry) { return FaceEllipse{e.centerX + dx, e.centerY, e.radiusX, e.radiusY + dry}; };
    QTest::newRow("two keys") << FaceEllipseTrack{{0, e}, {0, wobble(0.3, 0)}} << std::vector<int>{0, 1};
    QTest::newRow("within 0.004")
        << FaceEllipseTrack{{0, e}, {100, wobble(0.003, 0)}, {200, wobble(-0.002, 0.0039)}, {300, e}}
        << std::vector<int>{0, 3};
    QTest::newRow("a radius off the line")
        << FaceEllipseTrack{{0, e}, {100, wobble(0, 0.001)}, {200, wobble(0, 0.005)}, {300, e}}
        << std::vector<int>{0, 2, 3};
    QTest::newRow("straight movement")
        << FaceEllipseTrack{{0, e}, {100, wobble(0.1, 0)}, {200, wobble(0.2, 0)}, {300, wobble(0.3, 0)}}
        << std::vector<int>{0, 3};
    QTest::newRow("equal times") << FaceEllipseTrack{{0, e}, {0, wobble(0.2, 0)}, {0, e}} << std::vector<int>{0, 1, 2};
}

void TestFaceEllipses::thinning() {
    QFETCH(FaceEllipseTrack, keys);
    QFETCH(std::vector<int>, kept);
    FaceEllipseTrack expected;
    for (const int i : kept) expected.push_back(keys[std::size_t(i)]);
    const FaceEllipseTrack thinned = simplifyEllipseKeys(keys);
    QVERIFY2(thinned == expected, qPrintable(text(thinned)));
}

void TestFaceEllipses::noQualifyingFace() {
    const FaceTrack t = track({{face(0.5, 0.5, 0.2, 0.2, 0.59)}, {face(0.5, 0.5, 0.01, 0.2)}, {face(0.5, 0.5, 0.2, 0.01)}, {}});
    const FaceEllipsePlan plan = t.planFaceEllipses(0, 2000, 0, 0);
    QVERIFY(plan.tracks.empty());
    QCOMPARE(plan.medianFaceHeight, 0.0);
    QCOMPARE(plan.width, 1920);
    // A still face thins to its first and last key.
    const FaceEllipsePlan still = track(std::vector<std::vector<FaceBox>>(10, {face(0.5, 0.5, 0.2, 0.2, 0.6)}))
                                      .planFaceEllipses(0, 5000, 0, 0);
    QCOMPARE(still.tracks.size(), size_t(1));
    QCOMPARE(still.tracks[0].size(), size_t(2));
    QCOMPARE(still.tracks[0][1].t, 2997);
}

void TestFaceEllipses::piecesWithBeauty() {
    const auto segment = [](const char* id, SegmentType type, qint64 start, qint64 end) {
        ReelSegment s;
        s.id = QString::fromLatin1(id);
        s.assetId = QStringLiteral("a1");
        s.type = type;
        s.startMs = start;
        s.endMs = end;
        return s;
    };
    ReelDraft draft;
    draft.segments = {segment("c1", SegmentType::clip, 0, 1000), segment("h1", SegmentType::hook, 0, 500),
                      segment("c2", SegmentType::clip, 0, 1000), segment("c3", SegmentType::clip, 700, 700),
                      segment("c4", SegmentType::clip, 0, 1000)};
    const auto beauty = [](int smooth, int brighten, int shine) {
        SourceAdjustments a;
        a.beauty = BeautySettings{smooth, brighten, shine};
        return a;
    };
    const ReelDocument document = ReelDocument{}
                                      .withSourceAdjustments(QStringLiteral("c1"), beauty(0, 0, 10))
                                      .withSourceAdjustments(QStringLiteral("h1"), beauty(30, 0, 0))
                                      .withSourceAdjustments(QStringLiteral("c3"), beauty(0, 20, 0))
                                      .withSourceAdjustments(QStringLiteral("c4"), beauty(0, 0, 0))
                                      .withSourceAdjustments(QStringLiteral("a1"), beauty(50, 50, 50));
    QStringList ids;
    for (const ReelSegment& s : beautySources(draft, document)) ids << s.id;
    // Hooks first; c2 has no entry (the asset's id does not count), c3 has no length, c4 is all 0.
    QCOMPARE(ids, QStringList({"h1", "c1"}));
    QVERIFY(beautySources(draft, ReelDocument{}).empty());
}

void TestFaceEllipses::autoFaceModes_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("isAuto");
    for (const ReframeMode mode : enumValues<ReframeMode>()) {
        QTest::newRow(qPrintable(enumName(mode)))
            << mode << (mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti);
    }
}

void TestFaceEllipses::autoFaceModes() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, isAuto);
    QCOMPARE(isAutoFaceMode(mode), isAuto);
}

CUTLOOM_TEST_MAIN(TestFaceEllipses)
#include "tst_face_ellipses.moc"
