#include "app/captions/whisper_service.h"

#include "app/captions/caption_messages.h"
#include "app/captions/whisper_audio_decoder.h"
#include "app/captions/whisper_json.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("WhisperService"));
    return logger;
}

template <typename T>
QFuture<T> failed(const QException& error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

template <typename T>
QFuture<T> failedWithCurrent() {
    QPromise<T> promise;
    promise.start();
    promise.setException(std::current_exception());
    promise.finish();
    return promise.future();
}

QString withoutExtension(const QString& path) {
    const QFileInfo info(path);
    return QDir(info.path()).filePath(info.completeBaseName());
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Reads and deletes whisper's JSON output.
Transcript readWhisperOutput(const QString& outputFile) {
    QFile file(outputFile);
    if (!file.exists()) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::whisperNoJsonOutput));
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    QFile::remove(outputFile);
    return parseWhisperJson(bytes);
}

// The DTW preset for the model file, read from its header on a worker thread; none, said in the
// log, when no preset fits the model: whisper then runs without DTW from the start.
QFuture<std::optional<QString>> dtwPresetFor(WhisperModel model, const QString& modelPath) {
    return QtConcurrent::run([modelPath] { return whisperDtwChoiceForFile(modelPath); })
        .then(QCoreApplication::instance(), [model, modelPath](const WhisperDtwChoice& choice) {
            if (!choice.preset) {
                log().info(QStringLiteral("DTW timestamps cannot be applied with the %1 model's file %2, word times "
                                          "come from whisper's token times: %3")
                               .arg(whisperModelId(model), fileNameOf(modelPath), choice.reason));
            }
            return choice.preset;
        });
}

}  // namespace

QStringList whisperAudioArguments(const QString& sourcePath, const QString& wavPath) {
    return {QStringLiteral("-i"), sourcePath, QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            wavPath};
}

QStringList whisperPipedAudioArguments(const QString& sourcePath, const QString& wavPath) {
    // The tee's outputs are one argument, "[options]name|[options]name": the file's name goes in
    // single quotes (a quote inside it closed, escaped and reopened), so no character of a folder's
    // name can split the list or start options; "file:" keeps a name with a colon a plain path.
    QString quoted = wavPath;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return {QStringLiteral("-i"), sourcePath, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-vn"),
            QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("tee"),
            QStringLiteral("[f=wav:onfail=ignore]pipe:1|[f=wav]file:'") + quoted + QLatin1Char('\'')};
}

bool isFfmpegProgressLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    for (qsizetype i = 0; i < eq; ++i) {
        const QChar c = line[i];
        if (!(c.isLower() || c.isDigit() || c == QLatin1Char('_'))) return false;
    }
    return true;
}

bool isWhisperReadyWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The format chunk comes before the data; a header that walks further is not worth reading.
    return isWhisperReadyWavHeader(file.read(4096), file.size());
}

bool isWhisperReadyWavHeader(const QByteArray& head, qint64 fileSize) {
    const auto u16 = [&head](qsizetype at) {
        return quint16(quint8(head[at])) | quint16(quint8(head[at + 1])) << 8;
    };
    const auto u32 = [&head](qsizetype at) {
        return quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8 | quint32(quint8(head[at + 2])) << 16 |
               quint32(quint8(head[at + 3])) << 24;
    };
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return false;
    bool format = false;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 length = u32(at + 4);
        if (id == "fmt ") {
            if (length < 16 || at + 8 + 16 > head.size()) return false;
            const qsizetype f = at + 8;
            // 1: integer PCM (an extensible header is left to the extraction).
            if (!(u16(f) == 1 && u16(f + 2) == 1 && u32(f + 4) == 16000 && u16(f + 14) == 16)) return false;
            format = true;
        } else if (id == "data") {
            // The samples run to the end of the file (a pad byte after an odd count aside), as the
            // header says. A data length that disagrees with the file (0 or 0xFFFFFFFF of a
            // stream, a copy cut short, chunks after the samples) is left to the extraction:
            // whisper reads the samples by the header's count.
            const qint64 end = qint64(at) + 8 + qint64(length);
            return format && (end == fileSize || (length & 1 && end + 1 == fileSize));
        }
        at += 8 + qsizetype(length) + (length & 1);
    }
    return false;
}

