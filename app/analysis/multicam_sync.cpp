/*
 * Lines up several recordings of one event by their sound and decides which angle to show when.
 * multicamSyncOffset reduces both recordings to onset envelopes, finds a coarse lag by correlating
 * them through forwardFft, then refines it on the raw samples. Its result has the sign
 * alignedLevels expects, which shifts an angle's rmsWindows levels onto the master's timeline;
 * multicamLoudestAngles then compares such rows window by window. The FFTW plans are the only
 * state shared between threads, and planFor guards them with a lock.
 */
#include "app/analysis/multicam_sync.h"

#include "app/core/checked_number.h"

#include <complex>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace cutloom {

namespace {

// One envelope block is 10 ms at 8000 samples a second, so the coarse stage resolves no finer than
// that.
constexpr int kBlockSamples = 80;
constexpr qint64 kMaxLagBlocks = 12000;       // +-120 s
constexpr qint64 kFineWindowSamples = 64000;  // 8 s
constexpr qint64 kFineStepSamples = 8000;     // candidate windows start every second
constexpr qint64 kFineReachSamples = 160;     // +-20 ms around the coarse lag
// The same half second as kLevelWindowMs, counted in samples; the two have to change together, or
// levels and times drift apart.
constexpr qint64 kLevelWindowSamples = 4000;
constexpr qint64 kLevelWindowMs = 500;
// Four windows of 500 ms: another angle must lead for two seconds before the picture switches.
constexpr int kRunToSwitch = 4;

// A power of two has a single bit set, so 8 & 7 is 0 while 6 & 5 is 4. Zero would pass that test
// and is excluded by name.
bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// FFTW's planner is not thread-safe, its new-array execution is: plans are made under the lock
// and kept until the process ends, when the cache destroys them and FFTW lets go of what it holds.
// Plans are interleaved and in place; each thread transforms in a buffer of its own (new-array
// execution of split arrays would need the same distance between the real and imaginary arrays as
// at planning).
struct PlanCache {
    std::mutex lock;
    std::unordered_map<std::size_t, fftw_plan> plans;
    ~PlanCache() {
        for (const auto& [n, plan] : plans) fftw_destroy_plan(plan);
        fftw_cleanup();
    }
};

fftw_plan planFor(std::size_t n) {
    static PlanCache cache;
    // Held through lookup and planning, so two threads asking for the same new length cannot both
    // plan it. The returned plan stays valid after unlocking because entries are not removed
    // before exit.
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(n);
    if (found != cache.plans.end()) return found->second;
    // FFTW_ESTIMATE leaves the array alone while planning; UNALIGNED lets any buffer be used later.
    std::vector<std::complex<double>> scratch(n);
    auto* data = reinterpret_cast<fftw_complex*>(scratch.data());
    // Input and output are the same array, so the plan must also be executed in place, as
    // forwardFft does.
    fftw_plan plan = fftw_plan_dft_1d(int(n), data, data, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    if (plan == nullptr) throw std::runtime_error("FFTW could not plan a transform of this length");
    cache.plans.emplace(n, plan);
    return plan;
}

qint64 roundHalfAway(double value) { return cutloom::saturatingInteger(value, cutloom::Rounding::nearest); }

}  // namespace

// Keeps only the rises of the log energy between blocks. A constant gain adds the same amount to
// each logarithm and cancels in the difference, apart from the small floor, so a quiet and a loud
// microphone give similar envelopes. Mean squares of 0.01 then 0.04 give ln 4, about 1.39; the way
// back down gives 0. The first block has no predecessor and stays 0, and a tail under 80 samples
// is dropped.
std::vector<double> onsetEnvelope(const std::vector<float>& samples) {
    const std::size_t n = samples.size() / kBlockSamples;
    std::vector<double> out(n, 0.0);
    double previous = 0;
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0;
        const float* block = samples.data() + j * kBlockSamples;
        for (int i = 0; i < kBlockSamples; ++i) sum += double(block[i]) * double(block[i]);
        // The small addend keeps the logarithm finite for a silent block.
        const double energy = std::log(sum / kBlockSamples + 0.0000001);
        if (j > 0) {
            const double rise = energy - previous;
            // NaN is passed on explicitly, since the comparison alone would turn it into 0.
            out[j] = std::isnan(rise) ? rise : (rise > 0 ? rise : 0.0);
        }
        previous = energy;
    }
    return out;
}

