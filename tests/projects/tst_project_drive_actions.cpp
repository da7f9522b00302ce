// The projects screens' Drive actions against a stand-in Google and Drive with the real providers
// and database: the project page's backup (written as "Clipvane/<name>/project.json" and said so;
// refused without a Drive connection as an error notice; one at a time; the page closed before it
// ends), the media tab's Drive button opening the import dialog for the project, and that dialog
// staying in front, with the user's clicks, when a transcription ends under it.

#include "app/captions/whisper_model_store.h"
#include "app/data/transcript_repository.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/tools/job_queue.h"
#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/projects/project_media_tab.h"
#include "app/projects/project_page.h"
#include "app/sources/drive_import_dialog.h"
#include "app/tools/tool_providers.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "tests/support/future_wait.h"
#include "tests/support/google_drive_stand_in.h"
#include "tests/support/import_stand_ins.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Takes the place of the app's navigation: go() just appends its target, and location() answers
// with the newest entry, or a null string while the list is empty.
class RecordingNavigator : public AppNavigator {
public:
    QStringList locations;
    // Notices sent through the navigator are dropped. The ones the tests read are those on show in
    // the SnackHost of the test window.
    void showNotice(const QString&, bool) override {}
    void go(const QString& location) override { locations.append(location); }
    QString location() const override { return locations.isEmpty() ? QString() : locations.last(); }
};

}  // namespace

class TestProjectDriveActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void backupIsWrittenAndSaid_data();
    void backupIsWrittenAndSaid();
    void backupWithoutDriveIsRefused();
    void backupOutlivesItsPage();
    void mediaTabOpensTheDriveImport();
    void driveDialogOutlivesATranscriptsEnd();

private:
    ProjectPage* openPage(const QString& locale = QStringLiteral("en"));
    // Gives an empty string when there is no window, no SnackHost in it or no notice on show, so
    // it can be polled before the first notice appears and after the page is deleted.
    QString noticeText() const {
        auto* snack = host_ ? SnackHost::find(&host_->root) : nullptr;
        return snack && snack->current() ? snack->current()->text() : QString();
    }
    // Dereferences the host and its current notice without checks. Call it after noticeText() has
    // returned something, as the tests here do.
    bool noticeIsError() const { return SnackHost::find(&host_->root)->current()->property("error").toBool(); }

    // Owns the temporary directory that holds the database file, the models folder and the
    // project's work folder, so it has to outlive the members below it.
    std::unique_ptr<GoogleDriveStandIn> google_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<AppDatabase> database_;
    std::unique_ptr<ViewHost> host_;
    Project project_;
};

// Qt Test runs this before each test function and each data row. The overrides are registered
// before the project repository is read, so createProject() at the end writes to this test's own
// database, and project_ then carries the id the tests look for.
void TestProjectDriveActions::init() {
    google_ = std::make_unique<GoogleDriveStandIn>();
    container_ = std::make_unique<ProviderContainer>();
    google_->install(*container_, {{"auto_transcribe", "false"}});
    database_ = std::make_shared<AppDatabase>(google_->dir.filePath("cutloom.sqlite"));
    container_->overrideWith(databaseProvider, database_);
    // The cast turns the recorder's pointer into a shared_ptr of the interface, the type this
    // provider's value is given as.
    container_->overrideWith(appNavigatorProvider, std::static_pointer_cast<AppNavigator>(std::make_shared<RecordingNavigator>()));
    installImportStandIns(*container_, google_->dir.filePath("support/models"));
    project_ = await(container_->read(projectRepositoryProvider)->createProject(QStringLiteral("Trip to Bali"),
                                                                              google_->dir.mkdir("work")));
}

void TestProjectDriveActions::cleanup() {
    host_.reset();
    container_.reset();
    database_.reset();
    google_.reset();
}

ProjectPage* TestProjectDriveActions::openPage(const QString& locale) {
    host_ = std::make_unique<ViewHost>(locale, 1100);
    auto* page = host_->add(new ProjectPage(*container_, project_.id));
    host_->root.resize(1100, 760);
    host_->root.show();
    // QVERIFY returns without a value, which a function returning a pointer cannot do. The null
    // lets the calling test fail with its own QVERIFY.
    if (!QTest::qWaitForWindowExposed(&host_->root)) return nullptr;
    // The project is loaded after the page is built, so both it and the button are waited for.
    // Running out of the 5 seconds still returns the page, which is why tests that press the
    // button check backupButton() first.
    waitUntil([page] { return page->project().has_value() && page->backupButton() != nullptr; }, 5000);
    return page;
}

void TestProjectDriveActions::backupIsWrittenAndSaid_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("notice");
    // The English row spells its texts out, so a changed wording or Drive path fails the test. The
    // Arabic row takes them from the localizations and so proves that the page follows its locale
    // and passes the same path.
    QTest::newRow("en") << "en" << "Back up project data to Google Drive"
                        << "Backup saved to Drive: Clipvane/Trip to Bali/project.json";
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    QTest::newRow("ar") << "ar" << ar->backUpProjectData()
                        << ar->backupSavedToDrive(QStringLiteral("Clipvane/Trip to Bali/project.json"));
}

