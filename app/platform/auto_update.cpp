/*
 * Picks the update feed for the run and points the plug-in at it. The feed is settled on first use
 * and kept, and both the start and the availability test read that one value. Starting sets the
 * feed, then the interval, then runs a background check; a failure on the way ends as a logged
 * warning and a finished future.
 */
#include "app/platform/auto_update.h"

#include "app/platform/plugin_error.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/web_address.h"
#include "app/platform/platform_plugins.h"

#include <QObject>
#include <QUrl>

#ifndef CUTLOOM_UPDATE_HOST
#define CUTLOOM_UPDATE_HOST ""
#endif
#ifndef CUTLOOM_UPDATE_FEED_FROM_ENV
#define CUTLOOM_UPDATE_FEED_FROM_ENV 0
#endif

namespace cutloom {

QString chooseUpdateFeedUrl(const QString& builtHost, const QString& override, bool overrideAllowed, QString* refused) {
    const QString wanted = override.trimmed();
    // A blank override counts as none, so it is passed over without a refusal.
    if (!wanted.isEmpty()) {
        const QUrl url(wanted, QUrl::StrictMode);
        QString why;
        if (!overrideAllowed) {
            why = QStringLiteral("this build does not take its update feed from the environment");
        } else if (!isWebAddress(url) || !url.userInfo().isEmpty()) {
            why = QStringLiteral("not an http or https address");
        } else if (!isLoopbackHost(url)) {
            why = QStringLiteral("only a feed on this machine (the loopback address) is taken");
        }
        if (why.isEmpty()) return url.toString();
        // A refused override does not end the search: the built host below still applies.
        if (refused != nullptr) *refused = why;
    }
    if (builtHost.isEmpty()) return QString();
    // Drops one trailing slash, so "host/" and "host" both give "host/appcast-linux.xml".
    return (builtHost.endsWith(QLatin1Char('/')) ? builtHost.chopped(1) : builtHost) + QStringLiteral("/appcast-linux.xml");
}

QString updateFeedUrl() {
    // The lambda runs on the first call only, so later changes to the variable have no effect.
    static const QString feed = [] {
        const QString override = qEnvironmentVariable(kUpdateFeedVariable);
        QString refused;
        const QString chosen =
            chooseUpdateFeedUrl(QStringLiteral(CUTLOOM_UPDATE_HOST), override, CUTLOOM_UPDATE_FEED_FROM_ENV != 0, &refused);
        const Logger log(QStringLiteral("Updater"));
        if (!refused.isEmpty()) {
            log.warning(QStringLiteral("%1 ignored: %2").arg(QString::fromLatin1(kUpdateFeedVariable), refused));
        } else if (!override.trimmed().isEmpty()) {
            log.info(QStringLiteral("update feed from %1: %2").arg(QString::fromLatin1(kUpdateFeedVariable), chosen));
        }
        return chosen;
    }();
    return feed;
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
        // unwrap() flattens the future each step returns, so the next step waits for its result
        // and not just for the call. A failed step skips the rest and reaches onFailed, which
        // leaves the returned future finished normally.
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

bool appUpdatesAvailable() { return autoUpdatePlugin() != nullptr && !updateFeedUrl().isEmpty(); }

QFuture<void> checkForAppUpdates(bool inBackground) {
    AutoUpdatePlugin* plugin = autoUpdatePlugin();
    if (plugin == nullptr) {
        // Unlike startAutoUpdate(), this hands the failure to the caller.
        return plugin_future::failed(QStringLiteral("the auto-update plug-in is not registered"));
    }
    return plugin->checkForUpdates(inBackground);
}

}  // namespace cutloom
