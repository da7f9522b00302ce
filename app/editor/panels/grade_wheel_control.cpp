/*
 * Edits one colour wheel through a round pad for red and green and a slider for blue. Both inputs
 * build a complete wheel, with the part they don't edit taken from the current value, and pass it
 * to report, which stores it, refreshes the pad and calls the host. Values coming from the host
 * enter through setWheel, which updates the display without calling back. The pad holds no wheel
 * of its own: it reads the owner's and remembers only what it last painted.
 */
#include "app/editor/panels/grade_wheel_control.h"

#include "app/editor/preview/grade_painters.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include "app/editor/panels/panel_controls.h"

#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Serves as both the centre and the radius of the pad, so dividing an offset by it gives -1 to 1
// from edge to edge.
constexpr double kCentre = GradeWheelControl::kPadSide / 2.0;

// Both coordinates scaled back onto the unit circle when the point lies outside it.
std::pair<double, double> insideUnitCircle(double x, double y) {
    const double length = std::hypot(x, y);
    // Dividing both parts by the length keeps the direction: (1, 1) has length 1.414 and becomes
    // about (0.707, 0.707).
    if (length > 1)
        return {x / length, y / length};
    return {x, y};
}

} // namespace

GradeWheel padPointToWheel(const GradeWheel& wheel, QPointF local) {
    // The point (63, 21) gives x = 21 / 42 = 0.5 and, with the sign turned because widget y grows
    // downward, y = 0.5. The corner (84, 0) gives (1, 1), which is pulled back to the rim.
    const auto [x, y] = insideUnitCircle((local.x() - kCentre) / kCentre, -(local.y() - kCentre) / kCentre);
    return {x, y, wheel.blue};
}

// --- The pad ------------------------------------------------------------------------------------

class GradeWheelControl::Pad : public QWidget {
public:
    Pad(GradeWheelControl* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setObjectName(QStringLiteral("gradePad"));
        setFixedSize(kPadSide, kPadSide);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::CrossCursor);
    }

    void showWheel() {
        // Compared with what was last painted, not with the previous value, so a change of the
        // master alone causes no repaint.
        const XyPadPainter next{owner_->wheel_.red, owner_->wheel_.green};
        if (next.shouldRepaint(shown_))
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Recorded at paint time, so that showWheel compares against what is really on screen.
        shown_ = XyPadPainter{owner_->wheel_.red, owner_->wheel_.green};
        shown_.paint(painter, QSizeF(size()));
        if (hasFocus())
            theme::paintFocusRing(painter, QRectF(rect()), kPadSide / 2.0);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        event->accept();
        dragging_ = true;
        owner_->report(padPointToWheel(owner_->wheel_, event->position()));
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Only a left press sets the flag; moves with another button held go to the base class. Qt
        // keeps sending moves to the pressed widget after the pointer leaves it, and those points
        // land on the rim.
        if (!dragging_)
            return QWidget::mouseMoveEvent(event);
        event->accept();
        owner_->report(padPointToWheel(owner_->wheel_, event->position()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        event->accept();
        dragging_ = false;
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseDoubleClickEvent(event);
        event->accept();
        dragging_ = false; // the release that follows ends nothing
        // The first press of the double click has already reported the point under the pointer;
        // this second report replaces it with the centre and keeps the master.
        owner_->report({0, 0, owner_->wheel_.blue});
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The pad is a picture of the colour shift and is never mirrored: right is +x everywhere.
        double dx = 0;
        double dy = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            dx = -kKeyStep;
            break;
        case Qt::Key_Right:
            dx = kKeyStep;
            break;
        case Qt::Key_Up:
            dy = kKeyStep;
            break;
        case Qt::Key_Down:
            dy = -kKeyStep;
            break;
        default:
            return QWidget::keyPressEvent(event);
        }
        event->accept();
        const GradeWheel& wheel = owner_->wheel_;
        // At the rim a key slides the handle along the circle: from (1, 0), Up gives (1, 0.05),
        // which is scaled back to about (0.999, 0.050).
        const auto [x, y] = insideUnitCircle(wheel.red + dx, wheel.green + dy);
        owner_->report({x, y, wheel.blue});
    }

    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        // The focus ring is drawn only while the pad has focus, so gaining or losing focus needs a
        // repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    GradeWheelControl* owner_;
    XyPadPainter shown_;
    bool dragging_ = false;
};

// --- GradeWheelControl --------------------------------------------------------------------------

GradeWheelControl::GradeWheelControl(const QString& label, const GradeWheel& wheel,
                                     std::function<void(GradeWheel)> onChanged, QWidget* parent)
    : QWidget(parent), wheel_(wheel), onChanged_(std::move(onChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    label_ = plainLabel(label, this);
    label_->setObjectName(QStringLiteral("gradeWheelLabel"));
    label_->setAlignment(Qt::AlignHCenter);
    theme::setTextStyle(label_, 12, 600, Qt::white);
    column->addWidget(label_);

    pad_ = new Pad(this, this);
    pad_->setAccessibleName(label);
    column->addWidget(pad_, 0, Qt::AlignHCenter);

    // Red and green are read when the slider moves, not when the callback is made, so a master
    // change keeps the latest pad position.
    master_ = new InspectorSlider(wheel_.blue, -kMasterRange, kMasterRange, [this](double master) {
        report({wheel_.red, wheel_.green, master});
    }, std::nullopt, this);
    master_->setObjectName(QStringLiteral("gradeMaster"));
    master_->setFixedWidth(kPadSide);
    master_->slider()->setAccessibleName(label);
    column->addWidget(master_, 0, Qt::AlignHCenter);

    showWheel();
}

void GradeWheelControl::setWheel(const GradeWheel& wheel) {
    wheel_ = wheel;
    showWheel();
}

QSlider* GradeWheelControl::masterSlider() const { return master_->slider(); }

QWidget* GradeWheelControl::pad() const {
    return pad_;
}

void GradeWheelControl::setLabel(const QString& label) {
    label_->setText(label);
    pad_->setAccessibleName(label);
    master_->slider()->setAccessibleName(label);
}

void GradeWheelControl::showWheel() {
    pad_->showWheel();
    // While the user holds the handle, the slider is left alone so that a value coming back from
    // the host does not pull it away from the pointer.
    if (!master_->slider()->isSliderDown()) master_->setValue(wheel_.blue);
}

void GradeWheelControl::report(const GradeWheel& wheel) {
    // Shown at once; the host hands the committed value back through setWheel (or a new control).
    wheel_ = wheel;
    // The slider needs no refresh here: the pad passes the master through unchanged, and a new
    // master comes from the slider itself.
    pad_->showWheel();
    if (onChanged_) {
        // Calling a local copy keeps the function object alive if the control is deleted during
        // the call; no member is used afterwards.
        const auto callback = onChanged_; // the host may rebuild the control from inside the call
        callback(wheel);
    }
}

} // namespace cutloom
