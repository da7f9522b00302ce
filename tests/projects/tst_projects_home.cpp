// The projects home offscreen over a real database: the relative age texts, the list's search and
// order, which body shows (start view, no-match view, grid) and when the header controls show, the
// grid's geometry in both reading directions, the keyboard path through header and cards, and the
// cards following renames and deletions made elsewhere.

#include "app/projects/home_greeting_title.h"
#include "app/projects/project_card.h"
#include "app/projects/projects_home_state.h"
#include "app/projects/projects_start_view.h"
#include "app/ui/async_content.h"
#include "app/ui/import_option_card.h"
#include "app/ui/letter_avatar.h"
#include "app/ui/shared_cards.h"
#include "app/ui/shared_controls.h"
#include "tests/projects/home_fixture.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/focus_marks.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A text without an offset is read as local time, so the expected calendar dates hold in any time
// zone. A text that does not parse gives an invalid QDateTime and no error.
QDateTime at(const QString& text) { return QDateTime::fromString(text, Qt::ISODate); }

// Keeps the order of the list, so one comparison checks both which projects are there and how they
// are sorted.
QStringList names(const QList<Project>& projects) {
    QStringList out;
    for (const Project& p : projects) out << p.name;
    return out;
}

// Reads the page's own list of cards, which leaves out the ones a search hides. It needs a page
// that is already shown, and it gives the names in the order of the grid.
QStringList cardNames(const ProjectsHomePage* page) {
    QStringList out;
    for (const ProjectCard* card : page->cards()) out << card->project().name;
    return out;
}

}  // namespace

// Changes to the table reach the page through its provider and take some turns of the event loop,
// so the tests wait for them with the QTRY macros. The search field and the order menu act on
// projects the page already holds. Their effect is compared at once with QCOMPARE, and a delay
// added there would fail these tests.
class TestProjectsHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void updatedAgo_data();
    void updatedAgo();
    void visibleList_data();
    void visibleList();
    void providerFollowsTheTable();
    void emptyDatabaseShowsStartView_data();
    void emptyDatabaseShowsStartView();
    void searchAndOrderThroughTheHeader();
    void noMatchIsNotTheStartView_data();
    void noMatchIsNotTheStartView();
    void cardsFollowTheTable();
    void twoProjectsOfOneNameShowTheirFolders();
    void gridGeometry_data();
    void gridGeometry();
    void keyboard();
    void everyTabStopShowsItsFocus_data();
    void everyTabStopShowsItsFocus();
    void cardFolderReadsLeftToRight();

private:
    // Holds the container, the temporary folder, the navigator and the shown page of one test.
    // Each data row gets a new one as well, because Qt Test runs init and cleanup around every
    // row.
    HomeRig rig_;
};

// The container is made here and the page is not, since most tests first insert rows and then call
// show() with the locale and window size they need.
void TestProjectsHome::init() {
    rig_ = HomeRig();
    rig_.makeContainer();
}

// A failed QVERIFY or QCOMPARE returns from the test function at once, so tearing down has to
// happen here, where Qt Test also comes after a failure.
void TestProjectsHome::cleanup() { rig_.tearDown(); }

// The rows stand on both sides of each change of unit. Units are cut, not rounded: 3599 s is 59
// whole minutes and 86399 s is 23 whole hours.
void TestProjectsHome::updatedAgo_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    // The same moment is written out again in updatedAgo(); the two have to be changed together,
    // or every offset here is measured from the wrong time.
    const QDateTime now = at("2024-03-20T12:00:00");
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // A change time ahead of the clock, as after the clock is set back, must not give a negative
    // count.
    QTest::newRow("in the future") << now.addSecs(300) << en->justNow();
    QTest::newRow("now") << now << en->justNow();
    QTest::newRow("59 s") << now.addSecs(-59) << en->justNow();
    QTest::newRow("60 s") << now.addSecs(-60) << en->minutesAgo(1);
    QTest::newRow("59 min 59 s") << now.addSecs(-3599) << en->minutesAgo(59);
    QTest::newRow("1 h") << now.addSecs(-3600) << en->hoursAgo(1);
    QTest::newRow("23 h 59 min") << now.addSecs(-86399) << en->hoursAgo(23);
    QTest::newRow("1 d") << now.addSecs(-86400) << en->daysAgo(1);
    // 30 * 86400 - 3600 is one hour short of 30 days, so 29 whole days are counted and the text is
    // still relative.
    QTest::newRow("29 d 23 h") << now.addSecs(-(30 * 86400 - 3600)) << en->daysAgo(29);
    // From 30 days on the text is a date. 2024 is a leap year: 20 days back from 20 March is 29
    // February, and 10 more give 19 February.
    QTest::newRow("30 d: the date") << now.addDays(-30) << QStringLiteral("19/2/2024");
    // 15 days before 19 February is 4 February, where both the day and the month have one digit
    // and would show any padding.
    QTest::newRow("45 d: no leading zeros") << now.addDays(-45) << QStringLiteral("4/2/2024");
    QTest::newRow("a year back") << at("2022-11-05T08:00:00") << QStringLiteral("5/11/2022");
}

