// The projects home's create flows and card actions over a real database, the real media import
// and the FFmpeg and ffprobe on PATH with clips made for each test: a project from a name (folder
// numbering, cancel, blank), from dropped and picked files (only the supported ones, none at all),
// from a link and from Google Drive with the import dialog as follow-up,
// the card's rename, and its delete with and without the folder, cancelled, and refused by the
// repository's guard.

#include "app/core/app_failure.h"
#include "app/core/file_name.h"
#include "app/projects/project_card.h"
#include "app/projects/projects_home_state.h"
#include "app/projects/projects_start_view.h"
#include "app/sources/drive_import_dialog.h"
#include "app/publish/google_auth.h"
#include "app/sources/url_import_dialog.h"
#include "app/ui/import_option_card.h"
#include "app/ui/shared_controls.h"
#include "tests/projects/home_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The events keep a bare pointer to the data and do not own it, so the caller has to hold the
// returned object until the last event using it has been sent.
std::unique_ptr<QMimeData> filesMime(const QStringList& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    // Files are dragged as file URLs; a path put in as plain text would not count as a file.
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

// A real file with a name the import does not support, so a refusal cannot come from the file
// being absent.
QString textFile(const TempDir& dir, const QString& name) { return dir.writeFile("input/" + name, "not media\n"); }

}  // namespace

// In the create flows, opening the project's page is the last step. The tests wait for the
// navigator to record a location and then read rows, folders and assets without further waiting.
// Where nothing may happen there is no event to wait for, so they let a short fixed time pass and
// then check that table, work folder and navigator are untouched.
class TestProjectsHomeFlows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void createFromName_data();
    void createFromName();
    void createNumbersTakenFolders();
    void tooLongNameIsRefusedAndKept_data();
    void tooLongNameIsRefusedAndKept();
    void dropOnTheStartView_data();
    void dropOnTheStartView();
    void pickedFiles();
    void creationFailureIsShown();
    void linkCardOpensImportBeforeThePage();
    void driveCardOpensImportBeforeThePage();
    void startViewDropFrame();
    void deleteFromCard_data();
    void deleteFromCard();
    void deleteRefusedByTheGuard();
    void renameFromCard();

private:
    ProjectsHomePage* showHome(const QString& locale = QStringLiteral("en"));
    ProjectCard* cardOf(const QString& name) const;
    HomeRig rig_;
};

// The work folder and the table start empty for each data row, which the checks for "nothing made"
// depend on.
void TestProjectsHomeFlows::init() {
    rig_ = HomeRig();
    rig_.makeContainer();
}

void TestProjectsHomeFlows::cleanup() { rig_.tearDown(); }

// Returns once the page has chosen a body, so the tests can compare body() directly afterwards. If
// that takes more than 5 s the result is null, and the caller's QVERIFY(page) reports it.
ProjectsHomePage* TestProjectsHomeFlows::showHome(const QString& locale) {
    ProjectsHomePage* page = rig_.show(locale);
    if (page && !waitUntil([page] { return page->body() != ProjectsHomePage::Body::none; }, 5000)) return nullptr;
    return page;
}

// Looks among the cards as they are now and gives null if the name is not there. Call it again
// after a change and do not keep the pointer, since a card goes away with its project. The page
// must have been shown first.
ProjectCard* TestProjectsHomeFlows::cardOf(const QString& name) const {
    for (ProjectCard* card : rig_.page->cards()) {
        if (card->project().name == name) return card;
    }
    return nullptr;
}

// An empty expected name stands for "nothing is made", so one test body serves both outcomes.
void TestProjectsHomeFlows::createFromName_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedName");  // empty: nothing made
    QTest::newRow("a name") << true << "Trip to Bali" << "Trip to Bali";
    QTest::newRow("trimmed") << true << "  Demo  " << "Demo";
    QTest::newRow("cancelled") << false << "Demo" << "";
    // Trimming leaves an empty name, which has the same outcome as cancelling even though the
    // prompt was confirmed.
    QTest::newRow("only blanks") << true << "    " << "";
    QTest::newRow("empty") << true << "" << "";
}

