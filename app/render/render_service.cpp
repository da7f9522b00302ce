#include "app/render/render_service.h"

#include "app/analysis/beauty_face_tracker.h"
#include "app/analysis/face_reframe_service.h"
#include "app/captions/ass_subtitle_writer.h"
#include "app/captions/caption_lines.h"
#include "app/captions/font_library.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/core/file_name.h"
#include "app/core/logging.h"
#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/catalogue_texts.h"
#include "app/render/cube_lut.h"
#include "app/render/grade_lut.h"
#include "app/render/lut_file_check.h"
#include "app/model/main_track.h"
#include "app/model/reel_draft_check.h"
#include "app/model/video_clip_source.h"
#include "app/render/reel_command.h"
#include "app/render/render_files.h"
#include "app/render/render_options.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <set>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("RenderService"));
    return logger;
}

QObject* uiContext() { return QCoreApplication::instance(); }

template <typename T>
QFuture<T> failed(const std::exception_ptr& error) {
    return QtFuture::makeExceptionalFuture<T>(error);
}

// Rethrows the failure a finished future holds.
template <typename T>
void rethrowIfFailed(QFuture<T>& future) {
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) {
        if (future.resultCount() > 0) (void)future.result();
    }
}

void writeTextFile(const QString& path, const QString& text) {
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw AppFailure(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    }
}

void makeFolder(const QString& path) { makeFolderPath(path); }

std::optional<HwDecode> tunedDecoder(VideoEncoder encoder) {
    switch (encoder) {
    case VideoEncoder::nvenc: return HwDecode::cuda;
    case VideoEncoder::qsv: return HwDecode::qsv;
    default: return HwDecode::d3d11va;
    }
}

QList<RenderAttempt> attemptsFor(VideoEncoder encoder, bool eco, bool tunedFailed) {
    if (!eco) return {RenderAttempt{false, std::nullopt, false}};
    QList<RenderAttempt> out;
    if (!tunedFailed) out << RenderAttempt{true, tunedDecoder(encoder), true};
    out << RenderAttempt{true, std::nullopt, false};
    return out;
}

bool followsFaces(ReframeMode mode) { return mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti; }

bool asksForBeauty(const ReelDraft& draft, const ReelDocument& document) {
    for (const ReelSegment& s : draft.segments) {
        if (s.endMs > s.startMs && document.adjustmentsFor(s.id).beauty.isActive()) return true;
    }
    return false;
}

// The transcripts of the distinct sources of the draft, in segment order, loaded one after the other.
QFuture<TranscriptMap> loadTranscripts(std::shared_ptr<const TranscriptRepository> repository, QStringList ids,
                                       std::shared_ptr<TranscriptMap> loaded = std::make_shared<TranscriptMap>()) {
    if (ids.isEmpty()) return QtFuture::makeReadyFuture(*loaded);
    const QString id = ids.takeFirst();
    return repository->load(id)
        .then(uiContext(),
              [repository, ids, loaded, id](const std::optional<Transcript>& transcript) {
                  if (transcript) loaded->emplace_back(id, *transcript);
                  return loadTranscripts(repository, ids, loaded);
              })
        .unwrap();
}

// The asset ids whose files a render reads: the draft's segments and the multicam master.
std::set<QString> sourceIdsOf(const ReelDraft& draft, const ReelDocument& document) {
    std::set<QString> ids;
    for (const ReelSegment& s : draft.segments) ids.insert(s.assetId);
    if (document.multicamSync) ids.insert(document.multicamSync->masterId);
    return ids;
}

// A render whose file is gone stops before anything runs, naming the file; FFmpeg would only fail
// with every encoder.
void requireFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        throw failureIn<ValidationFailure>(
            catalogueText(&AppLocalizations::renderSourceMissing, displayPath(path)));
    }
}

// The document as this run can render it from the files that are there now: a prepared reversed
// copy that is gone (the project cache was cleared) is left out, so the piece reverses in the graph
// instead of stopping the render. (A subject mask that is gone stops it before anything runs, see
// requireSubjectMasks.)
ReelDocument withReversedCopiesPresent(const ReelDocument& document, const QString& workingFolder) {
    const auto present = [&](const QString& path) { return QFileInfo(QDir(workingFolder).absoluteFilePath(path)).isFile(); };
    AdjustmentsMap adjustments = document.sourceAdjustments;
    bool changed = false;
    for (auto& [id, a] : adjustments) {
        if (a.reversed && a.reversedPath && !a.reversedPath->isEmpty() && !present(*a.reversedPath)) {
            log().warning(QStringLiteral("reversed copy of ") + id + QStringLiteral(" is gone, reversing in the render"),
                          *a.reversedPath);
            a = a.copyWith({.reversedPath = std::optional<QString>()});
            changed = true;
        }
    }
    return changed ? document.copyWith({.sourceAdjustments = std::move(adjustments)}) : document;
}

