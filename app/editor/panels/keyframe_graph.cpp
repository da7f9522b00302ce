/*
 * Plots a clip's keyframes over time and lets the user retime them and reshape the easing between
 * them. Gestures on the graph, the chips and the bezier editor feed pure functions that return a
 * new list and leave the old one alone. KeyframeGraph::report stores such a list, brings the
 * widgets up to date through refresh and only then calls the host. Selecting a segment or seeking
 * changes no keyframe, so both bypass report. GraphArea keeps just the state of the gesture and
 * the picture it last painted; it reads the keyframes, the axis and the current segment from its
 * owner whenever it needs them.
 */
#include "app/editor/panels/keyframe_graph.h"

#include "app/core/checked_number.h"
#include "app/editor/preview/keyframe_graph_painters.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// The order of the chips on screen. chips_ is filled in this order, and refresh, retranslate and
// presetChip pair the two by index, so an entry added here gets its chip without further changes.
constexpr EasePreset kPresets[] = {EasePreset::linear, EasePreset::easeIn, EasePreset::easeOut,
                                   EasePreset::easeInOut, EasePreset::custom};

// Pointer travel (px) after which a press on the graph is a drag rather than a tap.
constexpr int kDragSlop = 3;

QString presetLabel(const AppLocalizations& l10n, EasePreset preset) {
    switch (preset) {
    case EasePreset::linear:
        return l10n.linear();
    case EasePreset::easeIn:
        return l10n.easeIn();
    case EasePreset::easeOut:
        return l10n.easeOut();
    case EasePreset::easeInOut:
        return l10n.easeInOut();
    case EasePreset::custom:
        return l10n.custom();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new preset lacks its label.
    return {};
}

// The numbers are indexes into keyframeChannels(), so the cases must follow the order of that
// table. Only the word before the axis letter is translated.
QString channelLabel(const AppLocalizations& l10n, int channel) {
    switch (channel) {
    case 0:
        return l10n.positionLabel() + QStringLiteral(" X");
    case 1:
        return l10n.positionLabel() + QStringLiteral(" Y");
    case 2:
        return l10n.scaleLabel();
    case 3:
        return l10n.opacityLabel();
    case 4:
        return l10n.rotateLabel();
    default:
        return {};
    }
}

} // namespace

// --- The rules ----------------------------------------------------------------------------------

int currentKeyframeSegment(const std::vector<Keyframe>& keyframes, std::optional<int> selected,
                           qint64 playheadMs, qint64 clipStartMs) {
    // The index of the last segment: two less than the keyframe count, as n keyframes bound n - 1
    // segments. Held at 0 for shorter lists, because std::clamp needs a range that is not
    // reversed.
    const int last = std::max(int(keyframes.size()) - 2, 0);
    if (selected)
        return std::clamp(*selected, 0, last);
    const qint64 local = playheadMs - clipStartMs;
    // The comparison is strict, so a playhead exactly on a keyframe belongs to the segment
    // starting there. With keyframes at 0, 1000 and 2000, a clip start of 5000 and a playhead at
    // 6000, local is 1000: segment 0 is passed over and segment 1 returned. A playhead before the
    // first keyframe gives segment 0.
    for (int j = 0; j <= last && j + 1 < int(keyframes.size()); ++j) {
        if (local < keyframes[size_t(j) + 1].timeMs)
            return j;
    }
    return last;
}

std::vector<int> plottedKeyframeChannels(const std::vector<Keyframe>& keyframes) {
    std::vector<int> plotted;
    if (keyframes.empty())
        return plotted;
    const int channels = int(keyframeChannels().size());
    for (int channel = 0; channel < channels; ++channel) {
        // Each value is compared with the first keyframe's, not with its neighbour's, so a slow
        // drift over many keyframes still counts once it adds up to more than the tolerance. A
        // single keyframe plots nothing.
        const double first = keyframeChannelValue(keyframes.front(), channel);
        const bool varies = std::any_of(keyframes.begin(), keyframes.end(), [&](const Keyframe& key) {
            return std::abs(keyframeChannelValue(key, channel) - first) > 1e-6;
        });
        if (varies)
            plotted.push_back(channel);
    }
    return plotted;
}

