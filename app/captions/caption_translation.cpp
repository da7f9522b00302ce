/*
 * Carries caption text to a translation model and back without losing protected terms or word
 * timing. Segments that the reel uses are picked first; their text is shielded, batched and
 * written as a JSON request whose ids are list positions. The answer is read back by those ids,
 * the tokens are restored, and the words are fitted to the source segment's spoken time. Tokens
 * must come from the same shieldTerms call as the text they restore, and the glossary's terms must
 * be set before it. The glossary's term list is the only state kept between calls, apart from
 * compiled patterns.
 */
#include "app/captions/caption_translation.h"

#include "app/core/app_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/model/json_io.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

using Json = json::Json;

// Links run to the next white space, so punctuation attached to a link belongs to it. A hash sign
// inside a link is not a match of its own, because the search goes on after the link's end.
const QRegularExpression& socialPattern() {
    static const QRegularExpression pattern(QStringLiteral("(?:#[\\p{L}\\p{N}_]+|@[\\p{L}\\p{N}_.]+|https?://\\S+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Digits are spelled [0-9] because \d would also accept other scripts' digits under the Unicode
// option.
const QRegularExpression& placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("\u27E6\\s*([0-9]+)\\s*\u27E7"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Half-open range, used both for milliseconds and for UTF-16 positions in a string. Ranges that
// only touch, such as 0-5 and 5-9, do not overlap.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;  // past the last unit
    bool overlaps(const Span& other) const { return start < other.end && other.start < end; }
};

bool overlapsAny(const Span& span, const std::vector<Span>& spans) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.overlaps(span); });
}

// Covers Han, kana, CJK punctuation, full-width forms and Hangul syllables, scripts whose words
// can run on without spaces.
bool isEastAsian(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3000 && c <= 0x30FF) ||
           (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xAC00 && c <= 0xD7AF);
}

// These marks all lie inside the isEastAsian ranges too, so they count towards a piece's East
// Asian share.
bool isClosingMark(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || c == 0xFF1A || c == 0xFF1B || c == 0xFF1F;
}

QString fromCodePoints(const std::u32string& points) {
    return QString::fromUcs4(points.data(), qsizetype(points.size()));
}

}  // namespace

// For example, 0.85 gives 0.75 and 0.7 gives 0.8. The lower branch needs no upper clamp, since it
// yields at most 0.9.
double secondaryCaptionY(double captionY) {
    if (captionY > 0.8) return std::clamp(captionY - 0.1, 0.05, 0.95);
    return captionY + 0.1;
}

TranslatedSegments reelTranscriptSegments(const ReelDraft& draft, const TranscriptMap& transcripts) {
    TranslatedSegments out;
    for (const auto& [assetId, transcript] : transcripts) {
        std::vector<Span> ranges;
        for (const ReelSegment& segment : draft.segments) {
            if (segment.assetId == assetId) ranges.push_back({segment.startMs, segment.endMs});
        }
        std::vector<TranscriptSegment> kept;
        for (const TranscriptSegment& segment : transcript.segments) {
            if (segment.words.empty()) continue;
            const Span span{segment.startMs, segment.endMs};
            // A segment is kept whole, not trimmed to the range, and only once even if several
            // ranges overlap it.
            if (overlapsAny(span, ranges)) kept.push_back(segment);
        }
        if (!kept.empty()) out.emplace_back(assetId, std::move(kept));
    }
    return out;
}

QStringList splitGlossaryText(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\n;]"));
    QStringList terms;
    for (const QString& piece : text.split(separators)) {
        const QString term = piece.trimmed();
        // Trimming also removes the carriage return left by a CRLF line end, and doubled
        // separators leave no empty term.
        if (!term.isEmpty()) terms << term;
    }
    return terms;
}