SubtitleFileBytes readSubtitleFileBytes(const QString& path) {
    SubtitleFileBytes result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
    }
    return result;
}

Transcript parseSubtitleFile(const QString& path, const SubtitleFileBytes& file, TranscriptSource source) {
    if (file.error) {
        throw AppFailure(captionMessages::subtitleFileUnreadable(fileNameOf(path)), *file.error);
    }
    // Stateless: a character cut off at the end is an error too, not a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.bytes);
    if (decoder.hasError()) {
        throw AppFailure(captionMessages::subtitleFileNotUtf8(fileNameOf(path)));
    }
    return parseSubtitles(text, path, source);
}

WhisperService::WhisperService(ProcessPriority priority, Storage storage, std::shared_ptr<const FfmpegService> ffmpeg,
                               std::shared_ptr<const WhisperCli> cli, std::shared_ptr<const WhisperModelStore> models,
                               JobQueue* queue, AudioExtraction extraction)
    : priority_(priority),
      storage_(std::move(storage)),
      ffmpeg_(std::move(ffmpeg)),
      cli_(std::move(cli)),
      models_(std::move(models)),
      queue_(queue),
      extraction_(extraction) {}

QFuture<void> WhisperService::enqueueTranscription(const MediaAsset& asset, const QString& language,
                                                   WhisperModel model) const {
    if (!queue_) {
        return failed<void>(AppFailure(QStringLiteral("the job queue is gone")));
    }
    // The job keeps the service's parts alive, not the service object.
    const WhisperService self = *this;
    return queue_->enqueue(JobKind::transcribe,
                           catalogueText(&AppLocalizations::transcribeJobTitle, asset.title, label(model)),
                           asset.id, [self, asset, language, model](JobContext job) {
                               return self.transcribeJob(job, asset, language, model);
                           });
}

