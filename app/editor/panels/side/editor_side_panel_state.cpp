/*
 * Holds the side panel's tab and drop-hover state and runs its file work as chains of futures: a
 * dialog or a drop yields paths, these are sorted and checked, and the results reach the reel
 * through insert or the project through the import service. Continuations that touch the object
 * hold it by QPointer, because the panel can be gone by the time a dialog, check or copy finishes.
 * If it still exists but is off screen, shown_ decides what a late outcome may do: showNotice, for
 * one, drops its text.
 */
#include "app/editor/panels/side/editor_side_panel_state.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/insert_preview.h"
#include "app/l10n/localizations.h"
#include "app/sources/media_import.h"
#include "app/sources/source_providers.h"
#include "app/tools/image_file_check.h"
#include "app/tools/media_files.h"
#include "app/tools/sticker_library.h"

#include <QFileInfo>

namespace cutloom {

namespace {
// A finished future for the paths with nothing to do, so callers can chain on the result without
// asking whether work was started.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }
}  // namespace

const QStringList& sidePanelImageExtensions() {
    static const QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("gif")};
    return list;
}

// Looks at the name and not at the content: the part after the last point, lower-cased, so
// "Photo.PNG" counts and a name without a point does not.
bool isSidePanelImage(const QString& path) { return sidePanelImageExtensions().contains(QFileInfo(path).suffix().toLower()); }

EditorSidePanelState::EditorSidePanelState(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

void EditorSidePanelState::chooseTab(LibraryTab tab) {
    // Choosing the tab already shown leaves a running insert preview alone and sends no signal.
    if (tab == tab_) return;
    if (services_.controller) {
        if (EditorController* controller = services_.controller()) controller->clearInsertPreview();
    }
    tab_ = tab;
    Q_EMIT tabChanged(tab);
}

void EditorSidePanelState::setDropHover(bool hover) {
    if (dropHover_ == hover) return;
    dropHover_ = hover;
    Q_EMIT dropHoverChanged(hover);
}

// Null without a container, or when the provider read or the extraction throws, so callers test
// the pointer instead of catching.
std::shared_ptr<StickerLibrary> EditorSidePanelState::stickerLibrary() const {
    if (services_.container == nullptr) return nullptr;
    try {
        std::shared_ptr<StickerLibrary> library = services_.container->read(stickerLibraryProvider);
        // The built-in stickers this panel inserts are the copies in the support folder.
        library->ensureBuiltInsExtracted();
        return library;
    } catch (...) {
        return nullptr;
    }
}

// Position and track stay unset, which leaves the place to the editor. Without the callback the
// call does nothing.
void EditorSidePanelState::insert(const AssetDrop& payload) const {
    if (services_.onInsert) services_.onInsert(payload, std::nullopt, std::nullopt);
}

bool EditorSidePanelState::isPreviewing(const AssetDrop& payload) const {
    const EditorController* controller = services_.controller ? services_.controller() : nullptr;
    return controller != nullptr && controller->insertPreview() && controller->insertPreview()->payload == payload;
}

void EditorSidePanelState::toggleInsertPreview(const AssetDrop& payload) {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr) return;
    if (isPreviewing(payload)) {
        controller->clearInsertPreview();
        return;
    }
    // Without a clock the preview is built for time 0.
    const qint64 time = services_.currentTime ? services_.currentTime() : 0;
    const std::optional<InsertPreview> preview = buildInsertPreview(*controller, payload, time);
    // An empty result is passed on too, so a payload that gives no preview does not leave the
    // previous one standing.
    controller->setInsertPreview(preview);
    if (!preview && payload.as<TransitionDrop>()) showNotice(defaultLocalizations()->transitionNeedsTwoClips(), false);
}

void EditorSidePanelState::showNotice(const QString& text, bool error) const {
    if (shown_ && services_.notice) services_.notice(text, error);
}

