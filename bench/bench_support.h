#pragma once
// What the benchmarks share: running a reference command to its end, waiting for a future in the
// event loop, the best of a few timed runs, the figures of painted frames, and the render benches' probe and caption file.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>
#include <type_traits>

namespace cutloom::bench {

// Waits for a started process to end; true when it exited normally with code 0.
inline bool endedWell(QProcess& p) {
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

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
    return endedWell(p);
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

// Milliseconds per painted frame: the median and the mean of a run.
struct FrameFigures {
    double median;
    double mean;
};

// Times `frames` calls of `frame(i)` after one untimed call (fonts, glyph caches, gradient tables).
inline FrameFigures measureFrames(int frames, const std::function<void(int)>& frame) {
    frame(0);
    std::vector<double> ms;
    ms.reserve(std::size_t(frames));
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        frame(i);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    return {ms[ms.size() / 2], mean};
}

// The container's duration of a media file in seconds, as ffprobe reads it (0 when unreadable).
inline double probeSeconds(const QString& ffprobe, const QString& file) {
    QProcess p;
    p.start(ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

// Writes an ASS caption file for a 1080x1920 picture: one bold white line near the bottom every two
// seconds over `seconds`. False when the file cannot be written.
inline bool writeCaptionFile(const QString& path, int seconds) {
    static const char* const kHeader =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1080\nPlayResY: 1920\nWrapStyle: 0\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,84,&H00FFFFFF,&H0000FFFF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,2,60,60,"
        "420,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const auto clock = [](int s) {
        return QStringLiteral("%1:%2:%3.00").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    };
    QString events;
    for (int s = 0; s < seconds; s += 2) {
        events += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,LINE %3 OF THE CAPTIONS\n")
                      .arg(clock(s), clock(std::min(s + 2, seconds)))
                      .arg(s / 2 + 1);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(kHeader) > 0 && f.write(events.toUtf8()) > 0;
}

}  // namespace cutloom::bench
