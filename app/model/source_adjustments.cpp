#include "app/model/source_adjustments.h"

#include "app/model/doc_json.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace cutloom {

using json::Json;

#define TAKE(field)                                                                                    \
    if (c.field) out.field = *c.field;

// --- BeautySettings -----------------------------------------------------------------------------

Json BeautySettings::toJson() const {
    Json o = Json::object();
    if (smoothSkin > 0) o["s"] = smoothSkin;
    if (brightenFace > 0) o["b"] = brightenFace;
    if (reduceShine > 0) o["h"] = reduceShine;
    return o;
}

BeautySettings BeautySettings::fromJson(const Json* value) {
    if (!value || !value->is_object()) return {};
    const auto amount = [&](const char* key) {
        const Json* v = json::find(*value, key);
        if (!v) return 0;
        // round() is half away from zero; clamp before converting so that huge values stay in range.
        return int(std::clamp(std::round(json::asReal(*v, key)), 0.0, 100.0));
    };
    return BeautySettings{amount("s"), amount("b"), amount("h")};
}

size_t qHash(const BeautySettings& b, size_t seed) {
    return qHashMulti(seed, b.smoothSkin, b.brightenFace, b.reduceShine);
}

// --- StabilizationTrack -------------------------------------------------------------------------

Json StabilizationTrack::toJson() const {
    Json o = Json::object();
    o["s"] = json::real(strength);
    o["z"] = json::real(zoom);
    Json a = Json::array();
    for (const StabilizationPoint& p : points) a.push_back(Json::array({p.timeMs, json::real(p.x), json::real(p.y)}));
    o["p"] = std::move(a);
    return o;
}

StabilizationTrack StabilizationTrack::fromJson(const Json& o) {
    StabilizationTrack t;
    t.strength = doc::real(o, "s", 0.5);
    t.zoom = doc::real(o, "z", 1);
    t.points = doc::list<StabilizationPoint>(o, "p", [](const Json& e) {
        json::expectArray(e, "p");
        if (e.size() < 3) throw FormatError(QStringLiteral("A stabilisation point needs three numbers"));
        for (std::size_t i = 0; i < 3; ++i) {
            if (e[i].is_null()) throw FormatError(QStringLiteral("A stabilisation point needs three numbers"));
        }
        return StabilizationPoint{json::asTruncatedInteger(e[0], "p"), json::asReal(e[1], "p"), json::asReal(e[2], "p")};
    });
    return t;
}

// --- CanvasBackground ---------------------------------------------------------------------------

Json CanvasBackground::toJson() const {
    Json o = Json::object();
    o["f"] = json::enumValue(fill);
    o["b"] = json::real(amount);
    if (imagePath) o["img"] = json::text(*imagePath);
    return o;
}

CanvasBackground CanvasBackground::fromJson(const Json& o) {
    CanvasBackground b;
    b.fill = doc::lenientEnum(o, "f", CanvasFill::color);
    b.amount = std::clamp(doc::real(o, "b", 45), 0.0, 100.0);
    b.imagePath = doc::optionalText(o, "img");
    return b;
}

size_t qHash(const CanvasBackground& b, size_t seed) {
    return qHashMulti(seed, int(b.fill), b.amount, b.imagePath.value_or(QString()), b.imagePath.has_value());
}

// --- SourceAdjustments --------------------------------------------------------------------------

SourceAdjustments SourceAdjustments::copyWith(const Changes& c) const {
    SourceAdjustments out = *this;
    TAKE(volume) TAKE(linkId) TAKE(voiceEffect) TAKE(beauty) TAKE(stabilization) TAKE(canvasBackground)
    TAKE(speedCurve) TAKE(holdMs) TAKE(reversed) TAKE(reversedPath) TAKE(denoise) TAKE(sharpen) TAKE(levels)
    TAKE(shadows) TAKE(highlights) TAKE(scale) TAKE(scaleY) TAKE(offsetX) TAKE(offsetY) TAKE(rotation)
    TAKE(opacity) TAKE(speed) TAKE(zoomStart) TAKE(zoomEnd) TAKE(transition) TAKE(transitionMs) TAKE(brightness)
    TAKE(contrast) TAKE(saturation) TAKE(filter) TAKE(temperature) TAKE(effects)
    return out;
}

