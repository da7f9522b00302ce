/*
 * Turns typed rows into a plan in a single pass. Each row's text is parsed, built into segments
 * and validated as a draft, and a later stage runs only while the row has no errors. A row's
 * outcome goes to the plan's reels or to its errors, so one bad row leaves the others planned.
 */
#include "app/projects/bulk_reels.h"

#include "app/core/app_failure.h"
#include "app/model/reel_draft.h"
#include "app/projects/clip_list.h"

namespace cutloom {

BulkReelPlan planBulkReels(const std::vector<BulkReelInput>& inputs, const std::function<QString(qint64)>& defaultTitle,
                           const QString& defaultSource, const QHash<QString, qint64>& sourceDurations,
                           qint64 startNumber, const QStringList& numberedSources, const AppLocalizations& texts) {
    BulkReelPlan plan;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const BulkReelInput& input = inputs[index];
        const int i = int(index);
        // Skipping does not renumber: with startNumber 3 and only row 1 blank, rows 0 and 2 get
        // the numbers 4 and 6.
        if (input.title.trimmed().isEmpty() && input.text.trimmed().isEmpty()) continue;
        QStringList errors;
        const ClipListParse parse = parseClipList(input.text);
        for (const ClipListError& e : parse.errors) errors << texts.lineError(e.line, e.message);
        // Blank and comment lines give neither entries nor errors, so a row with just a title ends
        // up here.
        if (parse.entries.empty() && parse.errors.empty()) errors << texts.reelHasNoClips();
        std::vector<ReelSegment> segments;
        if (errors.isEmpty()) {
            try {
                // With nothing existing, the result is the new segments alone. The first "@n"
                // beyond numberedSources throws, so a row reports one such line at a time.
                segments = buildSegmentsFromClipList(parse, {}, false, defaultSource, numberedSources);
            } catch (const ValidationFailure& failure) {
                errors << failure.message();
                segments.clear();
            }
        }
        const QString title = input.title.trimmed().isEmpty() ? defaultTitle(startNumber + i + 1) : input.title.trimmed();
        if (errors.isEmpty()) {
            ReelDraft draft;
            draft.title = title;
            draft.segments = segments;
            // No length limit here; warnings (no hook, overlaps) never stop a row.
            for (const ClipIssue& issue : draft.validate(sourceDurations, 0, PlatformLimit::unlimited)) {
                if (issue.level == IssueLevel::error) errors << issue.message;
            }
        }
        if (!errors.isEmpty()) {
            plan.errors.emplace(i, errors);
        } else {
            // The draft took its own copy of the segments, so they can be moved out here.
            plan.reels.emplace_back(std::move(segments), title);
        }
    }
    return plan;
}

}  // namespace cutloom
