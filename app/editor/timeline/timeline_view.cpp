#include "app/editor/timeline/timeline_view.h"
#include "app/editor/timeline/document_item.h"

#include "app/editor/timeline/asset_drag.h"
#include "app/editor/timeline/editor_controller.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr double kTileInset = 3;
constexpr double kPlayheadWidth = 2;
constexpr double kInsertionLineHeight = 3;
constexpr double kLabelSize = 11;
constexpr double kDiamondSize = 10;
constexpr double kLinkBadgeSize = 12;

bool ctrlOrMeta(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

void selectTile(EditorController& controller, const SelectionRef& ref, bool keepIfSelected,
                Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier) || ctrlOrMeta(modifiers)) {
        controller.toggleSelected(ref);
        return;
    }
    if (keepIfSelected && controller.isSelected(ref)) return;
    controller.select(ref);
}

TimelineView::TimelineView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Time runs left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    micros_ = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };

    // The frame: the toolbar on top, a 1 px divider, and the header column beside the canvas,
    // scrolling with it vertically.
    setViewportMargins(kHeaderWidth, kToolbarHeight + 1, 0, 0);
    toolbar_ = new TimelineToolbar(toolbarCallbacks(), this);
    divider_ = new QWidget(this);
    divider_->setAutoFillBackground(true);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, withAlpha(Qt::white, 0.12));
    divider_->setPalette(line);
    headerHost_ = new QWidget(this);
    headerColumn_ = new QWidget(headerHost_);
    layoutFrame();
    refreshToolbar();
    updateScrollBars();
}

void TimelineView::setCallbacks(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    refreshToolbar();
}

void TimelineView::setLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    refreshToolbar();
}

TimelineToolbarCallbacks TimelineView::toolbarCallbacks() {
    TimelineToolbarCallbacks t;
    t.undo = [this] {
        if (controller_) controller_->undo();
    };
    t.redo = [this] {
        if (controller_) controller_->redo();
    };
    t.split = [this](std::optional<bool> deleteAfter) {
        if (callbacks_.onSplit) callbacks_.onSplit(deleteAfter);
    };
    t.deleteSelection = [this] {
        if (controller_) controller_->deleteSelection();
    };
    t.trimToolChanged = [this](TrimTool tool) {
        if (callbacks_.onTrimToolChanged) {
            callbacks_.onTrimToolChanged(tool);
        } else {
            setTrimTool(tool);
        }
    };
    t.recordVoiceOver = [this] {
        if (callbacks_.onRecordVoiceOver) callbacks_.onRecordVoiceOver();
    };
    t.mainMagnetChanged = [this](bool on) {
        if (callbacks_.onMainMagnetChanged) {
            callbacks_.onMainMagnetChanged(on);
        } else if (controller_) {
            controller_->setMainMagnet(on);
        }
        refreshToolbar();
    };
    t.snappingChanged = [this](bool on) {
        if (callbacks_.onSnappingChanged) {
            callbacks_.onSnappingChanged(on);
        } else {
            setPreferences(on, skimming_);
        }
        refreshToolbar();
    };
    t.linkageChanged = [this](bool on) {
        if (callbacks_.onLinkageChanged) {
            callbacks_.onLinkageChanged(on);
        } else if (controller_) {
            controller_->setLinkage(on);
        }
        refreshToolbar();
    };
    t.skimmingChanged = [this](bool on) {
        if (callbacks_.onSkimmingChanged) {
            callbacks_.onSkimmingChanged(on);
        } else {
            setPreferences(snapping_, on);
        }
        refreshToolbar();
    };
    t.loopChanged = [this](bool on) {
        if (callbacks_.onLoopChanged) {
            callbacks_.onLoopChanged(on);
        } else {
            setLoop(on);
        }
        refreshToolbar();
    };
    t.addTrack = [this](TrackKind kind, const QString& id) {
        if (controller_) controller_->addTrack(kind, id);
    };
    t.zoomChanged = [this](double pps) { setPixelsPerSecond(pps); };
    t.scrollToStart = [this] { setHorizontalOffset(0); };
    return t;
}

void TimelineView::refreshToolbar() {
    if (!toolbar_) return;
    TimelineToolbarInputs in;
    in.canUndo = controller_ && controller_->canUndo();
    in.canRedo = controller_ && controller_->canRedo();
    in.hasSelection = controller_ && !controller_->selectionEntries().empty();
    in.trimTool = trimTool_;
    in.mainMagnet = controller_ ? controller_->mainMagnet() : true;
    in.snapping = snapping_;
    in.linkage = controller_ ? controller_->linkage() : true;
    in.skimming = skimming_;
    in.loop = loop_;
    in.voiceOver = bool(callbacks_.onRecordVoiceOver);
    in.pixelsPerSecond = pixelsPerSecond_;
    in.viewportWidth = viewportWidth_;
    in.reelLengthMs = durationMs();
    if (!(in == toolbar_->inputs())) toolbar_->setInputs(in);
}

void TimelineView::layoutFrame() {
    if (!toolbar_) return;
    toolbar_->setGeometry(0, 0, width(), kToolbarHeight);
    divider_->setGeometry(0, kToolbarHeight, width(), 1);
    const QRect canvas = viewport()->geometry();
    headerHost_->setGeometry(0, canvas.top(), kHeaderWidth, canvas.height());
    headerColumn_->setGeometry(0, -verticalScrollBar()->value(), kHeaderWidth,
                               std::max(int(std::ceil(contentHeight())), canvas.height()));
}

namespace {

// Whether two lanes show the same header (their items do not matter to it).
bool sameHeader(const TimelineLane& a, const TimelineLane& b) {
    return a.isMain == b.isMain && a.label == b.label && a.icon == b.icon && a.track == b.track &&
           a.mainTrack == b.mainTrack && a.height == b.height;
}

}  // namespace

void TimelineView::refreshHeaders() {
    const std::vector<TimelineLane>& now = lanes();
    bool same = now.size() == headerLanes_.size();
    for (std::size_t i = 0; same && i < now.size(); ++i) same = sameHeader(now[i], headerLanes_[i]);
    if (same) return;
    for (TrackHeader* header : headers_) header->deleteLater();
    headers_.clear();
    headerLanes_.clear();
    TrackHeaderActions actions;
    QPointer<EditorController> controller = controller_;
    actions.updateTrack = [controller](const TimelineTrack& track, const std::optional<QString>& key) {
        if (controller) controller->updateTrack(track, key);
    };
    actions.deleteTrack = [controller](const QString& id) { return controller && controller->deleteTrack(id); };
    actions.moveTrack = [controller](const QString& id, int index) {
        return controller && controller->moveTrack(id, index);
    };
    actions.trackIndex = [controller](const QString& id) -> std::optional<int> {
        if (!controller) return std::nullopt;
        const std::vector<TimelineTrack>& tracks = controller->document().tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].id == id) return int(i);
        }
        return std::nullopt;
    };
    const LaneGeometry& g = geometry();
    for (std::size_t i = 0; i < now.size(); ++i) {
        TimelineLane shown = now[i];
        shown.items.clear();
        auto* header = new TrackHeader(shown, actions, headerColumn_);
        header->setGeometry(0, int(g.laneTop(int(i))), kHeaderWidth, int(shown.height));
        header->show();
        headers_.push_back(header);
        headerLanes_.push_back(std::move(shown));
    }
    layoutFrame();
}

TimelineView::~TimelineView() {
    if (controller_) QObject::disconnect(controllerConnection_);
    // The tiles may hold the last handles of their members: let them go while nothing listens.
    for (QObject* member : std::as_const(watched_)) {
        QObject::disconnect(member, nullptr, this, nullptr);
        QObject::disconnect(member, nullptr, viewport(), nullptr);
    }
    watched_.clear();
    tiles_.clear();
}

// ---- inputs ----

void TimelineView::setController(EditorController* controller) {
    if (controller_ == controller) return;
    if (controller_) QObject::disconnect(controllerConnection_);
    cancelGesture();
    controller_ = controller;
    if (controller_) {
        controllerConnection_ =
            connect(controller_, &EditorController::changed, this, &TimelineView::onControllerChanged);
    }
    shownLanes_.clear();
    refreshTiles(true);
}

