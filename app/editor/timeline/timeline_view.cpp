/*
 * Keeps the view state of the timeline (zoom, scroll position, playhead, trim tool, preferences)
 * and turns each change into repaint requests for the canvas. Lanes, geometry, snap points and
 * stamps come from model_, built out of the controller, the caption lines and the assets.
 * refreshTiles compares them with what was last shown, invalidates the difference, and then brings
 * the scroll bars, headers and toolbar up to date. Toolbar commands come back through
 * toolbarCallbacks and go to the owner's callback or the controller, or change the view's own
 * setting. Hit testing reads laneIndex_, which refreshTiles maintains, so changed lanes need a
 * refresh before tileAt or handleAt is asked.
 */
#include "app/editor/timeline/timeline_view.h"

#include "app/core/checked_number.h"
#include "app/editor/edits/document_item.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/timeline_view_parts.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace cutloom {

using namespace timeline_view_parts;

// With Shift, Ctrl or Meta the tile is added to or taken out of the selection. Otherwise
// keepIfSelected protects a multiple selection: with three tiles selected, choosing one of them
// leaves all three selected, where a plain select would be asked for that one.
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
    // Qt no longer clears the background before a paint event, so painting has to cover every
    // pixel of the region it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A bar that came and went with the zoom would change the height of the viewport each time.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Time runs left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    // Microseconds in steps of a thousand, since the source counts milliseconds.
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
    // The host stays in place and clips; the column inside it is moved up and down by layoutFrame
    // to follow the vertical scrolling.
    headerHost_ = new QWidget(this);
    headerColumn_ = new QWidget(headerHost_);
    layoutFrame();
    refreshToolbar();
    updateScrollBars();
}

void TimelineView::setCallbacks(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    // The voice-over button depends on whether onRecordVoiceOver is set, so new callbacks can
    // change the toolbar.
    refreshToolbar();
}

// Records the state and shows it, without calling onLoopChanged; an owner can therefore call this
// from that very callback.
void TimelineView::setLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    refreshToolbar();
}

