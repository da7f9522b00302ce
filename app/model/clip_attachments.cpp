/*
 * Converts the small values attached to clips to and from JSON. The writers append to a
 * json::Writer that the owner is already filling, while the toJson methods return the same kind of
 * form as a separate Json value. Easing and VoiceEffect each have a neutral preset that is stored
 * as nothing at all, so their writers take the key themselves and drop it together with the value.
 * Other writers drop single fields at their default, and the matching fromJson supplies that same
 * default, so the two sides have to change together.
 */
#include "app/model/clip_attachments.h"

#include "app/model/doc_json.h"
#include "app/model/doc_writers.h"
#include "app/core/filter_number.h"

#include <QHashFunctions>

#include <algorithm>

namespace cutloom {

using json::Json;

// --- Easing -------------------------------------------------------------------------------------

Easing Easing::forPreset(EasePreset preset) {
    // The four numbers are x1, y1, x2, y2 in the order Easing declares them. fromJson relies on
    // this table too, because a named preset is stored by its code alone and its points are looked
    // up here again.
    switch (preset) {
    case EasePreset::linear: return {preset, 0, 0, 1, 1};
    case EasePreset::easeIn: return {preset, 0.42, 0, 1, 1};
    case EasePreset::easeOut: return {preset, 0, 0, 0.58, 1};
    case EasePreset::easeInOut: return {preset, 0.42, 0, 0.58, 1};
    // Points for a caller that asks for the custom preset without giving any; curves with their
    // own points are built by custom().
    case EasePreset::custom: return {preset, 0.25, 0.1, 0.25, 1.0};
    }
    // Reached only by a value outside the enumerators; it gives the default, linear Easing.
    return {};
}

Easing Easing::custom(double x1, double y1, double x2, double y2) {
    // Holding both x values in 0..1 keeps the curve from turning back in time, so each moment has
    // a single eased value, while y may pass 0 or 1 for an overshoot. For example custom(1.4, 2,
    // 0.5, -1) gives (1, 1.5, 0.5, -0.5).
    return {EasePreset::custom, std::clamp(x1, 0.0, 1.0), std::clamp(y1, -0.5, 1.5), std::clamp(x2, 0.0, 1.0),
            std::clamp(y2, -0.5, 1.5)};
}

std::optional<Json> Easing::toJson() const {
    // Has to return before the writer is used: writeJsonField puts out nothing for linear, which
    // would leave no text to parse.
    if (preset == EasePreset::linear) return std::nullopt;
    json::Writer out(64);
    // The empty key makes the writer put out the bare string or array, which is a complete JSON
    // text by itself.
    writeJsonField(out, {}, *this);
    return json::parse(out.take());
}

void writeJsonField(json::Writer& out, std::string_view key, const Easing& v) {
    // The key is written inside the branches and not ahead of the switch, since for linear a key
    // without a value would be left in the owner's object.
    switch (v.preset) {
    case EasePreset::linear: return;
    case EasePreset::custom:
        if (!key.empty()) out.key(key);
        out.beginArray();
        out.real(v.x1);
        out.real(v.y1);
        out.real(v.x2);
        out.real(v.y2);
        out.endArray();
        return;
    default:
        if (!key.empty()) out.key(key);
        out.plainText(info(v.preset).code);
        return;
    }
}

Easing Easing::fromJson(const Json* value) {
    // Only an array of exactly four counts as a curve; another length ends up as linear. The
    // numbers pass through custom(), so stored points are clamped, not refused: [2, 0, 0.5, 1] is
    // read as (1, 0, 0.5, 1).
    if (value && value->is_array() && value->size() == 4) {
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) v[i] = json::asReal((*value)[i], "e");
        return custom(v[0], v[1], v[2], v[3]);
    }
    if (value && value->is_string()) {
        const auto& code = value->get_ref<const std::string&>();
        // The custom preset is not tried, because a string carries no points. A string that
        // matches none of these four codes is read as linear.
        for (EasePreset p : {EasePreset::linear, EasePreset::easeIn, EasePreset::easeOut, EasePreset::easeInOut}) {
            if (code == info(p).code) return forPreset(p);
        }
    }
    return forPreset(EasePreset::linear);
}

