/*
 * Edits the volume points of an audio clip at the playhead. The slider sets the gain there, the
 * diamond adds or removes a point, and the clear button drops all points; each hands a changed
 * copy of the clip and a field name to the change callback. The free functions do the arithmetic
 * on offsets counted from the clip's start and return new lists without touching their input. The
 * owner passes the clip and the playhead back through setInputs(), which brings all the controls
 * up to date.
 */
#include "app/editor/panels/inspectors/volume_keyframes_editor.h"

#include "app/editor/panels/inspector_frame.h"
#include "app/core/shared_functions.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/preview/preview_audio.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A point within this many milliseconds of the playhead's offset is the one "at the playhead".
constexpr qint64 kNearMs = 40;

// Restores the order by time after a point was appended; points with equal times keep their order.
void sortByTime(std::vector<VolumePoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const VolumePoint& a, const VolumePoint& b) { return a.timeMs < b.timeMs; });
}

QToolButton* iconButton(const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(22, 26);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// For a clip starting at 1000 with a length of 5000, a playhead at 7000 gives 5000 and one at 500
// gives 0. The inner max() keeps the upper limit from falling below the lower one, which
// std::clamp does not allow.
qint64 volumePointOffset(const AudioClip& clip, qint64 playheadMs) {
    return std::clamp<qint64>(playheadMs - clip.startMs, 0, std::max<qint64>(0, clip.durationMs));
}

// The start belongs to the clip, the end does not: with start 1000 and length 5000, 5999 is inside
// and 6000 is not. At a cut, the playhead is thus inside the following clip only.
bool playheadInsideClip(const AudioClip& clip, qint64 playheadMs) {
    return playheadMs >= clip.startMs && playheadMs < clip.startMs + clip.durationMs;
}

// The distance has to be less than the limit: a point at 1000 is found from 1039 but not from
// 1040. When several points qualify, the first in the list is taken.
std::optional<size_t> volumePointAt(const std::vector<VolumePoint>& points, qint64 offsetMs) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::llabs(points[i].timeMs - offsetMs) < kNearMs) return i;
    }
    return std::nullopt;
}

// Changes only the gain of a point near the offset and keeps its time. With a point at 1000,
// offset 1020 and gain 0.5 give that point the gain 0.5; offset 1040 adds a second point.
std::vector<VolumePoint> volumePointsMoved(const std::vector<VolumePoint>& points, qint64 offsetMs, double gain) {
    std::vector<VolumePoint> next = points;
    if (const std::optional<size_t> at = volumePointAt(next, offsetMs)) {
        next[*at].gain = gain;
    } else {
        next.push_back(VolumePoint{offsetMs, gain});
        sortByTime(next);
    }
    return next;
}

// Removes the point near the offset or, when there is none, adds one. It uses the same search as
// volumePointsMoved(), so both agree on which point the playhead is on.
std::vector<VolumePoint> volumePointsToggled(const AudioClip& clip, qint64 offsetMs) {
    std::vector<VolumePoint> next = clip.volumeKeyframes;
    if (const std::optional<size_t> at = volumePointAt(next, offsetMs)) {
        next.erase(next.begin() + qsizetype(*at));
    } else {
        // The new point takes the envelope's gain where it lands, so the sound does not change.
        next.push_back(VolumePoint{offsetMs, volumeEnvelopeAt(clip, offsetMs)});
        sortByTime(next);
    }
    return next;
}

