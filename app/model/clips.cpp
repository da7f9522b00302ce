/*
 * Copies, writes and reads the five kinds of clip: video, image, text, audio and effect. Each
 * copyWith starts from the whole clip and lays only the given changes over it, so a field it does
 * not list carries over untouched. Each writer puts out one object with short keys and leaves out
 * certain fields at their neutral value, which fromJson then fills in again. Attachments,
 * keyframes, effects and text styles are passed to their own converters. A new field therefore
 * needs a matching entry in the copy list, the writer and the reader.
 */
#include "app/model/clips.h"

#include "app/model/doc_json.h"
#include "app/model/doc_writers.h"

#include <algorithm>

namespace cutloom {

using json::Json;

// Expects the changes to be called c and the copy out, and the field to have the same name in
// both. The star removes one optional layer only: where a change wraps an optional, one that is
// given but empty clears the field, while one not given keeps it. The expansion ends in its own
// semicolon, so uses follow each other without any.
#define TAKE(field)                                                                                    \
    if (c.field) out.field = *c.field;

namespace {
// Clearable attachments: "not an object gives none".
template <typename T>
std::optional<T> attachment(const Json& o, const char* key) {
    // Only the kind of value is forgiven. Once there is an object, T::fromJson applies its own
    // rules, so a subject mask still needs its path and times.
    if (const Json* value = doc::objectOrNull(o, key)) return T::fromJson(*value);
    return std::nullopt;
}
}  // namespace

// --- VideoClip ----------------------------------------------------------------------------------

VideoClip VideoClip::copyWith(const Changes& c) const {
    // The id, useAudio and assetId are not in the list, so a copy always has those of the
    // original.
    VideoClip out = *this;
    TAKE(voiceEffect) TAKE(linkId) TAKE(mask) TAKE(trackId) TAKE(path) TAKE(subjectMask) TAKE(chromaKey)
    TAKE(speed) TAKE(filter) TAKE(animIn) TAKE(animOut) TAKE(disabled) TAKE(scaleY) TAKE(blend) TAKE(effects)
    TAKE(keyframes) TAKE(startMs) TAKE(durationMs) TAKE(inPointMs) TAKE(x) TAKE(y) TAKE(width) TAKE(rotation)
    TAKE(opacity) TAKE(volume)
    return out;
}

Json VideoClip::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const VideoClip& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("tr", v.trackId);
    out.field("path", v.path);
    out.field("s", v.startMs);
    out.field("d", v.durationMs);
    out.field("in", v.inPointMs);
    // From here on, a field behind a condition is left out at the value that fromJson uses for a
    // missing key: speed 1, no filter, no animation, rotation 0, scaleY 1, normal blend, not
    // disabled. Changing a fallback on one side alone would alter existing documents when they are
    // read.
    if (v.speed != 1) out.realField("spd", v.speed);
    if (v.filter != FilterPreset::none) out.enumField("flt", v.filter);
    if (v.animIn != OverlayAnimation::none) out.enumField("ain", v.animIn);
    if (v.animOut != OverlayAnimation::none) out.enumField("aout", v.animOut);
    if (v.chromaKey) out.member("ck", *v.chromaKey);
    if (v.subjectMask) out.member("bgm", *v.subjectMask);
    if (v.mask) out.member("msk", *v.mask);
    // Position and width are written whatever their value, as are opacity, volume and the audio
    // switch, so these do not depend on the reader's fallbacks.
    out.realField("x", v.x);
    out.realField("y", v.y);
    out.realField("w", v.width);
    if (v.rotation != 0) out.realField("rot", v.rotation);
    out.realField("op", v.opacity);
    out.realField("vol", v.volume);
    out.field("audio", v.useAudio);
    if (v.assetId) out.field("asset", *v.assetId);
    if (!v.keyframes.empty()) out.items("kf", v.keyframes);
    if (!v.effects.empty()) out.items("efx", v.effects);
    if (v.scaleY != 1) out.realField("sy", v.scaleY);
    if (v.blend != OverlayBlend::normal) out.enumField("blend", v.blend);
    if (v.disabled) out.field("dis", true);
    if (v.linkId) out.field("lk", *v.linkId);
    // Writes its own key, and nothing at all for the normal voice.
    writeJsonField(out, "vfx", v.voiceEffect);
    out.endObject();
}

