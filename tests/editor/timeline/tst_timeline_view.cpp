// The timeline canvas driven by real mouse, key and drop events (offscreen): taps and modifier
// taps, drags that snap, stop at the reel's start, change lanes or are refused, pieces dropped on
// the insertion line, Escape, library and desktop drops, and what a move repaints.

#include "app/editor/preview/asset_drag.h"
#include "app/editor/timeline/timeline_view.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// At 100 px per second a pixel is 10 ms and the snap reach is 80 ms. Lanes from the top:
// 0 text (22..58), 1 sticker (58..94), 2 video (94..130), 3 main (130..182), 4 audio (182..218),
// then the new-track zone (218..266).
constexpr double kPps = 100;

// Tracks v1 (video), s1 (sticker), t1 (text), au1 (audio); a text, two images on the video
// track, an overlay video, two stickers (one touching the first image's end, one over the second
// image's span) and an audio clip.
ReelDocument reelDocument() {
    ReelDocument d;
    d.tracks = {track("v1", TrackKind::video), track("s1", TrackKind::sticker), track("t1", TrackKind::text),
                track("au1", TrackKind::audio)};
    d.texts = {textClip("T1", 500, 1500)};
    ImageClip image = imageClip("I1", 1000, 2000);
    image.trackId = "v1";
    ImageClip late = imageClip("I2", 5500, 6500);
    late.trackId = "v1";
    d.images = {image, late, imageClip("S1", 2000, 2500), imageClip("S2", 6000, 6200)};
    d.videos = {videoClip("V1", 3000, 2000)};
    d.audio = {audioClip("A1", 0, 2000)};
    return d;
}

MediaAsset asset(const QString& id) {
    MediaAsset a;
    a.id = id;
    a.projectId = "p1";
    a.title = id;
    a.localPath = "/m/" + id;
    a.durationMs = 60000;
    a.width = 1920;
    a.height = 1080;
    return a;
}

struct Harness {
    EditorFixture fixture;
    TimelineView view;
    QList<qint64> seeks;
    QList<std::optional<qint64>> scrubs;
    QList<QPoint> menus;
    std::vector<std::tuple<AssetDrop, qint64, std::optional<QString>>> assetDrops;
    std::vector<std::tuple<QStringList, qint64, std::optional<QString>>> fileDrops;
    qint64 micros = 1'700'000'000'000'000;

    explicit Harness(bool magnet = true) {
        EditorController& c = fixture.open(draftOf({piece("p1", 0, 4000), piece("p2", 0, 3000, SegmentType::clip, "a2")}),
                                           reelDocument());
        c.adoptPreferences(magnet, true);
        auto assets = std::make_shared<QHash<QString, MediaAsset>>();
        for (const char* id : {"a1", "a2"}) assets->insert(id, asset(id));
        view.setAssets(assets);
        view.setController(&c);
        view.setPixelsPerSecond(kPps);
        view.setMicrosClock([this] { return micros; });
        TimelineView::Callbacks callbacks;
        callbacks.onSeek = [this](qint64 ms) { seeks << ms; };
        callbacks.onScrub = [this](std::optional<qint64> ms) { scrubs << ms; };
        callbacks.onContextMenu = [this](const QPoint& at) { menus << at; };
        callbacks.onDropAsset = [this](const AssetDrop& p, qint64 ms, const std::optional<QString>& t) {
            assetDrops.emplace_back(p, ms, t);
        };
        callbacks.onFilesDropped = [this](const QStringList& p, qint64 ms, const std::optional<QString>& t) {
            fileDrops.emplace_back(p, ms, t);
        };
        view.setCallbacks(callbacks);
        view.resize(1200, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    EditorController& c() { return fixture.controller(); }
    QWidget* vp() { return view.viewport(); }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, pos, vp()->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(vp(), &e);
    }
    void press(QPointF pos, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, m);
    }
    void moveTo(QPointF pos, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(QPointF pos, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, m);
    }
    void tap(QPointF pos, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(pos, m);
        release(pos, m);
    }
    // A drag in two steps (past the start distance, then to the end), the way a hand moves.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(from, m);
        moveTo(from + (to - from) / 2, m);
        moveTo(to, m);
        release(to, m);
    }
    qint64 startOf(const QString& id) {
        const std::optional<DocumentItem> item = c().findItem(id);
        return item ? std::visit([](const auto& clip) { return clip.startMs; }, *item) : -1;
    }
    QString trackOf(const QString& id) {
        const std::optional<DocumentItem> item = c().findItem(id);
        return item ? std::visit([](const auto& clip) { return clip.trackId; }, *item) : QString();
    }
    template <class Event>
    void sendDrag(QPointF pos, QMimeData* mime) {
        Event e(pos.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp(), &e);
    }
    void dropAt(QPointF pos, QMimeData* mime) {
        sendDrag<QDragEnterEvent>(pos, mime);
        sendDrag<QDragMoveEvent>(pos, mime);
        QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp(), &drop);
    }
};

