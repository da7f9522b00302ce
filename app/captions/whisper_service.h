#pragma once
// WhisperService: transcription of a media asset as a `transcribe` job (16 kHz mono WAV decoded with
// FFmpeg's libraries, or by the ffmpeg program, fed into whisper-cli with word timestamps as it is
// made, its JSON read into a transcript stored as the asset's transcripts row), subtitle files
// imported as transcripts, and transcripts written to files.
//
// UI thread; the heavy work runs in the whisper (and ffmpeg) child processes, the decoding, the
// reading and parsing of subtitle files on worker threads, and the writing out of a transcript to
// store on the database's worker. A failed or cancelled transcription deletes its
// temporary files and leaves the asset's earlier transcript untouched.

#include "app/captions/subtitle_files.h"
#include "app/model/transcript.h"
#include "app/captions/whisper_cli.h"
#include "app/captions/whisper_model_store.h"
#include "app/data/rows.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"

#include <QFuture>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class WhisperService {
public:
    // What the service needs of the project and transcript stores.
    struct Storage {
        // The root folder of the project (ProjectRepository.projectById), none when it is gone.
        std::function<QFuture<std::optional<QString>>(const QString& projectId)> projectRoot;
        // Inserts or replaces the asset's transcripts row (TranscriptRepository.upsert), without a
        // copy of the transcript and without writing it out on the calling thread.
        using UpsertTranscript = std::function<QFuture<void>(const QString& assetId, std::shared_ptr<const Transcript> transcript)>;
        UpsertTranscript upsertTranscript;
    };

    // How the 16 kHz audio is made: inside the application with FFmpeg's libraries (the ffmpeg
    // program when they cannot be loaded), or always by the ffmpeg program.
    enum class AudioExtraction { libraries, program };

    WhisperService(ProcessPriority priority, Storage storage, std::shared_ptr<const FfmpegService> ffmpeg,
                   std::shared_ptr<const WhisperCli> cli, std::shared_ptr<const WhisperModelStore> models,
                   JobQueue* queue, AudioExtraction extraction = AudioExtraction::libraries);

    ProcessPriority priority() const { return priority_; }
    const WhisperModelStore& models() const { return *models_; }

    // Queues a `transcribe` job for the asset (reference key: the asset id); the future finishes
    // with the job.
    QFuture<void> enqueueTranscription(const MediaAsset& asset, const QString& language, WhisperModel model) const;

    // The body of the transcribe job.
    QFuture<void> transcribeJob(const JobContext& job, const MediaAsset& asset, const QString& language,
                                WhisperModel model) const;

    // Runs whisper on a WAV file (with DTW timestamps when a preset fits the model's header, once
    // more without them when that fails) and reads its output, written at `outputBase` + ".json"
    // (by default beside the WAV); the output file is deleted afterwards.
    QFuture<Transcript> runWhisper(WhisperModel model, const QString& modelPath, const QString& wavPath,
                                   const QString& language, CancelTokenPtr cancel, ProcessPriority priority,
                                   std::function<void(int percent)> onProgress,
                                   const QString& outputBase = QString()) const;

    // Reads an SRT or WebVTT file the user chose and stores it as the asset's transcript.
    QFuture<Transcript> importSubtitleFile(const MediaAsset& asset, const QString& path) const;
    // Stores the subtitle file downloaded with the source as the asset's transcript.
    QFuture<Transcript> importSourceSubtitle(const MediaAsset& asset) const;
    // Writes the transcript in the format to the path (UTF-8, no byte-order mark).
    QFuture<void> writeTranscriptFile(const Transcript& transcript, TranscriptFormat format,
                                      const QString& path) const;