// The result is true on success and false once a failure has been shown, so a chain behind it goes
// on in both cases.
QFuture<bool> EditorSidePanelState::guarded(std::function<QFuture<void>()> action) {
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(std::move(action));
    // Without the screen's guard the failure still reaches the user.
    QFuture<void> run;
    try {
        run = action();
    } catch (...) {
        // A throw before any future exists becomes a failed future, so both kinds of failure meet
        // in the one handler below.
        run = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    QPointer<EditorSidePanelState> self(this);
    // Taking the future instead of its value makes this run after a failure too; a continuation
    // without that parameter would be skipped.
    return run.then(this, [self](QFuture<void> done) {
        try {
            // Rethrows the exception stored in the future, if there is one.
            done.waitForFinished();
            return true;
        } catch (...) {
            if (self) self->showNotice(describeError(std::current_exception()), true);
            return false;
        }
    });
}

QFuture<void> EditorSidePanelState::importFiles(bool stickers) {
    if (!services_.pickFiles) return ready();
    const auto l10n = defaultLocalizations();
    // Stickers take images only; the media dialog offers the supported media extensions followed
    // by the same images.
    QStringList extensions;
    if (!stickers) extensions << supportedMediaExtensions();
    extensions << sidePanelImageExtensions();
    const QString label = stickers ? l10n->imageFiles() : l10n->mediaTab();
    QPointer<EditorSidePanelState> self(this);
    return services_.pickFiles(label, extensions)
        .then(this,
              [self, stickers](const QStringList& picked) -> QFuture<void> {
                  if (!self || picked.isEmpty()) return ready();
                  if (!stickers) return self->importDroppedFiles(picked);
                  return self
                      ->guarded([self, picked]() -> QFuture<void> { return self ? self->importStickers(picked, 0) : ready(); })
                      .then(self.data(), [self](bool) {
                          // Copies made before a failure are in the folder: the tab lists them.
                          if (self && self->shown_) Q_EMIT self->stickersChanged();
                      });
              })
        .unwrap();
}

// Works through the list one file at a time: the continuation inserts the finished copy and calls
// this method with the next index, so the clips arrive in the order picked. A failed copy skips
// the continuation and ends the chain: with three files and a failure at index 1, the first is
// copied and on the reel, and the third is not tried. The test at the top also stops the chain
// between files once the panel is off screen.
QFuture<void> EditorSidePanelState::importStickers(QStringList paths, qsizetype index) {
    if (index >= paths.size() || !shown_) return ready();
    const std::shared_ptr<StickerLibrary> library = stickerLibrary();
    // Failing here, rather than returning ready(), lets guarded in importFiles show a notice.
    if (!library) return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(AppFailure(QStringLiteral("No sticker library"))));
    QPointer<EditorSidePanelState> self(this);
    return library->importFile(paths[index], imageCheckFfmpeg(services_.container))
        .then(this,
              [self, paths, index](const QString& copy) -> QFuture<void> {
                  if (!self) return ready();
                  self->insert(AssetDrop::mediaFile(copy, true));
                  return self->importStickers(paths, index + 1);
              })
        .unwrap();
}

QFuture<void> EditorSidePanelState::importDroppedFiles(const QStringList& paths) {
    QStringList images;
    QStringList media;
    for (const QString& path : paths) {
        // The image test comes first, so a file that passes both tests is treated as an image. A
        // path that passes neither is left out, without a notice as long as the drop holds
        // something usable.
        if (isSidePanelImage(path)) {
            images << path;
        } else if (isSupportedMediaFile(path)) {
            media << path;
        }
    }
    if (images.isEmpty()) return importDroppedMedia(media, false);
    // An image that does not decode, or that the render cannot read, would be a broken clip on the
    // reel: it is refused here, the others are placed in their order once all are checked.
    QPointer<EditorSidePanelState> self(this);
    // The answers are matched to the images by index, and an empty one means no problem. For
    // a.png, b.png and c.png with a problem at index 1, a and c are inserted and the notice names
    // b.
    return imageFileProblems(images, imageCheckFfmpeg(services_.container))
        .then(this,
              [self, images, media](const QList<std::optional<QString>>& problems) -> QFuture<void> {
                  if (!self) return ready();
                  std::optional<QString> refusal;
                  for (qsizetype i = 0; i < images.size(); ++i) {
                      if (problems.value(i)) {
                          // The first refusal is kept and later ones are not, so a drop with
                          // several bad images shows one notice.
                          if (!refusal) {
                              refusal = defaultLocalizations()->importRefusedImage(QFileInfo(images[i]).fileName(),
                                                                                  *problems.value(i));
                          }
                          continue;
                      }
                      if (self->shown_) self->insert(AssetDrop::mediaFile(images[i], false));
                  }
                  if (refusal) self->showNotice(*refusal, true);
                  // The flag is true even if every image was refused: that has been reported
                  // already, and a second notice about unsupported files would mislead.
                  return self->importDroppedMedia(media, true);
              })
        .unwrap();
}

