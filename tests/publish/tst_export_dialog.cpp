// The export dialog over a temporary database and the real publish run: what enables the export
// button, the Drive row with and without a signed-in account, what the request carries (the
// deletion after an upload, a blank name pattern, the chosen or reset folder), the folder stored at
// once even when the dialog is then cancelled, three reels queued as three render jobs in list order
// with the notice shown before any render finishes, a preset saved from the dialog listed last and
// selected with the editor's values, a failing settings write shown while the dialog stays open,
// one reel rendered end to end into the chosen folder under the default pattern, and the keyboard
// walk through the dialog.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/publish/export_dialog.h"
#include "app/publish/export_preset_dialog.h"
#include "app/publish/google_auth.h"
#include "app/publish/notifications.h"
#include "app/publish/publish_service.h"
#include "app/render/render_options_prompt.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/ui/line_clamp_label.h"
#include "tests/data/db_test_support.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Fixed ids for the one project and the one asset that storeReels writes. Because they never
// change, storeReels can look the rows up first and leave them alone when they are already there.
const QString kProjectId = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");
const QString kAssetId = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");

// The account answers makeContainer can set up. The data table of driveRowFollowsTheAccount
// carries them as int and casts them back.
enum class Account { signedIn, signedOut, loading, failed };

// Looks through the top-level windows for up to 5 seconds and returns null if none fits, so
// callers must check the result. Only visible windows count, which skips a dialog that was closed
// but still exists. The loop does not stop at the first hit: with two matching windows open, the
// last one listed wins.
template <typename D>
D* openedDialog(const std::function<bool(D*)>& matches = {}) {
    D* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && (!matches || matches(d))) found = d;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// The text prompt showTextPrompt opens (a plain dialog with its one field).
QDialog* openedPrompt() {
    // The export dialog is a QDialog too and is open at the same time, so the type alone would not
    // tell them apart; the field's object name does.
    return openedDialog<QDialog>([](QDialog* d) { return d->findChild<QLineEdit*>(QStringLiteral("promptField")) != nullptr; });
}

}  // namespace

// Qt Test runs init before and cleanup after every test function, and once per row where a _data
// function supplies rows. The container is not made in init: each test calls makeContainer with
// the account it needs, and only then open, blockRenders or the settings controller.
class TestExportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registeredFactoryOpensTheDialog();
    void exportNeedsADestination_data();
    void exportNeedsADestination();
    void driveRowFollowsTheAccount_data();
    void driveRowFollowsTheAccount();
    void deletionNeedsTheUpload();
    void blankPatternIsStoredEmptyAndSentAsTheDefault();
    void pickedFolderIsStoredAtOnce();
    void resetFolderSendsNoFolder();
    void threeReelsQueueThreeJobsInOrder();
    void savedPresetIsListedLastAndSelected();
    void cancelledPresetNameStoresNothing();
    void failedWriteKeepsTheDialogOpen();
    void exportedReelLandsInTheChosenFolder();
    void keyboardWalksTheDialog();
    void looksRightInBothDirections_data();
    void looksRightInBothDirections();

private:
    // Must run before open and blockRenders, which use the container or the dialog factory it
    // registers.
    void makeContainer(Account account);
    ExportDialog* open(const QList<ReelDraft>& reels);
    QList<ReelDraft> storeReels(const QStringList& titles);
    // The stored row, read through the application's own connection.
    std::optional<QString> storedSetting(const QString& key) {
        // An absent row gives nullopt, while a row holding an empty text gives an empty string.
        // The export settings use both states, so the two must stay distinguishable.
        AppDatabase* db = db_.get();
        const auto rows = await(db->run([db, key](Connection& c) { return c.selectRows(db->settings, db->settings.key().equals(key)); }));
        return rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().value);
    }
    // Folds a missing row and an empty text into the same empty string. A test that cares which of
    // the two it is asks hasSetting as well.
    QString setting(const QString& key) { return storedSetting(key).value_or(QString()); }
    bool hasSetting(const QString& key) { return storedSetting(key).has_value(); }
    // Takes the one render slot, so that exported reels stay queued until the test ends.
    void blockRenders() {
        // The job's future belongs to a promise that is started but not finished until cleanup, so
        // the job keeps running and later renders stay queued. The lambda holds its own share of
        // the promise, since a QPromise destroyed unfinished cancels its future.
        blocker_ = std::make_shared<QPromise<void>>();
        blocker_->start();
        auto p = blocker_;
        jobs()->enqueue(JobKind::render, "blocker", "blocker", [p](JobContext) { return p->future(); });
    }
    // Counts by reel id, the key export jobs are queued under. The blocker has a key of its own
    // and is therefore not counted.
    int jobsOf(const QList<ReelDraft>& reels) {
        int n = 0;
        for (const ReelDraft& r : reels) n += jobs()->snapshotsFor(r.id).size();
        return n;
    }
    // The notice of the window's own host. A page inside the window or an open dialog can have a
    // separate host that this does not see.
    QLabel* notice() { return SnackHost::find(&host_->root)->current(); }
    JobQueue* jobs() { return container_->read(jobQueueProvider).get(); }

    QString clip_;
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    // Notifications receives a plain pointer to this member, so it has to outlive the container.
    // Init assigns a fresh value at a point where no container exists.
    FakeNotifications plugin_;
    std::unique_ptr<ViewHost> host_;
    // Kept only for Account::loading. Dropping the promise early would cancel the future, and the
    // account would no longer count as still loading.
    std::shared_ptr<QPromise<std::optional<DriveAccountInfo>>> pendingAccount_;
    std::shared_ptr<QPromise<void>> blocker_;
};

