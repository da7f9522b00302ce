// The source strip under the clipping workspace's player: the window's span and the mapping between
// pixels and milliseconds, zooming around an anchor, wheel scrolling, taps over overlapping
// segments, the edge handles and their 300 ms limits (with word snapping applied first), the window
// following the playhead, and the panel itself driven by mouse and wheel events over a
// PlayerController on a fake engine.

#include "app/player/player_controller.h"
#include "app/editor/preview/timeline_strip_painter.h"
#include "app/l10n/localizations.h"
#include "app/projects/source_preview_panel.h"
#include "app/ui/theme.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <tuple>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Trim = std::tuple<QString, qint64, qint64>;

// Every segment gets the same asset id, so the tests tell segments apart only by id, type and
// range. The range is stored as given, without checks, which lets rows use segments shorter than
// 300 ms.
ReelSegment segment(const QString& id, qint64 start, qint64 end, SegmentType type = SegmentType::clip) {
    ReelSegment s;
    s.id = id;
    s.assetId = QStringLiteral("asset");
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    return s;
}

// What the callbacks received.
struct Calls {
    // Positions in the order they were reported. The tests compare whole lists, so a surplus or
    // repeated seek fails as well as a missing one.
    QList<qint64> seeks;
    QStringList selects;
    QList<Trim> trims;
    // The isStart flag of each snap request, which shows that the dragged edge was passed on
    // correctly and that snapping was asked once per update.
    QList<bool> snapStarts;
};

// The callbacks hold a reference to calls, so it must outlive the state or panel that receives
// them. Clearing it by assignment is fine, because the object stays in place.
SourcePreviewActions recordInto(Calls& calls, QList<qint64> snapTargets = {}) {
    SourcePreviewActions a;
    a.seek = [&calls](qint64 ms) { calls.seeks << ms; };
    a.select = [&calls](const QString& id) { calls.selects << id; };
    a.trim = [&calls](const QString& id, qint64 s, qint64 e) { calls.trims << Trim{id, s, e}; };
    // Without targets a.snap stays unset, which stands for no snapping. The check also guarantees
    // that first() below has an element to return.
    if (!snapTargets.isEmpty()) {
        // The nearest of the given word boundaries.
        a.snap = [&calls, snapTargets](qint64 t, bool isStart) {
            calls.snapStarts << isStart;
            qint64 best = snapTargets.first();
            for (qint64 b : snapTargets) {
                // The strict comparison keeps the earlier target on a tie. With targets 2500 and
                // 5900, t = 5600 is 3100 away from the first and 300 from the second, so 5900 is
                // returned.
                if (std::abs(b - t) < std::abs(best - t)) best = b;
            }
            return best;
        };
    }
    return a;
}

// Builds the state without any widget. The width fixes the pixel scale that the tests count on:
// 60000 ms on 600 px at zoom 1 is 100 ms a pixel.
SourcePreviewPanelState makeState(qint64 duration, double width, std::vector<ReelSegment> segments = {},
                                  std::optional<QString> selected = {}, SourcePreviewActions actions = {}) {
    SourcePreviewPanelState state;
    state.setInputs(duration, std::move(segments), std::move(selected), std::move(actions));
    state.setStripWidth(width);
    return state;
}

}  // namespace

// The tests under "state" call SourcePreviewPanelState directly with exact numbers; those under
// "the panel" send real events to a shown widget. Functions ending in _data supply the rows for
// the test of the same name.
class TestSourcePreviewPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibleSpan_data();
    void visibleSpan();
    void mapping_data();
    void mapping();
    void anchoredZoom_data();
    void anchoredZoom();
    void wheel_data();
    void wheel();
    void tapSelectsLaterSegment_data();
    void tapSelectsLaterSegment();
    void dragModeFromPress_data();
    void dragModeFromPress();
    void trims_data();
    void trims();
    void followsPlayhead_data();
    void followsPlayhead();
    void durationChangeResetsZoom();
    void hoverCursor();

    // Qt Test calls init() before and cleanup() after each test function and each data row, so no
    // row sees the player, panel or recorded calls of another.
    void init();
    void cleanup();
    void zoomControls();
    void mouseTapAndTrim();
    void wheelOnStrip();
    void followsPlayerPosition();
    void stripStaysLeftToRight();

private:
    void showPanel(SourcePreviewInput input, Qt::LayoutDirection direction = Qt::LeftToRight);
    void press(int x);
    void move(int x);
    void release(int x);
    void sendWheel(int x, QPoint angle, Qt::KeyboardModifiers modifiers);

    // Owned by player_, and valid only as long as that controller exists. It is kept so that tests
    // can emit position reports and read the engine's log.
    FakeMediaPlayer* engine_ = nullptr;
    std::unique_ptr<PlayerController> player_;
    // Holds a plain pointer to player_, so it has to be destroyed first. cleanup() does so
    // explicitly, and the order of these members gives the same result.
    std::unique_ptr<SourcePreviewPanel> panel_;
    // The panel's callbacks refer to this object, so tests empty it with an assignment instead of
    // replacing it.
    Calls calls_;
};

// ---- state ----

void TestSourcePreviewPanel::visibleSpan_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<double>("keptZoom");

    QTest::newRow("short source, whole") << qint64(800) << 1.0 << qint64(800) << 1.0;
    // The source is shorter than the one second minimum, so the span is the whole 800 ms at any
    // zoom, yet the zoom value itself is still stored as 50.
    QTest::newRow("short source, zoomed: nothing changes") << qint64(800) << 50.0 << qint64(800) << 50.0;
    QTest::newRow("10 min at zoom 200") << qint64(600000) << 200.0 << qint64(3000) << 200.0;
    // The zoom is capped at 200 before the span is worked out: 600000 / 200 = 3000 ms, not the 600
    // ms that 1000 would give.
    QTest::newRow("10 min, 1000 asked: stays 200") << qint64(600000) << 1000.0 << qint64(3000) << 200.0;
    // 5000 / 10 would be 500 ms, which is raised to 1000. Only the span is limited; the zoom stays
    // 10.
    QTest::newRow("at least a second") << qint64(5000) << 10.0 << qint64(1000) << 10.0;
    // 10001 / 4 = 2500.25, rounded to whole milliseconds.
    QTest::newRow("rounded") << qint64(10001) << 4.0 << qint64(2500) << 4.0;
    QTest::newRow("below 1 asked: whole source") << qint64(60000) << 0.2 << qint64(60000) << 1.0;
    // An empty source still has a span of 1 ms, so dividing by the span stays defined.
    QTest::newRow("no duration") << qint64(0) << 1.0 << qint64(1) << 1.0;
}

