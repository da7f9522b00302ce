// The analyses of what FFmpeg decodes, on arbitrary bytes as a broken or hostile file would decode:
// the first byte chooses one analysis (its two low bits; each takes long enough that one an input
// keeps the runs fast), a number of frames and a strength; the rest is the decoded output.
// - float32View, as the raw float samples are read: a size that is not a multiple of 4 is refused
//   with std::invalid_argument, any other is viewed whole; the samples (NaN and infinities included)
//   go to detectBeats (beat times ascending, none before the start) and, split in two, to
//   multicamSyncOffset as a master and an angle;
// - computeWaveformPeaks over the bytes as 16-bit PCM: one peak per 80 samples started, and every
//   span of them, extreme times included, peaks within 0..1;
// - analyzeStabilizationFrames over grey frames (each piece of the input repeated to fill a
//   160 x 96 frame): one point per frame, a zoom within 1..1.15, corrections within what the zoom
//   leaves.

#include "app/analysis/beat_grid.h"
#include "app/analysis/multicam_sync.h"
#include "app/analysis/stabilization.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/waveform_peaks.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <stdexcept>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

constexpr qsizetype kFrameBytes = 160 * 96;

void beats(const std::vector<float>& samples) {
    const BeatGrid grid = detectBeats(samples);
    for (size_t i = 0; i < grid.beatTimesMs.size(); ++i) {
        if (grid.beatTimesMs[i] < 0 || (i > 0 && grid.beatTimesMs[i] < grid.beatTimesMs[i - 1])) fault("beats out of order");
    }
}

void sync(const std::vector<float>& samples) {
    const auto half = std::ptrdiff_t(samples.size() / 2);
    (void)multicamSyncOffset(std::vector<float>(samples.begin(), samples.begin() + half),
                             std::vector<float>(samples.begin() + half, samples.end()));
}

void waveform(const QByteArray& bytes) {
    const WaveformPeaks peaks = computeWaveformPeaks(bytes);
    if (peaks.peaks.size() != (bytes.size() / 2 + 79) / 80) fault("another number of peaks");
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    for (const auto& [from, to] : {std::pair<qint64, qint64>{0, kMax}, {kMin, kMax}, {kMin, 0}, {-1000, 1000}, {kMax - 1, kMax}}) {
        const double loudest = peaks.maxPeakBetween(from, to);
        if (!(loudest >= 0.0 && loudest <= 1.0)) fault("a peak outside 0..1");
    }
}

void stabilize(const QByteArray& bytes, int choice) {
    const int frameCount = (choice >> 2) % 8 + 1;
    const qsizetype piece = bytes.size() / frameCount;
    QList<QByteArray> frames;
    for (int f = 0; f < frameCount; ++f) {
        const QByteArray part = bytes.mid(f * piece, piece);
        QByteArray frame;
        if (!part.isEmpty()) {
            frame.reserve(kFrameBytes);
            while (frame.size() < kFrameBytes) frame += part;
            frame.truncate(kFrameBytes);
        }
        frames << frame;
    }
    const double strength = (choice >> 5) / 7.0 * 1.5 - 0.25;
    const StabilizationTrack track = analyzeStabilizationFrames(frames, strength);
    if (track.points.size() != size_t(frames.size())) fault("another number of points than frames");
    if (!(track.zoom >= 1.0 && track.zoom <= kStabilizationMaxZoom + 1e-9)) fault("a zoom outside 1..1.15");
    const double room = (1.0 - 1.0 / track.zoom) / 2.0 + 1e-9;
    for (const StabilizationPoint& point : track.points) {
        if (!(std::abs(point.x) <= room && std::abs(point.y) <= room)) fault("a correction past what the zoom leaves");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The samples as the reader of FFmpeg's float output views them; a refused size is viewed again
    // without its last odd bytes.
    bool refused = false;
    try {
        const std::span<const float> view = float32View(bytes);
        if (qsizetype(view.size_bytes()) != bytes.size()) fault("a view of another size");
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    if (refused != (bytes.size() % 4 != 0)) fault("a byte count refused or taken against its size");
    const QByteArray whole = bytes.left(bytes.size() - bytes.size() % 4);
    const std::span<const float> view = float32View(whole);
    const std::vector<float> samples(view.begin(), view.end());

    switch (choice & 3) {
    case 0:
        beats(samples);
        break;
    case 1:
        sync(samples);
        break;
    case 2:
        waveform(bytes);
        break;
    default:
        stabilize(bytes, choice);
        break;
    }
    return 0;
}
