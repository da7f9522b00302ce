/*
 * Captures a reel's look as a reusable template, stores it as JSON and applies it to another reel.
 * Capture gives clips and tracks ids with the template prefix and records whether each clip
 * follows the start, the end or the whole reel. Application uses that prefix to remove what an
 * earlier template added, then fills placeholders and places the new clips by their anchors. Its
 * order matters: the segment adjustments are changed first, because the reel length that places
 * the clips is measured on the changed document.
 */
#include "app/editor/panels/templates/edit_template.h"

#include "app/core/checked_number.h"
#include "app/core/new_uuid.h"
#include "app/model/doc_json.h"
#include "app/model/json_io.h"
#include "app/model/main_track.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace cutloom {

using json::Json;

namespace {

const QString kPrefix = QString::fromLatin1(kTemplateIdPrefix);

const QRegularExpression& placeholderRegex() {
    // Compiled once, on first use, and then shared by all calls.
    static const QRegularExpression re(templatePlaceholderPattern());
    return re;
}

// The name when the whole text is exactly one placeholder.
std::optional<QString> wholePlaceholder(const QString& text) {
    // Anchoring makes the match cover the whole text: "{logo}" gives "logo", while "img/{logo}"
    // gives nothing.
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(templatePlaceholderPattern()));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

bool hasPlaceholder(const QString& text) { return placeholderRegex().match(text).hasMatch(); }

// Copies the text between matches and puts the value in place of each match. "Hai {nama}!" with
// nama set to "Ana" matches from 4 to 10, giving "Hai Ana!". A name without a value becomes empty,
// and inserted values are not scanned again, so braces inside them stay as they are.
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values) {
    QString out;
    qsizetype from = 0;
    auto it = placeholderRegex().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += values.value(m.captured(1));
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out;
}

QString prefixed(const QString& id) { return isTemplateId(id) ? id : kPrefix + id; }

// The ids a capture gives: ids that already carry the prefix stay (the first of equal ones), the
// others get the prefix; an id that is taken by then becomes the prefix and a new id.
std::vector<QString> captureIds(const std::vector<QString>& ids, const EditTemplate::IdFunction& newId) {
    std::vector<QString> out(ids.size());
    QSet<QString> taken;
    // Ids that already carry the prefix are reserved in a first pass, so that an earlier plain id
    // cannot take the prefixed form that a later one already has.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (isTemplateId(ids[i]) && !taken.contains(ids[i])) {
            out[i] = ids[i];
            taken.insert(ids[i]);
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        // A null string marks an entry the first pass left open: a plain id, or a repeat of a
        // prefixed one.
        if (!out[i].isNull()) continue;
        QString candidate = prefixed(ids[i]);
        while (taken.contains(candidate)) candidate = kPrefix + (newId ? newId() : newUuid());
        taken.insert(candidate);
        out[i] = candidate;
    }
    return out;
}

// Narrowing happens only after both bounds have been checked, so the result always fits in 64
// bits.
qint64 clampTo(__int128 value, qint64 low, qint64 high) {
    if (value < low) return low;
    if (value > high) return high;
    return qint64(value);
}

// Copies just the fields a pattern controls; everything else a segment has comes from base
// unchanged. Capture and application both go through here, so a field added to the pattern is
// added in one place.
SourceAdjustments withPatternFields(const SourceAdjustments& base, const SourceAdjustments& pattern) {
    SourceAdjustments out = base;
    out.effects = pattern.effects;
    out.filter = pattern.filter;
    out.zoomStart = pattern.zoomStart;
    out.zoomEnd = pattern.zoomEnd;
    out.transition = pattern.transition;
    out.transitionMs = pattern.transitionMs;
    return out;
}

}  // namespace

QString templateAnchorName(TemplateAnchor anchor) { return enumName(anchor); }

std::optional<TemplateAnchor> templateAnchorFromName(const QString& name) { return enumFromName<TemplateAnchor>(name); }