void TestProjectsHomeFlows::createFromName() {
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(QString, expectedName);
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QCOMPARE(page->body(), ProjectsHomePage::Body::start);
    page->startView()->newProjectButton()->click();
    // The prompt is waited for because it need not be open yet when the click returns.
    QTRY_VERIFY(visibleDialog());
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(visibleDialog()->windowTitle(), en->newProject());
    QCOMPARE(visibleDialog()->findChild<QPushButton*>("confirmButton")->text(), en->createAction());
    if (confirm) {
        QVERIFY(answerPrompt(typed));
    } else {
        QVERIFY(pressInDialog("cancelButton"));
    }
    if (expectedName.isEmpty()) {
        // Gives a project made by mistake the time to appear; checked at once, the counts would be
        // zero in any case.
        QTest::qWait(200);
        QCOMPARE(rig_.projects().size(), 0);
        QCOMPARE(rig_.navigator->locations, QStringList());
        // An empty table is not enough: a folder left behind in the work folder would be a trace
        // of the cancelled flow too.
        QCOMPARE(QDir(rig_.work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    QTRY_COMPARE(rig_.navigator->locations.size(), 1);
    const QList<Project> made = rig_.projects();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0].name, expectedName);
    // The folder takes the trimmed name, so "  Demo  " gives a folder "Demo".
    QCOMPARE(made[0].rootPath, QDir(rig_.work).filePath(expectedName));
    QVERIFY(QFileInfo(made[0].rootPath).isDir());
    // The id is made during creation and not known beforehand, so the expected path is built from
    // the stored row.
    QCOMPARE(rig_.navigator->locations, QStringList{projectPath(made[0].id)});
    // The start view gives way to the grid with the new card.
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::grid);
}

