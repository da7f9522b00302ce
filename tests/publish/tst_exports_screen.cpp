// The exports screen over a temporary database and a real job queue: the render section (queued,
// running and failed renders stay until retried or cleared; finished, cancelled and other kinds of
// jobs are not listed), the history's rows (the subtitle in local time, the uploaded row's icon and
// link buttons with the clipboard and the browser, the folder button only for a file that exists
// when the row is built), the 200 newest exports only, and a history that follows the table by
// itself; in English and Arabic.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/publish/exports_repository.h"
#include "app/publish/exports_screen.h"
#include "app/publish/publish_service.h"
#include "app/render/render_options_prompt.h"
#include "app/shell/app_shell.h"
#include "app/shell/screens.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/ui/async_content.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// A text without the invisible direction marks that keep its pieces in reading order.
QString shownPlainly(QString text) { return text.remove(QChar(0x2066)).remove(QChar(0x2069)); }


// 2024-05-01 06:45:00 UTC: 13:45 in Jakarta, where the suites run.
QDateTime instant(int minutesLater = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(6, 45), Qt::UTC).addSecs(qint64(minutesLater) * 60);
}

struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    ProviderContainer container;
    QString reelA, reelB;
    QList<QUrl> opened;
    QStringList revealed;

    Rig() {
        container.overrideWith(appPathsProvider,
                               std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
        container.overrideWith(databaseProvider, db);
        container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
        AppDatabase* d = db.get();
        await(d->run([d](Connection& c) {
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local",
                                          .createdAt = instant(), .updatedAt = instant()});
        }));
        ReelRepository reels(d);
        reelA = await(reels.createReel("p1", "Sunset hook")).id;
        reelB = await(reels.createReel("p1", "Second")).id;
    }
    ~Rig() {
        container.dispose();
        shutdownLogging();
    }
    JobQueue* jobs() { return container.read(jobQueueProvider).get(); }
    ExportsRepository exportsAt(const QDateTime& time) { return ExportsRepository(db.get(), [time] { return time; }); }
    ExportRow insert(const QString& path, const QString& reel, int minutesLater) {
        return await(exportsAt(instant(minutesLater)).insertRendered(path, "TikTok", reel));
    }
    ExportsScreen* screen(ViewHost& host) {
        ExportRowActions actions;
        actions.openLink = [this](const QUrl& link) {
            opened << link;
            return QtFuture::makeReadyFuture(true);
        };
        actions.reveal = [this](const QString& path) {
            revealed << path;
            return QtFuture::makeReadyFuture();
        };
        return host.add(new ExportsScreen(container, nullptr, actions));
    }
};

// A job body that never ends until its promise does.
struct OpenBody {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    OpenBody() { promise->start(); }
    JobBody body() const {
        auto p = promise;
        return [p](JobContext) { return p->future(); };
    }
};

JobBody succeeding() {
    return [](JobContext) { return QtFuture::makeReadyFuture(); };
}

QStringList titlesOf(const QList<JobRowView*>& rows) {
    QStringList out;
    for (JobRowView* r : rows) out << r->snapshot().title;
    return out;
}

}  // namespace

class TestExportsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void subtitle_data();
    void subtitle();
    void activeSectionKeepsFailedRenders();
    void uploadedRowOffersItsLinks();
    void folderButtonNeedsTheFile();
    void historyFollowsTheTable();
    void onlyTheNewestTwoHundred();
    void registeredOnTheRoute();
    void rowHeightFollowsItsLines_data();
    void rowHeightFollowsItsLines();
    void looksRightInBothDirections_data();
    void looksRightInBothDirections();
};

void TestExportsScreen::subtitle_data() {
    QTest::addColumn<QString>("path");  // "-" for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("with a local file") << "/v/Sunset.mp4" << "TikTok • 2024-05-01 13:45 • /v/Sunset.mp4";
    QTest::newRow("local copy removed") << "-" << "TikTok • 2024-05-01 13:45";
    QTest::newRow("empty path") << "" << "TikTok • 2024-05-01 13:45";
    QTest::newRow("Arabic file name") << "/v/ريل_20240501-1403.mp4" << "TikTok • 2024-05-01 13:45 • /v/ريل_20240501-1403.mp4";
}

