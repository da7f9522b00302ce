/*
 * Reads and writes the JSON of a segment, its adjustments and the values nested in them, and looks
 * up entries by segment id. Each toJson builds its tree through the matching writeJson, so the
 * written form is defined in one place. Optional settings are mostly left out at their default and
 * filled in again on reading, which ties each writer's condition to the default its reader passes.
 * Compounds nest the same segment and adjustment forms, so a change to either also changes what a
 * compound stores.
 */
#include "app/model/source_adjustments.h"

#include "app/model/doc_json.h"
#include "app/model/doc_writers.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace cutloom {

using json::Json;

// Expects a Changes named c and a result named out in the calling function. A field whose own type
// is optional is cleared by a set outer optional holding an empty one; an unset outer optional
// keeps the old value.
#define TAKE(field)                                                                                    \
    if (c.field) out.field = *c.field;

// --- BeautySettings -----------------------------------------------------------------------------

Json BeautySettings::toJson() const { return json::treeOf(*this); }

// Amounts of 0 are left out, so inactive settings written on their own give an empty object.
void writeJson(json::Writer& out, const BeautySettings& v) {
    out.beginObject();
    if (v.smoothSkin > 0) out.field("s", v.smoothSkin);
    if (v.brightenFace > 0) out.field("b", v.brightenFace);
    if (v.reduceShine > 0) out.field("h", v.reduceShine);
    out.endObject();
}

