// Waveform peaks of a 60-minute 48 kHz stereo source, against FFmpeg decoding the same audio alone
// ("ffmpeg -i FILE -vn -f null -") in the same run. Prints both times and their ratio.
//
//   bench_waveform_peaks [minutes]   (default 60; the source is made once in the temp folder)

#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {
// Waits without a time limit. A program that cannot start, crashes or exits with a code other than
// 0 gives false, and its error output goes straight to the console.
bool runSync(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

// Reuses or makes the source, then times a plain decode and buildWaveform in turn on that file.
// Any failure returns 1 before the ratio is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);

    // The length is part of the name, so a run with 10 minutes does not pick up the 60-minute
    // file.
    const QString source = QDir::temp().filePath(QStringLiteral("cutloom_bench_%1min_48k_stereo.m4a").arg(minutes));
    if (!QFileInfo::exists(source)) {
        std::printf("making %d-minute source %s ...\n", minutes, qPrintable(source));
        std::fflush(stdout);
        // Encoding goes to a second name, and the rename happens only after success, so an
        // interrupted run leaves nothing that the exists check would accept. The name still ends
        // in .m4a because FFmpeg picks the container from it.
        const QString partial = source + QStringLiteral(".tmp.m4a");
        // Two mono inputs, a tone and noise, are merged into one stereo stream; 60 minutes gives a
        // duration of 3600 seconds.
        if (!runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              QStringLiteral("sine=frequency=220:sample_rate=48000:duration=%1").arg(minutes * 60),
                              "-f", "lavfi", "-i",
                              QStringLiteral("anoisesrc=a=0.1:r=48000:d=%1").arg(minutes * 60), "-filter_complex",
                              "[0][1]amerge=inputs=2", "-ac", "2", "-c:a", "aac", "-b:a", "128k", partial}) ||
            !QFile::rename(partial, source)) {
            std::fprintf(stderr, "could not make the source\n");
            return 1;
        }
    }

    // Interleaved runs; the best of each is kept (the machine's other load only ever adds time).
    constexpr int kRounds = 3;
    double decodeS = 1e9;
    double peaksS = 1e9;
    QTemporaryDir out;
    FfmpegService service(locator);
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The null output discards the decoded audio, so no file writing is counted.
        if (!runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", source, "-vn", "-f", "null", "-"})) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
        decodeS = std::min(decodeS, t.nsecsElapsed() / 1e9);

        t.restart();
        auto f = service.buildWaveform(source, out.filePath(QStringLiteral("bench.wave")));
        // Events are handled while waiting, so work that reports through this thread's event loop
        // can go on. The sleep keeps the loop from using a full core beside the measured work, at
        // the cost of a millisecond or so in the result.
        while (!f.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(1);
        }
        // Taken before the result is fetched, so reading the peaks is not counted.
        peaksS = std::min(peaksS, t.nsecsElapsed() / 1e9);
        try {
            // result() rethrows an exception stored in the future, which is how a failed build
            // reaches the catch below.
            const WaveformPeaks peaks = f.result();
            if (round == 0) {
                std::printf("peaks: %lld (%d per second)\n", qint64(peaks.peaks.size()), peaks.peaksPerSecond);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "waveform failed: %s\n", e.what());
            return 1;
        }
    }
    std::printf("decode alone (ffmpeg -i FILE -vn -f null -), best of 3: %.3f s\n", decodeS);
    std::printf("waveform peaks (buildWaveform), best of 3:              %.3f s\n", peaksS);
    // For example, 4.60 s for the peaks and 4.00 s for the decode give 1.15, just within the goal.
    std::printf("ratio peaks / decode: %.2f (goal: at most 1.15)\n", peaksS / decodeS);
    return 0;
}
