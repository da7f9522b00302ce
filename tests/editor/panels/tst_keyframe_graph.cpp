// The keyframe editor: nothing shown below two keyframes, the current segment (the playhead's until
// a tap picks one), the plotted channels and their legend, the time axis, the keyframe drag bounds
// and the drag itself with the mouse, the preset rules (custom keeps an eased curve), a preset chip
// and apply-to-all on the widget, the bezier editor's clamped handles and the double-click seek.

#include "app/editor/panels/keyframe_graph.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QPushButton>

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The times are relative to the clip's start, not to the timeline. Channels other than x keep
// Keyframe's own defaults, so two keys made with the same x are equal in every channel and differ
// in time alone.
Keyframe key(qint64 t, double x = 0.5, Easing easing = {}) {
    Keyframe k;
    k.timeMs = t;
    k.x = x;
    k.easing = easing;
    return k;
}

using Keys = std::vector<Keyframe>;

// One call of the change callback. The list is the whole keyframe list after the change, not a
// difference. The key is set in the reports of a drag ("kf-graph-time", "kf-graph-bezier") and
// empty in those of a chip or button click.
struct Report {
    Keys keyframes;
    std::optional<QString> key;
};

// An editor in a page, with every report and seek it makes.
struct Editor {
    ViewHost host{QStringLiteral("en"), 480};
    KeyframeGraph* graph = nullptr;
    QList<Report> reports;
    QList<qint64> seeks;

    // The callbacks capture this, so an Editor has to stay where it was built and can't be copied
    // or moved while its graph lives. With withSeek false the graph gets an empty SeekCallback,
    // which it must check before calling.
    Editor(Keys keys, qint64 clipStart, qint64 clipLength, qint64 playhead, bool withSeek = true) {
        graph = host.add(new KeyframeGraph(
            std::move(keys), clipStart, clipLength, playhead,
            [this](Keys list, std::optional<QString> k) {
                // Appending may move the list's storage, so a reference taken into reports is good
                // only until the next report arrives.
                reports.append({std::move(list), std::move(k)});
            },
            withSeek ? KeyframeGraph::SeekCallback([this](qint64 t) { seeks.append(t); })
                     : KeyframeGraph::SeekCallback()));
    }
    QWidget* area() const { return graph->graphArea(); }
    // The graph's x of a time.
    int xOf(qint64 t) const { return qRound(graph->axis().toX(double(t), area()->width())); }
    // Gives a point at half the graph's height for a time within the clip. The x comes from the
    // area's real width, so the host must be shown first, and it is rounded to a whole pixel, so
    // turning it back into a time can be off by a few ms.
    QPoint at(qint64 t) const { return {xOf(t), KeyframeGraph::kGraphHeight / 2}; }
};

} // namespace

// addColumn and QFETCH carry values through Qt's meta-type system, which is why the column types
// are declared here. The macro has to stand outside every namespace and before the first use.
Q_DECLARE_METATYPE(cutloom::Easing)
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(std::optional<int>)

class TestKeyframeGraph : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs these slots by name: it runs the one ending in _data first to fill the table,
    // then the other once for each row. Renaming one without the other breaks the pair.
    void showsNothingBelowTwoKeyframes_data();
    void showsNothingBelowTwoKeyframes();
    void currentSegment_data();
    void currentSegment();
    void segmentFollowsThePlayheadUntilATap();
    void plottedChannels_data();
    void plottedChannels();
    void legendNamesThePlottedChannels();
    void timeAxis_data();
    void timeAxis();
    void timeAtTheEnds_data();
    void timeAtTheEnds();
    void dragBounds_data();
    void dragBounds();
    void grabbedKeyframe_data();
    void grabbedKeyframe();
    void mouseDragMovesTheGrabbedKeyframe();
    void presetRules_data();
    void presetRules();
    void presetChipAndApplyToAll();
    void bezierHandles_data();
    void bezierHandles();
    void doubleClickSeeks_data();
    void doubleClickSeeks();
};

void TestKeyframeGraph::showsNothingBelowTwoKeyframes_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
}

