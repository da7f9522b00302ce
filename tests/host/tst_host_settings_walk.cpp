// The general section of the settings and the feedback dialog of the real application on a real X
// desktop, driven by the keyboard alone, in English and in Arabic:
// - General: the shortcuts and licence dialogs open on Enter and close on Escape, the shortcuts
//   dialog's twelve rows read through the accessibility bus as a screen reader reads them; without a
//   feed the update row offers no check (Tab goes past it), and with a stand-in feed on 127.0.0.1 that offers no
//   newer version the "up to date" notice reaches the desktop's notification service; the
//   crash-report switch takes Space; replaying the introduction shows its first step and keeps the
//   other settings.
// - System: launching at login writes an autostart entry that desktop-file-validate accepts and
//   whose command reads back as the program's path (a folder with a space and "%") and --hidden;
//   off removes it; a read-only autostart folder is an error notice and the switch stays off; the
//   test notification reaches the desktop's notification service (on a private bus) as "Clipvane".
// - Feedback from the rail (a feature request, no diagnostics; Escape closes it unsent) against a
//   stand-in service that first fails with markup in its answer: the failure shows under the form, the input stays, and
//   the retry is sent and closes the dialog. From Settings → Support: a bug report with the
//   diagnostics (the newest log's last lines and the last error), unticked by choosing a question.
// Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "tests/support/desktop_exec.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

namespace {

const QString kFeedback = QStringLiteral("/v1/app/feedback");

std::optional<QString> storedSetting(const Desktop& desktop, const QString& key) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::SettingsRepository(&db).getSettingValue(key));
}

// Keys typed into whatever window has the keyboard (a dialog, when one is open). X queues them and
// the program takes them in order; a key that opens a window or a screen is followed by a wait for it.
void press(const QStringList& keys) {
    tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
}
void press(const QString& key, int times = 1) {
    QStringList keys;
    for (int i = 0; i < times; ++i) keys << key;
    press(keys);
}
void typeText(const QString& text) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// A dialog of the program that opened over `before` and holds the keyboard, so that keys go into it.
std::optional<XWindow> newDialog(const Desktop& desktop, const QList<XWindow>& before) {
    const std::optional<XWindow> dialog = openedWindow(desktop, before, QSize(201, 121));
    return dialog && windowActive(dialog->id) ? dialog : std::nullopt;
}

// The dialog has gone and the keyboard is back in the main window.
bool dialogGone(const Desktop& desktop, const XWindow& dialog) {
    return windowGone(desktop, dialog.id) && mainWindowActive(desktop);
}

// The pixels of the theme's error red (an error notice, the form's error line) inside `area`.
int errorRed(const QImage& shot, const QRect& area) { return colourBox(shot.copy(area), QColor(0xFF, 0x5C, 0x5C), 24).second; }
// The first-run pink of the introduction's primary button.
int pinkPixels(const QImage& shot) { return colourBox(shot, QColor(0xFF, 0x4D, 0x6D), 12).second; }

// Starts the program on a home past its first run, in `locale`, and waits for its window.
bool start(Desktop& desktop, const QString& locale, const QHash<QString, QString>& settings = {}) {
    if (!seedFinishedSetUp(desktop, locale, settings)) return false;
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    desktop.start({});
    if (!desktop.started() || !spinUntil([&] { return desktop.mainWindow().viewable; })) return false;
    // The first screen has drawn itself and the window holds the keyboard.
    return mainWindowActive(desktop) && screenStill();
}

// The rail's entries in the Tab order from the first one, which has the keyboard at the start.
constexpr int kRailSettings = 5;
constexpr int kRailFeedback = 7;
// The settings screen opens with the keyboard on its first section tile (General); past the seven
// tiles come the general group's rows, then the system group's.
constexpr int kTiles = 7;
enum GeneralRow { language = 1, shortcuts, updates, licences, crashReports, support, replay, tray, login, notification };

