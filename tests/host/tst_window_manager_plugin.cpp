// The window-management plug-in on a real X display with the openbox window manager: centring puts
// the window's own area in the middle of the screen whether the window manager has framed the window
// by the call or frames it after, so a second call leaves it where it is; a size bigger than the
// screen's free area is cut down so that the framed window lies whole on it.

#include "host/host_window.h"
#include "host/plugins/window_manager_plugin.h"
#include "tests/support/future_wait.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace cutloom::test;

class TestWindowManagerPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centreLandsTheSameFramedOrNot() {
        HostWindow window;
        window.resize(1000, 600);
        window.move(10, 10);
        window.show();
        QtWindowManager manager(&window);
        const auto framed = [&] { return window.geometry().top() > window.frameGeometry().top(); };
        // Right after the show: the window manager may or may not have framed the window yet.
        QVERIFY(waitForFuture(manager.center()));
        const QRect area = window.screen()->availableGeometry();
        const QPoint centred(area.left() + (area.width() - 1000) / 2, area.top() + (area.height() - 600) / 2);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry().topLeft(), centred, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(framed(), 10000);
        QCOMPARE(window.geometry().topLeft(), centred);
        // Once more with the frame known: the window stays where it is.
        QVERIFY(waitForFuture(manager.center()));
        QCOMPARE(window.geometry().topLeft(), centred);
        QTRY_VERIFY_WITH_TIMEOUT(framed(), 10000);
        QCOMPARE(window.geometry().topLeft(), centred);
    }


    void sizeFitsTheFreeArea_data() {
        QTest::addColumn<int>("extraWidth");  // how much wider than the free area the size asked is
        QTest::addColumn<int>("extraHeight");
        QTest::addColumn<bool>("shownFirst");  // the window framed before the calls, or shown after them
        for (const bool shown : {false, true}) {
            const char* when = shown ? "framed first" : "shown after";
            QTest::newRow(qPrintable(QStringLiteral("fits, %1").arg(QLatin1String(when)))) << -300 << -200 << shown;
            QTest::newRow(qPrintable(QStringLiteral("too tall, %1").arg(QLatin1String(when)))) << -300 << 120 << shown;
            QTest::newRow(qPrintable(QStringLiteral("too wide, %1").arg(QLatin1String(when)))) << 50 << -200 << shown;
            QTest::newRow(qPrintable(QStringLiteral("too big, %1").arg(QLatin1String(when)))) << 50 << 120 << shown;
        }
    }

    // The size asked for, then centring, as the start-up does: a size the screen's free area holds
    // is kept; a bigger one is cut down until the window with its frame (the title bar above all)
    // lies whole on the free area, also when the frame comes only after the calls.
    void sizeFitsTheFreeArea() {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        QFETCH(bool, shownFirst);
        HostWindow window;
        window.resize(400, 300);
        window.move(10, 10);
        QtWindowManager manager(&window);
        const auto framed = [&] { return window.geometry().top() > window.frameGeometry().top(); };
        if (shownFirst) {
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(framed(), 10000);
        }
        const QRect area = window.screen()->availableGeometry();
        const QSize asked = area.size() + QSize(extraWidth, extraHeight);
        QVERIFY(waitForFuture(manager.setSize(asked)));
        QVERIFY(waitForFuture(manager.center()));
        if (!shownFirst) window.show();
        QTRY_VERIFY_WITH_TIMEOUT(framed(), 10000);
        const auto describe = [&] {
            const QRect f = window.frameGeometry();
            return QStringLiteral("frame %1,%2 %3×%4 on the free area %5,%6 %7×%8")
                .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
                .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()), qPrintable(describe()), 10000);
        const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                             window.geometry().top() - window.frameGeometry().top(),
                             window.frameGeometry().right() - window.geometry().right(),
                             window.frameGeometry().bottom() - window.geometry().bottom());
        // As big as was asked, or as the free area holds with the frame.
        const QSize room = area.size().shrunkBy(frame);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), asked.boundedTo(room), 10000);
        QVERIFY2(area.contains(window.frameGeometry()), qPrintable(describe()));
    }
};

// The window manager runs before the application starts, as on a desktop: Qt reads what the window
// manager supports (among it the frame's extents) once, when it connects.
int main(int argc, char** argv) {
    pid_t wm = 0;
    char name[] = "openbox";
    char option[] = "--sm-disable";
    char* wmArgs[] = {name, option, nullptr};
    if (posix_spawnp(&wm, name, nullptr, nullptr, wmArgs, environ) != 0) {
        std::fprintf(stderr, "openbox did not start\n");
        return 1;
    }
    bool running = false;
    for (int i = 0; i < 200 && !running; ++i) {
        if (FILE* p = popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r")) {
            char line[256] = {};
            running = std::fgets(line, sizeof line, p) != nullptr && std::strstr(line, "window id") != nullptr;
            pclose(p);
        }
        if (!running) usleep(50000);
    }
    int code = 1;
    if (running) {
        QApplication app(argc, argv);
        TestWindowManagerPlugin test;
        code = QTest::qExec(&test, argc, argv);
    } else {
        std::fprintf(stderr, "openbox did not take the display\n");
    }
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    return code;
}
#include "tst_window_manager_plugin.moc"
