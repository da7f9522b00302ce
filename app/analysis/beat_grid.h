#pragma once
// Beat analysis of a music clip and the plan that fits the music to a length: the tempo, a regular
// grid of beat times with a timbre vector per beat, and a list of source sections that, joined with
// short crossfades, repeat or skip bar-aligned passages where the two ends sound alike.
//
// Pure arithmetic over mono float samples at 11,025 Hz (FFmpeg's decode of the clip), safe on any
// thread; the beat panel runs it on a worker. Never decodes, never touches a file.

#include "app/model/clips.h"

#include <QtGlobal>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

constexpr int kBeatSampleRate = 11025;
// The length (ms) that every join between two sections of a plan takes off its total.
constexpr qint64 kSectionJoinMs = 120;

struct BeatGrid {
    double tempo = 0;                    // BPM
    std::vector<qint64> beatTimesMs;     // from the start of the audio, ascending
    std::vector<std::array<double, 16>> timbre;  // per beat: mean removed, unit length (or all zero)
    qint64 durationMs = 0;
};

// The tempo (70-180 BPM searched, favouring 120, then refined to 0.05 BPM within a frame of that
// beat period) and the beat grid of spectral-flux onsets. A beat is dated at the centre of its analysis frame, where its sound is.
BeatGrid detectBeats(const std::vector<float>& samples);

// The beat times at indices 0, step, 2 x step, ... (step 1: every beat).
std::vector<qint64> beatsEveryStep(const std::vector<float>& samples, int step);

// round(60000 / tempo).
qint64 beatPeriodMs(const BeatGrid& grid);

// The mean dot product of the timbre of beats a+k and b+k, k = 0..3 while both exist; -1 when none.
double beatSimilarity(const BeatGrid& grid, int a, int b);

// The sum of the sections' lengths less 120 ms per join; 0 for none.
qint64 totalWithOverlaps(const std::vector<RemixRange>& sections);

// A plan that makes the music last `targetMs`: the best bar-aligned jump (a skip forward or up to 8
// repeats of a passage) whose result is at most four beats too long, trimmed to the target; else
// the music cut at the target when it is longer; none when it is not longer and no jump fits.
std::optional<std::vector<RemixRange>> fitMusicSections(const BeatGrid& grid, qint64 targetMs);

// detectBeats then fitMusicSections: the tempo and the plan.
std::pair<double, std::optional<std::vector<RemixRange>>> tempoAndFitSections(const std::vector<float>& samples,
                                                                              qint64 targetMs);

}  // namespace cutloom
