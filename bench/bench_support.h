#pragma once
// What the benchmarks share: running a reference command to its end, waiting for a future in the
// event loop, and the best of a few timed runs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <type_traits>

namespace cutloom::bench {

namespace detail {
inline bool runToEnd(const QString& program, const QStringList& args, bool quiet) {
    QProcess p;
    if (quiet) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(QProcess::nullDevice());
    } else {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace detail

// Runs `program` to its end; true when it exited normally with code 0. Its errors go to the bench's
// own standard error.
inline bool runSync(const QString& program, const QStringList& args) { return detail::runToEnd(program, args, false); }
// The same, dropping all it prints (reference runs whose output would drown the figures).
inline bool runQuietly(const QString& program, const QStringList& args) { return detail::runToEnd(program, args, true); }

// Sleeps in the event loop until the future is done (a spinning wait would take a core from the
// work being measured).
template <class T>
T wait(QFuture<T> future) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    if constexpr (!std::is_void_v<T>) {
        return future.result();
    } else {
        future.waitForFinished();
    }
}

// The shortest of `runs` timed runs, in milliseconds.
inline double bestOf(int runs, const std::function<void()>& run) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best = i == 0 ? ms : std::min(best, ms);
    }
    return best;
}

}  // namespace cutloom::bench
