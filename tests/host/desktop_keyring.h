#pragma once
// The Gemini key of the desktop suites: a session bus and a keyring of the run's own.

#include "tests/host/host_desktop.h"

namespace {

// A session bus and an unlocked keyring of the run's own, holding the Gemini key, as a desktop
// login gives one. This process never joins the bus (a GLib connection ends its process when the
// bus goes): the key is stored by secret-tool under the attributes the host's keychain reads.
struct Keyring {
    QString address;
    qint64 busPid = 0;
    QProcess daemon;
    bool start(const Desktop& desktop) {
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0) return false;
        const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 2) return false;
        address = lines.at(0).trimmed();
        busPid = lines.at(1).trimmed().toLongLong();
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // A runtime folder of its own: a keyring already answering there would take the call and
        // this one would leave at once.
        const QString runtime = desktop.home.filePath(QStringLiteral("keyring-run"));
        if (!QDir().mkpath(runtime) || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted(10000)) return false;
        daemon.write("walk");
        daemon.closeWriteChannel();
        // Stored once the daemon holds the service's name: asked earlier, the bus would start a
        // second keyring of its own, without the unlocked login collection.
        const auto owned = [&] {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                                                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                                    QStringLiteral("string:org.freedesktop.secrets")});
            return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
        };
        if (!spinUntil([&] { return daemon.state() != QProcess::Running || owned(); }, 15000) ||
            daemon.state() != QProcess::Running) {
            return false;
        }
        const auto store = [&] {
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=Clipvane"),
                                                       QStringLiteral("user"), QStringLiteral("gemini_api_key"),
                                                       QStringLiteral("server"), QStringLiteral("Clipvane"),
                                                       QStringLiteral("type"), QStringLiteral("plaintext")});
            tool.write("AIzaWalk");
            tool.closeWriteChannel();
            return tool.waitForFinished(10000) && tool.exitCode() == 0;
        };
        return spinUntil([&] { return daemon.state() == QProcess::Running && store(); }, 15000);
    }
    ~Keyring() {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(3000)) daemon.kill();
        }
        if (busPid > 0) QProcess::execute(QStringLiteral("kill"), {QString::number(busPid)});
    }
};

}  // namespace
