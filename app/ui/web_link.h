#pragma once
// Opening an outside address in the user's browser (the desktop's default handling). Addresses
// from outside (a feed, an article) open only when they are http or https with a host; anything
// else (file:, smb:, javascript:, a bare path) does nothing, so that no local file or program is
// started by a link.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QUrl>
#include <functional>

class QWidget;

namespace cutloom {

// Hands the address to the URL launcher; false (without asking the desktop) for an address that is
// not isWebAddress (app/core/web_address.h)
// or when no launcher is there.
QFuture<bool> openWebLink(const QUrl& url);

// The function that opens a link for the pages (about, news): it answers, asynchronously, whether
// the link was opened. By default openWebLink (the desktop's browser or chat application); an
// override in the container replaces it for every reader. Read when a link is to be opened.
struct UrlOpener {
    std::function<QFuture<bool>(const QUrl& url)> open;
};
extern const Provider<UrlOpener> urlOpenerProvider;

// Opens `url` through `opener`; when it is not opened (no application took it, or the opener
// failed), an error notice in `context` says so and shows the link, so the user can open it by hand.
void openLinkWithNotice(QWidget* context, const UrlOpener& opener, const QUrl& url);
// A link from outside or of the build (a feed's, the about page's): only an http or https address
// with a host goes to the container's opener (read now); any other is refused with the same notice.
void openWebLinkWithNotice(QWidget* context, ProviderContainer& container, const QUrl& url);

}  // namespace cutloom