bool isTemplateId(const QString& id) { return id.startsWith(kPrefix); }

// Group 1 is the name without its braces, which the callers read with captured(1). A name with a
// space or a hyphen is not a placeholder.
const QString& templatePlaceholderPattern() {
    // \w would also take non-ASCII letters with Unicode properties on: spell the ASCII class out.
    static const QString pattern = QStringLiteral("\\{([A-Za-z0-9_]+)\\}");
    return pattern;
}

TemplateAnchor EditTemplate::anchorOf(const QString& clipId) const {
    for (const auto& [id, anchor] : anchors) {
        if (id == clipId) return anchor;
    }
    // Clips without an entry, such as those of the legacy form, keep their times from the start.
    return TemplateAnchor::start;
}

// --- JSON ----------------------------------------------------------------------------------------

QString EditTemplate::toJson() const {
    Json o = Json::object();
    // This key tells the template form from the legacy one, in which fromRow reads the whole
    // object as a reel document. The id and name are not written; fromRow receives them
    // separately.
    o["tpl"] = 1;
    if (!description.isEmpty()) o["desc"] = json::text(description);
    o["look"] = look.toJson();
    if (!clipPattern.empty()) {
        Json pattern = Json::array();
        for (const SourceAdjustments& entry : clipPattern) pattern.push_back(entry.toJson());
        o["pattern"] = std::move(pattern);
    }
    if (!anchors.empty()) {
        Json map = Json::object();
        for (const auto& [id, anchor] : anchors) map[id.toStdString()] = json::text(templateAnchorName(anchor));
        o["anchors"] = std::move(map);
    }
    o["ref"] = referenceMs;
    return QString::fromStdString(json::dump(o));
}

EditTemplate EditTemplate::fromRow(const QString& id, const QString& name, const QString& data) {
    const Json root = json::parse(data);
    json::expectObject(root, "template");
    EditTemplate t;
    t.id = id;
    t.name = name;
    if (!json::find(root, "tpl")) {
        // The legacy form: the object is itself a reel document.
        t.look = ReelDocument::decode(data);
        return t;
    }
    t.description = doc::text(root, "desc");
    // Re-read as text so that the look passes through the document's own reading (defaults, tracks).
    t.look = ReelDocument::decode(QString::fromStdString(json::dump(json::require(root, "look"))));
    t.clipPattern = doc::list<SourceAdjustments>(root, "pattern", [](const Json& e) { return SourceAdjustments::fromJson(e); });
    if (const Json* map = json::find(root, "anchors")) {
        json::expectObject(*map, "anchors");
        for (auto it = map->begin(); it != map->end(); ++it) {
            const QString value = json::asText(it.value(), "anchors");
            // An anchor name that is not known falls back to start instead of rejecting the row.
            t.anchors.emplace_back(QString::fromStdString(it.key()),
                                   templateAnchorFromName(value).value_or(TemplateAnchor::start));
        }
    }
    // The number comes from stored data, so it is bounded before it is used; without the key the
    // member's default stays.
    if (const Json* ref = json::find(root, "ref")) t.referenceMs = boundedReelTime(json::asTruncatedInteger(*ref, "ref"));
    return t;
}

// --- capture ---------------------------------------------------------------------------------------

qint64 templateReelLengthMs(const ReelDraft& draft, const ReelDocument& document) {
    // The length depends on the document as well as the draft, so it has to be measured again
    // after the document's adjustments change.
    return MainTrack::build(draft, document).durationMs();
}

