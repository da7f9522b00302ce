// The grading tab: the tone-curve rules (ends keep their x, tight neighbours, adding and removing
// by gesture) and the panel's commits (keys, reset keeping the match, HSL on an empty range).
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/grade/grade_panel.h"
#include "app/editor/panels/grade/tone_curve_editor.h"
#include "app/editor/panels/grade_wheel_control.h"
#include "app/editor/panels/panel_controls.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QPushButton>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

// Lets the test table carry lists of points. The macro stands outside any namespace, hence the
// full name.
Q_DECLARE_METATYPE(std::vector<cutloom::CurvePoint>)

namespace {

using Points = std::vector<CurvePoint>;

struct Curve {
    ViewHost host;
    std::vector<Points> reports;
    ToneCurveEditor* editor;
    explicit Curve(Points points = {}) : host(QStringLiteral("en"), 264) {
        editor = host.add(new ToneCurveEditor(std::move(points), Qt::white, [this](Points p) {
            reports.push_back(p);
            // Feeds the reported points back, so that the next step of a gesture starts from the
            // list just reported.
            editor->setCurve(p, Qt::white);
        }));
        host.show();
        host.root.resize(264, 264);
        // The editor needs its final size before at() turns curve values into pixels.
        QCoreApplication::processEvents();
    }
    // Rounds to whole pixels, which is why the tests compare dragged values with a tolerance of
    // 0.02.
    QPoint at(double x, double y) const { return editor->pixelOf({x, y}).toPoint(); }
    // One press, one move and one release. The move is built by hand with the left button held, so
    // it counts as a drag and not as hovering.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, editor->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &move);
        QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, to);
    }
};

}  // namespace

class TestGradePanel : public QObject {
    Q_OBJECT
private slots:
    void moveRules_data();
    void moveRules();
    void dragFromEmptyAddsAtOnceAndTapAddsNothing();
    void dragOfTheFirstPointKeepsItsX();
    void doubleClickRemovesInnerPointsOnly();
    void resetFollowsTheGradeAndKeepsTheMatch();
    void hslOnAnEmptyRangeAndCommitKeys();
    void channelsKeepTheirCurves();
};

// In the square of 200, x is pointer.x / 200 and y is 1 - pointer.y / 200, as pixels count
// downwards and curve values upwards.
void TestGradePanel::moveRules_data() {
    QTest::addColumn<Points>("display");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pointer");  // in a square of 200
    QTest::addColumn<CurvePoint>("moved");
    const Points three{{0, 0}, {0.5, 0.5}, {1, 1}};
    // The pointer stands at (0.6, 0.8), but only the y is taken.
    QTest::newRow("first point keeps x 0") << three << 0 << QPointF(120, 40) << CurvePoint{0, 0.8};
    // A pointer y of 300 gives 1 - 1.5 = -0.5, which is held at 0.
    QTest::newRow("last point keeps x 1") << three << 2 << QPointF(20, 300) << CurvePoint{1, 0};
    // The x of -0.25 stops 0.01 after the neighbour at 0, and the y of 1.05 is held at 1.
    QTest::newRow("inner point inside its neighbours") << three << 1 << QPointF(-50, -10) << CurvePoint{0.01, 1};
    QTest::newRow("inner point free") << three << 1 << QPointF(60, 100) << CurvePoint{0.3, 0.5};
    // Keeping 0.01 from both neighbours would need an x of at least 0.41 and at most 0.405, which
    // no value meets. The point goes halfway between 0.4 and 0.415 instead, wherever the pointer
    // is.
    QTest::newRow("neighbours 0.015 apart: the middle")
        << Points{{0, 0}, {0.4, 0.2}, {0.41, 0.5}, {0.415, 0.6}, {1, 1}} << 2 << QPointF(180, 100) << CurvePoint{0.4075, 0.5};
}