// Lane centres (y) of the harness reel.
constexpr double kTextY = 40, kStickerY = 76, kVideoY = 112, kMainY = 156;

}  // namespace

class TestTimelineView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laneLayout();
    void extremeTimesStayOnTheCanvas_data();
    void extremeTimesStayOnTheCanvas();
    void staysLeftToRightInArabic();
    void tapSelects();
    void backgroundClearsAndSeeks();
    void skimming();
    void contextMenu();
    void lockedLane();
    void dragSnapsToPlayhead_data();
    void dragSnapsToPlayhead();
    void groupStopsAtZero();
    void changeLane_data();
    void changeLane();
    void pieceOntoInsertionLine();
    void escapeCancels_data();
    void escapeCancels();
    void libraryDrop();
    void fileDrop();
    void moveRepaintsOnlyItsTile();
    void repaintAfterEditsOnOtherLanes();
    void repaintsWhatChangedOnALane_data();
    void repaintsWhatChangedOnALane();
    void frame();
    void handlesShown_data();
    void handlesShown();
    void trimHandles_data();
    void trimHandles();
    void rollKeepsLength();
    void slipAndSlide();
};

void TestTimelineView::laneLayout() {
    Harness h;
    QCOMPARE(int(h.view.lanes().size()), 5);
    QCOMPARE(h.view.lanes()[0].trackId(), std::optional<QString>("t1"));
    QCOMPARE(h.view.lanes()[3].isMain, true);
    QCOMPARE(h.view.geometry().contentHeight(), 22 + 4 * 36 + 52 + 48.0);
    // 7 s of reel at 100 px/s plus 400 px.
    QCOMPARE(h.view.contentWidth(), 1100.0);
    QCOMPARE(h.view.tileAt({100, kTextY}), std::make_optional(std::make_pair(0, 0)));
    QCOMPARE(h.view.tileAt({100, 24}), std::nullopt);  // the 3 px margin above a tile is lane, not tile
}

// However long a document says it is, every time lands on a canvas whose coordinates fit an int:
// the longest source a probe takes is shown whole at the closest zoom and scrolled to its end, a
// longer one (up to 2^53 ms) stops at the canvas's edge and still paints.
void TestTimelineView::extremeTimesStayOnTheCanvas_data() {
    QTest::addColumn<qint64>("endMs");  // the end of a text clip that starts at 0
    QTest::addColumn<double>("pps");
    QTest::addColumn<bool>("whole");  // the canvas holds the whole reel
    const qint64 twoTo53 = qint64(1) << 53;
    QTest::newRow("the longest media, closest zoom") << kLongestMediaMs << 300.0 << true;
    QTest::newRow("2^53 ms, closest zoom") << twoTo53 << 300.0 << false;
    QTest::newRow("2^53 ms, farthest zoom") << twoTo53 << 2.0 << false;
    QTest::newRow("2^53 ms, a zoom beyond the slider's") << twoTo53 << 1e9 << false;
}

