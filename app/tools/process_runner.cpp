#include "app/tools/process_runner.h"

#include "app/core/app_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <deque>
#include <set>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcessRunner, "ProcessRunner")
Q_LOGGING_CATEGORY(lcProcessPriority, "ProcessPriority")

namespace cutloom {

namespace {
// The nice value of a "below normal" child.
constexpr int kLowPriorityNice = 10;
}  // namespace

ProcessPriority processPriorityFromSetting(const std::optional<QString>& value) {
    return value && *value == QLatin1String("normal") ? ProcessPriority::normal : ProcessPriority::low;
}

QString splitFileName(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

namespace ProcessControl {

bool setSuspended(qint64 pid, bool suspend) {
    if (pid <= 0) {
        return false;
    }
    const int sig = suspend ? SIGSTOP : SIGCONT;
    if (::kill(pid_t(-pid), sig) == 0) {
        return true;
    }
    const int groupError = errno;
    // The child may not have made its own group yet: signal the child alone.
    if (groupError == ESRCH && ::kill(pid_t(pid), sig) == 0) {
        return true;
    }
    qCWarning(lcProcessPriority).noquote()
        << QStringLiteral("%1 %2 failed: %3")
               .arg(suspend ? QStringLiteral("suspend") : QStringLiteral("resume"), QString::number(pid),
                    QString::fromLocal8Bit(std::strerror(groupError)));
    return false;
}

void lowerPriority(qint64 pid) {
    if (pid <= 0) {
        return;
    }
    if (::setpriority(PRIO_PGRP, id_t(pid), kLowPriorityNice) != 0 &&
        ::setpriority(PRIO_PROCESS, id_t(pid), kLowPriorityNice) != 0) {
        qCInfo(lcProcessPriority).noquote() << QStringLiteral("could not lower priority of %1: %2")
                                                   .arg(QString::number(pid), QString::fromLocal8Bit(std::strerror(errno)));
    }
}

}  // namespace ProcessControl

namespace {

// Sends `sig` to the child's process group, or to the child alone when it has no group of its own yet.
void signalGroup(qint64 pid, int sig) {
    if (pid <= 0) {
        return;
    }
    if (::kill(pid_t(-pid), sig) != 0) {
        ::kill(pid_t(pid), sig);
    }
}

// Sends `sig` to what is left of the group of a child that has been reaped. The kernel gives the
// child's number to no one while its group has members; once the group is empty the number is free,
// and a busy machine with a small pid_max hands it out again within seconds, to a process that may
// lead a group of the same number (another job's FFmpeg). So a process that holds the number now
// means the group is no longer ours.
void signalLeftoverGroup(qint64 pid, int sig) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) {
        return;
    }
    ::kill(pid_t(-pid), sig);
}

class ProcessRun;

// The runs whose child has not ended yet. When the application quits with children still running
// (a probe, a render), their process groups are killed so nothing outlives the program; the run
// objects stay registered here until the process ends.
std::set<ProcessRun*>& liveRuns() {
    static auto* runs = new std::set<ProcessRun*>();
    return *runs;
}

void killLiveRunsOnQuit();

// One run: owns the QProcess and the promise; deletes itself when the run has settled.
class ProcessRun : public QObject {
public:
    ProcessRun(QString executable, QStringList arguments, ProcessRunOptions options)
        : executable_(std::move(executable)), arguments_(std::move(arguments)), options_(std::move(options)) {
        future_ = promise_.future();
        promise_.start();
    }
    ~ProcessRun() override {
        liveRuns().erase(this);
        closeInput();
    }

    QFuture<ProcessResult> future() const { return future_; }

    // The child's process id while it runs, else 0.
    qint64 runningPid() const {
        return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
    }

    // Runs on the thread the child is forked from: the application's main thread.
    void start() {
        prepare();
        launch();
    }

    // Two runs joined by a pipe: this child's standard output becomes the standard input of
    // `sink`'s. Both must be prepared and neither launched yet.
    void pipeInto(ProcessRun* sink) {
        sink->inputFromPipe_ = true;
        process_->setStandardOutputProcess(sink->process_);
    }

