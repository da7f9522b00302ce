#pragma once
// Event-loop helpers for fuzz targets that drive asynchronous clients: run the loop until a future
// has finished (a future that is still open after a few seconds is a hang: the target aborts with
// the name of the call), then delete what the run left to deleteLater.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace cutloom::fuzz {

inline constexpr int kLongestWaitMs = 5000;

template <typename T>
void waitFor(const QFuture<T>& future, const char* what) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        bool late = false;
        // A timer of its own (a single-shot one would be deleted later, after the input).
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            late = true;
            loop.quit();
        });
        guard.start(kLongestWaitMs);
        if (!future.isFinished()) loop.exec();
        if (late && !future.isFinished()) {
            std::fprintf(stderr, "%s never finished\n", what);
            std::abort();
        }
    }
}

// Runs what is queued (continuations, deleteLater) until nothing is left.
inline void drainEvents() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace cutloom::fuzz
