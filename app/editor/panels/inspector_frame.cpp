// Time range fields, the value slider and the keyframe navigator of the inspectors.

#include "app/editor/panels/inspector_frame.h"

#include "app/core/timecode.h"
#include "app/editor/panels/decimal_field.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cutloom {

// ---------------------------------------------------------------- glyphs

QIcon inspectorGlyph(const QString& name, const QColor& colour) {
    // The shapes are laid out in a 48 by 48 space and scaled down by whoever shows the icon. A
    // name that matches no case leaves the pixmap transparent, so the icon is blank rather than
    // null.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto diamond = [&](bool filled) {
        QPainterPath path;
        path.moveTo(24, 8);
        path.lineTo(40, 24);
        path.lineTo(24, 40);
        path.lineTo(8, 24);
        path.closeSubpath();
        if (filled) p.setBrush(colour);
        p.drawPath(path);
    };
    // A bar along one edge and a box standing against it (or centred on a middle line).
    const auto align = [&](bool vertical, int where) {
        p.setBrush(Qt::NoBrush);
        // where picks the near edge (0), the middle (1) or the far edge (2); vertical swaps the
        // axes, so the same numbers serve left, centre and right as well as top, middle and
        // bottom.
        const double edge = where == 0 ? 8 : where == 1 ? 24 : 40;
        if (!vertical) {
            p.drawLine(QPointF(edge, 6), QPointF(edge, 42));
            // At both edges the 18-wide box keeps 5 units from the bar: with the bar at 8 it
            // starts at 13, and with the bar at 40 it ends at 35. In the middle case the bar runs
            // behind the box.
            const double left = where == 0 ? 13 : where == 1 ? 14 : 17;
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(left, 15, 18, 18), 2, 2);
        } else {
            p.drawLine(QPointF(6, edge), QPointF(42, edge));
            const double top = where == 0 ? 13 : where == 1 ? 14 : 17;
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(15, top, 18, 18), 2, 2);
        }
    };
    if (name == QLatin1String("diamond")) {
        diamond(false);
    } else if (name == QLatin1String("diamond_filled")) {
        diamond(true);
    } else if (name == QLatin1String("align_left")) {
        align(false, 0);
    } else if (name == QLatin1String("align_hcenter")) {
        align(false, 1);
    } else if (name == QLatin1String("align_right")) {
        align(false, 2);
    } else if (name == QLatin1String("align_top")) {
        align(true, 0);
    } else if (name == QLatin1String("align_vcenter")) {
        align(true, 1);
    } else if (name == QLatin1String("align_bottom")) {
        align(true, 2);
    }
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pix);
}

