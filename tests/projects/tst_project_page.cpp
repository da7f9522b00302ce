// The project page offscreen over a real database and the real providers: the not-found view, the
// start tab and that later reels do not move it, the tab counts, the back button, the clean-up
// (cancelled and confirmed: the cache emptied, the paths cleared, the analysis queued again, the
// freed size told) and the AI-clipping flow started by the first transcript of a project without
// reels, but not by a transcript present when the page opened or by one of a project with a reel.

#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/data/reel_repository.h"
#include "app/data/companions.h"
#include "app/data/transcript_repository.h"
#include "app/ai/ai_history_tab.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/projects/project_ai_studio_tab.h"
#include "app/projects/project_media_tab.h"
#include "app/projects/project_next_step_card.h"
#include "app/projects/project_page.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/ui/count_tab_label.h"
#include "app/ui/page_tab_bar.h"
#include "app/ui/shared_controls.h"
#include "tests/ai/suggest_fixture.h"
#include "tests/support/focus_marks.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Returns the first visible top-level dialog, or null when there is none, so it can be polled. The
// class name is compared by its end, which lets "NewReelModeDialog" match
// "cutloom::NewReelModeDialog" without the namespace being spelled out.
QDialog* visibleDialog(const char* className = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible()) continue;
        if (className && !QByteArray(d->metaObject()->className()).endsWith(className)) continue;
        return d;
    }
    return nullptr;
}

// Creates missing parent folders and fills the file with exactly `size` bytes, which the clean-up
// test relies on for its sum. It returns void because QVERIFY leaves the function with a plain
// return.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// The controls Tab visits from `first`, in order, read off the focus chain itself (the same walk
// Tab makes, without depending on which window the platform has made active).
QList<QWidget*> focusChain(QWidget* first) {
    QList<QWidget*> chain;
    QWidget* window = first->window();
    // The focus chain is a ring, so the walk ends when it comes back to a control already listed.
    for (QWidget* at = first; at && !chain.contains(at); at = at->nextInFocusChain()) {
        // isVisibleTo(window) leaves out controls on hidden tabs, yet does not depend on the
        // window itself being shown.
        if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(window)) chain << at;
        if (chain.size() > 200) break;
    }
    return chain;
}

}  // namespace

// A test first starts the fixture with its sources, adds reels or files if it needs them, and then
// calls open(), because what the page finds on opening decides its start tab and which transcripts
// count as old. A currentTab() of 0 or more is the sign that the page has made that choice, so
// nearly every test waits for it before acting. Dialogs are separate top-level windows and are
// found through visibleDialog(), while notices are read from the page's SnackHost.
class TestProjectPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only creates the fixture. Each test starts it itself, since the sources differ from test to
    // test.
    void init() { fx_ = std::make_unique<SuggestFixture>(); }
    void cleanup();
    void notFound();
    void startTab_data();
    void startTab();
    void countsAndBack();
    void cleanUpCancelled();
    void cleanUpConfirmed();
    void firstTranscriptStartsAiClipping_data();
    void firstTranscriptStartsAiClipping();
    void rightToLeft();
    void everyTabStopShowsItsFocus_data();
    void everyTabStopShowsItsFocus();
    void aiStudioIsTheThirdTab_data();
    void aiStudioIsTheThirdTab();

private:
    ProjectPage* open(const QString& projectId = QStringLiteral("p"), const QString& locale = QStringLiteral("en"));
    // Waits for the write, so a reel added before open() is already stored when the page reads the
    // project.
    void addReel(const QString& title) {
        await(fx_->container->read(reelRepositoryProvider)->createReel(QStringLiteral("p"), title));
    }
    // Empty both when the page has no snack host and when no notice is showing, so a test can
    // simply poll until the text is there.
    QString noticeText() const {
        auto* snack = SnackHost::find(page_);
        return snack && snack->current() ? snack->current()->text() : QString();
    }

    // Declared before host_, so the page's widgets are destroyed ahead of the container they were
    // built on.
    std::unique_ptr<SuggestFixture> fx_;
    std::unique_ptr<ViewHost> host_;
    ProjectPage* page_ = nullptr;
};

// Null tells that the window was never exposed. The tests work through page_, which is set before
// the window is shown.
ProjectPage* TestProjectPage::open(const QString& projectId, const QString& locale) {
    host_ = std::make_unique<ViewHost>(locale, 1100);
    page_ = host_->add(new ProjectPage(*fx_->container, projectId));
    host_->root.resize(1100, 760);
    host_->root.show();
    if (!QTest::qWaitForWindowExposed(&host_->root)) return nullptr;
    return page_;
}

