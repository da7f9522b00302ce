/*
 * Turns mouse events forwarded in widget coordinates into selections, context menus and item
 * edits, and draws the selection box, handles, guides and readout over the picture. A press stays
 * undecided until it is released, which makes it a tap, or moves far enough to become a drag. A
 * drag captures its target and start point once, and each pointer move then computes new absolute
 * values from them and commits these under one gesture key. Controller changes, new inputs and
 * drag ends lead to rebuild, which recomputes the painter's inputs and asks for a repaint when
 * they differ. Gesture and drawing code works in frame coordinates, with the frame's top-left as
 * origin.
 */
#include "app/editor/preview/preview_canvas.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cutloom {

namespace {

// Snap reach and handle offsets are screen distances, not fractions of the frame, so snapping
// feels the same at any preview size.
constexpr double kSnapAngleDegrees = 4;
constexpr double kSnapMovePx = 6;
constexpr double kRotationHandleOffset = 26;
constexpr double kRotationHandleMargin = 12;
// Limits for the caption layer's vertical position as a fraction of the frame height.
constexpr double kCaptionMin = 0.05;
constexpr double kCaptionMax = 0.95;

// Counts drags across all canvases and is never reset, so each drag gets a gesture key of its own
// and two drags of the same item stay separate undo steps. It has no lock because it is used on
// the UI thread only.
int gDragCounter = 0;

double degreesOf(double radians) { return radians * 180.0 / std::numbers::pi; }

// Per axis: the snapped coordinate and the chosen guide, if any.
std::pair<double, std::optional<double>> snapAxis(double q, double halfExtent, double frameExtent) {
    // Each pair holds the guide's position and the correction that brings the centre `q` there.
    // With a frame of 1000 and a half extent of 100, a centre at 104 gives -4 for the near edge:
    // the centre becomes 100 and the guide is drawn at 0.
    const std::pair<double, double> candidates[] = {
        {frameExtent / 2, frameExtent / 2 - q},
        {0, halfExtent - q},
        {frameExtent, frameExtent - halfExtent - q},
    };
    std::optional<std::pair<double, double>> best;
    for (const auto& candidate : candidates) {
        if (std::abs(candidate.second) > kSnapMovePx) continue;
        // The strict comparison keeps the earlier candidate on a tie, so the order of the list is
        // part of the behaviour.
        if (!best || std::abs(candidate.second) < std::abs(best->second)) best = candidate;
    }
    if (!best) return {q, std::nullopt};
    return {q + best->second, best->first};
}

QPen outlinePen() { return QPen(QColor(0, 0, 0, qRound(0.30 * 255)), 1); }

// Both the measuring and the drawing of the readout use this font; if they differed, the pill
// would no longer fit its text.
QFont readoutFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// A circular arrow of three quarters of a turn with its head, for where the icon font is missing.
void drawRotationArrow(QPainter& painter, QColor colour) {
    const double r = 4.5;
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(-r, -r, 2 * r, 2 * r);
    // Qt counts arc angles in sixteenths of a degree from 3 o'clock, and positive spans run
    // counter-clockwise, hence the factor 16 and the negative span.
    painter.drawArc(circle, 90 * 16, -270 * 16);  // from 12 o'clock clockwise to 9 o'clock
    // The head at 12 o'clock, pointing clockwise (to the right).
    QPainterPath head;
    head.moveTo(r * 0.1 + 2.6, -r);
    head.lineTo(r * 0.1 - 1.4, -r - 2.6);
    head.lineTo(r * 0.1 - 1.4, -r + 2.6);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(head);
}

// The font list is searched once per process, so the icon font must be registered before the first
// rotation handle is painted; a later registration goes unnoticed.
bool iconFontAvailable() {
    static const bool available = QFontDatabase::families().contains(CanvasHandlesPainter::kIconFamily);
    return available;
}

}  // namespace

