#include "app/data/settings_controller.h"

namespace cutloom {

SettingsController::SettingsController(std::shared_ptr<SettingsRepository> repository,
                                       QHash<QString, QString> initialSettings, QString defaultWorkDir,
                                       QObject* parent)
    : QObject(parent),
      repository_(std::move(repository)),
      map_(std::move(initialSettings)),
      defaultWorkDir_(std::move(defaultWorkDir)),
      state_(snapshot()) {}

QFuture<void> SettingsController::set(const QString& key, const std::optional<QString>& value) {
    // The continuation runs only after the row is stored; a failed write passes its error on and
    // the map is never touched.
    return repository_->put(key, value).then(this, [this, key, value] {
        if (value) {
            map_.insert(key, *value);
        } else {
            map_.remove(key);
        }
        state_ = snapshot();
        Q_EMIT changed(state_);
    });
}

}  // namespace cutloom
