// Desktop notifications end to end: Notifications over the host's D-Bus plug-in, against a test
// notification service on a private D-Bus session daemon that this suite starts (never the user's
// bus). The service sees the application name, title, body and buttons; its ActionInvoked reaches
// the handlers of that one notification; without a service nothing is shown, "notifications
// unavailable" is logged and a later notification with the service up works; a refused Notify is
// no error for the caller; two equal notifications are two. With CUTLOOM_SHOTS_DIR set and an X
// display (xvfb-run), dunst draws a finished export and a reminder with buttons in English and Arabic,
// and a picture of the screen is saved there.

#include "app/core/logging.h"
#include "app/l10n/localizations.h"
#include "app/publish/notifications.h"
#include "host/plugins/notifications_plugin.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A bus like the session bus, without any service that could be started on demand (a real
// notification daemon must never answer here).
const char* kBusConfig =
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

}  // namespace

// The desktop's side: org.freedesktop.Notifications on a connection of its own.
class TestNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        int timeout = 0;
        uint replacesId = 0;
        QString appIcon;
        QVariantMap hints;
    };
    QList<Received> received;
    QList<uint> closeCalls;
    bool refuseNotify = false;
    bool bodyMarkup = false;  // announce "body-markup"

    explicit TestNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {}

    bool start() {
        return bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && bus_.registerService(kService);
    }
    void stop() {
        bus_.unregisterService(kService);
        bus_.unregisterObject(kPath);
    }
    void invokeAction(uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus_.send(signal);
    }
    void closed(uint id, uint reason = 2) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        bus_.send(signal);
    }

public Q_SLOTS:
    QStringList GetCapabilities() {
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        if (bodyMarkup) capabilities << QStringLiteral("body-markup");
        return capabilities;
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Clipvane tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        if (refuseNotify) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("too many notifications"));
            return 0;
        }
        // As the desktops do: a replaced notification keeps its id; an unknown one is a new one.
        const bool replacing = replacesId != 0 && std::any_of(received.begin(), received.end(), [&](const Received& r) {
                                   return r.id == replacesId;
                               });
        const uint id = replacing ? replacesId : nextId_++;
        received.append({id, appName, summary, body, actions, timeout, replacesId, appIcon, hints});
        return id;
    }
    void CloseNotification(uint id) { closeCalls << id; }

private:
    QDBusConnection bus_;
    uint nextId_ = 41;
};

class TestNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void withoutServiceNothingIsShownUntilItAnswers();
    void theServiceSeesTitleBodyAndButtons();
    void bodyIsEscapedForAMarkupServer_data();
    void bodyIsEscapedForAMarkupServer();
    void eventsReachTheirOwnNotification_data();
    void eventsReachTheirOwnNotification();
    void closedNotificationsLetGoOfTheirHandlers();
    void equalNotificationsAreTwo();
    void notificationsNameTheLauncher();
    void repeatedKeyReplacesTheShownNotification();
    void refusedNotificationIsNoError();
    void noPlugInShowsNothing();
    void drawnByDunst();

private:
    QString log() const {
        return QString::fromUtf8(logs_->readFile(QStringLiteral("logs/") + logFileName(QDate::currentDate())));
    }

    TempDir busDir_;
    QProcess daemon_;
    QString address_;
    std::unique_ptr<TempDir> logs_;
    std::unique_ptr<TestNotificationService> service_;
    std::unique_ptr<QtNotifications> plugin_;
    std::unique_ptr<Notifications> notifications_;
};

