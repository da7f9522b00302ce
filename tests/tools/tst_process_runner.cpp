// ProcessRunner against real child processes: small /bin/sh stand-ins with controllable output, exit
// codes, waiting, children of their own and ignored SIGTERM.

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/tools/job_queue.h"
#include "app/tools/process_runner.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDirIterator>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Prints its own pid and becomes one sleeping process (no children: its state is its group's).
const char* kLoopScript = "echo $$\nexec sleep 60";

// The id of a child of `parent` (the one child it has running at that moment).
qint64 findChildOf(qint64 parent) {
    qint64 found = 0;
    waitUntil([&] {
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool ok = false;
            const qint64 p = entry.toLongLong(&ok);
            if (!ok) continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == parent) {
                found = p;
                return true;
            }
        }
        return false;
    }, 10000);
    return found;
}

// The id of a child of this test process (the one child a test has running at that moment).
qint64 findOwnChild() { return findChildOf(QCoreApplication::applicationPid()); }

// The program a process runs, by its /proc entry ("" once it is gone).
QString executableOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }
}  // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(dir_.isValid()); }
    void outputLines_data();
    void outputLines();
    void stderrTailOnFailure();
    void exitCodeWithoutCheck();
    void collectOff();
    void missingExecutable();
    void alreadyCancelled();
    void workingFolder();
    void childReadingInputSeesItsEnd();
    void pausedAtStartAndResumed();
    void cancelEndsChildAndGrandchild();
    void cancelSuspendedChild();
    void cancelForceKillsTermIgnoringChild();
    void forcedKillEndsWhatOutlivedTheChild();
    void forcedKillSparesTheProcessThatTookTheNumber();
    void politeStop_data();
    void politeStop();
    void lowPriority();
    void pausedRenderJobSuspendsChild();
    void childEndsWithKilledApplication();
    void runFfmpegInChildProcess();
    void childOfEndedThreadRunsOn();
    void splitFileName_data();
    void splitFileName();
    void stderrTailSkipsChatter();
    void pipedBytesReachTheSink();
    void pipedSinkSeesTheEndWhateverTheSource_data();
    void pipedSinkSeesTheEndWhateverTheSource();
    void pipedCancelEndsBoth();
    void givenInputDescriptorIsTheChildsInput_data();
    void givenInputDescriptorIsTheChildsInput();
    void commandLinesStayOutOfTheLogFile();

private:
    // Starts `script` and waits for its first stdout line (its pid).
    QFuture<ProcessResult> startLoop(const QString& script, ProcessRunOptions options, qint64* pid);
    // Starts `script` (which prints a process id first), cancels it, and tells whether the run
    // settled as cancelled within 2 s.
    bool startThenCancel(const QString& script, qint64* pid);
    TempDir dir_;
    ProcessRunner runner_;
};

QFuture<ProcessResult> TestProcessRunner::startLoop(const QString& script, ProcessRunOptions options, qint64* pid) {
    auto seen = std::make_shared<qint64>(0);
    options.onStdoutLine = [seen](const QString& line) {
        if (*seen == 0) {
            *seen = line.toLongLong();
        }
    };
    QFuture<ProcessResult> f = runner_.run(script, {}, options);
    waitUntil([&] { return *seen != 0 || f.isFinished(); }, 10000);
    *pid = *seen;
    return f;
}

bool TestProcessRunner::startThenCancel(const QString& script, qint64* pid) {
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    QFuture<ProcessResult> f = startLoop(script, o, pid);
    if (*pid <= 0) return false;
    o.cancel->cancel();
    return waitForFuture(f, 2000) && futureFailure<CancelledFailure>(f).has_value();
}

void TestProcessRunner::outputLines_data() {
    QTest::addColumn<QString>("printf");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("line ends of every kind, blank lines dropped")
        << "a\\n\\n\\r\\nb\\r\\nc\\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("no final newline") << "only" << QStringList{"only"};
    QTest::newRow("invalid utf-8 replaced") << "ok \\377 end\\n" << QStringList{QString::fromUtf8("ok \xEF\xBF\xBD end")};
    QTest::newRow("utf-8 kept") << "caf\\303\\251\\n" << QStringList{QString::fromUtf8("caf\xC3\xA9")};
}

