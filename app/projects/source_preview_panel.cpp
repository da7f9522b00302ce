/*
 * Turns mouse, wheel, slider and player-position input into a zoomable window over a source's
 * timeline, and repaints the strip from it. Widget events reach SourcePreviewPanel, which calls
 * the state object; the state updates its window or invokes the seek, select and trim callbacks,
 * and rebuild() then copies the result into painter, sliders and label. Gestures depend on order:
 * a press is recorded, a move past the slop starts the drag, and the release ends it. Callbacks
 * may re-enter through setInput() while a gesture is running, so values needed after a callback
 * are copied first.
 */
#include "app/projects/source_preview_panel.h"

#include "app/core/timecode.h"
#include "app/player/player_controller.h"
#include "app/editor/preview/timeline_strip_painter.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

namespace {

qint64 roundMs(double value) { return std::llround(value); }

// A magnifier with a plus (zoom in) or a minus (zoom out).
QIcon magnifierIcon(bool plus) {
    // The lens has radius 12 around (20, 20). The handle starts at (29, 29), about 12.7 from that
    // centre, so it begins just outside the circle.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QPointF(20, 20), 12, 12);
    p.drawLine(QPointF(29, 29), QPointF(40, 40));
    p.drawLine(QPointF(14, 20), QPointF(26, 20));
    if (plus) p.drawLine(QPointF(20, 14), QPointF(20, 26));
    return QIcon(pix);
}

// Qt's wheel notch (120 angle units) scrolls 100 px; Qt counts away from the user (and to the
// left) as positive, the strip counts down and right as positive.
QPointF wheelPixels(const QWheelEvent& event) {
    // Pixel deltas win when the device reports them. Otherwise a notch away from the user, angle
    // +120, becomes -100, which moves the window towards the start.
    if (!event.pixelDelta().isNull()) return -QPointF(event.pixelDelta());
    return -QPointF(event.angleDelta()) * (100.0 / 120.0);
}

}  // namespace

// ---- SourcePreviewPanelState ----

qint64 SourcePreviewPanelState::visibleSpanMs() const {
    // A 60 s source at zoom 4 shows 15000 ms; at zoom 200 the quotient of 300 ms is raised to
    // 1000. A 400 ms source shows all 400, and an empty one yields 1, so the result can always
    // serve as a divisor.
    const qint64 wanted = std::max(roundMs(double(duration_) / zoom_), kMinSpanMs);
    return std::clamp(wanted, qint64(1), std::max(duration_, qint64(1)));
}

// The pointer refers into segments_, so it must not be used after setInputs() has replaced that
// vector.
const ReelSegment* SourcePreviewPanelState::selectedSegment() const {
    if (!selectedId_) return nullptr;
    for (const ReelSegment& segment : segments_) {
        if (segment.id == *selectedId_) return &segment;
    }
    return nullptr;
}

void SourcePreviewPanelState::setInputs(qint64 durationMs, std::vector<ReelSegment> segments,
                                        std::optional<QString> selectedId, SourcePreviewActions actions) {
    // The window resets only when the duration differs. New segments or a new selection for the
    // same length keep the zoom and scroll position, and a drag in progress keeps its mode, which
    // matters because a trim callback can bring new inputs on each move.
    const qint64 duration = std::max(durationMs, qint64(0));
    if (duration != duration_) {
        duration_ = duration;
        zoom_ = 1.0;
        visibleStart_ = 0;
    }
    segments_ = std::move(segments);
    selectedId_ = std::move(selectedId);
    actions_ = std::move(actions);
}

void SourcePreviewPanelState::setStripWidth(double width) {
    // A zero, negative or non-finite width becomes 1, since the pixel/time conversions divide by
    // it.
    stripWidth_ = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
}

void SourcePreviewPanelState::zoomTo(double zoom, std::optional<double> anchorX) {
    // std::clamp would let a NaN through, and it would then spoil each later span calculation.
    if (!std::isfinite(zoom)) return;
    const double anchor = anchorX.value_or(stripWidth_ / 2);
    // The time under the anchor must be read before zoom_ changes. With 100 s on 1000 px, x = 250
    // is 25000 ms; at zoom 2 the span is 50000, so the window starts at 25000 - 12500 = 12500 and
    // x = 250 is still 25000. Near either end of the source the clamp in setVisibleStart() wins
    // and the time under the anchor shifts.
    const qint64 anchoredTime = timeAt(anchor);
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    setVisibleStart(anchoredTime - roundMs(anchor / stripWidth_ * double(visibleSpanMs())));
}