// Makes the source clip once for all tests. If that fails, Qt Test runs none of the test
// functions, and the message carries the generator's error.
void TestExportDialog::initTestCase() {
    // Static, so the folder and the clip in it outlast this function; each test's own files go
    // into dir_ instead.
    static TempDir media;
    ClipSpec wanted;
    wanted.durationMs = 1000;
    QString error;
    clip_ = makeClip(media.path(), QStringLiteral("clip"), wanted, &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
}

// Gives each test an empty database in a new folder and a shown host window, so no stored setting
// or job can leak in from the test before.
void TestExportDialog::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    await(db_->run([](Connection&) {}));  // the file and its tables exist from here on
    plugin_ = FakeNotifications();
    host_ = std::make_unique<ViewHost>(QStringLiteral("en"), 900);
    host_->root.resize(900, 700);
    QVERIFY(host_->show());
}

// Takes things down from the outside in: dialogs, factory, blocker, window, container, database,
// folder. Each step removes something that may still use what the later steps destroy.
void TestExportDialog::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    }
    // Lets work posted by the rejected dialogs run while the window and the container still exist.
    QCoreApplication::processEvents();
    // The factory is shared by the whole process. Left in place it would reach the next test, and
    // registeredFactoryOpensTheDialog begins by expecting none.
    setExportDialogFactory({});
    // Resetting the pointer alone is not enough, because the lambda handed to the queue shares the
    // promise. Finishing it ends the blocking job before the queue is disposed.
    if (blocker_) blocker_->finish();
    blocker_.reset();
    host_.reset();
    // A test can fail before it has made a container, hence the check.
    if (container_) container_->dispose();
    container_.reset();
    pendingAccount_.reset();
    // Follows the container, which shares ownership of the database through its override, and
    // precedes the folder, which holds the database file.
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

// Builds a container whose outside dependencies are replaced: paths, database, account, Drive
// connection, notifications and tools. The job queue and the settings controller are not
// overridden, so the tests drive the real ones.
void TestExportDialog::makeContainer(Account account) {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    // An empty map means nothing is stored yet, so the dialog starts from its defaults.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    using Answer = std::optional<DriveAccountInfo>;
    QFuture<Answer> answer;
    // Three of the four answers are already finished: a value, an empty optional for nobody signed
    // in, and an exception. The loading answer is a started promise that no test finishes.
    switch (account) {
    case Account::signedIn: answer = QtFuture::makeReadyFuture(Answer(DriveAccountInfo{"ana@example.com", "Ana"})); break;
    case Account::signedOut: answer = QtFuture::makeReadyFuture(Answer()); break;
    case Account::loading:
        pendingAccount_ = std::make_shared<QPromise<Answer>>();
        pendingAccount_->start();
        answer = pendingAccount_->future();
        break;
    case Account::failed:
        answer = QtFuture::makeExceptionalFuture<Answer>(std::make_exception_ptr(std::runtime_error("offline")));
        break;
    }
    container_->overrideWith(googleAccountProvider, std::make_shared<QFuture<Answer>>(answer));
    // The connection is null even for a signed-in account. The Drive row depends on the account
    // alone, and the tests that tick it check the request or the queue, not an upload.
    container_->overrideWith(driveConnectionProvider, std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(
                                                          QtFuture::makeReadyFuture(std::shared_ptr<DriveConnection>())));
    container_->overrideWith(notificationsProvider, std::make_shared<Notifications>(&plugin_));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    // A ready answer with x264 as the one listed encoder, so the result does not depend on what
    // the test machine offers.
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    // Points the locator at the test's ffmpeg and ffprobe by way of its environment. The existence
    // check looks at the real disk and accepts files only, not folders.
    tools.environment.insert("CUTLOOM_FFMPEG", ffmpegPath());
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
    // Comes after the overrides, so that whatever the dialog reads from the container is the
    // test's version.
    registerExportDialog(*container_);
}

// Returns null if the dialog does not appear or is never exposed. Any earlier export dialog must
// be closed first, because openedDialog could otherwise hand back the old one.
ExportDialog* TestExportDialog::open(const QList<ReelDraft>& reels) {
    showExportDialog(&host_->root, reels);
    ExportDialog* dialog = openedDialog<ExportDialog>();
    if (dialog == nullptr) return nullptr;
    if (!QTest::qWaitForWindowExposed(dialog)) return nullptr;
    // Handles what showing the dialog has posted. The account's answer may still arrive later, so
    // tests that tick the upload row wait for it to become enabled.
    QCoreApplication::processEvents();
    return dialog;
}