void forwardFft(double* re, double* im, std::size_t n) {
    if (!isPowerOfTwo(n)) throw std::invalid_argument("The transform length must be a power of two");
    if (n == 1) return;
    const fftw_plan plan = planFor(n);
    // Plans are shared but the work buffer belongs to the thread, so transforms can run at once
    // without locking. It keeps its capacity between calls.
    thread_local std::vector<std::complex<double>> buffer;
    buffer.resize(n);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = {re[i], im[i]};
    auto* data = reinterpret_cast<fftw_complex*>(buffer.data());
    fftw_execute_dft(plan, data, data);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = buffer[i].real();
        im[i] = buffer[i].imag();
    }
}

void forwardFft(std::vector<double>& re, std::vector<double>& im) {
    if (re.size() != im.size()) throw std::invalid_argument("The real and imaginary arrays must be equally long");
    forwardFft(re.data(), im.data(), re.size());
}

// Returns how many milliseconds later the angle holds the same sound than the master; negative
// when it holds it earlier.
qint64 multicamSyncOffset(const std::vector<float>& master, const std::vector<float>& angle) {
    // Coarse stage: cross-correlation of the onset envelopes through the transform.
    const std::vector<double> a = onsetEnvelope(master);
    const std::vector<double> b = onsetEnvelope(angle);
    const qint64 na = qint64(a.size());
    const qint64 nb = qint64(b.size());
    // The transform correlates in a circle. Padding to at least na + nb keeps positive and
    // negative lags from overlapping: 3000 and 3000 blocks give 8192.
    std::size_t size = 1;
    while (qint64(size) < na + nb) size <<= 1;
    std::vector<double> ar(size, 0.0), ai(size, 0.0), br(size, 0.0), bi(size, 0.0);
    std::copy(a.begin(), a.end(), ar.begin());
    std::copy(b.begin(), b.end(), br.begin());
    forwardFft(ar, ai);
    forwardFft(br, bi);
    for (std::size_t k = 0; k < size; ++k) {
        // Multiplies the master's spectrum by the conjugate of the angle's. A second forward
        // transform then serves as the inverse: it mirrors the index, so entry `lag` holds the sum
        // of a[m] * b[m + lag]. The result is scaled by size, which does not matter because scores
        // are only compared.
        const double re = ar[k] * br[k] + ai[k] * bi[k];
        const double im = ai[k] * br[k] - ar[k] * bi[k];
        ar[k] = re;
        ai[k] = im;
    }
    forwardFft(ar, ai);
    const qint64 n = qint64(size);
    qint64 coarseBlocks = 0;
    double best = -std::numeric_limits<double>::infinity();
    for (qint64 lag = -std::min(na - 1, kMaxLagBlocks); lag <= std::min(nb - 1, kMaxLagBlocks); ++lag) {
        // Negative lags sit at the end of the array, and % keeps the sign of the dividend: lag -3
        // with n = 8192 reads entry 8189.
        const double score = ar[std::size_t(((lag % n) + n) % n)];
        // Strictly greater, so the lowest lag wins a tie, and NaN scores never win, which leaves
        // the lag at 0.
        if (score > best) {
            best = score;
            coarseBlocks = lag;
        }
    }
    const qint64 coarse = coarseBlocks * kBlockSamples;

    // Fine stage: the loudest window of the master that the angle covers at the coarse lag (the
    // angle holds master sample m at m + coarse), sampled every fourth value.
    const qint64 masterCount = qint64(master.size());
    const qint64 angleCount = qint64(angle.size());
    const qint64 window = std::min(masterCount, kFineWindowSamples);
    std::optional<qint64> start;
    // Below any possible sum, so a silent window still counts as found.
    double loudest = -1;
    for (qint64 u = 0; u + window <= masterCount; u += kFineStepSamples) {
        // The whole window must lie inside the angle at the coarse lag.
        if (u + coarse < 0 || u + window + coarse > angleCount) continue;
        double sum = 0;
        for (qint64 m = u; m < u + window; m += 4) sum += double(master[m]) * double(master[m]);
        if (sum > loudest) {
            loudest = sum;
            start = u;
        }
    }
    // Without a usable window the coarse lag is the answer, in steps of 10 ms.
    if (window <= 0 || !start) return roundHalfAway(double(coarse) * 1000.0 / kMulticamSampleRate);
    const qint64 u = *start;
    qint64 bestLag = coarse;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (qint64 lag = coarse - kFineReachSamples; lag <= coarse + kFineReachSamples; ++lag) {
        // The window was checked at the coarse lag only; up to 160 samples to either side it may
        // stick out of the angle, so m + lag is clipped to 0..angleCount - 1.
        const qint64 from = std::max(u, -lag);
        const qint64 to = std::min(u + window, angleCount - lag);
        double score = 0;
        for (qint64 m = from; m < to; ++m) score += double(master[m]) * double(angle[m + lag]);
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    return roundHalfAway(double(bestLag) * 1000.0 / kMulticamSampleRate);
}

std::vector<double> rmsWindows(const std::vector<float>& samples) {
    std::vector<double> out;
    const qint64 count = qint64(samples.size());
    for (qint64 w = 0; (w + 1) * kLevelWindowSamples <= count; ++w) {
        double sum = 0;
        for (qint64 i = w * kLevelWindowSamples; i < (w + 1) * kLevelWindowSamples; ++i) {
            sum += double(samples[i]) * double(samples[i]);
        }
        // Mean square in decibels: a steady 0.1 gives about -20, and the addend puts silence at
        // -100. An incomplete last window is left out.
        out.push_back(10.0 * std::log10(sum / kLevelWindowSamples + 0.0000000001));
    }
    return out;
}

std::vector<double> alignedLevels(const std::vector<double>& levels, qint64 offsetMs) {
    // Divided as reals so that it rounds to the nearest window: 1300 ms is 2.6 windows and shifts
    // by 3.
    const qint64 shift = roundHalfAway(double(offsetMs) / kLevelWindowMs);
    std::vector<double> out;
    for (qint64 k = 0; shift + k < qint64(levels.size()); ++k) {
        // Master windows before the angle began get the level of silence. With 10 levels and a
        // shift of -2 the result has 12 entries, the first two -100.
        out.push_back(shift + k >= 0 ? levels[std::size_t(shift + k)] : -100.0);
    }
    return out;
}

std::vector<AngleChoice> multicamLoudestAngles(const std::vector<AngleLevels>& table) {
    std::vector<AngleChoice> out;
    if (table.empty()) return out;
    std::size_t n = std::numeric_limits<std::size_t>::max();
    std::vector<double> reference;
    for (const AngleLevels& angle : table) {
        // Only windows that every angle has are compared; one angle without levels makes the
        // result empty.
        n = std::min(n, angle.levels.size());
        std::vector<double> sorted = angle.levels;
        // NaN levels sort last, so the order stays a strict weak one.
        std::sort(sorted.begin(), sorted.end(), [](double x, double y) {
            if (std::isnan(x)) return false;
            return std::isnan(y) || x < y;
        });
        // The median, the upper one for an even count, is the angle's usual level. Angles compete
        // by their rise above it, so a microphone that is loud throughout does not win by gain
        // alone.
        reference.push_back(sorted.empty() ? 0.0 : sorted[sorted.size() / 2]);
    }
    auto loudestAt = [&](std::size_t k) {
        std::size_t chosen = 0;
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double rise = table[i].levels[k] - reference[i];
            // Ties go to the angle listed first, and a NaN rise never wins.
            if (rise > best) {
                best = rise;
                chosen = i;
            }
        }
        return chosen;
    };
    std::size_t current = 0;
    std::optional<std::size_t> candidate;
    std::size_t runStart = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t loudest = loudestAt(k);
        // The first window decides at once, so the choices start at 0 ms.
        if (k == 0) {
            out.push_back({0, table[loudest].angleId});
            current = loudest;
            continue;
        }
        if (loudest == current) {
            // One window back with the current angle discards the run; the next challenger counts
            // from one again.
            candidate.reset();
            continue;
        }
        // An empty candidate also differs, so a run starts both after a reset and when a third
        // angle takes over the lead.
        if (candidate != loudest) runStart = k;
        if (k - runStart + 1 < kRunToSwitch) {
            candidate = loudest;
        } else {
            // The switch is dated back to the start of the run: leading in windows 6 to 9 is
            // confirmed at 9 and recorded at 3000 ms.
            out.push_back({qint64(runStart) * kLevelWindowMs, table[loudest].angleId});
            current = loudest;
            candidate.reset();
        }
    }
    return out;
}

}  // namespace cutloom
