// AiService::translateCaptions: the batches of a caption translation, one after another, each
// answered from the generations log when a stored answer covers all of its lines, else by Gemini.

#include "app/ai/ai_access.h"
#include "app/captions/caption_translation.h"
#include "app/core/app_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QCoreApplication>
#include <QPromise>
#include <map>
#include <memory>

namespace cutloom {

namespace {

// Translates caption segments batch by batch and gives one result through a promise.
// translateCaptions shields the glossary terms, splits the lines into batches and starts runBatch,
// which looks in the generations log and either applies the stored answer or calls askModel; both
// ways end in applyAnswer, which starts the next batch. The shared run object carries the inputs,
// the growing result and the promise, and each pending continuation holds it, which keeps it
// alive. Batches never overlap, so the segments are appended in line order.
struct TranslationRun {
    Gemini gemini;
    std::shared_ptr<const GenerationsRepository> generations;
    CancelTokenPtr cancel;
    AiService::TranslationProgress progress;
    QString language;
    std::optional<QString> projectId;
    QString model;
    QString instruction;
    std::vector<std::vector<TranslationLine>> batches;
    int lineCount = 0;
    CaptionTranslationResult result;
    std::shared_ptr<QPromise<CaptionTranslationResult>> promise = std::make_shared<QPromise<CaptionTranslationResult>>();
    // Set by whichever of fail and succeed comes first; the other calls then do nothing, so the
    // promise is finished once.
    bool finished = false;

    void fail(std::exception_ptr error) {
        if (finished) return;
        finished = true;
        promise->setException(error);
        promise->finish();
    }
    void succeed() {
        if (finished) return;
        finished = true;
        promise->addResult(result);
        promise->finish();
    }
};

using RunPtr = std::shared_ptr<TranslationRun>;

// Continuations bound to this object run on the application's thread, so they change the run one
// at a time and need no lock.
QObject* uiContext() { return QCoreApplication::instance(); }

QStringList shieldedTexts(const std::vector<TranslationLine>& batch) {
    QStringList texts;
    for (const TranslationLine& line : batch) texts << line.shieldedText;
    return texts;
}

// A stored answer is used only when it reads and gives text for every line of the batch; anything
// less (cut short, an empty or partial answer) is asked again rather than replayed for ever.
std::optional<GeminiJson> usableStoredAnswer(const std::optional<GenerationRow>& row, int lineCount) {
    if (!row || !row->outputText) return std::nullopt;
    // With exceptions turned off, text that is not JSON comes back as a discarded value, which the
    // next line tests.
    GeminiJson answer = GeminiJson::parse(row->outputText->toStdString(), nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    try {
        // For a batch of 12 lines, a stored answer with text for 11 is refused and the batch goes
        // to the model again.
        if (int(parseTranslatedLines(answer, lineCount).size()) != lineCount) return std::nullopt;
    } catch (const AppFailure&) {
        return std::nullopt;
    }
    return answer;
}

// Declared ahead because applyAnswer starts the next batch while runBatch itself calls
// applyAnswer.
void runBatch(const RunPtr& run, std::size_t index);

// Takes stored and fresh answers alike. The keys of the parsed map are positions within this
// batch, starting at 0, not positions in the whole list of lines.
void applyAnswer(const RunPtr& run, std::size_t index, const GeminiJson& answer) {
    const std::vector<TranslationLine>& batch = run->batches[index];
    const std::map<int, QString> translations = parseTranslatedLines(answer, int(batch.size()));
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const TranslationLine& line = batch[i];
        QString text;
        if (const auto found = translations.find(int(i)); found != translations.end()) {
            text = restoreShieldedTokens(found->second, line.tokens);
        } else {
            // A line the answer leaves out keeps its source text. That is the unshielded original,
            // so there are no tokens to restore; the count lets runBatch tell a partial
            // translation from none at all.
            text = line.source.text();
            ++run->result.untranslated;
        }
        // Segments are grouped by asset in the order the assets first appear. An asset whose lines
        // fall into two batches is found again here and keeps a single entry.
        auto entry = std::find_if(run->result.segments.begin(), run->result.segments.end(),
                                  [&](const auto& pair) { return pair.first == line.assetId; });
        if (entry == run->result.segments.end()) {
            run->result.segments.emplace_back(line.assetId, std::vector<TranscriptSegment>{});
            entry = std::prev(run->result.segments.end());
        }
        // The start and end times are those of the source segment; only the words change.
        entry->second.push_back(
            TranscriptSegment{line.source.startMs, line.source.endMs, alignTranslatedWords(line.source, text)});
    }
    // Reported once the batch is in the result and counted from 1: after the first of four batches
    // the callback gets 1 and 4. Batches answered from the log count too.
    if (run->progress) run->progress(int(index) + 1, int(run->batches.size()));
    runBatch(run, index + 1);
}

// Sends one batch to Gemini and logs the answer under cacheKey before applying it, so the same
// request can be answered from the log next time. A failure of the request, the decoding or the
// insert ends the whole run.
void askModel(const RunPtr& run, std::size_t index, const QString& request, const QString& cacheKey) {
    const int lines = int(run->batches[index].size());
    GeminiGenerateOptions options;
    options.model = run->model;
    options.temperature = 0.3;
    options.cancel = run->cancel;
    options.system = run->instruction;
    run->gemini.generateJson(request, translationAnswerSchema(), options)
        .then(uiContext(), [run, index, cacheKey, lines](QFuture<GeminiTextResult> answered) {
            try {
                // A future without a result has either failed or been cancelled. Waiting rethrows
                // a stored failure; if nothing is thrown it was a plain cancellation, which the
                // next line turns into a CancelledFailure.
                if (answered.resultCount() == 0) {
                    answered.waitForFinished();  // rethrows the client's failure
                    throw CancelledFailure(defaultLocalizations()->cancelledStatus());
                }
                const GeminiTextResult reply = answered.result();
                // Decoded before the row is built, so an answer that is not JSON ends the run and
                // is never logged.
                const GeminiJson answer = decodeGeminiJson(reply);
                const double cost = estimateGeminiCost(run->model, reply.usage);
                GenerationsRepository::NewGeneration row;
                row.kind = QStringLiteral("text");
                row.model = run->model;
                row.projectId = run->projectId;
                row.prompt = QStringLiteral("captions\u2192") + run->language + QStringLiteral(": ") +
                             QString::number(lines) + QStringLiteral(" lines");
                row.costUsd = cost;
                row.inputTokens = reply.usage.input;
                row.outputTokens = reply.usage.output;
                // The parsed answer is written out again instead of the raw reply, so code fences
                // around it are gone and usableStoredAnswer can parse the row.
                row.outputText = QString::fromStdString(json::dump(answer));
                row.cacheKey = cacheKey;
                run->generations->insert(row).then(uiContext(), [run, index, answer, cost](QFuture<GenerationRow> stored) {
                    try {
                        stored.waitForFinished();  // rethrows a database failure
                        // Only answers asked for in this run add to the cost; a batch replayed
                        // from the log adds nothing.
                        run->result.costUsd += cost;
                        applyAnswer(run, index, answer);
                    } catch (...) {
                        run->fail(std::current_exception());
                    }
                });
            } catch (...) {
                run->fail(std::current_exception());
            }
        });
}

// Handles the batch at index, or ends the run once index is past the last one. With no batches at
// all the first call ends it with an empty result and no progress report.
void runBatch(const RunPtr& run, std::size_t index) {
    if (index >= run->batches.size()) {
        // With 40 lines, 40 untranslated is a failure, while 39 is a success that carries source
        // text for those 39. The test for more than 0 lines keeps empty input from counting as a
        // failure, since 0 equals 0.
        if (run->lineCount > 0 && run->result.untranslated == run->lineCount) {
            run->fail(std::make_exception_ptr(failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aiReturnedNoTranslation))));
        } else {
            run->succeed();
        }
        return;
    }
    // Stops a cancelled run before the next lookup; a request already sent is given the same token
    // through its options.
    if (run->cancel && run->cancel->isCancelled()) {
        run->fail(std::make_exception_ptr(CancelledFailure(defaultLocalizations()->cancelledStatus())));
        return;
    }
    const std::vector<TranslationLine>& batch = run->batches[index];
    const QString request = buildTranslationRequest(run->language, shieldedTexts(batch));
    // The model, the system instruction and the full request are all part of the key, so a change
    // in any of them misses the stored answer. The project is not part of it.
    const QString cacheKey = generationCacheKey(GeminiJson::array(
        {"caption-tr", run->model.toStdString(), run->instruction.toStdString(), request.toStdString()}));
    const int lines = int(batch.size());
    run->generations->findLatest(cacheKey).then(
        uiContext(), [run, index, request, cacheKey, lines](QFuture<std::optional<GenerationRow>> looked) {
            try {
                const std::optional<GenerationRow> stored = looked.result();  // rethrows a database failure
                if (const std::optional<GeminiJson> answer = usableStoredAnswer(stored, lines)) {
                    applyAnswer(run, index, *answer);
                } else {
                    askModel(run, index, request, cacheKey);
                }
            } catch (...) {
                run->fail(std::current_exception());
            }
        });
}

}  // namespace

