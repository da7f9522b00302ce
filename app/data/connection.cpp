/*
 * Runs SQL on one SQLite handle and records which tables each commit touched. insertColumns,
 * updateColumns, remove and select turn table and column objects into SQL text plus a matching
 * list of values, then hand both to execute or queryRaw, which prepare or reuse a statement, bind,
 * step and reset it. Meanwhile SQLite's hooks fill pending_ as rows change, move it to committed_
 * at commit and drop it at rollback, until takeCommittedChanges collects the result. Failures
 * leave as exceptions, which is what makes the transaction template roll back.
 */
#include "app/data/connection.h"

#include "app/data/database_errors.h"

#include <sqlite3.h>

namespace cutloom {

// SQLite keeps `this` as the hook argument, so the object must stay at one address while the hooks
// are set. A handle has one slot per hook kind: a second Connection on the same handle would
// displace these.
Connection::Connection(sqlite3* handle) : db_(handle) {
    sqlite3_update_hook(db_, &Connection::updateHook, this);
    sqlite3_commit_hook(db_, &Connection::commitHook, this);
    sqlite3_rollback_hook(db_, &Connection::rollbackHook, this);
}

Connection::~Connection() {
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements remain, so the cached ones
    // go first. The handle itself is not closed here and must still be open when this runs.
    for (sqlite3_stmt* stmt : std::as_const(statements_)) {
        sqlite3_finalize(stmt);
    }
    // Later work on the still open handle must not call into a destroyed object.
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
}

// SQLite calls this for each changed row; the set reduces that to one entry per table, so 500
// updated rows of one table leave one name.
void Connection::updateHook(void* self, int, const char*, const char* table, long long) {
    static_cast<Connection*>(self)->pending_.insert(QString::fromUtf8(table));
}

int Connection::commitHook(void* self) {
    auto* c = static_cast<Connection*>(self);
    if (!c->pending_.isEmpty()) {
        c->committed_.append(c->pending_);
        c->pending_.clear();
    }
    return 0;  // let the commit proceed
}

void Connection::rollbackHook(void* self) { static_cast<Connection*>(self)->pending_.clear(); }

// Inside an open transaction pending_ is left alone, since those changes still await their commit.
// The list is emptied as it is returned, so each set is delivered once.
QList<QSet<QString>> Connection::takeCommittedChanges() {
    if (!inTransaction()) {
        // A statement outside a transaction that failed leaves nothing to publish.
        pending_.clear();
    }
    return std::exchange(committed_, {});
}

// Call this before anything else uses the handle, because SQLite keeps only its latest error. The
// message is copied into the exception before unwinding lets StatementReset touch the statement.
void Connection::fail(int rc, const QString& sql) {
    const int extended = sqlite3_extended_errcode(db_);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    throw SqliteException(extended ? extended : rc, message, sql);
}

// The cache key is the exact SQL text. Values are bound rather than written into the text, so
// calls differing only in values share one statement. The cache owns it: callers reset it but
// never finalize it.
sqlite3_stmt* Connection::prepare(const QString& sql) {
    if (sqlite3_stmt* cached = statements_.value(sql)) {
        return cached;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, sql);
    }
    statements_.insert(sql, stmt);
    return stmt;
}

void Connection::bind(sqlite3_stmt* stmt, const QList<SqlValue>& params, const QString& sql) {
    // SQLite would read a parameter left unbound as NULL without an error, so a count mismatch is
    // refused here.
    if (params.size() != sqlite3_bind_parameter_count(stmt)) {
        throw DatabaseException(QStringLiteral("Statement expects %1 parameters, got %2: %3")
                                    .arg(sqlite3_bind_parameter_count(stmt))
                                    .arg(params.size())
                                    .arg(sql));
    }
    for (int i = 0; i < params.size(); ++i) {
        const SqlValue& v = params.at(i);
        int rc = SQLITE_OK;
        switch (v.type()) {
        // SQLite numbers parameters from 1, hence i + 1 throughout.
        case SqlValue::Type::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
        case SqlValue::Type::Integer: rc = sqlite3_bind_int64(stmt, i + 1, v.integer()); break;
        case SqlValue::Type::Real: rc = sqlite3_bind_double(stmt, i + 1, v.real()); break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = v.text().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone at the end of
            // this case, before the statement is stepped.
            rc = sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            fail(rc, sql);
        }
    }
}

namespace {
// Resets a cached statement whatever happens, so it never holds a read lock or stale bindings.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

SqlValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return SqlValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_NULL: return SqlValue();
    // Blobs take this path too and are read as UTF-8 text. sqlite3_column_text comes first because
    // it may convert the value, and sqlite3_column_bytes then gives the length of the converted
    // form.
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    }
}
}  // namespace

