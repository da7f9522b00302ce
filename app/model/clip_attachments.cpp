#include "app/model/clip_attachments.h"

#include "app/model/doc_json.h"
#include "app/core/filter_number.h"

#include <QHashFunctions>

#include <algorithm>

namespace cutloom {

using json::Json;

// --- Easing -------------------------------------------------------------------------------------

Easing Easing::forPreset(EasePreset preset) {
    switch (preset) {
    case EasePreset::linear: return {preset, 0, 0, 1, 1};
    case EasePreset::easeIn: return {preset, 0.42, 0, 1, 1};
    case EasePreset::easeOut: return {preset, 0, 0, 0.58, 1};
    case EasePreset::easeInOut: return {preset, 0.42, 0, 0.58, 1};
    case EasePreset::custom: return {preset, 0.25, 0.1, 0.25, 1.0};
    }
    return {};
}

Easing Easing::custom(double x1, double y1, double x2, double y2) {
    return {EasePreset::custom, std::clamp(x1, 0.0, 1.0), std::clamp(y1, -0.5, 1.5), std::clamp(x2, 0.0, 1.0),
            std::clamp(y2, -0.5, 1.5)};
}

std::optional<Json> Easing::toJson() const {
    switch (preset) {
    case EasePreset::linear: return std::nullopt;
    case EasePreset::custom: return Json::array({json::real(x1), json::real(y1), json::real(x2), json::real(y2)});
    default: return Json(info(preset).code);
    }
}

Easing Easing::fromJson(const Json* value) {
    if (value && value->is_array() && value->size() == 4) {
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) v[i] = json::asReal((*value)[i], "e");
        return custom(v[0], v[1], v[2], v[3]);
    }
    if (value && value->is_string()) {
        const auto& code = value->get_ref<const std::string&>();
        for (EasePreset p : {EasePreset::linear, EasePreset::easeIn, EasePreset::easeOut, EasePreset::easeInOut}) {
            if (code == info(p).code) return forPreset(p);
        }
    }
    return forPreset(EasePreset::linear);
}

size_t qHash(const Easing& e, size_t seed) {
    return qHashMulti(seed, int(e.preset), e.x1, e.y1, e.x2, e.y2);
}

// --- Keyframe -----------------------------------------------------------------------------------

Json Keyframe::toJson() const {
    Json o = Json::object();
    o["t"] = timeMs;
    o["x"] = json::real(x);
    o["y"] = json::real(y);
    o["w"] = json::real(width);
    o["op"] = json::real(opacity);
    o["rot"] = json::real(rotation);
    if (auto e = easing.toJson()) o["e"] = std::move(*e);
    return o;
}

Keyframe Keyframe::fromJson(const Json& o) {
    json::expectObject(o, "keyframe");
    Keyframe k;
    k.timeMs = doc::requiredWhole(o, "t");
    k.x = doc::requiredReal(o, "x");
    k.y = doc::requiredReal(o, "y");
    k.width = doc::requiredReal(o, "w");
    k.opacity = doc::real(o, "op", 1);
    k.rotation = doc::real(o, "rot", 0);
    k.easing = Easing::fromJson(json::find(o, "e"));
    return k;
}

std::vector<Keyframe> readKeyframes(const Json& owner, const char* key) {
    auto list = doc::list<Keyframe>(owner, key, [](const Json& e) { return Keyframe::fromJson(e); });
    std::stable_sort(list.begin(), list.end(), [](const Keyframe& a, const Keyframe& b) { return a.timeMs < b.timeMs; });
    return list;
}

Json writeKeyframes(const std::vector<Keyframe>& keyframes) {
    Json a = Json::array();
    for (const Keyframe& k : keyframes) a.push_back(k.toJson());
    return a;
}

// --- ClipMask -----------------------------------------------------------------------------------

Json ClipMask::toJson() const {
    Json o = Json::object();
    o["s"] = json::enumValue(shape);
    o["x"] = json::real(x);
    o["y"] = json::real(y);
    o["w"] = json::real(width);
    o["h"] = json::real(height);
    if (angle != 0) o["a"] = json::real(angle);
    o["f"] = json::real(feather);
    if (inverted) o["inv"] = true;
    return o;
}

ClipMask ClipMask::fromJson(const Json& o) {
    ClipMask m;
    m.shape = doc::lenientEnum(o, "s", MaskShape::rect);
    m.x = doc::real(o, "x", 0.5);
    m.y = doc::real(o, "y", 0.5);
    m.width = doc::real(o, "w", 0.6);
    m.height = doc::real(o, "h", 0.6);
    m.angle = doc::real(o, "a", 0);
    m.feather = doc::real(o, "f", 0.05);
    m.inverted = doc::boolean(o, "inv", false);
    return m;
}

// --- SubjectMask --------------------------------------------------------------------------------

Json SubjectMask::toJson() const {
    Json o = Json::object();
    o["p"] = json::text(path);
    o["s"] = startMs;
    o["d"] = durationMs;
    return o;
}

SubjectMask SubjectMask::fromJson(const Json& o) {
    return SubjectMask{doc::requiredText(o, "p"), doc::requiredWhole(o, "s"), doc::requiredWhole(o, "d")};
}

// --- ChromaKeySettings --------------------------------------------------------------------------

Json ChromaKeySettings::toJson() const {
    Json o = Json::object();
    o["c"] = keyColor;
    o["s"] = json::real(similarity);
    o["b"] = json::real(blend);
    if (!despill) o["ds"] = false;
    return o;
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

Json EffectEntry::toJson() const {
    Json o = Json::object();
    o["type"] = json::enumValue(type);
    if (strength != 1) o["k"] = json::real(strength);
    return o;
}

EffectEntry EffectEntry::fromJson(const Json& o) {
    json::expectObject(o, "effect");
    return EffectEntry{doc::strictEnum<EffectType>(o, "type"), doc::real(o, "k", 1)};
}

std::vector<EffectEntry> readEffects(const Json& owner, const char* key) {
    return doc::list<EffectEntry>(owner, key, [](const Json& e) { return EffectEntry::fromJson(e); });
}

Json writeEffects(const std::vector<EffectEntry>& effects) {
    Json a = Json::array();
    for (const EffectEntry& e : effects) a.push_back(e.toJson());
    return a;
}

// --- VoiceEffect --------------------------------------------------------------------------------

QString VoiceEffect::toString() const {
    return QStringLiteral("VoiceEffect(") + enumName(preset) + QStringLiteral(", ") + formatFilterNumber(amount) +
           QLatin1Char(')');
}

namespace {
// The presets whose JSON form carries the amount.
bool presetHasAmount(VoicePreset preset) {
    return preset == VoicePreset::chipmunk || preset == VoicePreset::deep || preset == VoicePreset::cave ||
           preset == VoicePreset::megaphone;
}
}  // namespace

std::optional<Json> VoiceEffect::toJson() const {
    if (preset == VoicePreset::normal) return std::nullopt;
    Json o = Json::object();
    o["p"] = json::enumValue(preset);
    if (presetHasAmount(preset) && amount != 0.5) o["k"] = json::real(amount);
    return o;
}

VoiceEffect VoiceEffect::fromJson(const Json* value) {
    if (!value || !value->is_object()) return {};
    VoiceEffect v;
    v.preset = doc::lenientEnum(*value, "p", VoicePreset::normal);
    // The amount is read only for the presets whose form carries one (see toJson); any other
    // preset, an unknown one read as normal among them, keeps 0.5, so reading and writing again
    // gives the same effect.
    if (presetHasAmount(v.preset)) {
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
