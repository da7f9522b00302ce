#include "app/platform/launch_at_login.h"

#include "app/core/app_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cutloom {

QString autostartEntryPath(const QProcessEnvironment& environment) {
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // As the XDG base directory rules say: an unset, empty or relative value counts as unset.
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    }
    return QDir(config).filePath(QStringLiteral("autostart/cutloom.desktop"));
}

QString desktopExecArgument(const QString& argument) {
    QString quoted;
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
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray autostartEntry(const QString& executable) {
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Clipvane\n"
                                        "Exec=%1 --hidden\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(desktopExecArgument(executable));
    return text.toUtf8();
}

void setLaunchAtLogin(bool enabled, const QString& executable, const QProcessEnvironment& environment) {
    const QString path = autostartEntryPath(environment);
    if (!enabled) {
        QFile entry(path);
        if (entry.exists() && !entry.remove()) {
            throw AppFailure(QStringLiteral("Cannot remove the autostart entry %1: %2").arg(path, entry.errorString()));
        }
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw AppFailure(QStringLiteral("Cannot create the folder %1.").arg(folder));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw AppFailure(QStringLiteral("Cannot write the autostart entry %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = autostartEntry(executable);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw AppFailure(QStringLiteral("Cannot write the autostart entry %1: %2").arg(path, file.errorString()));
    }
}

}  // namespace cutloom