// Opens the settings screen from the rail; false when the screen did not follow.
bool openSettings(const Desktop& desktop) {
    desktop.key(QStringLiteral("Tab"));
    press(QStringLiteral("Tab"), kRailSettings - 1);
    const QImage before = pictureBefore();
    press(QStringLiteral("Return"));
    return screenFollowed(before);
}

// From the General tile to one of the rows. A run with no update feed offers no update check, and the
// rows after that one come a Tab sooner.
void tabToRow(GeneralRow row, bool updatable = false) {
    press(QStringLiteral("Tab"), kTiles - 1 + int(row) - (!updatable && row > updates ? 1 : 0));
}

// The desktop's notification service on a session bus of the run's own.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName, summary, body;
    };
    QList<Shown> shown;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("walk");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("walk-notifications");
    }
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        shown.append({appName, summary, body});
        return uint(shown.size());
    }
    void CloseNotification(uint) {}
};

// The accessibility bus launcher's service: it hands out the address of the accessibility bus, here
// the private bus itself.
class A11yBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    QString address;
public Q_SLOTS:
    QString GetAddress() { return address; }
};

struct PrivateBus {
    QString address;
    qint64 pid = 0;
    NotificationService service;
    A11yBusService a11y;
    bool start(bool withAccessibility = false) {
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0) return false;
        const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 2) return false;
        address = lines.at(0).trimmed();
        pid = lines.at(1).trimmed().toLongLong();
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("walk-notifications"));
        a11y.address = address;
        if (withAccessibility &&
            !(connection.registerObject(QStringLiteral("/org/a11y/bus"), &a11y, QDBusConnection::ExportAllSlots) &&
              connection.registerService(QStringLiteral("org.a11y.Bus")))) {
            return false;
        }
        return connection.isConnected() &&
               connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                         QDBusConnection::ExportAllSlots) &&
               connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("walk-notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("walk-reader"));
        if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    }
};

// The copy of the program in a folder whose name has a space and a "%", beside its data.
QString programInAwkwardFolder(const Desktop& desktop) {
    const QString folder = desktop.home.mkdir(QStringLiteral("Clip vane 100%"));
    const QString program = QDir(folder).filePath(QStringLiteral("cutloom"));
    const QString built = QFileInfo(hostExe()).absolutePath();
    if (!QFile::copy(hostExe(), program) ||
        !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !QFile::link(QDir(built).filePath(QStringLiteral("data")), QDir(folder).filePath(QStringLiteral("data")))) {
        return QString();
    }
    return program;
}

QJsonObject requestBody(const HttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

// The program's accessible objects as a screen reader reaches them over the accessibility bus.
struct AccessibleTree {
    QDBusConnection bus;
    QString service;  // the program's connection to the bus
    static constexpr int kTimeoutMs = 5000;

    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args = {}) const {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        return bus.call(m, QDBus::Block, kTimeoutMs);
    }
    QStringList children(const QString& path) const {
        const QDBusMessage reply = call(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        QStringList out;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString owner;
            QDBusObjectPath child;
            list.beginStructure();
            list >> owner >> child;
            list.endStructure();
            out << child.path();
        }
        list.endArray();
        return out;
    }
    QString name(const QString& path) const {
        const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }
    // The names under `path`, depth first in the children's order, empty ones left out.
    void names(const QString& path, QStringList& out, int depth = 0) const {
        if (depth > 12) return;
        const QString own = name(path);
        if (!own.isEmpty()) out << own;
        for (const QString& child : children(path)) names(child, out, depth + 1);
    }
    // The top-level window of that name, if the program shows one.
    std::optional<QString> window(const QString& title) const {
        for (const QString& path : children(QStringLiteral("/org/a11y/atspi/accessible/root"))) {
            if (name(path) == title) return path;
        }
        return std::nullopt;
    }
};