// Writes the project, its asset and one reel per title, then returns the drafts as read back from
// the database, in the order of the titles. Tests can therefore compare job keys with these ids by
// position.
QList<ReelDraft> TestExportDialog::storeReels(const QStringList& titles) {
    AppDatabase* db = db_.get();
    const QDateTime now = QDateTime::currentDateTime();
    const QString root = dir_->filePath("work/Liburan Bali");
    QDir().mkpath(ProjectFolders{root}.source());
    const QString inside = QDir(ProjectFolders{root}.source()).filePath("clip.mp4");
    // QFile::copy refuses to overwrite, so a clip left by an earlier call is kept.
    if (!QFileInfo::exists(inside)) QFile::copy(clip_, inside);
    const Project project{.id = kProjectId, .name = "Liburan Bali", .rootPath = root, .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = kAssetId;
    asset.projectId = kProjectId;
    asset.sourceType = "local";
    asset.sourceRef = clip_;
    asset.title = "Clip";
    asset.localPath = inside;
    asset.durationMs = 1000;
    asset.width = 320;
    asset.height = 240;
    asset.hasAudio = true;
    asset.createdAt = now;
    await(db->run([db, project, asset](Connection& c) {
        // Looking before inserting keeps a second call in the same test from colliding with the
        // fixed project and asset ids.
        if (c.selectRows(db->projects, db->projects.id().equals(project.id)).isEmpty()) c.insert(db->projects, project);
        if (c.selectRows(db->mediaAssets, db->mediaAssets.id().equals(asset.id)).isEmpty()) c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    QList<ReelDraft> out;
    int n = 0;
    for (const QString& title : titles) {
        ReelDraft draft = await(reels.createReel(kProjectId, title));
        // The reel is kept as small as possible, with one clip segment whose 0 and 600 lie within
        // the asset's 1000 ms, so the test that really renders it stays short.
        draft.reframe = ReframeMode::center;
        // The counter supplies the last digit: three titles give ids ending in 1, 2 and 3. It
        // starts again at every call, so call this once per test, with at most nine titles to keep
        // the id's length.
        draft.segments = {ReelSegment{QStringLiteral("c3c3c3c3-0000-4000-8000-00000000000%1").arg(++n), kAssetId,
                                      SegmentType::clip, 0, 600}};
        await(reels.saveDraft(draft));
        out << *await(reels.loadDraft(draft.id));
    }
    return out;
}

void TestExportDialog::registeredFactoryOpensTheDialog() {
    // Holds only before makeContainer, which registers the factory, and depends on cleanup having
    // cleared it after the previous test.
    QVERIFY(!exportDialogAvailable());
    makeContainer(Account::signedOut);
    QVERIFY(exportDialogAvailable());
    ReelDraft one;
    one.id = "r1";
    one.title = "Sunset hook";
    ExportDialog* dialog = open({one});
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Export \"Sunset hook\""));
    // Defaults: the first built-in preset, a local copy into the project's renders folder, every side file.
    QCOMPARE(dialog->presetBox()->count(), 4);
    QCOMPARE(dialog->presetBox()->currentText(), QStringLiteral("TikTok • 1080p • 30fps • H.264 • standard"));
    const ExportRequest request = dialog->state()->request();
    QCOMPARE(request.preset.id, QStringLiteral("tiktok"));
    QVERIFY(request.keepLocalCopy && request.withThumbnail && request.withSrt && request.withCaptionText);
    QCOMPARE(request.outputDir, std::nullopt);
    QCOMPARE(request.namePattern, QStringLiteral("{reel}_{date}"));
    QCOMPARE(dialog->namePatternField()->text(), QStringLiteral("{reel}_{date}"));
    QCOMPARE(dialog->namePatternHelp()->text(), QStringLiteral("Placeholders: {project} {reel} {date} {preset}"));
    QCOMPARE(dialog->folderPathLabel()->fullText(), QStringLiteral("The project's renders/ folder"));
    // isVisibleTo asks whether the widget would show if the dialog did, so the answer reflects the
    // row's own state and not the window's.
    QVERIFY(!dialog->openFolderButton()->isVisibleTo(dialog));
    QVERIFY(!dialog->clearFolderButton()->isVisibleTo(dialog));
    QVERIFY(!dialog->folderNote()->isVisibleTo(dialog));
    QVERIFY(!dialog->deleteAfterUploadBox()->isVisibleTo(dialog));
    // Several reels: the count in the title.
    dialog->reject();
    // The same title under another id: with more than one reel the heading shows the count and no
    // title.
    ReelDraft two = one;
    two.id = "r2";
    ExportDialog* second = open({one, two});
    // Makes sure the new dialog was found and not the one just rejected.
    QVERIFY(second && second != dialog);
    QCOMPARE(second->titleLabel()->text(), QStringLiteral("Export 2 reels"));
    QVERIFY2(layoutFaults(second).isEmpty(), qPrintable(layoutFaults(second).join('\n')));
}

// All four combinations of the two destinations; only the one with neither blocks the export.
void TestExportDialog::exportNeedsADestination_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("local only") << true << false << true;
    QTest::newRow("Drive only") << false << true << true;
    QTest::newRow("both") << true << true << true;
    QTest::newRow("neither") << false << false << false;
}

void TestExportDialog::exportNeedsADestination() {
    QFETCH(bool, keep);
    QFETCH(bool, upload);
    QFETCH(bool, enabled);
    makeContainer(Account::signedIn);
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    // The account's answer arrives asynchronously, and clicking the box while it is still disabled
    // would do nothing.
    QVERIFY(waitUntil([&] { return dialog->uploadBox()->isEnabled(); }, 3000));
    // The dialog opens with the local copy on and the upload off, so a box is clicked only where
    // the row wants something else. For "Drive only" the upload goes on first, so one destination
    // is set at every moment.
    if (upload) dialog->uploadBox()->click();
    if (!keep) dialog->keepLocalBox()->click();
    QCOMPARE(dialog->uploadBox()->isChecked(), upload);
    QCOMPARE(dialog->keepLocalBox()->isChecked(), keep);
    QCOMPARE(dialog->exportButton()->isEnabled(), enabled);
    // The folder belongs to the local copy.
    QCOMPARE(dialog->folderBox()->isVisibleTo(dialog), keep);
    if (!enabled) {
        // A disabled export does nothing when pressed, and ticking either row enables it again.
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(dialog->isVisible());
        // An export stores the name pattern, so the missing row shows that none was started.
        QVERIFY(!hasSetting("export_name_pattern"));
        dialog->uploadBox()->click();
        QVERIFY(dialog->exportButton()->isEnabled());
    }
}

// Waiting and failing must look the same as being signed out; only a real account opens the row.
void TestExportDialog::driveRowFollowsTheAccount_data() {
    QTest::addColumn<int>("account");
    QTest::addColumn<bool>("canUpload");
    QTest::newRow("signed in") << int(Account::signedIn) << true;
    QTest::newRow("signed out") << int(Account::signedOut) << false;
    QTest::newRow("account still loading") << int(Account::loading) << false;
    QTest::newRow("account request failed") << int(Account::failed) << false;
}

void TestExportDialog::driveRowFollowsTheAccount() {
    QFETCH(int, account);
    QFETCH(bool, canUpload);
    makeContainer(Account(account));
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    QTest::qWait(50);  // the account's answer has arrived (or never will)
    QCOMPARE(dialog->uploadBox()->isEnabled(), canUpload);
    // The subtitle explains the disabled row, and it gives the same sign-in hint for all three
    // states without an account.
    QCOMPARE(dialog->uploadSubtitle()->text(),
             canUpload ? QStringLiteral("Folder Clipvane/<project>/") : QStringLiteral("Sign in to Google in Settings first"));
    // Clicking the row without an account changes nothing; the request keeps both Drive flags off.
    QTest::mouseClick(dialog->uploadBox(), Qt::LeftButton, {}, QPoint(8, dialog->uploadBox()->height() / 2));
    // The box starts unticked. One press ticks it when it is enabled and is ignored when it is
    // disabled, so the result equals canUpload in every row.
    QCOMPARE(dialog->uploadBox()->isChecked(), canUpload);
    QCOMPARE(dialog->deleteAfterUploadBox()->isVisibleTo(dialog), canUpload);
    const ExportRequest request = dialog->state()->request();
    QCOMPARE(request.uploadToDrive, canUpload);
    QVERIFY(!request.deleteLocalAfterUpload);
}

// Ticks both Drive boxes and then removes only the upload. Hiding the deletion box is not enough:
// its tick may remain, so the request itself has to drop the flag, or a local file could be
// deleted without having been uploaded.
void TestExportDialog::deletionNeedsTheUpload() {
    makeContainer(Account::signedIn);
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return dialog->uploadBox()->isEnabled(); }, 3000));
    dialog->uploadBox()->click();
    QVERIFY(dialog->deleteAfterUploadBox()->isVisibleTo(dialog));
    dialog->deleteAfterUploadBox()->click();
    QVERIFY(dialog->state()->request().deleteLocalAfterUpload);
    dialog->uploadBox()->click();
    QVERIFY(!dialog->deleteAfterUploadBox()->isVisibleTo(dialog));
    const ExportRequest request = dialog->state()->request();
    QVERIFY(!request.uploadToDrive);
    QVERIFY(!request.deleteLocalAfterUpload);
}

