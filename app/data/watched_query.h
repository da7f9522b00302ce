#pragma once
// A watched query: a read that runs once when made and again after every committed change of a
// table it reads, emitting `changed` once per run (a new value, or an error). Nothing polls: runs
// are started by AppDatabase::tablesChanged. UI thread only; the reads themselves run on the
// database worker. Whoever holds the shared pointer keeps the query alive; when the last holder
// lets go, the query is released and stops listening.

#include "app/data/app_database.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class WatchedQueryBase : public QObject {
    Q_OBJECT
public:
    WatchedQueryBase(AppDatabase* database, QSet<QString> tables);
    const QSet<QString>& tables() const { return tables_; }
    // The latest run failed (its error is kept until a run succeeds).
    bool hasError() const { return bool(error_); }
    std::exception_ptr error() const { return error_; }
    // describeError of the latest error; empty without one.
    QString errorText() const;
    // Runs completed so far.
    int runs() const { return runs_; }

Q_SIGNALS:
    // After each run: the value, or the error, is new.
    void changed();

protected:
    virtual void start() = 0;
    void finishRun(std::exception_ptr error);
    AppDatabase* database() const { return database_; }

private:
    void onTablesChanged(const QSet<QString>& tables);

    QPointer<AppDatabase> database_;
    QSet<QString> tables_;
    std::exception_ptr error_;
    int runs_ = 0;
};

template <class T>
class WatchedQuery : public WatchedQueryBase {
public:
    using Job = std::function<T(Connection&)>;

    // Prefer makeWatchedQuery, which also starts the first run.
    WatchedQuery(AppDatabase* database, QSet<QString> tables, Job job)
        : WatchedQueryBase(database, std::move(tables)), job_(std::move(job)) {}

    // The latest value; none before the first run succeeded. After a failed run the previous value stays.
    const std::optional<T>& value() const { return value_; }
    bool hasValue() const { return value_.has_value(); }

    void start() override {
        AppDatabase* db = database();
        if (!db) {
            return;
        }
        db->run(job_).then(this, [this](QFuture<T> done) {
            try {
                value_ = done.result();
                finishRun(nullptr);
            } catch (...) {
                finishRun(std::current_exception());
            }
        });
    }

private:
    Job job_;
    std::optional<T> value_;
};

// A watched query owned by the returned pointer; its first run is started at once.
template <class T>
std::shared_ptr<WatchedQuery<T>> makeWatchedQuery(AppDatabase* database, QSet<QString> tables,
                                                  typename WatchedQuery<T>::Job job) {
    std::shared_ptr<WatchedQuery<T>> query(new WatchedQuery<T>(database, std::move(tables), std::move(job)),
                                           [](WatchedQuery<T>* q) { q->deleteLater(); });
    query->start();
    return query;
}

}  // namespace cutloom