void TimelineView::setPlayheadMs(qint64 ms) {
    if (ms == playheadMs_) return;
    const double h = std::max(contentHeight(), double(viewport()->height() + verticalScrollBar()->value()));
    invalidateCanvasRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_) - 2, 0, kPlayheadWidth + 4, h));
    playheadMs_ = ms;
    invalidateCanvasRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_) - 2, 0, kPlayheadWidth + 4, h));
}

void TimelineView::setCaptionLines(std::shared_ptr<const std::vector<CaptionLine>> lines) {
    if (lines == captionLines_) return;
    captionLines_ = std::move(lines);
    refreshTiles(false);
}

void TimelineView::setAssets(std::shared_ptr<const QHash<QString, MediaAsset>> assets) {
    if (assets == assets_) return;
    assets_ = std::move(assets);
    refreshTiles(false);
}

void TimelineView::setMediaSources(std::shared_ptr<WaveformFamily> waveforms, std::shared_ptr<StripImageFamily> strips) {
    waveforms_ = std::move(waveforms);
    strips_ = std::move(strips);
    // The tiles watch their files anew.
    tiles_.clear();
    pictureBytes_ = 0;
    refreshTiles(true);
}

void TimelineView::setPreferences(bool snapping, bool skimming) {
    snapping_ = snapping;
    if (skimming_ && !skimming && skimMs_) {
        skimMs_.reset();
        if (callbacks_.onScrub) callbacks_.onScrub(std::nullopt);
        invalidateAll();
    }
    skimming_ = skimming;
    refreshToolbar();
}

void TimelineView::setTrimTool(TrimTool tool) {
    if (tool == trimTool_) return;
    cancelGesture();
    trimTool_ = tool;
    invalidateAll();
    refreshToolbar();
}

// ---- view state ----

void TimelineView::setPixelsPerSecond(double pixelsPerSecond) {
    if (!(pixelsPerSecond > 0) || pixelsPerSecond == pixelsPerSecond_) return;
    cancelGesture();
    pixelsPerSecond_ = pixelsPerSecond;
    updateScrollBars();
    invalidateAll();
    refreshToolbar();
    Q_EMIT viewStateChanged();
}

int TimelineView::horizontalOffset() const { return horizontalScrollBar()->value(); }

void TimelineView::setHorizontalOffset(int x) { horizontalScrollBar()->setValue(x); }

const TimelineModel::Built& TimelineView::built() const {
    return model_.get(*controller_, LaneInputs{captionLines_, assets_});
}

const std::vector<TimelineLane>& TimelineView::lanes() const {
    static const std::vector<TimelineLane> empty;
    if (!controller_) return empty;
    return built().lanes;
}

const LaneGeometry& TimelineView::geometry() const {
    static const LaneGeometry empty{std::vector<TimelineLane>()};
    if (!controller_) return empty;
    return built().geometry;
}

qint64 TimelineView::durationMs() const {
    if (!controller_) return 0;
    return controller_->mainTrack().durationMs();
}

double TimelineView::contentWidth() const {
    return double(std::max<qint64>(1000, durationMs())) / 1000.0 * pixelsPerSecond_ + 400;
}

double TimelineView::contentHeight() const { return geometry().contentHeight(); }

qint64 TimelineView::msAtPixel(double x) const { return cutloom::msAtPixel(x, pixelsPerSecond_); }

bool TimelineView::snapActive() const { return snapping_ != ctrlOrMeta(modifiers_); }

qint64 TimelineView::snapTime(qint64 ms, const std::optional<QString>& excludeId) const {
    if (!controller_) return ms;
    return built().snap.snapTime(ms, excludeId, SnapInputs{playheadMs_, pixelsPerSecond_, snapActive()});
}

const QHash<QString, MediaAsset>& TimelineView::assetsMap() const {
    static const QHash<QString, MediaAsset> empty;
    return assets_ ? *assets_ : empty;
}

QPointF TimelineView::canvasPoint(const QPointF& viewportPoint) const {
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

std::optional<QRectF> TimelineView::tileRect(int lane, int item) const {
    const std::vector<TimelineLane>& all = lanes();
    if (lane < 0 || lane >= int(all.size())) return std::nullopt;
    const TimelineLane& l = all[std::size_t(lane)];
    if (item < 0 || item >= int(l.items.size())) return std::nullopt;
    const LaneItem& it = l.items[std::size_t(item)];
    QRectF box = cutloom::tileRect(it, geometry().laneTop(lane), l.height, pixelsPerSecond_);
    if (drag_.draggedPieceId && it.kind == SelectionKind::segment && it.id == drag_.draggedPieceId) {
        box.translate(drag_.dragDx, drag_.dragDy);
    }
    return box;
}

std::optional<int> TimelineView::laneAtCanvasY(double y) const { return geometry().laneAt(y); }

std::optional<std::pair<int, int>> TimelineView::tileAt(const QPointF& p) const {
    const std::optional<int> lane = laneAtCanvasY(p.y());
    if (!lane) return std::nullopt;
    const TimelineLane& l = lanes()[std::size_t(*lane)];
    const double top = geometry().laneTop(*lane);
    if (p.y() < top + kTileInset || p.y() >= top + l.height - kTileInset) return std::nullopt;
    // The topmost tile is the last one drawn: the last in lane order whose box holds the point.
    std::optional<int> hit;
    for (int i : laneIndex_[std::size_t(*lane)].visible(msAtPixel(p.x() - 6), msAtPixel(p.x()) + 1)) {
        const QRectF box = cutloom::tileRect(l.items[std::size_t(i)], top, l.height, pixelsPerSecond_);
        if (box.contains(p)) hit = std::max(hit.value_or(-1), i);
    }
    if (!hit) return std::nullopt;
    return std::make_pair(*lane, *hit);
}

// ---- refreshing ----

void TimelineView::onControllerChanged() {
    // A drag whose item disappeared (an undo from the keyboard mid-drag) ends quietly.
    if (drag_.draggingId && controller_ && !controller_->findItem(*drag_.draggingId) &&
        !controller_->isSegmentId(*drag_.draggingId)) {
        cancelGesture();
    }
    refreshTiles(false);
}

void TimelineView::refreshTiles(bool fullRepaint) {
    if (!controller_) {
        shownLanes_.clear();
        laneIndex_.clear();
        tiles_.clear();
        pictureBytes_ = 0;
        updateScrollBars();
        invalidateAll();
        refreshHeaders();
        refreshToolbar();
        return;
    }
    const TimelineModel::Built& b = built();
    const std::vector<TimelineLane>& now = b.lanes;

    // The lane index for painting and hit testing: rebuilt only for a new lane list.
    if (laneIndexSource_ != &b || laneIndexBuilds_ != model_.builds()) {
        laneIndex_.clear();
        laneIndex_.reserve(now.size());
        for (const TimelineLane& lane : now) laneIndex_.push_back(LaneSpanIndex(lane.items));
        laneIndexSource_ = &b;
        laneIndexBuilds_ = model_.builds();
    }

    const std::vector<SelectionRef> entries = controller_->selectionEntries();
    QSet<SelectionRef> selection(entries.begin(), entries.end());

    bool sameShape = !fullRepaint && shownLanes_.size() == now.size();
    for (std::size_t i = 0; sameShape && i < now.size(); ++i) {
        sameShape = shownLanes_[i].height == now[i].height && shownLanes_[i].label == now[i].label &&
                    shownLanes_[i].locked() == now[i].locked();
    }
    if (!sameShape) {
        invalidateAll();
    } else {
        // Repaint the tiles that changed (or changed their selected look), at their old and new
        // places. A lane whose items are all equal and whose selection did not change is passed by.
        const LaneGeometry& g = b.geometry;
        const bool selectionChanged = selection != shownSelection_;
        for (std::size_t li = 0; li < now.size(); ++li) {
            if (!selectionChanged && shownLanes_[li].items == now[li].items) continue;
            const double top = g.laneTop(int(li));
            const double height = now[li].height;
            QHash<SelectionRef, const LaneItem*> before;
            before.reserve(qsizetype(shownLanes_[li].items.size()));
            for (const LaneItem& item : shownLanes_[li].items) before.insert(refOf(item), &item);
            for (const LaneItem& item : now[li].items) {
                const SelectionRef ref = refOf(item);
                const LaneItem* old = before.value(ref);
                const bool look = selection.contains(ref) == shownSelection_.contains(ref);
                if (old && *old == item && look) {
                    before.remove(ref);
                    continue;
                }
                if (old) {
                    invalidateCanvasRect(cutloom::tileRect(*old, top, height, pixelsPerSecond_).adjusted(-3, -3, 3, 3));
                    before.remove(ref);
                }
                invalidateCanvasRect(cutloom::tileRect(item, top, height, pixelsPerSecond_).adjusted(-3, -3, 3, 3));
            }
            for (const LaneItem* gone : std::as_const(before)) {
                invalidateCanvasRect(cutloom::tileRect(*gone, top, height, pixelsPerSecond_).adjusted(-3, -3, 3, 3));
            }
        }
    }
    // The marks and the marked range live on the ruler, which spans every lane.
    const auto range = controller_->markedRange();
    if (range != rangeShown_ || controller_->inMark() != inShown_ || controller_->outMark() != outShown_) {
        invalidateAll();
    }
    rangeShown_ = range;
    inShown_ = controller_->inMark();
    outShown_ = controller_->outMark();
    if (markersShown_ != controller_->document().beatMarkers) {
        markersShown_ = controller_->document().beatMarkers;
        markers_ = std::make_shared<const std::vector<qint64>>(markersShown_);
        invalidateAll();
    }
    if (badgeDocument_ != controller_->current().sharedDocument() || badgeLinkage_ != controller_->linkage()) {
        badges_.clear();
        badgeDocument_ = controller_->current().sharedDocument();
        badgeLinkage_ = controller_->linkage();
    }

    shownLanes_ = now;
    shownSelection_ = std::move(selection);

    // Drop the caches of items that are gone, once enough of them piled up.
    std::size_t items = 0;
    for (const TimelineLane& lane : now) items += lane.items.size();
    if (std::size_t(tiles_.size()) > items + 64) {
        QSet<SelectionRef> alive;
        alive.reserve(qsizetype(items));
        for (const TimelineLane& lane : now) {
            for (const LaneItem& item : lane.items) alive.insert(refOf(item));
        }
        for (auto it = tiles_.begin(); it != tiles_.end();) {
            if (alive.contains(it.key())) {
                ++it;
                continue;
            }
            pictureBytes_ -= it->picture.sizeInBytes();
            it = tiles_.erase(it);
        }
    }
    updateScrollBars();
    refreshHeaders();
    layoutFrame();
    refreshToolbar();
}

void TimelineView::updateScrollBars() {
    const int w = viewport()->width();
    const int h = viewport()->height();
    viewportWidth_ = w > 0 ? w : kInitialViewportWidth;
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - w));
    horizontalScrollBar()->setPageStep(std::max(1, w));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - h));
    verticalScrollBar()->setPageStep(std::max(1, h));
    verticalScrollBar()->setSingleStep(12);
}