// Dialogs left open by a failed test are rejected first, so that none stays visible for the next
// test to find. Then the widgets go, and the fixture is stopped last because the page uses its
// container.
void TestProjectPage::cleanup() {
    while (QDialog* d = visibleDialog()) d->reject();
    page_ = nullptr;
    host_.reset();
    fx_->stop();
    fx_.reset();
}

void TestProjectPage::notFound() {
    fx_->start({});
    open(QStringLiteral("nope"));
    EmptyStateView* empty = nullptr;
    // The page can hold several empty views, so one counts only when it is visible and has the
    // right title.
    QVERIFY(waitUntil([&] {
        for (auto* e : page_->findChildren<EmptyStateView*>()) {
            if (e->isVisible() && e->title() == QLatin1String("Project not found")) empty = e;
        }
        return empty != nullptr;
    }));
    // An unknown project gets no tabs at all, not a bar of empty ones.
    QCOMPARE(page_->tabBar(), nullptr);
}

void TestProjectPage::startTab_data() {
    QTest::addColumn<int>("reels");
    QTest::addColumn<int>("expected");
    QTest::newRow("no reels: media") << 0 << int(ProjectPage::mediaTab);
    QTest::newRow("a reel: reels") << 1 << int(ProjectPage::clipsTab);
}

void TestProjectPage::startTab() {
    // The number of reels present before the page opens. It also gives the count expected later:
    // with 1 reel at the start, the added one makes 2.
    QFETCH(int, reels);
    QFETCH(int, expected);
    fx_->start({{"a1"}});
    for (int i = 0; i < reels; ++i) addReel(QStringLiteral("R%1").arg(i + 1));
    open();
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    QCOMPARE(page_->currentTab(), expected);
    // A reel made while the page is open shows in the count, and the tab stays.
    addReel(QStringLiteral("Later"));
    // Waiting for the count proves that the page has taken in the new reel. Only then does an
    // unchanged tab mean anything.
    QVERIFY(waitUntil([&] { return page_->reelsCountLabel()->count() == reels + 1; }));
    QCOMPARE(page_->currentTab(), expected);
}

void TestProjectPage::countsAndBack() {
    fx_->start({});
    open();
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    QCOMPARE(page_->mediaCountLabel()->count(), 0);
    // A count of zero leaves the label without its pill.
    QVERIFY(!page_->mediaCountLabel()->hasPill());
    QCOMPARE(page_->mediaCountLabel()->label(), QStringLiteral("Media"));
    QCOMPARE(page_->reelsCountLabel()->label(), QStringLiteral("Reels"));
    QVERIFY(page_->backupButton()->isEnabled());
    QVERIFY(page_->cleanUpButton()->isEnabled());
    QVERIFY(page_->folderButton()->toolTip().startsWith(QStringLiteral("Open folder in")));
    // Keyboard: the header, the tabs, the next step's action, then the tab's own controls.
    auto* card = page_->findChild<ProjectNextStepCard*>();
    auto* media = page_->findChild<ProjectMediaTab*>();
    // The action button exists only after the card's lists have answered. Its pointer goes into
    // the order below, so it must not be null by then.
    QVERIFY(waitUntil([&] { return card->actionButton() != nullptr; }));
    // The first tool button of the page is the back button, where the keyboard order begins.
    const QList<QWidget*> chain = focusChain(page_->findChildren<QToolButton*>().first());
    // Only landmarks are listed, not every stop. An empty result means they were met in this
    // order, otherwise the text says what was wrong.
    const QString order = notInOrder(chain, {page_->cleanUpButton(), page_->folderButton(), page_->tabBar()->tab(0),
                                             page_->tabBar()->tab(2), card->actionButton(), media->fileButton()});
    QVERIFY2(order.isEmpty(), qPrintable(order));
    // The arrow keys move between tabs.
    // (Keys go to the tabs themselves: which window the platform holds active does not matter.)
    page_->tabBar()->tab(0)->setFocus();
    QTest::keyClick(page_->tabBar()->tab(0), Qt::Key_Right);
    // The arrow moves the focus to the next tab, and Return then opens it.
    QCOMPARE(page_->window()->focusWidget(), page_->tabBar()->tab(1));
    QTest::keyClick(page_->tabBar()->tab(1), Qt::Key_Return);
    QCOMPARE(page_->currentTab(), int(ProjectPage::clipsTab));
    auto* back = page_->findChildren<QToolButton*>().first();
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(fx_->navigator->location(), QStringLiteral("/projects"));
}