void TestExportDialog::blankPatternIsStoredEmptyAndSentAsTheDefault() {
    makeContainer(Account::signedOut);
    // Keeps the two exports of this test queued, so no render runs while the settings are checked.
    blockRenders();
    const QList<ReelDraft> reels = storeReels({"A"});
    ExportDialog* dialog = open(reels);
    QVERIFY(dialog);
    dialog->namePatternField()->clear();
    QTest::keyClicks(dialog->namePatternField(), "   ");
    // Blanks count as no pattern: the request falls back to the default at once, before anything
    // is stored.
    QCOMPARE(dialog->state()->request().namePattern, QStringLiteral("{reel}_{date}"));
    // A QPointer turns null when its object is destroyed, which is how the test sees that the
    // export went through and the dialog is gone.
    QPointer<ExportDialog> alive(dialog);
    dialog->exportButton()->click();
    QVERIFY(waitUntil([&] { return !alive; }, 5000));
    // Needed beside the next check, because setting returns an empty string for a missing row too.
    QVERIFY(hasSetting("export_name_pattern"));
    QCOMPARE(setting("export_name_pattern"), QString());
    // The next dialog shows the stored, empty pattern.
    ExportDialog* next = open(reels);
    QVERIFY(next);
    // The field shows what was stored, not the default that was used in its place; only the
    // request fills that in.
    QCOMPARE(next->namePatternField()->text(), QString());
    QCOMPARE(next->state()->request().namePattern, QStringLiteral("{reel}_{date}"));
    // A pattern with blanks around it is stored trimmed.
    QTest::keyClicks(next->namePatternField(), "  {project}-{reel} ");
    // The field was empty, so the typed text is the whole pattern. Inner characters stay and only
    // the outer blanks go.
    QCOMPARE(next->state()->request().namePattern, QStringLiteral("{project}-{reel}"));
    alive = next;
    next->exportButton()->click();
    QVERIFY(waitUntil([&] { return !alive; }, 5000));
    QCOMPARE(setting("export_name_pattern"), QStringLiteral("{project}-{reel}"));
}

