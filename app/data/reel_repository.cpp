#include "app/data/reel_repository.h"

#include "app/core/new_uuid.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"
#include "app/model/format_error.h"
#include "app/model/reel_length.h"

#include <QHash>

namespace cutloom {

ReelNotFoundFailure::ReelNotFoundFailure(const QString& reelId, const QString& message)
    : AppFailure(message, QStringLiteral("Reel %1 not found").arg(reelId)), reelId_(reelId) {}

ReelRepository::ReelRepository(AppDatabase* database, Clock clock)
    : database_(database), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QFuture<ReelDraft> ReelRepository::createReel(const QString& projectId, const QString& title, ReelAspect aspect,
                                              ReelKind kind) const {
    AppDatabase* db = database_;
    const QDateTime time = now();
    ReelDraft draft;
    draft.kind = kind;
    draft.id = newUuid();
    draft.projectId = projectId;
    draft.title = title;
    draft.aspect = aspect;
    draft.reframe = kind == ReelKind::video ? ReframeMode::fitBlack : ReframeMode::autoFace;
    draft.facePan = false;
    ReelsCompanion::InsertOptions options;
    options.kind = enumName(kind);
    const ReelsCompanion row = ReelsCompanion::insert(draft.id, projectId, title, enumName(aspect),
                                                      enumName(draft.reframe), time, time, options);
    return db->run([db, row, draft](Connection& c) {
        c.insert(db->reels, row);
        return draft;
    });
}

namespace {

std::optional<ReelRow> reelById(Connection& c, const AppDatabase* db, const QString& reelId) {
    const auto rows = c.selectRows(db->reels, db->reels.id().equals(reelId));
    return rows.isEmpty() ? std::nullopt : std::optional<ReelRow>(rows.first());
}

QList<ReelSegmentsCompanion> segmentRowsOf(const QString& reelId, const std::vector<ReelSegment>& segments) {
    QList<ReelSegmentsCompanion> rows;
    qint64 position = 0;
    for (const ReelSegment& s : segments) {
        // The column is NOT NULL: a segment without a label stores the empty text.
        const QString label = s.label.isNull() ? QStringLiteral("") : s.label;
        ReelSegmentsCompanion row = ReelSegmentsCompanion::insert(s.id, reelId, s.assetId, enumName(s.type),
                                                                  position++, s.startMs, s.endMs, label, s.cropX, s.cropY);
        // A crop placed by hand in a face-following mode survives a reopen.
        row.manualCrop = s.multicam;
        rows.append(std::move(row));
    }
    return rows;
}

}  // namespace

QFuture<ReelDraft> ReelRepository::createReelWithSegments(const QString& projectId, const QString& title,
                                                          const std::vector<ReelSegment>& segments,
                                                          const std::optional<ReelDocument>& document) const {
    AppDatabase* db = database_;
    const QDateTime time = now();
    ReelDraft draft;
    draft.kind = ReelKind::reel;
    draft.id = newUuid();
    draft.projectId = projectId;
    draft.title = title;
    draft.aspect = ReelAspect::portrait9x16;
    draft.reframe = ReframeMode::autoFace;
    draft.facePan = false;
    draft.segments = segments;
    ReelsCompanion::InsertOptions options;
    options.kind = enumName(draft.kind);
    if (document) {
        try {
            options.composition = ReelDocument::encode(*document);
        } catch (...) {
            // A document that cannot be written fails the whole creation: no reel without it.
            return QtFuture::makeExceptionalFuture<ReelDraft>(std::current_exception());
        }
    }
    const ReelsCompanion row = ReelsCompanion::insert(draft.id, projectId, title, enumName(draft.aspect),
                                                      enumName(draft.reframe), time, time, options);
    const QList<ReelSegmentsCompanion> rows = segmentRowsOf(draft.id, segments);
    return db->transaction([db, row, rows, draft](Connection& c) {
        c.insert(db->reels, row);
        for (const ReelSegmentsCompanion& segment : rows) {
            c.insert(db->reelSegments, segment);
        }
        return draft;
    });
}

namespace {

// Whether the stored composition text already holds the document written as `encoded`: the same
// text, or a text that reads as the same document (an older writer's spelling of it, or none for a
// reel whose default document is being written).
bool holdsDocument(const std::optional<QString>& stored, const QString& encoded) {
    if (stored && *stored == encoded) return true;
    try {
        return ReelDocument::encode(ReelDocument::decode(stored)) == encoded;
    } catch (const std::exception&) {
        return false;  // a stored text that does not read is replaced
    }
}

// Whether the reel's stored row and segments already hold `draft` (and, when given, the document
// as `composition`): a save of them would change nothing but the status and the update time.
bool holdsDraft(Connection& c, const AppDatabase* db, const ReelRow& reel, const ReelDraft& draft,
                const Value<QString>& composition) {
    if (composition.hasValue() && !holdsDocument(reel.composition, composition.value())) return false;
    const auto segments = c.selectRows(db->reelSegments, db->reelSegments.reelId().equals(draft.id),
                                       {OrderTerm::asc(db->reelSegments.position())});
    try {
        return ReelDraft::fromRows(reel, segments) == draft;
    } catch (const std::exception&) {
        return false;  // a row that no longer reads is written anew
    }
}

// The reels row of a draft (with the composition when given) and its segment rows, in one
// transaction; nothing is stored when the reel has no row. A draft (and document) equal to what is
// stored writes nothing: a save without a change keeps a rendered reel rendered and its place in
// the newest-updated order.
QFuture<void> storeDraft(AppDatabase* db, const ReelDraft& draft, ReelsCompanion change, const QDateTime& now) {
    change.title = draft.title;
    change.aspectRatio = enumName(draft.aspect);
    change.reframe = enumName(draft.reframe);
    change.facePan = draft.facePan;
    change.status = QStringLiteral("draft");
    change.updatedAt = now;
    const QList<ReelSegmentsCompanion> segments = segmentRowsOf(draft.id, draft.segments);
    const QString reelId = draft.id;
    const QString notFound = defaultLocalizations()->reelNotFound();
    return db->transaction([db, reelId, draft, change, segments, notFound](Connection& c) {
        const std::optional<ReelRow> stored = reelById(c, db, reelId);
        // Without a row nothing may be stored, with or without segments.
        if (!stored) throw ReelNotFoundFailure(reelId, notFound);
        if (holdsDraft(c, db, *stored, draft, change.composition)) return;
        if (c.update(db->reels, change, db->reels.id().equals(reelId)) == 0) {
            throw ReelNotFoundFailure(reelId, notFound);
        }
        c.remove(db->reelSegments, db->reelSegments.reelId().equals(reelId));
        for (const ReelSegmentsCompanion& segment : segments) {
            c.insert(db->reelSegments, segment);
        }
    });
}

}  // namespace

QFuture<void> ReelRepository::saveDraft(const ReelDraft& draft) const {
    return storeDraft(database_, draft, ReelsCompanion(), now());
}

QFuture<void> ReelRepository::saveEdit(const ReelDraft& draft, const ReelDocument& document) const {
    ReelsCompanion change;
    try {
        change.composition = ReelDocument::encode(document);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    return storeDraft(database_, draft, std::move(change), now());
}

QFuture<qint64> ReelRepository::saveComposition(const QString& reelId, const ReelDocument& document) const {
    AppDatabase* db = database_;
    ReelsCompanion change;
    try {
        change.composition = ReelDocument::encode(document);
    } catch (...) {
        // A document that cannot be written (a real that is not finite) fails the save, not the caller.
        return QtFuture::makeExceptionalFuture<qint64>(std::current_exception());
    }
    change.status = QStringLiteral("draft");
    change.updatedAt = now();
    return db->transaction([db, reelId, change](Connection& c) -> qint64 {
        const std::optional<ReelRow> stored = reelById(c, db, reelId);
        if (!stored) return 0;
        // The document it already holds: nothing to write, the reel keeps its status.
        if (holdsDocument(stored->composition, change.composition.value())) return 1;
        return c.update(db->reels, change, db->reels.id().equals(reelId));
    });
}

QFuture<std::optional<ReelRow>> ReelRepository::findReel(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) { return reelById(c, db, reelId); });
}

