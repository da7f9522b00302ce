// The pre-render check of a reel draft, in the user's language.

#include "app/core/timecode.h"
#include "app/model/clip_numbering.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/reel_draft.h"
#include "app/model/reel_draft_check.h"

namespace cutloom {

namespace {

// The short time of the messages: minutes and seconds, hours in front from one hour on.
QString shortTime(qint64 ms) { return formatTimeLabel(ms, false); }

// A segment of exactly 300 ms passes; one of 299 ms is an error.
constexpr qint64 kShortestSegmentMs = 300;

}  // namespace

// Binds the check to the default localizations; a caller with texts of its own calls
// validateReelDraft directly.
QList<ClipIssue> ReelDraft::validate(const QHash<QString, qint64>& durations, qint64 overlayLengthMs,
                                     PlatformLimit limit) const {
    return validateReelDraft(*this, *defaultLocalizations(), durations, overlayLengthMs, limit);
}

// Issues come in a fixed order: hooks, then each segment in stored order, then overlaps, then the
// total length. An issue without a segment id concerns the whole reel, the others name their
// segment.
QList<ClipIssue> validateReelDraft(const ReelDraft& draft, const AppLocalizations& texts,
                                   const QHash<QString, qint64>& durations, qint64 overlayLengthMs,
                                   PlatformLimit limit) {
    const AppLocalizations* l10n = &texts;
    const std::vector<ReelSegment>& segments = draft.segments;
    QList<ClipIssue> issues;
    if (segments.empty()) {
        // A reel may consist of overlays alone: without segments, an overlay length of 1 ms or
        // more leaves the list empty.
        if (overlayLengthMs < 1) {
            issues.append({IssueLevel::error, l10n->noSegmentsYet(), std::nullopt});
        }
        return issues;
    }

    int hooks = 0;
    for (const ReelSegment& s : segments) {
        hooks += s.type == SegmentType::hook ? 1 : 0;
    }
    if (hooks == 0) {
        issues.append({IssueLevel::warning, l10n->noHookAtStart(), std::nullopt});
    } else if (hooks > 1) {
        issues.append({IssueLevel::warning, l10n->moreThanOneHook(), std::nullopt});
    }

    // One entry per segment, at the same index. An entry without a number marks a hook, which is
    // named by its role.
    const std::vector<std::optional<int>> numbers = clipNumbers(segments);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ReelSegment& s = segments[i];
        const QString label = numbers[i] ? l10n->clipNumberLabel(*numbers[i]) : l10n->hookRole();
        const auto duration = durations.constFind(s.assetId);
        if (duration == durations.constEnd()) {
            issues.append({IssueLevel::error, l10n->segmentSourceMissing(label), s.id});
            // Without a known source length the range cannot be judged, so the missing source is
            // this segment's one error here. It still takes part in the overlap check below.
            continue;
        }
        if (s.startMs < 0 || s.startMs >= s.endMs) {
            issues.append({IssueLevel::error, l10n->segmentStartAfterEnd(label), s.id});
        } else if (s.endMs - s.startMs < kShortestSegmentMs) {
            issues.append({IssueLevel::error, l10n->segmentTooShort(label), s.id});
        }
        if (s.endMs > *duration) {
            issues.append({IssueLevel::error, l10n->segmentPastSourceEnd(label, shortTime(*duration)), s.id});
        }
    }

    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t j = i + 1; j < segments.size(); ++j) {
            const ReelSegment& a = segments[i];
            const ReelSegment& b = segments[j];
            // Compares each pair once. The issue carries the id of the later segment in the list,
            // even when that one starts earlier in the source.
            if (a.assetId == b.assetId && a.startMs < b.endMs && b.startMs < a.endMs) {
                issues.append({IssueLevel::warning, l10n->segmentsOverlap(shortTime(a.startMs), shortTime(b.startMs)),
                               b.id});
            }
        }
    }

    const int seconds = info(limit).maxSeconds;
    const qint64 total = draft.totalDurationMs();
    // The multiplication is done in 64 bits, and a total equal to the limit is still allowed.
    if (seconds == 0 || total <= qint64(seconds) * 1000) {
        return issues;
    }
    const QString limitName = enumLabel(limit).value_or(cutloom::label(limit));
    issues.append({IssueLevel::warning, l10n->totalOverPlatformLimit(shortTime(total), limitName, seconds), std::nullopt});
    return issues;
}

}  // namespace cutloom