// The current time is passed in, so the result does not depend on when the test runs.
void TestProjectsHome::updatedAgo() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(formatUpdatedAgo(*en, time, at("2024-03-20T12:00:00")), expected);
}

// Each row is one call of visibleProjects() on the four projects set up in visibleList(), and the
// expected list fixes the order as well as the matches.
void TestProjectsHome::visibleList_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<ProjectSort>("sort");
    QTest::addColumn<QStringList>("expected");
    // Created: Alpha, beta, My project, Zed (in that order); updated: Zed, My project, Alpha, beta.
    QTest::newRow("blank: all, latest change first") << "" << ProjectSort::updated
                                                      << QStringList{"Zed", "My project", "Alpha", "beta"};
    QTest::newRow("only spaces: all") << "   " << ProjectSort::updated
                                      << QStringList{"Zed", "My project", "Alpha", "beta"};
    // The search ignores case: "PRO" is found inside "project".
    QTest::newRow("PRO finds My project") << "PRO" << ProjectSort::updated << QStringList{"My project"};
    QTest::newRow("surrounding spaces ignored") << "  bet " << ProjectSort::updated << QStringList{"beta"};
    // Trimming touches the ends and no more. "y p" spans the space in "My project"; with inner
    // spaces removed, "yp" would match nothing.
    QTest::newRow("inner space kept") << "y p" << ProjectSort::updated << QStringList{"My project"};
    // Names are compared without regard to case. By character code the capitals would come first
    // and "beta" would end up last, after "Zed".
    QTest::newRow("name: Alpha before beta") << "" << ProjectSort::name
                                             << QStringList{"Alpha", "beta", "My project", "Zed"};
    QTest::newRow("created: newest first") << "" << ProjectSort::created
                                           << QStringList{"Zed", "My project", "beta", "Alpha"};
    // "Alpha" and "beta" contain an "a", while "My project" and "Zed" do not, so two names are
    // left to be sorted.
    QTest::newRow("search then order") << "a" << ProjectSort::name << QStringList{"Alpha", "beta"};
    QTest::newRow("no match") << "zzz" << ProjectSort::name << QStringList{};
}

// The input order (beta, Alpha, Zed, My project) equals none of the expected orders, so a function
// that forgets to sort cannot pass by luck.
void TestProjectsHome::visibleList() {
    QFETCH(QString, search);
    QFETCH(ProjectSort, sort);
    QFETCH(QStringList, expected);
    // Alpha and beta tell the two time orders apart. Alpha was created on day 1 and changed on day
    // 4, beta was created on day 2 and changed on day 3, so they swap places between "created" and
    // "updated".
    const QDateTime t = at("2024-01-01T00:00:00");
    const QList<Project> all{
        Project{.id = "4", .name = "beta", .createdAt = t.addDays(2), .updatedAt = t.addDays(3)},
        Project{.id = "1", .name = "Alpha", .createdAt = t.addDays(1), .updatedAt = t.addDays(4)},
        Project{.id = "3", .name = "Zed", .createdAt = t.addDays(9), .updatedAt = t.addDays(9)},
        Project{.id = "2", .name = "My project", .createdAt = t.addDays(5), .updatedAt = t.addDays(6)},
    };
    QCOMPARE(names(visibleProjects(all, search, sort)), expected);
}