KeyframeTimeAxis KeyframeTimeAxis::of(const std::vector<Keyframe>& keyframes, qint64 clipLengthMs) {
    const double first = keyframes.empty() ? 0.0 : double(keyframes.front().timeMs);
    const double last = keyframes.empty() ? 0.0 : double(keyframes.back().timeMs);
    const double lo = std::min(first, 0.0);
    // The lo + 1 term keeps the range from being empty, since toX divides by it: with no keyframes
    // and a clip length of 0 the axis runs from 0 to 1. A keyframe before the clip start or past
    // its end widens the axis, so it stays on the graph.
    const double hi = std::max({double(clipLengthMs), last, lo + 1});
    return {lo, hi};
}

double KeyframeTimeAxis::toX(double timeMs, double width) const {
    return (timeMs - lo) / (hi - lo) * width;
}

qint64 KeyframeTimeAxis::toTime(double x, double width) const {
    // Keyframe times from a document reach the ends of qint64, and a drag goes past the graph's
    // edges: a time beyond the range is held at its end.
    if (!(width > 0))
        return saturatingInteger(lo, Rounding::nearest);
    // The inverse of toX. On an axis of 0 to 4000 drawn 400 px wide, x = 100 gives 1000. An x
    // outside the widget gives a time outside the axis (500 gives 5000); draggedKeyframes clamps
    // it afterwards.
    return saturatingInteger(lo + x / width * (hi - lo), Rounding::nearest);
}

Easing choosePreset(const Easing& current, EasePreset chosen) {
    // Switching from an eased preset to custom starts from the curve on screen, so the shape does
    // not jump. When both control points lie on the diagonal the curve is a straight line, which
    // offers nothing worth keeping, and the default custom curve is used as it is for linear.
    if (chosen == EasePreset::custom && current.preset != EasePreset::custom &&
        current.preset != EasePreset::linear && (current.x1 != current.y1 || current.x2 != current.y2)) {
        return Easing::custom(current.x1, current.y1, current.x2, current.y2);
    }
    return Easing::forPreset(chosen);
}

std::vector<Keyframe> withSegmentEasing(std::vector<Keyframe> keyframes, int segment, const Easing& easing) {
    if (segment >= 0 && segment < int(keyframes.size()))
        keyframes[size_t(segment)].easing = easing;
    return keyframes;
}

std::vector<Keyframe> applyEasingToAll(std::vector<Keyframe> keyframes, const Easing& easing) {
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < keyframes.size(); ++i)
        keyframes[i].easing = easing;
    return keyframes;
}

std::optional<KeyframeDragBounds> keyframeDragBounds(const std::vector<Keyframe>& keyframes, int index,
                                                     qint64 clipLengthMs) {
    const int count = int(keyframes.size());
    if (index < 0 || index >= count)
        return std::nullopt;
    // The gap of 1 ms to each neighbour keeps the times strictly rising, so a drag never reorders
    // the list and the dragged index stays right from one move to the next. Only the first and the
    // last keyframe are bounded by the clip itself; a lone keyframe is both and may go anywhere
    // from 0 to the clip length.
    const qint64 lower = index == 0 ? 0 : keyframes[size_t(index) - 1].timeMs + 1;
    const qint64 upper = index == count - 1 ? clipLengthMs : keyframes[size_t(index) + 1].timeMs - 1;
    // Neighbours at 1000 and 1002 leave exactly 1001; at 1000 and 1001 the bounds would be 1001
    // and 1000, so there is no room. The caller hands both to std::clamp, which is undefined for a
    // reversed range.
    if (upper < lower)
        return std::nullopt;
    return KeyframeDragBounds{lower, upper};
}

std::optional<std::vector<Keyframe>> draggedKeyframes(const std::vector<Keyframe>& keyframes, int index,
                                                      qint64 pointerTimeMs, qint64 clipLengthMs) {
    const std::optional<KeyframeDragBounds> bounds = keyframeDragBounds(keyframes, index, clipLengthMs);
    if (!bounds)
        return std::nullopt;
    const qint64 time = std::clamp(pointerTimeMs, bounds->lower, bounds->upper);
    // No list is returned for an unchanged time, so pointer moves within the same millisecond or
    // beyond a bound already reached cause no report.
    if (time == keyframes[size_t(index)].timeMs)
        return std::nullopt;
    std::vector<Keyframe> moved = keyframes;
    moved[size_t(index)].timeMs = time;
    return moved;
}

