#include "app/platform/auto_update.h"

#include "app/platform/plugin_error.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/platform/platform_plugins.h"

#include <QObject>

#ifndef CUTLOOM_UPDATE_HOST
#define CUTLOOM_UPDATE_HOST ""
#endif

namespace cutloom {

QString updateFeedUrl() {
    const QString host = QStringLiteral(CUTLOOM_UPDATE_HOST);
    if (host.isEmpty()) {
        return QString();
    }
    return (host.endsWith(QLatin1Char('/')) ? host.chopped(1) : host) + QStringLiteral("/appcast-linux.xml");
}

QFuture<void> startAutoUpdate(AutoUpdatePlugin* plugin, const QString& feedUrl) {
    const auto unavailable = [] {
        Logger(QStringLiteral("Updater")).warning(QStringLiteral("auto update unavailable"), describeCurrentError());
    };
    try {
        if (plugin == nullptr) {
            throw PluginError(QStringLiteral("the auto-update plug-in is not registered"));
        }
        if (feedUrl.isEmpty()) {
            throw PluginError(QStringLiteral("this build names no update host"));
        }
        return plugin->setFeedUrl(feedUrl)
            .then([plugin] { return plugin->setScheduledCheckInterval(kUpdateCheckIntervalSeconds); })
            .unwrap()
            .then([plugin] { return plugin->checkForUpdates(true); })
            .unwrap()
            .onFailed(unavailable);
    } catch (...) {
        unavailable();
        return QtFuture::makeReadyFuture();
    }
}

QFuture<void> startAutoUpdate() { return startAutoUpdate(autoUpdatePlugin(), updateFeedUrl()); }

QFuture<void> checkForAppUpdates(bool inBackground) {
    AutoUpdatePlugin* plugin = autoUpdatePlugin();
    if (plugin == nullptr) {
        return plugin_future::failed(QStringLiteral("the auto-update plug-in is not registered"));
    }
    return plugin->checkForUpdates(inBackground);
}

}  // namespace cutloom
