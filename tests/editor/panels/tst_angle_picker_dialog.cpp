// The camera-angle picker: nothing checked at the start, the confirm button enabled only while
// something is checked, the chosen ids on confirm, no result on cancel, the keyboard alone (the
// first camera focused at the start), and the catalogue's hint when no other video is offered.

#include "app/editor/panels/angle_picker_dialog.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

MediaAsset asset(const QString& id, const QString& title) {
    MediaAsset a;
    a.id = id;
    a.title = title;
    return a;
}

std::vector<MediaAsset> threeCameras() {
    return {asset(QStringLiteral("a1"), QStringLiteral("Camera B")), asset(QStringLiteral("a2"), QStringLiteral("Camera C")),
            asset(QStringLiteral("a3"), QStringLiteral("Wide shot"))};
}

}  // namespace

class TestAnglePickerDialog : public QObject {
    Q_OBJECT

private slots:
    void confirmFollowsTheChoice();
    void confirmAcceptsWithTheChosenIds();
    void cancelGivesNoResult();
    void keyboardAlone();
    void emptyShowsTheHint();
};

void TestAnglePickerDialog::confirmFollowsTheChoice() {
    ViewHost host;
    AnglePickerDialog dialog(threeCameras(), &host.root);
    QVERIFY(host.show());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Other cameras from the same take"));
    QCOMPARE(dialog.rows().size(), 3);
    QCOMPARE(dialog.rows()[2]->text(), QStringLiteral("Wide shot"));
    QVERIFY(dialog.chosenIds().isEmpty());
    QVERIFY(!dialog.confirmButton()->isEnabled());

    // The ids come in the order of the ticks, not of the rows: the chips and keys 2-9 follow it.
    QTest::mouseClick(dialog.rows()[2], Qt::LeftButton);
    QVERIFY(dialog.confirmButton()->isEnabled());
    QTest::mouseClick(dialog.rows()[0], Qt::LeftButton);
    QCOMPARE(dialog.chosenIds(), (QStringList{QStringLiteral("a3"), QStringLiteral("a1")}));
    QTest::mouseClick(dialog.rows()[1], Qt::LeftButton);
    QTest::mouseClick(dialog.rows()[1], Qt::LeftButton);
    QCOMPARE(dialog.chosenIds(), (QStringList{QStringLiteral("a3"), QStringLiteral("a1")}));
    QTest::mouseClick(dialog.rows()[0], Qt::LeftButton);
    QVERIFY(dialog.confirmButton()->isEnabled());
    QTest::mouseClick(dialog.rows()[2], Qt::LeftButton);
    QVERIFY(dialog.chosenIds().isEmpty());
    QVERIFY(!dialog.confirmButton()->isEnabled());
    // Confirm does nothing while disabled, even from the keyboard.
    dialog.confirmButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(layoutFaults(&dialog), QStringList());
}

void TestAnglePickerDialog::confirmAcceptsWithTheChosenIds() {
    ViewHost host;
    AnglePickerDialog dialog(threeCameras(), &host.root);
    QVERIFY(host.show());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.rows()[1]->setFocus();
    QTest::keyClick(dialog.rows()[1], Qt::Key_Space);
    QCOMPARE(dialog.confirmButton()->text(), QStringLiteral("Add"));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosenIds(), QStringList{QStringLiteral("a2")});
}

void TestAnglePickerDialog::cancelGivesNoResult() {
    ViewHost host;
    AnglePickerDialog dialog(threeCameras(), &host.root);
    QVERIFY(host.show());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.rows()[0], Qt::LeftButton);
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestAnglePickerDialog::keyboardAlone() {
    ViewHost host;
    AnglePickerDialog dialog(threeCameras(), &host.root);
    QVERIFY(host.show());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The first camera has the focus when the dialog opens (not the list around the boxes), so
    // Space ticks it at once; Tab goes on to the next; Enter confirms.
    QTRY_COMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.rows()[0]));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.rows()[1]));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosenIds(), QStringList{QStringLiteral("a2")});
}

void TestAnglePickerDialog::emptyShowsTheHint() {
    ViewHost host(QStringLiteral("fr"));
    AnglePickerDialog dialog({}, &host.root);
    QVERIFY(host.show());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.rows().isEmpty());
    QVERIFY(dialog.emptyLabel() != nullptr);
    QCOMPARE(dialog.emptyLabel()->text(), QStringLiteral("Importez d’abord les vidéos des autres caméras dans le projet."));
    QVERIFY(!dialog.confirmButton()->isEnabled());
    QCOMPARE(layoutFaults(&dialog), QStringList());
}

CUTLOOM_TEST_MAIN(TestAnglePickerDialog)
#include "tst_angle_picker_dialog.moc"