// The program's connection to the accessibility bus (the private bus): the one of its process that
// answers for the accessible root.
std::optional<AccessibleTree> accessibleTree(const PrivateBus& bus, qint64 pid) {
    AccessibleTree tree{QDBusConnection::connectToBus(bus.address, QStringLiteral("walk-reader")), QString()};
    std::optional<AccessibleTree> found;
    spinUntil([&] {
        const QStringList names = tree.bus.interface()->registeredServiceNames().value();
        for (const QString& n : names) {
            if (!n.startsWith(QLatin1Char(':')) || qint64(tree.bus.interface()->servicePid(n).value()) != pid) continue;
            tree.service = n;
            if (!tree.children(QStringLiteral("/org/a11y/atspi/accessible/root")).isEmpty()) {
                found = tree;
                return true;
            }
        }
        return false;
    }, 15000);
    return found;
}

// The appcast of a stand-in update server that offers only versions older than this one.
QByteArray olderVersionsFeed() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Clipvane</title>"
           "<item><title>Clipvane 1.0.3</title><enclosure url=\"https://dl.example/clipvane-1.0.3.tar.gz\" "
           "sparkle:version=\"1.0.3\" length=\"10\" type=\"application/octet-stream\" sparkle:dsaSignature=\"MA==\"/></item>"
           "<item><title>Clipvane 0.9</title><enclosure url=\"https://dl.example/clipvane-0.9.tar.gz\" "
           "sparkle:version=\"0.9\" length=\"10\" type=\"application/octet-stream\" sparkle:dsaSignature=\"MA==\"/></item>"
           "</channel></rss>";
}

}  // namespace

class TestHostSettingsWalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generalGroup_data();
    void generalGroup();
    void updatesFromStandIn_data() { generalGroup_data(); }
    void updatesFromStandIn();
    void systemGroup_data() { generalGroup_data(); }
    void systemGroup();
    void feedback_data() { generalGroup_data(); }
    void feedback();
};

void TestHostSettingsWalk::generalGroup_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Arabic") << QStringLiteral("ar");
}

