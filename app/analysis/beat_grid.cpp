/*
 * Finds the tempo and beats of mono samples and plans how to shorten or lengthen music along them.
 * detectBeats turns overlapping FFT frames into log band energies, their rises into an onset
 * envelope, and the envelope into a tempo and phase, first by autocorrelation and then by a finer
 * grid search. fitMusicSections uses the resulting beat times and timbre vectors to pick a jump
 * between two passages that sound alike. Inside detectBeats positions are counted in hops of about
 * 46.44 ms; they become milliseconds only when the grid is filled.
 */
#include "app/analysis/beat_grid.h"

#include "app/analysis/multicam_sync.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

namespace {

constexpr int kFrame = 1024;
constexpr int kHop = 512;
constexpr int kBands = 16;
// Repeats the values of kHop and kBeatSampleRate as literals, so a change to either must be made
// here as well.
constexpr double kHopMs = 512.0 * 1000.0 / 11025.0;  // 46.439909297052154
constexpr double kTempoStep = 0.05;                  // BPM, the fine search's resolution

using Features = std::array<double, kBands>;

// Splits 60 Hz to 5512.5 Hz (60 x 91.875, half the sample rate) into bands of equal ratio, as FFT
// bin numbers. A bin is about 10.77 Hz wide, so the first edge, 60 Hz, is bin 6 and the last is
// bin 512. The lower clamp keeps bin 0, the constant offset, out.
std::array<int, kBands + 1> bandEdges() {
    std::array<int, kBands + 1> edges{};
    for (int k = 0; k <= kBands; ++k) {
        const double hz = 60.0 * std::pow(91.875, double(k) / kBands);
        edges[std::size_t(k)] = std::clamp(int(std::lround(hz / (double(kBeatSampleRate) / kFrame))), 1, kFrame / 2);
    }
    return edges;
}

}  // namespace