// The lambdas look at controller_ and callbacks_ when they run, so this one set, made in the
// constructor, stays valid across setController and setCallbacks. Where the owner has given a
// callback for a setting, it replaces the view's own handling, and the owner has to hand the new
// value back.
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
            // From here the tool changes only if the owner calls setTrimTool; the toolbar keeps
            // showing the old one until then.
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
        // Brings the toolbar's inputs up to date before its click handler, which runs on after
        // this callback, redraws the button from them.
        refreshToolbar();
    };
    t.snappingChanged = [this](bool on) {
        if (callbacks_.onSnappingChanged) {
            callbacks_.onSnappingChanged(on);
        } else {
            // setPreferences takes both values, so the one that was not clicked is passed back
            // unchanged.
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
    // The round trip ends in the toolbar: setPixelsPerSecond hands it the new zoom, and it moves
    // its slider without a signal.
    t.zoomChanged = [this](double pps) { setPixelsPerSecond(pps); };
    t.scrollToStart = [this] { setHorizontalOffset(0); };
    return t;
}

// Gathers the inputs afresh each time, so it can follow any change without knowing which one it
// was. Without a controller undo, redo and delete are off, while magnet and linkage show as on.
void TimelineView::refreshToolbar() {
    // Null until the constructor has created it; layoutFrame has the same check.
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
    // The viewport's rectangle already leaves out the margins and the scroll bars, so the headers
    // end where the canvas ends.
    const QRect canvas = viewport()->geometry();
    headerHost_->setGeometry(0, canvas.top(), kHeaderWidth, canvas.height());
    // Scrolled down by 30 px, the column sits at -30 and its headers stay level with their lanes.
    // It is at least as tall as the canvas, even with few lanes.
    headerColumn_->setGeometry(0, -verticalScrollBar()->value(), kHeaderWidth,
                               std::max(saturatingInt(std::ceil(contentHeight()), Rounding::towardZero), canvas.height()));
}

namespace {

// Whether two lanes show the same header (their items do not matter to it).
bool sameHeader(const TimelineLane& a, const TimelineLane& b) {
    // Whatever TrackHeader shows has to be compared here; a field left out could change and leave
    // the old header standing.
    return a.isMain == b.isMain && a.label == b.label && a.icon == b.icon && a.track == b.track &&
           a.mainTrack == b.mainTrack && a.height == b.height;
}

}  // namespace

// Rebuilds all the headers or none. Edits that touch only the items of lanes keep the existing
// widgets, and with them any state the widgets hold.
void TimelineView::refreshHeaders() {
    const std::vector<TimelineLane>& now = lanes();
    bool same = now.size() == headerLanes_.size();
    for (std::size_t i = 0; same && i < now.size(); ++i) same = sameHeader(now[i], headerLanes_[i]);
    if (same) return;
    // Deferred because this can run inside an action of one of these headers: updateTrack changes
    // the controller, whose signal leads through refreshTiles back to here while the header's code
    // is still on the stack.
    for (TrackHeader* header : headers_) header->deleteLater();
    headers_.clear();
    headerLanes_.clear();
    TrackHeaderActions actions;
    // The lambdas hold a QPointer, which turns null when the controller is destroyed; after that
    // the actions do nothing or report failure.
    QPointer<EditorController> controller = controller_;
    actions.updateTrack = [controller](const TimelineTrack& track, const std::optional<QString>& key) {
        if (controller) controller->updateTrack(track, key);
    };
    actions.deleteTrack = [controller](const QString& id) { return controller && controller->deleteTrack(id); };
    actions.moveTrack = [controller](const QString& id, int index) {
        return controller && controller->moveTrack(id, index);
    };
    // The index counts in the document's track list, which is not the same as the row of the lane
    // on the canvas.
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
        // Neither the header nor the later comparison needs the items, so headerLanes_ does not
        // keep copies of them.
        shown.items.clear();
        auto* header = new TrackHeader(shown, actions, headerColumn_);
        header->setGeometry(0, int(g.laneTop(int(i))), kHeaderWidth, int(shown.height));
        // A child created under a parent that is already visible stays hidden until it is shown.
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
        // The receiver may be the view or its viewport, so the connections to each are cut.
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
    // Runs while controller_ is still the old one, to which the gesture belongs, and after the
    // disconnect, so a change signalled on the way does not start a refresh.
    cancelGesture();
    controller_ = controller;
    if (controller_) {
        controllerConnection_ =
            connect(controller_, &EditorController::changed, this, &TimelineView::onControllerChanged);
    }
    shownLanes_.clear();
    shownStamps_.clear();
    // Another reel's lanes lend nothing.
    model_.clear();
    // The badges and the snapshots they were compared with belong to the previous controller.
    badges_.reset();
    badgeDocument_.reset();
    badgeDraft_.reset();
    // A full repaint, because lanes of equal shape could otherwise be taken for unchanged.
    refreshTiles(true);
}

// Repaints two narrow strips, where the playhead was and where it will be. The first has to be
// requested before playheadMs_ changes, as its place is computed from it.
void TimelineView::setPlayheadMs(qint64 ms) {
    if (ms == playheadMs_) return;
    // Reaches to the end of the content or to the lower edge of the viewport in canvas
    // coordinates, whichever is further down, so the line is also renewed below the last lane.
    const double h = std::max(contentHeight(), double(viewport()->height() + verticalScrollBar()->value()));
    invalidateCanvasRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_) - 2, 0, kPlayheadWidth + 4, h));
    playheadMs_ = ms;
    invalidateCanvasRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_) - 2, 0, kPlayheadWidth + 4, h));
}

void TimelineView::setCaptionLines(std::shared_ptr<const std::vector<CaptionLine>> lines) {
    // Compares the pointers, not the lines: new captions have to arrive in a new vector to be
    // noticed.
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
    // Holds the total size of the pictures in tiles_, so it goes to zero together with them.
    pictureBytes_ = 0;
    refreshTiles(true);
}

