#pragma once
// What every AI task shares: whether AI may run now (AiAccess: switched on in the settings, an API
// key in the secure storage), the Gemini client built from the key and the model settings, the
// dollar estimate of a request, the cache keys of generated results, and the AiService the tasks
// hang on. The key never leaves the secure storage except into the client's request header.

#include "app/ai/gemini.h"
#include "app/ai/reel_picking.h"
#include "app/core/provider_container.h"
#include "app/data/transcript_repository.h"
#include "app/model/caption_track.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

struct CaptionTranslationResult;

struct AiAccess {
    bool allowed = false;
    std::optional<QString> reason;         // set when not allowed
    std::shared_ptr<const Gemini> client;  // set when allowed
};

// The AI tasks' home: the generations log they record into.
class AiService {
public:
    explicit AiService(std::shared_ptr<const GenerationsRepository> generations)
        : generations_(std::move(generations)) {}
    const GenerationsRepository& generations() const { return *generations_; }

    // Called with (windows done, windows in total) after each window that was sent.
    using ReelPickProgress = std::function<void(int done, int total)>;

    // Proposed reels from the source's transcript: one structured request per window (one after
    // another), the proposals snapped to words and picked, and one "clips" row in the generations
    // log with the summed tokens and their cost. Any failure of a window ends the run unrecorded;
    // GeminiFailure after recording when nothing could be picked. `usePro` picks the pro model.
    QFuture<ReelPickResult> suggestReels(const Gemini& gemini, const MediaAsset& source, CancelTokenPtr cancel,
                                         ReelPickProgress progress, const ReelPickRequest& request,
                                         const Transcript& transcript, bool usePro) const;
    // The input tokens of the prompt over the whole transcript and the dollars with 300 output
    // tokens per reel wanted, before running. Records nothing.
    QFuture<ReelPickEstimate> estimateReelPick(const Gemini& gemini, const Transcript& transcript,
                                               const ReelPickRequest& request, bool usePro) const;

    // Called with (batches done, batches in total) after each batch.
    using TranslationProgress = std::function<void(int done, int total)>;

    // The transcript segments translated into `language` line by line, in batches sent one after
    // another (terms, hashtags, mentions and links shielded), each translated line re-timed inside
    // its source segment. A batch whose stored answer (same cache key) gives text for every one of
    // its lines is not sent again; every answer from the model is recorded as a "text" row. Lines
    // the model left out keep their source text and are counted untranslated; when every line is,
    // GeminiFailure. A cancel before a batch ends the run with CancelledFailure. Completes on the UI
    // thread (defined in caption_translation_run.cpp).
    QFuture<CaptionTranslationResult> translateCaptions(const Gemini& gemini, CancelTokenPtr cancel,
                                                        const QStringList& terms, const QString& language,
                                                        TranslationProgress progress,
                                                        const std::optional<QString>& projectId,
                                                        const TranslatedSegments& segments) const;

private:
    std::shared_ptr<const GenerationsRepository> generations_;
};

// Dollars for a request of `model` with `usage` tokens, by the model's family: "pro" when the id
// holds "pro", else "tts", else "image", else flash.
double estimateGeminiCost(const QString& model, const TokenUsage& usage);

// Lower-case hexadecimal SHA-256 of the UTF-8 compact JSON of `values` (a JSON array; non-ASCII as
// it is).
QString generationCacheKey(const GeminiJson& values);

// The API key stored under "gemini_api_key" (trimmed; none when missing or empty). Invalidate it
// after the key was saved or deleted.
using GeminiApiKey = QFuture<std::optional<QString>>;
extern const Provider<GeminiApiKey> geminiApiKeyProvider;

// The client over the key, the shared HTTP client, the five model ids and the base address; none
// without a key. Made again when the key or one of those settings changes.
using GeminiClient = QFuture<std::shared_ptr<const Gemini>>;
extern const Provider<GeminiClient> geminiClientProvider;

// Refused with "Fitur AI dimatikan di Settings." when `ai_enabled` is off, else with "Isi API key
// Gemini di Settings." without a client; allowed with the client otherwise.
using AiAccessState = QFuture<AiAccess>;
extern const Provider<AiAccessState> aiAccessProvider;

// AiService over generationsRepositoryProvider.
extern const Provider<AiService> aiServiceProvider;

}  // namespace cutloom