void TestTimelineView::extremeTimesStayOnTheCanvas() {
    QFETCH(qint64, endMs);
    QFETCH(double, pps);
    QFETCH(bool, whole);
    EditorFixture fixture;
    ReelDocument d;
    d.tracks = {track("t1", TrackKind::text)};
    d.texts = {textClip("T1", 0, endMs)};
    EditorController& c = fixture.open(draftOf({piece("p1", 0, 4000)}), d);
    TimelineView view;
    view.setController(&c);
    view.setPixelsPerSecond(pps);
    view.resize(1200, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const double width = view.contentWidth();
    QVERIFY2(width <= kLargestCanvasPixel + 400, qPrintable(QString::number(width, 'g', 17)));
    if (whole) QCOMPARE(width, double(endMs) / 1000 * pps + 400);
    // The scroll bar reaches the canvas's end.
    QScrollBar* bar = view.horizontalScrollBar();
    QCOMPARE(bar->maximum(), int(std::ceil(width)) - view.viewport()->width());
    bar->setValue(bar->maximum());
    QCOMPARE(view.horizontalOffset(), bar->maximum());
    // The text's tile runs to the canvas's end and is painted there.
    const std::optional<QRectF> box = view.tileRect(0, 0);
    QVERIFY(box);
    QVERIFY(box->right() >= width - 400 && box->right() <= kLargestCanvasPixel);
    const QImage shown = view.viewport()->grab().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(view.tileAt(QPointF(bar->maximum() + 100, 40)), std::make_optional(std::make_pair(0, 0)));
}

void TestTimelineView::staysLeftToRightInArabic() {
    Harness h;
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    h.view.setParent(&page);
    h.view.show();
    page.show();
    QCOMPARE(h.view.layoutDirection(), Qt::LeftToRight);
    // Time still runs from the left: the text (500..1500 ms) is hit at 100 px, not mirrored.
    h.tap({100, kTextY});
    QCOMPARE(h.c().primarySelection(), std::make_optional(SelectionRef::item(SelectionKind::text, "T1")));
    h.view.setParent(nullptr);
}

void TestTimelineView::tapSelects() {
    Harness h;
    h.tap({100, kTextY});
    QCOMPARE(h.c().primarySelection(), std::make_optional(SelectionRef::item(SelectionKind::text, "T1")));
    // Shift adds the image; Ctrl takes the text out again.
    h.tap({150, kVideoY}, Qt::ShiftModifier);
    QVERIFY(h.c().isSelected(SelectionRef::item(SelectionKind::text, "T1")));
    QVERIFY(h.c().isSelected(SelectionRef::item(SelectionKind::image, "I1")));
    h.tap({100, kTextY}, Qt::ControlModifier);
    QVERIFY(!h.c().isSelected(SelectionRef::item(SelectionKind::text, "T1")));
    QVERIFY(h.c().isSelected(SelectionRef::item(SelectionKind::image, "I1")));
    // A plain tap on a main-track piece selects it alone.
    h.tap({550, kMainY});
    QCOMPARE(h.c().selectionEntries(), std::vector<SelectionRef>{SelectionRef::segment("p2")});
}

void TestTimelineView::backgroundClearsAndSeeks() {
    Harness h;
    h.c().select(SelectionRef::item(SelectionKind::text, "T1"));
    // Pressing on the ruler band seeks there; dragging keeps seeking, clamped to the reel.
    h.press({250, 10});
    QCOMPARE(h.c().primarySelection(), std::nullopt);
    h.moveTo({2000, 10});
    h.release({2000, 10});
    QCOMPARE(h.seeks, (QList<qint64>{2500, 7000}));
}

void TestTimelineView::skimming() {
    Harness h;
    // Off (the default): hovering does not scrub.
    h.send(QEvent::MouseMove, {300, kTextY}, Qt::NoButton, Qt::NoButton);
    QVERIFY(h.scrubs.isEmpty());
    // On: every hover move scrubs to its time, clamped to the reel; leaving ends the skim.
    h.view.setPreferences(true, true);
    h.send(QEvent::MouseMove, {300, kTextY}, Qt::NoButton, Qt::NoButton);
    h.send(QEvent::MouseMove, {1050, kTextY}, Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.vp(), &leave);
    QCOMPARE(h.scrubs, (QList<std::optional<qint64>>{3000, 7000, std::nullopt}));
    // Hovering scrubs; it does not seek or select.
    QVERIFY(h.seeks.isEmpty());
    QCOMPARE(h.c().primarySelection(), std::nullopt);
}

void TestTimelineView::contextMenu() {
    Harness h;
    h.tap({100, kTextY});
    h.tap({150, kVideoY}, Qt::ShiftModifier);
    // On a selected item the selection is kept.
    h.send(QEvent::MouseButtonPress, {150, kVideoY}, Qt::RightButton, Qt::RightButton);
    QCOMPARE(h.menus.size(), 1);
    QCOMPARE(h.c().selectionEntries().size(), std::size_t(2));
    // On an unselected one it is replaced by that item first.
    h.send(QEvent::MouseButtonPress, {550, kMainY}, Qt::RightButton, Qt::RightButton);
    QCOMPARE(h.menus.size(), 2);
    QCOMPARE(h.c().selectionEntries(), std::vector<SelectionRef>{SelectionRef::segment("p2")});
    QCOMPARE(h.menus.last(), h.vp()->mapToGlobal(QPoint(550, int(kMainY))));
    // Not on a tile: no menu.
    h.send(QEvent::MouseButtonPress, {1050, kMainY}, Qt::RightButton, Qt::RightButton);
    QCOMPARE(h.menus.size(), 2);
}

void TestTimelineView::lockedLane() {
    Harness h;
    ReelDocument locked = h.c().document();
    locked.tracks[2].locked = true;  // t1, the text's track
    h.c().commitFromDocument(locked);
    const int undoBefore = int(h.c().undoList().size());
    // No drag: the text stays, nothing is committed; a tap still selects it.
    h.drag({100, kTextY}, {300, kTextY});
    QCOMPARE(h.startOf("T1"), 500);
    QCOMPARE(int(h.c().undoList().size()), undoBefore);
    h.tap({100, kTextY});
    QCOMPARE(h.c().primarySelection(), std::make_optional(SelectionRef::item(SelectionKind::text, "T1")));
}

void TestTimelineView::dragSnapsToPlayhead_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("snappingPreference");
    QTest::addColumn<qint64>("start");
    // The text starts at 500; the playhead stands at 2000.
    QTest::newRow("within 8 px snaps") << 145 << int(Qt::NoModifier) << true << qint64(2000);
    QTest::newRow("Ctrl turns snapping off") << 145 << int(Qt::ControlModifier) << true << qint64(1950);
    QTest::newRow("Meta too") << 145 << int(Qt::MetaModifier) << true << qint64(1950);
    QTest::newRow("preference off") << 145 << int(Qt::NoModifier) << false << qint64(1950);
    QTest::newRow("Ctrl turns it on") << 145 << int(Qt::ControlModifier) << false << qint64(2000);
    QTest::newRow("beyond the reach") << 130 << int(Qt::NoModifier) << true << qint64(1800);
    // Only the end (2540) comes near a candidate, the sticker's end (2500): the end lands on it.
    QTest::newRow("end snaps") << 104 << int(Qt::NoModifier) << true << qint64(1500);
}