void TestExportsScreen::subtitle() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    ExportRow row;
    row.preset = "TikTok";
    row.createdAt = instant();  // a UTC instant: written in local time
    if (path != QLatin1String("-")) row.localPath = path;
    QCOMPARE(shownPlainly(exportHistorySubtitle(row)), expected);
    // On a right-to-left page, and after Arabic letters, the date still reads before the time.
    for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QVERIFY(standsLeftOf(exportHistorySubtitle(row), QStringLiteral("2024-05-01"), QStringLiteral("13:45"), direction));
        if (path.contains(QStringLiteral("_2024"))) {
            QVERIFY(standsLeftOf(exportHistorySubtitle(row), QStringLiteral("20240501"), QStringLiteral("1403"), direction));
        }
    }
}

void TestExportsScreen::activeSectionKeepsFailedRenders() {
    Rig rig;
    ViewHost host("en", 800);
    ExportsScreen* screen = rig.screen(host);
    QVERIFY(host.show());
    QVERIFY(!screen->activeSection()->isVisibleTo(&host.root));

    JobQueue* q = rig.jobs();
    OpenBody running, download;
    q->enqueue(JobKind::render, "running render", rig.reelA, running.body());
    q->enqueue(JobKind::render, "waiting render", rig.reelA, succeeding());  // waits behind the running one
    q->enqueue(JobKind::download, "download", "x", download.body());
    QVERIFY(screen->activeSection()->isVisibleTo(&host.root));
    QCOMPARE(titlesOf(screen->activeRows()), (QStringList{"waiting render", "running render"}));

    // The running one ends with an error, the waiting one then runs and finishes.
    running.promise->setException(std::make_exception_ptr(AppFailure("encoder gone")));
    running.promise->finish();
    QVERIFY(waitUntil([&] { return q->snapshots().size() == 3 && q->snapshots()[1].status == JobStatus::done; }, 5000));
    QCOMPARE(titlesOf(screen->activeRows()), QStringList{"running render"});
    JobRowView* failed = screen->activeRows().first();
    QCOMPARE(failed->snapshot().status, JobStatus::failed);
    QVERIFY(failed->controls().contains("retry"));

    // A cancelled render leaves the section.
    OpenBody third;
    q->enqueue(JobKind::render, "cancelled render", rig.reelB, third.body());
    QCOMPARE(titlesOf(screen->activeRows()), (QStringList{"cancelled render", "running render"}));
    q->cancel(q->snapshots().first().id);
    // The body stops as a render does when its token is cancelled.
    third.promise->setException(std::make_exception_ptr(CancelledFailure("cancelled")));
    third.promise->finish();
    QVERIFY(waitUntil([&] { return titlesOf(screen->activeRows()) == QStringList{"running render"}; }, 5000));

    // Cleared on the jobs screen: the section goes.
    q->clearFinished();
    QVERIFY(screen->activeRows().isEmpty());
    QVERIFY(!screen->activeSection()->isVisibleTo(&host.root));
    download.promise->finish();
}

void TestExportsScreen::uploadedRowOffersItsLinks() {
    Rig rig;
    const QString file = rig.dir.filePath("Sunset.mp4");
    QFile(file).open(QIODevice::WriteOnly);
    const ExportRow plain = rig.insert("/nowhere/Second.mp4", rig.reelB, 0);
    const ExportRow up = rig.insert(file, rig.reelA, 5);
    ExportsRepository::Update done;
    done.status = "uploaded";
    done.driveFileId = "f1";
    done.driveLink = "https://drive.google.com/file/d/f1/view";
    QCOMPARE(await(rig.exportsAt(instant()).updateExport(up.id, done)), qint64(1));

    ViewHost host("en", 800);
    ExportsScreen* screen = rig.screen(host);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 2; }, 5000));
    const auto rows = screen->historyRows();
    ExportHistoryRow* uploaded = rows[0];  // newest first
    ExportHistoryRow* rendered = rows[1];
    QCOMPARE(uploaded->titleLabel()->text(), QStringLiteral("Sunset hook"));
    QCOMPARE(uploaded->iconKind(), QStringLiteral("cloud_done"));
    QCOMPARE(shownPlainly(uploaded->subtitleLabel()->fullText()), "TikTok • 2024-05-01 13:50 • " + file);
    QVERIFY(uploaded->copyLinkButton() && uploaded->openLinkButton() && uploaded->folderButton());
    QCOMPARE(uploaded->copyLinkButton()->toolTip(), QStringLiteral("Copy Drive link"));

    QCOMPARE(rendered->iconKind(), QStringLiteral("movie"));
    QVERIFY(!rendered->copyLinkButton() && !rendered->openLinkButton());
    QVERIFY(!rendered->folderButton());  // its file is not there
    Q_UNUSED(plain);

    QGuiApplication::clipboard()->setText("before");
    uploaded->copyLinkButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), *done.driveLink);
    QLabel* notice = SnackHost::find(&host.root)->current();
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Link copied"));
    uploaded->openLinkButton()->click();
    QCOMPARE(rig.opened, QList<QUrl>{QUrl(*done.driveLink)});
    uploaded->folderButton()->click();
    QVERIFY(waitUntil([&] { return !rig.revealed.isEmpty(); }, 2000));
    QCOMPARE(rig.revealed, QStringList{file});
}