// Every subject mask the render would use (one that covers its clip) is there: one that is gone (the
// project cache was cleared) cannot be made up in the graph, so the render stops, naming the clip
// whose mask must be made again.
void requireSubjectMasks(const ReelDocument& document, const QString& workingFolder) {
    for (const VideoClip& v : document.withoutDisabledClips().videos) {
        if (!v.subjectMask || !subjectMaskCovers(*v.subjectMask, v.inPointMs, sourceDurationMs(v))) continue;
        if (!QFileInfo(QDir(workingFolder).absoluteFilePath(v.subjectMask->path)).isFile()) {
            log().warning(QStringLiteral("subject mask of ") + v.id + QStringLiteral(" is gone"), v.subjectMask->path);
            throw failureIn<ValidationFailure>(
                catalogueText(&AppLocalizations::renderSubjectMaskMissing, QFileInfo(v.path).fileName()));
        }
    }
}

// The input files of an FFmpeg command ("-i" values; relative ones against its working folder).
void requireInputs(const QStringList& args, const QString& workingFolder) {
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("-i")) requireFile(QDir(workingFolder).absoluteFilePath(args[i + 1]));
    }
}

// What the last failed FFmpeg run said went wrong: the line of its error output that names the
// cause (ffmpegCauseLine, FFmpeg's own words), or the failure's own message, in whichever language
// reads it, when the run never got that far (it could not start), when a signal ended it (its last
// line is whatever it was doing then) or when it was the finished file that was refused.
CatalogueText failureReason(const ProcessFailure& failure) {
    if (failure.exitCode() && *failure.exitCode() > 0 && failure.detail()) {
        const QString cause = ffmpegCauseLine(*failure.detail());
        if (!cause.isEmpty()) return CatalogueText::verbatim(cause);
    }
    return failure.messageText();
}

// The failure of a render that every encoder failed: which encoders ran and why the last one
// stopped, in whichever language reads it (a job's row shows it again after a change of language).
CatalogueText encodersFailedText(const QStringList& tried, const std::optional<ProcessFailure>& last) {
    const std::optional<CatalogueText> reason = last ? std::optional(failureReason(*last)) : std::nullopt;
    return CatalogueText([tried, reason](const AppLocalizations& l10n) {
        const QString names = tried.join(l10n.encoderListSeparator());
        return reason ? l10n.renderFailedWithEncodersReason(names, reason->in(l10n)) : l10n.renderFailedWithEncoders(names);
    });
}

// The first blocking finding of the pre-render check, made again in whichever language reads it:
// the check finds the same issues in the same order in every language.
CatalogueText blockingIssueText(const ReelDraft& draft, const QHash<QString, qint64>& durations, qint64 overlayLength,
                                qsizetype index) {
    return CatalogueText([draft, durations, overlayLength, index](const AppLocalizations& l10n) {
        const QList<ClipIssue> issues = validateReelDraft(draft, l10n, durations, overlayLength);
        return index < issues.size() ? issues[index].message : QString();
    });
}

struct SideFileWork {
    RenderService::Config config;
    ReelDraft draft;
    ReelDocument document;
    QString cacheDir;
    QString runDirName;
    RenderSideFiles result;
};

QString runFile(const SideFileWork& work, const QString& suffix) {
    return work.runDirName + QLatin1Char('/') + sanitizeFileName(work.draft.id) + suffix;
}

// LUT and noise model: plain file work at the end of prepareSideFiles.
void writeLutAndNoiseModel(SideFileWork& work) {
    const ReelDocument& document = work.document;
    std::optional<QString> cubeText;
    if (document.lutPath && !document.lutPath->isEmpty() && QFileInfo(*document.lutPath).isFile()) {
        // A file that does not open counts as no LUT file, as one that does not parse does.
        QFile file(*document.lutPath);
        if (file.open(QIODevice::ReadOnly)) cubeText = QString::fromUtf8(file.readAll());
    }
    if (const std::optional<CubeLut> lut = resolveGradeLut(document.grade, cubeText)) {
        const QString name = runFile(work, QStringLiteral(".cube"));
        writeTextFile(QDir(work.cacheDir).filePath(name), writeCubeLut(*lut));
        work.result.lut = name;
    }
    if (document.mix.speechEnhance > 0 && !work.config.noiseModelPath.isEmpty() &&
        QFileInfo(work.config.noiseModelPath).isFile()) {
        const QString name = work.runDirName + QStringLiteral("/speech.rnnn");
        const QString target = QDir(work.cacheDir).filePath(name);
        QFile::remove(target);
        if (!QFile::copy(work.config.noiseModelPath, target)) {
            throw AppFailure(QStringLiteral("Cannot copy %1.").arg(QDir::toNativeSeparators(work.config.noiseModelPath)));
        }
        work.result.noiseModel = name;
    }
}

