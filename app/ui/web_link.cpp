/*
 * Opens web addresses through a replaceable opener and reports failures as a notice.
 * openWebLinkWithNotice checks the address, reads the opener from the container and hands both to
 * openLinkWithNotice, which waits for the answer.
 */
#include "app/ui/web_link.h"

#include "app/core/future_observer.h"
#include "app/core/web_address.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/ui/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace cutloom {

QFuture<bool> openWebLink(const QUrl& url) {
    if (!isWebAddress(url)) return QtFuture::makeReadyFuture(false);
    UrlLauncherPlugin* launcher = urlLauncherPlugin();
    if (launcher == nullptr) return QtFuture::makeReadyFuture(false);
    return launcher->launch(url);
}

const Provider<UrlOpener> urlOpenerProvider(QStringLiteral("urlOpenerProvider"), [](ProviderRef&) {
    return std::make_shared<UrlOpener>(UrlOpener{[](const QUrl& url) { return openWebLink(url); }});
});

void openLinkWithNotice(QWidget* context, const UrlOpener& opener, const QUrl& url) {
    // The answer may come after the widget is gone; the QPointer is then null and no notice is
    // shown.
    QPointer<QWidget> where(context);
    const auto failed = [where, url] {
        if (where) {
            showSnack(where, AppLocalizations::of(where)->linkCouldNotOpen(url.toDisplayString()), true);
        }
    };
    if (!opener.open) {
        failed();
        return;
    }
    QFuture<bool> opened;
    try {
        opened = opener.open(url);
    } catch (...) {
        failed();
        return;
    }
    // A false answer, an exception and a cancellation all end in the same notice.
    observeFuture(opened, context)
        .then(context, [failed](bool ok) {
            if (!ok) failed();
        })
        .onFailed(context, [failed] { failed(); })
        .onCanceled(context, [failed] { failed(); });
}

void openWebLinkWithNotice(QWidget* context, ProviderContainer& container, const QUrl& url) {
    // Checked before the container is read, because an override need not check addresses itself.
    // The empty opener leads straight to the notice.
    if (!isWebAddress(url)) {
        openLinkWithNotice(context, UrlOpener{}, url);
        return;
    }
    openLinkWithNotice(context, *container.read(urlOpenerProvider), url);
}

}  // namespace cutloom