// Goes from too few keyframes to two and back to one on the same widget, so the collapse has to be
// decided again on every setInputs and not just in the constructor.
void TestKeyframeGraph::showsNothingBelowTwoKeyframes() {
    QFETCH(int, count);
    Keys keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(key(500 * i));
    Editor editor(keys, 0, 2000, 0);
    QVERIFY(editor.host.show());
    // The widget itself shrinks to nothing, and its size hint with it, so it leaves no gap in the
    // panel around it.
    QCOMPARE(editor.graph->size(), QSize(0, 0));
    QCOMPARE(editor.graph->sizeHint().height(), 0);
    QVERIFY(!editor.area()->isVisible());
    // -1 stands for no segment, since a segment needs a keyframe at each end.
    QCOMPARE(editor.graph->currentSegment(), -1);
    // Clicks on the chips' place reach nothing that could report.
    QTest::mouseClick(editor.graph->presetChip(EasePreset::easeOut), Qt::LeftButton);
    QVERIFY(editor.reports.isEmpty());

    // The same editor given two keyframes shows the graph, 120 px high.
    editor.graph->setInputs({key(0, 0.1), key(1000, 0.9)}, 0, 2000, 0);
    // Showing and laying out the area may take a turn of the event loop, so visibility and height
    // are polled. The way back to one keyframe is checked without waiting: that collapse must be
    // done when setInputs returns.
    QTRY_VERIFY(editor.area()->isVisible());
    QTRY_COMPARE(editor.area()->height(), KeyframeGraph::kGraphHeight);
    QVERIFY(editor.graph->width() > 0);
    // And back to one keyframe: nothing again.
    editor.graph->setInputs({key(0)}, 0, 2000, 0);
    QCOMPARE(editor.graph->size(), QSize(0, 0));
}

// Segment i runs from keyframe i to keyframe i + 1, so the three keyframes give segments 0 and 1.
// The playhead is converted to clip time first: 10 500 - 10 000 = 500, which lies in segment 0.
void TestKeyframeGraph::currentSegment_data() {
    QTest::addColumn<std::optional<int>>("selected");
    QTest::addColumn<qint64>("playhead"); // on the timeline; the clip starts at 10 000
    QTest::addColumn<int>("segment");
    // Keyframes at 0, 1000 and 2000 ms of the clip.
    QTest::newRow("playhead before the clip") << std::optional<int>() << qint64(9000) << 0;
    QTest::newRow("playhead in the first segment") << std::optional<int>() << qint64(10500) << 0;
    // 11 000 - 10 000 = 1000, exactly on a keyframe: the border belongs to the segment that starts
    // there, not to the one that ends there.
    QTest::newRow("playhead on the second keyframe") << std::optional<int>() << qint64(11000) << 1;
    QTest::newRow("playhead in the second segment") << std::optional<int>() << qint64(11999) << 1;
    // 5000 ms into the clip is past the last keyframe at 2000, and the answer stays at the last
    // segment instead of becoming -1.
    QTest::newRow("playhead after the last keyframe") << std::optional<int>() << qint64(15000) << 1;
    QTest::newRow("selected wins over the playhead") << std::optional<int>(0) << qint64(11500) << 0;
    // The playhead alone would give 0 here, so the 1 can only come from clamping 5 to the last
    // segment. In the next row it is the other way round: the playhead would give 1 and -2 is
    // clamped to 0.
    QTest::newRow("selected past the list is clamped") << std::optional<int>(5) << qint64(10000) << 1;
    QTest::newRow("negative selection is clamped") << std::optional<int>(-2) << qint64(11500) << 0;
}

void TestKeyframeGraph::currentSegment() {
    QFETCH(std::optional<int>, selected);
    QFETCH(qint64, playhead);
    QFETCH(int, segment);
    QCOMPARE(currentKeyframeSegment({key(0), key(1000), key(2000)}, selected, playhead, 10000), segment);
}

