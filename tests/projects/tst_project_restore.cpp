// The projects home's restore from Google Drive, with a fake Drive on 127.0.0.1 behind the Drive
// connection and the publish service in their providers: the notices
// without a connection or without backups, the backup picker (mouse and keyboard), the restore into
// the work folder and its notice, the question before overwriting a newer local copy, failures as
// error notices, a home that goes away in the middle, and the analysis of the restored sources whose
// files are there (the archive holds no derived files). With CUTLOOM_SHOTS_DIR set, pictures of
// the picker and the question in English and Arabic are saved there.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/projects/backup_picker_dialog.h"
#include "app/projects/project_restore.h"
#include "app/publish/google_auth.h"
#include "app/publish/publish_service.h"
#include "app/sources/media_import.h"
#include "app/sources/source_providers.h"
#include "app/tools/job_queue.h"
#include "tests/support/clip_generator.h"
#include "tests/support/drive_stand_in.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <memory>
#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Shared by the archive and by addLocalProject, so a restored backup meets the local project under
// the same id and counts as a copy of it.
const QString kProject = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");

// Builds a local time on the one day most test data uses. The archive's times carry no zone and
// are compared with these as local times, while the fake Drive gets them through toUTC(): 14:03:22
// in Jakarta becomes 07:03:22 UTC.
QDateTime at(int h, int m, int s) { return QDateTime(QDate(2024, 5, 1), QTime(h, m, s), Qt::LocalTime); }

// An archive of the project "Liburan Bali" changed at 14:03:22, holding one reel.
QString archiveText(const QString& reelTitle = QStringLiteral("Sunset")) {
    // The two-argument arg() fills both %1 places and %2 in one pass, so a percent sign in a title
    // would not be taken for another placeholder. The reel's id equals that of the reel in
    // addLocalProject, so a restore over the local copy shows as a changed title. The reel's
    // 1714532400000 ms is 03:00 UTC, which is 10:00 in Jakarta, the same moment as the project's
    // created_at.
    return QStringLiteral(R"({
  "format": "cutloom-project", "v": 1,
  "project": {"id": "%1", "name": "Liburan Bali", "storage_target": "local",
              "created_at": "2024-05-01T10:00:00.000", "updated_at": "2024-05-01T14:03:22.000"},
  "assets": [], "transcripts": [],
  "reels": [{"id": "b2b2b2b2-0000-4000-8000-000000000001", "projectId": "%1", "title": "%2", "aspectRatio": "9:16",
             "reframe": "center", "facePan": false, "kind": "reel", "status": "draft", "lastRenderPath": null,
             "composition": null, "postTitle": null, "postCaption": null, "hashtags": null,
             "createdAt": 1714532400000, "updatedAt": 1714532400000}],
  "segments": []
})")
        .arg(kProject, reelTitle);
}

// The same archive with two sources copied into the project, "source/talk.mp4" and
// "source/gone.mp4", probed on the machine that made the backup.
QString archiveWithSources() {
    // Starting from the parsed text keeps one source for the project and reel data; only the empty
    // asset list is replaced.
    nlohmann::ordered_json a = nlohmann::ordered_json::parse(archiveText().toStdString());
    a["assets"] = nlohmann::ordered_json::array();
    int n = 0;
    for (const QString& name : {QStringLiteral("talk"), QStringLiteral("gone")}) {
        // ++n gives "talk" the id ending in 1 and "gone" the one ending in 2. localPath is
        // relative to the project folder, so the restore has to resolve it against the folder on
        // this machine. No thumbnail, strip or waveform path is set, which leaves those for the
        // analysis to fill in.
        const MediaAsset asset{.id = QStringLiteral("a1a1a1a1-0000-4000-8000-00000000000%1").arg(++n), .projectId = kProject,
                               .sourceType = "local", .sourceRef = "/elsewhere/" + name + ".mp4", .title = name,
                               .localPath = "source/" + name + ".mp4", .durationMs = 600, .width = 320, .height = 240,
                               .hasAudio = true, .sizeBytes = 1000, .createdAt = at(10, 0, 0)};
        a["assets"].push_back(asset.toJson());
    }
    return QString::fromStdString(a.dump());
}

// The backups "f1" and "f2" as the test names them, and their Drive ids once they are on the fake.
struct Backups {
    QHash<QString, QString> ids;  // test name -> Drive id
    // An unknown test name gives an empty string, not an error, so a misspelt name shows up only
    // as a failed comparison later.
    QString id(const QString& name) const { return ids.value(name); }
};

