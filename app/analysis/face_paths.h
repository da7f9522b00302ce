#pragma once
// Results of face analysis that the render and the preview take as inputs: crop paths for
// reframing (one or two people) and the face ellipses of the beauty filter.

#include "app/model/value_types.h"

#include <QString>
#include <utility>
#include <vector>

namespace cutloom {

// One person's crop: zoom (crop height as a fraction of the source height), vertical centre and the
// horizontal centre over time (ms from the segment's first frame).
struct FaceCropPath {
    double zoom = 1;
    double y = 0.5;
    std::vector<CropKeyframe> keys;
};

struct TwoFaceShot {
    qint64 startMs = 0;
    qint64 endMs = 0;
};

struct DualFaceCropPaths {
    std::vector<TwoFaceShot> shots;
    FaceCropPath first;
    FaceCropPath second;
};

struct FaceEllipseKey {
    qint64 offsetMs = 0;
    FaceEllipse ellipse;
};

using FaceEllipseTrack = std::vector<FaceEllipseKey>;

struct FaceEllipsePlan {
    std::vector<FaceEllipseTrack> tracks;
    int frameWidth = 2;
    int frameHeight = 2;
    double medianFaceHeight = 0;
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