std::optional<int> grabbedKeyframe(const std::vector<Keyframe>& keyframes, const KeyframeTimeAxis& axis,
                                   double width, double x) {
    std::optional<int> best;
    double bestDistance = 0;
    for (int i = 0; i < int(keyframes.size()); ++i) {
        const double distance = std::abs(axis.toX(double(keyframes[size_t(i)].timeMs), width) - x);
        if (distance >= KeyframeGraph::kGrabDistance)
            continue;
        // Strictly less, so of two keyframes equally far from x the earlier one stays chosen.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<int> segmentAtTime(const std::vector<Keyframe>& keyframes, qint64 timeMs) {
    for (int j = 0; j + 1 < int(keyframes.size()); ++j) {
        // Both ends count, so a time exactly on an inner keyframe goes to the segment ending
        // there: with keyframes at 0, 1000 and 2000, the time 1000 gives segment 0.
        // currentKeyframeSegment decides the same case the other way for the playhead.
        if (keyframes[size_t(j)].timeMs <= timeMs && timeMs <= keyframes[size_t(j) + 1].timeMs)
            return j;
    }
    return std::nullopt;
}

// --- BezierEaseEditor ---------------------------------------------------------------------------

BezierEaseEditor::BezierEaseEditor(const Easing& easing, std::function<void(Easing)> onChanged,
                                   QWidget* parent)
    : QWidget(parent), easing_(easing), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("kf-bezier"));
    setFixedSize(int(kEasingGraphSide), int(kEasingGraphSide));
    setCursor(Qt::CrossCursor);
}

void BezierEaseEditor::setEasing(const Easing& easing) {
    // Also ends the round trip of a drag: the editor has already stored the easing it reports, so
    // when the graph's refresh hands the same one back nothing happens here.
    if (easing == easing_)
        return;
    easing_ = easing;
    update();
}

QSize BezierEaseEditor::sizeHint() const {
    return {int(kEasingGraphSide), int(kEasingGraphSide)};
}

void BezierEaseEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BezierEasePainter{easing_, {}}.paint(painter);
}

void BezierEaseEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    const QPointF first = easingGraphPoint(easing_.x1, easing_.y1) - at;
    const QPointF second = easingGraphPoint(easing_.x2, easing_.y2) - at;
    const double toFirst = std::hypot(first.x(), first.y());
    const double toSecond = std::hypot(second.x(), second.y());
    // A press only picks the handle nearer to the pointer, the first one on a tie, however far
    // away it is. The point itself moves with the first move event.
    active_ = toSecond < toFirst ? Handle::second : Handle::first;
    event->accept();
}

void BezierEaseEditor::mouseMoveEvent(QMouseEvent* event) {
    if (active_ == Handle::none)
        return QWidget::mouseMoveEvent(event);
    const double x = event->position().x() / kEasingGraphSide;
    // The height spans 1.5 units, from 1.25 at the top to -0.25 at the bottom, so a curve can
    // overshoot 0 and 1 by a quarter. On the 96 px graph a pointer at 48 gives 1.25 - 0.75 = 0.5.
    const double y = 1.25 - event->position().y() / kEasingGraphSide * 1.5;
    const Easing next = active_ == Handle::first ? Easing::custom(x, y, easing_.x2, easing_.y2)
                                                 : Easing::custom(easing_.x1, easing_.y1, x, y);
    event->accept();
    // Compares the finished easing rather than the pointer, so a move that leaves the control
    // point where it was, for example held at a limit, neither repaints nor reports.
    if (next == easing_)
        return;
    easing_ = next;
    update();
    if (onChanged_) {
        const auto report = onChanged_; // the host may rebuild the editor from inside the call
        report(next);
    }
}

void BezierEaseEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    active_ = Handle::none;
    event->accept();
}

// --- The graph area -----------------------------------------------------------------------------

