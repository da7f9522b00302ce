#pragma once
// The keying and shape-mask controls of the overlay clip inspectors. ChromaKeyControls edit a clip's
// ChromaKeySettings (none: no keying), MaskEditor its ClipMask (none: not cut). Both are views
// without state of their own: they show the value they are given and report a complete new value
// (or none) with a short field name; the inspector copies the clip and commits it. UI thread only.

#include "app/model/clip_attachments.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace cutloom {

class ChoiceRow;
class LabeledSlider;
class ToggleRow;

// The settings keying starts from when it is switched on: pure green, 0.12, 0.08, spill on.
ChromaKeySettings chromaKeySwitchOnSettings();
// The key-colour presets in their order: pure green, screen green, screen blue.
const std::vector<quint32>& chromaKeyPresetColors();
// The mask a shape is first chosen with: rect at the middle, 0.6 × 0.6, feather 0.05.
ClipMask firstShapeMask();
// The report of a shape choice: none removes the mask; a shape replaces the current mask's shape,
// or the first-shape mask's when there is none (width and height stay stored for `line`).
std::optional<ClipMask> maskWithShape(const std::optional<ClipMask>& current, std::optional<MaskShape> shape);
// The rotation text: the angle rounded to a whole number (halves away from zero) and "°".
QString maskAngleText(double degrees);

class ChromaKeyControls : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const std::optional<ChromaKeySettings>&, const QString& field)>;
    ChromaKeyControls(const std::optional<ChromaKeySettings>& settings, Change onChange, QWidget* parent = nullptr);

    // Shows new values in place; false when the rows must change (keying switched on or off).
    bool setSettings(const std::optional<ChromaKeySettings>& settings);

    ToggleRow* keyToggle() const { return toggle_; }
    // Empty while keying is off.
    const std::vector<QPushButton*>& colorChips() const { return chips_; }
    LabeledSlider* similaritySlider() const { return similarity_; }
    LabeledSlider* featherSlider() const { return blend_; }
    ToggleRow* spillToggle() const { return spill_; }

private:
    void report(const std::optional<ChromaKeySettings>& settings, const QString& field);

    std::optional<ChromaKeySettings> settings_;
    Change onChange_;
    ToggleRow* toggle_ = nullptr;
    std::vector<QPushButton*> chips_;
    LabeledSlider* similarity_ = nullptr;
    LabeledSlider* blend_ = nullptr;
    ToggleRow* spill_ = nullptr;
};

class MaskEditor : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const std::optional<ClipMask>&, const QString& field)>;
    MaskEditor(const std::optional<ClipMask>& mask, Change onChange, QWidget* parent = nullptr);

    // Shows new values in place; false when the rows must change (a mask added or removed, `line`
    // chosen or left).
    bool setMask(const std::optional<ClipMask>& mask);

    ChoiceRow* shapeChoice() const { return shape_; }
    // Null while not shown.
    LabeledSlider* xSlider() const { return x_; }
    LabeledSlider* ySlider() const { return y_; }
    LabeledSlider* widthSlider() const { return w_; }
    LabeledSlider* heightSlider() const { return h_; }
    LabeledSlider* angleSlider() const { return angle_; }
    LabeledSlider* featherSlider() const { return feather_; }
    ToggleRow* invertToggle() const { return invert_; }

private:
    void report(const std::optional<ClipMask>& mask, const QString& field);

    std::optional<ClipMask> mask_;
    Change onChange_;
    ChoiceRow* shape_ = nullptr;
    LabeledSlider* x_ = nullptr;
    LabeledSlider* y_ = nullptr;
    LabeledSlider* w_ = nullptr;
    LabeledSlider* h_ = nullptr;
    LabeledSlider* angle_ = nullptr;
    LabeledSlider* feather_ = nullptr;
    ToggleRow* invert_ = nullptr;
};

}  // namespace cutloom