// The whole setting of a restore: a database in a temporary folder, the fake Drive account, the
// providers that lead to both, and a window for notices and dialogs. Members are destroyed in
// reverse order, so dir, declared first, outlives the database whose file lies in it.
struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    FakeDriveAccount account;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    std::unique_ptr<ViewHost> host;

    // The overrides are in place before the window is made and before a test starts a flow. With
    // connected false, the connection provider and the publish service both get a null connection;
    // the rest of the setup stays the same.
    explicit Rig(bool connected = true, const QString& locale = QStringLiteral("en")) {
        container->overrideWith(databaseProvider, database);
        container->overrideWith(appPathsProvider,
                                std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("default")}));
        // Points the work folder into the temporary folder, so a project restored as new ends up
        // under dir/work and not in a real user folder. The folder itself is not created here.
        container->overrideWith(initialSettingsProvider,
                                std::make_shared<SettingsMap>(SettingsMap{{"work_dir", work()}}));
        // Signed out: the connection provider gives none.
        const std::shared_ptr<DriveConnection> drive = connected ? account.connection : nullptr;
        // The provider's value is itself a future. A future that is ready from the start means the
        // flow has no sign-in to wait for.
        container->overrideWith(driveConnectionProvider, std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(
                                                             QtFuture::makeReadyFuture(drive)));
        // The service gets the same database object that reels() and projects() read, and the same
        // connection that the provider gives, so what a restore writes and downloads can be seen
        // from the Rig.
        PublishService::Services services;
        services.database = database;
        services.projects = std::make_shared<ProjectRepository>(database.get());
        services.drive = drive;
        container->overrideWith(publishServiceProvider, std::make_shared<QFuture<std::shared_ptr<PublishService>>>(
                                                            QtFuture::makeReadyFuture(std::make_shared<PublishService>(services))));
        host = std::make_unique<ViewHost>(locale, 720);
        host->root.resize(720, 520);
        host->root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host->root));
    }
    // The window goes before the container, so widgets are torn down while the providers still
    // exist. A test may already have reset the host; resetting it again does nothing.
    ~Rig() {
        host.reset();
        container.reset();
    }

    QString work() const { return dir.filePath("work"); }
    QWidget* context() { return &host->root; }
    // "project.json" files with these texts (none: no content worth reading) in their project
    // folders on the fake Drive, each changed at its time; gives their ids by the test's names.
    Backups putBackups(const QList<std::tuple<QString, QString, QDateTime>>& backups) {
        Backups out;
        const QString product = account.drive.addFolder(QStringLiteral("Clipvane"));
        for (const auto& [name, text, time] : backups) {
            // Each backup gets a folder of its own, such as "Liburan Bali f1", below one shared
            // product folder. The files can then share the name project.json, and the id returned
            // by the fake is what tells them apart.
            const QString folder = account.drive.addFolder(QStringLiteral("Liburan Bali ") + name, product);
            const QString id = account.drive.addFile(QStringLiteral("project.json"), folder, text.toUtf8(),
                                                     QStringLiteral("application/json"));
            // The time decides where a backup stands in the listing, newest first, and so which
            // row a test's choose(0) or choose(1) means.
            account.drive.setModifiedTime(id, time);
            out.ids.insert(name, id);
        }
        return out;
    }
    // The backups downloaded, in order.
    QStringList downloaded() const {
        QStringList ids;
        for (const HttpRequest& r : account.http.requests()) {
            // A request for content carries alt=media, while a listing does not, so listings are
            // left out. The id is the last part of the path: /drive/v3/files/ID gives ID. A backup
            // fetched twice appears twice, which newerLocalCopyAsksFirst relies on.
            if (r.method == "GET" && r.query.queryItemValue("alt") == QLatin1String("media")) {
                ids << r.path.section(QLatin1Char('/'), -1);
            }
        }
        return ids;
    }
    // The query text narrows the count to searches for backups. The count rises once the request
    // reaches the fake, even while its answer is still held back, so
    // homeGoneWhileListingShowsNothing can use it as a signal.
    int listings() const { return account.requestsTo("GET", QStringLiteral("/drive/v3/files"), QStringLiteral("name = 'project.json'")); }
    // Null both when the window has no snack host and when the host shows no notice, so tests
    // check the pointer before reading the text. It goes through host->root and must not be called
    // once the host has been reset.
    QLabel* notice() {
        SnackHost* snacks = SnackHost::find(&host->root);
        return snacks ? snacks->current() : nullptr;
    }
    QList<ReelRow> reels() {
        AppDatabase* db = database.get();
        // The query runs through the database's own run(), and await() holds the test until the
        // rows are here, so the captured pointer stays valid for as long as the work needs it.
        return await(db->run([db](Connection& c) { return c.selectRows(db->reels); }));
    }
    QList<Project> projects() {
        AppDatabase* db = database.get();
        return await(db->run([db](Connection& c) { return c.selectRows(db->projects); }));
    }
    // Stores a project with the archive's id but a folder of its own, "mine", outside the work
    // folder, and one reel titled "Local edit". The time passed in decides whether the local copy
    // is newer than the backup: 15:00 is, against the archive's 14:03:22.
    void addLocalProject(const QDateTime& updated) {
        AppDatabase* db = database.get();
        const QString root = dir.mkdir(QStringLiteral("mine"));
        await(db->run([db, root, updated](Connection& c) {
            c.insert(db->projects, Project{.id = kProject, .name = "Liburan Bali", .rootPath = root,
                                           .storageTarget = "local", .createdAt = at(9, 0, 0), .updatedAt = updated});
            c.insert(db->reels, ReelRow{.id = "b2b2b2b2-0000-4000-8000-000000000001", .projectId = kProject,
                                        .title = "Local edit", .aspectRatio = "9:16", .reframe = "center", .kind = "reel",
                                        .status = "draft", .createdAt = updated, .updatedAt = updated});
        }));
    }
};

