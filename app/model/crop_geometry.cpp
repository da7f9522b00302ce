#include "app/model/crop_geometry.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A side the window covers up to rounding noise counts as covered: dividing by the remainder would
// otherwise turn the noise into a jump to 0 or 1.
constexpr double kWholeSide = 1e-9;

// min(1, ratio), keeping a ratio that is not a number (std::min would give 1 for it).
double capped(double ratio) { return std::isnan(ratio) ? ratio : std::min(1.0, ratio); }

double clampedCentre(double value) { return std::isnan(value) ? 0.5 : std::clamp(value, 0.0, 1.0); }

double centreAlong(double movedEdge, double span) {
    const double free = 1.0 - span;
    if (!(free > kWholeSide)) return 0.5;
    return std::clamp(movedEdge / free, 0.0, 1.0);
}

}  // namespace

double aspectRatioOf(ReelAspect aspect) {
    const ReelAspectInfo& a = info(aspect);
    return double(a.width) / double(a.height);
}

QRectF cropRectForAspect(double centreX, double centreY, double sourceAspect, double targetAspect) {
    const double w = capped(targetAspect / sourceAspect);
    const double h = capped(sourceAspect / targetAspect);
    const double left = (1.0 - w) * clampedCentre(centreX);
    const double top = (1.0 - h) * clampedCentre(centreY);
    return QRectF(left, top, w, h);
}

QPointF cropPositionFromDrag(const QRectF& cropRect, double dxFraction, double dyFraction) {
    return QPointF(centreAlong(cropRect.left() + dxFraction, cropRect.width()),
                   centreAlong(cropRect.top() + dyFraction, cropRect.height()));
}

QRectF fitPictureRect(const QSizeF& area, double sourceAspect) {
    const double areaW = area.width();
    const double areaH = area.height();
    if (!(areaW > 0) || !(areaH > 0) || !(sourceAspect > 0) || std::isinf(sourceAspect)) return QRectF();
    double w = areaW;
    double h = areaW / sourceAspect;
    if (areaW / areaH > sourceAspect) {
        w = areaH * sourceAspect;
        h = areaH;
    }
    return QRectF((areaW - w) / 2.0, (areaH - h) / 2.0, w, h);
}

}  // namespace cutloom
