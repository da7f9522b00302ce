#include "app/model/clips.h"

#include "app/model/doc_json.h"

#include <algorithm>

namespace cutloom {

using json::Json;

#define TAKE(field)                                                                                    \
    if (c.field) out.field = *c.field;

namespace {
// Clearable attachments: "not an object gives none".
template <typename T>
std::optional<T> attachment(const Json& o, const char* key) {
    if (const Json* value = doc::objectOrNull(o, key)) return T::fromJson(*value);
    return std::nullopt;
}
}  // namespace

// --- VideoClip ----------------------------------------------------------------------------------

VideoClip VideoClip::copyWith(const Changes& c) const {
    VideoClip out = *this;
    TAKE(voiceEffect) TAKE(linkId) TAKE(mask) TAKE(trackId) TAKE(path) TAKE(subjectMask) TAKE(chromaKey)
    TAKE(speed) TAKE(filter) TAKE(animIn) TAKE(animOut) TAKE(disabled) TAKE(scaleY) TAKE(blend) TAKE(effects)
    TAKE(keyframes) TAKE(startMs) TAKE(durationMs) TAKE(inPointMs) TAKE(x) TAKE(y) TAKE(width) TAKE(rotation)
    TAKE(opacity) TAKE(volume)
    return out;
}

Json VideoClip::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["tr"] = json::text(trackId);
    o["path"] = json::text(path);
    o["s"] = startMs;
    o["d"] = durationMs;
    o["in"] = inPointMs;
    if (speed != 1) o["spd"] = json::real(speed);
    if (filter != FilterPreset::none) o["flt"] = json::enumValue(filter);
    if (animIn != OverlayAnimation::none) o["ain"] = json::enumValue(animIn);
    if (animOut != OverlayAnimation::none) o["aout"] = json::enumValue(animOut);
    if (chromaKey) o["ck"] = chromaKey->toJson();
    if (subjectMask) o["bgm"] = subjectMask->toJson();
    if (mask) o["msk"] = mask->toJson();
    o["x"] = json::real(x);
    o["y"] = json::real(y);
    o["w"] = json::real(width);
    if (rotation != 0) o["rot"] = json::real(rotation);
    o["op"] = json::real(opacity);
    o["vol"] = json::real(volume);
    o["audio"] = useAudio;
    if (assetId) o["asset"] = json::text(*assetId);
    if (!keyframes.empty()) o["kf"] = writeKeyframes(keyframes);
    if (!effects.empty()) o["efx"] = writeEffects(effects);
    if (scaleY != 1) o["sy"] = json::real(scaleY);
    if (blend != OverlayBlend::normal) o["blend"] = json::enumValue(blend);
    if (disabled) o["dis"] = true;
    if (linkId) o["lk"] = json::text(*linkId);
    if (auto v = voiceEffect.toJson()) o["vfx"] = std::move(*v);
    return o;
}

VideoClip VideoClip::fromJson(const Json& o) {
    json::expectObject(o, "videos");
    VideoClip v;
    v.voiceEffect = VoiceEffect::fromJson(json::find(o, "vfx"));
    v.linkId = doc::optionalText(o, "lk");
    v.mask = attachment<ClipMask>(o, "msk");
    v.id = doc::requiredText(o, "id");
    v.trackId = doc::text(o, "tr");
    v.path = doc::requiredText(o, "path");
    v.subjectMask = attachment<SubjectMask>(o, "bgm");
    v.chromaKey = attachment<ChromaKeySettings>(o, "ck");
    v.speed = std::clamp(doc::real(o, "spd", 1), 0.25, 4.0);
    v.filter = doc::lenientEnum(o, "flt", FilterPreset::none);
    v.animIn = doc::lenientEnum(o, "ain", OverlayAnimation::none);
    v.animOut = doc::lenientEnum(o, "aout", OverlayAnimation::none);
    v.disabled = doc::boolean(o, "dis", false);
    v.scaleY = doc::real(o, "sy", 1);
    v.blend = doc::lenientEnum(o, "blend", OverlayBlend::normal);
    v.effects = readEffects(o, "efx");
    v.keyframes = readKeyframes(o, "kf");
    v.startMs = doc::requiredWhole(o, "s");
    v.durationMs = doc::requiredWhole(o, "d");
    v.inPointMs = doc::whole(o, "in", 0);
    v.x = doc::real(o, "x", 0.5);
    v.y = doc::real(o, "y", 0.5);
    v.width = doc::real(o, "w", 0.5);
    v.rotation = doc::real(o, "rot", 0);
    v.opacity = doc::real(o, "op", 1);
    v.volume = doc::real(o, "vol", 1);
    v.useAudio = doc::boolean(o, "audio", true);
    v.assetId = doc::optionalText(o, "asset");
    return v;
}