void SourcePreviewPanelState::setVisibleStart(qint64 ms) {
    // The inner max keeps the clamp's bounds in order: for an empty source the span is 1, and 0 -
    // 1 would put the upper bound below the lower.
    visibleStart_ = std::clamp(ms, qint64(0), std::max(duration_ - visibleSpanMs(), qint64(0)));
}

qint64 SourcePreviewPanelState::timeAt(double x) const {
    const double t = double(visibleStart_) + x / stripWidth_ * double(visibleSpanMs());
    // Checked before rounding, because llround has no defined result for NaN or infinity. An x
    // outside the strip, as in a drag that leaves it, is extrapolated and then held within the
    // source.
    if (!std::isfinite(t)) return 0;
    return std::clamp(roundMs(t), qint64(0), duration_);
}

double SourcePreviewPanelState::xOf(qint64 t) const {
    // Not clamped: a time outside the window gives a negative x or one beyond the width, so edges
    // that are scrolled away do not pile up at the strip's border, where they could be grabbed.
    return double(t - visibleStart_) / double(visibleSpanMs()) * stripWidth_;
}

// On a log scale equal slider travel multiplies the zoom by an equal factor: 1 maps to 0, 10 to 1
// and 200 to about 2.3.
double SourcePreviewPanelState::sliderValueOf(double zoom) { return std::log10(std::clamp(zoom, kMinZoom, kMaxZoom)); }

double SourcePreviewPanelState::zoomOfSliderValue(double value) { return std::pow(10.0, value); }

qint64 SourcePreviewPanelState::scrollMaximumMs() const { return std::max(duration_ - visibleSpanMs(), qint64(1)); }

bool SourcePreviewPanelState::hover(double x) {
    Qt::CursorShape shape = Qt::CrossCursor;
    if (const ReelSegment* segment = selectedSegment()) {
        if (std::abs(x - xOf(segment->startMs)) <= kHandleReachPx || std::abs(x - xOf(segment->endMs)) <= kHandleReachPx) {
            shape = Qt::SizeHorCursor;
        }
    }
    if (shape == cursor_) return false;
    cursor_ = shape;
    return true;
}

void SourcePreviewPanelState::wheel(double x, double deltaX, double deltaY, bool zoomModifier) {
    if (zoomModifier) {
        // Scrolling down zooms out and scrolling up zooms in by the same ratio, so one step each
        // way cancels out unless a zoom limit cuts in. The size of the delta does not matter here.
        zoomTo(zoom_ * (deltaY > 0 ? 1.0 / 1.2 : 1.2), x);
        return;
    }
    // A horizontal delta takes precedence over a vertical one. Over a 50 s window on 1000 px, 100
    // px moves the window by 5000 ms.
    const double d = deltaX != 0 ? deltaX : deltaY;
    setVisibleStart(visibleStart_ + roundMs(d / stripWidth_ * double(visibleSpanMs())));
}

void SourcePreviewPanelState::tapDown(double x) {
    // Taken before any callback runs, because select() may lead to a different window, in which x
    // would mean another time.
    const qint64 t = timeAt(x);
    const ReelSegment* hit = nullptr;
    for (const ReelSegment& segment : segments_) {
        // There is no break, so a later match replaces an earlier one. Both ends count as inside:
        // where one segment ends and the next in the list starts at the same time, the later one
        // is hit.
        if (segment.startMs <= t && t <= segment.endMs) hit = &segment;
    }
    if (hit && actions_.select) {
        // The callback may give this state new inputs (and new callbacks): nothing of them is used after it.
        const QString id = hit->id;
        const auto select = actions_.select;
        const auto seekTo = actions_.seek;
        select(id);
        if (seekTo) seekTo(t);
        return;
    }
    seek(t);
}

