/*
 * Describes failed file operations as exceptions, and creates or compares folder paths. A
 * FileFailure keeps its action, path and errno value, and reword() turns them into the message
 * through the installed wording function, or in English when there is none or it returns empty
 * text. Installing another wording leaves messages already made as they are.
 */
#include "app/core/file_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace cutloom {

namespace {
std::atomic<FailureWording> installedWording{nullptr};

QString actionName(FileFailure::Action action) {
    switch (action) {
    case FileFailure::Action::createFolder: return QStringLiteral("create the folder");
    case FileFailure::Action::createFile: return QStringLiteral("create the file");
    case FileFailure::Action::write: return QStringLiteral("write");
    case FileFailure::Action::read: return QStringLiteral("read");
    case FileFailure::Action::copy: return QStringLiteral("copy");
    case FileFailure::Action::move: return QStringLiteral("move into place");
    }
    return {};
}

QString systemText(int errorNumber) {
    return errorNumber == 0 ? QStringLiteral("no reason given") : QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Works on the text alone: "." and ".." parts are folded, symbolic links are not resolved.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }
}  // namespace

FileFailure::FileFailure(Action action, QString path, int errorNumber, QString subject)
    : AppFailure(QString(), QDir::toNativeSeparators(path) + QStringLiteral(": ") + systemText(errorNumber)),
      action_(action),
      path_(std::move(path)),
      errorNumber_(errorNumber),
      subject_(std::move(subject)) {
    // Comes last because the wording function is handed this object and may read its fields.
    reword();
}

QString FileFailure::folder() const {
    if (!folder_.isEmpty()) return folder_;
    return action_ == Action::createFolder ? path_ : QFileInfo(path_).path();
}

FileFailure FileFailure::placedIn(const QString& folder, Place place) const {
    // A folder that does not contain the path would name the wrong place, so the failure is
    // returned as it was.
    if (folder.isEmpty() || !pathIsInside(path_, folder)) return *this;
    FileFailure placed = *this;
    placed.folder_ = folder;
    placed.place_ = place;
    placed.reword();
    return placed;
}

void FileFailure::reword() {
    QString text;
    if (const FailureWording wording = installedWording.load()) text = wording(*this);
    if (text.isEmpty()) {
        text = QStringLiteral("Cannot %1 %2: %3")
                   .arg(actionName(action_), QDir::toNativeSeparators(path_), systemText(errorNumber_));
    }
    setMessage(text);
}

void setFailureWording(FailureWording wording) { installedWording.store(wording); }

FailureWording failureWording() { return installedWording.load(); }

FileFailure lastFileFailure(FileFailure::Action action, const QString& path) {
    // Call this right after the failed operation, before another call can change errno.
    return FileFailure(action, path, errno);
}

void makeFolderPath(const QString& path) {
    const QString clean = cleanAbsolute(path);
    QString at;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            // The failure names the whole requested path, not the part that stopped the walk: with
            // a file at /a/b, making /a/b/c reports /a/b/c.
            if (!S_ISDIR(info.st_mode)) throw FileFailure(FileFailure::Action::createFolder, path, ENOTDIR);
            continue;
        }
        // EEXIST is accepted because another thread or process may have made the folder since the
        // stat call.
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) {
            throw FileFailure(FileFailure::Action::createFolder, path, errno);
        }
    }
}

bool pathIsInside(const QString& path, const QString& folder) {
    const QString p = cleanAbsolute(path);
    const QString f = cleanAbsolute(folder);
    if (p == f) return true;
    // The closing slash keeps "/a/bc" from counting as inside "/a/b"; the root already ends with
    // one.
    return p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

}  // namespace cutloom