QString canvasDragModeName(CanvasDragMode mode) {
    switch (mode) {
        case CanvasDragMode::move: return QStringLiteral("move");
        case CanvasDragMode::scale: return QStringLiteral("scale");
        case CanvasDragMode::rotate: return QStringLiteral("rotate");
        case CanvasDragMode::captions: return QStringLiteral("captions");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a new mode has no name here.
    return {};
}

double snapAngle(double degrees) {
    // The inner fmod can be negative, so 360 is added before the second one, which gives a result
    // from -180 up to but not including 180. 270 becomes -90 and -190 becomes 170; 180 itself
    // becomes -180 and snaps there.
    const double m = std::fmod(std::fmod(degrees + 180, 360) + 360, 360) - 180;
    // Both -180 and 180 are listed because the two ends are the same direction: 178 snaps to 180
    // and -177 to -180.
    for (double snap : {-180.0, -90.0, 0.0, 90.0, 180.0}) {
        if (std::abs(m - snap) <= kSnapAngleDegrees) return snap;
    }
    return m;
}

CanvasMoveSnap snapCanvasMove(const CanvasBox& box, QPointF proposedCentre, QSizeF frame) {
    // The bounding rectangle of the rotated box is used so that the visible extremes of a tilted
    // item meet the frame's edges, not its unrotated sides.
    const QRectF bounds = box.boundingRect();
    CanvasMoveSnap snap;
    const auto [x, vertical] = snapAxis(proposedCentre.x(), bounds.width() / 2, frame.width());
    const auto [y, horizontal] = snapAxis(proposedCentre.y(), bounds.height() / 2, frame.height());
    snap.centre = QPointF(x, y);
    if (vertical) snap.verticalGuides.push_back(*vertical);
    if (horizontal) snap.horizontalGuides.push_back(*horizontal);
    return snap;
}

QPointF rotationHandlePoint(const CanvasBox& box, const QRectF& frameRect, QSizeF areaSize) {
    // The whole preview area expressed in frame coordinates, where the widget's origin lies at
    // minus the frame's top-left. A frame at (100, 20) in an area of 800 by 600 gives x from -100
    // to 700 and y from -20 to 580, which the margin shrinks to -88..688 and -8..568.
    const QRectF area = QRectF(-frameRect.topLeft(), areaSize)
                            .adjusted(kRotationHandleMargin, kRotationHandleMargin, -kRotationHandleMargin,
                                      -kRotationHandleMargin);
    const double half = box.size.height() / 2;
    const QPointF outside = box.toCanvas(QPointF(0, half + kRotationHandleOffset));
    if (area.contains(outside)) return outside;
    return box.toCanvas(QPointF(0, half - kRotationHandleOffset));
}

std::optional<CanvasDragMode> PreviewCanvasState::handleAt(const CanvasBox& box,
                                                           const std::optional<QPointF>& rotationHandle,
                                                           QPointF point) {
    const auto near = [point](QPointF handle) {
        return std::hypot(handle.x() - point.x(), handle.y() - point.y()) <= kHandleRadius;
    };
    // Corners are tested first, so on a small box, where the rotation handle's reach can overlap a
    // corner's, the press scales.
    for (const QPointF& corner : box.corners()) {
        if (near(corner)) return CanvasDragMode::scale;
    }
    if (rotationHandle && near(*rotationHandle)) return CanvasDragMode::rotate;
    return std::nullopt;
}

// ---- CanvasHandlesPainter ----

QRectF CanvasHandlesPainter::readoutPillRect(const QRectF& boxBounds, QSizeF textSize, double areaTop) {
    const double tw = textSize.width();
    const double th = textSize.height();
    // `areaTop` is the top of the preview area in frame coordinates, so the pill may lie above the
    // frame. For a box top of 100, a text height of 16 and an area top of 0 the centre is at 74
    // and the pill spans 62 to 86. For a box top of 10 the text would not fit above, so the centre
    // moves to 26.
    const double centreY = boxBounds.top() - th - 18 >= areaTop ? boxBounds.top() - 18 - th / 2
                                                                 : boxBounds.top() + th;
    const QSizeF pill(tw + 16, th + 8);
    return QRectF(QPointF(boxBounds.center().x() - pill.width() / 2, centreY - pill.height() / 2), pill);
}

void CanvasHandlesPainter::paint(QPainter& painter) const {
    const Inputs& in = inputs_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on everything is drawn in frame coordinates, the same ones the gesture code
    // compares against.
    painter.translate(in.frameRect.topLeft());

    // Guides: crisp one-pixel lines, so drawn without antialiasing.
    if (!in.verticalGuides.empty() || !in.horizontalGuides.empty()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor::fromRgba(kGuideColour), 1));
        const double w = in.frameRect.width();
        const double h = in.frameRect.height();
        for (double x : in.verticalGuides) painter.drawLine(QPointF(x, 0), QPointF(x, h));
        for (double y : in.horizontalGuides) painter.drawLine(QPointF(0, y), QPointF(w, y));
        painter.setRenderHint(QPainter::Antialiasing, true);
    }

    if (in.box) {
        const CanvasBox& box = *in.box;
        painter.save();
        painter.translate(box.centre);
        painter.rotate(box.rotation);
        const QRectF rect(-box.size.width() / 2, -box.size.height() / 2, box.size.width(), box.size.height());
        painter.setBrush(Qt::NoBrush);
        // A wider dark line under a thinner white one keeps the outline visible on both light and
        // dark pictures.
        painter.setPen(QPen(QColor(0, 0, 0, qRound(0.25 * 255)), 2.5));
        painter.drawRect(rect);
        painter.setPen(QPen(Qt::white, 1.25));
        painter.drawRect(rect);
        painter.restore();

        // The corners are already rotated frame points, so they are drawn after the box's own
        // transform is restored; inside it they would be turned twice.
        painter.setPen(outlinePen());
        painter.setBrush(Qt::white);
        for (const QPointF& corner : box.corners()) painter.drawEllipse(corner, kCornerRadius, kCornerRadius);
    }

    if (in.rotationHandle) {
        const QPointF at = *in.rotationHandle;
        painter.setPen(outlinePen());
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, kRotationHandleRadius, kRotationHandleRadius);
        // The icon is drawn around the origin and turned with the box, so the handle's position
        // becomes the origin first.
        painter.save();
        painter.translate(at);
        painter.rotate(in.box ? in.box->rotation : 0);
        const QColor ink(0, 0, 0, qRound(0.87 * 255));
        if (iconFontAvailable()) {
            QFont icon(kIconFamily);
            icon.setPixelSize(15);
            painter.setFont(icon);
            painter.setPen(ink);
            painter.drawText(QRectF(-15, -15, 30, 30), Qt::AlignCenter, QString(QChar(kRotationGlyph)));
        } else {
            drawRotationArrow(painter, ink);
        }
        painter.restore();
    }

    if (in.box && in.readout) {
        const QFont font = readoutFont();
        const QFontMetricsF metrics(font);
        const QSizeF textSize(metrics.horizontalAdvance(*in.readout), metrics.height());
        // The negated frame top is the upper edge of the preview area in frame coordinates.
        const QRectF pill = readoutPillRect(in.box->boundingRect(), textSize, -in.frameRect.top());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, qRound(0.70 * 255)));
        painter.drawRoundedRect(pill, 6, 6);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, *in.readout);
    }
    painter.restore();
}

