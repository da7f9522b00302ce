// The tray and the window glue, with fake plug-ins: the menu, close to tray, the quit order (lock
// deleted first, tray icon before the window), quits that go on past failing steps, the update
// check's calls and the reminder timer.

#include "app/platform/auto_update.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/core/logging.h"
#include "app/publish/reminder_timer.h"
#include "app/shell/session_guard.h"
#include "app/shell/shell_tray_listener.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Runs the tray listener, the update start and the reminder timer against fakes, without a real
// tray, window or updater. The fake plug-ins write their calls to one shared list, and the
// end-session hook adds its own entry, so a single comparison checks the order across all of them.
// Most listener tests build a Fixture, call setUp to finish the tray set-up and empty that list,
// then click or close and wait for the asynchronous steps. The feed choice and the reminder timer
// need no Fixture and are tested directly.
struct Fixture {
    TempDir dir;
    FakePlugins plugins;
    // Members are initialised in the order of declaration, so dir has to stay above guard, which
    // takes its path.
    SessionGuard guard{dir.path()};
    bool closeToTray = true;
    int scheduleRequests = 0;
    int forcedExits = 0;
    // Declared last and so destroyed first: the listener holds plain pointers to the fake tray and
    // window, and its hooks use the members above.
    std::unique_ptr<ShellTrayListener> listener;
    Fixture() {
        // The log is opened before the guard and the listener exist, so that warnings from either
        // land in the file that log() reads.
        setupLogging(dir.filePath(QStringLiteral("logs")));
        guard.start();
        ShellTrayListener::Hooks hooks;
        // The hook reads the member at the time of the call, so a test can change closeToTray
        // after the listener has been built.
        hooks.closeToTray = [this] { return closeToTray; };
        hooks.requestSchedule = [this] { ++scheduleRequests; };
        hooks.endSession = [this] {
            // The entry goes into the plug-ins' list, which makes the place of the session's end
            // among the tray and window calls visible.
            plugins.log.add(QStringLiteral("end session"));
            guard.end();
        };
        // Only counts, so a test can see that the listener asked for a forced exit without the
        // test program ending.
        hooks.forceExit = [this] { ++forcedExits; };
        listener = std::make_unique<ShellTrayListener>(&plugins.tray, &plugins.window, hooks);
    }
    // The destructor body runs before the members are destroyed, so the log is closed while its
    // temporary folder still exists.
    ~Fixture() { shutdownLogging(); }
    void setUp() {
        auto f = listener->setupTray(QStringLiteral("/data/assets/tray/tray_icon.ico"),
                                     TrayLabels{QStringLiteral("Buka"), QStringLiteral("Jadwal"), QStringLiteral("Keluar")});
        QTRY_VERIFY(f.isFinished());
        // Drops the calls made by the set-up itself. What a test compares afterwards comes from
        // its own clicks and events alone.
        plugins.log.calls.clear();
    }
    QString log() const { return QString::fromUtf8(dir.readFile(QStringLiteral("logs/") + logFileName(QDate::currentDate()))); }
};
}  // namespace

class TestShellTrayListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuInOrder();
    void menuInTheInterfaceLanguage();
    void closeButton_data();
    void closeButton();
    void leftClickShowsRestored();
    void scheduleShowsThenRequests();
    void quitGoesOnPastFailures();
    void quitDuringTraySetUpLeavesTheWindowClosable();
    void updateCalls();
    void updateUnavailable_data();
    void updateUnavailable();
    void updateFeedChoice_data();
    void updateFeedChoice();
    void reminderTimer();
};