// Presses the real button and then follows the result twice: in the window, through the button's
// state and the notice, and on the Drive side, from the written file up through its folders.
void TestProjectDriveActions::backupIsWrittenAndSaid() {
    QFETCH(QString, locale);
    QFETCH(QString, tooltip);
    QFETCH(QString, notice);
    google_->storeSignedIn();
    ProjectPage* page = openPage(locale);
    QVERIFY(page && page->backupButton());
    QVERIFY(page->backupButton()->isEnabled());
    QCOMPARE(page->backupButton()->toolTip(), tooltip);
    // Slow enough to see that a second press does nothing while the first runs.
    HttpResponse slowList = HttpResponse::json(R"({"files":[]})");
    slowList.delayMs = 300;
    // failNext() queues an answer for the next file listing. Here it is a well-formed empty list,
    // which agrees with a Drive that holds nothing yet, so the backup goes on to create its
    // folders and file.
    google_->drive->failNext("GET", "/drive/v3/files", slowList);
    QTest::mouseClick(page->backupButton(), Qt::LeftButton);
    // Checked with no event loop in between: the click handler itself must disable the button
    // before it returns, otherwise a quick second click could start another backup.
    QVERIFY(!page->backupButton()->isEnabled());
    QTRY_COMPARE(noticeText(), notice);
    QVERIFY(!noticeIsError());
    // Polled apart from the notice, because the button may be enabled again a moment after the
    // text appears.
    QTRY_VERIFY(page->backupButton()->isEnabled());
    settleLayouts();
    saveScreenshot(&host_->root, QStringLiteral("project_backup_saved"), locale);
    const QList<FakeDriveFile> backups = google_->drive->filesNamed(QStringLiteral("project.json"));
    QCOMPARE(backups.size(), 1);
    // Climbs from the file to its parents: project.json lies in "Trip to Bali", which lies in
    // "Clipvane". value(0) yields an empty id instead of an assertion when a file has no parent,
    // and the next QVERIFY then reports it.
    const std::optional<FakeDriveFile> folder = google_->drive->file(backups.first().parents.value(0));
    QVERIFY(folder && folder->name == QLatin1String("Trip to Bali"));
    const std::optional<FakeDriveFile> top = google_->drive->file(folder->parents.value(0));
    QVERIFY(top && top->name == QLatin1String("Clipvane"));
    const QJsonObject archive = QJsonDocument::fromJson(backups.first().content->bytes()).object();
    QCOMPARE(archive.value("format").toString(), QStringLiteral("cutloom-project"));
    // The id is searched for in the raw bytes, so the test does not depend on the place it has
    // inside the archive.
    QVERIFY(QString::fromUtf8(backups.first().content->bytes()).contains(project_.id));
}

// storeSignedIn() is not called here, so there is no Drive connection. The button can still be
// pressed; the refusal comes as an error notice after the click, leaves the button usable and puts
// no file on Drive.
void TestProjectDriveActions::backupWithoutDriveIsRefused() {
    ProjectPage* page = openPage();
    QVERIFY(page && page->backupButton());
    QTest::mouseClick(page->backupButton(), Qt::LeftButton);
    QTRY_VERIFY(!noticeText().isEmpty());
    QVERIFY(noticeIsError());
    QCOMPARE(noticeText(), defaultLocalizations()->signInToGoogleFirst());
    QTRY_VERIFY(page->backupButton()->isEnabled());
    QVERIFY(google_->drive->filesNamed(QStringLiteral("project.json")).isEmpty());
}

void TestProjectDriveActions::backupOutlivesItsPage() {
    google_->storeSignedIn();
    ProjectPage* page = openPage();
    QVERIFY(page);
    HttpResponse slowList = HttpResponse::json(R"({"files":[]})");
    slowList.delayMs = 300;
    google_->drive->failNext("GET", "/drive/v3/files", slowList);
    // Calls the action directly because a click would hand back no future to wait on. The
    // container and the project are passed beside the page, so the work can go on without it.
    QFuture<bool> backup = ProjectPage::backupProjectAction(page, *container_, project_);
    // No events are processed between the start and this line, and the listing is held back for
    // 300 ms, so the page is deleted while the backup is still running.
    delete page;
    QVERIFY(waitForFuture(backup, 10000));
    QVERIFY(backup.result());
    // Written, and nothing said over a page that is gone.
    QCOMPARE(google_->drive->filesNamed(QStringLiteral("project.json")).size(), 1);
    // The window and its root outlive the page, so an empty text means that no notice is on show,
    // not that there was nowhere to look for one.
    QVERIFY(noticeText().isEmpty());
}

