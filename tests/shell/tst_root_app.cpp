// The root view under Xvfb: the shell with its rail in Indonesian and in English (compared by region
// of a screenshot), the language switching at once without a restart, the restore prompt, the route
// saved on each move, schedule requests, and the first-run stages in their order.

#include "app/data/data_providers.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/toolkit_translations.h"
#include "app/shell/app_shell.h"
#include "app/shell/navigation_sidebar.h"
#include "app/shell/providers.h"
#include "app/shell/root_app.h"
#include "app/shell/screens.h"
#include "app/settings/settings_screen.h"
#include "app/shell/startup_stages.h"
#include "app/l10n/ui_languages.h"
#include "app/core/app_failure.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/ui/app_navigator.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/future_wait.h"
#include "tests/support/qm_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// A running root view over a temporary folder and its own container. The members are destroyed in
// reverse order of declaration, so the view goes before the container it was built on, and the
// folder with the database file goes last. Keep `root` declared after the other two.
struct Fixture {
    TempDir support;
    ProviderContainer container;
    std::unique_ptr<RootApp> root;
    // Each override is in place before RootApp is built, since the view is handed the container in
    // its constructor. `restored` is the route offered again in the restore prompt;
    // `shellSettings` replaces the settings store and is left null by tests that are content with
    // the provider's own.
    explicit Fixture(SettingsMap settings, std::optional<QString> restored = std::nullopt,
                     std::shared_ptr<ShellSettings> shellSettings = nullptr) {
        // With no store passed in, the provider is left alone and the settings map overridden
        // below is what decides the first stage and the language.
        if (shellSettings) {
            container.overrideWith(shellSettingsProvider, shellSettings);
        }
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support.path(), support.filePath("work")}));
        container.overrideWith(databaseProvider, std::make_shared<AppDatabase>(support.filePath("cutloom.sqlite")));
        container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(std::move(settings)));
        container.overrideWith(restoredRouteProvider, std::make_shared<RestoredRoute>(restored));
        root = std::make_unique<RootApp>(container);
        // The size is part of the tests: railInTwoLanguages samples fixed areas of the screenshot,
        // the furthest reaching x 699 and y 659, and they must lie inside the window.
        root->resize(1360, 860);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    ~Fixture() {
        // The view is taken down before the default texts change, so no living widget sees the
        // switch. The default is shared by the whole process; putting Indonesian back keeps one
        // test's language out of the next.
        root.reset();
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    }
    // Null while a start-up stage stands in place of the shell, so the callers below use it in the
    // application stage.
    NavigationSidebar* sidebar() const { return root->shell() ? root->shell()->sidebar() : nullptr; }
    // Top to bottom: the destinations, then About, then Feedback. The expected list in
    // railInTwoLanguages is written in the same order. It needs the shell, as the sidebar is used
    // without a null check.
    QStringList railLabels() const {
        QStringList labels;
        for (auto* d : sidebar()->destinations()) {
            labels.append(d->label());
        }
        labels.append(sidebar()->aboutButton()->label());
        labels.append(sidebar()->feedbackButton()->label());
        return labels;
    }
};

// The settings of a user who is past the first run. With these three flags the root opens straight
// in StartupStage::app, while an empty map opens it on the language stage.
SettingsMap setUp(const QString& locale) {
    return {{"onboarding_done", "true"}, {"language_chosen", "true"}, {"setup_done", "true"}, {"locale", locale}};
}

// The share of pixels in `area` close to `colour`.
double shareOf(const QImage& image, const QRect& area, const QColor& colour) {
    // The area must not be empty, since the result is divided by its size, and it should lie
    // inside the image.
    int near = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence `<=`.
    // QRect(4, 600, 70, 60) runs over x 4 to 73 and y 600 to 659, which is 4200 pixels; a share
    // above 0.9 then needs more than 3780 matches.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by up to 11 either way, which lets small differences in
            // painting pass: a target red of 30 accepts 19 to 41. All three channels must agree.
            if (qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12 && qAbs(c.blue() - colour.blue()) < 12) {
                ++near;
            }
        }
    }
    return double(near) / (area.width() * area.height());
}

// Bright (text) pixels in an area.
int brightPixels(const QImage& image, const QRect& area) {
    int bright = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // lightness() is the mean of the largest and smallest channel, from 0 to 255. A pixel
            // of 200, 180, 140 gives 170 and counts; one of 160, 150, 140 gives 150 and does not.
            if (image.pixelColor(x, y).lightness() > 160) {
                ++bright;
            }
        }
    }
    return bright;
}

// The first visible dialog among the top-level windows, or null. Hidden dialogs that still exist
// are passed over. The null result serves both to poll until a prompt opens and to prove that none
// is open.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}
}  // namespace

// Each test function builds its own Fixture, so stages, routes and settings start afresh.
// Registered route pages, the remembered settings section and the toolkit translations folder live
// outside the fixture: a test that changes one of them has to put it back, or a later test such as
// everyRouteReachesAScreen finds a real page where it expects the placeholder.
class TestRootApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void railInTwoLanguages_data();
    void railInTwoLanguages();
    void languageSwitchesWithoutRestart();
    void queueRowsFollowTheLanguage();
    void selectionByPrefix_data();
    void selectionByPrefix();
    void routeSavedOnEachMove();
    void everyRouteReachesAScreen_data();
    void everyRouteReachesAScreen();
    void registeredScreenReplacesThePlaceholder();
    void settingsRouteInTheShell();
    void restorePrompt_data();
    void restorePrompt();
    void scheduleRequestOpensSchedule();
    void scheduleRequestWaitsForTheShell();
    void navigatorMovesAndShowsNotices();
    void firstRunStagesInOrder();
    void languageScreenWithTheKeyboard_data();
    void languageScreenWithTheKeyboard();
    void railWithTheKeyboard();
    void keyboardGoesToTheNewPage();
    void clickedPageKeepsTheKeyboardItself_data();
    void clickedPageKeepsTheKeyboardItself();
    void qtDialogsSpeakTheLanguage();
    void failedStageWriteIsShown();
    void stagesInTheChosenLanguage_data();
    void stagesInTheChosenLanguage();
};