// The two taken folders belong to no project, so the free number has to be found by looking at the
// disk and not at the table. The first free name after "Demo" and "Demo (2)" is "Demo (3)".
void TestProjectsHomeFlows::createNumbersTakenFolders() {
    QDir(rig_.work).mkpath("Demo");
    QDir(rig_.work).mkpath("Demo (2)");
    // One existing project is needed to get the grid, because the header's button is hidden on the
    // start view.
    rig_.insert("old", "Old", rig_.dir->mkdir("old"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QCOMPARE(page->body(), ProjectsHomePage::Body::grid);
    // The header's new-project button, with the keyboard.
    page->newProjectButton()->setFocus();
    QTest::keyClick(page->newProjectButton(), Qt::Key_Return);
    QVERIFY(answerPrompt("Demo"));
    QTRY_COMPARE(rig_.navigator->locations.size(), 1);
    std::optional<Project> demo;
    for (const Project& p : rig_.projects()) {
        // The row made before is known by its id, so the remaining one is the new project,
        // whatever order the list has.
        if (p.id != QLatin1String("old")) demo = p;
    }
    QVERIFY(demo);
    // The number belongs to the folder alone. The project keeps the name as typed, which is how
    // two projects can carry one name.
    QCOMPARE(demo->name, QStringLiteral("Demo"));
    QCOMPARE(QDir::cleanPath(demo->rootPath), QDir(rig_.work).filePath("Demo (3)"));
    QVERIFY(QFileInfo(demo->rootPath).isDir());
}

void TestProjectsHomeFlows::tooLongNameIsRefusedAndKept_data() {
    QTest::addColumn<QString>("typed");
    // Plain Latin letters take one byte each in UTF-8, so here letters and bytes are the same
    // number.
    QTest::newRow("300 letters") << QString(300, QLatin1Char('x'));
    // Fewer letters than the limit, more bytes: the limit is the file system's, in bytes.
    QTest::newRow("150 two-byte letters") << QString(150, QChar(0x00E9));
}

// A name the file system cannot take as one folder name: the prompt stays open with the text as
// typed and says why; nothing is made. Shortened, the same prompt creates the project.
void TestProjectsHomeFlows::tooLongNameIsRefusedAndKept() {
    QFETCH(QString, typed);
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    page->startView()->newProjectButton()->click();
    QVERIFY(answerPrompt(typed));
    // A prompt that wrongly accepted the name would need a moment to close. Looking for it at once
    // could find it on its way out.
    QTest::qWait(100);
    QDialog* prompt = visibleDialog();
    QVERIFY(prompt);
    auto* field = prompt->findChild<QLineEdit*>("promptField");
    // The typed text has to survive the refusal so that it can be shortened and not typed again.
    QCOMPARE(field->text(), typed);
    auto* refusal = prompt->findChild<QLabel*>("promptRefusal");
    QVERIFY(refusal && refusal->isVisible());
    // The limit is asked of the file system that holds the work folder, so the expected message is
    // right on any machine the test runs on.
    const int limit = fileNameByteLimit(rig_.work);
    QCOMPARE(refusal->text(), lookupAppLocalizations(QStringLiteral("en"))->projectNameTooLong(fileNameBytes(typed), limit));
    // Left on automatic, a QLabel decides from its content whether to read it as rich text; plain
    // text shows it as it stands.
    QCOMPARE(refusal->textFormat(), Qt::PlainText);
    // The prompt grows to show every line of the reason.
    settleLayouts();
    // heightForWidth() is the height the wrapped text needs at the present width. A smaller label
    // would cut off lines, and before the layouts settle the height is not final.
    QVERIFY(refusal->height() >= refusal->heightForWidth(refusal->width()));
    QCOMPARE(rig_.projects().size(), 0);
    QCOMPARE(QDir(rig_.work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // Cut to what fits: the reason goes as the text is changed, and the project is made.
    const QString shorter = typed.left(100);
    field->setText(shorter);
    // The message goes within the setText() call, before anything is confirmed, so it never
    // describes a text that is no longer in the field.
    QVERIFY(!refusal->isVisible());
    prompt->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(rig_.navigator->locations.size(), 1);
    QCOMPARE(rig_.projects().size(), 1);
    QCOMPARE(rig_.projects().first().name, shorter);
    // The folder has the full shortened name, so the name was not cut a second time on its way to
    // the disk.
    QCOMPARE(QFileInfo(rig_.projects().first().rootPath).fileName(), shorter);
}

void TestProjectsHomeFlows::dropOnTheStartView_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expectedName");  // empty: nothing made
    QTest::addColumn<QStringList>("imported");  // file names of the assets, in order
    // The extension counts without regard to case, and the unsupported file next to the clip is
    // passed over without stopping the import.
    QTest::newRow("a.MP4 and b.txt") << QStringList{"a.MP4", "b.txt"} << "a" << QStringList{"a.MP4"};
    // The name comes from the first file that can be imported, not from the first one dropped:
    // "notes.txt" is skipped and "talk.mkv" gives "talk". The assets keep the order of the drop.
    QTest::newRow("text first, two clips") << QStringList{"notes.txt", "talk.mkv", "music.wav"} << "talk"
                                            << QStringList{"talk.mkv", "music.wav"};
    // Just the last extension is taken off, so the dot inside the name stays.
    QTest::newRow("dots in the name") << QStringList{"my.trip.mov"} << "my.trip" << QStringList{"my.trip.mov"};
    QTest::newRow("only a text file") << QStringList{"b.txt"} << "" << QStringList{};
}

void TestProjectsHomeFlows::dropOnTheStartView() {
    QFETCH(QStringList, files);
    QFETCH(QString, expectedName);
    QFETCH(QStringList, imported);
    QStringList paths;
    for (const QString& name : files) {
        // Media files are real clips, since the import goes on to analyse them. Just the names
        // ending in .txt get a text file.
        paths << (name.endsWith(QLatin1String(".txt")) ? textFile(*rig_.dir, name) : rig_.clip(name));
    }
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    ProjectsStartView* start = page->startView();
    // Shared by the enter and the drop event, so it has to live until both have been sent.
    const auto mime = filesMime(paths);
    const QPoint centre = start->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &enter);
    // This holds for the row with nothing but a text file too. Files are taken on entry whatever
    // their type, and their types are judged at the drop, where the refusal can be explained in a
    // notice.
    QVERIFY(enter.isAccepted());
    QVERIFY(start->isDragging());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &drop);
    // The drop ends the dragging state before the import has finished, and also when nothing can
    // be imported.
    QVERIFY(!start->isDragging());

    if (expectedName.isEmpty()) {
        // The notice is waited for first. The pause after it leaves time for a project that should
        // not be made.
        QTRY_VERIFY(rig_.notice());
        QCOMPARE(rig_.notice()->text(), lookupAppLocalizations(QStringLiteral("en"))->fileFormatNotSupported());
        QVERIFY(rig_.notice()->property("error").toBool());
        QTest::qWait(200);
        QCOMPARE(rig_.projects().size(), 0);
        QCOMPARE(QDir(rig_.work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(rig_.navigator->locations, QStringList());
        return;
    }
    QTRY_COMPARE(rig_.navigator->locations.size(), 1);
    const QList<Project> made = rig_.projects();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0].name, expectedName);
    QCOMPARE(QFileInfo(made[0].rootPath).fileName(), expectedName);
    QCOMPARE(rig_.navigator->locations, QStringList{projectPath(made[0].id)});
    QStringList assetFiles;
    // Read without waiting: the assets are in the table before the project's page is opened.
    for (const MediaAsset& asset : rig_.assetsOf(made[0].id)) assetFiles << QFileInfo(asset.localPath).fileName();
    QCOMPARE(assetFiles, imported);
    // No notice counts the files or the skipped ones.
    QVERIFY(!rig_.notice());
}

// The same upload card is used twice, with the keyboard and a cancelled choice first, then with
// the mouse and two files.
void TestProjectsHomeFlows::pickedFiles() {
    const QString first = rig_.clip("interview.mp4");
    const QString second = rig_.clip("broll.MOV");
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QString askedTitle;
    FileTypeFilter askedFilter;
    int asked = 0;
    QStringList answer;
    // Takes the place of the system's file dialog and has to be set before the first click. It
    // captures by reference, so the later change of answer decides what the second call returns.
    // The empty list of the first call means the choice was cancelled.
    page->state()->setFileChooser([&](QWidget*, const QString& title, const FileTypeFilter& filter) {
        ++asked;
        askedTitle = title;
        askedFilter = filter;
        return QtFuture::makeReadyFuture(answer);
    });
    // Cancelled: nothing.
    page->startView()->uploadCard()->setFocus();
    // Space on the focused card must do the same as a click.
    QTest::keyClick(page->startView()->uploadCard(), Qt::Key_Space);
    QTRY_COMPARE(asked, 1);
    QTest::qWait(100);
    QCOMPARE(rig_.projects().size(), 0);
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(askedFilter.label, en->videoAndAudio());
    // The extensions are compared in order. A newly supported format has to be added here as well.
    QCOMPARE(askedFilter.extensions, (QStringList{"mp4", "mov", "mkv", "webm", "m4v", "avi", "m4a", "mp3", "wav",
                                                  "aac", "flac", "ogg"}));

    answer = {first, second};
    QTest::mouseClick(page->startView()->uploadCard(), Qt::LeftButton);
    QTRY_COMPARE(rig_.navigator->locations.size(), 1);
    const QList<Project> made = rig_.projects();
    QCOMPARE(made.size(), 1);
    // The first picked file names the project.
    QCOMPARE(made[0].name, QStringLiteral("interview"));
    const QList<MediaAsset> assets = rig_.assetsOf(made[0].id);
    QCOMPARE(assets.size(), 2);
    // The asset points to the file where it was picked, not to a copy inside the project's folder.
    QCOMPARE(assets[0].localPath, first);
    QCOMPARE(assets[1].localPath, second);
    // The duration is filled in by a background job, so the jobs have to finish before it can be
    // expected.
    QVERIFY(rig_.waitForJobs());
    // The real analysis probed both.
    QTRY_VERIFY(rig_.assetsOf(made[0].id)[0].durationMs > 0);
    QTRY_COMPARE(page->body(), ProjectsHomePage::Body::grid);
    saveScreenshot(rig_.root.get(), QStringLiteral("projects_grid_after_pick"), QStringLiteral("en"));
}

void TestProjectsHomeFlows::creationFailureIsShown() {
    // The work folder is a file: no project folder can be made in it.
    QVERIFY(QDir(rig_.work).removeRecursively());
    QFile blocker(rig_.work);
    // Opening for writing creates a file under the path the folder just had, so a folder with that
    // path can no longer be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    const QString clip = rig_.clip("a.mp4");
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    // Goes to the page's state directly, since drag events add nothing to what is tested here.
    page->state()->importDroppedFiles({clip});
    QTRY_VERIFY(rig_.notice());
    QVERIFY(rig_.notice()->property("error").toBool());
    // The text must say something, but its wording is left open.
    QVERIFY(!rig_.notice()->text().isEmpty());
    QCOMPARE(rig_.projects().size(), 0);
    QCOMPARE(rig_.navigator->locations, QStringList());
    // A failed creation leaves no row behind, so the page is still on the start view and the user
    // can try again.
    QCOMPARE(page->body(), ProjectsHomePage::Body::start);
}

void TestProjectsHomeFlows::linkCardOpensImportBeforeThePage() {
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QTest::mouseClick(page->startView()->linkCard(), Qt::LeftButton);
    QVERIFY(answerPrompt("From a link"));
    // The project exists while the link dialog is open for it; its page opens only after.
    QTRY_VERIFY(qobject_cast<UrlImportDialog*>(visibleDialog()));
    // Read while the link dialog is still open: the dialog needs an existing project to import
    // into.
    const QList<Project> made = rig_.projects();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0].name, QStringLiteral("From a link"));
    QCOMPARE(rig_.navigator->locations, QStringList());
    // Closing the dialog without a link does not undo the creation. The project stays and its page
    // opens, now as the last step.
    visibleDialog()->reject();
    QTRY_COMPARE(rig_.navigator->locations, QStringList{projectPath(made[0].id)});
}