void TestProjectPage::cleanUpCancelled() {
    fx_->start({{"a1"}});
    // The fixture chooses the project's folder, so the path is read back from the database.
    const QString root = fx_->value("select root_path from projects where id='p'");
    const QString cached = root + "/cache/a1_thumb.jpg";
    writeFile(cached, 10);
    open();
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    QTest::mouseClick(page_->cleanUpButton(), Qt::LeftButton);
    QDialog* ask = nullptr;
    // The lambda stores the dialog as it polls, so `ask` is set once the wait succeeds.
    QVERIFY(waitUntil([&] { return (ask = visibleDialog()) != nullptr; }));
    ask->reject();
    // Nothing signals that a clean-up did not start, so it is given a moment in which a wrong
    // start would show.
    QTest::qWait(100);
    QVERIFY(QFile::exists(cached));
    QVERIFY(fx_->container->read(jobQueueProvider)->snapshots().isEmpty());
}

void TestProjectPage::cleanUpConfirmed() {
    fx_->start({{"a1"}, {"a2"}});
    const QString root = fx_->value("select root_path from projects where id='p'");
    // The two files make 1000 + 1048 = 2048 bytes, which is the 2 KB the notice must name. The
    // second one lies in a subfolder, so the emptying has to go through all levels.
    writeFile(root + "/cache/a1_thumb.jpg", 1000);
    writeFile(root + "/cache/deep/a2_strip.jpg", 1048);
    // Stored before the page opens. The proxy path names a file that was never created, so its
    // column must be cleared without a file to delete, and it adds nothing to the freed size.
    RawDb(fx_->database->path())
        .exec(QStringLiteral("update media_assets set thumbnail_path='%1/cache/a1_thumb.jpg', "
                             "proxy_path='%1/cache/p.mp4' where id='a1'").arg(root));
    open();
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    QTest::mouseClick(page_->cleanUpButton(), Qt::LeftButton);
    QDialog* ask = nullptr;
    QVERIFY(waitUntil([&] { return (ask = visibleDialog()) != nullptr; }));
    QCOMPARE(ask->findChild<QPushButton*>("confirmButton")->text(), QStringLiteral("Clean up"));
    QTest::mouseClick(ask->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    // The notice is taken as the end of the clean-up: the checks on files, paths and jobs after it
    // do not wait, so that work must be finished when it appears.
    QVERIFY(waitUntil([&] { return !noticeText().isEmpty(); }));
    QVERIFY2(noticeText().contains(QStringLiteral("2.0 KB")) || noticeText().contains(QStringLiteral("2 KB")),
             qPrintable(noticeText()));
    QVERIFY(!QFile::exists(root + "/cache/a1_thumb.jpg"));
    QVERIFY(!QFile::exists(root + "/cache/deep/a2_strip.jpg"));
    // Files are deleted but the folders inside the cache remain.
    QVERIFY(QDir(root + "/cache/deep").exists());
    // Counts a source if either path is left, so 0 covers both columns of both sources.
    QCOMPARE(fx_->value("select count(*) from media_assets where thumbnail_path is not null or proxy_path is not null"),
             QStringLiteral("0"));
    // One analysis per source, in the project's order.
    QStringList analyses;
    // The snapshots come newest first. Prepending turns them round, so the analysis queued first
    // ends up at index 0.
    for (const JobSnapshot& job : fx_->container->read(jobQueueProvider)->snapshots()) {
        if (job.kind == JobKind::analyze) analyses.prepend(job.title);
    }
    QCOMPARE(analyses.size(), 2);
    QVERIFY(analyses[0].contains(QStringLiteral("Talk A1")));
}

// The dialog is expected only when a transcript is new to the open page and the project has no
// reel. Each of the other two rows breaks one of these conditions.
void TestProjectPage::firstTranscriptStartsAiClipping_data() {
    QTest::addColumn<bool>("withReel");
    QTest::addColumn<bool>("transcribedBefore");
    QTest::addColumn<bool>("expectDialog");
    QTest::newRow("first transcript, no reels") << false << false << true;
    QTest::newRow("project has a reel") << true << false << false;
    QTest::newRow("transcript there when opened") << false << true << false;
}

void TestProjectPage::firstTranscriptStartsAiClipping() {
    QFETCH(bool, withReel);
    QFETCH(bool, transcribedBefore);
    QFETCH(bool, expectDialog);
    // The fields of a source are its id, its length in milliseconds and whether it already has a
    // transcript.
    fx_->start({{"a1", 60000, transcribedBefore}, {"a2", 60000, false}});
    if (withReel) addReel(QStringLiteral("R1"));
    open();
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    // Gives the page time to read the transcripts present at the start. What arrives later is
    // compared with that set, so the write below must not come before it.
    QTest::qWait(100);
    TranscriptRepository transcripts(fx_->database.get());
    if (transcribedBefore) {
        // Nothing new: the same set again after an unrelated write.
        await(transcripts.upsert(QStringLiteral("a1"), SuggestFixture::transcript()));
    } else {
        // Two in one change: only the oldest gets the flow.
        AppDatabase* db = fx_->database.get();
        const Transcript t = SuggestFixture::transcript();
        // Both rows are written in one run on the connection so that the page sees them together.
        // "a2" goes in before "a1", so a page that simply took the first one written would pick
        // the wrong source.
        await(db->run([db, t](Connection& c) {
            for (const char* id : {"a2", "a1"}) {
                c.insert(db->transcripts,
                         TranscriptsCompanion::insert(QString::fromLatin1(id), enumName(t.source), t.toJson(),
                                                      QDateTime::currentDateTime(), Value<QString>::fromOptional(t.language)),
                         Connection::InsertMode::Upsert);
            }
        }));
    }
    if (expectDialog) {
        // Searched by class, so that another open dialog could not pass for the expected one.
        QDialog* mode = nullptr;
        QVERIFY(waitUntil([&] { return (mode = visibleDialog("NewReelModeDialog")) != nullptr; }));
        // The oldest of the two sources transcribed at once.
        QCOMPARE(qobject_cast<NewReelModeDialog*>(mode)->asset().id, QStringLiteral("a1"));
    } else {
        // A dialog that must not come cannot be waited for, so the page gets 400 ms in which a
        // wrong one would open.
        QTest::qWait(400);
        QCOMPARE(visibleDialog("NewReelModeDialog"), nullptr);
    }
}

void TestProjectPage::rightToLeft() {
    fx_->start({{"a1"}});
    addReel(QStringLiteral("R1"));
    open(QStringLiteral("p"), QStringLiteral("ar"));
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    QTest::qWait(200);
    QCOMPARE(page_->layoutDirection(), Qt::RightToLeft);
    // The back button stands at the right edge, the folder button at the left.
    const QPoint back = page_->findChildren<QToolButton*>().first()->mapTo(page_, QPoint());
    // Both positions are mapped to the page, because x() alone is relative to each button's own
    // parent.
    const QPoint folder = page_->folderButton()->mapTo(page_, QPoint());
    QVERIFY(back.x() > folder.x());
    // The name ("P", Latin) stands by the back button, at the right.
    auto* title = page_->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    // The search starts from any label and replaces it with the one whose text is the project's
    // name.
    for (auto* label : page_->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("P")) title = label;
    }
    QVERIFY(title->alignment() & Qt::AlignRight);
    QVERIFY2(layoutFaults(&host_->root).isEmpty(), qPrintable(layoutFaults(&host_->root).join("; ")));
    saveScreenshot(&host_->root, QStringLiteral("project_page"), QStringLiteral("ar"));
}