// `locale` is the stored setting and `shown` the language the rail must then speak; they differ
// where the stored code is not offered.
void TestRootApp::railInTwoLanguages_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Indonesian") << "id" << "id";
    QTest::newRow("English") << "en" << "en";
    QTest::newRow("unsupported falls back to Indonesian") << "de" << "id";
}

void TestRootApp::railInTwoLanguages() {
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    const auto l10n = lookupAppLocalizations(shown);
    const QStringList labels{l10n->projectsLabel(), l10n->scheduling(), l10n->exportsTitle(), l10n->queueTitle(),
                             l10n->news(), l10n->settingsTitle(), l10n->about(), l10n->feedback()};
    // The expected labels come from the same catalogue the rail uses, so they alone could not show
    // that the catalogue is right. Written-out words pin it down: all eight labels for English,
    // the first one for Indonesian.
    if (shown == QLatin1String("en")) {
        QCOMPARE(labels, (QStringList{"Projects", "Schedule", "Exports", "Queue", "News", "Settings", "About", "Feedback"}));
    } else {
        QCOMPARE(labels.first(), QStringLiteral("Proyek"));
    }
    Fixture f(setUp(locale));
    QCOMPARE(f.root->stage(), StartupStage::app);
    QVERIFY(f.sidebar() != nullptr);
    const QStringList got = f.railLabels();
    QCOMPARE(got, labels);
    // languageSwitchesWithoutRestart cuts its pictures of the rail 88 wide, so a change of this
    // width has to be made there as well.
    QCOMPARE(f.sidebar()->rail()->width(), 88);
    QImage shot = f.root->grab().toImage();
    // The picture is kept for looking at; the test does not depend on whether it could be saved.
    shot.save(QDir::tempPath() + QStringLiteral("/cutloom-shell-") + locale + QStringLiteral(".png"));
    // The rail: the panel colour down its length, the selected Projects tile tinted by the accent,
    // label text under each icon; the page: the dark background.
    QVERIFY(shareOf(shot, QRect(4, 600, 70, 60), theme::surface) > 0.9);
    QVERIFY(shareOf(shot, QRect(400, 40, 300, 60), theme::background) > 0.9);
    // A widget's geometry is relative to its parent, so the rail's own offset is added before the
    // rectangle is used as an area of the window's screenshot.
    const QRect projectsTile = f.sidebar()->destinations().first()->geometry().translated(f.sidebar()->rail()->pos());
    const QRect scheduleTile = f.sidebar()->destinations()[1]->geometry().translated(f.sidebar()->rail()->pos());
    // The mean of red minus blue over an area: a neutral grey gives 0, a colour of 40, 36, 34
    // gives 6, and a bluish area goes below 0. `shot` is captured by reference, so each new grab
    // in the polling below is measured afresh.
    const auto warmth = [&shot](const QRect& area) {
        qint64 sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                sum += c.red() - c.blue();
            }
        }
        return double(sum) / (area.width() * area.height());
    };
    // The selection fades in over 180 ms.
    QTRY_VERIFY_WITH_TIMEOUT((shot = f.root->grab().toImage(), warmth(projectsTile) > warmth(scheduleTile) + 3), 5000);
    // `shot` is by now the last grab of the polling above, taken once the selected tile had become
    // warmer than its neighbour by more than 3.
    const QImage tile = shot.copy(projectsTile);
    // The label, under the icon (22 high, 10 from the top) and 4 apart.
    QVERIFY(brightPixels(tile, QRect(0, 36, tile.width(), tile.height() - 38)) > 10);
}

void TestRootApp::languageSwitchesWithoutRestart() {
    Fixture f(setUp(QStringLiteral("id")));
    QCOMPARE(f.railLabels().first(), QStringLiteral("Proyek"));
    // A strip of the rail, y 80 to 479, kept as a picture. Comparing it with the one taken after
    // the switch shows that the labels were painted again, which the label strings alone would not
    // prove.
    const QImage before = f.root->grab().toImage().copy(QRect(0, 80, 88, 400));
    auto settings = f.container.read(shellSettingsProvider);
    auto* sidebarBefore = f.sidebar();
    // Stored on the database worker; the shell follows once the row is written (no waiting on the UI thread).
    settings->set(QStringLiteral("locale"), QStringLiteral("en"));
    // The write finishes later and its result arrives through the event loop, which this macro
    // keeps running while it polls. A plain comparison here could still read the Indonesian label.
    QTRY_COMPARE(f.railLabels().first(), QStringLiteral("Projects"));
    QCOMPARE(f.sidebar(), sidebarBefore);  // the same shell, relabelled
    QCOMPARE(defaultLocalizations()->quit(), QStringLiteral("Quit"));  // outside the tree too
    // Lets the pending layout and paint events run before the second picture is taken.
    QApplication::processEvents();
    const QImage after = f.root->grab().toImage().copy(QRect(0, 80, 88, 400));
    QVERIFY(before != after);
}

