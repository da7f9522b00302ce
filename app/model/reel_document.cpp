/*
 * Reads and writes the edit document of a reel as JSON, makes changed copies of it and pairs its
 * clips with tracks. Text goes through decode and decodeUtf8 to fromJson, which reads the members,
 * brings some into a normal form and ends in withTracksEnsured, so the clips of a parsed document
 * name tracks that exist. The way back runs from encode through encodeUtf8 to writeJson, which
 * leaves out several parts at their defaults; reader and writer must agree on keys and defaults.
 * Edits such as copyWith and replaceDocumentItem leave their source untouched and return a new
 * document.
 */
#include "app/model/reel_document.h"

#include "app/model/doc_json.h"
#include "app/model/enum_display.h"
#include "app/model/doc_writers.h"
#include "app/model/json_tree.h"

#include <QSet>

#include <algorithm>

namespace cutloom {

using json::Json;

// --- TimelineTrack ------------------------------------------------------------------------------

TimelineTrack TimelineTrack::defaultMain() {
    TimelineTrack t;
    t.id = kMainTrackId;
    t.kind = TrackKind::video;
    return t;
}

// Decides whether the document's writer stores the main track. The values compared here are the
// ones readTrackSettings falls back on, so a main track left out reads back with the same
// switches, gain and pan.
bool TimelineTrack::hasSettings() const {
    return hidden || locked || muted || solo || gain != 1 || pan != 0;
}

TimelineTrack TimelineTrack::copyWith(const Changes& c) const {
    TimelineTrack out = *this;
    if (c.name) out.name = *c.name;
    if (c.hidden) out.hidden = *c.hidden;
    if (c.locked) out.locked = *c.locked;
    if (c.muted) out.muted = *c.muted;
    if (c.solo) out.solo = *c.solo;
    if (c.gain) out.gain = *c.gain;
    if (c.pan) out.pan = *c.pan;
    return out;
}

Json TimelineTrack::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const TimelineTrack& v) {
    out.beginObject();
    out.field("id", v.id);
    out.enumField("kind", v.kind);
    if (!v.name.isEmpty()) out.field("name", v.name);
    if (v.hidden) out.field("hid", true);
    if (v.locked) out.field("lock", true);
    if (v.muted) out.field("mute", true);
    if (v.solo) out.field("solo", true);
    if (v.gain != 1) out.realField("gain", v.gain);
    if (v.pan != 0) out.realField("pan", v.pan);
    out.endObject();
}

namespace {
// Everything of a stored track but its id and kind.
void readTrackSettings(const Json& o, TimelineTrack& t) {
    t.name = doc::text(o, "name");
    t.hidden = doc::boolean(o, "hid", false);
    t.locked = doc::boolean(o, "lock", false);
    t.muted = doc::boolean(o, "mute", false);
    t.solo = doc::boolean(o, "solo", false);
    // Out-of-range stored values are pulled in rather than refused: a gain of 3 becomes 2, a pan
    // of -4 becomes -1.
    t.gain = std::clamp(doc::real(o, "gain", 1), 0.0, 2.0);
    t.pan = std::clamp(doc::real(o, "pan", 0), -1.0, 1.0);
}
}  // namespace

TimelineTrack TimelineTrack::fromJson(const Json& o) {
    json::expectObject(o, "tracks");
    TimelineTrack t;
    t.id = doc::requiredText(o, "id");
    t.kind = doc::strictEnum<TrackKind>(o, "kind");
    readTrackSettings(o, t);
    return t;
}

// --- ReelDocument: JSON -------------------------------------------------------------------------

const ReelDocument& ReelDocument::defaultDocument() {
    // Built on first use and then shared. The decoders return it by value, so their callers change
    // a copy of their own.
    static const ReelDocument document;
    return document;
}

namespace {
template <typename T>
std::vector<T> readList(const Json& o, const char* key) {
    return doc::list<T>(o, key, [](const Json& e) { return T::fromJson(e); });
}
}  // namespace

