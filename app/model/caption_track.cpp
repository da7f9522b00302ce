/*
 * Copies caption settings with selected changes and converts them to and from JSON. A CaptionTrack
 * holds a CaptionStyle and, when present, a CaptionTranslation with a style of its own, and the
 * JSON nests the same way. Each writer and its fromJson share their key names and must change
 * together, because a renamed key would no longer be found in documents already saved. What a
 * writer leaves out has to come back from the reader's fallback.
 */
#include "app/model/caption_track.h"

#include "app/model/doc_json.h"
#include "app/model/doc_writers.h"

namespace cutloom {

using json::Json;

namespace {
QStringList textList(const Json& owner, const char* key) {
    // The key is passed on to asText for each entry as well as to the list reader.
    const auto list = doc::list<QString>(owner, key, [key](const Json& e) { return json::asText(e, key); });
    return QStringList(list.begin(), list.end());
}
void writeTextList(json::Writer& out, std::string_view key, const QStringList& list) {
    out.key(key);
    out.beginArray();
    for (const QString& s : list) out.text(s);
    out.endArray();
}
}  // namespace

// --- CaptionStyle -------------------------------------------------------------------------------

CaptionStyle CaptionStyle::translationDefault() {
    // Starts from the ordinary style and replaces three measures; font, colours and the other
    // fields keep their defaults.
    CaptionStyle s;
    s.size = 46;
    s.outlineWidth = 4;
    s.shadowDistance = 1;
    return s;
}

// Works on a copy, so the original stays as it was. A change counts when it is present, not when
// it is true: bold set to false still switches bold off.
CaptionStyle CaptionStyle::copyWith(const Changes& c) const {
    CaptionStyle s = *this;
    if (c.fontFamily) s.fontFamily = *c.fontFamily;
    if (c.size) s.size = *c.size;
    if (c.bold) s.bold = *c.bold;
    if (c.italic) s.italic = *c.italic;
    if (c.color) s.color = *c.color;
    if (c.highlightColor) s.highlightColor = *c.highlightColor;
    if (c.outlineColor) s.outlineColor = *c.outlineColor;
    if (c.outlineWidth) s.outlineWidth = *c.outlineWidth;
    if (c.shadowDistance) s.shadowDistance = *c.shadowDistance;
    if (c.boxColor) s.boxColor = *c.boxColor;
    if (c.upperCase) s.upperCase = *c.upperCase;
    return s;
}

CaptionTranslation CaptionTranslation::copyWith(const Changes& c) const {
    CaptionTranslation t = *this;
    if (c.language) t.language = *c.language;
    if (c.mode) t.mode = *c.mode;
    // Replaces the whole map of segments; nothing is merged with the entries already there.
    if (c.segments) t.segments = *c.segments;
    if (c.glossary) t.glossary = *c.glossary;
    if (c.style) t.style = *c.style;
    if (c.y) t.y = *c.y;
    if (c.highlight) t.highlight = *c.highlight;
    return t;
}

CaptionTrack CaptionTrack::copyWith(const Changes& c) const {
    CaptionTrack t = *this;
    if (c.enabled) t.enabled = *c.enabled;
    if (c.style) t.style = *c.style;
    if (c.highlight) t.highlight = *c.highlight;
    if (c.wordsPerLine) t.wordsPerLine = *c.wordsPerLine;
    if (c.y) t.y = *c.y;
    if (c.keywords) t.keywords = *c.keywords;
    if (c.lineAnimation) t.lineAnimation = *c.lineAnimation;
    // The change is a callable rather than a plain value, so that two cases stay apart: no
    // callable keeps the present translation, while a callable that returns none removes it.
    if (c.translation) t.translation = c.translation();
    return t;
}

Json CaptionStyle::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const CaptionStyle& v) {
    out.beginObject();
    out.field("font", v.fontFamily);
    out.realField("size", v.size);
    out.field("bold", v.bold);
    out.field("italic", v.italic);
    out.field("color", v.color);
    out.field("hl", v.highlightColor);
    out.field("outline", v.outlineColor);
    out.realField("outlineW", v.outlineWidth);
    out.field("shadow", v.shadowColor);
    out.realField("shadowD", v.shadowDistance);
    // Having no box is stored as a missing key, which optionalColor reads back as none.
    if (v.boxColor) out.field("box", *v.boxColor);
    out.field("upper", v.upperCase);
    out.endObject();
}

