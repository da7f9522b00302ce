#pragma once
// The one transcript of each media asset, and the log of AI requests. Asynchronous; database
// errors and unreadable stored transcripts reach the caller as failed futures.

#include "app/model/transcript.h"
#include "app/data/app_database.h"
#include "app/data/rows.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

class TranscriptRepository {
public:
    explicit TranscriptRepository(AppDatabase* database) : database_(database) {}

    // Inserts, or replaces the row of the asset; updated_at = now. The transcript is written out as
    // JSON on the database's worker, never on the caller's thread; the first form copies it there.
    QFuture<void> upsert(const QString& assetId, const Transcript& transcript) const;
    QFuture<void> upsert(const QString& assetId, std::shared_ptr<const Transcript> transcript) const;
    // None when the asset has no transcript; fails when the stored JSON is not a transcript.
    QFuture<std::optional<Transcript>> load(const QString& assetId) const;
    // The number of rows deleted (0 or 1).
    QFuture<qint64> remove(const QString& assetId) const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
};

class GenerationsRepository {
public:
    explicit GenerationsRepository(AppDatabase* database) : database_(database) {}

    struct NewGeneration {
        QString kind;  // "clips", "text", "image", "video"
        QString model;
        std::optional<QString> projectId;
        QString prompt;
        double costUsd = 0.0;
        std::optional<QString> outputText;
        std::optional<QString> outputPath;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        std::optional<QString> cacheKey;
    };
    // Stores one request (new id, created now, not a favourite) and gives the row.
    QFuture<GenerationRow> insert(const NewGeneration& generation) const;
    // The newest row stored under the key, or none (also for no key).
    QFuture<std::optional<GenerationRow>> findLatest(const std::optional<QString>& cacheKey) const;
    // Marks or unmarks one request as a favourite, touching only its `favorite` column; gives the
    // number of rows changed (0 when no row has the id).
    QFuture<qint64> setFavorite(const QString& id, bool favorite) const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
};

}  // namespace cutloom