void TimelineView::setPreferences(bool snapping, bool skimming) {
    snapping_ = snapping;
    // Turning skimming off while a skim position is shown ends it: the owner is told with an empty
    // position, and the canvas is repainted without it.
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
    // What a drag does and which handles exist depend on the tool, so a gesture cannot go on under
    // another one. The handles are also the reason for the full repaint.
    cancelGesture();
    trimTool_ = tool;
    invalidateAll();
    refreshToolbar();
}

// ---- view state ----

void TimelineView::setPixelsPerSecond(double pixelsPerSecond) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(pixelsPerSecond > 0) || pixelsPerSecond == pixelsPerSecond_) return;
    // A running gesture has been measured in pixels of the old zoom.
    cancelGesture();
    pixelsPerSecond_ = pixelsPerSecond;
    updateScrollBars();
    invalidateAll();
    refreshToolbar();
    Q_EMIT viewStateChanged();
}

int TimelineView::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The scroll bar is the one place that holds the offset, and it clamps to the range set by
// updateScrollBars. A jump that needs a new zoom has to follow the zoom.
void TimelineView::setHorizontalOffset(int x) { horizontalScrollBar()->setValue(x); }

// Requires a controller; the callers test for one first.
const TimelineModel::Built& TimelineView::built() const {
    return model_.get(*controller_, LaneInputs{captionLines_, assets_});
}

const std::vector<TimelineLane>& TimelineView::lanes() const {
    // Callers get a reference in either case, so without a controller they are given one to a
    // lasting empty list.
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

// The longest source a probe accepts fits the canvas whole at the closest zoom.
static_assert(double(kLongestMediaMs) / 1000 * TimelineToolbar::kMaxPixelsPerSecond + 400 <= kLargestCanvasPixel);

double TimelineView::contentWidth() const {
    // An empty reel counts as 1 s: at 60 px/s that is 60 + 400 = 460 px. The 400 px of room after
    // the end also appears in the static_assert above, and the two have to change together.
    return pixelOfMs(std::max<qint64>(1000, durationMs()), pixelsPerSecond_) + 400;
}

double TimelineView::contentHeight() const { return geometry().contentHeight(); }

qint64 TimelineView::msAtPixel(double x) const { return cutloom::msAtPixel(x, pixelsPerSecond_); }

// The inequality inverts the preference while Ctrl or Meta is held: on becomes off and off becomes
// on.
bool TimelineView::snapActive() const { return snapping_ != ctrlOrMeta(modifiers_); }

qint64 TimelineView::snapTime(qint64 ms, const std::optional<QString>& excludeId) const {
    if (!controller_) return ms;
    return built().snap.snapTime(ms, excludeId, SnapInputs{playheadMs_, pixelsPerSecond_, snapActive()});
}

const QHash<QString, MediaAsset>& TimelineView::assetsMap() const {
    static const QHash<QString, MediaAsset> empty;
    return assets_ ? *assets_ : empty;
}

// From viewport to canvas coordinates by adding the scroll offsets; invalidateCanvasRect goes the
// other way.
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
    // The box of a piece being dragged follows the pointer. tileAt and handleAt compute their
    // boxes without this shift and so keep testing the place in the lane.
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
    // The strips above and below the tiles belong to the lane but to no tile.
    if (p.y() < top + kTileInset || p.y() >= top + l.height - kTileInset) return std::nullopt;
    // The topmost tile is the last one drawn: the last in lane order whose box holds the point.
    std::optional<int> hit;
    // The index narrows the search to items near the point in time, a little wider than the point
    // itself; the box test decides.
    for (int i : laneIndex_[std::size_t(*lane)].visible(msAtPixel(p.x() - 6), msAtPixel(p.x()) + 1)) {
        const QRectF box = cutloom::tileRect(l.items[std::size_t(i)], top, l.height, pixelsPerSecond_);
        // Keeps the highest index, whatever order the index query yields.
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
        // Reached when neither lookup knows the id; pieces of the main track are asked for
        // separately. It comes before the refresh, which then finds no drag left over.
        cancelGesture();
    }
    refreshTiles(false);
}

