#pragma once
// Phrase search over the words of a transcript and the texts of word ranges, for the transcript
// panel. Pure functions on values, any thread.

#include "app/captions/word_index.h"

#include <QString>
#include <vector>

namespace cutloom {

// First and last flat word index, both inclusive (first <= last).
struct WordRange {
    int first = 0;
    int last = 0;
    bool operator==(const WordRange&) const = default;
    bool contains(int index) const { return index >= first && index <= last; }
};

// The text in Unicode's composed form (NFC), case-folded, with every punctuation character removed
// (Unicode's P categories: the ASCII marks, and those of every language the program speaks, such as
// ¿ ¡ « » ’ “ ” … ، ؟ । 。 ， 「 」); nothing trimmed. Symbols ($ + < =) and letters stay.
QString normalizeSearchText(const QString& text);

// Every run of words that reads as the query: the query is trimmed and split at (Unicode) white
// space into pieces, each normalised like the words; every piece but the last equals its word, the
// last is a prefix of its word. Runs may overlap and come in word order; no pieces gives no hits.
std::vector<WordRange> searchTranscriptWords(const WordIndex& words, const QString& query);

// The texts of the words first..last joined with single spaces.
QString joinWordRange(const WordIndex& words, const WordRange& range);

// A segment label: the text, or its first kMaxLabelChars characters followed by "…" when longer.
inline constexpr int kMaxLabelChars = 40;
QString shortenLabel(const QString& text);

}  // namespace cutloom
