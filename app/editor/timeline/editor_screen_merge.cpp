// Merging consecutive main-track pieces: the members are rendered as one file into the project's
// source folder, which becomes a media asset (with the members' words as its transcript) and then
// the compound piece that replaces them on the main track.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"
#include "app/editor/edits/compound_merge.h"
#include "app/editor/timeline/editor_screen_actions.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/catalogue_texts.h"
#include "app/render/render_providers.h"
#include "app/tools/job_queue.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <utility>

namespace cutloom {

namespace {

// Continuations given this object as context run on its thread, whichever thread finished the
// future, and do not need the editor screen to be there still.
QObject* uiThread() { return QCoreApplication::instance(); }

// One merge as it goes: what it was given and what its steps found.
struct MergeRun {
    // A copy, so the shared services in it live as long as the run does; fromContainer takes the
    // job queue as a plain pointer, which keeps nothing alive.
    MergeServices services;
    ReelDraft draft;
    ReelDocument document;
    QString mergeId;
    QStringList memberIds;
    Project project;
    // Built once the project is found. The first half is what gets rendered and names the
    // transcript sources by its segments; the second half goes to the renderer as its last
    // argument.
    MergeEdit edit;
    // Stays empty until the job's body starts, which is how renderMerge tells a job that never ran
    // (reported as cancelled) from one that ended without a file.
    QString jobId;
    // Set only for a non-empty path. The steps after renderMerge read it unchecked, because
    // renderMerge fails when it is unset.
    std::optional<QString> written;
    std::optional<QString> renderError;
    // The asset as addAsset returned it, before the analysis; only its id is good for looking up
    // the analysed one.
    MediaAsset asset;
};
using MergeRunPtr = std::shared_ptr<MergeRun>;

// Queues the render of the merge edit and waits for the job's end; fails when no file was written.
QFuture<void> renderMerge(const MergeRunPtr& run) {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QPointer<JobQueue> jobs = run->services.jobs;
    // The throw becomes a failed future only because renderMerge is called inside a continuation;
    // a direct caller would get the exception itself.
    if (!jobs) throw AppFailure(l10n->compoundClipCreateFailed(QStringLiteral("no job queue")));
    const RenderOptions options = mergeRenderOptions(ProjectFolders{run->project.rootPath}.source(), run->mergeId);
    // The body holds the run by shared pointer, so the run lasts as long as the queue keeps the
    // body.
    const JobBody body = [run, options](JobContext job) -> QFuture<void> {
        run->jobId = job.jobId();
        const RenderProgress progress = [job](double fraction, const CatalogueText& message) {
            job.report(message, fraction);
        };
        return run->services.render
            ->renderReel(run->edit.first, job.cancelToken(), progress, options, job.pauseSignal(), run->edit.second)
            .then(uiThread(), [run, job](QFuture<std::optional<QString>> done) {
                // The continuation takes the future rather than its value, so it also runs after a
                // failed render and can note the error.
                try {
                    done.waitForFinished();
                } catch (...) {
                    // Kept for the merge's message; raised again so that the job fails.
                    run->renderError = describeCurrentError();
                    throw;
                }
                // A cancelled render can finish without a result, and asking for one would then be
                // invalid. The run keeps no written path, which the step after the job turns into
                // a failure.
                if (done.resultCount() == 0) return;
                const std::optional<QString> path = done.result();
                if (path && !path->isEmpty()) {
                    run->written = *path;
                    job.setResult(*path);
                }
            });
    };
    return jobs
        ->enqueue(JobKind::render,
                  catalogueText(&AppLocalizations::compoundClipCount, qint64(run->memberIds.size())),
                  run->draft.projectId, body)
        .then(uiThread(), [run, jobs, l10n] {
            // The written path decides the outcome here, not the job's state.
            if (run->written)
                return;
            // The render's own exception text comes first, then the error the queue recorded for
            // the job, then a general text, so the message is as exact as it can be.
            QString error = run->renderError.value_or(QString());
            if (error.isEmpty() && jobs && !run->jobId.isEmpty()) {
                if (const std::optional<JobSnapshot> job = jobs->snapshot(run->jobId); job && job->error) {
                    error = *job->error;
                }
            }
            // No file and no error: the project went while the job ran, or the job was cancelled.
            if (error.isEmpty())
                error = run->jobId.isEmpty() ? l10n->cancelledStatus() : l10n->projectNotFound();
            throw AppFailure(l10n->compoundClipCreateFailed(error));
        });
}

// The merged file as an asset of the project, under the merge's id.
QFuture<void> addMergedAsset(const MergeRunPtr& run) {
    ProjectRepository::NewAsset added;
    added.localPath = *run->written;
    added.projectId = run->draft.projectId;
    added.sourceRef = *run->written;
    added.sourceType = QStringLiteral("local");
    added.title = defaultLocalizations()->compoundOf(run->draft.title);
    // The merge id names both the asset and its file, so the two can be matched.
    added.assetId = run->mergeId;
    return run->services.projects->addAsset(added).then(uiThread(), [run](const MediaAsset& asset) {
        run->asset = asset;
    });
}

// The sources' words on the merged file's timeline, stored for the new asset when there are any.
QFuture<void> storeMergedTranscript(const MergeRunPtr& run) {
    QStringList sources;
    for (const ReelSegment& segment : run->edit.first.segments) {
        // Each source is loaded once, in order of first use: segments from a, b, a give the
        // sources a, b.
        if (!sources.contains(segment.assetId)) sources << segment.assetId;
    }
    QList<QFuture<std::optional<Transcript>>> loads;
    for (const QString& source : sources) loads << run->services.transcripts->load(source);
    // whenAll finishes when every load has ended, failed ones included, and does not fail itself,
    // so each load is checked below. It keeps the order, so result i belongs to source i.
    return QtFuture::whenAll(loads.begin(), loads.end())
        .then(uiThread(),
              [run, sources](const QList<QFuture<std::optional<Transcript>>>& loaded) -> QFuture<void> {
                  TranscriptMap found;
                  for (qsizetype i = 0; i < loaded.size(); ++i) {
                      QFuture<std::optional<Transcript>> one = loaded.at(i);
                      one.waitForFinished();  // rethrows a failed read
                      if (one.resultCount() > 0 && one.result()) found.emplace_back(sources.at(i), *one.result());
                  }
                  const std::optional<Transcript> merged = buildMergedTranscript(run->edit, found);
                  // Having no words is not an error: the ready future lets the analysis go ahead.
                  if (!merged) return QtFuture::makeReadyFuture();
                  return run->services.transcripts->upsert(run->asset.id, *merged);
              })
        .unwrap();
}

}  // namespace

MergeServices MergeServices::fromContainer(ProviderContainer& container) {
    MergeServices s;
    s.mediaImport = container.read(mediaImportProvider);
    s.jobs = container.read(jobQueueProvider).get();
    s.projects = container.read(projectRepositoryProvider);
    s.render = container.read(renderServiceProvider);
    s.transcripts = container.read(transcriptRepositoryProvider);
    return s;
}

RenderOptions mergeRenderOptions(const QString& sourceFolder, const QString& mergeId) {
    RenderOptions options;
    options.resolution = OutputResolution::r1080;
    options.quality = RenderQuality::high;
    options.fps = 30;
    options.hevc = false;
    options.outputFolder = sourceFolder;
    // The id keeps merges of one project from writing to the same file: id "m1" gives
    // "gabungan-m1.mp4".
    options.fileName = QStringLiteral("gabungan-") + mergeId + QStringLiteral(".mp4");
    return options;
}

// Runs its steps strictly one after another: render, asset, transcript, analysis, then a fresh
// read of the asset. Each unwrap makes the next step wait for the inner future instead of starting
// as soon as that future exists. A failure in any step skips the rest and comes out of the
// returned future.
QFuture<MediaAsset> mergeSegmentsIntoAsset(const ReelDocument& document, const QString& mergeId,
                                           const QStringList& memberIds, const ReelDraft& draft,
                                           const MergeServices& services) {
    if (!services.mediaImport || !services.jobs || !services.projects || !services.render || !services.transcripts) {
        return QtFuture::makeExceptionalFuture<MediaAsset>(
            std::make_exception_ptr(AppFailure(QStringLiteral("Merge services are not ready"))));
    }
    // Shared by all the steps. It copies the draft and the document, so edits made while the
    // render runs do not change what is merged.
    auto run = std::make_shared<MergeRun>();
    run->services = services;
    run->draft = draft;
    run->document = document;
    run->mergeId = mergeId;
    run->memberIds = memberIds;
    return services.projects->projectById(draft.projectId)
        .then(uiThread(),
              [run](const std::optional<Project>& project) {
                  if (!project) throw failureIn<AppFailure>(catalogueText(&AppLocalizations::projectNotFound));
                  run->project = *project;
                  // Must come before renderMerge, which reads the edit and the project's root
                  // folder from the run.
                  run->edit = buildMergeEdit(run->draft, run->document, run->memberIds);
                  return renderMerge(run);
              })
        .unwrap()
        .then(uiThread(), [run] { return addMergedAsset(run); })
        .unwrap()
        .then(uiThread(), [run] { return storeMergedTranscript(run); })
        .unwrap()
        .then(uiThread(), [run] { return run->services.mediaImport->enqueueAnalyze(run->asset); })
        .unwrap()
        .then(uiThread(), [run] { return run->services.projects->findAsset(run->asset.id); })
        .unwrap()
        .then(uiThread(), [run](const std::optional<MediaAsset>& analysed) {
            // The length becomes that of the compound piece, so an asset without a positive
            // duration after the analysis cannot be used.
            if (!analysed || analysed->durationMs <= 0) {
                throw failureIn<AppFailure>(catalogueText(&AppLocalizations::compoundClipReadFailed, QFileInfo(*run->written).fileName()));
            }
            return *analysed;
        });
}

QFuture<void> EditorScreenState::mergeSelectedSegments() {
    if (!controller_ || !container_) return QtFuture::makeReadyFuture();
    // The members are fixed before the save, so a later change of selection does not alter what is
    // merged.
    const std::optional<QStringList> members = controller_->contiguousSelectedSegments();
    if (!members) return QtFuture::makeReadyFuture();
    QPointer<EditorScreenState> self(this);
    return saveThen([self, members = *members]() -> QFuture<void> {
        if (!self) return QtFuture::makeReadyFuture();
        self->showActionNotice(self->actionTexts()->makingCompoundClipSeeQueue(), false);
        return self
            ->runShowingErrors([self, members]() -> QFuture<void> {
                // Asked again because the screen may have closed since the outer check.
                if (!self || !self->controller_ || !self->container_) return QtFuture::makeReadyFuture();
                const ReelDraft draft = self->controller_->draft();
                const ReelDocument document = self->controller_->document();
                const QString mergeId = self->newId();
                const MergeServices services = MergeServices::fromContainer(*self->container_);
                const std::shared_ptr<const TranscriptRepository> transcripts = services.transcripts;
                // The merge itself runs on the application object and the steps after it on the
                // screen. If the screen goes during the render, the file and its asset are still
                // made, but no piece on the track is replaced.
                return mergeSegmentsIntoAsset(document, mergeId, members, draft, services)
                    .then(self.data(),
                          [transcripts](const MediaAsset& asset) {
                              return transcripts->load(asset.id).then(
                                  uiThread(), [asset](const std::optional<Transcript>& transcript) {
                                      return std::make_pair(asset, transcript);
                                  });
                          })
                    .unwrap()
                    .then(self.data(), [self, members](const std::pair<MediaAsset, std::optional<Transcript>>& merged) {
                        if (!self || !self->mounted_ || !self->controller_) return;
                        const MediaAsset& asset = merged.first;
                        // The asset is registered before the compound piece exists, because
                        // playbackPathOfAsset gives an empty path for an unknown asset and the
                        // preview would have nothing to play.
                        self->registerMergedAsset(asset, merged.second);
                        Q_EMIT self->changed();
                        // The reel can be edited during the render, so the members may no longer
                        // be replaceable; the user is then told. The second new id is for the
                        // piece, apart from the asset's id.
                        if (!self->controller_->createCompoundClip(members, asset.id, asset.durationMs,
                                                                   self->newId())) {
                            self->showActionNotice(self->actionTexts()->clipsChangedMeanwhileCompound(), true);
                        }
                    });
            })
            .then([](bool) {});
    });
}

}  // namespace cutloom
