#pragma once
// What the application writes for itself (the database, logs, locks, the support folders) is the
// user's own: file names, addresses and errors of their work. Files are made 0600, folders 0700.

#include <QFileDevice>

namespace cutloom {

inline constexpr QFileDevice::Permissions kUserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kUserOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace cutloom