void TestShellTrayListener::menuInOrder() {
    Fixture f;
    f.setUp();
    QVERIFY(f.listener->trayReady());
    QCOMPARE(f.plugins.tray.toolTip, QStringLiteral("Clipvane"));
    QStringList shape;
    QSet<int> ids;
    for (const auto& item : f.plugins.tray.menu) {
        // A separator becomes "---" and every other item key=label, so one list comparison covers
        // order, keys and labels.
        shape.append(item.separator ? QStringLiteral("---") : item.key + QLatin1Char('=') + item.label);
        ids.insert(item.id);
    }
    QCOMPARE(shape, (QStringList{"open=Buka", "schedule=Jadwal", "---", "quit=Keluar"}));
    // Four distinct ids for four entries: the separator has one of its own too.
    QCOMPARE(ids.size(), 4);
    // With closing prevented, the window's close button is left for the listener to answer, by
    // hiding or by quitting.
    QVERIFY(f.plugins.window.preventClose);
}

void TestShellTrayListener::menuInTheInterfaceLanguage() {
    // As the start-up sets it up: the labels of the stored language, then following the setting.
    Fixture f;
    ShellSettings settings({{QStringLiteral("locale"), QStringLiteral("ar")}});
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    auto setUp = f.listener->setupTray(QStringLiteral("/i.ico"), ShellTrayListener::labelsFor(settings.locale()));
    f.listener->followLanguage(&settings);
    QTRY_VERIFY(setUp.isFinished());
    const auto labels = [&f] {
        QStringList out;
        for (const auto& item : f.plugins.tray.menu) out << (item.separator ? QStringLiteral("---") : item.label);
        return out;
    };
    QCOMPARE(labels(), (QStringList{ar->openClipvane(), ar->uploadSchedule(), "---", ar->quit()}));
    // The comparison above takes its expected labels from the same localizations as the code. This
    // fixed text fails if the lookup returned another language.
    QCOMPARE(labels().first(), QStringLiteral("فتح Clipvane"));
    QList<int> ids;
    for (const auto& item : f.plugins.tray.menu) ids << item.id;
    // A change of language gives the tray the menu again, in the new language and with the same ids.
    f.plugins.log.calls.clear();
    await(settings.set(QStringLiteral("locale"), QStringLiteral("en")));
    QCOMPARE(labels(), (QStringList{"Open Clipvane", "Upload schedule", "---", "Quit"}));
    QCOMPARE(f.plugins.log.calls.count(QStringLiteral("tray setContextMenu")), 1);
    QList<int> after;
    for (const auto& item : f.plugins.tray.menu) after << item.id;
    QCOMPARE(after, ids);
    // A click after the relabelling shows that the new menu still leads to the same action.
    f.plugins.tray.click(QStringLiteral("schedule"));
    QTRY_COMPARE(f.scheduleRequests, 1);
    // Indonesian reads as before.
    await(settings.set(QStringLiteral("locale"), QStringLiteral("id")));
    QCOMPARE(labels(), (QStringList{"Buka Clipvane", "Jadwal upload", "---", "Keluar"}));
}

void TestShellTrayListener::closeButton_data() {
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("closeToTray");
    QTest::addColumn<bool>("quits");
    QTest::newRow("tray and close_to_tray: hide") << true << true << false;
    QTest::newRow("close_to_tray false: quit") << true << false << true;
    // Hiding needs both a tray and the setting. Without a tray there would be no icon to bring the
    // window back, so this row quits although closeToTray is true.
    QTest::newRow("no tray: quit") << false << true << true;
}