// The Queue page after a change of language: rows of jobs made in Arabic (a transcription that
// runs, a render the last run left unfinished) read French, titles, running words and failure.
void TestRootApp::queueRowsFollowTheLanguage() {
    // The page has to be registered before the router goes to the route, or the placeholder would
    // be shown. The guard on the next line is declared before the fixture and so runs after the
    // view is gone, also when a check returns early.
    registerJobsScreen();
    const auto forget = qScopeGuard([] { registerRoutePage(RoutePage::jobs, {}); });
    Fixture f(setUp(QStringLiteral("ar")));
    const std::shared_ptr<JobQueue> queue = f.container.read(jobQueueProvider);
    // A promise that stays open until the test ends. The transcription returns its future, so the
    // job keeps running and its status line stays on the running words.
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    // Declared after the fixture and the queue, so it runs before either is destroyed: the job is
    // finished first, whichever way the test function is left.
    const auto release = qScopeGuard([hold] { hold->finish(); });
    // Title and failure are passed as a catalogue message with its arguments, not as finished
    // strings. That is what lets a row made in Arabic be read in French later; a plain string
    // would stay as it was written.
    queue->addFailed(
        JobKind::render, catalogueText(&AppLocalizations::renderJobTitle, QStringLiteral("Reel 7")),
        QStringLiteral("reel"), [](JobContext) { return QtFuture::makeReadyFuture(); },
        catalogueText(&AppLocalizations::renderStoppedWhenAppClosed));
    queue->enqueue(JobKind::transcribe,
                   catalogueText(&AppLocalizations::transcribeJobTitle, QStringLiteral("clip.mp4"),
                                 QStringLiteral("Base")),
                   QStringLiteral("asset"), [hold](JobContext job) {
                       // The status is reported before the unfinished future is returned, so the
                       // row has its running words from the moment the job has started.
                       job.report(catalogueText(&AppLocalizations::transcribingStatus), 0.4);
                       return hold->future();
                   });
    f.root->router()->go(QStringLiteral("/jobs"));
    auto* screen = qobject_cast<JobsScreen*>(f.sidebar()->page());
    QVERIFY(screen != nullptr);
    // One string for each row, title and status joined in the order of the rows, so a single
    // comparison checks the texts, their number and their order.
    const auto shown = [screen] {
        QStringList out;
        for (JobRowView* row : screen->rows()) {
            out << row->findChild<QLabel*>(QStringLiteral("title"))->text() + QStringLiteral(" | ") +
                       row->findChild<LineClampLabel*>(QStringLiteral("status"))->fullText();
        }
        return out;
    };
    // The same two rows put together directly from one language's catalogue. The transcription was
    // added second but is expected first, above the unfinished render.
    const auto expected = [](const AppLocalizations& l10n) {
        return QStringList{l10n.transcribeJobTitle(QStringLiteral("clip.mp4"), QStringLiteral("Base")) +
                               QStringLiteral(" | ") + l10n.transcribingStatus(),
                           l10n.renderJobTitle(QStringLiteral("Reel 7")) + QStringLiteral(" | ") +
                               l10n.renderStoppedWhenAppClosed()};
    };
    QTRY_COMPARE(shown(), expected(*lookupAppLocalizations(QStringLiteral("ar"))));
    const QString shots = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
    QApplication::processEvents();
    if (!shots.isEmpty()) f.root->grab().save(shots + QStringLiteral("/queue-ar.png"));
    f.container.read(shellSettingsProvider)->set(QStringLiteral("locale"), QStringLiteral("fr"));
    QTRY_COMPARE(shown(), expected(*lookupAppLocalizations(QStringLiteral("fr"))));
    // The page is the same object as before the change, so the rows were given new texts in place
    // and the page was not built again.
    QCOMPARE(f.sidebar()->page(), screen);
    QApplication::processEvents();
    if (!shots.isEmpty())
        f.root->grab().save(shots + QStringLiteral("/queue-fr.png"));
}

void TestRootApp::selectionByPrefix_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("selected");  // index in the rail, 6 About, -1 none
    // A location selects its entry by how it starts: this one begins with /projects and so belongs
    // to entry 0, although the editor has no entry of its own.
    QTest::newRow("editor selects projects") << "/projects/p1/reels/r1/edit" << 0;
    QTest::newRow("news item") << "/news/abc" << 4;
    QTest::newRow("about") << "/about" << 6;
    QTest::newRow("jobs") << "/jobs" << 3;
}

void TestRootApp::selectionByPrefix() {
    QFETCH(QString, location);
    QFETCH(int, selected);
    Fixture f(setUp(QStringLiteral("en")));
    f.root->router()->go(location);
    // The list carries on the numbering of the data table: the six destinations at 0 to 5, About
    // at 6 and Feedback at 7.
    QList<NavRailDestination*> all = f.sidebar()->destinations();
    all.append(f.sidebar()->aboutButton());
    all.append(f.sidebar()->feedbackButton());
    for (int i = 0; i < all.size(); ++i) {
        // Checks the entries that must not be selected as well, so a selection left over from the
        // first location fails the test. A `selected` of -1 would match none of them.
        QCOMPARE(all[i]->isSelected(), i == selected);
    }
    // The page carries the path it was built for. QUrl's path() drops a query, so a location with
    // one would be compared without it.
    QCOMPARE(f.sidebar()->page()->property("routePath").toString(), QUrl(location).path());
}

void TestRootApp::everyRouteReachesAScreen_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // The expected texts are taken from the English catalogue, matching the locale the test itself
    // sets, so a rewording in the catalogue needs no change here.
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QTest::newRow("projects") << "/projects" << en->projectsLabel() << en->pendingProjectsWork();
    QTest::newRow("project") << "/projects/p1" << en->projectsLabel() << en->pendingProjectsWork();
    QTest::newRow("asset") << "/projects/p1/assets/a7" << en->sourceLabel() << en->pendingProjectsWork();
    // The query does not take part in choosing the page: the workspace is reached with ?asset=a7
    // on its location.
    QTest::newRow("workspace") << "/projects/p1/reels/r1?asset=a7" << en->projectsLabel() << en->pendingProjectsWork();
    QTest::newRow("editor") << "/projects/p1/reels/r1/edit" << en->editor() << en->pendingEditorWork();
    QTest::newRow("jobs") << "/jobs" << en->queueTitle() << en->pendingPublishingWork();
    QTest::newRow("exports") << "/exports" << en->exportsTitle() << en->pendingPublishingWork();
    QTest::newRow("schedule") << "/schedule" << en->uploadSchedule() << en->pendingPublishingWork();
    QTest::newRow("settings") << "/settings" << en->settingsTitle() << en->pendingInfoWork();
    QTest::newRow("news") << "/news" << en->news() << en->pendingInfoWork();
    QTest::newRow("news item") << "/news/n1" << en->news() << en->pendingInfoWork();
    QTest::newRow("about") << "/about" << en->about() << en->pendingInfoWork();
}

// Until a screen's own work registers it, its route shows the shared empty state saying which
// later update brings it.
void TestRootApp::everyRouteReachesAScreen() {
    QFETCH(QString, location);
    QFETCH(QString, title);
    QFETCH(QString, message);
    Fixture f(setUp(QStringLiteral("en")));
    f.root->router()->go(location);
    // The cast gives null as soon as a real page is registered for the route. When a screen gets
    // registered for good, its row has to leave the table above.
    auto* pending = qobject_cast<EmptyStateView*>(f.sidebar()->page());
    QVERIFY(pending != nullptr);
    QVERIFY(pending->isVisible());
    QCOMPARE(pending->title(), title);
    QCOMPARE(pending->message(), message);
    QApplication::processEvents();
    auto* text = pending->findChild<QLabel*>(QStringLiteral("emptyMessage"));
    QVERIFY(text->height() >= text->heightForWidth(text->width()));  // every wrapped line shown
    const QString shots = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QApplication::processEvents();
        // The file is named after the data row with spaces turned into underscores: "news item"
        // becomes news_item.png.
        f.root->grab().save(shots + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".png");
    }
}