// Checks the list below the page, with no widget involved: inserts, an update and a deletion each
// have to bring a new value by themselves.
void TestProjectsHome::providerFollowsTheTable() {
    auto list = projectsProvider(*rig_.container);
    QCOMPARE(projectsProvider(*rig_.container), list);  // one member for the container
    // There is no value until the first read of the table has finished, so the value is tested
    // before it is looked into. An empty table must then give an empty list, which is not the same
    // as no value yet.
    QTRY_VERIFY(list->value() && list->value()->isEmpty());
    const QDateTime t = at("2024-01-01T00:00:00");
    rig_.insert("old", "Old", rig_.dir->mkdir("o"), t, t);
    rig_.insert("new", "New", rig_.dir->mkdir("n"), t, t.addDays(1));
    QTRY_COMPARE(list->value()->size(), 2);
    // "New" was changed a day later than "Old", and the latest change comes first.
    QCOMPARE(names(*list->value()), (QStringList{"New", "Old"}));
    // A change of the update time moves a project to the front.
    await(rig_.container->read(projectRepositoryProvider)->touch("old"));
    // The touch gives "old" the current time as its update time, which is later than the 2 January
    // 2024 of "new".
    QTRY_COMPARE(names(*list->value()), (QStringList{"Old", "New"}));
    await(rig_.container->read(projectRepositoryProvider)->deleteProject("new", false));
    QTRY_COMPARE(names(*list->value()), QStringList{"Old"});
}

// The locale rows are used again by noMatchIsNotTheStartView_data(), so a locale added here runs
// in both tests.
void TestProjectsHome::emptyDatabaseShowsStartView_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// Starts without a row in the table, checks the start view in both reading directions, and then
// inserts a project under the shown page to see the body change over.
void TestProjectsHome::emptyDatabaseShowsStartView() {
    QFETCH(QString, locale);
    ProjectsHomePage* page = rig_.show(locale);
    QVERIFY(page);
    // The page cannot know that the table is empty before the first read is done, so the start
    // view is waited for. The checks below rely on it being in place.
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::start);
    QVERIFY(!page->headerControls()->isVisible());
    QVERIFY(!page->searchField()->isVisible());
    QVERIFY(!page->newProjectButton()->isVisible());
    const auto l10n = lookupAppLocalizations(locale);
    QCOMPARE(page->greeting()->greetingLabel()->text(), l10n->hiThere());
    ProjectsStartView* start = page->startView();
    QCOMPARE(start->heading()->text(), l10n->startLongVideo());
    QVERIFY(start->uploadCard()->isHighlighted());
    // One of the cards is highlighted as the suggested way to begin, and the highlight must not
    // spread to its neighbours.
    QVERIFY(!start->linkCard()->isHighlighted());
    QCOMPARE(start->driveCard()->titleLabel()->text(), QStringLiteral("Google Drive"));
    // The three cards share one size.
    QCOMPARE(start->linkCard()->size(), start->uploadCard()->size());
    QCOMPARE(start->driveCard()->size(), start->uploadCard()->size());
    if (locale == QLatin1String("ar")) {
        // The first card stands on the right.
        QVERIFY(start->uploadCard()->x() > start->driveCard()->x());
    } else {
        QVERIFY(start->uploadCard()->x() < start->driveCard()->x());
    }
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
    // differing fault.
    QCOMPARE(layoutFaults(rig_.root.get()), QStringList());
    // Tab walks the cards in reading order, then the two text buttons.
    QCOMPARE(notInOrder(tabChain(start->uploadCard()), {start->uploadCard(), start->linkCard(), start->driveCard(),
                                                        start->newProjectButton(), start->restoreButton()}),
             QString());
    // Has to come before the insert below, which takes the start view away.
    saveScreenshot(rig_.root.get(), QStringLiteral("projects_start"), locale);

    // The first project replaces the start view by the grid and brings the header controls.
    const QDateTime t = QDateTime::currentDateTime();
    // The row is written behind the page's back, so the change of body can come from the followed
    // table alone.
    rig_.insert("p1", "First", rig_.dir->mkdir("work/First"), t, t);
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::grid);
    QVERIFY(page->headerControls()->isVisible());
    QCOMPARE(cardNames(page), QStringList{"First"});
}