BeautySettings BeautySettings::fromJson(const Json* value) {
    if (!value || !value->is_object()) return {};
    // A missing amount is 0; otherwise 72.5 reads as 73, 140 as 100 and -3 as 0.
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

Json StabilizationTrack::toJson() const { return json::treeOf(*this); }

// Each point is a bare array of time, x and y, so the reader depends on this order rather than on
// names.
void writeJson(json::Writer& out, const StabilizationTrack& v) {
    out.beginObject();
    out.realField("s", v.strength);
    out.realField("z", v.zoom);
    out.key("p");
    out.beginArray();
    for (const StabilizationPoint& p : v.points) {
        out.beginArray();
        out.integer(p.timeMs);
        out.real(p.x);
        out.real(p.y);
        out.endArray();
    }
    out.endArray();
    out.endObject();
}

// A missing strength reads as 0.5 and a missing zoom as 1. Points are taken in stored order
// without sorting, while cutting the track to a piece searches them by time.
StabilizationTrack StabilizationTrack::fromJson(const Json& o) {
    StabilizationTrack t;
    t.strength = doc::real(o, "s", 0.5);
    t.zoom = doc::real(o, "z", 1, doc::kScaleRange);
    t.points = doc::list<StabilizationPoint>(o, "p", [](const Json& e) {
        json::expectArray(e, "p");
        // A shorter array is refused, but elements after the third are ignored.
        if (e.size() < 3) throw FormatError(QStringLiteral("A stabilisation point needs three numbers"));
        for (std::size_t i = 0; i < 3; ++i) {
            // A null coordinate is reported with the same message as a missing one.
            if (e[i].is_null()) throw FormatError(QStringLiteral("A stabilisation point needs three numbers"));
        }
        return StabilizationPoint{doc::asTime(e[0], "p"), json::asReal(e[1], "p"), json::asReal(e[2], "p")};
    });
    return t;
}

// --- CanvasBackground ---------------------------------------------------------------------------

Json CanvasBackground::toJson() const { return json::treeOf(*this); }

// Fill and amount are written even at their defaults; the image path appears only when there is
// one.
void writeJson(json::Writer& out, const CanvasBackground& v) {
    out.beginObject();
    out.enumField("f", v.fill);
    out.realField("b", v.amount);
    if (v.imagePath) out.field("img", *v.imagePath);
    out.endObject();
}

CanvasBackground CanvasBackground::fromJson(const Json& o) {
    CanvasBackground b;
    b.fill = doc::lenientEnum(o, "f", CanvasFill::color);
    // A missing amount reads as 45, and a stored 130 as 100.
    b.amount = std::clamp(doc::real(o, "b", 45), 0.0, 100.0);
    b.imagePath = doc::optionalText(o, "img");
    return b;
}

// The has_value flag enters the hash because a missing path and an empty one give the same text
// but are different values.
size_t qHash(const CanvasBackground& b, size_t seed) {
    return qHashMulti(seed, int(b.fill), b.amount, b.imagePath.value_or(QString()), b.imagePath.has_value());
}

// --- SourceAdjustments --------------------------------------------------------------------------

SourceAdjustments SourceAdjustments::copyWith(const Changes& c) const {
    SourceAdjustments out = *this;
    // A field of Changes has an effect only if it is named in this list, so a new one must be
    // added here as well as in the reader and writer.
    TAKE(volume) TAKE(linkId) TAKE(voiceEffect) TAKE(beauty) TAKE(stabilization) TAKE(canvasBackground)
    TAKE(speedCurve) TAKE(holdMs) TAKE(reversed) TAKE(reversedPath) TAKE(denoise) TAKE(sharpen) TAKE(levels)
    TAKE(shadows) TAKE(highlights) TAKE(scale) TAKE(scaleY) TAKE(offsetX) TAKE(offsetY) TAKE(rotation)
    TAKE(opacity) TAKE(speed) TAKE(zoomStart) TAKE(zoomEnd) TAKE(transition) TAKE(transitionMs) TAKE(brightness)
    TAKE(contrast) TAKE(saturation) TAKE(filter) TAKE(temperature) TAKE(effects)
    return out;
}

Json SourceAdjustments::toJson() const { return json::treeOf(*this); }

// Speed, both zooms, transition, its length, brightness, contrast and saturation are written
// unconditionally. The others appear only when they differ from the value fromJson assumes: a
// scale of 1 writes no "sc", and the reader puts 1 back. Changing such a default on one side alone
// would alter saved documents when they are read.
void writeJson(json::Writer& out, const SourceAdjustments& v) {
    out.beginObject();
    out.realField("speed", v.speed);
    out.realField("z0", v.zoomStart);
    out.realField("z1", v.zoomEnd);
    out.enumField("tr", v.transition);
    out.field("trMs", v.transitionMs);
    out.realField("br", v.brightness);
    out.realField("ct", v.contrast);
    out.realField("sat", v.saturation);
    if (v.filter != FilterPreset::none) out.enumField("flt", v.filter);
    if (v.temperature != 0) out.realField("temp", v.temperature);
    if (!v.effects.empty()) out.items("efx", v.effects);
    if (v.scale != 1) out.realField("sc", v.scale);
    if (v.scaleY != 1) out.realField("sy", v.scaleY);
    if (v.offsetX != 0) out.realField("ox", v.offsetX);
    if (v.offsetY != 0) out.realField("oy", v.offsetY);
    if (v.rotation != 0) out.realField("rot", v.rotation);
    if (v.opacity != 1) out.realField("op", v.opacity);
    if (v.shadows != 0) out.realField("shd", v.shadows);
    if (v.highlights != 0) out.realField("hlt", v.highlights);
    if (v.denoise != 0) out.realField("dn", v.denoise);
    if (v.sharpen != 0) out.realField("shp", v.sharpen);
    // The levels are a plain list of reals in which position carries the meaning; an empty list is
    // left out.
    if (!v.levels.empty()) {
        out.key("lvl");
        out.beginArray();
        for (double level : v.levels) out.real(level);
        out.endArray();
    }
    if (v.stabilization) out.member("stb", *v.stabilization);
    if (v.speedCurve != SpeedCurve::none) out.enumField("crv", v.speedCurve);
    if (v.holdMs > 0) out.field("hold", v.holdMs);
    // The flag and the path of the reversed file are stored separately, since a piece of a cut
    // segment stays reversed after losing its file.
    if (v.reversed) out.field("rev", true);
    if (v.reversedPath) out.field("revp", *v.reversedPath);
    if (v.canvasBackground) out.member("cbg", *v.canvasBackground);
    writeJsonField(out, "vfx", v.voiceEffect);
    if (v.beauty.isActive()) out.member("bty", v.beauty);
    if (v.volume != 1) out.realField("vol", v.volume);
    if (v.linkId) out.field("lk", *v.linkId);
    out.endObject();
}

// Throws when the value is not an object. Each missing key falls back to the default given here,
// so an empty object reads as an unchanged segment with a cut.
SourceAdjustments SourceAdjustments::fromJson(const Json& o) {
    json::expectObject(o, "fx");
    SourceAdjustments a;
    a.volume = doc::real(o, "vol", 1, doc::kVolumeRange);
    a.linkId = doc::optionalText(o, "lk");
    a.voiceEffect = VoiceEffect::fromJson(json::find(o, "vfx"));
    a.beauty = BeautySettings::fromJson(json::find(o, "bty"));
    // Without a "stb" object the optional stays empty, which differs from a track that has no
    // points.
    if (const Json* stb = doc::objectOrNull(o, "stb")) a.stabilization = StabilizationTrack::fromJson(*stb);
    if (const Json* cbg = doc::objectOrNull(o, "cbg")) a.canvasBackground = CanvasBackground::fromJson(*cbg);
    a.speedCurve = doc::lenientEnum(o, "crv", SpeedCurve::none);
    // Only a positive hold is written, so a stored negative one reads as none: what is read is
    // what a save writes back.
    a.holdMs = std::max<qint64>(0, doc::time(o, "hold", 0));
    a.reversed = doc::boolean(o, "rev", false);
    a.reversedPath = doc::optionalText(o, "revp");
    a.denoise = doc::real(o, "dn", 0);
    a.sharpen = doc::real(o, "shp", 0);
    a.levels = doc::list<double>(o, "lvl", [](const Json& e) { return json::asReal(e, "lvl"); });
    a.shadows = doc::real(o, "shd", 0);
    a.highlights = doc::real(o, "hlt", 0);
    a.scale = doc::real(o, "sc", 1, doc::kScaleRange);
    a.scaleY = doc::real(o, "sy", 1, doc::kScaleRange);
    a.offsetX = doc::real(o, "ox", 0, doc::kPositionRange);
    a.offsetY = doc::real(o, "oy", 0, doc::kPositionRange);
    a.rotation = doc::real(o, "rot", 0, doc::kRotationRange);
    a.opacity = doc::real(o, "op", 1, doc::kOpacityRange);
    a.speed = doc::real(o, "speed", 1, doc::kStoredSpeedRange);
    a.zoomStart = doc::real(o, "z0", 1, doc::kScaleRange);
    a.zoomEnd = doc::real(o, "z1", 1, doc::kScaleRange);
    a.transition = doc::lenientEnum(o, "tr", TransitionType::cut);
    // The writer stores this length even for a cut, so 400 applies just to objects that lack the
    // key.
    a.transitionMs = doc::time(o, "trMs", 400);
    a.brightness = doc::real(o, "br", 0);
    a.contrast = doc::real(o, "ct", 1);
    a.saturation = doc::real(o, "sat", 1);
    a.filter = doc::lenientEnum(o, "flt", FilterPreset::none);
    a.temperature = doc::real(o, "temp", 0);
    a.effects = readEffects(o, "efx");
    return a;
}

// Used for compounds too, so an entry inside a compound has the same form as any other.
void writeAdjustments(json::Writer& out, const AdjustmentsMap& map) {
    json::writeEntries(out, map, [](json::Writer& w, const SourceAdjustments& a) { writeJson(w, a); });
}

AdjustmentsMap readAdjustments(const Json& owner, const char* key) {
    return doc::map<SourceAdjustments>(owner, key, [](const Json& v) { return SourceAdjustments::fromJson(v); });
}

// Returns the first entry with the id, or null when there is none. The pointer refers into the
// map, so it must not outlive the map or be kept across a change to it. The search is linear.
const SourceAdjustments* findAdjustments(const AdjustmentsMap& map, const QString& segmentId) {
    for (const auto& [id, adjustments] : map) {
        if (id == segmentId) return &adjustments;
    }
    return nullptr;
}

// --- ReelSegment --------------------------------------------------------------------------------

ReelSegment ReelSegment::copyWith(const Changes& c) const {
    ReelSegment out = *this;
    // The label is not among the fields that can be changed, so the copy keeps it.
    TAKE(id) TAKE(assetId) TAKE(type) TAKE(startMs) TAKE(endMs) TAKE(cropX) TAKE(cropY) TAKE(multicam)
    return out;
}

// The copy keeps its asset, range, type, label and crop, but multicam is switched off and has to
// be set again where it is wanted.
ReelSegment ReelSegment::copyWithId(const QString& newId) const {
    ReelSegment out = *this;
    out.id = newId;
    out.multicam = false;
    return out;
}

Json ReelSegment::toJson() const { return json::treeOf(*this); }

// The crop is written even at its default, while an empty label and a multicam flag that is off
// are left out.
void writeJson(json::Writer& out, const ReelSegment& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("asset", v.assetId);
    out.enumField("type", v.type);
    out.field("s", v.startMs);
    out.field("e", v.endMs);
    if (!v.label.isEmpty()) out.field("label", v.label);
    out.realField("cx", v.cropX);
    out.realField("cy", v.cropY);
    if (v.multicam) out.field("mc", true);
    out.endObject();
}

// Identity, asset, type and range have no sensible default and are read as required. The label may
// be missing, and a missing crop coordinate becomes 0.5. The order of start and end is not checked
// here.
ReelSegment ReelSegment::fromJson(const Json& o) {
    json::expectObject(o, "segment");
    ReelSegment s;
    s.id = doc::requiredText(o, "id");
    s.assetId = doc::requiredText(o, "asset");
    s.type = doc::strictEnum<SegmentType>(o, "type");
    s.startMs = doc::requiredTime(o, "s");
    s.endMs = doc::requiredTime(o, "e");
    s.label = doc::text(o, "label");
    s.cropX = doc::real(o, "cx", 0.5, doc::kPositionRange);
    s.cropY = doc::real(o, "cy", 0.5, doc::kPositionRange);
    const auto mc = o.find("mc");
    // Only a JSON true switches multicam on; a missing key, the number 1 or the text "true" reads
    // as off.
    s.multicam = mc != o.end() && mc->is_boolean() && mc->get<bool>();
    return s;
}

// --- CompoundClip -------------------------------------------------------------------------------

Json CompoundClip::toJson() const { return json::treeOf(*this); }

// The "fx" key is written even when no segment has adjustments. Its entries are looked up by the
// ids of the segments under "c", so both parts must keep the same ids.
void writeJson(json::Writer& out, const CompoundClip& v) {
    out.beginObject();
    out.items("c", v.segments);
    out.key("fx");
    writeAdjustments(out, v.adjustments);
    out.endObject();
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
    // The master is the reference and gives 0 before the list is searched, so an entry stored for
    // it has no effect. An unknown angle also gives 0; hasAngle tells the two cases apart.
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

// The master comes first and the others follow in stored order. With master a and offsets for b, a
// and c the result is a, b, c, because the master's own entry is skipped.
QStringList MulticamSync::angleIds() const {
    QStringList ids{masterId};
    for (const auto& [id, offset] : offsetsMs) {
        if (id != masterId) ids.append(id);
    }
    return ids;
}

Json MulticamSync::toJson() const { return json::treeOf(*this); }

// Offsets are whole milliseconds keyed by angle id, and the master is named separately.
void writeJson(json::Writer& out, const MulticamSync& v) {
    out.beginObject();
    out.field("master", v.masterId);
    out.key("offsets");
    json::writeEntries(out, v.offsetsMs, [](json::Writer& w, qint64 offset) { w.integer(offset); });
    out.endObject();
}

// A missing value, one that is not an object, or an object without a master means no sync at all,
// since offsets have no meaning without the angle they are measured from.
std::optional<MulticamSync> MulticamSync::fromJson(const Json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    const Json* master = json::find(*value, "master");
    if (!master) return std::nullopt;
    MulticamSync m;
    m.masterId = json::asText(*master, "master");
    m.offsetsMs = doc::map<qint64>(*value, "offsets", [](const Json& v) { return doc::asTime(v, "offsets"); });
    return m;
}

#undef TAKE

}  // namespace cutloom
