/*
 * Serves live query results to screens and performs the writes on the audio library table. A
 * request first looks for a member already made for the same arguments, so callers asking for the
 * same thing share one query. When there is none, a watched query is built from the table names it
 * depends on and a function that reads the rows through a connection. Some members are held
 * strongly and stay until this object goes, others are held weakly and end with their last holder.
 * The member maps have no lock, so all calls must come from one thread.
 */
#include "app/data/query_families.h"

#include "app/data/project_repository.h"

#include "app/core/new_uuid.h"

namespace cutloom {

AudioLibraryRepository::AudioLibraryRepository(AppDatabase* database, Clock clock)
    : database_(database), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QFuture<AudioLibraryRow> AudioLibraryRepository::addEntry(qint64 durationMs, const QString& kind, const QString& path,
                                                          const QString& title, const QString& license,
                                                          const std::optional<QString>& cacheKey,
                                                          bool aiGenerated) const {
    // The worker function captures the database pointer and not this object, so a short-lived
    // repository may go before the work runs; the database must outlive it.
    AppDatabase* db = database_;
    // The column keeps whole seconds: the row given back is the row a later read finds.
    const QDateTime now = clock_();
    // Taking off the milliseconds past the last full second turns 12:00:05.730 into 12:00:05.000.
    const AudioLibraryRow row{.id = newUuid(),
                              .title = title,
                              .path = path,
                              .kind = kind,
                              .tags = QString(),
                              .license = license,
                              .durationMs = durationMs,
                              .cacheKey = cacheKey,
                              .aiGenerated = aiGenerated,
                              .createdAt = now.addMSecs(-(now.toMSecsSinceEpoch() % 1000))};
    // The row is given back as built, without a second read, which is why its values must already
    // match what the columns keep.
    return db->run([db, row](Connection& c) {
        c.insert(db->audioLibrary, row);
        return row;
    });
}

QFuture<qint64> AudioLibraryRepository::updateTags(const QString& id, const QString& tags) const {
    AppDatabase* db = database_;
    // Only the column set here is written; title, path, kind and the rest keep their stored
    // values.
    AudioLibraryCompanion change;
    change.tags = tags;
    return db->run([db, id, change](Connection& c) {
        return c.update(db->audioLibrary, change, db->audioLibrary.id().equals(id));
    });
}

QFuture<qint64> AudioLibraryRepository::deleteEntry(const QString& id) const {
    AppDatabase* db = database_;
    return db->run([db, id](Connection& c) { return c.remove(db->audioLibrary, db->audioLibrary.id().equals(id)); });
}

QFuture<std::optional<AudioLibraryRow>> AudioLibraryRepository::findByCacheKey(const QString& key) const {
    AppDatabase* db = database_;
    return db->run([db, key](Connection& c) -> std::optional<AudioLibraryRow> {
        // Two entries added at 10:00:05.200 and 10:00:05.900 both store 10:00:05, so the time
        // alone cannot tell them apart; the higher rowid then puts the later insert first, and the
        // limit of 1 keeps just that row.
        const auto rows = c.selectRows(db->audioLibrary, db->audioLibrary.cacheKey().equals(key),
                                       {OrderTerm::desc(db->audioLibrary.createdAt()),
                                        OrderTerm{SqlExpr::literal(QStringLiteral("rowid")), true}},
                                       1);
        return rows.isEmpty() ? std::nullopt : std::optional<AudioLibraryRow>(rows.first());
    });
}

std::shared_ptr<WatchedQuery<QList<AudioLibraryRow>>> AudioLibraryRepository::watchSearch(
    const std::optional<QString>& kind, const QString& search) const {
    AppDatabase* db = database_;
    // With neither a kind nor a search text this stays empty and the whole table is listed.
    std::optional<SqlExpr> where;
    // Tests presence, not content: a kind that is present but empty still filters, for entries
    // whose kind is the empty text.
    if (kind) {
        where = db->audioLibrary.kind().equals(*kind);
    }
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty()) {
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        // The title-or-tags test is built as one expression before the kind is added. Kind "music"
        // with the text " rain " gives: kind equals "music", and title or tags like "%rain%".
        const SqlExpr match = db->audioLibrary.title().like(pattern) || db->audioLibrary.tags().like(pattern);
        where = where ? *where && match : match;
    }
    // The finished condition is captured by value because it is used again on each re-run, long
    // after the arguments are gone. Entries of the same second have no set order here, unlike in
    // findByCacheKey.
    return makeWatchedQuery<QList<AudioLibraryRow>>(db, {db->audioLibrary.tableName()}, [db, where](Connection& c) {
        return c.selectRows(db->audioLibrary, where, {OrderTerm::desc(db->audioLibrary.createdAt())});
    });
}

