/*
 * Writes and reads the JSON of the colour grade and the sound mix, and tells whether a grade
 * changes anything. The writeJson overloads nest: a grade writes its match, and the match its two
 * sets of statistics; the toJson methods hand the same objects to json::treeOf. The fromJson
 * functions read the same keys back and lean on the doc:: readers for fallbacks and ranges. Parts
 * left out on writing come back as defaults on reading, so both sides must change together.
 * Missing or wrongly sized statistics drop only the match, while a curve point that is too short
 * stops the whole read.
 */
#include "app/model/color_grade.h"

#include "app/model/doc_json.h"
#include "app/model/doc_writers.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

using json::Json;

namespace {
// Shared by the wheels and the HSL shifts. The order of the arguments is the stored order, and the
// readers pick the values by index.
void writeTriple(json::Writer& out, double a, double b, double c) {
    out.beginArray();
    out.real(a);
    out.real(b);
    out.real(c);
    out.endArray();
}

template <std::size_t N>
void writeReals(json::Writer& out, std::string_view key, const std::array<double, N>& values) {
    out.key(key);
    out.beginArray();
    for (double v : values) out.real(v);
    out.endArray();
}

// A list keyed by an enumeration as one object, a key given twice merged as a tree merges it.
template <typename Entries, typename WriteValue>
void writeByName(json::Writer& out, const Entries& entries, WriteValue writeValue) {
    const json::MemberPlan plan =
        json::planMembers<int>(entries.size(), [&](std::size_t i) { return int(entries[i].first); });
    out.beginObject();
    // The plan gives separate indexes for the key and the value, so that a repeated key can take
    // its place from one entry and its value from another.
    json::forEachMember(plan, entries.size(), [&](std::size_t k, std::size_t v) {
        out.key(enumNameView(entries[k].first));
        writeValue(entries[v].second);
    });
    out.endObject();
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
        // Elements past N are still read for the type check but not stored. With N = 3, an array
        // of four numbers passes through here and is then turned down by the size check below.
        if (i < N) out[i] = v;
    }
    if (value->size() != N) return std::nullopt;
    return out;
}

GradeWheel readWheel(const Json& o, const char* key) {
    const Json* value = json::find(o, key);
    if (!value) return {};
    json::expectArray(*value, key);
    // A short array counts as a wheel at zero rather than an error. Elements after the third are
    // ignored without being read, unlike in statsArray.
    if (value->size() < 3) return {};
    return {json::asReal((*value)[0], key), json::asReal((*value)[1], key), json::asReal((*value)[2], key)};
}
}  // namespace

// --- ColorStats / GradeMatch --------------------------------------------------------------------

Json ColorStats::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const ColorStats& v) {
    out.beginObject();
    writeReals(out, "m", v.mean);
    writeReals(out, "s", v.spread);
    writeReals(out, "q", v.quantiles);
    out.endObject();
}

std::optional<ColorStats> ColorStats::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    // All three arrays are read before any is judged, so a value of the wrong type in "q" is
    // reported even when "m" is missing.
    auto m = statsArray<3>(*value, "m");
    auto s = statsArray<3>(*value, "s");
    auto q = statsArray<9>(*value, "q");
    // Statistics are taken whole or not at all; no partly filled object leaves this function.
    if (!m || !s || !q) return std::nullopt;
    return ColorStats{*m, *s, *q};
}

Json GradeMatch::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const GradeMatch& v) {
    out.beginObject();
    out.field("photo", v.referencePath);
    out.member("src", v.source);
    out.member("dst", v.target);
    out.realField("k", v.strength);
    out.endObject();
}

std::optional<GradeMatch> GradeMatch::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    auto src = ColorStats::fromJson(json::find(*value, "src"));
    auto dst = ColorStats::fromJson(json::find(*value, "dst"));
    const Json* photo = json::find(*value, "photo");
    // A missing strength counts as 1, and one outside the range is pulled in, so 1.5 becomes 1. It
    // is read before the check below, so a strength of the wrong type is an error even if the
    // match would be dropped anyway.
    const double k = std::clamp(doc::real(*value, "k", 1), 0.0, 1.0);
    if (!photo || !photo->is_string() || !src || !dst) return std::nullopt;
    return GradeMatch{json::asText(*photo, "photo"), *src, *dst, k};
}

// --- ColorGrade ---------------------------------------------------------------------------------

bool ColorGrade::isIdentity() const {
    for (const GradeWheel* w : {&lift, &gamma, &gain}) {
        if (!w->isZero()) return false;
    }
    // A channel with no points, or with points only on the diagonal, leaves the picture unchanged,
    // so the mere presence of curves does not decide the answer.
    for (const auto& [channel, points] : curves) {
        for (const CurvePoint& p : points) {
            // The test is negated on purpose: any comparison with a not-a-number value is false,
            // so such a point counts as a change. The point (0.5, 0.5) passes; (0.5, 0.6) does
            // not.
            if (!(std::abs(p.x - p.y) < 1e-9)) return false;
        }
    }
    for (const auto& [range, h] : hsl) {
        if (!(h.hue == 0 && h.saturation == 0 && h.lightness == 0)) return false;
    }
    return true;
}

