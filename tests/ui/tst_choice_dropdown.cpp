// The labelled choice button: its menu lists the values in order with the current one checked,
// choosing calls back with the typed value, the face shows the current label (cut at 150 pixels),
// and the keyboard opens the menu.

#include "app/model/enums.h"
#include "app/ui/button_keys.h"
#include "app/l10n/ui_languages.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/language_picker_button.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QMenu>
#include <QPushButton>

using namespace cutloom;

namespace {
const QList<std::pair<ReframeMode, QString>> kModes{
    {ReframeMode::center, "Center"}, {ReframeMode::manual, "Manual"}, {ReframeMode::fitBlur, "Fit (blur)"},
    {ReframeMode::autoFace, "Auto (face)"}};

QStringList checkedTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isChecked()) out << a->text();
    return out;
}
}  // namespace

class TestChoiceDropdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installReturnKeyActivation(); }

    void menuChecksCurrentAndCallsBackTyped_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("chosen");
        QTest::newRow("center then autoFace") << 0 << 3;
        QTest::newRow("fitBlur then manual") << 2 << 1;
        QTest::newRow("the current one again") << 1 << 1;
    }
    void menuChecksCurrentAndCallsBackTyped() {
        QFETCH(int, current);
        QFETCH(int, chosen);
        QList<ReframeMode> received;
        std::unique_ptr<ChoiceDropdown> dropdown(makeChoiceDropdown<ReframeMode>(
            shellIcon("settings"), "Reframe", kModes, kModes.at(current).first,
            [&](ReframeMode mode) { received << mode; }));
        QMenu* menu = dropdown->menu();
        QCOMPARE(menu->actions().size(), kModes.size());
        for (int i = 0; i < kModes.size(); ++i) {
            QCOMPARE(menu->actions().at(i)->text(), kModes.at(i).second);
            QVERIFY(menu->actions().at(i)->isCheckable());
        }
        QCOMPARE(checkedTexts(menu), QStringList{kModes.at(current).second});
        QCOMPARE(dropdown->currentLabel(), kModes.at(current).second);
        QCOMPARE(dropdown->toolTip(), QStringLiteral("Reframe"));
        menu->actions().at(chosen)->trigger();
        QCOMPARE(received, QList<ReframeMode>{kModes.at(chosen).first});
        QCOMPARE(checkedTexts(menu), QStringList{kModes.at(chosen).second});
        QCOMPARE(dropdown->currentLabel(), kModes.at(chosen).second);
    }

    void integerValuesAndNewEntries() {
        QList<int> received;
        std::unique_ptr<ChoiceDropdown> dropdown(makeChoiceDropdown<int>(
            QIcon(), "Limit", {{60, "60 s"}, {90, "90 s"}}, 90, [&](int v) { received << v; }));
        QCOMPARE(dropdown->currentLabel(), QStringLiteral("90 s"));
        dropdown->setEntries({{QVariant(15), "15 s"}, {QVariant(60), "60 s"}}, QVariant(15));
        QCOMPARE(checkedTexts(dropdown->menu()), QStringList{"15 s"});
        dropdown->menu()->actions().at(1)->trigger();
        QCOMPARE(received, QList<int>{60});
        // A current value outside the entries checks nothing and shows no label.
        dropdown->setEntries({{QVariant(15), "15 s"}}, QVariant(99));
        QVERIFY(checkedTexts(dropdown->menu()).isEmpty());
        QVERIFY(dropdown->currentLabel().isEmpty());
    }

    void faceLook() {
        QWidget root;
        theme::applyDarkTheme(&root);
        QPalette black = root.palette();
        black.setColor(QPalette::Window, Qt::black);
        root.setPalette(black);
        const QString longLabel = "A very long label that would never fit inside the button's face";
        auto* dropdown = new ChoiceDropdown(shellIcon("settings", Qt::white), "Aspect",
                                            {{QVariant(1), longLabel}, {QVariant(2), "Short"}}, QVariant(1), {}, &root);
        dropdown->move(10, 10);
        root.resize(400, 60);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The label is cut at 150 pixels: the face stays narrow.
        QVERIFY2(dropdown->shownLabel().endsWith(QChar(0x2026)), qPrintable(dropdown->shownLabel()));
        QVERIFY2(dropdown->width() <= 10 + 16 + 6 + 150 + 3 + 18 + 5 + 2, qPrintable(QString::number(dropdown->width())));
        const QImage image = root.grab().toImage();
        // The pill: white at about 5 % over black inside, a lighter 1-pixel border.
        const QColor fill = image.pixelColor(10 + dropdown->width() / 2, 10 + 3);
        QVERIFY2(fill.red() >= 8 && fill.red() <= 20, qPrintable(fill.name()));
        // The icon is drawn in the accent colour whatever colour it came in.
        bool accent = false;
        for (int y = 10; y < 10 + dropdown->height() && !accent; ++y)
            for (int x = 10; x < 10 + 30 && !accent; ++x) {
                const QColor c = image.pixelColor(x, y);
                accent = qAbs(c.red() - 0xFF) < 10 && qAbs(c.green() - 0x4D) < 14 && qAbs(c.blue() - 0x6D) < 14;
            }
        QVERIFY(accent);
    }

    // Every language's own name shows whole on the language button: a name that fits is never cut
    // ("Franç…" with room to spare).
    void languageNamesShowWhole_data() {
        QTest::addColumn<QString>("code");
        for (const auto& [code, name] : uiLanguageOptions()) QTest::newRow(qPrintable(name)) << code;
    }
    void languageNamesShowWhole() {
        QFETCH(QString, code);
        QWidget root;
        theme::applyDarkTheme(&root);
        auto* picker = new LanguagePickerButton(code, {}, &root);
        root.resize(400, 60);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(!picker->currentLabel().isEmpty());
        QCOMPARE(picker->shownLabel(), picker->currentLabel());
        QVERIFY(picker->width() >= picker->sizeHint().width());
    }

    void keyboardOpensMenu_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void keyboardOpensMenu() {
        QFETCH(int, key);
        QWidget root;
        auto* before = new QPushButton("before", &root);
        auto* dropdown = new ChoiceDropdown(QIcon(), "Aspect", {{QVariant(1), "One"}, {QVariant(2), "Two"}}, QVariant(2),
                                            {}, &root);
        dropdown->move(0, 40);
        root.resize(300, 100);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dropdown);
        QTest::keyClick(dropdown, Qt::Key(key));
        QTRY_VERIFY(dropdown->menu()->isVisible());
        // Under the button.
        QVERIFY(dropdown->menu()->geometry().top() >= dropdown->mapToGlobal(QPoint(0, dropdown->height())).y());
        // Opened on the current row, marked, so that the arrows start from it (the language list opened
        // with no row marked); Down then Enter takes the next one.
        QAction* active = dropdown->menu()->activeAction();
        QVERIFY(active != nullptr);
        QCOMPARE(active->data(), QVariant(2));
        QTest::keyClick(dropdown->menu(), Qt::Key_Up);
        QTest::keyClick(dropdown->menu(), Qt::Key_Return);
        QTRY_VERIFY(!dropdown->menu()->isVisible());
        QCOMPARE(dropdown->currentValue(), QVariant(1));
    }
};

CUTLOOM_TEST_MAIN(TestChoiceDropdown)
#include "tst_choice_dropdown.moc"
