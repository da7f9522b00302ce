// The settings screen's shell: the seven sections and their tiles, choosing a section, the empty state
// of a section without groups, the section remembered for the run, the keyboard, and a change of
// language (texts and mirroring).

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/settings/settings_screen.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

using namespace cutloom;
using namespace cutloom::test;

namespace {
constexpr std::array<SettingsSectionId, kSettingsSectionCount> kAll{
    SettingsSectionId::general, SettingsSectionId::ai,     SettingsSectionId::audio, SettingsSectionId::downloads,
    SettingsSectionId::drive,   SettingsSectionId::render, SettingsSectionId::tools,
};

// A group that is only a label with its name (and, when asked, a given height).
SettingsGroupBuilder labelGroup(const QString& name, int height = 0) {
    // The builder runs later, when a screen builds the section, so it keeps copies of the name and
    // height. The label is made without a parent; the screen that asked for it places it.
    return [name, height](ProviderContainer&) -> QWidget* {
        auto* label = new QLabel(name);
        // The object name is what lets the tests find the label again with findChild.
        label->setObjectName(name);
        if (height > 0) label->setFixedHeight(height);
        return label;
    };
}

// The root of a widget tree as the application builds it: a localisation scope, and the reading
// direction of the language on the root.
struct Host {
    // Has to stay the first member: the scope and the layout are created with it as their parent,
    // and it owns them, which is why both are plain pointers.
    QWidget root;
    LocalizationScope* scope;
    QVBoxLayout* layout;
    explicit Host(const QString& code) : scope(new LocalizationScope(&root)), layout(new QVBoxLayout(&root)) {
        layout->setContentsMargins(0, 0, 0, 0);
        setLanguage(code);
        root.resize(1200, 720);
    }
    // Changes the texts and the reading direction together. Arabic is the only code here that
    // mirrors; the others used, English and Indonesian, run left to right.
    void setLanguage(const QString& code) {
        scope->setLocale(AppLocale{code, QString(), QString()});
        root.setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Returns null if the window never gets exposed, so callers check the result before using it.
    // The screen belongs to the root. A test may delete it and call this again to get a second
    // screen in the same window.
    SettingsScreen* open(ProviderContainer& container) {
        auto* screen = new SettingsScreen(container, &root);
        layout->addWidget(screen);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root)) return nullptr;
        return screen;
    }
};

QStringList labels(const SettingsScreen& screen) {
    QStringList out;
    for (auto* tile : screen.tiles()) out << tile->label();
    return out;
}

// One value per tile in rail order, so comparing the whole list also proves that no second tile is
// selected.
QList<bool> selection(const SettingsScreen& screen) {
    QList<bool> out;
    for (auto* tile : screen.tiles()) out << tile->isSelected();
    return out;
}

// Null has two causes, no section body or a body with groups in it, so a test that expects null
// should also look for the groups.
EmptyStateView* emptyState(const SettingsScreen& screen) {
    return screen.sectionBody() ? screen.sectionBody()->findChild<EmptyStateView*>() : nullptr;
}

void saveShot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (folder.isEmpty()) return;
    // The theme stays on the widget afterwards, and this runs only when a picture folder is set.
    theme::applyDarkTheme(&widget);
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name));
}
}  // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void sectionsInOrder_data();
    void sectionsInOrder();
    void choosingATileShowsItsSection();
    void sectionWithoutGroupsShowsTheEmptyState();
    void opensOnTheFirstSectionWithGroups_data();
    void opensOnTheFirstSectionWithGroups();
    void chosenSectionOutlivesTheScreenButNotTheRun();
    void anotherSectionStartsAtItsTop();
    void keysMoveAndActivate_data();
    void keysMoveAndActivate();
    void tabWalksTheTiles();
    void languageChangeRereadsAndMirrors();
};

// Without this, groups or a chosen section left by one test would decide where the next test's
// screen opens.
void TestSettingsScreen::init() {
    for (auto id : kAll) setSettingsGroups(id, {});
    forgetSettingsSection();
}

void TestSettingsScreen::sectionsInOrder_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("sections");
    // Some names read the same in both languages, so the row below proves the translation through
    // the others, such as General and Umum.
    QTest::newRow("en") << "en" << "Settings"
                        << QStringList{"General", "AI", "Audio", "Import & download", "Google Drive", "Render & storage",
                                       "Advanced"};
    QTest::newRow("id") << "id" << "Pengaturan"
                        << QStringList{"Umum", "AI", "Audio", "Import & download", "Google Drive", "Render & penyimpanan",
                                       "Lanjutan"};
}

