#include "app/model/color_grade.h"

#include "app/model/doc_json.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

using json::Json;

namespace {
Json triple(double a, double b, double c) {
    return Json::array({json::real(a), json::real(b), json::real(c)});
}

template <std::size_t N>
Json realArray(const std::array<double, N>& values) {
    Json a = Json::array();
    for (double v : values) a.push_back(json::real(v));
    return a;
}

// A present array of the right size; none for a missing key or a wrong size.
template <std::size_t N>
std::optional<std::array<double, N>> statsArray(const Json& o, const char* key) {
    const Json* value = json::find(o, key);
    if (!value) return std::nullopt;
    json::expectArray(*value, key);
    std::array<double, N> out{};
    // Every element must be a number, whatever the size.
    for (std::size_t i = 0; i < value->size(); ++i) {
        const double v = json::asReal((*value)[i], key);
        if (i < N) out[i] = v;
    }
    if (value->size() != N) return std::nullopt;
    return out;
}

GradeWheel readWheel(const Json& o, const char* key) {
    const Json* value = json::find(o, key);
    if (!value) return {};
    json::expectArray(*value, key);
    if (value->size() < 3) return {};
    return {json::asReal((*value)[0], key), json::asReal((*value)[1], key), json::asReal((*value)[2], key)};
}
}  // namespace

// --- ColorStats / GradeMatch --------------------------------------------------------------------

Json ColorStats::toJson() const {
    Json o = Json::object();
    o["m"] = realArray(mean);
    o["s"] = realArray(spread);
    o["q"] = realArray(quantiles);
    return o;
}

std::optional<ColorStats> ColorStats::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    auto m = statsArray<3>(*value, "m");
    auto s = statsArray<3>(*value, "s");
    auto q = statsArray<9>(*value, "q");
    if (!m || !s || !q) return std::nullopt;
    return ColorStats{*m, *s, *q};
}

Json GradeMatch::toJson() const {
    Json o = Json::object();
    o["photo"] = json::text(referencePath);
    o["src"] = source.toJson();
    o["dst"] = target.toJson();
    o["k"] = json::real(strength);
    return o;
}

std::optional<GradeMatch> GradeMatch::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    auto src = ColorStats::fromJson(json::find(*value, "src"));
    auto dst = ColorStats::fromJson(json::find(*value, "dst"));
    const Json* photo = json::find(*value, "photo");
    const double k = std::clamp(doc::real(*value, "k", 1), 0.0, 1.0);
    if (!photo || !photo->is_string() || !src || !dst) return std::nullopt;
    return GradeMatch{json::asText(*photo, "photo"), *src, *dst, k};
}

// --- ColorGrade ---------------------------------------------------------------------------------

bool ColorGrade::isIdentity() const {
    for (const GradeWheel* w : {&lift, &gamma, &gain}) {
        if (!w->isZero()) return false;
    }
    for (const auto& [channel, points] : curves) {
        for (const CurvePoint& p : points) {
            if (!(std::abs(p.x - p.y) < 1e-9)) return false;
        }
    }
    for (const auto& [range, h] : hsl) {
        if (!(h.hue == 0 && h.saturation == 0 && h.lightness == 0)) return false;
    }
    return true;
}

bool ColorGrade::isNeutral() const {
    return (!match || match->strength <= 0) && isIdentity();
}

const std::vector<CurvePoint>* ColorGrade::curve(CurveChannel channel) const {
    for (const auto& [c, points] : curves) {
        if (c == channel) return &points;
    }
    return nullptr;
}

const HslAdjustment* ColorGrade::hslOf(HueRange range) const {
    for (const auto& [r, h] : hsl) {
        if (r == range) return &h;
    }
    return nullptr;
}

Json ColorGrade::toJson() const {
    Json o = Json::object();
    if (match) o["match"] = match->toJson();
    if (!lift.isZero()) o["lift"] = triple(lift.red, lift.green, lift.blue);
    if (!gamma.isZero()) o["gamma"] = triple(gamma.red, gamma.green, gamma.blue);
    if (!gain.isZero()) o["gain"] = triple(gain.red, gain.green, gain.blue);
    if (!curves.empty()) {
        Json c = Json::object();
        for (const auto& [channel, points] : curves) {
            Json a = Json::array();
            for (const CurvePoint& p : points) a.push_back(Json::array({json::real(p.x), json::real(p.y)}));
            c[std::string(enumNameView(channel))] = std::move(a);
        }
        o["curves"] = std::move(c);
    }
    if (!hsl.empty()) {
        Json h = Json::object();
        for (const auto& [range, adj] : hsl) {
            h[std::string(enumNameView(range))] = triple(adj.hue, adj.saturation, adj.lightness);
        }
        o["hsl"] = std::move(h);
    }
    return o;
}

