/*
 * Produces the matte video that separates a clip's subject from its background, and reuses it
 * while its file exists. createSubjectMask derives the file path from the clip and engine, and
 * when the file is absent queues a job that calls SegmentationJob::run. The program writes a part
 * file, which is renamed on success, so a file at the mask path counts as finished. Requests for
 * the same path share one job through the table in runsInFlight, and each follows it with its own
 * watcher. The table has no lock and relies on the single UI thread.
 */
#include "app/analysis/subject_segmentation.h"

#include "app/core/app_failure.h"
#include "app/data/data_providers.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <algorithm>

namespace cutloom {

namespace {

constexpr qint64 kMarginMs = 1000;
constexpr int kFps = 15;
constexpr int kWidth = 512;

// A mask run in flight: the job's completion and, once it failed, why (the job list shows it too).
struct MaskRun {
    QFuture<void> done;
    // Shared by the job, which writes the reason, and by the watcher of each waiting request,
    // which reads it. Copies of a MaskRun therefore see the same text.
    std::shared_ptr<QString> failure = std::make_shared<QString>();
};

// The mask runs in flight by mask path: a second request waits for the first one's job.
QHash<QString, MaskRun>& runsInFlight() {
    static QHash<QString, MaskRun> runs;
    return runs;
}

}  // namespace

SegmentEngine segmentEngineInEffect(SegmentEngine engine) {
    return engine == SegmentEngine::auto_ ? SegmentEngine::modnet : engine;
}

// The end does not move when the start is held at 0. An in point of 3000 with 5000 ms of source
// gives start 2000 and duration 7000; an in point of 400 gives start 0 and duration 6400.
MaskRange subjectMaskRange(const VideoClip& clip) {
    const qint64 start = std::max<qint64>(0, clip.inPointMs - kMarginMs);
    return {start, clip.inPointMs + sourceDurationMs(clip) + kMarginMs - start};
}

// Each value that shapes the program's output belongs in this key. A changed frame rate or width
// then leads to a new file instead of reusing a mask made with the old one.
QString subjectMaskKey(const VideoClip& clip, SegmentEngine engineInEffect) {
    const MaskRange range = subjectMaskRange(clip);
    return QStringList{clip.path, QString::number(range.startMs), QString::number(range.durationMs), enumName(engineInEffect),
                       QString::number(kFps), QString::number(kWidth)}
        .join(QLatin1Char('|'));
}

// Hashing gives a name of fixed length without separators, whatever characters the source path
// holds.
QString subjectMaskPath(const QString& cacheFolder, const QString& key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(cacheFolder).filePath(QStringLiteral("masks/") + QString::fromLatin1(digest) + QStringLiteral(".mkv"));
}

QStringList segmentToolArgs(const QString& ffmpegPath, qint64 startMs, qint64 durationMs, const QString& inputPath,
                            const QString& outputPath, SegmentEngine engineInEffect) {
    return {QStringLiteral("--ffmpeg"), ffmpegPath, QStringLiteral("--start"), QString::number(startMs), QStringLiteral("--duration"),
            QString::number(durationMs), QStringLiteral("--fps"), QString::number(kFps), QStringLiteral("--width"),
            QString::number(kWidth), QStringLiteral("--engine"), enumName(engineInEffect), QStringLiteral("--progress"), inputPath,
            outputPath};
}

std::optional<double> parseSegmentProgress(const QString& line, qint64 startMs, qint64 durationMs) {
    // Eighteen digits at most, so the number fits a qint64.
    static const QRegularExpression pattern(QStringLiteral("^progress tMs=(\\d{1,18})$"));
    const QRegularExpressionMatch m = pattern.match(line.trimmed());
    // A duration of zero or less is refused here because it is the divisor below.
    if (!m.hasMatch() || durationMs <= 0) return std::nullopt;
    bool ok = false;
    const qint64 t = m.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    // The reported time is on the source's clock, so the start is taken off first: 5500 with start
    // 2000 and duration 7000 gives 0.5. Times outside the range end at 0 or 1.
    return std::clamp(double(t - startMs) / double(durationMs), 0.0, 1.0);
}

QString segmentFailureMessage(const QString& standardError) {
    QString quoted;
    for (const QString& raw : standardError.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Later matches overwrite earlier ones, which leaves the last such line.
        if (line.startsWith(QLatin1String("segment:"))) quoted = line;
    }
    const auto l10n = defaultLocalizations();
    return quoted.isEmpty() ? l10n->segmentationFailed() : l10n->segmentationFailedWith(quoted);
}

SegmentationJob::SegmentationJob(std::shared_ptr<const ToolLocator> locator, SegmentEngine engine, ProcessRunner runner,
                                 std::set<SegmentEngine> builtEngines)
    : locator_(std::move(locator)), engine_(engine), runner_(runner), builtEngines_(std::move(builtEngines)) {}

std::optional<QString> SegmentationJob::unavailableReason() const {
    const auto l10n = defaultLocalizations();
    const SegmentEngine engine = segmentEngineInEffect(engine_);
    // The engine is checked before the program, so an engine that is not built is reported even
    // when the program is missing as well.
    if (builtEngines_.count(engine) == 0) {
        return engine == SegmentEngine::vision ? l10n->appleVisionMacOnly() : l10n->modnetUnavailable();
    }
    if (!locator_ || !locator_->find(Tool::segment)) return l10n->segmentProgramNotFound();
    return std::nullopt;
}

// Output comes before input here, while segmentToolArgs takes input first. Both are plain strings,
// so the compiler does not notice a swap.
QFuture<void> SegmentationJob::run(CancelTokenPtr cancel, qint64 startMs, qint64 durationMs, std::function<void(double)> progress,
                                   const QString& outputPath, const QString& inputPath) const {
    try {
        // This check also covers a null locator, which the next lines dereference. Whatever is
        // thrown in the block leaves as a failed future, so callers handle errors in one place.
        if (const std::optional<QString> reason = unavailableReason()) throw ValidationFailure(*reason);
        const QString program = locator_->require(Tool::segment);
        const QString ffmpeg = locator_->require(Tool::ffmpeg);
        ProcessRunOptions options;
        options.cancel = std::move(cancel);
        options.collectStdout = false;
        // Progress arrives on standard error among other messages; lines that do not parse are
        // skipped here, and an empty callback is allowed.
        options.onStderrLine = [progress, startMs, durationMs](const QString& line) {
            if (const std::optional<double> fraction = parseSegmentProgress(line, startMs, durationMs); fraction && progress) {
                progress(*fraction);
            }
        };
        return runner_
            .run(program, segmentToolArgs(ffmpeg, startMs, durationMs, inputPath, outputPath, segmentEngineInEffect(engine_)), options)
            .then([](const ProcessResult&) {})
            .onFailed([](const ProcessFailure& failure) {
                // A run that could not start has no exit code: its own message says it best.
                if (!failure.exitCode()) throw failure;
                // Only the message is replaced; the exit code and the full detail are kept for
                // whoever shows the failure.
                throw ProcessFailure(segmentFailureMessage(failure.detail().value_or(QString())), failure.exitCode(), failure.detail());
            });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
}

QFuture<SubjectMask> createSubjectMask(const QString& cacheFolder, const QString& projectId, JobQueue* jobs,
                                       std::function<void(double)> progress, std::shared_ptr<const SegmentationJob> job,
                                       const VideoClip& clip) {
    try {
        const MaskRange range = subjectMaskRange(clip);
        // Without a job the engine falls back to MODNet, so the path can still be formed and an
        // existing mask found.
        const SegmentEngine engine = job ? segmentEngineInEffect(job->engine()) : SegmentEngine::modnet;
        const QString maskPath = subjectMaskPath(cacheFolder, subjectMaskKey(clip, engine));
        const SubjectMask made{maskPath, range.startMs, range.durationMs};
        // Comes before the checks on job, engine and queue, since reusing a file needs none of
        // them.
        if (QFileInfo(maskPath).isFile()) return QtFuture::makeReadyFuture(made);
        if (!job) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::maskWasntCreated));
        if (const std::optional<QString> reason = job->unavailableReason()) throw ValidationFailure(*reason);
        if (!jobs) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::maskWasntCreated));
        const QString folder = QFileInfo(maskPath).absolutePath();
        if (!QDir().mkpath(folder)) throw failureIn<AppFailure>(catalogueText(&AppLocalizations::maskWasntCreated), folder);

        QHash<QString, MaskRun>& runs = runsInFlight();
        MaskRun run;
        if (const auto running = runs.constFind(maskPath); running != runs.constEnd()) {
            // The joining request takes over the running job's future and failure text. Progress
            // still goes to the first caller's callback, which the job captured.
            run = *running;
        } else {
            // The unfinished output needs a name of its own, because a file at maskPath would be
            // taken for a complete mask by the check above.
            const QString part = maskPath + QStringLiteral(".part.mkv");
            const QString input = clip.path;
            const std::shared_ptr<QString> failure = run.failure;
            // The work captures its values by copy and shares ownership of the job, because it may
            // run after this function has returned.
            run.done = jobs->enqueue(
                JobKind::analyze,
                catalogueText(&AppLocalizations::subjectMaskJobTitle, QFileInfo(clip.path).fileName()),
                projectId, [job, part, maskPath, input, range, progress, failure](JobContext context) {
                    context.report(catalogueText(&AppLocalizations::separatingSubject), 0.0);
                    return job
                        ->run(context.cancelToken(), range.startMs, range.durationMs,
                              [context, progress](double fraction) {
                                  context.report(std::nullopt, fraction);
                                  if (progress) progress(fraction);
                              },
                              part, input)
                        .then([part, maskPath] {
                            // QFile::rename does not overwrite, so a file already at the target
                            // has to go first.
                            QFile::remove(maskPath);
                            if (!QFile::rename(part, maskPath)) throw failureIn<AppFailure>(catalogueText(&AppLocalizations::maskWasntCreated), part);
                        })
                        .onFailed([part, failure](const std::exception& error) {
                            // Also reached when the rename fails, so no part file is left behind.
                            // Throwing again keeps the queued job marked as failed.
                            QFile::remove(part);
                            // A cancelled run needs no reason: the user stopped it.
                            if (dynamic_cast<const CancelledFailure*>(&error) == nullptr) *failure = describeError(error);
                            throw;
                        });
                });
            runs.insert(maskPath, run);
        }
        // The job's completion is shared (the registry, a second request): follow it with a watcher.
        auto promise = std::make_shared<QPromise<SubjectMask>>();
        promise->start();
        // Owned by the application object, so it lives on without the caller; it deletes itself
        // once it has reported.
        auto* watcher = new QFutureWatcher<void>(QCoreApplication::instance());
        const std::shared_ptr<QString> failure = run.failure;
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise, maskPath, made, failure] {
            // Removed before the promise finishes, so a retry made in response starts a new run
            // instead of joining the ended one. For further watchers of the same run the entry may
            // already be gone, which does no harm.
            runsInFlight().remove(maskPath);
            // The file decides the outcome, not the state of the job's future. A failed or
            // cancelled run shows up here as a missing file.
            if (QFileInfo(maskPath).isFile()) {
                promise->addResult(made);
            } else {
                // "The mask wasn't created", and the job's own failure after a colon when it has one.
                const QString reason = *failure;
                // The message is built when a localization is supplied, so the reason is captured
                // by value.
                promise->setException(std::make_exception_ptr(failureIn<ValidationFailure>(
                    CatalogueText([reason](const AppLocalizations& l10n) {
                        const QString message = l10n.maskWasntCreated();
                        return reason.isEmpty() ? message : message + QStringLiteral(": ") + reason;
                    }))));
            }
            promise->finish();
            watcher->deleteLater();
        });
        // Set after the connection, so the finished signal cannot be missed. The watcher delivers
        // it through the event loop, even for a job that has already ended.
        watcher->setFuture(run.done);
        return promise->future();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<SubjectMask>(std::current_exception());
    }
}

// Watching the locator and invalidating on the engine setting make the provider build a new job
// after a change. No built engines are passed, so the empty default applies and unavailableReason
// returns a reason for any engine.
const Provider<SegmentationJob> segmentationJobProvider(QStringLiteral("segmentationJobProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("segmentationJobProvider");
    const std::shared_ptr<ShellSettings> settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::segmentEngine, name);
    const SegmentEngine engine = typedSettings(*settings, {setting_keys::segmentEngine}).segmentEngine;
    return std::make_shared<SegmentationJob>(ref.watch(toolLocatorProvider), engine);
});

}  // namespace cutloom