void TestSettingsScreen::sectionsInOrder() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QStringList, sections);
    ProviderContainer container;
    Host host(language);
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    QCOMPARE(screen->findChild<QLabel*>("settingsTitle")->text(), title);
    QCOMPARE(labels(*screen), sections);
    // Top to bottom in the rail, all of the same height, inside the rail's 260 px.
    const auto tiles = screen->tiles();
    for (int i = 1; i < tiles.size(); ++i) QVERIFY(tiles[i]->y() > tiles[i - 1]->y());
    // The fixed width belongs to the frame two parents above the rail, not to the rail widget
    // itself.
    QCOMPARE(screen->rail()->parentWidget()->parentWidget()->width(), 260);
}

void TestSettingsScreen::choosingATileShowsItsSection() {
    // Two sections get groups, so the test can see one body replaced by the other. General comes
    // first and is therefore the one open at the start.
    setSettingsGroups(SettingsSectionId::general, {labelGroup("generalGroup")});
    setSettingsGroups(SettingsSectionId::render, {labelGroup("ffmpegGroup"), labelGroup("performanceGroup"),
                                                  labelGroup("foldersGroup")});
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    QCOMPARE(screen->selectedSection(), 0);
    QVERIFY(screen->sectionBody()->findChild<QLabel*>("generalGroup"));

    QTest::mouseClick(screen->tiles()[5], Qt::LeftButton);
    QCOMPARE(screen->selectedSection(), 5);
    QCOMPARE(selection(*screen), (QList<bool>{false, false, false, false, false, true, false}));
    // The old group can no longer be found right after the click, so the body is exchanged and not
    // merely hidden.
    QVERIFY(!screen->sectionBody()->findChild<QLabel*>("generalGroup"));
    QVERIFY(!emptyState(*screen));
    // The groups one below the other in their order, 12 px apart, in a column at most 820 px wide.
    QCoreApplication::processEvents();
    auto* ffmpeg = screen->sectionBody()->findChild<QLabel*>("ffmpegGroup");
    auto* performance = screen->sectionBody()->findChild<QLabel*>("performanceGroup");
    auto* folders = screen->sectionBody()->findChild<QLabel*>("foldersGroup");
    QVERIFY(ffmpeg && performance && folders);
    QVERIFY(ffmpeg->isVisible());
    // In Qt, bottom() is y + height - 1, hence the extra 1. With a label at y 0 and 20 px high,
    // bottom is 19, and the next label at y 32 gives 32 - 19 - 1 = 12.
    QCOMPARE(performance->y() - ffmpeg->geometry().bottom() - 1, 12);
    QCOMPARE(folders->y() - performance->geometry().bottom() - 1, 12);
    QVERIFY(ffmpeg->parentWidget()->width() <= 820);
    QVERIFY(screen->sectionScroll()->viewport()->width() > 820);  // the cap is what holds it

    // A press that starts on a tile and is released outside it does not choose it.
    QTest::mousePress(screen->tiles()[1], Qt::LeftButton);
    // The position counts from the tile's own corner, so -5, -5 lies just outside it.
    QTest::mouseRelease(screen->tiles()[1], Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(screen->selectedSection(), 5);
}

// Starts on a section with a group, to show that the empty state is absent there, and then picks
// one without. The empty state takes the section's name as its title.
void TestSettingsScreen::sectionWithoutGroupsShowsTheEmptyState() {
    setSettingsGroups(SettingsSectionId::general, {labelGroup("generalGroup")});
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    QVERIFY(!emptyState(*screen));
    QTest::mouseClick(screen->tiles()[3], Qt::LeftButton);
    EmptyStateView* empty = emptyState(*screen);
    QVERIFY(empty);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QStringLiteral("Import & download"));
    QCOMPARE(empty->message(), lookupAppLocalizations("en")->settingsSectionLater());
    // Taking the groups back leaves a later screen with the empty state there too.
    setSettingsGroups(SettingsSectionId::general, {});
    // The groups are looked up when a section is chosen. Section 3 is open at this point, so the
    // click on the first tile builds general anew from the emptied table.
    QTest::mouseClick(screen->tiles()[0], Qt::LeftButton);
    QVERIFY(emptyState(*screen));
    QCOMPARE(emptyState(*screen)->title(), QStringLiteral("General"));
}

void TestSettingsScreen::opensOnTheFirstSectionWithGroups_data() {
    QTest::addColumn<QList<int>>("withGroups");
    QTest::addColumn<int>("opened");
    QTest::newRow("no section has groups") << QList<int>{} << 0;
    QTest::newRow("only render") << QList<int>{5} << 5;
    // Registered as 6 and then 4, yet 4 opens: the position in the list decides, not the order of
    // registration.
    QTest::newRow("drive and tools") << QList<int>{6, 4} << 4;
    QTest::newRow("general and AI") << QList<int>{0, 1} << 0;
}