// The flow opens its dialogs later, after answers from Drive, so this polls the top-level widgets
// until a visible one of type D turns up. Gives null after the timeout, which callers must check.
// The visibility test passes over dialogs that are closed but not yet deleted.
template <class D>
D* openDialog(int timeoutMs = 5000) {
    D* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found = d;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// The picker is a QDialog too, so the type alone would not tell the question from it; the child
// named confirmButton does. Gives null after the timeout, like openDialog.
QDialog* openConfirmDialog(int timeoutMs = 5000) {
    QDialog* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                if (d && d->isVisible() && d->findChild<QPushButton*>(QStringLiteral("confirmButton"))) found = d;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// Looks once and does not wait, so it means something only after the flow has finished.
bool noDialogOpen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w) && w->isVisible()) return false;
    }
    return true;
}

// Does nothing unless CUTLOOM_SHOTS_DIR is set, so ordinary runs write no files. Layouts are
// settled first, since a picture taken earlier could show widgets at sizes they do not keep.
void saveShot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("CUTLOOM_SHOTS_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    settleLayouts();
    QVERIFY(window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// The second entry has no time on purpose, to cover a row whose time must stay blank. The ids are
// plain test names, as these entries never reach the fake Drive.
QList<DriveFileEntry> twoBackups() {
    return {DriveFileEntry{"f1", "project.json", QDateTime(QDate(2024, 5, 1), QTime(7, 3, 22), Qt::UTC)},
            DriveFileEntry{"f2", "project.json", std::nullopt}};
}

}  // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for the test of the
// same name, which then runs once per row. The class has no fields: each test builds its own Rig
// or ViewHost, so nothing carries over between tests or rows.
class TestProjectRestore : public QObject {
    Q_OBJECT

private slots:
    void withoutDriveTheSignInNoticeShows();
    void withoutBackupsAPlainNoticeShows();
    void listingFailureIsAnErrorNotice();
    void pickerShowsOneRowPerBackup();
    void pickerAnswers_data();
    void pickerAnswers();
    void chosenBackupIsRestoredIntoTheWorkFolder();
    void dismissedPickerRestoresNothing();
    void downloadFailureIsAnErrorNotice();
    void newerLocalCopyAsksFirst_data();
    void newerLocalCopyAsksFirst();
    void homeGoneWhileListingShowsNothing();
    void restoredSourcesAreAnalysed_data();
    void restoredSourcesAreAnalysed();
    void pictures_data();
    void pictures();
};

void TestProjectRestore::withoutDriveTheSignInNoticeShows() {
    Rig rig(false);
    // The flow ends by itself here, with no dialog to answer, so it can simply be awaited. A
    // picker opened by mistake would keep it from finishing.
    await(restoreFromDrive(rig.context(), *rig.container));
    QVERIFY(rig.notice());
    QCOMPARE(rig.notice()->text(), QStringLiteral("Sign in to Google in Settings first"));
    QCOMPARE(rig.notice()->property("error").toBool(), true);
    QVERIFY(noDialogOpen());
}

void TestProjectRestore::withoutBackupsAPlainNoticeShows() {
    Rig rig;
    await(restoreFromDrive(rig.context(), *rig.container));
    // The single listing shows that the notice comes from an empty answer by Drive, not from a
    // check that never asked.
    QCOMPARE(rig.listings(), 1);
    QVERIFY(rig.notice());
    QCOMPARE(rig.notice()->text(), QStringLiteral("No Clipvane backups on Drive"));
    QCOMPARE(rig.notice()->property("error").toBool(), false);
    QVERIFY(noDialogOpen());
}

void TestProjectRestore::listingFailureIsAnErrorNotice() {
    Rig rig;
    // The expected text is not written out: the same refusal is given first to a direct call and
    // then to the flow, and both must lead to the same words.
    const HttpResponse refused = HttpResponse::json(R"({"error":{"code":403,"message":"rate limited"}})", 403);
    // What the connection says of such an answer is what the notice shows.
    rig.account.drive.failNext("GET", "/drive/v3/files", refused);
    const QFuture<QList<DriveFileEntry>> listing = rig.account.connection->listBackups();
    QVERIFY(waitForFuture(listing));
    const std::exception_ptr direct = futureError(listing);
    QVERIFY(direct);
    // The direct call has used up the first prepared answer, so it is prepared again. Without this
    // the flow would get a normal empty listing and show the notice for no backups.
    rig.account.drive.failNext("GET", "/drive/v3/files", refused);
    await(restoreFromDrive(rig.context(), *rig.container));
    QVERIFY(rig.notice());
    QCOMPARE(rig.notice()->text(), describeError(direct));
    QCOMPARE(rig.notice()->property("error").toBool(), true);
}

void TestProjectRestore::pickerShowsOneRowPerBackup() {
    ViewHost host(QStringLiteral("en"));
    QVERIFY(host.show());
    BackupPickerDialog dialog(twoBackups(), &host.root);
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Restore a project from Google Drive"));
    QCOMPARE(dialog.list()->count(), 2);
    QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("project.json"));
    // 07:03 UTC is 14:03 in Jakarta, where the suite runs.
    QCOMPARE(dialog.list()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("2024-05-01 14:03"));
    // A missing time is shown as nothing, with no placeholder or made-up date.
    QCOMPARE(dialog.list()->item(1)->data(Qt::UserRole + 1).toString(), QString());
    QCOMPARE(BackupPickerDialog::shownTime(std::nullopt), QString());
}

