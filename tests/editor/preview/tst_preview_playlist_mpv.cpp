// The preview's main-track playlist played by the real libmpv under Xvfb: a reel of three
// generated clips with a lead-in gap, a held last frame and a piece at double speed. Followed
// from the player's reports, the playhead rises through the gap, every piece and the hold and ends
// at the reel's length; started at a time, the player lands on the item, offset and gap offset
// that map back to that time.

#include "app/editor/preview/main_track_playlist.h"
#include "app/player/mpv_player.h"
#include "app/player/player_controller.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QVBoxLayout>
#include <QWidget>

using namespace cutloom;
using namespace cutloom::test;

namespace {

MediaAsset clipAsset(const QString& id, const QString& path) {
    return MediaAsset{.id = id,
                      .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"),
                      .sourceRef = path,
                      .title = id,
                      .localPath = path,
                      .durationMs = 2000};
}

}  // namespace

class TestPreviewPlaylistMpv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsThroughGapPiecesAndHold();
    void startsAtATime_data();
    void startsAtATime();

private:
    std::unique_ptr<TempDir> dir_;
    QHash<QString, MediaAsset> assets_;
    std::unique_ptr<EditorFixture> fixture_;
    std::unique_ptr<EditorScreenState> screen_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PlayerController> player_;
};

void TestPreviewPlaylistMpv::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");  // no sound device on a test machine
    dir_ = std::make_unique<TempDir>();
    for (const char* id : {"c1", "c2", "c3"}) {
        ClipSpec clip;
        clip.content = ClipContent::Video;
        clip.width = 160;
        clip.height = 90;
        clip.durationMs = 2000;
        clip.fps = 30;
        QString error;
        const QString path = makeClip(dir_->path(), QString::fromLatin1(id), clip, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        assets_.insert(QString::fromLatin1(id), clipAsset(QString::fromLatin1(id), path));
    }
}

void TestPreviewPlaylistMpv::init() {
    // a: c1 0..500 after a 500 ms lead-in gap (500..1000); b: c2 600..1100 with a 400 ms hold
    // (1000..1900); c: c3 1200..1800 at speed 2 (1900..2200). Each piece starts later in its file
    // than the one before ends in its own, as a reel cut from one long recording would.
    fixture_ = std::make_unique<EditorFixture>();
    ReelDocument d = ReelDocument()
                         .withSourceAdjustments("b", SourceAdjustments().copyWith({.holdMs = 400}))
                         .withSourceAdjustments("c", SourceAdjustments().copyWith({.speed = 2.0}));
    d.gaps = {{"a", 500}};
    EditorController& c = fixture_->open(draftOf({piece("a", 0, 500, SegmentType::clip, "c1"),
                                                  piece("b", 600, 1100, SegmentType::clip, "c2"),
                                                  piece("c", 1200, 1800, SegmentType::clip, "c3")}),
                                         d);
    screen_ = std::make_unique<EditorScreenState>(EditorScreenState::NoticeFunction{}, [] { return nullptr; });
    screen_->setController(&c);
    screen_->setAssets(assets_);
    QCOMPARE(c.previewMainTrack().durationMs(), qint64(2200));

    player_ = PlayerController::create();
    QVERIFY(static_cast<MpvPlayer*>(player_->player())->isReady());
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player_->videoOutput());
    window_->resize(160, 90);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestPreviewPlaylistMpv::cleanup() {
    if (player_) await(player_->dispose());
    window_.reset();
    player_.reset();
    if (fixture_) QVERIFY2(fixture_->problems().isEmpty(), qPrintable(fixture_->problems().join("; ")));
    screen_.reset();
    fixture_.reset();
}