void TestHostSettingsWalk::generalGroup() {
    QFETCH(QString, locale);
    const QString name = QStringLiteral("general-") + locale;
    // A private session bus with an accessibility bus, so the walk reads the screen as a screen
    // reader does.
    PrivateBus bus;
    QVERIFY(bus.start(true));
    Desktop desktop(false);
    desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    desktop.extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY2(start(desktop, locale), qPrintable(desktop.log()));
    keepLog(desktop, name);
    const XWindow main = desktop.mainWindow();
    QVERIFY2(openSettings(desktop), "the settings screen did not open");
    screenshot(desktop.home, name);

    // The AI section, then General again, by the keys of the section tiles: General reads in the
    // page's language (its rows once turned Indonesian after another section had been open).
    QImage shown = pictureBefore();
    press(QStringLiteral("Down"));
    press(QStringLiteral("Return"));
    QVERIFY2(screenFollowed(shown), "the AI section did not show");
    screenshot(desktop.home, name + QStringLiteral("-ai"));
    shown = pictureBefore();
    press(QStringLiteral("Up"));
    press(QStringLiteral("Return"));
    QVERIFY2(screenFollowed(shown), "the General section did not show again");
    screenshot(desktop.home, name + QStringLiteral("-after-ai"));
    {
        const cutloom::AppLocalizationsPtr page = cutloom::lookupAppLocalizations(locale);
        const cutloom::AppLocalizationsPtr indonesian = cutloom::lookupAppLocalizations(QStringLiteral("id"));
        const std::optional<AccessibleTree> tree = accessibleTree(bus, desktop.host.processId());
        QVERIFY2(tree, "the program is not on the accessibility bus");
        QStringList read;
        // Twelve levels further down than a dialog's: the section's rows sit deep in the page.
        for (const QString& window : tree->children(QStringLiteral("/org/a11y/atspi/accessible/root"))) tree->names(window, read, -12);
        QVERIFY2(read.contains(page->keyboardShortcuts()), qPrintable(read.join(QStringLiteral(" | "))));
        for (const QString& other : {indonesian->keyboardShortcuts(), indonesian->settingsGeneral()}) {
            QVERIFY2(!read.contains(other), qPrintable(QStringLiteral("\"%1\" read on the %2 page").arg(other, locale)));
        }
    }

    // The editor's keys: a dialog on Enter, gone on Escape.
    tabToRow(shortcuts);
    QList<XWindow> before = desktop.appWindows();
    press(QStringLiteral("Return"));
    std::optional<XWindow> dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no shortcuts dialog");
    screenshot(desktop.home, name + QStringLiteral("-shortcuts"));
    // Its twelve rows, each the keys (with Ctrl on this system) and then what they do in the page's
    // language, in that order.
    const cutloom::AppLocalizationsPtr l10n = cutloom::lookupAppLocalizations(locale);
    const std::optional<AccessibleTree> tree = accessibleTree(bus, desktop.host.processId());
    QVERIFY2(tree, "the program is not on the accessibility bus");
    const std::optional<QString> shortcutsWindow = tree->window(l10n->keyboardShortcuts());
    QVERIFY2(shortcutsWindow, "the shortcuts dialog is not among the program's windows");
    QStringList read;
    tree->names(*shortcutsWindow, read);
    const QStringList keys{QStringLiteral("Space"), QStringLiteral("\u2190 / \u2192"), QStringLiteral("Shift + \u2190 / \u2192"),
                           QStringLiteral("J / K / L"), QStringLiteral("K + J / K + L"), QStringLiteral("I / O"),
                           QStringLiteral("I / O / X"), QStringLiteral("Ctrl+L"), QStringLiteral("H / C"), QStringLiteral("S"),
                           QStringLiteral("Delete"), QStringLiteral("Ctrl+\u2190 / \u2192"), QStringLiteral("Ctrl+\u2191 / \u2193"),
                           QStringLiteral("Esc"), QStringLiteral("Menu / Shift+F10"), QStringLiteral("Ctrl+Z / Ctrl+Shift+Z")};
    const QStringList does{l10n->playPause(), l10n->stepOneFrame(), l10n->stepOneSecond(), l10n->reverseStopForwardPress(),
                           l10n->stepOneFrame(), l10n->markInOutClippingPage(), l10n->editorMarkInOut(), l10n->loopInOutRange(),
                           l10n->makeHookClipFromInOut(), l10n->splitAtPlayheadEditor(), l10n->deleteSelectedItemEditor(),
                           l10n->selectPreviousNextClipTrack(), l10n->selectClipTrackAboveBelow(),
                           l10n->clearSelectionTimeline(), l10n->openSelectedClipMenu(), l10n->undoRedo()};
    qsizetype at = 0;
    for (int row = 0; row < keys.size(); ++row) {
        for (const QString& part : {keys[row], does[row]}) {
            at = read.indexOf(part, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("row %1: \"%2\" not read in order from %3").arg(row + 1).arg(part, read.join(QStringLiteral(" | ")))));
            ++at;
        }
    }
    QCOMPARE(read.count(QStringLiteral("Ctrl+L")), 1);
    QVERIFY(!read.join(QString()).contains(QChar(0x2318)));
    press(QStringLiteral("Escape"));
    QVERIFY(dialogGone(desktop, *dialog));

    // The keyboard is back on the row. The update row says this build has no updates and offers no
    // check: the next Tab goes past it to the licences.
    screenshot(desktop.home, name + QStringLiteral("-no-updates"));
    press(QStringLiteral("Tab"));
    before = desktop.appWindows();
    press(QStringLiteral("Return"));
    dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no licences dialog");
    screenshot(desktop.home, name + QStringLiteral("-licences"));
    press(QStringLiteral("Escape"));
    QVERIFY(dialogGone(desktop, *dialog));

    // Crash reports: Space turns the switch on and stores it.
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    QVERIFY(spinUntil([&] { return storedSetting(desktop, QStringLiteral("crash_reports")) == QStringLiteral("true"); }, 10000));

    // Past Support, replaying the introduction: its first step, the other settings kept.
    press(QStringLiteral("Tab"), 2);
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return storedSetting(desktop, QStringLiteral("onboarding_done")) == QStringLiteral("false"); }, 10000));
    QVERIFY(spinUntil([&] { return pinkPixels(screenshot(desktop.home, name + QStringLiteral("-intro"))) > 400; }, 10000));
    QCOMPARE(storedSetting(desktop, QStringLiteral("crash_reports")), std::optional<QString>(QStringLiteral("true")));
    QCOMPARE(storedSetting(desktop, QStringLiteral("locale")), std::optional<QString>(locale));
    QCOMPARE(storedSetting(desktop, QStringLiteral("setup_done")), std::optional<QString>(QStringLiteral("true")));
}