// Replaces the folder chooser and the file manager call with lambdas, so no native window opens.
// They capture locals by reference, which works because both are called only while this function
// runs.
void TestExportDialog::pickedFolderIsStoredAtOnce() {
    makeContainer(Account::signedOut);
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    const QString chosen = dir_->filePath("out");
    QDir().mkpath(chosen);
    QStringList asked;
    dialog->state()->pickDirectory = [&](QWidget*, const QString& title, const QString& startIn) {
        // Each call adds two entries, the title and then the starting folder, so the positions
        // below follow from the number of calls.
        asked << title << startIn;
        return QtFuture::makeReadyFuture(std::optional<QString>(chosen));
    };
    dialog->pickFolderButton()->click();
    // Waits for the database row and not for the label, which proves the folder is written before
    // either Export or Cancel is pressed.
    QVERIFY(waitUntil([&] { return setting("export_dir") == chosen; }, 3000));
    QCOMPARE(asked.value(0), QStringLiteral("Export folder"));
    QCOMPARE(dialog->folderPathLabel()->fullText(), chosen);
    QVERIFY(dialog->openFolderButton()->isVisibleTo(dialog));
    QVERIFY(dialog->clearFolderButton()->isVisibleTo(dialog));
    QVERIFY(dialog->folderNote()->isVisibleTo(dialog));
    QCOMPARE(dialog->state()->request().outputDir, std::optional<QString>(chosen));
    // The open-folder button shows that folder.
    QStringList revealed;
    dialog->state()->revealFolder = [&](const QString& path) {
        revealed << path;
        return QtFuture::makeReadyFuture();
    };
    dialog->openFolderButton()->click();
    QVERIFY(waitUntil([&] { return !revealed.isEmpty(); }, 2000));
    QCOMPARE(revealed, QStringList{chosen});
    // Cancelled: the folder stays stored, and the next dialog starts there (and the chooser opens in it).
    dialog->cancelButton()->click();
    QCoreApplication::processEvents();
    QCOMPARE(setting("export_dir"), chosen);
    ExportDialog* next = open({reel});
    QVERIFY(next);
    QCOMPARE(next->folderPathLabel()->fullText(), chosen);
    // Emptied so that a size of two means exactly one new call, with the starting folder at index
    // 1.
    asked.clear();
    next->state()->pickDirectory = [&](QWidget*, const QString& title, const QString& startIn) {
        asked << title << startIn;
        // An empty optional stands for a chooser the user closed without choosing.
        return QtFuture::makeReadyFuture(std::optional<QString>());
    };
    next->pickFolderButton()->click();
    QVERIFY(waitUntil([&] { return asked.size() == 2; }, 2000));
    QCOMPARE(asked.value(1), chosen);
    // Cancelling the chooser keeps the folder.
    QTest::qWait(20);
    QCOMPARE(setting("export_dir"), chosen);
    QCOMPARE(next->state()->request().outputDir, std::optional<QString>(chosen));
}

void TestExportDialog::resetFolderSendsNoFolder() {
    makeContainer(Account::signedOut);
    const QString chosen = dir_->filePath("out");
    // Goes through the settings controller, so the container's state knows the folder as well as
    // the table. The folder is never created on disk; the dialog takes the stored path as it is.
    await(container_->read(settingsControllerProvider)->set("export_dir", chosen));
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    QCOMPARE(dialog->state()->request().outputDir, std::optional<QString>(chosen));
    dialog->clearFolderButton()->click();
    // Also true for a missing row, so the next check has to confirm that the row is still there.
    QVERIFY(waitUntil([&] { return setting("export_dir").isEmpty(); }, 3000));
    QVERIFY(hasSetting("export_dir"));  // stored as an empty text
    // The stored empty text turns into no folder at all, not into an empty path.
    QCOMPARE(dialog->state()->request().outputDir, std::nullopt);
    QCOMPARE(dialog->folderPathLabel()->fullText(), QStringLiteral("The project's renders/ folder"));
    QVERIFY(!dialog->clearFolderButton()->isVisibleTo(dialog));
    QVERIFY(!dialog->folderNote()->isVisibleTo(dialog));
}