QFuture<std::optional<ReelDraft>> ReelRepository::loadDraft(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) -> std::optional<ReelDraft> {
        const auto reel = reelById(c, db, reelId);
        if (!reel) {
            return std::nullopt;
        }
        const auto segments = c.selectRows(db->reelSegments, db->reelSegments.reelId().equals(reelId),
                                           {OrderTerm::asc(db->reelSegments.position())});
        return ReelDraft::fromRows(*reel, segments);
    });
}

QFuture<ReelDocument> ReelRepository::loadReelDocument(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) {
        const auto reel = reelById(c, db, reelId);
        return ReelDocument::decode(reel ? reel->composition : std::nullopt);
    });
}

QFuture<qint64> ReelRepository::deleteReel(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) { return c.remove(db->reels, db->reels.id().equals(reelId)); });
}

namespace {

// Old segment id -> the id of its copy, in segment order.
using SegmentIdMap = QHash<QString, QString>;

// The entries of a map keyed by segment id, re-keyed to the copies; keys that name no segment of the
// source reel are dropped (they could only point at pieces that no longer exist).
template <class V>
std::vector<std::pair<QString, V>> rekeyed(const std::vector<std::pair<QString, V>>& entries, const SegmentIdMap& ids) {
    std::vector<std::pair<QString, V>> out;
    out.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        const auto found = ids.constFind(key);
        if (found != ids.constEnd()) out.emplace_back(*found, value);
    }
    return out;
}