EditTemplate EditTemplate::fromReel(const QString& id, const QString& name, const ReelDocument& document,
                                    const ReelDraft& draft, const IdFunction& newId) {
    const qint64 reelMs = templateReelLengthMs(draft, document);
    std::vector<TextClip> texts;
    for (const TextClip& text : document.texts) {
        // Ordinary texts belong to the reel's own content and are left out: only those from an
        // earlier template or with a placeholder are captured. Images are all taken.
        if (isTemplateId(text.id) || hasPlaceholder(text.text)) texts.push_back(text);
    }
    std::vector<ImageClip> images = document.images;

    // Clip ids (texts and images share one id space) and track ids, made unique among themselves.
    std::vector<QString> clipIds;
    for (const TextClip& c : texts) clipIds.push_back(c.id);
    for (const ImageClip& c : images) clipIds.push_back(c.id);
    // Texts and images go through one call so that no id repeats between them. The result keeps
    // the order texts, then images, which the copying loops below rely on when they step through
    // it with next.
    clipIds = captureIds(clipIds, newId);
    std::vector<QString> trackIds;  // the tracks the kept clips use, document tracks first
    for (const TimelineTrack& track : document.tracks) {
        const auto used = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.trackId == track.id; });
        };
        if ((used(texts) || used(images)) && std::find(trackIds.begin(), trackIds.end(), track.id) == trackIds.end())
            trackIds.push_back(track.id);
    }
    const auto collect = [&](const QString& trackId) {
        // A clip without a track keeps none: application puts it on the default track of its kind.
        if (trackId.isEmpty()) return;
        if (std::find(trackIds.begin(), trackIds.end(), trackId) == trackIds.end()) trackIds.push_back(trackId);
    };
    for (const TextClip& c : texts) collect(c.trackId);
    for (const ImageClip& c : images) collect(c.trackId);
    const std::vector<QString> newTrackIds = captureIds(trackIds, newId);
    const auto trackIdOf = [&](const QString& old) {
        // Each non-empty track id of a kept clip was collected above, so the search finds it and
        // the index is valid.
        if (old.isEmpty()) return old;
        const auto at = std::find(trackIds.begin(), trackIds.end(), old);
        return newTrackIds[size_t(at - trackIds.begin())];
    };

    EditTemplate t;
    t.id = id;
    t.name = name;
    t.referenceMs = reelMs;
    // Allows 50 ms of slack at both ends. For a 10000 ms reel, 0-3000 is start, since it ends
    // before 9950; 7000-9980 is end; 20-9960 is whole. The end is tested first, so a clip that
    // touches neither edge counts as start.
    const auto anchorFor = [reelMs](qint64 s, qint64 e) {
        if (e < reelMs - 50) return TemplateAnchor::start;
        if (s > 50) return TemplateAnchor::end;
        return TemplateAnchor::whole;
    };
    size_t next = 0;
    for (TextClip c : texts) {
        // The anchor is stored under the new id, so the id must be replaced before the anchor is
        // added.
        c.id = clipIds[next++];
        c.trackId = trackIdOf(c.trackId);
        t.anchors.emplace_back(c.id, anchorFor(c.startMs, c.endMs));
        t.look.texts.push_back(std::move(c));
    }
    for (ImageClip c : images) {
        c.id = clipIds[next++];
        c.trackId = trackIdOf(c.trackId);
        t.anchors.emplace_back(c.id, anchorFor(c.startMs, c.endMs));
        t.look.images.push_back(std::move(c));
    }
    for (const TimelineTrack& track : document.tracks) {
        if (std::find(trackIds.begin(), trackIds.end(), track.id) == trackIds.end()) continue;
        // Only the id, kind and name are carried over; other track settings keep their defaults.
        TimelineTrack copy;
        copy.id = trackIdOf(track.id);
        copy.kind = track.kind;
        copy.name = track.name;
        t.look.tracks.push_back(std::move(copy));
    }
    // Keywords belong to the captured reel's speech, so they are emptied here; applyTo uses those
    // of the target document.
    t.look.captions = document.captions.copyWith({.keywords = QStringList()});
    t.look.mix = document.mix;
    t.look.lutPath = document.lutPath;
    t.look.backgroundColor = document.backgroundColor;
    t.look.grade = document.grade;
    for (const ReelSegment& segment : draft.orderedSegments()) {
        // One entry per segment in playing order, taken over default adjustments so that nothing
        // but the pattern fields is stored.
        t.clipPattern.push_back(withPatternFields(SourceAdjustments(), document.adjustmentsFor(segment.id)));
    }
    return t;
}

