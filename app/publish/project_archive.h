#pragma once
// The project archive: one project's database rows (the project, its media assets, their
// transcripts, its reels and their segments) as one JSON document of the format "cutloom-project".
// A Drive backup uploads it as "project.json"; a restore reads it back and writes its rows.
//
// The value holds the decoded top-level object and nothing else; every accessor reads that object
// when called. `build`, `checkedRows` and `writeToDatabase` take the database worker's Connection
// and run only there (inside a job of AppDatabase::run / transaction); everything else is plain
// value code, safe on any thread. Media files are never part of an archive: assets keep their paths,
// relative to the project's folder where the file lies inside it.
//
// Archives come from outside (a Drive file anyone could have edited): `checkedRows` reads the whole
// document before anything is written and refuses, with a ValidationFailure naming the row, ids that
// are not UUIDs, rows of another project, references to rows the project does not have, documents
// that do not decode and paths that leave the project's folder.

#include "app/core/app_failure.h"
#include "app/data/database_errors.h"
#include "app/data/rows.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace cutloom {

class AppDatabase;
class Connection;
struct AppDatabaseTables;

// The rows an archive restores, read and checked, with their paths resolved against the project's
// root folder. Derived files (thumbnail, waveform, strip, proxy) are never carried: always none.
struct ArchiveRows {
    Project project;
    QList<MediaAsset> assets;
    QList<TranscriptRow> transcripts;
    QList<ReelRow> reels;
    QList<ReelSegmentRow> segments;
};

class ProjectArchive {
public:
    static constexpr const char* kFormat = "cutloom-project";

    // An empty document (no format, no project): what a value holds before one is read or built.
    ProjectArchive();

    // Decodes the text. Not JSON, or JSON that is not an object: FormatError. A "format" member
    // other than exactly "cutloom-project" (missing, not a text, or another text): FormatError with
    // the catalogue's message (interface language) that the file is no backup file.
    static ProjectArchive parse(const QString& text);

    // The archive of the project as the database holds it now: "format", "v" = 1, "project" (its
    // own fields, times as local ISO text with milliseconds), then "assets", "transcripts", "reels"
    // and "segments" as the rows' own JSON. An asset's "localPath" is made relative to the project's
    // root when the file lies inside it; its four derived paths are written null. Fails with an
    // AppFailure when the project does not exist. Database worker only.
    static ProjectArchive build(Connection& c, const AppDatabaseTables& tables, const QString& projectId);
    // The same as a job on the database worker.
    static QFuture<ProjectArchive> build(AppDatabase* database, const QString& projectId);

    // The "id" / "name" texts of the "project" object; FormatError when the object or the member is
    // missing or not a text.
    QString projectId() const;
    QString projectName() const;
    // "updated_at" of the "project" object as an ISO 8601 date-time (no zone: local time); a missing
    // member or a text that is no date-time is a FormatError. Milliseconds precision (finer digits are
    // dropped, never rounded up); updatedAtMicroseconds gives the three digits below the millisecond.
    QDateTime updatedAt() const;
    int updatedAtMicroseconds() const;
    // The member under `key` as a list of objects; a missing (or null) member gives an empty list, a
    // member that is no list or an element that is no object is a FormatError.
    std::vector<nlohmann::ordered_json> listOf(const QString& key) const;
    // The whole object as JSON text indented by two spaces per level, keys in their order, no
    // trailing new line.
    QString toPrettyJson() const;
    const nlohmann::ordered_json& json() const { return *map_; }

    // Reads and checks every row of the archive for a restore into `root` (an absolute folder),
    // against what the database holds now. Throws ValidationFailure naming the first row that cannot
    // be restored, or FormatError for a document without its project. Writes nothing. Database
    // worker only.
    ArchiveRows checkedRows(Connection& c, const AppDatabaseTables& tables, const QString& root) const;
    // checkedRows, then in one transaction the project row (root folder = `root`), every asset,
    // transcript, reel and segment, in that order, each inserted or updated in place. Rows of the
    // project that the archive does not hold stay. Database worker only.
    void writeToDatabase(Connection& c, const AppDatabaseTables& tables, const QString& root) const;
    // Writes rows already checked, in one transaction (a savepoint inside an open one).
    static void writeRows(Connection& c, const AppDatabaseTables& tables, const ArchiveRows& rows);

private:
    explicit ProjectArchive(std::shared_ptr<const nlohmann::ordered_json> map) : map_(std::move(map)) {}
    const nlohmann::ordered_json& projectObject() const;
    QString projectText(const char* key) const;

    std::shared_ptr<const nlohmann::ordered_json> map_;
};

// A local time as the restore's messages show it: "yyyy-MM-dd HH:mm:ss.zzz", followed by three more
// digits when `microseconds` (below the millisecond, 0..999) is not zero.
QString formatRestoreTime(const QDateTime& time, int microseconds = 0);

// The failure of a restore over a newer local copy, in the interface language (Indonesian:
// "Project lokal lebih baru (<local>) daripada backup (<backup>)."), both times in local time as
// formatRestoreTime writes them; in a right-to-left language each time is kept left to right, so
// that its date stays before its time.
RestoreConflict restoreConflict(const QDateTime& localUpdatedAt, const QDateTime& backupUpdatedAt,
                                int backupMicroseconds = 0);

// The text made safe inside a single-quoted literal of a Drive search query: every backslash
// doubled first, then every apostrophe preceded by a backslash.
QString escapeDriveQuery(const QString& text);

}  // namespace cutloom