void TestProcessRunner::outputLines() {
    QFETCH(QString, printf);
    QFETCH(QStringList, lines);
    const QString tool = writeFakeTool(dir_.path(), "print", QStringLiteral("printf '%1'\nprintf '%1' >&2").arg(printf));
    QStringList out, err;
    ProcessRunOptions o;
    o.onStdoutLine = [&](const QString& l) { out << l; };
    o.onStderrLine = [&](const QString& l) { err << l; };
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    QCOMPARE(out, lines);
    QCOMPARE(err, lines);
    QCOMPARE(f.result().standardOutput, lines.join('\n') + '\n');
    QCOMPARE(f.result().standardError, lines.join('\n'));
}

void TestProcessRunner::stderrTailOnFailure() {
    const QString tool = writeFakeTool(dir_.path(), "noisy",
                                       "i=1; while [ $i -le 100 ]; do echo \"err $i\" >&2; i=$((i+1)); done; exit 3");
    auto f = runner_.run(tool, {"x"});
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<ProcessFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->exitCode(), std::optional<int>(3));
    QStringList expected;
    for (int i = 61; i <= 100; ++i) {
        expected << QStringLiteral("err %1").arg(i);
    }
    QCOMPARE(failure->detail().value_or(QString()), expected.join('\n'));
    QVERIFY(failure->message().contains("noisy"));
    QVERIFY(failure->message().contains("3"));
    QVERIFY(!failure->message().contains(dir_.path()));
}

void TestProcessRunner::exitCodeWithoutCheck() {
    const QString tool = writeFakeTool(dir_.path(), "three", "echo out; exit 3");
    ProcessRunOptions o;
    o.checkExit = false;
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result().exitCode, 3);
    QCOMPARE(f.result().standardOutput, QString("out\n"));
}

void TestProcessRunner::collectOff() {
    const QString tool = writeFakeTool(dir_.path(), "lines", "echo one; echo two");
    QStringList seen;
    ProcessRunOptions o;
    o.collectStdout = false;
    o.onStdoutLine = [&](const QString& l) { seen << l; };
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    QCOMPARE(f.result().standardOutput, QString());
    QCOMPARE(seen, (QStringList{"one", "two"}));
}

void TestProcessRunner::missingExecutable() {
    const QString path = dir_.filePath("nested/nothere");
    auto f = runner_.run(path, {"-v"});
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<ProcessFailure>(f);
    QVERIFY(failure.has_value());
    QVERIFY(failure->message().contains("nothere"));
    QVERIFY(!failure->message().contains("nested"));
    QVERIFY(failure->detail().value_or(QString()).contains(path));
    QVERIFY(!failure->exitCode().has_value());
}

void TestProcessRunner::alreadyCancelled() {
    const QString marker = dir_.filePath("started");
    const QString tool = writeFakeTool(dir_.path(), "touch", QStringLiteral("touch '%1'").arg(marker));
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    o.cancel->cancel();
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QTest::qWait(200);
    QVERIFY(!QFile::exists(marker));
}

void TestProcessRunner::workingFolder() {
    const QString sub = dir_.mkdir("work");
    const QString tool = writeFakeTool(dir_.path(), "pwd", "pwd");
    ProcessRunOptions o;
    o.workingFolder = sub;
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    QCOMPARE(QFileInfo(f.result().standardOutput.trimmed()).canonicalFilePath(), QFileInfo(sub).canonicalFilePath());
}

// A child that reads its standard input (cat, a tool asking "overwrite? [y/N]") meets its end at
// once instead of waiting for input nobody sends.
void TestProcessRunner::childReadingInputSeesItsEnd() {
    const QString tool = writeFakeTool(dir_.path(), "reader", "cat; echo done");
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    auto f = runner_.run(tool, {}, o);
    const bool ended = waitForFuture(f, 5000);
    if (!ended) o.cancel->cancel();
    QVERIFY(ended);
    QCOMPARE(f.result().standardOutput.trimmed(), QStringLiteral("done"));
}

void TestProcessRunner::pausedAtStartAndResumed() {
    const QString tool = writeFakeTool(dir_.path(), "loop", kLoopScript);
    ProcessRunOptions o;
    o.pause = makePauseSignal();
    o.pause->setValue(true);
    o.cancel = makeCancelToken();
    // A paused child may not print: find its pid from the runner's side instead.
    auto f = runner_.run(tool, {}, o);
    // The child may be stopped before it prints: look it up by its parent.
    const qint64 pid = findOwnChild();
    QVERIFY(pid > 0);
    QVERIFY(waitUntil([&] { return processState(pid) == "T"; }, 5000));
    o.pause->setValue(false);
    QVERIFY(waitUntil([&] { return processState(pid) != "T"; }, 5000));
    o.cancel->cancel();
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
}

