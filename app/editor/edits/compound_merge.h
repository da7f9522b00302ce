#pragma once
// What the merge of consecutive main-track pieces renders and the transcript of the merged file.
// The merge edit is a reel of only the members, with the pieces' own adjustments but none of the
// reel's layers (no captions, clips, tracks, grade or gaps), so the rendered file is the members'
// pictures and sound as one piece. Pure functions on immutable values; any thread.

#include "app/captions/caption_lines.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/transcript.h"

#include <QStringList>
#include <optional>
#include <utility>

namespace cutloom {

// A reel draft with its document, as the renderer takes them.
using MergeEdit = std::pair<ReelDraft, ReelDocument>;

// The words per line of a merged file's transcript.
inline constexpr qint64 kMergedTranscriptWordsPerLine = 12;

// The draft holds the pieces `memberIds` in that order (ids that name no piece are left out). The
// document is a default one that keeps the reel's background colour, canvas background and
// multicam group; its per-piece adjustments are the members' existing ones, the first member's
// (its own or the defaults) with a cut as its transition; its mix is the reel's without ducking
// and loudness normalisation.
MergeEdit buildMergeEdit(const ReelDraft& draft, const ReelDocument& document, const QStringList& memberIds);

// The transcript of the merged file: the sources' words placed on the merge edit's timeline,
// grouped into lines of at most 12 words, one segment per line (source imported, no language).
// None when no word falls on it.
std::optional<Transcript> buildMergedTranscript(const MergeEdit& merge, const TranscriptMap& transcripts);

}  // namespace cutloom