void writeJson(json::Writer& out, const ReelDocument& v) {
    out.beginObject();
    out.field("v", 3);
    out.member("captions", v.captions);
    out.items("texts", v.texts);
    out.items("images", v.images);
    out.key("fx");
    writeAdjustments(out, v.sourceAdjustments);
    out.items("audio", v.audio);
    out.member("mix", v.mix);
    if (v.lutPath) out.field("lut", *v.lutPath);
    out.field("bg", v.backgroundColor);
    if (v.canvasBackground) out.member("cbg", *v.canvasBackground);
    out.items("tracks", v.tracks);
    out.items("videos", v.videos);
    out.items("effects", v.effects);
    if (!v.beatMarkers.empty()) {
        out.key("mk");
        out.beginArray();
        for (qint64 ms : v.beatMarkers) out.integer(ms);
        out.endArray();
    }
    // A neutral grade that still holds a match is written, as leaving it out would lose the match.
    if (!(v.grade.isNeutral() && !v.grade.match)) out.member("grade", v.grade);
    if (v.multicamSync) out.member("mc", *v.multicamSync);
    if (!v.groups.empty()) {
        out.key("grp");
        out.beginArray();
        for (const QStringList& group : v.groups) {
            out.beginArray();
            for (const QString& id : group) out.text(id);
            out.endArray();
        }
        out.endArray();
    }
    if (!v.compounds.empty()) {
        out.key("cmp");
        json::writeEntries(out, v.compounds, [](json::Writer& w, const CompoundClip& c) { writeJson(w, c); });
    }
    if (v.mainTrack.hasSettings()) out.member("main", v.mainTrack);
    if (!v.gaps.empty()) {
        out.key("gaps");
        json::writeEntries(out, v.gaps, [](json::Writer& w, qint64 ms) { w.integer(ms); });
    }
    out.endObject();
}

Json ReelDocument::toJson() const { return json::treeOf(*this); }

QByteArray ReelDocument::encodeUtf8(const ReelDocument& document) {
    // A guess at the text's size from the clip count, so that a large reel is not copied while it
    // grows.
    const std::size_t items = document.texts.size() + document.images.size() + document.videos.size() +
                              document.audio.size() + document.effects.size() + document.sourceAdjustments.size();
    // 100 counted entries give 1024 + 32000 = 33024. Captions, groups and markers are not in the
    // count.
    json::Writer out(qsizetype(1024 + 320 * items));
    writeJson(out, document);
    return out.take();
}

QString ReelDocument::encode(const ReelDocument& document) {
    return QString::fromUtf8(encodeUtf8(document));
}

static ReelDocument withTracksEnsured(ReelDocument&& out);

ReelDocument ReelDocument::fromJson(const Json& o) {
    json::expectObject(o, "document");
    ReelDocument d;
    if (const Json* c = json::find(o, "captions")) d.captions = CaptionTrack::fromJson(*c);
    d.texts = readList<TextClip>(o, "texts");
    d.images = readList<ImageClip>(o, "images");
    d.sourceAdjustments = readAdjustments(o, "fx");
    d.audio = readList<AudioClip>(o, "audio");
    if (const Json* m = json::find(o, "mix")) d.mix = AudioMix::fromJson(*m);
    d.lutPath = doc::optionalText(o, "lut");
    d.backgroundColor = doc::color(o, "bg", 0xFF000000);
    if (const Json* cbg = doc::objectOrNull(o, "cbg")) d.canvasBackground = CanvasBackground::fromJson(*cbg);
    d.tracks = readList<TimelineTrack>(o, "tracks");
    d.videos = readList<VideoClip>(o, "videos");
    d.effects = readList<EffectClip>(o, "effects");
    d.beatMarkers = doc::list<qint64>(o, "mk", [](const Json& e) { return doc::asTime(e, "mk"); });
    // The check spares a sort for text that is already in order; after it the markers ascend
    // whatever the text held.
    if (!std::is_sorted(d.beatMarkers.begin(), d.beatMarkers.end())) std::sort(d.beatMarkers.begin(), d.beatMarkers.end());
    if (const Json* g = json::find(o, "grade")) {
        d.grade = ColorGrade::fromJson(*g);
        // A grade that changes nothing (curves on the diagonal, zero wheels and HSL) is the neutral
        // grade: the writer leaves it out, so read it as such and a saved document reads back equal.
        if (d.grade.isNeutral() && !d.grade.match) d.grade = ColorGrade();
    }
    d.multicamSync = MulticamSync::fromJson(json::find(o, "mc"));
    d.groups = doc::list<QStringList>(o, "grp", [](const Json& e) {
        json::expectArray(e, "grp");
        QStringList group;
        group.reserve(qsizetype(e.size()));
        for (const Json& id : e) group.append(json::asText(id, "grp"));
        return group;
    });
    d.compounds = doc::map<CompoundClip>(o, "cmp", [](const Json& v) { return CompoundClip::fromJson(v); });
    // The main track keeps its own id and kind whatever the text says.
    if (const Json* main = json::find(o, "main"); main && main->is_object()) readTrackSettings(*main, d.mainTrack);
    for (auto& [id, ms] : doc::map<qint64>(o, "gaps", [](const Json& v) { return doc::asTime(v, "gaps"); })) {
        // A gap of 0 or less is not kept: it means the same as no entry, since gapFromDocument
        // gives 0 for a missing id.
        if (ms >= 1) d.gaps.emplace_back(std::move(id), ms);
    }
    // Comes last, once the tracks and the clips are both read: it matches the clips' track ids
    // against the list and adds missing tracks.
    return withTracksEnsured(std::move(d));
}

