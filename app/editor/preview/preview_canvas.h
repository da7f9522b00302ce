#pragma once
// The interactive layer over the preview picture: the selection box of the selected item with its
// corner handles and rotation handle, alignment guides while an item moves, a value readout while
// it scales or rotates, and the pointer gestures that turn into edits (a tap selects, a secondary
// tap opens the editor's context menu, a drag moves, scales or rotates the selected item or moves
// the caption layer up and down).
//
// PreviewCanvas is not a widget: the preview's GL widget forwards its mouse events in widget
// coordinates and calls paint() after drawing the picture. Geometry, hit testing and the write
// rules per kind come from CanvasLayout; every drag update computes absolute values from the state
// captured when the drag started, so nothing accumulates over a long drag. A drag holds the
// controller's active gesture key from start to end, so one drag is one undo step.
//
// Threads: UI thread only. Never: keeps a copy of the document, writes anything except through the
// controller's commits, leaves the active gesture key set after a drag ends or the canvas goes away.

#include "app/data/rows.h"
#include "app/editor/preview/canvas_layout.h"
#include "app/editor/edits/editor_controller.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QPainter;

namespace cutloom {

// The value names appear in gesture keys ("canvas-move-<id>-<n>").
enum class CanvasDragMode { move, scale, rotate, captions };
QString canvasDragModeName(CanvasDragMode mode);

// The angle brought into -180..180, snapped to -180, -90, 0, 90 or 180 when within 4 degrees (the
// first of them in that order).
double snapAngle(double degrees);

// A moved item's centre snapped per axis to the frame's centre or edges within 6 px.
struct CanvasMoveSnap {
    QPointF centre;
    std::vector<double> verticalGuides;    // x positions (frame coordinates)
    std::vector<double> horizontalGuides;  // y positions
    bool operator==(const CanvasMoveSnap&) const = default;
};
// Per axis the candidates are the frame centre, the near edge (the item's near side at 0) and the
// far edge (its far side at the frame's extent), measured by the rotated box's bounding rectangle;
// the smallest correction of at most 6 px wins, the earlier candidate on a tie.
CanvasMoveSnap snapCanvasMove(const CanvasBox& box, QPointF proposedCentre, QSizeF frame);

// Where the rotation handle of `box` sits: 26 px below the middle of its lower edge (in the box's
// axes), or 26 px inside that edge when the point would leave the preview area shrunk by 12 px.
// `frameRect` is the frame in canvas coordinates, `areaSize` the whole preview area.
QPointF rotationHandlePoint(const CanvasBox& box, const QRectF& frameRect, QSizeF areaSize);

struct PreviewCanvasState {
    static constexpr double kHandleRadius = 14;
    static constexpr double kBoxTolerance = 4;

    std::optional<CanvasDragMode> dragMode;
    std::optional<CanvasResizeTarget> resizeTarget;  // captured at drag start (none for captions)
    QPointF dragStart;                               // frame coordinates
    QString gestureKey;
    double captionStartY = 0;
    std::vector<double> verticalGuides;
    std::vector<double> horizontalGuides;
    std::optional<QString> readout;
    QSizeF areaSize;

    // The handle under a frame point: scale within 14 px of a corner, else rotate within 14 px of
    // the rotation handle, else none. Corners win.
    static std::optional<CanvasDragMode> handleAt(const CanvasBox& box, const std::optional<QPointF>& rotationHandle,
                                                  QPointF point);
};

// Draws the guides, the selection box with its handles and the readout pill in widget coordinates
// (the frame's top-left is the origin of everything it is given).
class CanvasHandlesPainter {
public:
    struct Inputs {
        QRectF frameRect;
        std::optional<CanvasBox> box;
        std::optional<QPointF> rotationHandle;
        std::vector<double> verticalGuides;
        std::vector<double> horizontalGuides;
        std::optional<QString> readout;
        bool operator==(const Inputs&) const = default;
    };