void TestRootApp::registeredScreenReplacesThePlaceholder() {
    // Filled in by the page factory through a reference, which makes the match handed over by the
    // router visible to the test.
    RouteMatch seen;
    registerRoutePage(RoutePage::clippingWorkspace, [&](const RouteMatch& match, ProviderContainer&) {
        seen = match;
        auto* page = new QLabel(QStringLiteral("workspace"));
        page->setObjectName(QStringLiteral("registeredWorkspace"));
        return page;
    });
    Fixture f(setUp(QStringLiteral("en")));
    // The path and the query arrive separately: `r1` is found among the named parameters as
    // reelId, and `a7` in the match's own optional `asset`.
    f.root->router()->go(QStringLiteral("/projects/p1/reels/r1?asset=a7"));
    QCOMPARE(f.sidebar()->page()->objectName(), QStringLiteral("registeredWorkspace"));
    QCOMPARE(seen.params.value(QStringLiteral("reelId")), QStringLiteral("r1"));
    QCOMPARE(seen.asset, std::optional<QString>(QStringLiteral("a7")));
    // Registering an empty function takes the page away again. The page already shown is not asked
    // to change, so the test moves on to another reel and finds the placeholder there.
    registerRoutePage(RoutePage::clippingWorkspace, {});
    f.root->router()->go(QStringLiteral("/projects/p1/reels/r2"));
    QVERIFY(qobject_cast<EmptyStateView*>(f.sidebar()->page()) != nullptr);
}

// The settings screen on its route: reached from the rail, its section kept while another route is
// shown, and a language chosen in the settings relabelling and mirroring it in place.
void TestRootApp::settingsRouteInTheShell() {
    registerSettingsScreen();
    // The chosen section is remembered outside the screen object. It is forgotten before the test
    // and again at its end, so neither an earlier test nor this one decides which section another
    // test starts on.
    forgetSettingsSection();
    Fixture f(setUp(QStringLiteral("en")));
    // Settings is the last of the destinations. The key is sent to the entry itself, so the route
    // is reached from the rail and not through the router.
    f.sidebar()->destinations().last()->setFocus();
    QTest::keyClick(f.sidebar()->destinations().last(), Qt::Key_Return);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/settings"));
    auto* screen = qobject_cast<SettingsScreen*>(f.sidebar()->page());
    QVERIFY(screen != nullptr);
    QVERIFY(screen->isVisible());
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("settingsTitle"))->text(), QStringLiteral("Settings"));
    QTest::mouseClick(screen->tiles()[4], Qt::LeftButton);
    f.root->router()->go(QStringLiteral("/jobs"));
    f.root->router()->go(QStringLiteral("/settings"));
    // The page is looked up again after the detour to the queue, since the earlier pointer belongs
    // to the visit before. That section 4 is still selected shows that it was kept apart from the
    // widget.
    screen = qobject_cast<SettingsScreen*>(f.sidebar()->page());
    QVERIFY(screen != nullptr);
    QCOMPARE(screen->selectedSection(), 4);

    f.container.read(shellSettingsProvider)->set(QStringLiteral("locale"), QStringLiteral("ar"));
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    auto* title = screen->findChild<QLabel*>(QStringLiteral("settingsTitle"));
    // The label is fetched once, before the switch is seen, and then polled: the same label object
    // has to take on the Arabic text.
    QTRY_COMPARE(title->text(), ar->settingsTitle());
    QCOMPARE(f.sidebar()->page(), screen);  // relabelled in place, still on the chosen section
    QCOMPARE(screen->selectedSection(), 4);
    QCOMPARE(screen->tiles()[0]->label(), ar->settingsGeneral());
    QVERIFY(screen->isRightToLeft());
    QApplication::processEvents();
    // Mirrored, the rail's left edge lies in the right half of the screen. The events are
    // processed just before, so that the position is read after the new layout.
    QVERIFY(screen->rail()->mapTo(screen, QPoint(0, 0)).x() > screen->width() / 2);
    registerRoutePage(RoutePage::settings, {});
    forgetSettingsSection();
}

void TestRootApp::routeSavedOnEachMove() {
    Fixture f(setUp(QStringLiteral("en")));
    const QString routeFile = f.support.filePath(QStringLiteral("last_route.txt"));
    QVERIFY(!QFileInfo::exists(routeFile));  // the first location is not written
    // The file is read straight after the call with no waiting, so this relies on the route being
    // written before go() returns.
    f.root->router()->go(QStringLiteral("/news"));
    QCOMPARE(f.support.readFile(QStringLiteral("last_route.txt")), QByteArray("/news"));
    f.root->router()->go(QStringLiteral("/projects/p1/reels/r1?asset=a7"));
    // The path is stored without its query: of /projects/p1/reels/r1?asset=a7 the part from the
    // question mark on is left out.
    QCOMPARE(f.support.readFile(QStringLiteral("last_route.txt")), QByteArray("/projects/p1/reels/r1"));
    // A click on a rail entry navigates too.
    QTest::mouseClick(f.sidebar()->destinations()[5], Qt::LeftButton);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/settings"));
    QCOMPARE(f.support.readFile(QStringLiteral("last_route.txt")), QByteArray("/settings"));
    f.sidebar()->setActiveJobCount(4);
    // Entry 3 is the Queue. A count of 4 shows as a badge, while 0 takes the badge away and does
    // not leave a zero standing there.
    QCOMPARE(f.sidebar()->destinations()[3]->badgeCount(), std::optional<int>(4));
    f.sidebar()->setActiveJobCount(0);
    QVERIFY(!f.sidebar()->destinations()[3]->badgeCount().has_value());
}