void TestNotifications::initTestCase() {
    const QString config = busDir_.writeFile(QStringLiteral("bus.conf"), kBusConfig);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    QVERIFY2(daemon_.waitForStarted(5000), qPrintable(daemon_.errorString()));
    QVERIFY(waitUntil([this] { return daemon_.canReadLine(); }, 5000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
    // Before anything reaches for the session bus: this suite's is the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    const QDBusConnection serviceBus = QDBusConnection::connectToBus(address_, QStringLiteral("notification-service"));
    QVERIFY(serviceBus.isConnected());
    // Both connections are on one bus: the service's connection is among the names the app's sees.
    QVERIFY(QDBusConnection::sessionBus().interface()->registeredServiceNames().value().contains(serviceBus.baseService()));
}

void TestNotifications::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    daemon_.terminate();
    daemon_.waitForFinished(5000);
}

void TestNotifications::init() {
    logs_ = std::make_unique<TempDir>();
    setupLogging(logs_->filePath(QStringLiteral("logs")));
    service_ = std::make_unique<TestNotificationService>(QDBusConnection(QStringLiteral("notification-service")));
    plugin_ = std::make_unique<QtNotifications>();
    notifications_ = std::make_unique<Notifications>(plugin_.get());
}

void TestNotifications::cleanup() {
    notifications_.reset();
    plugin_.reset();
    if (service_) service_->stop();
    service_.reset();
    shutdownLogging();
    logs_.reset();
}

void TestNotifications::withoutServiceNothingIsShownUntilItAnswers() {
    const QFuture<bool> refused = notifications_->show(QStringLiteral("Tersimpan"), QStringLiteral("Export selesai"));
    QVERIFY(waitForFuture(refused, 10000));
    QVERIFY(!futureError(refused));
    QCOMPARE(refused.result(), false);
    QVERIFY(!notifications_->isInitialized());
    QVERIFY2(log().contains(QStringLiteral("WARNING Notifications: notifications unavailable")), qPrintable(log()));

    // Every later notification tries again; once the service answers, it is shown.
    QVERIFY(service_->start());
    const QFuture<bool> shown = notifications_->show(QStringLiteral("Tersimpan"), QStringLiteral("Export selesai"));
    QVERIFY(waitForFuture(shown, 10000));
    QCOMPARE(shown.result(), true);
    QVERIFY(notifications_->isInitialized());
    QCOMPARE(service_->received.size(), 1);
    QCOMPARE(log().count(QStringLiteral("notifications unavailable")), 1);
}

void TestNotifications::theServiceSeesTitleBodyAndButtons() {
    QVERIFY(service_->start());
    const QFuture<bool> shown = notifications_->show(QStringLiteral("Reel \"Sunset\" pukul 19:00"),
                                                     QStringLiteral("Waktunya upload ke TikTok"),
                                                     {QStringLiteral("Buka"), QStringLiteral("Tunda 10 menit")});
    QVERIFY(waitForFuture(shown, 10000));
    QCOMPARE(shown.result(), true);
    QCOMPARE(service_->received.size(), 1);
    const auto& got = service_->received.first();
    QCOMPARE(got.appName, QStringLiteral("Clipvane"));
    QCOMPARE(got.summary, QStringLiteral("Waktunya upload ke TikTok"));
    QCOMPARE(got.body, QStringLiteral("Reel \"Sunset\" pukul 19:00"));
    // Key and label pairs: the click on the notification, then the buttons in order.
    QCOMPARE(got.actions, QStringList({"default", "Waktunya upload ke TikTok", "0", "Buka", "1", "Tunda 10 menit"}));

    // Without buttons only the click is offered.
    QVERIFY(waitForFuture(notifications_->show(QStringLiteral("b"), QStringLiteral("t")), 10000));
    QCOMPARE(service_->received.last().actions, QStringList({"default", "t"}));
}

void TestNotifications::bodyIsEscapedForAMarkupServer_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    const QString title = QStringLiteral("<img src=\"file:///etc/x.png\"> Tom & Jerry");
    QTest::newRow("markup server") << true
                                   << QStringLiteral("&lt;img src=\"file:///etc/x.png\"&gt; Tom &amp; Jerry");
    QTest::newRow("plain server") << false << title;
}

void TestNotifications::bodyIsEscapedForAMarkupServer() {
    QFETCH(bool, markup);
    QFETCH(QString, body);
    service_->bodyMarkup = markup;
    QVERIFY(service_->start());
    const QFuture<bool> shown =
        notifications_->show(QStringLiteral("<img src=\"file:///etc/x.png\"> Tom & Jerry"), QStringLiteral("<b>t</b>"));
    QVERIFY(waitForFuture(shown, 10000));
    QCOMPARE(shown.result(), true);
    QCOMPARE(service_->received.size(), 1);
    QCOMPARE(service_->received.first().body, body);
    QCOMPARE(service_->received.first().summary, QStringLiteral("<b>t</b>"));  // the summary is never markup
}

void TestNotifications::eventsReachTheirOwnNotification_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // what the first notification's handlers saw
    QTest::newRow("second button") << "1" << "action 1";
    QTest::newRow("first button") << "0" << "action 0";
    QTest::newRow("click") << "default" << "click";
    QTest::newRow("unknown key") << "later" << "";
}

