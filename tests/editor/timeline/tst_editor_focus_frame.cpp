// The editor's focus frame when the focused control goes away under the keyboard: hidden or disabled
// while it holds the focus (a clear-all button that hides itself once it has cleared, say), the
// focus goes on to the control after it, not back to the editor's first control, and Shift+Tab
// from there comes back to the one before it.

#include "app/editor/timeline/editor_focus_frame.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

using namespace cutloom;

namespace {

// A window of the frame: a "back" button on top, then a pane of three buttons, then a last one.
struct Frame {
    QWidget window;
    EditorFocusFrame* frame;
    QPushButton* back;
    QPushButton* first;
    QPushButton* middle;
    QPushButton* last;
    QPushButton* after;
    Frame() {
        auto* outer = new QVBoxLayout(&window);
        frame = new EditorFocusFrame(&window);
        outer->addWidget(frame);
        auto* column = new QVBoxLayout(frame);
        back = new QPushButton(QStringLiteral("back"), frame);
        column->addWidget(back);
        auto* pane = new QWidget(frame);
        auto* rows = new QVBoxLayout(pane);
        first = new QPushButton(QStringLiteral("first"), pane);
        // The middle one nested deeper, as a control inside a row is.
        auto* row = new QWidget(pane);
        auto* line = new QHBoxLayout(row);
        middle = new QPushButton(QStringLiteral("middle"), row);
        line->addWidget(middle);
        last = new QPushButton(QStringLiteral("last"), pane);
        rows->addWidget(first);
        rows->addWidget(row);
        rows->addWidget(last);
        column->addWidget(pane);
        after = new QPushButton(QStringLiteral("after"), frame);
        column->addWidget(after);
        for (QPushButton* b : {back, first, middle, last, after}) b->setFocusPolicy(Qt::StrongFocus);
    }
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

}  // namespace

class TestEditorFocusFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusGoesOnFromAControlThatGoesAway_data() {
        QTest::addColumn<bool>("hide");
        QTest::newRow("hidden") << true;
        QTest::newRow("disabled") << false;
    }
    void focusGoesOnFromAControlThatGoesAway() {
        QFETCH(bool, hide);
        Frame f;
        QVERIFY(f.show());
        f.middle->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), f.middle);
        if (hide) {
            f.middle->hide();
        } else {
            f.middle->setEnabled(false);
        }
        QCOMPARE(QApplication::focusWidget(), f.last);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.first);
        // The chain itself is as before, without the one gone.
        QCOMPARE(f.frame->focusChain(), (QList<QWidget*>{f.back, f.first, f.last, f.after}));
    }

    void aHiddenRowTakesItsFocusToTheNextControl() {
        // The focused control's row is hidden: the focus goes on past the row.
        Frame f;
        QVERIFY(f.show());
        f.middle->setFocus(Qt::TabFocusReason);
        f.middle->parentWidget()->hide();
        QCOMPARE(QApplication::focusWidget(), f.last);
    }

    void theLastControlGoneLeavesTheFrameAsTabDoes() {
        Frame f;
        auto* outside = new QPushButton(QStringLiteral("outside"), &f.window);
        f.window.layout()->addWidget(outside);
        QVERIFY(f.show());
        f.after->setFocus(Qt::TabFocusReason);
        f.after->hide();
        QCOMPARE(QApplication::focusWidget(), outside);
    }
};

CUTLOOM_TEST_MAIN(TestEditorFocusFrame)
#include "tst_editor_focus_frame.moc"
