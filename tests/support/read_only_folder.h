#pragma once
// A folder made read-only for the length of a test: bound onto itself and remounted read-only, as
// a disk mounted read-only is (EROFS, which root's rights do not get round, unlike a chmod). Only
// inside a mount namespace of the test's own (tests/support/with_small_tmpfs.sh makes one and sets
// CUTLOOM_SMALL_DISK); the mount goes when the namespace does.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace cutloom::test {

inline bool runMount(const QString& script, const QString& folder) {
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), folder});
    return sh.waitForFinished(10000) && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
}

// False when the folder could not be made read-only (no namespace of our own).
inline bool makeFolderReadOnly(const QString& folder) {
    return runMount(QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""), folder);
}

inline bool undoReadOnly(const QString& folder) { return runMount(QStringLiteral("umount \"$1\""), folder); }

}  // namespace cutloom::test