void TestExportDialog::threeReelsQueueThreeJobsInOrder() {
    makeContainer(Account::signedOut);
    // The render slot is taken: nothing can finish while the dialog is checked.
    blockRenders();
    const QList<ReelDraft> reels = storeReels({"One", "Two", "Three"});
    // The window holds a page with a notice area of its own, as the shell's pages do.
    auto* page = host_->add(new QWidget());
    page->setMinimumHeight(200);
    auto* pageNotices = new SnackHost(page);
    settleLayouts();
    ExportDialog* dialog = open(reels);
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Export 3 reels"));
    QPointer<ExportDialog> alive(dialog);
    dialog->exportButton()->click();
    // No second run while the first is starting.
    QVERIFY(!dialog->exportButton()->isEnabled());
    // The dialog goes away once the jobs are queued, although the blocker keeps every one of them
    // from starting.
    QVERIFY(waitUntil([&] { return !alive; }, 5000));
    // The notice is the page's, not the window's outer frame's.
    QVERIFY(pageNotices->current());
    QCOMPARE(pageNotices->current()->text(), QStringLiteral("3 exports added to the queue"));
    QVERIFY(!notice());
    QList<JobSnapshot> queued = jobs()->snapshots();  // newest first
    // The blocker was queued first, so it is last in the list. Taking it out leaves Three, Two,
    // One.
    QCOMPARE(queued.takeLast().title, QStringLiteral("blocker"));
    QCOMPARE(queued.size(), 3);
    QStringList order;
    // Walks the list backwards to get the order of queueing: One, Two, Three.
    for (auto it = queued.crbegin(); it != queued.crend(); ++it) {
        QCOMPARE(it->kind, JobKind::render);
        QCOMPARE(it->status, JobStatus::queued);
        order << it->referenceKey;
    }
    QCOMPARE(order, (QStringList{reels[0].id, reels[1].id, reels[2].id}));
    // After the blocker's removal the last entry is the oldest export. Its title uses the preset's
    // short name, not the long line the list box shows.
    QCOMPARE(queued.last().title, defaultLocalizations()->exportJobTitle("One", "TikTok"));
}

void TestExportDialog::savedPresetIsListedLastAndSelected() {
    makeContainer(Account::signedOut);
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    // Another built-in first: the new preset must carry the editor's values, not these.
    dialog->state()->selectPreset("shorts");
    // Saving a preset takes two windows in turn, first the name prompt and then the editor, and
    // each must be waited for.
    dialog->savePresetButton()->click();
    QDialog* prompt = openedPrompt();
    QVERIFY(prompt);
    QTest::keyClicks(prompt->findChild<QLineEdit*>("promptField"), "  Story 720 ");
    prompt->findChild<QPushButton*>("confirmButton")->click();
    ExportPresetDialog* editor = openedDialog<ExportPresetDialog>();
    QVERIFY(editor);
    // Looks entries up by value, so their position may change. A value that is not offered gives
    // index -1, and the comparisons further down would fail.
    editor->resolutionBox()->setCurrentIndex(editor->resolutionBox()->findData(int(OutputResolution::r720)));
    editor->fpsBox()->setCurrentIndex(editor->fpsBox()->findData(24));
    editor->saveButton()->click();
    // The save finishes after the click returns. The typed name had blanks around it, so this also
    // shows that it was trimmed.
    QVERIFY(waitUntil([&] { return dialog->state()->preset.name == QLatin1String("Story 720"); }, 5000));
    QComboBox* box = dialog->presetBox();
    // Four built-in presets plus the new one make five, which puts the new one at index 4.
    QCOMPARE(box->count(), 5);
    QCOMPARE(box->currentIndex(), 4);
    const ExportPreset made = dialog->state()->preset;
    QVERIFY(made.id.startsWith("custom_"));
    QCOMPARE(box->currentData().toString(), made.id);
    QCOMPARE(made.resolution, OutputResolution::r720);
    QCOMPARE(made.fps, 24);
    // Quality and codec were not touched in the editor, so they keep the values it opened with.
    QCOMPARE(made.quality, RenderQuality::standard);
    QCOMPARE(made.codec, VideoCodec::h264);
    // Only the user's own presets are stored; the built-in ones do not appear in the setting.
    QCOMPARE(decodeExportPresets(setting("export_presets")), QList<ExportPreset>{made});
    QCOMPARE(dialog->state()->request().preset, made);
    // The next dialog lists it after the built-ins, and opens on the first built-in again.
    dialog->reject();
    ExportDialog* next = open({reel});
    QVERIFY(next);
    QCOMPARE(next->presetBox()->count(), 5);
    QCOMPARE(next->presetBox()->itemData(4).toString(), made.id);
    QCOMPARE(next->presetBox()->currentIndex(), 0);
    // Choosing it from the list selects it.
    next->presetBox()->setCurrentIndex(4);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so the
    // test sends the signal itself.
    Q_EMIT next->presetBox()->activated(4);
    QCOMPARE(next->state()->request().preset, made);
}

void TestExportDialog::cancelledPresetNameStoresNothing() {
    makeContainer(Account::signedOut);
    ReelDraft reel;
    reel.id = "r1";
    reel.title = "A";
    ExportDialog* dialog = open({reel});
    QVERIFY(dialog);
    // A blank name ends it; so does cancelling the editor.
    dialog->savePresetButton()->click();
    QDialog* prompt = openedPrompt();
    QVERIFY(prompt);
    QTest::keyClicks(prompt->findChild<QLineEdit*>("promptField"), "   ");
    prompt->findChild<QPushButton*>("confirmButton")->click();
    // An editor that opened by mistake would need a moment to appear; checking straight away could
    // miss it.
    QTest::qWait(50);
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!(qobject_cast<ExportPresetDialog*>(w) && w->isVisible()));
    dialog->savePresetButton()->click();
    // The first prompt is closed by now, and since openedDialog accepts only visible windows this
    // finds the second.
    prompt = openedPrompt();
    QVERIFY(prompt);
    QTest::keyClicks(prompt->findChild<QLineEdit*>("promptField"), "Mine");
    prompt->findChild<QPushButton*>("confirmButton")->click();
    ExportPresetDialog* editor = openedDialog<ExportPresetDialog>();
    QVERIFY(editor);
    editor->cancelButton()->click();
    QTest::qWait(50);
    // Checks the storage, the list and the selection, because a half-finished save could change
    // one without the others.
    QVERIFY(!hasSetting("export_presets"));
    QCOMPARE(dialog->presetBox()->count(), 4);
    QCOMPARE(dialog->state()->preset.id, QStringLiteral("tiktok"));
}

