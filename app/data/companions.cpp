/*
 * Defines the member functions and hashes of the ten change-set types by expanding each table's
 * column-list macro, then the four hand-written insert builders. toColumns is the base of the
 * rest: the hash here and the equality in the header both work on its result, so equal change sets
 * hash alike. The builders only fill fields and return the change set; nothing here touches the
 * database.
 */
#include "app/data/companions.h"

#include "app/data/field_codec.h"

namespace cutloom {

// Expanded once per column inside toColumns and relies on the local named map there. The unused
// parameters must stay, because every column-list entry passes all six.
#define CUTLOOM_CS_COLUMNS(field, column, Type, Null, def, constraint) \
    detail::putChangeSetField(map, column, field);
// Expanded inside toString, whose locals text and first it uses. #field turns the C++ member name
// into text, so the output shows member names and not SQL column names.
#define CUTLOOM_CS_TEXT(field, column, Type, Null, def, constraint) \
    detail::appendField(text, first, #field, field);

// The column list is itself a macro that applies the macro it is given to each column, so a new
// column reaches all three functions without an edit here. rowid is not in the lists and is
// handled by hand, last. The hash folds in the column name as well as the value, so the same value
// in two different columns contributes differently. ::qHash names the global overload, while
// qHash(value) is looked up from this namespace.
#define CUTLOOM_COMPANION_IMPL(Name, COLUMNS)                        \
    ColumnMap Name::toColumns() const {                              \
        ColumnMap map;                                               \
        COLUMNS(CUTLOOM_CS_COLUMNS)                                  \
        detail::putChangeSetField(map, "rowid", rowid);              \
        return map;                                                  \
    }                                                                \
    QString Name::toString() const {                                 \
        QString text = QStringLiteral(#Name "(");                    \
        bool first = true;                                           \
        COLUMNS(CUTLOOM_CS_TEXT)                                     \
        detail::appendField(text, first, "rowid", rowid);            \
        return text + QLatin1Char(')');                              \
    }                                                                \
    size_t qHash(const Name& changeSet, size_t seed) {               \
        for (const auto& [column, value] : changeSet.toColumns()) {  \
            seed = detail::hashCombine(seed, ::qHash(column));         \
            seed = detail::hashCombine(seed, qHash(value));          \
        }                                                            \
        return seed;                                                 \
    }

// Each name must be paired with the same column list as in the header, since the generated bodies
// refer to the members declared from that list.
CUTLOOM_COMPANION_IMPL(SettingsCompanion, CUTLOOM_SETTINGS_COLUMNS)
CUTLOOM_COMPANION_IMPL(ProjectsCompanion, CUTLOOM_PROJECTS_COLUMNS)
CUTLOOM_COMPANION_IMPL(MediaAssetsCompanion, CUTLOOM_MEDIA_ASSETS_COLUMNS)
CUTLOOM_COMPANION_IMPL(TranscriptsCompanion, CUTLOOM_TRANSCRIPTS_COLUMNS)
CUTLOOM_COMPANION_IMPL(ReelsCompanion, CUTLOOM_REELS_COLUMNS)
CUTLOOM_COMPANION_IMPL(ReelSegmentsCompanion, CUTLOOM_REEL_SEGMENTS_COLUMNS)
CUTLOOM_COMPANION_IMPL(AudioLibraryCompanion, CUTLOOM_AUDIO_LIBRARY_COLUMNS)
CUTLOOM_COMPANION_IMPL(GenerationsCompanion, CUTLOOM_GENERATIONS_COLUMNS)
CUTLOOM_COMPANION_IMPL(ExportsCompanion, CUTLOOM_EXPORTS_COLUMNS)
CUTLOOM_COMPANION_IMPL(SchedulesCompanion, CUTLOOM_SCHEDULES_COLUMNS)

SettingsCompanion SettingsCompanion::insert(QString key, QString value, Value<qint64> rowid) {
    // Assigning a plain value to a Value field makes it present. rowid is copied as passed, so the
    // default argument leaves it absent.
    SettingsCompanion c;
    c.key = std::move(key);
    c.value = std::move(value);
    c.rowid = rowid;
    return c;
}

// language comes after updatedAt in the parameters only because defaulted arguments must trail;
// toColumns still follows the order of the column list.
TranscriptsCompanion TranscriptsCompanion::insert(QString assetId, QString source, QString data,
                                                  QDateTime updatedAt, Value<QString> language,
                                                  Value<qint64> rowid) {
    TranscriptsCompanion c;
    c.assetId = std::move(assetId);
    c.source = std::move(source);
    c.language = std::move(language);
    c.data = std::move(data);
    c.updatedAt = std::move(updatedAt);
    c.rowid = rowid;
    return c;
}

ReelsCompanion ReelsCompanion::insert(QString id, QString projectId, QString title, QString aspectRatio,
                                      QString reframe, QDateTime createdAt, QDateTime updatedAt,
                                      InsertOptions options) {
    ReelsCompanion c;
    c.id = std::move(id);
    c.projectId = std::move(projectId);
    c.title = std::move(title);
    c.aspectRatio = std::move(aspectRatio);
    c.reframe = std::move(reframe);
    // Options are copied across unchanged, so one the caller left out stays absent and the insert
    // leaves that column to the table's default.
    c.facePan = options.facePan;
    c.kind = options.kind;
    c.status = options.status;
    c.lastRenderPath = options.lastRenderPath;
    c.composition = options.composition;
    c.postTitle = options.postTitle;
    c.postCaption = options.postCaption;
    c.hashtags = options.hashtags;
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    c.rowid = options.rowid;
    return c;
}

// The four leading strings and the three integers share types, so the compiler cannot catch
// swapped arguments: the order is id, reel, asset, type, then position, start and end.
ReelSegmentsCompanion ReelSegmentsCompanion::insert(QString id, QString reelId, QString assetId, QString type,
                                                    qint64 position, qint64 startMs, qint64 endMs,
                                                    Value<QString> label, Value<double> cropX,
                                                    Value<double> cropY, Value<qint64> rowid) {
    ReelSegmentsCompanion c;
    c.id = std::move(id);
    c.reelId = std::move(reelId);
    c.assetId = std::move(assetId);
    c.type = std::move(type);
    c.position = position;
    c.startMs = startMs;
    c.endMs = endMs;
    c.label = std::move(label);
    c.cropX = cropX;
    c.cropY = cropY;
    c.rowid = rowid;
    return c;
}

}  // namespace cutloom
