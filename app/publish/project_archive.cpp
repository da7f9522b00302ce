/*
 * Turns a project's database rows into a JSON backup and back. build() collects the project, its
 * assets, transcripts, reels and segments, and makes asset paths below the project folder
 * relative. parse() accepts a text by its format mark and leaves the remaining checks to the
 * accessors, which make them when a part is asked for. checkedRows() validates the backup against
 * the database and a target folder without writing, and writeRows() then upserts the result in one
 * transaction, so a refused backup changes nothing. The last functions word a restore conflict and
 * escape text for a Drive query.
 */
#include "app/publish/project_archive.h"

#include "app/core/bidi_text.h"
#include "app/core/checked_number.h"
#include "app/data/app_database.h"
#include "app/l10n/localizations.h"
#include "app/model/format_error.h"
#include "app/model/json_io.h"
#include "app/model/reel_document.h"
#include "app/model/transcript.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <cmath>
#include <nlohmann/json.hpp>

namespace cutloom {

using nlohmann::ordered_json;

namespace {

// ---- Small readers -----------------------------------------------------------------------------

QString text(const std::string& s) { return QString::fromStdString(s); }
std::string utf8(const QString& s) { return s.toStdString(); }

// A parsed archive time: the instant to the millisecond and the digits below it.
struct ArchiveTime {
    QDateTime at;
    // The fourth to sixth digits of the fraction, 0 to 999, kept apart because QDateTime stops at
    // milliseconds.
    int microseconds = 0;
};

// ISO 8601 date-times as archives carry them: date, "T" (or a blank), hours:minutes[:seconds], an
// optional fraction of any length and an optional zone ("Z", "+07:00", "+0700", "+07"). Without a
// zone the time is local.
std::optional<ArchiveTime> parseArchiveTime(const QString& value) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padded with zeros and cut to six digits, so longer fractions are truncated, not rounded:
    // ".5" becomes "500000" (500 ms, 0 µs) and ".1234567" becomes "123456" (123 ms, 456 µs). No
    // fraction gives zeros.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int ms = fraction.left(3).toInt();
    // Missing seconds leave an empty capture, which reads as 0. The pattern checks only the number
    // of digits; month 13 or second 60 is caught by the validity test that follows.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    QDateTime at;
    if (zone.isEmpty()) {
        at = QDateTime(date, time, Qt::LocalTime);
    } else if (zone == QLatin1String("Z")) {
        at = QDateTime(date, time, Qt::UTC);
    } else {
        // The sign applies to hours and minutes together: "-05:30" becomes the digits "0530", so 5
        // hours and 30 minutes, an offset of -19800 seconds. "+07" has no minutes part and gives
        // 25200.
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        at = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!at.isValid()) return std::nullopt;
    return ArchiveTime{at, fraction.mid(3).toInt()};
}

// "yyyy-MM-ddTHH:mm:ss.zzz" in local time, as the archive writes its project times.
QString archiveTimeText(const QDateTime& time) {
    // The text carries no zone, which parseArchiveTime reads as local time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// QUuid also parses other spellings, such as one in braces. The length test and the comparison
// with the canonical text admit just the plain form with hyphens, in either letter case. The nil
// UUID is refused.
bool isUuidText(const QString& id) {
    if (id.size() != 36) return false;
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == id.toLower();
}

// Refuses a real that JSON cannot write (an infinite value stored in a number column).
void requireFinite(const ordered_json& value, const QString& where) {
    // The JSON library writes an infinite or NaN number as null without an error, so the value
    // would be lost silently. Objects and arrays are searched to any depth, and `where` stays the
    // same for nested values.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        throw FormatError(QStringLiteral("%1 holds a number that JSON cannot write.").arg(where));
    }
    if (value.is_structured()) {
        for (const auto& item : value) requireFinite(item, where);
    }
}

// ---- Paths ---------------------------------------------------------------------------------------

// Absolute in any of the forms an archive made here or on Windows may hold: "/…", "\…", a drive
// letter ("C:\…", "C:/…", even "C:…") and UNC ("\\server\…").
bool isAbsoluteAnyForm(const QString& path) {
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) return true;
    // Only an ASCII letter directly before the colon counts as a drive, so "ab:c" is still
    // relative.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128;
}

