#pragma once
// The inspector block that places an item on the canvas: size (and a separate vertical size when the
// item is not scaled uniformly), position in pixels from the canvas centre, rotation, the six
// alignment buttons, placement presets, opacity, blend mode, the keyframe buttons of every row and
// the keyframe graph. It knows nothing of the item's kind: the host fills a TransformSectionModel
// with the values at the playhead and the callbacks that write them (transformModelFor builds it for
// video, image and text clips). UI thread only.

#include "app/model/keyframe_motion.h"
#include "app/model/clip_attachments.h"
#include "app/l10n/localizations.h"
#include "app/model/enums.h"

#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class ChoiceRow;
class DecimalField;
class EditorController;
class InspectorSection;
class KeyframeGraph;
class KeyframeNavigator;
class LabeledControlRow;
class ToggleRow;
class ValueSlider;

struct TransformSectionModel {
    ClipTransform transform;  // at the playhead
    double verticalScale = 1;
    std::function<void(const ClipTransform&, const QString& fieldKey)> onTransform;
    std::function<void(double verticalScale)> onVerticalScale;
    std::function<void(bool resetTransform, bool resetAppearance)> onReset;
    std::optional<std::vector<Keyframe>> keyframes;  // none: the item has no keyframes at all
    qint64 rangeStartMs = 0;
    qint64 rangeEndMs = 0;
    std::function<void()> onToggleKeyframe;
    std::function<void(std::vector<Keyframe>, std::optional<QString>)> onKeyframes;  // empty: no graph
    std::optional<OverlayBlend> blend;
    std::function<void(OverlayBlend)> onBlend;
    double heightFraction = 0;  // the item's height over the canvas height
    bool sizeRowsShown = true;
    bool uniformSwitchShown = true;
    bool opacityRowShown = true;
};

struct TransformPreset {
    QString label;
    std::function<void()> action;
};

// Within a millionth of 1 the vertical scale counts as proportional.
bool isUniformScale(double verticalScale);

enum class TransformAlignment { left, horizontalCentre, right, top, verticalCentre, bottom };
// The transform moved against a canvas edge or onto a middle line; `heightFraction` is the item's
// height over the canvas height.
ClipTransform alignedTransform(const ClipTransform& transform, TransformAlignment alignment, double heightFraction);

// A centre fraction as whole pixels from the canvas centre (halves away from zero), and back.
int positionPixels(double fraction, int canvasPixels);
double positionFraction(double pixels, int canvasPixels);

// Which rows and sections the model asks for; a section whose layout differs is built anew, one
// whose values alone changed is updated in place (a drag in it goes on).
struct TransformSectionLayout {
    bool sizeRows = false, uniform = false, uniformSwitch = false, opacityRow = false, blend = false;
    bool keyframeButtons = false, graph = false, presets = false;
    bool operator==(const TransformSectionLayout&) const = default;
};
TransformSectionLayout transformSectionLayout(const TransformSectionModel& model, bool hasPresets);

class TransformSection : public QWidget {
    Q_OBJECT
public:
    using Seek = std::function<void(qint64 ms)>;
    TransformSection(TransformSectionModel model, std::vector<TransformPreset> presets, qint64 playheadMs,
                     QSize canvas, Seek seek, QWidget* parent = nullptr);

    // Shows new values; false when the new model needs other rows (the host then builds anew).
    bool update(TransformSectionModel model, qint64 playheadMs, QSize canvas);

    const TransformSectionModel& model() const { return model_; }
    // The parts (tests): null when not shown.
    ValueSlider* sizeSlider() const { return size_; }
    ValueSlider* verticalSizeSlider() const { return verticalSize_; }
    ToggleRow* uniformSwitch() const { return uniform_; }
    DecimalField* xField() const { return x_; }
    DecimalField* yField() const { return y_; }
    ValueSlider* rotationSlider() const { return rotation_; }
    ValueSlider* opacitySlider() const { return opacity_; }
    ChoiceRow* blendChoice() const { return blend_; }
    KeyframeGraph* keyframeGraph() const { return graph_; }
    InspectorSection* transformSection() const { return transformBlock_; }
    InspectorSection* appearanceSection() const { return appearanceBlock_; }
    InspectorSection* keyframeSection() const { return keyframeBlock_; }
    QWidget* alignButton(TransformAlignment alignment) const;
    const std::vector<KeyframeNavigator*>& navigators() const { return navigators_; }

    // Writes one field: the transform at the playhead with the given values replaced.
    void setField(const QString& fieldKey, const std::function<void(ClipTransform&)>& change);

private:
    void build();
    QWidget* navigatorFor(QWidget* parent);

    TransformSectionModel model_;
    std::vector<TransformPreset> presets_;
    qint64 playheadMs_;
    QSize canvas_;
    Seek seek_;
    TransformSectionLayout layout_;

    InspectorSection* transformBlock_ = nullptr;
    InspectorSection* appearanceBlock_ = nullptr;
    InspectorSection* keyframeBlock_ = nullptr;
    ValueSlider* size_ = nullptr;
    LabeledControlRow* sizeRow_ = nullptr;
    ValueSlider* verticalSize_ = nullptr;
    ToggleRow* uniform_ = nullptr;
    DecimalField* x_ = nullptr;
    DecimalField* y_ = nullptr;
    ValueSlider* rotation_ = nullptr;
    ValueSlider* opacity_ = nullptr;
    ChoiceRow* blend_ = nullptr;
    KeyframeGraph* graph_ = nullptr;
    std::vector<QWidget*> alignButtons_;
    std::vector<KeyframeNavigator*> navigators_;
};

// The model of a video, image or text clip at the playhead, with the clip kinds' callbacks: transform
// edits through setItemTransform (key: the id, "-" and the field key), the vertical scale ("sy"), the
// blend (no key), resets (no key), the keyframe toggle and the graph's lists. None for other items.
std::optional<TransformSectionModel> transformModelFor(EditorController& controller, const QString& itemId,
                                                       qint64 playheadMs, QSize canvas);
// The model of a main-track piece from its adjustments: centre = offset + 0.5, width = scale, the
// vertical scale, opacity and rotation; no keyframes and no blend. Edits commit through
// setSourceAdjustments with the key segment id + "-basic-" + field ("sy" for the vertical scale,
// "reset" for a reset). None when no piece has the id.
std::optional<TransformSectionModel> pieceTransformModel(EditorController& controller, const QString& segmentId);
// The placement presets of an image or video clip (none for others), written to its static values.
std::vector<TransformPreset> transformPresetsFor(EditorController& controller, const QString& itemId,
                                                 const AppLocalizations& l10n);

}  // namespace cutloom
