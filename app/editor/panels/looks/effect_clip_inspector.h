#pragma once
// The inspector of a selected effect clip: the header (the effect's name; it acts on every layer
// below), the clip's time range and its strength (0 to 1, two decimals). Each change commits the
// clip through updateItem with the key clip id + "-range" or "-k"; new values show in place.
// UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/model/clips.h"

#include <optional>

namespace cutloom {

class LabeledSlider;

class EffectClipInspector : public RoutedInspector {
    Q_OBJECT
public:
    EffectClipInspector(const InspectorInputs& inputs, QWidget* parent = nullptr);

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TimeRangeFields* rangeFields() const override { return range_; }
    LabeledSlider* strengthSlider() const { return strength_; }

private:
    std::optional<EffectClip> clip() const;
    void commit(const EffectClip& clip, const QString& field);

    InspectorInputs inputs_;
    EffectType type_ = EffectType::shake;
    InspectorHeader* header_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    LabeledSlider* strength_ = nullptr;
};

}  // namespace cutloom