// The span depends on duration and zoom alone; the strip width of 500 px plays no part in the
// expected values.
void TestSourcePreviewPanel::visibleSpan() {
    QFETCH(qint64, duration);
    QFETCH(double, zoom);
    QFETCH(qint64, span);
    QFETCH(double, keptZoom);
    auto state = makeState(duration, 500);
    state.zoomTo(zoom);
    QCOMPARE(state.zoom(), keptZoom);
    QCOMPARE(state.visibleSpanMs(), span);
    QCOMPARE(state.visibleEndMs(), state.visibleStartMs() + span);
}

void TestSourcePreviewPanel::mapping_data() {
    QTest::addColumn<qint64>("start");  // asked for
    // The start after clamping. The last allowed one is duration minus span, here 60000 − 15000 =
    // 45000.
    QTest::addColumn<qint64>("keptStart");
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("time");

    // 60 s source on 600 px at zoom 4: a 15 s window, 25 ms a pixel.
    QTest::newRow("left edge") << qint64(30000) << qint64(30000) << 0.0 << qint64(30000);
    QTest::newRow("middle") << qint64(30000) << qint64(30000) << 300.0 << qint64(37500);
    QTest::newRow("right edge") << qint64(30000) << qint64(30000) << 600.0 << qint64(45000);
    // Half a pixel is 12.5 ms, and 30012.5 rounds up to 30013.
    QTest::newRow("rounded") << qint64(30000) << qint64(30000) << 0.5 << qint64(30013);
    // Times are not held to the visible window: −40 px × 25 ms = −1000 ms, which is still inside
    // the source.
    QTest::newRow("left of the strip") << qint64(30000) << qint64(30000) << -40.0 << qint64(29000);
    // The same 40 px to the left would give −1000 ms here, so the time is held at the start of the
    // source.
    QTest::newRow("before the source") << qint64(0) << qint64(0) << -40.0 << qint64(0);
    QTest::newRow("start past the end is held") << qint64(59000) << qint64(45000) << 600.0 << qint64(60000);
    // 45000 + 900 × 25 = 67500 lies past the source and is held at 60000.
    QTest::newRow("after the source") << qint64(59000) << qint64(45000) << 900.0 << qint64(60000);
    QTest::newRow("negative start") << qint64(-5) << qint64(0) << 100.0 << qint64(2500);
}

void TestSourcePreviewPanel::mapping() {
    QFETCH(qint64, start);
    QFETCH(qint64, keptStart);
    QFETCH(double, x);
    QFETCH(qint64, time);
    auto state = makeState(60000, 600);
    // Zooming has to come before setting the start. At zoom 1 the window covers the whole source,
    // and any start would be clamped to 0.
    state.zoomTo(4);
    state.setVisibleStart(start);
    QCOMPARE(state.visibleStartMs(), keptStart);
    QCOMPARE(state.timeAt(x), time);
    // The reverse mapping is checked against keptStart, the clamped start: 7500 of 15000 ms is
    // half of the 600 px.
    QCOMPARE(state.xOf(keptStart + 7500), 300.0);
    QCOMPARE(state.xOf(keptStart + 15000), 600.0);
    QCOMPARE(state.xOf(keptStart), 0.0);
}

void TestSourcePreviewPanel::anchoredZoom_data() {
    QTest::addColumn<double>("fromZoom");
    QTest::addColumn<double>("toZoom");
    QTest::addColumn<std::optional<double>>("anchor");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<bool>("anchorKept");

    // 60 s on 600 px.
    QTest::newRow("middle by default") << 1.0 << 4.0 << std::optional<double>() << qint64(22500) << true;
    // 150 px shows 15000 ms at zoom 1. At 25 ms a pixel the window must begin 150 × 25 = 3750 ms
    // before that, at 11250.
    QTest::newRow("left quarter") << 1.0 << 4.0 << std::optional<double>(150) << qint64(11250) << true;
    QTest::newRow("left edge") << 1.0 << 8.0 << std::optional<double>(0) << qint64(0) << true;
    // The right edge shows 60000 ms; with a 30000 ms span the window begins at 30000, which is
    // also the last start allowed.
    QTest::newRow("right edge") << 1.0 << 2.0 << std::optional<double>(600) << qint64(30000) << true;
    // 77 px shows 7700 ms. In the new 20000 ms window that pixel lies 2566.67 ms from the left, so
    // the start is 7700 − 2567 = 5133.
    QTest::newRow("odd anchor") << 1.0 << 3.0 << std::optional<double>(77) << qint64(5133) << true;
    // From a window 22500..37500: the anchor at 450 px shows 33750; zooming out keeps it when it can.
    QTest::newRow("zoom out") << 4.0 << 2.0 << std::optional<double>(450) << qint64(11250) << true;
    // At zoom 1 the only possible start is 0, so the time under the anchor has to change: 450 px
    // now shows 45000 instead of 33750.
    QTest::newRow("zoom out to whole") << 4.0 << 1.0 << std::optional<double>(450) << qint64(0) << false;
    // 37250 under 590 px would need a start of −2083.
    QTest::newRow("clamped at the start") << 4.0 << 1.5 << std::optional<double>(590) << qint64(0) << false;
}