VideoClip VideoClip::fromJson(const Json& o) {
    json::expectObject(o, "videos");
    VideoClip v;
    // The reads need no particular order for their results, as each looks up its own key; the
    // order only decides which problem is met first when several fields are bad.
    v.voiceEffect = VoiceEffect::fromJson(json::find(o, "vfx"));
    v.linkId = doc::optionalText(o, "lk");
    v.mask = attachment<ClipMask>(o, "msk");
    v.id = doc::requiredText(o, "id");
    v.trackId = doc::text(o, "tr");
    v.path = doc::requiredText(o, "path");
    v.subjectMask = attachment<SubjectMask>(o, "bgm");
    v.chromaKey = attachment<ChromaKeySettings>(o, "ck");
    // A stored speed is pulled into 0.25..4 and not refused: 10 becomes 4, and 0 becomes 0.25, so
    // a clip read here never has a zero or negative speed.
    v.speed = std::clamp(doc::real(o, "spd", 1), 0.25, 4.0);
    // The filter, animations and blend are read leniently, each with a neutral fallback, so a code
    // that is not known costs the clip its look but not the whole document.
    v.filter = doc::lenientEnum(o, "flt", FilterPreset::none);
    v.animIn = doc::lenientEnum(o, "ain", OverlayAnimation::none);
    v.animOut = doc::lenientEnum(o, "aout", OverlayAnimation::none);
    v.disabled = doc::boolean(o, "dis", false);
    v.scaleY = doc::real(o, "sy", 1, doc::kScaleRange);
    v.blend = doc::lenientEnum(o, "blend", OverlayBlend::normal);
    v.effects = readEffects(o, "efx");
    // Comes back in time order whatever the order in the array.
    v.keyframes = readKeyframes(o, "kf");
    // Start and duration must be present, while the in point may be missing and is then 0, the
    // beginning of the source.
    v.startMs = doc::requiredClipTime(o, "s");
    v.durationMs = doc::requiredClipTime(o, "d");
    v.inPointMs = doc::clipTime(o, "in", 0);
    v.x = doc::real(o, "x", 0.5, doc::kPositionRange);
    v.y = doc::real(o, "y", 0.5, doc::kPositionRange);
    v.width = doc::real(o, "w", 0.5, doc::kScaleRange);
    v.rotation = doc::real(o, "rot", 0, doc::kRotationRange);
    v.opacity = doc::real(o, "op", 1, doc::kOpacityRange);
    v.volume = doc::real(o, "vol", 1, doc::kVolumeRange);
    v.useAudio = doc::boolean(o, "audio", true);
    v.assetId = doc::optionalText(o, "asset");
    return v;
}

// --- ImageClip ----------------------------------------------------------------------------------

ImageClip ImageClip::copyWith(const Changes& c) const {
    // Of the fields that are written, only the id cannot be changed, so the result still stands
    // for the same clip.
    ImageClip out = *this;
    TAKE(mask) TAKE(chromaKey) TAKE(path) TAKE(disabled) TAKE(scaleY) TAKE(blend) TAKE(keyframes) TAKE(rotation)
    TAKE(animIn) TAKE(animOut) TAKE(trackId) TAKE(startMs) TAKE(endMs) TAKE(x) TAKE(y) TAKE(width) TAKE(opacity)
    TAKE(kenBurns)
    return out;
}

Json ImageClip::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const ImageClip& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("path", v.path);
    out.field("s", v.startMs);
    // Images and texts store their end, where video, audio and effect clips store a duration: "s"
    // 2000 with "e" 5000 here covers the same span as "s" 2000 with "d" 3000 there.
    out.field("e", v.endMs);
    out.realField("x", v.x);
    out.realField("y", v.y);
    out.realField("w", v.width);
    out.realField("op", v.opacity);
    out.field("kb", v.kenBurns);
    // Left out when empty, as for texts and audio; video and effect clips write the key even then.
    if (!v.trackId.isEmpty()) out.field("tr", v.trackId);
    if (v.rotation != 0) out.realField("rot", v.rotation);
    if (v.animIn != OverlayAnimation::none) out.enumField("ain", v.animIn);
    if (v.animOut != OverlayAnimation::none) out.enumField("aout", v.animOut);
    if (!v.keyframes.empty()) out.items("kf", v.keyframes);
    if (v.scaleY != 1) out.realField("sy", v.scaleY);
    if (v.blend != OverlayBlend::normal) out.enumField("blend", v.blend);
    if (v.disabled) out.field("dis", true);
    if (v.chromaKey) out.member("ck", *v.chromaKey);
    if (v.mask) out.member("msk", *v.mask);
    out.endObject();
}