    static constexpr QRgb kGuideColour = 0xFF29D3F5;
    static constexpr double kCornerRadius = 5;
    static constexpr double kRotationHandleRadius = 11;
    static inline const QString kIconFamily = QStringLiteral("MaterialIcons");
    static constexpr char16_t kRotationGlyph = 0xE62F;

    CanvasHandlesPainter() = default;
    explicit CanvasHandlesPainter(Inputs inputs) : inputs_(std::move(inputs)) {}

    const Inputs& inputs() const { return inputs_; }
    // A repaint is needed only when an input differs from the previous painter's.
    bool shouldRepaint(const CanvasHandlesPainter& previous) const { return !(inputs_ == previous.inputs_); }
    bool operator==(const CanvasHandlesPainter& other) const { return inputs_ == other.inputs_; }

    void paint(QPainter& painter) const;

    // The readout pill's rectangle in frame coordinates for a text of `textSize`: centred over the
    // box's bounding rectangle 18 px above it, or inside its top when that would leave the area.
    static QRectF readoutPillRect(const QRectF& boxBounds, QSizeF textSize, double areaTop);

private:
    Inputs inputs_;
};

class PreviewCanvas : public QObject {
    Q_OBJECT
public:
    using ContextMenu = std::function<void(QPoint globalPos)>;

    PreviewCanvas(EditorController* controller, ContextMenu contextMenu, QObject* parent = nullptr);
    ~PreviewCanvas() override;

    // The playhead, the frame's rectangle in widget coordinates, the media assets (source sizes of
    // videos) and the size of the whole preview area the canvas covers. Rebuilds.
    void setInputs(qint64 playheadMs, const QRectF& frameRect, const QHash<QString, MediaAsset>& assets,
                   const QSizeF& areaSize);

    // Widget coordinates. A press and release closer than the drag distance is a tap; a movement
    // past it starts a drag at the press position. The right button taps secondarily.
    void mousePressEvent(QMouseEvent* event);
    void mouseMoveEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);
    // Ends a drag in progress where it is (Escape, a lost mouse grab, the window losing focus).
    void cancelDrag();
    // The context-menu key on the picture: the editor's menu for the focused item, the selection
    // (at its box's centre when it shows on the picture, else at the frame's), or, with nothing
    // selected, the piece shown at the playhead, selected first. Nothing opens in a gap or on an
    // empty reel. `toGlobal` maps a widget point to the screen; gives the widget point used.
    std::optional<QPointF> openContextMenuFromKeyboard(const std::function<QPoint(QPointF)>& toGlobal);

    void paint(QPainter& painter) const;

    // The item under a widget point, as a tap there would pick it; none outside the frame.
    std::optional<SelectionRef> itemAt(QPointF widgetPos) const;
    qint64 playheadMs() const { return playheadMs_; }

    const PreviewCanvasState& state() const { return state_; }
    const CanvasHandlesPainter& painter() const { return painter_; }
    bool isDragging() const { return state_.dragMode.has_value(); }
    // The drags started by every canvas of the process so far.
    static int dragCount();

Q_SIGNALS:
    void repaintNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Press { none, primary, secondary, dragging };

    CanvasLayout layout() const;
    QPointF toFrame(QPointF widgetPos) const { return widgetPos - frameRect_.topLeft(); }
    void rebuild();

    void primaryTap(QPointF point);
    void secondaryTap(QPointF point, QPoint globalPos);
    void dragStart(QPointF point);
    void dragUpdate(QPointF point);
    void dragEnd();
    void resetDrag();

    QPointer<EditorController> controller_;
    ContextMenu contextMenu_;
    qint64 playheadMs_ = 0;
    QRectF frameRect_;
    QHash<QString, MediaAsset> assets_;

    PreviewCanvasState state_;
    CanvasHandlesPainter painter_;
    int builds_ = 0;

    Press press_ = Press::none;
    QPointF pressPos_;  // widget coordinates
    bool filtering_ = false;
};

}  // namespace cutloom