void TestProjectDriveActions::mediaTabOpensTheDriveImport() {
    ProjectPage* page = openPage();
    QVERIFY(page);
    auto* media = page->findChild<ProjectMediaTab*>();
    QVERIFY(media);
    QTRY_VERIFY(media->driveButton()->isVisible());
    QVERIFY(media->driveButton()->isEnabled());
    QTest::mouseClick(media->driveButton(), Qt::LeftButton);
    DriveImportDialog* dialog = nullptr;
    // The assignment is part of the polled expression: the search is repeated until the dialog
    // turns up, and the pointer is then ready for the checks below.
    QTRY_VERIFY((dialog = host_->root.findChild<DriveImportDialog*>()) != nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->project().id, project_.id);
    // No Google account is stored in this test, so the dialog settles on its sign-in panel.
    QTRY_COMPARE(dialog->panel(), DriveImportDialog::Panel::signIn);
    dialog->reject();
}

void TestProjectDriveActions::driveDialogOutlivesATranscriptsEnd() {
    // A source of the project without reels, transcribing while the page is shown.
    MediaAsset source{.id = "a1", .projectId = project_.id, .sourceType = "local", .sourceRef = "/x/a1.mp4",
                      .title = "Talk", .localPath = google_->dir.filePath("a1.mp4")};
    // The row goes straight into the table as if it had been probed already, with a length of 60
    // seconds and sound, so no import or analysis has to run first.
    source.durationMs = 60000;
    source.hasAudio = true;
    source.createdAt = QDateTime::fromSecsSinceEpoch(10);
    AppDatabase* db = database_.get();
    await(db->run([db, source](Connection& c) { c.insert(db->mediaAssets, source); }));
    // The test decides when the transcription ends: the job's future stays open until finish() is
    // called. The promise is shared because QPromise cannot be copied, while the job's function
    // captures it by value.
    auto transcription = std::make_shared<QPromise<void>>();
    transcription->start();
    container_->read(jobQueueProvider)->enqueue(JobKind::transcribe, "Transcribe Talk", project_.id,
                                                [transcription](JobContext job) {
                                                    job.report(QStringLiteral("Transcribing…"), 0.4);
                                                    return transcription->future();
                                                });
    ProjectPage* page = openPage();
    QVERIFY(page);
    auto* media = page->findChild<ProjectMediaTab*>();
    QVERIFY(media);
    QTRY_VERIFY(media->driveButton()->isVisible());
    QTest::mouseClick(media->driveButton(), Qt::LeftButton);
    DriveImportDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = host_->root.findChild<DriveImportDialog*>()) != nullptr);
    QTRY_COMPARE(dialog->panel(), DriveImportDialog::Panel::signIn);
    // Becomes null if the dialog is destroyed, so its survival can be checked before the plain
    // pointer is used again.
    QPointer<DriveImportDialog> open(dialog);

    // The transcription ends: its transcript is stored and its job done.
    Transcript transcript;
    transcript.segments = {TranscriptSegment{0, 1000, {Word{0, 1000, QStringLiteral("Halo"), {}}}}};
    // Stored before the job is finished, so whatever reacts to the job's end already finds the
    // transcript in the database.
    await(TranscriptRepository(db).upsert(source.id, transcript));
    transcription->finish();
    QVERIFY(waitUntil([&] {
        // The list is tested for emptiness first because first() must not be called on an empty
        // QList.
        const auto jobs = container_->read(jobQueueProvider)->snapshotsFor(project_.id);
        return !jobs.isEmpty() && jobs.first().status == JobStatus::done;
    }));
    // What follows asserts that something did not happen, and that cannot be polled for, so the
    // test gives the page a fixed time to do it.
    QTest::qWait(400);  // the page's rebuilds after the end

    // The user's dialog is still there and still in front; nothing was opened over it.
    QVERIFY(open);
    QVERIFY(dialog->isVisible());
    // Qt reports the most recently opened modal window here, so a second modal dialog placed over
    // this one would be returned instead.
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dialog));
    // Searches anew on each call and treats a hidden dialog like a missing one, so the same lambda
    // serves for the absence now and the appearance at the end.
    const auto modeDialog = [this] {
        NewReelModeDialog* d = host_->root.findChild<NewReelModeDialog*>();
        return d && d->isVisible() ? d : nullptr;
    };
    QVERIFY(!modeDialog());
    // The user's next click, meant for the dialog, lands on it and makes no reel.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(12, 12));
    QTest::qWait(200);
    // Counts the rows of the table itself, so a reel is noticed even if the page does not show it.
    // The project starts without reels, hence the expected 0.
    const auto reelCount = [db] { return await(db->run([db](Connection& c) { return c.selectRows(db->reels).size(); })); };
    QCOMPARE(reelCount(), 0);

    // Once the user has closed it, the page offers to make reels of the new transcript.
    if (open) dialog->reject();
    // The offer is postponed while the import dialog is open, not lost: it has to appear after
    // reject(), without another transcription ending. Turning it down must leave the reel count at
    // 0 as well.
    QTRY_VERIFY(modeDialog() != nullptr);
    modeDialog()->reject();
    QTest::qWait(100);
    QCOMPARE(reelCount(), 0);
}

CUTLOOM_TEST_MAIN(TestProjectDriveActions)

#include "tst_project_drive_actions.moc"