    // Makes the QProcess and connects it; launch() starts the child.
    void prepare() {
        liveRuns().insert(this);
        killLiveRunsOnQuit();
        process_ = new QProcess(this);
        process_->setProgram(executable_);
        process_->setArguments(arguments_);
        if (!options_.workingFolder.isEmpty()) {
            process_->setWorkingDirectory(options_.workingFolder);
        }
        const bool low = options_.priority == ProcessPriority::low;
        const pid_t parent = ::getpid();
        const int input = options_.inputDescriptor;
        if (input >= 0) inputFromPipe_ = true;
        // In the child, before exec: end with the application, however it ends (the kernel sends
        // SIGKILL when the forking thread dies, which is the main thread and so the whole program;
        // a parent that died before the request took effect ends the child at once); lead a process
        // group of its own (so pause and cancel reach its children too) and take the lower
        // priority, which its own children inherit.
        process_->setChildProcessModifier([low, parent, input] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) {
                ::_exit(127);
            }
            ::setpgid(0, 0);
            if (low) {
                ::setpriority(PRIO_PROCESS, 0, kLowPriorityNice);
            }
        });
        connect(process_, &QProcess::readyReadStandardOutput, this, [this] { readStdout(); });
        connect(process_, &QProcess::readyReadStandardError, this, [this] { readStderr(); });
        connect(process_, &QProcess::started, this, [this] { onStarted(); });
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                onFailedToStart();
            }
        });
        connect(process_, &QProcess::finished, this,
                [this](int code, QProcess::ExitStatus status) { onFinished(code, status); });
        if (options_.cancel) {
            options_.cancel->onCancel(this, [this] { onCancel(); });
        }
        if (options_.politeStop) {
            options_.politeStop->onCancel(this, [this] { onPoliteStop(); });
        }
    }

    void launch() {
        if (!settled_) {
            // Only a run that can be stopped politely keeps the child's standard input open; any
            // other child reads the null device (or the pipe it was given), so one that reads its
            // input ends instead of waiting on a pipe nobody writes to.
            const bool polite = options_.politeStop && !inputFromPipe_;
            const bool givenInput = options_.inputDescriptor >= 0;
            // A given descriptor replaces the null device in the child, after QProcess's own set-up.
            if ((!polite && !inputFromPipe_) || givenInput) process_->setStandardInputFile(QProcess::nullDevice());
            process_->start(polite ? QIODevice::ReadWrite : QIODevice::ReadOnly);
        }
        // The child has its copy (QProcess forks within start()), or there is no child.
        closeInput();
    }

    void closeInput() {
        if (options_.inputDescriptor >= 0) {
            ::close(options_.inputDescriptor);
            options_.inputDescriptor = -1;
        }
    }