// A new project and one with content show different controls, so both are walked. The Arabic row
// repeats the fuller case in the mirrored layout.
void TestProjectPage::everyTabStopShowsItsFocus_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("withMedia");
    QTest::newRow("en, new project") << "en" << false;
    QTest::newRow("en, media and a reel") << "en" << true;
    QTest::newRow("ar, media and a reel") << "ar" << true;
}

void TestProjectPage::everyTabStopShowsItsFocus() {
    QFETCH(QString, locale);
    QFETCH(bool, withMedia);
    if (withMedia) {
        fx_->start({{"a1"}});
        addReel(QStringLiteral("R1"));
    } else {
        fx_->start({});
    }
    open(QStringLiteral("p"), locale);
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    // Each tab's own controls, after the header's.
    for (int tab : {int(ProjectPage::mediaTab), int(ProjectPage::clipsTab), int(ProjectPage::aiStudioTab)}) {
        // Controls on a hidden tab are not focus stops, so each tab has to be opened to have its
        // own controls checked.
        page_->setCurrentTab(tab);
        // Leaves time for the tab's content to load and settle, since controls that appear later
        // would be missed.
        QTest::qWait(300);
        // The walk starts again at the back button for each tab, so the header's controls are
        // covered every time.
        const QStringList unmarked = unmarkedFocusStops(page_->findChildren<QToolButton*>().first());
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("tab %1: ").arg(tab) + unmarked.join(QStringLiteral("; "))));
    }
}

