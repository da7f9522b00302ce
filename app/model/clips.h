/*
 * Defines the plain value types for video, image, text, audio and effect clips, plus the volume
 * points and remix ranges an audio clip carries. Each clip can be compared, turned into an ordered
 * JSON tree and read back from one. copyWith is const and returns a new clip, so the clip it is
 * called on stays as it was. Video, audio and effect clips store a start and a duration, while
 * image and text clips store a start and an end, so code that moves or trims clips must treat the
 * two groups differently.
 */
#pragma once
// The five kinds of clip a reel document holds on its tracks, each with its JSON form and its copy
// with changes. copyWith takes a Changes struct (designated initialisers); a clearable field is an
// optional of an optional: absent keeps the field, a given empty inner value clears it.

#include "app/model/caption_track.h"
#include "app/model/clip_attachments.h"
#include "app/model/enums.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct VideoClip {
    VoiceEffect voiceEffect;
    std::optional<QString> linkId;
    std::optional<ClipMask> mask;
    QString id;
    QString trackId;
    QString path;
    std::optional<SubjectMask> subjectMask;
    std::optional<ChromaKeySettings> chromaKey;
    double speed = 1;
    FilterPreset filter = FilterPreset::none;
    OverlayAnimation animIn = OverlayAnimation::none;
    OverlayAnimation animOut = OverlayAnimation::none;
    bool disabled = false;
    double scaleY = 1;
    OverlayBlend blend = OverlayBlend::normal;
    std::vector<EffectEntry> effects;
    std::vector<Keyframe> keyframes;
    // Moving the clip changes startMs alone, because the length is held as a duration and does not
    // depend on the start.
    qint64 startMs = 0;
    qint64 durationMs = 0;
    qint64 inPointMs = 0;
    double x = 0.5;
    double y = 0.5;
    double width = 0.5;
    double rotation = 0;
    double opacity = 1;
    double volume = 1;
    bool useAudio = true;
    std::optional<QString> assetId;

    // The default comparison takes in every member, so a field added later counts at once. Doubles
    // compare exactly, and a clip holding a not-a-number value is unequal even to itself.
    bool operator==(const VideoClip&) const = default;

    // Designated initialisers must follow the order of declaration, so reordering these members
    // can break callers that set several at once.
    struct Changes {
        std::optional<VoiceEffect> voiceEffect;
        // Clearing needs an empty inner value, as in .linkId = std::optional<QString>{}. A plain
        // std::nullopt empties the outer optional instead and so keeps the old link.
        std::optional<std::optional<QString>> linkId;
        std::optional<std::optional<ClipMask>> mask;
        std::optional<QString> trackId, path;
        std::optional<std::optional<SubjectMask>> subjectMask;
        std::optional<std::optional<ChromaKeySettings>> chromaKey;
        std::optional<double> speed;
        std::optional<FilterPreset> filter;
        std::optional<OverlayAnimation> animIn, animOut;
        std::optional<bool> disabled;
        std::optional<double> scaleY;
        std::optional<OverlayBlend> blend;
        // One optional is enough for a list: a given empty vector already means that no entries
        // remain.
        std::optional<std::vector<EffectEntry>> effects;
        std::optional<std::vector<Keyframe>> keyframes;
        std::optional<qint64> startMs, durationMs, inPointMs;
        std::optional<double> x, y, width, rotation, opacity, volume;
    };
    // id, useAudio and assetId are always kept.
    VideoClip copyWith(const Changes& changes) const;

    // json_fwd.hpp only declares the JSON type, so a source file that calls this needs the full
    // nlohmann header.
    nlohmann::ordered_json toJson() const;
    static VideoClip fromJson(const nlohmann::ordered_json& object);
};

struct ImageClip {
    std::optional<ClipMask> mask;
    std::optional<ChromaKeySettings> chromaKey;
    QString id;
    QString path;
    bool disabled = false;
    double scaleY = 1;
    OverlayBlend blend = OverlayBlend::normal;
    std::vector<Keyframe> keyframes;
    double rotation = 0;
    OverlayAnimation animIn = OverlayAnimation::none;
    OverlayAnimation animOut = OverlayAnimation::none;
    QString trackId;
    qint64 startMs = 0;
    // The end is a position, not a length. To move a clip of 1000 to 4000 so that it starts at
    // 2500 and stays as long, set endMs to 5500 as well; startMs alone would shorten it to 1500.
    qint64 endMs = 0;
    double x = 0.5;
    double y = 0.5;
    double width = 0.3;
    double opacity = 1;
    bool kenBurns = false;

