#pragma once
// The export history: one `exports` row per rendered reel export, born "rendered" with its local
// path, later "uploaded" with the Drive id and link of the video, its local path cleared when the
// local copies are removed. Rows go with their reel (the table's foreign key cascades).
//
// Every operation is one statement on the database worker; database errors reach the caller as
// failed futures.

#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/rows.h"
#include "app/data/watched_query.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

// One export with the reel it was made from.
struct ExportWithReel {
    ExportRow exportRow;
    ReelRow reel;
    bool operator==(const ExportWithReel&) const = default;
};

class ExportsRepository {
public:
    using Clock = std::function<QDateTime()>;
    // The clock gives the current local time; the default is the system clock.
    explicit ExportsRepository(AppDatabase* database, Clock clock = {});

    // A new row (new UUID, status "rendered", created now, no Drive id or link); gives it as stored.
    QFuture<ExportRow> insertRendered(const QString& localPath, const QString& presetName, const QString& reelId) const;

    struct Update {
        std::optional<QString> status;
        std::optional<QString> driveFileId;
        std::optional<QString> driveLink;
        bool clearLocalPath = false;  // sets local_path to NULL
    };
    // Writes only the given columns of the row with that id; the number of rows changed (0 when
    // nothing was given or no row has the id).
    QFuture<qint64> updateExport(const QString& id, const Update& update) const;

    // The reel's newest row (greatest created_at; of rows of the same second the one inserted last),
    // or none.
    QFuture<std::optional<ExportRow>> latestForReel(const QString& reelId) const;

    // The newest exports with their reels, newest first (of rows of the same second the one
    // inserted last first), at most `limit` of them; an export whose reel is gone is not listed.
    // Re-read whenever `exports` or `reels` changes.
    std::shared_ptr<WatchedQuery<QList<ExportWithReel>>> watchRecentWithReels(qint64 limit = 200) const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
    Clock clock_;
};

// The export history the exports screen shows: watchRecentWithReels with its 200 rows.
extern const Provider<WatchedQuery<QList<ExportWithReel>>> recentExportsProvider;

}  // namespace cutloom