void TestProjectPage::aiStudioIsTheThirdTab_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestProjectPage::aiStudioIsTheThirdTab() {
    QFETCH(QString, locale);
    fx_->start({{"a1"}});
    AppDatabase* db = fx_->database.get();
    // A fixed moment in UTC, so the rows carry the same times on every run.
    const QDateTime t = QDateTime(QDate(2025, 3, 2), QTime(8, 15), Qt::UTC);
    await(db->run([db, t](Connection& c) {
        // `minutes` is added to the base time of 8:15, which puts the three rows at 8:15, 8:22 and
        // 8:27. The model follows from the kind: "image" gets the image model, other kinds the
        // text one.
        const auto row = [&](const char* id, const char* kind, const char* prompt, double cost, int minutes,
                             qint64 in, qint64 out, bool favorite) {
            c.insert(db->generations, GenerationRow{.id = id, .projectId = QStringLiteral("p"), .kind = kind,
                                                    .model = kind == QLatin1String("image") ? "gemini-2.5-flash-image"
                                                                                            : "gemini-2.5-flash",
                                                    .prompt = QString::fromUtf8(prompt), .inputTokens = in,
                                                    .outputTokens = out, .costUsd = cost, .favorite = favorite,
                                                    .createdAt = t.addSecs(minutes * 60)});
        };
        // The costs 0.0012, 0.0003 and 0.0100 add up to 0.0115, the total checked at the end. The
        // long prompt also gives the layout check a text that may not fit on one line.
        row("g1", "clips", "Find the strongest hooks and clips in this interview about slow travel, three reels of "
                           "30 to 45 seconds each, each starting with a question",
            0.0012, 0, 5200, 840, false);
        row("g2", "text", "Titles, a caption and hashtags for the reel \"Why trains beat planes\"", 0.0003, 7, 900, 310,
            true);
        row("g3", "image", "A dramatic thumbnail: a night train crossing a snowy bridge", 0.0100, 12, 40, 1290, false);
    }));
    open(QStringLiteral("p"), locale);
    QVERIFY(waitUntil([&] { return page_->currentTab() >= 0; }));
    // The third tab is the studio, labelled as the product calls it.
    QCOMPARE(page_->tabBar()->count(), 3);
    QVERIFY(page_->aiStudio());
    QTest::mouseClick(page_->tabBar()->tab(ProjectPage::aiStudioTab), Qt::LeftButton);
    QCOMPARE(page_->currentTab(), int(ProjectPage::aiStudioTab));
    // The tab index changes with the click, while the studio itself may become visible a little
    // later.
    QTRY_VERIFY(page_->aiStudio()->isVisible());
    // Made with the page before it joined the window, the studio still reads the page's language.
    const auto l10n = AppLocalizations::of(page_);
    // Compared with the strings found from the page, so the same check serves both locales.
    QCOMPARE(page_->aiStudio()->tabLabel(ProjectAiStudioTab::imagePage)->text(), l10n->image());
    QCOMPARE(page_->aiStudio()->tabLabel(ProjectAiStudioTab::historyPage)->text(), l10n->history());
    // The page is selected before builtPage() is asked for it, so that it has been built by then.
    page_->aiStudio()->setCurrentPage(ProjectAiStudioTab::historyPage);
    // The cast gives null if the page is missing or of another type, which the next check catches
    // before the pointer is used.
    auto* history = qobject_cast<AiHistoryTab*>(page_->aiStudio()->builtPage(ProjectAiStudioTab::historyPage));
    QVERIFY(history);
    // The rows are read from the database after the page is built, so their number is waited for.
    QTRY_COMPARE(history->model()->rowCount(), 3);
    QTRY_VERIFY(history->header()->isVisible());
    // No empty view is left on the tab once the history shows its rows.
    for (auto* empty : page_->findChildren<EmptyStateView*>()) {
        QVERIFY2(!empty->isVisible(), qPrintable(empty->title()));
    }
    // Four decimals matter here: rounded to cents, the total of 0.0115 would read 0.01 and hide
    // the smaller costs.
    QVERIFY2(history->totalLabel()->text().contains(QStringLiteral("$0.0115")), qPrintable(history->totalLabel()->text()));
    QVERIFY2(layoutFaults(&host_->root).isEmpty(), qPrintable(layoutFaults(&host_->root).join("; ")));
    saveScreenshot(&host_->root, QStringLiteral("project_ai_studio_history"), locale);
}

CUTLOOM_TEST_MAIN(TestProjectPage)
#include "tst_project_page.moc"