private:
    // One run of whisper on the source's audio as it is made.
    struct ExtractionRun {
        WhisperModel model = WhisperModel::base;
        QString modelPath;
        std::optional<QString> dtwPreset;  // read from the model's header when the run starts
        QString sourcePath;
        qint64 durationMs = 0;
        QString wavPath;
        QString projectRoot;  // the folder a failure to write the WAV names
        QString language;
        QString outputBase;
        QString whisper;  // the program, found when the run starts
        CancelTokenPtr cancel;
        std::function<void(double)> onExtraction;
        std::function<void()> onExtracted;  // the audio is whole
        std::function<void(int)> onProgress;
    };
    // The source's 16 kHz WAV is written both to `wavPath` and into whisper's standard input, and
    // whisper starts at once, so it loads its model while the audio is made: `by` the libraries
    // (decoding on a worker thread into a socket), or by the ffmpeg program (its output piped). A
    // failed extraction fails the run; when whisper fails with DTW timestamps, it runs once more
    // without them on the WAV file.
    QFuture<Transcript> runWhisperWhileExtracting(AudioExtraction by, ExtractionRun run) const;
    // The same once the model's DTW preset is known.
    QFuture<Transcript> runWhisperWhileExtractingWith(AudioExtraction by, const ExtractionRun& run) const;
    // The futures of the audio and of whisper's first run, made in either way.
    std::pair<QFuture<void>, QFuture<void>> decodeForWhisper(const ExtractionRun& run) const;
    std::pair<QFuture<void>, QFuture<void>> extractForWhisper(const ExtractionRun& run) const;

    ProcessPriority priority_;
    Storage storage_;
    std::shared_ptr<const FfmpegService> ffmpeg_;
    std::shared_ptr<const WhisperCli> cli_;
    std::shared_ptr<const WhisperModelStore> models_;
    QPointer<JobQueue> queue_;
    AudioExtraction extraction_;
};

// True when the file already is what the extraction makes: a RIFF WAVE of plain 16-bit PCM, one
// channel at 16,000 Hz, whose samples are the rest of the file as its header says. Whisper then
// reads it as it is and the extraction is skipped.
bool isWhisperReadyWav(const QString& path);
// The same test on the first bytes of a file (up to 4 KiB; a longer header counts as not ready)
// and the file's size.
bool isWhisperReadyWavHeader(const QByteArray& head, qint64 fileSize);

// The arguments of the audio extraction: "-i" source "-vn" "-ac" "1" "-ar" "16000" "-c:a" "pcm_s16le" wav.
QStringList whisperAudioArguments(const QString& sourcePath, const QString& wavPath);
// The same extraction of the source's first audio stream, written both to standard output and to
// `wavPath` (FFmpeg's tee; a reader of the output that ends early does not stop the file).
QStringList whisperPipedAudioArguments(const QString& sourcePath, const QString& wavPath);
// True for the "key=value" lines of FFmpeg's -progress report.
bool isFfmpegProgressLine(const QString& line);

// A subtitle file's bytes, read on a worker thread, and the platform's error when reading failed.
struct SubtitleFileBytes {
    QByteArray bytes;
    std::optional<QString> error;
};
SubtitleFileBytes readSubtitleFileBytes(const QString& path);
// Decodes the bytes as UTF-8 and parses them (on a worker thread; the failures carry catalogue
// texts, read in the language current when they are shown). Raises AppFailure when the file could not be read or is not UTF-8, ValidationFailure
// when it holds no subtitles.
Transcript parseSubtitleFile(const QString& path, const SubtitleFileBytes& file, TranscriptSource source);

// The body of the model download that a start-transcription action queues when no model is
// installed: downloads the model, lets `modelsChanged` refresh whatever shows model states, stores
// the model as the `whisper_model` setting and queues the transcription (without waiting for it).
struct ModelDownloadThenTranscribe {
    MediaAsset asset;
    WhisperModel model = WhisperModel::base;
    QString language;  // the `whisper_language` setting when the action started
    std::shared_ptr<const WhisperModelStore> models;
    std::function<std::shared_ptr<const WhisperService>()> service;  // read after the refresh
    std::function<void()> modelsChanged;
    std::function<QFuture<void>(const QString& key, const std::optional<QString>& value)> storeSetting;
};
QFuture<void> downloadModelThenTranscribe(const JobContext& job, const ModelDownloadThenTranscribe& request);

}  // namespace cutloom