void TimelineView::invalidateCanvasRect(const QRectF& canvasRect) {
    const QRect r = canvasRect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
                        .toAlignedRect()
                        .intersected(viewport()->rect());
    if (r.isEmpty()) return;
    invalidated_ += r;
    viewport()->update(r);
}

void TimelineView::invalidateAll() {
    invalidated_ += viewport()->rect();
    viewport()->update();
}

QRegion TimelineView::takeInvalidated() {
    QRegion r = invalidated_;
    invalidated_ = QRegion();
    return r;
}

// ---- tiles ----

SelectionRef TimelineView::refOf(const LaneItem& item) const {
    if (item.kind == SelectionKind::captions) return SelectionRef::captions();
    return SelectionRef{item.kind, item.id};
}

bool TimelineView::isItemSelected(const LaneItem& item) const {
    return controller_ && controller_->isSelected(refOf(item));
}

TimelineView::DragKind TimelineView::dragKindFor(const TimelineLane& lane, const LaneItem& item) const {
    const bool locked = lane.locked();
    const bool isPiece = item.kind == SelectionKind::segment && item.id.has_value();
    const bool slip = trimTool_ == TrimTool::slip && !locked &&
                      (isPiece || item.kind == SelectionKind::video || item.kind == SelectionKind::audio);
    const bool slide = trimTool_ == TrimTool::slide && isPiece && !locked;
    if (slide) return DragKind::slide;
    if (slip) return DragKind::slip;
    if (item.movable && !locked) return DragKind::freeMove;
    if (isPiece && !locked) return DragKind::pieceDrag;
    return DragKind::none;
}

std::optional<TileHandle> TimelineView::handlesOf(const TimelineLane& lane, const LaneItem& item) const {
    if (lane.locked() || !item.id) return std::nullopt;
    const bool isPiece = item.kind == SelectionKind::segment;
    if (isPiece && (trimTool_ == TrimTool::ripple || trimTool_ == TrimTool::roll)) return TileHandle::edge;
    if (trimTool_ == TrimTool::select && item.trimmable && isItemSelected(item)) return TileHandle::trim;
    return std::nullopt;
}

namespace {

constexpr double kHandleWidth = 8;
constexpr double kHandleInset = 4;

QRectF handleRect(const QRectF& box, bool startEdge) {
    const double width = std::min(kHandleWidth, box.width() / 2);
    return QRectF(startEdge ? box.left() : box.right() - width, box.top() + kHandleInset, width,
                  std::max(0.0, box.height() - 2 * kHandleInset));
}

}  // namespace

std::optional<TimelineView::HandleHit> TimelineView::handleAt(const QPointF& p) const {
    const std::optional<int> lane = laneAtCanvasY(p.y());
    if (!lane || !controller_) return std::nullopt;
    const TimelineLane& l = lanes()[std::size_t(*lane)];
    const double top = geometry().laneTop(*lane);
    std::optional<HandleHit> hit;
    for (int i : laneIndex_[std::size_t(*lane)].visible(msAtPixel(p.x() - 8), msAtPixel(p.x() + 8) + 1)) {
        const LaneItem& item = l.items[std::size_t(i)];
        const std::optional<TileHandle> kind = handlesOf(l, item);
        if (!kind) continue;
        const QRectF box = cutloom::tileRect(item, top, l.height, pixelsPerSecond_);
        for (const bool start : {true, false}) {
            if (handleRect(box, start).contains(p)) hit = HandleHit{*lane, i, *kind, start};
        }
    }
    return hit;
}

std::optional<qint64> TimelineView::assetDurationMs(const QString& assetId) const {
    const auto it = assetsMap().constFind(assetId);
    if (it == assetsMap().cend() || it->durationMs <= 0) return std::nullopt;
    return it->durationMs;
}

EditorController::AssetDurationLookup TimelineView::durationLookup() const {
    const std::shared_ptr<const QHash<QString, MediaAsset>> assets = assets_;
    return [assets](const QString& id) -> std::optional<qint64> {
        if (!assets) return std::nullopt;
        const auto it = assets->constFind(id);
        if (it == assets->cend() || it->durationMs <= 0) return std::nullopt;
        return it->durationMs;
    };
}

void TimelineView::paintHandles(QPainter& p, const QRectF& box, TileHandle handle) {
    p.save();
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(handle == TileHandle::trim ? withAlpha(Qt::white, 0.85) : withAlpha(QColor(0xFF, 0xC1, 0x07), 0.90));
    for (const bool start : {true, false}) p.drawRoundedRect(handleRect(box, start), 2, 2);
    p.restore();
}

std::optional<QString> TimelineView::storedWaveformFor(const LaneItem& item) const {
    if (!item.waveformPath || !item.assetId) return std::nullopt;
    const auto it = assetsMap().constFind(*item.assetId);
    if (it == assetsMap().cend() || it->localPath != *item.waveformPath) return std::nullopt;
    return it->waveformPath;
}

