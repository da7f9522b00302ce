#pragma once
// The transcript model: the timed text of one media asset as segments of timed words, and its JSON
// form (stored in the transcripts table). Plain immutable values; every change makes a new value.
// Pure functions, any thread.

#include "app/model/enums.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace cutloom {

// A timed word. Equality and hash leave the confidence out.
struct Word {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    std::optional<double> confidence;  // 0..1; none for words from subtitles or spread over a span

    bool operator==(const Word& other) const {
        return startMs == other.startMs && endMs == other.endMs && text == other.text;
    }
    // "Word(120-480 \"halo\")"
    QString toString() const;

    // {"s":start,"e":end,"t":text} and "c" only with a confidence. A non-finite confidence, which
    // no producer makes, is written as none.
    nlohmann::ordered_json toJson() const;
    // Throws FormatError for a missing key or a value of the wrong type.
    static Word fromJson(const nlohmann::ordered_json& object);
};

size_t qHash(const Word& word, size_t seed = 0);

struct TranscriptSegment {
    qint64 startMs = 0;
    qint64 endMs = 0;
    std::vector<Word> words;

    bool operator==(const TranscriptSegment&) const = default;

    // The words' texts joined with single spaces; empty without words.
    QString text() const;

    // The same span with the text: words keep their times and confidences when the number of
    // words is unchanged, else the words are spread anew over the span (without confidences).
    TranscriptSegment withText(const QString& text) const;
    static TranscriptSegment fromText(qint64 startMs, qint64 endMs, const QString& text);

    // {"s":start,"e":end,"w":[words]}
    nlohmann::ordered_json toJson() const;
    static TranscriptSegment fromJson(const nlohmann::ordered_json& object);
};

struct Transcript {
    TranscriptSource source = TranscriptSource::whisper;
    std::optional<QString> language;
    std::vector<TranscriptSegment> segments;

    bool operator==(const Transcript&) const = default;

    Transcript withSegments(std::vector<TranscriptSegment> newSegments) const;
    // The segment at `index` (a valid position) replaced by its withText(text).
    Transcript withSegmentText(std::size_t index, const QString& text) const;

    // The timed lines of the segments that end after `fromMs` and, with `untilMs`, start before it:
    // "[12.34-15.00] the words\n" per segment (seconds with two decimals), whole segments only.
    QString toPromptLines(qint64 fromMs = 0, std::optional<qint64> untilMs = std::nullopt) const;

    // Compact JSON text: {"v":1,"source":…,"lang":… (only when set),"segments":[…]}.
    QString toJson() const;
    QByteArray toJsonUtf8() const;
    // Throws FormatError (not JSON, missing key, wrong type) or ArgumentError (unknown source name);
    // never returns a partial transcript.
    static Transcript fromJson(const QString& text);
    static Transcript fromJson(const QByteArray& utf8);
};

// The text trimmed and cut at every run of white space, empty pieces dropped.
QStringList splitWords(const QString& text);

// The words of `text`, each given a share of the span proportional to its length (UTF-16 code
// units); words touch, the first starts at startMs and the last ends at endMs. No confidences.
std::vector<Word> spreadWordsOverSpan(const QString& text, qint64 startMs, qint64 endMs);

}  // namespace cutloom