void TestGradePanel::moveRules() {
    QFETCH(Points, display);
    QFETCH(int, index);
    QFETCH(QPointF, pointer);
    QFETCH(CurvePoint, moved);
    const Points out = moveToneCurvePoint(display, index, pointer, 200);
    QCOMPARE(out.size(), display.size());
    QVERIFY2(std::abs(out[std::size_t(index)].x - moved.x) < 1e-9, qPrintable(QString::number(out[std::size_t(index)].x)));
    QVERIFY(std::abs(out[std::size_t(index)].y - moved.y) < 1e-9);
    // Equal x values pass; what must not happen is a point ending up before its neighbour.
    for (std::size_t i = 1; i < out.size(); ++i) QVERIFY(out[i].x >= out[i - 1].x);
}

void TestGradePanel::dragFromEmptyAddsAtOnceAndTapAddsNothing() {
    Curve c;
    // The curve was given without points, yet two ends are displayed, so a gesture has something
    // to work on.
    QCOMPARE(c.editor->displayPoints(), (Points{{0, 0}, {1, 1}}));
    // A plain tap away from the points adds nothing.
    QTest::mouseClick(c.editor, Qt::LeftButton, Qt::NoModifier, c.at(0.5, 0.2));
    QVERIFY(c.reports.empty());
    // A drag from an empty place adds the point at the drag's start, reports at once, then moves it.
    c.drag(c.at(0.5, 0.2), c.at(0.5, 0.6));
    // At least one report for the added point and one for its move. The first must still have the
    // y of the press, 0.2, and the last the y of the release, 0.6.
    QVERIFY(c.reports.size() >= 2);
    QCOMPARE(c.reports.front().size(), std::size_t(3));
    QVERIFY(std::abs(c.reports.front()[1].y - 0.2) < 0.02);
    QVERIFY(std::abs(c.reports.back()[1].y - 0.6) < 0.02);
    QCOMPARE(c.reports.back().front(), (CurvePoint{0, 0}));
    QCOMPARE(c.reports.back().back(), (CurvePoint{1, 1}));
    QVERIFY(!c.editor->draggedIndex());
}

void TestGradePanel::dragOfTheFirstPointKeepsItsX() {
    Curve c;
    c.drag(c.at(0, 0), c.at(0.3, 0.4));
    QVERIFY(!c.reports.empty());
    // Pressing on an existing point takes hold of it and adds none, so the list still has two.
    QCOMPARE(c.reports.back().size(), std::size_t(2));
    QCOMPARE(c.reports.back()[0].x, 0.0);
    QVERIFY(std::abs(c.reports.back()[0].y - 0.4) < 0.02);
}

void TestGradePanel::doubleClickRemovesInnerPointsOnly() {
    Curve c(Points{{0, 0}, {0.5, 0.7}, {1, 1}});
    // The ends carry the curve's range and cannot be removed. Not even an unchanged list is
    // reported.
    QTest::mouseDClick(c.editor, Qt::LeftButton, Qt::NoModifier, c.at(1, 1));
    QTest::mouseDClick(c.editor, Qt::LeftButton, Qt::NoModifier, c.at(0, 0));
    QVERIFY(c.reports.empty());
    QTest::mouseDClick(c.editor, Qt::LeftButton, Qt::NoModifier, c.at(0.5, 0.7));
    QCOMPARE(c.reports.size(), std::size_t(1));
    QCOMPARE(c.reports[0], (Points{{0, 0}, {1, 1}}));
}

