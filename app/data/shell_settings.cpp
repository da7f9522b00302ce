/*
 * Keeps a settings map in memory and emits changed(key) for keys that really differ, counting a
 * missing key and an empty text as different. A single change goes through the store first; a
 * replacement of the whole map is not written back.
 */
#include "app/data/shell_settings.h"

#include "app/l10n/ui_languages.h"

#include <QCoreApplication>
#include <QSet>

namespace cutloom {

ShellSettings::ShellSettings(QHash<QString, QString> initial, Store store, QObject* parent)
    : QObject(parent), map_(std::move(initial)), store_(std::move(store)) {}

QString ShellSettings::locale() const { return normalizeUiLanguageCode(map_.value(QStringLiteral("locale"))); }

QFuture<void> ShellSettings::set(const QString& key, const std::optional<QString>& value) {
    QFuture<void> stored = store_ ? store_(key, value) : QtFuture::makeReadyFuture();
    // Runs on this object's thread, and is skipped when the store's future fails, leaving the map
    // as it was.
    return stored.then(this, [this, key, value] {
        // The store may have told us already (replaceAll); a key is announced once per change.
        const bool differs = value ? (!map_.contains(key) || map_.value(key) != *value) : map_.contains(key);
        if (value) {
            map_.insert(key, *value);
        } else {
            map_.remove(key);
        }
        if (differs) {
            Q_EMIT changed(key);
        }
    });
}

void ShellSettings::replaceAll(QHash<QString, QString> map) {
    QSet<QString> keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (map_.value(it.key()) != it.value() || !map_.contains(it.key())) {
            keys.insert(it.key());
        }
    }
    for (auto it = map_.cbegin(); it != map_.cend(); ++it) {
        if (!map.contains(it.key())) {
            keys.insert(it.key());
        }
    }
    // The map is replaced before the first signal, so a slot that reads other keys sees the
    // complete new state.
    map_ = std::move(map);
    for (const QString& key : keys) {
        Q_EMIT changed(key);
    }
}

}  // namespace cutloom
