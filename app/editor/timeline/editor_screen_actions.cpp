// The editor screen's commands beyond plain edits: files dropped from the desktop, the voice-over
// recording, replacing a clip's file, rendering, exporting and leaving the editor. Every command
// that waits checks afterwards that the screen is still shown and otherwise ends quietly.

#include "app/editor/timeline/editor_screen_actions.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/document_item.h"
#include "app/editor/panels/worker_watch.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/render/lut_file_check.h"
#include "app/render/render_providers.h"
#include "app/render/render_service.h"
#include "app/sources/media_import.h"
#include "app/tools/image_file_check.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/ui/app_navigator.h"

#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <type_traits>
#include <variant>

namespace cutloom {

namespace {

// An already finished future, the early return of the commands below: a caller can chain on it
// just as on real work, so a precondition that does not hold ends the command without an error.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// The reel time at which a timeline item ends.
qint64 itemEndMs(const DocumentItem& item) {
    return std::visit(
        [](const auto& clip) -> qint64 {
            using T = std::decay_t<decltype(clip)>;
            // Image and text clips store their end as a reel time, while the other kinds store a
            // length. A text clip with endMs 4000 ends at 4000; a clip starting at 2000 with a
            // duration of 1500 ends at 3500.
            if constexpr (std::is_same_v<T, ImageClip> || std::is_same_v<T, TextClip>) {
                return clip.endMs;
            } else {
                return clip.startMs + clip.durationMs;
            }
        },
        item);
}

// Stands in for a recording whose library row has no positive duration, so that the clip made from
// it still spans some time on the reel.
constexpr qint64 kUnknownRecordingLengthMs = 3000;

}  // namespace

// ---- what the actions share ----

const QStringList& imageFileExtensions() {
    // Entries are lower case and without a dot, because isImageFilePath compares them with a
    // lower-cased suffix; an entry such as ".PNG" would never match. The list is built once and
    // handed out by reference.
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("webp"), QStringLiteral("gif")};
    return extensions;
}

bool isImageFilePath(const QString& path) {
    // suffix() is the text after the last dot, so "shot.final.PNG" gives "png" and counts as an
    // image, while a name without a dot gives an empty suffix and does not. Only the name is
    // looked at; whether the file decodes is checked later, in importDroppedFiles.
    return imageFileExtensions().contains(QFileInfo(path).suffix().toLower());
}

const QStringList& replacementVideoExtensions() {
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
                                        QStringLiteral("webm"), QStringLiteral("m4v")};
    return extensions;
}

// Builds the clip without touching the document; the caller supplies the id and adds the clip
// itself. The clip plays the recording from its beginning, at volume 1 and without fades.
AudioClip voiceOverClipFromRecording(const AudioLibraryRow& row, qint64 startMs, const QString& id) {
    AudioClip clip;
    clip.id = id;
    clip.path = row.path;
    clip.role = AudioRole::voiceOver;
    clip.startMs = startMs;
    clip.durationMs = row.durationMs > 0 ? row.durationMs : kUnknownRecordingLengthMs;
    clip.sourceOffsetMs = 0;
    clip.volume = 1;
    clip.fadeInMs = 0;
    clip.fadeOutMs = 0;
    clip.label = row.title;
    return clip;
}

// This is the condition that ends waitForReadyAsset. A missing row counts as settled, since
// waiting on a deleted asset would only run into the timeout; a row whose duration is still 0
// keeps the wait going.
bool isAssetReadyOrGone(const std::optional<MediaAsset>& row) { return !row || row->durationMs > 0; }

// ---- the state's helpers ----

std::shared_ptr<const AppLocalizations> EditorScreenState::actionTexts() const {
    // Without a catalogue function, or when it returns null, the default texts are used, so
    // callers may dereference the result without a check.
    if (localizations_) {
        if (const AppLocalizations* texts = localizations_()) {
            // The screen's catalogue outlives the command that reads it; it is not owned here.
            return std::shared_ptr<const AppLocalizations>(std::shared_ptr<void>(), texts);
        }
    }
    return defaultLocalizations();
}

void EditorScreenState::showActionNotice(const QString& text, bool error) {
    // An error falls back to the plain notice function when no error one is set, so it is still
    // shown. With neither set the text is dropped.
    const NoticeFunction& show = error && errorNotice_ ? errorNotice_ : notice_;
    if (show) show(text);
}

