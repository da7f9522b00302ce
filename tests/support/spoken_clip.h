#pragma once
// A tiny video with real speech for tests: espeak-ng speaks each part of a script to its own WAV,
// the parts are joined with stretches of digital silence between them, and FFmpeg puts the sound
// onto a plain lavfi picture. Every word comes back with the time it is heard, so a test can seed
// a transcript that matches the audio, and every pause with its span, so a test knows where
// FFmpeg's silencedetect must find it. Runs the programs synchronously: test code only.

#include "app/model/transcript.h"
#include "app/model/value_types.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom::test {

// One spoken part: its words, then the silence that follows it (the last part's before the end).
struct SpokenPart {
    QString text;
    qint64 silenceAfterMs = 150;
};

struct SpokenClip {
    QString path;  // the video (mp4: H.264 picture, AAC speech)
    QString wavPath;  // the speech alone (WAV, 22050 Hz mono)
    qint64 durationMs = 0;
    // Every word in order, timed within the span its part is heard (the part's sound from its first
    // to its last audible sample, shared among its words by their length).
    std::vector<Word> words;
    // The silent stretches between two parts of at least 500 ms (FFmpeg's shortest pause here),
    // from the last audible sample of one part to the first of the next.
    std::vector<Silence> pauses;
    // The words of each part, in order.
    std::vector<std::vector<Word>> parts;

    // The transcript of the speech: one segment per part, with the words' times.
    Transcript transcript() const;
    // The first word whose text is `text` (as given in the script), or none.
    std::optional<Word> word(const QString& text) const;
};

// The espeak-ng on PATH, or an empty text without one.
QString espeakPath();

// Speaks `parts` into `folder`/`baseName`.mp4 (and .wav) on a `width` × `height` picture of one
// colour. No value, with `error` set, when espeak-ng or FFmpeg is missing or fails.
std::optional<SpokenClip> makeSpokenClip(const QString& folder, const QString& baseName, const QList<SpokenPart>& parts,
                                         QString* error = nullptr, int width = 320, int height = 240);

}  // namespace cutloom::test