// Whether `path` (absolute, cleaned) is `root` or lies below it, compared by whole path parts.
bool isInside(const QString& path, const QString& root) {
    const QString r = QDir::cleanPath(root);
    // The slash added to the root keeps a sibling out: "/v/pq/a.mp4" is not inside "/v/p". The
    // root "/" already ends in one and must not get a second.
    return path == r || path.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}

// A relative path of the archive (either separator) cleaned, or none when it is empty or leaves the
// folder it is relative to.
std::optional<QString> cleanRelative(const QString& path) {
    // Separators are unified before cleaning, so that "..\x" is recognised as leaving the folder.
    // "media\a.mp4" becomes "media/a.mp4", while "a/../../b" cleans to "../b" and is refused. The
    // caller must have ruled out absolute paths with isAbsoluteAnyForm first, because "/x" would
    // pass here.
    QString cleaned = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..") ||
        cleaned.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    return cleaned;
}

// ---- Messages naming a row -------------------------------------------------------------------------

// "asset 2 \"Interview\" (id)": the row's kind, its place in its list (from 1), and its title and id
// when it has readable ones.
QString rowName(const char* kind, std::size_t index, const ordered_json& row) {
    QString name = QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(qint64(index) + 1);
    // The name is needed for messages about rows that may turn out unreadable, so the fields are
    // taken from the raw JSON and a title or id of the wrong type is simply left out.
    if (row.is_object()) {
        if (auto t = row.find("title"); t != row.end() && t->is_string()) {
            name += QStringLiteral(" \"%1\"").arg(text(t->get<std::string>()));
        }
        if (auto id = row.find("id"); id != row.end() && id->is_string()) {
            name += QStringLiteral(" (%1)").arg(text(id->get<std::string>()));
        }
    }
    return name;
}

// Being noreturn, it lets callers go on without a return value of their own. The promise that
// nothing was changed holds because its callers run during checkedRows(), before any write. Both
// texts go in with one arg() call, so a "%2" inside a title is not taken for a placeholder.
[[noreturn]] void refuse(const QString& row, const QString& why) {
    throw ValidationFailure(QStringLiteral("The backup cannot be restored: %1 %2. Nothing was changed.").arg(row, why));
}

// Reads a row of the archive with its own reader; a value it rejects refuses the backup.
template <class Row>
Row readRow(const ordered_json& json, const QString& name) {
    try {
        return Row::fromJson(json);
    } catch (const RowReadException& e) {
        // Only the row reader's own exception is turned into a refusal; any other passes through
        // unchanged.
        refuse(name, QStringLiteral("cannot be read (%1)").arg(e.message()));
    }
}

// The numbers of an asset read as a probe's do: a duration beyond the longest media a probe accepts
// and a size beyond 2^53, or either negative, count as unknown (0); a width, height or frame rate
// that is not a positive number counts as none.
void checkMediaNumbers(MediaAsset& asset) {
    // Numbers out of range are replaced here, whereas a bad id or path refuses the whole backup.
    const auto count = [](qint64 value) { return value >= 0 && checkedInteger(value, kLargestExactInteger) ? value : 0; };
    asset.durationMs = asset.durationMs >= 0 && asset.durationMs <= kLongestMediaMs ? asset.durationMs : 0;
    asset.sizeBytes = count(asset.sizeBytes);
    // Width and height are cleared independently, so one unusable side leaves the other as it was.
    for (std::optional<qint64>* side : {&asset.width, &asset.height}) {
        if (*side && (**side <= 0 || !checkedInteger(**side, kLargestExactInteger))) side->reset();
    }
    if (asset.fps && !(std::isfinite(*asset.fps) && *asset.fps > 0)) asset.fps.reset();
}

