// The desktop's notification server as the notifications plug-in reads it, on arbitrary bytes: the
// first line is a notification's body, every further line one capability the server announces
// (GetCapabilities); a first byte "!" stands for a server that answers the question with a number
// instead of a list. After setUp the plug-in shows the notification: the server receives the body
// escaped (&, <, >) exactly when it announced "body-markup", else as it is; a malformed answer
// counts as no markup.
//
// Runs against a bus of its own: start it under dbus-run-session, as the fuzz runs do
// (dbus-run-session -- build-fuzz/fuzz/fuzz_notification_server ...).

#include "fuzz/support/event_loop.h"
#include "fuzz/support/system_leaks.h"
#include "host/plugins/notifications_plugin.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom::fuzz;

using cutloom::fuzz::fault;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A server on its own connection to the bus, answering as the input says.
class Server : public QDBusVirtualObject {
public:
    QStringList capabilities;
    bool malformed = false;
    QStringList bodies;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(QVariantList{QStringLiteral("fuzz"), QStringLiteral("Clipvane"),
                                                             QStringLiteral("1"), QStringLiteral("1.2")}));
        } else if (member == QLatin1String("GetCapabilities")) {
            connection.send(malformed ? message.createReply(QVariant::fromValue(2147483647))
                                      : message.createReply(QVariant::fromValue(capabilities)));
        } else if (member == QLatin1String("Notify")) {
            bodies << message.arguments().value(4).toString();
            connection.send(message.createReply(QVariant::fromValue(uint(bodies.size()))));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }
};

QCoreApplication* application = nullptr;
Server* server = nullptr;

bool finishes(QFuture<void> future, const char* what) {
    waitFor(future, what);
    try {
        future.waitForFinished();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) fault("no bus of its own: run under dbus-run-session");
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fuzz-server"));
    server = new Server;
    if (!connection.isConnected() || !connection.registerService(kService) ||
        !connection.registerVirtualObject(kPath, server)) {
        fault("cannot serve notifications on the bus");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // D-Bus texts hold no NUL character.
    text.remove(QChar());
    server->malformed = text.startsWith(QLatin1Char('!'));
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString body = lines.takeFirst();
    server->capabilities = lines;
    server->bodies.clear();
    {
        QtNotifications notifications;
        if (!finishes(notifications.setUp(QStringLiteral("Clipvane")), "setUp")) fault("setUp failed against a server that answers");
        if (!finishes(notifications.show(QStringLiteral("tag"), QStringLiteral("Render finished"), body), "show")) {
            fault("show failed against a server that answers");
        }
        if (server->bodies.size() != 1) fault("not one notification shown");
        QString expected = body;
        if (!server->malformed && lines.contains(QStringLiteral("body-markup"))) {
            expected.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
                .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
                .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        }
        if (server->bodies.first() != expected) fault("a body shown as it was not to be:", server->bodies.first());
        drainEvents();
    }
    drainEvents();
    return 0;
}