QList<SqlRow> Connection::queryRaw(const QString& sql, const QList<SqlValue>& params) {
    sqlite3_stmt* stmt = prepare(sql);
    // Set up before bind, so a failed binding also leaves the cached statement reset for its next
    // use.
    StatementReset reset{stmt};
    bind(stmt, params, sql);
    QList<SqlRow> rows;
    const int count = sqlite3_column_count(stmt);
    // One name-to-index map is shared by the rows of this result instead of being rebuilt for
    // each.
    auto names = std::make_shared<SqlRow::Names>();
    for (int i = 0; i < count; ++i) {
        // A later column of the same name wins, as in a map.
        names->insert(QString::fromUtf8(sqlite3_column_name(stmt, i)), i);
    }
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(rc, sql);
        }
        QList<SqlValue> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            values.append(columnValue(stmt, i));
        }
        rows.append(SqlRow(names, std::move(values)));
    }
    return rows;
}

qint64 Connection::execute(const QString& sql, const QList<SqlValue>& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset reset{stmt};
    bind(stmt, params, sql);
    int rc;
    // Steps to the end even if the statement yields rows, which are discarded; stopping early
    // would leave it unfinished.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(rc, sql);
    }
    // Rows changed by triggers or foreign key actions are not counted. The number belongs to the
    // latest INSERT, UPDATE or DELETE on the handle, so it means nothing after other kinds of
    // statement.
    return sqlite3_changes64(db_);
}

// sqlite3_exec accepts several statements separated by semicolons and bypasses the statement
// cache. Its error text is allocated by SQLite, so it is copied and then freed before the throw.
void Connection::executeRaw(const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqliteException(sqlite3_extended_errcode(db_), message, sql);
    }
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// The returned name tells commit and rollback which level they end: empty for the real
// transaction, otherwise a savepoint. Three nested calls give an empty name, then sp1, then sp2.
QString Connection::begin() {
    if (!inTransaction()) {
        executeRaw(QStringLiteral("BEGIN"));
        return {};
    }
    const QString name = QStringLiteral("sp%1").arg(++savepointDepth_);
    executeRaw(QStringLiteral("SAVEPOINT ") + name);
    return name;
}

void Connection::commit(const QString& savepoint) {
    if (savepoint.isEmpty()) {
        executeRaw(QStringLiteral("COMMIT"));
    } else {
        // RELEASE only merges the work into the enclosing level; the commit hook waits for the
        // outer COMMIT. The depth drops after success, so if RELEASE throws, the rollback that
        // follows does the only decrement.
        executeRaw(QStringLiteral("RELEASE ") + savepoint);
        --savepointDepth_;
    }
}

// Calls sqlite3_exec directly and ignores its result, because this runs in a catch block where a
// new exception would replace the original one.
void Connection::rollback(const QString& savepoint) {
    // Best effort: a failed COMMIT may already have ended the transaction.
    if (savepoint.isEmpty()) {
        if (inTransaction()) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        pending_.clear();
    } else {
        const QByteArray sp = savepoint.toUtf8();
        // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack; RELEASE then
        // removes it.
        sqlite3_exec(db_, ("ROLLBACK TO " + sp + "; RELEASE " + sp).constData(), nullptr, nullptr, nullptr);
        --savepointDepth_;
    }
}