// The first zoom has no anchor and so centres the window, which gives the 22500..37500 window that
// the zoom-out rows start from.
void TestSourcePreviewPanel::anchoredZoom() {
    QFETCH(double, fromZoom);
    QFETCH(double, toZoom);
    QFETCH(std::optional<double>, anchor);
    QFETCH(qint64, start);
    QFETCH(bool, anchorKept);
    auto state = makeState(60000, 600);
    state.zoomTo(fromZoom);
    // 300 px is the middle of the strip, the anchor zoomTo() uses when it gets none.
    const double at = anchor.value_or(300);
    const qint64 before = state.timeAt(at);
    state.zoomTo(toZoom, anchor);
    QCOMPARE(state.zoom(), toZoom);
    QCOMPARE(state.visibleStartMs(), start);
    // One millisecond of slack is needed because the window start and the time at a pixel are each
    // rounded to whole milliseconds.
    if (anchorKept) QVERIFY2(std::abs(state.timeAt(at) - before) <= 1, qPrintable(QString::number(state.timeAt(at))));
}

void TestSourcePreviewPanel::wheel_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("dx");
    // Both deltas are in strip pixels, and a positive value moves the window to later times: 60 px
    // × 25 ms = 1500 ms.
    QTest::addColumn<double>("dy");
    // With the key held a wheel event zooms by a factor of 1.2, and only the sign of dy counts:
    // −60 and −1 both lead from 4 to 4.8.
    QTest::addColumn<bool>("zoomKey");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<qint64>("start");

    // 60 s on 600 px at zoom 4, window 30000..45000 (25 ms a pixel).
    QTest::newRow("down scrolls right") << 100.0 << 0.0 << 60.0 << false << 4.0 << qint64(31500);
    QTest::newRow("up scrolls left") << 100.0 << 0.0 << -60.0 << false << 4.0 << qint64(28500);
    // A horizontal delta takes precedence: −60 × 25 = −1500 gives 28500, while using dy would have
    // given 30750.
    QTest::newRow("horizontal first") << 100.0 << -60.0 << 30.0 << false << 4.0 << qint64(28500);
    // 6000 px would scroll by 150000 ms; the start stops at 60000 − 15000.
    QTest::newRow("scroll held at the end") << 100.0 << 0.0 << 6000.0 << false << 4.0 << qint64(45000);
    // 4 × 1.2 = 4.8: span 12500; the anchor at 300 px (37500) stays: 37500 − 6250.
    QTest::newRow("zoom key, up zooms in") << 300.0 << 0.0 << -60.0 << true << 4.8 << qint64(31250);
    // 4 / 1.2: span 18000; 300 px stays 37500: 37500 − 9000.
    QTest::newRow("zoom key, down zooms out") << 300.0 << 0.0 << 60.0 << true << 4.0 / 1.2 << qint64(28500);
    // The pointer at 0 px (30000) stays the left edge.
    QTest::newRow("zoom around the pointer") << 0.0 << 0.0 << -1.0 << true << 4.8 << qint64(30000);
}

void TestSourcePreviewPanel::wheel() {
    QFETCH(double, x);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(bool, zoomKey);
    QFETCH(double, zoom);
    QFETCH(qint64, start);
    auto state = makeState(60000, 600);
    state.zoomTo(4);
    state.setVisibleStart(30000);
    state.wheel(x, dx, dy, zoomKey);
    // The zoom comes from multiplying or dividing by 1.2, which has no exact binary form, so the
    // comparison tolerates the last bits.
    QVERIFY(qFuzzyCompare(state.zoom(), zoom));
    QCOMPARE(state.visibleStartMs(), start);
}

void TestSourcePreviewPanel::tapSelectsLaterSegment_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QStringList>("selected");

    // 10 s on 1000 px (10 ms a pixel): a 1–5 s, b 3–8 s, c 7–9 s.
    QTest::newRow("only a") << 200.0 << QStringList{"a"};
    // 400 px is 4000 ms, inside both a and b. The one expected comes later both in the list and in
    // time.
    QTest::newRow("a and b overlap: b") << 400.0 << QStringList{"b"};
    // A segment's end still belongs to it, so a and b both contain 5000 ms and the later one is
    // taken again.
    QTest::newRow("a's end is inside b: b") << 500.0 << QStringList{"b"};
    QTest::newRow("b and c overlap: c") << 750.0 << QStringList{"c"};
    QTest::newRow("start edge counts") << 100.0 << QStringList{"a"};
    QTest::newRow("end edge counts") << 900.0 << QStringList{"c"};
    // 9500 ms lies behind c's end. No selection is reported, and the current one is not cleared
    // through the callback either, but the tap still seeks.
    QTest::newRow("no segment") << 950.0 << QStringList{};
}

// Segment a is already selected here, and tapping it reports it again. The rows on its edges also
// show that tapDown() selects and seeks there without treating the edge as a trim handle.
void TestSourcePreviewPanel::tapSelectsLaterSegment() {
    QFETCH(double, x);
    QFETCH(QStringList, selected);
    Calls calls;
    auto state = makeState(10000, 1000, {segment("a", 1000, 5000), segment("b", 3000, 8000), segment("c", 7000, 9000)},
                           QStringLiteral("a"), recordInto(calls));
    state.tapDown(x);
    QCOMPARE(calls.selects, selected);
    // Every tap seeks.
    QCOMPARE(calls.seeks, QList<qint64>{qint64(x * 10)});
    QVERIFY(calls.trims.isEmpty());
}