void TestKeyframeGraph::segmentFollowsThePlayheadUntilATap() {
    const Keys keys{key(0, 0.1), key(1000, 0.5), key(2000, 0.9)};
    Editor editor(keys, 10000, 2000, 10500);
    QVERIFY(editor.host.show());
    QCOMPARE(editor.graph->currentSegment(), 0);
    // Stands for the host passing on a moved playhead: 11 500 is 1500 ms into the clip, in the
    // second segment. The keyframes are the same as before.
    editor.graph->setInputs(keys, 10000, 2000, 11500);
    QCOMPARE(editor.graph->currentSegment(), 1);
    QVERIFY(!editor.graph->selectedSegment());

    // A tap in the first segment selects it; the playhead no longer moves it.
    QTest::mouseClick(editor.area(), Qt::LeftButton, {}, editor.at(400));
    // The tap at 400 ms is well clear of the keyframes at 0 and 1000, so it picks a segment and
    // grabs nothing. The playhead is still in segment 1, so the 0 comes from the tap.
    QCOMPARE(editor.graph->selectedSegment(), std::optional<int>(0));
    QCOMPARE(editor.graph->currentSegment(), 0);
    editor.graph->setInputs(keys, 10000, 2000, 11800);
    QCOMPARE(editor.graph->currentSegment(), 0);
    QVERIFY(editor.reports.isEmpty()); // a tap changes no keyframe

    // The presets now work on the tapped segment.
    QTest::mouseClick(editor.graph->presetChip(EasePreset::easeIn), Qt::LeftButton);
    QCOMPARE(editor.reports.size(), 1);
    // A segment's easing is stored on the keyframe it starts from, so segment 0 changes
    // keyframes[0] and leaves keyframes[1] alone.
    QCOMPARE(editor.reports[0].keyframes[0].easing, Easing::forPreset(EasePreset::easeIn));
    QCOMPARE(editor.reports[0].keyframes[1].easing, Easing{});
    // The list has not been handed back through setInputs, so the chips must follow the editor's
    // own copy as soon as the change is made.
    QVERIFY(editor.graph->presetChip(EasePreset::easeIn)->isChecked());
    QVERIFY(!editor.graph->presetChip(EasePreset::linear)->isChecked());
}

// The channel numbers follow a fixed order: 0 is x, 1 y, 2 width, 3 opacity and 4 rotation. A
// channel is listed when its value differs between keyframes by more than the tolerance.
void TestKeyframeGraph::plottedChannels_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QList<int>>("channels");
    QTest::newRow("all equal") << Keys{key(0), key(1000)} << QList<int>{};
    QTest::newRow("within 1e-6 counts as equal") << Keys{key(0, 0.5), key(1000, 0.5 + 5e-7)} << QList<int>{};
    // The channels change at different keyframes, and opacity is set before x, yet the result is
    // ordered by channel number and not by where the change happens.
    Keys several{key(0), key(500), key(1000)};
    several[1].opacity = 0.2;
    several[2].x = 0.7;
    several[2].rotation = 45;
    QTest::newRow("x, opacity and rotation, in channel order") << several << QList<int>{0, 3, 4};
    // Comparing just the first and last keyframes would find no change here, so the ones between
    // them have to be looked at too.
    Keys back{key(0), key(500), key(1000)};
    back[1].y = 0.9; // the last keyframe returns to the first's value
    back[1].width = 0.8;
    QTest::newRow("a change in the middle counts") << back << QList<int>{1, 2};
}

void TestKeyframeGraph::plottedChannels() {
    QFETCH(Keys, keys);
    QFETCH(QList<int>, channels);
    const std::vector<int> got = plottedKeyframeChannels(keys);
    QCOMPARE(QList<int>(got.begin(), got.end()), channels);
}

void TestKeyframeGraph::legendNamesThePlottedChannels() {
    Keys keys{key(0, 0.2), key(1000, 0.8)};
    keys[1].opacity = 0.3;
    keys[1].width = 0.9;
    Editor editor(keys, 0, 1000, 0);
    QVERIFY(editor.host.show());
    QStringList texts;
    for (QLabel* label : editor.graph->legendLabels())
        texts << label->text();
    // The order is that of the channels, although opacity was set before width above. The width
    // channel is the one labelled "Scale".
    QCOMPARE(texts, (QStringList{"Position X", "Scale", "Opacity"}));
    QCOMPARE(editor.graph->presetChip(EasePreset::easeInOut)->text(), QStringLiteral("Ease in-out"));
    QCOMPARE(editor.graph->applyToAllButton()->text(), QStringLiteral("Apply to all spans"));

    // Equal values in every channel: no legend, but the graph stays.
    editor.graph->setInputs({key(0), key(1000)}, 0, 1000, 0);
    // With no changing channel the legend goes, but the graph's visibility hangs on the number of
    // keyframes, which is still two.
    QVERIFY(editor.graph->legendLabels().isEmpty());
    QVERIFY(editor.area()->isVisible());
}