void TestGradePanel::resetFollowsTheGradeAndKeepsTheMatch() {
    EditorFixture fixture;
    ReelDocument d;
    d.grade.match = GradeMatch{QStringLiteral("/ref.jpg"), {}, {}, 0.8};
    EditorController& controller = fixture.open(draftOf({piece("s1", 0, 4000)}), d);
    ViewHost host;
    auto* panel = host.add(new GradePanel(&controller));
    host.show();
    // A grade that only carries a match counts as neutral here.
    QVERIFY(!panel->resetButton()->isEnabled());
    // This edit goes through the controller, not the panel, so the button can only become enabled
    // if the panel follows the document.
    ColorGrade lifted = controller.document().grade;
    lifted.lift = GradeWheel{0.2, 0, 0};
    controller.commitFromDocument(controller.document().copyWith({.grade = lifted}));
    QVERIFY(panel->resetButton()->isEnabled());
    panel->resetButton()->click();
    QVERIFY(controller.document().grade.lift.isZero());
    // Reset clears the wheels but leaves the whole match, its strength of 0.8 included.
    QCOMPARE(controller.document().grade.match, d.grade.match);
    QVERIFY(!panel->resetButton()->isEnabled());
}

void TestGradePanel::hslOnAnEmptyRangeAndCommitKeys() {
    EditorFixture fixture;
    EditorController& controller = fixture.open(draftOf({piece("s1", 0, 4000)}));
    ViewHost host;
    auto* panel = host.add(new GradePanel(&controller));
    host.show();
    panel->rangeChips()[3]->click();  // green
    QCOMPARE(panel->range(), HueRange::green);
    QSlider* hue = panel->hslSliders()[0]->inspectorSlider()->slider();
    hue->setValue(hue->maximum());
    // A null pointer means that the range has no adjustment yet. The slider's first move has to
    // create one with the other two values at 0. The document is asked again after later commits
    // instead of keeping this pointer.
    const HslAdjustment* green = controller.document().grade.hslOf(HueRange::green);
    QVERIFY(green);
    QCOMPARE(*green, (HslAdjustment{30, 0, 0}));
    QCOMPARE(controller.undoList().size(), std::size_t(1));
    // More moves of the same slider within the window join that step; another slider starts one.
    fixture.advanceMs(100);
    // The same slider 100 ms later: the value changes, but the undo list stays at one step.
    hue->setValue(hue->maximum() / 2);
    QCOMPARE(controller.undoList().size(), std::size_t(1));
    fixture.advanceMs(100);
    QSlider* saturation = panel->hslSliders()[1]->inspectorSlider()->slider();
    saturation->setValue(saturation->minimum());
    // Also only 100 ms later, so it is the different slider, not the time, that opens the second
    // step.
    QCOMPARE(controller.undoList().size(), std::size_t(2));
    QCOMPARE(controller.document().grade.hslOf(HueRange::green)->saturation, -1.0);
    controller.undo();
    // After the undo, either no adjustment for green or one with a saturation of 0 is accepted.
    QVERIFY(!controller.document().grade.hslOf(HueRange::green) ||
            controller.document().grade.hslOf(HueRange::green)->saturation == 0.0);
}

void TestGradePanel::channelsKeepTheirCurves() {
    EditorFixture fixture;
    ReelDocument d;
    // Only red has a stored curve. Its ends lie off the diagonal, so it cannot be mistaken for the
    // display of an empty one.
    d.grade.curves = {{CurveChannel::red, {{0, 0.1}, {1, 0.9}}}};
    EditorController& controller = fixture.open(draftOf({piece("s1", 0, 4000)}), d);
    ViewHost host;
    auto* panel = host.add(new GradePanel(&controller));
    host.show();
    // A fresh master curve: the diagonal with its two ends.
    QCOMPARE(panel->curveEditor()->displayPoints(), (Points{{0, 0}, {1, 1}}));
    panel->channelButtons()[1]->click();
    QCOMPARE(panel->channel(), CurveChannel::red);
    QCOMPARE(panel->curveEditor()->points(), (Points{{0, 0.1}, {1, 0.9}}));
    // Switches to the master curve and back. Just looking at another channel must not overwrite
    // red's points.
    panel->channelButtons()[0]->click();
    panel->channelButtons()[1]->click();
    QCOMPARE(panel->curveEditor()->points(), (Points{{0, 0.1}, {1, 0.9}}));
}

CUTLOOM_TEST_MAIN(TestGradePanel)
#include "tst_grade_panel.moc"