// --- application -------------------------------------------------------------------------------------

std::optional<std::pair<qint64, qint64>> placeAnchoredClip(TemplateAnchor anchor, qint64 startMs, qint64 endMs,
                                                            qint64 reelMs, qint64 referenceMs) {
    // Stored times come from files: the shifted values are worked out wide, then clamped.
    __int128 s = startMs, e = endMs;
    if (anchor == TemplateAnchor::whole) {
        s = 0;
        e = reelMs;
    } else if (anchor == TemplateAnchor::end) {
        // Keeps the distance to the end of the reel. With a reference of 60000 and a reel of
        // 20000, the shift is -40000 and a clip at 55000-60000 lands on 15000-20000. Widening
        // before the subtraction keeps extreme stored times from overflowing.
        const __int128 shift = __int128(reelMs) - referenceMs;
        s += shift;
        e += shift;
    }
    const qint64 high = std::max<qint64>(0, reelMs);
    const qint64 start = clampTo(s, 0, high);
    const qint64 end = clampTo(e, 0, high);
    // A clip needs at least 100 ms after clamping. On a 2000 ms reel, a start clip at 1950-5000 is
    // cut to 1950-2000 and dropped, as is one that lies wholly beyond the end.
    if (end - start <= 99) return std::nullopt;
    return std::make_pair(start, end);
}