// --- ImageClip ----------------------------------------------------------------------------------

ImageClip ImageClip::copyWith(const Changes& c) const {
    ImageClip out = *this;
    TAKE(mask) TAKE(chromaKey) TAKE(path) TAKE(disabled) TAKE(scaleY) TAKE(blend) TAKE(keyframes) TAKE(rotation)
    TAKE(animIn) TAKE(animOut) TAKE(trackId) TAKE(startMs) TAKE(endMs) TAKE(x) TAKE(y) TAKE(width) TAKE(opacity)
    TAKE(kenBurns)
    return out;
}

Json ImageClip::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["path"] = json::text(path);
    o["s"] = startMs;
    o["e"] = endMs;
    o["x"] = json::real(x);
    o["y"] = json::real(y);
    o["w"] = json::real(width);
    o["op"] = json::real(opacity);
    o["kb"] = kenBurns;
    if (!trackId.isEmpty()) o["tr"] = json::text(trackId);
    if (rotation != 0) o["rot"] = json::real(rotation);
    if (animIn != OverlayAnimation::none) o["ain"] = json::enumValue(animIn);
    if (animOut != OverlayAnimation::none) o["aout"] = json::enumValue(animOut);
    if (!keyframes.empty()) o["kf"] = writeKeyframes(keyframes);
    if (scaleY != 1) o["sy"] = json::real(scaleY);
    if (blend != OverlayBlend::normal) o["blend"] = json::enumValue(blend);
    if (disabled) o["dis"] = true;
    if (chromaKey) o["ck"] = chromaKey->toJson();
    if (mask) o["msk"] = mask->toJson();
    return o;
}

ImageClip ImageClip::fromJson(const Json& o) {
    json::expectObject(o, "images");
    ImageClip m;
    m.mask = attachment<ClipMask>(o, "msk");
    m.chromaKey = attachment<ChromaKeySettings>(o, "ck");
    m.id = doc::requiredText(o, "id");
    m.path = doc::requiredText(o, "path");
    m.disabled = doc::boolean(o, "dis", false);
    m.scaleY = doc::real(o, "sy", 1);
    m.blend = doc::lenientEnum(o, "blend", OverlayBlend::normal);
    m.keyframes = readKeyframes(o, "kf");
    m.rotation = doc::real(o, "rot", 0);
    m.animIn = doc::lenientEnum(o, "ain", OverlayAnimation::none);
    m.animOut = doc::lenientEnum(o, "aout", OverlayAnimation::none);
    m.trackId = doc::text(o, "tr");
    m.startMs = doc::requiredWhole(o, "s");
    m.endMs = doc::requiredWhole(o, "e");
    m.x = doc::real(o, "x", 0.5);
    m.y = doc::real(o, "y", 0.5);
    m.width = doc::real(o, "w", 0.3);
    m.opacity = doc::real(o, "op", 1);
    m.kenBurns = doc::boolean(o, "kb", false);
    return m;
}

// --- TextClip -----------------------------------------------------------------------------------

TextClip TextClip::copyWith(const Changes& c) const {
    TextClip out = *this;
    TAKE(text) TAKE(trackId) TAKE(startMs) TAKE(endMs) TAKE(style) TAKE(x) TAKE(y) TAKE(rotation) TAKE(animation)
    TAKE(loop) TAKE(disabled) TAKE(keyframes)
    return out;
}

Json TextClip::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["text"] = json::text(text);
    o["s"] = startMs;
    o["e"] = endMs;
    o["style"] = style.toJson();
    o["x"] = json::real(x);
    o["y"] = json::real(y);
    o["rot"] = json::real(rotation);
    o["anim"] = json::enumValue(animation);
    if (loop != TextLoop::none) o["loop"] = json::enumValue(loop);
    if (!trackId.isEmpty()) o["tr"] = json::text(trackId);
    if (disabled) o["dis"] = true;
    if (!keyframes.empty()) o["kf"] = writeKeyframes(keyframes);
    return o;
}

TextClip TextClip::fromJson(const Json& o) {
    json::expectObject(o, "texts");
    TextClip t;
    t.disabled = doc::boolean(o, "dis", false);
    t.keyframes = readKeyframes(o, "kf");
    t.id = doc::requiredId(o, "id");
    t.text = doc::requiredText(o, "text");
    t.trackId = doc::text(o, "tr");
    t.startMs = doc::requiredWhole(o, "s");
    t.endMs = doc::requiredWhole(o, "e");
    if (const Json* style = json::find(o, "style")) t.style = CaptionStyle::fromJson(*style);
    t.x = doc::real(o, "x", 0.5);
    t.y = doc::real(o, "y", 0.2);
    t.rotation = doc::real(o, "rot", 0);
    t.animation = doc::lenientEnum(o, "anim", TextAnimation::pop);
    t.loop = doc::lenientEnum(o, "loop", TextLoop::none);
    return t;
}

