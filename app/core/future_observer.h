#pragma once
// A QFuture holds one continuation: a second `then` on a future that is still running replaces the
// first, whose future then never delivers. A future that several readers share (a provider's value)
// is therefore never continued directly: each reader takes its own future from observeFuture, which
// follows the shared one through a watcher (any number of watchers may follow one future).
// UI thread (the watcher lives with `context`).

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <exception>
#include <memory>
#include <type_traits>

namespace cutloom {

template <typename T>
QFuture<T> observeFuture(const QFuture<T>& shared, QObject* context = QCoreApplication::instance()) {
    // A finished future runs a continuation at once and keeps nothing: no reader can be displaced.
    if (shared.isFinished()) return shared;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
        QFuture<T> done = watcher->future();
        try {
            done.waitForFinished();  // rethrows a failure
            if constexpr (!std::is_void_v<T>) {
                if (done.resultCount() > 0) {
                    promise->addResult(done.resultAt(0));
                } else {
                    promise->future().cancel();
                }
            } else if (done.isCanceled()) {
                promise->future().cancel();
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        watcher->deleteLater();
    });
    watcher->setFuture(shared);
    return promise->future();
}

}  // namespace cutloom