QFuture<RenderSideFiles> prepareSideFilesWith(const RenderService::Config& config, const ReelDraft& draft,
                                              const ReelDocument& document, const QString& cacheDir,
                                              const QString& runDirName) {
    auto work = std::make_shared<SideFileWork>(SideFileWork{config, draft, document.withoutDisabledClips(), cacheDir,
                                                            runDirName, {}});
    try {
        makeFolder(QDir(cacheDir).filePath(runDirName));
    } catch (...) {
        return failed<RenderSideFiles>(std::current_exception());
    }
    const bool captionsOn = work->document.captions.enabled;
    if (!captionsOn && work->document.texts.empty()) {
        try {
            writeLutAndNoiseModel(*work);
        } catch (...) {
            return failed<RenderSideFiles>(std::current_exception());
        }
        return QtFuture::makeReadyFuture(work->result);
    }
    QStringList ids;
    if (captionsOn) {
        for (const ReelSegment& s : draft.segments) {
            if (!ids.contains(s.assetId)) ids << s.assetId;
        }
    }
    if (captionsOn && !config.transcripts) {
        return failed<RenderSideFiles>(std::make_exception_ptr(AppFailure(QStringLiteral("No transcript store"))));
    }
    QFuture<TranscriptMap> transcripts =
        captionsOn ? loadTranscripts(config.transcripts, ids) : QtFuture::makeReadyFuture(TranscriptMap{});
    return transcripts
        .then(uiContext(),
              [work](const TranscriptMap& loaded) -> QFuture<void> {
                  CaptionLineSet lines;
                  if (work->document.captions.enabled) {
                      lines = buildCaptionLines(MainTrack::build(work->draft, work->document), work->document.captions,
                                                loaded);
                  }
                  const ReelAspectInfo& aspect = info(work->draft.aspect);
                  const AssSubtitleWriter writer(aspect.width, aspect.height);
                  const QString text =
                      writer.build(work->document.captions, lines.lines, bilingualTrack(work->document.captions),
                                   lines.secondLines, work->document.texts);
                  const QString name = runFile(*work, QStringLiteral(".ass"));
                  writeTextFile(QDir(work->cacheDir).filePath(name), text);
                  work->result.captions = name;
                  const auto& fonts = work->config.fonts;
                  // A render may come before start-up registered the fonts: the subtitles need them.
                  if (fonts) fonts->ensureLoaded();
                  if (!fonts || !QFileInfo(fonts->folder()).isDir() || fonts->families().isEmpty()) {
                      return QtFuture::makeReadyFuture();
                  }
                  return fonts->copyFontsTo(QDir(work->cacheDir).filePath(QStringLiteral("fonts")))
                      .then(uiContext(), [work] { work->result.fontsDir = QStringLiteral("fonts"); });
              })
        .unwrap()
        .then(uiContext(), [work] {
            writeLutAndNoiseModel(*work);
            return work->result;
        });
}

// One renderReel call.
struct RenderRunState {
    RenderService::Config config;
    std::shared_ptr<bool> tunedFailed;
    ReelDraft draft;
    CancelTokenPtr cancel;
    RenderProgress progress;
    RenderOptions options;
    PauseSignalPtr pause;
    bool documentGiven = false;

    QPromise<std::optional<QString>> promise;
    QList<VideoEncoder> encoders;
    Project project;
    QHash<QString, MediaAsset> assets;
    ReelDocument document;
    // The reel as stored when this run read its document: what "rendered" is checked against at the end.
    std::optional<ReelDraft> storedDraft;
    QString cacheDir;
    QString outputDir;
    QString target;
    std::optional<RenderRunFiles> files;
    FaceCropPaths facePaths;
    DualFaceCropPathMap dualPaths;
    BeautyPlans beauty;
    RenderSideFiles side;
    std::optional<ProcessFailure> lastFailure;
    // The file name of the reel's LUT when it is gone or does not read: rendered without it.
    std::optional<QString> lutLeftOut;
    // The attempts of the encoder being tried, fixed when it is started.
    QList<RenderAttempt> attempts;
    // The names of the encoders whose runs failed, in the order they were tried.
    QStringList failedEncoders;
    // FFmpeg's "-version" output, asked for when a graph goes to a file.
    std::optional<QString> ffmpegVersion;
    bool finished = false;

