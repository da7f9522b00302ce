#pragma once
// Texts kept in the desktop's secure credential storage (the secure-storage plug-in), with an
// in-memory cache of what was read or written in this run. Keys in use: "gemini_api_key",
// "google_credentials". Values never reach a log line.

#include "app/platform/desktop_plugins.h"
#include "app/core/provider_container.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <optional>

namespace cutloom {

class SecureStore {
public:
    explicit SecureStore(SecureStoragePlugin* storage) : storage_(storage) {}
    QFuture<std::optional<QString>> read(const QString& key);
    QFuture<void> write(const QString& key, const QString& value);
    QFuture<void> remove(const QString& key);

private:
    SecureStoragePlugin* storage_;
    QHash<QString, std::optional<QString>> cache_;
};

extern const Provider<SecureStore> secureStoreProvider;

}  // namespace cutloom
