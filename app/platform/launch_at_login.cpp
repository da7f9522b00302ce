/*
 * Writes or removes the desktop entry that starts the program at login. setLaunchAtLogin() derives
 * the entry's path from the environment, reads the launcher belonging to the executable, and lets
 * autostartEntry() join its kept lines with the command from autostartCommand(). That command must
 * arrive already quoted, because the entry takes it as it is. The functions share no changing
 * state.
 */
#include "app/platform/launch_at_login.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/platform/install_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

namespace cutloom {

QString autostartEntryPath(const QProcessEnvironment& environment) {
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // As the XDG base directory rules say: an unset, empty or relative value counts as unset.
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        // Only an unset HOME falls back to the process's home folder.
        config = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    }
    return QDir(config).filePath(QStringLiteral("autostart/cutloom.desktop"));
}

QString desktopExecArgument(const QString& argument) {
    QString quoted;
    // Quoting comes first, so the pass below also doubles the backslashes added here: $ becomes \$
    // and then \\$, and a single backslash ends as four.
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\')) {
            value += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('%')) {
            value += QStringLiteral("%%");
        } else if (c == QLatin1Char('\n')) {
            value += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            value += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            value += QStringLiteral("\\t");
        } else {
            value += c;
        }
    }
    // The outer quotes come last, so neither pass escapes them.
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString autostartCommand(const QString& executable, const QProcessEnvironment& environment) {
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Given an empty list, findExecutable() would search the process's own PATH instead of the
    // environment passed in.
    const QString onPath = path.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("cutloom"), path);
    // Resolving links lets a link on PATH match the real program; a missing file gives an empty
    // path, which must not count as a match.
    const QString self = QFileInfo(executable).canonicalFilePath();
    if (!onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self) {
        return QStringLiteral("cutloom");
    }
    return desktopExecArgument(executable);
}

namespace {
// The lines of the launcher's [Desktop Entry] group worth keeping at login; none when the text is no
// application entry with a name.
QByteArrayList launcherLines(const QByteArray& launcher) {
    // Launch feedback (StartupNotify) would wait for a window that a hidden start never shows.
    static const QByteArrayList dropped{"Exec", "TryExec", "MimeType", "Actions", "DBusActivatable", "Hidden", "StartupNotify",
                                        "SingleMainWindow", "X-GNOME-SingleWindow", "X-GNOME-Autostart-enabled"};
    QByteArrayList kept;
    bool inEntry = false;
    bool application = false;
    bool named = false;
    for (QByteArray line : launcher.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith('[')) {
            // Any other group header stops the copying, so an action's own Name or Exec stays out.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.trimmed().isEmpty() || line.startsWith('#')) continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Strips the language suffix, so "Name[de]" is looked up as "Name". The tests below use
        // the full key: a translated name alone does not make the entry named.
        const QByteArray baseKey = key.left(key.indexOf('[') < 0 ? key.size() : key.indexOf('['));
        if (dropped.contains(baseKey)) continue;
        if (key == "Type") application = value == "Application";
        if (key == "Name") named = !value.isEmpty();
        kept.append(line);
    }
    return application && named ? kept : QByteArrayList();
}
}  // namespace

QByteArray autostartEntry(const QString& command, const QByteArray& launcher) {
    QByteArrayList lines{"[Desktop Entry]"};
    const QByteArrayList fromLauncher = launcherLines(launcher);
    if (fromLauncher.isEmpty()) {
        lines << "Type=Application" << "Name=Clipvane" << "Terminal=false";
    } else {
        lines << fromLauncher;
    }
    // Both keys are dropped from the launcher's lines, so neither appears twice. --hidden stays
    // outside the quoted program as its own argument.
    lines << "Exec=" + command.toUtf8() + " --hidden" << "X-GNOME-Autostart-enabled=true";
    return lines.join('\n') + '\n';
}

void setLaunchAtLogin(bool enabled, const QString& executable, const QProcessEnvironment& environment) {
    const QString path = autostartEntryPath(environment);
    if (!enabled) {
        QFile entry(path);
        if (entry.exists() && !entry.remove()) throw FileFailure(FileFailure::Action::write, path, errno);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    makeFolderPath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::createFile, path, errno);
    QByteArray launcher;
    QFile launcherFile(installLayoutFor(executable).launcherFile());
    // A launcher that cannot be opened is no failure: the text stays empty and the entry gets the
    // fixed type and name.
    if (launcherFile.open(QIODevice::ReadOnly)) {
        launcher = launcherFile.read(256 * 1024);
    }
    const QByteArray bytes = autostartEntry(autostartCommand(executable, environment), launcher);
    // The old entry stays in place until commit() succeeds, so a short write does not damage it.
    if (file.write(bytes) != bytes.size() || !file.commit()) throw FileFailure(FileFailure::Action::write, path, errno);
}

}  // namespace cutloom
