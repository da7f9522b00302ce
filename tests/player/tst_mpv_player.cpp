// The player controller over the real libmpv under Xvfb, on a generated BT.709-tagged clip:
// positions while playing, seeks, frame steps, a range that pauses at its end, a playlist with a
// timed gap and a pure gap item, a drawn frame against FFmpeg's own decode, and a broken file.

#include "app/player/mpv_library.h"
#include "app/player/mpv_player.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/ui/theme.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <malloc.h>
#include <thread>
#include <vector>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The process's resident anonymous memory, in kB.
qint64 anonymousKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The memory checks read glibc's allocator, which AddressSanitizer's replaces.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_GLIBC_MALLOC() QSKIP("AddressSanitizer's allocator stands in for glibc's malloc")
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKIP_WITHOUT_GLIBC_MALLOC() QSKIP("AddressSanitizer's allocator stands in for glibc's malloc")
#endif
#endif
#ifndef SKIP_WITHOUT_GLIBC_MALLOC
#define SKIP_WITHOUT_GLIBC_MALLOC() (void)0
#endif

// Three seconds of testsrc2 at 30 fps, tagged BT.709 throughout.
QString makeTaggedClip(const QString& folder) {
    const QString path = folder + "/bt709.mp4";
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QString("testsrc2=size=%1x%2:rate=30:duration=3").arg(kWidth).arg(kHeight), "-vf",
                                "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-color_primaries", "bt709",
                                "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv", "-c:v", "libx264",
                                "-preset", "ultrafast", "-g", "15", path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        qFatal("clip: %s", ffmpeg.readAllStandardError().constData());
    }
    return path;
}

// The frame FFmpeg decodes at `seconds`, as RGB.
QImage ffmpegFrame(const QString& path, double seconds) {
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), {"-v", "error", "-ss", QString::number(seconds, 'f', 3), "-i", path, "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(30000)) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    if (bytes.size() != kWidth * kHeight * 3) return {};
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888)
        .copy();
}

double meanAbsoluteDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width() * 3; ++x) total += std::abs(int(l[x]) - int(r[x]));
    }
    return total / (double(left.width()) * left.height() * 3);
}

}  // namespace

class TestMpvPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsWithPositionsInOrder();
    void seeksAndStepsFrames_data();
    void seeksAndStepsFrames();
    void seekWhilePlayingShowsNoEarlierPlace_data();
    void seekWhilePlayingShowsNoEarlierPlace();
    void openAskedAgainWhileLoadingGoesToTheNewestStart();
    void rangePausesAtItsEnd();
    void playlistWithGapsRunsThrough();
    void drawnFrameMatchesFfmpeg();
    void unreadableFileReportsItsError();
    void playerViewShowsThePicture();
    void openedBeforeTheViewIsShownPlaysOnceShown();
    void aPlayerRunsFewThreads();
    void playerIsMadeWithBoundedOptions_data();
    void playerIsMadeWithBoundedOptions();
    void freedPictureSizedBlocksGoBackToTheSystem();
    void aPlayersEndGivesTheHeapsFreedPagesBack();

private:
    // Waits until the engine reports a position within `tolerance` of `ms` (reset reported_ before
    // the command that goes there).
    bool reachesPosition(qint64 ms, qint64 tolerance = 5);
    std::optional<qint64> reported_;
    std::unique_ptr<TempDir> dir_;
    QString clip_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PlayerController> player_;
};

void TestMpvPlayer::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");  // no sound device on a test machine
    dir_ = std::make_unique<TempDir>();
    clip_ = makeTaggedClip(dir_->path());
}

void TestMpvPlayer::init() {
    player_ = PlayerController::create();
    QVERIFY(static_cast<MpvPlayer*>(player_->player())->isReady());
    reported_.reset();
    connect(player_->player(), &MediaPlayer::positionReported, this, [this](qint64 micros) { reported_ = micros / 1000; });
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player_->videoOutput());
    window_->resize(kWidth, kHeight);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestMpvPlayer::cleanup() {
    if (player_) await(player_->dispose());
    window_.reset();
    player_.reset();
}

