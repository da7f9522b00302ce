/*
 * Runs the two template commands as chains of futures whose steps use the page widget as their
 * context and report through the caller's notice. The chains hold the screen state and the page by
 * QPointer and ask shown() again after a wait, because a dialog or a repository call can outlast
 * the screen. Localizations and repository are fetched before the first wait, so later steps need
 * neither page nor container for them. Document and draft are read only when they are used, so
 * edits made during a wait count.
 */
#include "app/editor/timeline/editor_template_actions.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/templates/apply_template_dialog.h"
#include "app/editor/panels/templates/edit_template_repository.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/tools/image_file_check.h"
#include "app/ui/dialogs.h"

#include <QPointer>

namespace cutloom {

namespace {
// The null test has to come first, since the other three are calls on the state. A true answer
// includes a controller, so callers use controller() right after it without a test of their own.
bool shown(const QPointer<EditorScreenState>& state) {
    return state && !state->isDisposed() && state->mounted() && state->controller() != nullptr;
}
}  // namespace

QFuture<void> saveReelAsTemplate(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                                 const TemplateNotice& notice) {
    QPointer<EditorScreenState> s(state);
    QPointer<QWidget> p(page);
    if (!shown(s) || page == nullptr) return QtFuture::makeReadyFuture();
    const AppLocalizationsPtr l10n = AppLocalizations::of(page);
    const std::shared_ptr<EditTemplateRepository> repository = container.read(editTemplateRepositoryProvider);
    // The continuation returns a future itself; unwrap() flattens the two, so the caller's future
    // finishes only after the save has ended.
    return showTextPrompt(page, l10n->saveAsTemplate(), l10n->templateName())
        .then(page, [s, p, l10n, repository, notice](const std::optional<QString>& name) -> QFuture<void> {
            // No value and an empty name both end the command here without a notice.
            if (!name || name->isEmpty() || !shown(s)) return QtFuture::makeReadyFuture();
            const QString chosen = *name;
            return repository->saveFromReel(chosen, s->controller()->document(), s->controller()->draft())
                .then(p.data(), [s, l10n, chosen, notice](const EditTemplate&) {
                    if (shown(s) && notice) notice(l10n->templateSaved(chosen), false);
                })
                .onFailed(p.data(), [s, notice](const std::exception& error) {
                    if (shown(s) && notice) notice(describeError(error), true);
                });
        })
        .unwrap();
}

QFuture<void> applyTemplateToReel(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                                  const TemplateNotice& notice) {
    QPointer<EditorScreenState> s(state);
    QPointer<QWidget> p(page);
    if (!shown(s) || page == nullptr) return QtFuture::makeReadyFuture();
    const AppLocalizationsPtr l10n = AppLocalizations::of(page);
    const std::shared_ptr<EditTemplateRepository> repository = container.read(editTemplateRepositoryProvider);
    return repository->loadAll()
        .then(page,
              [s, p, l10n, repository, notice, ffmpeg = imageCheckFfmpeg(&container)](const SavedTemplates& saved) -> QFuture<void> {
                  if (!shown(s) || !p) return QtFuture::makeReadyFuture();
                  // Holding the repository in the lambda keeps it alive for as long as the dialog
                  // can ask for a deletion.
                  const auto deleteAction = [repository](const QString& id) { return repository->deleteTemplate(id); };
                  const auto checkImage = [ffmpeg](const QString& path) { return checkPickedImage(path, ffmpeg); };
                  return showApplyTemplateDialog(p, deleteAction, s->controller()->draft().title, saved,
                                                 s->actionHooks().pickFile, checkImage)
                      .then(p.data(), [s, l10n, notice](const std::optional<TemplateChoice>& choice) {
                          if (!choice || !shown(s)) return;
                          EditorController* controller = s->controller();
                          const ReelDocument next =
                              choice->first.applyTo(controller->document(), controller->draft(), choice->second);
                          controller->commitFromDocument(next);
                          if (notice) notice(l10n->templateApplied(choice->first.name), false);
                      });
              })
        .unwrap()
        .onFailed(page, [s, notice](const std::exception& error) {
            // Placed after unwrap(), so one handler covers the loading, the dialog and the
            // applying; in saveReelAsTemplate() the handler covers only the repository's save.
            if (shown(s) && notice) notice(describeError(error), true);
        });
}

void registerTemplateActions(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                             TemplateNotice notice) {
    QPointer<EditorScreenState> s(state);
    QPointer<QWidget> p(page);
    // Held as a plain pointer, unlike the state and the page, so the container must outlive the
    // registered actions.
    ProviderContainer* c = &container;
    state->setTemplateActions(
        [s, p, c, notice] {
            if (s && p) saveReelAsTemplate(s, p, *c, notice);
        },
        [s, p, c, notice] {
            if (s && p) applyTemplateToReel(s, p, *c, notice);
        });
}

}  // namespace cutloom
