// The collapsible section: the first one of a title opens as its flag says; a toggle is remembered
// by title, so sections of that title on screen follow at once and those built later open the same
// way, while other titles keep their own state; the header toggles on a click and on Enter or
// Space (also inside the editor, whose Space plays); the reset button (with the catalogue's tooltip naming the section) and a trailing control
// run without toggling; the chevron's turn. The title map lives for the whole process, so every test
// uses titles of its own.

#include "app/editor/panels/inspector_section.h"
#include "app/player/player_view.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QLabel* childLabel(const QString& text) { return new QLabel(text); }

InspectorSection* section(const QString& title, bool initiallyExpanded, std::function<void()> reset = {},
                          QWidget* trailing = nullptr) {
    return new InspectorSection(title, {childLabel(title + QStringLiteral(" body"))}, std::move(reset), trailing,
                                initiallyExpanded);
}

bool bodyShown(const InspectorSection* s) { return s->body()->isVisibleTo(s->window()); }

}  // namespace

class TestInspectorSection : public QObject {
    Q_OBJECT

private slots:
    void firstShowUsesInitialFlag_data();
    void firstShowUsesInitialFlag();
    void sectionsOfOneTitleFollowEachOther();
    void headerKeysToggle_data();
    void headerKeysToggle();
    void resetRunsOnlyTheReset();
    void trailingControlDoesNotToggle();
    void plainSectionHasChevronAndTitleOnly();
    void chevronTurnsAlongTheReadingDirection_data();
    void chevronTurnsAlongTheReadingDirection();
};

void TestInspectorSection::firstShowUsesInitialFlag_data() {
    QTest::addColumn<bool>("initial");
    QTest::newRow("open") << true;
    QTest::newRow("closed") << false;
}

void TestInspectorSection::firstShowUsesInitialFlag() {
    QFETCH(bool, initial);
    const QString title = QStringLiteral("First show %1").arg(initial);
    ViewHost host;
    auto* s = host.add(section(title, initial));
    QVERIFY(host.show());
    QCOMPARE(s->isExpanded(), initial);
    QCOMPARE(bodyShown(s), initial);
    // Showing a section stores nothing: only a toggle does.
    QCOMPARE(InspectorSection::rememberedExpanded(title), std::nullopt);
}

void TestInspectorSection::sectionsOfOneTitleFollowEachOther() {
    const QString title = QStringLiteral("Audio (follow)");
    ViewHost host;
    // Different initial flags, one title: a toggle puts both in one state.
    auto* a = host.add(section(title, true));
    auto* b = host.add(section(title, false));
    auto* other = host.add(section(QStringLiteral("Colour (follow)"), true));
    QVERIFY(host.show());

    QTest::mouseClick(a->header(), Qt::LeftButton);
    QCOMPARE(InspectorSection::rememberedExpanded(title), std::optional<bool>(false));
    QVERIFY(!a->isExpanded() && !b->isExpanded());
    QVERIFY(!bodyShown(a) && !bodyShown(b));
    QVERIFY(other->isExpanded());

    QTest::mouseClick(b->header(), Qt::LeftButton);
    QVERIFY(a->isExpanded() && b->isExpanded());
    QVERIFY(bodyShown(a) && bodyShown(b));

    QTest::mouseClick(a->header(), Qt::LeftButton);
    // Built later for another clip, closed by its flag's default: the last choice holds.
    ViewHost later;
    auto* c = later.add(section(title, true));
    QVERIFY(later.show());
    QVERIFY(!c->isExpanded());
    QVERIFY(!bodyShown(c));
    // And it goes on following the others.
    QTest::mouseClick(b->header(), Qt::LeftButton);
    QVERIFY(c->isExpanded() && bodyShown(c));
    QVERIFY(other->isExpanded());
    QCOMPARE(InspectorSection::rememberedExpanded(QStringLiteral("Colour (follow)")), std::nullopt);
}

void TestInspectorSection::headerKeysToggle_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