void TestTimelineView::dragSnapsToPlayhead() {
    QFETCH(int, dx);
    QFETCH(int, modifiers);
    QFETCH(bool, snappingPreference);
    QFETCH(qint64, start);
    Harness h;
    h.view.setPlayheadMs(2000);
    h.view.setPreferences(snappingPreference, false);
    const int undoBefore = int(h.c().undoList().size());
    h.drag({100, kTextY}, {100.0 + dx, kTextY}, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h.startOf("T1"), start);
    QCOMPARE(h.trackOf("T1"), QString("t1"));
    // However many pointer moves, one drag is one undo step.
    QCOMPARE(int(h.c().undoList().size()), undoBefore + 1);
    QVERIFY(!h.view.dragState().draggingId);
}

void TestTimelineView::groupStopsAtZero() {
    Harness h;
    h.tap({100, kTextY});
    h.tap({150, kVideoY}, Qt::ShiftModifier);
    // Dragging the text 3 s to the left: the earliest item (the text, at 500) stops at 0.
    h.drag({100, kTextY}, {-200, kTextY});
    QCOMPARE(h.startOf("T1"), 0);
    QCOMPARE(h.startOf("I1"), 500);
    // Both stay on their tracks.
    QCOMPARE(h.trackOf("I1"), QString("v1"));
}

void TestTimelineView::changeLane_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("track");
    QTest::newRow("image onto the sticker lane") << "I1" << QPointF(150, kVideoY) << QPointF(150, kStickerY)
                                                 << "s1";
    QTest::newRow("text onto a video lane stays") << "T1" << QPointF(100, kTextY) << QPointF(100, kVideoY)
                                                  << "t1";
    // Half a lane is the threshold: 17 px up is still the video lane.
    QTest::newRow("less than half a lane") << "I1" << QPointF(150, kVideoY) << QPointF(150, kVideoY - 17)
                                           << "v1";
    // A sticker lies on the sticker track over the second image's span.
    QTest::newRow("occupied span refused") << "I2" << QPointF(600, kVideoY) << QPointF(600, kStickerY) << "v1";
}

void TestTimelineView::changeLane() {
    QFETCH(QString, id);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QString, track);
    Harness h;
    const qint64 start = h.startOf(id);
    h.drag(from, to);
    QCOMPARE(h.trackOf(id), track);
    QCOMPARE(h.startOf(id), start);
}