private:
    void onStarted() {
        pid_ = process_->processId();
        if (options_.pause) {
            connect(options_.pause.get(), &PauseSignal::changed, this, [this](bool v) { applyPause(v); });
            if (options_.pause->value()) {
                applyPause(true);
            }
        }
    }

    void applyPause(bool suspend) {
        if (suspend == suspended_ || pid_ <= 0 || cancelled_) {
            return;
        }
        if (ProcessControl::setSuspended(pid_, suspend)) {
            suspended_ = suspend;
        }
    }

    void onCancel() {
        if (settled_ || cancelled_) {
            return;
        }
        cancelled_ = true;
        if (process_->state() == QProcess::NotRunning) {
            return;
        }
        const qint64 pid = process_->processId();
        if (suspended_) {
            ProcessControl::setSuspended(pid, false);
            suspended_ = false;
        }
        signalGroup(pid, SIGTERM);
        // Force-kill what still runs 3 s later: the child itself while it has not been reaped, or
        // members of its group that outlived it.
        QPointer<QProcess> process = process_;
        QTimer::singleShot(ProcessRunner::kForceKillDelayMs, [process, pid] {
            const bool childRunning = process && process->state() != QProcess::NotRunning;
            if (childRunning) {
                signalGroup(pid, SIGKILL);
            } else {
                signalLeftoverGroup(pid, SIGKILL);
            }
        });
    }

    void onPoliteStop() {
        if (settled_ || stopping_ || cancelled_) {
            return;
        }
        stopping_ = true;
        if (process_->state() != QProcess::Running) {
            // Still starting: ask once it runs.
            connect(process_, &QProcess::started, this, [this] {
                stopping_ = false;
                onPoliteStop();
            });
            return;
        }
        const qint64 pid = process_->processId();
        if (suspended_) {
            ProcessControl::setSuspended(pid, false);
            suspended_ = false;
        }
        const QByteArray& input = options_.politeStopInput;
        // A child reading a pipe from another child has no input of ours to write to.
        const bool written = !inputFromPipe_ && (input.isEmpty() || process_->write(input) == input.size());
        if (!inputFromPipe_) process_->closeWriteChannel();
        QPointer<QProcess> process = process_;
        const auto terminate = [process, pid] {
            if (!process || process->state() == QProcess::NotRunning) {
                return;
            }
            signalGroup(pid, SIGTERM);
            QTimer::singleShot(ProcessRunner::kForceKillDelayMs, [process, pid] {
                if (process && process->state() != QProcess::NotRunning) {
                    signalGroup(pid, SIGKILL);
                }
            });
        };
        if (!written) {
            terminate();
        } else {
            QTimer::singleShot(std::max(0, options_.politeStopTermMs), process_, terminate);
        }
    }

    void onFailedToStart() {
        if (settled_) {
            return;
        }
        settled_ = true;
        const QString commandLine = (QStringList{executable_} + arguments_).join(QLatin1Char(' '));
        promise_.setException(failureIn<ProcessFailure>(
            catalogueText(&AppLocalizations::programCannotRun, splitFileName(executable_)), std::nullopt,
            process_->errorString() + QStringLiteral("\nCommand: ") + commandLine));
        promise_.finish();
        deleteLater();
    }

    void readStdout() {
        const QByteArray bytes = process_->readAllStandardOutput();
        stdoutLines_.feed(stdoutDecoder_.decode(bytes), [this](const QString& line) { onStdoutLine(line); });
    }

    void readStderr() {
        const QByteArray bytes = process_->readAllStandardError();
        stderrLines_.feed(stderrDecoder_.decode(bytes), [this](const QString& line) { onStderrLine(line); });
    }

    void onStdoutLine(const QString& line) {
        if (options_.collectStdout) {
            stdout_ += line;
            stdout_ += QLatin1Char('\n');
        }
        if (options_.onStdoutLine) {
            options_.onStdoutLine(line);
        }
    }

    void onStderrLine(const QString& line) {
        if (options_.onStderrLine) {
            options_.onStderrLine(line);
        }
        if (options_.stderrTailSkips && options_.stderrTailSkips(line)) {
            return;
        }
        stderrTail_.push_back(line);
        if (stderrTail_.size() > size_t(ProcessRunner::kStderrTailLines)) {
            stderrTail_.pop_front();
        }
    }

    void onFinished(int code, QProcess::ExitStatus status) {
        if (settled_) {
            return;
        }
        settled_ = true;
        if (options_.pause) {
            disconnect(options_.pause.get(), nullptr, this, nullptr);
        }
        readStdout();
        readStderr();
        stdoutLines_.finish([this](const QString& line) { onStdoutLine(line); });
        stderrLines_.finish([this](const QString& line) { onStderrLine(line); });

        const int exitCode = status == QProcess::CrashExit ? -code : code;
        if (cancelled_) {
            promise_.setException(CancelledFailure(tooltexts::cancelled()));
        } else {
            ProcessResult result;
            result.exitCode = exitCode;
            result.standardOutput = stdout_;
            QStringList tail(stderrTail_.begin(), stderrTail_.end());
            result.standardError = tail.join(QLatin1Char('\n'));
            if (options_.checkExit && exitCode != 0) {
                promise_.setException(failureIn<ProcessFailure>(
                    tooltexts::exitedWithCodeText(splitFileName(executable_), exitCode), exitCode,
                    result.standardError));
            } else {
                promise_.addResult(result);
            }
        }
        promise_.finish();
        deleteLater();
    }

    QString executable_;
    QStringList arguments_;
    ProcessRunOptions options_;
    QPromise<ProcessResult> promise_;
    QFuture<ProcessResult> future_;
    QProcess* process_ = nullptr;
    qint64 pid_ = 0;
    bool suspended_ = false;
    bool cancelled_ = false;
    bool stopping_ = false;
    bool settled_ = false;
    bool inputFromPipe_ = false;
    QStringDecoder stdoutDecoder_{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder_{QStringDecoder::Utf8};
    LineSplitter stdoutLines_;
    LineSplitter stderrLines_;
    QString stdout_;
    std::deque<QString> stderrTail_;
};

