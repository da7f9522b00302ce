#pragma once
// The unclean-exit guard: `session.lock` exists while a run is in progress; `last_route.txt` holds
// the route of the screen last shown. A start that finds the lock (the previous run crashed or was
// killed) offers that route again. Everything is synchronous and runs on the UI thread, so a route
// saved just before a crash is already on disk.

#include "app/core/logging.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace cutloom {

class SessionGuard {
public:
    // Names the two files in the application-support folder; touches nothing on disk.
    explicit SessionGuard(const QString& supportDir, LogClock clock = LogTime::now);

    const QString& lockFile() const { return lockFile_; }
    const QString& routeFile() const { return routeFile_; }

    // The route to restore (none after a clean exit, for "/projects" or for an empty file), then the
    // start time is written into the lock. An unreadable route file or a lock that cannot be written
    // is logged as a WARNING and the run starts without restoring.
    std::optional<QString> start();
    // The clean end: deletes the lock. A lock that cannot be deleted is logged; the quit goes on.
    void end();
    // For a start that ends before its window opens: puts the lock back as `start` found it (the
    // earlier run's lock after an unclean exit, else none), so that the failed start counts neither
    // as a run nor as a crash.
    void abandon();
    // Replaces the saved route; a file-system failure keeps the previous content.
    void saveRoute(const QString& route);

private:
    QString lockFile_;
    QString routeFile_;
    LogClock clock_;
    bool started_ = false;
    std::optional<QByteArray> previousLock_;  // the content `start` found, when there was a lock
};

}  // namespace cutloom
