#pragma once
// The editor's multi-track timeline canvas: one painted surface in a scroll area (no widget per
// tile) that shows the ruler, the lanes' drop targets, the clip tiles, the new-lane insertion line,
// the playhead and the skimming position, always left to right, and turns taps, drags and drops
// into edits of the EditorController.
//
// Owns: the view state (zoom, scroll, viewport width), the drag state and the tile caches. The
// lanes, their geometry and the snap index come from a TimelineModel that rebuilds them only when
// the controller's snapshot (or another input) changes, never per pointer move.
//
// Threads: UI thread only. Painting reads only values in memory: thumbnail strips and waveform
// peaks arrive through the provider families, which read and decode off the UI thread; a paint
// never opens, reads or stats a file.
//
// Never: commits during a piece drag before its release, rebuilds lanes while painting, or keeps a
// reference to a snapshot's values across a commit.

#include "app/captions/caption_lines.h"
#include "app/data/rows.h"
#include "app/editor/preview/timeline_painters.h"
#include "app/editor/edits/asset_drop.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/lane_geometry.h"
#include "app/editor/timeline/lane_span_index.h"
#include "app/editor/timeline/link_badges.h"
#include "app/editor/edits/lane_target.h"
#include "app/editor/edits/selection_ref.h"
#include "app/editor/timeline/timeline_lanes.h"
#include "app/editor/timeline/timeline_model.h"
#include "app/editor/timeline/timeline_toolbar.h"
#include "app/editor/timeline/track_header.h"
#include "app/player/key_claim.h"
#include "app/player/player_view.h"
#include "app/tools/media_file_providers.h"
#include "app/tools/waveform_provider.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class EditorController;

// What the view keeps while a tile is dragged; cleared (all none) when no drag is in progress.
struct DragState {
    std::optional<QString> draggingId;
    qint64 originStartMs = 0;
    int originLane = 0;
    double dragDx = 0;
    double dragDy = 0;
    double pointerY = 0;
    QHash<QString, qint64> companionStarts;
    std::optional<int> targetLane;
    std::optional<int> insertionIndex;
    std::optional<QString> draggedPieceId;
    std::optional<int> fileHoverLane;
};

// The trim state of a handle's or a slip tile's drag, reset at each drag start.
struct TrimState {
    double trimDx = 0;
    qint64 trimOriginMs = 0;
    qint64 trimApplied = 0;
};

// Which handle of a tile: the select tool's trim handles, or the ripple/roll handles of a piece.
enum class TileHandle { trim, edge };

// Tap, Shift/Ctrl/Meta toggle, and keep-if-selected at the start of a drag of several items.
void selectTile(EditorController& controller, const SelectionRef& ref, bool keepIfSelected,
                Qt::KeyboardModifiers modifiers);

class TimelineView : public QAbstractScrollArea, public KeyClaim {
    Q_OBJECT
public:
    static constexpr double kInitialPixelsPerSecond = 60;
    static constexpr double kInitialViewportWidth = 800;
    static constexpr double kSnapPixels = 8;

    // Callbacks of the editor screen; each may be empty.
    struct Callbacks {
        std::function<void(qint64 ms)> onSeek;
        // Skimming position while the pointer hovers the canvas; none ends skimming.
        std::function<void(std::optional<qint64> ms)> onScrub;
        // A library item dropped at a (snapped) time, on a lane's track ("__main__" for the main
        // lane; none for the captions lane and the zone below the last lane).
        std::function<void(const AssetDrop& payload, qint64 ms, const std::optional<QString>& trackId)> onDropAsset;
        // Local files dropped from the desktop, in drop order.
        std::function<void(const QStringList& paths, qint64 ms, const std::optional<QString>& trackId)> onFilesDropped;
        std::function<void(const QPoint& globalPos)> onContextMenu;
        // The toolbar's commands that belong to the screen. A preference or tool callback that is
        // not set is applied by the view itself (the controller's magnet and linkage, the view's
        // snapping, skimming and tool), so the view also works on its own.
        std::function<void(std::optional<bool> deleteAfter)> onSplit;
        std::function<void()> onRecordVoiceOver;
        std::function<void(TrimTool)> onTrimToolChanged;
        std::function<void(bool)> onMainMagnetChanged;
        std::function<void(bool)> onSnappingChanged;
        std::function<void(bool)> onLinkageChanged;
        std::function<void(bool)> onSkimmingChanged;
        std::function<void(bool)> onLoopChanged;
    };

    explicit TimelineView(QWidget* parent = nullptr);
    ~TimelineView() override;