BeatGrid detectBeats(const std::vector<float>& x) {
    const qint64 n = qint64(x.size());
    // Only whole frames count: 1023 samples give 0, 1024 give 1 and 2048 give 3. Samples after the
    // last whole frame are not analysed.
    const qint64 count = n < kFrame ? 0 : (n - kFrame) / kHop + 1;

    std::array<double, kFrame> window{};
    // A Hann window fades the frame's ends, which limits leakage of strong tones into other bands.
    for (int i = 0; i < kFrame; ++i) window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame);
    const std::array<int, kBands + 1> edges = bandEdges();

    // Band energies per frame.
    std::vector<Features> features(static_cast<std::size_t>(count));
    std::vector<double> re(kFrame), im(kFrame);
    for (qint64 j = 0; j < count; ++j) {
        const float* frame = x.data() + j * kHop;
        for (int i = 0; i < kFrame; ++i) {
            re[std::size_t(i)] = double(frame[i]) * window[std::size_t(i)];
            im[std::size_t(i)] = 0;
        }
        forwardFft(re.data(), im.data(), kFrame);
        for (int b = 0; b < kBands; ++b) {
            double sum = 0;
            const int from = edges[std::size_t(b)];
            // Two edges may round to the same bin; the band then still gets one bin.
            const int to = std::max(edges[std::size_t(b) + 1], from + 1);
            for (int m = from; m < to; ++m) sum += re[std::size_t(m)] * re[std::size_t(m)] + im[std::size_t(m)] * im[std::size_t(m)];
            // With logarithms, a rise measures the ratio of energies and not their difference, so
            // quiet and loud passages count alike. The small constant keeps silence finite.
            features[std::size_t(j)][std::size_t(b)] = std::log(sum + 1e-9);
        }
    }

    // Spectral flux, mean removed and clipped, then smoothed.
    std::vector<double> onset(std::size_t(count), 0.0);
    for (qint64 j = 1; j < count; ++j) {
        double sum = 0;
        for (int b = 0; b < kBands; ++b) {
            // Only rises count: a band that fades would otherwise cancel another band's onset.
            sum += std::max(features[std::size_t(j)][std::size_t(b)] - features[std::size_t(j - 1)][std::size_t(b)], 0.0);
        }
        onset[std::size_t(j)] = sum;
    }
    if (count > 0) {
        double mean = 0;
        for (double v : onset) mean += v;
        mean /= double(count);
        for (double& v : onset) v = std::max(v - mean, 0.0);
    }
    std::vector<double> smooth(std::size_t(count), 0.0);
    for (qint64 j = 0; j < count; ++j) {
        double sum = 0, weights = 0;
        for (int d = -2; d <= 2; ++d) {
            if (j + d < 0 || j + d >= count) continue;
            const double g = std::exp(-0.5 * d * d);
            sum += onset[std::size_t(j + d)] * g;
            // Near the ends some neighbours are missing; dividing by the weights actually used
            // keeps those frames from being scaled down.
            weights += g;
        }
        smooth[std::size_t(j)] = sum / weights;
    }
    // Reads the envelope between two frames by linear interpolation, and gives 0 where either
    // neighbour would lie outside.
    const auto at = [&](double t) {
        const double floor = std::floor(t);
        if (floor < 0 || floor + 1 >= double(count)) return 0.0;
        const auto b = std::size_t(floor);
        return smooth[b] * (1 - (t - floor)) + smooth[b + 1] * (t - floor);
    };

    // Coarse tempo: autocorrelation at the beat lag, weighted towards 120 BPM.
    double bestWeighted = -1;
    std::optional<double> bestLag;
    // Counts in half BPM, so the tempos run from 70 to 180 in steps of 0.5.
    for (int halfBpm = 140; halfBpm <= 360; ++halfBpm) {
        const double bpm = halfBpm / 2.0;
        const double lag = 60000.0 / bpm / kHopMs;
        double score = 0;
        for (qint64 j = 0; qint64(std::ceil(lag)) + j < count; ++j) score += smooth[std::size_t(j)] * at(double(j) + lag);
        // A bell curve over the logarithm of the tempo: 120 BPM weighs 1, while 80 and 180 both
        // weigh about 0.72. It helps to decide between a tempo and its half or double, which
        // autocorrelate similarly.
        const double weighted = score * std::exp(-0.5 * std::pow(std::log(bpm / 120.0) / 0.5, 2));
        if (weighted > bestWeighted) {
            bestWeighted = weighted;
            bestLag = lag;
        }
    }
    const double coarse = bestLag ? 60000.0 / (*bestLag * kHopMs) : 120.0;

    // Fine tempo and phase. The coarse score is linear between whole-frame lags (the envelope is
    // interpolated linearly), so its best lag sits on a whole frame: 10 frames (129.2 BPM) for a
    // 124 BPM track, whose true lag is 10.42, out of reach of a search of 3 BPM either way. The
    // search covers 3 BPM either way first, then every further tempo whose period lies within one
    // frame of the coarse lag, in steps of 0.05 BPM from the coarse tempo; a later tempo replaces
    // the best only when strictly better, so ties (silence) keep the nearer range's answer.
    const double last = double(count - 1);
    const double coarseLag = 60000.0 / coarse / kHopMs;
    const int nearSteps = int(std::lround(3 / kTempoStep));
    // From 120 BPM, a lag of 10.77 frames, one frame more is about 109.8 BPM and one frame less
    // about 132.3, so the search goes 203 steps down and 245 up. The small constant keeps a whole
    // number of steps from being rounded down by floating-point error.
    const int slowSteps = int(std::floor((coarse - 60000.0 / ((coarseLag + 1) * kHopMs)) / kTempoStep + 1e-9));
    const int fastSteps = int(std::floor((60000.0 / ((coarseLag - 1) * kHopMs) - coarse) / kTempoStep + 1e-9));
    std::vector<int> steps;
    for (int k = -nearSteps; k <= nearSteps; ++k) steps.push_back(k);
    for (int k = -slowSteps; k < -nearSteps; ++k) steps.push_back(k);
    for (int k = nearSteps + 1; k <= fastSteps; ++k) steps.push_back(k);
    double bestSum = -1;
    double bestPhase = 0;
    double bestPeriod = coarseLag;
    double bestTempo = coarse;
    for (int step : steps) {
        const double tempo = coarse + step * kTempoStep;
        const double period = 60000.0 / tempo / kHopMs;
        // Tries grid starts a quarter frame apart, about 11.6 ms. A phase of a full period or more
        // would be an earlier grid without its first beat.
        for (double phase = 0; phase < period; phase += 0.25) {
            // Every position here lies in 0 .. last, where the interpolation needs no bounds check
            // and truncation is the floor.
            double sum = 0;
            for (qint64 k = 0;; ++k) {
                const double t = phase + double(k) * period;
                if (!(t < last)) break;
                const auto b = std::size_t(t);
                const double fraction = t - double(b);
                sum += smooth[b] * (1 - fraction) + smooth[b + 1] * fraction;
            }
            if (sum > bestSum) {
                bestSum = sum;
                bestPhase = phase;
                bestPeriod = period;
                bestTempo = tempo;
            }
        }
    }

    BeatGrid grid;
    grid.tempo = bestTempo;
    // Taken from the sample count, so the tail behind the last whole frame is included.
    grid.durationMs = qint64(std::llround(double(n) * 1000.0 / kBeatSampleRate));
    // With fewer than two frames this loop makes no beats, yet the tempo is still set and can be
    // divided by.
    for (double c = bestPhase; c < last; c += bestPeriod) {
        // A frame's flux rises once the beat's sound enters its window: date the beat at the
        // frame's centre, half a window (one hop) after its start.
        grid.beatTimesMs.push_back(qint64(std::llround((c + 1) * kHopMs)));
        Features v{};
        const qint64 from = std::llround(c);
        // The beat's timbre sums the frames up to the next beat; for the final beat the range
        // stops at the last frame.
        const qint64 to = std::min(count, qint64(std::llround(c + bestPeriod)));
        for (qint64 j = std::max<qint64>(from, 0); j < to; ++j) {
            for (int b = 0; b < kBands; ++b) v[std::size_t(b)] += features[std::size_t(j)][std::size_t(b)];
        }
        // Subtracting the mean takes out loudness and leaves the spectrum's shape; unit length
        // then makes the dot product in beatSimilarity a cosine between -1 and 1.
        double mean = 0;
        for (double value : v) mean += value;
        mean /= kBands;
        double length = 0;
        for (double& value : v) {
            value -= mean;
            length += value * value;
        }
        length = std::sqrt(length);
        // A flat spectrum has length 0 and stays all zero, which avoids a division by zero.
        if (length > 0) {
            for (double& value : v) value /= length;
        }
        // One vector is pushed for each beat time, so the same index addresses both lists.
        grid.timbre.push_back(v);
    }
    return grid;
}

