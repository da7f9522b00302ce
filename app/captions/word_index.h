#pragma once
// The words of a transcript in time order, searched by bisection: the word at a time, and a time
// moved onto the nearest word boundary when one lies within reach. Reel picking snaps the model's
// proposals with it and the clipping workspace snaps marks typed or dragged by the user.
// The words are taken to be time-ordered and non-overlapping, as transcripts keep them.

#include "app/model/transcript.h"

#include <QtGlobal>
#include <vector>

namespace cutloom {

class WordIndex {
public:
    // A boundary farther than this from the time is not snapped to.
    static constexpr qint64 kSnapReachMs = 400;

    WordIndex() = default;
    // Every word of every segment, in transcript order.
    explicit WordIndex(const Transcript& transcript);
    explicit WordIndex(std::vector<Word> words) : words_(std::move(words)) {}

    const std::vector<Word>& words() const { return words_; }
    bool isEmpty() const { return words_.empty(); }

    // The index of the word whose [start, end) holds `timeMs`, or -1.
    int indexAt(qint64 timeMs) const;
    // Inside a word: its start. Otherwise the start of the next word when it begins at most
    // kSnapReachMs later; else `timeMs` unchanged.
    qint64 snapStart(qint64 timeMs) const;
    // Inside a word: its end. Otherwise the end of the last word that ended at or before `timeMs`
    // when that was at most kSnapReachMs earlier; else `timeMs` unchanged.
    qint64 snapEnd(qint64 timeMs) const;

private:
    // The first word whose end is after `timeMs` (words_.size() when none).
    std::size_t firstEndingAfter(qint64 timeMs) const;

    std::vector<Word> words_;
};

}  // namespace cutloom
