/*
 * Turns the column lists into run-time table descriptions and builds SQL text from them. Each
 * table gets one static list of ColumnDef values; a TableBase points to that list and hands out
 * Column objects that point to its entries. Columns produce SqlExpr conditions, which carry their
 * SQL and bound values together and can be joined with && and ||. The same definitions drive the
 * CREATE TABLE and ALTER TABLE statements and the check of a change set before it is written.
 */
#include "app/data/schema.h"

#include <QDateTime>

namespace cutloom {

namespace {

// The general template has no body, so a column of a type without a specialisation below does not
// build. Flags and times share INTEGER storage with whole numbers.
template <class T> constexpr SqlType sqlTypeOf();
template <> constexpr SqlType sqlTypeOf<QString>() { return SqlType::Text; }
template <> constexpr SqlType sqlTypeOf<qint64>() { return SqlType::Integer; }
template <> constexpr SqlType sqlTypeOf<double>() { return SqlType::Real; }
template <> constexpr SqlType sqlTypeOf<bool>() { return SqlType::Integer; }
template <> constexpr SqlType sqlTypeOf<QDateTime>() { return SqlType::Integer; }

// The suffix matches the word in the column list: CUTLOOM_COLUMN_DEF pastes NotNull or Nullable
// onto kIsNullable_.
constexpr bool kIsNullable_NotNull = false;
constexpr bool kIsNullable_Nullable = true;

// A null pointer means that the column has no default or constraint, which differs from an empty
// text.
std::optional<QString> optionalText(const char* text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

QString sqlTypeName(SqlType type) {
    switch (type) {
    case SqlType::Text: return QStringLiteral("TEXT");
    case SqlType::Integer: return QStringLiteral("INTEGER");
    case SqlType::Real: return QStringLiteral("REAL");
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers can
    // warn when a new SqlType is not handled.
    return {};
}

}  // namespace

#define CUTLOOM_COLUMN_DEF(field_, sql_, Type_, Null_, def_, constraint_)                            \
    ColumnDef{QStringLiteral(#field_), QStringLiteral(sql_), sqlTypeOf<Type_>(), kIsNullable_##Null_, \
              optionalText(def_), optionalText(constraint_)},

// The list is built on the first call and keeps its address until the program ends. TableBase and
// Column rely on that, since they hold pointers into it.
#define CUTLOOM_DEFINE_DEFS(TableClass, Row, Companion, sqlName, member, COLUMNS) \
    const QList<ColumnDef>& TableClass##Columns() {                                \
        static const QList<ColumnDef> defs{COLUMNS(CUTLOOM_COLUMN_DEF)};           \
        return defs;                                                               \
    }
CUTLOOM_ALL_TABLES(CUTLOOM_DEFINE_DEFS)
#undef CUTLOOM_DEFINE_DEFS
#undef CUTLOOM_COLUMN_DEF

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    // A quote inside a name is doubled, so a"b becomes "a""b" and stays one identifier.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ColumnDef::definition() const {
    QString text = quoteIdentifier(sqlName) + QLatin1Char(' ') + sqlTypeName(type) +
                   (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default and the constraint are inserted as raw SQL, so a text default must bring its own
    // quotes. A NOT NULL text column x with the default 'a' gives "x" TEXT NOT NULL DEFAULT 'a'.
    if (defaultSql) {
        text += QStringLiteral(" DEFAULT ") + *defaultSql;
    }
    if (constraint) {
        text += QLatin1Char(' ') + *constraint;
    }
    return text;
}

SqlExpr SqlExpr::operator&&(const SqlExpr& other) const {
    // Both sides are bracketed to keep their grouping: (a || b) && c becomes ((a) OR (b)) AND (c).
    // The left values come before the right ones, matching the order of the ? marks.
    SqlExpr e{QLatin1Char('(') + sql + QStringLiteral(") AND (") + other.sql + QLatin1Char(')'), params};
    e.params.append(other.params);
    return e;
}

SqlExpr SqlExpr::operator||(const SqlExpr& other) const {
    SqlExpr e{QLatin1Char('(') + sql + QStringLiteral(") OR (") + other.sql + QLatin1Char(')'), params};
    e.params.append(other.params);
    return e;
}

QString Column::qualified() const { return quoteIdentifier(table_) + QLatin1Char('.') + quoteIdentifier(def_->sqlName); }

SqlExpr Column::equals(const SqlValue& value) const {
    // In SQL `= NULL` is never true, so a null value becomes an IS NULL test with nothing to bind.
    if (value.isNull()) {
        return isNull();
    }
    return {qualified() + QStringLiteral(" = ?"), {value}};
}

// Compares two columns, as a join needs, without bound values. Rows where either side is null do
// not match.
SqlExpr Column::equalsColumn(const Column& other) const {
    return SqlExpr::literal(qualified() + QStringLiteral(" = ") + other.qualified());
}

// The pattern is bound as it is, so % and _ in it act as wildcards.
SqlExpr Column::like(const QString& pattern) const { return {qualified() + QStringLiteral(" LIKE ?"), {pattern}}; }

SqlExpr Column::isNull() const { return SqlExpr::literal(qualified() + QStringLiteral(" IS NULL")); }

// The database and the column list are kept as plain pointers and not owned; both must outlive the
// table object.
TableBase::TableBase(const AppDatabase* database, QString sqlName, const QList<ColumnDef>* columns,
                     QString primaryKeyColumn, std::optional<QString> alias)
    : database_(database), sqlName_(std::move(sqlName)), defs_(columns), primaryKey_(std::move(primaryKeyColumn)),
      alias_(std::move(alias)) {}

QList<Column> TableBase::columns() const {
    QList<Column> list;
    list.reserve(defs_->size());
    for (const ColumnDef& def : *defs_) {
        // Columns are qualified with effectiveName(), whereas the statements that create or alter
        // the table use sqlName_.
        list.append(Column(&def, effectiveName()));
    }
    return list;
}

Column TableBase::column(const QString& sqlName) const {
    for (const ColumnDef& def : *defs_) {
        if (def.sqlName == sqlName) {
            return Column(&def, effectiveName());
        }
    }
    // An unknown name is treated as a programming error: qFatal ends the program, which is why no
    // return follows.
    qFatal("No column %s in table %s", qPrintable(sqlName), qPrintable(sqlName_));
}

// The primary key is a separate clause after the columns and covers one column. A table that
// already exists is left as it is, so a column added later needs addColumnStatement.
QString TableBase::createStatement() const {
    QStringList parts;
    for (const ColumnDef& def : *defs_) {
        parts.append(def.definition());
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(sqlName_) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") + quoteIdentifier(primaryKey_) +
           QStringLiteral("));");
}

QString TableBase::addColumnStatement(const QString& sqlName) const {
    for (const ColumnDef& def : *defs_) {
        if (def.sqlName == sqlName) {
            return QStringLiteral("ALTER TABLE ") + quoteIdentifier(sqlName_) + QStringLiteral(" ADD COLUMN ") +
                   def.definition() + QLatin1Char(';');
        }
    }
    qFatal("No column %s in table %s", qPrintable(sqlName), qPrintable(sqlName_));
}

// Reports failures in declared column order. A null for a NOT NULL column fails on insert and
// update alike, but a missing column counts only on insert, because an update may name just the
// columns it changes. Entries that match no column are ignored.
QList<ChangeSetFailure> TableBase::checkChangeSet(const ColumnMap& changeSet, bool isInsert) const {
    QList<ChangeSetFailure> failures;
    for (const ColumnDef& def : *defs_) {
        const SqlValue* present = nullptr;
        for (const auto& entry : changeSet) {
            if (entry.first == def.sqlName) {
                present = &entry.second;
                break;
            }
        }
        if (present) {
            if (present->isNull() && !def.nullable) {
                failures.append({def.field, QString::fromUtf8(kNotNullableMessage)});
            }
        } else if (isInsert && def.requiredOnInsert()) {
            failures.append({def.field, QString::fromUtf8(kRequiredMessage)});
        }
    }
    return failures;
}

// Two aliases of one table are unequal when their effective names differ, which keeps the sides of
// a self-join apart. The hash below uses the same three values and must change together with this.
bool TableBase::operator==(const TableBase& other) const {
    return sqlName_ == other.sqlName_ && effectiveName() == other.effectiveName() && database_ == other.database_;
}

size_t qHash(const TableBase& table, size_t seed) {
    seed = ::qHash(table.effectiveName(), seed);
    seed = ::qHash(table.tableName(), seed);
    return ::qHash(quintptr(table.database()), seed);
}

QString changeSetFailureText(const QString& printed, const QList<ChangeSetFailure>& failures) {
    // The heading is written even for an empty list; each failure then adds one line.
    QString text = QStringLiteral("Sorry, ") + printed + QStringLiteral(" cannot be used for that because: \n");
    for (const ChangeSetFailure& f : failures) {
        text += QStringLiteral("• ") + f.field + QStringLiteral(": ") + f.message + QLatin1Char('\n');
    }
    return text;
}

}  // namespace cutloom