void TestHostSettingsWalk::updatesFromStandIn() {
    QFETCH(QString, locale);
    const QString name = QStringLiteral("updates-") + locale;
    const QString feedPath = QStringLiteral("/appcast-linux.xml");
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.on("GET", feedPath, HttpResponse{.status = 200, .headers = {{"Content-Type", "application/rss+xml"}},
                                            .body = olderVersionsFeed()});
    PrivateBus bus;
    QVERIFY(bus.start());
    Desktop desktop(false);
    desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    desktop.extra.insert(QStringLiteral("CUTLOOM_UPDATE_FEED"), server.url(feedPath).toString());
    QVERIFY2(start(desktop, locale), qPrintable(desktop.log()));
    keepLog(desktop, name);
    QVERIFY2(desktop.log().contains(QStringLiteral("update feed from CUTLOOM_UPDATE_FEED: ") + server.url(feedPath).toString()),
             qPrintable(desktop.log().right(2000)));
    // The check at start reads the feed and, finding nothing newer, tells nobody.
    QVERIFY(spinUntil([&] { return server.requestCount(feedPath) == 1; }, 10000));
    QCOMPARE(bus.service.shown.size(), 0);

    const XWindow main = desktop.mainWindow();
    QVERIFY2(openSettings(desktop), "the settings screen did not open");
    tabToRow(updates, true);
    // The program has since taken the feed's answer (and the keys after it): still nobody told.
    QCOMPARE(bus.service.shown.size(), 0);
    const int redBefore = errorRed(screenshot(desktop.home, name + QStringLiteral("-before")), main.geometry);
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return server.requestCount(feedPath) == 2; }, 10000));
    QVERIFY2(spinUntil([&] { return !bus.service.shown.isEmpty(); }, 10000), qPrintable(desktop.log().right(2000)));
    QCOMPARE(bus.service.shown.size(), 1);
    QCOMPARE(bus.service.shown[0].summary, QStringLiteral("Clipvane is up to date"));
    QVERIFY2(bus.service.shown[0].body.contains(QLatin1String("1.0.4")), qPrintable(bus.service.shown[0].body));
    // No error notice on the screen: the check went well.
    QVERIFY(errorRed(screenshot(desktop.home, name + QStringLiteral("-checked")), main.geometry) <= redBefore + 100);
}