ColorGrade ColorGrade::fromJson(const Json& o) {
    json::expectObject(o, "grade");
    ColorGrade g;
    g.match = GradeMatch::fromJson(json::find(o, "match"));
    g.lift = readWheel(o, "lift");
    g.gamma = readWheel(o, "gamma");
    g.gain = readWheel(o, "gain");
    if (const Json* curves = json::find(o, "curves")) {
        json::expectObject(*curves, "curves");
        for (auto it = curves->begin(); it != curves->end(); ++it) {
            const auto channel = enumFromName<CurveChannel>(QString::fromStdString(it.key()));
            if (!channel) continue;  // unknown channels are skipped unread
            const Json& points = json::expectArray(*it, "curves");
            std::vector<CurvePoint> list;
            list.reserve(points.size());
            for (const Json& p : points) {
                json::expectArray(p, "curves");
                if (p.size() < 2) throw FormatError(QStringLiteral("A curve point needs two numbers"));
                list.push_back({json::asReal(p[0], "curves"), json::asReal(p[1], "curves")});
            }
            g.curves.emplace_back(*channel, std::move(list));
        }
    }
    if (const Json* hsl = json::find(o, "hsl")) {
        json::expectObject(*hsl, "hsl");
        for (auto it = hsl->begin(); it != hsl->end(); ++it) {
            if (it->is_null()) throw FormatError(QStringLiteral("A null value in \"hsl\""));
            json::expectArray(*it, "hsl");
            const auto range = enumFromName<HueRange>(QString::fromStdString(it.key()));
            if (!range || it->size() < 3) continue;
            g.hsl.emplace_back(*range, HslAdjustment{json::asReal((*it)[0], "hsl"), json::asReal((*it)[1], "hsl"),
                                                     json::asReal((*it)[2], "hsl")});
        }
    }
    return g;
}

// --- AudioMix -----------------------------------------------------------------------------------

GradeMatch GradeMatch::withStrength(double k) const {
    GradeMatch m = *this;
    m.strength = k;
    return m;
}

ColorGrade ColorGrade::copyWith(const Changes& c) const {
    ColorGrade g = *this;
    if (c.lift) g.lift = *c.lift;
    if (c.gamma) g.gamma = *c.gamma;
    if (c.gain) g.gain = *c.gain;
    if (c.curves) g.curves = *c.curves;
    if (c.hsl) g.hsl = *c.hsl;
    if (c.match) g.match = *c.match;
    return g;
}

AudioMix AudioMix::copyWith(const Changes& c) const {
    AudioMix m = *this;
    if (c.crossfade) m.crossfade = *c.crossfade;
    if (c.speechEnhance) m.speechEnhance = *c.speechEnhance;
    if (c.sourceVolume) m.sourceVolume = *c.sourceVolume;
    if (c.muteSources) m.muteSources = *c.muteSources;
    if (c.ducking) m.ducking = *c.ducking;
    if (c.normalize) m.normalize = *c.normalize;
    if (c.denoise) m.denoise = *c.denoise;
    return m;
}

Json AudioMix::toJson() const {
    Json o = Json::object();
    o["ov"] = json::real(sourceVolume);
    o["mute"] = muteSources;
    o["duck"] = ducking;
    o["norm"] = normalize;
    o["dn"] = denoise;
    if (speechEnhance > 0) o["sp"] = json::real(speechEnhance);
    if (crossfade) o["cf"] = true;
    return o;
}

AudioMix AudioMix::fromJson(const Json& o) {
    json::expectObject(o, "mix");
    AudioMix m;
    m.crossfade = doc::boolean(o, "cf", false);
    m.speechEnhance = std::clamp(doc::real(o, "sp", 0), 0.0, 1.0);
    m.sourceVolume = doc::real(o, "ov", 1);
    m.muteSources = doc::boolean(o, "mute", false);
    m.ducking = doc::boolean(o, "duck", true);
    m.normalize = doc::boolean(o, "norm", true);
    m.denoise = doc::boolean(o, "dn", false);
    return m;
}

}  // namespace cutloom