    void report(double fraction, const CatalogueText& message) const {
        if (progress) progress(fraction, message);
    }
    FaceAnalysisOptions faceOptions() const {
        FaceAnalysisOptions o;
        o.run = true;
        o.cancel = cancel;
        const RenderProgress forward = progress;
        o.onProgress = [forward](double, const CatalogueText& text) {
            if (forward)
                forward(0, text);
        };
        return o;
    }
};
using RunPtr = std::shared_ptr<RenderRunState>;

// Ends the call: the run's files go in every case (on success the part has been moved already).
void finish(const RunPtr& run, const std::optional<QString>& path) {
    if (run->finished) return;
    run->finished = true;
    if (run->files) endRenderRun(*run->files);
    run->promise.addResult(path);
    run->promise.finish();
}

// A file failure inside the chosen output folder or the project's folder is told as one of that
// folder, the one the user knows; its detail keeps the exact path.
std::exception_ptr placed(const RunPtr& run, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileFailure& failure) {
        if (run->options.outputFolder && pathIsInside(failure.path(), *run->options.outputFolder)) {
            return std::make_exception_ptr(failure.placedIn(*run->options.outputFolder, FileFailure::Place::output));
        }
        if (!run->project.rootPath.isEmpty()) {
            return std::make_exception_ptr(failure.placedIn(run->project.rootPath, FileFailure::Place::project));
        }
    } catch (...) {
    }
    return error;
}

void fail(const RunPtr& run, const std::exception_ptr& error) {
    if (run->finished) return;
    run->finished = true;
    if (run->files) endRenderRun(*run->files);
    run->promise.setException(placed(run, error));
    run->promise.finish();
}

// Runs `k` on the UI thread with the value of `future`; a failure of the future or of `k` ends the run.
template <typename T, typename K>
void step(const RunPtr& run, QFuture<T> future, K k) {
    future.then(uiContext(), [run, k = std::move(k)](QFuture<T> done) mutable {
        try {
            rethrowIfFailed(done);
            if constexpr (std::is_void_v<T>) {
                k();
            } else {
                k(done.result());
            }
        } catch (...) {
            fail(run, std::current_exception());
        }
    });
}

void runAttempt(const RunPtr& run, int encoderIndex, int attemptIndex);

// The finished part: a video stream and the command's duration within one frame, else refused.
void acceptOutput(const RunPtr& run, const ProbeInfo& probe, qint64 expectedMs, VideoEncoder encoder) {
    // Cancelled while the file was being checked: it is not kept.
    if (run->cancel->isCancelled()) throw CancelledFailure(tooltexts::cancelled());
    const qint64 frameMs = qint64(std::ceil(1000.0 / std::max(1, run->options.fps)));
    const bool hasVideo = probe.videoCodec.has_value() && probe.width.value_or(0) > 0;
    // The header of a file written with "+faststart" comes first, so a file cut short still claims
    // its whole duration: what counts is how much of the video can be read.
    const qint64 readableMs =
        probe.videoPacketsRead ? qint64(std::llround(*probe.videoPacketsRead * 1000.0 / std::max(1, run->options.fps))) : 0;
    if (!hasVideo || std::llabs(probe.durationMs - expectedMs) > frameMs || std::llabs(readableMs - expectedMs) > frameMs) {
        throw failureIn<ProcessFailure>(
            catalogueText(&AppLocalizations::renderOutputIncomplete), std::nullopt,
            QStringLiteral("duration %1 ms, %2 ms of readable video, expected %3 ms%4")
                .arg(probe.durationMs)
                .arg(readableMs)
                .arg(expectedMs)
                .arg(hasVideo ? QString() : QStringLiteral(", no video stream")));
    }
    const QString path = publishRenderOutput(run->files->partPath, run->target);
    // The part's name is free again and may be another run's by now: it is no longer this run's to remove.
    run->files->partPath.clear();
    auto done = [run, path, encoder] {
        run->report(
            1, run->lutLeftOut
                   ? catalogueText(&AppLocalizations::renderDoneWithoutLut, isolated(label(encoder)),
                                   displayPath(*run->lutLeftOut))
                   : catalogueText(&AppLocalizations::renderDoneWithEncoder, isolated(label(encoder))));
        finish(run, path);
    };
    if (run->documentGiven || !run->config.reels) {
        done();
        return;
    }
    // Rendered only while the reel still holds what was rendered: an edit made meanwhile leaves
    // it changed since this render.
    step(run, run->config.reels->markRenderedIfCurrent(run->storedDraft.value_or(run->draft), run->document, path),
         [done](bool) { done(); });
}