void requireUuid(const QString& id, const QString& name, const char* field) {
    if (!isUuidText(id)) refuse(name, QStringLiteral("has \"%1\" as %2, which is no UUID").arg(id, QLatin1String(field)));
}

// Selections by a list of ids, a few hundred parameters per statement.
template <class Table>
QList<typename Table::Row> rowsWhereIn(Connection& c, const Table& table, const Column& column, const QStringList& ids) {
    QList<typename Table::Row> rows;
    constexpr qsizetype kChunk = 400;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        // The column name comes from the table description and goes into the SQL as text, while
        // the ids are bound as parameters. With 900 ids there are three statements, of 400, 400
        // and 100 parameters. An empty id list runs none, so no "IN ()" is ever built.
        SqlExpr in{column.qualified() + QStringLiteral(" IN ("), {}};
        const QStringList chunk = ids.mid(from, kChunk);
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            in.sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            in.params.append(SqlValue(chunk[i]));
        }
        in.sql += QLatin1Char(')');
        rows.append(c.selectRows(table, in));
    }
    return rows;
}

}  // namespace

// ---- Reading -------------------------------------------------------------------------------------

ProjectArchive::ProjectArchive() : map_(std::make_shared<const ordered_json>(ordered_json::object())) {}

// A missing, non-text or different format mark gives the same localized message. Neither the
// project object nor the lists are looked at, so a parsed archive can still be refused later by an
// accessor or by checkedRows().
ProjectArchive ProjectArchive::parse(const QString& value) {
    auto map = std::make_shared<ordered_json>(json::parse(value));
    json::expectObject(*map, "project archive");
    const auto format = map->find("format");
    if (format == map->end() || !format->is_string() || format->get<std::string>() != kFormat) {
        throw FormatError(defaultLocalizations()->notClipvaneBackupFile());
    }
    return ProjectArchive(std::move(map));
}

// The reference points into the shared JSON, so it must not be kept beyond the archive that owns
// it.
const ordered_json& ProjectArchive::projectObject() const {
    const auto project = map_->find("project");
    if (project == map_->end() || !project->is_object()) {
        throw FormatError(QStringLiteral("The backup holds no \"project\" object."));
    }
    return *project;
}

QString ProjectArchive::projectText(const char* key) const {
    const ordered_json& project = projectObject();
    const auto value = project.find(key);
    if (value == project.end() || !value->is_string()) {
        throw FormatError(QStringLiteral("The backup's project has no text \"%1\".").arg(QLatin1String(key)));
    }
    return text(value->get<std::string>());
}

QString ProjectArchive::projectId() const { return projectText("id"); }
QString ProjectArchive::projectName() const { return projectText("name"); }

QDateTime ProjectArchive::updatedAt() const {
    const QString value = projectText("updated_at");
    const auto parsed = parseArchiveTime(value);
    if (!parsed) throw FormatError(QStringLiteral("The backup's \"updated_at\" is no date and time: %1").arg(value));
    return parsed->at;
}

// A time that cannot be parsed gives 0 here, where updatedAt() throws. A missing or non-text
// "updated_at" still throws, since projectText() is asked first.
int ProjectArchive::updatedAtMicroseconds() const {
    const auto parsed = parseArchiveTime(projectText("updated_at"));
    return parsed ? parsed->microseconds : 0;
}

// An absent or null list counts as empty, and only a value of another type is an error. The
// elements are copies, and each is known to be an object, which the callers rely on.
std::vector<ordered_json> ProjectArchive::listOf(const QString& key) const {
    const auto member = map_->find(utf8(key));
    if (member == map_->end() || member->is_null()) return {};
    if (!member->is_array()) throw FormatError(QStringLiteral("The backup's \"%1\" is no list.").arg(key));
    std::vector<ordered_json> out;
    out.reserve(member->size());
    for (const ordered_json& element : *member) {
        if (!element.is_object()) {
            throw FormatError(QStringLiteral("The backup's \"%1\" holds an element that is no object.").arg(key));
        }
        out.push_back(element);
    }
    return out;
}