CaptionStyle CaptionStyle::fromJson(const Json& o) {
    json::expectObject(o, "style");
    // The name given here is the key under which the tracks and translations store a style.
    CaptionStyle s;
    // The fresh style's own value serves as the fallback, here and for the other keys except box,
    // so the defaults are kept in one place. The font name is also reduced to a single line.
    s.fontFamily = doc::singleLine(doc::text(o, "font", s.fontFamily));
    s.size = doc::real(o, "size", s.size);
    s.bold = doc::boolean(o, "bold", s.bold);
    s.italic = doc::boolean(o, "italic", s.italic);
    s.color = doc::color(o, "color", s.color);
    s.highlightColor = doc::color(o, "hl", s.highlightColor);
    s.outlineColor = doc::color(o, "outline", s.outlineColor);
    s.outlineWidth = doc::real(o, "outlineW", s.outlineWidth);
    s.shadowColor = doc::color(o, "shadow", s.shadowColor);
    s.shadowDistance = doc::real(o, "shadowD", s.shadowDistance);
    s.boxColor = doc::optionalColor(o, "box");
    s.upperCase = doc::boolean(o, "upper", s.upperCase);
    return s;
}

// --- CaptionTranslation -------------------------------------------------------------------------

Json CaptionTranslation::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const CaptionTranslation& v) {
    out.beginObject();
    out.field("lang", v.language);
    out.enumField("mode", v.mode);
    out.key("seg");
    // Each map entry becomes a key whose value is an array of segments, the shape fromJson expects
    // below.
    json::writeEntries(out, v.segments, [](json::Writer& w, const std::vector<TranscriptSegment>& list) {
        json::writeItems(w, list);
    });
    if (!v.glossary.isEmpty()) writeTextList(out, "gl", v.glossary);
    out.member("style", v.style);
    out.realField("y", v.y);
    out.enumField("hl", v.highlight);
    out.endObject();
}

CaptionTranslation CaptionTranslation::fromJson(const Json& o) {
    json::expectObject(o, "tr");
    CaptionTranslation t;
    t.language = doc::text(o, "lang");
    // A missing mode is read as bilingual.
    t.mode = doc::lenientEnum(o, "mode", CaptionTranslationMode::bilingual);
    t.segments = doc::map<std::vector<TranscriptSegment>>(o, "seg", [](const Json& value) {
        // Checked before the loop, which relies on the value being an array for its size and its
        // entries.
        json::expectArray(value, "seg");
        std::vector<TranscriptSegment> list;
        list.reserve(value.size());
        for (const Json& e : value) list.push_back(TranscriptSegment::fromJson(e));
        return list;
    });
    t.glossary = textList(o, "gl");
    // Without a stored style the translation keeps the one it was constructed with.
    if (const Json* style = json::find(o, "style")) t.style = CaptionStyle::fromJson(*style);
    // The fallback differs from the track's 0.72, so with both positions missing the two texts do
    // not get the same y. kPositionRange is applied to both.
    t.y = doc::real(o, "y", 0.84, doc::kPositionRange);
    t.highlight = doc::lenientEnum(o, "hl", CaptionHighlight::none);
    return t;
}

// --- CaptionTrack -------------------------------------------------------------------------------

Json CaptionTrack::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const CaptionTrack& v) {
    out.beginObject();
    out.field("on", v.enabled);
    out.member("style", v.style);
    out.enumField("hl", v.highlight);
    out.field("words", v.wordsPerLine);
    out.realField("y", v.y);
    if (!v.keywords.isEmpty()) writeTextList(out, "kw", v.keywords);
    // Written only when it differs from none, which is also the fallback in fromJson, so leaving
    // it out loses nothing.
    if (v.lineAnimation != TextAnimation::none) out.enumField("la", v.lineAnimation);
    // The presence of this key is what tells fromJson that the track has a translation.
    if (v.translation) out.member("tr", *v.translation);
    out.endObject();
}

CaptionTrack CaptionTrack::fromJson(const Json& o) {
    json::expectObject(o, "captions");
    CaptionTrack c;
    c.lineAnimation = doc::lenientEnum(o, "la", TextAnimation::none);
    if (const Json* tr = json::find(o, "tr")) c.translation = CaptionTranslation::fromJson(*tr);
    // Captions are off unless the document switches them on.
    c.enabled = doc::boolean(o, "on", false);
    if (const Json* style = json::find(o, "style")) c.style = CaptionStyle::fromJson(*style);
    // The fallback is karaoke here but none for a translation, so the same missing key means
    // different things in the two objects.
    c.highlight = doc::lenientEnum(o, "hl", CaptionHighlight::karaoke);
    c.wordsPerLine = doc::integer(o, "words", 4);
    c.y = doc::real(o, "y", 0.72, doc::kPositionRange);
    c.keywords = textList(o, "kw");
    return c;
}

}  // namespace cutloom