std::vector<qint64> beatsEveryStep(const std::vector<float>& samples, int step) {
    const BeatGrid grid = detectBeats(samples);
    std::vector<qint64> out;
    // A step of 0 or less would never advance the loop, so it counts as 1.
    const std::size_t stride = std::size_t(std::max(step, 1));
    for (std::size_t i = 0; i < grid.beatTimesMs.size(); i += stride) out.push_back(grid.beatTimesMs[i]);
    return out;
}

// 120 BPM gives 500 ms. The tempo must not be 0, as it is in a default-constructed grid.
qint64 beatPeriodMs(const BeatGrid& grid) { return qint64(std::llround(60000.0 / grid.tempo)); }

double beatSimilarity(const BeatGrid& grid, int a, int b) {
    const int beats = int(grid.timbre.size());
    double sum = 0;
    int terms = 0;
    for (int k = 0; k < 4; ++k) {
        // Pairs that run past either end are left out, and the mean is taken over the pairs that
        // remain.
        if (a + k < 0 || b + k < 0 || a + k >= beats || b + k >= beats) continue;
        double dot = 0;
        for (int i = 0; i < kBands; ++i) {
            dot += grid.timbre[std::size_t(a + k)][std::size_t(i)] * grid.timbre[std::size_t(b + k)][std::size_t(i)];
        }
        sum += dot;
        ++terms;
    }
    return terms > 0 ? sum / terms : -1.0;
}