size_t qHash(const Easing& e, size_t seed) {
    // Covers the same members that the defaulted == compares, so equal easings hash alike.
    return qHashMulti(seed, int(e.preset), e.x1, e.y1, e.x2, e.y2);
}

// --- Keyframe -----------------------------------------------------------------------------------

Json Keyframe::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const Keyframe& v) {
    out.beginObject();
    out.field("t", v.timeMs);
    out.realField("x", v.x);
    out.realField("y", v.y);
    out.realField("w", v.width);
    out.realField("op", v.opacity);
    out.realField("rot", v.rotation);
    // Adds neither key nor value for linear, and fromJson turns the absent "e" back into linear.
    writeJsonField(out, "e", v.easing);
    out.endObject();
}

Keyframe Keyframe::fromJson(const Json& o) {
    json::expectObject(o, "keyframe");
    Keyframe k;
    // Time, position and width have no fallback, while a keyframe without "op", "rot" or "e" is
    // opaque, unrotated and linear.
    k.timeMs = doc::requiredTime(o, "t");
    k.x = doc::requiredReal(o, "x", doc::kPositionRange);
    k.y = doc::requiredReal(o, "y", doc::kPositionRange);
    k.width = doc::requiredReal(o, "w", doc::kScaleRange);
    k.opacity = doc::real(o, "op", 1, doc::kOpacityRange);
    k.rotation = doc::real(o, "rot", 0, doc::kRotationRange);
    k.easing = Easing::fromJson(json::find(o, "e"));
    return k;
}

std::vector<Keyframe> readKeyframes(const Json& owner, const char* key) {
    auto list = doc::list<Keyframe>(owner, key, [](const Json& e) { return Keyframe::fromJson(e); });
    // Compares the time alone, and the stable sort leaves ties in stored order: times 500, 200,
    // 500 become 200, then the first 500, then the second.
    const auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.timeMs < b.timeMs; };
    // Stored keyframes are nearly always in order already; the sort would still take a buffer.
    if (!std::is_sorted(list.begin(), list.end(), earlier)) std::stable_sort(list.begin(), list.end(), earlier);
    return list;
}

// --- ClipMask -----------------------------------------------------------------------------------

Json ClipMask::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const ClipMask& v) {
    out.beginObject();
    out.enumField("s", v.shape);
    out.realField("x", v.x);
    out.realField("y", v.y);
    out.realField("w", v.width);
    out.realField("h", v.height);
    if (v.angle != 0) out.realField("a", v.angle);
    out.realField("f", v.feather);
    if (v.inverted) out.field("inv", true);
    out.endObject();
}

ClipMask ClipMask::fromJson(const Json& o) {
    ClipMask m;
    // Every fallback here repeats the member's initial value in the header, so an empty object
    // gives the same mask as a default ClipMask.
    m.shape = doc::lenientEnum(o, "s", MaskShape::rect);
    m.x = doc::real(o, "x", 0.5, doc::kPositionRange);
    m.y = doc::real(o, "y", 0.5, doc::kPositionRange);
    m.width = doc::real(o, "w", 0.6, doc::kScaleRange);
    m.height = doc::real(o, "h", 0.6, doc::kScaleRange);
    m.angle = doc::real(o, "a", 0, doc::kRotationRange);
    m.feather = doc::real(o, "f", 0.05);
    m.inverted = doc::boolean(o, "inv", false);
    return m;
}

// --- SubjectMask --------------------------------------------------------------------------------

Json SubjectMask::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const SubjectMask& v) {
    out.beginObject();
    out.field("p", v.path);
    out.field("s", v.startMs);
    out.field("d", v.durationMs);
    out.endObject();
}

SubjectMask SubjectMask::fromJson(const Json& o) {
    // Filled by position: path, start, duration. The last two share a type, so swapping those
    // members in the struct would still compile and exchange their values.
    return SubjectMask{doc::requiredText(o, "p"), doc::requiredTime(o, "s"), doc::requiredTime(o, "d")};
}

