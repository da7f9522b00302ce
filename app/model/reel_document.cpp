#include "app/model/reel_document.h"

#include "app/model/doc_json.h"
#include "app/model/enum_display.h"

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

Json TimelineTrack::toJson() const {
    Json o = Json::object();
    o["id"] = json::text(id);
    o["kind"] = json::enumValue(kind);
    if (!name.isEmpty()) o["name"] = json::text(name);
    if (hidden) o["hid"] = true;
    if (locked) o["lock"] = true;
    if (muted) o["mute"] = true;
    if (solo) o["solo"] = true;
    if (gain != 1) o["gain"] = json::real(gain);
    if (pan != 0) o["pan"] = json::real(pan);
    return o;
}

TimelineTrack TimelineTrack::fromJson(const Json& o) {
    json::expectObject(o, "tracks");
    TimelineTrack t;
    t.id = doc::requiredText(o, "id");
    t.kind = doc::strictEnum<TrackKind>(o, "kind");
    t.name = doc::text(o, "name");
    t.hidden = doc::boolean(o, "hid", false);
    t.locked = doc::boolean(o, "lock", false);
    t.muted = doc::boolean(o, "mute", false);
    t.solo = doc::boolean(o, "solo", false);
    t.gain = std::clamp(doc::real(o, "gain", 1), 0.0, 2.0);
    t.pan = std::clamp(doc::real(o, "pan", 0), -1.0, 1.0);
    return t;
}

// --- ReelDocument: JSON -------------------------------------------------------------------------

const ReelDocument& ReelDocument::defaultDocument() {
    static const ReelDocument document;
    return document;
}

namespace {
template <typename T>
Json writeList(const std::vector<T>& list) {
    Json a = Json::array();
    for (const T& item : list) a.push_back(item.toJson());
    return a;
}

template <typename T>
std::vector<T> readList(const Json& o, const char* key) {
    return doc::list<T>(o, key, [](const Json& e) { return T::fromJson(e); });
}
}  // namespace

namespace {
// The document's fields in their written order, given to a sink: `value(key, json)` for a small
// value, `list(key, items)` for a list of items with `toJson`, `adjustments(key, map)` for the
// adjustments by segment. One order for the tree (`toJson`) and the streamed text (`encodeUtf8`).
template <typename Sink>
void writeDocument(const ReelDocument& d, Sink& out) {
    out.value("v", Json(3));
    out.value("captions", d.captions.toJson());
    out.list("texts", d.texts);
    out.list("images", d.images);
    out.adjustments("fx", d.sourceAdjustments);
    out.list("audio", d.audio);
    out.value("mix", d.mix.toJson());
    if (d.lutPath) out.value("lut", json::text(*d.lutPath));
    out.value("bg", Json(d.backgroundColor));
    if (d.canvasBackground) out.value("cbg", d.canvasBackground->toJson());
    out.list("tracks", d.tracks);
    out.list("videos", d.videos);
    out.list("effects", d.effects);
    if (!d.beatMarkers.empty()) out.value("mk", Json(d.beatMarkers));
    if (!(d.grade.isNeutral() && !d.grade.match)) out.value("grade", d.grade.toJson());
    if (d.multicamSync) out.value("mc", d.multicamSync->toJson());
    if (!d.groups.empty()) {
        Json a = Json::array();
        for (const QStringList& group : d.groups) {
            Json g = Json::array();
            for (const QString& id : group) g.push_back(json::text(id));
            a.push_back(std::move(g));
        }
        out.value("grp", std::move(a));
    }
    if (!d.compounds.empty()) {
        Json c = Json::object();
        for (const auto& [id, compound] : d.compounds) c[id.toStdString()] = compound.toJson();
        out.value("cmp", std::move(c));
    }
    if (d.mainTrack.hasSettings()) out.value("main", d.mainTrack.toJson());
    if (!d.gaps.empty()) {
        Json g = Json::object();
        for (const auto& [id, ms] : d.gaps) g[id.toStdString()] = ms;
        out.value("gaps", std::move(g));
    }
}

// Builds the tree.
class TreeSink {
public:
    void value(const char* key, Json v) { tree_[key] = std::move(v); }
    template <typename T>
    void list(const char* key, const std::vector<T>& items) { tree_[key] = writeList(items); }
    void adjustments(const char* key, const AdjustmentsMap& map) { tree_[key] = writeAdjustments(map); }
    Json take() { return std::move(tree_); }

private:
    Json tree_ = Json::object();
};

// Writes compact text as `json::dump` of the tree would, one item at a time: each item's small
// tree is written and freed while it is still in the cache, and the whole document's tree is never
// built.
class TextSink {
public:
    explicit TextSink(std::string& text)
        : text_(text), writer_(nlohmann::detail::output_adapter<char, std::string>(text),
                               ' ', nlohmann::json::error_handler_t::replace) {}

