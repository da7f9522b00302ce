// afterNextFrame: the work runs once, after a paint of the window has happened (on its next update,
// or its first exposure), never before; a hidden window or one no paint reaches does not hold it
// back; a context that is gone runs nothing.

#include "app/shell/first_frame.h"
#include "tests/support/test_environment.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

using namespace cutloom;
using namespace cutloom::test;

namespace {
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

struct Window {
    QWidget top;
    PaintCounter* content = new PaintCounter;
    Window() {
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(content);
        top.resize(320, 200);
    }
};
}  // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAfterThePaintOfAnUpdate();
    void runsAfterTheFirstExposure();
    void hiddenWindowDoesNotWait();
    void windowNoPaintReachesFallsBack();
    void goneContextRunsNothing();
};

void TestFirstFrame::runsAfterThePaintOfAnUpdate() {
    Window window;
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));
    QTRY_VERIFY(window.content->paints > 0);
    window.content->paints = 0;

    QObject context;
    int runs = 0;
    int paintsWhenRun = -1;
    // A fallback that never comes in this test: only the paint may let the work run.
    afterNextFrame(&window.top, &context, [&] {
        ++runs;
        paintsWhenRun = window.content->paints;
    }, 600000);
    window.content->update();
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    QVERIFY(paintsWhenRun >= 1);
    // Once only.
    window.content->update();
    QTRY_VERIFY(window.content->paints > paintsWhenRun);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

void TestFirstFrame::runsAfterTheFirstExposure() {
    Window window;
    QObject context;
    int paintsWhenRun = -1;
    window.top.show();
    afterNextFrame(&window.top, &context, [&] { paintsWhenRun = window.content->paints; }, 600000);
    QTRY_VERIFY(paintsWhenRun != -1);
    QVERIFY(paintsWhenRun >= 1);
}

void TestFirstFrame::hiddenWindowDoesNotWait() {
    Window window;  // never shown: it has no frame to wait for
    QObject context;
    int runs = 0;
    afterNextFrame(&window.top, &context, [&] { ++runs; }, 600000);
    QCOMPARE(runs, 0);  // on the event loop, not inside the call
    QTRY_COMPARE(runs, 1);
    QCOMPARE(window.content->paints, 0);
}

void TestFirstFrame::windowNoPaintReachesFallsBack() {
    Window window;
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));
    QTRY_VERIFY(window.content->paints > 0);
    const int paints = window.content->paints;
    QObject context;
    int runs = 0;
    // Nothing changes in the window, so no paint comes.
    afterNextFrame(&window.top, &context, [&] { ++runs; }, 50);
    QTRY_COMPARE(runs, 1);
    QCOMPARE(window.content->paints, paints);
}

void TestFirstFrame::goneContextRunsNothing() {
    Window window;
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));
    int runs = 0;
    {
        QObject context;
        afterNextFrame(&window.top, &context, [&] { ++runs; }, 20);
        window.content->update();
    }
    QTest::qWait(100);
    QCOMPARE(runs, 0);
    auto* gone = new QObject;
    Window hidden;
    afterNextFrame(&hidden.top, gone, [&] { ++runs; });
    delete gone;
    QTest::qWait(50);
    QCOMPARE(runs, 0);
}

CUTLOOM_TEST_MAIN(TestFirstFrame)
#include "tst_first_frame.moc"