// The axis covers the clip from 0 to its length and is widened to take in keyframes outside it.
// Times of 100 and 900 in a 1000 ms clip leave it at 0..1000, while -200 and 1500 stretch it to
// -200..1500.
void TestKeyframeGraph::timeAxis_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<qint64>("clipLength");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("keyframes inside the clip") << Keys{key(100), key(900)} << qint64(1000) << 0.0 << 1000.0;
    QTest::newRow("keyframes before and after it")
        << Keys{key(-200), key(1500)} << qint64(1000) << -200.0 << 1500.0;
    // Clip and keyframes all sit at 0, so hi is raised to 1. Without that the span would be zero
    // and toX would divide by it.
    QTest::newRow("an empty clip still has a width") << Keys{key(0), key(0)} << qint64(0) << 0.0 << 1.0;
}

void TestKeyframeGraph::timeAxis() {
    QFETCH(Keys, keys);
    QFETCH(qint64, clipLength);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const KeyframeTimeAxis axis = KeyframeTimeAxis::of(keys, clipLength);
    QCOMPARE(axis.lo, lo);
    QCOMPARE(axis.hi, hi);
    QCOMPARE(axis.toX(lo, 400), 0.0);
    QCOMPARE(axis.toX(hi, 400), 400.0);
    QCOMPARE(axis.toTime(0, 400), qint64(lo));
    QCOMPARE(axis.toTime(400, 400), qint64(hi));
    // Back and forth at whole ms.
    const qint64 middle = qint64((lo + hi) / 2);
    // For -200..1500 the middle is 650, and (650 + 200) / 1700 * 400 = 200 px, which must come
    // back as 650. The time has to survive the trip through a double without losing a ms.
    QCOMPARE(axis.toTime(axis.toX(double(middle), 400), 400), middle);
}

// The largest qint64 has no exact double: it rounds up to 2^63, one past the range, and converting
// that back to an integer is undefined in C++. So toTime has to limit the value before the
// conversion, which these rows force at both ends.
void TestKeyframeGraph::timeAtTheEnds_data() {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("time");
    // 800 px on a graph 400 px wide is twice the span, far beyond what a qint64 holds, so the
    // result stops at the largest value.
    QTest::newRow("dragged past the last of the range") << Keys{key(0), key(kMax)} << 800.0 << 400.0 << kMax;
    QTest::newRow("dragged before the first of the range") << Keys{key(kMin), key(0)} << -400.0 << 400.0 << kMin;
    QTest::newRow("the whole range, right edge") << Keys{key(kMin), key(kMax)} << 400.0 << 400.0 << kMax;
    QTest::newRow("the whole range, far left") << Keys{key(kMin), key(kMax)} << -4000.0 << 400.0 << kMin;
    // A graph not laid out yet has no width to divide by, so the start of the axis is returned
    // whatever the x.
    QTest::newRow("no width, the first of the range") << Keys{key(kMin), key(kMax)} << 10.0 << 0.0 << kMin;
    // 800 / 400 * 1000 = 2000: a time past the axis is passed on and not cut to 1000. Keeping a
    // keyframe inside the clip is the work of the drag bounds.
    QTest::newRow("usual clip, past its end") << Keys{key(0), key(1000)} << 800.0 << 400.0 << qint64(2000);
}

void TestKeyframeGraph::timeAtTheEnds() {
    QFETCH(Keys, keys);
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(qint64, time);
    QCOMPARE(KeyframeTimeAxis::of(keys, 1000).toTime(x, width), time);
}

