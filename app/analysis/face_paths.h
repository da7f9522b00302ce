#pragma once
// Results of face analysis that the render and the preview take as inputs: crop paths for
// reframing (one or two people) and the face ellipses of the beauty filter. Plain values, any
// thread; the planners that compute them live beside this header (face_path.h, dual_face_paths.h,
// face_ellipses.h).

#include "app/model/value_types.h"

#include <QString>
#include <utility>
#include <vector>

namespace cutloom {

// A rectangle as fractions of the source picture (0..1 on both axes).
struct FractionRect {
    double left = 0, top = 0, right = 1, bottom = 1;
    bool operator==(const FractionRect&) const = default;
};

// One person's crop window: zoom (window height as a fraction of the source height, 0.4..1), its
// vertical position (0 = top on the picture's top, 1 = bottom on the picture's bottom) and its
// horizontal position over time (ms from the segment's first frame).
struct FaceCropPath {
    double zoom = 1;
    double y = 0.5;
    std::vector<CropKeyframe> keys;

    bool operator==(const FaceCropPath&) const = default;

    // The horizontal position at `t` ms: 0.5 without keys, the first (last) key's position before
    // (after) the keys, else linear between the two keys around t (the later one's position when
    // they lie less than 1 ms apart).
    double xAt(double t) const;
    // The window at `t` for a panel of `panelAspect` (width / height) over a source of
    // `sourceAspect`.
    FractionRect cropRectAt(double t, double panelAspect, double sourceAspect) const;
};

// A two-shot range in ms from the segment's start: includes its start, excludes its end.
struct TwoFaceShot {
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool operator==(const TwoFaceShot&) const = default;
};

// The two-person plan of one segment: inside the shots the upper panel shows `left` (the person on
// the left of the source picture) and the lower panel `right`.
struct DualFaceCropPaths {
    std::vector<TwoFaceShot> shots;  // in time order
    FaceCropPath left;
    FaceCropPath right;

    bool operator==(const DualFaceCropPaths&) const = default;

    // Whether some shot has start <= t < end.
    bool isTwoShotAt(qint64 t) const;
};

// The plans of a piece played backwards from a copy whose time t shows the source at
// (span − t): every key and shot mirrored in time, in time order again.
FaceCropPath mirroredInTime(const FaceCropPath& path, qint64 spanMs);
DualFaceCropPaths mirroredInTime(const DualFaceCropPaths& plan, qint64 spanMs);

struct FaceEllipseKey {
    qint64 t = 0;  // ms from the piece's start in the source
    FaceEllipse ellipse;
    bool operator==(const FaceEllipseKey&) const = default;
};

// One person's ellipse over time, keys in time order.
using FaceEllipseTrack = std::vector<FaceEllipseKey>;

struct FaceEllipsePlan {
    std::vector<FaceEllipseTrack> tracks;  // at most three
    int width = 2;                         // picture size for the filter: even, at least 2
    int height = 2;
    double medianFaceHeight = 0;  // fraction of the picture height; 0 when no face was used
    bool operator==(const FaceEllipsePlan&) const = default;
};

// Maps keyed by segment id.
using FaceCropPaths = std::vector<std::pair<QString, FaceCropPath>>;
using DualFaceCropPathMap = std::vector<std::pair<QString, DualFaceCropPaths>>;
using BeautyPlans = std::vector<std::pair<QString, FaceEllipsePlan>>;

template <typename T>
const T* findBySegment(const std::vector<std::pair<QString, T>>& map, const QString& segmentId) {
    for (const auto& [id, value] : map) {
        if (id == segmentId) return &value;
    }
    return nullptr;
}

}  // namespace cutloom