void nextAttempt(const RunPtr& run, int encoderIndex, int attemptIndex) {
    if (attemptIndex + 1 < run->attempts.size()) {
        runAttempt(run, encoderIndex, attemptIndex + 1);
    } else if (encoderIndex + 1 < run->encoders.size()) {
        runAttempt(run, encoderIndex + 1, 0);
    } else {
        // The encoders that ran, by name: often there was only one.
        CatalogueText message = encodersFailedText(run->failedEncoders, run->lastFailure);
        // A full disk is no fault of the encoders: it is named as such, with the folder written to.
        if (run->lastFailure && run->lastFailure->exitCode() && ffmpegSaysNoSpace(run->lastFailure->detail().value_or(QString()))) {
            message = catalogueText(&AppLocalizations::diskFull, displayPath(run->outputDir));
        }
        fail(run, std::make_exception_ptr(failureIn<ProcessFailure>(
                      std::move(message), std::nullopt, run->lastFailure ? run->lastFailure->detail() : std::nullopt)));
    }
}

// A failed attempt: its part is emptied for the next one, the failure logged and remembered.
void attemptFailed(const RunPtr& run, int encoderIndex, int attemptIndex, const RenderAttempt& attempt,
                   const ProcessFailure& failure) {
    QFile part(run->files->partPath);
    if (part.open(QIODevice::WriteOnly | QIODevice::Truncate)) part.close();
    run->lastFailure = failure;
    const VideoEncoder encoder = run->encoders[encoderIndex];
    // Each name one run of its own in the failure's sentence ("x264 (software)" keeps its brackets).
    const QString name = isolated(label(encoder));
    if (!run->failedEncoders.contains(name)) run->failedEncoders << name;
    if (attempt.hwDecode || attempt.lightPreset) {
        const QString decoder = attempt.hwDecode ? QString::fromLatin1(info(*attempt.hwDecode).hwaccel) : QStringLiteral("cpu");
        log().warning(QStringLiteral("tuned render (") + decoder + QStringLiteral(" decode, light preset) failed, retrying plain"),
                      failure.toString());
        *run->tunedFailed = true;
    } else {
        log().warning(QStringLiteral("encoder ") + encoderCodecName(encoder) + QStringLiteral(" failed"), failure.toString());
    }
    nextAttempt(run, encoderIndex, attemptIndex);
}

void runAttempt(const RunPtr& run, int encoderIndex, int attemptIndex) {
    try {
        const VideoEncoder encoder = run->encoders[encoderIndex];
        if (attemptIndex == 0) run->attempts = attemptsFor(encoder, run->config.eco, *run->tunedFailed);
        const RenderAttempt attempt = run->attempts[attemptIndex];
        const int indexForNext = attemptIndex;
        const auto [width, height] = evenScaledSize(run->options.resolution, run->draft.aspect);

        VideoEncoderOptions encoderOptions;
        encoderOptions.fps = run->options.fps;
        encoderOptions.hevc = run->options.hevc;
        encoderOptions.pixelCount = qint64(width) * height;
        encoderOptions.speedPriority = attempt.lightPreset;

        ReelCommandInputs in;
        in.draft = run->draft;
        in.document = withReversedCopiesPresent(run->document, run->cacheDir);
        in.width = width;
        in.height = height;
        in.fps = run->options.fps;
        for (const QString& id : sourceIdsOf(run->draft, run->document)) {
            const auto it = run->assets.constFind(id);
            if (it != run->assets.cend()) in.sources.emplace_back(id, SourceMedia{it->localPath, it->hasAudio});
        }
        in.captionsFile = run->side.captions;
        in.fontsDir = run->side.fontsDir;
        in.lutFile = run->side.lut;
        in.noiseModel = run->side.noiseModel;
        in.faceCropPaths = run->facePaths;
        in.dualFaceCropPaths = run->dualPaths;
        in.beautyPlans = run->beauty;
        in.videoEncoderArgs = videoEncoderArgs(encoder, run->options.quality, encoderOptions);
        in.outputPath = run->files->partPath;
        in.processorCount = run->config.processorCount;
        const ReelCommand command = buildReelCommand(in);

        // Every file the command reads (overlays, images and sounds too) is there before FFmpeg runs.
        if (encoderIndex == 0 && attemptIndex == 0) requireInputs(command.args, run->cacheDir);
        QStringList args = ffmpegTuningArgs(attempt, command.args, run->config.processorCount);
        const QString graph = filterGraphOf(args);
        if (graph.size() > kFilterScriptThreshold) {
            if (!run->ffmpegVersion) {
                // The option that reads a graph file depends on the release; an unreadable version
                // keeps the older option.
                QFuture<QString> version = run->config.ffmpeg->versionOutput().onFailed([] { return QString(); });
                step(run, version, [run, encoderIndex, attemptIndex](const QString& output) {
                    run->ffmpegVersion = output;
                    runAttempt(run, encoderIndex, attemptIndex);
                });
                return;
            }
            const QString name = run->files->runDirName + QLatin1Char('/') + sanitizeFileName(run->draft.id) +
                                 QStringLiteral(".filtergraph");
            writeTextFile(QDir(run->cacheDir).filePath(name), graph);
            args = useFilterScript(args, name, graphFileOptionFor(*run->ffmpegVersion));
        }

        // The user reads the progress line in the interface's language.
        const QString encoderName = isolated(cutloom::label(encoder));
        const CatalogueText message =
            attempt.hwDecode ? catalogueText(&AppLocalizations::renderEncodingProgressGpuDecode, encoderName)
                             : catalogueText(&AppLocalizations::renderEncodingProgress, encoderName);
        run->report(0, message);

        FfmpegRunOptions runOptions;
        runOptions.pause = run->pause;
        runOptions.priority = run->config.priority;
        runOptions.workingFolder = run->cacheDir;
        runOptions.stallLimitMs = run->config.stallLimitMs;
        const qint64 expectedMs = command.durationMs;
        run->config.ffmpeg
            ->runWithProgress(args, run->cancel, expectedMs, [run, message](double f) { run->report(f, message); },
                              runOptions)
            .then(uiContext(), [run, encoderIndex, indexForNext, attempt, expectedMs, encoder](QFuture<void> done) {
                try {
                    rethrowIfFailed(done);
                } catch (const CancelledFailure&) {
                    fail(run, std::current_exception());
                    return;
                } catch (const StalledFailure&) {
                    // Another encoder reads the same inputs and would wait as long again.
                    fail(run, std::current_exception());
                    return;
                } catch (const ProcessFailure& failure) {
                    attemptFailed(run, encoderIndex, indexForNext, attempt, failure);
                    return;
                } catch (...) {
                    fail(run, std::current_exception());
                    return;
                }
                // A run that exited well is still checked: a cut-short file is refused like a failed run.
                run->config.ffmpeg->probe(run->files->partPath, true)
                    .then(uiContext(), [run, encoderIndex, indexForNext, attempt, expectedMs, encoder](QFuture<ProbeInfo> probed) {
                        try {
                            rethrowIfFailed(probed);
                            acceptOutput(run, probed.result(), expectedMs, encoder);
                        } catch (const ProcessFailure& failure) {
                            attemptFailed(run, encoderIndex, indexForNext, attempt, failure);
                        } catch (...) {
                            fail(run, std::current_exception());
                        }
                    });
            });
    } catch (...) {
        fail(run, std::current_exception());
    }
}