void TestHostSettingsWalk::systemGroup() {
    QFETCH(QString, locale);
    const QString name = QStringLiteral("system-") + locale;
    PrivateBus bus;
    QVERIFY(bus.start());
    Desktop desktop(false);
    desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    const QString program = programInAwkwardFolder(desktop);
    QVERIFY(!program.isEmpty());
    QVERIFY(seedFinishedSetUp(desktop, locale));
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    desktop.host.setProcessEnvironment(desktop.environment());
    desktop.host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop.host.start(program, {});
    QVERIFY2(desktop.started(), qPrintable(desktop.log()));
    QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
    QVERIFY2(mainWindowActive(desktop) && screenStill(), "the program's first screen did not settle");
    keepLog(desktop, name);
    const XWindow main = desktop.mainWindow();
    const QString autostart = desktop.home.filePath(QStringLiteral(".config/autostart"));
    const QString entry = autostart + QStringLiteral("/cutloom.desktop");
    const auto stored = [&] { return storedSetting(desktop, QStringLiteral("launch_at_login")).value_or(QString()); };

    QVERIFY2(openSettings(desktop), "the settings screen did not open");
    tabToRow(login);
    press(QStringLiteral("space"));
    QVERIFY(spinUntil([&] { return stored() == QLatin1String("true"); }, 10000));
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(readExec(file.readAll()), (QStringList{program, QStringLiteral("--hidden")}));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput() + validate.readAllStandardError());
    screenshot(desktop.home, name + QStringLiteral("-login-on"));

    press(QStringLiteral("space"));
    QVERIFY(spinUntil([&] { return stored() == QLatin1String("false"); }, 10000));
    QVERIFY(!QFile::exists(entry));

    // The folder cannot be written (a file in its place, which stops any user): an error notice,
    // the switch and the setting stay off.
    QVERIFY(QDir(autostart).removeRecursively());
    desktop.home.writeFile(QStringLiteral(".config/autostart"), "in the way");
    const int redBefore = errorRed(screenshot(desktop.home, name + QStringLiteral("-before-read-only")), main.geometry);
    press(QStringLiteral("space"));
    QVERIFY(spinUntil([&] {
        return errorRed(screenshot(desktop.home, name + QStringLiteral("-read-only")), main.geometry) > redBefore + 500;
    }, 10000));
    QCOMPARE(stored(), QStringLiteral("false"));
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(desktop.home.readFile(QStringLiteral(".config/autostart")), QByteArray("in the way"));
    // Out of the way again: on works.
    QVERIFY(QFile::remove(autostart));
    press(QStringLiteral("space"));
    QVERIFY(spinUntil([&] { return stored() == QLatin1String("true"); }, 10000));
    QVERIFY(QFile::exists(entry));

    // The test notification, from its button, reaches the desktop's service.
    press(QStringLiteral("Tab"));
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return !bus.service.shown.isEmpty(); }, 10000));
    QCOMPARE(bus.service.shown.size(), 1);
    QCOMPARE(bus.service.shown[0].summary, QStringLiteral("Clipvane"));
    QVERIFY(!bus.service.shown[0].body.isEmpty());
}

