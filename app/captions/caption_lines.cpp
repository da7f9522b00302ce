/*
 * Turns a reel's main track and the transcripts of its sources into timed caption lines.
 * buildCaptionLines drives the path: it picks or translates the transcripts, captionWords places
 * their words on the output timeline and clips them, and chunkCaptionLines groups the result. For
 * bilingual captions the same path runs a second time over the translated segments alone. The
 * words handed out are copies without pointers into a transcript, so the translated transcripts
 * may be temporaries. captionLineEnd stands apart because the end of a line on screen depends on
 * the line after it.
 */
#include "app/captions/caption_lines.h"

#include <algorithm>
#include <map>

namespace cutloom {

namespace {

// The text's last character is a full stop, !, ? or an ellipsis; a final line break is looked past,
// as "$" of a regular expression does.
bool endsSentence(const QString& text) {
    qsizetype end = text.size();
    if (end > 0 && text[end - 1] == QLatin1Char('\n')) --end;
    // Empty text and a lone line break end no sentence; the check also keeps the index below in
    // range.
    if (end == 0) return false;
    const QChar last = text[end - 1];
    return last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?') || last == QChar(0x2026);
}

// A transcript's words in reading order, and whether their starts and their ends both never go back
// (as a transcription's do): then the words that overlap a time range are one run, found by
// binary search.
struct WordIndex {
    std::vector<const Word*> words;
    bool ordered = true;
};

WordIndex indexWords(const Transcript& transcript) {
    WordIndex index;
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Word& word : segment.words) {
            if (!index.words.empty()) {
                const Word& previous = *index.words.back();
                // Both orders count, since captionWords searches once by end and once by start.
                // Words at 0 to 900 and 100 to 400 have rising starts but falling ends, and one
                // such pair turns the binary search off for the whole transcript.
                if (word.startMs < previous.startMs || word.endMs < previous.endMs) index.ordered = false;
            }
            index.words.push_back(&word);
        }
    }
    return index;
}

}  // namespace

const Transcript* findTranscript(const TranscriptMap& transcripts, const QString& assetId) {
    for (const auto& [id, transcript] : transcripts) {
        if (id == assetId) return &transcript;
    }
    return nullptr;
}

std::vector<CaptionWord> captionWords(const MainTrack& track, const TranscriptMap& transcripts) {
    std::vector<CaptionWord> words;
    const auto& placements = track.placements;
    // Several placements may show the same asset, so a transcript is indexed once per call. Its
    // address can be the key because the transcripts stay in place while the call runs.
    std::map<const Transcript*, WordIndex> indexes;
    for (std::size_t j = 0; j < placements.size(); ++j) {
        const MainTrackPlacement& placement = placements[j];
        const Transcript* transcript = findTranscript(transcripts, placement.segment.assetId);
        if (!transcript) continue;
        auto known = indexes.find(transcript);
        if (known == indexes.end()) known = indexes.emplace(transcript, indexWords(*transcript)).first;
        const WordIndex& index = known->second;
        const qint64 nextOverlap = j + 1 < placements.size() ? placements[j + 1].overlapMs : 0;
        // Half of the overlap at each end is given up. A start of 10000, a length of 5000, an
        // overlap of 400 and a next overlap of 600 leave 10200 to 14700 for the words.
        const qint64 lower = placement.startMs + placement.overlapMs / 2;
        const qint64 upper = placement.startMs + placement.lengthMs - nextOverlap / 2;
        const qint64 from = placement.segment.startMs;
        const qint64 to = placement.segment.endMs;
        auto first = index.words.begin();
        auto last = index.words.end();
        // Without this order the bounds stay at the whole list and the range test inside the loop
        // does all the choosing.
        if (index.ordered) {
            // Ends and starts never go back: the words ending after `from` and starting before `to`.
            first = std::partition_point(first, last, [from](const Word* w) { return w->endMs <= from; });
            last = std::partition_point(first, last, [to](const Word* w) { return w->startMs < to; });
        }
        for (auto it = first; it != last; ++it) {
            const Word& word = **it;
            if (!(word.endMs > from && word.startMs < to)) continue;
            const qint64 t = std::max(placement.timelineTimeOf(word.startMs), lower);
            const qint64 u = std::min(placement.timelineTimeOf(word.endMs), upper);
            // This also drops words wholly outside the visible part, where u lies before t. A word
            // clipped to 14680 to 14700 keeps 20 ms and goes.
            if (u - t < 30) continue;
            words.push_back({t, u, word.text, int(j)});
        }
    }
    return words;
}