// Reopening leads to the saved route; Cancel and Escape must both end on the projects page.
void TestRootApp::restorePrompt_data() {
    QTest::addColumn<QString>("answer");  // reopen, cancel, escape
    QTest::addColumn<QString>("expected");
    QTest::newRow("reopen") << "reopen" << "/projects/p1/reels/r1/edit";
    QTest::newRow("cancel") << "cancel" << "/projects";
    QTest::newRow("escape") << "escape" << "/projects";
}

void TestRootApp::restorePrompt() {
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    Fixture f(setUp(QStringLiteral("en")), QStringLiteral("/projects/p1/reels/r1/edit"));
    // The spy has to be attached before the prompt is answered, as the signal is awaited only
    // after that.
    QSignalSpy offered(f.root->shell(), &AppShell::restoreOffered);
    QDialog* dialog = nullptr;
    // The prompt opens through the event loop, so the pointer is assigned anew in each round of
    // polling until a dialog is visible.
    QTRY_VERIFY((dialog = openDialog()) != nullptr);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Clipvane did not close normally"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Reopen"));
    if (answer == QLatin1String("reopen")) {
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    } else if (answer == QLatin1String("cancel")) {
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    // The signal is awaited before the location is read: by then the answer has been dealt with,
    // whichever of the three it was.
    QTRY_COMPARE(offered.count(), 1);
    QCOMPARE(f.root->router()->location(), expected);
}

void TestRootApp::scheduleRequestOpensSchedule() {
    Fixture f(setUp(QStringLiteral("en")));
    f.root->router()->go(QStringLiteral("/projects/p1"));
    auto request = f.container.read(navigationRequestProvider);
    // An empty request names no entry and still counts as a request: the schedule opens. The
    // request made further down carries an entry's id.
    request->setValue(QString());
    QCOMPARE(f.root->router()->location(), QStringLiteral("/schedule"));
    // Already on the schedule: no navigation; the schedule screen consumes the request.
    QSignalSpy moved(f.root->router(), &AppRouter::locationChanged);
    request->setValue(QStringLiteral("entry-7"));
    // The spy was created after the first move, so a count of 0 speaks for the second request
    // alone.
    QCOMPARE(moved.count(), 0);
    QVERIFY(!openDialog());
}

void TestRootApp::scheduleRequestWaitsForTheShell() {
    Fixture f(setUp(QStringLiteral("en")));
    f.root->router()->go(QStringLiteral("/projects/p1"));
    // A tool goes missing: the set-up stage replaces the shell, and a reminder is opened meanwhile.
    ToolReadiness missing;
    // Everything is reported present except `ytDlpFound`, which is left as it was. That one gap is
    // enough to bring the set-up stage back, and setting it later is enough to leave it.
    missing.ffmpegFound = missing.whisperFound = missing.modelInstalled = true;
    missing.probe = ToolReadiness::Probe::done;
    missing.workingEncoders = 1;
    f.root->setToolReadiness(missing);
    QCOMPARE(f.root->stage(), StartupStage::setup);
    // An object given to deleteLater() goes only when its deferred delete event is handled.
    // Sending those events here makes sure that no old shell is left to answer the request, which
    // would hide whether the new one picks it up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old shell is gone
    QVERIFY(f.root->findChildren<AppShell*>().isEmpty());
    f.container.read(navigationRequestProvider)->setValue(QStringLiteral("entry-3"));
    // With no shell there is nobody to follow the request, so the router stays put. The value is
    // kept and read when the next shell is built.
    QCOMPARE(f.root->router()->location(), QStringLiteral("/projects/p1"));
    // Ready again: the new shell follows the request that is still open.
    missing.ytDlpFound = true;
    f.root->setToolReadiness(missing);
    QCOMPARE(f.root->stage(), StartupStage::app);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/schedule"));
}

void TestRootApp::navigatorMovesAndShowsNotices() {
    {
        // The block ends this fixture before the second one is built. Its destructor resets the
        // process-wide default texts, which must not happen while the other view is running.
        Fixture f(setUp(QStringLiteral("en")));
        auto navigator = f.container.read(appNavigatorProvider);
        navigator->go(reelEditorPath(QStringLiteral("p1"), QStringLiteral("r1")));
        QCOMPARE(f.root->router()->location(), QStringLiteral("/projects/p1/reels/r1/edit"));
        QCOMPARE(navigator->location(), f.root->router()->location());
        // A path that matches no route ends on the projects page.
        navigator->go(QStringLiteral("/nowhere"));
        QCOMPARE(navigator->location(), QStringLiteral("/projects"));
        // The notice lands in the page area of the shell, beside the rail.
        navigator->showNotice(QStringLiteral("Saved"), true);
        // The search starts from the page inside the shell, so the host found is the one serving
        // the page area. In the second block the same search starts from the stage's screen.
        SnackHost* host = SnackHost::find(f.sidebar()->page());
        QVERIFY(host != nullptr);
        QVERIFY(host->current() != nullptr);
        QVERIFY(host->current()->text().contains(QStringLiteral("Saved")));
        QVERIFY(host->current()->isVisible());
    }
    {
        // A start-up stage has no page area: the notice still shows, over the root.
        Fixture f(SettingsMap{});
        QCOMPARE(f.root->stage(), StartupStage::language);
        f.container.read(appNavigatorProvider)->showNotice(QStringLiteral("Offline"));
        SnackHost* host = SnackHost::find(f.root->stageScreen());
        QVERIFY(host != nullptr);
        QVERIFY(host->current() != nullptr);
        QVERIFY(host->current()->isVisible());
    }
}

