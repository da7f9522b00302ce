#pragma once
// Auto-update plug-in: reads an appcast feed, checks the offered update's signature with the public
// key the host carries, and offers the update to the user. It schedules its own periodic checks.

#include <QFuture>
#include <QString>

namespace cutloom {

class AutoUpdatePlugin {
public:
    virtual ~AutoUpdatePlugin() = default;
    virtual QFuture<void> setFeedUrl(const QString& url) = 0;
    virtual QFuture<void> setScheduledCheckInterval(int seconds) = 0;
    virtual QFuture<void> checkForUpdates(bool inBackground) = 0;
};

}  // namespace cutloom
