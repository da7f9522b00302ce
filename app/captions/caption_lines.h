#pragma once
// Caption words and lines: the words of the reel's source transcripts placed on the reel's output
// timeline (clipped to the visible part of each placement) and grouped into caption lines. The
// same lines feed the ASS writer, the caption preview and subtitle exports. Pure computations on
// immutable values; nothing is cached. Any thread.

#include "app/model/transcript.h"
#include "app/model/caption_track.h"
#include "app/model/main_track.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace cutloom {

struct CaptionWord {
    qint64 startMs = 0;
    qint64 endMs = 0;  // at least start + 30
    QString text;
    int placementIndex = 0;

    bool operator==(const CaptionWord&) const = default;
};

// One caption line: never empty; it starts at its first word's start and ends at its last word's end.
struct CaptionLine {
    std::vector<CaptionWord> words;

    qint64 startMs() const { return words.front().startMs; }
    qint64 endMs() const { return words.back().endMs; }
    bool operator==(const CaptionLine&) const = default;
};

// The transcripts of a reel's sources, in the order the callers give them (media asset id first).
using TranscriptMap = std::vector<std::pair<QString, Transcript>>;

const Transcript* findTranscript(const TranscriptMap& transcripts, const QString& assetId);

// Every word of the main track's placements, placement after placement.
std::vector<CaptionWord> captionWords(const MainTrack& track, const TranscriptMap& transcripts);

// Groups words into lines of at most `wordsPerLine` words, breaking at a change of placement, a
// gap above 700 ms and after a word ending a sentence.
std::vector<CaptionLine> chunkCaptionLines(const std::vector<CaptionWord>& words, qint64 wordsPerLine);

// The caption layer of the second language when the captions are on and bilingual; none otherwise.
std::optional<CaptionTrack> bilingualTrack(const CaptionTrack& track);

// The transcripts with translated segments in place of their own (matched by start and end);
// untranslated segments stay only when `keepUntranslated` is set.
TranscriptMap translatedTranscripts(const CaptionTranslation& translation, const TranscriptMap& transcripts,
                                    bool keepUntranslated);

struct CaptionLineSet {
    std::vector<CaptionLine> lines;
    std::vector<CaptionLine> secondLines;  // empty unless the captions are on and bilingual
};
CaptionLineSet buildCaptionLines(const MainTrack& track, const CaptionTrack& captions, const TranscriptMap& transcripts);

// When a line disappears: the next line's start when that follows less than 300 ms after this
// line's last word ends, else its own end.
qint64 captionLineEnd(const std::vector<CaptionLine>& lines, std::size_t index);

}  // namespace cutloom