void TestSourcePreviewPanel::dragModeFromPress_data() {
    QTest::addColumn<std::optional<QString>>("selected");
    QTest::addColumn<double>("x");
    QTest::addColumn<StripDragMode>("mode");

    // 60 s on 600 px (100 ms a pixel): the selected segment s covers 10.0–10.5 s, x 100..105.
    const std::optional<QString> s = QStringLiteral("s");
    QTest::newRow("on the start") << s << 100.0 << StripDragMode::trimStart;
    // The reach of a handle is 7 px and includes the 7th pixel: 100 − 93 = 7.
    QTest::newRow("7 px before the start") << s << 93.0 << StripDragMode::trimStart;
    // 104 px is 4 px from the start and only 1 px from the end. The start is tested first and wins
    // although the end is nearer.
    QTest::newRow("near both: the start wins") << s << 104.0 << StripDragMode::trimStart;
    QTest::newRow("7 px after the end") << s << 112.0 << StripDragMode::trimEnd;
    QTest::newRow("just past the end's reach") << s << 112.5 << StripDragMode::scrub;
    QTest::newRow("just before the start's reach") << s << 92.5 << StripDragMode::scrub;
    QTest::newRow("nothing selected") << std::optional<QString>() << 100.0 << StripDragMode::scrub;
    // A selected id without a matching segment behaves like no selection at all, instead of
    // failing.
    QTest::newRow("selected id not in the list") << std::optional<QString>(QStringLiteral("gone")) << 100.0
                                                 << StripDragMode::scrub;
    // 300 px is exactly the start of t. Only the selected segment has handles, so the drag scrubs.
    QTest::newRow("another segment's edge") << s << 300.0 << StripDragMode::scrub;
}

void TestSourcePreviewPanel::dragModeFromPress() {
    QFETCH(std::optional<QString>, selected);
    QFETCH(double, x);
    QFETCH(StripDragMode, mode);
    Calls calls;
    auto state = makeState(60000, 600, {segment("s", 10000, 10500), segment("t", 30000, 40000)}, selected,
                           recordInto(calls));
    state.dragStart(x);
    QCOMPARE(state.dragMode(), mode);
    // Only a scrub seeks at once.
    QCOMPARE(calls.seeks, mode == StripDragMode::scrub ? QList<qint64>{state.timeAt(x)} : QList<qint64>{});
    state.dragEnd();
    QCOMPARE(state.dragMode(), StripDragMode::none);
}

void TestSourcePreviewPanel::trims_data() {
    QTest::addColumn<qint64>("segStart");
    QTest::addColumn<qint64>("segEnd");
    QTest::addColumn<bool>("startEdge");
    QTest::addColumn<double>("to");  // x of the drag update: 1 px is 1 ms
    QTest::addColumn<QList<qint64>>("words");  // snapping targets; empty = no snapping
    // No value means that the drag must report neither a trim nor a seek.
    QTest::addColumn<std::optional<Trim>>("trim");

    using T = std::optional<Trim>;
    // A typed empty list, because the values streamed into a row must have exactly the type of
    // their column.
    const QList<qint64> none;
    // 10 s on 10000 px.
    QTest::newRow("start earlier") << qint64(3000) << qint64(6000) << true << 2000.0 << none << T(Trim{"s", 2000, 6000});
    QTest::newRow("start later") << qint64(3000) << qint64(6000) << true << 4500.0 << none << T(Trim{"s", 4500, 6000});
    // The start may go no further than 6000 − 300 = 5700, so the edges can't cross however far the
    // pointer goes.
    QTest::newRow("start past the end stops 300 before") << qint64(3000) << qint64(6000) << true << 8000.0 << none
                                                         << T(Trim{"s", 5700, 6000});
    QTest::newRow("start before the source") << qint64(3000) << qint64(6000) << true << -500.0 << none
                                             << T(Trim{"s", 0, 6000});
    QTest::newRow("end later") << qint64(3000) << qint64(6000) << false << 9000.0 << none << T(Trim{"s", 3000, 9000});
    // The mirrored limit for the end: 3000 + 300 = 3300.
    QTest::newRow("end past the start stops 300 after") << qint64(3000) << qint64(6000) << false << 1000.0 << none
                                                        << T(Trim{"s", 3000, 3300});
    QTest::newRow("end past the source") << qint64(3000) << qint64(6000) << false << 12000.0 << none
                                         << T(Trim{"s", 3000, 10000});
    // 2100 is 400 ms from 2500 and 3800 ms from 5900, so it snaps to 2500, which is well within
    // the limit.
    QTest::newRow("start snapped") << qint64(3000) << qint64(6000) << true << 2100.0 << QList<qint64>{2500, 5900}
                                   << T(Trim{"s", 2500, 6000});
    // Snapped first (to 5900), then held 300 ms before the end.
    QTest::newRow("start snapped, then the limit") << qint64(3000) << qint64(6000) << true << 5600.0
                                                   << QList<qint64>{2500, 5900} << T(Trim{"s", 5700, 6000});
    // 3400 snaps to 3200, only 200 ms after the start, and is then pushed out to 3300. With the
    // opposite order the snapped value would break the minimum length.
    QTest::newRow("end snapped, then the limit") << qint64(3000) << qint64(6000) << false << 3400.0
                                                 << QList<qint64>{3200, 9500} << T(Trim{"s", 3000, 3300});
    QTest::newRow("end snapped") << qint64(3000) << qint64(6000) << false << 8000.0 << QList<qint64>{3200, 9500}
                                 << T(Trim{"s", 3000, 9500});
    // No room for 300 ms: the segment stays as it is.
    QTest::newRow("start, segment ends before 300") << qint64(0) << qint64(200) << true << 100.0 << none << T();
    // The earliest allowed end is 9800 + 300 = 10100, beyond the 10000 ms source. No valid
    // position exists, so the drag does nothing.
    QTest::newRow("end, segment starts in the last 300") << qint64(9800) << qint64(9900) << false << 9950.0 << none
                                                         << T();
    // The earliest allowed end, 9700 + 300, is exactly the source's end. That leaves 10000 as the
    // one valid position, and even a drag to 9000 lands there.
    QTest::newRow("end, exactly 300 left") << qint64(9700) << qint64(9800) << false << 9000.0 << none
                                           << T(Trim{"s", 9700, 10000});
}