// ---- PreviewCanvas ----

PreviewCanvas::PreviewCanvas(EditorController* controller, ContextMenu contextMenu, QObject* parent)
    : QObject(parent), controller_(controller), contextMenu_(std::move(contextMenu)) {
    // Every change the controller reports, including those caused by this canvas's own commits,
    // refreshes the handles through this connection.
    if (controller) connect(controller, &EditorController::changed, this, &PreviewCanvas::rebuild);
}

PreviewCanvas::~PreviewCanvas() {
    // A canvas can be destroyed in the middle of a drag. The key must then be released here, or
    // later edits would run under the finished gesture.
    if (filtering_ && qApp) qApp->removeEventFilter(this);
    if (state_.dragMode && controller_) controller_->setActiveGestureKey(std::nullopt);
}

int PreviewCanvas::dragCount() { return gDragCounter; }

void PreviewCanvas::setInputs(qint64 playheadMs, const QRectF& frameRect, const QHash<QString, MediaAsset>& assets,
                              const QSizeF& areaSize) {
    playheadMs_ = playheadMs;
    frameRect_ = frameRect;
    assets_ = assets;
    // The area size is kept in the state but is an input, not part of a drag, so resetDrag leaves
    // it alone.
    state_.areaSize = areaSize;
    rebuild();
}

// Dereferences the controller without a check, so callers must first make sure it exists and is
// not disposed.
CanvasLayout PreviewCanvas::layout() const {
    return CanvasLayout(*controller_, playheadMs_, frameRect_.size(), assets_);
}

