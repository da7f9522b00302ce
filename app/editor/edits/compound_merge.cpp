/*
 * Prepares a small reel made of chosen pieces and derives the text spoken in it. The first
 * function picks the pieces and the settings that go with them. The second takes that result, not
 * the original reel, and lays it out as a main track, so the word times it writes count from the
 * start of the merged piece.
 */
#include "app/editor/edits/compound_merge.h"

#include "app/model/main_track.h"

namespace cutloom {

MergeEdit buildMergeEdit(const ReelDraft& draft, const ReelDocument& document, const QStringList& memberIds) {
    std::vector<ReelSegment> members;
    members.reserve(std::size_t(memberIds.size()));
    for (const QString& id : memberIds) {
        // Ids lead the search, so they set the order whatever the draft's order is: c, x, a with x
        // unknown gives c, a.
        for (const ReelSegment& s : draft.segments) {
            if (s.id == id) {
                members.push_back(s);
                break;
            }
        }
    }

    ReelDocument merged;
    merged.backgroundColor = document.backgroundColor;
    merged.canvasBackground = document.canvasBackground;
    merged.multicamSync = document.multicamSync;
    merged.mix = document.mix.copyWith({.ducking = false, .normalize = false});
    AdjustmentsMap adjustments;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QString& id = members[i].id;
        if (i == 0) {
            // The file starts with the first member's picture, not a transition from what came before.
            adjustments.emplace_back(id, document.adjustmentsFor(id).copyWith({.transition = TransitionType::cut}));
        } else if (const SourceAdjustments* existing = findAdjustments(document.sourceAdjustments, id)) {
            // A later member without adjustments gets no entry and so stays at the defaults; the
            // first one always gets an entry, since its cut has to be stored.
            adjustments.emplace_back(id, *existing);
        }
    }
    merged.sourceAdjustments = std::move(adjustments);
    return {draft.copyWith({.segments = std::move(members)}), std::move(merged)};
}

std::optional<Transcript> buildMergedTranscript(const MergeEdit& merge, const TranscriptMap& transcripts) {
    const MainTrack track = MainTrack::build(merge.first, merge.second);
    const std::vector<CaptionWord> words = captionWords(track, transcripts);
    if (words.empty()) return std::nullopt;

    std::vector<TranscriptSegment> segments;
    // Each caption line becomes one segment, so 25 words need at least three. Word times are
    // copied as they are, already on the merged timeline.
    for (const CaptionLine& line : chunkCaptionLines(words, kMergedTranscriptWordsPerLine)) {
        TranscriptSegment segment;
        segment.startMs = line.startMs();
        segment.endMs = line.endMs();
        segment.words.reserve(line.words.size());
        for (const CaptionWord& w : line.words) {
            segment.words.push_back(Word{.startMs = w.startMs, .endMs = w.endMs, .text = w.text});
        }
        segments.push_back(std::move(segment));
    }
    Transcript transcript;
    transcript.source = TranscriptSource::imported;
    transcript.language.reset();
    transcript.segments = std::move(segments);
    return transcript;
}

}  // namespace cutloom