void TestTimelineView::pieceOntoInsertionLine() {
    Harness h;
    // Into the top 30 % of the video lane, the lane just above the main lane: the insertion line
    // shows above it while the pointer is there.
    h.press({550, kMainY});
    h.moveTo({550, kMainY - 20});
    h.moveTo({550, 101});
    QCOMPARE(h.view.dragState().insertionIndex, std::optional<int>(2));
    QCOMPARE(h.view.dragState().draggedPieceId, std::optional<QString>("p2"));
    // Nothing is committed before the release.
    const int undoBefore = int(h.c().undoList().size());
    QCOMPARE(h.c().draft().segments.size(), std::size_t(2));
    h.release({550, 101});
    QCOMPARE(int(h.c().undoList().size()), undoBefore + 1);

    // The piece left the main track and is an overlay clip on a new video track, shown where the
    // line was: right after "v1" in the document, so right above its lane.
    QCOMPARE(h.c().draft().segments.size(), std::size_t(1));
    const std::vector<TimelineTrack>& tracks = h.c().document().tracks;
    QCOMPARE(tracks.size(), std::size_t(5));
    QCOMPARE(tracks[1].id, QString("track-1700000000000000"));
    QCOMPARE(tracks[1].kind, TrackKind::video);
    QCOMPARE(h.trackOf("p2"), tracks[1].id);
    QCOMPARE(h.startOf("p2"), 4000);
    QCOMPARE(h.c().primarySelection(), std::make_optional(SelectionRef::item(SelectionKind::video, "p2")));
    QCOMPARE(h.view.lanes()[2].trackId(), std::optional<QString>(tracks[1].id));
    QVERIFY(!h.view.dragState().insertionIndex);

    // A second new track in the same microsecond gets the next unused id: the overlay video
    // dragged over the ruler goes onto a new track at the top.
    const double videoY = 22 + 3 * 36 + 18;
    h.press({400, videoY});
    h.moveTo({400, videoY - 30});
    h.moveTo({400, 10});
    QCOMPARE(h.view.dragState().insertionIndex, std::optional<int>(0));
    h.release({400, 10});
    QCOMPARE(h.c().document().tracks.size(), std::size_t(6));
    QCOMPARE(h.trackOf("V1"), QString("track-1700000000000001"));
    QCOMPARE(h.c().document().tracks[4].id, QString("track-1700000000000001"));
    QCOMPARE(h.view.lanes()[0].trackId(), std::optional<QString>("track-1700000000000001"));

    // The only piece left stays: a reel keeps at least one piece.
    const double mainY = 22 + 5 * 36 + 26;
    h.press({150, mainY});
    h.moveTo({150, mainY - 30});
    h.moveTo({150, 10});
    h.release({150, 10});
    QCOMPARE(h.c().draft().segments.size(), std::size_t(1));
    QCOMPARE(h.c().document().tracks.size(), std::size_t(6));
}

void TestTimelineView::escapeCancels_data() {
    QTest::addColumn<bool>("piece");
    QTest::newRow("piece drag") << true;
    QTest::newRow("clip move") << false;
}

void TestTimelineView::escapeCancels() {
    QFETCH(bool, piece);
    Harness h;
    const EditorSnapshot before = h.c().current();
    const QPointF from = piece ? QPointF(550, kMainY) : QPointF(100, kTextY);
    h.press(from);
    h.moveTo(from + QPointF(-20, -20));
    h.moveTo(from + QPointF(120, -40));
    QVERIFY(h.view.dragState().draggingId.has_value() || h.view.dragState().draggedPieceId.has_value());
    QTest::keyClick(&h.view, Qt::Key_Escape);
    QVERIFY(!h.view.dragState().draggingId);
    QVERIFY(!h.view.dragState().draggedPieceId);
    QVERIFY(!h.view.dragState().insertionIndex);
    QVERIFY(!h.view.dragState().targetLane);
    // The release after Escape does nothing more.
    h.release(from + QPointF(120, -40));
    QCOMPARE(h.c().draft(), before.draft());
    QCOMPARE(h.startOf("T1"), 500);
    QCOMPARE(h.trackOf("T1"), QString("t1"));
    QCOMPARE(h.c().document().tracks, before.document().tracks);
    QCOMPARE(h.c().document().videos, before.document().videos);
}

void TestTimelineView::libraryDrop() {
    Harness h;
    const AssetDrop payload = AssetDrop::libraryAsset(asset("a2"));
    // 4050 ms on the main lane: the cut at 4000 is within reach.
    auto* mime = new AssetDropMimeData(payload);
    h.dropAt({405, kMainY}, mime);
    QCOMPARE(int(h.assetDrops.size()), 1);
    QVERIFY(std::get<0>(h.assetDrops[0]) == payload);  // the very payload (identity)
    QCOMPARE(std::get<1>(h.assetDrops[0]), 4000);
    QCOMPARE(std::get<2>(h.assetDrops[0]), std::optional<QString>("__main__"));
    // Onto the sticker lane, far from any edge: the drop time is where it fell.
    h.dropAt({322, kStickerY}, mime);
    QCOMPARE(std::get<1>(h.assetDrops[1]), 3220);
    QCOMPARE(std::get<2>(h.assetDrops[1]), std::optional<QString>("s1"));
    // Over the ruler nothing is dropped; a copy of the type from elsewhere carries no payload.
    h.dropAt({322, 10}, mime);
    QMimeData foreign;
    foreign.setData(kAssetDropMimeType, "1:1");
    h.dropAt({322, kStickerY}, &foreign);
    QCOMPARE(int(h.assetDrops.size()), 2);
    QVERIFY(h.fileDrops.empty());
    delete mime;
}