void Connection::insertColumns(const TableBase& table, const ColumnMap& columns, const QString& printed,
                               InsertMode mode) {
    const QList<ChangeSetFailure> failures = table.checkChangeSet(columns, true);
    if (!failures.isEmpty()) {
        throw InvalidDataException(changeSetFailureText(printed, failures));
    }
    QStringList names;
    QStringList marks;
    QList<SqlValue> params;
    // Names, marks and values grow in the same loop, so the nth question mark belongs to the nth
    // column.
    for (const auto& [name, value] : columns) {
        names.append(quoteIdentifier(name));
        marks.append(QStringLiteral("?"));
        params.append(value);
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table.tableName());
    // SQLite has no form with empty column and value lists, so a row without given columns needs
    // DEFAULT VALUES.
    sql += names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                 marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    // "excluded" is SQLite's name for the row that failed to insert. With key id and columns id
    // and name, quoting aside, this adds ON CONFLICT (id) DO UPDATE SET name = excluded.name. With
    // id alone nothing is left to set, so an existing row stays as it is.
    if (mode == InsertMode::Upsert) {
        QStringList sets;
        for (const auto& entry : columns) {
            if (entry.first != table.primaryKeyColumn() && entry.first != QLatin1String("rowid")) {
                sets.append(quoteIdentifier(entry.first) + QStringLiteral(" = \"excluded\".") +
                            quoteIdentifier(entry.first));
            }
        }
        sql += QStringLiteral(" ON CONFLICT (") + quoteIdentifier(table.primaryKeyColumn()) + QStringLiteral(") DO ");
        sql += sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    execute(sql, params);
}

qint64 Connection::updateColumns(const TableBase& table, const ColumnMap& columns, const QString& printed,
                                 const SqlExpr& where) {
    const QList<ChangeSetFailure> failures = table.checkChangeSet(columns, false);
    if (!failures.isEmpty()) {
        throw InvalidDataException(changeSetFailureText(printed, failures));
    }
    // An UPDATE with an empty SET list is a syntax error, so nothing to change counts as zero
    // rows.
    if (columns.isEmpty()) {
        return 0;
    }
    QStringList sets;
    QList<SqlValue> params;
    for (const auto& [name, value] : columns) {
        sets.append(quoteIdentifier(name) + QStringLiteral(" = ?"));
        params.append(value);
    }
    // Condition values follow the column values because SET precedes WHERE in the text: two
    // columns and a one-value condition bind as 1, 2 and 3.
    params.append(where.params);
    return execute(QStringLiteral("UPDATE ") + quoteIdentifier(table.tableName()) + QStringLiteral(" SET ") +
                       sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where.sql,
                   params);
}

qint64 Connection::remove(const TableBase& table, const std::optional<SqlExpr>& where) {
    // Always with a condition: SQLite's truncate shortcut for an unconditional DELETE would skip
    // the update hook, and with it the change notice.
    const SqlExpr condition = where ? *where : SqlExpr::literal(QStringLiteral("1"));
    return execute(QStringLiteral("DELETE FROM ") + quoteIdentifier(table.tableName()) + QStringLiteral(" WHERE ") +
                       condition.sql,
                   condition.params);
}

// Placeholders are positional, so each clause must append its values in the order its text
// appears: extra columns, joins, WHERE, GROUP BY, ORDER BY, LIMIT. Moving a clause without its
// append would bind values to the wrong marks.
QList<SqlRow> Connection::select(const SelectQuery& query) {
    Q_ASSERT(query.from);
    // Joined tables may share column names, and queryRaw keeps only the last column of a name.
    // Prefixing keeps a.id and b.id apart.
    const bool prefix = query.prefixColumns || !query.joins.isEmpty();
    QStringList columns;
    auto addTable = [&](const TableBase* table) {
        for (const Column& c : table->columns()) {
            columns.append(prefix ? c.qualified() + QStringLiteral(" AS ") +
                                        quoteIdentifier(table->effectiveName() + QLatin1Char('.') + c.sqlName())
                                  : c.qualified());
        }
    };
    auto tableClause = [](const TableBase* table) {
        QString text = quoteIdentifier(table->tableName());
        if (table->alias()) {
            text += QStringLiteral(" AS ") + quoteIdentifier(*table->alias());
        }
        return text;
    };
    addTable(query.from);
    for (const Join& j : query.joins) {
        addTable(j.table);
    }
    QList<SqlValue> params;
    for (const auto& [expr, name] : query.extraColumns) {
        columns.append(expr.sql + QStringLiteral(" AS ") + quoteIdentifier(name));
        params.append(expr.params);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  tableClause(query.from);
    for (const Join& j : query.joins) {
        sql += (j.left ? QStringLiteral(" LEFT OUTER JOIN ") : QStringLiteral(" INNER JOIN ")) + tableClause(j.table) +
               QStringLiteral(" ON ") + j.on.sql;
        params.append(j.on.params);
    }
    if (query.where) {
        sql += QStringLiteral(" WHERE ") + query.where->sql;
        params.append(query.where->params);
    }
    if (!query.groupBy.isEmpty()) {
        QStringList terms;
        for (const SqlExpr& g : query.groupBy) {
            terms.append(g.sql);
            params.append(g.params);
        }
        sql += QStringLiteral(" GROUP BY ") + terms.join(QStringLiteral(", "));
    }
    if (!query.orderBy.isEmpty()) {
        QStringList terms;
        for (const OrderTerm& o : query.orderBy) {
            terms.append(o.expr.sql + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
            params.append(o.expr.params);
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    if (query.limit) {
        // Bound rather than printed, so queries differing only in their limit reuse one cached
        // statement.
        sql += QStringLiteral(" LIMIT ?");
        params.append(SqlValue(*query.limit));
    }
    return queryRaw(sql, params);
}

}  // namespace cutloom