    // ---- inputs ----
    void setController(EditorController* controller);
    EditorController* controller() const { return controller_; }
    void setCallbacks(Callbacks callbacks);
    void setPlayheadMs(qint64 ms);
    qint64 playheadMs() const { return playheadMs_; }
    void setCaptionLines(std::shared_ptr<const std::vector<CaptionLine>> lines);
    void setAssets(std::shared_ptr<const QHash<QString, MediaAsset>> assets);
    // Where strips and waveforms come from (the provider container's families); without them the
    // tiles show neither.
    void setMediaSources(std::shared_ptr<WaveformFamily> waveforms, std::shared_ptr<StripImageFamily> strips);
    void setPreferences(bool snapping, bool skimming);
    bool snapping() const { return snapping_; }
    bool skimming() const { return skimming_; }
    void setTrimTool(TrimTool tool);
    TrimTool trimTool() const { return trimTool_; }
    void setLoop(bool loop);
    bool loop() const { return loop_; }

    // ---- the frame ----
    static constexpr int kHeaderWidth = 170;
    static constexpr int kToolbarHeight = 40;
    TimelineToolbar* toolbar() const { return toolbar_; }
    // The headers of the lanes, top to bottom (rebuilt when a lane's header would change).
    const std::vector<TrackHeader*>& trackHeaders() const { return headers_; }
    QWidget* headerColumn() const { return headerColumn_; }

    // ---- view state ----
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    void setPixelsPerSecond(double pixelsPerSecond);
    double viewportWidth() const { return viewportWidth_; }
    int horizontalOffset() const;
    void setHorizontalOffset(int x);
    const DragState& dragState() const { return drag_; }
    const TrimState& trimState() const { return trim_; }

    // ---- what the canvas shows ----
    // The lanes, top to bottom, and their geometry (kept until an input changes).
    const std::vector<TimelineLane>& lanes() const;
    const LaneGeometry& geometry() const;
    // max(placed end, minimum length) of the controller's main track.
    qint64 durationMs() const;
    // max(1000, duration) / 1000 × pixels per second + 400.
    double contentWidth() const;
    double contentHeight() const;
    qint64 msAtPixel(double x) const;
    // Snapping is active when the preference differs from Ctrl or Meta held in the latest input
    // event the view saw.
    bool snapActive() const;
    qint64 snapTime(qint64 ms, const std::optional<QString>& excludeId = std::nullopt) const;
    // The box of a tile in canvas coordinates (drag offsets of a dragged piece included); none
    // when the lane or item does not exist.
    std::optional<QRectF> tileRect(int lane, int item) const;
    // The topmost tile under a canvas point: (lane, item index).
    std::optional<std::pair<int, int>> tileAt(const QPointF& canvasPoint) const;
    // The handle under a canvas point: (lane, item), which handle and whether it is the start edge.
    struct HandleHit {
        int lane = -1;
        int item = -1;
        TileHandle handle = TileHandle::trim;
        bool startEdge = true;
        bool operator==(const HandleHit&) const = default;
    };
    std::optional<HandleHit> handleAt(const QPointF& canvasPoint) const;
    // The handles a tile shows now (for painting and hit testing).
    std::optional<TileHandle> handlesOf(const TimelineLane& lane, const LaneItem& item) const;
    // Trims an overlay item's edge by `deltaMs` (the select tool's handles).
    void trimItemEdge(const LaneItem& item, qint64 deltaMs, bool startEdge);
    // The length of a media asset of the view's assets; none when unknown or 0.
    std::optional<qint64> assetDurationMs(const QString& assetId) const;
    // Canvas point of a viewport point and back.
    QPointF canvasPoint(const QPointF& viewportPoint) const;

    // Paints the canvas area `canvasRect` into `painter` (the bench and tests paint into images).
    void paintCanvas(QPainter& painter, const QRectF& canvasRect);

    // ---- piece drag ends (also used by the overlay move's end) ----
    void endPieceDrag(const LaneItem& item);
    void cancelPieceDrag();
    void transferDraggedItem(const LaneItem& item, std::optional<int> insertionIndex, std::optional<int> targetLane,
                             qint64 startMs);
    // The id the next new track gets: "track-" + the clock's microseconds, or the next unused value.
    void setMicrosClock(std::function<qint64()> clock) { micros_ = std::move(clock); }

    // The context-menu key (or Shift+F10) on the canvas: the editor's context menu for the focused
    // item, the primary selection's tile (scrolled into sight), or with nothing selected the main
    // lane's piece under the playhead, selected first, as a right click on it would. Nothing opens
    // without such a tile. True when the menu was asked for.
    bool openContextMenuFromKeyboard();