void TranslationGlossary::setTerms(const QStringList& terms) {
    terms_.clear();
    for (const QString& term : terms) {
        const QString trimmed = term.trimmed();
        if (!trimmed.isEmpty()) terms_ << trimmed;
    }
    // Longer terms must claim their text first: with "Acme" ahead of "Acme Pro", the longer name
    // would be left half shielded. The stable sort keeps the given order among equal lengths.
    std::stable_sort(terms_.begin(), terms_.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

// Numbers follow the order of claiming, not of position. With the terms "Acme Pro" and "Acme", the
// text "Acme and Acme Pro #new" becomes "⟦1⟧ and ⟦0⟧ ⟦2⟧", with the tokens "Acme Pro", "Acme",
// "#new".
ShieldedText TranslationGlossary::shieldTerms(const QString& text) const {
    // Everything is found in the original text: the hashtags, mentions, links and placeholders it
    // already holds are closed to the terms, so a brand inside a link stays part of the link's token.
    std::vector<Span> closed;
    std::vector<Span> social;
    for (auto it = socialPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        social.push_back({m.capturedStart(), m.capturedEnd()});
    }
    closed = social;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        closed.push_back({m.capturedStart(), m.capturedEnd()});
    }

    struct Claim {
        Span span;
        int token = 0;
    };
    std::vector<Claim> claims;
    ShieldedText out;
    for (const QString& term : terms_) {
        // Lookarounds stand in for \b, which would fail after a term that ends in a symbol, such
        // as "C++" before a space. Escaping makes such symbols literal. An underscore counts as a
        // boundary here.
        const QRegularExpression pattern(
            QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(term) + QStringLiteral("(?![\\p{L}\\p{N}])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const Span span{m.capturedStart(), m.capturedEnd()};
            if (span.start == span.end || overlapsAny(span, closed)) continue;
            // Closing the span at once stops shorter or repeated terms from claiming it again. The
            // token is the matched text, so the caption's own capitals come back, not the
            // glossary's.
            closed.push_back(span);
            claims.push_back({span, int(out.tokens.size())});
            out.tokens << m.captured(0);
        }
    }
    // No overlap test is needed: these spans were closed before the terms were searched.
    for (const Span& span : social) {
        claims.push_back({span, int(out.tokens.size())});
        out.tokens << text.mid(span.start, span.end - span.start);
    }
    // The rebuild below copies the gaps between claims from left to right, so it needs them by
    // position. Claims are disjoint and not empty, so no two share a start.
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.span.start < b.span.start; });
    qsizetype at = 0;
    for (const Claim& claim : claims) {
        out.text += text.mid(at, claim.span.start - at);
        out.text += QChar(0x27E6) + QString::number(claim.token) + QChar(0x27E7);
        at = claim.span.end;
    }
    out.text += text.mid(at);
    return out;
}

// With the tokens "Acme" and "#x", "⟦1⟧ neu" becomes "#x neu Acme": a token the model dropped is
// still kept, at the end. A placeholder the model repeated is filled in each time. Inserted tokens
// are not searched for placeholders again.
QString restoreShieldedTokens(const QString& text, const QStringList& tokens) {
    std::vector<bool> used(std::size_t(tokens.size()), false);
    QString restored;
    qsizetype at = 0;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        restored += text.mid(at, m.capturedStart() - at);
        bool ok = false;
        const qulonglong n = m.captured(1).toULongLong(&ok);
        // A number too large for the conversion fails ok and is dropped like one beyond the list.
        if (ok && n < qulonglong(tokens.size())) {
            restored += tokens[qsizetype(n)];
            used[std::size_t(n)] = true;
        }
        at = m.capturedEnd();
    }
    restored += text.mid(at);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!used[std::size_t(i)]) restored += QLatin1Char(' ') + tokens[i];
    }
    return restored.simplified();
}

std::vector<std::vector<TranslationLine>> splitIntoBatches(const std::vector<TranslationLine>& lines) {
    // The weight counts UTF-16 units of shielded text, so two lines of 3000 and 600 fall into
    // separate batches. The template argument is spelled out because it cannot be deduced from a
    // lambda.
    return splitIntoBatches<TranslationLine>(lines, [](const TranslationLine& line) { return line.shieldedText.size(); });
}

// The sample token must keep the bracket form that shieldTerms writes and placeholderPattern
// reads. The prompt leaves the answer's JSON shape to translationAnswerSchema.
QString translationSystemPrompt(const QString& language) {
    return QStringLiteral("You translate short video captions (subtitles) into ") + language +
           QStringLiteral(".\n"
                          "- Translate every line on its own, keeping its meaning and casual spoken tone; keep lines short.\n"
                          "- Never merge, split, drop or reorder lines; answer with the same ids.\n"
                          "- Tokens like \u27E60\u27E7 are protected terms (brand names, hashtags, handles, links): copy "
                          "them exactly, in a natural position.\n"
                          "- Do not translate brand or product names, people's names, or hashtags.\n"
                          "- Output only the translation, no notes.");
}