// The document of a copied reel: everything keyed by a main-track segment id follows the copies
// (per-piece adjustments, lead-in gaps, compound pieces, and the pieces named in groups); the rest
// is the source's as it is. Clips keep their ids: they belong to the new document alone.
ReelDocument documentForCopy(const ReelDocument& source, const SegmentIdMap& ids) {
    ReelDocument copy = source;
    copy.sourceAdjustments = rekeyed(source.sourceAdjustments, ids);
    copy.gaps = rekeyed(source.gaps, ids);
    copy.compounds = rekeyed(source.compounds, ids);
    for (QStringList& group : copy.groups) {
        for (QString& item : group) item = ids.value(item, item);
    }
    return copy;
}

}  // namespace

QFuture<ReelDraft> ReelRepository::duplicateReel(const QString& reelId) const {
    AppDatabase* db = database_;
    const QDateTime time = now();
    const QString copyId = newUuid();
    const QString notFound = defaultLocalizations()->reelNotFound();
    // One transaction: a copy is stored whole (row, segments and document) or not at all.
    return db->transaction([db, reelId, time, copyId, notFound](Connection& c) {
        const auto reel = reelById(c, db, reelId);
        if (!reel) throw ReelNotFoundFailure(reelId, notFound);
        const auto segmentRows = c.selectRows(db->reelSegments, db->reelSegments.reelId().equals(reelId),
                                              {OrderTerm::asc(db->reelSegments.position())});
        const ReelDraft source = ReelDraft::fromRows(*reel, segmentRows);

        ReelDraft copy = source;
        copy.id = copyId;
        copy.title = source.title + QStringLiteral(" (copy)");
        copy.segments.clear();
        copy.segments.reserve(source.segments.size());
        SegmentIdMap ids;
        for (const ReelSegment& s : source.segments) {
            // A new piece: new id, the crop placed by hand is not carried over.
            copy.segments.push_back(s.copyWithId(newUuid()));
            ids.insert(s.id, copy.segments.back().id);
        }

        ReelsCompanion::InsertOptions options;
        options.kind = enumName(copy.kind);
        options.facePan = copy.facePan;
        options.status = QStringLiteral("draft");
        // A reel without a stored document gets none either: both read as the default document.
        if (reel->composition && !reel->composition->isEmpty()) {
            options.composition = ReelDocument::encode(documentForCopy(ReelDocument::decode(reel->composition), ids));
        }
        c.insert(db->reels, ReelsCompanion::insert(copy.id, copy.projectId, copy.title, enumName(copy.aspect),
                                                   enumName(copy.reframe), time, time, options));
        for (const ReelSegmentsCompanion& row : segmentRowsOf(copy.id, copy.segments)) {
            c.insert(db->reelSegments, row);
        }
        return copy;
    });
}

namespace {

// The reel's played length from its stored segments and document, as its render lays them out; a
// document or row that does not read gives the segments' own length (the render would refuse it).
qint64 playedLengthOf(Connection& c, AppDatabase* db, const ReelRow& reel, qint64 segmentsMs) {
    try {
        const auto segments = c.selectRows(db->reelSegments, db->reelSegments.reelId().equals(reel.id),
                                           {OrderTerm::asc(db->reelSegments.position())});
        return reelPlayedLengthMs(ReelDraft::fromRows(reel, segments), ReelDocument::decode(reel.composition));
    } catch (const FormatError&) {
    } catch (const ArgumentError&) {
    }
    return segmentsMs;
}

}  // namespace

