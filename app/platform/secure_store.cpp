/*
 * Puts a cache in front of the secure-storage plug-in: read answers from it when it can, and write
 * and remove update it once the plug-in has succeeded.
 */
#include "app/platform/secure_store.h"

#include "app/platform/plugin_error.h"
#include "app/platform/platform_plugins.h"

namespace cutloom {

QFuture<std::optional<QString>> SecureStore::read(const QString& key) {
    const auto cached = cache_.constFind(key);
    // A key found to be absent is cached as well, as nullopt, so this tests for the entry and not
    // for its value.
    if (cached != cache_.constEnd()) {
        return QtFuture::makeReadyFuture(cached.value());
    }
    if (storage_ == nullptr) {
        return plugin_future::failed<std::optional<QString>>(QStringLiteral("secure storage is not available"));
    }
    return storage_->read(key).then([this, key](std::optional<QString> value) {
        cache_.insert(key, value);
        return value;
    });
}

QFuture<void> SecureStore::write(const QString& key, const QString& value) {
    if (storage_ == nullptr) {
        return plugin_future::failed(QStringLiteral("secure storage is not available"));
    }
    // Dropped first: the continuation is skipped when the write fails, and the next read then asks
    // the storage instead of answering with the old text.
    cache_.remove(key);
    return storage_->write(key, value).then([this, key, value] { cache_.insert(key, value); });
}

QFuture<void> SecureStore::remove(const QString& key) {
    if (storage_ == nullptr) {
        return plugin_future::failed(QStringLiteral("secure storage is not available"));
    }
    cache_.remove(key);
    return storage_->remove(key).then([this, key] { cache_.insert(key, std::nullopt); });
}

const Provider<SecureStore> secureStoreProvider(QStringLiteral("secureStoreProvider"), [](ProviderRef&) {
    return std::make_shared<SecureStore>(secureStoragePlugin());
});

}  // namespace cutloom
