#pragma once
// The watched lists that screens show: a project's sources, which of them have a transcript, one
// source's transcript, and the audio library search. One member per argument value, made on first
// use. The first three members live as long as this object; an audio library search member lives
// only while someone holds it (every new search text makes a new member). UI thread only.

#include "app/model/transcript.h"
#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/data/rows.h"
#include "app/data/watched_query.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace cutloom {

// The access object of `audio_library`. Writes run on the database worker; every committed write
// reaches the watched searches (they re-run on the table's change notice).
class AudioLibraryRepository {
public:
    using Clock = std::function<QDateTime()>;
    // The clock gives the current local time; the default is the system clock.
    explicit AudioLibraryRepository(AppDatabase* database, Clock clock = {});
    AppDatabase* database() const { return database_; }

    // Inserts a new entry (new UUID, empty tags, created_at now) and gives the stored row. `kind` is
    // "music", "sfx" or "voiceOver"; `path` the sound file in the audio library folder.
    QFuture<AudioLibraryRow> addEntry(qint64 durationMs, const QString& kind, const QString& path, const QString& title,
                                      const QString& license = QString(),
                                      const std::optional<QString>& cacheKey = std::nullopt,
                                      bool aiGenerated = false) const;
    // The entry stored under `key` (the newest when, against the rule, several are), or none.
    QFuture<std::optional<AudioLibraryRow>> findByCacheKey(const QString& key) const;
    // Writes `tags` into the entry's tags column only; the number of rows changed (0 or 1).
    QFuture<qint64> updateTags(const QString& id, const QString& tags) const;
    // Deletes the entry's row; its sound file stays on disk. The number of rows deleted (0 or 1).
    QFuture<qint64> deleteEntry(const QString& id) const;
    // Newest first; `kind` ("music", "sfx", "voiceOver") narrows to one kind; a search text that is
    // not blank after trimming keeps entries whose title or tags are LIKE "%text%" (the text as
    // typed: % and _ act as LIKE wildcards; ASCII letters match in any case).
    std::shared_ptr<WatchedQuery<QList<AudioLibraryRow>>> watchSearch(const std::optional<QString>& kind,
                                                                       const QString& search) const;

private:
    AppDatabase* database_;
    Clock clock_;
};

class QueryFamilies {
public:
    explicit QueryFamilies(AppDatabase* database) : database_(database), audioLibrary_(database) {}

    using Assets = WatchedQuery<QList<MediaAsset>>;
    using AssetIds = WatchedQuery<QSet<QString>>;
    using TranscriptQuery = WatchedQuery<std::optional<Transcript>>;
    using AudioSearch = WatchedQuery<QList<AudioLibraryRow>>;
    using AssetQuery = WatchedQuery<std::optional<MediaAsset>>;
    using ReelSummaries = WatchedQuery<QList<ReelSummary>>;
    using Generations = WatchedQuery<QList<GenerationRow>>;
    using ProjectQuery = WatchedQuery<std::optional<Project>>;
    using Projects = WatchedQuery<QList<Project>>;

    // media_assets of the project, oldest first.
    std::shared_ptr<Assets> projectAssets(const QString& projectId);
    // Ids of the project's assets that have a transcript.
    std::shared_ptr<AssetIds> transcribedAssetIds(const QString& projectId);
    // The asset's transcript, or none; a stored transcript that cannot be read is the query's error.
    std::shared_ptr<TranscriptQuery> transcriptByAsset(const QString& assetId);
    std::shared_ptr<AudioSearch> audioLibrarySearch(const std::optional<QString>& kind, const QString& search);
    // One media_assets row (none when it does not exist), re-read after every change of the table;
    // the member lives only while someone holds it.
    std::shared_ptr<AssetQuery> mediaAsset(const QString& assetId);
    // One projects row (none when it does not exist), re-read after every change of the table; the
    // member lives only while someone holds it.
    std::shared_ptr<ProjectQuery> project(const QString& projectId);
    // Every projects row, newest update first (rows of the same second: the later inserted first),
    // re-read after every change of the table; one member for the life of this object.
    std::shared_ptr<Projects> allProjects();
    // The project's reels, newest update first (ReelRepository::watchReelSummaries); lives as long
    // as this object.
    std::shared_ptr<ReelSummaries> reelSummaries(const QString& projectId);
    // The project's generations rows, newest created first; lives as long as this object.
    std::shared_ptr<Generations> projectGenerations(const QString& projectId);

private:
    AppDatabase* database_;
    AudioLibraryRepository audioLibrary_;
    QHash<QString, std::shared_ptr<Assets>> projectAssets_;
    QHash<QString, std::shared_ptr<AssetIds>> transcribedAssetIds_;
    QHash<QString, std::shared_ptr<TranscriptQuery>> transcriptByAsset_;
    std::map<std::pair<std::optional<QString>, QString>, std::weak_ptr<AudioSearch>> audioSearches_;
    std::map<QString, std::weak_ptr<AssetQuery>> mediaAssets_;
    std::map<QString, std::weak_ptr<ProjectQuery>> projects_;
    std::shared_ptr<Projects> allProjects_;
    QHash<QString, std::shared_ptr<ReelSummaries>> reelSummaries_;
    QHash<QString, std::shared_ptr<Generations>> projectGenerations_;
};

}  // namespace cutloom