bool TestMpvPlayer::reachesPosition(qint64 ms, qint64 tolerance) {
    // The engine's own report, not the target the controller publishes at once.
    const bool reached = waitUntil([&] { return reported_ && std::abs(*reported_ - ms) <= tolerance; }, 10000);
    // Reports of the seek's way there may still be queued: let them land.
    QTest::qWait(100);
    return reached && std::abs(player_->position() - ms) <= tolerance;
}

void TestMpvPlayer::playsWithPositionsInOrder() {
    await(player_->openSource(clip_));
    QCOMPARE(player_->duration(), 3000);
    QList<qint64> positions;
    connect(player_.get(), &PlayerController::positionChanged, this, [&](qint64 ms) { positions << ms; });
    await(player_->play());
    QVERIFY(waitUntil([&] { return player_->position() >= 700; }, 10000));
    QVERIFY(player_->playing());
    await(player_->pause());
    QTRY_VERIFY(!player_->playing());
    QVERIFY2(positions.size() >= 5, qPrintable(QString::number(positions.size())));
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
}

void TestMpvPlayer::seeksAndStepsFrames_data() {
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("one frame at 30") << 30.0 << 1 << qint64(1533);
    QTest::newRow("back two at 30") << 30.0 << -2 << qint64(1433);
    QTest::newRow("one frame at 25") << 25.0 << 1 << qint64(1540);
}

void TestMpvPlayer::seeksAndStepsFrames() {
    QFETCH(double, fps);
    QFETCH(int, frames);
    QFETCH(qint64, expected);
    await(player_->openSource(clip_));
    reported_.reset();
    await(player_->seekMs(1500));
    QVERIFY(reachesPosition(1500));
    player_->setFrameRate(fps);
    reported_.reset();
    await(player_->stepFrames(frames));
    // The engine's own report lands on a frame of the 30 fps clip within one frame of the target.
    QVERIFY(waitUntil([&] { return reported_.has_value(); }, 5000));
    QTest::qWait(200);
    QVERIFY2(std::abs(player_->position() - expected) <= 34, qPrintable(QString::number(player_->position())));
    QVERIFY(!player_->playing());
}

void TestMpvPlayer::seekWhilePlayingShowsNoEarlierPlace_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("forwards") << qint64(600) << qint64(2000);
    QTest::newRow("backwards") << qint64(1800) << qint64(400);
}

void TestMpvPlayer::seekWhilePlayingShowsNoEarlierPlace() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    await(player_->openSource(clip_));
    await(player_->play());
    QVERIFY(waitUntil([&] { return reported_ && *reported_ >= from; }, 10000));
    QList<qint64> published;
    connect(player_.get(), &PlayerController::positionChanged, this, [&](qint64 ms) { published << ms; });
    await(player_->seekMs(to));
    reported_.reset();
    QVERIFY(waitUntil([&] { return reported_ && *reported_ >= to + 300; }, 10000));
    // From the target on, only later places of the playback: none from before the seek.
    QStringList seen;
    for (qint64 ms : published) seen << QString::number(ms);
    QVERIFY2(!published.isEmpty() && published.front() == to, qPrintable(seen.join(' ')));
    for (qint64 ms : published) QVERIFY2(ms >= to && ms <= to + 700, qPrintable(seen.join(' ')));
    QVERIFY2(std::is_sorted(published.begin(), published.end()), qPrintable(seen.join(' ')));
}

void TestMpvPlayer::openAskedAgainWhileLoadingGoesToTheNewestStart() {
    // Asked for the same file twice before it has opened (two views loading the preview at once).
    const QFuture<void> first = player_->openSource(clip_, 0);
    const QFuture<void> second = player_->openSource(clip_, 1500);
    QVERIFY(waitForFuture(first));
    QVERIFY(waitForFuture(second));
    QVERIFY(reachesPosition(1500));
    QTest::qWait(300);
    QVERIFY(std::abs(player_->position() - 1500) <= 5);
}