QFuture<CaptionTranslationResult> AiService::translateCaptions(const Gemini& gemini, CancelTokenPtr cancel,
                                                               const QStringList& terms, const QString& language,
                                                               TranslationProgress progress,
                                                               const std::optional<QString>& projectId,
                                                               const TranslatedSegments& segments) const {
    auto run = std::make_shared<TranslationRun>(TranslationRun{
        .gemini = gemini,
        .generations = generations_,
        .cancel = std::move(cancel),
        .progress = std::move(progress),
        .language = language,
        .projectId = projectId,
        .model = gemini.models().text,
        .instruction = translationSystemPrompt(language),
    });
    TranslationGlossary glossary;
    glossary.setTerms(terms);
    std::vector<TranslationLine> lines;
    for (const auto& [assetId, assetSegments] : segments) {
        for (const TranscriptSegment& segment : assetSegments) {
            const QString text = segment.text();
            // Blank segments are not sent, do not count as lines and do not appear in the result.
            if (text.trimmed().isEmpty()) continue;
            ShieldedText shielded = glossary.shieldTerms(text);
            // Each line keeps the tokens cut from its own text, because applyAnswer restores them
            // line by line.
            lines.push_back(TranslationLine{assetId, segment, std::move(shielded.text), std::move(shielded.tokens)});
        }
    }
    run->lineCount = int(lines.size());
    run->batches = splitIntoBatches(lines);
    // Taken before the first batch, since the run can end inside runBatch when there is nothing to
    // translate or the token is already cancelled.
    QFuture<CaptionTranslationResult> future = run->promise->future();
    run->promise->start();
    try {
        // An exception while the first batch is being set up goes into the future, so callers find
        // failures of the run in one place.
        runBatch(run, 0);
    } catch (...) {
        run->fail(std::current_exception());
    }
    return future;
}

}  // namespace cutloom
