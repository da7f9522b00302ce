// The grade wheel control: the pad maths (up is positive, points outside the circle pulled onto
// it, the master kept), the pad under the mouse and the keyboard, the double-click reset, and the
// master slider that changes the master alone and shows a stored value clamped to its range.

#include "app/editor/panels/grade_wheel_control.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Holds one control on a host page and gathers each value handed to its callback. A test can so
// tell a reported change (reports) from a value merely held or shown (control->wheel()). The
// callback captures this, so a Wheel has to stay where it was built.
struct Wheel {
    ViewHost host{QStringLiteral("en"), 200};
    GradeWheelControl* control = nullptr;
    QList<GradeWheel> reports;

    explicit Wheel(const GradeWheel& wheel) {
        control = host.add(new GradeWheelControl(QStringLiteral("Lift"), wheel,
                                                 [this](GradeWheel w) { reports.append(w); }));
    }
};

// Compares each channel on its own with a strict absolute bound. The default of 1e-4 lets the
// tables write 0.7071 for the square root of one half, 0.70710678.
bool near(const GradeWheel& a, const GradeWheel& b, double tolerance = 1e-4) {
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

QString text(const GradeWheel& w) {
    return QStringLiteral("(%1, %2, %3)").arg(w.red).arg(w.green).arg(w.blue);
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template. It makes
// GradeWheel known to QMetaType, which the data table's columns and QFETCH go through.
Q_DECLARE_METATYPE(cutloom::GradeWheel)

class TestGradeWheelControl : public QObject {
    Q_OBJECT
private slots:
    void padPoint_data();
    void padPoint();
    void padUnderTheMouse();
    void doubleClickCentresTheHandle();
    void arrowKeysMoveTheHandle();
    void sliderChangesOnlyTheMaster();
    void storedMasterOutsideTheRangeIsShownClamped();
};

// The pad is 84 pixels square, so centre and radius are both 42: red = (x - 42) / 42 and green =
// (42 - y) / 42.
void TestGradeWheelControl::padPoint_data() {
    QTest::addColumn<QPointF>("local");
    QTest::addColumn<GradeWheel>("wheel");
    // The same master as in the wheel that padPoint passes in; a pad point must hand it through
    // unchanged.
    const double master = 0.3;
    // The plain formula gives (-1, 1), which is 1.414 long; divided by that length it becomes
    // (-0.7071, 0.7071).
    QTest::newRow("top-left corner, onto the circle") << QPointF(0, 0) << GradeWheel{-0.7071, 0.7071, master};
    QTest::newRow("bottom-right corner") << QPointF(84, 84) << GradeWheel{0.7071, -0.7071, master};
    QTest::newRow("centre") << QPointF(42, 42) << GradeWheel{0, 0, master};
    QTest::newRow("right rim") << QPointF(84, 42) << GradeWheel{1, 0, master};
    QTest::newRow("top rim: up is positive") << QPointF(42, 0) << GradeWheel{0, 1, master};
    // 21 / 42 = 0.5 and -10.5 / 42 = -0.25. The length is about 0.56, below 1, so nothing is
    // scaled.
    QTest::newRow("inside stays as it is") << QPointF(63, 52.5) << GradeWheel{0.5, -0.25, master};
    QTest::newRow("far outside to the left") << QPointF(-400, 42) << GradeWheel{-1, 0, master};
}

void TestGradeWheelControl::padPoint() {
    QFETCH(QPointF, local);
    QFETCH(GradeWheel, wheel);
    // The old red and green match no row's expected pair, so an offset carried over from the old
    // wheel would show.
    const GradeWheel got = padPointToWheel(GradeWheel{0.9, -0.9, 0.3}, local);
    QVERIFY2(near(got, wheel), qPrintable(text(got)));
    // Tighter than near(), which would let a point slightly outside the circle pass; 1e-12 leaves
    // room only for rounding.
    QVERIFY(std::hypot(got.red, got.green) <= 1 + 1e-12);
}

void TestGradeWheelControl::padUnderTheMouse() {
    Wheel wheel(GradeWheel{0.1, 0.1, -0.2});
    QVERIFY(wheel.host.show());
    QWidget* pad = wheel.control->pad();
    QCOMPARE(pad->size(), QSize(84, 84));

    // (1, 1): QTest takes a null point for the widget's centre.
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(1, 1));
    // The press alone reports, once, before any move or release.
    QCOMPARE(wheel.reports.size(), 1);
    // One pixel in from the corner is still outside the circle and on the same diagonal, so the
    // result equals the corner's.
    QVERIFY2(near(wheel.reports[0], GradeWheel{-0.7071, 0.7071, -0.2}), qPrintable(text(wheel.reports[0])));
    // Dragging on: each move reports the point under the pointer.
    QTest::mouseMove(pad, QPoint(63, 42));
    QVERIFY2(near(wheel.reports.back(), GradeWheel{0.5, 0, -0.2}), qPrintable(text(wheel.reports.back())));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(63, 42));
    // Counted after the release, so the test leaves open whether the release itself reports.
    const qsizetype reported = wheel.reports.size();
    // No button held: moving over the pad reports nothing.
    QTest::mouseMove(pad, QPoint(10, 60));
    QCOMPARE(wheel.reports.size(), reported);
    QCOMPARE(wheel.control->wheel(), wheel.reports.back());
}

