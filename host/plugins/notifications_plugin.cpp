/*
 * Shows notifications through the desktop's service on the session bus and reports clicks, buttons
 * and closings back by tag. setUp probes the service, connects its signals and learns how it reads
 * bodies; until then no listener is called. Each successful show stores the server's id with the
 * caller's tag, and the signal handlers use that map to find the tag. The bus calls do not block,
 * so their replies arrive through the event loop.
 */
#include "host/plugins/notifications_plugin.h"

#include "app/platform/install_layout.h"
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
// A call without an answer in 5 seconds ends as an error, so its future still completes.
constexpr int kCallTimeoutMs = 5000;
}  // namespace

QtNotifications::QtNotifications(QObject* parent) : QObject(parent) {}

// Like the other two listeners it may be left empty, since the signal handlers test it before
// calling.
void QtNotifications::setClickListener(std::function<void(const QString&)> listener) {
    clickListener_ = std::move(listener);
}

void QtNotifications::setActionListener(std::function<void(const QString&, int)> listener) {
    actionListener_ = std::move(listener);
}

void QtNotifications::setClosedListener(std::function<void(const QString&)> listener) {
    closedListener_ = std::move(listener);
}

// The future completes only after two calls in a row: the probe here, then the one in
// readCapabilities. It fails when there is no bus or the probe gets an error.
QFuture<void> QtNotifications::setUp(const QString& appName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return cutloom::plugin_future::failed(QStringLiteral("notifications: no session bus"));
    }
    appName_ = appName;
    // The service answers GetServerInformation when a notification daemon runs (or can be started).
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetServerInformation"));
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The watcher is a child of this object, and the handler is bound to it too, so the handler
    // cannot run after the object is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QString, QString, QString, QString> reply = *w;
        if (reply.isError()) {
            promise->setException(cutloom::PluginError(QStringLiteral("notifications: ") + reply.error().message()));
            promise->finish();
            w->deleteLater();
            return;
        }
        // The flag is set only after a good reply, so setUp can be tried again after a failure. A
        // repeat after success does not connect again.
        if (!connected_) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            // Slots are bound by name at run time, so their parameter types must match the
            // signal's arguments. The compiler does not notice a mismatch.
            bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                        SLOT(onClosed(uint, uint)));
            connected_ = true;
        }
        w->deleteLater();
        // The promise is still open here, and readCapabilities finishes it.
        readCapabilities(promise);
    });
    return promise->future();
}

// Whether the server reads the body as markup ("body-markup"): then our plain texts are escaped.
// A server that does not answer is taken to show the body as it is.
void QtNotifications::readCapabilities(const std::shared_ptr<QPromise<void>>& promise) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        bodyMarkup_ = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        // An error in this call does not fail setUp, since the service has already answered the
        // probe.
        promise->finish();
        w->deleteLater();
    });
}

QString QtNotifications::bodyText(const QString& body) const {
    if (!bodyMarkup_) return body;
    QString escaped = body;
    // The ampersand has to go first, or it would escape the entities added below. "a<b & c"
    // becomes "a<b &amp; c" and then "a&lt;b &amp; c".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

QFuture<void> QtNotifications::show(const QString& tag, const QString& title, const QString& body,
                                    const QStringList& actions) {
    return showReplacing(tag, QString(), title, body, actions);
}

// Looks up the server's id for the replaced tag. An empty or unknown tag gives 0, which asks the
// server for a new notification.
QFuture<void> QtNotifications::showReplacing(const QString& tag, const QString& replacedTag, const QString& title,
                                             const QString& body, const QStringList& actions) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return cutloom::plugin_future::failed(QStringLiteral("notifications: no session bus"));
    }
    // Pairs of key and text: "default" is the click on the notification, "0", "1", ... the buttons.
    QStringList pairs{QStringLiteral("default"), title};
    // The actions "Install" and "Later" add "0", "Install", "1", "Later". onActionInvoked turns
    // the key back into the index.
    for (int i = 0; i < actions.size(); ++i) pairs << QString::number(i) << actions[i];
    // The replaced notification, while the desktop still shows it, is updated in place.
    const uint replaces = replacedTag.isEmpty() ? 0 : tags_.key(replacedTag, 0);
    // The launcher's name lets the desktop tie the notification to the application (its settings,
    // its icon, its window).
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(cutloom::kDesktopId)}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Arguments go out in this order and with these exact types, so the id must stay a uint and
    // the timeout an int. The -1 leaves the display time to the server.
    call << appName_ << replaces << QStringLiteral("cutloom") << title << bodyText(body) << pairs << hints << int(-1);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise, tag, replaces](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        // A failed call leaves the map untouched, so a notification that was to be replaced keeps
        // its tag.
        if (reply.isError()) {
            promise->setException(cutloom::PluginError(QStringLiteral("notifications: ") + reply.error().message()));
        } else {
            // The old notification is gone (a server may give its replacement another id).
            if (replaces != 0) tags_.remove(replaces);
            // Inserting comes after removing because the server may keep the id. If 7 replaces 7,
            // the other order would delete the new entry.
            tags_.insert(reply.value(), tag);
        }
        promise->finish();
        w->deleteLater();
    });
    return promise->future();
}

void QtNotifications::onActionInvoked(uint id, const QString& action) {
    const auto it = tags_.constFind(id);
    // The server's signals can concern notifications of other applications, and their ids are not
    // in the map.
    if (it == tags_.constEnd()) return;
    // Copied so that the tag stays valid if the map changes while the listener runs.
    const QString tag = it.value();
    if (action == QLatin1String("default")) {
        if (clickListener_) clickListener_(tag);
        return;
    }
    bool ok = false;
    const int index = action.toInt(&ok);
    // Keys that are not numbers, and negative ones, are ignored.
    if (ok && index >= 0 && actionListener_) actionListener_(tag, index);
}

void QtNotifications::onClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    // Takes the entry out, so later signals with this id are ignored. An unknown id gives a null
    // string and no call.
    const QString tag = tags_.take(id);
    if (!tag.isNull() && closedListener_) closedListener_(tag);
}