namespace {

QToolButton* smallIconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(20, 26);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- time range

std::optional<std::pair<qint64, qint64>> submittedTimeRange(bool startField, const QString& text, qint64 startMs,
                                                            qint64 endMs) {
    // Text that does not parse as a timecode changes nothing. Otherwise the typed time replaces
    // one end, and the result is accepted only if the start stays strictly before the end: in 2000
    // to 5000, a start of 4999 gives (4999, 5000), while a start of 5000 or an end of 2000 gives
    // none.
    const std::optional<qint64> typed = tryParseTimecode(text);
    if (!typed) return std::nullopt;
    if (startField) {
        if (*typed >= endMs) return std::nullopt;
        return std::make_pair(*typed, endMs);
    }
    if (*typed <= startMs) return std::nullopt;
    return std::make_pair(startMs, *typed);
}

TimeRangeFields::TimeRangeFields(qint64 startMs, qint64 endMs, Change onChange, QWidget* parent)
    : QWidget(parent), startMs_(startMs), endMs_(endMs), onChange_(std::move(onChange)) {
    row_ = new QWidget(this);
    auto* fields = new QHBoxLayout(row_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(4);
    const auto makeField = [&](qint64 value, const QString& name) {
        auto* field = new QLineEdit(formatTimeLabel(value), row_);
        field->setObjectName(name);
        field->setAlignment(Qt::AlignCenter);
        field->setMinimumWidth(60);
        return field;
    };
    start_ = makeField(startMs_, QStringLiteral("rangeStart"));
    end_ = makeField(endMs_, QStringLiteral("rangeEnd"));
    arrow_ = plainLabel(row_);
    fields->addWidget(start_, 1);
    fields->addWidget(arrow_);
    fields->addWidget(end_, 1);
    // Only Enter submits: typing, or leaving the field, changes nothing.
    connect(start_, &QLineEdit::returnPressed, this, [this] { submit(true); });
    connect(end_, &QLineEdit::returnPressed, this, [this] { submit(false); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row starts with an empty label, which retranslate fills in. It looks the row up among
    // the children, so it has to run after this line.
    layout->addWidget(new LabeledControlRow(QString(), row_, nullptr, this));
    retranslate();
}

void TimeRangeFields::setRange(qint64 startMs, qint64 endMs) {
    // Only a field whose value changed is rewritten, so text being typed into the other one
    // survives an update. Text that was refused also stays as typed while its value remains the
    // same.
    if (startMs != startMs_) {
        startMs_ = startMs;
        start_->setText(formatTimeLabel(startMs_));
    }
    if (endMs != endMs_) {
        endMs_ = endMs;
        end_->setText(formatTimeLabel(endMs_));
    }
}

void TimeRangeFields::submit(bool startField) {
    // The typed end is checked against the stored other end, not against the text in the other
    // field. The stored times do not change here; an accepted range takes effect once the host
    // passes it to setRange.
    const std::optional<std::pair<qint64, qint64>> range =
        submittedTimeRange(startField, (startField ? start_ : end_)->text(), startMs_, endMs_);
    if (range && onChange_) onChange_(range->first, range->second);
}

void TimeRangeFields::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A direction change matters too, because the arrow between the fields is mirrored for
    // right-to-left rows.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
}

void TimeRangeFields::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    if (auto* row = findChild<LabeledControlRow*>()) row->label()->setFullText(l10n->time());
    // From the start to the end: to the left when the row reads from the right.
    QPixmap arrow = shellIcon(QStringLiteral("arrow_forward"), theme::secondaryText).pixmap(14, 14);
    if (layoutDirection() == Qt::RightToLeft) arrow = arrow.transformed(QTransform().scale(-1, 1));
    arrow_->setPixmap(arrow);
    start_->setToolTip(l10n->start());
    end_->setToolTip(l10n->end());
    start_->setAccessibleName(l10n->start());
    end_->setAccessibleName(l10n->end());
}

// ---------------------------------------------------------------- value slider

ValueSlider::ValueSlider(double value, double minimum, double maximum, std::function<void(double)> onChange,
                         const QString& suffix, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), onChange_(std::move(onChange)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The slider and the number field report through the same callback, and neither updates the
    // other here. They agree again when the host answers with setValue.
    slider_ = new InspectorSlider(value, minimum, maximum, [this](double v) {
        if (onChange_) onChange_(v);
    }, std::nullopt, this);
    field_ = new DecimalField(value, [this](double typed) {
        // The typed number may lie outside the range, so it is clamped before it is reported: with
        // limits of 0 and 100, typing 150 reports 100. The limits must be in order, since
        // std::clamp is undefined when the lower one is greater.
        if (onChange_) onChange_(std::clamp(typed, minimum_, maximum_));
    }, QString(), suffix, this);
    // Narrow: the row also carries the label column and the keyframe buttons.
    field_->lineEdit()->setFixedWidth(kNumberBoxWidth);
    layout->addWidget(slider_, 1);
    layout->addWidget(field_);
}

void ValueSlider::setValue(double value) {
    slider_->setValue(value);
    field_->setValue(value);
}

// ---------------------------------------------------------------- keyframe navigator

KeyframeNavigation keyframeNavigation(const std::vector<Keyframe>& keyframes, qint64 clipStartMs, qint64 clipEndMs,
                                      qint64 playheadMs) {
    KeyframeNavigation n;
    n.hasKeyframes = !keyframes.empty();
    // Both ends count as inside, so a keyframe can still be toggled with the playhead exactly on
    // the clip's end.
    n.insideClip = clipStartMs <= playheadMs && playheadMs <= clipEndMs;
    for (const Keyframe& k : keyframes) {
        // Keyframe times are relative to the clip's start, while the playhead and the returned
        // times are on the timeline.
        const qint64 at = clipStartMs + k.timeMs;
        // Within 40 ms on either side the playhead counts as being on the keyframe. With the clip
        // at 1000, keyframes at 0, 500 and 1200 and the playhead at 1520, the times are 1000, 1500
        // and 2200: 1500 is hit, the previous is 1000 and the next is 2200.
        if (std::llabs(at - playheadMs) <= 40) n.onKeyframe = true;
        // The keyframe the playhead is on is left out of both directions, so a step goes to a
        // neighbour instead of the same spot. Keeping the latest earlier time and the earliest
        // later one means the list need not be sorted.
        if (at < playheadMs - 40 && (!n.previousMs || at > *n.previousMs)) n.previousMs = at;
        if (at > playheadMs + 40 && (!n.nextMs || at < *n.nextMs)) n.nextMs = at;
    }
    return n;
}

KeyframeNavigator::KeyframeNavigator(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipEndMs,
                                     qint64 playheadMs, std::function<void()> toggle, Seek seek, QWidget* parent)
    : QWidget(parent),
      keyframes_(std::move(keyframes)),
      clipStartMs_(clipStartMs),
      clipEndMs_(clipEndMs),
      playheadMs_(playheadMs),
      toggle_(std::move(toggle)),
      seek_(std::move(seek)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    previous_ = smallIconButton(this);
    keyframe_ = smallIconButton(this);
    next_ = smallIconButton(this);
    previous_->setObjectName(QStringLiteral("previousKeyframe"));
    keyframe_->setObjectName(QStringLiteral("toggleKeyframe"));
    next_->setObjectName(QStringLiteral("nextKeyframe"));
    // The arrows keep their room while hidden, so the diamond stays put when a first keyframe comes.
    for (QToolButton* arrow : {previous_, next_}) {
        QSizePolicy policy = arrow->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        arrow->setSizePolicy(policy);
    }
    layout->addWidget(previous_);
    layout->addWidget(keyframe_);
    layout->addWidget(next_);
    // The target is read at the click from the navigation worked out by the last refresh, so these
    // connections hold for any later keyframes or playhead position.
    connect(previous_, &QToolButton::clicked, this, [this] {
        if (seek_ && navigation_.previousMs) seek_(*navigation_.previousMs);
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (seek_ && navigation_.nextMs) seek_(*navigation_.nextMs);
    });
    connect(keyframe_, &QToolButton::clicked, this, [this] {
        // Adding or removing a keyframe is left to the host; nothing changes here until it passes
        // the new list to setInputs.
        if (toggle_ && navigation_.insideClip) toggle_();
    });
    // Comes last because refresh sets icons, tooltips and states on all three buttons.
    refresh();
}

void KeyframeNavigator::setInputs(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipEndMs,
                                  qint64 playheadMs) {
    keyframes_ = std::move(keyframes);
    clipStartMs_ = clipStartMs;
    clipEndMs_ = clipEndMs;
    playheadMs_ = playheadMs;
    // A change of the playhead alone can alter the diamond and both targets, so everything is
    // worked out again.
    refresh();
}

void KeyframeNavigator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

void KeyframeNavigator::refresh() {
    // Worked out first: the button states below and the click handlers both read it.
    navigation_ = keyframeNavigation(keyframes_, clipStartMs_, clipEndMs_, playheadMs_);
    const auto l10n = AppLocalizations::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The earlier keyframe lies to the left on the timeline whatever the reading direction, but
    // the button's arrow points the way the row reads.
    const QIcon forward = shellIcon(QStringLiteral("chevron_right"));
    // The backward arrow is the forward one mirrored, so the two match exactly.
    const QIcon back(forward.pixmap(48, 48).transformed(QTransform().scale(-1, 1)));
    previous_->setIcon(rtl ? forward : back);
    next_->setIcon(rtl ? back : forward);
    // Without keyframes both arrows disappear. Once there is one they are both shown, and an arrow
    // with nothing on its side, or with no seek callback, is only disabled.
    previous_->setVisible(navigation_.hasKeyframes);
    next_->setVisible(navigation_.hasKeyframes);
    previous_->setEnabled(navigation_.previousMs.has_value() && static_cast<bool>(seek_));
    next_->setEnabled(navigation_.nextMs.has_value() && static_cast<bool>(seek_));
    previous_->setToolTip(l10n->previousKeyframe());
    next_->setToolTip(l10n->nextKeyframe());
    // Fill, colour and tooltip follow the same flag: a filled accent diamond offers to remove the
    // keyframe under the playhead, a white outline to add one there.
    keyframe_->setIcon(inspectorGlyph(navigation_.onKeyframe ? QStringLiteral("diamond_filled") : QStringLiteral("diamond"),
                                      navigation_.onKeyframe ? theme::accent : QColor(Qt::white)));
    keyframe_->setToolTip(navigation_.onKeyframe ? l10n->removeKeyframe() : l10n->addKeyframePlayhead());
    // Outside the clip the diamond cannot be clicked, the same condition its click handler checks.
    keyframe_->setEnabled(navigation_.insideClip);
}

}  // namespace cutloom
