/*
 * Builds the voice effect choice from self-painted chips, an optional intensity slider and an
 * optional explanation. A tap or a slider movement only passes a new effect to the change
 * callback; the chips and the stored effect stay as they are until the owner hands the effect back
 * through setEffect(). That call updates the widgets in place, or refuses when other rows are
 * needed, and then the owner has to build new controls. Which rows exist is decided once, in the
 * constructor, from the preset.
 */
#include "app/editor/panels/inspectors/voice_effect_controls.h"

#include "app/core/shared_functions.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace cutloom {

namespace {

// These measures are shared by heightForWidth() and paintEvent(); a change to one of them has to
// suit both, or the content no longer fits the chip.
constexpr int kIconSize = 20;
constexpr int kInsetX = 2;
constexpr int kInsetY = 8;
constexpr int kGap = 4;
constexpr double kRadius = 8;

// Blends each channel, alpha included, linearly: t = 0 gives a, t = 1 gives b. A channel going
// from 0.2 to 0.6 at t = 0.35 ends at 0.34.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The primary container of the dark theme: the accent darkened onto the panel.
QColor primaryContainer() { return mix(theme::surface, theme::accent, 0.35); }
QColor surfaceVariant() {
    // lighter(160) makes the colour 1.6 times as bright; the low alpha then lets the panel behind
    // show through.
    QColor c = theme::surfaceHigh.lighter(160);
    c.setAlphaF(0.35);
    return c;
}

// The label in at most two lines of `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString line;
    int i = 0;
    for (; i < words.size(); ++i) {
        const QString candidate = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // The first word is taken even when it is too wide, so the line is never left empty; the
        // check below then stops the loop without counting the word as placed.
        if (metrics.horizontalAdvance(candidate) <= width || line.isEmpty()) {
            line = candidate;
            if (metrics.horizontalAdvance(line) > width) break;
        } else {
            break;
        }
    }
    // All words were placed, so one line is enough.
    if (i >= words.size()) return {metrics.elidedText(line, Qt::ElideRight, width)};
    // The first word alone is too wide. Breaking after it would not help, so the whole text is
    // shortened on a single line.
    if (metrics.horizontalAdvance(line) > width) return {metrics.elidedText(text, Qt::ElideRight, width)};
    lines.append(line);
    // i is the first word that did not fit, so the second line starts exactly there.
    QStringList remaining = words.mid(i);
    lines.append(metrics.elidedText(remaining.join(QLatin1Char(' ')), Qt::ElideRight, width));
    return lines;
}

}  // namespace

QString voicePresetLabel(const AppLocalizations& l10n, VoicePreset preset) {
    switch (preset) {
    case VoicePreset::normal: return l10n.normalVoice();
    case VoicePreset::chipmunk: return l10n.chipmunk();
    case VoicePreset::deep: return l10n.deepVoice();
    case VoicePreset::robot: return l10n.robot();
    case VoicePreset::telephone: return l10n.telephone();
    case VoicePreset::radio: return l10n.radio();
    case VoicePreset::cave: return l10n.echoCave();
    case VoicePreset::megaphone: return l10n.megaphone();
    }
    // Reached only by a value outside the listed presets. Without a default case the compiler can
    // warn when a new preset has no label.
    return QString();
}

QString voicePresetIconName(VoicePreset preset) {
    switch (preset) {
    case VoicePreset::normal: return QStringLiteral("record_voice_over");
    case VoicePreset::chipmunk: return QStringLiteral("pets");
    case VoicePreset::deep: return QStringLiteral("equalizer");
    case VoicePreset::robot: return QStringLiteral("smart_toy");
    case VoicePreset::telephone: return QStringLiteral("phone_in_talk");
    case VoicePreset::radio: return QStringLiteral("radio");
    case VoicePreset::cave: return QStringLiteral("landscape");
    case VoicePreset::megaphone: return QStringLiteral("campaign");
    }
    return QString();
}

// The constructor and setEffect() both ask this function whether a slider belongs to a preset, so
// a new preset with an amount has to be added here.
bool voicePresetHasAmount(VoicePreset preset) {
    return preset == VoicePreset::chipmunk || preset == VoicePreset::deep || preset == VoicePreset::cave ||
           preset == VoicePreset::megaphone;
}

VoiceEffect voiceEffectWithAmount(const VoiceEffect& effect, double amount) { return VoiceEffect{effect.preset, amount}; }

// The look starts at its final value, so a newly built chip appears without an animation.
VoicePresetChip::VoicePresetChip(const QIcon& icon, const QString& label, bool selected, std::function<void()> onTap,
                                 const QString& viewKey, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), selected_(selected), look_(selected ? 1 : 0) {
    setObjectName(viewKey);
    setText(label);
    setToolTip(label);
    // A click must not toggle the chip by itself; the selection changes only through
    // setSelected().
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        look_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

void VoicePresetChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    animation_->stop();
    animation_->setStartValue(look_);
    animation_->setEndValue(selected ? 1.0 : 0.0);
    animation_->start();
    QAccessibleEvent event(this, QAccessible::StateChanged);
    QAccessible::updateAccessibility(&event);
}

QSize VoicePresetChip::sizeHint() const { return QSize(72, heightForWidth(72)); }

int VoicePresetChip::heightForWidth(int width) const {
    Q_UNUSED(width);
    // Room for two lines always: the chips of a row stand equally high, whatever their labels.
    const QFontMetrics metrics(font());
    // With a line spacing of 15 this is 16 + 20 + 4 + 30 = 70 pixels.
    return 2 * kInsetY + kIconSize + kGap + 2 * metrics.lineSpacing();
}

void VoicePresetChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so that the one pixel wide border falls on whole pixels and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(mix(surfaceVariant(), primaryContainer(), look_));
    QColor border = theme::accent;
    // The border fades in with the look and is fully transparent on an unselected chip.
    border.setAlphaF(look_);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::focusRing, 1.5));
        // Drawn inside the border, so focus and selection can be seen together.
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1, kRadius - 1);
    }
    const QFontMetrics metrics(font());
    // At least one pixel, since a very narrow chip would otherwise give a width of zero or less.
    const QStringList lines = twoLines(text(), metrics, std::max(1, width() - 2 * kInsetX));
    const int contentHeight = kIconSize + kGap + int(lines.size()) * metrics.lineSpacing();
    // Centres icon and text as one block. At a height of 70 and a line spacing of 15, two lines
    // need 54 and start at 8, the vertical inset; one line needs 39 and starts at 15.
    int y = (height() - contentHeight) / 2;
    // The icon and the text colour follow the selection at once, while the background and the
    // border follow the animated look.
    icon_.paint(&painter, QRect((width() - kIconSize) / 2, y, kIconSize, kIconSize), Qt::AlignCenter,
                selected_ ? QIcon::Active : QIcon::Normal, selected_ ? QIcon::On : QIcon::Off);
    y += kIconSize + kGap;
    painter.setPen(selected_ ? QColor(Qt::white) : theme::secondaryText);
    for (const QString& line : lines) {
        painter.drawText(QRect(kInsetX, y, width() - 2 * kInsetX, metrics.lineSpacing()), Qt::AlignCenter, line);
        y += metrics.lineSpacing();
    }
}

// Enter goes through click(), so it takes the same route as the mouse. Other keys, Space among
// them, are left to the base class.
void VoicePresetChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

VoiceEffectControls::VoiceEffectControls(const VoiceEffect& effect, Change onChange, QWidget* parent)
    : QWidget(parent), effect_(effect), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("voiceEffectControls"));
    const auto l10n = AppLocalizations::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The callbacks check this pointer because the controls may be gone by the time one of them is
    // called.
    QPointer<VoiceEffectControls> self(this);
    QList<QWidget*> cells;
    for (VoicePreset preset : enumValues<VoicePreset>()) {
        // Selected and unselected icons: the chip draws the one of its state.
        QIcon icon;
        // The mode and state pairs given here have to match those paintEvent() asks for, or the
        // chip would show the wrong icon.
        icon.addPixmap(shellIcon(voicePresetIconName(preset), theme::secondaryText).pixmap(48), QIcon::Normal, QIcon::Off);
        icon.addPixmap(shellIcon(voicePresetIconName(preset), theme::accent).pixmap(48), QIcon::Active, QIcon::On);
        auto* chip = new VoicePresetChip(
            icon, voicePresetLabel(*l10n, preset), preset == effect.preset,
            [self, preset] {
                // Keeps the current amount when the preset changes, so the intensity carries over
                // from one preset to the next.
                if (self && self->onChange_) self->onChange_(VoiceEffect{preset, self->effect_.amount}, QStringLiteral("preset"));
            },
            QStringLiteral("voice-") + QString::fromLatin1(EnumTraits<VoicePreset>::names[enumIndex(preset)].data(),
                                                            qsizetype(EnumTraits<VoicePreset>::names[enumIndex(preset)].size())),
            this);
        // Chips are stored in the order of enumValues(), on which setEffect() relies when it
        // matches them by index.
        chips_.push_back(chip);
        cells.append(chip);
    }
    layout->addWidget(new PresetGrid(cells, 4, 6, this));
    if (voicePresetHasAmount(effect.preset)) {
        layout->addSpacing(6);
        intensity_ = new LabeledSlider(
            l10n->intensityLabel(), effect.amount, 0, 1,
            [self](double v) {
                // Combines the new amount with the stored preset. The slider shows 0 to 1 as a
                // percentage, so 0.256 reads 26%.
                if (self && self->onChange_) self->onChange_(voiceEffectWithAmount(self->effect_, v), QStringLiteral("intensity"));
            },
            [](double v) { return QString::number(roundHalfAway(v * 100)) + QStringLiteral("%"); }, std::nullopt, this);
        intensity_->setObjectName(QStringLiteral("voiceIntensity"));
        layout->addWidget(intensity_);
    }
    if (effect.preset != VoicePreset::normal) {
        layout->addSpacing(4);
        hint_ = new PanelHint(l10n->voiceEffectHint(), this);
        hint_->setObjectName(QStringLiteral("voiceExplanation"));
        layout->addWidget(hint_);
    }
}

// Both row checks come before any change, so after false the controls still show the old effect.
// Chipmunk to deep works in place, as does robot to radio; chipmunk to robot would lose the
// slider, and normal to robot would gain the explanation, so both give false.
bool VoiceEffectControls::setEffect(const VoiceEffect& effect) {
    if ((intensity_ != nullptr) != voicePresetHasAmount(effect.preset)) return false;
    if ((hint_ != nullptr) != (effect.preset != VoicePreset::normal)) return false;
    effect_ = effect;
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(enumValues<VoicePreset>()[i] == effect.preset);
    if (intensity_) intensity_->setValue(effect.amount);
    return true;
}

}  // namespace cutloom