// beta was created first but changed last, so "updated" gives beta, Alpha while "name" and
// "created" both give Alpha, beta.
void TestProjectsHome::searchAndOrderThroughTheHeader() {
    const QDateTime t = at("2024-01-01T00:00:00");
    rig_.insert("1", "beta", rig_.dir->mkdir("b"), t, t.addDays(2));
    rig_.insert("2", "Alpha", rig_.dir->mkdir("a"), t.addDays(1), t.addDays(1));
    ProjectsHomePage* page = rig_.show();
    QVERIFY(page);
    QTRY_COMPARE(cardNames(page), (QStringList{"beta", "Alpha"}));
    QCOMPARE(page->sortMenu()->actions().size(), 3);
    // The actions are found by position: 0 is updated, 1 is name, 2 is created. A new order of the
    // menu's entries needs new indexes here and below.
    page->sortMenu()->actions().at(1)->trigger();  // name
    QCOMPARE(page->state()->sort(), ProjectSort::name);
    QCOMPARE(cardNames(page), (QStringList{"Alpha", "beta"}));
    page->sortMenu()->actions().at(2)->trigger();  // created
    // Alpha was created one day after beta, so newest first gives the same two names as the name
    // order did.
    QCOMPARE(cardNames(page), (QStringList{"Alpha", "beta"}));
    page->sortMenu()->actions().at(0)->trigger();  // updated
    // Going back to the first entry has to bring back the starting order, which shows that sorting
    // works on the projects and not on the previous result.
    QCOMPARE(cardNames(page), (QStringList{"beta", "Alpha"}));
    // The keys arrive one at a time and the result is read straight after the last one, so the
    // search follows each keystroke without a delay.
    QTest::keyClicks(page->searchField(), QStringLiteral("ALP"));
    QCOMPARE(cardNames(page), QStringList{"Alpha"});
    // Hidden cards take no place in the grid.
    for (ProjectCard* card : page->gridArea()->widget()->findChildren<ProjectCard*>()) {
        // findChildren also reaches the card that cards() no longer lists. The beta card still
        // exists under the grid's widget and has to be invisible, or it would be painted among the
        // matches.
        QCOMPARE(card->isVisible(), card->project().name == QLatin1String("Alpha"));
    }
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(page->sortMenu()->actions().at(0)->text(), en->lastModified());
    QCOMPARE(page->restoreButton()->toolTip(), en->restoreBackup());
}

void TestProjectsHome::noMatchIsNotTheStartView_data() { emptyDatabaseShowsStartView_data(); }

// The table holds a project throughout, so an empty result of the search must lead to a body of
// its own and not to the start view meant for an empty table.
void TestProjectsHome::noMatchIsNotTheStartView() {
    QFETCH(QString, locale);
    const QDateTime t = QDateTime::currentDateTime();
    rig_.insert("1", "Holiday", rig_.dir->mkdir("h"), t, t);
    ProjectsHomePage* page = rig_.show(locale);
    QVERIFY(page);
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::grid);
    page->searchField()->setText(QStringLiteral("nothing like it"));
    QCOMPARE(page->body(), ProjectsHomePage::Body::noMatch);
    QCOMPARE(page->noMatchView()->title(), lookupAppLocalizations(locale)->noMatchingProjects());
    // The header stays, so the search can be changed back.
    QVERIFY(page->searchField()->isVisible());
    // The search field's own icon buttons (the glass, the clear cross) are Qt's and sized by it.
    QStringList faults = layoutFaults(rig_.root.get());
    // Faults are dropped by the class name they begin with. A fault of any other widget stays in
    // the list and still fails the test.
    faults.removeIf([](const QString& f) { return f.startsWith(QLatin1String("QLineEditIconButton")); });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(rig_.root.get(), QStringLiteral("projects_no_match"), locale);
    page->searchField()->clear();
    // Emptying the field is enough to return to the grid; no new read of the table is waited for.
    QCOMPARE(page->body(), ProjectsHomePage::Body::grid);
}

