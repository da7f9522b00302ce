/*
 * Flattens a transcript's segments into one word list and answers time queries by binary search.
 * Lookup and both snaps start from the first word ending after the time; its start tells whether
 * the time is inside it or in a gap.
 */
#include "app/captions/word_index.h"

#include <algorithm>

namespace cutloom {

WordIndex::WordIndex(const Transcript& transcript) {
    for (const TranscriptSegment& segment : transcript.segments) {
        words_.insert(words_.end(), segment.words.begin(), segment.words.end());
    }
}

std::size_t WordIndex::firstEndingAfter(qint64 timeMs) const {
    // The strict comparison skips a word ending exactly at the time: with words 1000–1400 and
    // 1500–1900, 1400 gives index 1.
    const auto it = std::upper_bound(words_.begin(), words_.end(), timeMs,
                                     [](qint64 t, const Word& word) { return t < word.endMs; });
    return std::size_t(it - words_.begin());
}

int WordIndex::indexAt(qint64 timeMs) const {
    const std::size_t i = firstEndingAfter(timeMs);
    if (i < words_.size() && words_[i].startMs <= timeMs) {
        return int(i);
    }
    return -1;
}

qint64 WordIndex::snapStart(qint64 timeMs) const {
    const std::size_t i = firstEndingAfter(timeMs);
    if (i >= words_.size()) {
        return timeMs;
    }
    const qint64 start = words_[i].startMs;
    // Inside the word, or a boundary close enough ahead.
    if (start <= timeMs || start - timeMs <= kSnapReachMs) {
        return start;
    }
    return timeMs;
}

qint64 WordIndex::snapEnd(qint64 timeMs) const {
    const std::size_t i = firstEndingAfter(timeMs);
    if (i < words_.size() && words_[i].startMs <= timeMs) {
        return words_[i].endMs;
    }
    // No word ends at or before the time, so words_[i - 1] would be out of range; an empty index
    // lands here too.
    if (i == 0) {
        return timeMs;
    }
    const qint64 end = words_[i - 1].endMs;
    return timeMs - end <= kSnapReachMs ? end : timeMs;
}

}  // namespace cutloom
