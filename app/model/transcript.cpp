/*
 * Edits timed text by building new values and carries it to and from JSON. Reading parses the
 * whole text into a tree, then descends from transcript to segments to words, and an exception at
 * any level leaves the caller with no result. Replacing a segment's text runs from withSegmentText
 * through withText, which keeps the old word times if the word count matches and otherwise spreads
 * new words over the segment's span. Both branches cut text with splitWords, so they agree on what
 * counts as a word.
 */
#include "app/model/transcript.h"

#include "app/model/json_io.h"
#include "app/model/doc_writers.h"

#include <QHashFunctions>

#include <cmath>

namespace cutloom {

using json::Json;

// --- Word ---------------------------------------------------------------------------------------

QString Word::toString() const {
    // The text goes in last, so a "%1" spoken or typed in it is not taken for a placeholder by a
    // later arg().
    return QStringLiteral("Word(%1-%2 \"%3\")").arg(startMs).arg(endMs).arg(text);
}

Json Word::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const Word& v) {
    out.beginObject();
    out.field("s", v.startMs);
    out.field("e", v.endMs);
    out.field("t", v.text);
    // JSON has no number for NaN or infinity, so the key is left out and the word reads back
    // without a confidence.
    if (v.confidence && std::isfinite(*v.confidence)) {
        out.realField("c", *v.confidence);
    }
    out.endObject();
}

Word Word::fromJson(const Json& object) {
    json::expectObject(object, "word");
    Word word;
    word.startMs = json::asTruncatedInteger(json::require(object, "s"), "s");
    word.endMs = json::asTruncatedInteger(json::require(object, "e"), "e");
    word.text = json::asText(json::require(object, "t"), "t");
    if (const Json* c = json::find(object, "c")) {
        word.confidence = json::asReal(*c, "c");
    }
    return word;
}

// Equality ignores the confidence, so hashing it would let two equal words land in different
// buckets.
size_t qHash(const Word& word, size_t seed) {
    return qHashMulti(seed, word.startMs, word.endMs, word.text);
}

// --- TranscriptSegment --------------------------------------------------------------------------

QString TranscriptSegment::text() const {
    QStringList texts;
    texts.reserve(qsizetype(words.size()));
    for (const Word& word : words) {
        texts.append(word.text);
    }
    return texts.join(QLatin1Char(' '));
}

TranscriptSegment TranscriptSegment::withText(const QString& newText) const {
    const QStringList pieces = splitWords(newText);
    // Pieces are matched to words by position alone. Changing "helo world" to "hello world" keeps
    // both timings, while "oh hello world" has three pieces for two words and falls through to a
    // fresh spread.
    if (std::size_t(pieces.size()) == words.size()) {
        TranscriptSegment segment = *this;
        for (std::size_t i = 0; i < segment.words.size(); ++i) {
            segment.words[i].text = pieces[qsizetype(i)];
        }
        return segment;
    }
    // Blank text for a segment that had words ends here too and gives the same span with an empty
    // word list.
    return fromText(startMs, endMs, newText);
}

TranscriptSegment TranscriptSegment::fromText(qint64 startMs, qint64 endMs, const QString& text) {
    return TranscriptSegment{startMs, endMs, spreadWordsOverSpan(text, startMs, endMs)};
}

Json TranscriptSegment::toJson() const { return json::treeOf(*this); }

void writeJson(json::Writer& out, const TranscriptSegment& v) {
    out.beginObject();
    out.field("s", v.startMs);
    out.field("e", v.endMs);
    out.items("w", v.words);
    out.endObject();
}

TranscriptSegment TranscriptSegment::fromJson(const Json& object) {
    json::expectObject(object, "segment");
    TranscriptSegment segment;
    segment.startMs = json::asTruncatedInteger(json::require(object, "s"), "s");
    segment.endMs = json::asTruncatedInteger(json::require(object, "e"), "e");
    const Json& list = json::expectArray(json::require(object, "w"), "w");
    segment.words.reserve(list.size());
    for (const Json& element : list) {
        segment.words.push_back(Word::fromJson(element));
    }
    return segment;
}

// --- Transcript ---------------------------------------------------------------------------------

Transcript Transcript::withSegments(std::vector<TranscriptSegment> newSegments) const {
    return Transcript{source, language, std::move(newSegments)};
}