void TestProcessRunner::cancelEndsChildAndGrandchild() {
    const QString tool = writeFakeTool(dir_.path(), "parent", "sleep 60 &\necho $!\nwait");
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    qint64 grandchild = 0;
    auto f = startLoop(tool, o, &grandchild);
    QVERIFY(grandchild > 0);
    QVERIFY(processAlive(grandchild));
    o.cancel->cancel();
    QVERIFY(waitForFuture(f, 6000));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(waitUntil([&] { return !processAlive(grandchild); }, 6000));
}

void TestProcessRunner::cancelSuspendedChild() {
    const QString tool = writeFakeTool(dir_.path(), "loop2", kLoopScript);
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    o.pause = makePauseSignal();
    qint64 pid = 0;
    auto f = startLoop(tool, o, &pid);
    QVERIFY(pid > 0);
    o.pause->setValue(true);
    QVERIFY(waitUntil([&] { return processState(pid) == "T"; }, 5000));
    o.cancel->cancel();
    QVERIFY(waitForFuture(f, 6000));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(waitUntil([&] { return !processAlive(pid); }, 6000));
}

void TestProcessRunner::cancelForceKillsTermIgnoringChild() {
    const QString tool = writeFakeTool(dir_.path(), "stubborn", "trap '' TERM\necho $$\nwhile true; do sleep 0.05; done");
    ProcessRunOptions o;
    o.cancel = makeCancelToken();
    qint64 pid = 0;
    auto f = startLoop(tool, o, &pid);
    QVERIFY(pid > 0);
    o.cancel->cancel();
    QTest::qWait(500);
    QVERIFY2(processAlive(pid), "SIGTERM is ignored: only the forced kill ends it");
    QVERIFY(waitForFuture(f, 8000));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(!processAlive(pid));
}

void TestProcessRunner::forcedKillEndsWhatOutlivedTheChild() {
    // The child ends on SIGTERM at once; a grandchild of its group ignores it (from before it says
    // its number) and outlives it.
    const QString tool = writeFakeTool(dir_.path(), "leaves",
                                       "sh -c 'trap \"\" TERM; echo $$; while true; do sleep 0.05; done' &\nwait");
    qint64 grandchild = 0;
    QVERIFY(startThenCancel(tool, &grandchild));
    QVERIFY2(processAlive(grandchild), "the grandchild ignores SIGTERM");
    QVERIFY2(waitUntil([&] { return !processAlive(grandchild); }, ProcessRunner::kForceKillDelayMs + 3000),
             "the group's forced kill never reached what outlived the child");
}

// The kernel gives a free number again once it has gone round all the others, which a busy machine
// with a small pid_max does in seconds. A process that took the cancelled child's number (here given
// it on purpose) leads a group of the same number: the cancel's forced kill must not reach it.
void TestProcessRunner::forcedKillSparesTheProcessThatTookTheNumber() {
    QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!lastPid.open(QIODevice::WriteOnly)) QSKIP("the next process's number cannot be chosen here (needs root)");
    lastPid.close();
    const QString tool = writeFakeTool(dir_.path(), "loop", kLoopScript);
    qint64 pid = 0;
    QVERIFY(startThenCancel(tool, &pid));
    QVERIFY(pid > 1);
    QVERIFY(waitUntil([&] { return !processAlive(pid); }, 2000));

    // Another run (another job's FFmpeg) that is given the number, leading a group of its own.
    ProcessRunOptions other;
    other.cancel = makeCancelToken();
    const auto stopOther = qScopeGuard([&] { other.cancel->cancel(); });
    qint64 otherPid = 0;
    QFuture<ProcessResult> otherRun;
    for (int attempt = 0; attempt < 20 && otherPid != pid; ++attempt) {
        if (otherPid > 0) {
            other.cancel->cancel();
            waitForFuture(otherRun, 2000);
            other.cancel = makeCancelToken();
        }
        QVERIFY(lastPid.open(QIODevice::WriteOnly));
        lastPid.write(QByteArray::number(pid - 1));
        lastPid.close();
        otherRun = startLoop(tool, other, &otherPid);
        QVERIFY(otherPid > 0);
    }
    if (otherPid != pid) QSKIP("other processes kept taking the number first");
    QVERIFY2(processAlive(otherPid), "the other run has started");
    QTest::qWait(ProcessRunner::kForceKillDelayMs + 1000);
    QVERIFY2(processAlive(otherPid), "the cancelled run's forced kill reached the process that took its number");
    QVERIFY(!otherRun.isFinished());
}

