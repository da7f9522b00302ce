#pragma once
// A small ggml whisper model made on the fly for tests that run the real whisper-cli. The encoder
// has random weights; the decoder's layers are zero and its position embeddings point each
// decoding step at the next token of a fixed script, so whatever the audio, whisper "hears" the
// script: a start timestamp, the given tokens, an end timestamp and end-of-text. It has the shape
// of tiny.en (width 384, six heads, four layers each side), so whisper's DTW preset for it fits;
// the file is about 78 MB, as large as the real one.

#include <QString>
#include <QStringList>

namespace cutloom::test {

struct SyntheticWhisperScript {
    // Token texts in the vocabulary's form: a leading space starts a word (" Clip", "vane", ",").
    QStringList tokens = {QStringLiteral(" Clip"), QStringLiteral("vane"), QStringLiteral(" cuts"),
                          QStringLiteral(" long"), QStringLiteral(" videos"), QStringLiteral(","),
                          QStringLiteral(" fast"), QStringLiteral(".")};
    // The segment's closing timestamp in ms (a multiple of 20, at most 30000).
    int endMs = 1500;
};

// Writes the model to `path`; false with `error` set when the file cannot be written.
bool writeSyntheticWhisperModel(const QString& path, const SyntheticWhisperScript& script = {},
                                QString* error = nullptr);

}  // namespace cutloom::test