void TestSourcePreviewPanel::trims() {
    QFETCH(qint64, segStart);
    QFETCH(qint64, segEnd);
    QFETCH(bool, startEdge);
    QFETCH(double, to);
    QFETCH(QList<qint64>, words);
    QFETCH(std::optional<Trim>, trim);
    Calls calls;
    auto state = makeState(10000, 10000, {segment("s", segStart, segEnd)}, QStringLiteral("s"), recordInto(calls, words));
    // At 1 ms a pixel the edge's time is also its x, so the press hits the handle exactly. The
    // segments are at least 100 px long, which keeps the other handle out of reach.
    state.dragStart(double(startEdge ? segStart : segEnd));
    QCOMPARE(state.dragMode(), startEdge ? StripDragMode::trimStart : StripDragMode::trimEnd);
    state.dragUpdate(to);
    if (trim) {
        QCOMPARE(calls.trims, QList<Trim>{*trim});
        // The player follows the dragged edge.
        QCOMPARE(calls.seeks, QList<qint64>{startEdge ? std::get<1>(*trim) : std::get<2>(*trim)});
        if (!words.isEmpty()) QCOMPARE(calls.snapStarts, QList<bool>{startEdge});
    } else {
        QVERIFY(calls.trims.isEmpty());
        QVERIFY(calls.seeks.isEmpty());
    }
}

void TestSourcePreviewPanel::followsPlayhead_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("newStart");

    // 60 s; at zoom 4 the window is 15 s (a tenth is 1500 ms).
    QTest::newRow("past the right edge: 10 %") << 4.0 << qint64(0) << false << qint64(16000) << qint64(14500);
    // The right edge counts as visible; the window moves only once the position is past it.
    QTest::newRow("on the right edge: stays") << 4.0 << qint64(0) << false << qint64(15000) << qint64(0);
    QTest::newRow("inside: stays") << 4.0 << qint64(10000) << false << qint64(12000) << qint64(10000);
    // Jumping back uses the same margin as running forward: 20000 − 1500 = 18500, so the playhead
    // again sits a tenth in from the left.
    QTest::newRow("before the left edge") << 4.0 << qint64(30000) << false << qint64(20000) << qint64(18500);
    QTest::newRow("before, clamped at 0") << 4.0 << qint64(30000) << false << qint64(1000) << qint64(0);
    // 59000 − 1500 = 57500 is past the last start allowed, so the window stops at 45000 and the
    // playhead ends up near its right side.
    QTest::newRow("near the end, clamped") << 4.0 << qint64(0) << false << qint64(59000) << qint64(45000);
    QTest::newRow("while dragging: stays") << 4.0 << qint64(0) << true << qint64(16000) << qint64(0);
    QTest::newRow("not zoomed: stays") << 1.0 << qint64(0) << false << qint64(59000) << qint64(0);
}

void TestSourcePreviewPanel::followsPlayhead() {
    QFETCH(double, zoom);
    QFETCH(qint64, start);
    QFETCH(bool, dragging);
    QFETCH(qint64, position);
    QFETCH(qint64, newStart);
    auto state = makeState(60000, 600);
    state.zoomTo(zoom);
    state.setVisibleStart(start);
    // With nothing selected this press begins a scrub, which is enough to keep the window still.
    if (dragging) state.dragStart(300);
    // The return value says whether the window moved, not whether the position changed.
    QCOMPARE(state.positionChanged(position), newStart != start);
    QCOMPARE(state.visibleStartMs(), newStart);
    // The position is stored in every case, also while a drag or an unzoomed strip keeps the
    // window in place.
    QCOMPARE(state.positionMs(), position);
}

// A changed duration is what marks a new source here. Equal durations keep zoom and start, so that
// storing a trim doesn't throw the user's view away.
void TestSourcePreviewPanel::durationChangeResetsZoom() {
    auto state = makeState(60000, 600, {segment("a", 0, 1000)});
    state.zoomTo(4);
    state.setVisibleStart(20000);
    // The same source again (new segments): the window stays.
    state.setInputs(60000, {segment("a", 0, 2000)}, QStringLiteral("a"), {});
    QCOMPARE(state.zoom(), 4.0);
    QCOMPARE(state.visibleStartMs(), 20000);
    QCOMPARE(state.segments().front().endMs, 2000);
    // 90000 instead of 60000 ms: zoom and start go back to showing everything.
    state.setInputs(90000, {}, std::nullopt, {});
    QCOMPARE(state.zoom(), 1.0);
    QCOMPARE(state.visibleStartMs(), 0);
    QCOMPARE(state.visibleSpanMs(), 90000);
}

void TestSourcePreviewPanel::hoverCursor() {
    // 60 s on 600 px; s covers x 100..200.
    auto state = makeState(60000, 600, {segment("s", 10000, 20000)});
    QCOMPARE(state.cursor(), Qt::CrossCursor);
    // Nothing selected: no handles.
    QVERIFY(!state.hover(100));
    QCOMPARE(state.cursor(), Qt::CrossCursor);
    state.setInputs(60000, {segment("s", 10000, 20000)}, QStringLiteral("s"), {});
    // 107 px is the last pixel within reach of the start handle at 100 px.
    QVERIFY(state.hover(107));
    QCOMPARE(state.cursor(), Qt::SizeHorCursor);
    // Still a handle: no change reported.
    QVERIFY(!state.hover(195));
    // The middle of the segment is out of reach of both handles, so the cross returns and the
    // change is reported.
    QVERIFY(state.hover(150));
    QCOMPARE(state.cursor(), Qt::CrossCursor);
    QVERIFY(!state.hover(400));
}

// ---- the panel ----

void TestSourcePreviewPanel::init() {
    auto engine = std::make_unique<FakeMediaPlayer>();
    // Set before the engine is handed over and opened, so that the player knows a 60 s source.
    engine->durationOnOpen = 60000;
    // The raw pointer has to be taken before the move below empties the local one.
    engine_ = engine.get();
    player_ = std::make_unique<PlayerController>(std::move(engine));
    await(player_->openSource(QStringLiteral("a.mp4")));
    // Drops what opening the file logged, so later comparisons see only the engine calls of the
    // test itself.
    engine_->takeLog();
    calls_ = {};
}

