#pragma once
// One lift, gamma or gain wheel of the grading panel: its label, an 84 × 84 colour pad whose handle
// is the wheel's colour shift (the model's red is the pad's x, right positive; green its y, up
// positive), and under the pad a slider for the master value (the model's blue, −0.5..0.5).
//
// Pressing or dragging on the pad reports the wheel with the point under the pointer (kept inside
// the unit circle), a double click reports it centred; the arrow keys move the focused pad's handle
// by 0.05. The slider reports only the master. The control keeps no value of its own beyond what
// it was given: it shows a new one through setWheel. UI thread only.

#include "app/editor/panels/panel_controls.h"
#include "app/model/color_grade.h"

#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;


namespace cutloom {

// The wheel with x and y taken from a point of the 84 × 84 pad (centre (42, 42), radius 42; up is
// positive) and pulled back onto the unit circle when outside it; the master is kept.
GradeWheel padPointToWheel(const GradeWheel& wheel, QPointF local);

class GradeWheelControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadSide = 84;
    static constexpr double kMasterRange = 0.5;
    static constexpr int kMasterSteps = InspectorSlider::kContinuousSteps; // the master slider's steps
    static constexpr double kKeyStep = 0.05;

    GradeWheelControl(const QString& label, const GradeWheel& wheel,
                      std::function<void(GradeWheel)> onChanged, QWidget* parent = nullptr);

    const GradeWheel& wheel() const { return wheel_; }
    // Shows another value without reporting it.
    void setWheel(const GradeWheel& wheel);
    void setLabel(const QString& label);

    QLabel* label() const { return label_; }
    QWidget* pad() const;
    QSlider* masterSlider() const;

private:
    class Pad;
    friend class Pad;

    void report(const GradeWheel& wheel);
    void showWheel();

    GradeWheel wheel_;
    std::function<void(GradeWheel)> onChanged_;
    QLabel* label_ = nullptr;
    Pad* pad_ = nullptr;
    InspectorSlider* master_ = nullptr;
};

} // namespace cutloom