// Works by comparison with the shown* members, so these may be overwritten only after the repaint
// requests are made. Pass true when the look of the tiles may have changed without their items
// changing.
void TimelineView::refreshTiles(bool fullRepaint) {
    // Without a controller every cache is emptied, including the pairs that must match: laneIndex_
    // with its stamps and tiles_ with pictureBytes_.
    if (!controller_) {
        shownLanes_.clear();
        shownStamps_.clear();
        laneIndex_.clear();
        laneIndexStamps_.clear();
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

    // The lane index for painting and hit testing: rebuilt only for lanes with other items.
    if (laneIndexSource_ != &b || laneIndexBuilds_ != model_.builds()) {
        std::vector<LaneSpanIndex> index;
        index.reserve(now.size());
        for (std::size_t li = 0; li < now.size(); ++li) {
            // Looked up by stamp and not by position, so a lane that has moved up or down still
            // finds its index.
            const auto kept = std::find(laneIndexStamps_.begin(), laneIndexStamps_.end(), b.stamps[li]);
            if (kept != laneIndexStamps_.end()) {
                index.push_back(std::move(laneIndex_[std::size_t(kept - laneIndexStamps_.begin())]));
            } else {
                index.push_back(LaneSpanIndex(now[li].items));
            }
        }
        laneIndex_ = std::move(index);
        laneIndexStamps_ = b.stamps;
        laneIndexSource_ = &b;
        laneIndexBuilds_ = model_.builds();
    }

    const std::vector<SelectionRef> entries = controller_->selectionEntries();
    QSet<SelectionRef> selection(entries.begin(), entries.end());

    bool sameShape = !fullRepaint && shownLanes_.size() == now.size();
    for (std::size_t i = 0; sameShape && i < now.size(); ++i) {
        // A changed height shifts the lanes below, and a changed label or lock concerns the lane
        // as a whole, so these lead to a full repaint. Past this test both lists have the same
        // length and the same lane tops.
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
        // The refs whose selected look changed; usually none, and then no tile needs a lookup.
        const QSet<SelectionRef> lookChanged =
            selectionChanged ? (selection - shownSelection_).unite(shownSelection_ - selection) : QSet<SelectionRef>();
        // lookChanged holds the refs that are in just one of the two selections. Going from {A, B}
        // to {B, C} it is {A, C}, and B is not repainted for its look.
        const auto sameLook = [&](const LaneItem& item) {
            return lookChanged.isEmpty() || !lookChanged.contains(refOf(item));
        };
        for (std::size_t li = 0; li < now.size(); ++li) {
            // A lane with the stamp it had is known to hold the same items.
            const bool sameItems = li < shownStamps_.size() && shownStamps_[li] == b.stamps[li];
            // Equal items alone are not enough to pass a lane by, since a new selection can change
            // how they look.
            if (!selectionChanged && sameItems) continue;
            const double top = g.laneTop(int(li));
            const double height = now[li].height;
            // The current zoom and lane top also fit the old tile: a change of zoom requests a
            // full repaint itself, and the tops are equal here.
            const auto invalidateTile = [&](const LaneItem& item) {
                invalidateCanvasRect(cutloom::tileRect(item, top, height, pixelsPerSecond_).adjusted(-3, -3, 3, 3));
            };
            const std::vector<LaneItem>& was = shownLanes_[li].items;
            const std::vector<LaneItem>& is = now[li].items;
            // An edit keeps the order of a lane's tiles: those still in their places pair up by
            // place, and only from the first tile out of place on are the rest paired by ref.
            const auto sameRef = [](const LaneItem& a, const LaneItem& b) {
                // The captions item has no id to compare, so its kind is enough.
                return a.kind == b.kind && (a.kind == SelectionKind::captions || a.id == b.id);
            };
            // Going from A, B, C to A, C, the walk stops at place 1. B and C go into `before`; C
            // is found there and, if unchanged, costs no repaint; B is left over and its old place
            // is repainted.
            std::size_t k = 0;
            for (; k < was.size() && k < is.size() && sameRef(was[k], is[k]); ++k) {
                if (was[k] == is[k] && sameLook(is[k])) continue;
                invalidateTile(was[k]);
                invalidateTile(is[k]);
            }
            if (k == was.size() && k == is.size()) continue;
            QHash<SelectionRef, const LaneItem*> before;
            before.reserve(qsizetype(was.size() - k));
            // The map points into shownLanes_, which therefore has to stay untouched until this
            // lane is done.
            for (std::size_t i = k; i < was.size(); ++i) before.insert(refOf(was[i]), &was[i]);
            for (std::size_t i = k; i < is.size(); ++i) {
                const LaneItem& item = is[i];
                const SelectionRef ref = refOf(item);
                const LaneItem* old = before.value(ref);
                // The tile has only another position in the list; its rectangle and look are the
                // same.
                if (old && *old == item && sameLook(item)) {
                    before.remove(ref);
                    continue;
                }
                if (old) {
                    invalidateTile(*old);
                    before.remove(ref);
                }
                invalidateTile(item);
            }
            for (const LaneItem* gone : std::as_const(before)) invalidateTile(*gone);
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
    // Compared by value. A change makes a new shared list, so whoever still holds the old one goes
    // on reading unchanged markers.
    if (markersShown_ != controller_->document().beatMarkers) {
        markersShown_ = controller_->document().beatMarkers;
        markers_ = std::make_shared<const std::vector<qint64>>(markersShown_);
        invalidateAll();
    }
    const EditorSnapshot& state = controller_->current();
    if (badgeDocument_ != state.sharedDocument() || badgeDraft_ != state.sharedDraft() ||
        badgeLinkage_ != controller_->linkage()) {
        // A new snapshot alone does not discard the badges, only one with other links or another
        // linkage setting does. Most of the cost is avoided by the pointer comparison before it.
        if (badgeLinkage_ != controller_->linkage() || !badgeDocument_ || !badgeDraft_ ||
            !LinkBadges::sameLinks(*badgeDraft_, *badgeDocument_, state.draft(), state.document())) {
            badges_.reset();
        }
        // Kept up to date even when the badges stay. Holding the snapshots also keeps their
        // addresses from being reused, so a new one cannot pass for the old.
        badgeDocument_ = state.sharedDocument();
        badgeDraft_ = state.sharedDraft();
        badgeLinkage_ = controller_->linkage();
    }

    // What the next refresh compares with: the lanes' items are copied only where they changed.
    if (shownLanes_.size() != now.size() || shownStamps_.size() != now.size()) {
        shownLanes_ = now;
    } else {
        for (std::size_t li = 0; li < now.size(); ++li) {
            if (shownStamps_[li] == b.stamps[li]) {
                // The items are set aside, the other fields renewed, and the items put back: the
                // lane's list is moved twice and never copied.
                std::vector<LaneItem> items = std::move(shownLanes_[li].items);
                shownLanes_[li] = TimelineLane{.mainTrack = now[li].mainTrack,
                                               .isMain = now[li].isMain,
                                               .label = now[li].label,
                                               .icon = now[li].icon,
                                               .items = {},
                                               .track = now[li].track,
                                               .height = now[li].height};
                shownLanes_[li].items = std::move(items);
            } else {
                shownLanes_[li] = now[li];
            }
        }
    }
    shownStamps_ = b.stamps;
    shownSelection_ = std::move(selection);

    // Drop the caches of items that are gone, once enough of them piled up.
    std::size_t items = 0;
    for (const TimelineLane& lane : now) items += lane.items.size();
    // The 64 spare entries keep this sweep from running at each deletion. With 100 items it starts
    // at 165 cached tiles and removes those whose item is gone.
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
            // Subtracted before the erase, after which the entry can no longer be read.
            pictureBytes_ -= it->picture.sizeInBytes();
            it = tiles_.erase(it);
        }
    }
    // The scroll bars come first: a smaller range can move the vertical position that layoutFrame
    // reads, and refreshToolbar uses the viewport width stored there. layoutFrame is called here
    // as well because refreshHeaders returns early when the headers are unchanged.
    updateScrollBars();
    refreshHeaders();
    layoutFrame();
    refreshToolbar();
}

void TimelineView::updateScrollBars() {
    const int w = viewport()->width();
    const int h = viewport()->height();
    // Before the first layout the width can be zero; the toolbar's fit then works with an assumed
    // width.
    viewportWidth_ = w > 0 ? w : kInitialViewportWidth;
    // The furthest offset is the content less one viewport: 4000 px of content in an 800 px
    // viewport gives 0..3200. Content that fits gives 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, saturatingInt(std::ceil(contentWidth()), Rounding::towardZero) - w));
    horizontalScrollBar()->setPageStep(std::max(1, w));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, saturatingInt(std::ceil(contentHeight()), Rounding::towardZero) - h));
    verticalScrollBar()->setPageStep(std::max(1, h));
    verticalScrollBar()->setSingleStep(12);
}