QFuture<void> WhisperService::transcribeJob(const JobContext& job, const MediaAsset& asset, const QString& language,
                                            WhisperModel model) const {
    const std::optional<QString> modelPath = models_->findModelFile(model);
    if (!modelPath) {
        return failed<void>(ValidationFailure(captionMessages::modelNotInstalled(label(model))));
    }
    const WhisperService self = *this;
    // The libraries load (once per run of the application) while the project is looked up.
    const QFuture<QString> libraries = extraction_ == AudioExtraction::libraries
                                           ? whisperAudioLibrariesError()
                                           : QtFuture::makeReadyFuture(QStringLiteral("not asked for"));
    // The project lookup answers on the database's thread; the child processes must start on the
    // UI thread, whose event loop tells when they end.
    return storage_.projectRoot(asset.projectId)
        .then(QCoreApplication::instance(), [self, job, asset, language, model, libraries,
                                             modelPath = *modelPath](const std::optional<QString>& root) {
            if (!root) {
                return QtFuture::makeReadyFuture();  // the project is gone: nothing to store
            }
            const QString cache = ProjectFolders::create(*root).cache();
            try {
                makeFolderPath(cache);
            } catch (const FileFailure& failure) {
                return failed<void>(failure.placedIn(*root, FileFailure::Place::project));
            }
            const QString extracted = QDir(cache).filePath(asset.id + QStringLiteral("_16k.wav"));
            const QString outputBase = withoutExtension(extracted);
            const CancelTokenPtr cancel = job.cancelToken();

            // A source that already is 16 kHz mono PCM goes to whisper as it is: no extraction, and
            // the source is of course never deleted.
            const bool ready = isWhisperReadyWav(asset.localPath);
            const QString wav = ready ? asset.localPath : extracted;
            // The audio is the first tenth of the job, whisper's percentages the rest. While the
            // two run side by side, a late report of the one never takes the bar back.
            // "Transcribing" shows once the audio is made or whisper reports, whichever comes first.
            auto reached = std::make_shared<double>(0.0);
            auto transcribing = std::make_shared<bool>(false);
            const auto report = [job, reached, transcribing](double progress, bool whisper) {
                const bool first = whisper && !*transcribing;
                *transcribing = *transcribing || whisper;
                progress = std::max(progress, *reached);
                if (progress == *reached && !first) return;
                *reached = progress;
                job.report(first ? std::optional(catalogueText(&AppLocalizations::transcribingStatus))
                                 : std::nullopt,
                           progress);
            };
            const auto whisperProgress = [report](int p) { report(0.1 + 0.9 * p / 100.0, true); };
            QFuture<Transcript> heard;
            if (ready) {
                report(0.1, true);
                heard = self.runWhisper(model, modelPath, wav, language, cancel, self.priority_, whisperProgress,
                                        outputBase);
            } else {
                job.report(catalogueText(&AppLocalizations::preparingAudio), 0.0);
                const auto extractionProgress = [report](double f) { report(0.1 * f, false); };
                const auto extractedAll = [report] { report(0.1, true); };
                ExtractionRun run;
                run.model = model;
                run.modelPath = modelPath;
                run.sourcePath = asset.localPath;
                run.durationMs = asset.durationMs;
                run.wavPath = extracted;
                run.projectRoot = *root;
                run.language = language;
                run.outputBase = outputBase;
                run.cancel = cancel;
                run.onExtraction = [report](double f) { report(0.1 * f, false); };
                run.onExtracted = [report] { report(0.1, true); };
                run.onProgress = whisperProgress;
                const bool askedForLibraries = self.extraction_ == AudioExtraction::libraries;
                QFuture<QString> loaded = libraries;
                heard = loaded
                            .then(QCoreApplication::instance(),
                                  [self, run, askedForLibraries](const QString& unavailable) {
                                      if (!unavailable.isEmpty() && askedForLibraries) {
                                          static const bool logged = [&unavailable] {
                                              log().info(QStringLiteral("FFmpeg's libraries cannot be used, the "
                                                                        "ffmpeg program makes the audio: ") +
                                                         unavailable);
                                              return true;
                                          }();
                                          Q_UNUSED(logged);
                                      }
                                      return self.runWhisperWhileExtracting(
                                          unavailable.isEmpty() ? AudioExtraction::libraries : AudioExtraction::program,
                                          run);
                                  })
                            .unwrap();
            }
            QFuture<void> work =
                heard
                    .then([self, asset](const Transcript& transcript) {
                        if (transcript.segments.empty()) {
                            throw failureIn<ValidationFailure>(
                                catalogueText(&AppLocalizations::noSpeechDetected));
                        }
                        return self.storage_.upsertTranscript(asset.id, std::make_shared<const Transcript>(transcript));
                    })
                    .unwrap();
            // The extracted WAV goes in every case; an error is raised again after the deletion.
            return work.then([extracted, ready](QFuture<void> finished) {
                if (!ready) QFile::remove(extracted);
                finished.waitForFinished();
            });
        })
        .unwrap();
}