void TestSourcePreviewPanel::cleanup() {
    // The panel goes first because it uses the player. After the reset of player_ the engine_
    // pointer is no longer valid either, until init() sets it again.
    panel_.reset();
    player_.reset();
}

// Shows the panel 600 px wide, so the strip's 600 px make a 60 s source 100 ms a pixel. The pixel
// positions in the panel tests rest on that, which is why the width is checked at the end.
void TestSourcePreviewPanel::showPanel(SourcePreviewInput input, Qt::LayoutDirection direction) {
    SourcePreviewActions actions = recordInto(calls_);
    PlayerController* player = player_.get();
    // Replaces the recording seek with one that also drives the player, as a real owner would, so
    // tests can check the player's position after a click or drag.
    actions.seek = [this, player](qint64 ms) {
        calls_.seeks << ms;
        player->seekMs(ms);
    };
    panel_ = std::make_unique<SourcePreviewPanel>(player, actions);
    panel_->setLayoutDirection(direction);
    panel_->setInput(std::move(input));
    panel_->resize(600, 200);
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    QCOMPARE(panel_->strip()->width(), 600);
    QCOMPARE(panel_->state().stripWidth(), 600.0);
}

// All mouse helpers use y = 60, about the middle of the 118 px high strip, so only x differs
// between the events.
void TestSourcePreviewPanel::press(int x) { QTest::mousePress(panel_->strip(), Qt::LeftButton, {}, QPoint(x, 60)); }

void TestSourcePreviewPanel::move(int x) {
    const QPointF at(x, 60);
    // A move is caused by no button, but it has to carry the left one as held down to count as
    // part of a drag. sendEvent() delivers at once, so the event can live on the stack.
    QMouseEvent event(QEvent::MouseMove, at, panel_->strip()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel_->strip(), &event);
}

void TestSourcePreviewPanel::release(int x) {
    QTest::mouseRelease(panel_->strip(), Qt::LeftButton, {}, QPoint(x, 60));
}

void TestSourcePreviewPanel::sendWheel(int x, QPoint angle, Qt::KeyboardModifiers modifiers) {
    const QPointF at(x, 60);
    // The pixel delta is left empty, as with an ordinary mouse wheel, so the panel has to work
    // from the angle, where 120 is one notch.
    QWheelEvent event(at, panel_->strip()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel_->strip(), &event);
}

void TestSourcePreviewPanel::zoomControls() {
    SourcePreviewInput input;
    input.durationMs = 60000;
    showPanel(input);
    const auto l10n = AppLocalizations::of(panel_.get());
    QCOMPARE(panel_->strip()->height(), 118);
    QCOMPARE(panel_->zoomSlider()->width(), 160);
    QCOMPARE(panel_->zoomOutButton()->toolTip(), l10n->zoomOutCtrlScroll());
    QCOMPARE(panel_->zoomInButton()->toolTip(), l10n->zoomIn());
    QCOMPARE(panel_->resetButton()->text(), l10n->resetZoomAction());
    // At zoom 1 the whole source is visible and there is nothing to scroll.
    QVERIFY(panel_->scrollSlider()->isHidden());
    QCOMPARE(panel_->windowLabel()->text(), QStringLiteral("00:00 – 01:00"));

    panel_->zoomInButton()->click();
    panel_->zoomInButton()->click();
    // Each click multiplies by 1.5, so two give 2.25, and the span is 60000 / 2.25 = 26667 ms.
    QCOMPARE(panel_->state().zoom(), 2.25);
    // 26667 ms around the middle (30 s): 30000 − round(13333.5) = 16666.
    QCOMPARE(panel_->state().visibleStartMs(), 16666);
    // The label drops fractions of a second: 16.666 s reads 00:16, and the end, 43.333 s, reads
    // 00:43.
    QCOMPARE(panel_->windowLabel()->text(), QStringLiteral("00:16 – 00:43"));
    QVERIFY(!panel_->scrollSlider()->isHidden());
    // The scroll slider's value is the window start in milliseconds, so its maximum is the last
    // start allowed, 33333.
    QCOMPARE(panel_->scrollSlider()->maximum(), 60000 - 26667);
    QCOMPARE(panel_->scrollSlider()->value(), 16666);
    // The zoom slider is logarithmic, in thousandths of a decade: log10(2.25) = 0.352 gives 352,
    // so equal steps change the zoom by equal factors.
    QCOMPARE(panel_->zoomSlider()->value(), int(std::lround(std::log10(2.25) * 1000)));
    QCOMPARE(panel_->strip()->painter().viewStartMs, 16666);
    QCOMPARE(panel_->strip()->painter().viewSpanMs, 26667);

    // Moving the scroll slider moves the window.
    panel_->scrollSlider()->setValue(1000);
    QCOMPARE(panel_->state().visibleStartMs(), 1000);
    QCOMPARE(panel_->strip()->painter().viewStartMs, 1000);

    panel_->zoomOutButton()->click();
    QCOMPARE(panel_->state().zoom(), 1.5);

    // The slider's right end is zoom 200, its left end the whole source without a scroll slider.
    panel_->zoomSlider()->setValue(panel_->zoomSlider()->maximum());
    // The slider holds whole numbers while log10(200) × 1000 is 2301.03, so zoom 200 is reached
    // only approximately.
    QVERIFY(std::abs(panel_->state().zoom() - 200.0) < 0.1);
    // 60000 / 200 would be 300 ms; the one second minimum applies.
    QCOMPARE(panel_->state().visibleSpanMs(), 1000);
    panel_->zoomSlider()->setValue(0);
    QCOMPARE(panel_->state().zoom(), 1.0);
    QCOMPARE(panel_->state().visibleStartMs(), 0);
    QCOMPARE(panel_->state().visibleSpanMs(), 60000);
    QVERIFY(panel_->scrollSlider()->isHidden());

    panel_->zoomInButton()->click();
    panel_->resetButton()->click();
    QCOMPARE(panel_->state().zoom(), 1.0);
    QVERIFY(panel_->scrollSlider()->isHidden());

    // Another source (another duration) shows the whole of it.
    panel_->zoomInButton()->click();
    input.durationMs = 90000;
    panel_->setInput(input);
    QCOMPARE(panel_->state().zoom(), 1.0);
    QVERIFY(panel_->scrollSlider()->isHidden());
    QCOMPARE(panel_->windowLabel()->text(), QStringLiteral("00:00 – 01:30"));
}

