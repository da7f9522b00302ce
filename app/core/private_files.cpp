#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace cutloom {

int makeUserOnlyFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    QString path;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return ENOTDIR;
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // The folder itself is the application's: one an older version (or another umask) made wider
    // is closed now. The folders above it are the user's or the system's and keep their modes.
    const QByteArray native = QFile::encodeName(clean);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    // Closing it is best effort: on a read-only mount or a file system without modes the chmod
    // fails, and the write that follows says what is wrong, with the name of what it wrote.
    if ((info.st_mode & 07777) != 0700 && info.st_uid == ::geteuid()) (void)::chmod(native.constData(), 0700);
    return 0;
}

}  // namespace cutloom