QString ProjectArchive::toPrettyJson() const { return text(map_->dump(2)); }

// ---- Building ------------------------------------------------------------------------------------

ProjectArchive ProjectArchive::build(Connection& c, const AppDatabaseTables& t, const QString& projectId) {
    const QList<Project> projects = c.selectRows(t.projects, t.projects.id().equals(projectId));
    // The project is checked before its rows are collected, so an unknown id fails instead of
    // producing an empty backup.
    if (projects.isEmpty()) throw AppFailure(QStringLiteral("The project %1 does not exist.").arg(projectId));
    const Project& project = projects.first();

    const QList<MediaAsset> assets = c.selectRows(t.mediaAssets, t.mediaAssets.projectId().equals(projectId));
    QStringList assetIds;
    for (const MediaAsset& asset : assets) assetIds.append(asset.id);
    // Transcripts carry no project id of their own, so they are found through the project's
    // assets, as the segments below are found through its reels.
    const QList<TranscriptRow> transcripts =
        assetIds.isEmpty() ? QList<TranscriptRow>() : rowsWhereIn(c, t.transcripts, t.transcripts.assetId(), assetIds);

    const QList<ReelRow> reels = c.selectRows(t.reels, t.reels.projectId().equals(projectId));
    QStringList reelIds;
    for (const ReelRow& reel : reels) reelIds.append(reel.id);
    const QList<ReelSegmentRow> segments =
        reelIds.isEmpty() ? QList<ReelSegmentRow>() : rowsWhereIn(c, t.reelSegments, t.reelSegments.reelId(), reelIds);

    // An ordered object keeps the members in the order they are added here, so the format mark
    // comes first in the text.
    auto map = std::make_shared<ordered_json>(ordered_json::object());
    ordered_json& m = *map;
    m["format"] = kFormat;
    m["v"] = 1;
    m["project"] = ordered_json::object();
    m["project"]["id"] = utf8(project.id);
    m["project"]["name"] = utf8(project.name);
    m["project"]["storage_target"] = utf8(project.storageTarget);
    m["project"]["created_at"] = utf8(archiveTimeText(project.createdAt));
    m["project"]["updated_at"] = utf8(archiveTimeText(project.updatedAt));

    const QString root = QDir::cleanPath(project.rootPath);
    // With a relative root nothing can be said to lie inside it, so all asset paths are then
    // written as they are stored.
    const bool rootUsable = QDir::isAbsolutePath(project.rootPath);
    m["assets"] = ordered_json::array();
    for (const MediaAsset& asset : assets) {
        ordered_json row = asset.toJson();
        const QString path = QDir::cleanPath(asset.localPath);
        // With the root "/v/p", "/v/p/media/a.mp4" is written as "media/a.mp4" and "/v/q/a.mp4"
        // stays absolute. The root itself is left out because its relative form would be ".",
        // which cleanRelative() refuses on restore.
        if (rootUsable && QDir::isAbsolutePath(asset.localPath) && path != root && isInside(path, root)) {
            row["localPath"] = utf8(QDir(root).relativeFilePath(path));
        }
        // Paths of derived files are not carried over; checkedRows() clears the same four fields
        // again, whatever a backup says.
        for (const char* derived : {"thumbnailPath", "waveformPath", "stripPath", "proxyPath"}) row[derived] = nullptr;
        m["assets"].push_back(std::move(row));
    }
    m["transcripts"] = ordered_json::array();
    for (const TranscriptRow& row : transcripts) m["transcripts"].push_back(row.toJson());
    m["reels"] = ordered_json::array();
    for (const ReelRow& row : reels) m["reels"].push_back(row.toJson());
    m["segments"] = ordered_json::array();
    for (const ReelSegmentRow& row : segments) m["segments"].push_back(row.toJson());
    // Run over the finished object, so one call covers the rows of all the lists.
    requireFinite(m, QStringLiteral("The project %1").arg(project.name));
    return ProjectArchive(std::move(map));
}

