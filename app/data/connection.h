#pragma once
// The SQLite connection as the database worker thread sees it. Everything here is synchronous and
// runs only on that thread, inside a job given to AppDatabase::run / AppDatabase::transaction; the
// UI thread never holds a Connection. Statements are built from table and column objects with every
// value bound as a parameter.

#include "app/data/schema.h"
#include "app/data/sql_value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace cutloom {

struct OrderTerm {
    SqlExpr expr;
    bool descending = false;
    static OrderTerm asc(const Column& c) { return {c.expr(), false}; }
    static OrderTerm desc(const Column& c) { return {c.expr(), true}; }
};

struct Join {
    const TableBase* table = nullptr;
    SqlExpr on;
    bool left = false;
};

// SELECT <every column of `from` and the joined tables> [, extra AS "name"] FROM ... Columns are
// named "table.column" when the query joins tables (or `prefixColumns` is set), else "column".
struct SelectQuery {
    const TableBase* from = nullptr;
    QList<Join> joins;
    QList<QPair<SqlExpr, QString>> extraColumns;
    std::optional<SqlExpr> where;
    QList<SqlExpr> groupBy;
    QList<OrderTerm> orderBy;
    std::optional<qint64> limit;
    bool prefixColumns = false;
};

class Connection {
public:
    enum class InsertMode {
        Insert,  // plain insert; a duplicate key is an error
        Upsert,  // insert, or update the given columns of the row with the same primary key
    };

    explicit Connection(sqlite3* handle);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // Raw SQL without parameters: only the schema steps (creation, upgrade, pragmas) use these.
    void executeRaw(const QString& sql);
    QList<SqlRow> queryRaw(const QString& sql, const QList<SqlValue>& params = {});
    // Runs one statement with parameters; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QList<SqlValue>& params = {});
    bool inTransaction() const;

    // Insert of a change set or a whole row record. Passes the table's change-set check first
    // (throws InvalidDataException, nothing reaches SQLite).
    template <class Table, class Data>
    void insert(const Table& table, const Data& data, InsertMode mode = InsertMode::Insert) {
        insertColumns(table, data.toColumns(), data.toString(), mode);
    }
    void insertColumns(const TableBase& table, const ColumnMap& columns, const QString& printed,
                       InsertMode mode = InsertMode::Insert);

    // UPDATE of the present columns of the rows `where` selects; returns the number of rows changed.
    template <class Table, class ChangeSet>
    qint64 update(const Table& table, const ChangeSet& changeSet, const SqlExpr& where) {
        return updateColumns(table, changeSet.toColumns(), changeSet.toString(), where);
    }
    qint64 updateColumns(const TableBase& table, const ColumnMap& columns, const QString& printed,
                         const SqlExpr& where);

    // DELETE of the rows `where` selects (all rows without a condition); returns the count.
    qint64 remove(const TableBase& table, const std::optional<SqlExpr>& where);

    QList<SqlRow> select(const SelectQuery& query);

    template <class Table>
    QList<typename Table::Row> selectRows(const Table& table, std::optional<SqlExpr> where = std::nullopt,
                                          QList<OrderTerm> orderBy = {}, std::optional<qint64> limit = std::nullopt) {
        SelectQuery q;
        q.from = &table;
        q.where = std::move(where);
        q.orderBy = std::move(orderBy);
        q.limit = limit;
        QList<typename Table::Row> rows;
        for (const SqlRow& row : select(q)) {
            rows.append(table.map(row));
        }
        return rows;
    }

    // Runs `body` inside a transaction (a savepoint when one is already open): committed when it
    // returns, rolled back when it throws (and the exception passes on).
    template <class F>
    auto transaction(F&& body) -> std::invoke_result_t<F> {
        const QString savepoint = begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                body();
                commit(savepoint);
            } else {
                auto result = body();
                commit(savepoint);
                return result;
            }
        } catch (...) {
            rollback(savepoint);
            throw;
        }
    }

    // The tables changed by each transaction committed since the last call (one set per commit;
    // cascaded changes included). Rolled-back changes never appear.
    QList<QSet<QString>> takeCommittedChanges();

private:
    sqlite3_stmt* prepare(const QString& sql);
    void bind(sqlite3_stmt* stmt, const QList<SqlValue>& params, const QString& sql);
    [[noreturn]] void fail(int rc, const QString& sql);
    QString begin();
    void commit(const QString& savepoint);
    void rollback(const QString& savepoint);

    static void updateHook(void* self, int op, const char* database, const char* table, long long rowid);
    static int commitHook(void* self);
    static void rollbackHook(void* self);

    sqlite3* db_;
    QHash<QString, sqlite3_stmt*> statements_;
    QSet<QString> pending_;
    QList<QSet<QString>> committed_;
    int savepointDepth_ = 0;
};

}  // namespace cutloom
