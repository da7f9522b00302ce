/*
 * Turns a transcript into ranked reel proposals by asking a Gemini model window by window.
 * suggestReels sets up one shared run; runWindow sends a prompt, collects the parsed answer and
 * starts the next window from the continuation, so requests follow one another instead of running
 * side by side. After the last window, finishRun snaps the proposals to words, picks the best,
 * logs the run and only then settles the promise. The JSON, span and prompt helpers keep no state
 * of their own.
 */
#include "app/ai/reel_picking.h"

#include "app/ai/ai_access.h"
#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/core/new_uuid.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QPromise>

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Failures reach the user: worded in the interface's language when raised.
AppLocalizationsPtr texts() { return defaultLocalizations(); }

// Gives nullptr both for a value that is no object and for a missing key, so callers need one
// check. The pointer refers into the object, which must outlive it. A JSON null is returned like
// other values and is left to the callers' type checks.
const GeminiJson* member(const GeminiJson& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing or non-string member gives nullopt, while an empty string comes back as an empty
// QString. A caller's value_or default therefore replaces only the first case.
std::optional<QString> textMember(const GeminiJson& object, const char* key) {
    const GeminiJson* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

// {"start": s, "end": e} in seconds, both numbers, as whole milliseconds.
std::optional<TimeSpan> spanOf(const GeminiJson& value) {
    const GeminiJson* start = member(value, "start");
    const GeminiJson* end = member(value, "end");
    if (start == nullptr || end == nullptr || !start->is_number() || !end->is_number()) {
        return std::nullopt;
    }
    // {"start": 12.5, "end": 16} becomes 12500 to 16000. If either conversion yields nothing, the
    // whole span is dropped. A start after its end passes here and is rejected later by the length
    // check in snapSpan.
    const std::optional<qint64> startMs = secondsToMs(start->get<double>());
    const std::optional<qint64> endMs = secondsToMs(end->get<double>());
    if (!startMs || !endMs) {
        return std::nullopt;
    }
    return TimeSpan{*startMs, *endMs};
}

int scoreOf(const GeminiJson& item) {
    const GeminiJson* value = member(item, "viral_score");
    if (value == nullptr || !value->is_number()) {
        return 0;
    }
    // Clamping comes before the conversion to int, so an answer of 250 counts as 100 and one of -3
    // as 0. A fraction is rounded to the nearest integer: 87.6 gives 88.
    const double clamped = std::clamp(value->get<double>(), 0.0, 100.0);
    return int(checkedInteger(clamped, Rounding::nearest).value_or(0));
}

// Clamps first, then snaps, and measures the length last, because both earlier steps can shorten a
// span. With no words and a duration of 10000, a clip from 9500 to 12000 becomes 9500 to 10000;
// its 500 ms miss the clip minimum of 1000. Reversed spans have a negative length and fail the
// same test.
std::optional<TimeSpan> snapSpan(TimeSpan span, qint64 durationMs, const WordIndex& index, qint64 minimumMs) {
    const qint64 limit = std::max<qint64>(durationMs, 0);
    qint64 start = std::clamp<qint64>(span.startMs, 0, limit);
    qint64 end = std::clamp<qint64>(span.endMs, 0, limit);
    if (!index.isEmpty()) {
        start = index.snapStart(start);
        end = index.snapEnd(end);
    }
    if (end - start < minimumMs) {
        return std::nullopt;
    }
    return TimeSpan{start, end};
}

// Measures the shared time against the shorter hook, so a short hook lying inside a long one
// scores 1.0. Hooks 0 to 4000 and 3000 to 5000 share 1000 ms of the shorter 2000, which gives 0.5.
// Spans that merely touch give 0.
double hookOverlap(const TimeSpan& a, const TimeSpan& b) {
    const qint64 intersection = std::min(a.endMs, b.endMs) - std::max(a.startMs, b.startMs);
    if (intersection <= 0) {
        return 0.0;
    }
    const qint64 shorter = std::min(a.lengthMs(), b.lengthMs());
    return shorter > 0 ? double(intersection) / double(shorter) : 0.0;
}

GeminiJson spanSchema() {
    return {{"type", "OBJECT"},
            {"properties", {{"start", {{"type", "NUMBER"}}}, {"end", {{"type", "NUMBER"}}}}},
            {"required", GeminiJson::array({"start", "end"})}};
}

}  // namespace

// --- Windows and prompt ----------------------------------------------------------------------------

QList<TimeSpan> reelPickWindows(qint64 durationMs) {
    if (durationMs <= kReelPickWindowMs) {
        return {TimeSpan{0, durationMs}};
    }
    QList<TimeSpan> windows;
    qint64 offset = 0;
    while (true) {
        windows.append(TimeSpan{offset, std::min(durationMs, offset + kReelPickWindowMs)});
        offset += kReelPickWindowStepMs;
        // The next offset plus the overlap is where the window just added would end, so the loop
        // stops once that reaches the duration. For 3000000 ms the windows start at 0, 1470000 and
        // 2940000; for 2970000 ms the second one already ends at the duration and no third is
        // made, which would hold only overlap.
        if (offset + (kReelPickWindowMs - kReelPickWindowStepMs) >= durationMs) {
            break;
        }
    }
    return windows;
}

int reelPickWindowCount(const TimeSpan& window, int windowCount, int count, qint64 durationMs) {
    if (windowCount <= 1 || durationMs <= 0) {
        return count;
    }
    // Multiplies in 64 bits before dividing, and adding durationMs - 1 rounds up. For 3 reels from
    // 3000000 ms, a window of 1500000 ms gets 2 + 1 = 3 and a last one of 60000 ms gets 1 + 1 = 2.
    // The windows together thus ask for more than count, and pickReels cuts the surplus. A
    // negative count is taken as 0.
    const qint64 share = window.lengthMs() * qint64(std::max(count, 0));
    return int((share + durationMs - 1) / durationMs) + 1;
}

QString reelPickLanguageClause(const QString& language) {
    if (language == QStringLiteral("auto")) {
        return QStringLiteral("dalam bahasa yang sama dengan transkrip/isi");
    }
    return QStringLiteral("dalam bahasa ") + language;
}

// The wording depends on the request, and the transcript lines come last, right after the heading
// that explains their format. The count is a separate parameter because runWindow passes a
// window's share, whereas the estimate passes request.count.
QString buildReelPickPrompt(const ReelPickRequest& request, const QString& transcriptLines, int count) {
    const bool withTarget = request.targetSeconds > 0;
    QString prompt = QStringLiteral("Pilih ") + QString::number(count);
    prompt += QStringLiteral(
        " reel terbaik dari transkrip di bawah.\n\nAturan:\n- Setiap reel: 1 HOOK (2\u20136 detik, kalimat paling "
        "menarik: pertanyaan, klaim berani, angka, emosi) lalu ");
    // Targets from 1 to 90 seconds allow up to 4 clips; longer targets and free length allow up to
    // 8. A target of 60 therefore asks for 1 to 4 clips, and both 120 and 0 for 1 to 8.
    prompt += request.targetSeconds >= 1 && request.targetSeconds <= 90 ? QStringLiteral("1\u20134")
                                                                        : QStringLiteral("1\u20138");
    prompt += QStringLiteral(" CLIP berurutan yang membentuk cerita utuh dan masuk akal tanpa konteks lain.\n- ");
    prompt += withTarget ? QStringLiteral("Target durasi total sekitar ") + QString::number(request.targetSeconds) +
                               QStringLiteral(" detik (boleh \u00B130%).")
                         : QStringLiteral("Durasi bebas: ikuti panjang cerita yang utuh (boleh lebih dari 3 menit), "
                                          "jangan dipaksa pendek.");
    prompt += QStringLiteral(
                  "\n- Hook boleh diambil dari bagian mana saja, clip harus koheren.\n- Mulai & akhiri di batas "
                  "kalimat, jangan memotong kata.\n- Gaya konten: ") +
              label(request.style) + QLatin1Char('.');
    const QString niche = request.niche.trimmed();
    if (!niche.isEmpty()) {
        prompt += QStringLiteral("\n- Niche: ") + niche + QLatin1Char('.');
    }
    const QString extra = request.extraInstructions.trimmed();
    if (!extra.isEmpty()) {
        prompt += QStringLiteral("\n- Instruksi tambahan: ") + extra;
    }
    prompt += QStringLiteral("\n- Tulis title, hook_text, dan reason ") + reelPickLanguageClause(request.language);
    prompt += QStringLiteral(".\n- viral_score 0\u2013100.\n\nTranskrip ([mulai-selesai] dalam detik):\n") +
              transcriptLines;
    return prompt;
}

QString reelPickSystemInstruction() {
    return QStringLiteral(
        "Kamu adalah editor video short-form (TikTok, Reels, Shorts) yang sangat berpengalaman. Tugasmu memilih "
        "potongan dari transkrip video panjang yang paling berpotensi viral. Gunakan HANYA timestamp yang ada di "
        "transkrip. Waktu dalam detik (desimal).");
}

// The member names here must match those that parseReelSuggestions, spanOf and scoreOf read, since
// a renamed one would be treated as missing. hook_text is not in the required list, so the parser
// falls back to an empty text for it.
GeminiJson reelPickSchema() {
    const GeminiJson item = {
        {"type", "OBJECT"},
        {"properties",
         {{"title", {{"type", "STRING"}}},
          {"hook_text", {{"type", "STRING"}}},
          {"hook", spanSchema()},
          {"clips", {{"type", "ARRAY"}, {"items", spanSchema()}}},
          {"reason", {{"type", "STRING"}}},
          {"viral_score", {{"type", "INTEGER"}}}}},
        {"required", GeminiJson::array({"title", "hook", "clips", "reason", "viral_score"})}};
    return {{"type", "OBJECT"},
            {"properties", {{"reels", {{"type", "ARRAY"}, {"items", item}}}}},
            {"required", GeminiJson::array({"reels"})}};
}

// --- Answers -------------------------------------------------------------------------------------

std::vector<ReelSuggestion> parseReelSuggestions(const GeminiJson& answer) {
    std::vector<ReelSuggestion> suggestions;
    const GeminiJson* reels = member(answer, "reels");
    if (reels == nullptr || !reels->is_array()) {
        return suggestions;
    }
    for (const GeminiJson& item : *reels) {
        if (!item.is_object()) {
            continue;
        }
        const GeminiJson* hookValue = member(item, "hook");
        // The hook is the one part a proposal cannot do without at this stage. A proposal with no
        // usable clip still passes and is dropped later by snapToWords.
        const std::optional<TimeSpan> hook = hookValue != nullptr ? spanOf(*hookValue) : std::nullopt;
        if (!hook) {
            continue;
        }
        ReelSuggestion suggestion;
        suggestion.hook = *hook;
        if (const GeminiJson* clips = member(item, "clips"); clips != nullptr && clips->is_array()) {
            for (const GeminiJson& clip : *clips) {
                // An unusable clip is skipped on its own; the others keep their order, which
                // toSegments later turns into the order of the reel.
                if (const std::optional<TimeSpan> span = spanOf(clip)) {
                    suggestion.clips.push_back(*span);
                }
            }
        }
        suggestion.title = textMember(item, "title").value_or(QStringLiteral("Reel"));
        suggestion.hookText = textMember(item, "hook_text").value_or(QString());
        suggestion.reason = textMember(item, "reason").value_or(QString());
        suggestion.viralScore = scoreOf(item);
        suggestions.push_back(std::move(suggestion));
    }
    return suggestions;
}

std::optional<ReelSuggestion> ReelSuggestion::snapToWords(qint64 durationMs, const WordIndex& index) const {
    const std::optional<TimeSpan> snappedHook = snapSpan(hook, durationMs, index, kMinHookMs);
    if (!snappedHook) {
        return std::nullopt;
    }
    // Starts from a full copy so that title, texts and score carry over, then refills the clips
    // with the snapped ones.
    ReelSuggestion snapped = *this;
    snapped.hook = *snappedHook;
    snapped.clips.clear();
    for (const TimeSpan& clip : clips) {
        if (const std::optional<TimeSpan> span = snapSpan(clip, durationMs, index, kMinClipMs)) {
            snapped.clips.push_back(*span);
        }
    }
    if (snapped.clips.empty()) {
        return std::nullopt;
    }
    return snapped;
}

// The hook comes first, so it opens the reel wherever it lies in the source. Times are taken over
// as they are, so snapping has to happen before. Fields not named here keep the defaults of
// ReelSegment, the label of a clip among them.
std::vector<ReelSegment> ReelSuggestion::toSegments(const QString& assetId) const {
    std::vector<ReelSegment> segments;
    segments.push_back(ReelSegment{.id = newUuid(), .assetId = assetId, .type = SegmentType::hook,
                                   .startMs = hook.startMs, .endMs = hook.endMs, .label = hookText});
    for (const TimeSpan& clip : clips) {
        segments.push_back(ReelSegment{.id = newUuid(), .assetId = assetId, .type = SegmentType::clip,
                                       .startMs = clip.startMs, .endMs = clip.endMs});
    }
    return segments;
}

std::vector<ReelSuggestion> pickReels(const std::vector<ReelSuggestion>& suggestions, int count) {
    std::vector<ReelSuggestion> ranked = suggestions;
    // The stable sort keeps proposals of equal score in the order the windows delivered them, so
    // the same input gives the same picks.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ReelSuggestion& a, const ReelSuggestion& b) { return a.viralScore > b.viralScore; });
    std::vector<ReelSuggestion> picked;
    for (const ReelSuggestion& candidate : ranked) {
        if (int(picked.size()) >= count) {
            break;
        }
        // Compares only with hooks already picked, so of two similar hooks the better ranked one
        // stays, and a rejected candidate blocks nobody after it. Exactly half overlap is still
        // accepted. Fewer than count reels may come out.
        const bool repeatsHook = std::any_of(picked.begin(), picked.end(), [&](const ReelSuggestion& p) {
            return hookOverlap(candidate.hook, p.hook) > 0.5;
        });
        if (!repeatsHook) {
            picked.push_back(candidate);
        }
    }
    return picked;
}

// --- The service ---------------------------------------------------------------------------------

namespace {

// The state of one suggestReels call. The continuations hold it by shared_ptr, which keeps it
// alive between requests after the caller has returned. One request is under way at a time, and
// its continuation updates collected and totals before it starts the next.
struct ReelPickRun {
    Gemini gemini;
    std::shared_ptr<const GenerationsRepository> generations;
    MediaAsset source;
    CancelTokenPtr cancel;
    AiService::ReelPickProgress progress;
    ReelPickRequest request;
    Transcript transcript;
    QString model;
    QList<TimeSpan> windows;
    std::vector<ReelSuggestion> collected;
    TokenUsage totals;
    // Shared apart from the run: the last step finishes it on the database's thread, which must
    // not be where the run (and the client it holds) ends.
    std::shared_ptr<QPromise<ReelPickResult>> promise = std::make_shared<QPromise<ReelPickResult>>();
    // Set once the promise has been settled or handed to the last step; fail then does nothing, so
    // the promise is not finished twice.
    bool finished = false;

    void fail(std::exception_ptr error) {
        if (finished) {
            return;
        }
        finished = true;
        promise->setException(error);
        promise->finish();
    }
};

// The short text stored in the log row, not the prompt sent to the model. It joins title, style
// name, target and extra instructions, so a target of 60 appears as "60s " before the
// instructions.
QString runPrompt(const ReelPickRun& run) {
    return QStringLiteral("clips:") + run.source.title + QLatin1Char(':') + enumName(run.request.style) +
           QLatin1Char(':') + QString::number(run.request.targetSeconds) + QStringLiteral("s ") +
           run.request.extraInstructions.trimmed();
}

// A compact JSON list for the log row: title, score and the hook's start and end in milliseconds.
// Clips are left out.
QString pickedSummary(const std::vector<ReelSuggestion>& picked) {
    GeminiJson list = GeminiJson::array();
    for (const ReelSuggestion& s : picked) {
        list.push_back({{"title", json::text(s.title)},
                        {"score", s.viralScore},
                        {"hook", GeminiJson::array({s.hook.startMs, s.hook.endMs})}});
    }
    return QString::fromStdString(json::dump(list));
}

void finishRun(const std::shared_ptr<ReelPickRun>& run) {
    const WordIndex index(run->transcript);
    std::vector<ReelSuggestion> snapped;
    for (const ReelSuggestion& suggestion : run->collected) {
        // Snapping precedes picking, so a proposal that proves too short takes no place among the
        // picks, and hooks are compared by their final spans.
        if (std::optional<ReelSuggestion> s = suggestion.snapToWords(run->source.durationMs, index)) {
            snapped.push_back(std::move(*s));
        }
    }
    std::vector<ReelSuggestion> picked = pickReels(snapped, run->request.count);
    const double cost = estimateGeminiCost(run->model, run->totals);

    GenerationsRepository::NewGeneration row;
    row.kind = QStringLiteral("clips");
    row.model = run->model;
    row.projectId = run->source.projectId;
    row.prompt = runPrompt(*run);
    row.costUsd = cost;
    row.outputText = pickedSummary(picked);
    row.inputTokens = run->totals.input;
    row.outputTokens = run->totals.output;
    const qsizetype proposals = qsizetype(run->collected.size());
    // The row is inserted even when nothing was picked, because the tokens have been spent; the
    // failure for an empty result is raised only afterwards. A failed insert also reaches the
    // caller as an error instead of the reels. Capturing run here would let its last reference end
    // on this thread, so the values are captured singly.
    run->generations->insert(row).then([promise = run->promise, picked, cost, proposals](QFuture<GenerationRow> stored) {
        try {
            stored.waitForFinished();  // rethrows a database failure
            if (picked.empty()) {
                throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aiFoundNoValid),
                                    QStringLiteral("no reel left of %1 proposals after snapping").arg(proposals));
            }
            promise->addResult(ReelPickResult{picked, cost});
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    // Set only after the insert has been started: if something above throws, finished is still
    // false and the caller's catch can report the error through fail.
    run->finished = true;
}

// Handles the first window from i on that has text and skips silent ones without a request.
// Skipped windows still count in the total, so with three windows and a silent second one the
// progress goes from 1 of 3 to 3 of 3. When none is left, the run is finished, even if no request
// was ever sent.
void runWindow(const std::shared_ptr<ReelPickRun>& run, int i) {
    const int total = int(run->windows.size());
    QString lines;
    while (i < total) {
        const TimeSpan& window = run->windows[i];
        lines = run->transcript.toPromptLines(window.startMs, window.endMs);
        if (!lines.trimmed().isEmpty()) {
            break;
        }
        ++i;
    }
    if (i >= total) {
        finishRun(run);
        return;
    }
    const int count = reelPickWindowCount(run->windows[i], total, run->request.count, run->source.durationMs);
    GeminiGenerateOptions options;
    options.model = run->model;
    options.temperature = 0.4;
    options.cancel = run->cancel;
    options.system = reelPickSystemInstruction();
    run->gemini.generateJson(buildReelPickPrompt(run->request, lines, count), reelPickSchema(), options)
        .then([run, i, total](QFuture<GeminiTextResult> answered) {
            try {
                // result() needs a stored result, so the empty case is handled first.
                // waitForFinished throws the stored exception if there is one; an end with neither
                // result nor exception is reported as cancelled.
                if (answered.resultCount() == 0) {
                    answered.waitForFinished();  // rethrows the client's failure
                    throw CancelledFailure(texts()->cancelledStatus());
                }
                const GeminiTextResult answer = answered.result();
                std::vector<ReelSuggestion> parsed = parseReelSuggestions(decodeGeminiJson(answer));
                run->collected.insert(run->collected.end(), parsed.begin(), parsed.end());
                run->totals = run->totals.plus(answer.usage);
                if (run->progress) {
                    run->progress(i + 1, total);
                }
                // Runs inside the try block, so errors from starting the next window or from
                // finishRun end in fail too. One failed window ends the whole run, and what
                // earlier windows collected is not delivered.
                runWindow(run, i + 1);
            } catch (...) {
                run->fail(std::current_exception());
            }
        });
}

}  // namespace

QFuture<ReelPickResult> AiService::suggestReels(const Gemini& gemini, const MediaAsset& source, CancelTokenPtr cancel,
                                                ReelPickProgress progress, const ReelPickRequest& request,
                                                const Transcript& transcript, bool usePro) const {
    // The client, source, request and transcript are copied into the run, because the
    // continuations use them after this call has returned and the caller's references may be gone.
    auto run = std::make_shared<ReelPickRun>(ReelPickRun{
        .gemini = gemini,
        .generations = generations_,
        .source = source,
        .cancel = std::move(cancel),
        .progress = std::move(progress),
        .request = request,
        .transcript = transcript,
        .model = usePro ? gemini.models().pro : gemini.models().text,
        .windows = reelPickWindows(source.durationMs),
    });
    QFuture<ReelPickResult> future = run->promise->future();
    run->promise->start();
    // The first window starts within this call. Errors raised here are put into the future, so
    // callers have one place to look for failures.
    try {
        runWindow(run, 0);
    } catch (...) {
        run->fail(std::current_exception());
    }
    return future;
}

QFuture<ReelPickEstimate> AiService::estimateReelPick(const Gemini& gemini, const Transcript& transcript,
                                                      const ReelPickRequest& request, bool usePro) const {
    const QString model = usePro ? gemini.models().pro : gemini.models().text;
    const QString prompt = buildReelPickPrompt(request, transcript.toPromptLines(), request.count);
    // Assumes 300 output tokens for each reel wanted, so 3 reels count as 900. The input is
    // counted for one prompt over the whole transcript, without the windows and their overlap, so
    // the cost is an approximation for long sources.
    const qint64 outputTokens = qint64(std::max(request.count, 0)) * 300;
    return gemini.countTokens(model, prompt).then([model, outputTokens](qint64 inputTokens) {
        return ReelPickEstimate{inputTokens, estimateGeminiCost(model, TokenUsage{inputTokens, outputTokens})};
    });
}

}  // namespace cutloom
