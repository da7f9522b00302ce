#pragma once
// Opening an outside address in the user's browser (the desktop's default handling). Addresses
// from outside (a feed, an article) open only when they are http or https with a host; anything
// else (file:, smb:, javascript:, a bare path) does nothing, so that no local file or program is
// started by a link.

#include <QFuture>
#include <QUrl>

namespace cutloom {

// True for an http or https address with a host.
bool isOpenableWebLink(const QUrl& url);
// Hands the address to the URL launcher; false (without asking the desktop) for any other address
// or when no launcher is there.
QFuture<bool> openWebLink(const QUrl& url);

}  // namespace cutloom
