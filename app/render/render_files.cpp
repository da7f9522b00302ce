/*
 * Carries a render's files from start to publish and clears up after application runs that ended
 * early. startRenderRun makes the run folder, reserves the part and writes the record; the
 * finished part then goes through publishRenderOutput, and endRenderRun removes what remains. Job
 * records take a second path: written when a job is queued, and taken back from disk by a later
 * start. Both kinds carry the id of the running application under "session", and the sweeps skip
 * records with the current id. Names are claimed by atomic file-system calls rather than by
 * looking first, so concurrent runs cannot take the same one.
 */
#include "app/render/render_files.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/file_name.h"
#include "app/core/new_uuid.h"
#include "app/core/private_files.h"
#include "app/platform/open_files.h"
#include "app/render/render_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cutloom {

namespace {

// Names the records this run of the application writes, so that a sweep never takes them for the
// leftovers of an earlier run.
const QString& thisRunId() {
    // Made on first use and kept until the process ends, so all records written by one run of the
    // application share it.
    static const QString id = newUuid();
    return id;
}

using Record = nlohmann::ordered_json;

// A null record, which readRecord gives for an unreadable file, has no "session" and so counts as
// an earlier run's: the sweeps then remove the file.
bool ownRecord(const Record& record) {
    const auto it = record.find("session");
    return it != record.end() && it->is_string() && QString::fromStdString(it->get<std::string>()) == thisRunId();
}

void writeRecord(const QString& path, const Record& record) {
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failure before that
    // leaves no half-written record, and an older record of the same name stays as it was.
    QSaveFile out(path);
    const std::string text = record.dump();
    // A record names the user's files and folders: the user's alone, as the application's other files.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(kUserOnlyFile) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit()) {
        throw AppFailure(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    }
}

// The record's object; null when it cannot be read or is not an object.
Record readRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Record();
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends as
    // null like a file that cannot be opened.
    const Record record = Record::parse(file.readAll().toStdString(), nullptr, false);
    return record.is_object() ? record : Record();
}

