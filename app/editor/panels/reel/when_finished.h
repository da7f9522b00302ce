#pragma once
// Hands a finished future to a function on the UI thread through a watcher that `owner` holds until
// then (never a continuation on a context: the future may be fulfilled on another thread, and a
// closed panel must not be reached). When `owner` goes first, nothing is called. UI thread only.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <functional>

namespace cutloom {

template <typename T>
void whenFinished(QObject* owner, const QFuture<T>& future, std::function<void(const QFuture<T>&)> done) {
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)] {
        done(watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

// Rethrows the failure a finished future holds.
template <typename T>
void rethrowFailure(const QFuture<T>& future) {
    QFuture<T> copy = future;
    copy.waitForFinished();
}

}  // namespace cutloom
