#include "app/render/render_files.h"

#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cutloom {

namespace {

bool reserve(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// "name (N).ext" of a path; the extension is the part from the last dot ("" for none). With a
// two-part suffix such as ".part.mp4" it is given.
QString numbered(const QString& path, int n, const QString& suffix) {
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    QString base = fileName.left(fileName.size() - suffix.size());
    return QDir(info.path()).filePath(base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix);
}

QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot) : QString();
}

bool removePath(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// A record may only name a part file and a run folder, by absolute paths (cleaned: "." and ".." name
// no folder below "render_runs"); anything else in it is ignored.
bool isPartFile(const QString& path) {
    return QDir::isAbsolutePath(path) && QFileInfo(path).fileName().endsWith(QLatin1String(kPartSuffix));
}
bool isRunFolder(const QString& path) {
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && !info.fileName().isEmpty() &&
           QFileInfo(info.path()).fileName() == QLatin1String(kRenderRunsFolder);
}

enum class Move { done, taken, failed };

// rename(2) that never replaces: RENAME_NOREPLACE, or a hard link and an unlink where the file
// system does not know that flag. Either way a name taken at the same moment is left alone.
Move moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return Move::done;
    if (errno == EEXIST) return Move::taken;
    if (errno != EINVAL && errno != ENOSYS) return Move::failed;
    if (::link(source.constData(), target.constData()) != 0) return errno == EEXIST ? Move::taken : Move::failed;
    ::unlink(source.constData());
    return Move::done;
}

}  // namespace

QString reservePartFile(const QString& target) {
    const QFileInfo info(target);
    const QString extension = extensionOf(info.fileName());
    const QString stem = info.fileName().left(info.fileName().size() - extension.size());
    const QString first = QDir(info.path()).filePath(stem + QLatin1String(kPartSuffix));
    if (reserve(first)) return first;
    if (!QFileInfo(info.path()).isDir()) {
        throw AppFailure(QStringLiteral("Cannot write to the folder %1.").arg(QDir::toNativeSeparators(info.path())));
    }
    for (int n = 2; n <= 10000; ++n) {
        const QString candidate = numbered(first, n, QLatin1String(kPartSuffix));
        if (reserve(candidate)) return candidate;
    }
    throw AppFailure(QStringLiteral("Cannot write to the folder %1.").arg(QDir::toNativeSeparators(info.path())));
}

RenderRunFiles startRenderRun(const QString& cacheDir, const QString& target, const QString& recordsDir) {
    RenderRunFiles files;
    files.runId = newUuid();
    files.cacheDir = cacheDir;
    files.runDirName = QLatin1String(kRenderRunsFolder) + QLatin1Char('/') + files.runId;
    files.runDir = QDir(cacheDir).filePath(files.runDirName);
    if (!QDir().mkpath(files.runDir)) {
        throw AppFailure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(files.runDir)));
    }
    try {
        files.partPath = reservePartFile(target);
        if (!recordsDir.isEmpty()) {
            if (!QDir().mkpath(recordsDir)) {
                throw AppFailure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(recordsDir)));
            }
            files.recordPath = QDir(recordsDir).filePath(files.runId + QStringLiteral(".json"));
            const nlohmann::ordered_json record{{"part", files.partPath.toStdString()},
                                                {"runDir", files.runDir.toStdString()}};
            QSaveFile out(files.recordPath);
            const std::string text = record.dump();
            if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
                !out.commit()) {
                throw AppFailure(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(files.recordPath)));
            }
        }
    } catch (...) {
        files.recordPath.clear();  // never written
        endRenderRun(files);
        throw;
    }
    return files;
}

void endRenderRun(const RenderRunFiles& files) {
    if (!files.runDir.isEmpty()) QDir(files.runDir).removeRecursively();
    if (!files.partPath.isEmpty()) QFile::remove(files.partPath);
    if (!files.recordPath.isEmpty()) QFile::remove(files.recordPath);
}

QString publishRenderOutput(const QString& part, const QString& target) {
    const QString extension = extensionOf(QFileInfo(target).fileName());
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = n == 1 ? target : numbered(target, n, extension);
        switch (moveWithoutReplacing(part, candidate)) {
        case Move::done: return candidate;
        case Move::taken: continue;
        case Move::failed: n = 10000; break;
        }
    }
    throw AppFailure(QStringLiteral("Cannot move the render to %1.").arg(QDir::toNativeSeparators(target)));
}

int removeRenderLeftovers(const QStringList& outputFolders, const QStringList& cacheDirs, const QString& recordsDir) {
    int removed = 0;
    if (!recordsDir.isEmpty()) {
        const QDir records(recordsDir);
        for (const QString& name : records.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(records.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const nlohmann::json record = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
                if (record.is_object()) {
                    for (const char* key : {"part", "runDir"}) {
                        const auto it = record.find(key);
                        if (it == record.end() || !it->is_string()) continue;
                        const QString path = QDir::cleanPath(QString::fromStdString(it->get<std::string>()));
                        const bool allowed = std::string(key) == "part" ? isPartFile(path) : isRunFolder(path);
                        if (allowed && QFileInfo::exists(path) && removePath(path)) ++removed;
                    }
                }
                file.close();
            }
            QFile::remove(records.filePath(name));
        }
    }
    for (const QString& folder : outputFolders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*") + QLatin1String(kPartSuffix)}, QDir::Files)) {
            if (QFile::remove(dir.filePath(name))) ++removed;
        }
    }
    for (const QString& cache : cacheDirs) {
        const QDir runs(QDir(cache).filePath(QLatin1String(kRenderRunsFolder)));
        for (const QString& name : runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QDir(runs.filePath(name)).removeRecursively()) ++removed;
        }
    }
    return removed;
}

}  // namespace cutloom