void TestPreviewPlaylistMpv::playsThroughGapPiecesAndHold() {
    const QList<PlaylistItem> items = screen_->buildMainTrackPlaylist();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], (PlaylistItem{assets_["c1"].localPath, 0, 0, 1.0, 500}));
    QCOMPARE(items[2].gapMs, qint64(400));
    QCOMPARE(items[3].rate, 2.0);

    // The playhead follows the player once per turn of the event loop, as the editor's view does,
    // so it reads the player's state after each of its steps has completed.
    QList<qint64> playheads;
    QObject following;  // ends the follows with this test
    auto follow = [&] {
        const std::optional<qint64> t =
            screen_->playheadFromPlayer(player_->index(), player_->position(), player_->gapClock());
        if (t && (playheads.isEmpty() || playheads.back() != *t)) playheads << *t;
    };
    connect(player_.get(), &PlayerController::positionChanged, &following, follow, Qt::QueuedConnection);
    connect(player_.get(), &PlayerController::gapClockChanged, &following, follow, Qt::QueuedConnection);

    const std::optional<MainTrackPlaylistStart> start = playlistStartAt(fixture_->controller().previewMainTrack(), 0);
    QVERIFY(start);
    QCOMPARE(*start, (MainTrackPlaylistStart{0, 0, 1}));
    await(player_->playSequence(items, {.startIndex = int(start->index), .autoplay = true, .offsetMs = start->offsetMs,
                                        .gapOffsetMs = start->gapOffsetMs}));
    QVERIFY(waitUntil([&] { return player_->index() == std::optional<qsizetype>(3); }, 15000));
    QVERIFY(waitUntil([&] { return !player_->index().has_value(); }, 15000));
    QTest::qWait(100);  // the last queued follows

    QStringList seen;
    for (qint64 t : playheads) seen << QString::number(t);
    const QString trace = seen.join(' ');
    QVERIFY2(std::is_sorted(playheads.begin(), playheads.end()), qPrintable(trace));
    auto visited = [&](qint64 from, qint64 to) {
        return std::count_if(playheads.begin(), playheads.end(), [&](qint64 t) { return t >= from && t < to; });
    };
    QVERIFY2(visited(1, 500) >= 3, qPrintable("leading gap: " + trace));
    QVERIFY2(visited(500, 1000) >= 3, qPrintable("a: " + trace));
    QVERIFY2(visited(1000, 1500) >= 3, qPrintable("b: " + trace));
    QVERIFY2(visited(1500, 1900) >= 3, qPrintable("hold: " + trace));
    QVERIFY2(visited(1900, 2201) >= 3, qPrintable("c at speed 2: " + trace));
    // The last report before the end lies within a frame of it; where the player stopped (at or
    // past c's out point) is the reel's length exactly.
    QVERIFY2(playheads.back() >= 2200 - 34 && playheads.back() <= 2200, qPrintable(trace));
    QVERIFY(player_->position() >= 1800);
    QCOMPARE(screen_->playheadFromPlayer(3, player_->position(), std::nullopt), std::optional<qint64>(2200));
}

void TestPreviewPlaylistMpv::startsAtATime_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("gapOffset");
    QTest::newRow("inside the leading gap") << qint64(200) << qsizetype(0) << qint64(0) << qint64(200);
    QTest::newRow("inside a") << qint64(800) << qsizetype(1) << qint64(300) << qint64(0);
    QTest::newRow("inside b") << qint64(1200) << qsizetype(2) << qint64(200) << qint64(0);
    QTest::newRow("inside b's hold") << qint64(1700) << qsizetype(2) << qint64(500) << qint64(200);
    QTest::newRow("inside c at speed 2") << qint64(2000) << qsizetype(3) << qint64(200) << qint64(0);
}

void TestPreviewPlaylistMpv::startsAtATime() {
    QFETCH(qint64, time);
    QFETCH(qsizetype, index);
    QFETCH(qint64, offset);
    QFETCH(qint64, gapOffset);
    const std::optional<MainTrackPlaylistStart> start = playlistStartAt(fixture_->controller().previewMainTrack(), time);
    QVERIFY(start);
    QCOMPARE(*start, (MainTrackPlaylistStart{index, offset, gapOffset}));

    std::optional<qint64> reported;
    QObject listening;  // ends the listening with this test
    connect(player_->player(), &MediaPlayer::positionReported, &listening,
            [&](qint64 micros) { reported = micros / 1000; });
    const QList<PlaylistItem> items = screen_->buildMainTrackPlaylist();
    await(player_->playSequence(items, {.startIndex = int(index), .autoplay = false, .offsetMs = offset,
                                        .gapOffsetMs = gapOffset}));
    QCOMPARE(player_->index(), std::optional<qsizetype>(index));
    QCOMPARE(player_->gapClock(), gapOffset > 0 ? std::optional<qint64>(gapOffset) : std::nullopt);
    // The engine's own report of where the file stands, not only the target published at once.
    const qint64 target = items[index].inMs + offset;
    QVERIFY(waitUntil([&] { return reported && std::abs(*reported - target) <= 34; }, 10000));
    QTest::qWait(100);
    QVERIFY(!player_->playing());
    const std::optional<qint64> mapped = screen_->playheadFromPlayer(player_->index(), player_->position(),
                                                                     player_->gapClock());
    QVERIFY(mapped);
    QVERIFY2(std::abs(*mapped - time) <= 17, qPrintable(QString::number(*mapped)));
}

CUTLOOM_TEST_MAIN(TestPreviewPlaylistMpv)
#include "tst_preview_playlist_mpv.moc"