void TestTimelineView::fileDrop() {
    Harness h;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a b.mp4"), QUrl("https://example.com/x.mp4"),
                  QUrl::fromLocalFile("/tmp/c.wav")});
    // The zone below the last lane carries no track.
    h.dropAt({233, 240}, &mime);
    QCOMPARE(int(h.fileDrops.size()), 1);
    QCOMPARE(std::get<0>(h.fileDrops[0]), (QStringList{"/tmp/a b.mp4", "/tmp/c.wav"}));
    QCOMPARE(std::get<1>(h.fileDrops[0]), 2330);
    QCOMPARE(std::get<2>(h.fileDrops[0]), std::nullopt);
    // On the audio lane, near the audio clip's end (2000): snapped, with the lane's track.
    h.dropAt({205, 200}, &mime);
    QCOMPARE(std::get<1>(h.fileDrops[1]), 2000);
    QCOMPARE(std::get<2>(h.fileDrops[1]), std::optional<QString>("au1"));
    // Remote links alone are no drop.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/y.mp4")});
    h.dropAt({233, 240}, &remote);
    QCOMPARE(int(h.fileDrops.size()), 2);
    QVERIFY(h.assetDrops.empty());
}

void TestTimelineView::moveRepaintsOnlyItsTile() {
    Harness h;
    QCoreApplication::processEvents();
    h.view.takeInvalidated();
    // The text moves 100 ms along its lane: its old and new boxes repaint, nothing else.
    QVERIFY(h.c().moveItem("T1", std::nullopt, 600));
    const QRect r = h.view.takeInvalidated().boundingRect();
    QVERIFY2(QRect(44, 19, 120, 42).contains(r), qPrintable(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    // A selection change repaints the tiles that change their look only.
    h.c().select(SelectionRef::item(SelectionKind::image, "I1"));
    const QRect s = h.view.takeInvalidated().boundingRect();
    QVERIFY(QRect(94, 91, 112, 42).contains(s));
}

void TestTimelineView::repaintAfterEditsOnOtherLanes() {
    Harness h;
    QCoreApplication::processEvents();
    const auto boxOf = [&h](const QString& id) {
        const std::vector<TimelineLane>& lanes = h.view.lanes();
        for (int li = 0; li < int(lanes.size()); ++li) {
            for (int i = 0; i < int(lanes[std::size_t(li)].items.size()); ++i) {
                if (lanes[std::size_t(li)].items[std::size_t(i)].id == id) return h.view.tileRect(li, i)->toAlignedRect();
            }
        }
        return QRect();
    };
    // The text moves, then the image on another lane: the text's lane is not rebuilt the second time.
    QVERIFY(h.c().moveItem("T1", std::nullopt, 600));
    QVERIFY(h.c().moveItem("I1", std::nullopt, 300));
    const QRect text = boxOf("T1");
    const QRect image = boxOf("I1");
    QVERIFY(!text.isEmpty() && !image.isEmpty());
    h.view.takeInvalidated();
    // A second move of the text repaints where it was after the first move, and where it is now.
    QVERIFY(h.c().moveItem("T1", std::nullopt, 2000));
    const QRect moved = boxOf("T1");
    QVERIFY(moved.left() > text.right());
    const QRegion repainted = h.view.takeInvalidated();
    QVERIFY((QRegion(text) - repainted).isEmpty());
    QVERIFY((QRegion(moved) - repainted).isEmpty());
    QVERIFY(!repainted.intersects(image.adjusted(4, 4, -4, -4)));
}

void TestTimelineView::repaintsWhatChangedOnALane_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("repainted");  // tiles whose old and new boxes repaint
    QTest::addColumn<QStringList>("kept");       // tiles left alone
    // The video lane holds V1, I1, I2 in that order.
    QTest::newRow("the middle tile moved") << "move I1" << QStringList{"I1"} << QStringList{"V1", "I2", "S1"};
    QTest::newRow("a tile inserted before the others") << "insert V0" << QStringList{"V0"}
                                                         << QStringList{"V1", "I1", "I2"};
    QTest::newRow("the first tile removed") << "remove V1" << QStringList{"V1"} << QStringList{"I1", "I2"};
    QTest::newRow("the last tile selected") << "select I2" << QStringList{"I2"} << QStringList{"V1", "I1"};
}

void TestTimelineView::repaintsWhatChangedOnALane() {
    QFETCH(QString, edit);
    QFETCH(QStringList, repainted);
    QFETCH(QStringList, kept);
    Harness h;
    QCoreApplication::processEvents();
    const auto boxes = [&h] {
        QHash<QString, QRect> out;
        const std::vector<TimelineLane>& lanes = h.view.lanes();
        for (int li = 0; li < int(lanes.size()); ++li) {
            for (int i = 0; i < int(lanes[std::size_t(li)].items.size()); ++i) {
                const LaneItem& item = lanes[std::size_t(li)].items[std::size_t(i)];
                if (item.id) out.insert(*item.id, h.view.tileRect(li, i)->toAlignedRect());
            }
        }
        return out;
    };
    const QHash<QString, QRect> before = boxes();
    h.view.takeInvalidated();
    ReelDocument d = h.c().document();
    if (edit == "move I1") QVERIFY(h.c().moveItem("I1", std::nullopt, 1200));
    if (edit == "insert V0") {
        d.videos.insert(d.videos.begin(), videoClip("V0", 5000, 400));
        h.c().commitFromDocument(d);
    }
    if (edit == "remove V1") {
        d.videos.clear();
        h.c().commitFromDocument(d);
    }
    if (edit == "select I2") h.c().select(SelectionRef::item(SelectionKind::image, "I2"));
    const QHash<QString, QRect> after = boxes();
    const QRegion region = h.view.takeInvalidated();
    for (const QString& id : repainted) {
        QVERIFY2(before.contains(id) || after.contains(id), qPrintable(id));
        for (const QRect& box : {before.value(id), after.value(id)}) {
            QVERIFY2((QRegion(box) - region).isEmpty(), qPrintable(id));
        }
    }
    for (const QString& id : kept) {
        QCOMPARE(after.value(id), before.value(id));
        QVERIFY2(!region.intersects(before.value(id).adjusted(4, 4, -4, -4)), qPrintable(id));
    }
}

void TestTimelineView::frame() {
    Harness h;
    // One header per lane, beside its lane (the header column starts below the ruler band).
    QCOMPARE(h.view.trackHeaders().size(), h.view.lanes().size());
    for (std::size_t i = 0; i < h.view.lanes().size(); ++i) {
        QCOMPARE(h.view.trackHeaders()[i]->geometry().top(), int(h.view.geometry().laneTop(int(i))));
        QCOMPARE(h.view.trackHeaders()[i]->height(), int(h.view.lanes()[i].height));
    }
    QCOMPARE(h.view.viewport()->geometry().topLeft(), QPoint(TimelineView::kHeaderWidth, TimelineView::kToolbarHeight + 1));
    // The main lane's lock acts on the main-track record.
    auto* lock = h.view.trackHeaders()[3]->findChild<QAbstractButton*>("lock");
    QVERIFY(lock);
    lock->click();
    QVERIFY(h.c().document().mainTrack.locked);
    QVERIFY(std::none_of(h.c().document().tracks.begin(), h.c().document().tracks.end(),
                         [](const TimelineTrack& t) { return t.locked; }));
    // The headers follow the document: the rebuilt main header shows the lock on.
    QVERIFY(h.view.trackHeaders()[3]->lane().mainTrack->locked);
    // The toolbar follows undo and redo.
    QAbstractButton* undo = h.view.toolbar()->button("undo");
    QAbstractButton* redo = h.view.toolbar()->button("redo");
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    undo->click();
    QVERIFY(!h.c().document().mainTrack.locked);
    QVERIFY(redo->isEnabled());
    // The zoom slider zooms the canvas.
    h.view.toolbar()->zoomSlider()->setValue(120);
    QCOMPARE(h.view.pixelsPerSecond(), 120.0);
    // A tall reel scrolls its headers with the lanes.
    h.view.resize(1200, 200);
    QCoreApplication::processEvents();
    h.view.verticalScrollBar()->setValue(30);
    QCOMPARE(h.view.headerColumn()->y(), -30);
}

void TestTimelineView::handlesShown_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("handle");  // -1 none, 0 trim, 1 edge
    QTest::addColumn<bool>("start");
    // The text (500..1500 ms = 50..150 px) and the second piece (400..700 px).
    QTest::newRow("selected text, start") << int(TrimTool::select) << true << "T1" << QPointF(52, kTextY) << 0 << true;
    QTest::newRow("selected text, end") << int(TrimTool::select) << true << "T1" << QPointF(147, kTextY) << 0 << false;
    QTest::newRow("text not selected") << int(TrimTool::select) << true << "" << QPointF(52, kTextY) << -1 << true;
    QTest::newRow("middle of the tile") << int(TrimTool::select) << true << "T1" << QPointF(100, kTextY) << -1 << true;
    QTest::newRow("piece, magnet on") << int(TrimTool::select) << true << "p2" << QPointF(402, kMainY) << -1 << true;
    QTest::newRow("piece, magnet off") << int(TrimTool::select) << false << "p2" << QPointF(402, kMainY) << 0 << true;
    QTest::newRow("ripple, unselected piece") << int(TrimTool::ripple) << true << "" << QPointF(698, kMainY) << 1 << false;
    QTest::newRow("roll") << int(TrimTool::roll) << true << "" << QPointF(402, kMainY) << 1 << true;
    QTest::newRow("ripple, not on items") << int(TrimTool::ripple) << true << "T1" << QPointF(52, kTextY) << -1 << true;
}

