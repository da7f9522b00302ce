#pragma once
// Reading whisper.cpp's full JSON output ("-ojf") into a transcript: tokens joined into words,
// each word ending where the next begins. Pure functions, any thread.
//
// whisper writes token texts as raw bytes of its vocabulary, so a character of a script written
// with several UTF-8 bytes (Devanagari, CJK) is often split over two tokens and a token's text on
// its own is not valid UTF-8. The reader therefore keeps token texts as bytes until the words are
// joined.

#include "app/model/transcript.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace cutloom {

// Raises ProcessFailure ("Invalid whisper output") for text that is not a JSON object or that holds
// a time beyond the range transcripts keep (kLargestExactInteger ms), FormatError for a value of
// the wrong type inside it. A token probability outside 0..1 is left out of its word's confidence.
Transcript parseWhisperJson(const QByteArray& text);

// The words of one segment's tokens (a JSON array; elements that are not objects are skipped).
std::vector<Word> whisperTokensToWords(const nlohmann::ordered_json& tokens, qint64 segmentEndMs);

// The bytes with every byte that is not part of a well-formed UTF-8 sequence replaced by a
// private-use character that stands for it, and raw control characters inside JSON strings
// escaped, so that a strict JSON parser accepts whisper's output. Exposed for tests.
QByteArray makeWhisperJsonParseable(const QByteArray& text);
// Reverses the byte stand-ins of makeWhisperJsonParseable in one parsed text.
QByteArray restoreWhisperBytes(const std::string& text);

}  // namespace cutloom