// A keyframe may move from 1 ms after its predecessor to 1 ms before its successor. The first one
// has 0 as its lower bound and the last one has the clip's length as its upper, so times stay in
// strict order within the clip.
void TestKeyframeGraph::dragBounds_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("pointer");
    QTest::addColumn<qint64>("lower"); // -1: no room at all
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<qint64>("moved"); // -1: nothing reported
    const Keys three{key(100), key(500), key(900)};
    QTest::newRow("first, pulled below 0")
        << three << 0 << qint64(-300) << qint64(0) << qint64(499) << qint64(0);
    QTest::newRow("first, pushed onto the second")
        << three << 0 << qint64(500) << qint64(0) << qint64(499) << qint64(499);
    // The neighbours at 100 and 900 give 101..899, and 640 lies inside, so it is taken as it is.
    QTest::newRow("middle, freely") << three << 1 << qint64(640) << qint64(101) << qint64(899) << qint64(640);
    QTest::newRow("last, past the clip's end")
        << three << 2 << qint64(5000) << qint64(501) << qint64(1000) << qint64(1000);
    QTest::newRow("last, onto the one before")
        << three << 2 << qint64(400) << qint64(501) << qint64(1000) << qint64(501);
    // The result is empty when the clamped time equals the present one, so a pointer that doesn't
    // change the time makes no report.
    QTest::newRow("to where it is: nothing")
        << three << 1 << qint64(500) << qint64(101) << qint64(899) << qint64(-1);
    // 1 ms apart: each can only move away from the other.
    const Keys close{key(300), key(301)};
    // The upper bound is 301 - 1 = 300, which is where the keyframe already is. The pointer at 301
    // is clamped back to 300, and nothing changes.
    QTest::newRow("1 ms apart, first toward the second")
        << close << 0 << qint64(301) << qint64(0) << qint64(300) << qint64(-1);
    QTest::newRow("1 ms apart, first away")
        << close << 0 << qint64(250) << qint64(0) << qint64(300) << qint64(250);
    QTest::newRow("1 ms apart, second toward the first")
        << close << 1 << qint64(300) << qint64(301) << qint64(1000) << qint64(-1);
    QTest::newRow("1 ms apart, second away")
        << close << 1 << qint64(340) << qint64(301) << qint64(1000) << qint64(340);
    // Three keyframes at one time: the middle one has no time to go to.
    const Keys stacked{key(200), key(200), key(200)};
    // The bounds would be 201 and 199. A lower bound above the upper one means there is no valid
    // time, so no bounds are returned instead of a reversed pair.
    QTest::newRow("no room") << stacked << 1 << qint64(300) << qint64(-1) << qint64(-1) << qint64(-1);
    QTest::newRow("index outside the list")
        << three << 3 << qint64(300) << qint64(-1) << qint64(-1) << qint64(-1);
}

void TestKeyframeGraph::dragBounds() {
    QFETCH(Keys, keys);
    QFETCH(int, index);
    QFETCH(qint64, pointer);
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(qint64, moved);
    constexpr qint64 kClipLength = 1000;
    const std::optional<KeyframeDragBounds> bounds = keyframeDragBounds(keys, index, kClipLength);
    // -1 can mark the missing case because a real lower bound here is at least 0. The same holds
    // for moved below.
    QCOMPARE(bounds.has_value(), lower >= 0);
    if (bounds) {
        QCOMPARE(bounds->lower, lower);
        QCOMPARE(bounds->upper, upper);
    }
    const std::optional<Keys> dragged = draggedKeyframes(keys, index, pointer, kClipLength);
    QCOMPARE(dragged.has_value(), moved >= 0);
    if (dragged) {
        // The expected list is the input with a single time replaced, so comparing whole lists
        // also catches a changed value, a lost keyframe or a new order.
        Keys expected = keys;
        expected[size_t(index)].timeMs = moved;
        QCOMPARE(*dragged, expected); // only that keyframe's time changes
    }
}

void TestKeyframeGraph::grabbedKeyframe_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<std::optional<int>>("grabbed");
    // Keyframes at 0, 1000 and 1040 ms of 2000 across 400 px: at x = 0, 200 and 208.
    QTest::newRow("on a keyframe") << 0.0 << std::optional<int>(0);
    // 200 - 191.5 = 8.5 px is within reach. The next row at 191.0 is exactly 9 px away and misses,
    // so the limit itself is excluded.
    QTest::newRow("just under 9 px away") << 191.5 << std::optional<int>(1);
    QTest::newRow("9 px away is too far") << 191.0 << std::optional<int>();
    // 204 is 4 px from both 200 and 208, so a later keyframe must be strictly nearer to win. At
    // 205 it is 3 px against 5, and the later one does.
    QTest::newRow("between two, equally near: the earlier") << 204.0 << std::optional<int>(1);
    QTest::newRow("nearer the later one") << 205.0 << std::optional<int>(2);
    QTest::newRow("far from all") << 100.0 << std::optional<int>();
}

void TestKeyframeGraph::grabbedKeyframe() {
    QFETCH(double, x);
    QFETCH(std::optional<int>, grabbed);
    const Keys keys{key(0), key(1000), key(1040)};
    // The namespace is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    QCOMPARE(cutloom::grabbedKeyframe(keys, KeyframeTimeAxis::of(keys, 2000), 400, x), grabbed);
}

