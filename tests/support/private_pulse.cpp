/*
 * Runs a PulseAudio server and a tone player as two child processes, held in server_ and player_.
 * The constructor only prepares the private runtime folder and works out the socket path. start()
 * launches the server, points this process's environment at it and polls until FFmpeg sees the
 * source; playTone() then feeds the sink. stop() ends the player before the server it plays into.
 */
#include "tests/support/private_pulse.h"

#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace cutloom::test {

namespace {

// Asks the process to end, waits up to 3 s, then kills it and waits up to 3 s more, so a stubborn
// child can hold the caller for about 6 s. A null pointer is accepted, and the pointer is null
// afterwards, so a second call does nothing.
void endProcess(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    p.reset();
}

}  // namespace

PrivatePulse::PrivatePulse() {
    const QString runtime = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // PulseAudio puts its native socket under XDG_RUNTIME_DIR at this place, so the path is known
    // before any server runs.
    socket_ = runtime + QStringLiteral("/pulse/native");
}

PrivatePulse::~PrivatePulse() { stop(); }

bool PrivatePulse::running() const { return server_ && server_->state() == QProcess::Running; }

bool PrivatePulse::start(QString* error) {
    if (running()) return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        if (error) *error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    const QString runtime = dir_.filePath(QStringLiteral("run"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), dir_.path());
    // An address inherited from the session, or set by an earlier start(), must not reach the
    // server's own environment.
    env.remove(QStringLiteral("PULSE_SERVER"));
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(env);
    server_->setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default startup script, so just the modules named here are loaded. Without
    // daemonizing, the server stays the direct child that running() and endProcess() act on, and
    // the idle time of -1 keeps it up while no client is connected.
    server_->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--disable-shm=yes"), QStringLiteral("--load=module-native-protocol-unix"),
                             QStringLiteral("--load=module-null-sink sink_name=s"),
                             QStringLiteral("--load=module-remap-source source_name=mic master=s.monitor")});
    if (!server_->waitForStarted(5000)) {
        if (error) *error = server_->errorString();
        server_.reset();
        return false;
    }
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket_).toUtf8());
    // Up once FFmpeg lists the fake microphone.
    const bool up = waitUntil([&] {
        // A dead server ends the wait at once instead of using up the 15 s; the running() after
        // the wait then turns this into a failure.
        if (!running()) return true;
        if (!QFile::exists(socket_)) return false;
        QProcess list;
        list.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-sources"), QStringLiteral("pulse")});
        return list.waitForFinished(5000) && list.readAllStandardOutput().contains(" mic ");
    }, 15000) && running();
    if (!up && error) *error = QString::fromUtf8(server_ ? server_->readAll() : QByteArray("server gone"));
    return up;
}

void PrivatePulse::stop() {
    stopPlaying();
    endProcess(server_);
}

bool PrivatePulse::playTone(int hz, double seconds) {
    // One tone at a time: a tone still playing is cut off by the next.
    stopPlaying();
    player_ = std::make_unique<QProcess>();
    player_->start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                  QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                  QStringLiteral("-i"), QStringLiteral("sine=f=%1:d=%2").arg(hz).arg(seconds),
                                  QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-device"), QStringLiteral("s"),
                                  QStringLiteral("tone")});
    // Returns once the player has started, not when the tone has ended.
    return player_->waitForStarted(5000);
}

void PrivatePulse::stopPlaying() { endProcess(player_); }

}  // namespace cutloom::test
