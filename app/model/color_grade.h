#pragma once
// The reel's colour grade (match to a reference, lift/gamma/gain wheels, curves, HSL ranges) and the
// sound mix, with their JSON forms.

#include "app/model/enums.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct GradeWheel {
    double red = 0, green = 0, blue = 0;
    bool operator==(const GradeWheel&) const = default;
    bool isZero() const { return red == 0 && green == 0 && blue == 0; }
};

struct HslAdjustment {
    double hue = 0, saturation = 0, lightness = 0;
    bool operator==(const HslAdjustment&) const = default;
};

struct ColorStats {
    std::array<double, 3> mean{};
    std::array<double, 3> spread{};
    std::array<double, 9> quantiles{};
    bool operator==(const ColorStats&) const = default;
    nlohmann::ordered_json toJson() const;
    // None for a value that is not an object or lacks a key or has an array of the wrong size.
    static std::optional<ColorStats> fromJson(const nlohmann::ordered_json* value);
};

struct GradeMatch {
    QString referencePath;
    ColorStats source;
    ColorStats target;
    double strength = 1;
    bool operator==(const GradeMatch&) const = default;
    // The same reference and statistics with another strength.
    GradeMatch withStrength(double k) const;
    nlohmann::ordered_json toJson() const;
    static std::optional<GradeMatch> fromJson(const nlohmann::ordered_json* value);
};

struct CurvePoint {
    double x = 0, y = 0;
    bool operator==(const CurvePoint&) const = default;
};

using GradeCurves = std::vector<std::pair<CurveChannel, std::vector<CurvePoint>>>;
using GradeHsl = std::vector<std::pair<HueRange, HslAdjustment>>;

struct ColorGrade {
    std::optional<GradeMatch> match;
    GradeWheel lift;
    GradeWheel gamma;
    GradeWheel gain;
    GradeCurves curves;  // channel -> points, in stored order
    GradeHsl hsl;        // range -> shift, in stored order

    bool operator==(const ColorGrade&) const = default;

    // Each part given replaces the current one; the match is given as optional<optional<…>> so that
    // it can also be set to none.
    struct Changes {
        std::optional<GradeWheel> lift, gamma, gain;
        std::optional<GradeCurves> curves;
        std::optional<GradeHsl> hsl;
        std::optional<std::optional<GradeMatch>> match;
    };
    ColorGrade copyWith(const Changes& changes) const;

    // Wheels all exactly 0, curves on the diagonal (|x - y| < 1e-9), HSL shifts all 0. NaN is not 0.
    bool isIdentity() const;
    // No match (or one of strength 0 or below) and isIdentity().
    bool isNeutral() const;

    const std::vector<CurvePoint>* curve(CurveChannel channel) const;
    const HslAdjustment* hslOf(HueRange range) const;

    nlohmann::ordered_json toJson() const;
    static ColorGrade fromJson(const nlohmann::ordered_json& object);
};

struct AudioMix {
    bool crossfade = false;
    double speechEnhance = 0;
    double sourceVolume = 1;
    bool muteSources = false;
    bool ducking = true;
    bool normalize = true;
    bool denoise = false;

    bool operator==(const AudioMix&) const = default;

    struct Changes {
        std::optional<bool> crossfade;
        std::optional<double> speechEnhance, sourceVolume;
        std::optional<bool> muteSources, ducking, normalize, denoise;
    };
    AudioMix copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static AudioMix fromJson(const nlohmann::ordered_json& object);
};

}  // namespace cutloom
