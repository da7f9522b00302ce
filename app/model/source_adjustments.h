#pragma once
// The settings of one piece of the main track, the reel segment itself, compound clips and the
// multi-camera record, with their JSON forms.

#include "app/model/clip_attachments.h"
#include "app/model/enums.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct BeautySettings {
    int smoothSkin = 0;
    int brightenFace = 0;
    int reduceShine = 0;

    bool operator==(const BeautySettings&) const = default;
    bool isActive() const { return smoothSkin > 0 || brightenFace > 0 || reduceShine > 0; }
    nlohmann::ordered_json toJson() const;
    // Not an object gives (0, 0, 0); numbers rounded (halves away from zero) and clamped to 0..100.
    static BeautySettings fromJson(const nlohmann::ordered_json* value);
};
size_t qHash(const BeautySettings& beauty, size_t seed = 0);

struct StabilizationPoint {
    qint64 timeMs = 0;  // source time
    double x = 0, y = 0;
    bool operator==(const StabilizationPoint&) const = default;
};

struct StabilizationTrack {
    double strength = 0.5;
    double zoom = 1;
    std::vector<StabilizationPoint> points;

    bool operator==(const StabilizationTrack&) const = default;
    nlohmann::ordered_json toJson() const;
    static StabilizationTrack fromJson(const nlohmann::ordered_json& object);
};

struct CanvasBackground {
    CanvasFill fill = CanvasFill::color;
    double amount = 45;
    std::optional<QString> imagePath;

    bool operator==(const CanvasBackground&) const = default;
    nlohmann::ordered_json toJson() const;
    static CanvasBackground fromJson(const nlohmann::ordered_json& object);
};
size_t qHash(const CanvasBackground& background, size_t seed = 0);

struct SourceAdjustments {
    double volume = 1;
    std::optional<QString> linkId;
    VoiceEffect voiceEffect;
    BeautySettings beauty;
    std::optional<StabilizationTrack> stabilization;
    std::optional<CanvasBackground> canvasBackground;
    SpeedCurve speedCurve = SpeedCurve::none;
    qint64 holdMs = 0;
    bool reversed = false;
    std::optional<QString> reversedPath;
    double denoise = 0;
    double sharpen = 0;
    std::vector<double> levels;  // rmin, rmax, gmin, gmax, bmin, bmax; in force only with six values
    double shadows = 0;
    double highlights = 0;
    double scale = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
    double rotation = 0;
    double opacity = 1;
    double speed = 1;
    double zoomStart = 1;
    double zoomEnd = 1;
    TransitionType transition = TransitionType::cut;
    qint64 transitionMs = 400;
    double brightness = 0;
    double contrast = 1;
    double saturation = 1;
    FilterPreset filter = FilterPreset::none;
    double temperature = 0;
    std::vector<EffectEntry> effects;

    bool operator==(const SourceAdjustments&) const = default;

    struct Changes {
        std::optional<double> volume;
        std::optional<std::optional<QString>> linkId;
        std::optional<VoiceEffect> voiceEffect;
        std::optional<BeautySettings> beauty;
        std::optional<std::optional<StabilizationTrack>> stabilization;
        std::optional<std::optional<CanvasBackground>> canvasBackground;
        std::optional<SpeedCurve> speedCurve;
        std::optional<qint64> holdMs;
        std::optional<bool> reversed;
        std::optional<std::optional<QString>> reversedPath;
        std::optional<double> denoise, sharpen;
        std::optional<std::vector<double>> levels;
        std::optional<double> shadows, highlights, scale, scaleY, offsetX, offsetY, rotation, opacity, speed,
            zoomStart, zoomEnd;
        std::optional<TransitionType> transition;
        std::optional<qint64> transitionMs;
        std::optional<double> brightness, contrast, saturation;
        std::optional<FilterPreset> filter;
        std::optional<double> temperature;
        std::optional<std::vector<EffectEntry>> effects;
    };
    SourceAdjustments copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static SourceAdjustments fromJson(const nlohmann::ordered_json& object);
};

using AdjustmentsMap = std::vector<std::pair<QString, SourceAdjustments>>;
AdjustmentsMap readAdjustments(const nlohmann::ordered_json& owner, const char* key);
// The entry for a segment id, or nullptr.
const SourceAdjustments* findAdjustments(const AdjustmentsMap& map, const QString& segmentId);

struct ReelSegment {
    QString id;
    QString assetId;
    SegmentType type = SegmentType::clip;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString label;
    double cropX = 0.5;
    double cropY = 0.5;
    bool multicam = false;

    bool operator==(const ReelSegment&) const = default;

    struct Changes {
        std::optional<QString> id, assetId;
        std::optional<SegmentType> type;
        std::optional<qint64> startMs, endMs;
        std::optional<double> cropX, cropY;
        std::optional<bool> multicam;
    };
    // label is always kept.
    ReelSegment copyWith(const Changes& changes) const;
    // A new piece of this segment: the new id, multicam off, everything else kept.
    ReelSegment copyWithId(const QString& newId) const;

    nlohmann::ordered_json toJson() const;
    static ReelSegment fromJson(const nlohmann::ordered_json& object);
};

struct CompoundClip {
    std::vector<ReelSegment> segments;
    AdjustmentsMap adjustments;

    bool operator==(const CompoundClip&) const = default;
    nlohmann::ordered_json toJson() const;
    static CompoundClip fromJson(const nlohmann::ordered_json& object);
};

struct MulticamSync {
    QString masterId;
    std::vector<std::pair<QString, qint64>> offsetsMs;  // angle source id -> offset, in stored order

    bool operator==(const MulticamSync&) const = default;

    // 0 for the master; else the angle's entry, 0 when it has none.
    qint64 offsetOf(const QString& angleId) const;
    bool hasAngle(const QString& angleId) const;
    // The master first, then every other angle in stored order.
    QStringList angleIds() const;

    nlohmann::ordered_json toJson() const;
    // None for a value that is not an object or has no "master"; a master that is not a text is a
    // FormatError.
    static std::optional<MulticamSync> fromJson(const nlohmann::ordered_json* value);
};

}  // namespace cutloom
