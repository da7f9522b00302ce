#pragma once
// The settings as the shell reads and writes them: the `locale` code (normalised to the ten UI
// languages), the first-run flags and `close_to_tray`. A write stores the value and then tells the
// watchers. Backed by the settings store of the database (SettingsController); built without a
// store it keeps the given map for its own life only.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

class ShellSettings : public QObject {
    Q_OBJECT
public:
    using Store = std::function<QFuture<void>(const QString& key, const std::optional<QString>& value)>;
    explicit ShellSettings(QHash<QString, QString> initial, Store store = {}, QObject* parent = nullptr);

    QString value(const QString& key) const { return map_.value(key); }
    bool flag(const QString& key) const { return map_.value(key) == QLatin1String("true"); }
    QString locale() const;
    bool closeToTray() const { return map_.value(QStringLiteral("close_to_tray")) != QLatin1String("false"); }
    // Stores, then updates the map and emits changed(key) when the value differs. A failed store
    // changes nothing.
    QFuture<void> set(const QString& key, const std::optional<QString>& value);
    // The map changed from elsewhere (the settings store's own notice).
    void replaceAll(QHash<QString, QString> map);

Q_SIGNALS:
    void changed(const QString& key);

private:
    QHash<QString, QString> map_;
    Store store_;
};

}  // namespace cutloom