void TestProcessRunner::politeStop_data() {
    // The child's answer to the stop: its exit code, and whether its standard input saw the text.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("heard");
    // Reads its input line by line and quits on "q", as FFmpeg does.
    QTest::newRow("quits on its text") << "echo $$\nwhile read line; do echo \"got $line\"; "
                                          "[ \"$line\" = q ] && exit 0; done\nexit 7"
                                       << 0 << "got q";
    // Ignores its input; SIGTERM ends it with the code of its own handler.
    QTest::newRow("ends on SIGTERM") << "trap 'echo term; exit 3' TERM\necho $$\nwhile true; do sleep 0.05; done"
                                     << 3 << "term";
    // Ignores both: only the forced kill ends it.
    QTest::newRow("killed last") << "trap '' TERM\necho $$\nwhile true; do sleep 0.05; done" << -SIGKILL << "";
}

void TestProcessRunner::politeStop() {
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QString, heard);
    const QString tool = writeFakeTool(dir_.path(), QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), script);
    ProcessRunOptions o;
    o.checkExit = false;
    o.politeStop = makeCancelToken();
    o.politeStopInput = "q\n";
    o.politeStopTermMs = 300;
    qint64 pid = 0;
    auto f = startLoop(tool, o, &pid);
    QVERIFY(pid > 0);
    QVERIFY(!f.isFinished());
    o.politeStop->cancel();
    QVERIFY(waitForFuture(f, 10000));
    // The run ends as the child ended: a result, never a cancel.
    QVERIFY(!futureFailure<AppFailure>(f).has_value());
    QCOMPARE(f.result().exitCode, exitCode);
    if (!heard.isEmpty()) QVERIFY2(f.result().standardOutput.contains(heard), qPrintable(f.result().standardOutput));
    QVERIFY(!processAlive(pid));
}

void TestProcessRunner::lowPriority() {
    const int parentNice = getpriority(PRIO_PROCESS, 0);
    if (parentNice > 10) {
        QSKIP("test process already runs below the low priority");
    }
    const QString tool = writeFakeTool(dir_.path(), "nice", "cut -d' ' -f19 /proc/$$/stat");
    for (auto [priority, expected] : {std::pair{ProcessPriority::low, 10}, std::pair{ProcessPriority::normal, parentNice}}) {
        ProcessRunOptions o;
        o.priority = priority;
        auto f = runner_.run(tool, {}, o);
        QVERIFY(waitForFuture(f));
        QCOMPARE(f.result().standardOutput.trimmed().toInt(), expected);
    }
}

void TestProcessRunner::pausedRenderJobSuspendsChild() {
    // A real FFmpeg encode that runs until cancelled (real-time input).
    const QStringList args{"-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi",
                           "-i", "testsrc2=s=64x64:r=10", "-f", "null", "-"};
    JobQueue queue;
    auto done = queue.enqueue(JobKind::render, "render", "p1", [this, args](JobContext ctx) {
        ProcessRunOptions o;
        o.cancel = ctx.cancelToken();
        o.pause = ctx.pauseSignal();
        return runner_.run("/usr/bin/ffmpeg", args, o).then([](ProcessResult) {});
    });
    const qint64 pid = findOwnChild();
    QVERIFY(pid > 0);
    QVERIFY(waitUntil([&] { const QString s = processState(pid); return s == "S" || s == "R"; }, 5000));
    const QString id = queue.snapshots().first().id;
    queue.setUserPaused(id, true);
    QVERIFY(waitUntil([&] { return processState(pid) == "T"; }, 5000));
    queue.setUserPaused(id, false);
    QVERIFY(waitUntil([&] { return processState(pid) != "T"; }, 5000));
    queue.setRenderHeld(true);
    QVERIFY(waitUntil([&] { return processState(pid) == "T"; }, 5000));
    QCOMPARE(queue.snapshots().first().pause, std::optional<JobPause>(JobPause::hold));
    queue.cancel(id);
    QVERIFY(waitForFuture(done, 6000));
    QCOMPARE(queue.snapshots().first().status, JobStatus::cancelled);
    QVERIFY(waitUntil([&] { return !processAlive(pid); }, 6000));
}

