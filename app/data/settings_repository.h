#pragma once
// The only code that reads and writes the `settings` table. Asynchronous; never blocks the caller.

#include "app/data/app_database.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <optional>

namespace cutloom {

class SettingsRepository {
public:
    explicit SettingsRepository(AppDatabase* database) : database_(database) {}

    // Every row as key -> value. The run's first statement: it opens (creates, upgrades) the file.
    QFuture<QHash<QString, QString>> loadAll() const;
    // A text inserts the row or replaces the value of the row with that key; none deletes the row
    // (a missing row is no error).
    QFuture<void> put(const QString& key, const std::optional<QString>& value) const;
    // The stored value, or none when there is no row.
    QFuture<std::optional<QString>> getSettingValue(const QString& key) const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
};

}  // namespace cutloom