TimelineView::TileCache& TimelineView::tileCacheFor(const LaneItem& item) {
    const SelectionRef key = refOf(item);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) it = tiles_.insert(key, TileCache());
    TileCache& cache = *it;
    if (cache.look && cache.item == item) return cache;
    if (!cache.look || cache.item.label != item.label) {
        cache.label = QStaticText(item.label);
        cache.label.setTextFormat(Qt::PlainText);
        cache.label.setPerformanceHint(QStaticText::AggressiveCaching);
    }
    // Keep the members the item still uses; watch the new ones (a family gives every tile of
    // one file the same member, so one file is read or built once).
    std::optional<QString> stripPath;
    if (item.assetId) {
        const auto asset = assetsMap().constFind(*item.assetId);
        if (asset != assetsMap().cend() && asset->stripPath && !asset->stripPath->isEmpty()) {
            stripPath = *asset->stripPath;
        }
    }
    if (!stripPath || !strips_) {
        cache.strip.reset();
    } else if (!cache.strip || cache.strip->key() != *stripPath) {
        cache.strip = strips_->watch(*stripPath);
        watchMember(cache.strip.get());
    }
    if (!item.waveformPath || !waveforms_) {
        cache.waveform.reset();
    } else {
        const WaveformKey wanted{storedWaveformFor(item), *item.waveformPath};
        if (!cache.waveform || !(cache.waveform->key() == wanted)) {
            cache.waveform = waveforms_->watch(wanted);
            watchMember(cache.waveform.get());
        }
    }
    cache.item = item;
    return cache;
}

void TimelineView::watchMember(QObject* member) {
    if (!member || watched_.contains(member)) return;
    watched_.insert(member);
    // A file that arrives repaints the canvas; its tiles pick the value up when painted.
    connect(member, SIGNAL(changed()), viewport(), SLOT(update()));
    connect(member, &QObject::destroyed, this, [this, member] { watched_.remove(member); });
}

bool TimelineView::hasLinkBadge(const LaneItem& item) {
    if (!item.id || !controller_) return false;
    const auto memo = badges_.constFind(*item.id);
    if (memo != badges_.cend()) return *memo;
    const bool grouped = groupContaining(controller_->document(), *item.id).has_value();
    const bool badge = grouped || !controller_->linkedItemIds(refOf(item)).empty();
    badges_.insert(*item.id, badge);
    return badge;
}

namespace {

// Tiles up to this width are kept as one picture; a longer tile keeps a window of this width
// around what shows, moved in steps of kPictureStep.
constexpr int kPictureWidth = 4096;
constexpr int kPictureStep = 1024;
constexpr int kPictureMargin = 3;
// Pictures kept at most, in bytes; beyond it those not drawn by the last paint go.
constexpr qint64 kPictureBudget = qint64(96) * 1024 * 1024;

LaneItem relativeToStart(LaneItem item) {
    for (qint64& t : item.markTimes) t -= item.startMs;
    item.endMs -= item.startMs;
    item.startMs = 0;
    return item;
}

}  // namespace

void TimelineView::drawTileLook(QPainter& p, TileCache& cache, const QRectF& box, bool selected, bool badge,
                                double fromX, double toX) {
    const LaneItem& item = cache.item;
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(rounded, withAlpha(item.colour, selected ? 0.85 : 0.55));

    p.save();
    p.setClipPath(rounded, Qt::IntersectClip);
    const QRectF visible(box.left() + fromX, box.top(), toX - fromX, box.height());
    // 1. The thumbnail strip, stretched so that the source from in to out fills the tile.
    if (cache.strip) {
        const std::shared_ptr<const QImage> strip = cache.strip->value();
        const auto asset = item.assetId ? assetsMap().constFind(*item.assetId) : assetsMap().cend();
        const qint64 durationMs = asset != assetsMap().cend() ? asset->durationMs : 0;
        if (strip && !strip->isNull() && durationMs > 0) {
            const double in = double(item.sourceInMs.value_or(0));
            const double out = item.sourceOutMs ? double(*item.sourceOutMs) : double(item.endMs - item.startMs) + in;
            const double d = double(durationMs);
            const double stripWidth = box.width() * d / std::max(1.0, out - in);
            const double stripLeft = box.left() - stripWidth * in / d;
            // Only the visible stretch of the (possibly very wide) strip is scaled.
            const QRectF target = QRectF(stripLeft, box.top(), stripWidth, box.height()).intersected(visible);
            if (!target.isEmpty() && stripWidth > 0) {
                const double sx = strip->width() / stripWidth;
                const QRectF source((target.left() - stripLeft) * sx, 0, target.width() * sx, strip->height());
                p.setOpacity(0.55);
                p.drawImage(target, *strip, source);
                p.setOpacity(1.0);
            }
        }
    }
    // 2. The waveform.
    if (cache.waveform) {
        if (const std::shared_ptr<const WaveformPeaks> peaks = cache.waveform->value()) {
            const double h = box.height();
            const double wh = item.centredWaveform ? h : h * 0.4;
            ClipWaveformPainter wave;
            wave.peaks = peaks;
            wave.sourceStartMs = item.sourceInMs.value_or(0);
            wave.msPerPixel = 1000.0 / pixelsPerSecond_ * item.speed;
            wave.colour = withAlpha(Qt::white, item.centredWaveform ? 0.55 : 0.40);
            wave.centred = item.centredWaveform;
            p.save();
            p.translate(box.left(), box.bottom() - wh);
            wave.paint(p, QSizeF(box.width(), wh), fromX - 2, toX + 2);
            p.restore();
        }
    }
    // 3. The label: one line, cut at the tile's edge, with a soft dark shadow.
    {
        QFont font = p.font();
        font.setPixelSize(int(kLabelSize));
        p.setFont(font);
        const QRectF labelBox = box.adjusted(8, 2, -8, 0).intersected(visible.adjusted(-1, 0, 1, 0));
        if (labelBox.width() > 0) {
            p.save();
            p.setClipRect(labelBox, Qt::IntersectClip);
            const QPointF at = box.topLeft() + QPointF(8, 2);
            p.setPen(withAlpha(Qt::black, 0.45));
            for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
                p.drawStaticText(at + d, cache.label);
            }
            p.setPen(Qt::white);
            p.drawStaticText(at, cache.label);
            p.restore();
        }
    }
    // 4. The link badge.
    if (badge) {
        const QRectF mark(box.right() - 3 - kLinkBadgeSize, box.top() + 2, kLinkBadgeSize, kLinkBadgeSize);
        p.save();
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.translate(mark.center());
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-6, -2.5, 7, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(-1, -2.5, 7, 5), 2.5, 2.5);
        p.restore();
    }
    // 5. Keyframe diamonds, at their reel times inside the span.
    if (!item.markTimes.empty()) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (const qint64 t : item.markTimes) {
            if (t < item.startMs || t > item.endMs) continue;
            const double left =
                box.left() + pixelOfMs(t, pixelsPerSecond_) - pixelOfMs(item.startMs, pixelsPerSecond_) - kDiamondSize / 2;
            const QRectF d(left, box.bottom() - 1 - kDiamondSize, kDiamondSize, kDiamondSize);
            if (d.right() < visible.left() - 1 || d.left() > visible.right() + 1) continue;
            const QPointF c = d.center();
            const QPointF pts[4] = {{c.x(), d.top()}, {d.right() - 1, c.y()}, {c.x(), d.bottom()}, {d.left() + 1, c.y()}};
            p.drawPolygon(pts, 4);
        }
        p.restore();
    }
    p.restore();  // clip

    // The border, over the content.
    p.setBrush(Qt::NoBrush);
    p.setPen(selected ? QPen(Qt::white, 1.5) : QPen(item.colour, 1));
    p.drawRoundedRect(box, 5, 5);
}