void TestShellTrayListener::closeButton() {
    QFETCH(bool, trayAvailable);
    QFETCH(bool, closeToTray);
    QFETCH(bool, quits);
    Fixture f;
    // Has to be set before setUp, because the tray set-up is where a missing tray is noticed and
    // logged.
    f.plugins.tray.available = trayAvailable;
    f.closeToTray = closeToTray;
    f.setUp();
    QCOMPARE(f.listener->trayReady(), trayAvailable);
    // The log entry has two lines, the message and the indented cause. It must be there exactly
    // when the tray is not.
    QCOMPARE(f.log().contains(QStringLiteral("WARNING Desktop: tray unavailable\n  no system tray")), !trayAvailable);
    f.plugins.window.visible = true;
    // The spy is connected before the close, so a signal sent while pressClose is still running is
    // counted too.
    QSignalSpy finished(f.listener.get(), &ShellTrayListener::quitFinished);
    f.plugins.window.pressClose();
    if (!quits) {
        // Hiding is the only call, and the lock stays because the session goes on.
        QCOMPARE(f.plugins.log.calls, QStringList{QStringLiteral("hide")});
        QVERIFY(QFileInfo::exists(f.guard.lockFile()));
        return;
    }
    QTRY_COMPARE(finished.count(), 1);
    // The session ends first, so the lock is gone even if a later plug-in step fails. Closing is
    // allowed again before the window is destroyed.
    QStringList expected{QStringLiteral("end session"), QStringLiteral("setPreventClose 0")};
    // Without a tray no icon was installed, so the quit has none to destroy.
    if (trayAvailable) {
        expected.append(QStringLiteral("destroy tray"));
    }
    expected.append(QStringLiteral("destroy window"));
    QCOMPARE(f.plugins.log.calls, expected);
    QVERIFY(!QFileInfo::exists(f.guard.lockFile()));
}

void TestShellTrayListener::leftClickShowsRestored() {
    Fixture f;
    f.setUp();
    // Brings "restore" into the expected calls. The schedule test leaves the window unminimized,
    // and there the step is absent.
    f.plugins.window.minimized = true;
    f.plugins.tray.mouse(TrayMouseEvent::leftDown);
    QTRY_COMPARE(f.plugins.log.calls, (QStringList{"isMinimized", "restore", "show active", "focus"}));
    f.plugins.log.calls.clear();
    f.plugins.tray.mouse(TrayMouseEvent::rightDown);  // the plug-in opens the menu; nothing else
    // Only the press acts. If the release did too, one click would show the window twice.
    f.plugins.tray.mouse(TrayMouseEvent::leftUp);
    QVERIFY(f.plugins.log.calls.isEmpty());
}

void TestShellTrayListener::scheduleShowsThenRequests() {
    Fixture f;
    f.setUp();
    f.plugins.tray.click(QStringLiteral("schedule"));
    QTRY_COMPARE(f.scheduleRequests, 1);
    // The list is compared as soon as the request is counted, without more waiting: the window has
    // to be shown before the schedule is requested.
    QCOMPARE(f.plugins.log.calls, (QStringList{"isMinimized", "show active", "focus"}));
    f.plugins.tray.click(QStringLiteral("open"));
    // Three calls from the schedule click plus three from "open" make six. The request count stays
    // at 1, so "open" shows the window and asks for nothing else.
    QTRY_COMPARE(f.plugins.log.calls.size(), 6);
    QCOMPARE(f.scheduleRequests, 1);
}