// --- ChromaKeySettings --------------------------------------------------------------------------

Json ChromaKeySettings::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const ChromaKeySettings& v) {
    out.beginObject();
    out.field("c", v.keyColor);
    out.realField("s", v.similarity);
    out.realField("b", v.blend);
    // Written only when switched off, since fromJson takes a missing "ds" as true.
    if (!v.despill) out.field("ds", false);
    out.endObject();
}

ChromaKeySettings ChromaKeySettings::fromJson(const Json& o) {
    ChromaKeySettings c;
    c.keyColor = doc::color(o, "c", 0xFF00FF00);
    c.similarity = doc::real(o, "s", 0.12);
    c.blend = doc::real(o, "b", 0.08);
    c.despill = doc::boolean(o, "ds", true);
    return c;
}

// --- EffectEntry --------------------------------------------------------------------------------

Json EffectEntry::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const EffectEntry& v) {
    out.beginObject();
    out.enumField("type", v.type);
    if (v.strength != 1) out.realField("k", v.strength);
    out.endObject();
}

EffectEntry EffectEntry::fromJson(const Json& o) {
    json::expectObject(o, "effect");
    return EffectEntry{doc::strictEnum<EffectType>(o, "type"), doc::real(o, "k", 1)};
}

std::vector<EffectEntry> readEffects(const Json& owner, const char* key) {
    return doc::list<EffectEntry>(owner, key, [](const Json& e) { return EffectEntry::fromJson(e); });
}

// --- VoiceEffect --------------------------------------------------------------------------------

QString VoiceEffect::toString() const {
    return QStringLiteral("VoiceEffect(") + enumName(preset) + QStringLiteral(", ") + formatFilterNumber(amount) +
           QLatin1Char(')');
}

namespace {
// The presets whose JSON form carries the amount.
bool presetHasAmount(VoicePreset preset) {
    // Both the writer and fromJson ask this, so a preset added here has its amount stored and
    // restored alike.
    return preset == VoicePreset::chipmunk || preset == VoicePreset::deep || preset == VoicePreset::cave ||
           preset == VoicePreset::megaphone;
}
}  // namespace

std::optional<Json> VoiceEffect::toJson() const {
    if (preset == VoicePreset::normal) return std::nullopt;
    json::Writer out(64);
    writeJsonField(out, {}, *this);
    return json::parse(out.take());
}

void writeJsonField(json::Writer& out, std::string_view key, const VoiceEffect& v) {
    // The amount goes with the preset: normal at 0.8 leaves no trace and is read back as normal at
    // 0.5.
    if (v.preset == VoicePreset::normal) return;
    if (!key.empty()) out.key(key);
    out.beginObject();
    out.enumField("p", v.preset);
    // Deep at 0.8 is stored with "k" 0.8, while deep at 0.5 is stored as the preset alone.
    if (presetHasAmount(v.preset) && v.amount != 0.5) out.realField("k", v.amount);
    out.endObject();
}

VoiceEffect VoiceEffect::fromJson(const Json* value) {
    if (!value || !value->is_object()) return {};
    VoiceEffect v;
    v.preset = doc::lenientEnum(*value, "p", VoicePreset::normal);
    // The amount is read only for the presets whose form carries one (see toJson); any other
    // preset, an unknown one read as normal among them, keeps 0.5, so reading and writing again
    // gives the same effect.
    if (presetHasAmount(v.preset)) {
        // The range is applied here by clamping, so a stored 1.7 becomes 1.
        v.amount = std::clamp(doc::real(*value, "k", 0.5), 0.0, 1.0);
    } else {
        // A present "k" must still be a number, as everywhere in the document.
        (void)doc::real(*value, "k", 0.5);
    }
    return v;
}

size_t qHash(const VoiceEffect& v, size_t seed) {
    return qHashMulti(seed, int(v.preset), v.amount);
}

}  // namespace cutloom