void TestProcessRunner::runFfmpegInChildProcess() {
    // The application side of childEndsWithKilledApplication: a real FFmpeg encode through the runner,
    // writing in real time until this process is killed.
    const QString output = qEnvironmentVariable("CUTLOOM_RUNNER_CHILD_OUTPUT");
    if (output.isEmpty()) QSKIP("runs only as the child of childEndsWithKilledApplication");
    const QStringList args{"-hide_banner", "-nostdin", "-y", "-re", "-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=120",
                           "-c:v", "mpeg4", "-flush_packets", "1", "-f", "matroska", output};
    auto f = runner_.run(ffmpegPath(), args);
    waitForFuture(f, 300000);  // the parent kills this process long before
}

void TestProcessRunner::childEndsWithKilledApplication() {
    const QString output = dir_.filePath("killed.mkv");
    QProcess application;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUTLOOM_RUNNER_CHILD_OUTPUT", output);
    application.setProcessEnvironment(env);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(QCoreApplication::applicationFilePath(), {"runFfmpegInChildProcess"});
    QVERIFY(application.waitForStarted());
    const qint64 ffmpeg = findChildOf(application.processId());
    QVERIFY(ffmpeg > 0);
    QVERIFY(waitUntil([&] { return QFileInfo(executableOf(ffmpeg)).fileName() == QLatin1String("ffmpeg"); }, 10000));
    QVERIFY2(waitUntil([&] { return QFileInfo(output).size() > 0; }, 30000), "FFmpeg never started writing");

    ::kill(pid_t(application.processId()), SIGKILL);
    QVERIFY(application.waitForFinished(10000));
    // Still that FFmpeg: its number alive and still writing our file (a number is soon given again).
    const auto stillRunning = [&] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(ffmpeg));
        return processAlive(ffmpeg) && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(output.toUtf8());
    };
    const bool ended = waitUntil([&] { return !stillRunning(); }, 10000);
    if (!ended && stillRunning()) ::kill(pid_t(ffmpeg), SIGKILL);  // leave no orphan behind a failing run
    QVERIFY2(ended, "the FFmpeg of a killed application is still running");
    // Nothing writes the file any more.
    const qint64 size = QFileInfo(output).size();
    QTest::qWait(300);
    QCOMPARE(QFileInfo(output).size(), size);
}

void TestProcessRunner::childOfEndedThreadRunsOn() {
    // Started from a worker thread that has ended by the time the child goes on: the child is not
    // taken down with that thread and its run still completes.
    const QString go = dir_.filePath("go");
    const QString tool = writeFakeTool(dir_.path(), "waits",
                                       QStringLiteral("while [ ! -e '%1' ]; do sleep 0.02; done\necho finished").arg(go));
    QFuture<ProcessResult> f;
    std::unique_ptr<QThread> worker(QThread::create([&] { f = runner_.run(tool, {}); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    worker.reset();
    const qint64 pid = findOwnChild();
    QVERIFY(pid > 0);
    QFile marker(go);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QVERIFY(waitForFuture(f, 10000));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result().exitCode, 0);
    QCOMPARE(f.result().standardOutput, QStringLiteral("finished\n"));
}

void TestProcessRunner::splitFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("unix") << "/usr/bin/ffmpeg" << "ffmpeg";
    QTest::newRow("windows") << "C:\\tools\\yt-dlp.exe" << "yt-dlp.exe";
    QTest::newRow("mixed") << "a/b\\c" << "c";
    QTest::newRow("bare") << "ffprobe" << "ffprobe";
    QTest::newRow("trailing separator") << "/usr/bin/" << "";
}

void TestProcessRunner::splitFileName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(cutloom::splitFileName(path), name);
}

