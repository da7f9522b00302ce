#pragma once
// Secure storage over qtkeychain (the desktop's secret service). The insecure plain-file fallback of
// qtkeychain is never enabled: without a secret service the calls fail.

#include "app/platform/desktop_plugins.h"

class QtSecureStorage : public cutloom::SecureStoragePlugin {
public:
    explicit QtSecureStorage(QString service = QStringLiteral("Clipvane"));
    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;

private:
    QString service_;
};