void startEncoding(const RunPtr& run) {
    run->files = startRenderRun(run->cacheDir, run->target, run->config.runRecordsDir);
    step(run, prepareSideFilesWith(run->config, run->draft, run->document, run->cacheDir, run->files->runDirName),
         [run](const RenderSideFiles& side) {
             run->side = side;
             if (run->cancel && run->cancel->isCancelled()) throw CancelledFailure(tooltexts::cancelled());
             runAttempt(run, 0, 0);
         });
}

void planBeauty(const RunPtr& run) {
    if (!run->config.faces || !asksForBeauty(run->draft, run->document)) {
        startEncoding(run);
        return;
    }
    const BeautyFaceTracker tracker(run->config.projects, run->config.faces, run->config.jobs);
    step(run, tracker.trackPieces(run->draft, run->document, run->faceOptions()), [run](const BeautyPlans& plans) {
        run->beauty = plans;
        startEncoding(run);
    });
}

void planFaces(const RunPtr& run) {
    if (!followsFaces(run->draft.reframe)) {
        planBeauty(run);
        return;
    }
    if (!run->config.faces)
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::faceTrackingUnavailable));
    step(run, run->config.faces->analyzeReel(run->draft, run->faceOptions()), [run](const CropKeyframePaths& paths) {
        for (const auto& [segmentId, keys] : paths) {
            FaceCropPath path;
            path.keys = keys;
            run->facePaths.emplace_back(segmentId, path);
        }
        step(run, run->config.faces->planMultiFaceCrops(run->draft), [run](const DualFaceCropPathMap& dual) {
            run->dualPaths = dual;
            planBeauty(run);
        });
    });
}