void TestProjectRestore::pickerAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");  // "-" for none
    QTest::newRow("Enter on the first row") << "enter" << "f1";
    QTest::newRow("Down, then Enter") << "down-enter" << "f2";
    QTest::newRow("click on the second row") << "click" << "f2";
    QTest::newRow("Escape") << "escape" << "-";
    QTest::newRow("cancel button") << "cancel" << "-";
}

// Drives the picker through real key and mouse events and checks what its future gives: the id of
// the chosen backup, or no value when the picker is dismissed.
void TestProjectRestore::pickerAnswers() {
    QFETCH(QString, how);
    QFETCH(QString, answer);
    ViewHost host(QStringLiteral("en"));
    QVERIFY(host.show());
    const QFuture<std::optional<QString>> chosen = showBackupPicker(&host.root, twoBackups());
    BackupPickerDialog* dialog = openDialog<BackupPickerDialog>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The picker must give the list the focus by itself, or the keyboard rows of the table would
    // not match what a user can do.
    QTRY_VERIFY(dialog->list()->hasFocus());
    QListWidget* list = dialog->list();
    if (how == "enter") {
        // No arrow key comes first, so the answer "f1" also proves that the first row is current
        // when the picker opens. This is the main Return key; the next case uses the keypad's
        // Enter, so both are covered.
        QTest::keyClick(list, Qt::Key_Return);
    } else if (how == "down-enter") {
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Enter);
    } else if (how == "click") {
        // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list. One click is enough to choose; no Enter follows.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    } else if (how == "escape") {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        // Tab leads from the list to the cancel button; Space presses it.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(dialog->cancelButton()->hasFocus());
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Space);
    }
    QVERIFY(waitForFuture(chosen, 5000));
    // "-" stands for no value, so one column of the table can hold both kinds of outcome.
    QCOMPARE(chosen.result().value_or("-"), answer);
}