bool ColorGrade::isNeutral() const {
    // A match of strength 0 is still stored and written, so a neutral grade need not be an empty
    // one.
    return (!match || match->strength <= 0) && isIdentity();
}

// Returns a pointer into this grade, which holds only until the curves change or the grade goes
// away. Null means the channel has no entry, which differs from an entry with an empty list. If a
// channel occurs twice, the first one is found.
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

Json ColorGrade::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const ColorGrade& v) {
    out.beginObject();
    if (v.match) out.member("match", *v.match);
    const auto wheel = [&](std::string_view key, const GradeWheel& w) {
        // A wheel at zero is left out, and readWheel gives the same zero wheel for the missing
        // key.
        if (w.isZero()) return;
        out.key(key);
        writeTriple(out, w.red, w.green, w.blue);
    };
    wheel("lift", v.lift);
    wheel("gamma", v.gamma);
    wheel("gain", v.gain);
    if (!v.curves.empty()) {
        out.key("curves");
        writeByName(out, v.curves, [&](const std::vector<CurvePoint>& points) {
            out.beginArray();
            for (const CurvePoint& p : points) {
                out.beginArray();
                out.real(p.x);
                out.real(p.y);
                out.endArray();
            }
            out.endArray();
        });
    }
    if (!v.hsl.empty()) {
        out.key("hsl");
        writeByName(out, v.hsl, [&](const HslAdjustment& h) { writeTriple(out, h.hue, h.saturation, h.lightness); });
    }
    out.endObject();
}

ColorGrade ColorGrade::fromJson(const Json& o) {
    json::expectObject(o, "grade");
    ColorGrade g;
    // A match that cannot be used becomes none, and the rest of the grade is still read.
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
                // Too few numbers are an error here, while a wheel or an HSL entry that is too
                // short is passed over. Numbers after the second are ignored.
                if (p.size() < 2) throw FormatError(QStringLiteral("A curve point needs two numbers"));
                list.push_back({json::asReal(p[0], "curves"), json::asReal(p[1], "curves")});
            }
            g.curves.emplace_back(*channel, std::move(list));
        }
    }
    if (const Json* hsl = json::find(o, "hsl")) {
        json::expectObject(*hsl, "hsl");
        for (auto it = hsl->begin(); it != hsl->end(); ++it) {
            // The value is checked before the name is looked up, the reverse of the curves above:
            // a null under an unknown name stops the read here but would be skipped there.
            if (it->is_null()) throw FormatError(QStringLiteral("A null value in \"hsl\""));
            json::expectArray(*it, "hsl");
            const auto range = enumFromName<HueRange>(QString::fromStdString(it.key()));
            // Unknown ranges and entries with fewer than three numbers are left out of the list,
            // so hslOf gives null for them.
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
    // The value is taken as given; the limit of 0 to 1 is applied in fromJson.
    m.strength = k;
    return m;
}

ColorGrade ColorGrade::copyWith(const Changes& c) const {
    ColorGrade g = *this;
    if (c.lift) g.lift = *c.lift;
    if (c.gamma) g.gamma = *c.gamma;
    if (c.gain) g.gain = *c.gain;
    // The whole list is replaced, not merged by channel. To change one curve, pass the others
    // along with it.
    if (c.curves) g.curves = *c.curves;
    if (c.hsl) g.hsl = *c.hsl;
    // The outer optional is tested and the inner one assigned, so a given empty match removes the
    // current one.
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

Json AudioMix::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const AudioMix& v) {
    out.beginObject();
    out.realField("ov", v.sourceVolume);
    out.field("mute", v.muteSources);
    out.field("duck", v.ducking);
    out.field("norm", v.normalize);
    out.field("dn", v.denoise);
    // This key and "cf" are written only when they say something; the reader falls back to 0 and
    // false for them. The other keys are written even at their defaults.
    if (v.speechEnhance > 0) out.realField("sp", v.speechEnhance);
    if (v.crossfade) out.field("cf", true);
    out.endObject();
}

AudioMix AudioMix::fromJson(const Json& o) {
    json::expectObject(o, "mix");
    AudioMix m;
    m.crossfade = doc::boolean(o, "cf", false);
    // Values are limited to 0 to 1, so 1.7 is read as 1. The source volume below gets its limits
    // from the ranged reader instead.
    m.speechEnhance = std::clamp(doc::real(o, "sp", 0), 0.0, 1.0);
    m.sourceVolume = doc::real(o, "ov", 1, doc::kVolumeRange);
    m.muteSources = doc::boolean(o, "mute", false);
    // Ducking and normalising are on when their keys are missing, matching the member defaults in
    // the struct.
    m.ducking = doc::boolean(o, "duck", true);
    m.normalize = doc::boolean(o, "norm", true);
    m.denoise = doc::boolean(o, "dn", false);
    return m;
}

}  // namespace cutloom