void TestNotifications::eventsReachTheirOwnNotification() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(service_->start());
    QStringList first, second;
    const auto handlers = [](QStringList* seen) {
        return Notifications::Handlers{[seen] { *seen << QStringLiteral("click"); },
                                       [seen](int index) { *seen << QStringLiteral("action %1").arg(index); }};
    };
    const QStringList buttons{QStringLiteral("Buka"), QStringLiteral("Tunda")};
    QVERIFY(waitForFuture(notifications_->show("a", "A", buttons, handlers(&first)), 10000));
    QVERIFY(waitForFuture(notifications_->show("b", "B", buttons, handlers(&second)), 10000));
    QCOMPARE(service_->received.size(), 2);
    service_->invokeAction(service_->received[0].id, key);
    // Another application's notification id means nothing here.
    service_->invokeAction(9999, QStringLiteral("0"));
    if (expected.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(first.isEmpty());
    } else {
        QTRY_COMPARE(first, QStringList{expected});
    }
    QTest::qWait(50);
    QVERIFY(second.isEmpty());
}

void TestNotifications::closedNotificationsLetGoOfTheirHandlers() {
    QVERIFY(service_->start());
    int clicks = 0;
    const Notifications::Handlers handlers{[&clicks] { ++clicks; }, {}};
    QVERIFY(waitForFuture(notifications_->show("a", "A", {}, handlers), 10000));
    QVERIFY(waitForFuture(notifications_->show("b", "B", {}, handlers), 10000));
    // Notifications without handlers keep nothing.
    QVERIFY(waitForFuture(notifications_->show("c", "C"), 10000));
    QCOMPARE(notifications_->pendingHandlers(), 2);
    service_->closed(service_->received[0].id);
    QTRY_COMPARE(notifications_->pendingHandlers(), 1);
    // A click on a closed notification reaches nobody; the other one still answers, once.
    service_->invokeAction(service_->received[0].id, QStringLiteral("default"));
    service_->invokeAction(service_->received[1].id, QStringLiteral("default"));
    QTRY_COMPARE(clicks, 1);
    QCOMPARE(notifications_->pendingHandlers(), 0);
    service_->invokeAction(service_->received[1].id, QStringLiteral("default"));
    QTest::qWait(100);
    QCOMPARE(clicks, 1);
}

void TestNotifications::equalNotificationsAreTwo() {
    QVERIFY(service_->start());
    QList<int> pressed;
    for (int i = 0; i < 2; ++i) {
        const Notifications::Handlers handlers{{}, [&pressed, i](int) { pressed << i; }};
        QVERIFY(waitForFuture(notifications_->show("Sama", "Sama", {QStringLiteral("OK")}, handlers), 10000));
    }
    QCOMPARE(service_->received.size(), 2);
    QVERIFY(service_->received[0].id != service_->received[1].id);
    service_->invokeAction(service_->received[1].id, QStringLiteral("0"));
    QTRY_COMPARE(pressed, QList<int>{1});
    service_->invokeAction(service_->received[0].id, QStringLiteral("0"));
    QTRY_COMPARE(pressed, QList<int>({1, 0}));
}

// The desktop-entry hint names the launcher, so the desktop ties the notification to the
// application; the icon is the application's.
void TestNotifications::notificationsNameTheLauncher() {
    QVERIFY(service_->start());
    QVERIFY(waitForFuture(notifications_->show("b", "t"), 10000));
    QCOMPARE(service_->received.size(), 1);
    QCOMPARE(service_->received[0].hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("app.clipvane.clipvane"));
    QCOMPARE(service_->received[0].appIcon, QStringLiteral("cutloom"));
    QCOMPARE(service_->received[0].replacesId, 0u);
}