QFuture<Transcript> WhisperService::runWhisper(WhisperModel model, const QString& modelPath, const QString& wavPath,
                                               const QString& language, CancelTokenPtr cancel, ProcessPriority priority,
                                               std::function<void(int)> onProgress, const QString& outputBase) const {
    QString executable;
    try {
        executable = cli_->locator().require(Tool::whisper);
    } catch (...) {
        return failedWithCurrent<Transcript>();
    }
    const QString base = outputBase.isEmpty() ? withoutExtension(wavPath) : outputBase;
    const QString outputFile = base + QStringLiteral(".json");
    // A file left by an earlier run must not pass for this run's output.
    QFile::remove(outputFile);
    const auto cli = cli_;
    return dtwPresetFor(model, modelPath)
        .then(QCoreApplication::instance(),
              [=](const std::optional<QString>& dtwPreset) {
                  return cli->run(executable, modelPath, wavPath, language, base, dtwPreset, cancel, priority,
                                  onProgress)
                      .then([=](QFuture<void> first) -> QFuture<void> {
                          try {
                              first.waitForFinished();
                              return QtFuture::makeReadyFuture();
                          } catch (const ProcessFailure& failure) {
                              if (!dtwPreset) throw;
                              log().info(QStringLiteral("whisper with DTW failed, retrying without: ") +
                                         failure.detail().value_or(QString()));
                              return cli->run(executable, modelPath, wavPath, language, base, std::nullopt, cancel,
                                              priority, onProgress);
                          }
                      })
                      .unwrap();
              })
        .unwrap()
        .then([outputFile]() { return readWhisperOutput(outputFile); });
}

QFuture<Transcript> WhisperService::runWhisperWhileExtracting(AudioExtraction by, ExtractionRun run) const {
    try {
        run.whisper = cli_->locator().require(Tool::whisper);
    } catch (...) {
        return failedWithCurrent<Transcript>();
    }
    const WhisperService self = *this;
    return dtwPresetFor(run.model, run.modelPath)
        .then(QCoreApplication::instance(),
              [self, by, run](const std::optional<QString>& dtwPreset) mutable {
                  run.dtwPreset = dtwPreset;
                  return self.runWhisperWhileExtractingWith(by, run);
              })
        .unwrap();
}

QFuture<Transcript> WhisperService::runWhisperWhileExtractingWith(AudioExtraction by, const ExtractionRun& run) const {
    const QString outputFile = run.outputBase + QStringLiteral(".json");
    // A file left by an earlier run must not pass for this run's output.
    QFile::remove(outputFile);
    const auto [audio, heard] = by == AudioExtraction::libraries ? decodeForWhisper(run) : extractForWhisper(run);
    const auto cli = cli_;
    const ProcessPriority priority = priority_;
    QList<QFuture<void>> both{audio, heard};
    return QtFuture::whenAll(both.begin(), both.end())
        .then(QCoreApplication::instance(),
              [cli, priority, run](const QList<QFuture<void>>& ended) -> QFuture<void> {
                  const auto errorOf = [](QFuture<void> f) -> std::exception_ptr {
                      try {
                          f.waitForFinished();
                          return nullptr;
                      } catch (...) {
                          return std::current_exception();
                      }
                  };
                  // Whisper heard whatever the extraction wrote: audio that did not come out whole
                  // (or a cancelled run) is the job's failure, whatever whisper made of it.
                  if (const std::exception_ptr audioError = errorOf(ended[0])) {
                      std::rethrow_exception(audioError);
                  }
                  const std::exception_ptr heardError = errorOf(ended[1]);
                  if (!heardError) {
                      return QtFuture::makeReadyFuture();
                  }
                  if (!run.dtwPreset) std::rethrow_exception(heardError);
                  try {
                      std::rethrow_exception(heardError);
                  } catch (const ProcessFailure& failure) {
                      // The WAV is whole in its file (its writing does not depend on whisper's
                      // reading): the second run reads it there.
                      log().info(QStringLiteral("whisper with DTW failed, retrying without: ") +
                                 failure.detail().value_or(QString()));
                      return cli->run(run.whisper, run.modelPath, run.wavPath, run.language, run.outputBase,
                                      std::nullopt, run.cancel, priority, run.onProgress);
                  }
              })
        .unwrap()
        .then([outputFile](QFuture<void> ended) {
            try {
                ended.waitForFinished();
            } catch (...) {
                QFile::remove(outputFile);  // whatever whisper wrote of audio that failed
                throw;
            }
            return readWhisperOutput(outputFile);
        });
}