void PreviewCanvas::rebuild() {
    // Counted even when nothing needs repainting, because dragUpdate compares this number to learn
    // whether its commit already led to a rebuild.
    ++builds_;
    CanvasHandlesPainter::Inputs inputs;
    inputs.frameRect = frameRect_;
    inputs.verticalGuides = state_.verticalGuides;
    inputs.horizontalGuides = state_.horizontalGuides;
    inputs.readout = state_.readout;
    // Without a usable controller or frame the box stays empty, so the handles vanish from the
    // picture instead of keeping their last place.
    if (controller_ && !controller_->isDisposed() && !frameRect_.isEmpty()) {
        if (const auto target = layout().resizeTargetFor(controller_->primarySelection())) {
            inputs.box = target->box;
            inputs.rotationHandle = rotationHandlePoint(target->box, frameRect_, state_.areaSize);
        }
    }
    CanvasHandlesPainter next(std::move(inputs));
    if (!next.shouldRepaint(painter_)) return;
    // The new painter is stored before the signal, so a listener that paints at once draws the
    // current state.
    painter_ = std::move(next);
    Q_EMIT repaintNeeded();
}

void PreviewCanvas::paint(QPainter& painter) const { painter_.paint(painter); }

// ---- pointer events ----

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (press_ != Press::none) {
        const Qt::MouseButton held = press_ == Press::secondary ? Qt::RightButton : Qt::LeftButton;
        // The list of held buttons in a press event includes the button just pressed. A new press
        // of the same button therefore needs the second test: it proves that the earlier release
        // was lost, and the old gesture is ended.
        if ((event->buttons() & held) && event->button() != held) return;  // a second button changes nothing
        cancelDrag();  // the release of the previous gesture never arrived (a popup took the grab)
    }
    if (event->button() == Qt::LeftButton) {
        press_ = Press::primary;
    } else if (event->button() == Qt::RightButton) {
        press_ = Press::secondary;
    } else {
        return;
    }
    pressPos_ = event->position();
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (press_ == Press::primary) {
        if (!(event->buttons() & Qt::LeftButton)) {  // the release went elsewhere
            press_ = Press::none;
            return;
        }
        // The distance is the sum of both axes. With a drag distance of 10, a move by (6, 3) may
        // still become a tap, while (6, 4) starts a drag.
        if ((event->position() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
        press_ = Press::dragging;
        // The drag starts at the press position, so the handle under the original press is the one
        // grabbed, and the distance moved since then is applied at once. When dragStart finds
        // nothing to drag, the press still counts as dragging, and its release does not tap.
        dragStart(toFrame(pressPos_));
        dragUpdate(toFrame(event->position()));
    } else if (press_ == Press::dragging) {
        if (!(event->buttons() & Qt::LeftButton)) {  // the grab was lost: the release never came
            cancelDrag();
            return;
        }
        dragUpdate(toFrame(event->position()));
    }
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    const Press press = press_;
    if (press == Press::primary && event->button() == Qt::LeftButton) {
        press_ = Press::none;
        primaryTap(toFrame(event->position()));
    } else if (press == Press::secondary && event->button() == Qt::RightButton) {
        // Cleared before the tap, so events that arrive while the menu callback runs find no press
        // pending.
        press_ = Press::none;
        secondaryTap(toFrame(event->position()), event->globalPosition().toPoint());
    } else if (press == Press::dragging && event->button() == Qt::LeftButton) {
        press_ = Press::none;
        dragEnd();
    }
}

void PreviewCanvas::cancelDrag() {
    // A cancel ends the drag like its end: the commits already made stay one undo step.
    press_ = Press::none;
    // Does nothing without a drag, so a press that has not become one can be cancelled the same
    // way.
    dragEnd();
}

bool PreviewCanvas::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees the events of all its objects, so it acts only
    // during a drag. Escape is consumed, so it does not also reach the focused widget; losing
    // activation ends the drag but is passed on.
    if (state_.dragMode) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDrag();
            return true;
        }
        if (event->type() == QEvent::ApplicationDeactivate) cancelDrag();
    }
    return QObject::eventFilter(watched, event);
}

// ---- gestures ----

std::optional<SelectionRef> PreviewCanvas::itemAt(QPointF widgetPos) const {
    if (!controller_ || controller_->isDisposed() || frameRect_.isEmpty()) return std::nullopt;
    return layout().hitTest(toFrame(widgetPos));
}

