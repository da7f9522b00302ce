/*
 * Starts a query again when a change notice names a table it reads, and records how each run
 * ended.
 */
#include "app/data/watched_query.h"

#include "app/core/app_failure.h"

namespace cutloom {

WatchedQueryBase::WatchedQueryBase(AppDatabase* database, QSet<QString> tables)
    : database_(database), tables_(std::move(tables)) {
    connect(database, &AppDatabase::tablesChanged, this, &WatchedQueryBase::onTablesChanged);
}

QString WatchedQueryBase::errorText() const { return error_ ? describeError(error_) : QString(); }

void WatchedQueryBase::onTablesChanged(const QSet<QString>& tables) {
    if (tables_.intersects(tables)) {
        start();
    }
}

void WatchedQueryBase::finishRun(std::exception_ptr error) {
    // A null error clears the previous failure. Error and count are set before the signal, so
    // slots see the finished run.
    error_ = std::move(error);
    ++runs_;
    Q_EMIT changed();
}

}  // namespace cutloom
