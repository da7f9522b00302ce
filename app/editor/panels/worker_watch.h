#pragma once
// Pure analysis on a worker thread whose result comes back to the UI thread through a
// QFutureWatcher that an object on the UI thread owns: once the owner is gone the watcher goes with
// it, the returned future is cancelled and nothing that waits on it runs.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>

namespace cutloom {

template <typename T>
QFuture<T> runOnWorker(QObject* owner, std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, promise] {
        try {
            promise->addResult(watcher->result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
    return promise->future();
}

}  // namespace cutloom