void TestSettingsScreen::opensOnTheFirstSectionWithGroups() {
    QFETCH(QList<int>, withGroups);
    QFETCH(int, opened);
    for (int index : withGroups) setSettingsGroups(kAll[size_t(index)], {labelGroup(QStringLiteral("group%1").arg(index))});
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    QCOMPARE(screen->selectedSection(), opened);
    QCOMPARE(screen->tiles()[opened]->isSelected(), true);
    // The screen shows the empty state only when no section has groups, since otherwise it opens
    // on one that has.
    QCOMPARE(bool(emptyState(*screen)), withGroups.isEmpty());
}

// Uses three deletions to separate what belongs to a screen from what belongs to the run. No
// section has groups at first, so without a choice the screen would open on 0.
void TestSettingsScreen::chosenSectionOutlivesTheScreenButNotTheRun() {
    ProviderContainer container;
    Host host("en");
    {
        SettingsScreen* first = host.open(container);
        QVERIFY(first);
        QTest::mouseClick(first->tiles()[4], Qt::LeftButton);
        // Deleting the screen also takes it out of the host's layout, so the next one stands alone
        // in the window.
        delete first;
    }
    SettingsScreen* again = host.open(container);
    QVERIFY(again);
    QCOMPARE(again->selectedSection(), 4);
    QVERIFY(again->tiles()[4]->isSelected());
    QCOMPARE(emptyState(*again)->title(), QStringLiteral("Google Drive"));
    // A section with groups added later does not override the user's choice within the run ...
    setSettingsGroups(SettingsSectionId::general, {labelGroup("generalGroup")});
    delete again;
    SettingsScreen* third = host.open(container);
    QVERIFY(third);
    // General now has a group and would be the default, so 4 can only come from the remembered
    // choice.
    QCOMPARE(third->selectedSection(), 4);
    delete third;
    // ... but a new run starts from the default.
    forgetSettingsSection();
    SettingsScreen* fresh = host.open(container);
    QVERIFY(fresh);
    QCOMPARE(fresh->selectedSection(), 0);
}

void TestSettingsScreen::anotherSectionStartsAtItsTop() {
    // 3000 px is far more than the 720 px window, so both sections need to scroll.
    setSettingsGroups(SettingsSectionId::general, {labelGroup("tallGeneral", 3000)});
    setSettingsGroups(SettingsSectionId::ai, {labelGroup("tallAi", 3000)});
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    // Lets the layout settle, since the scroll range is known only after that.
    QCoreApplication::processEvents();
    QScrollBar* bar = screen->sectionScroll()->verticalScrollBar();
    // Makes sure there is something to scroll; with no range the final check for 0 would hold by
    // itself.
    QVERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum());
    QCOMPARE(bar->value(), bar->maximum());
    QTest::mouseClick(screen->tiles()[1], Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(screen->sectionBody()->findChild<QLabel*>("tallAi"));
    QCOMPARE(screen->sectionScroll()->verticalScrollBar()->value(), 0);
}

void TestSettingsScreen::keysMoveAndActivate_data() {
    QTest::addColumn<int>("activationKey");
    // Return is the key of the main block and Enter that of the number pad. Qt reports them as
    // different keys, so each has a row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestSettingsScreen::keysMoveAndActivate() {
    QFETCH(int, activationKey);
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    host.root.activateWindow();
    // hasFocus is true only inside the active window, so the focus checks below would fail without
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    const auto tiles = screen->tiles();
    tiles[0]->setFocus();
    QVERIFY(tiles[0]->hasFocus());
    // Down walks the list without choosing; it stops at the ends.
    QTest::keyClick(tiles[0], Qt::Key_Down);
    QVERIFY(tiles[1]->hasFocus());
    QTest::keyClick(tiles[1], Qt::Key_Down);
    QVERIFY(tiles[2]->hasFocus());
    // Two steps down have moved the focus to tile 2 while the first section stays open: moving and
    // choosing are separate.
    QCOMPARE(screen->selectedSection(), 0);
    QTest::keyClick(tiles[2], Qt::Key(activationKey));
    QCOMPARE(screen->selectedSection(), 2);
    QCOMPARE(selection(*screen), (QList<bool>{false, false, true, false, false, false, false}));
    QVERIFY(tiles[2]->hasFocus());  // the focus stays where it was
    // Jumps to the last tile to test the lower end, where Down must not wrap round to the first.
    tiles[6]->setFocus();
    QTest::keyClick(tiles[6], Qt::Key_Down);
    QVERIFY(tiles[6]->hasFocus());
    QTest::keyClick(tiles[6], Qt::Key_Up);
    QVERIFY(tiles[5]->hasFocus());
    QTest::keyClick(tiles[5], Qt::Key(activationKey));
    QCOMPARE(screen->selectedSection(), 5);
    tiles[0]->setFocus();
    QTest::keyClick(tiles[0], Qt::Key_Up);
    QVERIFY(tiles[0]->hasFocus());
    // An auto-repeated activation key does not choose.
    QKeyEvent repeat(QEvent::KeyPress, activationKey, Qt::NoModifier, QString(), true);
    // Sent directly because QTest::keyClick sends plain presses without the repeat flag. Tile 1 is
    // not the selected one, so a choice made by mistake would show as 1 instead of 5.
    QCoreApplication::sendEvent(tiles[1], &repeat);
    QCOMPARE(screen->selectedSection(), 5);
}