void TestProjectRestore::chosenBackupIsRestoredIntoTheWorkFolder() {
    Rig rig;
    // The newer backup holds a reel titled "Other" and the older one "Sunset". Choosing the second
    // row must therefore give "Sunset"; a flow that took the newest backup regardless would be
    // caught by the title as well as by the id.
    const Backups backups = rig.putBackups({{"f1", archiveText("Other"), at(14, 3, 22).toUTC()},
                                            {"f2", archiveText(), at(8, 45, 0).toUTC()}});
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    // Newest first, as Drive lists them.
    QCOMPARE(picker->entries().size(), 2);
    QCOMPARE(picker->entries()[0].id, backups.id("f1"));
    QCOMPARE(picker->entries()[0].modifiedTime, std::optional<QDateTime>(at(14, 3, 22).toUTC()));
    picker->choose(1);
    QVERIFY(waitForFuture(flow));
    QCOMPARE(rig.downloaded(), QStringList{backups.id("f2")});
    QVERIFY(rig.notice());
    QCOMPARE(rig.notice()->text(),
             QStringLiteral("Project \"Liburan Bali\" restored. Video files need to be imported or downloaded again."));
    QCOMPARE(rig.notice()->property("error").toBool(), false);
    const auto projects = rig.projects();
    QCOMPARE(projects.size(), 1);
    // A project not yet known here gets a folder named after it in the work folder. Its source
    // folder is there too, although this archive lists no assets.
    QCOMPARE(projects[0].rootPath, rig.work() + "/Liburan Bali");
    QVERIFY(QFileInfo(projects[0].rootPath + "/source").isDir());
    // value(0) gives a default row when the list is empty, so a missing reel fails the comparison
    // and does not crash the test.
    QCOMPARE(rig.reels().value(0).title, QStringLiteral("Sunset"));
}

void TestProjectRestore::dismissedPickerRestoresNothing() {
    Rig rig;
    rig.putBackups({{"f1", archiveText(), at(14, 3, 22).toUTC()}});
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    // Closing the picker is a normal end of the flow: it finishes without a download, a project or
    // a notice.
    picker->reject();
    QVERIFY(waitForFuture(flow));
    QVERIFY(rig.downloaded().isEmpty());
    QVERIFY(rig.projects().isEmpty());
    QVERIFY(!rig.notice());
}

void TestProjectRestore::downloadFailureIsAnErrorNotice() {
    Rig rig;
    const Backups backups = rig.putBackups({{"f1", archiveText(), at(14, 3, 22).toUTC()}});
    // The refusal is tied to this one file's path, so the listing still succeeds and the flow
    // fails only at the download, after the choice.
    const QString path = QStringLiteral("/drive/v3/files/") + backups.id("f1");
    const HttpResponse refused = HttpResponse::json(R"({"error":{"code":403,"message":"forbidden"}})", 403);
    rig.account.drive.failNext("GET", path, refused);
    const QFuture<QString> download = rig.account.connection->downloadText(backups.id("f1"));
    QVERIFY(waitForFuture(download));
    const std::exception_ptr direct = futureError(download);
    QVERIFY(direct);
    // The direct download took the first refusal, so the flow needs one of its own; otherwise the
    // restore would succeed.
    rig.account.drive.failNext("GET", path, refused);
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    picker->choose(0);
    QVERIFY(waitForFuture(flow));
    QVERIFY(rig.notice());
    QCOMPARE(rig.notice()->text(), describeError(direct));
    // A failed download must leave the database as it was, with no half-restored project.
    QVERIFY(rig.projects().isEmpty());
    QCOMPARE(rig.notice()->property("error").toBool(), true);
    QVERIFY(noDialogOpen());
}