ImageClip ImageClip::fromJson(const Json& o) {
    json::expectObject(o, "images");
    ImageClip m;
    m.mask = attachment<ClipMask>(o, "msk");
    m.chromaKey = attachment<ChromaKeySettings>(o, "ck");
    m.id = doc::requiredText(o, "id");
    m.path = doc::requiredText(o, "path");
    m.disabled = doc::boolean(o, "dis", false);
    m.scaleY = doc::real(o, "sy", 1, doc::kScaleRange);
    m.blend = doc::lenientEnum(o, "blend", OverlayBlend::normal);
    m.keyframes = readKeyframes(o, "kf");
    m.rotation = doc::real(o, "rot", 0, doc::kRotationRange);
    m.animIn = doc::lenientEnum(o, "ain", OverlayAnimation::none);
    m.animOut = doc::lenientEnum(o, "aout", OverlayAnimation::none);
    m.trackId = doc::text(o, "tr");
    m.startMs = doc::requiredClipTime(o, "s");
    m.endMs = doc::requiredClipTime(o, "e");
    m.x = doc::real(o, "x", 0.5, doc::kPositionRange);
    m.y = doc::real(o, "y", 0.5, doc::kPositionRange);
    // The fallback width is 0.3 here but 0.5 for a video clip, so the two readers cannot share it.
    m.width = doc::real(o, "w", 0.3, doc::kScaleRange);
    m.opacity = doc::real(o, "op", 1, doc::kOpacityRange);
    m.kenBurns = doc::boolean(o, "kb", false);
    return m;
}

// --- TextClip -----------------------------------------------------------------------------------

TextClip TextClip::copyWith(const Changes& c) const {
    // The id stays. A given style replaces the old one as a whole, so to change a single property,
    // first build the full style with CaptionStyle::copyWith.
    TextClip out = *this;
    TAKE(text) TAKE(trackId) TAKE(startMs) TAKE(endMs) TAKE(style) TAKE(x) TAKE(y) TAKE(rotation) TAKE(animation)
    TAKE(loop) TAKE(disabled) TAKE(keyframes)
    return out;
}

Json TextClip::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const TextClip& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("text", v.text);
    out.field("s", v.startMs);
    out.field("e", v.endMs);
    out.member("style", v.style);
    out.realField("x", v.x);
    out.realField("y", v.y);
    out.realField("rot", v.rotation);
    // Has to be written for every value, none included, because fromJson takes a missing "anim" as
    // pop. The loop on the next line can be left out at none, since that is also its fallback.
    out.enumField("anim", v.animation);
    if (v.loop != TextLoop::none) out.enumField("loop", v.loop);
    if (!v.trackId.isEmpty()) out.field("tr", v.trackId);
    if (v.disabled) out.field("dis", true);
    if (!v.keyframes.empty()) out.items("kf", v.keyframes);
    out.endObject();
}

TextClip TextClip::fromJson(const Json& o) {
    json::expectObject(o, "texts");
    TextClip t;
    t.disabled = doc::boolean(o, "dis", false);
    t.keyframes = readKeyframes(o, "kf");
    t.id = doc::requiredId(o, "id");
    t.text = doc::requiredText(o, "text");
    t.trackId = doc::text(o, "tr");
    t.startMs = doc::requiredClipTime(o, "s");
    t.endMs = doc::requiredClipTime(o, "e");
    // Without the key the clip keeps its initial style. A value that is present goes to
    // CaptionStyle::fromJson whatever its kind, unlike the attachments, where a non-object counts
    // as none.
    if (const Json* style = json::find(o, "style")) t.style = CaptionStyle::fromJson(*style);
    t.x = doc::real(o, "x", 0.5, doc::kPositionRange);
    t.y = doc::real(o, "y", 0.2, doc::kPositionRange);
    t.rotation = doc::real(o, "rot", 0, doc::kRotationRange);
    t.animation = doc::lenientEnum(o, "anim", TextAnimation::pop);
    t.loop = doc::lenientEnum(o, "loop", TextLoop::none);
    return t;
}

// --- AudioClip ----------------------------------------------------------------------------------

AudioClip AudioClip::copyWith(const Changes& c) const {
    // The id, path, role and label are not in the list, so pointing at another sound file means
    // building a new clip, while a video clip's path can be changed here.
    AudioClip out = *this;
    TAKE(voiceEffect) TAKE(linkId) TAKE(volumeKeyframes) TAKE(disabled) TAKE(remixRanges) TAKE(trackId)
    TAKE(startMs) TAKE(durationMs) TAKE(sourceOffsetMs) TAKE(volume) TAKE(fadeInMs) TAKE(fadeOutMs)
    return out;
}

