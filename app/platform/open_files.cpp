#include "app/platform/open_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <unistd.h>

namespace cutloom {

namespace {

// The entry names of a folder, read directly: the descriptor entries are symbolic links to files,
// sockets and pipes alike, which QDir's filters would sort by what they point at.
QList<QByteArray> entryNames(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return names;  // gone, or another user's process
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool isNumber(const QByteArray& name) {
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

OpenFiles OpenFiles::scan() {
    QSet<QString> paths;
    for (const QByteArray& pid : entryNames("/proc")) {
        if (!isNumber(pid)) continue;
        const QByteArray fds = "/proc/" + pid + "/fd/";
        for (const QByteArray& fd : entryNames(fds)) {
            char target[4096];
            const ssize_t n = ::readlink((fds + fd).constData(), target, sizeof target - 1);
            if (n <= 0 || target[0] != '/') continue;  // sockets, pipes, anonymous files
            paths.insert(QFile::decodeName(QByteArray(target, qsizetype(n))));
        }
    }
    return OpenFiles(std::move(paths));
}

bool OpenFiles::inUse(const QString& path) const {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    if (paths_.contains(canonical)) return true;
    if (!QFileInfo(canonical).isDir()) return false;
    const QString prefix = canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
    for (const QString& open : paths_) {
        if (open.startsWith(prefix)) return true;
    }
    return false;
}

}  // namespace cutloom