qint64 totalWithOverlaps(const std::vector<RemixRange>& sections) {
    if (sections.empty()) return 0;
    qint64 total = 0;
    for (const RemixRange& s : sections) total += s.endMs - s.startMs;
    // Sections 0-5000 and 7000-20000 last 5000 + 13000 - 120 = 17880 ms. The subtraction in
    // sections.size() - 1 relies on the early return for an empty list.
    return total - kSectionJoinMs * qint64(sections.size() - 1);
}

std::optional<std::vector<RemixRange>> fitMusicSections(const BeatGrid& grid, qint64 targetMs) {
    const qint64 duration = grid.durationMs;
    const qint64 period = beatPeriodMs(grid);
    const int beats = int(grid.beatTimesMs.size());
    const auto cut = [&]() -> std::optional<std::vector<RemixRange>> {
        if (targetMs < duration) return std::vector<RemixRange>{{0, targetMs}};
        return std::nullopt;
    };
    // A target within one beat of the duration, or music of fewer than 12 beats, is not worth a
    // jump: it is cut, or left without a plan when the target is not shorter.
    if (std::abs(duration - targetMs) <= period || beats < 12) return cut();

    double bestScore = -std::numeric_limits<double>::infinity();
    std::optional<std::vector<RemixRange>> best;
    qint64 bestExcess = 0;
    const auto& t = grid.beatTimesMs;
    // The music leaves at beat i and resumes at beat j. Staying clear of both ends means
    // beatSimilarity finds all four pairs of beats for every candidate.
    for (int i = 4; i < beats - 4; ++i) {
        for (int j = 4; j < beats - 4; ++j) {
            const int apart = i - j;
            // Jumping by a multiple of four beats keeps the place within a four-beat bar.
            if (apart == 0 || apart % 4 != 0) continue;
            std::vector<RemixRange> sections;
            if (i < j) {
                sections = {{0, t[std::size_t(i)]}, {t[std::size_t(j)], duration}};
            } else {
                // What one replay adds to the length: the passage less the crossfade its join
                // costs.
                const double passage = double(t[std::size_t(i)] - t[std::size_t(j)] - kSectionJoinMs);
                if (passage <= 0) continue;
                // For 60000 ms of music, a target of 75000 and a passage from 20000 to 28120, each
                // replay adds 8000, so 15120 / 8000 rounds up to 2. The total is then 76000, an
                // excess of 1000. A target well below the duration gives 0 or less and is
                // rejected, so jumps back only lengthen.
                const double repeats = std::ceil(double(targetMs - duration + kSectionJoinMs) / passage);
                if (!(repeats >= 1 && repeats <= 8)) continue;
                sections.push_back({0, t[std::size_t(i)]});
                // The closing section plays the passage once itself, so only repeats - 1 copies go
                // in between.
                for (int r = 1; r < int(repeats); ++r) sections.push_back({t[std::size_t(j)], t[std::size_t(i)]});
                sections.push_back({t[std::size_t(j)], duration});
            }
            const qint64 excess = totalWithOverlaps(sections) - targetMs;
            if (excess < 0 || excess > 4 * period) continue;
            // Each beat of excess costs 0.1 of similarity: 1000 ms too long at a period of 500
            // costs 0.2.
            const double score = beatSimilarity(grid, i, j) - double(excess) * 0.1 / double(period);
            if (score > bestScore) {
                bestScore = score;
                best = std::move(sections);
                bestExcess = excess;
            }
        }
    }
    if (!best) return cut();
    // The surplus comes off the end of the last section, making the total exactly the target. At
    // least four more beats follow that section's start, and the excess is at most four periods.
    if (bestExcess != 0) best->back().endMs -= bestExcess;
    return best;
}

std::pair<double, std::optional<std::vector<RemixRange>>> tempoAndFitSections(const std::vector<float>& samples,
                                                                              qint64 targetMs) {
    const BeatGrid grid = detectBeats(samples);
    return {grid.tempo, fitMusicSections(grid, targetMs)};
}

}  // namespace cutloom