std::shared_ptr<WatchedQuery<QList<ReelSummary>>> ReelRepository::watchReelSummaries(const QString& projectId) const {
    AppDatabase* db = database_;
    return makeWatchedQuery<QList<ReelSummary>>(
        db, {db->reels.tableName(), db->reelSegments.tableName()}, [db, projectId](Connection& c) {
            const auto& reels = db->reels;
            const auto& segments = db->reelSegments;
            SelectQuery q;
            q.from = &reels;
            q.joins.append(Join{&segments, segments.reelId().equalsColumn(reels.id()), true});
            q.where = reels.projectId().equals(projectId);
            q.extraColumns.append({SqlExpr::literal(QStringLiteral("COUNT(") + segments.id().qualified() + QLatin1Char(')')),
                                   QStringLiteral("segment_count")});
            q.extraColumns.append({SqlExpr::literal(QStringLiteral("SUM(") + segments.endMs().qualified() +
                                                    QStringLiteral(" - ") + segments.startMs().qualified() +
                                                    QLatin1Char(')')),
                                   QStringLiteral("total_ms")});
            q.groupBy.append(reels.id().expr());
            q.orderBy.append(OrderTerm::desc(reels.updatedAt()));
            QList<ReelSummary> summaries;
            for (const SqlRow& result : c.select(q)) {
                const ReelRow row = reels.map(result, reels.tableName());
                const auto aspect = enumFromName<ReelAspect>(row.aspectRatio);
                if (!aspect) {
                    throw ArgumentError(QStringLiteral("ReelAspect has no value named \"%1\"").arg(row.aspectRatio));
                }
                const SqlValue count = result.value(QStringLiteral("segment_count"));
                const SqlValue total = result.value(QStringLiteral("total_ms"));
                const qint64 totalMs = total.type() == SqlValue::Type::Integer ? total.integer() : 0;
                summaries.append(ReelSummary{.kind = enumFromName<ReelKind>(row.kind, ReelKind::reel),
                                             .id = row.id,
                                             .title = row.title,
                                             .status = row.status,
                                             .aspect = *aspect,
                                             .segmentCount = count.type() == SqlValue::Type::Integer ? count.integer() : 0,
                                             .totalDurationMs = totalMs,
                                             .playedDurationMs = playedLengthOf(c, db, row, totalMs),
                                             .lastRenderPath = row.lastRenderPath});
            }
            return summaries;
        });
}

QFuture<qint64> ReelRepository::markRendered(const QString& reelId, const QString& outputPath) const {
    AppDatabase* db = database_;
    ReelsCompanion change;
    change.status = QStringLiteral("rendered");
    change.lastRenderPath = outputPath;
    return db->run([db, reelId, change](Connection& c) {
        return c.update(db->reels, change, db->reels.id().equals(reelId));
    });
}

QFuture<bool> ReelRepository::markRenderedIfCurrent(const ReelDraft& draft, const ReelDocument& document,
                                                    const QString& outputPath) const {
    AppDatabase* db = database_;
    return db->run([db, draft, document, outputPath](Connection& c) {
        const auto reel = reelById(c, db, draft.id);
        if (!reel) return false;
        const auto segments = c.selectRows(db->reelSegments, db->reelSegments.reelId().equals(draft.id),
                                           {OrderTerm::asc(db->reelSegments.position())});
        bool current = false;
        try {
            const ReelDraft now = ReelDraft::fromRows(*reel, segments).copyWith({.title = draft.title});
            current = now == draft && ReelDocument::decode(reel->composition) == document;
        } catch (const std::exception&) {
            current = false;  // a row that no longer reads is not what was rendered
        }
        ReelsCompanion change;
        if (current) change.status = QStringLiteral("rendered");
        change.lastRenderPath = outputPath;
        c.update(db->reels, change, db->reels.id().equals(draft.id));
        return current;
    });
}

QFuture<qint64> ReelRepository::savePostMetadata(const QString& reelId, const QString& caption,
                                                 const QString& hashtags, const std::optional<QString>& title) const {
    AppDatabase* db = database_;
    ReelsCompanion change;
    change.postCaption = caption;
    change.hashtags = hashtags;
    if (title) change.postTitle = *title;
    return db->run([db, reelId, change](Connection& c) {
        return c.update(db->reels, change, db->reels.id().equals(reelId));
    });
}

}  // namespace cutloom
