#include "app/ui/web_link.h"

#include "app/platform/platform_plugins.h"

namespace cutloom {

bool isOpenableWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QFuture<bool> openWebLink(const QUrl& url) {
    if (!isOpenableWebLink(url)) return QtFuture::makeReadyFuture(false);
    UrlLauncherPlugin* launcher = urlLauncherPlugin();
    if (launcher == nullptr) return QtFuture::makeReadyFuture(false);
    return launcher->launch(url);
}

}  // namespace cutloom