QString Transcript::toPromptLines(qint64 fromMs, std::optional<qint64> untilMs) const {
    QString lines;
    for (const TranscriptSegment& segment : segments) {
        // The window is half open: from 1000 until 2000, a segment 500-1000 and one starting at
        // 2000 are both left out, while 500-1500 overlaps and is printed whole, with its own start
        // and end times.
        if (segment.endMs <= fromMs || (untilMs && segment.startMs >= *untilMs)) {
            continue;
        }
        lines += QLatin1Char('[') + QString::number(double(segment.startMs) / 1000.0, 'f', 2) + QLatin1Char('-') +
                 QString::number(double(segment.endMs) / 1000.0, 'f', 2) + QStringLiteral("] ") + segment.text() +
                 QLatin1Char('\n');
    }
    return lines;
}

Transcript Transcript::withSegmentText(std::size_t index, const QString& text) const {
    // The assertion disappears in release builds, so the caller must make sure the index is in
    // range before the copy is indexed.
    Q_ASSERT(index < segments.size());
    std::vector<TranscriptSegment> copy = segments;
    copy[index] = copy[index].withText(text);
    return withSegments(std::move(copy));
}

QByteArray Transcript::toJsonUtf8() const {
    json::Writer out(qsizetype(64 + 48 * segments.size()));
    out.beginObject();
    out.field("v", 1);
    out.enumField("source", source);
    if (language) {
        out.field("lang", *language);
    }
    out.items("segments", segments);
    out.endObject();
    return out.take();
}

QString Transcript::toJson() const {
    return QString::fromUtf8(toJsonUtf8());
}

Transcript Transcript::fromJson(const QByteArray& utf8) {
    const Json root = json::parse(utf8);
    json::expectObject(root, "transcript");
    Transcript transcript;
    transcript.source = json::asEnumStrict<TranscriptSource>(json::require(root, "source"), "source");
    // The language is optional: without the key it stays unset, matching the writer, which omits
    // "lang" when there is none.
    if (const Json* lang = json::find(root, "lang")) {
        transcript.language = json::asText(*lang, "lang");
    }
    const Json& list = json::expectArray(json::require(root, "segments"), "segments");
    transcript.segments.reserve(list.size());
    for (const Json& element : list) {
        transcript.segments.push_back(TranscriptSegment::fromJson(element));
    }
    return transcript;
}

Transcript Transcript::fromJson(const QString& text) {
    return fromJson(text.toUtf8());
}

// --- Words from text ----------------------------------------------------------------------------

QStringList splitWords(const QString& text) {
    // simplified() trims and folds every run of Unicode white space into one blank.
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Boundaries come from the running character count, not from adding up rounded shares, so rounding
// errors do not pile up. For "ab cde" over 1000-2000 the total is 5: "ab" gets 1000-1400 and "cde"
// 1400-2000. Blanks between words take no time.
std::vector<Word> spreadWordsOverSpan(const QString& text, qint64 startMs, qint64 endMs) {
    const QStringList tokens = splitWords(text);
    std::vector<Word> words;
    if (tokens.isEmpty()) {
        return words;
    }
    qint64 total = 0;
    for (const QString& token : tokens) {
        total += token.size();
    }
    qint64 span = 0;
    // Signed overflow is undefined, so extreme times are caught by the builtin: a span too long
    // for 64 bits is capped at the largest value, and one overflowing downwards becomes 0.
    if (__builtin_sub_overflow(endMs, startMs, &span)) {
        span = endMs > startMs ? std::numeric_limits<qint64>::max() : 0;
    }
    // An end before the start counts as an empty span, which puts all the words at startMs with no
    // duration.
    span = std::max<qint64>(0, span);
    // round() is half away from zero, as the spreading rule asks.
    const auto at = [&](qint64 c) {
        return startMs + qint64(std::round(double(span) * double(c) / double(total)));
    };
    words.reserve(std::size_t(tokens.size()));
    qint64 c = 0;
    for (const QString& token : tokens) {
        Word word;
        // The same count closes one word and opens the next, so neighbours share an exact boundary
        // with no gap or overlap.
        word.startMs = at(c);
        c += token.size();
        word.endMs = at(c);
        word.text = token;
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace cutloom
