#pragma once
// Desktop notifications: a finished publish job, upload reminders with buttons, the settings' test.
// The desktop's notification service is set up lazily on the first notification and again after a
// failed set-up; while there is none, show() shows nothing, logs "notifications unavailable" and
// still completes normally (it tells the caller whether the desktop took the notification).
//
// UI thread only. Handlers live until the notification is clicked, pressed or closed.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace cutloom {

class NotificationsPlugin;

class Notifications {
public:
    // `plugin` may be null (no desktop): nothing is ever shown.
    explicit Notifications(NotificationsPlugin* plugin);

    struct Handlers {
        std::function<void()> onClick;
        std::function<void(int index)> onAction;
    };
    // The body first, the title second. True when the desktop took the notification.
    QFuture<bool> show(const QString& body, const QString& title, const QStringList& actions = {},
                       Handlers handlers = {});

    bool isInitialized() const { return initialized_; }

private:
    NotificationsPlugin* plugin_;
    bool initialized_ = false;
    QHash<QString, Handlers> handlers_;
};

extern const Provider<Notifications> notificationsProvider;

}  // namespace cutloom
