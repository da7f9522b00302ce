#pragma once
// Starting the application when the user logs in: the Linux form is an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/cutloom.desktop (~/.config when the variable is unset), made from the
// installed launcher, whose command is the running executable followed by "--hidden" (the start then
// goes straight to the tray).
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

// The Exec program of the entry: plain "cutloom" when that name on the environment's PATH is this
// very `executable`, else the executable's path as one quoted argument.
QString autostartCommand(const QString& executable,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The whole entry, starting `command` (an Exec program, see autostartCommand) with --hidden. With the
// text of the program's launcher (`launcher`), its [Desktop Entry] group is copied (names, comments
// and icon in every language), less what has no place at login: Exec, TryExec, MimeType, Actions,
// DBusActivatable, Hidden, the single-window hints and the other groups. Without one, or when it is
// no application entry, the entry holds only the type and the name.
QByteArray autostartEntry(const QString& command, const QByteArray& launcher = {});

// On: writes the entry (atomically, creating the folder) from the program's launcher when it has one
// (install_layout.h); off: deletes it (none is no failure).
void setLaunchAtLogin(bool enabled, const QString& executable,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace cutloom