void TestRootApp::firstRunStagesInOrder() {
    Fixture f(SettingsMap{});
    QCOMPARE(f.root->stage(), StartupStage::language);
    QCOMPARE(f.root->stageScreen()->objectName(), QStringLiteral("languageStage"));
    // The proposal after the first frame is stored under `locale` (the tests run with TZ=Asia/Jakarta).
    auto settings = f.container.read(shellSettingsProvider);
    // The proposal is awaited before a tile is clicked, so that the pick is known to replace a
    // proposal already stored.
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), QStringLiteral("id"));
    f.root->stageScreen()->findChild<QAbstractButton*>(QStringLiteral("language:ms"))->click();
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), QStringLiteral("ms"));
    // The texts used outside the widget tree follow the pick as well, already during the first
    // run.
    QCOMPARE(defaultLocalizations()->quit(), lookupAppLocalizations(QStringLiteral("ms"))->quit());
    const QStringList order{QStringLiteral("intro"), QStringLiteral("setup"), QStringLiteral("app")};
    QStringList seen;
    // Connected once the language stage is showing, so `seen` holds just the stages entered from
    // here on: three presses of the button, three entries.
    connect(f.root.get(), &RootApp::stageChanged, this, [&seen](StartupStage s) {
        // Any stage other than the three expected ones is recorded as "language", which would make
        // the final comparison fail.
        seen.append(s == StartupStage::intro ? "intro" : s == StartupStage::setup ? "setup" : s == StartupStage::app ? "app" : "language");
    });
    for (int i = 0; i < 3; ++i) {
        // The screen and its button are looked up in every round, because each stage brings its
        // own screen with a button of the same name.
        QWidget* screen = f.root->stageScreen();
        QVERIFY(screen != nullptr);
        auto* done = screen->findChild<QWidget*>(QStringLiteral("stageDone"));
        QVERIFY(done != nullptr);
        QTest::mouseClick(done, Qt::LeftButton);
        // A stage is left only after its setting has been written, so the test waits for the
        // signal before it looks for the next screen.
        QTRY_COMPARE(seen.size(), i + 1);
    }
    QCOMPARE(seen, order);
    QVERIFY(f.root->shell() != nullptr);
    // The tools go missing: the set-up stage comes back; ready again, the application returns.
    ToolReadiness missing;
    missing.ffmpegFound = missing.whisperFound = missing.modelInstalled = true;
    missing.probe = ToolReadiness::Probe::done;
    missing.workingEncoders = 1;
    f.root->setToolReadiness(missing);
    // Tool readiness takes effect within the call, unlike the stages above, which wait for a
    // write; hence a plain comparison.
    QCOMPARE(f.root->stage(), StartupStage::setup);
    missing.ytDlpFound = true;
    f.root->setToolReadiness(missing);
    QCOMPARE(f.root->stage(), StartupStage::app);
}

void TestRootApp::stagesInTheChosenLanguage_data() {
    // The code is used three ways: to look up the expected texts, to find the tile by its object
    // name, and as the stored `locale`. Arabic is the one row that also has to turn the stages
    // right to left.
    QTest::addColumn<QString>("code");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
    QTest::newRow("Hindi") << "hi";
    QTest::newRow("Chinese") << "zh";
    QTest::newRow("Dutch") << "nl";
}

void TestRootApp::stagesInTheChosenLanguage() {
    QFETCH(QString, code);
    const auto chosen = lookupAppLocalizations(code);
    Fixture f(SettingsMap{});
    auto settings = f.container.read(shellSettingsProvider);
    // The proposal (Indonesian under TZ=Asia/Jakarta) first, then the user's choice.
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), QStringLiteral("id"));
    f.root->stageScreen()->findChild<QAbstractButton*>(QStringLiteral("language:") + code)->click();
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), code);
    QCOMPARE(f.root->stageScreen()->findChild<QLabel*>(QStringLiteral("languageTitle"))->text(), chosen->chooseLanguage());
    // Reads the labels of whichever stage is showing when it is called, so the same function
    // serves the intro and the set-up. On failure the joined list says what was shown instead.
    const auto texts = [&f] {
        QStringList out;
        for (auto* label : f.root->stageScreen()->findChildren<QLabel*>()) {
            out << label->text();
        }
        return out;
    };
    const auto next = [&f] {
        QTest::mouseClick(f.root->stageScreen()->findChild<QWidget*>(QStringLiteral("stageDone")), Qt::LeftButton);
    };
    next();
    QTRY_COMPARE(f.root->stage(), StartupStage::intro);
    QVERIFY2(texts().contains(chosen->hiThere()), qPrintable(texts().join(" | ")));
    QVERIFY(texts().contains(chosen->whatWillMakeToday()));
    // Direction is checked in every row, so a left-to-right language on a mirrored page fails too.
    QCOMPARE(f.root->stageScreen()->isRightToLeft(), code == QLatin1String("ar"));
    next();
    QTRY_COMPARE(f.root->stage(), StartupStage::setup);
    QVERIFY2(texts().contains(chosen->setUpClipvane()), qPrintable(texts().join(" | ")));
    QCOMPARE(f.root->stageScreen()->isRightToLeft(), code == QLatin1String("ar"));
}

void TestRootApp::languageScreenWithTheKeyboard_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("left to right") << "en";
    QTest::newRow("right to left") << "ar";
}

void TestRootApp::languageScreenWithTheKeyboard() {
    QFETCH(QString, locale);
    Fixture f(SettingsMap{});
    // QApplication::focusWidget() is about the active window, so the keyboard checks below mean
    // something only once this window has become active.
    f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    QWidget* screen = f.root->stageScreen();
    auto* done = screen->findChild<QWidget*>(QStringLiteral("stageDone"));
    // The keyboard starts on Continue.
    QTRY_VERIFY(done->hasFocus());
    auto tile = [screen](const QString& code) { return screen->findChild<QAbstractButton*>(QStringLiteral("language:") + code); };
    // The proposal (Indonesian under TZ=Asia/Jakarta) is marked; then the user's choice, and only it.
    auto settings = f.container.read(shellSettingsProvider);
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), QStringLiteral("id"));
    QTRY_VERIFY(tile(QStringLiteral("id"))->isChecked());
    QTest::mouseClick(tile(locale), Qt::LeftButton);
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), locale);
    QTRY_VERIFY(tile(locale)->isChecked());
    // The count of Tab presses below starts from Continue, wherever the click on the tile has left
    // the keyboard.
    done->setFocus();
    QCOMPARE(screen->findChildren<LanguageOptionTile*>().size(), 10);
    for (auto* t : screen->findChildren<LanguageOptionTile*>()) {
        // Compares each tile with the picked one, so both a missing mark and a second one are
        // caught.
        QCOMPARE(t->isChecked(), t == tile(locale));
    }
    // Tab goes through the ten tiles in reading order, then back to Continue.
    QStringList order;
    // Eleven presses: ten for the tiles and one more to come round to Continue again.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QStringList expected;
    // The expected order is the order in which the languages are offered, the same in both
    // directions of writing; what Arabic changes is where the tiles stand, not the order Tab
    // takes.
    for (const auto& option : uiLanguageOptions()) {
        expected << QStringLiteral("language:") + option.first;
    }
    expected << QStringLiteral("stageDone");
    QCOMPARE(order, expected);
    // Reading order: the first tile of a row stands on the left, on the right in Arabic.
    const auto tileX = [&](const QString& code) { return tile(code)->mapTo(screen, QPoint(0, 0)).x(); };
    // Both sides are truth values: `id` stands to the right of `en` exactly when the page is
    // Arabic.
    QCOMPARE(tileX(QStringLiteral("id")) > tileX(QStringLiteral("en")), locale == QLatin1String("ar"));
    // Enter on a tile picks it; Enter on Continue goes on.
    tile(QStringLiteral("nl"))->setFocus();
    QTest::keyClick(tile(QStringLiteral("nl")), Qt::Key_Return);
    QTRY_COMPARE(settings->value(QStringLiteral("locale")), QStringLiteral("nl"));
    QTRY_VERIFY(tile(QStringLiteral("nl"))->isChecked());
    QVERIFY(!tile(locale)->isChecked());
    done->setFocus();
    QTest::keyClick(done, Qt::Key_Return);
    QTRY_COMPARE(f.root->stage(), StartupStage::intro);
    // This is the button of the new stage, found by the same name on another screen: the keyboard
    // lands on it without a click or a Tab.
    QTRY_VERIFY(f.root->stageScreen()->findChild<QWidget*>(QStringLiteral("stageDone"))->hasFocus());
}