void TestSourcePreviewPanel::mouseTapAndTrim() {
    // 60 s on 600 px: 100 ms a pixel. s covers x 100..300, t x 350..400.
    SourcePreviewInput input;
    input.durationMs = 60000;
    input.segments = {segment("s", 10000, 30000), segment("t", 35000, 40000, SegmentType::hook)};
    input.selectedId = QStringLiteral("s");
    showPanel(input);

    // A click inside t selects it and seeks the player there.
    press(380);
    release(380);
    // The panel only reports the selection. Its own input still names s until setInput() says
    // otherwise, which the next step relies on.
    QCOMPARE(calls_.selects, QStringList{"t"});
    QCOMPARE(player_->position(), 38000);
    // One click leads to exactly one seek in the engine, so press and release don't both cause
    // one.
    QCOMPARE(engine_->takeLog(), QStringList{"seek 38.000"});
    QCOMPARE(panel_->state().dragMode(), StripDragMode::none);

    // Grabbing s's end (it is still the selected one) and dragging it to 450 px.
    calls_ = {};
    // 302 px is 2 px from s's end at 300 px, which is enough to grab the handle. The press alone
    // neither seeks nor trims.
    press(302);
    QVERIFY(calls_.seeks.isEmpty());
    move(330);
    QCOMPARE(panel_->state().dragMode(), StripDragMode::trimEnd);
    move(450);
    // The edge goes to the pointer itself, without keeping the 2 px offset of the press: 330 px
    // gives 33000. The end may also run over t, which begins at 35000; neighbours set no limit.
    QCOMPARE(calls_.trims, (QList<Trim>{Trim{"s", 10000, 33000}, Trim{"s", 10000, 45000}}));
    QCOMPARE(player_->position(), 45000);
    release(450);
    QCOMPARE(panel_->state().dragMode(), StripDragMode::none);
    QVERIFY(calls_.selects.isEmpty());

    // The workspace stores the trim and rebuilds; the start is dragged past the end.
    input.segments[0].endMs = 45000;
    panel_->setInput(input);
    calls_ = {};
    press(98);
    move(580);
    QCOMPARE(panel_->state().dragMode(), StripDragMode::trimStart);
    // 580 px is 58000 ms, far past the end, so the start stops at 45000 − 300 = 44700.
    QCOMPARE(calls_.trims, QList<Trim>{Trim("s", 44700, 45000)});
    release(580);

    // A press on a handle released in place is a tap: select and seek.
    calls_ = {};
    press(100);
    // Until the release it is open whether the press on the handle becomes a trim, so the tap's
    // selection and seek are made only now.
    release(100);
    QCOMPARE(calls_.selects, QStringList{"s"});
    QCOMPARE(calls_.seeks, QList<qint64>{10000});
    QVERIFY(calls_.trims.isEmpty());

    // Away from the handles a drag scrubs: seek at the press, the drag start and every move.
    calls_ = {};
    press(500);
    move(520);
    move(540);
    release(540);
    // 50000 appears twice: once for the press, once when the first move turns it into a drag that
    // starts at the press point. The release adds nothing.
    QCOMPARE(calls_.seeks, (QList<qint64>{50000, 50000, 52000, 54000}));
    QVERIFY(calls_.trims.isEmpty());
    QCOMPARE(player_->position(), 54000);
}

void TestSourcePreviewPanel::wheelOnStrip() {
    SourcePreviewInput input;
    input.durationMs = 60000;
    showPanel(input);
    // One notch up with Control at 150 px (15 s) zooms in around it.
    sendWheel(150, QPoint(0, 120), Qt::ControlModifier);
    QVERIFY(qFuzzyCompare(panel_->state().zoom(), 1.2));
    // The span is now 50000 ms, and 150 px is a quarter of the strip, so the window begins at
    // 15000 − 12500 = 2500.
    QCOMPARE(panel_->state().timeAt(150), 15000);
    QVERIFY(!panel_->scrollSlider()->isHidden());
    // The Meta key zooms just like Control, and the factors multiply: 1.2 × 1.2 = 1.44.
    sendWheel(150, QPoint(0, 120), Qt::MetaModifier);
    QVERIFY(qFuzzyCompare(panel_->state().zoom(), 1.44));
    // One notch down without a key scrolls right by 100 px worth of the window.
    const qint64 start = panel_->state().visibleStartMs();
    const qint64 span = panel_->state().visibleSpanMs();
    sendWheel(150, QPoint(0, -120), Qt::NoModifier);
    // Qt reports turning the wheel down as a negative angle, while the window moves to later
    // times, so the sign is reversed on the way. The span of about 41.7 s leaves enough room that
    // the end doesn't clamp the result.
    QCOMPARE(panel_->state().visibleStartMs(), start + std::llround(100.0 / 600 * span));
    QCOMPARE(panel_->scrollSlider()->value(), panel_->state().visibleStartMs());
    // One notch down with Control zooms back out.
    sendWheel(150, QPoint(0, -120), Qt::ControlModifier);
    QVERIFY(qFuzzyCompare(panel_->state().zoom(), 1.2));
}