void TestExportDialog::failedWriteKeepsTheDialogOpen() {
    makeContainer(Account::signedOut);
    blockRenders();
    const QList<ReelDraft> reels = storeReels({"A"});
    ExportDialog* dialog = open(reels);
    QVERIFY(dialog);
    // From here every insert into settings is refused with the message "disk full", while other
    // tables still accept writes. It is set up after the reels are stored and the dialog is open,
    // so only the export meets it.
    RawDb(db_->path()).exec("CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    dialog->exportButton()->click();
    // Told inside the dialog, which stays open.
    SnackHost* inside = SnackHost::find(dialog);
    // The dialog needs a notice host of its own; a message in the window behind it would be the
    // wrong one to wait for.
    QVERIFY(inside && inside != SnackHost::find(&host_->root));
    QVERIFY(waitUntil([&] { return inside->current() != nullptr; }, 5000));
    QCOMPARE(inside->current()->property("error").toBool(), true);
    QVERIFY2(inside->current()->text().contains("disk full"), qPrintable(inside->current()->text()));
    // Nothing was queued, and the dialog is still there to try again.
    QVERIFY(dialog->isVisible());
    // The settings are written before anything is queued, so a refused write leaves no job behind
    // and a second try cannot export a reel twice.
    QCOMPARE(jobsOf(reels), 0);
    // The button is disabled while an export is starting and has to come back after the failure.
    QVERIFY(waitUntil([&] { return dialog->exportButton()->isEnabled(); }, 2000));
    QVERIFY(!hasSetting("export_name_pattern"));
    // A folder that cannot be stored is said too; this export still goes there.
    const QString chosen = dir_->filePath("out");
    dialog->state()->pickDirectory = [&](QWidget*, const QString&, const QString&) {
        return QtFuture::makeReadyFuture(std::optional<QString>(chosen));
    };
    // Remembers the first notice to tell the second from it. As a QPointer it becomes null if that
    // label is deleted, so a new label at the same address is not mistaken for the old one.
    QPointer<QLabel> first = inside->current();
    dialog->pickFolderButton()->click();
    QVERIFY(waitUntil([&] { return inside->current() != nullptr && inside->current() != first; }, 5000));
    QVERIFY(inside->current()->text().contains("disk full"));
    QVERIFY(!hasSetting("export_dir"));
    // The choice lives on in this dialog's state although the row was refused, so only the next
    // dialog would not know it.
    QCOMPARE(dialog->folderPathLabel()->fullText(), chosen);
    QCOMPARE(dialog->state()->request().outputDir, std::optional<QString>(chosen));
}

// The one test that renders for real: it does not call blockRenders, so the queued job runs
// through ffmpeg.
void TestExportDialog::exportedReelLandsInTheChosenFolder() {
    makeContainer(Account::signedOut);
    const QList<ReelDraft> reels = storeReels({"Ombak"});
    const QString out = dir_->filePath("exports");
    QDir().mkpath(out);
    ExportDialog* dialog = open(reels);
    QVERIFY(dialog);
    dialog->state()->pickDirectory = [&](QWidget*, const QString&, const QString&) {
        return QtFuture::makeReadyFuture(std::optional<QString>(out));
    };
    dialog->pickFolderButton()->click();
    QVERIFY(waitUntil([&] { return setting("export_dir") == out; }, 3000));
    // A small preset, and no side files but the thumbnail.
    dialog->namePatternField()->clear();
    // Both boxes start ticked, so one click each turns them off. The thumbnail stays on, which
    // leaves two files to expect.
    dialog->srtBox()->click();
    dialog->captionTextBox()->click();
    dialog->exportButton()->click();
    QVERIFY(waitUntil(
        [&] {
            const auto all = jobs()->snapshots();
            // Without a blocker the export is the only job. A failed job counts as finished too,
            // so its status is checked separately below.
            return all.size() == 1 && isJobFinished(all.first());
        },
        120000));
    const JobSnapshot job = jobs()->snapshots().first();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("no error")));
    QStringList files;
    // Looks at the top level of the folder only, so files put into a subfolder would not be
    // counted.
    for (QDirIterator it(out, QDir::Files); it.hasNext();) files << QFileInfo(it.next()).fileName();
    // Directory order is not fixed. Sorted, the .jpg comes before the .mp4, which the two indexes
    // below rely on.
    files.sort();
    QCOMPARE(files.size(), 2);
    // "{reel}_{date}": the title, an underscore and yyyyMMdd-HHmm.
    QVERIFY2(QRegularExpression("^Ombak_\\d{8}-\\d{4}\\.jpg$").match(files[0]).hasMatch(), qPrintable(files.join(',')));
    QVERIFY2(QRegularExpression("^Ombak_\\d{8}-\\d{4}\\.mp4$").match(files[1]).hasMatch(), qPrintable(files.join(',')));
    // The exports table records the preset by its name, not by its id.
    QCOMPARE(RawDb(db_->path()).value("SELECT preset FROM exports"), QStringLiteral("TikTok"));
}