void PreviewCanvas::primaryTap(QPointF point) {
    if (!controller_ || controller_->isDisposed()) return;
    const CanvasLayout canvas = layout();
    if (const auto target = canvas.resizeTargetFor(controller_->primarySelection())) {
        const QPointF handle = rotationHandlePoint(target->box, frameRect_, state_.areaSize);
        // A tap on a handle keeps the selection. Handles reach outside the box, where the hit test
        // could pick another item or none.
        if (PreviewCanvasState::handleAt(target->box, handle, point)) return;
    }
    controller_->select(canvas.hitTest(point));
}

void PreviewCanvas::secondaryTap(QPointF point, QPoint globalPos) {
    if (!controller_ || controller_->isDisposed()) return;
    const auto hit = layout().hitTest(point);
    if (!hit) return;
    // An item that is already selected is not selected again, so the menu opens on the selection
    // as it stands.
    if (!controller_->isSelected(*hit)) controller_->select(hit);
    if (contextMenu_) contextMenu_(globalPos);
}

std::optional<QPointF> PreviewCanvas::openContextMenuFromKeyboard(const std::function<QPoint(QPointF)>& toGlobal) {
    if (!controller_ || controller_->isDisposed() || frameRect_.isEmpty() || !contextMenu_) return std::nullopt;
    const CanvasLayout canvas = layout();
    QPointF at = frameRect_.center();
    if (const std::optional<SelectionRef> primary = controller_->primarySelection()) {
        // The box centre is in frame coordinates and `at` in widget coordinates. With the frame at
        // (100, 20), a centre at (200, 150) becomes (300, 170).
        if (const auto target = canvas.resizeTargetFor(primary)) at = frameRect_.topLeft() + target->box.centre;
    } else {
        const std::optional<MainTrackPlacement> shown = canvas.placementAtPlayhead();
        if (!shown) return std::nullopt;
        controller_->select(SelectionRef::segment(shown->segment.id));
    }
    contextMenu_(toGlobal(at));
    return at;
}