void TestKeyframeGraph::mouseDragMovesTheGrabbedKeyframe() {
    const Keys keys{key(0, 0.1), key(1000, 0.5), key(2000, 0.9)};
    Editor editor(keys, 0, 2000, 0);
    QVERIFY(editor.host.show());
    QWidget* area = editor.area();

    // Pressed on the middle keyframe and moved to 1500 ms, then on past the last keyframe.
    QTest::mousePress(area, Qt::LeftButton, {}, editor.at(1000));
    QTest::mouseMove(area, editor.at(1250));
    QTest::mouseMove(area, editor.at(1500));
    QVERIFY(!editor.reports.isEmpty());
    // This reference points into reports and is used up before the next mouse move, which may
    // append and move the storage.
    const Report& moved = editor.reports.back();
    QCOMPARE(moved.key, std::optional<QString>(QStringLiteral("kf-graph-time")));
    // The pointer sits on whole pixels and each of them covers several ms of the 2000 ms axis, so
    // the time can't be expected to hit 1500 exactly.
    QVERIFY2(std::abs(moved.keyframes[1].timeMs - 1500) <= 5,
             qPrintable(QString::number(moved.keyframes[1].timeMs)));
    QCOMPARE(moved.keyframes[0], keys[0]);
    QCOMPARE(moved.keyframes[2], keys[2]);
    QTest::mouseMove(area, QPoint(area->width() + 50, 60));
    // The pointer is beyond the right edge, at a time past 2000, and the next keyframe at 2000
    // limits the move to 2000 - 1 = 1999.
    QCOMPARE(editor.reports.back().keyframes[1].timeMs, qint64(1999));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() + 50, 60));
    // Counted after the release, so that whatever the drag reported is included and the checks
    // below see just what comes later.
    const qsizetype afterDrag = editor.reports.size();
    // The drag moved no segment selection, and the editor shows the moved keyframe.
    QVERIFY(!editor.graph->selectedSegment());
    // setInputs was not called during the drag: the editor has to update its own list along with
    // each report.
    QCOMPARE(editor.graph->keyframes()[1].timeMs, qint64(1999));

    // A drag that starts away from every keyframe moves none (and is no tap either).
    QTest::mousePress(area, Qt::LeftButton, {}, editor.at(500));
    // The press is halfway between two keyframes, out of reach of both. Moving on by 200 ms before
    // the release makes it a drag, so it must not select a segment as a tap would.
    QTest::mouseMove(area, editor.at(700));
    QTest::mouseRelease(area, Qt::LeftButton, {}, editor.at(700));
    QCOMPARE(editor.reports.size(), afterDrag);
    QVERIFY(!editor.graph->selectedSegment());
    // A move with no button held after the drag ended moves nothing.
    QTest::mouseMove(area, editor.at(300));
    QCOMPARE(editor.reports.size(), afterDrag);
}

void TestKeyframeGraph::presetRules_data() {
    QTest::addColumn<Easing>("current");
    QTest::addColumn<EasePreset>("chosen");
    QTest::addColumn<Easing>("result");
    const Easing defaultCustom = Easing::forPreset(EasePreset::custom);
    // Switching from an eased preset to custom keeps its control points and changes just the
    // preset, so the curve doesn't jump when the user starts to edit it. Ease in gives 0.42, 0, 1,
    // 1 as a custom curve.
    QTest::newRow("ease in to custom keeps its curve")
        << Easing::forPreset(EasePreset::easeIn) << EasePreset::custom << Easing::custom(0.42, 0, 1, 1);
    QTest::newRow("ease out to custom keeps its curve")
        << Easing::forPreset(EasePreset::easeOut) << EasePreset::custom << Easing::custom(0, 0, 0.58, 1);
    QTest::newRow("linear to custom gives the default custom curve")
        << Easing{} << EasePreset::custom << defaultCustom;
    // Custom chosen while already custom works as a reset: the edited points are dropped for the
    // default curve.
    QTest::newRow("custom again gives the default custom curve")
        << Easing::custom(0.1, 0.9, 0.3, 1.4) << EasePreset::custom << defaultCustom;
    // A preset whose control points lie on the diagonal has no curve to keep.
    QTest::newRow("a diagonal preset to custom")
        << Easing{EasePreset::easeInOut, 0.3, 0.3, 0.6, 0.6} << EasePreset::custom << defaultCustom;
    QTest::newRow("custom to ease out") << Easing::custom(0.1, 0.9, 0.3, 1.4) << EasePreset::easeOut
                                        << Easing::forPreset(EasePreset::easeOut);
    QTest::newRow("ease in to linear")
        << Easing::forPreset(EasePreset::easeIn) << EasePreset::linear << Easing{};
    // Pins the default curve to literal numbers. Without this the rows that expect defaultCustom
    // would agree with whatever forPreset returns.
    QCOMPARE(defaultCustom, (Easing{EasePreset::custom, 0.25, 0.1, 0.25, 1}));
}