std::shared_ptr<QueryFamilies::Assets> QueryFamilies::projectAssets(const QString& projectId) {
    // Looking up an unknown key inserts a null pointer, which the block below fills. The reference
    // stays valid only while nothing else is inserted into this hash.
    auto& member = projectAssets_[projectId];
    if (!member) {
        AppDatabase* db = database_;
        member = makeWatchedQuery<QList<MediaAsset>>(db, {db->mediaAssets.tableName()}, [db, projectId](Connection& c) {
            return c.selectRows(db->mediaAssets, db->mediaAssets.projectId().equals(projectId),
                                {OrderTerm::asc(db->mediaAssets.createdAt())});
        });
    }
    return member;
}

std::shared_ptr<QueryFamilies::AssetIds> QueryFamilies::transcribedAssetIds(const QString& projectId) {
    auto& member = transcribedAssetIds_[projectId];
    if (!member) {
        AppDatabase* db = database_;
        // Both tables are watched because the result depends on both: a new transcript adds an id,
        // and a change to an asset's row can move it into or out of the project.
        member = makeWatchedQuery<QSet<QString>>(
            db, {db->transcripts.tableName(), db->mediaAssets.tableName()}, [db, projectId](Connection& c) {
                SelectQuery q;
                q.from = &db->transcripts;
                q.joins.append(Join{&db->mediaAssets, db->mediaAssets.id().equalsColumn(db->transcripts.assetId())});
                q.where = db->mediaAssets.projectId().equals(projectId);
                QSet<QString> ids;
                for (const SqlRow& row : c.select(q)) {
                    // The join returns columns of two tables, so the table name tells the mapping
                    // which ones belong to the transcript. The set folds several transcripts of
                    // one asset into one id, and the stored text is not parsed, so an unreadable
                    // transcript still counts.
                    ids.insert(db->transcripts.map(row, db->transcripts.tableName()).assetId);
                }
                return ids;
            });
    }
    return member;
}

std::shared_ptr<QueryFamilies::TranscriptQuery> QueryFamilies::transcriptByAsset(const QString& assetId) {
    auto& member = transcriptByAsset_[assetId];
    if (!member) {
        AppDatabase* db = database_;
        member = makeWatchedQuery<std::optional<Transcript>>(
            db, {db->transcripts.tableName()}, [db, assetId](Connection& c) -> std::optional<Transcript> {
                const auto rows = c.selectRows(db->transcripts, db->transcripts.assetId().equals(assetId));
                if (rows.isEmpty()) {
                    return std::nullopt;
                }
                // Parsing happens inside the query function, so it is repeated on each re-run and
                // a failure reaches the query rather than the caller of this method.
                return Transcript::fromJson(rows.first().data);
            });
    }
    return member;
}

