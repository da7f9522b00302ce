#include "host/plugins/notifications_plugin.h"

#include "app/platform/plugin_error.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

QtNotifications::QtNotifications(QObject* parent) : QObject(parent) {}

void QtNotifications::setClickListener(std::function<void(const QString&)> listener) { listener_ = std::move(listener); }

QFuture<void> QtNotifications::show(const QString& tag, const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return cutloom::plugin_future::failed(QStringLiteral("notifications: no session bus"));
    }
    if (!connected_) {
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
        connected_ = true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Clipvane") << uint(0) << QStringLiteral("cutloom") << title << body
         << QStringList{QStringLiteral("default"), title} << QVariantMap() << int(-1);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise, tag](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            promise->setException(cutloom::PluginError(QStringLiteral("notifications: ") + reply.error().message()));
        } else {
            tags_.insert(reply.value(), tag);
        }
        promise->finish();
        w->deleteLater();
    });
    return promise->future();
}

void QtNotifications::onActionInvoked(uint id, const QString& action) {
    Q_UNUSED(action);
    const auto it = tags_.constFind(id);
    if (it != tags_.constEnd() && listener_) {
        listener_(it.value());
    }
}

void QtNotifications::onClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    tags_.remove(id);
}