// Progress reports on standard error reach the callback but do not push the error out of the
// failure's detail.
void TestProcessRunner::stderrTailSkipsChatter() {
    const QString tool = writeFakeTool(dir_.path(), "chatty",
                                       "echo 'bad input' >&2; i=1; while [ $i -le 60 ]; do echo \"progress=$i\" >&2; "
                                       "i=$((i+1)); done; echo 'giving up' >&2; exit 1");
    ProcessRunOptions o;
    int seen = 0;
    o.onStderrLine = [&seen](const QString&) { ++seen; };
    o.stderrTailSkips = [](const QString& line) { return line.startsWith(QLatin1String("progress=")); };
    auto f = runner_.run(tool, {}, o);
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<ProcessFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->detail().value_or(QString()), QStringLiteral("bad input\ngiving up"));
    QCOMPARE(seen, 62);
}

// More than a pipe's buffer goes from the source to the sink, byte for byte; the source's output is
// not collected, its standard error is read as usual.
void TestProcessRunner::pipedBytesReachTheSink() {
    const QString source = writeFakeTool(dir_.path(), "writer",
                                         "echo starting >&2; i=0; while [ $i -lt 3000 ]; do "
                                         "echo \"line $i of the source\"; i=$((i+1)); done");
    const QString copy = dir_.filePath("copy.txt");
    const QString sink = writeFakeTool(dir_.path(), "reader", QStringLiteral("cat > '%1'; echo copied").arg(copy));
    QStringList sourceErrors;
    ProcessRunOptions from;
    from.onStderrLine = [&sourceErrors](const QString& line) { sourceErrors << line; };
    const PipedRun run = runner_.runPiped(source, {}, from, sink, {}, {});
    QVERIFY(waitForFuture(run.source));
    QVERIFY(waitForFuture(run.sink));
    QVERIFY(!futureError(run.source));
    QVERIFY(!futureError(run.sink));
    QCOMPARE(run.source.result().standardOutput, QString());
    QCOMPARE(sourceErrors, QStringList{"starting"});
    QCOMPARE(run.sink.result().standardOutput, QStringLiteral("copied\n"));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) expected += "line " + QByteArray::number(i) + " of the source\n";
    QVERIFY(expected.size() > 65536);
    QCOMPARE(file.readAll(), expected);
}

void TestProcessRunner::pipedSinkSeesTheEndWhateverTheSource_data() {
    QTest::addColumn<QString>("script");  // the source's; empty: an executable that does not exist
    QTest::addColumn<int>("exitCode");    // the source's; -1: it never started
    QTest::newRow("source succeeds") << "echo one; echo two" << 0;
    QTest::newRow("source fails") << "echo one; exit 3" << 3;
    QTest::newRow("source missing") << "" << -1;
}

// Whatever becomes of the source, the sink reaches the end of its input and ends by itself.
void TestProcessRunner::pipedSinkSeesTheEndWhateverTheSource() {
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    const QString source = script.isEmpty() ? dir_.filePath("nothere") : writeFakeTool(dir_.path(), "source", script);
    const QString sink = writeFakeTool(dir_.path(), "counter", "n=$(wc -l); echo \"lines $n\"");
    ProcessRunOptions from;
    from.checkExit = false;
    ProcessRunOptions to;
    to.cancel = makeCancelToken();
    const PipedRun run = runner_.runPiped(source, {}, from, sink, {}, to);
    const bool ended = waitForFuture(run.sink, 5000);
    if (!ended) to.cancel->cancel();
    QVERIFY2(ended, "the sink waited for input that never comes");
    QVERIFY(waitForFuture(run.source));
    QCOMPARE(run.sink.result().standardOutput.simplified(),
             QStringLiteral("lines %1").arg(exitCode == 0 ? 2 : exitCode == 3 ? 1 : 0));
    if (exitCode < 0) {
        QVERIFY(futureFailure<ProcessFailure>(run.source).has_value());
    } else {
        QCOMPARE(run.source.result().exitCode, exitCode);
    }
}