// A second notification with the key of one still shown replaces it (same id, the new handlers
// answer, the old ones are gone); once the desktop closed it, the key's next one is new again.
// Other keys and no key are not touched.
void TestNotifications::repeatedKeyReplacesTheShownNotification() {
    QVERIFY(service_->start());
    QList<int> clicks;
    const auto clicked = [&clicks](int which) { return Notifications::Handlers{[&clicks, which] { clicks << which; }, {}}; };
    const QString key = QStringLiteral("reminder:s1");
    QVERIFY(waitForFuture(notifications_->show("early", "Soon", {}, clicked(1), key), 10000));
    QVERIFY(waitForFuture(notifications_->show("other", "Other", {}, clicked(9), QStringLiteral("reminder:s2")), 10000));
    QVERIFY(waitForFuture(notifications_->show("due", "Now", {}, clicked(2), key), 10000));
    QCOMPARE(service_->received.size(), 3);
    const uint first = service_->received[0].id;
    QCOMPARE(service_->received[1].replacesId, 0u);
    QCOMPARE(service_->received[2].replacesId, first);
    QCOMPARE(service_->received[2].id, first);
    QCOMPARE(notifications_->pendingHandlers(), 2);
    service_->invokeAction(first, QStringLiteral("default"));
    QTRY_COMPARE(clicks, QList<int>{2});

    // Signals of one sender arrive in order: once the other's click is in, so is the close.
    service_->closed(first);
    service_->invokeAction(service_->received[1].id, QStringLiteral("default"));
    QTRY_COMPARE(clicks, QList<int>({2, 9}));
    QVERIFY(waitForFuture(notifications_->show("again", "Now", {}, clicked(3), key), 10000));
    QCOMPARE(service_->received.last().replacesId, 0u);
    QVERIFY(service_->received.last().id != first);
}

void TestNotifications::refusedNotificationIsNoError() {
    QVERIFY(service_->start());
    service_->refuseNotify = true;
    const QFuture<bool> shown = notifications_->show("b", "t", {}, Notifications::Handlers{[] {}, {}});
    QVERIFY(waitForFuture(shown, 10000));
    QVERIFY(!futureError(shown));
    QCOMPARE(shown.result(), false);
    QCOMPARE(notifications_->pendingHandlers(), 0);
    QVERIFY2(log().contains(QStringLiteral("WARNING Notifications: notification not shown")), qPrintable(log()));
    // The set-up itself worked: the next notification is not held back.
    service_->refuseNotify = false;
    const QFuture<bool> next = notifications_->show("b", "t");
    QVERIFY(waitForFuture(next, 10000));
    QCOMPARE(next.result(), true);
}

void TestNotifications::noPlugInShowsNothing() {
    Notifications none(nullptr);
    const QFuture<bool> shown = none.show("b", "t");
    QVERIFY(shown.isFinished());
    QCOMPARE(shown.result(), false);

    // A plug-in that refuses the set-up is asked again next time; the caller never sees an error.
    FakeNotifications fake;
    fake.refuseSetUp = true;
    Notifications overFake(&fake);
    QVERIFY(waitForFuture(overFake.show("b", "t")));
    QVERIFY(waitForFuture(overFake.show("b", "t")));
    QCOMPARE(fake.setUps, QStringList({"Clipvane", "Clipvane"}));
    QVERIFY(fake.shown.isEmpty());
    fake.refuseSetUp = false;
    QVERIFY(await(overFake.show("b", "t")));
    QVERIFY(await(overFake.show("b2", "t2")));
    QCOMPARE(fake.setUps.size(), 3);  // set up once it worked, then never again
    QCOMPARE(fake.shown.size(), 2);
    QVERIFY(fake.shown[0].tag != fake.shown[1].tag);
}

void TestNotifications::drawnByDunst() {
    const QString shots = qEnvironmentVariable("CUTLOOM_SHOTS_DIR");
    if (shots.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("dunst").isEmpty() ||
        QStandardPaths::findExecutable("import").isEmpty()) {
        QSKIP("needs CUTLOOM_SHOTS_DIR, an X display, dunst and ImageMagick's import");
    }
    // dunst is the desktop's notification service on the private bus for this case.
    QProcess dunst;
    dunst.start(QStringLiteral("dunst"), {});
    QVERIFY(dunst.waitForStarted(5000));
    QVERIFY(waitUntil([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }, 10000));
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const AppLocalizationsPtr l10n = lookupAppLocalizations(locale);
        QVERIFY(await(notifications_->show(QStringLiteral("Tersimpan di Google Drive (Clipvane/Liburan Bali)"),
                                           l10n->exportDone(QStringLiteral("Sunset #1")))));
        QVERIFY(await(notifications_->show(l10n->uploadNowReminder(QStringLiteral("TikTok")), l10n->timeToUpload(),
                                           {l10n->openUploadKit(), l10n->snoozeAction()})));
    }
    QTest::qWait(800);
    QDir().mkpath(shots);
    const QString picture = QDir(shots).filePath(QStringLiteral("notifications_dunst.png"));
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), picture});
    QVERIFY(grab.waitForFinished(20000));
    QCOMPARE(grab.exitCode(), 0);
    QVERIFY(QFileInfo(picture).size() > 0);
    dunst.terminate();
    dunst.waitForFinished(5000);
}

CUTLOOM_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