void TestMpvPlayer::rangePausesAtItsEnd() {
    await(player_->openSource(clip_));
    await(player_->playRange(500, 1000));
    QVERIFY(waitUntil([&] { return player_->position() >= 1000; }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!player_->playing(), 5000);
    const qint64 stopped = player_->position();
    QVERIFY2(stopped >= 1000 && stopped < 1300, qPrintable(QString::number(stopped)));
    QTest::qWait(300);
    QVERIFY(std::abs(player_->position() - stopped) <= 40);  // it stays there
    QCOMPARE(player_->playlist(), std::nullopt);
}

void TestMpvPlayer::playlistWithGapsRunsThrough() {
    QList<std::optional<qsizetype>> indexes;
    connect(player_.get(), &PlayerController::indexChanged, this,
            [&](std::optional<qsizetype> index) { indexes << index; });
    qint64 longestGap = 0;
    connect(player_.get(), &PlayerController::gapClockChanged, this,
            [&](std::optional<qint64> ms) { longestGap = std::max(longestGap, ms.value_or(0)); });
    const QList<PlaylistItem> items{{clip_, 0, 400, 1.0, 2000}, {"", 0, 0, 1.0, 300}, {clip_, 1000, 1400, 2.0, 0}};
    await(player_->playSequence(items));
    QVERIFY(waitUntil([&] { return player_->gapClock().has_value(); }, 10000));
    QCOMPARE(player_->index(), std::optional<qsizetype>(0));
    QVERIFY(player_->playing());
    QVERIFY(waitUntil([&] { return player_->index() == std::optional<qsizetype>(2); }, 10000));
    QVERIFY(waitUntil([&] { return !player_->index().has_value(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!player_->playing(), 5000);
    QCOMPARE(indexes, (QList<std::optional<qsizetype>>{0, 1, 2, std::nullopt}));
    QVERIFY2(longestGap > 1800 && longestGap < 2000, qPrintable(QString::number(longestGap)));
    QVERIFY(player_->position() >= 1400);
}

void TestMpvPlayer::drawnFrameMatchesFfmpeg() {
    auto* video = qobject_cast<MpvVideoWidget*>(player_->videoOutput());
    QVERIFY(video);
    reported_.reset();
    await(player_->openSource(clip_, 1000));
    QVERIFY(reachesPosition(1000));
    // Let the seek's frame reach the screen: mpv may have drawn it already, so ask for one more.
    QTest::qWait(300);
    const quint64 before = video->framesDrawn();
    video->update();
    QVERIFY(waitUntil([&] { return video->framesDrawn() > before; }, 5000));
    const QImage drawn = video->grabFramebuffer().scaled(kWidth, kHeight);
    const QImage decoded = ffmpegFrame(clip_, 1.0);
    QVERIFY(!decoded.isNull());
    const double difference = meanAbsoluteDifference(drawn, decoded);
    QVERIFY2(difference < 8.0, qPrintable(QString::number(difference)));
    // Not a blank picture that happens to be close: another moment differs clearly.
    QVERIFY(meanAbsoluteDifference(drawn, ffmpegFrame(clip_, 2.5)) > difference);
}

void TestMpvPlayer::unreadableFileReportsItsError() {
    const QString broken = dir_->path() + "/broken.mp4";
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QSignalSpy failed(player_.get(), &PlayerController::loadFailed);
    const QFuture<void> open = player_->openSource(broken);
    QVERIFY(failed.wait(1000) || failed.size() == 1);
    QVERIFY(waitForFuture(open, 1000));
    QCOMPARE(failed.first().at(0).toString(), broken);
    QVERIFY(player_->loadError().has_value());
}

void TestMpvPlayer::playerViewShowsThePicture() {
    auto window = std::make_unique<QWidget>();
    auto* view = new PlayerView(player_.get());
    auto* shortcuts = new PlayerShortcuts(player_.get(), view, {}, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shortcuts);
    window->resize(640, 420);
    theme::applyDarkTheme(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* video = qobject_cast<MpvVideoWidget*>(player_->videoOutput());
    reported_.reset();
    await(player_->openSource(clip_, 1000));
    QVERIFY(reachesPosition(1000));
    QTest::qWait(300);
    const quint64 before = video->framesDrawn();
    video->update();
    QVERIFY(waitUntil([&] { return video->framesDrawn() > before; }, 5000));
    QCOMPARE(view->transport()->timeLabel()->text(), QString("00:01.000 / 00:03"));
    // The picture fills the width of the black box, letterboxed above and below.
    const QImage frame = video->grabFramebuffer();
    QVERIFY(frame.width() >= 600);
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    const QColor top = frame.pixelColor(frame.width() / 2, 2);
    QVERIFY(middle != QColor(Qt::black));
    QCOMPARE(top, QColor(Qt::black));
    // Space from the keyboard plays: the map took the focus when it was shown.
    QVERIFY(shortcuts->hasFocus() || shortcuts->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(player_->playing(), 5000);
    const QByteArray shots = qgetenv("CUTLOOM_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        await(player_->pause());
        QTest::qWait(300);
        QImage shot = window->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(video->mapTo(window.get(), QPoint(0, 0)), video->grabFramebuffer());
        painter.end();
        shot.save(QString::fromLocal8Bit(shots) + "/player_view.png");
    }
}

void TestMpvPlayer::openedBeforeTheViewIsShownPlaysOnceShown() {
    // A page that opens its source while it is being built, before its view has ever been drawn.
    await(player_->dispose());
    window_.reset();
    player_ = PlayerController::create();
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(player_->videoOutput());
    window_->resize(kWidth, kHeight);
    QSignalSpy failed(player_.get(), &PlayerController::loadFailed);
    QFuture<void> opened = player_->openSource(clip_);
    QTest::qWait(300);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(waitForFuture(opened));
    QCOMPARE(player_->duration(), 3000);
    await(player_->play());
    QVERIFY(waitUntil([&] { return player_->position() >= 500; }, 10000));
    QCOMPARE(failed.count(), 0);
}

void TestMpvPlayer::aPlayerRunsFewThreads() {
    // An editor holds a player for every clip in sight: one playing player runs a few decoder
    // threads and no script threads (mpv's defaults: a decoder thread per core and a Lua thread
    // for each built-in script, in every player).
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    await(player_->dispose());
    window_.reset();
    player_.reset();
    QTest::qWait(300);
    const qsizetype before = threads();
    init();
    await(player_->openSource(clip_));
    await(player_->play());
    QVERIFY(waitUntil([&] { return player_->position() >= 300; }, 10000));
    const qsizetype added = threads() - before;
    qInfo("threads of one playing player: %lld", qlonglong(added));
    QVERIFY2(added <= MpvPlayer::kDecoderThreads + 10, qPrintable(QString::number(added)));
}

void TestMpvPlayer::playerIsMadeWithBoundedOptions_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("threads");
    QTest::newRow("main picture") << int(MpvPlayer::Output::video) << MpvPlayer::kDecoderThreads;
    QTest::newRow("secondary picture") << int(MpvPlayer::Output::video) << MpvPlayer::kSecondaryDecoderThreads;
    QTest::newRow("sound only") << int(MpvPlayer::Output::audioOnly) << MpvPlayer::kDecoderThreads;
}

void TestMpvPlayer::playerIsMadeWithBoundedOptions() {
    // Read back through mpv's own property interface on a real engine: mpv's defaults would give
    // "auto" caching, 150 and 50 MiB of packet queues, a decoder thread per core and its scripts.
    QFETCH(int, output);
    QFETCH(int, threads);
    MpvPlayer engine(MpvPlayer::Output(output), threads);
    QVERIFY(engine.isReady());
    const auto option = [&](const char* name) {
        char* value = mpvLibrary()->mpv_get_property_string(engine.handle(), (QByteArray("options/") + name).constData());
        const QString text = value != nullptr ? QString::fromUtf8(value) : QStringLiteral("(unreadable)");
        mpvLibrary()->mpv_free(value);
        return text;
    };
    QCOMPARE(option("vd-lavc-threads"), QString::number(threads));
    QCOMPARE(option("cache"), QStringLiteral("no"));
    QCOMPARE(option("demuxer-max-bytes").toLongLong(), qint64(MpvPlayer::kDemuxerAheadMiB) << 20);
    QCOMPARE(option("demuxer-max-back-bytes").toLongLong(), qint64(MpvPlayer::kDemuxerBehindMiB) << 20);
    for (const char* off : {"config", "load-scripts", "ytdl", "osc", "load-stats-overlay", "load-osd-console"}) {
        QVERIFY2(option(off) == QStringLiteral("no"), off);
    }
    await(engine.destroy());
}

void TestMpvPlayer::freedPictureSizedBlocksGoBackToTheSystem() {
    // glibc raises its mapping threshold to the largest mapped block freed so far (up to 32 MiB):
    // after one large picture, the next ones would come from the heap and stay resident once
    // freed. With a player made, a picture-sized block after a larger one is given back when freed.
    SKIP_WITHOUT_GLIBC_MALLOC();
    MpvPlayer engine(MpvPlayer::Output::audioOnly);
    QVERIFY(engine.isReady());
    const auto touched = [](std::size_t size) {
        void* block = std::malloc(size);
        if (block != nullptr) std::memset(block, 1, size);
        return block;
    };
    constexpr std::size_t kLarger = std::size_t(24) << 20;
    constexpr std::size_t kPicture = std::size_t(16) << 20;
    void* larger = touched(kLarger);
    QVERIFY(larger != nullptr);
    std::free(larger);
    const qint64 before = anonymousKb();
    void* picture = touched(kPicture);
    QVERIFY(picture != nullptr);
    const qint64 held = anonymousKb();
    QCOMPARE(static_cast<volatile char*>(picture)[kPicture - 1], char(1));
    std::free(picture);
    const qint64 after = anonymousKb();
    QVERIFY2(held - before >= 12 * 1024, qPrintable(QStringLiteral("%1 -> %2 kB").arg(before).arg(held)));
    QVERIFY2(after - before < 4 * 1024, qPrintable(QStringLiteral("%1 -> %2 -> %3 kB").arg(before).arg(held).arg(after)));
    await(engine.destroy());
}

void TestMpvPlayer::aPlayersEndGivesTheHeapsFreedPagesBack() {
    // A player's threads free many blocks below the mapping threshold, which stay resident in
    // their heap while anything above them is still in use. Once a player's engine is gone, the
    // freed pages of every heap go back to the system.
    SKIP_WITHOUT_GLIBC_MALLOC();
    MpvPlayer engine(MpvPlayer::Output::audioOnly);
    QVERIFY(engine.isReady());
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    constexpr int kBlocks = 640;  // 40 MiB
    void* pin = nullptr;
    qint64 held = 0;
    const qint64 before = anonymousKb();
    // On a thread of its own, as a decoder's.
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            void* block = std::malloc(kBlock);
            if (block != nullptr) std::memset(block, 1, kBlock);
            blocks.push_back(block);
        }
        // The last block, above the others, stays in use.
        pin = blocks.back();
        blocks.pop_back();
        held = anonymousKb();
        for (void* block : blocks) std::free(block);
    });
    worker.join();
    const qint64 freed = anonymousKb();
    await(engine.destroy());
    const qint64 after = anonymousKb();
    std::free(pin);
    const QString figures = QStringLiteral("%1 -> %2 -> %3 -> %4 kB").arg(before).arg(held).arg(freed).arg(after);
    QVERIFY2(held - before >= 32 * 1024, qPrintable(figures));
    QVERIFY2(freed - after >= 24 * 1024, qPrintable(figures));
}

CUTLOOM_TEST_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