void TestExportsScreen::folderButtonNeedsTheFile() {
    Rig rig;
    const QString file = rig.dir.filePath("Sunset.mp4");
    QFile(file).open(QIODevice::WriteOnly);
    const ExportRow row = rig.insert(file, rig.reelA, 0);
    ViewHost host("en", 800);
    ExportsScreen* screen = rig.screen(host);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 1; }, 5000));
    QVERIFY(screen->historyRows().first()->folderButton());
    // The file goes; the row keeps its button until it is built again, here after the row changes.
    QVERIFY(QFile::remove(file));
    QVERIFY(screen->historyRows().first()->folderButton());
    ExportsRepository::Update change;
    change.driveLink = "https://drive.google.com/file/d/f1/view";
    await(rig.exportsAt(instant()).updateExport(row.id, change));
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 1 && screen->historyRows().first()->copyLinkButton(); }, 5000));
    QVERIFY(!screen->historyRows().first()->folderButton());
    // The path is still told in the subtitle.
    QVERIFY(shownPlainly(screen->historyRows().first()->subtitleLabel()->fullText()).endsWith(file));
}

void TestExportsScreen::historyFollowsTheTable() {
    Rig rig;
    ViewHost host("en", 800);
    ExportsScreen* screen = rig.screen(host);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return screen->historyEmptyState() != nullptr; }, 5000));
    QCOMPARE(screen->historyEmptyState()->title(), QStringLiteral("No exports yet"));
    QVERIFY(screen->historyRows().isEmpty());

    // What the publish run writes shows without any action: a new row, then its upload.
    const ExportRow row = rig.insert("/v/A.mp4", rig.reelA, 0);
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 1; }, 5000));
    QCOMPARE(screen->historyRows().first()->iconKind(), QStringLiteral("movie"));
    ExportsRepository::Update up;
    up.status = "uploaded";
    await(rig.exportsAt(instant()).updateExport(row.id, up));
    QVERIFY(waitUntil([&] { return !screen->historyRows().isEmpty() &&
                                   screen->historyRows().first()->iconKind() == QLatin1String("cloud_done"); },
                      5000));
    // A second export goes on top; a reel that is deleted takes its exports out of the list.
    rig.insert("/v/B.mp4", rig.reelB, 10);
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 2; }, 5000));
    QCOMPARE(screen->historyRows().first()->titleLabel()->text(), QStringLiteral("Second"));
    await(ReelRepository(rig.db.get()).deleteReel(rig.reelB));
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 1; }, 5000));
    QCOMPARE(screen->historyRows().first()->titleLabel()->text(), QStringLiteral("Sunset hook"));
}

void TestExportsScreen::onlyTheNewestTwoHundred() {
    Rig rig;
    AppDatabase* d = rig.db.get();
    const QString reel = rig.reelA;
    // 201 exports, one minute apart; the first made is the oldest.
    await(d->run([d, reel](Connection& c) {
        for (int i = 0; i < 201; ++i) {
            c.insert(d->exports, ExportRow{.id = QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')),
                                           .reelId = reel,
                                           .preset = QStringLiteral("P%1").arg(i),
                                           .localPath = std::nullopt,
                                           .driveFileId = std::nullopt,
                                           .driveLink = std::nullopt,
                                           .status = QStringLiteral("rendered"),
                                           .createdAt = instant(i)});
        }
    }));
    ViewHost host("en", 800);
    ExportsScreen* screen = rig.screen(host);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !screen->historyRows().isEmpty(); }, 5000));
    const auto rows = screen->historyRows();
    QCOMPARE(rows.size(), 200);
    QCOMPARE(rows.first()->entry().exportRow.id, QStringLiteral("e200"));
    QCOMPARE(rows.last()->entry().exportRow.id, QStringLiteral("e001"));
}