void TestExportDialog::keyboardWalksTheDialog() {
    // Needs an account, because a disabled upload row could not be reached with the Tab key.
    makeContainer(Account::signedIn);
    blockRenders();
    const QList<ReelDraft> reels = storeReels({"A"});
    ExportDialog* dialog = open(reels);
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return dialog->uploadBox()->isEnabled(); }, 3000));
    const QList<QWidget*> chain = tabChain(dialog->presetBox());
    // The deletion row and the buttons for opening and clearing the folder are not listed, as they
    // are hidden while the upload is off and no folder is chosen. The result is a text describing
    // what is out of order, empty when all is well.
    const QString order = notInOrder(chain, {dialog->presetBox(), dialog->savePresetButton(), dialog->namePatternField(),
                                             dialog->keepLocalBox(), dialog->pickFolderButton(), dialog->uploadBox(),
                                             dialog->thumbnailBox(), dialog->srtBox(), dialog->captionTextBox(),
                                             dialog->cancelButton(), dialog->exportButton()});
    QVERIFY2(order.isEmpty(), qPrintable(order));
    // Space ticks the focused row; Enter in the name field exports.
    dialog->uploadBox()->setFocus();
    QTest::keyClick(dialog->uploadBox(), Qt::Key_Space);
    QVERIFY(dialog->uploadBox()->isChecked());
    QPointer<ExportDialog> alive(dialog);
    dialog->namePatternField()->setFocus();
    QTest::keyClick(dialog->namePatternField(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return !alive; }, 5000));
    // One job for the reel; it stays queued behind the blocker, so the count is still valid after
    // Escape.
    QCOMPARE(jobsOf(reels), 1);
    // Escape cancels.
    ExportDialog* next = open(reels);
    QVERIFY(next);
    alive = next;
    QTest::keyClick(next, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !alive; }, 2000));
    // Still one, so Escape closed the dialog without queueing anything.
    QCOMPARE(jobsOf(reels), 1);
}

void TestExportDialog::looksRightInBothDirections_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

// Uses a window of its own instead of host_, because the direction must come from the inner view
// and not from the window.
void TestExportDialog::looksRightInBothDirections() {
    QFETCH(QString, locale);
    // As in the application: the window itself reads left to right; the root view inside it holds
    // the language and its direction.
    QWidget window;
    theme::applyDarkTheme(&window);
    auto* column = new QVBoxLayout(&window);
    // Passed to showExportDialog below, so the dialog has to take language and direction from this
    // view even though its parent is the window.
    auto* rootView = new QWidget(&window);
    column->addWidget(rootView);
    auto* scope = new LocalizationScope(rootView);
    scope->setLocale(AppLocale{locale, QString(), QString()});
    rootView->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    makeContainer(Account::signedIn);
    // A chosen folder brings up the path, its buttons and the note, so the layout check covers the
    // rows that are hidden by default.
    await(container_->read(settingsControllerProvider)->set("export_dir", dir_->filePath("Videos/Clipvane exports")));
    ReelDraft a, b;
    a.id = "r1";
    b.id = "r2";
    showExportDialog(rootView, {a, b});
    ExportDialog* dialog = openedDialog<ExportDialog>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The dialog belongs to the top-level window, so it is destroyed together with that local
    // variable, before cleanup disposes the container.
    QCOMPARE(dialog->parentWidget(), &window);
    QVERIFY(waitUntil([&] { return dialog->uploadBox()->isEnabled(); }, 3000));
    // Brings up the deletion row, which would otherwise be missing from the layout check and the
    // indent check.
    dialog->uploadBox()->click();
    settleLayouts();
    QCOMPARE(dialog->isRightToLeft(), locale == QLatin1String("ar"));
    const auto l10n = AppLocalizations::of(dialog);
    QCOMPARE(dialog->titleLabel()->text(), l10n->exportReels(2));
    // In a button's text a single & marks a shortcut key and && shows a real one. Removing && on
    // one side and & on the other makes "a && b" and "a & b" equal.
    QCOMPARE(dialog->captionTextBox()->text().remove("&&"), l10n->titleCaptionHashtagsCaption().remove('&'));
    // Every row fits the column (the folder's buttons wrap), nothing is cut or runs out.
    QVERIFY2(layoutFaults(dialog).isEmpty(), qPrintable(layoutFaults(dialog).join('\n')));
    QVERIFY(dialog->presetBox()->width() > 400);
    // The deletion row is indented from the reading side.
    const int upload = dialog->uploadBox()->mapTo(dialog, QPoint(0, 0)).x();
    const int indented = dialog->deleteAfterUploadBox()->mapTo(dialog, QPoint(0, 0)).x();
    if (locale == QLatin1String("ar")) {
        // Read from the right, the indent shows at the right edges. If the upload row spans 20 to
        // 520, the deletion row may end at 496 at most.
        QVERIFY(indented + dialog->deleteAfterUploadBox()->width() <= upload + dialog->uploadBox()->width() - 24);
    } else {
        // Read from the left, the left edges are enough: an upload row at 20 puts the deletion row
        // at 44 or further in.
        QVERIFY(indented >= upload + 24);
    }
    // The locale is part of the call, so each direction is saved under its own language.
    saveScreenshot(dialog, QStringLiteral("export_dialog"), locale);
}

// The class is declared in a .cpp file with Q_OBJECT, so the generated moc file has to be included
// after it.
CUTLOOM_TEST_MAIN(TestExportDialog)
#include "tst_export_dialog.moc"