void TestHostSettingsWalk::feedback() {
    QFETCH(QString, locale);
    const QString name = QStringLiteral("feedback-") + locale;
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.on("POST", kFeedback, HttpResponse{.status = 500, .headers = {{"Content-Type", "text/html"}},
                                              .body = "Gateway error <h1>502</h1>"});
    Desktop desktop(false);
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/logs/last_error.txt"),
                           "walk: the last recorded error");
    QVERIFY2(start(desktop, locale, {{QStringLiteral("vendor_api_base_url"),
                                      server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash)}}),
             qPrintable(desktop.log()));
    keepLog(desktop, name);

    // From the rail: a feature request, without diagnostics; the keyboard starts in the subject.
    desktop.key(QStringLiteral("Tab"));
    press(QStringLiteral("Tab"), kRailFeedback - 1);
    QList<XWindow> before = desktop.appWindows();
    press(QStringLiteral("Return"));
    std::optional<XWindow> dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no feedback dialog");
    screenshot(desktop.home, name + QStringLiteral("-feature"));
    // Escape closes it without sending; the keyboard is back on the rail's entry, which opens it again.
    typeText(QStringLiteral("Dropped"));
    press(QStringLiteral("Escape"));
    QVERIFY(dialogGone(desktop, *dialog));
    QCOMPARE(server.requestCount(kFeedback), 0);
    before = desktop.appWindows();
    press(QStringLiteral("Return"));
    dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no feedback dialog the second time");
    typeText(QStringLiteral("Export presets"));
    press(QStringLiteral("Tab"));
    typeText(QStringLiteral("Please keep my last preset."));
    // Past the diagnostics box and Cancel, Send.
    screenshot(desktop.home, name + QStringLiteral("-typed"));
    press(QStringLiteral("Tab"), 3);
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return server.requestCount(kFeedback) == 1; }, 10000));
    QVERIFY(spinUntil([&] { return errorRed(screenshot(desktop.home, name + QStringLiteral("-failed")), dialog->geometry) > 150; }, 10000));
    const QJsonObject first = requestBody(server.requests().last());
    QCOMPARE(first.value(QStringLiteral("category")).toString(), QStringLiteral("feature"));
    QCOMPARE(first.value(QStringLiteral("diagnostics")).toString(), QString());

    // The service mends; the keyboard is where it was, on Send, and the same message goes again.
    server.on("POST", kFeedback, HttpResponse::json(R"({"ok":true})"));
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return server.requestCount(kFeedback) == 2; }, 10000));
    QVERIFY(dialogGone(desktop, *dialog));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-sent"));
    const HttpRequest sent = server.requests().last();
    QStringList members;
    const QJsonDocument parsed = QJsonDocument::fromJson(sent.body);
    // In the order they are written.
    QVERIFY2(sent.body.startsWith("{\"category\":"), sent.body.left(80).constData());
    for (const char* key : {"category", "subject", "body", "app_version", "os", "locale", "diagnostics"}) {
        QVERIFY2(parsed.object().contains(QLatin1String(key)), key);
        members << QString::fromLatin1(key);
    }
    int at = 0;
    for (const QString& key : members) {
        const int found = int(sent.body.indexOf(QByteArray("\"") + key.toLatin1() + "\":"));
        QVERIFY2(found >= at, qPrintable(key));
        at = found;
    }
    const QJsonObject second = parsed.object();
    QCOMPARE(second.size(), 7);
    QCOMPARE(second.value(QStringLiteral("subject")).toString(), QStringLiteral("Export presets"));
    QCOMPARE(second.value(QStringLiteral("body")).toString(), QStringLiteral("Please keep my last preset."));
    QVERIFY(second.value(QStringLiteral("os")).toString().startsWith(QLatin1String("linux ")));
    QCOMPARE(second.value(QStringLiteral("locale")).toString(), locale);

    // From Settings → Support: a bug report, diagnostics ticked; a question unticks them, and the
    // bug report again ticks them.
    // The keyboard came back to the rail's feedback entry; Settings is two entries up.
    press(QStringLiteral("shift+Tab"), kRailFeedback - kRailSettings);
    const QImage rail = pictureBefore();
    press(QStringLiteral("Return"));
    QVERIFY2(screenFollowed(rail), "the settings screen did not open from the rail");
    tabToRow(support);
    before = desktop.appWindows();
    press(QStringLiteral("Return"));
    dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no feedback dialog from Support");
    screenshot(desktop.home, name + QStringLiteral("-bug"));
    press(QStringLiteral("shift+Tab"));
    press(QStringLiteral("Down"), 2);
    screenshot(desktop.home, name + QStringLiteral("-question"));
    press(QStringLiteral("Up"), 2);
    press(QStringLiteral("Tab"));
    typeText(QStringLiteral("Crash on export"));
    press(QStringLiteral("Tab"));
    typeText(QStringLiteral("It closed."));
    screenshot(desktop.home, name + QStringLiteral("-bug-typed"));
    // Past the diagnostics box, the report it shows, and Cancel, Send.
    press(QStringLiteral("Tab"), 4);
    press(QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return server.requestCount(kFeedback) == 3; }, 10000));
    QVERIFY(dialogGone(desktop, *dialog));
    const QJsonObject bug = requestBody(server.requests().last());
    QCOMPARE(bug.value(QStringLiteral("category")).toString(), QStringLiteral("bug"));
    const QString report = bug.value(QStringLiteral("diagnostics")).toString();
    QVERIFY2(report.contains(QLatin1String("Clipvane starting")), qPrintable(report.left(400)));
    QVERIFY2(report.contains(QLatin1String("walk: the last recorded error")), qPrintable(report.right(400)));
}

CUTLOOM_TEST_MAIN(TestHostSettingsWalk)
#include "tst_host_settings_walk.moc"
