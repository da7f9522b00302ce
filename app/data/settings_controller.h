#pragma once
// The one place a preference changes while the application runs. Holds the settings map (the rows
// read at start-up plus every change since) and publishes an AppSettings snapshot built from the
// whole map. A change writes the row first, then updates the map, then publishes; a failed write
// leaves map and snapshot as they were and fails the returned future. UI thread only.

#include "app/data/app_settings.h"
#include "app/data/settings_repository.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

class SettingsController : public QObject {
    Q_OBJECT
public:
    SettingsController(std::shared_ptr<SettingsRepository> repository, QHash<QString, QString> initialSettings,
                       QString defaultWorkDir, QObject* parent = nullptr);

    // The published snapshot.
    const AppSettings& state() const { return state_; }
    // AppSettings::fromMap of the map now.
    AppSettings snapshot() const { return AppSettings::fromMap(map_, defaultWorkDir_); }
    const QHash<QString, QString>& map() const { return map_; }

    // Stores `value` under `key` (none deletes the row and restores the default), then publishes.
    QFuture<void> set(const QString& key, const std::optional<QString>& value);

Q_SIGNALS:
    void changed(const cutloom::AppSettings& settings);

private:
    std::shared_ptr<SettingsRepository> repository_;
    QHash<QString, QString> map_;
    QString defaultWorkDir_;
    AppSettings state_;
};

}  // namespace cutloom