// --- AudioClip ----------------------------------------------------------------------------------

AudioClip AudioClip::copyWith(const Changes& c) const {
    AudioClip out = *this;
    TAKE(voiceEffect) TAKE(linkId) TAKE(volumeKeyframes) TAKE(disabled) TAKE(remixRanges) TAKE(trackId)
    TAKE(startMs) TAKE(durationMs) TAKE(sourceOffsetMs) TAKE(volume) TAKE(fadeInMs) TAKE(fadeOutMs)
    return out;
}

Json AudioClip::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["path"] = json::text(path);
    o["role"] = json::enumValue(role);
    o["s"] = startMs;
    o["d"] = durationMs;
    o["off"] = sourceOffsetMs;
    o["vol"] = json::real(volume);
    o["fi"] = fadeInMs;
    o["fo"] = fadeOutMs;
    if (!label.isEmpty()) o["label"] = json::text(label);
    if (!trackId.isEmpty()) o["tr"] = json::text(trackId);
    if (disabled) o["dis"] = true;
    if (linkId) o["lk"] = json::text(*linkId);
    if (!volumeKeyframes.empty()) {
        Json a = Json::array();
        for (const VolumePoint& p : volumeKeyframes) a.push_back(Json::array({p.timeMs, json::real(p.gain)}));
        o["vk"] = std::move(a);
    }
    if (!remixRanges.empty()) {
        Json a = Json::array();
        for (const RemixRange& r : remixRanges) a.push_back(Json::array({r.startMs, r.endMs}));
        o["rmx"] = std::move(a);
    }
    if (auto v = voiceEffect.toJson()) o["vfx"] = std::move(*v);
    return o;
}

namespace {
const Json& pairElement(const Json& e, std::size_t i, const char* key) {
    json::expectArray(e, key);
    if (e.size() <= i || e[i].is_null()) {
        throw FormatError(QStringLiteral("An element of \"%1\" is missing a number").arg(QLatin1String(key)));
    }
    return e[i];
}
}  // namespace

AudioClip AudioClip::fromJson(const Json& o) {
    json::expectObject(o, "audio");
    AudioClip a;
    a.voiceEffect = VoiceEffect::fromJson(json::find(o, "vfx"));
    a.linkId = doc::optionalText(o, "lk");
    a.volumeKeyframes = doc::list<VolumePoint>(o, "vk", [](const Json& e) {
        return VolumePoint{json::asTruncatedInteger(pairElement(e, 0, "vk"), "vk"),
                           json::asReal(pairElement(e, 1, "vk"), "vk")};
    });
    a.disabled = doc::boolean(o, "dis", false);
    a.remixRanges = doc::list<RemixRange>(o, "rmx", [](const Json& e) {
        return RemixRange{json::asTruncatedInteger(pairElement(e, 0, "rmx"), "rmx"),
                          json::asTruncatedInteger(pairElement(e, 1, "rmx"), "rmx")};
    });
    a.id = doc::requiredText(o, "id");
    a.path = doc::requiredText(o, "path");
    a.role = doc::strictEnum<AudioRole>(o, "role");
    a.trackId = doc::text(o, "tr");
    a.startMs = doc::requiredWhole(o, "s");
    a.durationMs = doc::requiredWhole(o, "d");
    a.sourceOffsetMs = doc::whole(o, "off", 0);
    a.volume = doc::real(o, "vol", 1);
    a.fadeInMs = doc::whole(o, "fi", 0);
    a.fadeOutMs = doc::whole(o, "fo", 0);
    a.label = doc::text(o, "label");
    return a;
}

// --- EffectClip ---------------------------------------------------------------------------------

EffectClip EffectClip::copyWith(const Changes& c) const {
    EffectClip out = *this;
    TAKE(trackId) TAKE(startMs) TAKE(durationMs) TAKE(strength)
    return out;
}

Json EffectClip::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["tr"] = json::text(trackId);
    o["type"] = json::enumValue(type);
    o["s"] = startMs;
    o["d"] = durationMs;
    if (strength != 1) o["k"] = json::real(strength);
    return o;
}

EffectClip EffectClip::fromJson(const Json& o) {
    json::expectObject(o, "effects");
    EffectClip e;
    e.id = doc::requiredText(o, "id");
    e.trackId = doc::text(o, "tr");
    e.type = doc::strictEnum<EffectType>(o, "type");
    e.startMs = doc::requiredWhole(o, "s");
    e.durationMs = doc::requiredWhole(o, "d");
    e.strength = doc::real(o, "k", 1);
    return e;
}

#undef TAKE

}  // namespace cutloom
