#pragma once
// Small values that hang off clips and per-piece adjustments: keyframes with their easing, shape
// masks, subject mattes, chroma keys, effect entries and voice effects, each with its JSON form.

#include "app/model/enums.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace cutloom {

// A cubic Bézier from (0,0) to (1,1).
struct Easing {
    EasePreset preset = EasePreset::linear;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    bool operator==(const Easing&) const = default;
    static Easing forPreset(EasePreset preset);
    // x1, x2 clamped to 0..1, y1, y2 to -0.5..1.5; preset custom.
    static Easing custom(double x1, double y1, double x2, double y2);
    // None for linear (the owner leaves its key out), the preset's code, or [x1,y1,x2,y2] for custom.
    std::optional<nlohmann::ordered_json> toJson() const;
    // Never fails except for an array of four with a non-number element.
    static Easing fromJson(const nlohmann::ordered_json* value);
};
size_t qHash(const Easing& easing, size_t seed = 0);

struct Keyframe {
    qint64 timeMs = 0;
    double x = 0.5;
    double y = 0.5;
    double width = 0.5;
    double opacity = 1;
    double rotation = 0;
    Easing easing;

    bool operator==(const Keyframe&) const = default;
    nlohmann::ordered_json toJson() const;
    static Keyframe fromJson(const nlohmann::ordered_json& object);
};

struct ClipMask {
    MaskShape shape = MaskShape::rect;
    double x = 0.5;
    double y = 0.5;
    double width = 0.6;
    double height = 0.6;
    double angle = 0;
    double feather = 0.05;
    bool inverted = false;

    bool operator==(const ClipMask&) const = default;
    nlohmann::ordered_json toJson() const;
    static ClipMask fromJson(const nlohmann::ordered_json& object);
};

struct SubjectMask {
    QString path;
    qint64 startMs = 0;
    qint64 durationMs = 0;

    bool operator==(const SubjectMask&) const = default;
    nlohmann::ordered_json toJson() const;
    static SubjectMask fromJson(const nlohmann::ordered_json& object);
};

struct ChromaKeySettings {
    quint32 keyColor = 0xFF00FF00;
    double similarity = 0.12;
    double blend = 0.08;
    bool despill = true;

    bool operator==(const ChromaKeySettings&) const = default;
    nlohmann::ordered_json toJson() const;
    static ChromaKeySettings fromJson(const nlohmann::ordered_json& object);
};

struct EffectEntry {
    EffectType type = EffectType::shake;
    double strength = 1;

    bool operator==(const EffectEntry&) const = default;
    nlohmann::ordered_json toJson() const;
    static EffectEntry fromJson(const nlohmann::ordered_json& object);
};

struct VoiceEffect {
    VoicePreset preset = VoicePreset::normal;
    double amount = 0.5;

    bool operator==(const VoiceEffect&) const = default;
    // "VoiceEffect(robot, 0.8)"
    QString toString() const;
    // None for normal (the owner writes no key); {"p":…} plus "k" for the presets with an amount.
    std::optional<nlohmann::ordered_json> toJson() const;
    // Anything that is not an object gives (normal, 0.5).
    static VoiceEffect fromJson(const nlohmann::ordered_json* value);
};
size_t qHash(const VoiceEffect& effect, size_t seed = 0);

// Readers of lists inside an owner object: keyframes sorted by time, effects in array order.
std::vector<Keyframe> readKeyframes(const nlohmann::ordered_json& owner, const char* key);
std::vector<EffectEntry> readEffects(const nlohmann::ordered_json& owner, const char* key);

}  // namespace cutloom