    // The selection keys of the focused canvas (the platform modifier with an arrow). Time runs
    // left to right in every language, so the previous clip is the one to the left also in Arabic.
    enum class SelectionStep { previous, next, laneAbove, laneBelow };
    // The selection keys and the step each takes: the platform modifier with Left, Right, Up and
    // Down. The editor binds them for every one of its controls; the focused canvas takes them
    // itself.
    static QList<QPair<KeyCombination, SelectionStep>> selectionKeys(bool isMacOS);
    // Moves the selection from the primary selection's tile: to the clip before or after it on its
    // lane (by start), or to the clip of the nearest lane above or below that has clips, the one
    // over the selected tile's start or else the nearest to it in time. With nothing selected (or
    // a selection without a tile) the main lane's piece under the playhead is selected first, else
    // the first clip of the topmost lane that has clips. The tile is scrolled into sight. True
    // when the selection changed.
    bool stepSelection(SelectionStep step);
    // The keys the canvas takes before the editor's key map while it has the focus: the selection
    // keys, and Escape during a drag (which it cancels) or while something is selected and no
    // insert preview shows (which clears the selection).
    bool claimsKey(const QKeyEvent& event) const override;

    // Tiles repainted since the last call (tests check that a move along a lane repaints that tile
    // and not the timeline).
    QRegion takeInvalidated();
    // Tiles drawn from their kept picture, and pictures rendered anew (tests and the bench).
    int tileCacheHits() const { return tileCacheHits_; }
    int tilePicturesRendered() const { return picturesRendered_; }

Q_SIGNALS:
    void viewStateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class GestureKind { none, background, tile, handle };
    enum class DragKind { none, freeMove, pieceDrag, slip, slide, handle };
    struct Gesture {
        GestureKind kind = GestureKind::none;
        QPointF pressViewport;
        QPointF lastViewport;
        int lane = -1;
        int item = -1;
        LaneItem laneItem;
        QPointF pressInTile;
        DragKind drag = DragKind::none;
        bool dragging = false;
        bool cancelled = false;
        // A handle gesture: which handle and which edge.
        TileHandle handle = TileHandle::trim;
        bool startEdge = true;
    };
    // What a tile's picture depends on besides its place: the item with its times made relative
    // to its start (a move along the lane keeps the picture), the lane height, the zoom, the
    // selected look, the link badge, the strip and peaks objects, and the window of a long tile.
    struct TileLook {
        LaneItem item;
        double height = 0;
        double pixelsPerSecond = 0;
        bool selected = false;
        bool badge = false;
        const void* strip = nullptr;
        const void* peaks = nullptr;
        int windowStart = 0;
        int windowWidth = 0;
        bool operator==(const TileLook&) const = default;
    };
    // What a tile keeps between paints: its file members (while its item uses the same files) and
    // its rendered picture (while its look stays equal).
    struct TileCache {
        LaneItem item;
        QStaticText label;
        std::shared_ptr<StripImageFamily::Member> strip;
        std::shared_ptr<WaveformFamily::Member> waveform;
        std::optional<TileLook> look;
        QImage picture;
        quint64 lastPaint = 0;
    };

