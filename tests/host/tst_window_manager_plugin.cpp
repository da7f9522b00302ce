// The window-management plug-in on a real X display with the openbox window manager: centring puts
// the window's own area in the middle of the screen whether the window manager framed the window
// before the call or frames it after.

#include "host/host_window.h"
#include "host/plugins/window_manager_plugin.h"
#include "tests/support/future_wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

using namespace cutloom::test;

class TestWindowManagerPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(wm_.waitForStarted(), "openbox did not start");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 10000);
    }
    void cleanupTestCase() {
        wm_.terminate();
        if (!wm_.waitForFinished(3000)) {
            wm_.kill();
            wm_.waitForFinished(1000);
        }
    }

    void centreLandsTheSameFramedOrNot_data() {
        QTest::addColumn<bool>("framedFirst");
        QTest::newRow("framed before the call") << true;
        QTest::newRow("shown just before the call") << false;
    }
    void centreLandsTheSameFramedOrNot() {
        QFETCH(bool, framedFirst);
        HostWindow window;
        window.resize(1000, 600);
        window.move(10, 10);
        window.show();
        if (framedFirst) {
            // The frame's offset is known once the window manager has put its title bar above it.
            QTRY_VERIFY_WITH_TIMEOUT(window.geometry().top() > window.frameGeometry().top(), 10000);
        }
        QtWindowManager manager(&window);
        QVERIFY(waitForFuture(manager.center()));
        const QRect area = window.screen()->availableGeometry();
        const QPoint centred(area.left() + (area.width() - 1000) / 2, area.top() + (area.height() - 600) / 2);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry().topLeft(), centred, 10000);
        // It stays there once the window manager has framed it.
        QTRY_VERIFY_WITH_TIMEOUT(window.geometry().top() > window.frameGeometry().top(), 10000);
        QCOMPARE(window.geometry().topLeft(), centred);
    }

private:
    static bool windowManagerRuns() {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().contains("window id");
    }
    QProcess wm_;
};

QTEST_MAIN(TestWindowManagerPlugin)
#include "tst_window_manager_plugin.moc"
