#include "app/core/app_paths.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cutloom {

AppPaths AppPaths::resolve() { return resolve(QProcessEnvironment::systemEnvironment()); }

AppPaths AppPaths::resolve(const QProcessEnvironment& environment) {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty()) {
        throw AppFailure(QStringLiteral("The application-support folder cannot be determined."));
    }
    return AppPaths{QDir::cleanPath(support), defaultWorkFolder(environment)};
}

QString AppPaths::databaseFile() const { return QDir(supportDir).filePath(QStringLiteral("cutloom.sqlite")); }
QString AppPaths::logsDir() const { return QDir(supportDir).filePath(QStringLiteral("logs")); }
QString AppPaths::modelsDir() const { return QDir(supportDir).filePath(QStringLiteral("models")); }
QString AppPaths::binDir() const { return QDir(supportDir).filePath(QStringLiteral("bin")); }
QString AppPaths::sessionLockFile() const { return QDir(supportDir).filePath(QStringLiteral("session.lock")); }
QString AppPaths::lastRouteFile() const { return QDir(supportDir).filePath(QStringLiteral("last_route.txt")); }

QString defaultWorkFolder(const QProcessEnvironment& environment) {
    const QString profile = environment.value(QStringLiteral("USERPROFILE"));
    if (environment.contains(QStringLiteral("USERPROFILE")) && !profile.isEmpty()) {
        return QDir(QDir(profile).filePath(QStringLiteral("Videos"))).filePath(QStringLiteral("Clipvane"));
    }
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) {
        videos = QDir(QDir::homePath()).filePath(QStringLiteral("Videos"));
    }
    return videos + QStringLiteral("/Clipvane");
}

QString ProjectFolders::source() const { return QDir(root).filePath(QStringLiteral("source")); }
QString ProjectFolders::cache() const { return QDir(root).filePath(QStringLiteral("cache")); }
QString ProjectFolders::transcript() const { return QDir(root).filePath(QStringLiteral("transcript")); }
QString ProjectFolders::renders() const { return QDir(root).filePath(QStringLiteral("renders")); }

void ProjectFolders::createAll() const {
    for (const QString& folder : {source(), cache(), transcript(), renders()}) {
        try {
            makeFolderPath(folder);
        } catch (const FileFailure& failure) {
            throw failure.placedIn(root, FileFailure::Place::project);
        }
    }
}

namespace {
// true: created now (it was free). false: something already exists there. Throws on other errors.
bool reserve(const QString& candidate) {
    const QByteArray native = QFile::encodeName(candidate);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throw FileFailure(FileFailure::Action::createFile, candidate, errno);
}
}  // namespace

namespace {
// The candidates "name.ext", "name (2).ext", … of `path`, each tried by `take` until one is taken.
// A long name is cut so that the candidate and `tail` (a suffix the caller adds) fit the file
// system's limit of one name.
template <typename Take>
QString firstFreeName(const QString& path, const QString& tail, Take take) {
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString fileName = info.fileName();
    // The extension is the part from the last dot; a name that starts with its only dot has none.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    const int limit = fileNameByteLimit(folder);
    const auto named = [&](const QString& suffix) {
        const int room = limit - fileNameBytes(suffix + extension + tail);
        return QDir(folder).filePath(limitFileNameBytes(base, room) + suffix + extension);
    };
    const QString first = fileNameBytes(fileName + tail) <= limit ? path : named(QString());
    if (take(first)) {
        return first;
    }
    for (int n = 2;; ++n) {
        const QString candidate = named(QStringLiteral(" (") + QString::number(n) + QStringLiteral(")"));
        if (take(candidate)) {
            return candidate;
        }
        if (n > 100000) {
            throw AppFailure(QStringLiteral("No free file name for %1.").arg(QDir::toNativeSeparators(path)));
        }
    }
}
}  // namespace

QString uniqueFilePath(const QString& path) { return firstFreeName(path, QString(), reserve); }

QString reserveCopyTarget(const QString& path) {
    return firstFreeName(path, QStringLiteral(".part"), [](const QString& candidate) {
        const QString part = candidate + QStringLiteral(".part");
        if (!reserve(part)) {
            return false;
        }
        // The part is ours now; the name itself must be free too (a finished file of that name).
        if (QFileInfo::exists(candidate)) {
            QFile::remove(part);
            return false;
        }
        return true;
    });
}

}  // namespace cutloom
