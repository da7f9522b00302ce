#pragma once
// What the three files of TimelineView share (timeline_view.cpp: inputs, view state, hit testing
// and refreshing; timeline_view_paint.cpp: tile pictures and painting; timeline_view_gestures.cpp:
// pointer gestures, drags and drops). Private to the view.

#include <QColor>
#include <QRectF>
#include <Qt>
#include <algorithm>

namespace cutloom::timeline_view_parts {

inline constexpr double kTileInset = 3;
inline constexpr double kPlayheadWidth = 2;
inline constexpr double kInsertionLineHeight = 3;
inline constexpr double kLabelSize = 11;
inline constexpr double kDiamondSize = 10;
inline constexpr double kLinkBadgeSize = 12;
inline constexpr double kHandleWidth = 8;
inline constexpr double kHandleInset = 4;

inline bool ctrlOrMeta(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// The trim handle at one edge of a tile's box.
inline QRectF handleRect(const QRectF& box, bool startEdge) {
    const double width = std::min(kHandleWidth, box.width() / 2);
    return QRectF(startEdge ? box.left() : box.right() - width, box.top() + kHandleInset, width,
                  std::max(0.0, box.height() - 2 * kHandleInset));
}

}  // namespace cutloom::timeline_view_parts