Json SourceAdjustments::toJson() const {
    Json o = Json::object();
    o["speed"] = json::real(speed);
    o["z0"] = json::real(zoomStart);
    o["z1"] = json::real(zoomEnd);
    o["tr"] = json::enumValue(transition);
    o["trMs"] = transitionMs;
    o["br"] = json::real(brightness);
    o["ct"] = json::real(contrast);
    o["sat"] = json::real(saturation);
    if (filter != FilterPreset::none) o["flt"] = json::enumValue(filter);
    if (temperature != 0) o["temp"] = json::real(temperature);
    if (!effects.empty()) o["efx"] = writeEffects(effects);
    if (scale != 1) o["sc"] = json::real(scale);
    if (scaleY != 1) o["sy"] = json::real(scaleY);
    if (offsetX != 0) o["ox"] = json::real(offsetX);
    if (offsetY != 0) o["oy"] = json::real(offsetY);
    if (rotation != 0) o["rot"] = json::real(rotation);
    if (opacity != 1) o["op"] = json::real(opacity);
    if (shadows != 0) o["shd"] = json::real(shadows);
    if (highlights != 0) o["hlt"] = json::real(highlights);
    if (denoise != 0) o["dn"] = json::real(denoise);
    if (sharpen != 0) o["shp"] = json::real(sharpen);
    if (!levels.empty()) {
        Json a = Json::array();
        for (double v : levels) a.push_back(json::real(v));
        o["lvl"] = std::move(a);
    }
    if (stabilization) o["stb"] = stabilization->toJson();
    if (speedCurve != SpeedCurve::none) o["crv"] = json::enumValue(speedCurve);
    if (holdMs > 0) o["hold"] = holdMs;
    if (reversed) o["rev"] = true;
    if (reversedPath) o["revp"] = json::text(*reversedPath);
    if (canvasBackground) o["cbg"] = canvasBackground->toJson();
    if (auto v = voiceEffect.toJson()) o["vfx"] = std::move(*v);
    if (beauty.isActive()) o["bty"] = beauty.toJson();
    if (volume != 1) o["vol"] = json::real(volume);
    if (linkId) o["lk"] = json::text(*linkId);
    return o;
}

SourceAdjustments SourceAdjustments::fromJson(const Json& o) {
    json::expectObject(o, "fx");
    SourceAdjustments a;
    a.volume = doc::real(o, "vol", 1);
    a.linkId = doc::optionalText(o, "lk");
    a.voiceEffect = VoiceEffect::fromJson(json::find(o, "vfx"));
    a.beauty = BeautySettings::fromJson(json::find(o, "bty"));
    if (const Json* stb = doc::objectOrNull(o, "stb")) a.stabilization = StabilizationTrack::fromJson(*stb);
    if (const Json* cbg = doc::objectOrNull(o, "cbg")) a.canvasBackground = CanvasBackground::fromJson(*cbg);
    a.speedCurve = doc::lenientEnum(o, "crv", SpeedCurve::none);
    // Only a positive hold is written, so a stored negative one reads as none: what is read is
    // what a save writes back.
    a.holdMs = std::max<qint64>(0, doc::whole(o, "hold", 0));
    a.reversed = doc::boolean(o, "rev", false);
    a.reversedPath = doc::optionalText(o, "revp");
    a.denoise = doc::real(o, "dn", 0);
    a.sharpen = doc::real(o, "shp", 0);
    a.levels = doc::list<double>(o, "lvl", [](const Json& e) { return json::asReal(e, "lvl"); });
    a.shadows = doc::real(o, "shd", 0);
    a.highlights = doc::real(o, "hlt", 0);
    a.scale = doc::real(o, "sc", 1);
    a.scaleY = doc::real(o, "sy", 1);
    a.offsetX = doc::real(o, "ox", 0);
    a.offsetY = doc::real(o, "oy", 0);
    a.rotation = doc::real(o, "rot", 0);
    a.opacity = doc::real(o, "op", 1);
    a.speed = doc::real(o, "speed", 1);
    a.zoomStart = doc::real(o, "z0", 1);
    a.zoomEnd = doc::real(o, "z1", 1);
    a.transition = doc::lenientEnum(o, "tr", TransitionType::cut);
    a.transitionMs = doc::whole(o, "trMs", 400);
    a.brightness = doc::real(o, "br", 0);
    a.contrast = doc::real(o, "ct", 1);
    a.saturation = doc::real(o, "sat", 1);
    a.filter = doc::lenientEnum(o, "flt", FilterPreset::none);
    a.temperature = doc::real(o, "temp", 0);
    a.effects = readEffects(o, "efx");
    return a;
}

