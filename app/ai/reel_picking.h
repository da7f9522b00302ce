#pragma once
// Reel picking: a source's transcript turned into proposed reels. The model reads the transcript as
// timed lines (long sources in overlapping windows); its answers are parsed leniently, snapped to
// word boundaries, de-duplicated by their hooks and ranked by viral score. AiService::suggestReels
// (ai_access.h) runs the requests and records the run in the generations log. Pure functions here.

#include "app/ai/gemini.h"
#include "app/captions/word_index.h"
#include "app/model/enums.h"
#include "app/model/source_adjustments.h"
#include "app/model/transcript.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

// A start and an end in milliseconds of a source.
struct TimeSpan {
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 lengthMs() const { return endMs - startMs; }
    bool operator==(const TimeSpan&) const = default;
};

// What the suggestion dialog asks for.
struct ReelPickRequest {
    int count = 3;          // reels wanted
    int targetSeconds = 0;  // 0: free length
    // "auto" or the English name of the language of the texts ("Indonesian", "English").
    QString language = QStringLiteral("auto");
    ClipStyle style = ClipStyle::edukasi;
    QString niche;              // may be empty
    QString extraInstructions;  // may be empty
};

struct ReelSuggestion {
    QString title = QStringLiteral("Reel");
    TimeSpan hook;
    std::vector<TimeSpan> clips;  // in the model's order
    QString reason;
    int viralScore = 0;  // 0..100
    QString hookText;

    bool operator==(const ReelSuggestion&) const = default;

    static constexpr qint64 kMinHookMs = 800;
    static constexpr qint64 kMinClipMs = 1000;

    // Hook and clips clamped to [0, durationMs] and, when the index holds words, snapped to word
    // boundaries. Clips shorter than kMinClipMs are left out; none when the hook is shorter than
    // kMinHookMs or no clip is left.
    std::optional<ReelSuggestion> snapToWords(qint64 durationMs, const WordIndex& index) const;
    // A hook segment (label = hook text) followed by one clip segment per clip, each with a new id,
    // the crop centred and multicam off.
    std::vector<ReelSegment> toSegments(const QString& assetId) const;
};

struct ReelPickResult {
    std::vector<ReelSuggestion> suggestions;  // in pick order
    double costUsd = 0.0;
};

struct ReelPickEstimate {
    qint64 inputTokens = 0;
    double costUsd = 0.0;
};

// Windows of at most 25 minutes that start every 24.5 minutes (30 s of overlap); one window (0,
// duration) for sources up to 25 minutes.
inline constexpr qint64 kReelPickWindowMs = 1500000;
inline constexpr qint64 kReelPickWindowStepMs = 1470000;
QList<TimeSpan> reelPickWindows(qint64 durationMs);

// The number of reels asked of one window: the whole count for a single window, else the window's
// share of it rounded up, plus one.
int reelPickWindowCount(const TimeSpan& window, int windowCount, int count, qint64 durationMs);

// "dalam bahasa yang sama dengan transkrip/isi" for "auto", else "dalam bahasa " + language.
QString reelPickLanguageClause(const QString& language);
QString buildReelPickPrompt(const ReelPickRequest& request, const QString& transcriptLines, int count);
QString reelPickSystemInstruction();
GeminiJson reelPickSchema();

// The proposals of one decoded answer; anything unusable is skipped, never a failure.
std::vector<ReelSuggestion> parseReelSuggestions(const GeminiJson& answer);

// The best `count` by viral score, leaving out those whose hook overlaps an already picked hook by
// more than half of the shorter one.
std::vector<ReelSuggestion> pickReels(const std::vector<ReelSuggestion>& suggestions, int count);

}  // namespace cutloom