void TestShellTrayListener::quitGoesOnPastFailures() {
    Fixture f;
    f.setUp();
    // The fakes still list a failing call, which is why both steps appear in the expected order
    // below.
    f.plugins.window.failing = {QStringLiteral("setPreventClose"), QStringLiteral("destroy")};
    QSignalSpy finished(f.listener.get(), &ShellTrayListener::quitFinished);
    f.plugins.tray.click(QStringLiteral("quit"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(f.plugins.log.calls,
             (QStringList{"end session", "setPreventClose 0", "destroy tray", "destroy window"}));
    QCOMPARE(f.forcedExits, 1);  // the window could not be destroyed: the loop is ended anyway
    // The tray icon is removed although the step before it failed.
    QVERIFY(!f.plugins.tray.installed);
    const QString log = f.log();
    QVERIFY2(log.contains(QStringLiteral("WARNING Desktop: cannot allow the window to close")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("WARNING Desktop: cannot destroy the window")), qPrintable(log));
}

// A quit that comes while the start-up is still setting up the tray (a SIGTERM just after the start):
// the set-up's last step must not prevent the close again, and a late request to show the window
// shows nothing, or the window would refuse the end of the event loop.
void TestShellTrayListener::quitDuringTraySetUpLeavesTheWindowClosable() {
    Fixture f;
    // Holds the set-up at the icon, so that the quit can run to its end in the middle of it.
    f.plugins.tray.holdIcon = true;
    // The Fixture's setUp is not used here: it would wait for the held set-up and then clear the
    // calls this test looks at.
    QFuture<void> setUp = f.listener->setupTray(QStringLiteral("/data/assets/tray/tray_icon.ico"),
                                                TrayLabels{QStringLiteral("Open"), QStringLiteral("Schedule"), QStringLiteral("Quit")});
    QSignalSpy finished(f.listener.get(), &ShellTrayListener::quitFinished);
    f.listener->quit();
    QTRY_COMPARE(finished.count(), 1);
    // Released only after the quit has finished, so whatever the set-up does next happens on a
    // listener that has already quit.
    f.plugins.tray.releaseIcon();
    QTRY_VERIFY(setUp.isFinished());
    QFuture<void> shown = f.listener->showWindow();
    // The request shows nothing, but its future must still finish, or a caller waiting for it
    // would hang.
    QTRY_VERIFY(shown.isFinished());
    const QStringList calls = f.plugins.log.calls;
    QVERIFY2(calls.contains(QStringLiteral("setPreventClose 0")), qPrintable(calls.join(QLatin1String(", "))));
    QVERIFY2(calls.contains(QStringLiteral("destroy window")), qPrintable(calls.join(QLatin1String(", "))));
    QVERIFY2(!calls.contains(QStringLiteral("setPreventClose 1")), qPrintable(calls.join(QLatin1String(", "))));
    QVERIFY2(!calls.contains(QStringLiteral("show active")), qPrintable(calls.join(QLatin1String(", "))));
}

void TestShellTrayListener::updateCalls() {
    Fixture f;
    auto done = startAutoUpdate(&f.plugins.updater, QStringLiteral("https://updates.example/appcast-linux.xml"));
    QTRY_VERIFY(done.isFinished());
    // The feed address comes before the check, which would otherwise run without it.
    QCOMPARE(f.plugins.log.calls, (QStringList{"setFeedUrl https://updates.example/appcast-linux.xml",
                                               "setScheduledCheckInterval 86400", "checkForUpdates 1"}));
    QVERIFY(!f.log().contains(QStringLiteral("Updater")));
}

void TestShellTrayListener::updateUnavailable_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("plug-in missing") << "missing";
    QTest::newRow("feed refused") << "refused";
    QTest::newRow("no host in this build") << "nohost";
}

void TestShellTrayListener::updateUnavailable() {
    QFETCH(QString, why);
    Fixture f;
    f.plugins.updater.failFeed = why == QLatin1String("refused");
    // Three causes meet in one outcome: no updater object, an updater that refuses the feed, or an
    // empty address. In each case the returned future still finishes.
    auto done = startAutoUpdate(why == QLatin1String("missing") ? nullptr : &f.plugins.updater,
                                why == QLatin1String("nohost") ? QString() : QStringLiteral("https://u.example/appcast-linux.xml"));
    QTRY_VERIFY(done.isFinished());
    const QString log = f.log();
    // The line break in the searched text pins the end of the message, and the count of 1 rules
    // out a second warning for the same failure.
    QCOMPARE(log.count(QStringLiteral("WARNING Updater: auto update unavailable\n")), 1);
    QVERIFY(!f.plugins.log.calls.contains(QStringLiteral("checkForUpdates 1")));
}

void TestShellTrayListener::updateFeedChoice_data() {
    QTest::addColumn<QString>("builtHost");
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("feed");
    // Tells apart rows with the same feed: "no override" and "another host" both give the built
    // address, but only the second reports a reason.
    QTest::addColumn<bool>("refused");
    const QString built = QStringLiteral("https://dl.example/");
    const QString builtFeed = QStringLiteral("https://dl.example/appcast-linux.xml");
    QTest::newRow("no override") << built << QString() << true << builtFeed << false;
    QTest::newRow("no host, no override") << QString() << QString() << true << QString() << false;
    QTest::newRow("stand-in on 127.0.0.1") << QString() << QStringLiteral("http://127.0.0.1:4312/appcast-linux.xml") << true
                                           << QStringLiteral("http://127.0.0.1:4312/appcast-linux.xml") << false;
    // The blanks around the override are trimmed, and an accepted override wins over the built
    // host. Both http and https are taken, on any of the ports tried here.
    QTest::newRow("stand-in over the built host") << built << QStringLiteral(" https://localhost:8443/feed.xml ") << true
                                                  << QStringLiteral("https://localhost:8443/feed.xml") << false;
    QTest::newRow("IPv6 loopback") << QString() << QStringLiteral("http://[::1]:9/f.xml") << true << QStringLiteral("http://[::1]:9/f.xml")
                                   << false;
    QTest::newRow("build does not allow it") << built << QStringLiteral("http://127.0.0.1:4312/f.xml") << false << builtFeed << true;
    QTest::newRow("another host") << built << QStringLiteral("https://evil.example/appcast.xml") << true << builtFeed << true;
    // The host here is the whole name 127.0.0.1.evil.example, so comparing only its beginning with
    // the loopback address would give the wrong answer.
    QTest::newRow("loopback-looking name") << built << QStringLiteral("https://127.0.0.1.evil.example/f.xml") << true << builtFeed << true;
    QTest::newRow("user info") << built << QStringLiteral("http://evil.example@127.0.0.1/f.xml") << true << builtFeed << true;
    // With no built host there is nothing to fall back on, so a refused override leaves the feed
    // empty.
    QTest::newRow("a file") << QString() << QStringLiteral("file:///tmp/appcast.xml") << true << QString() << true;
    // A host and port without a scheme are not taken as an address.
    QTest::newRow("not an address") << QString() << QStringLiteral("127.0.0.1:80") << true << QString() << true;
}

void TestShellTrayListener::updateFeedChoice() {
    QFETCH(QString, builtHost);
    QFETCH(QString, override);
    QFETCH(bool, allowed);
    QFETCH(QString, feed);
    QFETCH(bool, refused);
    QString why;
    QCOMPARE(chooseUpdateFeedUrl(builtHost, override, allowed, &why), feed);
    // The reason is filled in only when an override was turned down. Having no feed at all, as in
    // "no host, no override", is not a refusal.
    QCOMPARE(!why.isEmpty(), refused);
}

void TestShellTrayListener::reminderTimer() {
    ReminderTimer timer;
    int checks = 0;
    // Points to the promise of the latest check: the first finish() below ends check 1, the second
    // ends check 2 and the last ends check 3.
    QPromise<void>* open = nullptr;
    // Each promise is held through a pointer, so its address stays valid for "open" when the
    // vector grows.
    std::vector<std::unique_ptr<QPromise<void>>> promises;
    timer.setCheck([&] {
        ++checks;
        promises.push_back(std::make_unique<QPromise<void>>());
        open = promises.back().get();
        open->start();
        // The future is returned unfinished, so the test decides how long each check runs and can
        // ask for more in the meantime.
        return open->future();
    });
    timer.startReminders();
    QCOMPARE(checks, 1);  // one at once
    QVERIFY(timer.isRunning());
    QCOMPARE(timer.intervalMs(), 30000);
    timer.checkNow();  // the first is still running: waits
    timer.checkNow();
    QCOMPARE(checks, 1);
    // Ending the first check lets the waiting request run. The two checkNow calls were merged into
    // one, so the count goes from 1 to 2.
    open->finish();
    QTRY_COMPARE(checks, 2);  // one follow-up, not two
    open->finish();
    // Gives the event loop time to deliver a further check, if one were still waiting. The count
    // must stay at 2.
    QTest::qWait(20);
    QCOMPARE(checks, 2);
    timer.startReminders();  // the timer exists already: only a check
    QCOMPARE(checks, 3);
    // Ends the third check before the promises are destroyed, since destroying an unfinished
    // QPromise cancels its future.
    open->finish();
}

CUTLOOM_TEST_MAIN(TestShellTrayListener)
#include "tst_shell_tray_listener.moc"