std::pair<QFuture<void>, QFuture<void>> WhisperService::extractForWhisper(const ExtractionRun& run) const {
    QString ffmpeg;
    try {
        ffmpeg = ffmpeg_->ffmpegPath();
    } catch (...) {
        return {failedWithCurrent<void>(), failedWithCurrent<void>()};
    }
    // FFmpeg's progress goes to its standard error (its output is the audio); those lines are
    // kept out of the failure's detail.
    auto state = std::make_shared<FfmpegProgressState>(FfmpegProgressState{run.durationMs, 0});
    ProcessRunOptions extraction;
    extraction.priority = ProcessPriority::normal;
    extraction.onStderrLine = [state, onExtraction = run.onExtraction](const QString& line) {
        if (const auto p = parseFfmpegProgressLine(*state, line); p && onExtraction) {
            onExtraction(*p);
        }
    };
    extraction.stderrTailSkips = isFfmpegProgressLine;
    const QStringList arguments =
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                    QStringLiteral("-progress"), QStringLiteral("pipe:2"), QStringLiteral("-nostats")} +
        whisperPipedAudioArguments(run.sourcePath, run.wavPath);
    PipedRun piped = cli_->runOnPipe(ffmpeg, arguments, extraction, run.whisper, run.modelPath, run.language,
                                     run.outputBase, run.dtwPreset, run.cancel, priority_, run.onProgress);
    // One continuation of the extraction: a second one on the running future would replace the first.
    // A failed or cancelled extraction passes through it as it is.
    QFuture<void> extracted = piped.source.then(QCoreApplication::instance(),
                                                [onExtracted = run.onExtracted](const ProcessResult&) {
                                                    if (onExtracted) onExtracted();
                                                });
    return {extracted, piped.sink.then([](const ProcessResult&) {})};
}

std::pair<QFuture<void>, QFuture<void>> WhisperService::decodeForWhisper(const ExtractionRun& run) const {
    // A socket rather than a pipe: its sender can ask for EPIPE instead of the signal that would
    // end the application when whisper has gone.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        const QString detail = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        const auto cannot = [&run, &detail] {
            return failed<void>(failureIn<ProcessFailure>(
                catalogueText(&AppLocalizations::programCannotRun, QFileInfo(run.whisper).fileName()),
                std::nullopt, detail));
        };
        return {cannot(), cannot()};
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    if (run.cancel) {
        run.cancel->onCancel(QCoreApplication::instance(), [stop] { stop->store(true); });
    }
    // Whisper starts first: it loads its model while the audio is decoded.
    const QFuture<void> heard = cli_->runOnInput(run.whisper, run.modelPath, ends[0], run.language, run.outputBase,
                                                 run.dtwPreset, run.cancel, priority_, run.onProgress);
    const int writeEnd = ends[1];
    // Called on the decoding's thread; the report goes to the UI thread once per percent.
    auto reportedPercent = std::make_shared<int>(-1);
    const auto decodedMs = [onExtraction = run.onExtraction, durationMs = run.durationMs, reportedPercent](qint64 ms) {
        if (!onExtraction || durationMs <= 0) return;
        const double fraction = std::clamp(double(ms) / double(durationMs), 0.0, 1.0);
        const int percent = int(fraction * 100);
        if (percent == *reportedPercent) return;
        *reportedPercent = percent;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [onExtraction, fraction] { onExtraction(fraction); });
    };
    const QFuture<void> audio =
        QtConcurrent::run([sourcePath = run.sourcePath, wavPath = run.wavPath, writeEnd, stop, decodedMs] {
            return decodeWhisperAudio(sourcePath, wavPath, writeEnd, *stop, decodedMs);
        })
            .then(QCoreApplication::instance(), [sourcePath = run.sourcePath, wavPath = run.wavPath,
                                                 root = run.projectRoot, onExtracted = run.onExtracted](
                                                    const WhisperAudioOutcome& outcome) {
                using Kind = WhisperAudioOutcome::Kind;
                const QString name = QFileInfo(sourcePath).fileName();
                switch (outcome.kind) {
                case Kind::done:
                    if (onExtracted) onExtracted();
                    return;
                case Kind::cancelled:
                    throw CancelledFailure(tooltexts::cancelled());
                case Kind::noAudio:
                    throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::fileHasNoAudio));
                case Kind::notWritten:
                    // A reason of the system's is told as one of the project's folder; a WAV
                    // beyond the format's length has none.
                    if (outcome.errorNumber == 0) {
                        throw failureIn<AppFailure>(
                            catalogueText(&AppLocalizations::transcriptFileNotWritten, name), outcome.detail);
                    }
                    throw FileFailure(FileFailure::Action::write, wavPath, outcome.errorNumber)
                        .placedIn(root, FileFailure::Place::project);
                case Kind::unreadable:
                case Kind::librariesMissing:
                    break;
                }
                throw failureIn<AppFailure>(catalogueText(&AppLocalizations::notReadableMedia, name),
                                            outcome.detail);
            });
    return {audio, heard};
}

