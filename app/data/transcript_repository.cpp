/*
 * Stores transcripts by asset and logs AI requests, each through a job passed to the database's
 * run(). What a job needs is captured by value, because the job runs later on the worker and the
 * caller's arguments may be gone by then. Times and new ids are fixed before the job is queued,
 * while JSON is written and parsed inside it. The database pointer is captured bare, so the
 * database has to outlive its queued jobs.
 */
#include "app/data/transcript_repository.h"

#include "app/core/new_uuid.h"
#include "app/model/enum_traits.h"

namespace cutloom {

QFuture<void> TranscriptRepository::upsert(const QString& assetId, const Transcript& transcript) const {
    return upsert(assetId, std::make_shared<const Transcript>(transcript));
}

QFuture<void> TranscriptRepository::upsert(const QString& assetId, std::shared_ptr<const Transcript> transcript) const {
    AppDatabase* db = database_;
    // Taken at the call, so the row carries the time the save was asked for even when the worker
    // reaches it later.
    const QDateTime now = QDateTime::currentDateTime();
    // Turned into JSON on the worker: a transcript of hours of cues takes seconds to write out. The
    // job lets go of it there too, so that the last holder does not free it on the caller's thread.
    return db->run([db, assetId, now, held = std::move(transcript)](Connection& c) mutable {
        // Moving out of the capture ends this job's hold when the body returns, however long the
        // closure itself lives. The lambda is mutable for this: a const capture would be copied
        // instead of moved.
        const std::shared_ptr<const Transcript> transcript = std::move(held);
        // A transcript without a language passes a present NULL, not an absent field, so the
        // column is written rather than left untouched.
        const TranscriptsCompanion row =
            TranscriptsCompanion::insert(assetId, enumName(transcript->source), transcript->toJson(), now,
                                         Value<QString>::fromOptional(transcript->language));
        c.insert(db->transcripts, row, Connection::InsertMode::Upsert);
    });
}

QFuture<std::optional<Transcript>> TranscriptRepository::load(const QString& assetId) const {
    AppDatabase* db = database_;
    return db->run([db, assetId](Connection& c) -> std::optional<Transcript> {
        const auto rows = c.selectRows(db->transcripts, db->transcripts.assetId().equals(assetId));
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        return Transcript::fromJson(rows.first().data);
    });
}

QFuture<qint64> TranscriptRepository::remove(const QString& assetId) const {
    AppDatabase* db = database_;
    return db->run([db, assetId](Connection& c) { return c.remove(db->transcripts, db->transcripts.assetId().equals(assetId)); });
}

QFuture<GenerationRow> GenerationsRepository::insert(const NewGeneration& g) const {
    AppDatabase* db = database_;
    // The same row is written and handed back without being read again, so the caller gets the id
    // and the time made here.
    const GenerationRow row{.id = newUuid(),
                            .projectId = g.projectId,
                            .kind = g.kind,
                            .model = g.model,
                            .prompt = g.prompt,
                            .outputText = g.outputText,
                            .outputPath = g.outputPath,
                            .inputTokens = g.inputTokens,
                            .outputTokens = g.outputTokens,
                            .costUsd = g.costUsd,
                            .cacheKey = g.cacheKey,
                            .favorite = false,
                            .createdAt = QDateTime::currentDateTime()};
    return db->run([db, row](Connection& c) {
        c.insert(db->generations, row);
        return row;
    });
}

QFuture<std::optional<GenerationRow>> GenerationsRepository::findLatest(const std::optional<QString>& cacheKey) const {
    AppDatabase* db = database_;
    return db->run([db, cacheKey](Connection& c) -> std::optional<GenerationRow> {
        if (!cacheKey) {
            return std::nullopt;  // "= NULL" matches nothing
        }
        // Of two rows made at 12:00:05 with rowids 7 and 8, the second sort term puts 8 first, and
        // the limit of 1 keeps only that one.
        const auto rows = c.selectRows(db->generations, db->generations.cacheKey().equals(*cacheKey),
                                       // Creation times are whole seconds: of rows made in the same
                                       // second the one inserted last is the newest.
                                       {OrderTerm::desc(db->generations.createdAt()),
                                        OrderTerm{SqlExpr::literal(QStringLiteral("rowid")), true}},
                                       1);
        return rows.isEmpty() ? std::nullopt : std::optional<GenerationRow>(rows.first());
    });
}

QFuture<qint64> GenerationsRepository::setFavorite(const QString& id, bool favorite) const {
    AppDatabase* db = database_;
    // Fields left unset stay absent, so the update cannot overwrite the rest of the row.
    GenerationsCompanion change;
    change.favorite = favorite;
    return db->run([db, id, change](Connection& c) {
        return c.update(db->generations, change, db->generations.id().equals(id));
    });
}

}  // namespace cutloom