std::shared_ptr<QueryFamilies::AudioSearch> QueryFamilies::audioLibrarySearch(const std::optional<QString>& kind,
                                                                              const QString& search) {
    // Forget members nobody holds any more.
    for (auto it = audioSearches_.begin(); it != audioSearches_.end();) {
        // erase gives the next valid iterator, so the loop never steps from a removed entry. This
        // sweep must come before the slot below is taken, as it could otherwise erase the entry
        // that slot refers to.
        it = it->second.expired() ? audioSearches_.erase(it) : std::next(it);
    }
    // The key is the search text as typed, so "rain" and "rain " get separate members although
    // both search for the same trimmed text.
    auto& slot = audioSearches_[{kind, search}];
    if (auto existing = slot.lock()) {
        return existing;
    }
    // The local pointer keeps the new member alive until it is returned; the slot alone holds it
    // weakly and would expire at once.
    auto member = audioLibrary_.watchSearch(kind, search);
    slot = member;
    return member;
}

std::shared_ptr<QueryFamilies::AssetQuery> QueryFamilies::mediaAsset(const QString& assetId) {
    for (auto it = mediaAssets_.begin(); it != mediaAssets_.end();) {
        it = it->second.expired() ? mediaAssets_.erase(it) : std::next(it);
    }
    auto& slot = mediaAssets_[assetId];
    if (auto existing = slot.lock()) {
        return existing;
    }
    // The repository is a temporary that ends with this statement, so the query it gives must not
    // refer back to it.
    auto member = ProjectRepository(database_).watchAsset(assetId);
    slot = member;
    return member;
}

std::shared_ptr<QueryFamilies::ProjectQuery> QueryFamilies::project(const QString& projectId) {
    for (auto it = projects_.begin(); it != projects_.end();) {
        it = it->second.expired() ? projects_.erase(it) : std::next(it);
    }
    auto& slot = projects_[projectId];
    if (auto existing = slot.lock()) {
        return existing;
    }
    AppDatabase* db = database_;
    auto member = makeWatchedQuery<std::optional<Project>>(
        db, {db->projects.tableName()}, [db, projectId](Connection& c) -> std::optional<Project> {
            const auto rows = c.selectRows(db->projects, db->projects.id().equals(projectId));
            if (rows.isEmpty()) {
                return std::nullopt;
            }
            return rows.first();
        });
    slot = member;
    return member;
}

std::shared_ptr<QueryFamilies::Projects> QueryFamilies::allProjects() {
    if (!allProjects_) {
        AppDatabase* db = database_;
        allProjects_ = makeWatchedQuery<QList<Project>>(db, {db->projects.tableName()}, [db](Connection& c) {
            // No condition is passed, so every project is read.
            return c.selectRows(db->projects, std::nullopt,
                                {OrderTerm::desc(db->projects.updatedAt()),
                                 OrderTerm{SqlExpr::literal(QStringLiteral("rowid")), true}});
        });
    }
    return allProjects_;
}

std::shared_ptr<QueryFamilies::ReelSummaries> QueryFamilies::reelSummaries(const QString& projectId) {
    auto& member = reelSummaries_[projectId];
    if (!member) {
        // The summaries also re-run when only segments change, since that query watches the reels
        // and the segments tables. It captures the database pointer and the project id, so it
        // outlives the temporary repository.
        member = ReelRepository(database_).watchReelSummaries(projectId);
    }
    return member;
}

std::shared_ptr<QueryFamilies::Generations> QueryFamilies::projectGenerations(const QString& projectId) {
    auto& member = projectGenerations_[projectId];
    if (!member) {
        AppDatabase* db = database_;
        member = makeWatchedQuery<QList<GenerationRow>>(
            db, {db->generations.tableName()}, [db, projectId](Connection& c) {
                // Rows made within the same second keep their insertion order, newest first.
                return c.selectRows(db->generations, db->generations.projectId().equals(projectId),
                                    {OrderTerm::desc(db->generations.createdAt()),
                                     OrderTerm{SqlExpr::literal(QStringLiteral("rowid")), true}});
            });
    }
    return member;
}

}  // namespace cutloom