QString buildTranslationRequest(const QString& language, const QStringList& texts) {
    Json lines = Json::array();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Json line = Json::object();
        // The id is the position in this list, counted from 0, so parseTranslatedLines must be
        // given the size of the same list.
        line["id"] = qint64(i);
        line["text"] = json::text(texts[i]);
        lines.push_back(std::move(line));
    }
    return QStringLiteral("Target language: ") + language + QStringLiteral("\nLines (JSON):\n") +
           QString::fromStdString(json::dump(lines));
}

Json translationAnswerSchema() {
    Json line = Json::object();
    line["type"] = "OBJECT";
    line["properties"] = Json::object();
    // The doubled braces build an object with one member: nlohmann reads a list of pairs that
    // start with a string as an object.
    line["properties"]["id"] = {{"type", "INTEGER"}};
    line["properties"]["text"] = {{"type", "STRING"}};
    line["required"] = Json::array({"id", "text"});
    Json schema = Json::object();
    schema["type"] = "OBJECT";
    schema["properties"] = Json::object();
    schema["properties"]["lines"] = {{"type", "ARRAY"}, {"items", line}};
    schema["required"] = Json::array({"lines"});
    return schema;
}

// A missing id or text leaves a gap in the map instead of failing the batch, while a wrongly typed
// id abandons the whole answer, including lines already read.
std::map<int, QString> parseTranslatedLines(const Json& answer, int lineCount) {
    std::map<int, QString> out;
    if (!answer.is_object()) return out;
    const auto lines = answer.find("lines");
    if (lines == answer.end() || !lines->is_array()) return out;
    for (const Json& element : *lines) {
        if (!element.is_object()) continue;
        const auto id = element.find("id");
        if (id == element.end()) continue;
        if (!id->is_number()) {
            throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid),
                                QStringLiteral("a line id that is not a number: ") + QString::fromStdString(id->dump()));
        }
        // Compared as a real first, so that 1e30 or a huge unsigned id cannot overflow the integer.
        const double value = std::trunc(id->get<double>());
        if (!std::isfinite(value) || value < 0 || value >= double(lineCount)) continue;
        const auto text = element.find("text");
        if (text == element.end() || !text->is_string()) continue;
        const QString trimmed = QString::fromStdString(text->get<std::string>()).trimmed();
        // Skipped before the store, so a blank repeat of an id does not wipe out an earlier usable
        // text.
        if (trimmed.isEmpty()) continue;
        out[int(value)] = trimmed;
    }
    return out;
}

QStringList splitTranslatedWords(const QString& text) {
    QStringList words;
    for (const QString& piece : splitWords(text)) {
        // Counting and cutting go by code point, so a surrogate pair is never split between two
        // chunks.
        const QList<uint> ucs4 = piece.toUcs4();
        const std::u32string points(ucs4.begin(), ucs4.end());
        const auto eastAsian = std::count_if(points.begin(), points.end(), [](char32_t c) { return isEastAsian(c); });
        // Exactly half is enough to be cut: of 10 code points, 5 East Asian ones lead to cutting
        // and 4 leave the piece whole.
        if (points.size() < 9 || std::size_t(eastAsian) * 2 < points.size()) {
            words << piece;
            continue;
        }
        std::u32string chunk;
        std::vector<std::u32string> chunks;
        for (std::size_t i = 0; i < points.size(); ++i) {
            chunk.push_back(points[i]);
            const bool nextCloses = i + 1 < points.size() && isClosingMark(points[i + 1]);
            // Waiting while the next character is a closing mark lets a chunk grow past 6 and
            // keeps a run of marks together, so no chunk starts with a mark torn from its text.
            if (nextCloses) continue;
            if (isClosingMark(points[i]) || chunk.size() >= 6) {
                chunks.push_back(chunk);
                chunk.clear();
            }
        }
        QStringList pieceWords;
        for (const std::u32string& c : chunks) pieceWords << fromCodePoints(c);
        if (!chunk.empty()) {
            // A tail of one or two characters joins the chunk before it: without marks, 14
            // characters give 6 and 8, while 15 give 6, 6 and 3.
            if (chunk.size() >= 3 || pieceWords.isEmpty()) {
                pieceWords << fromCodePoints(chunk);
            } else {
                pieceWords.last() += fromCodePoints(chunk);
            }
        }
        words << pieceWords;
    }
    return words;
}

