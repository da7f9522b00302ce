#pragma once
// Table objects: one per SQL table, held by AppDatabase. A table object knows its columns (with SQL
// type, nullability, default and constraint), its primary key, its creation statement, the
// change-set check and how to map a result row to its row record. Column objects build the
// conditions of queries; every value in a condition is bound as a parameter, never spliced into SQL.

#include "app/data/companions.h"
#include "app/data/rows.h"
#include "app/data/schema_columns.h"
#include "app/data/sql_value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace cutloom {

class AppDatabase;

enum class SqlType { Text, Integer, Real };

struct ColumnDef {
    QString field;    // row field name ("rootPath")
    QString sqlName;  // SQL name ("root_path")
    SqlType type;
    bool nullable;
    std::optional<QString> defaultSql;  // SQL literal
    std::optional<QString> constraint;
    // NOT NULL without a default: must be given on insert.
    bool requiredOnInsert() const { return !nullable && !defaultSql; }
    // "\"name\" TYPE NOT NULL DEFAULT x CONSTRAINT", as in the creation statement.
    QString definition() const;
};

// A part of an SQL statement with its bound parameters, in order.
struct SqlExpr {
    QString sql;
    QList<SqlValue> params;

    SqlExpr operator&&(const SqlExpr& other) const;
    SqlExpr operator||(const SqlExpr& other) const;
    static SqlExpr literal(QString sql) { return {std::move(sql), {}}; }
};

QString quoteIdentifier(const QString& name);

class Column {
public:
    Column(const ColumnDef* def, QString tableName) : def_(def), table_(std::move(tableName)) {}
    const ColumnDef& def() const { return *def_; }
    const QString& sqlName() const { return def_->sqlName; }
    const QString& tableName() const { return table_; }
    // "\"table\".\"column\""
    QString qualified() const;
    SqlExpr expr() const { return SqlExpr::literal(qualified()); }

    SqlExpr equals(const SqlValue& value) const;
    SqlExpr equalsColumn(const Column& other) const;
    SqlExpr like(const QString& pattern) const;
    SqlExpr isNull() const;

private:
    const ColumnDef* def_;
    QString table_;
};

struct ChangeSetFailure {
    QString field;
    QString message;
    bool operator==(const ChangeSetFailure&) const = default;
};

inline const char kNotNullableMessage[] =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline const char kRequiredMessage[] = "This value was required, but isn't present";

class TableBase {
public:
    TableBase(const AppDatabase* database, QString sqlName, const QList<ColumnDef>* columns,
              QString primaryKeyColumn, std::optional<QString> alias = std::nullopt);
    virtual ~TableBase() = default;

    const QString& tableName() const { return sqlName_; }
    // The alias when one is set, else the SQL name.
    const QString& effectiveName() const { return alias_ ? *alias_ : sqlName_; }
    const std::optional<QString>& alias() const { return alias_; }
    const AppDatabase* database() const { return database_; }

    QList<Column> columns() const;
    const QList<ColumnDef>& columnDefs() const { return *defs_; }
    // By SQL name; asserts that the column exists.
    Column column(const QString& sqlName) const;
    QSet<QString> primaryKey() const { return {primaryKey_}; }
    const QString& primaryKeyColumn() const { return primaryKey_; }

    // "CREATE TABLE IF NOT EXISTS \"t\" (..., PRIMARY KEY (\"pk\"));"
    QString createStatement() const;
    // "ALTER TABLE \"t\" ADD COLUMN <definition>;"
    QString addColumnStatement(const QString& sqlName) const;

    // Every failure in column order: a present NULL in a NOT NULL column; on insert, a required
    // column left absent.
    QList<ChangeSetFailure> checkChangeSet(const ColumnMap& changeSet, bool isInsert) const;

    bool operator==(const TableBase& other) const;

private:
    const AppDatabase* database_;
    QString sqlName_;
    const QList<ColumnDef>* defs_;
    QString primaryKey_;
    std::optional<QString> alias_;
};

size_t qHash(const TableBase& table, size_t seed = 0);

// The text of a refused change set: "Sorry, <printed> cannot be used for that because: \n• f: m\n".
QString changeSetFailureText(const QString& printed, const QList<ChangeSetFailure>& failures);

// Column definitions of each table, in declared order.
#define CUTLOOM_DECLARE_DEFS(TableClass, Row, Companion, sqlName, member, COLUMNS) \
    const QList<ColumnDef>& TableClass##Columns();
CUTLOOM_ALL_TABLES(CUTLOOM_DECLARE_DEFS)
#undef CUTLOOM_DECLARE_DEFS

#define CUTLOOM_COLUMN_ACCESSOR(field_, sql_, Type_, Null_, def_, constraint_) \
    Column field_() const { return this->column(QStringLiteral(sql_)); }

#define CUTLOOM_TABLE_CLASS(TableClass, RowType, CompanionType, sqlName, member, COLUMNS, pk)               \
    class TableClass : public TableBase {                                                                  \
    public:                                                                                                \
        using Row = RowType;                                                                               \
        explicit TableClass(const AppDatabase* database, std::optional<QString> alias = std::nullopt)      \
            : TableBase(database, QStringLiteral(sqlName), &TableClass##Columns(), QStringLiteral(pk),      \
                        std::move(alias)) {}                                                               \
        TableClass withAlias(const QString& alias) const { return TableClass(database(), alias); }        \
        /* Reads "prefix.column" keys when a prefix is given, else "column". */                            \
        Row map(const SqlRow& data, const QString& tablePrefix = {}) const {                               \
            return Row::fromSqlRow(data, tablePrefix);                                                     \
        }                                                                                                  \
        COLUMNS(CUTLOOM_COLUMN_ACCESSOR)                                                                   \
    };

CUTLOOM_TABLE_CLASS(SettingsTable, SettingRow, SettingsCompanion, "settings", settings, CUTLOOM_SETTINGS_COLUMNS, "key")
CUTLOOM_TABLE_CLASS(ProjectsTable, Project, ProjectsCompanion, "projects", projects, CUTLOOM_PROJECTS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(MediaAssetsTable, MediaAsset, MediaAssetsCompanion, "media_assets", mediaAssets, CUTLOOM_MEDIA_ASSETS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(TranscriptsTable, TranscriptRow, TranscriptsCompanion, "transcripts", transcripts, CUTLOOM_TRANSCRIPTS_COLUMNS, "asset_id")
CUTLOOM_TABLE_CLASS(ReelsTable, ReelRow, ReelsCompanion, "reels", reels, CUTLOOM_REELS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(ReelSegmentsTable, ReelSegmentRow, ReelSegmentsCompanion, "reel_segments", reelSegments, CUTLOOM_REEL_SEGMENTS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(TemplatesTable, TemplateRow, void, "templates", templates, CUTLOOM_TEMPLATES_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(AudioLibraryTable, AudioLibraryRow, AudioLibraryCompanion, "audio_library", audioLibrary, CUTLOOM_AUDIO_LIBRARY_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(GenerationsTable, GenerationRow, GenerationsCompanion, "generations", generations, CUTLOOM_GENERATIONS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(ExportsTable, ExportRow, ExportsCompanion, "exports", exports, CUTLOOM_EXPORTS_COLUMNS, "id")
CUTLOOM_TABLE_CLASS(SchedulesTable, ScheduleRow, SchedulesCompanion, "schedules", schedules, CUTLOOM_SCHEDULES_COLUMNS, "id")

#undef CUTLOOM_TABLE_CLASS
#undef CUTLOOM_COLUMN_ACCESSOR

}  // namespace cutloom