void TestKeyframeGraph::presetRules() {
    QFETCH(Easing, current);
    QFETCH(EasePreset, chosen);
    QFETCH(Easing, result);
    QCOMPARE(choosePreset(current, chosen), result);
}

void TestKeyframeGraph::presetChipAndApplyToAll() {
    const Keys keys{key(0, 0.1), key(1000, 0.5), key(2000, 0.7), key(3000, 0.9)};
    Editor editor(keys, 0, 3000, 1500); // the playhead in segment 1
    QVERIFY(editor.host.show());
    QVERIFY(editor.graph->presetChip(EasePreset::linear)->isChecked());

    QTest::mouseClick(editor.graph->presetChip(EasePreset::easeOut), Qt::LeftButton);
    QCOMPARE(editor.reports.size(), 1);
    QCOMPARE(editor.reports[0].key, std::optional<QString>());
    // A reference into reports: it has to be used before the next click adds a report, and its
    // last use is the setInputs call below.
    const Keys& eased = editor.reports[0].keyframes;
    QCOMPARE(eased[1].easing, (Easing{EasePreset::easeOut, 0, 0, 0.58, 1}));
    for (const int other : {0, 2, 3})
        QCOMPARE(eased[size_t(other)], keys[size_t(other)]);
    QVERIFY(editor.graph->presetChip(EasePreset::easeOut)->isChecked());
    QVERIFY(!editor.graph->presetChip(EasePreset::linear)->isChecked());
    // The handles follow the chip: a preset also replaces the curve in the bezier editor.
    QCOMPARE(editor.graph->bezierEditor()->easing(), Easing::forPreset(EasePreset::easeOut));

    // The host hands the committed list back; apply-to-all copies the easing to every segment.
    editor.graph->setInputs(eased, 0, 3000, 1500);
    QTest::mouseClick(editor.graph->applyToAllButton(), Qt::LeftButton);
    QCOMPARE(editor.reports.size(), 2);
    QCOMPARE(editor.reports[1].key, std::optional<QString>());
    const Keys& all = editor.reports[1].keyframes;
    // Four keyframes make three segments, each shaped by its first keyframe, so the easing goes to
    // 0, 1 and 2.
    for (const int segment : {0, 1, 2})
        QCOMPARE(all[size_t(segment)].easing, Easing::forPreset(EasePreset::easeOut));
    QCOMPARE(all[3].easing, Easing{}); // the last keyframe shapes no segment
    for (size_t i = 0; i < all.size(); ++i)
        QCOMPARE(all[i].timeMs, keys[i].timeMs);

    // A new editor from the committed list (as a host that rebuilds would make) shows the same.
    Editor rebuilt(all, 0, 3000, 500);
    // The playhead at 500 is in segment 0, which got its easing from apply-to-all and not from the
    // chip, so the checked chip shows that the copy was stored.
    QVERIFY(rebuilt.graph->presetChip(EasePreset::easeOut)->isChecked());
}

// The editor is 96 px wide for x from 0 to 1, and y runs from 0 at pixel 80 to 1 at pixel 16, 64
// px to a unit. So x = px / 96 and y = (80 - py) / 64, with y limited to -0.5..1.5.
void TestKeyframeGraph::bezierHandles_data() {
    QTest::addColumn<Easing>("start");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<Easing>("result");
    // Linear: the first handle at (0, 80), the second at (96, 16).
    QTest::newRow("first handle dragged far above is clamped to 1.5")
        << Easing{} << QPoint(3, 77) << QPoint(24, -300) << Easing{EasePreset::custom, 0.25, 1.5, 1, 1};
    QTest::newRow("second handle dragged far below is clamped to -0.5")
        << Easing{} << QPoint(90, 20) << QPoint(72, 400) << Easing{EasePreset::custom, 0, 0, 0.75, -0.5};
    // The first handle of ease in-out is at about (40, 80). The release gives x below 0, held at
    // 0, and y = (80 - 48) / 64 = 0.5, while the second handle keeps 0.58, 1.
    QTest::newRow("x beyond the graph is clamped to 0..1")
        << Easing::forPreset(EasePreset::easeInOut) << QPoint(40, 80) << QPoint(-50, 48)
        << Easing{EasePreset::custom, 0, 0.5, 0.58, 1};
    // Both handles at one spot: the first wins.
    QTest::newRow("tie goes to the first handle")
        << Easing::custom(0.5, 0.5, 0.5, 0.5) << QPoint(48, 48) << QPoint(24, 48)
        << Easing{EasePreset::custom, 0.25, 0.5, 0.5, 0.5};
}