class KeyframeGraph::GraphArea : public QWidget {
public:
    GraphArea(KeyframeGraph* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setObjectName(QStringLiteral("kf-graph"));
        setFixedHeight(kGraphHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
    }

    // Builds a self-contained picture of the current state. The keyframes are copied and toX
    // captures the axis and width by value, so a stored picture keeps describing what was painted
    // after the owner's values change. The playhead is converted from timeline time to clip time,
    // the base of the keyframe times.
    KeyframeGraphPainter painter() const {
        KeyframeGraphPainter p;
        p.keyframes = owner_->keyframes_;
        p.channels = plottedKeyframeChannels(owner_->keyframes_);
        p.segment = owner_->currentSegment();
        const KeyframeTimeAxis axis = owner_->axis();
        const double w = width();
        p.toX = [axis, w](qint64 t) { return axis.toX(double(t), w); };
        p.playheadMs = owner_->playheadMs_ - owner_->clipStartMs_;
        return p;
    }

    // Compares with the picture last painted, not the one last requested, so several refreshes
    // before a paint are still measured against what is on screen. Before the first paint there is
    // nothing to compare with and an update is requested.
    void repaintIfChanged() {
        KeyframeGraphPainter next = painter();
        if (!shown_ || next.shouldRepaint(*shown_))
            update();
    }

    // Forgets the press altogether: with the button still held, further moves are ignored and the
    // release is no tap. setInputs relies on this when the keyframe count changes, as candidate_
    // is an index into the old list.
    void cancelGesture() {
        pressed_ = false;
        dragging_ = false;
        candidate_.reset();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        shown_ = painter();
        shown_->paint(p, QSizeF(size()));
        if (hasFocus())
            theme::paintFocusRing(p, QRectF(rect()), 4);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
        // The keyframe is picked where the button went down, not where the drag is recognised, so
        // the travel needed to start a drag cannot change which one is grabbed.
        candidate_ = grabbedKeyframe(owner_->keyframes_, owner_->axis(), width(), pressAt_.x());
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_)
            return QWidget::mouseMoveEvent(event);
        event->accept();
        if (!dragging_) {
            // The sum of both directions counts: 2 px across and 1 px down make 3 and start a
            // drag. Once started it stays a drag, even if the pointer returns to where it was
            // pressed.
            if ((event->position() - pressAt_).manhattanLength() < kDragSlop)
                return;
            dragging_ = true;
        }
        // Checked after dragging_ is set, so a drag that began away from the keyframes moves
        // nothing and does not select a segment on release either.
        if (!candidate_)
            return;
        const std::vector<Keyframe>& keys = owner_->keyframes_;
        if (*candidate_ >= int(keys.size())) {
            candidate_.reset(); // the list changed under the drag
            return;
        }
        const qint64 time = owner_->axis().toTime(event->position().x(), width());
        if (std::optional<std::vector<Keyframe>> moved =
                draggedKeyframes(keys, *candidate_, time, owner_->clipLengthMs_)) {
            // The last step of the handler, because the host may replace the editor during the
            // call; the event was accepted earlier for the same reason.
            owner_->report(std::move(*moved), QStringLiteral("kf-graph-time"));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        event->accept();
        // Read before cancelGesture clears both flags.
        const bool tap = pressed_ && !dragging_;
        cancelGesture();
        if (tap)
            owner_->tapAt(event->position().x());
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseDoubleClickEvent(event);
        event->accept();
        // Qt sends press, release, double click, release. The first release has already selected
        // the segment under the pointer as a tap; the second finds pressed_ false and does
        // nothing.
        cancelGesture(); // the release that follows is no tap
        owner_->seekAt(event->position().x());
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The graph is a picture of time and is never mirrored: left is earlier in every language.
        const int count = int(owner_->keyframes_.size());
        if (count >= 2 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // Steps from the current segment, so the first key press starts from the one under the
            // playhead and turns it into a fixed selection. With three keyframes the segments are
            // 0 and 1; at either end the step is held rather than wrapped, and the key is still
            // consumed.
            owner_->selected_ = std::clamp(owner_->currentSegment() + step, 0, count - 2);
            owner_->refresh();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        // Focus is not part of the stored picture, so repaintIfChanged could not notice it; the
        // ring needs an update of its own.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    KeyframeGraph* owner_;
    // The picture last painted, set only in paintEvent; none until the first paint.
    std::optional<KeyframeGraphPainter> shown_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    // The index of the keyframe grabbed by the current press; none when the press was not near
    // one.
    std::optional<int> candidate_;
};

// --- KeyframeGraph ------------------------------------------------------------------------------

KeyframeGraph::KeyframeGraph(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipLengthMs,
                             qint64 playheadMs, ChangeCallback onChange, SeekCallback seek, QWidget* parent)
    : QWidget(parent), keyframes_(std::move(keyframes)), clipStartMs_(clipStartMs),
      clipLengthMs_(clipLengthMs), playheadMs_(playheadMs), onChange_(std::move(onChange)),
      seek_(std::move(seek)) {
    setObjectName(QStringLiteral("keyframeGraph"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // All content sits in this inner widget, so that refresh can hide it as one while the editor
    // shrinks to nothing.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    graph_ = new GraphArea(this, body_);
    column->addWidget(graph_);

    legend_ = new QWidget(body_);
    legend_->setObjectName(QStringLiteral("kf-legend"));
    legendLayout_ = new FlowLayout(10, legend_);
    legendLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(legend_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* chipBox = new QWidget(body_);
    auto* chipFlow = new FlowLayout(6, chipBox);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    for (const EasePreset preset : kPresets) {
        auto* chip = new QPushButton(chipBox);
        chip->setObjectName(QStringLiteral("ease-") + enumName(preset));
        // A click toggles the chip by itself, even the one already active. The refresh inside
        // report then sets every chip from the segment's easing, which keeps exactly the matching
        // one checked.
        chip->setCheckable(true);
        chip->setProperty("role", QStringLiteral("chip"));
        chip->setStyleSheet(
            QStringLiteral("QPushButton { padding: 3px 9px; border-radius: 11px; font-size: 12px; }"));
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QPushButton::clicked, this, [this, preset] { choose(preset); });
        chipFlow->addWidget(chip);
        chips_.push_back(chip);
    }
    applyAll_ = new QPushButton(chipBox);
    applyAll_->setObjectName(QStringLiteral("ease-all"));
    applyAll_->setFlat(true);
    applyAll_->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 6px; font-size: 12px; }"));
    applyAll_->setFocusPolicy(Qt::StrongFocus);
    connect(applyAll_, &QPushButton::clicked, this, &KeyframeGraph::applyToAll);
    chipFlow->addWidget(applyAll_);
    row->addWidget(chipBox, 1, Qt::AlignTop);

    // The default easing is a placeholder until the refresh at the end of the constructor. The
    // callback looks up the list and the current segment when it is called, so it follows later
    // selections and inputs.
    bezier_ = new BezierEaseEditor(
        Easing{},
        [this](Easing easing) {
            report(withSegmentEasing(keyframes_, currentSegment(), easing),
                   QStringLiteral("kf-graph-bezier"));
        },
        body_);
    row->addWidget(bezier_, 0, Qt::AlignTop);
    column->addLayout(row);

    hint_ = plainLabel(body_);
    hint_->setObjectName(QStringLiteral("kf-hint"));
    hint_->setWordWrap(true);
    theme::setTextStyle(hint_, 11, 400, theme::secondaryText);
    column->addWidget(hint_);

    // Both calls use the chips, the graph, the legend, the bezier editor and the hint, so they
    // come after all of these exist.
    retranslate();
    refresh();
}

void KeyframeGraph::setInputs(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipLengthMs,
                              qint64 playheadMs) {
    // Has to compare before the old list is replaced. With an unchanged count the gesture goes on,
    // so the host can hand back the committed list in the middle of a drag without interrupting
    // it.
    if (keyframes.size() != keyframes_.size())
        graph_->cancelGesture();
    keyframes_ = std::move(keyframes);
    clipStartMs_ = clipStartMs;
    clipLengthMs_ = clipLengthMs;
    playheadMs_ = playheadMs;
    refresh();
}

int KeyframeGraph::currentSegment() const {
    // The guard is needed because currentKeyframeSegment answers 0 even for a list without
    // segments. selected_ may exceed the list after it shrinks; it is clamped on reading, not
    // changed.
    if (keyframes_.size() < 2)
        return -1;
    return currentKeyframeSegment(keyframes_, selected_, playheadMs_, clipStartMs_);
}

QWidget* KeyframeGraph::graphArea() const {
    return graph_;
}

QPushButton* KeyframeGraph::presetChip(EasePreset preset) const {
    const auto at = std::find(std::begin(kPresets), std::end(kPresets), preset);
    return at == std::end(kPresets) ? nullptr : chips_[size_t(at - std::begin(kPresets))];
}

QList<QLabel*> KeyframeGraph::legendLabels() const {
    QList<QLabel*> labels;
    for (QWidget* entry : legend_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The coloured bar is a plain QWidget, so looking for QLabel finds just the text of each
        // entry.
        labels += entry->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    }
    return labels;
}

void KeyframeGraph::refresh() {
    if (keyframes_.size() < 2) {
        body_->hide();
        setFixedSize(0, 0);
        return;
    }
    // setFixedSize sets the minimum and the maximum, so both must be released before the editor
    // can take up room again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    body_->show();

    const int segment = currentSegment();
    const Easing& easing = keyframes_[size_t(segment)].easing;
    for (size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setChecked(kPresets[i] == easing.preset);
    bezier_->setEasing(easing);
    // Every drag step passes through here, so the legend's widgets are rebuilt only when the set
    // of plotted channels differs.
    if (plottedKeyframeChannels(keyframes_) != legendChannels_)
        rebuildLegend();
    graph_->repaintIfChanged();
}

void KeyframeGraph::rebuildLegend() {
    // Deleted at once rather than later: the new entries reuse the object names, and retranslate
    // finds the labels by name. The loop runs over a list of its own, so deleting children does
    // not disturb it.
    for (QWidget* old : legend_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    legendChannels_ = plottedKeyframeChannels(keyframes_);
    const std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::of(this);
    for (const int channel : legendChannels_) {
        const KeyframeChannel& info = keyframeChannels()[size_t(channel)];
        auto* entry = new QWidget(legend_);
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* bar = new QWidget(entry);
        bar->setObjectName(QStringLiteral("legend-bar-") + info.name);
        bar->setFixedSize(12, 3);
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(info.colour.name()));
        auto* text = plainLabel(channelLabel(*l10n, channel), entry);
        text->setObjectName(QStringLiteral("legend-") + info.name);
        theme::setTextStyle(text, 11, 400, theme::secondaryText);
        line->addWidget(bar, 0, Qt::AlignVCenter);
        line->addWidget(text);
        legendLayout_->addWidget(entry);
    }
}

void KeyframeGraph::retranslate() {
    const std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::of(this);
    for (size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setText(presetLabel(*l10n, kPresets[i]));
    applyAll_->setText(l10n->applyToAllSpans());
    hint_->setText(l10n->clickSpanBetweenKeyframes());
    graph_->setAccessibleName(l10n->keyframeGraph());
    bezier_->setAccessibleName(l10n->custom());
    for (size_t i = 0; i < legendChannels_.size(); ++i) {
        // Matches the name given in rebuildLegend; the two must stay alike, or the labels keep
        // their old language.
        if (auto* text = legend_->findChild<QLabel*>(QStringLiteral("legend-") +
                                                     keyframeChannels()[size_t(legendChannels_[i])].name)) {
            text->setText(channelLabel(*l10n, legendChannels_[i]));
        }
    }
}

void KeyframeGraph::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void KeyframeGraph::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it was placed in the window: the texts follow the window's language.
    retranslate();
}

void KeyframeGraph::report(std::vector<Keyframe> keyframes, std::optional<QString> key) {
    // Shown at once; the host's committed list comes back through setInputs (or a new editor).
    keyframes_ = keyframes;
    // Comes before the callback, since this object may be gone once the host returns; nothing
    // after the call may touch a member.
    refresh();
    if (onChange_) {
        const ChangeCallback callback = onChange_; // the host may replace this editor from inside the call
        callback(std::move(keyframes), std::move(key));
    }
}

void KeyframeGraph::choose(EasePreset preset) {
    const int segment = currentSegment();
    if (segment < 0)
        return;
    const Easing easing = choosePreset(keyframes_[size_t(segment)].easing, preset);
    report(withSegmentEasing(keyframes_, segment, easing), std::nullopt);
}

void KeyframeGraph::applyToAll() {
    const int segment = currentSegment();
    if (segment < 0)
        return;
    // The easing is a reference into keyframes_, while applyEasingToAll writes to its own copy of
    // the list, so the source does not change during the loop.
    report(applyEasingToAll(keyframes_, keyframes_[size_t(segment)].easing), std::nullopt);
}

void KeyframeGraph::tapAt(double x) {
    const std::optional<int> segment = segmentAtTime(keyframes_, axis().toTime(x, graph_->width()));
    // A tap before the first or after the last keyframe keeps the selection: with keyframes from
    // 1000 to 3000 in a clip of 5000, a tap at 4000 changes nothing.
    if (!segment)
        return;
    selected_ = segment;
    refresh();
}

void KeyframeGraph::seekAt(double x) {
    if (!seek_)
        return;
    // Called through a copy, as in report, so the function stays alive if the host destroys this
    // editor during the seek.
    const SeekCallback seek = seek_;
    // Clip time becomes timeline time: a clip starting at 5000 and a double click at 1000 on the
    // axis seek to 6000. Unlike a tap, this also works outside the keyframes.
    seek(clipStartMs_ + axis().toTime(x, graph_->width()));
}

} // namespace cutloom