void SourcePreviewPanelState::dragStart(double x) {
    // The start edge is tested first and wins when a narrow segment has both edges within reach.
    // Grabbing an edge does not seek yet; a scrub seeks at once.
    if (const ReelSegment* segment = selectedSegment()) {
        if (std::abs(x - xOf(segment->startMs)) <= kHandleReachPx) {
            dragMode_ = StripDragMode::trimStart;
            return;
        }
        if (std::abs(x - xOf(segment->endMs)) <= kHandleReachPx) {
            dragMode_ = StripDragMode::trimEnd;
            return;
        }
    }
    dragMode_ = StripDragMode::scrub;
    seek(timeAt(x));
}

void SourcePreviewPanelState::dragUpdate(double x) {
    const qint64 t = timeAt(x);
    if (dragMode_ == StripDragMode::scrub) {
        seek(t);
        return;
    }
    if (dragMode_ != StripDragMode::trimStart && dragMode_ != StripDragMode::trimEnd) return;
    const ReelSegment* segment = selectedSegment();
    // The selection can disappear during a drag when new inputs arrive; the trim then does
    // nothing.
    if (!segment) return;
    // Copies: the callbacks may replace the segments.
    const QString id = segment->id;
    const qint64 start = segment->startMs;
    const qint64 end = segment->endMs;
    if (dragMode_ == StripDragMode::trimStart) {
        const qint64 highest = end - kMinSegmentMs;
        // A segment shorter than the minimum from the source's start cannot keep it: left as it is.
        if (highest < 0) return;
        // Snapping comes before the clamp, so a snapped time cannot break the minimum length. With
        // the end at 5000, a start snapped to 4900 is pulled back to 4700.
        const qint64 snapped = actions_.snap ? actions_.snap(t, true) : t;
        const qint64 newStart = std::clamp(snapped, qint64(0), highest);
        trimThenSeek(id, newStart, end, newStart);
    } else {
        const qint64 lowest = start + kMinSegmentMs;
        // Within the minimum of the source's end there is no room: left as it is.
        if (lowest > duration_) return;
        // The mirror case: with the start at 5000 the end cannot go below 5300 or beyond the
        // source. The check above also guarantees that the clamp's lower bound does not exceed its
        // upper one.
        const qint64 snapped = actions_.snap ? actions_.snap(t, false) : t;
        const qint64 newEnd = std::clamp(snapped, lowest, duration_);
        trimThenSeek(id, start, newEnd, newEnd);
    }
}

void SourcePreviewPanelState::trimThenSeek(const QString& id, qint64 start, qint64 end, qint64 seekTo) const {
    // Copies: the trim callback may give this state new inputs and new callbacks.
    const auto trim = actions_.trim;
    const auto seekAction = actions_.seek;
    // The trim is reported before the seek, so the player is sent to the moved edge after the
    // listener has seen the new range.
    if (trim) trim(id, start, end);
    if (seekAction) seekAction(seekTo);
}

bool SourcePreviewPanelState::positionChanged(qint64 ms) {
    // Stored before the early returns, since the playhead is drawn from it even when the window
    // stays put. The window must not move during a drag, or the time under a still pointer would
    // change.
    position_ = ms;
    if (zoom_ <= 1.0 || dragMode_ != StripDragMode::none) return false;
    if (ms >= visibleStart_ && ms <= visibleEndMs()) return false;
    const qint64 before = visibleStart_;
    // Leaves a tenth of the window before the playhead: for a 10 s span and a position of 30000
    // the window starts at 29000.
    setVisibleStart(ms - roundMs(double(visibleSpanMs()) * 0.1));
    return visibleStart_ != before;
}

// ---- SourcePreviewPanel ----