void TestInspectorSection::headerKeysToggle() {
    QFETCH(int, key);
    const QString title = QStringLiteral("Keys %1").arg(key);
    ViewHost host;
    auto* before = host.add(new QToolButton);
    // Inside the editor, whose Space plays unless the focused control takes it.
    int plays = 0;
    auto* s = section(title, true);
    host.add(new PlayerKeyHandler({{{Qt::Key_Space, Qt::NoModifier}, [&] { ++plays; }}}, s));
    QVERIFY(host.show());
    // Tab reaches the header.
    const QList<QWidget*> chain = tabChain(before);
    QVERIFY2(chain.contains(s->header()), "the header is not reached by Tab");
    s->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->header(), Qt::Key(key));
    QVERIFY(!s->isExpanded());
    QTest::keyClick(s->header(), Qt::Key(key));
    QVERIFY(s->isExpanded());
    // Other keys do nothing.
    QTest::keyClick(s->header(), Qt::Key_A);
    QVERIFY(s->isExpanded());
    QCOMPARE(plays, 0);
}

void TestInspectorSection::resetRunsOnlyTheReset() {
    const QString title = QStringLiteral("Transform (reset)");
    ViewHost host;
    int resets = 0;
    auto* s = host.add(section(title, true, [&] { ++resets; }));
    QVERIFY(host.show());
    QToolButton* reset = s->resetButton();
    QVERIFY(reset != nullptr && reset->isVisible());
    QCOMPARE(reset->toolTip(), QStringLiteral("Reset Transform (reset)"));
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(resets, 1);
    QVERIFY(s->isExpanded());
    QCOMPARE(InspectorSection::rememberedExpanded(title), std::nullopt);
    // From the keyboard as well, still without toggling.
    reset->setFocus();
    QTest::keyClick(reset, Qt::Key_Space);
    QCOMPARE(resets, 2);
    QVERIFY(s->isExpanded());
}

void TestInspectorSection::trailingControlDoesNotToggle() {
    ViewHost host;
    int runs = 0;
    auto* trailing = new QToolButton;
    trailing->setText(QStringLiteral("+"));
    QObject::connect(trailing, &QToolButton::clicked, [&] { ++runs; });
    auto* s = host.add(section(QStringLiteral("Effects (trailing)"), false, {}, trailing));
    QVERIFY(host.show());
    QVERIFY(trailing->isVisible());
    QTest::mouseClick(trailing, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QVERIFY(!s->isExpanded());
}

void TestInspectorSection::plainSectionHasChevronAndTitleOnly() {
    ViewHost host(QStringLiteral("fr"));
    auto* s = host.add(section(QStringLiteral("Plain"), true));
    QVERIFY(host.show());
    QVERIFY(s->resetButton() == nullptr);
    QVERIFY(s->trailing() == nullptr);
    QVERIFY(s->header()->findChildren<QAbstractButton*>().isEmpty());
    const QList<QLabel*> labels = s->header()->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->text(), QStringLiteral("Plain"));
    // A section with a reset names itself in the language of its screen.
    auto* withReset = host.add(section(QStringLiteral("Audio (fr)"), true, [] {}));
    withReset->show();
    QCOMPARE(withReset->resetButton()->toolTip(), QStringLiteral("Réinitialiser Audio (fr)"));
}

void TestInspectorSection::chevronTurnsAlongTheReadingDirection_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("collapsedTurn");
    QTest::newRow("left to right: points right") << "en" << -90.0;
    QTest::newRow("right to left: points left") << "ar" << 90.0;
}

void TestInspectorSection::chevronTurnsAlongTheReadingDirection() {
    QFETCH(QString, locale);
    QFETCH(double, collapsedTurn);
    ViewHost host(locale);
    auto* open = host.add(section(QStringLiteral("Chevron open ") + locale, true));
    auto* closed = host.add(section(QStringLiteral("Chevron closed ") + locale, false));
    QVERIFY(host.show());
    QCOMPARE(open->chevronTurn(), 0.0);
    QCOMPARE(closed->chevronTurn(), collapsedTurn);
    QTest::mouseClick(open->header(), Qt::LeftButton);
    QCOMPARE(open->chevronTargetTurn(), collapsedTurn);
    QTRY_COMPARE(open->chevronTurn(), collapsedTurn);
    QTest::mouseClick(closed->header(), Qt::LeftButton);
    QTRY_COMPARE(closed->chevronTurn(), 0.0);
    saveScreenshot(&host.root, QStringLiteral("inspector_section"), locale);
}

CUTLOOM_TEST_MAIN(TestInspectorSection)
#include "tst_inspector_section.moc"