// 1500 becomes "1.5 s".
QString fadeSecondsText(double ms) { return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s"); }

VolumeKeyframesEditor::VolumeKeyframesEditor(const AudioClip& clip, qint64 playheadMs, Change onChange, QWidget* parent)
    : QWidget(parent), clip_(clip), playheadMs_(playheadMs), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("volumeKeyframesEditor"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QPointer<VolumeKeyframesEditor> self(this);

    auto* control = new QWidget(this);
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The gain runs from 0 to 2, shown as 0% to 200%. The starting value does not matter, since
    // refresh() sets the real one at the end of the constructor.
    slider_ = new InspectorSlider(1, 0, 2, [self](double v) {
        if (!self || !self->onChange_) return;
        const qint64 o = volumePointOffset(self->clip_, self->playheadMs_);
        const AudioClip next = self->clip_.copyWith({.volumeKeyframes = volumePointsMoved(self->clip_.volumeKeyframes, o, v)});
        // Kept at once, so that the next movement of the same drag moves the point just made.
        self->clip_ = next;
        // Comes last: the receiver may call setInputs() or replace this editor, so nothing here
        // may use the editor afterwards.
        self->onChange_(next, QStringLiteral("vk"));
    }, std::nullopt, control);
    slider_->setObjectName(QStringLiteral("volumePointGain"));
    value_ = new QLabel(control);
    value_->setObjectName(QStringLiteral("volumePointValue"));
    value_->setTextFormat(Qt::PlainText);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setFixedWidth(LabeledSlider::kValueWidth);
    line->addWidget(slider_, 1);
    line->addWidget(value_);
    // Keeps the percentage in step with the drag without waiting for the owner to pass the clip
    // back.
    connect(slider_, &InspectorSlider::moved, this, [this](double v) {
        value_->setText(QString::number(roundHalfAway(v * 100)) + QStringLiteral("%"));
    });

    auto* trailing = new QWidget(this);
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    diamond_ = iconButton(QStringLiteral("volumePointToggle"), trailing);
    clear_ = iconButton(QStringLiteral("volumePointsClear"), trailing);
    buttons->addWidget(diamond_);
    buttons->addWidget(clear_);
    connect(diamond_, &QToolButton::clicked, this, [self] {
        // Outside the clip the offset is clamped to an edge, so without this check a click would
        // change a point there.
        if (!self || !self->onChange_ || !playheadInsideClip(self->clip_, self->playheadMs_)) return;
        const qint64 o = volumePointOffset(self->clip_, self->playheadMs_);
        // Unlike the slider, this does not store the new clip; it comes back through setInputs().
        self->onChange_(self->clip_.copyWith({.volumeKeyframes = volumePointsToggled(self->clip_, o)}), QStringLiteral("vk-toggle"));
    });
    connect(clear_, &QToolButton::clicked, this, [self] {
        if (!self || !self->onChange_) return;
        // Needs no playhead check, because it removes the points wherever they are.
        self->onChange_(self->clip_.copyWith({.volumeKeyframes = std::vector<VolumePoint>{}}), QStringLiteral("vk-clear"));
    });
    row_ = new LabeledControlRow(l10n->volumeKeyframes2(), control, trailing, this);
    column->addWidget(row_);
    hint_ = new PanelHint(QString(), this);
    hint_->setObjectName(QStringLiteral("volumePointsHint"));
    column->addWidget(hint_);
    refresh();
}

void VolumeKeyframesEditor::setInputs(const AudioClip& clip, qint64 playheadMs) {
    clip_ = clip;
    playheadMs_ = playheadMs;
    refresh();
}

// Derives everything shown from the stored clip and playhead. Outside the clip, slider and label
// show the gain at the nearer edge, while the slider and the diamond are disabled.
void VolumeKeyframesEditor::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const qint64 o = volumePointOffset(clip_, playheadMs_);
    const bool inside = playheadInsideClip(clip_, playheadMs_);
    const double gain = volumeEnvelopeAt(clip_, o);
    slider_->setValue(gain);
    slider_->setEnabled(inside);
    value_->setText(QString::number(roundHalfAway(gain * 100)) + QStringLiteral("%"));
    // The filled diamond means that a click removes a point, the empty one that it adds one; icon
    // and tooltip have to follow the same search as the click.
    const bool onPoint = volumePointAt(clip_.volumeKeyframes, o).has_value();
    diamond_->setIcon(inspectorGlyph(onPoint ? QStringLiteral("diamond_filled") : QStringLiteral("diamond"),
                                     onPoint ? theme::accent : QColor(Qt::white)));
    diamond_->setToolTip(onPoint ? l10n->removeVolumeKeyframe() : l10n->addVolumeKeyframe());
    diamond_->setAccessibleName(diamond_->toolTip());
    diamond_->setEnabled(inside);
    clear_->setIcon(shellIcon(QStringLiteral("clear_all"), Qt::white));
    clear_->setToolTip(l10n->removeAllVolumeKeyframes());
    clear_->setAccessibleName(clear_->toolTip());
    // Shown only when there are points to remove.
    clear_->setVisible(!clip_.volumeKeyframes.empty());
    hint_->label()->setText(clip_.volumeKeyframes.empty() ? l10n->dragSetVolumeKeyframe()
                                                          : l10n->volumeKeyframes(qint64(clip_.volumeKeyframes.size())));
}

void VolumeKeyframesEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // refresh() looks its texts up anew, so tooltips, accessible names and the hint change to the
    // new language.
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace cutloom