void killLiveRunsOnQuit() {
    static bool connected = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (connected || !app) {
        return;
    }
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        for (ProcessRun* run : liveRuns()) {
            if (const qint64 pid = run->runningPid()) {
                signalGroup(pid, SIGKILL);
            }
        }
    });
}

}  // namespace

QFuture<ProcessResult> ProcessRunner::run(const QString& executable, const QStringList& arguments,
                                          ProcessRunOptions options) const {
    if (options.cancel && options.cancel->isCancelled()) {
        if (options.inputDescriptor >= 0) ::close(options.inputDescriptor);
        return QtFuture::makeExceptionalFuture<ProcessResult>(CancelledFailure(tooltexts::cancelled()));
    }
    qCDebug(lcProcessRunner).noquote() << "run:" << executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    auto* run = new ProcessRun(executable, arguments, std::move(options));
    const QFuture<ProcessResult> future = run->future();
    // Every child is forked by the main thread, which lives as long as the program: the kernel ends
    // a child whose forking thread ends, and a worker thread would take its children with it (and
    // has no event loop to read their output). The run's callbacks then run on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        run->moveToThread(app->thread());
        QMetaObject::invokeMethod(run, [run] { run->start(); }, Qt::QueuedConnection);
    } else {
        run->start();
    }
    return future;
}

PipedRun ProcessRunner::runPiped(const QString& sourceExecutable, const QStringList& sourceArguments,
                                 ProcessRunOptions sourceOptions, const QString& sinkExecutable,
                                 const QStringList& sinkArguments, ProcessRunOptions sinkOptions) const {
    const auto cancelled = [](const ProcessRunOptions& o) { return o.cancel && o.cancel->isCancelled(); };
    if (cancelled(sourceOptions) || cancelled(sinkOptions)) {
        const auto stopped = [] { return QtFuture::makeExceptionalFuture<ProcessResult>(CancelledFailure(tooltexts::cancelled())); };
        return {stopped(), stopped()};
    }
    qCDebug(lcProcessRunner).noquote() << "run:" << sourceExecutable + QLatin1Char(' ') + sourceArguments.join(QLatin1Char(' '))
                                       << "|" << sinkExecutable + QLatin1Char(' ') + sinkArguments.join(QLatin1Char(' '));
    // The source's standard output is the pipe: nothing of it reaches the runner.
    sourceOptions.collectStdout = false;
    sourceOptions.onStdoutLine = nullptr;
    auto* source = new ProcessRun(sourceExecutable, sourceArguments, std::move(sourceOptions));
    auto* sink = new ProcessRun(sinkExecutable, sinkArguments, std::move(sinkOptions));
    PipedRun result{source->future(), sink->future()};
    // Both forked by the main thread, as in run().
    const auto startBoth = [source, sink] {
        source->prepare();
        sink->prepare();
        source->pipeInto(sink);
        source->launch();
        sink->launch();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        source->moveToThread(app->thread());
        sink->moveToThread(app->thread());
        QMetaObject::invokeMethod(app, startBoth, Qt::QueuedConnection);
    } else {
        startBoth();
    }
    return result;
}

}  // namespace cutloom
