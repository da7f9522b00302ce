// The sync offset of two 20-minute angles (noise bursts at 8000 Hz, the second heard 2345 ms later,
// both written as 16-bit WAV at 48 kHz) against the extractPcmF32 decode of both files, in the same
// run; fails when the offset is wrong by more than 1 ms. The goal ratio comes last.
//
//   bench_multicam_sync   (the files are made in the temp folder)

#include "app/analysis/multicam_sync.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

using namespace cutloom;

namespace {

template <class T>
T wait(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Rethrows here an exception that the future holds.
    return future.result();
}

// Noise bursts over a faint noise floor, the same for the same seed. Burst lengths, gaps and
// levels vary, so the pattern does not repeat at a fixed interval that could pass for the offset.
std::vector<float> bursts(qint64 count, std::uint32_t seed) {
    std::vector<float> out(static_cast<std::size_t>(count));
    std::uint32_t state = seed;
    const auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits by definition; the upper 24 bits then give a value
        // from 0 up to, but not including, 1.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    qint64 nextBurst = 800, burstEnd = 0;
    double gain = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (i == nextBurst) {
            // At 8000 Hz a burst lasts 400 to 1599 samples (50 to 200 ms), and the gap after it
            // 1600 to 5599 (200 to 700 ms). The next start therefore lies past this burst's end,
            // and bursts never overlap.
            burstEnd = i + 400 + qint64(next() * 1200);
            gain = 0.2 + next() * 0.5;
            nextBurst = burstEnd + 1600 + qint64(next() * 4000);
        }
        out[std::size_t(i)] = float((next() * 2 - 1) * (i < burstEnd ? gain : 0.01));
    }
    return out;
}

bool writeWav(const QString& ffmpeg, const QString& path, const std::vector<float>& samples) {
    const QString raw = path + ".f32";
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    // Closed before FFmpeg starts, so that buffered samples are in the file it reads.
    file.close();
    QProcess p;
    p.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "f32le", "-ar", "8000", "-ac", "1", "-i", raw,
                     "-ar", "48000", "-c:a", "pcm_s16le", path});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    const QString ffmpegExe = locator->require(Tool::ffmpeg);
    QTemporaryDir dir;
    constexpr qint64 kSamples = 20 * 60 * 8000;
    // 8 samples make a millisecond at 8000 Hz, so the shift is 18760 samples.
    constexpr qint64 kShift = 2345 * 8;
    const std::vector<float> master = bursts(kSamples, 7);
    std::vector<float> angle(std::size_t(kShift), 0.0f);
    // The silence in front pushes the same sound 2345 ms later; dropping as many samples from the
    // master's end keeps both angles at 9,600,000 samples.
    angle.insert(angle.end(), master.begin(), master.end() - kShift);
    // A quieter copy, so the match has to hold across a difference in level.
    for (float& v : angle) v *= 0.7f;
    const QString masterPath = dir.filePath("master.wav");
    const QString anglePath = dir.filePath("angle.wav");
    if (!writeWav(ffmpegExe, masterPath, master) || !writeWav(ffmpegExe, anglePath, angle)) {
        std::fprintf(stderr, "cannot write the angles\n");
        return 1;
    }

    const FfmpegService ffmpeg(locator);
    QElapsedTimer timer;
    timer.start();
    // The files are decoded one after the other, so the time below is the sum of both.
    const std::vector<float> decodedMaster = wait(ffmpeg.extractPcmF32(masterPath, 8000));
    const std::vector<float> decodedAngle = wait(ffmpeg.extractPcmF32(anglePath, 8000));
    const qint64 decode = timer.elapsed();

    timer.restart();
    const qint64 offset = multicamSyncOffset(decodedMaster, decodedAngle);
    const qint64 sync = timer.elapsed();

    std::printf("offset: %lld ms (expected 2345)\n", static_cast<long long>(offset));
    std::printf("sync: %lld ms, decode of both: %lld ms\n", static_cast<long long>(sync), static_cast<long long>(decode));
    std::printf("ratio %.3f (goal at most 0.25)\n", double(sync) / double(std::max<qint64>(1, decode)));
    // 2344 to 2346 pass. The ratio above is only printed and does not change the exit code.
    if (std::abs(offset - 2345) > 1) {
        std::fprintf(stderr, "wrong offset\n");
        return 1;
    }
    return 0;
}
