/*
 * Writes executable shell scripts that tests run in place of real tools, and reads process states
 * from Linux's /proc. The gated script is only a generated body handed to the plain writer. The
 * liveness check rests on the state reader, so an unreadable stat file counts as not alive.
 */
#include "tests/support/fake_tool.h"

#include <QDir>
#include <QFile>

namespace cutloom::test {

QString writeFakeTool(const QString& folder, const QString& name, const QString& body) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Truncating replaces an earlier script of the same name; an empty path reports failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.write("\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    return path;
}

QString writeGatedTool(const QString& folder, const QString& name, const QString& gate, const QString& failFlag,
                       const QString& failureLine, int exitCode, const QString& program) {
    // The gate is polled before the flag is tested, so the flag can still change during the wait.
    // exec keeps the shell's pid for the program. Values must contain no single quote.
    return writeFakeTool(folder, name,
                         QStringLiteral("while [ -e '%1' ]; do sleep 0.05; done\n"
                                        "if [ -e '%2' ]; then echo '%3' >&2; exit %4; fi\n"
                                        "exec '%5' \"$@\"\n")
                             .arg(gate, failFlag, failureLine, QString::number(exitCode), program));
}

QString processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    // "pid (comm) S ..." where comm may hold spaces or parentheses: the state follows the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    // For "42 (a) b) S 1", close is 8 and the state is at 10.
    if (close < 0 || close + 2 >= text.size()) {
        return {};
    }
    return QString::fromLatin1(text.mid(close + 2, 1));
}

bool processAlive(qint64 pid) {
    const QString state = processState(pid);
    return !state.isEmpty() && state != QLatin1String("Z") && state != QLatin1String("X");
}

}  // namespace cutloom::test