void TestTimelineView::handlesShown() {
    QFETCH(int, tool);
    QFETCH(bool, magnet);
    QFETCH(QString, select);
    QFETCH(QPointF, at);
    QFETCH(int, handle);
    QFETCH(bool, start);
    Harness h(magnet);
    h.view.setTrimTool(TrimTool(tool));
    if (select == "T1") h.c().select(SelectionRef::item(SelectionKind::text, "T1"));
    if (select == "p2") h.c().select(SelectionRef::segment("p2"));
    const auto hit = h.view.handleAt(at);
    if (handle < 0) {
        QVERIFY(!hit);
        return;
    }
    QVERIFY(hit);
    QCOMPARE(int(hit->handle), handle);
    QCOMPARE(hit->startEdge, start);
}

void TestTimelineView::trimHandles_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<double>("dx");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    // The text runs 500..1500 ms; at least 200 ms stay.
    QTest::newRow("end 900 ms left") << QPointF(147, kTextY) << -90.0 << qint64(500) << qint64(700);
    QTest::newRow("start past the end") << QPointF(52, kTextY) << 200.0 << qint64(1300) << qint64(1500);
    QTest::newRow("start far left") << QPointF(52, kTextY) << -300.0 << qint64(0) << qint64(1500);
    // The end comes within reach of the playhead (2000): it lands there.
    QTest::newRow("end snaps") << QPointF(147, kTextY) << 46.0 << qint64(500) << qint64(2000);
}