// A member of another type counts as missing, so a damaged record cannot make get() throw.
std::optional<QString> textMember(const Record& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// False with errno set (EEXIST: the name is taken).
bool reserve(const QString& path) {
    // O_EXCL makes the test for the name and its creation one step: of two runs asking for the
    // same name, one gets the file and the other EEXIST. The empty file stays behind as the claim.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// "name (N).ext" of a path; the extension is the part from the last dot ("" for none). With a
// two-part suffix such as ".part.mp4" it is given.
QString numbered(const QString& path, int n, const QString& suffix) {
    // `suffix` must be the end of the file name, since its length is cut off unchecked.
    // "clip.part.mp4" with n = 2 and ".part.mp4" gives "clip (2).part.mp4"; with ".mp4" the number
    // would land after ".part".
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    QString base = fileName.left(fileName.size() - suffix.size());
    return QDir(info.path()).filePath(base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix);
}

QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name, not an extension: ".clip" has none,
    // "a.b.mp4" has ".mp4".
    return dot > 0 ? fileName.mid(dot) : QString();
}

bool removePath(const QString& path) {
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder needs the second test: the link itself is
    // removed and the folder it points to keeps its contents.
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// A record may only name a part file (by its absolute path) and a run folder; anything else in it is
// ignored.
bool isPartFile(const QString& path) {
    return QDir::isAbsolutePath(path) && QFileInfo(path).fileName().endsWith(QLatin1String(kPartSuffix));
}
// The run folder of record `runId`: a full, clean path ending in "render_runs/<runId>" that is a
// folder (no link, no file beside the run folders, no ".." leading out of them).
bool isRunFolder(const QString& path, const QString& runId) {
    if (runId.isEmpty() || runId == QLatin1String(".") || runId == QLatin1String("..")) return false;
    // cleanPath resolves "..", so a path such as "/c/render_runs/x/../id" differs from its clean
    // form and is refused, although its last part matches the id.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path) return false;
    const QFileInfo info(path);
    return info.fileName() == runId && QFileInfo(info.path()).fileName() == QLatin1String(kRenderRunsFolder) &&
           info.isDir() && !info.isSymLink();
}

// What the caller does next: `taken` is worth another name, `failed` is not and leaves the reason
// in errno.
enum class Move { done, taken, failed };

// rename(2) that never replaces: RENAME_NOREPLACE, or a hard link and an unlink where the file
// system does not know that flag. Either way a name taken at the same moment is left alone.
Move moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return Move::done;
    if (errno == EEXIST) return Move::taken;
    // These two errors mean the flag or the call is not supported here; any other would also stop
    // the fallback. link() fails with EEXIST on a taken name, so it keeps the same promise.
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
    // Only a taken name is worth another; a folder that takes no file takes none of them.
    if (errno != EEXIST) throw FileFailure(FileFailure::Action::createFile, first, errno);
    // Counting starts at 2 because the plain name stands for the first. Each pass tries to create
    // the file at once, as a name seen free could be gone a moment later.
    for (int n = 2; n <= 10000; ++n) {
        const QString candidate = numbered(first, n, QLatin1String(kPartSuffix));
        if (reserve(candidate)) return candidate;
        if (errno != EEXIST) throw FileFailure(FileFailure::Action::createFile, candidate, errno);
    }
    throw FileFailure(FileFailure::Action::createFile, first, EEXIST);
}

RenderRunFiles startRenderRun(const QString& cacheDir, const QString& target, const QString& recordsDir) {
    RenderRunFiles files;
    files.runId = newUuid();
    files.cacheDir = cacheDir;
    files.runDirName = QLatin1String(kRenderRunsFolder) + QLatin1Char('/') + files.runId;
    files.runDir = QDir(cacheDir).filePath(files.runDirName);
    // Outside the try block: if this throws, no part has been reserved and no record written.
    makeFolderPath(files.runDir);
    try {
        files.partPath = reservePartFile(target);
        if (!recordsDir.isEmpty()) {
            if (const int error = makeUserOnlyFolder(recordsDir); error != 0) {
                throw FileFailure(FileFailure::Action::createFolder, recordsDir, error);
            }
            // The record comes last, so it names a folder and a part that already exist. A run
            // killed before this point is found only by the folder sweeps of
            // removeRenderLeftovers.
            files.recordPath = QDir(recordsDir).filePath(files.runId + QStringLiteral(".json"));
            writeRecord(files.recordPath, {{"part", files.partPath.toStdString()},
                                           {"runDir", files.runDir.toStdString()},
                                           {"session", thisRunId().toStdString()}});
        }
    } catch (...) {
        files.recordPath.clear();  // never written
        // Works on a half-filled `files`, because endRenderRun skips the paths that are still
        // empty.
        endRenderRun(files);
        throw;
    }
    return files;
}

void endRenderRun(const RenderRunFiles& files) {
    if (!files.runDir.isEmpty()) QDir(files.runDir).removeRecursively();
    // After a successful publish the part has moved away; the removal then finds nothing and its
    // result is ignored.
    if (!files.partPath.isEmpty()) QFile::remove(files.partPath);
    if (!files.recordPath.isEmpty()) QFile::remove(files.recordPath);
}

QString publishRenderOutput(const QString& part, const QString& target) {
    const QString extension = extensionOf(QFileInfo(target).fileName());
    // Stays EEXIST when all 10000 names are taken, so the final throw has a reason to report.
    int error = EEXIST;
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = n == 1 ? target : numbered(target, n, extension);
        switch (moveWithoutReplacing(part, candidate)) {
        case Move::done: return candidate;
        case Move::taken: continue;
        // `break` leaves only the switch; setting n to its limit ends the loop as well, so a real
        // failure is not tried again under other names.
        case Move::failed: error = errno; n = 10000; break;
        }
    }
    throw FileFailure(FileFailure::Action::move, target, error);
}