// One cancel token ends both children; neither would end by itself (the source writes nothing,
// so the sink's end does not end it through the pipe).
void TestProcessRunner::pipedCancelEndsBoth() {
    const QString source = writeFakeTool(dir_.path(), "quiet", "echo $$ >&2; exec sleep 60");
    const QString sink = writeFakeTool(dir_.path(), "sleeper", "echo $$ >&2; exec sleep 60");
    auto pids = std::make_shared<QList<qint64>>();
    ProcessRunOptions from;
    from.cancel = makeCancelToken();
    from.onStderrLine = [pids](const QString& line) { pids->append(line.toLongLong()); };
    ProcessRunOptions to = from;
    const PipedRun run = runner_.runPiped(source, {}, from, sink, {}, to);
    QVERIFY(waitUntil([&] { return pids->size() == 2; }, 10000));
    QTest::qWait(200);
    for (const qint64 pid : *pids) QVERIFY(processAlive(pid));
    from.cancel->cancel();
    QVERIFY(waitForFuture(run.source, 6000));
    QVERIFY(waitForFuture(run.sink, 6000));
    QVERIFY(futureFailure<CancelledFailure>(run.source).has_value());
    QVERIFY(futureFailure<CancelledFailure>(run.sink).has_value());
    for (const qint64 pid : *pids) QVERIFY(waitUntil([pid] { return !processAlive(pid); }, 6000));
}

void TestProcessRunner::givenInputDescriptorIsTheChildsInput_data() {
    QTest::addColumn<QString>("script");  // empty: an executable that does not exist
    QTest::addColumn<QString>("output");
    QTest::newRow("reads it") << "head -c 16" << "from the caller\n";
    QTest::newRow("ends without reading") << "echo early" << "early\n";
    QTest::newRow("never starts") << "" << "";
}

// The child reads the caller's socket as its standard input; once it has ended (or never ran),
// nothing else holds the reading end, so the caller's next write fails instead of waiting.
void TestProcessRunner::givenInputDescriptorIsTheChildsInput() {
    QFETCH(QString, script);
    QFETCH(QString, output);
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const QByteArray text("from the caller\n");
    QCOMPARE(::send(ends[1], text.constData(), size_t(text.size()), MSG_NOSIGNAL), ssize_t(text.size()));
    ProcessRunOptions options;
    options.inputDescriptor = ends[0];
    options.cancel = makeCancelToken();
    const QFuture<ProcessResult> run = runner_.run(
        script.isEmpty() ? dir_.filePath("nothere") : writeFakeTool(dir_.path(), "child", script), {}, options);
    const bool ended = waitForFuture(run, 5000);
    if (!ended) options.cancel->cancel();
    QVERIFY2(ended, "the child waited for input");
    if (script.isEmpty()) {
        QVERIFY(futureFailure<ProcessFailure>(run).has_value());
    } else {
        QCOMPARE(run.result().standardOutput, output);
    }
    const char more = 'x';
    const bool refused = waitUntil(
        [&] { return ::send(ends[1], &more, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN; }, 3000);
    ::close(ends[1]);
    QVERIFY2(refused, "the reading end is still open somewhere");
}

// A child's command line (paths, file names, a project folder's name) is told at debug level
// only: the console sees it, the daily log file (what a bug report quotes) does not, after a run
// that succeeds and one that fails.
void TestProcessRunner::commandLinesStayOutOfTheLogFile() {
    const QString logs = dir_.filePath(QStringLiteral("logs"));
    static QStringList* debugLines = nullptr;
    QStringList seen;
    debugLines = &seen;
    // Installed before the logging, which passes every message on to it.
    const QtMessageHandler original = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg && debugLines != nullptr) debugLines->append(text);
    });
    const auto restore = qScopeGuard([original] {
        shutdownLogging();
        qInstallMessageHandler(original);
        debugLines = nullptr;
    });
    setupLogging(logs);
    QVERIFY(waitForFuture(runner_.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0"),
                                                             QStringLiteral("/home/ana/Secret plan.mp4")})));
    auto failed = runner_.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3"),
                                                     QStringLiteral("/home/ana/Other secret.mp4")});
    QVERIFY(waitForFuture(failed));
    QVERIFY(futureFailure<ProcessFailure>(failed).has_value());
    Logger(QStringLiteral("Probe")).info(QStringLiteral("written after the runs"));
    shutdownLogging();

    QString fileText;
    QDirIterator files(logs, {QStringLiteral("cutloom-*.log")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        fileText += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(fileText.contains(QLatin1String("written after the runs")), qPrintable(fileText));
    QVERIFY2(!fileText.contains(QLatin1String("Secret plan")) && !fileText.contains(QLatin1String("Other secret")),
             qPrintable(fileText));
    // The console's debug channel has both.
    const QString debug = seen.join(QLatin1Char('\n'));
    QVERIFY2(debug.contains(QLatin1String("Secret plan")) && debug.contains(QLatin1String("Other secret")), qPrintable(debug));
}

CUTLOOM_TEST_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