// Edits go through the repository, as another part of the program would make them, while the page
// stays open.
void TestProjectsHome::cardsFollowTheTable() {
    // The page measures ages against the real clock, so the times are set two days back from now.
    // The seconds the test takes do not change "2 days ago".
    const QDateTime t = QDateTime::currentDateTime().addDays(-2);
    rig_.insert("1", "Old", rig_.dir->mkdir("o"), t, t);
    rig_.insert("2", "Other", rig_.dir->mkdir("x"), t, t.addSecs(60));
    ProjectsHomePage* page = rig_.show();
    QVERIFY(page);
    QTRY_COMPARE(cardNames(page), (QStringList{"Other", "Old"}));
    // "Other" is first because it was changed 60 s later. The QPointer serves two checks: that the
    // same card object survives the rename of its neighbour, and that it is destroyed once its
    // project is deleted.
    QPointer<ProjectCard> kept = page->cards().at(0);
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(page->cards().at(1)->updatedLabel()->text(), en->modifiedAt(en->daysAgo(2)));

    // A rename elsewhere moves the project to the front and renames its card; the other card stays.
    await(rig_.container->read(projectRepositoryProvider)->rename("1", "  Renamed  "));
    // The stored name has lost its outer spaces. The rename also counts as a change, which puts
    // the project ahead of "Other".
    QTRY_COMPARE(cardNames(page), (QStringList{"Renamed", "Other"}));
    // Equal pointers mean the card was moved to its new place and not built again, so a focus or
    // an open menu on it is not lost to a change elsewhere.
    QCOMPARE(page->cards().at(1), kept.data());
    QCOMPARE(page->cards().at(0)->updatedLabel()->text(), en->modifiedAt(en->justNow()));
    // The letter is taken from the new name: it was "O" for "Old".
    QCOMPARE(page->cards().at(0)->avatar()->letter(), QStringLiteral("R"));

    await(rig_.container->read(projectRepositoryProvider)->deleteProject("2", false));
    QTRY_COMPARE(cardNames(page), QStringList{"Renamed"});
    // The card may outlive its removal from cards() by some turns of the event loop, so its
    // destruction gets a wait of its own.
    QTRY_VERIFY(kept.isNull());
    await(rig_.container->read(projectRepositoryProvider)->deleteProject("1", false));
    // With the last row gone the page falls back to the start view, the reverse of the first
    // insert.
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::start);
    QVERIFY(!page->headerControls()->isVisible());
}

// The name alone cannot tell these two cards apart, so the end of the folder path has to stay
// readable when the path is too long for the card.
void TestProjectsHome::twoProjectsOfOneNameShowTheirFolders() {
    // Folders deep enough that the card cannot show the whole path.
    const QString work = rig_.dir->mkdir("Users/someone/Videos/Clipvane/Work folders/Clipvane projects");
    const QDateTime t = at("2024-01-01T00:00:00");
    const QString first = QDir(work).filePath("Demo");
    const QString second = QDir(work).filePath("Demo (2)");
    QDir().mkpath(first);
    QDir().mkpath(second);
    // The update times differ by one second to fix the order: "Demo" is card 0 and "Demo (2)" is
    // card 1.
    rig_.insert("1", "Demo", first, t, t.addSecs(2));
    rig_.insert("2", "Demo", second, t, t.addSecs(1));
    ProjectsHomePage* page = rig_.show();
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 2);
    // What the label shows depends on its width, so the layouts must have settled before the
    // shortened text is read.
    settleLayouts();
    // The folder is shown as an isolated left-to-right run: compare the text inside the marks.
    const auto withoutMarks = [](QString text) {
        // U+2066 to U+2069 are the Unicode isolate marks. They are invisible but would make
        // endsWith() fail and add to the length.
        return text.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    };
    const QString shownFirst = withoutMarks(page->cards().at(0)->folderLabel()->shownText());
    const QString shownSecond = withoutMarks(page->cards().at(1)->folderLabel()->shownText());
    // Shows that the path really was shortened. Without this the checks of the endings would also
    // pass on a card wide enough for the whole path.
    QVERIFY2(shownFirst.size() < QDir::toNativeSeparators(first).size(), qPrintable(shownFirst));
    QVERIFY2(shownFirst.endsWith(QStringLiteral("/Demo")), qPrintable(shownFirst));
    QVERIFY2(shownSecond.endsWith(QStringLiteral("/Demo (2)")), qPrintable(shownSecond));
    QVERIFY(shownFirst != shownSecond);
    saveScreenshot(rig_.root.get(), QStringLiteral("projects_same_name"), QStringLiteral("en"));
}