// Steps 5 to 8: validation, folders, free space and the output name.
void prepareOutput(const RunPtr& run) {
    QHash<QString, qint64> durations;
    for (const MediaAsset& asset : std::as_const(run->assets)) durations.insert(asset.id, asset.durationMs);
    const qint64 overlayLength = run->document.withoutDisabledClips().contentEndMs();
    const QList<ClipIssue> issues = run->draft.validate(durations, overlayLength);
    for (qsizetype i = 0; i < issues.size(); ++i) {
        if (isBlockingIssue(issues[i]))
            throw failureIn<ValidationFailure>(blockingIssueText(run->draft, durations, overlayLength, i));
    }
    // A LUT that went away or no longer reads counts as none (a project moved or restored from a
    // backup still renders): the warning names it and the finished job says it was left out.
    if (const std::optional<CatalogueText> lut = reelLutWarning(run->document.lutPath)) {
        log().warning(currentText(*lut));
        run->report(0, *lut);
        run->lutLeftOut = QFileInfo(*run->document.lutPath).fileName();
    }
    if (const std::optional<ClipIssue> warning = soundPastPictureIssue(run->draft, run->document)) {
        log().warning(warning->message);
    }
    // The source videos, before face tracking or anything else reads them.
    for (const QString& id : sourceIdsOf(run->draft, run->document)) {
        const auto it = run->assets.constFind(id);
        if (it != run->assets.cend()) requireFile(it->localPath);
    }
    const ProjectFolders folders = ProjectFolders::create(run->project.rootPath);
    run->cacheDir = folders.cache();
    requireSubjectMasks(run->document, run->cacheDir);
    makeFolder(run->cacheDir);
    run->outputDir = run->options.outputFolder ? *run->options.outputFolder : folders.renders();
    makeFolder(run->outputDir);
    const auto freeBytes = run->config.freeBytes ? run->config.freeBytes : freeDiskBytes;
    if (const std::optional<qint64> free = freeBytes(run->outputDir); free && *free < kMinimumRenderFreeBytes) {
        throw failureIn<ValidationFailure>(
            catalogueText(&AppLocalizations::lowDiskSpace, formatByteSize(*free)));
    }
    const QDateTime now = run->config.clock ? run->config.clock() : QDateTime::currentDateTime();
    const QString name = run->options.fileName ? *run->options.fileName : outputFileName(run->draft.title, now);
    run->target = QDir(run->outputDir).filePath(name);
    planFaces(run);
}

void loadProject(const RunPtr& run) {
    step(run, run->config.projects->projectById(run->draft.projectId), [run](const std::optional<Project>& project) {
        if (!project) {
            finish(run, std::nullopt);
            return;
        }
        run->project = *project;
        step(run, run->config.projects->assetsOf(project->id), [run](const QList<MediaAsset>& assets) {
            for (const MediaAsset& asset : assets) run->assets.insert(asset.id, asset);
            if (run->documentGiven) {
                prepareOutput(run);
                return;
            }
            step(run, run->config.reels->loadDraft(run->draft.id), [run](const std::optional<ReelDraft>& stored) {
                run->storedDraft = stored;
                step(run, run->config.reels->loadReelDocument(run->draft.id), [run](const ReelDocument& document) {
                    run->document = document;
                    prepareOutput(run);
                });
            });
        });
    });
}

void withEncoders(const RunPtr& run, const QList<VideoEncoder>& encoders) {
    run->encoders = encoders;
    if (run->encoders.isEmpty())
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::noWorkingH264EncoderShort));
    loadProject(run);
}

}  // namespace

bool isBlockingIssue(const ClipIssue& issue) { return issue.level == IssueLevel::error; }

std::optional<ClipIssue> soundPastPictureIssue(const ReelDraft& draft, const ReelDocument& document,
                                               const AppLocalizations* l10n) {
    const ReelDocument shown = document.withoutDisabledClips();
    qint64 picture = MainTrack::build(draft, shown).placedEndMs();
    if (picture <= 0) return std::nullopt;
    for (const VideoClip& v : shown.videos) picture = std::max(picture, v.startMs + v.durationMs);
    for (const ImageClip& m : shown.images) picture = std::max(picture, m.endMs);
    qint64 sound = 0;
    for (const AudioClip& a : shown.audio) sound = std::max(sound, a.startMs + a.durationMs);
    if (sound <= picture) return std::nullopt;
    const AppLocalizationsPtr fallback = l10n ? nullptr : defaultLocalizations();
    const AppLocalizations& texts = l10n ? *l10n : *fallback;
    const QString message = texts.soundPastPicture(formatTimeLabel(picture, false), formatTimeLabel(sound, false));
    return ClipIssue{IssueLevel::warning, message, std::nullopt};
}

bool hasNoBlockingIssue(const QList<ClipIssue>& issues) {
    return std::none_of(issues.cbegin(), issues.cend(), isBlockingIssue);
}

QString noiseModelFile(const QString& modelsDir) {
    return QDir(QDir(modelsDir).filePath(QStringLiteral("rnnoise"))).filePath(QStringLiteral("speech.rnnn"));
}

RenderService::RenderService(Config config) : config_(std::move(config)) {}