void TestRootApp::railWithTheKeyboard() {
    Fixture f(setUp(QStringLiteral("en")));
    f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    const auto destinations = f.sidebar()->destinations();
    destinations[0]->setFocus();
    QVERIFY(destinations[0]->hasFocus());
    // Starts at 1 because the first destination already has the keyboard. Six destinations take
    // five presses, and the sixth, after the loop, must reach About.
    for (int i = 1; i < destinations.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), destinations[i]);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.sidebar()->aboutButton());
    // The key is sent to the entry directly, whether or not it has the keyboard. Enter is tried on
    // Exports and Space on Settings, as both keys have to open an entry.
    QTest::keyClick(destinations[2], Qt::Key_Return);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/exports"));
    QTest::keyClick(destinations[5], Qt::Key_Space);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/settings"));
}

void TestRootApp::keyboardGoesToTheNewPage() {
    // Counts presses of the page's button through a reference held by the factory. It is declared
    // first and so outlives the view and its buttons.
    int pressed = 0;
    registerRoutePage(RoutePage::jobs, [&pressed](const RouteMatch&, ProviderContainer&) -> QWidget* {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* button = new QPushButton(QStringLiteral("Act"), page);
        button->setObjectName(QStringLiteral("pageAction"));
        QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
        column->addWidget(button);
        return page;
    });
    // The guard is declared before the fixture, so the page is unregistered after the view has
    // gone, also when a check fails halfway.
    const auto unregister = qScopeGuard([] { registerRoutePage(RoutePage::jobs, {}); });
    Fixture f(setUp(QStringLiteral("en")));
    f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    // Enter on the rail opens the page, and the keyboard lands on the page's first control.
    NavRailDestination* jobs = f.sidebar()->destinations()[3];
    // The reason given is the one a real Tab press would give, so the entry is entered as by the
    // keyboard and not as by a click.
    jobs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(jobs, Qt::Key_Return);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/jobs"));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("pageAction"));
    // The next key acts on the page, not on the rail.
    QTest::keyClick(focused, Qt::Key_Space);
    // One press, one click: the key that opened the page did not also set off the button that
    // received the keyboard.
    QCOMPARE(pressed, 1);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/jobs"));
    // A page without controls takes the keyboard itself: Enter no longer reaches the rail.
    NavRailDestination* exports = f.sidebar()->destinations()[2];
    exports->setFocus(Qt::TabFocusReason);
    QTest::keyClick(exports, Qt::Key_Return);
    QCOMPARE(f.root->router()->location(), QStringLiteral("/exports"));
    QVERIFY(QApplication::focusWidget());
    // Exports has no page registered here, so its placeholder is shown. The two checks together
    // pin the keyboard to the new page: not on the rail, and on the page or something inside it.
    QVERIFY(!f.sidebar()->rail()->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(f.sidebar()->page() == QApplication::focusWidget() ||
            f.sidebar()->page()->isAncestorOf(QApplication::focusWidget()));
}

// A page opened by a click (on the rail, on another page) or by a key pressed in another window (a
// dialog over the window) takes the keyboard itself: no control of it is focused, so none shows the
// keyboard's ring (the queue's first button and the about page's first link once did, though the
// keyboard had not gone there), and the first Tab goes on to the page's first control. A key in the
// window that opens the page (Enter on a control of the page before) takes the keyboard along.
void TestRootApp::clickedPageKeepsTheKeyboardItself_data() {
    // `move` says how the queue is opened and `focused` is the object name of the widget that must
    // have the keyboard afterwards: the page itself, or its first button.
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("focused");
    QTest::newRow("a click on the rail") << "rail click" << "jobsPage";
    QTest::newRow("a click on another page") << "page click" << "jobsPage";
    QTest::newRow("a key in a dialog") << "dialog key" << "jobsPage";
    QTest::newRow("a key on another page") << "page key" << "firstAction";
}

void TestRootApp::clickedPageKeepsTheKeyboardItself() {
    QFETCH(QString, move);
    QFETCH(QString, focused);
    registerRoutePage(RoutePage::jobs, [](const RouteMatch&, ProviderContainer&) -> QWidget* {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("jobsPage"));
        auto* column = new QVBoxLayout(page);
        // Two buttons, so that the Tab at the end can tell the first control from a later one.
        for (const char* name : {"firstAction", "secondAction"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), page);
            button->setObjectName(QString::fromLatin1(name));
            column->addWidget(button);
        }
        return page;
    });
    const auto unregister = qScopeGuard([] { registerRoutePage(RoutePage::jobs, {}); });
    Fixture f(setUp(QStringLiteral("en")));
    f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    // The page showing before the move. The opener below becomes its child and therefore belongs
    // to the page, not to the test.
    QWidget* before = f.sidebar()->page();
    QVERIFY(before != nullptr);
    // What the press on the page before or in the dialog does: it opens the queue.
    auto* opener = new QPushButton(QStringLiteral("Queue"), before);
    QObject::connect(opener, &QPushButton::clicked, f.root.get(), [&f] { f.root->router()->go(QStringLiteral("/jobs")); });
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden button could take neither the click nor the keyboard.
    opener->show();
    // On the stack although it has a parent: it is declared after the fixture, so it is destroyed
    // first and takes itself off the parent's list of children. Declared before the fixture, it
    // would be deleted by its parent as well.
    QDialog dialog(f.root.get());
    auto* dialogOpener = new QPushButton(QStringLiteral("Queue"), &dialog);
    QObject::connect(dialogOpener, &QPushButton::clicked, &dialog, [&f, &dialog] {
        // The dialog is closed before the move, so the page opens while the key press is still
        // being handled in a window other than the root.
        dialog.accept();
        f.root->router()->go(QStringLiteral("/jobs"));
    });
    if (move == QLatin1String("rail click")) {
        QTest::mouseClick(f.sidebar()->destinations()[3], Qt::LeftButton);
    } else if (move == QLatin1String("page click")) {
        QTest::mouseClick(opener, Qt::LeftButton);
    } else if (move == QLatin1String("page key")) {
        opener->setFocus(Qt::TabFocusReason);
        QTest::keyClick(opener, Qt::Key_Space);
    } else {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialogOpener->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialogOpener, Qt::Key_Space);
        // Closing the dialog need not make the root active again by itself, and the focus checked
        // below is that of the active window.
        f.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    }
    QCOMPARE(f.root->router()->location(), QStringLiteral("/jobs"));
    // The widget is awaited first, since its name is read on the next line and there may be none
    // for a moment while the windows change.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    if (focused == QLatin1String("jobsPage")) {
        // The page that holds the keyboard must pass it on: one Tab leads to the first button, not
        // back to the rail and not to the second button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("firstAction"));
    }
}

