#pragma once
// Starting the application when the user logs in: the Linux form is an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/cutloom.desktop (~/.config when the variable is unset), whose command is
// the running executable followed by "--hidden" (the start then goes straight to the tray).
//
// Plain file-system work; any thread. Throws AppFailure when the entry cannot be written or removed.

#include <QProcessEnvironment>
#include <QString>

namespace cutloom {

// The autostart entry's path for this environment.
QString autostartEntryPath(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// One argument of a desktop entry's Exec key: in double quotes, with ", `, $ and \ escaped as the
// quoting rule asks, then every backslash doubled by the string rule, and % doubled (field codes).
QString desktopExecArgument(const QString& argument);

// The whole entry for `executable`.
QByteArray autostartEntry(const QString& executable);

// On: writes the entry (atomically, creating the folder); off: deletes it (none is no failure).
void setLaunchAtLogin(bool enabled, const QString& executable,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace cutloom