QFuture<ProjectArchive> ProjectArchive::build(AppDatabase* database, const QString& projectId) {
    // The job keeps the bare database pointer, so the database must live until the future has
    // finished.
    return database->run([database, projectId](Connection& c) { return build(c, *database, projectId); });
}

// ---- Checking and writing --------------------------------------------------------------------------

ArchiveRows ProjectArchive::checkedRows(Connection& c, const AppDatabaseTables& t, const QString& root) const {
    // Only reads the database. The order matters: transcripts are checked against the asset ids
    // gathered before them, and segments against both the reel and the asset ids.
    ArchiveRows out;
    const QString projectId = this->projectId();
    const QString projectRow = QStringLiteral("the project \"%1\"").arg(projectName());
    requireUuid(projectId, projectRow, "id");
    const ordered_json& project = projectObject();
    auto projectTime = [&](const char* key) {
        const QString value = projectText(key);
        const auto parsed = parseArchiveTime(value);
        if (!parsed) refuse(projectRow, QStringLiteral("has \"%1\" as %2, which is no date and time").arg(value, QLatin1String(key)));
        return parsed->at;
    };
    // A missing or null storage target means "local"; one of another type is refused rather than
    // replaced.
    QString storage = QStringLiteral("local");
    if (auto s = project.find("storage_target"); s != project.end() && !s->is_null()) {
        if (!s->is_string()) refuse(projectRow, QStringLiteral("has a storage target that is no text"));
        storage = text(s->get<std::string>());
    }
    // The root folder is the caller's, not the backup's, and the relative paths further down are
    // resolved against it.
    out.project = Project{.id = projectId,
                          .name = projectName(),
                          .rootPath = root,
                          .storageTarget = storage,
                          .createdAt = projectTime("created_at"),
                          .updatedAt = projectTime("updated_at")};

    // What the project holds here already: rows the archive may refer to without carrying them.
    QSet<QString> assetIds;
    QSet<QString> reelIds;
    for (const MediaAsset& a : c.selectRows(t.mediaAssets, t.mediaAssets.projectId().equals(projectId))) assetIds.insert(a.id);
    for (const ReelRow& r : c.selectRows(t.reels, t.reels.projectId().equals(projectId))) reelIds.insert(r.id);
    // An id that exists here under another project would move that project's row into this one.
    auto requireNotForeign = [&](const QString& name, const QString& owner) {
        if (owner != projectId) refuse(name, QStringLiteral("already exists here in another project"));
    };

    const std::vector<ordered_json> assets = listOf(QStringLiteral("assets"));
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const QString name = rowName("asset", i, assets[i]);
        MediaAsset asset = readRow<MediaAsset>(assets[i], name);
        requireUuid(asset.id, name, "id");
        checkMediaNumbers(asset);
        if (asset.projectId != projectId) refuse(name, QStringLiteral("belongs to another project (%1)").arg(asset.projectId));
        // The lookup is by id alone, across all projects, because the upsert would overwrite
        // whichever row has that id.
        for (const MediaAsset& local : c.selectRows(t.mediaAssets, t.mediaAssets.id().equals(asset.id))) {
            requireNotForeign(name, local.projectId);
        }
        const QString path = asset.localPath;
        if (isAbsoluteAnyForm(path)) {
            const QString cleaned = QDir::cleanPath(path);
            // Cleaning comes before the comparison, so "/v/p/../q/a.mp4" counts as "/v/q/a.mp4"
            // and lies outside "/v/p". Windows forms are not compared with the root at all. An
            // outside path is kept as it stands for a linked asset, whose file may live elsewhere,
            // and refused for a copy.
            if (path.startsWith(QLatin1Char('/')) && isInside(cleaned, root)) {
                asset.localPath = cleaned;
            } else if (!asset.linked) {
                refuse(name, QStringLiteral("is a copy in the project but its file lies outside the project folder: %1").arg(path));
            }
        } else {
            const auto relative = cleanRelative(path);
            if (!relative) refuse(name, QStringLiteral("has a file path that leaves the project folder: \"%1\"").arg(path));
            // For the root "/v/p", "media\a.mp4" becomes "/v/p/media/a.mp4". The stored path is
            // absolute again, whichever separator the backup used.
            asset.localPath = QDir(root).filePath(*relative);
        }
        asset.thumbnailPath.reset();
        asset.waveformPath.reset();
        asset.stripPath.reset();
        asset.proxyPath.reset();
        if (asset.subtitlePath) {
            const QString subtitle = *asset.subtitlePath;
            // Cleared first and set again only when the path lies inside the root. An unusable
            // subtitle path is dropped and does not refuse the backup, unlike the asset's own file
            // path.
            asset.subtitlePath.reset();
            if (!isAbsoluteAnyForm(subtitle)) {
                if (const auto relative = cleanRelative(subtitle)) asset.subtitlePath = QDir(root).filePath(*relative);
            } else if (subtitle.startsWith(QLatin1Char('/')) && isInside(QDir::cleanPath(subtitle), root)) {
                asset.subtitlePath = QDir::cleanPath(subtitle);
            }
        }
        // Added only after all the checks on the asset, so the lists that follow can refer to it
        // just as to one already in the database.
        assetIds.insert(asset.id);
        out.assets.append(std::move(asset));
    }

    const std::vector<ordered_json> transcripts = listOf(QStringLiteral("transcripts"));
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        QString name = rowName("transcript", i, transcripts[i]);
        const TranscriptRow row = readRow<TranscriptRow>(transcripts[i], name);
        // The asset id joins the name only after the row has been read; a failure while reading is
        // reported without it.
        name += QStringLiteral(" of asset %1").arg(row.assetId);
        if (!assetIds.contains(row.assetId)) refuse(name, QStringLiteral("belongs to no asset of the project"));
        // Decoded only to prove that it can be read. The result is discarded and the row's
        // original data is what gets written.
        try {
            (void)Transcript::fromJson(row.data);
        } catch (const std::exception& e) {
            refuse(name, QStringLiteral("holds a transcript that cannot be read (%1)").arg(describeError(e)));
        }
        out.transcripts.append(row);
    }

    const std::vector<ordered_json> reels = listOf(QStringLiteral("reels"));
    for (std::size_t i = 0; i < reels.size(); ++i) {
        const QString name = rowName("reel", i, reels[i]);
        const ReelRow row = readRow<ReelRow>(reels[i], name);
        requireUuid(row.id, name, "id");
        if (row.projectId != projectId) refuse(name, QStringLiteral("belongs to another project (%1)").arg(row.projectId));
        for (const ReelRow& local : c.selectRows(t.reels, t.reels.id().equals(row.id))) {
            requireNotForeign(name, local.projectId);
        }
        // The same trial reading as for transcripts: the composition is stored as it came, not
        // encoded anew.
        try {
            (void)ReelDocument::decode(row.composition);
        } catch (const std::exception& e) {
            refuse(name, QStringLiteral("holds an edit that cannot be read (%1)").arg(describeError(e)));
        }
        reelIds.insert(row.id);
        out.reels.append(row);
    }

    const std::vector<ordered_json> segments = listOf(QStringLiteral("segments"));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const QString name = rowName("segment", i, segments[i]);
        const ReelSegmentRow row = readRow<ReelSegmentRow>(segments[i], name);
        requireUuid(row.id, name, "id");
        // Both parents must come from this backup or already belong to the project here.
        if (!reelIds.contains(row.reelId)) refuse(name, QStringLiteral("belongs to no reel of the project (%1)").arg(row.reelId));
        if (!assetIds.contains(row.assetId)) refuse(name, QStringLiteral("uses no asset of the project (%1)").arg(row.assetId));
        // No reel the program makes holds such a time; the main track and the render would have
        // to work with it, so a crafted backup is refused here rather than read clamped.
        if (boundedReelTime(row.startMs) != row.startMs || boundedReelTime(row.endMs) != row.endMs) {
            refuse(name, QStringLiteral("has a time beyond %1 hours (from %2 ms to %3 ms)")
                             .arg(kLongestReelTimeMs / 3'600'000)
                             .arg(row.startMs)
                             .arg(row.endMs));
        }
        // A segment names a reel but no project, so its owner is found in two steps, from the
        // local segment to its reel and from there to the project. A segment here that belongs to
        // another reel of the same project is accepted.
        for (const ReelSegmentRow& local : c.selectRows(t.reelSegments, t.reelSegments.id().equals(row.id))) {
            for (const ReelRow& owner : c.selectRows(t.reels, t.reels.id().equals(local.reelId))) {
                requireNotForeign(name, owner.projectId);
            }
        }
        out.segments.append(row);
    }
    return out;
}