    const TimelineModel::Built& built() const;
    void onControllerChanged();
    void refreshTiles(bool fullRepaint);
    void updateScrollBars();
    void invalidateCanvasRect(const QRectF& canvasRect);
    void invalidateAll();
    void noteModifiers(Qt::KeyboardModifiers modifiers);
    DragKind dragKindFor(const TimelineLane& lane, const LaneItem& item) const;
    SelectionRef refOf(const LaneItem& item) const;
    bool isItemSelected(const LaneItem& item) const;
    void seekToViewportX(double x);
    void beginTileDrag(const QPointF& viewportPos);
    void updateTileDrag(const QPointF& viewportPos);
    void endTileDrag();
    void cancelGesture();
    void moveUpdate(double dx, double dy);
    void moveEnd();
    void pieceUpdate(double dx, double dy);
    void handleUpdate(double dx);
    void slipUpdate(double dx);
    EditorController::AssetDurationLookup durationLookup() const;
    // The coalescing key of a trim gesture: "trim-" + id for the trim handles, else with the tool.
    QString trimKeyOf(const LaneItem& item) const;
    std::optional<int> laneAtCanvasY(double y) const;
    std::optional<QString> dropTrackId(std::optional<int> lane) const;
    void setDropHover(std::optional<int> lane, std::optional<std::pair<int, int>> tile, bool library);
    void paintTile(QPainter& painter, const TimelineLane& lane, int laneIndex, int itemIndex, const QRectF& exposed);
    // Draws the tile's look into `painter` with the tile's box at `box` (tile-local when rendering
    // a picture), only the bars and strip between fromX and toX (tile-local).
    void drawTileLook(QPainter& painter, TileCache& cache, const QRectF& box, bool selected, bool badge, double fromX,
                      double toX);
    void trimPictures();
    void layoutFrame();
    void refreshHeaders();
    void refreshToolbar();
    TimelineToolbarCallbacks toolbarCallbacks();
    void paintHandles(QPainter& painter, const QRectF& box, TileHandle handle);
    std::optional<SelectionStep> selectionStepOf(const QKeyEvent& event) const;
    // The lane and item of the primary selection's tile.
    std::optional<std::pair<int, int>> selectedTile() const;
    // Scrolls so that the tile's box is in sight.
    void bringIntoSight(const QRectF& box);
    TileCache& tileCacheFor(const LaneItem& item);
    void watchMember(QObject* member);
    bool hasLinkBadge(const LaneItem& item);
    std::optional<QString> storedWaveformFor(const LaneItem& item) const;
    const QHash<QString, MediaAsset>& assetsMap() const;
    QString newTrackId() const;

    QPointer<EditorController> controller_;
    QMetaObject::Connection controllerConnection_;
    Callbacks callbacks_;
    qint64 playheadMs_ = 0;
    std::shared_ptr<const std::vector<CaptionLine>> captionLines_;
    std::shared_ptr<const QHash<QString, MediaAsset>> assets_;
    std::shared_ptr<WaveformFamily> waveforms_;
    std::shared_ptr<StripImageFamily> strips_;
    bool snapping_ = true;
    bool skimming_ = false;
    TrimTool trimTool_ = TrimTool::select;
    bool loop_ = false;
    TimelineToolbar* toolbar_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* headerHost_ = nullptr;
    QWidget* headerColumn_ = nullptr;
    std::vector<TrackHeader*> headers_;
    // The lanes as their headers show them (items left out).
    std::vector<TimelineLane> headerLanes_;
    double pixelsPerSecond_ = kInitialPixelsPerSecond;
    double viewportWidth_ = kInitialViewportWidth;
    Qt::KeyboardModifiers modifiers_;
    // Focused from the keyboard (the canvas then shows a focus ring).
    bool focusRing_ = false;
    std::optional<qint64> skimMs_;

    mutable TimelineModel model_;
    DragState drag_;
    TrimState trim_;
    Gesture gesture_;
    // Library-drag hover: the lane and the tile under the pointer.
    std::optional<int> libraryHoverLane_;
    std::optional<std::pair<int, int>> libraryHoverTile_;

    // Per item (kind and id) the cached look; entries of items that are gone are dropped at refresh.
    QHash<SelectionRef, TileCache> tiles_;
    int tileCacheHits_ = 0;
    quint64 paintSerial_ = 0;
    int picturesRendered_ = 0;
    qint64 pictureBytes_ = 0;
    // Per lane, the items by span, for painting and hit testing; made for each new lane list.
    std::vector<LaneSpanIndex> laneIndex_;
    const void* laneIndexSource_ = nullptr;
    std::vector<quint64> laneIndexStamps_;
    int laneIndexBuilds_ = -1;
    // What the ruler showed last (a change repaints the whole canvas).
    std::optional<std::pair<qint64, qint64>> rangeShown_;
    std::optional<qint64> inShown_;
    std::optional<qint64> outShown_;
    std::vector<qint64> markersShown_;
    std::shared_ptr<const std::vector<qint64>> markers_ = std::make_shared<const std::vector<qint64>>();
    // Which items carry the link badge, built when a tile first asks after the reel's ids, links
    // or groups changed (a move or a trim keeps them).
    std::optional<LinkBadges> badges_;
    std::shared_ptr<const ReelDocument> badgeDocument_;
    std::shared_ptr<const ReelDraft> badgeDraft_;
    bool badgeLinkage_ = true;
    // Provider members whose arrival repaints the canvas.
    QSet<QObject*> watched_;
    // The lanes and selection the last refresh saw, to repaint only what changed.
    std::vector<TimelineLane> shownLanes_;
    std::vector<quint64> shownStamps_;
    QSet<SelectionRef> shownSelection_;
    QRegion invalidated_;
    std::function<qint64()> micros_;
};

}  // namespace cutloom