void TestGradeWheelControl::doubleClickCentresTheHandle() {
    Wheel wheel(GradeWheel{0.4, -0.3, 0.25});
    QVERIFY(wheel.host.show());
    // An ordinary press comes before the double-click and may report the point under the mouse, so
    // only the last report is compared.
    QTest::mouseDClick(wheel.control->pad(), Qt::LeftButton, {}, QPoint(70, 20));
    QVERIFY(!wheel.reports.isEmpty());
    QCOMPARE(wheel.reports.back(), (GradeWheel{0, 0, 0.25}));
    QCOMPARE(wheel.control->wheel(), (GradeWheel{0, 0, 0.25}));
}

void TestGradeWheelControl::arrowKeysMoveTheHandle() {
    Wheel wheel(GradeWheel{0.2, 0, 0.1});
    QVERIFY(wheel.host.show());
    QWidget* pad = wheel.control->pad();
    pad->setFocus();
    QTest::keyClick(pad, Qt::Key_Right);
    // One key press moves the handle by 0.05.
    QVERIFY2(near(wheel.reports.back(), GradeWheel{0.25, 0, 0.1}), qPrintable(text(wheel.reports.back())));
    QTest::keyClick(pad, Qt::Key_Up);
    QVERIFY2(near(wheel.reports.back(), GradeWheel{0.25, 0.05, 0.1}), qPrintable(text(wheel.reports.back())));
    // At the rim the handle stays on the circle.
    wheel.control->setWheel(GradeWheel{1, 0, 0.1});
    // A plain step would give red 1.05. setWheel reports nothing, so this press must itself report
    // the held value, or the last report would still be the one from the Up key.
    QTest::keyClick(pad, Qt::Key_Right);
    QVERIFY2(near(wheel.reports.back(), GradeWheel{1, 0, 0.1}), qPrintable(text(wheel.reports.back())));
}

void TestGradeWheelControl::sliderChangesOnlyTheMaster() {
    Wheel wheel(GradeWheel{0.2, -0.1, 0});
    QVERIFY(wheel.host.show());
    QSlider* slider = wheel.control->masterSlider();
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->value(), GradeWheelControl::kMasterSteps / 2); // 0 in the middle
    slider->setValue(slider->maximum());
    // The slider's ends stand for a master of 0.5 and -0.5. A value set by code is reported just
    // like a dragged one.
    QVERIFY2(near(wheel.reports.back(), GradeWheel{0.2, -0.1, 0.5}), qPrintable(text(wheel.reports.back())));
    slider->setValue(slider->minimum());
    QVERIFY2(near(wheel.reports.back(), GradeWheel{0.2, -0.1, -0.5}), qPrintable(text(wheel.reports.back())));
    // From the keyboard too: one step up from the bottom.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    // Leaves the exact step size open, but it has to be above zero and below 0.05.
    QVERIFY(wheel.reports.back().blue > -0.5 && wheel.reports.back().blue < -0.45);
    // Compared exactly: red and green are passed on as stored, not worked out again from the
    // handle's pixel position.
    QCOMPARE(wheel.reports.back().red, 0.2);
    QCOMPARE(wheel.reports.back().green, -0.1);
}

void TestGradeWheelControl::storedMasterOutsideTheRangeIsShownClamped() {
    // 0.9 lies above the slider's upper end of 0.5. The host isn't shown here, so the slider must
    // be right from construction on.
    Wheel wheel(GradeWheel{0, 0, 0.9});
    QCOMPARE(wheel.control->masterSlider()->value(), wheel.control->masterSlider()->maximum());
    wheel.control->setWheel(GradeWheel{0.3, 0.3, -2});
    QCOMPARE(wheel.control->masterSlider()->value(), wheel.control->masterSlider()->minimum());
    // Showing a value reports nothing, and the value itself is kept as given.
    QVERIFY(wheel.reports.isEmpty());
    QCOMPARE(wheel.control->wheel(), (GradeWheel{0.3, 0.3, -2}));
}

CUTLOOM_TEST_MAIN(TestGradeWheelControl)
#include "tst_grade_wheel_control.moc"