// The rows follow one rule: as few columns as possible with no card wider than 320 px, then the
// width is shared out evenly.
void TestProjectsHome::gridGeometry_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columns");
    // The grid's inner width is the window's less the 16 px margins (and no scroll bar: one row).
    QTest::newRow("wide: 4 columns") << "en" << 1200 << 4;
    // 960 + 24 + 32 = 1016. Less the margins that leaves 984, just three cards of 320 with two
    // gaps of 12.
    QTest::newRow("exactly 3 x 320") << "en" << 3 * 320 + 2 * 12 + 32 << 3;
    // One pixel more would make three cards wider than 320, so a fourth column comes in and each
    // card shrinks to (985 - 36) / 4 = 237.
    QTest::newRow("1 px more: 4") << "en" << 3 * 320 + 2 * 12 + 33 << 4;
    // The inner width is 768. Two cards of 320 and a gap fill 652 of it, so three columns are
    // used, each (768 - 24) / 3 = 248 wide.
    QTest::newRow("shrunk to fit") << "en" << 800 << 3;
    QTest::newRow("Arabic, mirrored") << "ar" << 1200 << 4;
}

void TestProjectsHome::gridGeometry() {
    QFETCH(QString, locale);
    QFETCH(int, windowWidth);
    QFETCH(int, columns);
    const QDateTime t = at("2024-01-01T00:00:00");
    for (int i = 0; i < 4; ++i) {
        // Each project was changed one second before the previous one, so card i is project i.
        // With three columns the fourth card starts a second row.
        rig_.insert(QString::number(i), QStringLiteral("Project %1").arg(i), rig_.dir->mkdir(QString::number(i)), t,
                    t.addSecs(-i));
    }
    ProjectsHomePage* page = rig_.show(locale, QSize(windowWidth, 800));
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 4);
    settleLayouts();
    const QList<ProjectCard*> cards = page->cards();
    // Measured from the viewport and not from the window, so a frame or scroll bar would be taken
    // into account.
    const int inner = page->gridArea()->viewport()->width() - 32;
    // Whole-number division: up to columns - 1 pixels are left over at the far edge.
    const int width = (inner - (columns - 1) * 12) / columns;
    for (int i = 0; i < cards.size(); ++i) {
        QVERIFY(cards[i]->width() <= ProjectCard::kMaxWidth);
        QCOMPARE(cards[i]->height(), ProjectCard::kHeight);
        QCOMPARE(cards[i]->width(), width);
        // i / columns is the row and i % columns the column. With three columns card 3 is in row
        // 1, column 0, one card height and one gap of 12 below the first row.
        QCOMPARE(cards[i]->y(), 16 + (i / columns) * (ProjectCard::kHeight + 12));
        const int column = i % columns;
        const int leftX = 16 + column * (width + 12);
        // In Arabic the same distance is counted from the right edge. With a content 1200 wide and
        // cards of 283, the first card starts at 1200 - 16 - 283 = 901.
        const int expectedX = locale == QLatin1String("ar") ? page->gridArea()->widget()->width() - leftX - width : leftX;
        QCOMPARE(cards[i]->x(), expectedX);
    }
    // The two rows of this width differ in locale, so each locale gets one picture and the
    // narrower English rows do not replace it.
    if (windowWidth == 1200) saveScreenshot(rig_.root.get(), QStringLiteral("projects_grid"), locale);
}

void TestProjectsHome::everyTabStopShowsItsFocus_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// Two cards are enough to have the walk pass from one card to the next. The stops without a
// visible mark are listed in the failure message.
void TestProjectsHome::everyTabStopShowsItsFocus() {
    QFETCH(QString, locale);
    const QDateTime t = at("2024-01-01T00:00:00");
    rig_.insert("a", "Alpha", rig_.dir->mkdir("a"), t, t.addSecs(2));
    rig_.insert("b", "Beta", rig_.dir->mkdir("b"), t, t.addSecs(1));
    ProjectsHomePage* page = rig_.show(locale);
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 2);
    const QStringList unmarked = unmarkedFocusStops(page->searchField());
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral("; "))));
}