RenderLeftoverCount removeRenderLeftovers(const QStringList& outputFolders, const QStringList& cacheDirs,
                                          const QString& recordsDir, const OpenFiles& open) {
    RenderLeftoverCount count;
    // What a kept record names is left for a later start as a whole.
    QStringList kept;
    auto removeUnlessInUse = [&](const QString& path) {
        if (kept.contains(path) || !QFileInfo::exists(path)) return;
        if (open.inUse(path)) {
            ++count.inUse;
        } else if (removePath(path)) {
            ++count.removed;
        }
    };
    // Records go first because they fill `kept`, which the two folder sweeps below consult. Paths
    // removed here no longer exist by then and are not counted twice.
    if (!recordsDir.isEmpty()) {
        const QDir records(recordsDir);
        for (const QString& name : records.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const Record record = readRecord(records.filePath(name));
            if (ownRecord(record)) continue;
            QStringList named;
            if (const auto part = textMember(record, "part"); part && isPartFile(*part)) named << *part;
            if (const auto runDir = textMember(record, "runDir"); runDir && isRunFolder(*runDir, QFileInfo(name).completeBaseName())) named << *runDir;
            // One open path holds back the whole record: with the part still being written, the
            // run folder stays too and inUse grows by 2. An unreadable record names nothing, is
            // never busy and is just deleted.
            const bool busy = std::any_of(named.cbegin(), named.cend(), [&](const QString& p) { return open.inUse(p); });
            if (busy) {
                count.inUse += int(named.size());
                kept << named;
                continue;
            }
            for (const QString& path : std::as_const(named)) removeUnlessInUse(path);
            QFile::remove(records.filePath(name));
        }
    }
    for (const QString& folder : outputFolders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*") + QLatin1String(kPartSuffix)}, QDir::Files)) {
            removeUnlessInUse(dir.filePath(name));
        }
    }
    for (const QString& cache : cacheDirs) {
        const QDir runs(QDir(cache).filePath(QLatin1String(kRenderRunsFolder)));
        for (const QString& name : runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            removeUnlessInUse(runs.filePath(name));
        }
    }
    return count;
}

QString writeJobRecord(const QString& recordsDir, const QString& jobId, nlohmann::ordered_json record) {
    if (const int error = makeUserOnlyFolder(recordsDir); error != 0) {
        throw FileFailure(FileFailure::Action::createFolder, recordsDir, error);
    }
    // Anything but an object is replaced by an empty one, as a member cannot be set on an array or
    // a string. "session" is set afterwards, so it overrides a value from the caller.
    if (!record.is_object()) record = Record::object();
    record["session"] = thisRunId().toStdString();
    const QString path = QDir(recordsDir).filePath(sanitizeFileName(jobId) + QStringLiteral(".json"));
    writeRecord(path, record);
    return path;
}

QList<nlohmann::ordered_json> takeEarlierJobRecords(const QString& recordsDir) {
    QList<Record> taken;
    if (recordsDir.isEmpty()) return taken;
    const QDir records(recordsDir);
    // QDir::Time lists the newest first; Reversed turns that into oldest first.
    for (const QString& name : records.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        const Record record = readRecord(records.filePath(name));
        if (ownRecord(record)) continue;
        // Removed before its content is judged, so a bad record does not come back at the next
        // start. This holds for any earlier "*.json" here, so the folder should hold job records
        // only.
        QFile::remove(records.filePath(name));
        if (record.is_object()) taken << record;
    }
    return taken;
}

QString writeRenderJobRecord(const QString& recordsDir, const QString& jobId, const RenderJobRecord& record) {
    Record options = renderOptionsToJson(record.options);
    // Written only when set; a missing member is read back by takeStoppedRenderJobs as not set.
    if (record.options.outputFolder) options["outputFolder"] = record.options.outputFolder->toStdString();
    if (record.options.fileName) options["fileName"] = record.options.fileName->toStdString();
    return writeJobRecord(recordsDir, jobId,
                          {{"reelId", record.reelId.toStdString()},
                           {"title", record.title.toStdString()},
                           {"options", options}});
}

QList<RenderJobRecord> takeStoppedRenderJobs(const QString& recordsDir) {
    QList<RenderJobRecord> stopped;
    for (const Record& record : takeEarlierJobRecords(recordsDir)) {
        const auto reelId = textMember(record, "reelId");
        const auto options = record.find("options");
        // The file is already gone at this point, so a record skipped here or below is dropped for
        // good.
        if (!reelId || reelId->isEmpty() || options == record.end() || !options->is_object()) continue;
        RenderJobRecord job;
        job.reelId = *reelId;
        job.title = textMember(record, "title").value_or(QString());
        try {
            // Members of the wrong type can throw a JSON exception; that drops this one job and
            // the others are still returned.
            job.options = renderOptionsFromJson(*options);
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        job.options.outputFolder = textMember(*options, "outputFolder");
        // A name, never a path: the render writes into its output folder and nowhere else.
        if (const auto fileName = textMember(*options, "fileName")) {
            // "/a/b.mp4" gives "b.mp4"; "a/" gives an empty name, which is not taken over.
            const QString last = fileName->section(QLatin1Char('/'), -1);
            if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..")) job.options.fileName = last;
        }
        stopped << job;
    }
    return stopped;
}

}  // namespace cutloom
