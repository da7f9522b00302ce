#pragma once
// The voice effect choice of a piece of sound: eight preset chips in a grid of four columns, the
// intensity slider for the presets that use an amount (chipmunk, deep, cave, megaphone) and a short
// explanation for every preset but normal. The controls only report (new effect, "preset" or
// "intensity"); the inspector that shows them commits. UI thread only.

#include "app/model/clip_attachments.h"

#include <QAbstractButton>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace cutloom {

class AppLocalizations;
class LabeledSlider;
class PanelHint;

// The localised label of a preset.
QString voicePresetLabel(const AppLocalizations& l10n, VoicePreset preset);
// The icon name of a preset's chip.
QString voicePresetIconName(VoicePreset preset);
// Whether the preset uses the amount (and the controls show the intensity slider).
bool voicePresetHasAmount(VoicePreset preset);
// The same preset with another amount.
VoiceEffect voiceEffectWithAmount(const VoiceEffect& effect, double amount);

// A rounded tappable box: the icon over the label (at most two lines). Selected, it takes the
// primary container colour with a primary border; the look changes over 200 ms. A click, Enter or
// Space runs the tap action; announced as a button with its label and selected state.
class VoicePresetChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    VoicePresetChip(const QIcon& icon, const QString& label, bool selected, std::function<void()> onTap,
                    const QString& viewKey, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QIcon icon_;
    bool selected_;
    double look_;  // 0 unselected … 1 selected
    QVariantAnimation* animation_;
};

class VoiceEffectControls : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const VoiceEffect&, const QString& field)>;
    VoiceEffectControls(const VoiceEffect& effect, Change onChange, QWidget* parent = nullptr);

    // Shows a new effect in place; false when the rows must change (the slider or the explanation
    // comes or goes).
    bool setEffect(const VoiceEffect& effect);

    const std::vector<VoicePresetChip*>& chips() const { return chips_; }
    // Null while not shown.
    LabeledSlider* intensitySlider() const { return intensity_; }
    PanelHint* explanation() const { return hint_; }

private:
    VoiceEffect effect_;
    Change onChange_;
    std::vector<VoicePresetChip*> chips_;
    LabeledSlider* intensity_ = nullptr;
    PanelHint* hint_ = nullptr;
};

}  // namespace cutloom
