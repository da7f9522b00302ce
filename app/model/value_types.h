#pragma once
// Small records several subsystems pass around: ranges and points found by analysis, levels of the
// preview, validation findings, the keys of cached analysis results and the payloads dragged from
// the editor's side panel. Equality and hashing cover exactly the fields that identify a value;
// toString() is the form logs and diagnostics show.

#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <QString>

#include <optional>
#include <variant>

namespace cutloom {

struct Silence {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString toString() const;  // "Silence(100-900)"
};

struct CropKeyframe {
    qint64 tMs = 0;  // ms from the start of the segment the path belongs to
    double x = 0.5;  // window position 0..1: 0 left edge on the left edge, 1 right on right, 0.5 centred
    bool operator==(const CropKeyframe& o) const { return tMs == o.tMs && x == o.x; }
    QString toString() const;  // "CropKeyframe(1200, 0.500)"
};
size_t qHash(const CropKeyframe& k, size_t seed = 0);

// Linear levels, 1 = full scale.
struct StereoLevel {
    double peakLeft = 0, peakRight = 0, rmsLeft = 0, rmsRight = 0;
    QString toString() const;  // "StereoLevel(peak 0.0/-6.0 dB, rms -60.0/-60.0 dB)"
    // 20 log10(v), at least -60; -60 for 0 and below; NaN stays NaN.
    static double decibels(double linear);
};

struct SyncAction {
    std::optional<qint64> seekMs;
    double rate = 1;
    QString toString() const;  // "SyncAction(seek: null, rate: 1.0)"
};

struct FaceBox;

// An ellipse on a face: centre and radii as fractions of the picture's width (x) and height (y).
struct FaceEllipse {
    double centerX = 0, centerY = 0, radiusX = 0, radiusY = 0;
    bool operator==(const FaceEllipse&) const = default;
    QString toString() const;  // "FaceEllipse(0.500, 0.400, 0.100, 0.150)"
    // The retouch ellipse of a detected face (defined with the face analysis, app/analysis).
    static FaceEllipse fromFace(const FaceBox& face);
};

// ClipIssue (a finding of the draft check) lives with ReelDraft in app/projects/reel_draft.h.

// Key of a cached face-tracking result for reframing.
struct ReframeAnalysisKey {
    ReelDraft draft;
    QString signature;
    // project id | reel id | reframe mode | face pan | aspect | per segment "id:asset:start:end:multicam"
    static ReframeAnalysisKey fromDraft(const ReelDraft& draft);
    bool operator==(const ReframeAnalysisKey& o) const { return signature == o.signature; }
};
size_t qHash(const ReframeAnalysisKey& key, size_t seed = 0);

// Key of a cached face-tracking result for the beauty filter.
struct BeautyFacesKey {
    ReelDraft draft;
    ReelDocument document;
    QString signature;
    // project id | reel id | per segment with active beauty "id:asset:start:end"
    static BeautyFacesKey fromDraft(const ReelDraft& draft, const ReelDocument& document);
    bool operator==(const BeautyFacesKey& o) const { return signature == o.signature; }
};
size_t qHash(const BeautyFacesKey& key, size_t seed = 0);

// Payloads of items dragged from the editor's side panel. Variants of different kinds are never
// equal (std::variant compares the alternative first).
struct EffectDrop {
    EffectType type = EffectType::shake;
    bool operator==(const EffectDrop&) const = default;
};
struct TransitionDrop {
    TransitionType type = TransitionType::cut;
    bool operator==(const TransitionDrop&) const = default;
};
struct FilterPresetDrop {
    FilterPreset preset = FilterPreset::none;
    bool operator==(const FilterPresetDrop&) const = default;
};
size_t qHash(const EffectDrop& drop, size_t seed = 0);
size_t qHash(const TransitionDrop& drop, size_t seed = 0);
size_t qHash(const FilterPresetDrop& drop, size_t seed = 0);

}  // namespace cutloom