void TestKeyframeGraph::bezierHandles() {
    QFETCH(Easing, start);
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(Easing, result);
    // Both segments start with the same easing and the playhead is in the second, so a change
    // written to the wrong one shows up in the checks on keyframes 0 and 1.
    Editor editor({key(0, 0.1, start), key(1000, 0.5, start), key(2000, 0.9)}, 0, 2000, 1500);
    QVERIFY(editor.host.show());
    BezierEaseEditor* bezier = editor.graph->bezierEditor();
    QCOMPARE(bezier->size(), QSize(96, 96));
    QCOMPARE(bezier->easing(), start);

    QTest::mousePress(bezier, Qt::LeftButton, {}, press);
    QTest::mouseMove(bezier, (press + release) / 2);
    QTest::mouseMove(bezier, release);
    QTest::mouseRelease(bezier, Qt::LeftButton, {}, release);
    // The release has to let go of the handle, or later moves would go on dragging it.
    QCOMPARE(bezier->activeHandle(), BezierEaseEditor::Handle::none);
    QVERIFY(!editor.reports.isEmpty());
    const Report& last = editor.reports.back();
    QCOMPARE(last.key, std::optional<QString>(QStringLiteral("kf-graph-bezier")));
    const Easing got = last.keyframes[1].easing; // the playhead's segment
    QCOMPARE(got.preset, result.preset);
    for (const auto& [value, expected] : {std::pair{got.x1, result.x1}, std::pair{got.y1, result.y1},
                                          std::pair{got.x2, result.x2}, std::pair{got.y2, result.y2}}) {
        // One pixel is about 0.010 in x and 0.016 in y, so 0.02 allows for a pixel of rounding and
        // no more than that.
        QVERIFY2(std::abs(value - expected) < 0.02,
                 qPrintable(QStringLiteral("%1,%2,%3,%4").arg(got.x1).arg(got.y1).arg(got.x2).arg(got.y2)));
    }
    QCOMPARE(last.keyframes[0].easing, start); // the other segment keeps its easing
    // Moving a handle turns a preset into a custom curve, and the chips follow.
    QVERIFY(editor.graph->presetChip(EasePreset::custom)->isChecked());
}

void TestKeyframeGraph::doubleClickSeeks_data() {
    QTest::addColumn<bool>("withSeek");
    QTest::newRow("with a seek callback") << true;
    QTest::newRow("without one") << false;
}

void TestKeyframeGraph::doubleClickSeeks() {
    QFETCH(bool, withSeek);
    const Keys keys{key(0, 0.1), key(1000, 0.5), key(2000, 0.9)};
    Editor editor(keys, 7000, 2000, 7000, withSeek);
    QVERIFY(editor.host.show());
    const QPoint at = editor.at(1500);
    // The expected time is worked out from the rounded pixel that is really clicked and not from
    // 1500, which that pixel may miss by a few ms.
    const qint64 time = editor.graph->axis().toTime(at.x(), editor.area()->width());
    QTest::mouseDClick(editor.area(), Qt::LeftButton, {}, at);
    if (withSeek) {
        // The graph works in clip time and the callback gets timeline time, so the clip's start of
        // 7000 is added. Comparing the whole list also demands a single seek for the two clicks.
        QCOMPARE(editor.seeks, QList<qint64>{7000 + time});
    } else {
        QVERIFY(editor.seeks.isEmpty());
    }
    // A double click contains ordinary presses too, and these must not change a keyframe or report
    // one.
    QVERIFY(editor.reports.isEmpty());
    QCOMPARE(editor.graph->keyframes(), keys);
}

CUTLOOM_TEST_MAIN(TestKeyframeGraph)
#include "tst_keyframe_graph.moc"
