/*
 * Generates the member functions and hash of the row records from the column lists in the schema,
 * so each table's columns are written down once. A small macro per job handles one column, and
 * CUTLOOM_ROW_IMPL applies those macros to a whole list to build equality, hashing, SQL
 * parameters, printed text, JSON and both readers. Data comes in through fromSqlRow or fromJson,
 * which fill a fresh row field by field, and leaves through toColumns or toJson. The conversion of
 * a single value is left to the detail helpers, which work from the field's type.
 */
#include "app/data/rows.h"

#include "app/data/field_codec.h"

namespace cutloom {

using detail::ordered_json;

// Begins with && so that it can follow the literal `true`: columns a and b expand to `true && a
// equal && b equal`, which stops at the first difference.
#define CUTLOOM_EQ(field, column, Type, Null, def, constraint) &&detail::fieldEquals(field, other.field)
// Feeds the seed from one field into the next, over the same column list as equality.
#define CUTLOOM_HASH(field, column, Type, Null, def, constraint) \
    seed = detail::hashCombine(seed, detail::fieldHash(row.field));
#define CUTLOOM_TO_COLUMNS(field, column, Type, Null, def, constraint) detail::putRowField(map, column, field);
#define CUTLOOM_TEXT(field, column, Type, Null, def, constraint) detail::appendField(text, first, #field, field);
// The JSON key is the C++ field name, not the SQL column name. Renaming a field therefore changes
// the written JSON, and CUTLOOM_FROM_JSON then looks for the new key in older data as well.
#define CUTLOOM_TO_JSON(field, column, Type, Null, def, constraint) json[#field] = detail::toJsonValue(field);
#define CUTLOOM_FROM_JSON(field, column, Type, Null, def, constraint) \
    row.field = detail::JsonFieldReader<decltype(row.field)>::read(json, #field);
// The lookup key uses the SQL column name, with the prefix in front. decltype picks the reader, so
// a nullable field goes to the reader for std::optional.
#define CUTLOOM_FROM_SQL(field, column, Type, Null, def, constraint) \
    row.field = detail::FieldReader<decltype(row.field)>::read(data, keyPrefix + QLatin1String(column), #field);

// COLUMNS is itself a macro that calls its argument once per column, so a column added to the
// schema list reaches every function here. The readers return the row only after all fields were
// read; an exception on the way leaves the caller with no half-filled row. In fromSqlRow the
// prefix "r" turns the column "title" into the key "r.title", while an empty prefix adds no dot
// and gives plain "title".
#define CUTLOOM_ROW_IMPL(Row, COLUMNS)                                           \
    bool Row::operator==(const Row& other) const {                               \
        return this == &other || (true COLUMNS(CUTLOOM_EQ));                     \
    }                                                                            \
    size_t qHash(const Row& row, size_t seed) {                                  \
        COLUMNS(CUTLOOM_HASH)                                                    \
        return seed;                                                             \
    }                                                                            \
    ColumnMap Row::toColumns() const {                                           \
        ColumnMap map;                                                           \
        COLUMNS(CUTLOOM_TO_COLUMNS)                                              \
        return map;                                                              \
    }                                                                            \
    QString Row::toString() const {                                              \
        QString text = QStringLiteral(#Row "(");                                 \
        bool first = true;                                                       \
        COLUMNS(CUTLOOM_TEXT)                                                    \
        return text + QLatin1Char(')');                                          \
    }                                                                            \
    ordered_json Row::toJson() const {                                           \
        ordered_json json = ordered_json::object();                              \
        COLUMNS(CUTLOOM_TO_JSON)                                                 \
        return json;                                                             \
    }                                                                            \
    Row Row::fromJson(const ordered_json& json) {                                \
        if (!json.is_object()) {                                                 \
            throw RowReadException(RowReadException::Kind::Type,                 \
                                   QStringLiteral("Expected a JSON object for " #Row)); \
        }                                                                        \
        Row row;                                                                 \
        COLUMNS(CUTLOOM_FROM_JSON)                                               \
        return row;                                                              \
    }                                                                            \
    Row Row::fromSqlRow(const SqlRow& data, const QString& prefix) {             \
        const QString keyPrefix = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.'); \
        Row row;                                                                 \
        COLUMNS(CUTLOOM_FROM_SQL)                                                \
        return row;                                                              \
    }

// Each row must be paired with the same column list that declares it in the header, because the
// generated code names its fields directly.
CUTLOOM_ROW_IMPL(SettingRow, CUTLOOM_SETTINGS_COLUMNS)
CUTLOOM_ROW_IMPL(Project, CUTLOOM_PROJECTS_COLUMNS)
CUTLOOM_ROW_IMPL(MediaAsset, CUTLOOM_MEDIA_ASSETS_COLUMNS)
CUTLOOM_ROW_IMPL(TranscriptRow, CUTLOOM_TRANSCRIPTS_COLUMNS)
CUTLOOM_ROW_IMPL(ReelRow, CUTLOOM_REELS_COLUMNS)
CUTLOOM_ROW_IMPL(ReelSegmentRow, CUTLOOM_REEL_SEGMENTS_COLUMNS)
CUTLOOM_ROW_IMPL(TemplateRow, CUTLOOM_TEMPLATES_COLUMNS)
CUTLOOM_ROW_IMPL(AudioLibraryRow, CUTLOOM_AUDIO_LIBRARY_COLUMNS)
CUTLOOM_ROW_IMPL(GenerationRow, CUTLOOM_GENERATIONS_COLUMNS)
CUTLOOM_ROW_IMPL(ExportRow, CUTLOOM_EXPORTS_COLUMNS)
CUTLOOM_ROW_IMPL(ScheduleRow, CUTLOOM_SCHEDULES_COLUMNS)

}  // namespace cutloom