// Words without a positive duration carry no usable timing and are ignored. If none are left, the
// text is spread over the segment's own span; equal counts pair up by position; otherwise the
// words share the spoken time, pauses left out, in proportion to their weights.
std::vector<Word> alignTranslatedWords(const TranscriptSegment& segment, const QString& translatedText) {
    const QStringList texts = splitTranslatedWords(translatedText);
    std::vector<Word> out;
    if (texts.isEmpty()) return out;

    std::vector<Word> timed;
    for (const Word& word : segment.words) {
        if (word.endMs > word.startMs) timed.push_back(word);
    }
    // Outside transcripts are not always in order; the timing below walks them as a line.
    std::stable_sort(timed.begin(), timed.end(), [](const Word& a, const Word& b) { return a.startMs < b.startMs; });
    if (timed.empty()) return spreadWordsOverSpan(texts.join(QLatin1Char(' ')), segment.startMs, segment.endMs);

    if (qsizetype(timed.size()) == texts.size()) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            out.push_back(Word{timed[std::size_t(i)].startMs, timed[std::size_t(i)].endMs, texts[i], std::nullopt});
        }
        return out;
    }

    double spoken = 0;
    for (const Word& word : timed) spoken += double(word.endMs - word.startMs);
    std::vector<double> weights;
    double total = 0;
    for (const QString& text : texts) {
        // The extra 2 gives very short words a fair share and keeps the total above 0 for the
        // divisions below.
        weights.push_back(double(text.toUcs4().size() + 2));
        total += weights.back();
    }
    // Sorted by start, the last word need not end last when words overlap, so the latest end is
    // searched for.
    const qint64 lastEnd = std::max_element(timed.begin(), timed.end(), [](const Word& a, const Word& b) {
                               return a.endMs < b.endMs;
                           })->endMs;
    // A position on the spoken time to a real time. At a word's boundary a start belongs to the
    // next timed word and an end to the earlier one.
    const auto map = [&](double p, bool asStart) -> qint64 {
        double before = 0;
        for (const Word& word : timed) {
            const double length = double(word.endMs - word.startMs);
            // With timed words at 0-400 and 600-1000, position 400 maps to 600 as a start but to
            // 400 as an end, so a translated word does not take in the pause beside it.
            const bool inside = asStart ? (p >= before && p < before + length) : (p > before && p <= before + length);
            if (inside || (!asStart && p <= before)) {
                return word.startMs + std::llround(std::max(0.0, p - before));
            }
            before += length;
        }
        return timed.back().endMs;
    };
    // Lengthened words may run up to here, which lies past the segment's end when a source word
    // does.
    const qint64 limit = std::max(segment.endMs, lastEnd);
    double w = 0;
    qint64 previousEnd = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // For those timed words and the texts "ab", "cdefgh", "ij", the weights are 4, 8 and 4 and
        // the spoken time is 800. The cuts at 200 and 600 give 0-200, 200-800 and 800-1000, the
        // middle word running across the pause.
        qint64 start = map(spoken * w / total, true);
        w += weights[std::size_t(i)];
        qint64 end = map(spoken * w / total, false);
        // The previous word may have been lengthened past this start: one mapped to 100-110 ends
        // at 140, so the next starts at 140. The first word is exempt because previousEnd holds no
        // real end yet.
        if (i > 0 && start < previousEnd) start = previousEnd;
        if (end - start < kTranslatedWordMinMs) {
            // Close to the limit a word stays short: a start of 100 with a limit of 120 leaves 20
            // ms.
            end = std::min(start + kTranslatedWordMinMs, limit);
            if (end < start) start = end;
        }
        out.push_back(Word{start, end, texts[i], std::nullopt});
        previousEnd = end;
    }
    return out;
}

}  // namespace cutloom
