#pragma once
// Caption translation's pure steps: where the second-language line goes, which transcript segments
// a reel uses, the glossary and the shielding of terms, hashtags, mentions and links behind numbered
// placeholders (and putting them back), the batches sent to the model, the instruction, request and
// answer schema, reading the answer, and re-timing the translated words inside their source segment.
// The run itself (model calls, cache, recording) is AiService::translateCaptions in app/ai.
//
// Pure: no widget, no service, no thread of its own.

#include "app/captions/caption_lines.h"
#include "app/model/caption_track.h"
#include "app/model/reel_draft.h"
#include "app/model/transcript.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <vector>

namespace cutloom {

// A batch holds at most this many lines and this many characters of shielded text (a single longer
// line forms a batch of its own).
inline constexpr int kTranslationBatchLines = 40;
inline constexpr qsizetype kTranslationBatchChars = 3500;

// A translated line that would last less than this is lengthened.
inline constexpr qint64 kTranslatedWordMinMs = 40;

// The y of the second-language line for captions at `y`: above captions near the bottom (y > 0.8,
// then y - 0.1 clamped to 0.05 … 0.95), else below them (y + 0.1).
double secondaryCaptionY(double captionY);

// Per media asset of `transcripts` (in its order): the transcript segments with words that overlap
// a source range of the draft's segments of that asset (touching does not count), in transcript
// order; assets that keep none are left out.
TranslatedSegments reelTranscriptSegments(const ReelDraft& draft, const TranscriptMap& transcripts);

// The glossary text cut at commas, semicolons and line feeds, pieces trimmed, empty ones dropped;
// order and repeats kept.
QStringList splitGlossaryText(const QString& text);

struct ShieldedText {
    QStringList tokens;  // what each placeholder stands for, as written in the text, by number
    QString text;        // the text with "⟦n⟧" in place of each token
    bool operator==(const ShieldedText&) const = default;
};

// The terms kept untranslated: trimmed, never empty, longest first.
class TranslationGlossary {
public:
    void setTerms(const QStringList& terms);
    const QStringList& terms() const { return terms_; }

    // Every whole-word, case-insensitive match of a term (longest term first), then every hashtag,
    // mention and link, replaced by a numbered placeholder, numbers counting from 0 in that order.
    // A term never matches inside a hashtag, mention, link or placeholder already in the text, nor
    // inside the match of a longer term.
    ShieldedText shieldTerms(const QString& text) const;

private:
    QStringList terms_;
};

// The translated text with every "⟦n⟧" (spaces allowed inside the brackets) replaced by token n (a
// number beyond the tokens by nothing), the unused tokens appended in order, white space collapsed
// and trimmed.
QString restoreShieldedTokens(const QString& text, const QStringList& tokens);

// One line sent to the model.
struct TranslationLine {
    QString assetId;
    TranscriptSegment source;
    QString shieldedText;
    QStringList tokens;
    bool operator==(const TranslationLine&) const = default;
};

// The items in order, cut into batches of at most kTranslationBatchLines items and
// kTranslationBatchChars of weight, a heavier single item making a batch of its own.
template <class T>
std::vector<std::vector<T>> splitIntoBatches(const std::vector<T>& items, const std::function<qsizetype(const T&)>& weight) {
    std::vector<std::vector<T>> batches;
    std::vector<T> current;
    qsizetype currentWeight = 0;
    for (const T& item : items) {
        const qsizetype w = weight(item);
        if (!current.empty() &&
            (int(current.size()) >= kTranslationBatchLines || currentWeight + w > kTranslationBatchChars)) {
            batches.push_back(std::move(current));
            current.clear();
            currentWeight = 0;
        }
        current.push_back(item);
        currentWeight += w;
    }
    if (!current.empty()) batches.push_back(std::move(current));
    return batches;
}
std::vector<std::vector<TranslationLine>> splitIntoBatches(const std::vector<TranslationLine>& lines);

// The fixed instruction, the request text of one batch and the answer's schema.
QString translationSystemPrompt(const QString& language);
QString buildTranslationRequest(const QString& language, const QStringList& texts);
nlohmann::ordered_json translationAnswerSchema();

// Line id → trimmed text from a decoded answer {"lines": [{"id", "text"}]}; elements that are not
// objects, ids outside 0 … n-1, texts that are not text or blank are skipped; a later element with
// the same id wins. An id that is present but not a number throws GeminiFailure.
std::map<int, QString> parseTranslatedLines(const nlohmann::ordered_json& answer, int lineCount);

// The translated text as words: pieces cut at white space; a piece of 9 or more code points, half
// of them East Asian, cut into chunks of 6 (earlier after a closing mark, which stays with its chunk).
QStringList splitTranslatedWords(const QString& text);

// The translated words timed inside the source segment: the timings of its timed words when the
// counts match, else spread over the spoken time by length; no word shorter than 40 ms where
// there is room. Starts never go backwards and no word ends before it starts.
std::vector<Word> alignTranslatedWords(const TranscriptSegment& segment, const QString& translatedText);

// What a translation run gives back.
struct CaptionTranslationResult {
    double costUsd = 0;     // summed over the batches that called the model
    int untranslated = 0;   // lines without usable text from the model
    TranslatedSegments segments;
    bool operator==(const CaptionTranslationResult&) const = default;
};

}  // namespace cutloom
