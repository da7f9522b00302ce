// Stabilisation analysis: the block search on synthetic grey frames (still, a whole-pixel shift, a
// sub-pixel shift), the smoothing's window, zoom and clamping, and the real FFmpeg on a clip shaken
// by a known per-frame offset, whose corrections follow that offset.

#include "app/analysis/stabilization.h"
#include "app/render/frame_grab.h"
#include "app/tools/ffmpeg_service.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QRandomGenerator>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A smooth random picture: values on a coarse lattice, bilinear in between, read at any real point.
class ValueNoise {
public:
    explicit ValueNoise(quint32 seed) {
        QRandomGenerator random(seed);
        for (double& v : lattice_) v = random.bounded(256);
    }
    double at(double x, double y) const {
        const double gx = x / kCell + 4, gy = y / kCell + 4;
        const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
        const double fx = gx - ix, fy = gy - iy;
        auto v = [this](int i, int j) { return lattice_[std::size_t(std::clamp(j, 0, kN - 1) * kN + std::clamp(i, 0, kN - 1))]; };
        return (v(ix, iy) * (1 - fx) + v(ix + 1, iy) * fx) * (1 - fy) + (v(ix, iy + 1) * (1 - fx) + v(ix + 1, iy + 1) * fx) * fy;
    }

private:
    static constexpr int kN = 40;
    static constexpr double kCell = 6;
    std::array<double, kN * kN> lattice_{};
};

// The picture moved by (ox, oy): content that stands at (x, y) here stands at (x − ox, y − oy) unmoved.
QByteArray frameAt(const ValueNoise& noise, double ox, double oy) {
    QByteArray bytes(kGrayFrameBytes, Qt::Uninitialized);
    for (int y = 0; y < kGrayFrameHeight; ++y) {
        for (int x = 0; x < kGrayFrameWidth; ++x) {
            bytes[y * kGrayFrameWidth + x] = char(std::clamp(std::lround(noise.at(x - ox, y - oy)), 0L, 255L));
        }
    }
    return bytes;
}

std::vector<QPointF> zeros(int n) { return std::vector<QPointF>(std::size_t(n), QPointF(0, 0)); }

double largestCorrection(const StabilizationTrack& track) {
    double m = 0;
    for (const StabilizationPoint& p : track.points) m = std::max({m, std::abs(p.x), std::abs(p.y)});
    return m;
}

}  // namespace

class TestStabilization : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motionOfSyntheticFrames_data();
    void motionOfSyntheticFrames();
    void aSingleFrameGivesOnePointAtZero();
    void theSmoothingWindowFollowsTheStrength_data();
    void theSmoothingWindowFollowsTheStrength();
    void zoomAndClampFollowTheLargestDeviation_data();
    void zoomAndClampFollowTheLargestDeviation();
    void pointTimesStepByThirtyFramesPerSecond();
    void correctionsOfAShakenClipFollowTheShake();
};

void TestStabilization::motionOfSyntheticFrames_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("still") << 0.0 << 0.0 << 0.01;
    QTest::newRow("shift 3, -2") << 3.0 << -2.0 << 0.15;
    QTest::newRow("sub-pixel 1.5, -0.5") << 1.5 << -0.5 << 0.2;
    QTest::newRow("beyond the coarse step 17, 9") << 17.0 << 9.0 << 0.15;
}

void TestStabilization::motionOfSyntheticFrames() {
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, tolerance);
    const ValueNoise noise(7);
    const QList<QByteArray> frames{frameAt(noise, 0, 0), frameAt(noise, dx, dy), frameAt(noise, 2 * dx, 2 * dy)};
    const std::vector<QPointF> motion = estimateFrameMotion(frames);
    QCOMPARE(motion.size(), std::size_t(3));
    QCOMPARE(motion[0], QPointF(0, 0));
    for (std::size_t i = 1; i < 3; ++i) {
        QVERIFY2(std::abs(motion[i].x() - dx) <= tolerance, qPrintable(QString::number(motion[i].x())));
        QVERIFY2(std::abs(motion[i].y() - dy) <= tolerance, qPrintable(QString::number(motion[i].y())));
    }
    if (dx == 0 && dy == 0) {
        // A flat still picture has nothing to refine: exactly no motion, no correction, no zoom.
        const QByteArray flat(kGrayFrameBytes, char(90));
        const StabilizationTrack track = analyzeStabilizationFrames({flat, flat, flat}, 0.5);
        QCOMPARE(track.zoom, 1.0);
        QCOMPARE(largestCorrection(track), 0.0);
    }
}

void TestStabilization::aSingleFrameGivesOnePointAtZero() {
    const StabilizationTrack track = analyzeStabilizationFrames({QByteArray(kGrayFrameBytes, 'x')}, 0.25);
    QCOMPARE(track.zoom, 1.0);
    QCOMPARE(track.strength, 0.25);
    QCOMPARE(track.points, (std::vector<StabilizationPoint>{{0, 0, 0}}));
    const StabilizationTrack empty = analyzeStabilizationFrames({}, 0.5);
    QCOMPARE(empty.zoom, 1.0);
    QVERIFY(empty.points.empty());
}

void TestStabilization::theSmoothingWindowFollowsTheStrength_data() {
    QTest::addColumn<double>("strength");
    QTest::addColumn<double>("sigma");
    QTest::newRow("0: 6 frames") << 0.0 << 6.0;
    QTest::newRow("1: 60 frames") << 1.0 << 60.0;
    QTest::newRow("1.5 acts as 1") << 1.5 << 60.0;
    QTest::newRow("negative acts as 0") << -2.0 << 6.0;
}