    void value(const char* key, const Json& v) {
        writeKey(key);
        write(v);
    }
    template <typename T>
    void list(const char* key, const std::vector<T>& items) {
        writeKey(key);
        text_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) text_ += ',';
            write(items[i].toJson());
        }
        text_ += ']';
    }
    void adjustments(const char* key, const AdjustmentsMap& map) {
        // A tree keeps one entry per id (the last value, at the first one's place); such a map is
        // written through the tree.
        QSet<QString> ids;
        ids.reserve(qsizetype(map.size()));
        for (const auto& entry : map) ids.insert(entry.first);
        if (std::size_t(ids.size()) != map.size()) {
            value(key, writeAdjustments(map));
            return;
        }
        writeKey(key);
        text_ += '{';
        for (std::size_t i = 0; i < map.size(); ++i) {
            if (i > 0) text_ += ',';
            write(Json(map[i].first.toStdString()));
            text_ += ':';
            write(map[i].second.toJson());
        }
        text_ += '}';
    }
    void finish() { text_ += first_ ? "{}" : "}"; }

private:
    // Keys here are plain ASCII names.
    void writeKey(const char* key) {
        text_ += first_ ? "{\"" : ",\"";
        first_ = false;
        text_ += key;
        text_ += "\":";
    }
    void write(const Json& v) { writer_.dump(v, false, false, 0); }

    std::string& text_;
    nlohmann::detail::serializer<Json> writer_;
    bool first_ = true;
};
}  // namespace

Json ReelDocument::toJson() const {
    TreeSink tree;
    writeDocument(*this, tree);
    return tree.take();
}

QByteArray ReelDocument::encodeUtf8(const ReelDocument& document) {
    std::string text;
    text.reserve(std::size_t(64 * 1024));
    {
        TextSink sink(text);
        writeDocument(document, sink);
        sink.finish();
    }
    return QByteArray(text.data(), qsizetype(text.size()));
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
    d.beatMarkers = doc::list<qint64>(o, "mk", [](const Json& e) { return json::asTruncatedInteger(e, "mk"); });
    std::stable_sort(d.beatMarkers.begin(), d.beatMarkers.end());
    if (const Json* g = json::find(o, "grade")) d.grade = ColorGrade::fromJson(*g);
    d.multicamSync = MulticamSync::fromJson(json::find(o, "mc"));
    d.groups = doc::list<QStringList>(o, "grp", [](const Json& e) {
        json::expectArray(e, "grp");
        QStringList group;
        group.reserve(qsizetype(e.size()));
        for (const Json& id : e) group.append(json::asText(id, "grp"));
        return group;
    });
    d.compounds = doc::map<CompoundClip>(o, "cmp", [](const Json& v) { return CompoundClip::fromJson(v); });
    if (const Json* main = json::find(o, "main"); main && main->is_object()) {
        Json copy = *main;
        copy["id"] = kMainTrackId.toStdString();
        copy["kind"] = "video";
        d.mainTrack = TimelineTrack::fromJson(copy);
    }
    for (auto& [id, ms] : doc::map<qint64>(o, "gaps", [](const Json& v) { return json::asTruncatedInteger(v, "gaps"); })) {
        if (ms >= 1) d.gaps.emplace_back(std::move(id), ms);
    }
    return withTracksEnsured(std::move(d));
}

ReelDocument ReelDocument::decodeUtf8(const QByteArray& utf8) {
    if (utf8.isEmpty()) {
        return defaultDocument();
    }
    return fromJson(json::parse(utf8));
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
        auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const auto& e) { return e.first == t.id; });
        if (it != kinds_.end()) {
            it->second = t.kind;
        } else {
            kinds_.emplace_back(t.id, t.kind);
        }
    }
}

const TrackKind* TrackResolver::kindOf(const QString& id) const {
    for (const auto& [trackId, kind] : kinds_) {
        if (trackId == id) return &kind;
    }
    return nullptr;
}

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
    tracks_.push_back(track);
    kinds_.emplace_back(defaultId, defaultKind);
    return defaultId;
}

ReelDocument ReelDocument::ensureTracks() const { return withTracksEnsured(ReelDocument(*this)); }

// ensureTracks on the document itself: a freshly read document is not copied clip by clip.
static ReelDocument withTracksEnsured(ReelDocument&& out) {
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

ReelDocument ReelDocument::withoutDisabledClips() const {
    ReelDocument out = *this;
    out.texts = enabledOnly(texts);
    out.images = enabledOnly(images);
    out.videos = enabledOnly(videos);
    out.audio = enabledOnly(audio);
    return out;
}

SourceAdjustments ReelDocument::adjustmentsFor(const QString& segmentId) const {
    if (const SourceAdjustments* found = findAdjustments(sourceAdjustments, segmentId)) return *found;
    return {};
}

ReelDocument ReelDocument::withSourceAdjustments(const QString& segmentId,
                                                 const SourceAdjustments& adjustments) const {
    AdjustmentsMap map = sourceAdjustments;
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
std::vector<T> replaced(const std::vector<T>& list, const T& item) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const T& element : list) out.push_back(element.id == item.id ? item : element);
    return out;
}
}  // namespace

ReelDocument replaceDocumentItem(const ReelDocument& document, const DocumentItem& item) {
    ReelDocument::Changes changes;
    std::visit(
        [&](const auto& clip) {
            using T = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<T, EffectClip>) changes.effects = replaced(document.effects, clip);
            else if constexpr (std::is_same_v<T, VideoClip>) changes.videos = replaced(document.videos, clip);
            else if constexpr (std::is_same_v<T, AudioClip>) changes.audio = replaced(document.audio, clip);
            else if constexpr (std::is_same_v<T, ImageClip>) changes.images = replaced(document.images, clip);
            else changes.texts = replaced(document.texts, clip);
        },
        item);
    return document.copyWith(changes);
}

}  // namespace cutloom