ReelDocument ReelDocument::decodeUtf8(const QByteArray& utf8) {
    // Empty input stands for a default document and must not reach the parser, as empty text is
    // not valid JSON.
    if (utf8.isEmpty()) {
        return defaultDocument();
    }
    return fromJson(json::parseLarge(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

ReelDocument ReelDocument::decode(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return defaultDocument();
    }
    return decodeUtf8(text->toUtf8());
}

// --- ReelDocument: copies and tracks ------------------------------------------------------------

ReelDocument ReelDocument::copyWith(const Changes& c) const {
    ReelDocument out = *this;
    if (c.mainTrack) out.mainTrack = *c.mainTrack;
    if (c.gaps) out.gaps = *c.gaps;
    if (c.compounds) out.compounds = *c.compounds;
    if (c.groups) out.groups = *c.groups;
    // multicamSync, lutPath and canvasBackground can be empty themselves, so their change is a
    // function: left unset it keeps the old value, and when it returns an empty value the field is
    // cleared.
    if (c.multicamSync) out.multicamSync = c.multicamSync();
    if (c.grade) out.grade = *c.grade;
    if (c.beatMarkers) out.beatMarkers = *c.beatMarkers;
    if (c.captions) out.captions = *c.captions;
    if (c.texts) out.texts = *c.texts;
    if (c.images) out.images = *c.images;
    if (c.tracks) out.tracks = *c.tracks;
    if (c.videos) out.videos = *c.videos;
    if (c.effects) out.effects = *c.effects;
    if (c.sourceAdjustments) out.sourceAdjustments = *c.sourceAdjustments;
    if (c.audio) out.audio = *c.audio;
    if (c.mix) out.mix = *c.mix;
    if (c.lutPath) out.lutPath = c.lutPath();
    if (c.backgroundColor) out.backgroundColor = *c.backgroundColor;
    if (c.canvasBackground) out.canvasBackground = c.canvasBackground();
    return out;
}

TrackResolver::TrackResolver(std::vector<TimelineTrack> tracks) : tracks_(std::move(tracks)) {
    for (const TimelineTrack& t : tracks_) {
        // If an id occurs twice, both tracks stay in the list but the later one's kind counts.
        auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const auto& e) { return e.first == t.id; });
        if (it != kinds_.end()) {
            it->second = t.kind;
        } else {
            kinds_.emplace_back(t.id, t.kind);
        }
    }
}

// The pointer leads into kinds_, so use it before resolveTrackId adds an entry; null means that no
// track has the id.
const TrackKind* TrackResolver::kindOf(const QString& id) const {
    for (const auto& [trackId, kind] : kinds_) {
        if (trackId == id) return &kind;
    }
    return nullptr;
}

// Falls through three choices: the clip's own track if it exists and has an allowed kind, then the
// track with the default id, then a new track appended with that id. A text clip that names a
// video track thus moves to text-1, which is made if missing.
QString TrackResolver::resolveTrackId(const QString& trackId, std::initializer_list<TrackKind> allowed,
                                      const QString& defaultId, TrackKind defaultKind, const QString& defaultName) {
    if (const TrackKind* kind = kindOf(trackId)) {
        if (std::find(allowed.begin(), allowed.end(), *kind) != allowed.end()) return trackId;
    }
    if (kindOf(defaultId)) return defaultId;
    TimelineTrack track;
    track.id = defaultId;
    track.kind = defaultKind;
    track.name = defaultName;
    // Both lists grow together, so the next clip that needs this default finds the track and no
    // second one is made.
    tracks_.push_back(track);
    kinds_.emplace_back(defaultId, defaultKind);
    return defaultId;
}

ReelDocument ReelDocument::ensureTracks() const { return withTracksEnsured(ReelDocument(*this)); }