void TestStabilization::theSmoothingWindowFollowsTheStrength() {
    QFETCH(double, strength);
    QFETCH(double, sigma);
    // One frame jumps aside and back: the path is a single spike, and the smoothed path around it
    // is the Gaussian kernel itself, so corrections of the frames beside it fall off as exp(−k²/2σ²).
    const int centre = 200;
    std::vector<QPointF> motions = zeros(2 * centre + 1);
    motions[std::size_t(centre)] = QPointF(1, 0);
    motions[std::size_t(centre + 1)] = QPointF(-1, 0);
    const StabilizationTrack track = smoothStabilization(motions, strength);
    QCOMPARE(track.strength, strength);
    const double near = track.points[std::size_t(centre + 1)].x;
    const double far = track.points[std::size_t(centre + 6)].x;
    QVERIFY(near < 0 && far < 0);
    const double expected = std::exp(-0.5 * (36.0 - 1.0) / (sigma * sigma));
    QVERIFY2(std::abs(far / near - expected) < 1e-9, qPrintable(QString::number(far / near)));
    QCOMPARE(track.points[std::size_t(centre)].y, 0.0);
}

void TestStabilization::zoomAndClampFollowTheLargestDeviation_data() {
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("limit");
    const double capped = (1 - 1 / 1.15) / 2;
    QTest::newRow("m 0.05") << 0.05 << 1 / 0.9 << 0.05;
    QTest::newRow("m at the cap") << capped << 1.15 << capped;
    QTest::newRow("m 0.2") << 0.2 << 1.15 << capped;
    QTest::newRow("m 0.5") << 0.5 << 1.15 << capped;
    QTest::newRow("m 0.6 still corrects") << 0.6 << 1.15 << capped;
}

void TestStabilization::zoomAndClampFollowTheLargestDeviation() {
    QFETCH(double, deviation);
    QFETCH(double, zoom);
    QFETCH(double, limit);
    // Two frames, strength 0 (σ = 6): each smoothed point is the weighted mean of 0 and X (its own
    // weight 1, the other's e = exp(−1/72)), so both frames deviate by X·e / (1 + e), in opposite
    // directions; X is chosen to give the deviation.
    const double e = std::exp(-0.5 / 36.0);
    const double shift = deviation * kStabilizationWidth * (1 + e) / e;
    const StabilizationTrack track = smoothStabilization({QPointF(0, 0), QPointF(shift, 0)}, 0.0);
    QVERIFY2(std::abs(track.zoom - zoom) < 1e-9, qPrintable(QString::number(track.zoom, 'f', 6)));
    QCOMPARE(track.points.size(), std::size_t(2));
    QVERIFY(std::abs(track.points[1].x - limit) < 1e-9);
    QVERIFY(std::abs(track.points[0].x + limit) < 1e-9);
}

void TestStabilization::pointTimesStepByThirtyFramesPerSecond() {
    const StabilizationTrack track = smoothStabilization(zeros(31), 0.5);
    QCOMPARE(track.points.size(), std::size_t(31));
    const qint64 expected[] = {0, 33, 67, 100, 133, 167};
    for (std::size_t i = 0; i < 6; ++i) QCOMPARE(track.points[i].timeMs, expected[i]);
    QCOMPARE(track.points[30].timeMs, qint64(1000));
}

void TestStabilization::correctionsOfAShakenClipFollowTheShake() {
    TempDir dir;
    const QString still = dir.filePath(QStringLiteral("still.png"));
    const QString shaky = dir.filePath(QStringLiteral("shaky.mp4"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=s=640x384"), QStringLiteral("-frames:v"), QStringLiteral("1"), still});
    QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    // The 480 × 288 window jumps 12 px right every other frame and 6 px down every other pair of
    // frames: at 160 × 96 that is 4 and 2 px.
    ffmpeg.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-y"), QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                                QStringLiteral("30"), QStringLiteral("-i"), still, QStringLiteral("-t"), QStringLiteral("2"),
                                QStringLiteral("-vf"),
                                QStringLiteral("crop=480:288:x='80+12*mod(n\\,2)':y='48+6*mod(floor(n/2)\\,2)',format=yuv420p"),
                                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("12"), shaky});
    QVERIFY2(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());

    const FfmpegService service(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
    const auto grab = grabGrayFrames(service, shaky, 2000, 0);
    QVERIFY(waitForFuture(grab));
    const QList<QByteArray> frames = grab.result();
    QCOMPARE(frames.size(), 60);
    const StabilizationTrack track = analyzeStabilizationFrames(frames, 0.5);
    QCOMPARE(track.points.size(), std::size_t(60));
    QVERIFY(track.zoom > 1.0);
    // The window moving right carries the picture left: the correction moves the crop left with it,
    // about half the jump (the smoothed path runs through the middle).
    for (std::size_t n = 10; n < 50; ++n) {
        const double shakeX = (n % 2 == 1) ? 1 : -1;
        const double shakeY = ((n / 2) % 2 == 1) ? 1 : -1;
        const StabilizationPoint& p = track.points[n];
        QVERIFY2(p.x * shakeX < 0 && std::abs(std::abs(p.x) - 2.0 / 160) < 0.004,
                 qPrintable(QStringLiteral("frame %1 x %2").arg(n).arg(p.x)));
        QVERIFY2(p.y * shakeY < 0 && std::abs(std::abs(p.y) - 1.0 / 96) < 0.004,
                 qPrintable(QStringLiteral("frame %1 y %2").arg(n).arg(p.y)));
    }
}

CUTLOOM_TEST_MAIN(TestStabilization)
#include "tst_stabilization.moc"