    bool operator==(const ImageClip&) const = default;

    // There is no member for id, so the copy carries the id of its source. A second clip that must
    // be told apart needs its id assigned afterwards.
    struct Changes {
        std::optional<std::optional<ClipMask>> mask;
        std::optional<std::optional<ChromaKeySettings>> chromaKey;
        std::optional<QString> path;
        std::optional<bool> disabled;
        std::optional<double> scaleY;
        std::optional<OverlayBlend> blend;
        std::optional<std::vector<Keyframe>> keyframes;
        std::optional<double> rotation;
        std::optional<OverlayAnimation> animIn, animOut;
        std::optional<QString> trackId;
        std::optional<qint64> startMs, endMs;
        std::optional<double> x, y, width, opacity;
        std::optional<bool> kenBurns;
    };
    ImageClip copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static ImageClip fromJson(const nlohmann::ordered_json& object);
};

struct TextClip {
    bool disabled = false;
    std::vector<Keyframe> keyframes;
    QString id;
    QString text;
    QString trackId;
    qint64 startMs = 0;
    qint64 endMs = 0;
    CaptionStyle style;
    double x = 0.5;
    double y = 0.2;
    double rotation = 0;
    TextAnimation animation = TextAnimation::pop;
    TextLoop loop = TextLoop::none;

    bool operator==(const TextClip&) const = default;

    struct Changes {
        std::optional<QString> text, trackId;
        std::optional<qint64> startMs, endMs;
        // The style is replaced whole. To alter one property, copy the current style, change it
        // there and pass the result.
        std::optional<CaptionStyle> style;
        std::optional<double> x, y, rotation;
        std::optional<TextAnimation> animation;
        std::optional<TextLoop> loop;
        std::optional<bool> disabled;
        std::optional<std::vector<Keyframe>> keyframes;
    };
    TextClip copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static TextClip fromJson(const nlohmann::ordered_json& object);
};

// Because the time is relative, moving the clip needs no change to its points: a point at 500
// falls at 2500 on a clip starting at 2000, and at 3500 once the clip starts at 3000.
struct VolumePoint {
    qint64 timeMs = 0;  // from the clip's start
    double gain = 1;
    bool operator==(const VolumePoint&) const = default;
};

// Held by its two ends, so the length is endMs minus startMs; a default range spans nothing.
struct RemixRange {
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool operator==(const RemixRange&) const = default;
};

struct AudioClip {
    VoiceEffect voiceEffect;
    std::optional<QString> linkId;
    std::vector<VolumePoint> volumeKeyframes;
    bool disabled = false;
    std::vector<RemixRange> remixRanges;
    QString id;
    QString path;
    AudioRole role = AudioRole::music;
    QString trackId;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    qint64 sourceOffsetMs = 0;
    double volume = 1;
    qint64 fadeInMs = 0;
    qint64 fadeOutMs = 0;
    QString label;

    bool operator==(const AudioClip&) const = default;

    struct Changes {
        std::optional<VoiceEffect> voiceEffect;
        std::optional<std::optional<QString>> linkId;
        // The given list replaces the old one and is not merged with it, so adding a point means
        // passing the existing points too.
        std::optional<std::vector<VolumePoint>> volumeKeyframes;
        std::optional<bool> disabled;
        std::optional<std::vector<RemixRange>> remixRanges;
        std::optional<QString> trackId;
        std::optional<qint64> startMs, durationMs, sourceOffsetMs;
        std::optional<double> volume;
        std::optional<qint64> fadeInMs, fadeOutMs;
    };
    // id, path, role and label are always kept.
    AudioClip copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static AudioClip fromJson(const nlohmann::ordered_json& object);
};

struct EffectClip {
    QString id;
    QString trackId;
    EffectType type = EffectType::shake;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    double strength = 1;

    bool operator==(const EffectClip&) const = default;

    // With no member for the type, turning one effect into another takes a new clip or a direct
    // assignment to the field.
    struct Changes {
        std::optional<QString> trackId;
        std::optional<qint64> startMs, durationMs;
        std::optional<double> strength;
    };
    // id and type are always kept.
    EffectClip copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static EffectClip fromJson(const nlohmann::ordered_json& object);
};

}  // namespace cutloom