QString EditorScreenState::actionProjectId() const {
    // The id the screen was opened with wins; the draft's own project is the fallback. The result
    // is empty when there is neither an id nor a controller.
    if (!projectId_.isEmpty()) return projectId_;
    return controller_ ? controller_->draft().projectId : QString();
}

// Turns both ways an action can fail into one error notice: an exception thrown before it returns
// its future, and one carried by that future. The result is true only if the action finished
// without failing or being cancelled. A runWithErrorNotice hook replaces all of this.
QFuture<bool> EditorScreenState::runShowingErrors(std::function<QFuture<void>()> action) {
    if (hooks_.runWithErrorNotice) return hooks_.runWithErrorNotice(std::move(action));
    QPointer<EditorScreenState> self(this);
    QFuture<void> running;
    try {
        running = action();
    } catch (...) {
        showActionNotice(describeCurrentError(), true);
        return QtFuture::makeReadyFuture(false);
    }
    return running.then(this, [self](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block; it rethrows the
            // exception the action stored, which the catch below then shows.
            done.waitForFinished();
        } catch (...) {
            if (self) self->showActionNotice(describeCurrentError(), true);
            return false;
        }
        return !done.isCanceled();
    });
}

// Runs `next` only after the controller's save has succeeded, so rendering, exporting and leaving
// start from a saved reel. After a failed save the notice is shown and `next` is skipped. The
// returned future covers `next` as well, because unwrap() flattens the nested one.
QFuture<void> EditorScreenState::saveThen(std::function<QFuture<void>()> next) {
    if (!controller_) return ready();
    QPointer<EditorScreenState> self(this);
    return controller_->saveNow()
        .then(this,
              [self, next = std::move(next)](QFuture<void> saved) -> QFuture<void> {
                  if (!self || !self->mounted_) return ready();
                  try {
                      saved.waitForFinished();
                  } catch (...) {
                      // The edit stays in the controller; the save status shows it as not saved.
                      self->showActionNotice(describeCurrentError(), true);
                      return ready();
                  }
                  return next();
              })
        .unwrap();
}

// ---- files dropped from the desktop ----

