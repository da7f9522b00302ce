/*
 * Each method hands AppDatabase::run a closure and returns its future; the closure holds the
 * database pointer and copies of its arguments, not this, so the repository may be destroyed
 * before it runs but the database must outlive it.
 */
#include "app/data/settings_repository.h"

namespace cutloom {

QFuture<QHash<QString, QString>> SettingsRepository::loadAll() const {
    AppDatabase* db = database_;
    return db->run([db](Connection& c) {
        QHash<QString, QString> map;
        for (const SettingRow& row : c.selectRows(db->settings)) {
            map.insert(row.key, row.value);
        }
        return map;
    });
}

QFuture<void> SettingsRepository::put(const QString& key, const std::optional<QString>& value) const {
    AppDatabase* db = database_;
    return db->run([db, key, value](Connection& c) {
        if (!value) {
            c.remove(db->settings, db->settings.key().equals(key));
            return;
        }
        // Key is the primary key, so the upsert keeps one row per key whether or not it was there
        // before.
        c.insert(db->settings, SettingsCompanion::insert(key, *value), Connection::InsertMode::Upsert);
    });
}

QFuture<std::optional<QString>> SettingsRepository::getSettingValue(const QString& key) const {
    AppDatabase* db = database_;
    return db->run([db, key](Connection& c) -> std::optional<QString> {
        const auto rows = c.selectRows(db->settings, db->settings.key().equals(key));
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        return rows.first().value;
    });
}

}  // namespace cutloom