void TestProjectsHomeFlows::driveCardOpensImportBeforeThePage() {
    // The connection is still being read: the dialog shows its loading panel.
    auto pending = std::make_shared<QPromise<std::shared_ptr<DriveConnection>>>();
    // A started promise without a result keeps its future running, so the dialog cannot get past
    // loading, and nothing is asked of Google Drive.
    pending->start();
    // Must be in place before anything reads the provider. The lambda holds its own share of the
    // promise, which therefore lives as long as the recipe can be run.
    rig_.container->overrideRecipe(driveConnectionProvider, [pending](ProviderRef&) {
        return std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(pending->future());
    });
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QTest::mouseClick(page->startView()->driveCard(), Qt::LeftButton);
    QVERIFY(answerPrompt("From Drive"));
    // The project exists while the Drive dialog is open for it; its page opens only after.
    DriveImportDialog* dialog = nullptr;
    // The assignment is part of the repeated condition, so dialog is set by the attempt that
    // succeeds and can be used afterwards.
    QTRY_VERIFY((dialog = qobject_cast<DriveImportDialog*>(visibleDialog())) != nullptr);
    const QList<Project> made = rig_.projects();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0].name, QStringLiteral("From Drive"));
    // The dialog has to import into the project just made, not into one chosen in some other way.
    QCOMPARE(dialog->project().id, made[0].id);
    QCOMPARE(dialog->panel(), DriveImportDialog::Panel::loading);
    QCOMPARE(rig_.navigator->locations, QStringList());
    dialog->reject();
    QTRY_COMPARE(rig_.navigator->locations, QStringList{projectPath(made[0].id)});
    // Ended after the dialog is closed, so the loading panel stayed up during all checks and no
    // future is left running when the rig is torn down.
    pending->finish();
}

