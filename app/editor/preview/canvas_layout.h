#pragma once
// The geometry of the preview canvas at one playhead time: where every overlay video, image, text
// clip and the main-track picture lies on the composed frame (a rotated CanvasBox), which item a
// pointer hits, and what a corner drag on the selected item changes (its CanvasResizeTarget: the
// value, its range and readout, and the function that writes position, value and rotation back).
//
// The boxes follow what the preview draws: a text box is measured with the caption painter's own
// paragraph layout, so the handles sit on the drawn text.
//
// Threads: UI thread only. A layout is a short-lived value over the controller's current state; it
// keeps nothing between builds and changes the edit only through a resize target's apply function.

#include "app/data/rows.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/selection_ref.h"
#include "app/model/main_track.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace cutloom {

// A rectangle on the frame turned about its centre. Frame coordinates: origin at the frame's top
// left, y downwards; a positive rotation (degrees) turns clockwise on screen.
struct CanvasBox {
    QPointF centre;
    QSizeF size;
    double rotation = 0;

    // A point given in the box's own axes (origin at the centre) in frame coordinates.
    QPointF toCanvas(QPointF local) const;
    // A frame point in the box's own axes.
    QPointF toLocal(QPointF point) const;
    // Inside the rotated outline grown by `tolerance` on every side (the edge counts as inside).
    bool contains(QPointF point, double tolerance = 0) const;
    // Top-left, top-right, bottom-right, bottom-left of the unrotated box, rotated.
    std::array<QPointF, 4> corners() const;
    // The smallest upright rectangle around the corners.
    QRectF boundingRect() const;

    bool operator==(const CanvasBox&) const = default;
};

// What a corner drag on the selected item changes.
struct CanvasResizeTarget {
    // (x, y as fractions of the frame, value, rotation in degrees, coalescing key); commits.
    using Apply = std::function<void(double x, double y, double value, double rotation,
                                     const std::optional<QString>& key)>;

    SelectionRef selection;
    CanvasBox box;  // the item's box at the playhead
    double value = 1;
    double minimum = 0;
    double maximum = 1;
    std::function<QString(double)> formatter;
    Apply apply;
};

// A scale as a whole percentage (halves away from zero): 1.5 gives "150 %".
QString formatScalePercent(double value);

class CanvasLayout {
public:
    static constexpr double kTextHitTolerance = 4;
    static constexpr double kMinScale = 0.05;
    static constexpr double kMaxScale = 3;
    static constexpr double kMinFontSize = 24;
    static constexpr double kMaxFontSize = 180;

    // `frame` is the composed frame's size in logical pixels.
    CanvasLayout(EditorController& controller, qint64 playheadMs, QSizeF frame, QHash<QString, MediaAsset> assets);

    qint64 playheadMs() const { return playheadMs_; }
    QSizeF frameSize() const { return frame_; }

    // The item under a frame point: texts first, then the overlays of the visible unlocked tracks
    // from the top track down, then the main picture; none outside the frame or on nothing.
    std::optional<SelectionRef> hitTest(QPointF point) const;
    // What a corner drag on the selection changes; none when the item is not on the canvas now,
    // sits on a locked track, or is missing.
    std::optional<CanvasResizeTarget> resizeTargetFor(const std::optional<SelectionRef>& selection) const;

    CanvasBox videoBox(const VideoClip& clip) const;
    CanvasBox imageBox(const ImageClip& clip) const;
    CanvasBox textBox(const TextClip& clip) const;
    CanvasBox mainVideoBox(const MainTrackPlacement& placement) const;

    // The main-track piece shown at the playhead: none in a gap or on an empty track. During a
    // transition the outgoing piece stays current until the incoming one's overlap has passed.
    std::optional<MainTrackPlacement> placementAtPlayhead() const;
    // Whether the track with the id ("__main__" for the main track) is locked; false when unknown.
    bool isTrackLocked(const QString& trackId) const;

private:
    QPointer<EditorController> controller_;
    qint64 playheadMs_ = 0;
    QSizeF frame_;
    QHash<QString, MediaAsset> assets_;
    ReelDocument visible_;  // the document without its disabled clips
};

}  // namespace cutloom
