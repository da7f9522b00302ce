#pragma once
// Small helpers for the database suites: waiting for futures (future_wait.h: the event loop runs
// the UI thread's side of every statement), and reading a file with SQLite directly.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QVariant>
#include <QtTest/QtTest>
#include "tests/support/future_wait.h"
#include <sqlite3.h>

namespace cutloom::test {

// Lets queued notices and the jobs they start settle.
inline void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
}

// A direct SQLite connection to a file, for building fixtures and inspecting results.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db_);
        // The application's worker may be writing: wait for it rather than read nothing.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close(db_); }
    void exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            qFatal("fixture SQL failed: %s (%s)", error, qPrintable(sql));
        }
    }
    // All values of the result as text rows ("NULL" for NULL).
    QList<QStringList> rows(const QString& sql) {
        QList<QStringList> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            qFatal("query failed: %s", sqlite3_errmsg(db_));
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out.append(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    QString value(const QString& sql) {
        const auto r = rows(sql);
        return r.isEmpty() ? QString() : r.first().value(0);
    }
    QStringList column(const QString& sql) {
        QStringList out;
        for (const auto& r : rows(sql)) {
            out.append(r.value(0));
        }
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace cutloom::test
