#pragma once
// Reels and their segments. A reel is kept twice over: as its cut list (the reels row with its
// ordered reel_segments rows, edited as a ReelDraft) and as its editing document (the ReelDocument
// JSON in reels.composition). Every operation is one statement or one transaction on the database
// worker; database errors reach the caller as failed futures or as the watched query's error.

#include "app/data/app_database.h"
#include "app/data/rows.h"
#include "app/data/watched_query.h"
#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/core/app_failure.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

// A draft was saved for a reel that has no row: nothing was stored. The message is the
// catalogue's "reel not found"; the detail names the id.
class ReelNotFoundFailure : public AppFailure {
public:
    // `message` is the shown text (the catalogue's, read on the UI thread by the caller).
    ReelNotFoundFailure(const QString& reelId, const QString& message);
    const QString& reelId() const { return reelId_; }
    QString name() const override { return QStringLiteral("ReelNotFoundFailure"); }
    void raise() const override { throw *this; }
    ReelNotFoundFailure* clone() const override { return new ReelNotFoundFailure(*this); }

private:
    QString reelId_;
};

// One reel as a project's reel list shows it.
struct ReelSummary {
    ReelKind kind = ReelKind::reel;
    QString id;
    QString title;
    QString status;  // "draft" or "rendered"
    ReelAspect aspect = ReelAspect::portrait9x16;
    qint64 segmentCount = 0;
    qint64 totalDurationMs = 0;  // sum of end - start over the reel's segments
    // How long the reel plays (reelPlayedLengthMs of its stored draft and document): what its list
    // shows as its length.
    qint64 playedDurationMs = 0;
    std::optional<QString> lastRenderPath;
    bool operator==(const ReelSummary&) const = default;
};

class ReelRepository {
public:
    using Clock = std::function<QDateTime()>;
    // The clock gives the current local time; the default is the system clock.
    explicit ReelRepository(AppDatabase* database, Clock clock = {});

    // Inserts a reels row (reframe fitBlack for a video, autoFace for a reel; status draft, face pan
    // off) and gives its draft, without segments.
    QFuture<ReelDraft> createReel(const QString& projectId, const QString& title,
                                  ReelAspect aspect = ReelAspect::portrait9x16, ReelKind kind = ReelKind::reel) const;
    // One transaction: a reels row with createReel's defaults for a reel (portrait9x16, autoFace,
    // status draft, face pan off), its segment rows (positions 0..n-1 in list order) and, when given,
    // the document as its composition. A failure leaves nothing stored; the draft comes with the
    // segments.
    QFuture<ReelDraft> createReelWithSegments(const QString& projectId, const QString& title,
                                              const std::vector<ReelSegment>& segments,
                                              const std::optional<ReelDocument>& document = std::nullopt) const;
    // One transaction: the row's title, aspect, reframe, face pan, status "draft" and updated_at;
    // the reel's segment rows replaced by the draft's, positions 0..n-1 in list order (a segment
    // without a label stores ""). Fails with ReelNotFoundFailure when the reel has no row; a failed
    // save leaves the stored reel as it was. A draft equal to the stored one writes nothing (status
    // and updated_at stay), as does saveEdit of a draft and document that are both as stored.
    QFuture<void> saveDraft(const ReelDraft& draft) const;
    // composition = the document's JSON, status "draft", updated_at = now; the number of rows changed.
    // A document the reel already holds writes nothing and gives 1 (the row holds it).
    // The whole edit in one transaction: what saveDraft writes and the document as the composition,
    // so the stored cut list and document always come from one state. Fails with
    // ReelNotFoundFailure when the reel has no row (nothing stored), or when the document cannot
    // be written.
    QFuture<void> saveEdit(const ReelDraft& draft, const ReelDocument& document) const;
    QFuture<qint64> saveComposition(const QString& reelId, const ReelDocument& document) const;
    QFuture<std::optional<ReelRow>> findReel(const QString& reelId) const;
    // None when the reel has no row; fails when a stored name reads as no value (ReelDraft::fromRows).
    QFuture<std::optional<ReelDraft>> loadDraft(const QString& reelId) const;
    // The stored document; the default document when the reel or its composition is missing.
    QFuture<ReelDocument> loadReelDocument(const QString& reelId) const;
    // Deletes the reels row (its segments and the rows that refer to it follow the schema); the
    // number of rows deleted.
    QFuture<qint64> deleteReel(const QString& reelId) const;
    // A copy of the reel: title + " (copy)", same kind, aspect, reframe and face pan, segments with
    // new ids (manual crop off), the document with its per-segment maps ("fx", "gaps", "cmp")
    // re-keyed to the copies. Fails with "Reel <id> not found" when the reel has no row.
    QFuture<ReelDraft> duplicateReel(const QString& reelId) const;
    // The project's reels, newest update first, re-run after every change of reels or reel_segments.
    // An aspect name that reads as no value is the error of the whole list.
    std::shared_ptr<WatchedQuery<QList<ReelSummary>>> watchReelSummaries(const QString& projectId) const;
    // status "rendered", last_render_path = the path; updated_at stays. The number of rows changed.
    QFuture<qint64> markRendered(const QString& reelId, const QString& outputPath) const;
    // The end of a render of `draft` and `document` as they were stored when it began: marked
    // rendered as above only while the reel still holds them (its pieces, shape and document; a new
    // title does not count).
    // A reel edited while it rendered keeps its status "draft", changed since that render, and
    // only its last_render_path moves to the new file. True when it was marked rendered.
    QFuture<bool> markRenderedIfCurrent(const ReelDraft& draft, const ReelDocument& document, const QString& outputPath) const;
    // The material for posting: post_caption and hashtags, and post_title only when a title is given
    // (otherwise the stored title stays). Nothing else changes, updated_at included, so the reel keeps
    // its place in the newest-updated list. The number of rows changed.
    QFuture<qint64> savePostMetadata(const QString& reelId, const QString& caption, const QString& hashtags,
                                     const std::optional<QString>& title) const;

    AppDatabase* database() const { return database_; }

private:
    QDateTime now() const { return clock_(); }

    AppDatabase* database_;
    Clock clock_;
};

}  // namespace cutloom