void TestTimelineView::trimHandles() {
    QFETCH(QPointF, from);
    QFETCH(double, dx);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    Harness h;
    h.view.setPlayheadMs(2000);
    h.c().select(SelectionRef::item(SelectionKind::text, "T1"));
    const int undoBefore = int(h.c().undoList().size());
    // In several steps: the edge follows the whole movement from its origin.
    h.press(from);
    for (int i = 1; i <= 4; ++i) h.moveTo(from + QPointF(dx * i / 4, 3));
    h.release(from + QPointF(dx, 3));
    const TextClip& text = h.c().document().texts.front();
    QCOMPARE(text.startMs, start);
    QCOMPARE(text.endMs, end);
    QCOMPARE(int(h.c().undoList().size()), undoBefore + 1);
    // The handle took the press: the text did not move or change lanes.
    QCOMPARE(text.trackId, QString("t1"));
}

void TestTimelineView::rollKeepsLength() {
    Harness h;
    h.view.setTrimTool(TrimTool::roll);
    const qint64 length = h.c().mainTrack().durationMs();
    // The end handle of the first piece (at 400 px) rolled 500 ms to the right, in steps.
    h.press({398, kMainY});
    for (int i = 1; i <= 5; ++i) h.moveTo({398.0 + i * 10, kMainY});
    h.release({448, kMainY});
    QCOMPARE(h.c().draft().segments[0].endMs, 4500);
    QCOMPARE(h.c().draft().segments[1].startMs, 500);
    QCOMPARE(h.c().mainTrack().durationMs(), length);
}

void TestTimelineView::slipAndSlide() {
    Harness h;
    h.view.setTrimTool(TrimTool::slip);
    // Slipping the second piece to the right would show source before its start (0): refused.
    const int undoBefore = int(h.c().undoList().size());
    h.drag({550, kMainY}, {580, kMainY});
    QCOMPARE(h.c().draft().segments[1].startMs, 0);
    QCOMPARE(int(h.c().undoList().size()), undoBefore);
    // To the left it shows later source; the piece keeps its place and length.
    h.drag({550, kMainY}, {520, kMainY});
    QCOMPARE(h.c().draft().segments[1].startMs, 300);
    QCOMPARE(h.c().draft().segments[1].endMs, 3300);
    QCOMPARE(h.c().mainTrack().placements[1].startMs, 4000);
    // A slide of the first (or last) piece does nothing.
    h.view.setTrimTool(TrimTool::slide);
    const EditorSnapshot before = h.c().current();
    h.drag({150, kMainY}, {200, kMainY});
    QCOMPARE(h.c().draft(), before.draft());
}

CUTLOOM_TEST_MAIN(TestTimelineView)
#include "tst_timeline_view.moc"