void PreviewCanvas::dragStart(QPointF point) {
    if (!controller_ || controller_->isDisposed()) return;
    const CanvasLayout canvas = layout();
    const std::optional<SelectionRef> selection = controller_->primarySelection();
    std::optional<CanvasResizeTarget> target = canvas.resizeTargetFor(selection);
    std::optional<CanvasDragMode> mode;
    if (target) {
        const QPointF handle = rotationHandlePoint(target->box, frameRect_, state_.areaSize);
        mode = PreviewCanvasState::handleAt(target->box, handle, point);
        // The selected item's box is tried before the hit test, so it can be moved even where
        // another item lies over it.
        if (!mode && target->box.contains(point, PreviewCanvasState::kBoxTolerance)) mode = CanvasDragMode::move;
    }
    double captionStart = 0;
    if (!mode) {
        const auto hit = canvas.hitTest(point);
        // Reached only when the press missed the selected item's handles and box. Another item
        // under the press is selected and moved in the same gesture, if it has a box to move.
        if (hit && hit != selection) {
            controller_->select(hit);
            if (hit->kind == SelectionKind::segment) return;  // the press only selects the main video
            target = canvas.resizeTargetFor(hit);
            if (target) mode = CanvasDragMode::move;
        } else if (selection && selection->kind == SelectionKind::captions) {
            target.reset();
            captionStart = controller_->document().captions.y;
            mode = CanvasDragMode::captions;
        }
    }
    if (!mode) return;

    state_.dragMode = mode;
    // The target is kept as it was at the start; reading it again on later moves would add each
    // change to the one before.
    state_.resizeTarget = *mode == CanvasDragMode::captions ? std::nullopt : target;
    state_.dragStart = point;
    state_.captionStartY = captionStart;
    ++gDragCounter;
    const std::optional<QString> itemId =
        state_.resizeTarget ? state_.resizeTarget->selection.id : (selection ? selection->id : std::nullopt);
    // The third drag of the process, moving item "a", gets "canvas-move-a-3". Filling all three
    // places in one arg call keeps a percent sign within an id from being taken for a placeholder.
    state_.gestureKey = QStringLiteral("canvas-%1-%2-%3")
                            .arg(canvasDragModeName(*mode), itemId.value_or(QString()), QString::number(gDragCounter));
    controller_->setActiveGestureKey(state_.gestureKey);
    if (!filtering_ && qApp) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void PreviewCanvas::dragUpdate(QPointF p) {
    if (!state_.dragMode || !controller_ || controller_->isDisposed()) return;
    const QPointF s = state_.dragStart;
    const QSizeF frame = frameRect_.size();
    const QString key = state_.gestureKey;

    if (*state_.dragMode == CanvasDragMode::captions) {
        if (frame.height() <= 0) return;
        // The pointer's travel is turned into a fraction of the frame height. From 0.80 in a frame
        // 600 high, 60 px up gives 0.70, and 120 px down gives 1.00, held at 0.95.
        const double y = std::clamp(state_.captionStartY + (p.y() - s.y()) / frame.height(), kCaptionMin, kCaptionMax);
        const ReelDocument& document = controller_->document();
        CaptionTrack captions = document.captions;
        captions.y = y;
        controller_->commitFromDocument(document.copyWith({.captions = captions}), key);
        return;
    }
    // Positions are divided by the frame's size below, so an empty frame has to stop here.
    if (!state_.resizeTarget || frame.width() <= 0 || frame.height() <= 0) return;

    const CanvasResizeTarget& target = *state_.resizeTarget;
    const CanvasBox& box = target.box;
    const QPointF c = box.centre;
    const auto normalised = [frame](QPointF at) { return QPointF(at.x() / frame.width(), at.y() / frame.height()); };

    QPointF centre = c;
    double value = target.value;
    double rotation = box.rotation;
    switch (*state_.dragMode) {
        case CanvasDragMode::rotate: {
            // Adds the angle the pointer has swept around the centre since the start, so the item
            // does not jump to the pointer. A box at 10 degrees with a sweep of 78 gives 88, which
            // snaps to 90. Where atan2 jumps between 180 and -180 the sum is off by a full turn,
            // which snapAngle removes.
            rotation = snapAngle(box.rotation + degreesOf(std::atan2(p.y() - c.y(), p.x() - c.x())) -
                                 degreesOf(std::atan2(s.y() - c.y(), s.x() - c.x())));
            state_.readout = QString::number(std::llround(rotation)) + QStringLiteral("°");
            break;
        }
        case CanvasDragMode::scale: {
            double d0 = std::hypot(s.x() - c.x(), s.y() - c.y());
            // A start almost on the centre would divide by zero or make the value leap, so the
            // distance counts as at least 1 px.
            if (d0 <= 1) d0 = 1;
            const double d1 = std::hypot(p.x() - c.x(), p.y() - c.y());
            // The value grows with the distance from the centre: 0.5 grabbed at 100 px and pulled
            // to 150 px becomes 0.75, then is held within the target's limits.
            value = std::clamp(target.value * d1 / d0, target.minimum, target.maximum);
            state_.readout = target.formatter ? target.formatter(value) : QString::number(value);
            break;
        }
        case CanvasDragMode::move: {
            // Snapping starts from the unsnapped position each time, so an item leaves a guide as
            // soon as the pointer has moved more than the snap distance past it.
            const CanvasMoveSnap snap = snapCanvasMove(box, c + (p - s), frame);
            centre = snap.centre;
            state_.verticalGuides = snap.verticalGuides;
            state_.horizontalGuides = snap.horizontalGuides;
            break;
        }
        case CanvasDragMode::captions: break;
    }
    // The commit rebuilds the canvas through the controller's notice; when nothing was written (the
    // item went away) the guides and readout still need a build of their own.
    const int builds = builds_;
    const QPointF at = normalised(centre);
    // All values are passed on each update, and those the mode does not change keep their starting
    // values. The centre goes out as fractions of the frame: 270 in a width of 1080 is 0.25.
    if (target.apply) target.apply(at.x(), at.y(), value, rotation, key);
    if (builds_ == builds) rebuild();
}

void PreviewCanvas::dragEnd() {
    if (!state_.dragMode) return;
    // The controller may be gone by now; the canvas's own drag state is cleared either way. The
    // rebuild comes last because it copies the guides and readout from that state, and would
    // otherwise keep them on screen.
    if (controller_) controller_->setActiveGestureKey(std::nullopt);
    resetDrag();
    rebuild();
}

// The start point, the caption start and the gesture key keep their old values: they are read only
// during a drag, and the next dragStart overwrites them.
void PreviewCanvas::resetDrag() {
    state_.dragMode.reset();
    state_.resizeTarget.reset();
    state_.verticalGuides.clear();
    state_.horizontalGuides.clear();
    state_.readout.reset();
    if (filtering_ && qApp) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

}  // namespace cutloom
