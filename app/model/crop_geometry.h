#pragma once
// The framing maths of a reel over its source picture: the window of the reel's aspect kept from
// the picture for a crop centre, the crop centre a drag of that window leads to, and the picture
// fitted into a preview area. Rectangles called normalised hold fractions of the picture (0..1 on
// both axes, origin top left). Pure functions.

#include "app/model/enums.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace cutloom {

// The width-to-height ratio of a reel aspect (9:16 gives 0.5625).
double aspectRatioOf(ReelAspect aspect);

// The normalised window of ratio `targetAspect` that a picture of ratio `sourceAspect` keeps around
// the crop centre: as large as the picture allows (width min(1, target / source), height
// min(1, source / target)); the centre values are clamped to 0..1, and 0 and 1 put the window against
// the left or top and the right or bottom edge. A centre value that is not a number counts as 0.5; a
// ratio that is not a number gives a window of not-a-number size.
QRectF cropRectForAspect(double centreX, double centreY, double sourceAspect, double targetAspect);

// The crop centre after the normalised window `cropRect` moved by the given fractions of the
// picture: the moved left edge over (1 − window width) and the moved top edge over (1 − window
// height), each clamped to 0..1, or 0.5 along a side the window spans wholly.
QPointF cropPositionFromDrag(const QRectF& cropRect, double dxFraction, double dyFraction);

// The picture of ratio `sourceAspect` scaled to fit `area` (aspect kept) and centred in it, in the
// area's coordinates (origin its top left). Empty for an empty area or a ratio that is not positive.
QRectF fitPictureRect(const QSizeF& area, double sourceAspect);

}  // namespace cutloom