void TestProjectRestore::newerLocalCopyAsksFirst_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void TestProjectRestore::newerLocalCopyAsksFirst() {
    QFETCH(bool, confirm);
    Rig rig;
    // The local copy changed at 15:00 and the archive at 14:03:22, so the restore would replace
    // newer work and has to ask.
    rig.addLocalProject(at(15, 0, 0));
    rig.putBackups({{"f1", archiveText(), at(14, 3, 22).toUTC()}});
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    picker->choose(0);
    // The backup has been downloaded once by now, since the archive's own time is needed for the
    // comparison. Nothing is replaced until the question is answered.
    QDialog* question = openConfirmDialog();
    QVERIFY(question);
    QCOMPARE(question->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Restore from backup"));
    // The message names both times down to the millisecond, the local one first, so the user can
    // see how much newer the local copy is.
    QCOMPARE(question->findChild<QLabel*>("dialogMessage")->text(),
             QStringLiteral("Project lokal lebih baru (2024-05-01 15:00:00.000) daripada backup (2024-05-01 14:03:22.000).\n"
                            "Replace the local data with the backup?"));
    auto* yes = question->findChild<QPushButton*>("confirmButton");
    QCOMPARE(yes->text(), QStringLiteral("Restore"));
    QCOMPARE(yes->property("role").toString(), QStringLiteral("destructive"));
    QVERIFY(!rig.notice());
    if (confirm) {
        yes->click();
    } else {
        question->findChild<QPushButton*>("cancelButton")->click();
    }
    QVERIFY(waitForFuture(flow));
    // A confirmed restore fetches the backup again after the question, which makes two downloads;
    // a declined one stays at the first.
    QCOMPARE(rig.downloaded().size(), confirm ? 2 : 1);
    QCOMPARE(rig.reels().value(0).title, confirm ? QStringLiteral("Sunset") : QStringLiteral("Local edit"));
    // The project takes over the time from the archive, 14:03:22, and not the moment of the
    // restore. When declined, both the reel and the time stay as they were.
    QCOMPARE(rig.projects().value(0).updatedAt, confirm ? at(14, 3, 22) : at(15, 0, 0));
    // A confirmed restore reports only its failures.
    QVERIFY(!rig.notice());
}

void TestProjectRestore::homeGoneWhileListingShowsNothing() {
    Rig rig;
    rig.putBackups({{"f1", archiveText(), at(14, 3, 22).toUTC()}});
    // The listing is answered late; the home is gone by then.
    QByteArray listing = R"({"files":[{"id":"f1","name":"project.json","modifiedTime":"2024-05-01T07:03:22.000Z"}]})";
    HttpResponse late = HttpResponse::json(listing);
    late.delayMs = 400;
    // failNext serves here to slow a request down: the answer is a valid listing that arrives 400
    // ms late.
    rig.account.drive.failNext("GET", "/drive/v3/files", late);
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    // The window may go only after the request has arrived. Reset earlier, the test would cover a
    // home that was gone before the listing began.
    QTRY_COMPARE(rig.listings(), 1);
    rig.host.reset();
    QVERIFY(waitForFuture(flow));
    // The flow must finish although its window is gone. The short wait lets events still in the
    // queue run, so a dialog opened late would be noticed.
    QTest::qWait(50);
    QVERIFY(noDialogOpen());
    QVERIFY(rig.downloaded().isEmpty());
}

void TestProjectRestore::restoredSourcesAreAnalysed_data() {
    QTest::addColumn<bool>("overLocalCopy");  // over a newer local copy, after the question
    QTest::newRow("new project") << false;
    QTest::newRow("over a newer local copy") << true;
}

// The archive carries no thumbnails, strips or waveforms: each restored source whose file is here is
// analysed again and gets them; a source whose file is not here is left for its tile's retry.
void TestProjectRestore::restoredSourcesAreAnalysed() {
    // Uses a real import service with its own job queue in place of the provider's, on the Rig's
    // database, so the queued analysis can be watched and its results read back.
    QFETCH(bool, overLocalCopy);
    Rig rig;
    JobQueue queue;
    MediaImport::Config c;
    c.projects = std::make_shared<ProjectRepository>(rig.database.get());
    c.transcripts = std::make_shared<TranscriptRepository>(rig.database.get());
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    c.ffmpeg = std::make_shared<FfmpegService>(locator);
    c.ytDlp = std::make_shared<YtDlpService>(locator);
    c.jobs = &queue;
    // x264 encodes in software, so the test does not depend on the machine's graphics hardware.
    c.encoderOrder = {VideoEncoder::x264};
    rig.container->overrideWith(mediaImportProvider, std::make_shared<MediaImport>(c));
    if (overLocalCopy) rig.addLocalProject(at(15, 0, 0));
    // A restore over a local copy keeps that project's folder, "mine"; a new project goes to the
    // work folder. The clip has to lie in the right one.
    const QString root = overLocalCopy ? rig.dir.filePath("mine") : rig.work() + "/Liburan Bali";
    ClipSpec shape;
    shape.durationMs = 600;
    QString error;
    QVERIFY(QDir().mkpath(QDir(root).filePath("source")));
    // The clip is put in place before the restore, as the flow looks for the files when it decides
    // what to analyse. Its 600 ms match the durationMs in the archive. An empty result means the
    // clip could not be made, and the error text says why.
    QVERIFY2(!makeClip(QDir(root).filePath("source"), "talk", shape, &error).isEmpty(), qPrintable(error));
    rig.putBackups({{"f1", archiveWithSources(), at(14, 3, 22).toUTC()}});

    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    picker->choose(0);
    if (overLocalCopy) {
        QDialog* question = openConfirmDialog();
        QVERIFY(question);
        question->findChild<QPushButton*>("confirmButton")->click();
    }
    QVERIFY(waitForFuture(flow));
    // Two sources are restored but one job is queued: "gone.mp4" has no file here. The job is
    // already in the queue when the flow ends.
    QCOMPARE(queue.snapshots().size(), 1);
    // The flow does not wait for the analysis, so the job gets up to 30 seconds of its own.
    QVERIFY(waitUntil([&] { return isJobFinished(queue.snapshots().first()); }, 30000));
    QCOMPARE(queue.snapshots().first().status, JobStatus::done);
    const QList<MediaAsset> assets = await(c.projects->assetsOf(kProject));
    QCOMPARE(assets.size(), 2);
    for (const MediaAsset& a : assets) {
        if (a.title == "talk") {
            // The archive's relative "source/talk.mp4" has become a full path inside this
            // project's folder.
            QCOMPARE(a.localPath, QDir(root).filePath("source/talk.mp4"));
            // The path being set is not enough; the file must also have content, which rules out
            // an empty file left by a failed step.
            QVERIFY(a.thumbnailPath && QFileInfo(*a.thumbnailPath).size() > 0);
            QVERIFY(a.stripPath && QFileInfo(*a.stripPath).size() > 0);
            QVERIFY(a.waveformPath && QFileInfo(*a.waveformPath).size() > 0);
        } else {
            QVERIFY(!a.thumbnailPath && !a.stripPath && !a.waveformPath);
        }
    }
    queue.dispose();
}

void TestProjectRestore::pictures_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// The direction and layout checks run whether or not pictures are saved. The newer local project
// is there so that the flow also reaches the question.
void TestProjectRestore::pictures() {
    QFETCH(QString, locale);
    Rig rig(true, locale);
    rig.addLocalProject(at(15, 0, 0));
    rig.putBackups({{"f1", archiveText(), at(14, 3, 22).toUTC()},
                    {"f2", archiveText(), at(9, 10, 0).toUTC()},
                    {"f3", archiveText(), QDateTime(QDate(2024, 4, 28), QTime(1, 45, 0), Qt::UTC)}});
    const QFuture<void> flow = restoreFromDrive(rig.context(), *rig.container);
    BackupPickerDialog* picker = openDialog<BackupPickerDialog>();
    QVERIFY(picker);
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    QCOMPARE(picker->layoutDirection(), locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // Layout faults are checked in both languages, as Arabic mirrors the dialog and changes the
    // text widths. The faults found are printed when the check fails.
    QVERIFY2(layoutFaults(picker).isEmpty(), qPrintable(layoutFaults(picker).join('\n')));
    saveShot(picker, "backup_picker_" + locale);
    // Return takes the first row, the backup from 14:03:22, which is older than the local 15:00
    // and so brings up the question.
    QTest::keyClick(picker->list(), Qt::Key_Return);
    QDialog* question = openConfirmDialog();
    QVERIFY(question);
    QVERIFY(QTest::qWaitForWindowExposed(question));
    QCOMPARE(question->layoutDirection(), locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    saveShot(question, "restore_conflict_" + locale);
    // The flow waits for an answer; without this the future would not finish and the dialog would
    // stay open for the next row.
    question->reject();
    QVERIFY(waitForFuture(flow));
}

// The test class is declared in this .cpp, so its moc output has to be included below; without it
// the class would lack its meta-object and the program would not link.
CUTLOOM_TEST_MAIN(TestProjectRestore)
#include "tst_project_restore.moc"