void TestSettingsScreen::tabWalksTheTiles() {
    // The section gets a real button, since a label would not take the focus and the order after
    // the last tile could not be seen.
    setSettingsGroups(SettingsSectionId::general, {[](ProviderContainer&) -> QWidget* {
        auto* button = new QPushButton(QStringLiteral("Check for updates"));
        button->setObjectName(QStringLiteral("groupButton"));
        return button;
    }});
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    host.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    const auto tiles = screen->tiles();
    tiles[0]->setFocus();
    for (int i = 1; i < tiles.size(); ++i) {
        // The key goes to whatever holds the focus, not to a tile picked by the test, so each step
        // depends on the one before, as it does for a user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), tiles[i]);
    }
    // After the last tile, the section's own controls.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), screen->sectionBody()->findChild<QPushButton*>("groupButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), tiles[6]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), tiles[5]);
    // The focused tile is marked (a ring the unfocused one has not).
    QImage focused = tiles[5]->grab().toImage();
    // Moves the ring to the neighbour before the second picture. Section 0 is the selected one, so
    // tile 5 looks different through its focus alone and not through selection.
    tiles[4]->setFocus();
    QImage unfocused = tiles[5]->grab().toImage();
    QVERIFY(focused != unfocused);
}

void TestSettingsScreen::languageChangeRereadsAndMirrors() {
    ProviderContainer container;
    Host host("en");
    SettingsScreen* screen = host.open(container);
    QVERIFY(screen);
    // Audio has no groups in this test, so the empty state is shown and its title and message can
    // be followed through the change of language.
    QTest::mouseClick(screen->tiles()[2], Qt::LeftButton);
    QCoreApplication::processEvents();
    // The same label is read after each change, so the screen has to give it a new text and not
    // replace it.
    auto* title = screen->findChild<QLabel*>("settingsTitle");
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    QVERIFY(!screen->isRightToLeft());
    // Rail and scroll area may have different parents, so both corners are converted to the
    // screen's coordinates before they are compared.
    QVERIFY(screen->rail()->mapTo(screen, QPoint(0, 0)).x() < screen->sectionScroll()->mapTo(screen, QPoint(0, 0)).x());
    QVERIFY(screen->tiles()[0]->iconRect().center().x() < screen->tiles()[0]->width() / 2);
    saveShot(host.root, QStringLiteral("settings_screen_en.png"));

    host.setLanguage("ar");
    // Lets the layout mirror before positions are read.
    QCoreApplication::processEvents();
    const auto ar = lookupAppLocalizations("ar");
    QCOMPARE(title->text(), ar->settingsTitle());
    QCOMPARE(screen->tiles()[0]->label(), ar->settingsGeneral());
    QCOMPARE(screen->tiles()[3]->label(), ar->importDownload());
    // AI is written the same way in the Arabic catalogue.
    QCOMPARE(screen->tiles()[1]->label(), QStringLiteral("AI"));
    QCOMPARE(emptyState(*screen)->title(), ar->audio());
    QCOMPARE(emptyState(*screen)->message(), ar->settingsSectionLater());
    // Mirrored: the list on the right, the title at the right edge, each icon at the tile's right.
    QVERIFY(screen->isRightToLeft());
    QVERIFY(screen->rail()->mapTo(screen, QPoint(0, 0)).x() > screen->sectionScroll()->mapTo(screen, QPoint(0, 0)).x());
    QVERIFY(title->mapTo(screen, QPoint(0, 0)).x() > screen->width() / 2);
    QVERIFY(screen->tiles()[0]->iconRect().center().x() > screen->tiles()[0]->width() / 2);
    // Rereading the texts must not lose the chosen section.
    QCOMPARE(screen->selectedSection(), 2);
    saveShot(host.root, QStringLiteral("settings_screen_ar.png"));

    // Going back shows that the mirroring can be undone and that no Arabic text stays behind in
    // the title or the first tile.
    host.setLanguage("en");
    QCoreApplication::processEvents();
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    QCOMPARE(screen->tiles()[0]->label(), QStringLiteral("General"));
    QVERIFY(!screen->isRightToLeft());
    QVERIFY(screen->rail()->mapTo(screen, QPoint(0, 0)).x() < screen->sectionScroll()->mapTo(screen, QPoint(0, 0)).x());
}

CUTLOOM_TEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