QFuture<void> EditorSidePanelState::importDroppedMedia(const QStringList& media, bool hadImages) {
    if (media.isEmpty()) {
        if (!hadImages) showNotice(defaultLocalizations()->sideNoSupportedFiles(), true);
        return ready();
    }
    if (services_.container == nullptr) return ready();
    QFuture<std::optional<Project>> project;
    try {
        // The read or the call can throw before there is a future to chain on, so that failure is
        // shown here.
        project = services_.container->read(projectRepositoryProvider)->projectById(services_.projectId);
    } catch (...) {
        showNotice(describeCurrentError(), true);
        return ready();
    }
    QPointer<EditorSidePanelState> self(this);
    return project
        .then(this,
              [self, media](const std::optional<Project>& found) -> QFuture<void> {
                  if (!self || !found || !self->shown_) return ready();
                  // A copy, since the reference ends with this continuation while the guarded
                  // action may still need the project.
                  const Project chosen = *found;
                  return self
                      ->guarded([self, chosen, media]() -> QFuture<void> {
                          return self ? self->importMediaIntoProject(chosen, media) : ready();
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

QFuture<void> EditorSidePanelState::importMediaIntoProject(const Project& project, const QStringList& paths) {
    if (services_.container == nullptr) return ready();
    const AppSettings settings = typedSettings(*services_.container->read(shellSettingsProvider), {setting_keys::copyImports});
    QPointer<EditorSidePanelState> self(this);
    const qint64 count = paths.size();
    // The count notice follows success only: a failed import skips the continuation and leaves
    // through the returned future, which importDroppedMedia runs under guarded.
    return services_.container->read(mediaImportProvider)
        ->importLocalMediaFiles(project, paths, settings.copyImports)
        .then(this, [self, count](const QList<MediaAsset>&) {
            if (self) self->showNotice(defaultLocalizations()->filesImportedProject(count), false);
        });
}

// Counts clips: a sticker placed three times gives 3. Both sides are made absolute, so a relative
// and an absolute spelling of one path match; links are not resolved. Without a controller the
// answer is 0.
int EditorSidePanelState::stickerUses(const QString& path) const {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr) return 0;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    int uses = 0;
    for (const ImageClip& clip : controller->document().images) {
        if (QFileInfo(clip.path).absoluteFilePath() == wanted) ++uses;
    }
    return uses;
}

QFuture<void> EditorSidePanelState::deleteSticker(const QString& path) {
    const std::shared_ptr<StickerLibrary> library = stickerLibrary();
    if (!library || !library->isImported(path)) return ready();
    const auto l10n = defaultLocalizations();
    // The count only picks the wording of the question; clips that show the file are not changed
    // here.
    const int uses = stickerUses(path);
    const QString message = uses > 0 ? l10n->sideStickerUsedInReel(uses) : l10n->sideStickerNotUsed();
    // A missing confirm callback counts as a no, so nothing is deleted unasked.
    QFuture<bool> asked = services_.confirm
                              ? services_.confirm(l10n->sideDeleteStickerTitle(QFileInfo(path).fileName()), message,
                                                  l10n->deleteAction())
                              : QtFuture::makeReadyFuture(false);
    QPointer<EditorSidePanelState> self(this);
    // Capturing the shared pointer keeps the library alive while the question is open.
    return asked.then(this, [self, library, path](bool yes) {
        if (!self || !yes) return;
        // A false result matters only while the file still exists; one that has already vanished
        // needs no notice.
        if (!library->deleteSticker(path) && QFileInfo::exists(path)) {
            self->showNotice(AppFailure(QStringLiteral("Cannot delete %1").arg(path)).message(), true);
        }
        // Sent after a failed delete as well, so the tab's list follows the disk either way.
        if (self->shown_) Q_EMIT self->stickersChanged();
    });
}

}  // namespace cutloom