// Follows the frame through entering and leaving without a drop; dropOnTheStartView() covers the
// drop itself.
void TestProjectsHomeFlows::startViewDropFrame() {
    const QString clip = rig_.clip("x.mp4");
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    ProjectsStartView* start = page->startView();
    QVERIFY(!start->dropFrame()->isVisible());
    const auto mime = filesMime({clip});
    QDragEnterEvent enter(start->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &enter);
    QVERIFY(start->dropFrame()->isVisible());
    // The frame lies over the cards, so mouse events have to pass through it to what is below.
    QVERIFY(start->dropFrame()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // 16 px inside the view on each side: in a view of 800 x 600 the frame starts at (16, 16) and
    // measures 768 x 568.
    QCOMPARE(start->dropFrame()->geometry(), start->rect().adjusted(16, 16, -16, -16));
    saveScreenshot(rig_.root.get(), QStringLiteral("projects_start_dragging"), QStringLiteral("en"));
    QDragLeaveEvent leave;
    // Leaving has to reset the state by itself, because no drop follows to do it.
    QApplication::sendEvent(start, &leave);
    QVERIFY(!start->dropFrame()->isVisible());
    QVERIFY(!start->isDragging());
    // Something that is no file is not taken.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // This data has text but no URLs. The entry stays unaccepted, so Qt offers no drop here.
    QDragEnterEvent other(start->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &other);
    QVERIFY(!other.isAccepted());
    QVERIFY(!start->isDragging());
}

// The two flags are separate because removing the project from the list and removing its files are
// separate choices.
void TestProjectsHomeFlows::deleteFromCard_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("rowGone");
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("keep the folder") << "en" << "keepFolderButton" << true << false;
    QTest::newRow("with the folder") << "en" << "deleteFolderButton" << true << true;
    QTest::newRow("cancel") << "en" << "cancelButton" << false << false;
    QTest::newRow("Arabic, with the folder") << "ar" << "deleteFolderButton" << true << true;
}

