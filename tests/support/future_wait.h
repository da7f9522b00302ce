#pragma once
// Waiting for a QFuture in a test while the event loop keeps running (child processes, sockets and
// timers are all served by it).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace cutloom::test {

// Spins the event loop until `future` finishes or `timeoutMs` passes; true when finished.
template <typename T>
bool waitForFuture(const QFuture<T>& future, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!future.isFinished()) {
            QThread::msleep(1);
        }
    }
    return future.isFinished();
}

// Spins until `condition` holds or the time runs out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return condition();
}

// The exception a finished future holds (nullptr when it succeeded).
template <typename T>
std::exception_ptr futureError(QFuture<T> future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>) {
            if (future.resultCount() > 0) {
                (void)future.result();
            }
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Rethrows and catches as F; returns a copy of the failure or nothing when it is of another kind.
template <typename F, typename T>
std::optional<F> futureFailure(QFuture<T> future) {
    std::exception_ptr error = futureError(future);
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const F& failure) {
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}

// Waits for the future (see waitForFuture), then gives its result or rethrows its failure. A future
// that does not finish in time ends the test run: nothing after it could be trusted.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 60000) {
    if (!waitForFuture(future, timeoutMs)) {
        qFatal("future did not finish");
    }
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();  // rethrows a stored exception
    } else {
        return future.result();
    }
}

// The failure of kind F that the future ends with, after waiting for it.
template <typename F, typename T>
std::optional<F> failureOf(QFuture<T> future, int timeoutMs = 60000) {
    if (!waitForFuture(future, timeoutMs)) {
        qFatal("future did not finish");
    }
    return futureFailure<F>(future);
}

}  // namespace cutloom::test