void TestSourcePreviewPanel::followsPlayerPosition() {
    SourcePreviewInput input;
    input.durationMs = 60000;
    showPanel(input);
    panel_->state().zoomTo(4, 0.0);  // window 0..15000
    // The zoom was changed on the state directly, past the panel's own controls, so the painter
    // and the sliders need this call to catch up.
    panel_->rebuild();

    // The engine reports microseconds; the panel and its state work in milliseconds.
    Q_EMIT engine_->positionReported(5000 * 1000);
    QCOMPARE(panel_->strip()->painter().playheadMs, 5000);
    QCOMPARE(panel_->state().visibleStartMs(), 0);
    Q_EMIT engine_->positionReported(16000 * 1000);
    // 16000 is past the window's end at 15000, so the window jumps to 16000 − 1500, a tenth of its
    // span before the playhead.
    QCOMPARE(panel_->state().visibleStartMs(), 14500);
    QCOMPARE(panel_->strip()->painter().viewStartMs, 14500);
    QCOMPARE(panel_->scrollSlider()->value(), 14500);

    // While the user scrubs, the window stays.
    press(300);
    move(310);
    QCOMPARE(panel_->state().dragMode(), StripDragMode::scrub);
    Q_EMIT engine_->positionReported(50000 * 1000);
    QCOMPARE(panel_->state().visibleStartMs(), 14500);
    // Only the window is held during a scrub; the playhead is still drawn at the reported
    // position, here outside the window.
    QCOMPARE(panel_->strip()->painter().playheadMs, 50000);
    release(310);

    // Another player: the old one's positions no longer reach the strip.
    auto otherEngine = std::make_unique<FakeMediaPlayer>();
    FakeMediaPlayer* other = otherEngine.get();
    PlayerController otherPlayer(std::move(otherEngine));
    panel_->setPlayer(&otherPlayer);
    // The strip takes the new player's position at once, without waiting for its first report.
    QCOMPARE(panel_->strip()->painter().playheadMs, 0);
    Q_EMIT engine_->positionReported(20000 * 1000);
    QCOMPARE(panel_->strip()->painter().playheadMs, 0);
    Q_EMIT other->positionReported(21000 * 1000);
    QCOMPARE(panel_->strip()->painter().playheadMs, 21000);
    // otherPlayer is a local and dies at the end of this function, while the panel lives on until
    // cleanup(), so the panel has to be given back the longer-lived player.
    panel_->setPlayer(player_.get());
}

void TestSourcePreviewPanel::stripStaysLeftToRight() {
    SourcePreviewInput input;
    input.durationMs = 60000;
    input.segments = {segment("h", 6000, 15000, SegmentType::hook), segment("c", 24000, 42000),
                      segment("c2", 36000, 48000)};
    input.selectedId = QStringLiteral("c");
    input.inMark = 9000;
    input.outMark = 51000;
    input.peaks = std::make_shared<const WaveformPeaks>(WaveformPeaks{1, QByteArray("\x20\x60\xa0\xe0\xff\x80\x40", 7).repeated(9)});
    QImage strip(240, 20, QImage::Format_RGB32);
    // The hue changes from left to right only, so a mirrored strip would yield a different
    // picture.
    for (int x = 0; x < strip.width(); ++x) {
        for (int y = 0; y < strip.height(); ++y) strip.setPixelColor(x, y, QColor::fromHsv((x * 3) % 360, 120, 140));
    }
    input.strip = strip;
    showPanel(input);
    await(player_->seekMs(33000));
    QCoreApplication::processEvents();

    // Taken before the direction changes, as the reference for the pixel-by-pixel comparison
    // below.
    const QImage ltr = panel_->strip()->grab().toImage();
    // 100 ms a pixel: the white playhead at 330 px, the selected clip's end handle at 420 px, the
    // out mark at 510 px.
    const auto white = [](const QColor& c) { return c.red() > 220 && c.green() > 220 && c.blue() > 220; };
    QVERIFY2(white(ltr.pixelColor(330, 100)), qPrintable(ltr.pixelColor(330, 100).name()));
    // A point 30 px away from the playhead must not be white, or the check above would also pass
    // on a white background.
    QVERIFY2(!white(ltr.pixelColor(300, 100)), qPrintable(ltr.pixelColor(300, 100).name()));
    const QColor handle = ltr.pixelColor(420, 68);
    // The tolerance leaves room for blending at the handle's edges.
    QVERIFY2(std::abs(handle.red() - 0x3D) < 30 && std::abs(handle.blue() - 0xF4) < 30, qPrintable(handle.name()));
    const QColor outMark = ltr.pixelColor(510, 100);
    QVERIFY2(outMark.red() > 200 && outMark.green() < 140, qPrintable(outMark.name()));

    // Right to left: the same strip, and a click at the left still means early times.
    panel_->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    // A widget normally takes over its parent's direction, so this holds only because the strip
    // has its own one set.
    QCOMPARE(panel_->strip()->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(panel_->strip()->grab().toImage(), ltr);
    // The left-to-right mark in front keeps the start time left of the end time inside
    // right-to-left text.
    QCOMPARE(panel_->windowLabel()->text(), QChar(0x200E) + QStringLiteral("00:00 – 01:00"));
    press(50);
    release(50);
    // 50 px is 5000 ms. Had the strip been mirrored, the same click would have landed at 55000.
    QCOMPARE(player_->position(), 5000);

    // A picture of the panel for the record, when asked for.
    if (const QByteArray folder = qgetenv("CUTLOOM_SCREEN_DIR"); !folder.isEmpty()) {
        panel_->setLayoutDirection(Qt::LeftToRight);
        theme::applyDarkTheme(panel_.get());
        // The click above left the player at 5000, so it is sent back to 33000, which is 330 px
        // and the anchor of the zoom that follows.
        await(player_->seekMs(33000));
        panel_->state().zoomTo(1.25, 330.0);
        panel_->rebuild();
        panel_->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("source_strip.png")));
    }
}

CUTLOOM_TEST_MAIN(TestSourcePreviewPanel)

#include "tst_source_preview_panel.moc"