void TestProjectsHomeFlows::deleteFromCard() {
    QFETCH(QString, locale);
    QFETCH(QString, button);
    QFETCH(bool, rowGone);
    QFETCH(bool, folderGone);
    // Made by the repository and not by insert(), because the delete is tested on a folder laid
    // out as a real project.
    const Project made = await(rig_.container->read(projectRepositoryProvider)->createProject("Doomed", rig_.work));
    const QString inside = QDir(made.rootPath).filePath("source/clip.mp4");
    QFile f(inside);
    // QFile creates a file but no folders, so this also shows that creating the project made its
    // source folder.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Gives the delete something to spare, both in the table and in the work folder.
    rig_.insert("keep", "Neighbour", rig_.dir->mkdir("work/Neighbour"), made.createdAt, made.createdAt);
    ProjectsHomePage* page = showHome(locale);
    QVERIFY(page);
    QTRY_VERIFY(cardOf("Doomed"));
    ProjectCard* card = cardOf("Doomed");
    card->deleteAction()->trigger();
    QTRY_VERIFY(visibleDialog("deleteProjectDialog"));
    QDialog* dialog = visibleDialog("deleteProjectDialog");
    const auto l10n = lookupAppLocalizations(locale);
    QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), l10n->deleteNameQuestion("Doomed"));
    QCOMPARE(dialog->findChild<QPushButton*>("keepFolderButton")->text(), l10n->deleteKeepFiles());
    // The role marks the button as the dangerous one.
    QCOMPARE(dialog->findChild<QPushButton*>("deleteFolderButton")->property("role").toString(),
             QStringLiteral("destructive"));
    // Enter alone never deletes: the default is cancel.
    QVERIFY(dialog->findChild<QPushButton*>("cancelButton")->isDefault());
    // Two rows press this button, one in each locale, so the dialog is checked and pictured once
    // per locale.
    if (button == QLatin1String("deleteFolderButton")) {
        QCOMPARE(layoutFaults(dialog), QStringList());
        saveScreenshot(dialog, QStringLiteral("projects_delete_dialog"), locale);
    }
    QVERIFY(pressInDialog(qPrintable(button), "deleteProjectDialog"));
    if (rowGone) {
        // The neighbour's row is the one left. The card follows later through the table, so it
        // gets its own wait.
        QTRY_COMPARE(rig_.projects().size(), 1);
        QTRY_VERIFY(!cardOf("Doomed"));
    } else {
        QTest::qWait(200);
        QCOMPARE(rig_.projects().size(), 2);
    }
    // The folder may go after the row does, so its absence is waited for. Where it has to stay,
    // the comparison holds at once.
    QTRY_COMPARE(QFileInfo::exists(made.rootPath), !folderGone);
    QCOMPARE(QFileInfo::exists(inside), !folderGone);
    // The neighbour in the same work folder is never touched.
    QVERIFY(QFileInfo(rig_.dir->filePath("work/Neighbour")).isDir());
    QVERIFY(!rig_.notice());
}

