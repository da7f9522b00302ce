// The transcribe job (WhisperService through the job queue: the 16 kHz extraction fed into
// whisper-cli with word timestamps as it is made, its JSON read and stored) against whisper-cli
// alone on the same 16 kHz WAV with the same model and arguments, in the same run. The model is the small synthetic one the suites
// make; the source a generated 48 kHz stereo AAC clip (a tone under noise), so the job has to
// extract. Prints both times and their ratio.
//
//   bench_transcribe [seconds]   (default 10; whisper-cli from CUTLOOM_WHISPER, else the set-up's .deps/bin)

#include "app/captions/whisper_cli.h"
#include "app/captions/whisper_service.h"
#include "bench/bench_support.h"
#include "tests/support/synthetic_whisper_model.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

using bench::runSync;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    if (qEnvironmentVariableIsEmpty("CUTLOOM_WHISPER")) {
        qputenv("CUTLOOM_WHISPER", QDir(test::depsDir()).filePath(QStringLiteral("bin/whisper-cli")).toLocal8Bit());
    }
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    const QString whisper = locator->require(Tool::whisper);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("talk.m4a"));
    if (!runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("sine=frequency=220:sample_rate=48000:duration=%1").arg(seconds), "-f",
                          "lavfi", "-i", QStringLiteral("anoisesrc=a=0.05:r=48000:d=%1").arg(seconds),
                          "-filter_complex", "[0][1]amerge=inputs=2", "-ac", "2", "-c:a", "aac", source})) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }
    const QString models = dir.filePath(QStringLiteral("models"));
    QDir().mkpath(models);
    const QString modelPath = QDir(models).filePath(QStringLiteral("ggml-base.bin"));
    QString error;
    if (!test::writeSyntheticWhisperModel(modelPath, {}, &error)) {
        std::fprintf(stderr, "could not write the model: %s\n", qPrintable(error));
        return 1;
    }

    // The reference's input: the WAV the job's extraction makes.
    const QString wav = dir.filePath(QStringLiteral("alone_16k.wav"));
    if (!runSync(ffmpeg, QStringList{"-hide_banner", "-loglevel", "error", "-y"} + whisperAudioArguments(source, wav))) {
        std::fprintf(stderr, "could not extract the reference WAV\n");
        return 1;
    }
    const QString aloneBase = dir.filePath(QStringLiteral("alone"));
    // The job's command: the DTW preset the model's header calls for, and "-nfa" when whisper-cli's
    // help offers it.
    const std::optional<QString> preset = whisperDtwChoiceForFile(modelPath).preset;
    QProcess help;
    help.start(whisper, {QStringLiteral("--help")});
    help.waitForFinished(30000);
    const bool noFlashAttention = whisperHelpOffersNoFlashAttention(
        QString::fromLocal8Bit(help.readAllStandardOutput() + help.readAllStandardError()));
    const QStringList withDtw = whisperArguments(modelPath, wav, QStringLiteral("auto"), whisperThreadCount(), aloneBase,
                                                 preset, noFlashAttention);
    const QStringList withoutDtw =
        whisperArguments(modelPath, wav, QStringLiteral("auto"), whisperThreadCount(), aloneBase, std::nullopt);
    // The job runs whisper with DTW timestamps first and again without them only when that fails;
    // whisper-cli alone runs the form that succeeds.
    const bool dtwWorks = preset && runSync(whisper, withDtw);
    std::printf("source: %d s of 48 kHz stereo AAC; whisper-cli %s DTW (%s), %d threads\n", seconds,
                dtwWorks ? "with" : "without", qPrintable(preset.value_or(QStringLiteral("no preset"))),
                whisperThreadCount());
    const QStringList alone = dtwWorks ? withDtw : withoutDtw;

    MediaAsset asset;
    asset.id = QStringLiteral("asset-1");
    asset.projectId = QStringLiteral("project-1");
    asset.title = QStringLiteral("Talk");
    asset.localPath = source;
    asset.durationMs = seconds * 1000;
    const QString root = dir.filePath(QStringLiteral("project"));
    QDir().mkpath(root);
    WhisperModelStore::Config config;
    config.executableModelsFolder = dir.filePath(QStringLiteral("none-1"));
    config.supportModelsFolder = models;
    config.workingModelsFolder = dir.filePath(QStringLiteral("none-2"));
    int stored = 0;
    WhisperService::Storage storage;
    storage.projectRoot = [root](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>(root)); };
    storage.upsertTranscript = [&stored](const QString&, std::shared_ptr<const Transcript> transcript) {
        stored += int(!transcript->segments.empty());
        return QtFuture::makeReadyFuture();
    };
    JobQueue queue;
    const auto ffmpegService = std::make_shared<FfmpegService>(locator);
    const WhisperService service(ProcessPriority::normal, storage, ffmpegService,
                                 std::make_shared<WhisperCli>(locator), std::make_shared<WhisperModelStore>(config),
                                 &queue);

    // Interleaved runs; the best of each is kept (the machine's other load only ever adds time).
    constexpr int kRounds = 11;
    double aloneS = 1e9;
    double jobS = 1e9;
    double sequentialS = 1e9;
    const QString sequentialWav = dir.filePath(QStringLiteral("sequential_16k.wav"));
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        if (!runSync(whisper, alone)) {
            std::fprintf(stderr, "whisper-cli failed\n");
            return 1;
        }
        aloneS = std::min(aloneS, t.nsecsElapsed() / 1e9);

        t.restart();
        try {
            bench::wait(service.enqueueTranscription(asset, QStringLiteral("auto"), WhisperModel::base));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the transcribe job failed: %s\n", e.what());
            return 1;
        }
        jobS = std::min(jobS, t.nsecsElapsed() / 1e9);

        // The same steps one after the other (extraction to a file, then whisper on it), as the job
        // ran them before whisper read the extraction through a pipe.
        t.restart();
        try {
            bench::wait(ffmpegService->runWithProgress(whisperAudioArguments(source, sequentialWav), makeCancelToken(),
                                                       asset.durationMs, {}));
            bench::wait(service.runWhisper(WhisperModel::base, modelPath, sequentialWav, QStringLiteral("auto"),
                                           makeCancelToken(), ProcessPriority::normal, {}));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the sequential run failed: %s\n", e.what());
            return 1;
        }
        sequentialS = std::min(sequentialS, t.nsecsElapsed() / 1e9);
    }
    if (stored != kRounds) {
        std::fprintf(stderr, "the job stored %d transcripts in %d runs\n", stored, kRounds);
        return 1;
    }
    std::printf("whisper-cli alone on the 16 kHz WAV, best of %d: %.3f s\n", kRounds, aloneS);
    std::printf("extraction, then whisper-cli on its file (no job), best of %d: %.3f s (ratio %.2f)\n", kRounds,
                sequentialS, sequentialS / aloneS);
    std::printf("transcribe job (extraction piped into whisper-cli + store), best of %d: %.3f s\n", kRounds, jobS);
    std::printf("ratio transcribe job/whisper-cli: %.2f (goal at most 1.05)\n", jobS / aloneS);
    return 0;
}