void TestProjectsHome::cardFolderReadsLeftToRight() {
    const QDateTime t = at("2024-01-01T00:00:00");
    const QString folder = rig_.dir->mkdir(QStringLiteral("work/تصوير_2024-05-01"));
    rig_.insert("a", QStringLiteral("تصوير"), folder, t, t);
    ProjectsHomePage* page = rig_.show(QStringLiteral("ar"));
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 1);
    // Takes the label's full text, not the shortened one it may show, so the check does not depend
    // on the width of the card.
    const QString shown = page->cards().first()->folderLabel()->text();
    QString plain = shown;
    // Apart from the two marks the path must be unchanged. The removal works on a copy, since the
    // checks below need the text with its marks.
    QCOMPARE(plain.remove(QChar(0x2066)).remove(QChar(0x2069)), QDir::toNativeSeparators(folder));
    // As the card paints it (in the direction of the text's first letters): the path from its root
    // on the left, and the date after the Arabic name still year, month, day.
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QVERIFY(standsLeftOf(shown, QStringLiteral("work"), QStringLiteral("تصوير"), direction));
    // By the Unicode bidirectional rules digits after Arabic letters count as Arabic numbers and
    // the hyphens between them run right to left. An unmarked name would therefore show its date
    // as 01-05-2024.
    QVERIFY(standsLeftOf(shown, QStringLiteral("2024"), QStringLiteral("-05-"), direction));
    QVERIFY(standsLeftOf(shown, QStringLiteral("-05-"), QStringLiteral("-01"), direction));
}

// Goes from the order of the tab stops to the keys that act on a focused card, and last to the
// order menu, which blocks while it is open.
void TestProjectsHome::keyboard() {
    const QDateTime t = at("2024-01-01T00:00:00");
    rig_.insert("a", "Alpha", rig_.dir->mkdir("a"), t, t.addSecs(2));
    rig_.insert("b", "Beta", rig_.dir->mkdir("b"), t, t.addSecs(1));
    ProjectsHomePage* page = rig_.show();
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 2);
    ProjectCard* first = page->cards().at(0);
    ProjectCard* second = page->cards().at(1);
    const QList<QWidget*> chain = tabChain(page->searchField());
    // Each card is followed by its own menu button before the next card, so the walk never has to
    // come back to a card.
    QCOMPARE(notInOrder(chain, {page->searchField(), page->sortButton(), page->restoreButton(),
                                page->newProjectButton(), first, first->menuButton(), second,
                                second->menuButton()}),
             QString());

    // Enter opens the focused card's project.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    // The navigator records the path it was asked for. "b" is the second card because it was
    // changed one second earlier than "a".
    QCOMPARE(rig_.navigator->locations, QStringList{projectPath("b")});
    // The Menu key opens the card's menu with its three entries.
    QTest::keyClick(first, Qt::Key_Menu);
    // The key click returns while this menu is still open, so it can be looked at directly, unlike
    // the order menu below.
    QTRY_VERIFY(first->menu()->isVisible());
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(first->renameAction()->text(), en->renameAction());
    QVERIFY(first->revealAction()->text().startsWith(QStringLiteral("Show in ")));
    QCOMPARE(first->deleteAction()->text(), en->deleteAction());
    // An open menu takes the keyboard, so it has to go before keys are sent to the order button.
    first->menu()->hide();
    // The order menu opens from its button with the keyboard as well (it runs its own loop).
    bool sortShown = false;
    // Has to be set before the key is pressed: the click does not return until the menu is closed.
    // The timer fires inside the menu's own loop, notes that the menu is visible and closes it;
    // without that close the test would hang.
    QTimer::singleShot(200, page, [&] {
        sortShown = page->sortMenu()->isVisible();
        page->sortMenu()->close();
    });
    page->sortButton()->setFocus();
    QTest::keyClick(page->sortButton(), Qt::Key_Space);
    QTRY_VERIFY(sortShown);
}

CUTLOOM_TEST_MAIN(TestProjectsHome)
#include "tst_projects_home.moc"