void TestExportsScreen::registeredOnTheRoute() {
    Rig rig;
    QVERIFY(!exportDialogAvailable());
    registerExportsScreen(rig.container);
    // The export entries of the project screens ask this before they enable themselves.
    QVERIFY(exportDialogAvailable());
    const std::optional<RouteMatch> route = matchRoute(QStringLiteral("/exports"));
    QVERIFY(route);
    std::unique_ptr<QWidget> page(buildRoutePage(*route, rig.container));
    QVERIFY(qobject_cast<ExportsScreen*>(page.get()));
    registerRoutePage(RoutePage::exports, {});
    setExportDialogFactory({});
}

void TestExportsScreen::rowHeightFollowsItsLines_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << "/v/Short.mp4" << 1;
    QTest::newRow("two lines") << "/videos/" + QString("a rather long folder name/").repeated(5) + "Sunset.mp4" << 2;
    QTest::newRow("longer, cut at two") << "/videos/" + QString("a rather long folder name/").repeated(40) + "End.mp4"
                                        << 2;
}

void TestExportsScreen::rowHeightFollowsItsLines() {
    QFETCH(QString, path);
    QFETCH(int, lines);
    Rig rig;
    rig.insert(path, rig.reelA, 0);
    ViewHost host("en", 700);
    ExportsScreen* screen = rig.screen(host);
    screen->setMinimumHeight(500);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 1; }, 5000));
    host.root.resize(700, 560);
    settleLayouts();
    ExportHistoryRow* row = screen->historyRows().first();
    auto* subtitle = row->findChild<LineClampLabel*>("exportRowSubtitle");
    QVERIFY(subtitle);
    // The subtitle is as high as its lines, the title as one line, the row as both with its
    // margins: an only row is not stretched to the height of some other view.
    const int lineHeight = subtitle->fontMetrics().lineSpacing();
    // (The first, narrow layout of the window is redone after the resize: waited for.)
    QTRY_COMPARE(subtitle->height(), lines * lineHeight);
    QTRY_COMPARE(row->titleLabel()->height(), row->titleLabel()->fontMetrics().lineSpacing());
    QTRY_COMPARE(row->height(), 8 + row->titleLabel()->height() + 2 + subtitle->height() + 8);
    saveScreenshot(&host.root, QStringLiteral("exports_row_%1").arg(QTest::currentDataTag()).replace(' ', '_'), "en");
}

void TestExportsScreen::looksRightInBothDirections_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

void TestExportsScreen::looksRightInBothDirections() {
    QFETCH(QString, locale);
    Rig rig;
    const QString file = rig.dir.filePath("Sunset.mp4");
    QFile(file).open(QIODevice::WriteOnly);
    const ExportRow up = rig.insert(file, rig.reelA, 5);
    ExportsRepository::Update done;
    done.status = "uploaded";
    done.driveLink = "https://drive.google.com/file/d/f1/view";
    await(rig.exportsAt(instant()).updateExport(up.id, done));
    rig.insert("/nowhere/Second.mp4", rig.reelB, 0);
    OpenBody running;
    rig.jobs()->enqueue(JobKind::render, "Export Second (TikTok)", rig.reelB, running.body());

    ViewHost host(locale, 900);
    ExportsScreen* screen = rig.screen(host);
    screen->setMinimumHeight(560);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return screen->historyRows().size() == 2; }, 5000));
    host.root.resize(900, 620);
    settleLayouts();
    const auto l10n = AppLocalizations::of(screen);
    QCOMPARE(screen->titleLabel()->text(), l10n->exportsTitle());
    QVERIFY2(layoutFaults(&host.root).isEmpty(), qPrintable(layoutFaults(&host.root).join('\n')));
    // The row reads from the leading side: in Arabic the title sits right of the buttons.
    ExportHistoryRow* row = screen->historyRows().first();
    const int titleX = row->titleLabel()->mapTo(row, QPoint(0, 0)).x();
    const int buttonX = row->copyLinkButton()->mapTo(row, QPoint(0, 0)).x();
    QCOMPARE(titleX > buttonX, locale == QLatin1String("ar"));
    saveScreenshot(&host.root, QStringLiteral("exports_screen"), locale);
    running.promise->finish();
}

CUTLOOM_TEST_MAIN(TestExportsScreen)
#include "tst_exports_screen.moc"