QFuture<void> RenderService::enqueueRender(const ReelDraft& draft, const RenderOptions& options) const {
    const bool canRun = config_.renderReel || (config_.ffmpeg && config_.projects && config_.reels);
    if (!config_.jobs || !canRun) {
        // A service without its queue or its run cannot render; say so instead of pretending it queued.
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            AppFailure(QStringLiteral("Render service is not ready"))));
    }
    const RenderService self = *this;  // the job keeps the service it was queued with
    return config_.jobs->enqueue(
        JobKind::render, catalogueText(&AppLocalizations::renderJobTitle, draft.title), draft.id,
        [self, draft, options](JobContext job) { return self.runJob(job, draft, options); }, {},
        recordWhileQueued(draft.id, draft.title, options));
}

JobQueued RenderService::recordWhileQueued(const QString& reelId, const QString& title,
                                           const RenderOptions& options) const {
    const QString recordsDir = config_.jobRecordsDir;
    const RenderJobRecord render{reelId, title, options};
    return [recordsDir, render](const QString& jobId) -> JobEnded {
        if (recordsDir.isEmpty()) return {};
        QString record;
        try {
            record = writeRenderJobRecord(recordsDir, jobId, render);
        } catch (...) {
            log().warning(QStringLiteral("cannot keep the record of a render job"), describeCurrentError());
            return {};
        }
        // However the job ends, also when it never ran (cancelled while it waited).
        return [record] { QFile::remove(record); };
    };
}

QFuture<void> RenderService::renderAgain(const JobContext& job, const QString& reelId,
                                         const RenderOptions& options) const {
    if (!config_.reels) {
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(AppFailure(QStringLiteral("Render service is not ready"))));
    }
    const RenderService self = *this;
    return config_.reels->loadDraft(reelId)
        .then(uiContext(),
              [self, job, options](const std::optional<ReelDraft>& draft) {
                  if (!draft)
                      throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reelNotFound));
                  return self.runJob(job, *draft, options);
              })
        .unwrap();
}

QFuture<void> RenderService::runJob(const JobContext& job, const ReelDraft& draft, const RenderOptions& options) const {
    RenderRun run = config_.renderReel;
    if (!run) {
        const RenderService self = *this;
        run = [self](const ReelDraft& d, CancelTokenPtr cancel, RenderProgress progress, const RenderOptions& o,
                     PauseSignalPtr pause) { return self.renderReel(d, cancel, progress, o, pause); };
    }
    // A report of the whole progress is the render's outcome: the last one says which encoder made
    // the file; one at the end of an FFmpeg run is replaced by it, or dropped if the render fails.
    const RenderProgress progress = [job](double fraction, const CatalogueText& message) {
        if (fraction >= 1) {
            job.reportOutcome(message);
        } else {
            job.report(message, fraction);
        }
    };
    return run(draft, job.cancelToken(), progress, options, job.pauseSignal())
        .then(uiContext(), [job](QFuture<std::optional<QString>> done) {
            done.waitForFinished();
            if (done.resultCount() > 0) {
                if (const std::optional<QString> path = done.result(); path && !path->isEmpty()) job.setResult(*path);
            }
        });
}

QFuture<std::optional<QString>> RenderService::renderReel(const ReelDraft& draft, CancelTokenPtr cancel,
                                                          RenderProgress progress, const RenderOptions& options,
                                                          PauseSignalPtr pause,
                                                          std::optional<ReelDocument> document) const {
    auto run = std::make_shared<RenderRunState>();
    run->config = config_;
    run->tunedFailed = tunedAttemptFailed_;
    run->draft = draft;
    run->cancel = cancel ? std::move(cancel) : std::make_shared<CancelToken>();
    run->progress = std::move(progress);
    run->options = options;
    run->pause = std::move(pause);
    run->documentGiven = document.has_value();
    if (document) run->document = *document;
    run->promise.start();
    QFuture<std::optional<QString>> future = run->promise.future();
    try {
        if (!config_.ffmpeg || !config_.projects || !config_.reels) {
            throw AppFailure(QStringLiteral("Render service is not ready"));
        }
        auto begin = [run] {
            const RenderService::Config& config = run->config;
            if (!config.encoders.isEmpty() || !config.loadEncoders) {
                withEncoders(run, config.encoders);
            } else {
                step(run, config.loadEncoders(), [run](const QList<VideoEncoder>& encoders) { withEncoders(run, encoders); });
            }
        };
        if (config_.ready) {
            step(run, config_.ready(), begin);
        } else {
            begin();
        }
    } catch (...) {
        fail(run, std::current_exception());
    }
    return future;
}

QFuture<RenderSideFiles> RenderService::prepareSideFiles(const ReelDraft& draft, const ReelDocument& document,
                                                         const QString& cacheDir, const QString& runDirName) const {
    return prepareSideFilesWith(config_, draft, document, cacheDir, runDirName);
}

}  // namespace cutloom