void TimelineView::paintTile(QPainter& p, const TimelineLane& lane, int laneIndex, int itemIndex,
                             const QRectF& exposed) {
    const LaneItem& item = lane.items[std::size_t(itemIndex)];
    const double laneTop = geometry().laneTop(laneIndex);
    const QRectF undragged = cutloom::tileRect(item, laneTop, lane.height, pixelsPerSecond_);
    const bool dragged = drag_.draggedPieceId && item.kind == SelectionKind::segment && item.id == drag_.draggedPieceId;
    const QRectF box = dragged ? undragged.translated(drag_.dragDx, drag_.dragDy) : undragged;
    if (!box.adjusted(-kPictureMargin, -kPictureMargin, kPictureMargin, kPictureMargin).intersects(exposed)) return;

    TileCache& cache = tileCacheFor(item);
    cache.lastPaint = paintSerial_;
    const bool locked = lane.locked();
    const bool selected = isItemSelected(item);
    const bool badge = hasLinkBadge(item);
    const std::shared_ptr<const QImage> strip = cache.strip ? cache.strip->value() : nullptr;
    const std::shared_ptr<const WaveformPeaks> peaks = cache.waveform ? cache.waveform->value() : nullptr;

    // The part of the tile that shows, in tile-local pixels.
    const double showFrom = std::max(0.0, exposed.left() - box.left());
    const double showTo = std::min(box.width(), exposed.right() - box.left());
    const int tileWidth = int(std::ceil(box.width()));
    int windowStart = 0;
    int windowWidth = tileWidth;
    if (tileWidth > kPictureWidth) {
        windowStart = std::max(0, int(std::floor((showFrom - kPictureStep / 2.0) / kPictureStep)) * kPictureStep);
        windowWidth = std::min(kPictureWidth, tileWidth - windowStart);
    }
    p.save();
    p.setOpacity(locked ? 0.6 : dragged ? 0.8 : 1.0);
    if (showTo > windowStart + windowWidth + 1) {
        // More shows than a window holds (a very wide view): drawn directly.
        drawTileLook(p, cache, box, selected, badge, showFrom, showTo);
    } else {
        const TileLook look{relativeToStart(item), box.height(), pixelsPerSecond_, selected, badge,
                            strip.get(), peaks.get(), windowStart, windowWidth};
        if (cache.look == look && !cache.picture.isNull()) {
            ++tileCacheHits_;
        } else {
            pictureBytes_ -= cache.picture.sizeInBytes();
            const qreal ratio = devicePixelRatioF();
            QImage picture(QSize(windowWidth + 2 * kPictureMargin, int(std::ceil(box.height())) + 2 * kPictureMargin) * ratio,
                           QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                QPainter q(&picture);
                q.setFont(p.font());
                q.translate(kPictureMargin - windowStart, kPictureMargin);
                drawTileLook(q, cache, QRectF(0, 0, box.width(), box.height()), selected, badge, windowStart,
                             windowStart + windowWidth);
            }
            cache.picture = std::move(picture);
            cache.look = look;
            pictureBytes_ += cache.picture.sizeInBytes();
            ++picturesRendered_;
        }
        p.drawImage(QPointF(box.left() + windowStart - kPictureMargin, box.top() - kPictureMargin), cache.picture);
    }
    if (const std::optional<TileHandle> handle = handlesOf(lane, item)) paintHandles(p, box, *handle);
    // A library item held over the tile.
    if (libraryHoverTile_ && libraryHoverTile_->first == laneIndex && libraryHoverTile_->second == itemIndex) {
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::accent, 2.5));
        p.drawRoundedRect(box, 5, 5);
    }
    p.restore();
}

void TimelineView::trimPictures() {
    if (pictureBytes_ <= kPictureBudget) return;
    for (TileCache& cache : tiles_) {
        if (cache.lastPaint == paintSerial_ || cache.picture.isNull()) continue;
        pictureBytes_ -= cache.picture.sizeInBytes();
        cache.picture = QImage();
        cache.look.reset();
    }
}

// ---- painting ----

void TimelineView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.translate(-offset);
    paintCanvas(p, QRectF(event->rect()).translated(offset));
}

void TimelineView::paintCanvas(QPainter& p, const QRectF& exposed) {
    ++paintSerial_;
    p.save();
    p.setClipRect(exposed);
    p.fillRect(exposed, theme::background);
    if (!controller_) {
        p.restore();
        return;
    }
    const TimelineModel::Built& b = built();
    const std::vector<TimelineLane>& all = b.lanes;
    const LaneGeometry& g = b.geometry;
    const double width = contentWidth();
    const double height = std::max(g.contentHeight(), exposed.bottom());

    // The ruler, the grid lines, the marks and the markers.
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = pixelsPerSecond_;
    ruler.trackHeights.reserve(all.size());
    for (const TimelineLane& lane : all) ruler.trackHeights.push_back(lane.height);
    ruler.markedRange = controller_->markedRange();
    ruler.inMark = controller_->inMark();
    ruler.outMark = controller_->outMark();
    ruler.markers = markers_;
    ruler.paint(p, QSizeF(width, g.contentHeight()), exposed);

    // The lanes as drop targets: lit while something can land on them.
    for (int li = 0; li <= int(all.size()); ++li) {
        const bool lit = (libraryHoverLane_ && *libraryHoverLane_ == li) || (drag_.fileHoverLane && *drag_.fileHoverLane == li) ||
                         (drag_.targetLane && *drag_.targetLane == li && li != drag_.originLane);
        if (!lit) continue;
        const double top = g.laneTop(li);
        const double h = li < int(all.size()) ? all[std::size_t(li)].height : kNewTrackZoneHeight;
        p.fillRect(QRectF(0, top, width, h).intersected(exposed), withAlpha(Qt::white, 0.08));
    }

    // The tiles of the lanes that meet the exposed band, found by their spans.
    const qint64 fromMs = msAtPixel(exposed.left() - 8);
    const qint64 toMs = msAtPixel(exposed.right() + 8) + 1;
    std::optional<std::pair<int, int>> draggedTile;
    for (int li = 0; li < int(all.size()); ++li) {
        const TimelineLane& lane = all[std::size_t(li)];
        const double top = g.laneTop(li);
        if (top > exposed.bottom() || top + lane.height < exposed.top()) {
            if (!drag_.draggedPieceId || !lane.isMain) continue;
        }
        for (int i : laneIndex_[std::size_t(li)].visible(fromMs, toMs)) {
            const LaneItem& item = lane.items[std::size_t(i)];
            if (drag_.draggedPieceId && item.kind == SelectionKind::segment && item.id == drag_.draggedPieceId) {
                draggedTile = std::make_pair(li, i);
                continue;
            }
            paintTile(p, lane, li, i, exposed);
        }
        // A dragged piece may hang outside the exposed span; look for it by id.
        if (drag_.draggedPieceId && lane.isMain && !draggedTile) {
            for (int i = 0; i < int(lane.items.size()); ++i) {
                if (lane.items[std::size_t(i)].id == drag_.draggedPieceId) draggedTile = std::make_pair(li, i);
            }
        }
    }
    // The dragged piece floats above every lane.
    if (draggedTile) {
        paintTile(p, all[std::size_t(draggedTile->first)], draggedTile->first, draggedTile->second, exposed);
    }

    // The new-lane insertion line.
    if (drag_.insertionIndex) {
        const double top = g.laneTop(*drag_.insertionIndex) - kInsertionLineHeight / 2;
        p.fillRect(QRectF(0, top, width, kInsertionLineHeight), theme::accent);
    }
    // The skimming position and the playhead.
    if (skimming_ && skimMs_) {
        p.fillRect(QRectF(pixelOfMs(*skimMs_, pixelsPerSecond_), 0, 1, height), withAlpha(theme::accent, 0.6));
    }
    p.fillRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_), 0, kPlayheadWidth, height), Qt::white);
    p.restore();
    trimPictures();
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    layoutFrame();
    refreshToolbar();
    Q_EMIT viewStateChanged();
}

void TimelineView::scrollContentsBy(int, int) {
    if (headerColumn_) headerColumn_->move(0, -verticalScrollBar()->value());
    // The canvas is painted from the scroll offsets; a scroll repaints what shows.
    viewport()->update();
    invalidated_ += viewport()->rect();
    Q_EMIT viewStateChanged();
}

// ---- pointer gestures ----

void TimelineView::noteModifiers(Qt::KeyboardModifiers modifiers) { modifiers_ = modifiers; }

