#pragma once
// The grading tab of the library side panel: the reel's colour grade as a tone curve per channel,
// lift/gamma/gain wheels and HSL shifts per hue range, with a reset that keeps the match. Every
// control reads the grade from the controller's current document and commits a new document with
// a "grade-" key, so that a drag is one undo step. The panel keeps only the chosen channel and hue
// range (master and red at first). UI thread only.

#include "app/model/color_grade.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace cutloom {

class EditorController;
class GradeWheelControl;
class LabeledSlider;
class ToneCurveEditor;

// The channel's colour on the curve: master white, red #FF5252, green #69F0AE, blue #40C4FF.
QColor curveChannelColour(CurveChannel channel);
// The grade with every wheel zero and no curves or HSL shifts; the match stays.
ColorGrade resetGrade(const ColorGrade& grade);

class GradePanel : public QWidget {
    Q_OBJECT
public:
    // `scopes`, when given, makes the scopes view shown under the title row.
    using ScopesFactory = std::function<QWidget*(QWidget* parent)>;
    GradePanel(EditorController* controller, ScopesFactory scopes = {}, QWidget* parent = nullptr);

    CurveChannel channel() const { return channel_; }
    HueRange range() const { return range_; }
    void chooseChannel(CurveChannel channel);
    void chooseRange(HueRange range);

    QPushButton* resetButton() const { return reset_; }
    ToneCurveEditor* curveEditor() const { return curve_; }
    QList<GradeWheelControl*> wheels() const { return wheels_; }
    QList<QPushButton*> channelButtons() const { return channelButtons_; }
    QList<QPushButton*> rangeChips() const { return rangeChips_; }
    // Hue, saturation and lightness of the chosen range.
    QList<LabeledSlider*> hslSliders() const { return hslSliders_; }

private:
    void commit(const ColorGrade& grade, const QString& suffix);
    ColorGrade grade() const;
    void refresh();

    QPointer<EditorController> controller_;
    CurveChannel channel_ = CurveChannel::master;
    HueRange range_ = HueRange::red;
    QPushButton* reset_ = nullptr;
    ToneCurveEditor* curve_ = nullptr;
    QList<GradeWheelControl*> wheels_;
    QList<QPushButton*> channelButtons_;
    QList<QPushButton*> rangeChips_;
    QList<LabeledSlider*> hslSliders_;
};

}  // namespace cutloom
