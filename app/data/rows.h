#pragma once
// Row records: one immutable value per table with every column as a typed field (texts QString,
// integers qint64, reals double, flags bool, times QDateTime; a nullable column is a std::optional).
// Built with designated initialisers (`Project{.id = ..., .name = ...}`), read from result rows by
// the table's `map`, inserted whole through `toColumns`, and written to / read from the project
// archive through `toJson` / `fromJson`. Thread-safe to share: never changed after construction.

#include "app/data/schema_columns.h"
#include "app/data/sql_value.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace cutloom {

namespace detail {
template <class T, bool Nullable>
using RowFieldType = std::conditional_t<Nullable, std::optional<T>, T>;
inline constexpr bool kNullable_NotNull = false;
inline constexpr bool kNullable_Nullable = true;
}  // namespace detail

#define CUTLOOM_ROW_MEMBER(field, column, Type, Null, def, constraint) \
    detail::RowFieldType<Type, detail::kNullable_##Null> field{};

// Members shared by every row record. fromJson is declared for all but defined only for the four
// archive rows (MediaAsset, TranscriptRow, ReelRow, ReelSegmentRow).
#define CUTLOOM_ROW_RECORD(Row, COLUMNS)                                                      \
    struct Row {                                                                              \
        COLUMNS(CUTLOOM_ROW_MEMBER)                                                           \
        bool operator==(const Row& other) const;                                              \
        /* SQL column -> parameter; nullable fields only when they hold a value. */           \
        ColumnMap toColumns() const;                                                          \
        /* "Row(field: value, ...)"; a field without value shows null. */                     \
        QString toString() const;                                                             \
        /* JSON object of every field in declared order; times as milliseconds since 1970. */ \
        nlohmann::ordered_json toJson() const;                                                \
        /* Throws RowReadException (Type / Range / Format). */                                \
        static Row fromJson(const nlohmann::ordered_json& json);                              \
        /* Builds the row from a result row; `prefix` selects "prefix.column" keys. Throws    \
           RowReadException. */                                                               \
        static Row fromSqlRow(const SqlRow& row, const QString& prefix = {});                 \
    };                                                                                        \
    size_t qHash(const Row& row, size_t seed = 0);

CUTLOOM_ROW_RECORD(SettingRow, CUTLOOM_SETTINGS_COLUMNS)
CUTLOOM_ROW_RECORD(Project, CUTLOOM_PROJECTS_COLUMNS)
CUTLOOM_ROW_RECORD(MediaAsset, CUTLOOM_MEDIA_ASSETS_COLUMNS)
CUTLOOM_ROW_RECORD(TranscriptRow, CUTLOOM_TRANSCRIPTS_COLUMNS)
CUTLOOM_ROW_RECORD(ReelRow, CUTLOOM_REELS_COLUMNS)
CUTLOOM_ROW_RECORD(ReelSegmentRow, CUTLOOM_REEL_SEGMENTS_COLUMNS)
CUTLOOM_ROW_RECORD(TemplateRow, CUTLOOM_TEMPLATES_COLUMNS)
CUTLOOM_ROW_RECORD(AudioLibraryRow, CUTLOOM_AUDIO_LIBRARY_COLUMNS)
CUTLOOM_ROW_RECORD(GenerationRow, CUTLOOM_GENERATIONS_COLUMNS)
CUTLOOM_ROW_RECORD(ExportRow, CUTLOOM_EXPORTS_COLUMNS)
CUTLOOM_ROW_RECORD(ScheduleRow, CUTLOOM_SCHEDULES_COLUMNS)

#undef CUTLOOM_ROW_RECORD

}  // namespace cutloom
