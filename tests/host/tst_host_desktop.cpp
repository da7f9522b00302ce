// The host program on a real X desktop (Xvfb with the openbox window manager, and trayer as the tray
// host when a case asks for one), looked at from outside with the X tools as a user's desktop sees
// it: the window's size, position, minimum size and title; --hidden staying hidden while a tray
// exists and showing the window when none does; the tray icon with its menu; closing to the tray and
// quitting from the tray; the message box of a start that fails; a second start bringing up the
// window of the running copy. The editor on the same desktop has its own suite (tst_host_editor).

#include "tests/host/host_waits.h"

namespace {
// The start has drawn its first frame: the fonts and stickers, copied right after it, are logged.
bool firstFrameDrawn(const Desktop& desktop) {
    return spinUntil([&] { return desktop.log().contains(QLatin1String("built-in fonts and stickers in place")); });
}

// The visible windows titled `title`.
QStringList visibleWindowsNamed(const QString& title) {
    return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}  // namespace

class TestHostDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowUnderAWindowManager() {
        Desktop desktop(true);
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable && desktop.mainWindow().geometry.width() == 1360; }));
        // The window manager frames the window and the program centres it after it maps: the place
        // is read once it has come to the centre (or the wait ends and the check below says where).
        const QPoint centre((1920 - 1360) / 2, (1080 - 860) / 2);
        spinUntil([&] { return desktop.mainWindow().geometry.topLeft() == centre; }, 10000);
        const XWindow main = desktop.mainWindow();
        QCOMPARE(main.geometry.size(), QSize(1360, 860));
        // Centred on the 1920 × 1080 screen.
        QCOMPARE(main.geometry.topLeft(), centre);
        const QString hints = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("WM_NORMAL_HINTS"),
                                                             QStringLiteral("_NET_WM_NAME")});
        QVERIFY2(hints.contains(QLatin1String("program specified minimum size: 1100 by 700")), qPrintable(hints));
        QVERIFY2(hints.contains(QLatin1String("_NET_WM_NAME(UTF8_STRING) = \"Clipvane\"")), qPrintable(hints));
        // The window manager lists it under its title.
        QVERIFY(tool(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).contains(QRegularExpression(QStringLiteral(" Clipvane\\n"))));
        QVERIFY(!desktop.log().contains(QLatin1String("tray unavailable")));
    }

    void hiddenStaysHiddenUntilTheTrayOpensIt() {
        Desktop desktop(true);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.trayIcon().has_value(); }));
        QVERIFY2(firstFrameDrawn(desktop), "the hidden start drew no first frame");
        QVERIFY(!desktop.mainWindow().viewable);
        const auto menu = desktop.openTrayMenu();
        QVERIFY(menu.has_value());
        // Open, schedule, a separator, quit: the first item opens the window.
        desktop.clickAt(QPoint(menu->geometry.center().x(), menu->geometry.top() + 12));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        QCOMPARE(desktop.mainWindow().geometry.size(), QSize(1360, 860));
    }

    void hiddenWithoutATrayShowsTheWindow() {
        Desktop desktop(false);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("tray unavailable")); }));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
    }

    void closeHidesToTrayAndQuitEnds() {
        Desktop desktop(true);
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable && desktop.trayIcon().has_value(); }));
        const QString id = desktop.mainWindow().id;
        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), id});
        QVERIFY(spinUntil([&] { return !windowInfo(id).viewable; }));
        // The tray's menu opening shows the program has gone on past the close: it still runs.
        const auto menu = desktop.openTrayMenu();
        QVERIFY(menu.has_value());
        QCOMPARE(desktop.host.state(), QProcess::Running);
        QVERIFY(QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));
        desktop.clickAt(QPoint(menu->geometry.center().x(), menu->geometry.bottom() - 12));
        QVERIFY(desktop.host.waitForFinished(30000));
        QCOMPARE(desktop.host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.host.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));
    }

    void corruptDatabaseShowsAMessageBox() {
        Desktop desktop(false);
        desktop.localeName = QStringLiteral("en_GB.UTF-8");
        desktop.timeZone = QStringLiteral("Europe/London");
        QByteArray garbage;
        for (int i = 0; i < 128; ++i) {
            garbage += "this is not an SQLite database\n";
        }
        const QString file = desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite"), garbage);
        desktop.start({}, QProcess::SeparateChannels);
        const auto en = cutloom::lookupAppLocalizations(QStringLiteral("en"));

        // The box: the program's one viewable window, titled with the catalogue's title.
        XWindow box;
        QVERIFY2(spinUntil([&] {
                     const QStringList ids = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                              QStringLiteral("--name"), en->startupFailedTitle()})
                                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                     for (const QString& id : ids) {
                         box = windowInfo(id);
                         if (box.viewable && box.geometry.width() > 100) {
                             return true;
                         }
                     }
                     return false;
                 }),
                 qPrintable(desktop.log()));
        QCOMPARE(desktop.host.state(), QProcess::Running);
        // Nothing else of the program is on screen, and the start is already undone while the box
        // waits for the user.
        for (const XWindow& w : desktop.appWindows()) {
            QVERIFY2(!w.viewable || w.id == box.id || w.geometry.width() < 1000, qPrintable(w.id));
        }
        QVERIFY(!QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));

        // What it says: Ctrl+C copies the whole message.
        QGuiApplication::clipboard()->clear();
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box.id});
        QString copied;
        // The box may take the keys only once it has the focus: the copy is asked for again until
        // the clipboard holds it.
        QVERIFY2(spinUntil([&] {
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
            return spinUntil([&] {
                copied = QGuiApplication::clipboard()->text();
                return !copied.isEmpty();
            }, 500);
        }, 10000), "Ctrl+C put nothing on the clipboard");
        QVERIFY2(copied.contains(en->startupDatabaseUnusable(file)), qPrintable(copied));
        QVERIFY2(copied.contains(en->startupReasonDamaged()), qPrintable(copied));
        QVERIFY2(copied.startsWith(en->startupFailedTitle()), qPrintable(copied));
        QVERIFY2(copied.contains(QStringLiteral("file is not a database")), qPrintable(copied));

        // A picture of it, for the eye; it must at least hold more than one colour.
        const QString shot = desktop.home.filePath(QStringLiteral("startup-failure.png"));
        tool(QStringLiteral("import"), {QStringLiteral("-window"), box.id, shot});
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), box.geometry.size());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 10);
        const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
        if (!keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("startup-failure.png")));
            QFile::copy(shot, QDir(keep).filePath(QStringLiteral("startup-failure.png")));
        }

        // Its one button ends the run with exit code 1.
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box.id});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(desktop.host.waitForFinished(10000));
        QCOMPARE(desktop.host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.host.exitCode(), 1);
        QVERIFY(QString::fromUtf8(desktop.host.readAllStandardError()).contains(en->startupDatabaseUnusable(file)));
        QCOMPARE(desktop.home.readFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite")), garbage);
    }

    // The start's prompt (reopen the screen of a run that crashed) keeps the keyboard when the main
    // window it blocks is clicked or activated: Escape still answers it.
    void aPromptKeepsTheKeyboardWhenItsWindowIsActivated() {
        Desktop desktop(false);
        QVERIFY(seedCanvasReel(desktop).has_value());
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        const QString title = QStringLiteral("Clipvane did not close normally");
        const auto promptShown = [&] { return !visibleWindowsNamed(title).isEmpty(); };
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable && promptShown(); }));
        // The prompt has the keyboard before the click.
        QVERIFY2(spinUntil([&] { return visibleWindowsNamed(title).contains(activeWindowId()); }, 15000),
                 "the prompt did not become the active window");
        // A click on the main window beside the prompt (on the rail): the desktop activates the main
        // window; the next key goes wherever the keyboard now is, once the screen has followed.
        const XWindow main = desktop.mainWindow();
        desktop.clickAt(main.geometry.topLeft() + QPoint(40, 300));
        screenStill();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(spinUntil([&] { return !promptShown(); }), "the prompt did not take Escape");
        QCOMPARE(desktop.host.state(), QProcess::Running);
    }

    void secondStartShowsTheRunningWindow() {
        Desktop desktop(true);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.trayIcon().has_value(); }));
        QVERIFY2(firstFrameDrawn(desktop), "the hidden start drew no first frame");
        QVERIFY(!desktop.mainWindow().viewable);

        QProcess second;
        second.setProcessEnvironment(desktop.environment());
        second.start(hostExe(), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The running copy's window comes up, in front and active, like the tray's "open".
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        const XWindow main = desktop.mainWindow();
        QCOMPARE(main.geometry.size(), QSize(1360, 860));
        QVERIFY(spinUntil([&] {
            return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toLongLong() == main.id.toLongLong(nullptr, 0);
        }, 10000));
        // One window, one tray icon: nothing of the second start stayed.
        int windows = 0;
        int icons = 0;
        for (const XWindow& w : desktop.appWindows()) {
            if (w.viewable && w.geometry.width() >= 1000) {
                ++windows;
            }
            if (w.viewable && w.geometry.width() <= 64 && w.geometry.top() >= 1000) {
                ++icons;
            }
        }
        QCOMPARE(windows, 1);
        QCOMPARE(icons, 1);
        QCOMPARE(desktop.log().count(QStringLiteral("Clipvane starting")), 1);
        QCOMPARE(desktop.host.state(), QProcess::Running);
    }
};

CUTLOOM_TEST_MAIN(TestHostDesktop)
#include "tst_host_desktop.moc"