// ensureTracks on the document itself: a freshly read document is not copied clip by clip.
static ReelDocument withTracksEnsured(ReelDocument&& out) {
    // The resolver owns the list until takeTracks, so out.tracks must not be read in between. The
    // order of the loops below sets the order of new tracks: video-1 comes before text-1, and
    // text-1 before the audio tracks.
    TrackResolver resolver(std::move(out.tracks));  // given back below
    // A track made here is named like the editor names new tracks: the kind's display name in the
    // interface language and its number ("Teks 1" in Indonesian). Tracks already stored keep theirs.
    const auto firstTrackName = [](TrackKind kind) { return displayName(kind) + QStringLiteral(" 1"); };
    const QString video1 = QStringLiteral("video-1");
    const QString videoName = firstTrackName(TrackKind::video);
    for (VideoClip& v : out.videos) {
        v.trackId = resolver.resolveTrackId(v.trackId, {TrackKind::video}, video1, TrackKind::video, videoName);
    }
    for (ImageClip& m : out.images) {
        m.trackId = resolver.resolveTrackId(m.trackId, {TrackKind::video, TrackKind::sticker}, video1,
                                            TrackKind::video, videoName);
    }
    for (TextClip& t : out.texts) {
        t.trackId = resolver.resolveTrackId(t.trackId, {TrackKind::text}, QStringLiteral("text-1"), TrackKind::text,
                                            firstTrackName(TrackKind::text));
    }
    for (AudioClip& a : out.audio) {
        // Indexed by the role's numeric value, so the order must follow the enum, and a role past
        // the third would read outside the array.
        static const std::array<QString, 3> ids{QStringLiteral("audio-music"), QStringLiteral("audio-sfx"),
                                                QStringLiteral("audio-vo")};
        a.trackId = resolver.resolveTrackId(a.trackId, {TrackKind::audio}, ids[std::size_t(a.role)], TrackKind::audio,
                                            displayName(a.role));
    }
    for (EffectClip& e : out.effects) {
        e.trackId = resolver.resolveTrackId(e.trackId, {TrackKind::effect}, QStringLiteral("effect-1"),
                                            TrackKind::effect, firstTrackName(TrackKind::effect));
    }
    out.tracks = resolver.takeTracks();
    return std::move(out);
}

// The latest end among the enabled clips, 0 without any; MainTrack::build takes it as the minimum
// length, so a clip running past the last segment leaves a tail. Text and images store an end, the
// others a start and a duration: audio at 3000 lasting 2500 ends at 5500. Effects are not tested
// for being disabled and count from a duration of 1 ms; captions are not counted.
qint64 ReelDocument::contentEndMs() const {
    qint64 end = 0;
    for (const TextClip& t : texts) if (!t.disabled) end = std::max(end, t.endMs);
    for (const ImageClip& m : images) if (!m.disabled) end = std::max(end, m.endMs);
    for (const VideoClip& v : videos) if (!v.disabled) end = std::max(end, v.startMs + v.durationMs);
    for (const AudioClip& a : audio) if (!a.disabled) end = std::max(end, a.startMs + a.durationMs);
    for (const EffectClip& e : effects) if (e.durationMs >= 1) end = std::max(end, e.startMs + e.durationMs);
    return end;
}

namespace {
template <typename T>
std::vector<T> enabledOnly(const std::vector<T>& list) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const T& item : list) {
        if (!item.disabled) out.push_back(item);
    }
    return out;
}
}  // namespace

// Effects and tracks stay as they are. contentEndMs gives the same result for the copy, since it
// skips disabled clips anyway.
ReelDocument ReelDocument::withoutDisabledClips() const {
    ReelDocument out = *this;
    out.texts = enabledOnly(texts);
    out.images = enabledOnly(images);
    out.videos = enabledOnly(videos);
    out.audio = enabledOnly(audio);
    return out;
}

SourceAdjustments ReelDocument::adjustmentsFor(const QString& segmentId) const {
    // Without an entry the segment gets default adjustments. What comes back is a copy, so changes
    // must go through withSourceAdjustments.
    if (const SourceAdjustments* found = findAdjustments(sourceAdjustments, segmentId)) return *found;
    return {};
}

ReelDocument ReelDocument::withSourceAdjustments(const QString& segmentId,
                                                 const SourceAdjustments& adjustments) const {
    AdjustmentsMap map = sourceAdjustments;
    // Replacing in place keeps one entry per segment and its position in the map; a new segment
    // goes to the end.
    auto it = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == segmentId; });
    if (it != map.end()) {
        it->second = adjustments;
    } else {
        map.emplace_back(segmentId, adjustments);
    }
    Changes changes;
    changes.sourceAdjustments = std::move(map);
    return copyWith(changes);
}

namespace {
template <typename T>
void replaceIn(std::vector<T>& list, const T& item) {
    for (T& element : list) {
        if (element.id == item.id) element = item;
    }
}
}  // namespace

ReelDocument replaceDocumentItem(const ReelDocument& document, const DocumentItem& item) {
    // One copy of the document, the clip replaced in it.
    ReelDocument out = document;
    std::visit(
        [&](const auto& clip) {
            using T = std::decay_t<decltype(clip)>;
            // The clip's type picks the list, so an equal id in another list is left alone. Text
            // clips take the last branch; a new clip type without its own branch fails to compile
            // there, because replaceIn needs both arguments to agree on T.
            if constexpr (std::is_same_v<T, EffectClip>) replaceIn(out.effects, clip);
            else if constexpr (std::is_same_v<T, VideoClip>) replaceIn(out.videos, clip);
            else if constexpr (std::is_same_v<T, AudioClip>) replaceIn(out.audio, clip);
            else if constexpr (std::is_same_v<T, ImageClip>) replaceIn(out.images, clip);
            else replaceIn(out.texts, clip);
        },
        item);
    return out;
}

}  // namespace cutloom