void ProjectArchive::writeRows(Connection& c, const AppDatabaseTables& t, const ArchiveRows& rows) {
    using Mode = Connection::InsertMode;
    // Checks nothing itself and expects rows from checkedRows(). The one transaction makes the
    // restore all or nothing, and parents go in before the rows that refer to them. Nothing is
    // deleted: rows of the project that the backup lacks stay.
    c.transaction([&] {
        c.insert(t.projects, rows.project, Mode::Upsert);
        for (const MediaAsset& row : rows.assets) c.insert(t.mediaAssets, row, Mode::Upsert);
        for (const TranscriptRow& row : rows.transcripts) c.insert(t.transcripts, row, Mode::Upsert);
        for (const ReelRow& row : rows.reels) c.insert(t.reels, row, Mode::Upsert);
        for (const ReelSegmentRow& row : rows.segments) c.insert(t.reelSegments, row, Mode::Upsert);
    });
}

void ProjectArchive::writeToDatabase(Connection& c, const AppDatabaseTables& t, const QString& root) const {
    // checkedRows() has to finish before writeRows() is entered, so the transaction opens only for
    // a backup that passed as a whole.
    writeRows(c, t, checkedRows(c, t, root));
}

// ---- Messages and queries ----------------------------------------------------------------------------

QString formatRestoreTime(const QDateTime& time, int microseconds) {
    QString shown = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padded to three digits so that they continue the milliseconds: ".123" with 45 µs shows as
    // ".123045", not ".12345". Zero, or a value outside 1 to 999, adds nothing.
    if (microseconds > 0 && microseconds < 1000) shown += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    return shown;
}

// Builds the exception and returns it; throwing is left to the caller.
RestoreConflict restoreConflict(const QDateTime& localUpdatedAt, const QDateTime& backupUpdatedAt, int backupMicroseconds) {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QString local = formatRestoreTime(localUpdatedAt);
    QString backup = formatRestoreTime(backupUpdatedAt, backupMicroseconds);
    // Arabic text runs right to left, and the isolates keep the digits and separators of each time
    // in their left-to-right order.
    if (l10n->localeName() == QLatin1String("ar")) {
        local = leftToRightIsolate(local);
        backup = leftToRightIsolate(backup);
    }
    return RestoreConflict(l10n->localProjectNewerThanBackup(local, backup));
}

QString escapeDriveQuery(const QString& value) {
    QString escaped = value;
    // Backslashes must be doubled before quotes are escaped, or the backslash added for a quote
    // would itself be doubled. "it's" becomes "it\'s" and "a\b" becomes "a\\b". The quotes around
    // the value are not added here.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped;
}

}  // namespace cutloom