void TestRootApp::qtDialogsSpeakTheLanguage() {
    // Qt's own translation of the file dialog, as Debian's qt6-translations-l10n ships it.
    TempDir translations;
    // Each entry is the context, the source text and its translation. Context and source must
    // match what Qt's own file dialog asks for, or the lookup misses and the English text stays.
    QVERIFY(writeQmFile(translations.filePath(QStringLiteral("qtbase_ar.qm")),
                        {{"QFileDialog", "Look in:", QStringLiteral("البحث في:")},
                         {"QFileDialog", "Files of type:", QStringLiteral("نوع الملفات:")}}));
    // Set before the fixture is built, so that the folder is known when the view takes up Arabic.
    // The guard, declared before the fixture too, clears it after the view is gone and before the
    // temporary folder is removed.
    setToolkitTranslationsFolder(translations.path());
    const auto reset = qScopeGuard([] { setToolkitTranslationsFolder(QString()); });
    Fixture f(setUp(QStringLiteral("ar")));
    const auto openFileDialog = [&f] {
        // What the screens' file choosers open: a window of its own over the page.
        auto* dialog = new QFileDialog(f.sidebar()->page(), QStringLiteral("x"));
        // A native dialog would be drawn by the platform, without the child labels and the layout
        // examined below.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    };
    // The dialog deletes itself when closed. QPointer turns null at that moment, which is how the
    // test knows below that the first dialog is gone before it opens another.
    QPointer<QFileDialog> dialog = openFileDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("البحث في:"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("نوع الملفات:"));
    QVERIFY(dialog->isRightToLeft());
    // Mirrored: the "look in" label stands at the right of its row.
    QLabel* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    // Measured at the label's left edge: beyond the middle of the dialog it can only be standing
    // in the right half.
    QVERIFY(lookIn->mapTo(dialog.data(), QPoint(0, 0)).x() > dialog->width() / 2);
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    // Another language: Qt's English (no file for it here) and left to right, at once.
    await(f.container.read(shellSettingsProvider)->set(QStringLiteral("locale"), QStringLiteral("en")));
    // A new dialog is opened after the language has changed, so its texts and direction are the
    // ones a dialog gets on being built in English.
    dialog = openFileDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("Look in:"));
    QVERIFY(!dialog->isRightToLeft());
    dialog->close();
}

void TestRootApp::failedStageWriteIsShown() {
    // The settings store refuses every write, as a read-only database does.
    const QString reason = QStringLiteral("attempt to write a readonly database");
    // The stored values still matter: `language_chosen` is already true, so the view opens on the
    // intro stage, whose button has to write a setting before the stage can be left.
    auto refusing = std::make_shared<ShellSettings>(QHash<QString, QString>{{"language_chosen", "true"}, {"locale", "en"}},
                                                    [reason](const QString&, const std::optional<QString>&) {
                                                        // The future comes back already failed, carrying the
                                                        // reason as its exception, so each write is refused
                                                        // and none is left pending.
                                                        return QtFuture::makeExceptionalFuture(AppFailure(reason));
                                                    });
    // The settings map is empty on purpose: the stage and the language come from the store handed
    // over as the third argument.
    Fixture f(SettingsMap{}, std::nullopt, refusing);
    QCOMPARE(f.root->stage(), StartupStage::intro);
    QTest::keyClick(f.root->stageScreen()->findChild<QWidget*>(QStringLiteral("stageDone")), Qt::Key_Return);
    SnackHost* host = SnackHost::find(f.root->stageScreen());
    QVERIFY(host != nullptr);
    QTRY_VERIFY(host->current() != nullptr);
    // The notice may say more than the bare reason, so the text only has to contain it. The full
    // text is printed if it does not.
    QVERIFY2(host->current()->text().contains(reason), qPrintable(host->current()->text()));
    QVERIFY(host->current()->isVisible());
    // The stage moves on a stored setting, not on the key press: with the write refused, the intro
    // stays and can be tried again.
    QCOMPARE(f.root->stage(), StartupStage::intro);
}

// The test class carries Q_OBJECT inside a .cpp file, so the moc file included below has to come
// after the class and belongs to this source file alone.
CUTLOOM_TEST_MAIN(TestRootApp)
#include "tst_root_app.moc"
