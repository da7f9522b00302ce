#pragma once
// What the application writes for itself (the database, logs, locks, the support folders) is the
// user's own: file names, addresses and errors of their work. Files are made 0600, folders 0700.

#include <QFileDevice>
#include <QString>

namespace cutloom {

inline constexpr QFileDevice::Permissions kUserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kUserOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// mkdir -p for the application's own folders: every folder it makes is 0700 (the umask cannot
// open it wider), and the folder itself is made 0700 when it already exists with another mode; the
// folders above it that exist stay as they are. 0 when the folder is there, else the errno of the
// component that could not be made or closed (ENOTDIR when a file stands in its place).
int makeUserOnlyFolder(const QString& folder);

}  // namespace cutloom
