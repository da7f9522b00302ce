#pragma once
// Desktop notifications: a finished publish job, upload reminders with buttons, the settings' test.
// The desktop's notification service is set up lazily on the first notification and again after a
// failed set-up; while there is none, show() shows nothing, logs "notifications unavailable" and
// still completes normally (it tells the caller whether the desktop took the notification).
//
// Every notification gets a new UUID as its tag; the plug-in reports clicks, button presses and
// closes by that tag, and they reach the handlers given with that notification only. A notification
// shown with a `replaces` key takes the place of the one shown earlier with that key while that one
// is still on the desktop: the desktop updates it, and the earlier one's handlers are dropped.
//
// UI thread only. Handlers live until the notification is clicked, pressed or closed.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cutloom {

class NotificationsPlugin;

class Notifications {
public:
    // `plugin` may be null (no desktop): nothing is ever shown.
    explicit Notifications(NotificationsPlugin* plugin);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    struct Handlers {
        std::function<void()> onClick;
        std::function<void(int index)> onAction;
    };
    // The body first, the title second. True when the desktop took the notification; false (never
    // an error) when there is no notification service or it refused this one.
    QFuture<bool> show(const QString& body, const QString& title, const QStringList& actions = {},
                       Handlers handlers = {}, const QString& replaces = QString());

    bool isInitialized() const;
    // The notifications whose handlers are still waiting for a click, a press or a close.
    int pendingHandlers() const;

private:
    struct State {
        bool initialized = false;
        QHash<QString, Handlers> handlers;
        QHash<QString, QString> tagsByKey;  // replace key -> tag of the notification still shown
    };
    // Shows through the plug-in under a new tag; the handlers wait in `state` (while it lives).
    static QFuture<bool> deliver(NotificationsPlugin* plugin, const std::weak_ptr<State>& state, const QString& body,
                                 const QString& title, const QStringList& actions, Handlers handlers,
                                 const QString& replaces);

    NotificationsPlugin* plugin_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Over the host's notifications plug-in (none without a host: nothing is shown).
extern const Provider<Notifications> notificationsProvider;

}  // namespace cutloom