SourcePreviewPanel::SourcePreviewPanel(PlayerController* player, SourcePreviewActions actions, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    zoomOut_ = new QToolButton(this);
    zoomOut_->setIcon(magnifierIcon(false));
    zoomOut_->setAutoRaise(true);
    zoomSlider_ = new QSlider(Qt::Horizontal, this);
    zoomSlider_->setFixedWidth(kZoomSliderWidth);
    // log10(200) times 1000 rounds to 2301, so the slider runs from 0 to 2301.
    zoomSlider_->setRange(0, int(std::lround(std::log10(SourcePreviewPanelState::kMaxZoom) * kZoomSliderScale)));
    zoomIn_ = new QToolButton(this);
    zoomIn_->setIcon(magnifierIcon(true));
    zoomIn_->setAutoRaise(true);
    reset_ = new QPushButton(this);
    reset_->setFlat(true);
    windowLabel_ = plainLabel(this);
    QPalette labelPalette = windowLabel_->palette();
    labelPalette.setColor(QPalette::WindowText, theme::secondaryText);
    windowLabel_->setPalette(labelPalette);
    row->addWidget(zoomOut_);
    row->addWidget(zoomSlider_);
    row->addWidget(zoomIn_);
    row->addWidget(reset_);
    row->addStretch(1);
    row->addWidget(windowLabel_);
    row->addSpacing(8);
    column->addLayout(row);

    strip_ = new TimelineStripView(this);
    strip_->setFixedHeight(kStripHeight);
    // Without tracking, Qt sends move events only while a button is held, and the resize cursor
    // over an edge would not appear on hover.
    strip_->setMouseTracking(true);
    // Time runs left to right in every language.
    strip_->setLayoutDirection(Qt::LeftToRight);
    strip_->installEventFilter(this);
    column->addWidget(strip_);

    scrollSlider_ = new QSlider(Qt::Horizontal, this);
    scrollSlider_->setLayoutDirection(Qt::LeftToRight);
    scrollSlider_->setVisible(false);
    column->addWidget(scrollSlider_);

    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomBy(1.0 / 1.5); });
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomBy(1.5); });
    connect(reset_, &QPushButton::clicked, this, [this] {
        state_.zoomTo(1.0);
        rebuild();
    });
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        state_.zoomTo(SourcePreviewPanelState::zoomOfSliderValue(double(value) / kZoomSliderScale));
        rebuild();
    });
    connect(scrollSlider_, &QSlider::valueChanged, this, [this](int value) {
        state_.setVisibleStart(value);
        rebuild();
    });

    // These calls come after the widgets and connections exist, because setPlayer() can run
    // rebuild(), which touches the sliders, strip and label. The final rebuild() is still needed
    // for a null player, where setPlayer() returns early.
    setActions(std::move(actions));
    setPlayer(player);
    retranslate();
    rebuild();
}

void SourcePreviewPanel::setPlayer(PlayerController* player) {
    // A repeated call with the same connected player changes nothing. Passing null later drops the
    // connection but leaves the last position on the strip.
    if (player == player_ && (player == nullptr || positionConnection_)) return;
    QObject::disconnect(positionConnection_);
    player_ = player;
    if (player) {
        positionConnection_ = connect(player, &PlayerController::positionChanged, this, &SourcePreviewPanel::onPosition);
        onPosition(player->position());
    }
}

void SourcePreviewPanel::setInput(SourcePreviewInput input) {
    // The state copies from input before the next line moves it away. It also takes a full set of
    // actions each time, which is why the panel keeps its own copy in actions_.
    state_.setInputs(input.durationMs, input.segments, input.selectedId, actions_);
    input_ = std::move(input);
    // Built once per input; each rebuild() then hands the painter a shared pointer instead of
    // copying the list.
    paintedSegments_ = std::make_shared<const QList<ReelSegment>>(input_.segments.begin(), input_.segments.end());
    rebuild();
}

void SourcePreviewPanel::setActions(SourcePreviewActions actions) {
    actions_ = actions;
    state_.setActions(std::move(actions));
}

void SourcePreviewPanel::zoomBy(double factor) {
    state_.zoomTo(state_.zoom() * factor);
    rebuild();
}

void SourcePreviewPanel::onPosition(qint64 ms) {
    state_.positionChanged(ms);
    rebuild();
}