void TimelineView::invalidateCanvasRect(const QRectF& canvasRect) {
    // toAlignedRect rounds outwards, so pixels that are only partly covered are repainted too. The
    // clipping drops what is scrolled out of sight.
    const QRect r = canvasRect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
                        .toAlignedRect()
                        .intersected(viewport()->rect());
    if (r.isEmpty()) return;
    // Kept beside Qt's own update region, so takeInvalidated can tell what was requested since it
    // was last called.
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

// A locked lane gives none. Slide applies to main-track pieces, slip to pieces, video and audio;
// both are tested before the plain move, so the tool takes precedence. An item the tool does not
// apply to falls through: a movable text item under the slip tool is still moved freely.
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
    // Without an id there is nothing a trim could name, which leaves out the captions.
    if (lane.locked() || !item.id) return std::nullopt;
    const bool isPiece = item.kind == SelectionKind::segment;
    // The edges of pieces can be taken without selecting them first, while the trim handles below
    // need a selected tile.
    if (isPiece && (trimTool_ == TrimTool::ripple || trimTool_ == TrimTool::roll)) return TileHandle::edge;
    if (trimTool_ == TrimTool::select && item.trimmable && isItemSelected(item)) return TileHandle::trim;
    return std::nullopt;
}

std::optional<TimelineView::HandleHit> TimelineView::handleAt(const QPointF& p) const {
    const std::optional<int> lane = laneAtCanvasY(p.y());
    if (!lane || !controller_) return std::nullopt;
    const TimelineLane& l = lanes()[std::size_t(*lane)];
    const double top = geometry().laneTop(*lane);
    std::optional<HandleHit> hit;
    // Searches 8 px to both sides, so a tile whose handle reaches past its box is still
    // considered; handleRect decides.
    for (int i : laneIndex_[std::size_t(*lane)].visible(msAtPixel(p.x() - 8), msAtPixel(p.x() + 8) + 1)) {
        const LaneItem& item = l.items[std::size_t(i)];
        const std::optional<TileHandle> kind = handlesOf(l, item);
        if (!kind) continue;
        const QRectF box = cutloom::tileRect(item, top, l.height, pixelsPerSecond_);
        // The start is tested first, so where the two handles of a narrow tile overlap, the end is
        // the one kept.
        for (const bool start : {true, false}) {
            if (handleRect(box, start).contains(p)) hit = HandleHit{*lane, i, *kind, start};
        }
    }
    return hit;
}

std::optional<qint64> TimelineView::assetDurationMs(const QString& assetId) const {
    const auto it = assetsMap().constFind(assetId);
    // A duration of zero or less counts as unknown.
    if (it == assetsMap().cend() || it->durationMs <= 0) return std::nullopt;
    return it->durationMs;
}

EditorController::AssetDurationLookup TimelineView::durationLookup() const {
    // The lambda shares ownership of the map it was made with, so it goes on answering from that
    // map after setAssets has replaced it, and does not depend on the view.
    const std::shared_ptr<const QHash<QString, MediaAsset>> assets = assets_;
    return [assets](const QString& id) -> std::optional<qint64> {
        if (!assets) return std::nullopt;
        const auto it = assets->constFind(id);
        if (it == assets->cend() || it->durationMs <= 0) return std::nullopt;
        return it->durationMs;
    };
}

}  // namespace cutloom