// Returns a new document and leaves the given one as it is. The values are looked up by
// placeholder name, and slots left empty make their clips disappear.
ReelDocument EditTemplate::applyTo(const ReelDocument& document, const ReelDraft& draft,
                                   const QHash<QString, QString>& values) const {
    AdjustmentsMap adjustments = document.sourceAdjustments;
    if (!clipPattern.empty()) {
        const auto segments = draft.orderedSegments();
        for (size_t i = 0; i < segments.size(); ++i) {
            const QString& id = segments[i].id;
            // The pattern repeats over the segments: five segments with two entries take 0, 1, 0,
            // 1, 0. The check for an empty pattern above also keeps the modulo from dividing by
            // zero.
            const SourceAdjustments entry = withPatternFields(document.adjustmentsFor(id), clipPattern[i % clipPattern.size()]);
            const auto at = std::find_if(adjustments.begin(), adjustments.end(), [&](const auto& p) { return p.first == id; });
            if (at != adjustments.end()) {
                at->second = entry;
            } else {
                adjustments.emplace_back(id, entry);
            }
        }
    }
    // Clips with the template prefix come from an earlier application and are left out, so
    // applying again replaces them instead of stacking a second set.
    std::vector<TextClip> keptTexts;
    for (const TextClip& c : document.texts) {
        if (!isTemplateId(c.id)) keptTexts.push_back(c);
    }
    std::vector<ImageClip> keptImages;
    for (const ImageClip& c : document.images) {
        if (!isTemplateId(c.id)) keptImages.push_back(c);
    }
    const std::optional<QString> lut = look.lutPath;
    const ReelDocument intermediate = document.copyWith({
        .grade = look.grade,
        .captions = look.captions.copyWith({.keywords = document.captions.keywords}),
        .texts = keptTexts,
        .images = keptImages,
        .sourceAdjustments = adjustments,
        .mix = look.mix.copyWith({.sourceVolume = document.mix.sourceVolume, .muteSources = document.mix.muteSources}),
        .lutPath = [lut] { return lut; },
        .backgroundColor = look.backgroundColor,
    });
    // Measured on the intermediate document, which already has the new segment adjustments; the
    // old document could give another length and misplace clips anchored to the end.
    const qint64 reelMs = templateReelLengthMs(draft, intermediate);

    std::vector<TextClip> addedTexts;
    for (const TextClip& c : look.texts) {
        const QString text = fillPlaceholders(c.text, values).trimmed();
        const auto span = placeAnchoredClip(anchorOf(c.id), c.startMs, c.endMs, reelMs, referenceMs);
        // Drops a text that is blank after filling and trimming, such as "{ajakan}" without a
        // value, as well as one with no room in the reel.
        if (text.isEmpty() || !span) continue;
        TextClip copy = c;
        // Adds the prefix when the stored id lacks it, so the next application recognises the clip
        // as a template's. The anchor was looked up with the stored id, which is the key used in
        // anchors.
        copy.id = prefixed(c.id);
        copy.text = text;
        copy.startMs = span->first;
        copy.endMs = span->second;
        addedTexts.push_back(std::move(copy));
    }
    std::vector<ImageClip> addedImages;
    for (const ImageClip& c : look.images) {
        const std::optional<QString> slot = wholePlaceholder(c.path);
        // Only a path that is entirely one placeholder is replaced; any other path is used as
        // stored.
        const QString path = slot ? values.value(*slot) : c.path;
        const auto span = placeAnchoredClip(anchorOf(c.id), c.startMs, c.endMs, reelMs, referenceMs);
        if (path.isEmpty() || !span) continue;
        ImageClip copy = c;
        copy.id = prefixed(c.id);
        copy.path = path;
        copy.startMs = span->first;
        copy.endMs = span->second;
        addedImages.push_back(std::move(copy));
    }

    const auto usedBy = [](const QString& trackId, const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.trackId == trackId; });
    };
    std::vector<TimelineTrack> tracks;
    for (const TimelineTrack& track : document.tracks) {
        // A template track stays while a kept clip still sits on it, for instance one the user
        // placed there; otherwise it goes together with its old clips.
        if (isTemplateId(track.id) && !usedBy(track.id, keptTexts) && !usedBy(track.id, keptImages)) continue;
        tracks.push_back(track);
    }
    for (const TimelineTrack& track : look.tracks) {
        if (!usedBy(track.id, addedTexts) && !usedBy(track.id, addedImages)) continue;
        // When the track is already in the document, that one is used, so the list does not get a
        // second track with the same id.
        if (std::any_of(tracks.begin(), tracks.end(), [&](const TimelineTrack& t) { return t.id == track.id; })) continue;
        tracks.push_back(track);
    }
    std::vector<TextClip> texts = keptTexts;
    texts.insert(texts.end(), addedTexts.begin(), addedTexts.end());
    std::vector<ImageClip> images = keptImages;
    images.insert(images.end(), addedImages.begin(), addedImages.end());
    // ensureTracks runs last, once the final clips and tracks are in place, so that it sees the
    // clips that were added without a track.
    return intermediate.copyWith({.texts = texts, .images = images, .tracks = tracks}).ensureTracks();
}

// Lists each name once, in order of first appearance, texts before images. The flag is true for a
// slot that takes an image; a name found in both a text and an image path is listed as text. Image
// paths count only when they are wholly a placeholder, matching what applyTo replaces.
std::vector<TemplatePlaceholder> EditTemplate::placeholders() const {
    std::vector<TemplatePlaceholder> out;
    QSet<QString> seen;
    for (const TextClip& c : look.texts) {
        auto it = placeholderRegex().globalMatch(c.text);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (seen.contains(name)) continue;
            seen.insert(name);
            out.push_back({name, false});
        }
    }
    for (const ImageClip& c : look.images) {
        const std::optional<QString> name = wholePlaceholder(c.path);
        if (!name || seen.contains(*name)) continue;
        seen.insert(*name);
        out.push_back({*name, true});
    }
    return out;
}

}  // namespace cutloom