Json writeAdjustments(const AdjustmentsMap& map) {
    Json o = Json::object();
    for (const auto& [id, adjustments] : map) o[id.toStdString()] = adjustments.toJson();
    return o;
}

AdjustmentsMap readAdjustments(const Json& owner, const char* key) {
    return doc::map<SourceAdjustments>(owner, key, [](const Json& v) { return SourceAdjustments::fromJson(v); });
}

const SourceAdjustments* findAdjustments(const AdjustmentsMap& map, const QString& segmentId) {
    for (const auto& [id, adjustments] : map) {
        if (id == segmentId) return &adjustments;
    }
    return nullptr;
}

// --- ReelSegment --------------------------------------------------------------------------------

ReelSegment ReelSegment::copyWith(const Changes& c) const {
    ReelSegment out = *this;
    TAKE(id) TAKE(assetId) TAKE(type) TAKE(startMs) TAKE(endMs) TAKE(cropX) TAKE(cropY) TAKE(multicam)
    return out;
}

ReelSegment ReelSegment::copyWithId(const QString& newId) const {
    ReelSegment out = *this;
    out.id = newId;
    out.multicam = false;
    return out;
}

Json ReelSegment::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["asset"] = json::text(assetId);
    o["type"] = json::enumValue(type);
    o["s"] = startMs;
    o["e"] = endMs;
    if (!label.isEmpty()) o["label"] = json::text(label);
    o["cx"] = json::real(cropX);
    o["cy"] = json::real(cropY);
    if (multicam) o["mc"] = true;
    return o;
}

ReelSegment ReelSegment::fromJson(const Json& o) {
    json::expectObject(o, "segment");
    ReelSegment s;
    s.id = doc::requiredText(o, "id");
    s.assetId = doc::requiredText(o, "asset");
    s.type = doc::strictEnum<SegmentType>(o, "type");
    s.startMs = doc::requiredWhole(o, "s");
    s.endMs = doc::requiredWhole(o, "e");
    s.label = doc::text(o, "label");
    s.cropX = doc::real(o, "cx", 0.5);
    s.cropY = doc::real(o, "cy", 0.5);
    const auto mc = o.find("mc");
    s.multicam = mc != o.end() && mc->is_boolean() && mc->get<bool>();
    return s;
}

// --- CompoundClip -------------------------------------------------------------------------------

Json CompoundClip::toJson() const {
    Json o = Json::object();
    Json a = Json::array();
    for (const ReelSegment& s : segments) a.push_back(s.toJson());
    o["c"] = std::move(a);
    o["fx"] = writeAdjustments(adjustments);
    return o;
}

CompoundClip CompoundClip::fromJson(const Json& o) {
    json::expectObject(o, "cmp");
    CompoundClip c;
    c.segments = doc::list<ReelSegment>(o, "c", [](const Json& e) { return ReelSegment::fromJson(e); });
    c.adjustments = readAdjustments(o, "fx");
    return c;
}

// --- MulticamSync -------------------------------------------------------------------------------

qint64 MulticamSync::offsetOf(const QString& angleId) const {
    if (angleId == masterId) return 0;
    for (const auto& [id, offset] : offsetsMs) {
        if (id == angleId) return offset;
    }
    return 0;
}

bool MulticamSync::hasAngle(const QString& angleId) const {
    if (angleId == masterId) return true;
    return std::any_of(offsetsMs.begin(), offsetsMs.end(), [&](const auto& e) { return e.first == angleId; });
}

QStringList MulticamSync::angleIds() const {
    QStringList ids{masterId};
    for (const auto& [id, offset] : offsetsMs) {
        if (id != masterId) ids.append(id);
    }
    return ids;
}

Json MulticamSync::toJson() const {
    Json o = Json::object();
    o["master"] = json::text(masterId);
    Json offsets = Json::object();
    for (const auto& [id, offset] : offsetsMs) offsets[id.toStdString()] = offset;
    o["offsets"] = std::move(offsets);
    return o;
}

std::optional<MulticamSync> MulticamSync::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    const Json* master = json::find(*value, "master");
    if (!master) return std::nullopt;
    MulticamSync m;
    m.masterId = json::asText(*master, "master");
    m.offsetsMs = doc::map<qint64>(*value, "offsets", [](const Json& v) { return json::asTruncatedInteger(v, "offsets"); });
    return m;
}

#undef TAKE

}  // namespace cutloom