void TimelineView::seekToViewportX(double x) {
    const qint64 ms = std::clamp<qint64>(msAtPixel(canvasPoint(QPointF(x, 0)).x()), 0, durationMs());
    if (callbacks_.onSeek) callbacks_.onSeek(ms);
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    setFocus(Qt::MouseFocusReason);
    const QPointF p = canvasPoint(event->position());
    const std::optional<std::pair<int, int>> hit = tileAt(p);
    if (event->button() == Qt::RightButton) {
        if (hit) {
            const LaneItem& item = lanes()[std::size_t(hit->first)].items[std::size_t(hit->second)];
            const SelectionRef ref = refOf(item);
            if (!controller_->isSelected(ref)) controller_->select(ref);
            if (callbacks_.onContextMenu) callbacks_.onContextMenu(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    cancelGesture();
    gesture_ = Gesture();
    gesture_.pressViewport = event->position();
    gesture_.lastViewport = event->position();
    if (const std::optional<HandleHit> handle = handleAt(p)) {
        // Handles are opaque to the tile under them: a press there is the handle's alone.
        gesture_.kind = GestureKind::handle;
        gesture_.lane = handle->lane;
        gesture_.item = handle->item;
        gesture_.laneItem = lanes()[std::size_t(handle->lane)].items[std::size_t(handle->item)];
        gesture_.drag = DragKind::handle;
        gesture_.handle = handle->handle;
        gesture_.startEdge = handle->startEdge;
    } else if (hit) {
        const TimelineLane& lane = lanes()[std::size_t(hit->first)];
        gesture_.kind = GestureKind::tile;
        gesture_.lane = hit->first;
        gesture_.item = hit->second;
        gesture_.laneItem = lane.items[std::size_t(hit->second)];
        gesture_.pressInTile = p - cutloom::tileRect(gesture_.laneItem, geometry().laneTop(hit->first), lane.height,
                                                     pixelsPerSecond_).topLeft();
        gesture_.drag = dragKindFor(lane, gesture_.laneItem);
    } else {
        // The background: clears the selection and seeks; a drag keeps seeking.
        gesture_.kind = GestureKind::background;
        controller_->select(std::nullopt);
        seekToViewportX(event->position().x());
    }
    event->accept();
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    const QPointF pos = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        const bool overHandle = handleAt(canvasPoint(pos)).has_value();
        if (overHandle != (viewport()->cursor().shape() == Qt::SizeHorCursor)) {
            viewport()->setCursor(overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        if (skimming_) {
            const qint64 ms = std::clamp<qint64>(msAtPixel(canvasPoint(pos).x()), 0, durationMs());
            if (skimMs_ != ms) {
                const double h = std::max(contentHeight(), double(viewport()->height() + verticalScrollBar()->value()));
                if (skimMs_) invalidateCanvasRect(QRectF(pixelOfMs(*skimMs_, pixelsPerSecond_) - 1, 0, 3, h));
                skimMs_ = ms;
                invalidateCanvasRect(QRectF(pixelOfMs(ms, pixelsPerSecond_) - 1, 0, 3, h));
                if (callbacks_.onScrub) callbacks_.onScrub(ms);
            }
        }
        return;
    }
    switch (gesture_.kind) {
    case GestureKind::none:
        return;
    case GestureKind::background:
        seekToViewportX(pos.x());
        return;
    case GestureKind::tile:
        break;
    case GestureKind::handle:
        // Horizontal drags only.
        if (!gesture_.dragging) {
            if (std::abs(pos.x() - gesture_.pressViewport.x()) < QApplication::startDragDistance()) return;
            beginTileDrag(pos);
        }
        updateTileDrag(pos);
        return;
    }
    if (gesture_.cancelled) return;
    if (!gesture_.dragging) {
        if ((pos - gesture_.pressViewport).manhattanLength() < QApplication::startDragDistance()) return;
        if (gesture_.drag == DragKind::none) {
            // Not a tap any more, and this tile cannot be dragged.
            gesture_.cancelled = true;
            return;
        }
        beginTileDrag(pos);
        // The tile follows the pointer from where it was pressed.
        updateTileDrag(pos);
        return;
    }
    updateTileDrag(pos);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (event->button() != Qt::LeftButton || !controller_) return;
    const Gesture g = gesture_;
    if (g.kind == GestureKind::handle && g.dragging) endTileDrag();
    if (g.kind == GestureKind::tile && !g.cancelled) {
        if (g.dragging) {
            endTileDrag();
        } else {
            selectTile(*controller_, refOf(g.laneItem), false, event->modifiers());
        }
    }
    gesture_ = Gesture();
    event->accept();
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    if (event->key() == Qt::Key_Escape && gesture_.dragging) {
        cancelGesture();
        event->accept();
        return;
    }
    // Ctrl or Meta pressed mid-drag turns snapping over at once.
    if (gesture_.dragging && (event->key() == Qt::Key_Control || event->key() == Qt::Key_Meta)) {
        updateTileDrag(gesture_.lastViewport);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TimelineView::keyReleaseEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    if (gesture_.dragging && (event->key() == Qt::Key_Control || event->key() == Qt::Key_Meta)) {
        updateTileDrag(gesture_.lastViewport);
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TimelineView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
}

bool TimelineView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        if (skimming_ && skimMs_) {
            skimMs_.reset();
            invalidateAll();
            if (callbacks_.onScrub) callbacks_.onScrub(std::nullopt);
        }
        break;
    case QEvent::UngrabMouse:
        // The pointer was taken away mid-gesture (a popup, a window switch): the drag is cancelled.
        if (gesture_.dragging) cancelGesture();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TimelineView::focusOutEvent(QFocusEvent* event) {
    if (gesture_.dragging) cancelGesture();
    QAbstractScrollArea::focusOutEvent(event);
}

void TimelineView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && gesture_.dragging) cancelGesture();
    if (event->type() == QEvent::LayoutDirectionChange && layoutDirection() != Qt::LeftToRight) {
        setLayoutDirection(Qt::LeftToRight);
    }
    QAbstractScrollArea::changeEvent(event);
}

void TimelineView::beginTileDrag(const QPointF& viewportPos) {
    gesture_.dragging = true;
    gesture_.lastViewport = gesture_.pressViewport;
    Q_UNUSED(viewportPos);
    const LaneItem& item = gesture_.laneItem;
    if (gesture_.drag == DragKind::handle || gesture_.drag == DragKind::slip || gesture_.drag == DragKind::slide) {
        trim_ = TrimState();
        if (gesture_.drag == DragKind::handle) {
            trim_.trimOriginMs = gesture_.startEdge ? item.startMs : item.endMs;
        } else {
            selectTile(*controller_, refOf(item), true, modifiers_);
        }
        if (item.id) controller_->setActiveGestureKey(trimKeyOf(item));
        return;
    }
    selectTile(*controller_, refOf(item), true, modifiers_);
    drag_ = DragState();
    drag_.draggingId = item.id;
    drag_.originStartMs = item.startMs;
    drag_.originLane = gesture_.lane;
    drag_.pointerY = geometry().laneTop(gesture_.lane) + kTileInset + gesture_.pressInTile.y();
    for (const SelectionRef& entry : controller_->selectionEntries()) {
        if (!entry.id || entry.id == item.id) continue;
        if (const std::optional<DocumentItem> other = controller_->findItem(*entry.id)) {
            drag_.companionStarts.insert(*entry.id, itemStartMs(*other));
        }
    }
    // The drag's commits are one undo step however slowly the pointer moves.
    if (gesture_.drag == DragKind::freeMove && item.id) {
        controller_->setActiveGestureKey(QStringLiteral("drag-") + *item.id);
    }
}

void TimelineView::updateTileDrag(const QPointF& viewportPos) {
    if (!gesture_.dragging || !controller_) return;
    const QPointF d = viewportPos - gesture_.lastViewport;
    gesture_.lastViewport = viewportPos;
    switch (gesture_.drag) {
    case DragKind::freeMove: moveUpdate(d.x(), d.y()); break;
    case DragKind::pieceDrag: pieceUpdate(d.x(), d.y()); break;
    case DragKind::handle: handleUpdate(d.x()); break;
    case DragKind::slip:
    case DragKind::slide: slipUpdate(d.x()); break;
    case DragKind::none: break;
    }
}

void TimelineView::endTileDrag() {
    const LaneItem item = gesture_.laneItem;
    const DragKind kind = gesture_.drag;
    gesture_.dragging = false;
    if (kind == DragKind::freeMove) {
        moveEnd();
        controller_->setActiveGestureKey(std::nullopt);
    } else if (kind == DragKind::pieceDrag) {
        endPieceDrag(item);
    } else {
        // Handles and slip tiles have no drag end: every update has committed already.
        controller_->setActiveGestureKey(std::nullopt);
    }
}

void TimelineView::cancelGesture() {
    const Gesture g = gesture_;
    gesture_ = Gesture();
    if (!g.dragging || !controller_) {
        return;
    }
    if (g.drag == DragKind::pieceDrag) {
        drag_.draggingId.reset();
        drag_.companionStarts.clear();
        cancelPieceDrag();
        return;
    }
    if (g.drag == DragKind::handle || g.drag == DragKind::slip || g.drag == DragKind::slide) {
        // What the updates committed stays (one undo step); the drag only ends.
        trim_ = TrimState();
        controller_->setActiveGestureKey(std::nullopt);
        return;
    }
    // A move is put back where it began, in the same undo step as the drag's commits.
    if (g.drag == DragKind::freeMove && drag_.draggingId) {
        const QString id = *drag_.draggingId;
        const QString key = QStringLiteral("drag-") + id;
        if (!drag_.companionStarts.isEmpty()) {
            QHash<QString, qint64> starts = drag_.companionStarts;
            starts.insert(id, drag_.originStartMs);
            controller_->moveItemsBy(starts, 0, key);
        } else if (const std::optional<DocumentItem> now = controller_->findItem(id);
                   now && itemStartMs(*now) != drag_.originStartMs) {
            controller_->moveItem(id, key, drag_.originStartMs);
        }
        controller_->setActiveGestureKey(std::nullopt);
    }
    drag_ = DragState();
    invalidateAll();
}

void TimelineView::moveUpdate(double dx, double dy) {
    const LaneItem& item = gesture_.laneItem;
    if (!item.id || drag_.draggingId != item.id) return;
    const QString id = *item.id;
    drag_.dragDx += dx;
    drag_.dragDy += dy;
    const qint64 rawStart = std::max<qint64>(0, drag_.originStartMs + msAtPixel(drag_.dragDx));
    const qint64 length = item.endMs - item.startMs;
    const qint64 rawEnd = rawStart + length;
    const qint64 snappedStart = snapTime(rawStart, id);
    const qint64 snappedEnd = snapTime(rawEnd, id);
    qint64 newStart;
    if (snappedStart != rawStart) {
        newStart = snappedStart;
    } else {
        const qint64 m = snappedEnd - length;
        newStart = m == rawStart ? rawStart : std::max<qint64>(0, m);
    }
    const QString key = QStringLiteral("drag-") + id;
    if (!drag_.companionStarts.isEmpty()) {
        QHash<QString, qint64> starts = drag_.companionStarts;
        starts.insert(id, drag_.originStartMs);
        controller_->moveItemsBy(starts, newStart - drag_.originStartMs, key);
        return;
    }
    if (const std::optional<DocumentItem> now = controller_->findItem(id); now && itemStartMs(*now) != newStart) {
        controller_->moveItem(id, key, newStart);
    }

    const std::vector<TimelineLane>& all = lanes();
    const LaneGeometry& g = geometry();
    if (item.kind == SelectionKind::video) {
        const DropTarget t = dropTargetAt(all, g, item, drag_.pointerY + drag_.dragDy, drag_.originLane, *controller_,
                                          assetsMap());
        if (t.insertionIndex != drag_.insertionIndex || t.lane != drag_.targetLane) {
            drag_.insertionIndex = t.insertionIndex;
            drag_.targetLane = t.lane;
            invalidateAll();
        }
        return;
    }
    int j = drag_.originLane;
    double u = drag_.dragDy;
    while (u < -g.laneHeight(j) / 2 && j > 0) {
        j -= 1;
        u += g.laneHeight(j);
    }
    while (u > g.laneHeight(j) / 2 && j < g.laneCount() - 1) {
        j += 1;
        u -= g.laneHeight(j);
    }
    if (drag_.targetLane != j) {
        drag_.targetLane = j;
        invalidateAll();
    }
}

void TimelineView::moveEnd() {
    const LaneItem item = gesture_.laneItem;
    const std::optional<int> p = drag_.targetLane;
    const std::optional<int> q = drag_.insertionIndex;
    drag_.draggingId.reset();
    drag_.companionStarts.clear();
    drag_.targetLane.reset();
    drag_.insertionIndex.reset();
    invalidateAll();
    if (!item.id) return;
    if (item.kind == SelectionKind::video) {
        const qint64 start = itemEdge(*controller_, item, true).value_or(item.startMs);
        transferDraggedItem(item, q, p, start);
        return;
    }
    const std::vector<TimelineLane>& all = lanes();
    if (!p || *p == drag_.originLane || *p < 0 || *p >= int(all.size())) return;
    const TimelineLane& lane = all[std::size_t(*p)];
    if (!lane.track) return;
    if (!controller_->findItem(*item.id)) return;
    const qint64 start = itemEdge(*controller_, item, true).value_or(item.startMs);
    const qint64 end = itemEdge(*controller_, item, false).value_or(item.endMs);
    const QString trackId = lane.track->id;
    if (!controller_->isTrackFree(trackId, start, end, *item.id)) return;
    controller_->moveItem(*item.id, QStringLiteral("drag-") + *item.id, std::nullopt, trackId);
}

void TimelineView::pieceUpdate(double dx, double dy) {
    const LaneItem& item = gesture_.laneItem;
    if (!item.id || drag_.draggingId != item.id) return;
    const QRectF before = tileRect(gesture_.lane, gesture_.item).value_or(QRectF());
    drag_.dragDx += dx;
    drag_.dragDy += dy;
    const DropTarget t =
        dropTargetAt(lanes(), geometry(), item, drag_.pointerY + drag_.dragDy, drag_.originLane, *controller_, assetsMap());
    const bool targetChanged = t.insertionIndex != drag_.insertionIndex || t.lane != drag_.targetLane;
    drag_.draggedPieceId = item.id;
    drag_.targetLane = t.lane;
    drag_.insertionIndex = t.insertionIndex;
    if (targetChanged) {
        invalidateAll();
    } else {
        const QRectF after = tileRect(gesture_.lane, gesture_.item).value_or(QRectF());
        invalidateCanvasRect(before.united(after).adjusted(-4, -4, 4, 4));
    }
}

QString TimelineView::trimKeyOf(const LaneItem& item) const {
    if (gesture_.drag == DragKind::handle && gesture_.handle == TileHandle::trim) {
        return QStringLiteral("trim-") + item.id.value_or(QString());
    }
    const std::string_view tool = enumNameView(trimTool_);
    return QStringLiteral("trim-") + QString::fromLatin1(tool.data(), qsizetype(tool.size())) + QLatin1Char('-') +
           item.id.value_or(QString());
}

void TimelineView::handleUpdate(double dx) {
    const LaneItem item = gesture_.laneItem;
    if (!item.id || !controller_) return;
    const QString id = *item.id;
    const bool start = gesture_.startEdge;
    trim_.trimDx += dx;
    const bool isPiece = item.kind == SelectionKind::segment;
    if (gesture_.handle == TileHandle::trim) {
        // The target comes from the origin and the whole movement, the delta from the current edge:
        // nothing accumulates.
        const qint64 target = snapTime(trim_.trimOriginMs + msAtPixel(trim_.trimDx), id);
        if (isPiece) {
            const MainTrack& track = controller_->mainTrack();
            const auto placement = std::find_if(track.placements.begin(), track.placements.end(),
                                                [&id](const MainTrackPlacement& p) { return p.segment.id == id; });
            if (placement == track.placements.end()) return;
            const qint64 current = start ? placement->startMs : placement->endMs();
            if (target != current) {
                controller_->trimMainPiece(id, QStringLiteral("trim-") + id, target - current, durationLookup(), start);
            }
            return;
        }
        const std::optional<qint64> current = itemEdge(*controller_, item, start);
        if (current && target != *current) trimItemEdge(item, target - *current, start);
        return;
    }
    // Ripple and roll: deltas applied step by step.
    qint64 total;
    if (trimTool_ == TrimTool::roll || !start) {
        total = snapTime(trim_.trimOriginMs + msAtPixel(trim_.trimDx), id) - trim_.trimOriginMs;
    } else {
        total = msAtPixel(trim_.trimDx);
    }
    if (total == trim_.trimApplied) return;
    const qint64 delta = total - trim_.trimApplied;
    trim_.trimApplied = total;
    const QString key = trimKeyOf(item);
    if (trimTool_ == TrimTool::roll) {
        if (!start) {
            controller_->rollCutAfter(id, delta, key, durationLookup());
            return;
        }
        const MainTrack& track = controller_->mainTrack();
        for (std::size_t i = 1; i < track.placements.size(); ++i) {
            if (track.placements[i].segment.id == id) {
                controller_->rollCutAfter(track.placements[i - 1].segment.id, delta, key, durationLookup());
                return;
            }
        }
        return;
    }
    controller_->trimSegmentEdge(id, key, delta, start, durationLookup());
}

void TimelineView::slipUpdate(double dx) {
    const LaneItem item = gesture_.laneItem;
    if (!item.id || !controller_) return;
    trim_.trimDx += dx;
    const qint64 total = msAtPixel(trim_.trimDx);
    if (total == trim_.trimApplied) return;
    const qint64 delta = total - trim_.trimApplied;
    trim_.trimApplied = total;
    const QString key = trimKeyOf(item);
    if (gesture_.drag == DragKind::slide) {
        controller_->slidePiece(*item.id, delta, key, durationLookup());
    } else if (item.kind == SelectionKind::segment) {
        controller_->slipPiece(*item.id, delta, key, durationLookup());
    } else {
        const std::optional<qint64> duration =
            item.kind == SelectionKind::video && item.assetId ? assetDurationMs(*item.assetId) : std::nullopt;
        controller_->slipItem(*item.id, delta, key, duration);
    }
}

void TimelineView::trimItemEdge(const LaneItem& item, qint64 deltaMs, bool startEdge) {
    if (!controller_ || !item.id) return;
    const std::optional<DocumentItem> found = controller_->findItem(*item.id);
    if (!found) return;
    const std::optional<DocumentItem> trimmed = trimmedItem(*found, deltaMs, startEdge);
    if (!trimmed) return;
    const QString key = QStringLiteral("trim-") + *item.id;
    std::visit(
        [&](const auto& clip) {
            using Clip = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<Clip, EffectClip>) {
                controller_->updateItem(clip, key);
            } else if constexpr (std::is_same_v<Clip, VideoClip>) {
                controller_->updateItemWithLinks(clip, key);
            } else if constexpr (std::is_same_v<Clip, AudioClip>) {
                controller_->updateItemWithLinks(clip, key, durationLookup());
            } else if constexpr (std::is_same_v<Clip, ImageClip>) {
                controller_->updateImageClip(clip, key);
            } else {
                controller_->updateTextClip(clip, key);
            }
        },
        *trimmed);
}

void TimelineView::endPieceDrag(const LaneItem& item) {
    if (!controller_ || !item.id) return;
    const std::optional<int> t = drag_.targetLane;
    const std::optional<int> n = drag_.insertionIndex;
    const qint64 time = snapTime(std::max<qint64>(0, item.startMs + msAtPixel(drag_.dragDx)), item.id);
    drag_.draggingId.reset();
    drag_.companionStarts.clear();
    cancelPieceDrag();
    if (!t && !n) {
        if (!controller_->mainMagnet()) {
            controller_->shiftMainPiece(*item.id, time - item.startMs, QStringLiteral("drag-") + *item.id);
        }
        return;
    }
    transferDraggedItem(item, n, t, time);
}

void TimelineView::cancelPieceDrag() {
    drag_.draggedPieceId.reset();
    drag_.targetLane.reset();
    drag_.insertionIndex.reset();
    drag_.dragDx = 0;
    drag_.dragDy = 0;
    invalidateAll();
}

QString TimelineView::newTrackId() const {
    return unusedTrackId(controller_->document(), micros_ ? micros_() : 0);
}

void TimelineView::transferDraggedItem(const LaneItem& item, std::optional<int> n, std::optional<int> t, qint64 startMs) {
    if (!controller_ || !item.id) return;
    const std::vector<TimelineLane>& all = lanes();
    LaneTarget target;
    if (!n) {
        if (!t || *t == drag_.originLane || *t < 0 || *t >= int(all.size())) return;
        const TimelineLane& lane = all[std::size_t(*t)];
        if (lane.isMain) {
            target.trackId = kMainTrackId;
        } else if (lane.track) {
            target.trackId = lane.track->id;
        } else {
            return;
        }
    } else {
        const std::vector<TimelineTrack>& tracks = controller_->document().tracks;
        const auto indexOf = [&tracks](const QString& id) {
            const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const TimelineTrack& x) { return x.id == id; });
            return it == tracks.end() ? -1 : int(it - tracks.begin());
        };
        int position = 0;
        if (*n >= 0 && *n < int(all.size()) && all[std::size_t(*n)].track) {
            position = indexOf(all[std::size_t(*n)].track->id) + 1;
        } else {
            for (int above = std::min(*n, int(all.size())) - 1; above >= 0; --above) {
                if (all[std::size_t(above)].track) {
                    position = std::max(0, indexOf(all[std::size_t(above)].track->id));
                    break;
                }
            }
        }
        target.newTrackIndex = position;
    }
    const std::shared_ptr<const QHash<QString, MediaAsset>> assets = assets_;
    const EditorController::AssetLookup lookup = [assets](const QString& id) -> std::optional<MediaAsset> {
        if (!assets) return std::nullopt;
        const auto it = assets->constFind(id);
        if (it == assets->cend()) return std::nullopt;
        return *it;
    };
    const std::optional<SelectionRef> moved = controller_->transferItem(
        *item.id, target, lookup, QStringLiteral("drag-") + *item.id, [this] { return newTrackId(); }, startMs);
    if (moved) controller_->select(*moved);
}

// ---- drops ----

std::optional<QString> TimelineView::dropTrackId(std::optional<int> lane) const {
    const std::vector<TimelineLane>& all = lanes();
    if (!lane || *lane < 0 || *lane >= int(all.size())) return std::nullopt;
    return all[std::size_t(*lane)].trackId();
}

// The drop target under a canvas y: a lane, the zone below the last lane (its index is the lane
// count), or none over the ruler.
static std::optional<int> dropLaneAt(const LaneGeometry& g, double y) {
    if (y < kRulerHeight) return std::nullopt;
    if (const std::optional<int> lane = g.laneAt(y)) return lane;
    return g.laneCount();
}

void TimelineView::setDropHover(std::optional<int> lane, std::optional<std::pair<int, int>> tile, bool library) {
    bool changed = false;
    if (library) {
        changed = lane != libraryHoverLane_ || tile != libraryHoverTile_;
        libraryHoverLane_ = lane;
        libraryHoverTile_ = tile;
        if (drag_.fileHoverLane) {
            drag_.fileHoverLane.reset();
            changed = true;
        }
    } else {
        changed = lane != drag_.fileHoverLane || libraryHoverLane_ || libraryHoverTile_;
        drag_.fileHoverLane = lane;
        libraryHoverLane_.reset();
        libraryHoverTile_.reset();
    }
    if (changed) invalidateAll();
}

void TimelineView::dragEnterEvent(QDragEnterEvent* event) {
    noteModifiers(event->modifiers());
    const bool library = assetDropOf(event->mimeData()).has_value();
    if (!controller_ || (!library && localFilesOf(event->mimeData()).isEmpty())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void TimelineView::dragMoveEvent(QDragMoveEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    const bool library = assetDropOf(event->mimeData()).has_value();
    const QPointF p = canvasPoint(event->position());
    const std::optional<int> lane = dropLaneAt(geometry(), p.y());
    if (!lane) {
        setDropHover(std::nullopt, std::nullopt, library);
        event->ignore();
        return;
    }
    setDropHover(lane, library ? tileAt(p) : std::nullopt, library);
    event->acceptProposedAction();
}

void TimelineView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropHover(std::nullopt, std::nullopt, true);
    setDropHover(std::nullopt, std::nullopt, false);
    QAbstractScrollArea::dragLeaveEvent(event);
}

void TimelineView::dropEvent(QDropEvent* event) {
    noteModifiers(event->modifiers());
    setDropHover(std::nullopt, std::nullopt, true);
    setDropHover(std::nullopt, std::nullopt, false);
    if (!controller_) return;
    const QPointF p = canvasPoint(event->position());
    const std::optional<int> lane = dropLaneAt(geometry(), p.y());
    if (!lane) {
        event->ignore();
        return;
    }
    const qint64 ms = snapTime(msAtPixel(p.x()));
    if (const std::optional<AssetDrop> payload = assetDropOf(event->mimeData())) {
        event->acceptProposedAction();
        if (callbacks_.onDropAsset) callbacks_.onDropAsset(*payload, ms, dropTrackId(lane));
        return;
    }
    const QStringList files = localFilesOf(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (callbacks_.onFilesDropped) callbacks_.onFilesDropped(files, ms, dropTrackId(lane));
}

}  // namespace cutloom