void TestProjectsHomeFlows::deleteRefusedByTheGuard() {
    // A project whose folder holds another project's folder: deleting it with its files would take
    // the other project's files too.
    const QDateTime t = QDateTime::currentDateTime();
    const QString outer = rig_.dir->mkdir("shared");
    const QString inner = rig_.dir->mkdir("shared/inner");
    // The file is the proof at the end: it would be lost if the outer folder were removed.
    rig_.dir->writeFile("shared/inner/keep.txt", "x");
    rig_.insert("outer", "Outer", outer, t, t.addSecs(1));
    rig_.insert("inner", "Inner", inner, t, t);
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QTRY_VERIFY(cardOf("Outer"));
    // Calls the confirmation directly, without the card's menu. The button pressed next is the one
    // that asks for the files to be deleted too.
    ProjectCard::confirmDelete(cardOf("Outer"), *rig_.container);
    QVERIFY(pressInDialog("deleteFolderButton", "deleteProjectDialog"));
    QTRY_VERIFY(rig_.notice());
    QVERIFY(rig_.notice()->property("error").toBool());
    QVERIFY2(rig_.notice()->text().contains(QStringLiteral("holds the folder of another project")),
             qPrintable(rig_.notice()->text()));
    // Both rows and the inner file are still there, so the refusal comes before anything is
    // removed and not halfway through.
    QCOMPARE(rig_.projects().size(), 2);
    QVERIFY(QFileInfo::exists(rig_.dir->filePath("shared/inner/keep.txt")));
    QVERIFY(cardOf("Outer"));
}

void TestProjectsHomeFlows::renameFromCard() {
    // Three days back, so that any new change time is clearly later than the one stored here.
    const QDateTime t = QDateTime::currentDateTime().addDays(-3);
    rig_.insert("r", "Draft", rig_.dir->mkdir("r"), t, t);
    ProjectsHomePage* page = showHome();
    QVERIFY(page);
    QTRY_VERIFY(cardOf("Draft"));
    cardOf("Draft")->renameAction()->trigger();
    QTRY_VERIFY(visibleDialog());
    // The prompt starts with the present name, so a small correction needs no retyping.
    QCOMPARE(visibleDialog()->findChild<QLineEdit*>("promptField")->text(), QStringLiteral("Draft"));
    QCOMPARE(visibleDialog()->windowTitle(), lookupAppLocalizations(QStringLiteral("en"))->renameProject());
    QVERIFY(answerPrompt("  Final cut "));
    // Looked up by the new name, trimmed, because the card has to follow the table.
    QTRY_VERIFY(cardOf("Final cut"));
    QCOMPARE(rig_.projects().at(0).name, QStringLiteral("Final cut"));
    // A rename counts as a change, which is what moves the project to the front of the list.
    QVERIFY(rig_.projects().at(0).updatedAt > t);
    // A blank answer renames nothing.
    cardOf("Final cut")->renameAction()->trigger();
    QVERIFY(answerPrompt("   "));
    // A rename to nothing would leave the name "Final cut" as well as no rename at all, so the
    // pause comes before the row is read.
    QTest::qWait(200);
    QCOMPARE(rig_.projects().at(0).name, QStringLiteral("Final cut"));
}

CUTLOOM_TEST_MAIN(TestProjectsHomeFlows)
#include "tst_projects_home_flows.moc"
