/*
 * Declares one change-set struct per table by expanding the table's column-list macro into
 * members, with shared conversion, equality and hashing. A second macro, chosen by the struct's
 * name, adds an insert form where one is wanted. A new table needs its column list, a
 * CUTLOOM_COMPANION_EXTRA_ macro (empty if there is no insert form), a CUTLOOM_COMPANION line here
 * and the matching CUTLOOM_COMPANION_IMPL line in companions.cpp.
 */
#pragma once
// Change sets: one optional Value per column of a table (absent = column not touched; present, or
// present NULL), then `rowid`. An update writes only the present columns; an insert leaves the
// absent ones to the table's defaults. `templates` has none: its rows are inserted whole.

#include "app/data/schema_columns.h"
#include "app/data/sql_value.h"

#include <QDateTime>
#include <QString>

namespace cutloom {

// The {} initializer makes every field start absent, so a default-constructed change set touches
// no column.
#define CUTLOOM_COMPANION_MEMBER(field, column, Type, Null, def, constraint) Value<Type> field{};

// CUTLOOM_COMPANION_EXTRA_##Name is pasted together from the struct name, so that macro must exist
// even when empty; otherwise the bare identifier stays in the struct and does not compile. Each
// comparison builds two column maps. qHash is a free function beside the struct so that Qt's hash
// containers can find it by argument type.
#define CUTLOOM_COMPANION(Name, COLUMNS)                                                   \
    struct Name {                                                                          \
        COLUMNS(CUTLOOM_COMPANION_MEMBER)                                                  \
        Value<qint64> rowid{};                                                             \
        /* Present fields in declared order (rowid as "rowid"); present NULL gives NULL. */ \
        ColumnMap toColumns() const;                                                       \
        QString toString() const;                                                          \
        /* Equal when their column maps are equal. */                                      \
        bool operator==(const Name& other) const { return toColumns() == other.toColumns(); } \
        CUTLOOM_COMPANION_EXTRA_##Name                                                     \
    };                                                                                     \
    size_t qHash(const Name& changeSet, size_t seed = 0);

// Insert forms: the required columns as arguments, the others optional (absent by default).
#define CUTLOOM_COMPANION_EXTRA_SettingsCompanion \
    static SettingsCompanion insert(QString key, QString value, Value<qint64> rowid = {});
#define CUTLOOM_COMPANION_EXTRA_ProjectsCompanion
#define CUTLOOM_COMPANION_EXTRA_MediaAssetsCompanion
// Only language and rowid may be left out; a caller who passes rowid must also pass language, if
// only as {}.
#define CUTLOOM_COMPANION_EXTRA_TranscriptsCompanion                                         \
    static TranscriptsCompanion insert(QString assetId, QString source, QString data,        \
                                       QDateTime updatedAt, Value<QString> language = {},    \
                                       Value<qint64> rowid = {});
// Nine columns are optional here, so they travel in a struct and are set by name rather than as
// nine trailing arguments. Its members start absent, and the {} default therefore means that none
// is given.
#define CUTLOOM_COMPANION_EXTRA_ReelsCompanion                                                       \
    struct InsertOptions {                                                                          \
        Value<bool> facePan;                                                                         \
        Value<QString> kind, status, lastRenderPath, composition, postTitle, postCaption, hashtags; \
        Value<qint64> rowid;                                                                         \
    };                                                                                               \
    static ReelsCompanion insert(QString id, QString projectId, QString title, QString aspectRatio, \
                                 QString reframe, QDateTime createdAt, QDateTime updatedAt,         \
                                 InsertOptions options = {});
// Seven arguments are required and four are optional. cropX and cropY are separate Values, so one
// can be present without the other.
#define CUTLOOM_COMPANION_EXTRA_ReelSegmentsCompanion                                               \
    static ReelSegmentsCompanion insert(QString id, QString reelId, QString assetId, QString type, \
                                        qint64 position, qint64 startMs, qint64 endMs,             \
                                        Value<QString> label = {}, Value<double> cropX = {},       \
                                        Value<double> cropY = {}, Value<qint64> rowid = {});
#define CUTLOOM_COMPANION_EXTRA_AudioLibraryCompanion
#define CUTLOOM_COMPANION_EXTRA_GenerationsCompanion
#define CUTLOOM_COMPANION_EXTRA_ExportsCompanion
#define CUTLOOM_COMPANION_EXTRA_SchedulesCompanion

// These expansions must follow the EXTRA definitions above, because the pasted names are resolved
// at this point. The generator macro is undefined afterwards, so further companions have to be
// added to this list.
CUTLOOM_COMPANION(SettingsCompanion, CUTLOOM_SETTINGS_COLUMNS)
CUTLOOM_COMPANION(ProjectsCompanion, CUTLOOM_PROJECTS_COLUMNS)
CUTLOOM_COMPANION(MediaAssetsCompanion, CUTLOOM_MEDIA_ASSETS_COLUMNS)
CUTLOOM_COMPANION(TranscriptsCompanion, CUTLOOM_TRANSCRIPTS_COLUMNS)
CUTLOOM_COMPANION(ReelsCompanion, CUTLOOM_REELS_COLUMNS)
CUTLOOM_COMPANION(ReelSegmentsCompanion, CUTLOOM_REEL_SEGMENTS_COLUMNS)
CUTLOOM_COMPANION(AudioLibraryCompanion, CUTLOOM_AUDIO_LIBRARY_COLUMNS)
CUTLOOM_COMPANION(GenerationsCompanion, CUTLOOM_GENERATIONS_COLUMNS)
CUTLOOM_COMPANION(ExportsCompanion, CUTLOOM_EXPORTS_COLUMNS)
CUTLOOM_COMPANION(SchedulesCompanion, CUTLOOM_SCHEDULES_COLUMNS)

#undef CUTLOOM_COMPANION

}  // namespace cutloom