std::vector<CaptionLine> chunkCaptionLines(const std::vector<CaptionWord>& words, qint64 wordsPerLine) {
    std::vector<CaptionLine> lines;
    CaptionLine current;
    for (const CaptionWord& word : words) {
        if (!current.words.empty()) {
            const CaptionWord& last = current.words.back();
            // The break is decided when the next word arrives. After a word ending at 2000, a
            // start at 2700 may stay on the line and one at 2701 may not. A limit of 1 or less
            // gives lines of one word, not empty lines.
            const bool keep = qint64(current.words.size()) < wordsPerLine &&
                              word.placementIndex == last.placementIndex && word.startMs - last.endMs <= 700 &&
                              !endsSentence(last.text);
            if (!keep) {
                lines.push_back(std::move(current));
                // A moved-from line has no dependable content, so a fresh one must take its place
                // before the word is added.
                current = CaptionLine{};
            }
        }
        current.words.push_back(word);
    }
    if (!current.words.empty()) lines.push_back(std::move(current));
    return lines;
}

std::optional<CaptionTrack> bilingualTrack(const CaptionTrack& track) {
    if (!track.enabled || !track.translation || track.translation->mode != CaptionTranslationMode::bilingual) {
        return std::nullopt;
    }
    CaptionTrack second;
    second.enabled = true;
    second.style = track.translation->style;
    second.highlight = track.translation->highlight;
    second.wordsPerLine = track.wordsPerLine;
    second.y = track.translation->y;
    // With no keywords, nothing in the second layer is highlighted as one; with no translation
    // below, the result does not itself count as bilingual.
    second.keywords = {};
    second.lineAnimation = track.lineAnimation;
    second.translation = std::nullopt;
    return second;
}

TranscriptMap translatedTranscripts(const CaptionTranslation& translation, const TranscriptMap& transcripts,
                                    bool keepUntranslated) {
    TranscriptMap out;
    for (const auto& [assetId, transcript] : transcripts) {
        const std::vector<TranscriptSegment>* translated = nullptr;
        for (const auto& [id, segments] : translation.segments) {
            if (id == assetId) translated = &segments;  // a later entry for the same asset wins
        }
        if (translated && !translated->empty()) {
            std::map<std::pair<qint64, qint64>, const TranscriptSegment*> index;
            // Both times must match exactly: a translation for 1000 to 2500 does not replace a
            // segment of 1000 to 2501. Of two translated segments with equal times the later one
            // is used.
            for (const TranscriptSegment& segment : *translated) index[{segment.startMs, segment.endMs}] = &segment;
            std::vector<TranscriptSegment> segments;
            for (const TranscriptSegment& own : transcript.segments) {
                const auto it = index.find({own.startMs, own.endMs});
                if (it != index.end()) {
                    segments.push_back(*it->second);
                } else if (keepUntranslated) {
                    segments.push_back(own);
                }
            }
            out.emplace_back(assetId, transcript.withSegments(std::move(segments)));
        } else if (keepUntranslated) {
            // When the asset is left out instead, captionWords finds no transcript for it and
            // skips its placements.
            out.emplace_back(assetId, transcript);
        }
    }
    return out;
}

CaptionLineSet buildCaptionLines(const MainTrack& track, const CaptionTrack& captions, const TranscriptMap& transcripts) {
    CaptionLineSet set;
    // Replacing falls back on the original segments where a translation is lacking, while the
    // second layer leaves them out, so it does not repeat the first language. The first lines are
    // built even with the captions off; the painter tests that itself.
    const bool replace = captions.translation && captions.translation->mode == CaptionTranslationMode::replace;
    const TranscriptMap mainTranscripts =
        replace ? translatedTranscripts(*captions.translation, transcripts, true) : transcripts;
    set.lines = chunkCaptionLines(captionWords(track, mainTranscripts), captions.wordsPerLine);
    if (bilingualTrack(captions)) {
        set.secondLines = chunkCaptionLines(
            captionWords(track, translatedTranscripts(*captions.translation, transcripts, false)), captions.wordsPerLine);
    }
    return set;
}

qint64 captionLineEnd(const std::vector<CaptionLine>& lines, std::size_t index) {
    const CaptionLine& line = lines[index];
    // A next line that starts before this one ends also passes the test, so this line gives way
    // early. For an end of 1000, a next start of 1250 gives 1250, while 1300 gives 1000.
    if (index + 1 < lines.size() && lines[index + 1].startMs() - line.endMs() < 300) {
        return lines[index + 1].startMs();
    }
    return line.endMs();
}

}  // namespace cutloom