Json AudioClip::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const AudioClip& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("path", v.path);
    out.enumField("role", v.role);
    out.field("s", v.startMs);
    out.field("d", v.durationMs);
    out.field("off", v.sourceOffsetMs);
    out.realField("vol", v.volume);
    out.field("fi", v.fadeInMs);
    out.field("fo", v.fadeOutMs);
    if (!v.label.isEmpty()) out.field("label", v.label);
    if (!v.trackId.isEmpty()) out.field("tr", v.trackId);
    if (v.disabled) out.field("dis", true);
    if (v.linkId) out.field("lk", *v.linkId);
    // Each point is a bare pair of time and gain, so 1500 ms at gain 0.8 becomes [1500,0.8]. The
    // position alone tells the two apart, and fromJson reads them in the same order.
    if (!v.volumeKeyframes.empty()) {
        out.key("vk");
        out.beginArray();
        for (const VolumePoint& p : v.volumeKeyframes) {
            out.beginArray();
            out.integer(p.timeMs);
            out.real(p.gain);
            out.endArray();
        }
        out.endArray();
    }
    // The same pair form, with start and end both as whole milliseconds.
    if (!v.remixRanges.empty()) {
        out.key("rmx");
        out.beginArray();
        for (const RemixRange& r : v.remixRanges) {
            out.beginArray();
            out.integer(r.startMs);
            out.integer(r.endMs);
            out.endArray();
        }
        out.endArray();
    }
    writeJsonField(out, "vfx", v.voiceEffect);
    out.endObject();
}

namespace {
const Json& pairElement(const Json& e, std::size_t i, const char* key) {
    // The kind and the size are checked before the element is touched, since indexing a constant
    // array past its end is undefined in nlohmann::json. The result refers into e and is valid
    // only as long as e is.
    json::expectArray(e, key);
    // A null counts as missing, so [1500] and [1500,null] both fail for index 1. Elements beyond
    // the pair are not looked at: [1500,0.8,9] reads as [1500,0.8].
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
    // The points stay in the order of the array; the sorting by time that readKeyframes does has
    // no counterpart here.
    a.volumeKeyframes = doc::list<VolumePoint>(o, "vk", [](const Json& e) {
        return VolumePoint{doc::asTime(pairElement(e, 0, "vk"), "vk"),
                           doc::asReal(pairElement(e, 1, "vk"), "vk", doc::kVolumeRange)};
    });
    a.disabled = doc::boolean(o, "dis", false);
    a.remixRanges = doc::list<RemixRange>(o, "rmx", [](const Json& e) {
        return RemixRange{doc::asTime(pairElement(e, 0, "rmx"), "rmx"), doc::asTime(pairElement(e, 1, "rmx"), "rmx")};
    });
    a.id = doc::requiredText(o, "id");
    a.path = doc::requiredText(o, "path");
    // Takes no fallback, unlike the lenient reads of the video and image clips: the role has no
    // neutral value to put in place of an unknown one.
    a.role = doc::strictEnum<AudioRole>(o, "role");
    a.trackId = doc::text(o, "tr");
    a.startMs = doc::requiredClipTime(o, "s");
    a.durationMs = doc::requiredClipTime(o, "d");
    // The source offset and both fades are optional and default to 0, which means playing from the
    // start of the file with no fade.
    a.sourceOffsetMs = doc::clipTime(o, "off", 0);
    a.volume = doc::real(o, "vol", 1, doc::kVolumeRange);
    a.fadeInMs = doc::clipTime(o, "fi", 0);
    a.fadeOutMs = doc::clipTime(o, "fo", 0);
    a.label = doc::text(o, "label");
    return a;
}

// --- EffectClip ---------------------------------------------------------------------------------

EffectClip EffectClip::copyWith(const Changes& c) const {
    // The id and the type carry over, so a different effect needs a new clip; only its track,
    // timing and strength can change.
    EffectClip out = *this;
    TAKE(trackId) TAKE(startMs) TAKE(durationMs) TAKE(strength)
    return out;
}

Json EffectClip::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const EffectClip& v) {
    out.beginObject();
    out.field("id", v.id);
    out.field("tr", v.trackId);
    out.enumField("type", v.type);
    out.field("s", v.startMs);
    out.field("d", v.durationMs);
    // Follows the same rule and key as EffectEntry: strength 1 is left out and read back as 1,
    // while 0.5 is stored as "k" 0.5.
    if (v.strength != 1) out.realField("k", v.strength);
    out.endObject();
}

EffectClip EffectClip::fromJson(const Json& o) {
    json::expectObject(o, "effects");
    EffectClip e;
    e.id = doc::requiredText(o, "id");
    e.trackId = doc::text(o, "tr");
    // Strict like the type of an EffectEntry, so an unknown effect is refused and not replaced by
    // another one.
    e.type = doc::strictEnum<EffectType>(o, "type");
    e.startMs = doc::requiredClipTime(o, "s");
    e.durationMs = doc::requiredClipTime(o, "d");
    e.strength = doc::real(o, "k", 1);
    return e;
}

#undef TAKE

}  // namespace cutloom