namespace {
// Stores the transcript, then gives it: moved out once the store has let go of it, on the thread
// that finished the store (not the UI thread).
QFuture<Transcript> storedThenGiven(const WhisperService::Storage::UpsertTranscript& upsert, const QString& assetId,
                                    const std::shared_ptr<Transcript>& transcript) {
    return upsert(assetId, transcript).then([transcript]() { return std::move(*transcript); });
}
}  // namespace

QFuture<Transcript> WhisperService::importSubtitleFile(const MediaAsset& asset, const QString& path) const {
    const auto upsert = storage_.upsertTranscript;
    const QString assetId = asset.id;
    // Read and parsed on a worker and written out by the store on its own (a file of a million cues
    // takes seconds each time); the UI thread only hands the transcript on, never copies it.
    return QtConcurrent::run([path] {
               return std::make_shared<Transcript>(parseSubtitleFile(path, readSubtitleFileBytes(path), TranscriptSource::imported));
           })
        .then(QCoreApplication::instance(), [upsert, assetId](const std::shared_ptr<Transcript>& transcript) {
            return storedThenGiven(upsert, assetId, transcript);
        })
        .unwrap();
}

QFuture<Transcript> WhisperService::importSourceSubtitle(const MediaAsset& asset) const {
    const std::optional<QString> path = asset.subtitlePath;
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) {
        return failed<Transcript>(ValidationFailure(captionMessages::noDownloadedSubtitle()));
    }
    const auto upsert = storage_.upsertTranscript;
    const QString assetId = asset.id;
    const QString file = *path;
    return QtConcurrent::run([file] {
               return std::make_shared<Transcript>(parseSubtitleFile(file, readSubtitleFileBytes(file), TranscriptSource::sourceSubtitle));
           })
        .then(QCoreApplication::instance(), [upsert, assetId](const std::shared_ptr<Transcript>& transcript) {
            return storedThenGiven(upsert, assetId, transcript);
        })
        .unwrap();
}

QFuture<void> WhisperService::writeTranscriptFile(const Transcript& transcript, TranscriptFormat format,
                                                  const QString& path) const {
    return QtConcurrent::run([transcript, format, path] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::createFile, path, errno);
        file.write(exportTranscript(transcript, format).toUtf8());
        if (!file.commit()) throw FileFailure(FileFailure::Action::write, path, errno);
    });
}

QFuture<void> downloadModelThenTranscribe(const JobContext& job, const ModelDownloadThenTranscribe& request) {
    return request.models
        ->download(request.model, job.cancelToken(),
                   [job](const DownloadProgress& progress) { reportDownloadProgress(job, progress); })
        .then([request](const QString&) {
            if (request.modelsChanged) {
                request.modelsChanged();
            }
            return request.storeSetting(QStringLiteral("whisper_model"), whisperModelId(request.model));
        })
        .unwrap()
        .then([request]() {
            // Queued, not awaited: the download job ends here.
            if (const auto service = request.service()) {
                service->enqueueTranscription(request.asset, request.language, request.model);
            }
        });
}

}  // namespace cutloom
