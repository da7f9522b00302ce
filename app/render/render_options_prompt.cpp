/*
 * Opens the two render dialogs window-modally and answers through futures, so the caller returns
 * to the event loop at once. askRenderOptions reads the remembered choice, shows the dialog and
 * writes a confirmed choice back before it answers. showExportDialog gets its dialog from a
 * factory that must have been registered with setExportDialogFactory first. Both dialogs delete
 * themselves on closing, so what is needed later is copied or shared.
 */
#include "app/render/render_options_prompt.h"

#include "app/core/logging.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/render/render_options_dialog.h"
#include "app/render/render_options.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>

namespace cutloom {

namespace {
const Logger& log() {
    static const Logger logger(QStringLiteral("RenderOptions"));
    return logger;
}

// One factory for the whole process, made on first use and empty until one is set. Setting an
// empty function makes the export dialog unavailable again.
ExportDialogFactory& exportFactory() {
    static ExportDialogFactory factory;
    return factory;
}
}  // namespace

QFuture<std::optional<RenderOptions>> askRenderOptions(QWidget* context, ProviderContainer& container,
                                                       const ReelDraft& draft) {
    std::shared_ptr<ShellSettings> settings = container.read(shellSettingsProvider);
    const QString stored = settings->value(setting_keys::renderOptions);
    const RenderOptions initial = storedRenderOptions(stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    if (context == nullptr) return QtFuture::makeReadyFuture(std::optional<RenderOptions>());

    auto* dialog = new RenderOptionsDialog(draft, initial, context->window());
    // A window takes the application's reading direction, not its parent's: follow the page.
    dialog->setLayoutDirection(context->layoutDirection());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // QPromise cannot be copied, and both continuations of the settings write need it after the
    // dialog is gone. Should the dialog be destroyed without finishing, the last reference goes
    // with it and Qt cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<RenderOptions>>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, settings, promise](int) {
        const std::optional<RenderOptions> chosen = dialog->chosenOptions();
        if (!chosen) {
            promise->addResult(std::nullopt);
            promise->finish();
            return;
        }
        // onFailed comes after then, so a failed write skips the answer and passes its exception
        // on to the caller.
        settings->set(setting_keys::renderOptions, renderOptionsText(*chosen))
            .then([promise, chosen] {
                promise->addResult(chosen);
                promise->finish();
            })
            .onFailed([promise] {
                promise->setException(std::current_exception());
                promise->finish();
            });
    });
    dialog->open();
    return promise->future();
}

void setExportDialogFactory(ExportDialogFactory factory) { exportFactory() = std::move(factory); }

bool exportDialogAvailable() { return bool(exportFactory()); }

QFuture<void> showExportDialog(QWidget* context, const QList<ReelDraft>& reels) {
    const ExportDialogFactory& factory = exportFactory();
    if (!factory || context == nullptr) {
        if (!factory) log().warning(QStringLiteral("export dialog asked for before it is provided"));
        return QtFuture::makeReadyFuture();
    }
    QDialog* dialog = factory(context->window(), reels);
    if (dialog == nullptr) return QtFuture::makeReadyFuture();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The result code is dropped: the future tells that the dialog closed, not whether it was
    // confirmed.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise](int) { promise->finish(); });
    dialog->open();
    return promise->future();
}

}  // namespace cutloom