void SourcePreviewPanel::rebuild() {
    TimelineStripPainter painter;
    painter.viewStartMs = state_.visibleStartMs();
    painter.viewSpanMs = state_.visibleSpanMs();
    painter.totalMs = state_.durationMs();
    painter.playheadMs = state_.positionMs();
    painter.segments = paintedSegments_;
    painter.selectedId = input_.selectedId;
    painter.markIn = input_.inMark;
    painter.markOut = input_.outMark;
    painter.peaks = input_.peaks;
    painter.strip = input_.strip;
    painter.colours.primary = theme::accent;
    painter.colours.error = theme::error;
    strip_->setPainter(std::move(painter));
    strip_->setCursor(state_.cursor());

    {
        // Without the blocker, setValue() would send the rounded zoom back through zoomTo(). Zoom
        // 1.2 becomes step 79, which reads back as about 1.1995, and the window would be
        // re-anchored at the middle of the strip.
        const QSignalBlocker blocker(zoomSlider_);
        zoomSlider_->setValue(int(std::lround(SourcePreviewPanelState::sliderValueOf(state_.zoom()) * kZoomSliderScale)));
    }
    const bool zoomed = state_.zoom() > 1.0;
    {
        const QSignalBlocker blocker(scrollSlider_);
        // QSlider works in int, so times in milliseconds are capped at 2147483647, a little under
        // 25 days.
        const qint64 intMax = std::numeric_limits<int>::max();
        scrollSlider_->setRange(0, int(std::min(state_.scrollMaximumMs(), intMax)));
        scrollSlider_->setPageStep(int(std::min(state_.visibleSpanMs(), intMax)));
        scrollSlider_->setSingleStep(int(std::clamp(state_.visibleSpanMs() / 10, qint64(1), intMax)));
        // Set after the range, because QSlider clamps a value to the range it has at that moment.
        scrollSlider_->setValue(int(std::min(state_.visibleStartMs(), intMax)));
    }
    scrollSlider_->setVisible(zoomed);

    // A left-to-right mark keeps "start – end" in that order inside right-to-left text.
    const QString window = formatTimeLabel(state_.visibleStartMs(), false) + QStringLiteral(" – ") +
                           formatTimeLabel(state_.visibleEndMs(), false);
    windowLabel_->setText(layoutDirection() == Qt::RightToLeft ? QChar(0x200E) + window : window);
}

void SourcePreviewPanel::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    zoomOut_->setToolTip(l10n->zoomOutCtrlScroll());
    zoomIn_->setToolTip(l10n->zoomIn());
    reset_->setText(l10n->resetZoomAction());
}

void SourcePreviewPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    // The window label is the part that depends on direction, as its text gains or loses the
    // leading mark in rebuild().
    if (event->type() == QEvent::LayoutDirectionChange) rebuild();
    QWidget::changeEvent(event);
}

bool SourcePreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != strip_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // Breaks instead of returning true, so the strip still receives its own resize event.
        state_.setStripWidth(strip_->width());
        rebuild();
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF d = wheelPixels(*wheel);
        const bool zoomKey = wheel->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
        state_.wheel(wheel->position().x(), d.x(), d.y(), zoomKey);
        rebuild();
        // Accepted and consumed, so a scrollable parent does not scroll along with the strip.
        wheel->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        const double x = mouse->position().x();
        pressX_ = x;
        dragging_ = false;
        // A press on an edge of the selected segment waits: it starts a trim when it moves, and
        // is a tap when it is released in place. Any other press taps at once.
        state_.hover(x);
        // hover() has just updated the cursor for this x, so the cursor shape doubles as the test
        // for being on an edge.
        pressTapDeferred_ = state_.cursor() == Qt::SizeHorCursor;
        if (!pressTapDeferred_) state_.tapDown(x);
        rebuild();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const double x = mouse->position().x();
        if (!pressX_ || !mouse->buttons().testFlag(Qt::LeftButton)) {
            // Plain hovering changes nothing but the cursor, so a full rebuild() is not needed.
            if (state_.hover(x)) strip_->setCursor(state_.cursor());
            break;
        }
        if (!dragging_) {
            if (std::abs(x - *pressX_) < kDragSlopPx) return true;
            dragging_ = true;
            // Starts from the press position, not the current one: a fast first move may already
            // be more than 7 px from the edge that was grabbed. The same event then continues into
            // dragUpdate() with the current x.
            state_.dragStart(*pressX_);
        }
        state_.dragUpdate(x);
        rebuild();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressX_) break;
        if (dragging_) {
            state_.dragEnd();
        } else if (pressTapDeferred_) {
            // Only a press held back on an edge still needs its tap here; other presses were
            // tapped when the button went down.
            state_.tapDown(*pressX_);
        }
        pressX_.reset();
        dragging_ = false;
        pressTapDeferred_ = false;
        // A trim or a new selection may have moved the edges relative to the pointer, so the
        // cursor is worked out again before rebuild() applies it.
        state_.hover(mouse->position().x());
        rebuild();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