QFuture<void> EditorScreenState::importDroppedFiles(const QStringList& paths, qint64 positionMs,
                                                    const std::optional<QString>& trackId) {
    if (!controller_) return ready();
    // The drop position is shared by every later step: insertDroppedItem moves it on after each
    // clip, so the media, placed in other callbacks long after the images, carry on from where the
    // images ended.
    auto run = std::make_shared<DropRun>(DropRun{positionMs, trackId});
    QStringList images;
    QStringList media;
    for (const QString& path : paths) {
        if (isImageFilePath(path)) images << path;
    }
    for (const QString& path : paths) {
        if (isSupportedMediaFile(path)) media << path;
    }
    // Paths that landed in neither list make the counts fall short: five paths with two images and
    // two media files give 4 < 5, and the notice about unsupported formats is due.
    const bool someUnsupported = media.size() + images.size() < paths.size();
    // An image that does not decode, or that the render cannot read, would be a broken clip on the
    // reel: it is refused here. The images are checked off the UI thread and placed, in their order,
    // before the media, which then follow them.
    QPointer<EditorScreenState> self(this);
    return imageFileProblems(images, imageCheckFfmpeg(container_))
        .then(this,
              [self, images, media, run, someUnsupported](const QList<std::optional<QString>>& problems) -> QFuture<void> {
                  if (!self || !self->mounted_ || !self->controller_) return ready();
                  std::optional<QString> refusal;
                  for (qsizetype i = 0; i < images.size(); ++i) {
                      // Problems are matched to images by index, and an empty entry means the
                      // image can be used. With three images of which the second is refused, the
                      // first and third are still placed and one notice names the second; later
                      // refusals add no further notice.
                      if (const std::optional<QString> problem = problems.value(i)) {
                          if (!refusal) {
                              refusal = self->actionTexts()->importRefusedImage(QFileInfo(images[i]).fileName(), *problem);
                          }
                          continue;
                      }
                      self->insertDroppedItem(AssetDrop::mediaFile(images[i], false), *run);
                  }
                  if (refusal) {
                      // A refused image takes precedence over the unsupported-format notice, so at
                      // most one of the two is shown for a drop.
                      self->showActionNotice(*refusal, true);
                  } else if (someUnsupported) {
                      self->showActionNotice(self->actionTexts()->someFilesUnsupportedFormat(), true);
                  }
                  if (media.isEmpty() || !self->container_) return ready();
                  QFuture<std::optional<Project>> project;
                  // The lookup can throw before there is a future to chain on, and this code is
                  // outside runShowingErrors, so that case needs its own catch.
                  try {
                      project = self->container_->read(projectRepositoryProvider)->projectById(self->actionProjectId());
                  } catch (...) {
                      self->showActionNotice(describeCurrentError(), true);
                      return ready();
                  }
                  return project
                      .then(self.data(),
                            [self, media, run](const std::optional<Project>& found) -> QFuture<void> {
                                if (!self || !found || !self->mounted_) return ready();
                                const Project chosen = *found;
                                // The import itself runs under runShowingErrors, so its failure
                                // reaches the user as a notice. The success flag is then dropped,
                                // because the enclosing chain returns a future without a value.
                                return self
                                    ->runShowingErrors([self, chosen, media, run]() -> QFuture<void> {
                                        return self ? self->importDroppedMedia(chosen, media, run) : ready();
                                    })
                                    .then([](bool) {});
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<void> EditorScreenState::importDroppedMedia(const Project& project, const QStringList& paths,
                                                    std::shared_ptr<DropRun> run) {
    if (!container_) return ready();
    const AppSettings settings = typedSettings(*container_->read(shellSettingsProvider), {setting_keys::copyImports});
    QPointer<EditorScreenState> self(this);
    return container_->read(mediaImportProvider)
        ->importLocalMediaFiles(project, paths, settings.copyImports)
        .then(this,
              [self, run, copy = settings.copyImports](const QList<MediaAsset>& assets) -> QFuture<void> {
                  if (!self || !self->mounted_) return ready();
                  // Copies run as jobs after this: the notice says they are under way, not done.
                  const auto texts = self->actionTexts();
                  self->showActionNotice(copy ? texts->filesQueuedForCopy(assets.size()) : texts->filesImported(assets.size()),
                                         false);
                  return self->insertWhenReady(assets, 0, run);
              })
        .unwrap();
}

// Handles one asset per call and calls itself for the next index once that one has settled. The
// order matters: each clip's position depends on where the previous one ended, so a slow asset
// holds back those after it, each for at most droppedAssetWaitMs_.
QFuture<void> EditorScreenState::insertWhenReady(QList<MediaAsset> assets, qsizetype index,
                                                 std::shared_ptr<DropRun> run) {
    if (index >= assets.size() || !mounted_) return ready();
    const MediaAsset asset = assets.at(index);
    QPointer<EditorScreenState> self(this);
    return waitForReadyAsset(asset.id)
        .then(this,
              [self, assets, index, run, asset](const std::optional<MediaAsset>& row) -> QFuture<void> {
                  // A screen that is gone ends the whole run.
                  if (!self || !self->mounted_) return ready();
                  // An empty row means that the asset was deleted or that the wait timed out.
                  // Either way the file is named in a notice and the run goes on with the next
                  // one.
                  if (!row) {
                      self->showActionNotice(self->actionTexts()->cantRead(displayTitle(asset)), true);
                  } else {
                      // The row is put into the screen's asset map, and changed() is emitted,
                      // before the clip is inserted, so the asset is already known when a clip
                      // starts to refer to it.
                      QHash<QString, MediaAsset> known = self->assets_;
                      known.insert(row->id, *row);
                      self->assets_ = std::move(known);
                      Q_EMIT self->changed();
                      self->insertDroppedItem(AssetDrop::libraryAsset(*row), *run);
                  }
                  return self->insertWhenReady(assets, index + 1, run);
              })
        .unwrap();
}

// Yields the asset's row once its duration is known, or an empty value if the row is gone or
// droppedAssetWaitMs_ passes first. The watched query, the timer and the first look all end in
// `finish`, and whichever comes first decides.
QFuture<std::optional<MediaAsset>> EditorScreenState::waitForReadyAsset(const QString& assetId) {
    using Row = std::optional<MediaAsset>;
    if (!container_) return QtFuture::makeReadyFuture(Row());
    auto promise = std::make_shared<QPromise<Row>>();
    promise->start();
    const QFuture<Row> settled = promise->future();
    // The wait's connections live with `holder`: the state's end or the wait's end releases them,
    // and with them the watched query and the promise.
    auto* holder = new QObject(this);
    auto finish = [promise, holder](const Row& row) {
        // Several sources can call this, for instance a change of the query after the timeout but
        // before the holder is deleted; only the first call may set the result. deleteLater() is
        // used because the call can come from a slot bound to the holder itself.
        if (promise->future().isFinished()) return;
        promise->addResult(row);
        promise->finish();
        holder->deleteLater();
    };
    std::shared_ptr<WatchedQuery<Row>> query = container_->read(projectRepositoryProvider)->watchAsset(assetId);
    auto look = [query, finish] {
        // The value is optional twice: the outer one is empty until the query has delivered
        // anything, the inner one when it has delivered but there is no such row. Only the second
        // means that the asset is gone.
        if (query->value() && isAssetReadyOrGone(*query->value())) finish(*query->value());
    };
    connect(query.get(), &WatchedQueryBase::changed, holder, look);
    QTimer::singleShot(droppedAssetWaitMs_, holder, [finish] { finish(std::nullopt); });
    // The query may already hold a settled row, in which case no further change need come; without
    // this first look the wait would then last until the timeout.
    look();
    return settled;
}

// Inserts one item at the run's position and moves that position to the new item's end. For a drop
// at 5000 whose first image ends at 8000, the next item goes in at 8000. The end is found through
// the selection, so the comparison needs the selection copied before the insertion.
void EditorScreenState::insertDroppedItem(const AssetDrop& payload, DropRun& run) {
    if (!controller_) return;
    const std::optional<SelectionRef> before = controller_->primarySelection();
    insertLibraryItem(payload, run.positionMs, run.trackId);
    if (!controller_) return;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    // An insertion selects what it made (new ids); a refused one leaves the selection and the
    // position as they were.
    if (!primary || !primary->id || primary == before) return;
    // A segment's end on the reel is taken from the main track's placements, not from the segment
    // itself; other items are looked up in the document and carry their own times.
    if (primary->kind == SelectionKind::segment) {
        for (const MainTrackPlacement& placement : controller_->mainTrack().placements) {
            if (placement.segment.id == *primary->id) {
                run.positionMs = placement.endMs();
                return;
            }
        }
        return;
    }
    if (const std::optional<DocumentItem> item = controller_->findItem(*primary->id)) run.positionMs = itemEndMs(*item);
}

// ---- voice-over, replacing a file ----

QFuture<void> EditorScreenState::recordVoiceOver(qint64 positionMs) {
    // positionMs is fixed when the command starts, so the clip begins there even if the playhead
    // moves while the dialog is open. A dialog closed without a recording leaves the document
    // unchanged.
    if (!controller_ || !hooks_.recordVoiceOverDialog) return ready();
    QPointer<EditorScreenState> self(this);
    return hooks_.recordVoiceOverDialog().then(this, [self, positionMs](const std::optional<AudioLibraryRow>& row) {
        if (!self || !self->mounted_ || !row || !self->controller_) return;
        EditorController* controller = self->controller_;
        const AudioClip clip = voiceOverClipFromRecording(*row, positionMs, self->newId());
        std::vector<AudioClip> audio = controller->document().audio;
        audio.push_back(clip);
        // The audio list is copied, extended and committed as one document change. Selecting comes
        // after the commit, since the clip's id is not in the document before it.
        controller->commitFromDocument(controller->document().copyWith({.audio = std::move(audio)}));
        controller->select(SelectionRef::item(SelectionKind::audio, clip.id));
    });
}

QFuture<void> EditorScreenState::replaceClipMedia() {
    if (!controller_ || !hooks_.pickFile) return ready();
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary || !primary->id) return ready();
    // The id is copied before the picker opens, so the chosen file goes to the item that was
    // selected then, whatever is selected when the picker closes.
    const QString id = *primary->id;
    const std::optional<DocumentItem> item = controller_->findItem(id);
    const bool video = item && std::holds_alternative<VideoClip>(*item);
    const QString label = video ? QStringLiteral("Video") : actionTexts()->imageFiles();
    const QStringList& extensions = video ? replacementVideoExtensions() : imageFileExtensions();
    QPointer<EditorScreenState> self(this);
    return hooks_.pickFile(label, extensions).then(this, [self, id](const std::optional<QString>& path) {
        if (!self || !self->mounted_ || !path || path->isEmpty() || !self->controller_) return;
        self->controller_->replaceItemFile(id, *path);
    });
}

// ---- rendering, exporting, leaving ----

QFuture<void> EditorScreenState::renderCurrentReel() {
    if (!controller_) return ready();
    QPointer<EditorScreenState> self(this);
    return saveThen([self]() -> QFuture<void> {
        if (!self || !self->controller_ || !self->hooks_.askRenderOptions) return ready();
        // Copied after the save and passed by value through the later steps: the options dialog
        // and the render job get the same draft, even if the reel is edited in the meantime.
        const ReelDraft draft = self->controller_->draft();
        // A warning does not stop the render; it is shown before the options are asked. The LUT
        // file is read off the UI thread: a stored LUT that went away or no longer reads is left
        // out of the render, which the user learns here, not after it.
        const std::optional<ClipIssue> sound =
            soundPastPictureIssue(draft, self->controller_->document(), self->actionTexts().get());
        const std::optional<QString> lutPath = self->controller_->document().lutPath;
        // A reel without a LUT gets a finished, empty result, so both cases go through the same
        // continuation and only a real LUT costs a worker run.
        QFuture<std::optional<CatalogueText>> lutChecked =
            lutPath ? runOnWorker<std::optional<CatalogueText>>(self.data(), [lutPath] { return reelLutWarning(lutPath); })
                    : QtFuture::makeReadyFuture(std::optional<CatalogueText>());
        return lutChecked
            .then(self.data(),
                  [self, draft, sound](const std::optional<CatalogueText>& lut) -> QFuture<void> {
                      if (!self || !self->mounted_ || !self->hooks_.askRenderOptions) return ready();
                      if (sound) self->showActionNotice(sound->message, false);
                      if (lut) self->showActionNotice(lut->in(*self->actionTexts()), false);
                      return self->hooks_.askRenderOptions(draft).then(
                          self.data(), [self, draft](const std::optional<RenderOptions>& options) {
                              // Empty options mean that the dialog gave no choice, and nothing is
                              // queued.
                              if (!self || !self->mounted_ || !options || !self->container_) return;
                              // Only a failure to queue the job, thrown by the call itself,
                              // becomes a notice here and suppresses the "queued" text. A later
                              // failure arrives through the returned future, which is not awaited;
                              // the empty handler absorbs it.
                              try {
                                  // The job's own end is shown by the jobs screen.
                                  self->container_->read(renderServiceProvider)->enqueueRender(draft, *options).onFailed([] {});
                              } catch (...) {
                                  self->showActionNotice(describeCurrentError(), true);
                                  return;
                              }
                              self->showActionNotice(self->actionTexts()->renderQueued(), false);
                          });
                  })
            .unwrap();
    });
}

QFuture<void> EditorScreenState::exportReel() {
    if (!controller_ || !hooks_.showExport) return ready();
    QPointer<EditorScreenState> self(this);
    return saveThen([self]() -> QFuture<void> {
        // The controller and the hook are checked again because the save ran in between. The
        // command is finished once the export view has been asked for; it does not wait for an
        // export.
        if (self && self->controller_ && self->hooks_.showExport) self->hooks_.showExport(self->controller_->draft());
        return ready();
    });
}

QFuture<void> EditorScreenState::saveAndLeave() {
    if (!controller_) return ready();
    QPointer<EditorScreenState> self(this);
    // Navigation is the step after the save, so a failed save keeps the user in the editor with
    // the edits still in the controller.
    return saveThen([self]() -> QFuture<void> {
        if (!self || !self->controller_ || !self->hooks_.go) return ready();
        const ReelDraft& draft = self->controller_->draft();
        const QString projectId = self->actionProjectId();
        // The route's reel id is preferred, with the draft's id used when the screen has none. A
        // reel of kind video leads back to the project's page, which does not need the reel id;
        // other kinds lead to the reel's own page.
        const QString reelId = self->reelId_.isEmpty() ? draft.id : self->reelId_;
        self->hooks_.go(draft.kind == ReelKind::video ? projectPath(projectId) : reelPath(projectId, reelId));
        return ready();
    });
}

}  // namespace cutloom
