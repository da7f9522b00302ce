// The project's media tab over a real database, the real media import and the FFmpeg and ffprobe
// on PATH with clips made for each test: which dropped or picked files are imported and what the
// notice says, an import that fails, the drop frame, the empty project, the tile of a source while
// it is analysed, once probed, without a picture and with its file gone, the deletion through the
// tile's menu, and tiles that follow only their own rows.

#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/projects/asset_transcription_status.h"
#include "app/projects/project_media_tab.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/projects/source_asset_tile.h"
#include "app/tools/job_views.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_texts.h"
#include "app/sources/url_import_dialog.h"
#include "app/ui/async_content.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_cards.h"
#include "app/ui/shared_controls.h"
#include "tests/projects/media_tab_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QUrl>

using namespace cutloom;
using namespace cutloom::test;

// Lets the picture kind be a column of tileStates_data(), whose cells are stored by meta type. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SourceAssetTile::Picture)

namespace {

// Finds the confirmation dialog by its "dialogMessage" label, passing over other windows and
// hidden dialogs. The null result is used too: deleteThroughMenu() polls it to see that the dialog
// has closed.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->findChild<QLabel*>("dialogMessage")) return d;
    }
    return nullptr;
}

// Keeps the order in which the tile shows its chips, so comparing the lists checks the order along
// with the texts.
QStringList chipLabels(const SourceAssetTile* tile) {
    QStringList out;
    for (const TagChip* chip : tile->chips()) out << chip->label();
    return out;
}

// Builds what a file manager hands over in a drag: a list of local file URLs. The drag events keep
// a bare pointer to this object, so the caller has to hold the result until the last event has
// been sent.
std::unique_ptr<QMimeData> filesMime(const QStringList& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

}  // namespace

// Every test starts on a fresh MediaRig made by init(). Tests that need other settings tear that
// rig down and build their own before they make any input files, because the files live in the
// rig's directory.
class TestProjectMediaTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void addFiles_data();
    void addFiles();
    void importFailureIsShown();
    void pickedFiles();
    void dropFrame();
    void emptyProject();
    void tileStates_data();
    void tileStates();
    void deleteThroughMenu_data();
    void deleteThroughMenu();
    void tilesFollowTheirOwnRows();
    void gridLayout_data();
    void gridLayout();
    void tileActionShowsWhole_data();
    void tileActionShowsWhole();
    void toolRowHoldsAutoTranscribe_data();
    void toolRowHoldsAutoTranscribe();

private:
    // Returns null when the window could not be shown, so callers check the result before touching
    // the tab.
    ProjectMediaTab* showTab(const QString& locale = QStringLiteral("en"), QSize size = QSize(1000, 760));
    // A file for a name: a clip for a media extension (upper case kept), text otherwise.
    QString input(const QString& name, ClipContent content = ClipContent::VideoAndAudio, qint64 durationMs = 500);
    // Holds the container, database, project, window and temporary directory that the tests reach
    // into. It is replaced as a whole, after tearDown(), when a test needs different settings.
    MediaRig rig_;
};

void TestProjectMediaTab::init() {
    rig_ = MediaRig();
    rig_.makeContainer();
}

// Qt Test calls this after a failed check as well, so a test that returns early still has its rig
// taken down.
void TestProjectMediaTab::cleanup() { rig_.tearDown(); }

ProjectMediaTab* TestProjectMediaTab::showTab(const QString& locale, QSize size) {
    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    return rig_.show(tab, locale, size) ? tab : nullptr;
}

// For "CLIP.MP4" it makes a clip in an "mp4" container under the name "CLIP_made" and renames it
// to input/CLIP.MP4. The tests thus get an upper-case extension while the clip maker is given the
// lower-case one.
QString TestProjectMediaTab::input(const QString& name, ClipContent content, qint64 durationMs) {
    const QFileInfo info(name);
    const QString folder = rig_.dir->mkdir("input");
    // The name alone decides. "photo.png" gets the same few bytes of text as "notes.txt", which is
    // enough for tests in which such files are turned away.
    if (!isSupportedMediaFile(name)) {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write("not media\n");
        return path;
    }
    ClipSpec shape;
    shape.content = content;
    shape.durationMs = durationMs;
    shape.container = info.suffix().toLower();
    const QString made = rig_.clip(info.completeBaseName() + "_made", shape);
    const QString path = QDir(folder).filePath(name);
    // QFile::rename() does not overwrite, so asking for the same media name twice within one rig
    // ends the whole run here.
    if (!QFile::rename(made, path)) qFatal("cannot rename to %s", qPrintable(path));
    return path;
}

void TestProjectMediaTab::addFiles_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("imported");  // titles, in order
    // Cells must have exactly the column's type, which is why the rows write qint64(1) instead of
    // a plain 1.
    QTest::addColumn<qint64>("skipped");
    QTest::newRow("upper-case video and a text file, dropped")
        << QStringList{"CLIP.MP4", "notes.txt"} << true << false << QStringList{"CLIP"} << qint64(1);
    QTest::newRow("only unsupported files") << QStringList{"notes.txt", "photo.png"} << true << false << QStringList{}
                                            << qint64(2);
    QTest::newRow("two supported, copied in") << QStringList{"talk.mov", "tone.wav"} << false << true
                                              << QStringList{"talk", "tone"} << qint64(0);
}
// Sends the files in as a drop or through addFiles(), then compares three results: the notice, the
// stored assets and the tiles. With "CLIP.MP4" and "notes.txt" the notice has to speak of 1
// imported and 1 skipped, and the one asset is titled "CLIP".
void TestProjectMediaTab::addFiles() {
    QFETCH(QStringList, names);
    QFETCH(bool, drop);
    QFETCH(bool, copy);
    QFETCH(QStringList, imported);
    QFETCH(qint64, skipped);
    // The setting is handed over when the container is made, so the rig from init() is swapped for
    // one that copies. This comes before input(), whose files would otherwise vanish with the old
    // directory.
    if (copy) {
        rig_.tearDown();
        rig_ = MediaRig();
        rig_.makeContainer({{"copy_imports", "true"}});
    }
    QStringList paths;
    for (const QString& name : names) {
        // A .wav clip is made with sound alone; the other media names get picture and sound.
        paths << input(name, name.endsWith(".wav") ? ClipContent::Audio : ClipContent::VideoAndAudio);
    }
    auto* tab = showTab();
    QVERIFY(tab);
    if (drop) {
        // A drag comes in over the panel and lets go.
        auto mime = filesMime(paths);
        // Enter and drop are sent by hand, in the order in which Qt delivers them during a real
        // drag. Both point to the same mime object, which lives until the end of this block.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &enter);
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &event);
    } else {
        // The returned future is not waited for; the polling for the notice below covers both ways
        // in.
        tab->state()->addFiles(paths);
    }
    const auto l10n = AppLocalizations::of(tab);
    QTRY_VERIFY(rig_.notice());
    // With nothing to import, the refusal must leave no trace: no asset row and no job, not even
    // one that failed.
    if (imported.isEmpty()) {
        QCOMPARE(rig_.notice()->text(), l10n->fileFormatNotSupported());
        QVERIFY(rig_.notice()->property("error").toBool());
        QVERIFY(rig_.assets().isEmpty());
        QVERIFY(rig_.jobs()->snapshots().isEmpty());
        return;
    }
    // Copies run as jobs after the notice: it says they are under way.
    QString expected = skipped == 0 ? l10n->filesImported(imported.size())
                                    : l10n->filesImportedSkipped(imported.size(), skipped);
    if (copy) expected = l10n->filesQueuedForCopy(imported.size());
    QTRY_COMPARE(rig_.notice()->text(), expected);
    QVERIFY(!rig_.notice()->property("error").toBool());
    // The real analysis probes every imported file.
    QVERIFY(rig_.waitForJobs());
    const QList<MediaAsset> assets = rig_.assets();
    QStringList titles;
    for (const MediaAsset& a : assets) {
        titles << a.title;
        QVERIFY2(a.durationMs > 0, qPrintable(a.title));
        // A linked asset points to the user's own file. A copied one is not linked and must lie in
        // the "source" folder under the project's root.
        QCOMPARE(a.linked, !copy);
        if (copy) {
            QVERIFY(a.localPath.startsWith(QDir(rig_.project.rootPath).filePath("source")));
            QVERIFY(QFileInfo::exists(a.localPath));
        } else {
            QVERIFY(paths.contains(a.localPath));
        }
    }
    // Compares the order too: the assets have to come in the order in which the files were given.
    QCOMPARE(titles, imported);
    QTRY_COMPARE(tab->tiles().size(), imported.size());
}

void TestProjectMediaTab::importFailureIsShown() {
    // A project whose root is a file: its folders cannot be made, so nothing can be imported.
    const QString blocker = rig_.dir->writeFile("not-a-folder", "x");
    Project broken = rig_.project;
    broken.rootPath = blocker + "/p";
    // showTab() uses the rig's own project, so the tab for the broken one is built here.
    auto* tab = new ProjectMediaTab(*rig_.container, broken);
    QVERIFY(rig_.show(tab));
    QVERIFY(waitForFuture(tab->state()->addFiles({input("clip.mp4")})));
    // Not polled: by the time the future of addFiles() has finished, the error must already be on
    // show.
    QVERIFY(rig_.notice());
    QVERIFY(rig_.notice()->property("error").toBool());
    QVERIFY(!rig_.notice()->text().isEmpty());
    // The wording of the error is left open. It has to be some text, and not the one for a
    // successful import.
    QVERIFY(rig_.notice()->text() != AppLocalizations::of(tab)->filesImported(1));
    QVERIFY(rig_.assets().isEmpty());
}

void TestProjectMediaTab::pickedFiles() {
    auto* tab = showTab();
    QVERIFY(tab);
    const QStringList picked{input("CLIP.MP4"), input("notes.txt")};
    QList<FileTypeFilter> asked;
    QStringList answer;
    // Replaces the system's file dialog. The lambda captures the answer by reference, so the test
    // changes what the "user" picks by assigning to that variable; while it is empty, the call
    // counts as cancelled.
    tab->state()->setFileChooser([&](QWidget*, const QString&, const FileTypeFilter& filter) {
        asked << filter;
        return QtFuture::makeReadyFuture(answer);
    });
    // Cancelled: nothing imported, nothing said.
    QVERIFY(waitForFuture(tab->state()->pickLocalMedia()));
    QCOMPARE(asked.size(), 1);
    // Compares the whole list in order, so adding, dropping or moving an extension in the filter
    // has to be done here as well.
    QCOMPARE(asked[0].extensions, (QStringList{"mp4", "mov", "mkv", "webm", "m4v", "avi", "m4a", "mp3", "wav", "aac",
                                               "flac", "ogg"}));
    QVERIFY(!asked[0].label.isEmpty());
    QVERIFY(!rig_.notice());
    QVERIFY(rig_.assets().isEmpty());
    // Two files chosen: they go the way of a drop.
    answer = picked;
    // The second round goes through the button, which shows that it is wired to the same chooser.
    // Of the two picked files one is imported and one skipped, hence the (1, 1) below.
    tab->fileButton()->click();
    QTRY_VERIFY(rig_.notice());
    QCOMPARE(rig_.notice()->text(), AppLocalizations::of(tab)->filesImportedSkipped(1, 1));
    QCOMPARE(rig_.assets().size(), 1);
}

void TestProjectMediaTab::dropFrame() {
    auto* tab = showTab();
    QVERIFY(tab);
    QVERIFY(!tab->dropFrame()->isVisible());
    // Something that is no file is not taken.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Plain text carries no file URLs, so the tab has to leave the event unaccepted and its
    // dragging state off.
    QCoreApplication::sendEvent(tab, &refused);
    QVERIFY(!refused.isAccepted());
    QVERIFY(!tab->state()->isDragging());

    // An unsupported file is still accepted while it hovers, because entering does not judge file
    // types. The refusal comes at the drop, as the notice at the end of the test shows.
    auto mime = filesMime({input("notes.txt")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tab, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(tab->state()->isDragging());
    QVERIFY(tab->dropFrame()->isVisible());
    // The frame keeps 8 px from each edge, so over a tab 1000 px wide it is 984 px wide.
    QCOMPARE(tab->dropFrame()->geometry(), tab->rect().adjusted(8, 8, -8, -8));
    // QWidget::childAt() passes over widgets with this attribute, so the lookup below finds the
    // file button although the frame lies on top of it.
    QVERIFY(tab->dropFrame()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The frame lies over the tools and lets the pointer through to them.
    QCOMPARE(tab->childAt(tab->fileButton()->mapTo(tab, QPoint(4, 4))), tab->fileButton());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tab, &leave);
    QVERIFY(!tab->state()->isDragging());
    QVERIFY(!tab->dropFrame()->isVisible());

    // Starts a second drag with the same event object: the first was ended by leaving, this one
    // ends with a drop, and both have to take the frame away.
    QCoreApplication::sendEvent(tab, &enter);
    QVERIFY(tab->dropFrame()->isVisible());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tab, &drop);
    QVERIFY(!tab->dropFrame()->isVisible());
    QVERIFY(rig_.notice());
    QCOMPARE(rig_.notice()->text(), AppLocalizations::of(tab)->fileFormatNotSupported());
}

void TestProjectMediaTab::emptyProject() {
    auto* tab = showTab();
    QVERIFY(tab);
    // Waits for the loaded state, so that the empty view checked below is the answer of the
    // database and not a moment of loading.
    QTRY_COMPARE(tab->content()->shown(), AsyncContent::Shown::data);
    const auto l10n = AppLocalizations::of(tab);
    QVERIFY(tab->emptyView()->isVisible());
    QCOMPARE(tab->emptyView()->title(), l10n->noMediaYet());
    QVERIFY(tab->tiles().isEmpty());
    // The tools stand above the empty view, Drive among them.
    QVERIFY(tab->fileButton()->isVisible() && tab->linkButton()->isVisible() && tab->driveButton()->isVisible());
    // The two widgets may have different parents, so their positions are mapped into the tab
    // before they are compared.
    QVERIFY(tab->fileButton()->mapTo(tab, QPoint()).y() < tab->emptyView()->mapTo(tab, QPoint()).y());
    QVERIFY(tab->fileButton()->isEnabled());
    QVERIFY(tab->driveButton()->isEnabled());
    QCOMPARE(tab->driveButton()->text(), QStringLiteral("Google Drive"));
    // The link button opens the link import for this project.
    tab->linkButton()->click();
    UrlImportDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = rig_.root->findChild<UrlImportDialog*>()) != nullptr);
    dialog->reject();
    // The jobs strip shows only this project's downloads and analyses.
    auto queue = rig_.jobs();
    // One open promise keeps the three jobs below from ending while the strip is examined.
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    // This is the project "p". Of the three jobs one row remains: the render is of another kind,
    // and "Analyze theirs" belongs to the project "q".
    queue->enqueue(JobKind::analyze, "Analyze mine", "p", [hold](JobContext) { return hold->future(); });
    queue->enqueue(JobKind::render, "Render mine", "p", [hold](JobContext) { return hold->future(); });
    queue->enqueue(JobKind::analyze, "Analyze theirs", "q", [hold](JobContext) { return hold->future(); });
    QTRY_COMPARE(tab->jobsStrip()->rows().size(), 1);
    QCOMPARE(tab->jobsStrip()->rows()[0]->snapshot().title, QStringLiteral("Analyze mine"));
    hold->finish();
}

void TestProjectMediaTab::tileStates_data() {
    QTest::addColumn<QString>("name");
    // Kept as an int and cast back in the test, since no meta type is declared here for
    // ClipContent, unlike for the picture kind.
    QTest::addColumn<int>("content");  // ClipContent
    QTest::addColumn<QString>("setup");  // "hold" analysis, "analysed", "gone after", "gone before"
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<SourceAssetTile::Picture>("picture");
    QTest::addColumn<QStringList>("chips");  // without the size chip
    QTest::addColumn<bool>("sizeChip");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("openable");
    const QString linked = QStringLiteral("Local (linked)");
    const QString missing = QStringLiteral("File missing");
    using P = SourceAssetTile::Picture;
    // Until the analysis ends there is no length, size or thumbnail, so the tile shows the
    // spinner, the movie picture and the one chip for where the file is.
    QTest::newRow("probing") << "talk.mp4" << int(ClipContent::VideoAndAudio) << "hold" << true << "" << P::movie
                             << QStringList{linked} << false << false << false;
    // The clips are made 1500 ms long and the label drops the part of a second, which gives
    // "00:01".
    QTest::newRow("probed video") << "talk.mp4" << int(ClipContent::VideoAndAudio) << "analysed" << false << "00:01"
                                  << P::thumbnail << QStringList{linked, "320x240"} << true << true << true;
    QTest::newRow("audio only") << "tone.m4a" << int(ClipContent::Audio) << "analysed" << false << "00:01" << P::audio
                                << QStringList{linked} << true << true << true;
    // What was probed stays on the tile: length, thumbnail and picture size. The missing file adds
    // a chip and takes away the transcription status and the way into the asset page.
    QTest::newRow("file gone after probing") << "talk.mp4" << int(ClipContent::VideoAndAudio) << "gone after" << false
                                             << "00:01" << P::thumbnail << QStringList{linked, "320x240", missing}
                                             << true << false << false;
    // The file is removed before the import, so the analysis finds nothing to read: the spinner
    // ends, but no length, size or thumbnail ever arrives.
    QTest::newRow("file gone before probing") << "talk.mp4" << int(ClipContent::VideoAndAudio) << "gone before"
                                              << false << "" << P::movie << QStringList{linked, missing} << false
                                              << false << false;
}
void TestProjectMediaTab::tileStates() {
    QFETCH(QString, name);
    QFETCH(int, content);
    QFETCH(QString, setup);
    QFETCH(bool, spinner);
    QFETCH(QString, badge);
    QFETCH(SourceAssetTile::Picture, picture);
    QFETCH(QStringList, chips);
    QFETCH(bool, sizeChip);
    QFETCH(bool, status);
    QFETCH(bool, openable);
    const QString path = input(name, ClipContent(content), 1500);
    // The analysis is held before the import starts; held later, it might already be over.
    if (setup == "hold") rig_.holdAnalysis();
    if (setup == "gone before") QVERIFY(QFile::remove(path));
    auto* tab = showTab();
    QVERIFY(tab);
    QVERIFY(waitForFuture(tab->state()->addFiles({path})));
    // Left out for "hold", whose job cannot end until releaseAnalysis() is called further down.
    if (setup != "hold") QVERIFY(rig_.waitForJobs());
    if (setup == "gone after") {
        QVERIFY(QFile::remove(path));
        // Back on the tab: the file is looked at again.
        tab->hide();
        tab->show();
    }
    QTRY_COMPARE(tab->tiles().size(), 1);
    SourceAssetTile* tile = tab->tiles().first();
    // Whether the file exists is looked up after the tile has been built, so isMissing() means
    // something only once this check has been made.
    QTRY_VERIFY(tile->isFileChecked());
    QTRY_COMPARE(tile->isMissing(), setup.startsWith("gone"));
    QTRY_COMPARE(tile->picture(), picture);
    const MediaAsset asset = tile->asset();
    QCOMPARE(tile->titleLabel()->fullText(), asset.title);
    QCOMPARE(tile->probingSpinner() != nullptr, spinner);
    QCOMPARE(tile->durationBadge() ? tile->durationBadge()->text() : QString(), badge);
    // Ties the literal in the table to the stored length, so the badge is known to come from the
    // probed value.
    if (!badge.isEmpty()) QCOMPARE(badge, formatTimeLabel(asset.durationMs, false));
    QStringList expectedChips = chips;
    // The byte size follows the picture size if there is one, and the location chip otherwise. For
    // {linked, "320x240", missing} it goes in at index 2, ahead of the missing chip; for sound
    // alone at index 1.
    if (sizeChip) expectedChips.insert(chips.contains("320x240") ? 2 : 1, formatByteSize(asset.sizeBytes));
    QCOMPARE(chipLabels(tile), expectedChips);
    if (setup.startsWith("gone")) QCOMPARE(tile->chips().last()->colour(), theme::error);
    QCOMPARE(tile->transcriptionStatus() != nullptr, status);
    // Not transcribed yet: the status offers the transcription.
    if (status) QTRY_VERIFY(tile->transcriptionStatus()->card());
    QCOMPARE(tile->isOpenable(), openable);
    // A tap opens the asset page only when the tile can be opened.
    QTest::mouseClick(tile->pictureArea(), Qt::LeftButton, {}, QPoint(10, 10));
    // Compares the complete list, so a tap that navigates twice fails as surely as one on a closed
    // tile that navigates at all.
    QCOMPARE(rig_.navigator->locations,
             openable ? QStringList{"/projects/p/assets/" + asset.id} : QStringList{});

    if (setup == "hold") {
        // The analysis ends: the same tile shows the probed source.
        rig_.releaseAnalysis();
        QVERIFY(rig_.waitForJobs());
        QTRY_VERIFY(tile->durationBadge());
        // The same pointer is expected: the end of the analysis must update the tile in place and
        // not swap it for a new one.
        QCOMPARE(tab->tiles(), QList<SourceAssetTile*>{tile});
        QVERIFY(!tile->probingSpinner());
        QTRY_VERIFY(tile->isOpenable());
        QVERIFY(tile->transcriptionStatus());
    }
    // Writes a size of 0 to the row and expects the chip to go, leaving the chips from the table,
    // rather than show a size of zero bytes.
    if (content == int(ClipContent::Audio)) {
        // No size known: no size chip; still the audio picture.
        await(rig_.container->read(projectRepositoryProvider)->updateAsset(asset.id, MediaAssetsCompanion{.sizeBytes = 0}));
        QTRY_COMPARE(chipLabels(tile), chips);
        QCOMPARE(tile->picture(), SourceAssetTile::Picture::audio);
    }
    if (setup.startsWith("gone")) {
        // The menu still works on a tile whose file is gone: the source is analysed again (and
        // fails again, the file being gone).
        const qsizetype before = rig_.jobs()->snapshotsFor("p").size();
        // The second of the menu's three entries analyses the source again. The action is
        // triggered directly, so the menu need not be opened.
        tile->menuButton()->entries()->actions()[1]->trigger();
        QTRY_COMPARE(rig_.jobs()->snapshotsFor("p").size(), before + 1);
        // The queue puts the newest job first. Finished jobs still count towards the size, which
        // is why the one more compared with "before" is the new analysis.
        QCOMPARE(rig_.jobs()->snapshotsFor("p").first().kind, JobKind::analyze);
        QVERIFY(rig_.waitForJobs());
        QCOMPARE(rig_.jobs()->snapshotsFor("p").first().status, JobStatus::failed);
    }
}

void TestProjectMediaTab::deleteThroughMenu_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("linked, confirmed") << false << true;
    QTest::newRow("copied, confirmed") << true << true;
    QTest::newRow("linked, cancelled") << false << false;
}
// Runs the deletion from the menu through the confirmation dialog, then looks at the row, the
// tile, the thumbnail and the media file, since each has to go or stay depending on copy and
// confirm.
void TestProjectMediaTab::deleteThroughMenu() {
    QFETCH(bool, copy);
    QFETCH(bool, confirm);
    rig_.tearDown();
    rig_ = MediaRig();
    rig_.makeContainer({{"copy_imports", copy ? "true" : "false"}});
    const QString original = input("talk.mp4");
    auto* tab = showTab();
    QVERIFY(tab);
    QVERIFY(waitForFuture(tab->state()->addFiles({original})));
    QVERIFY(rig_.waitForJobs());
    QTRY_COMPARE(tab->tiles().size(), 1);
    // The thumbnail path is optional and reaches the tile after the row has been updated, so it is
    // waited for before it is dereferenced below.
    QTRY_VERIFY(tab->tiles().first()->asset().thumbnailPath.has_value());
    // Taken as a copy, because the tile goes away with its row while the paths are still needed
    // for the checks on disk.
    const MediaAsset asset = tab->tiles().first()->asset();
    QVERIFY(QFileInfo::exists(*asset.thumbnailPath));

    const QList<QAction*> entries = tab->tiles().first()->menuButton()->entries()->actions();
    QCOMPARE(entries.size(), 3);
    const auto l10n = AppLocalizations::of(tab);
    QCOMPARE(entries[0]->text(), l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    entries[2]->trigger();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()) != nullptr);
    QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), l10n->deleteMedia());
    // The text must tell the user beforehand whether a file will be deleted too: it names the copy
    // for copied media and just the removal from the project for linked media.
    QCOMPARE(dialog->findChild<QLabel*>("dialogMessage")->text(),
             copy ? l10n->mediaAndCopyDeleted() : l10n->mediaRemovedFromProject());
    auto* yes = dialog->findChild<QPushButton*>("confirmButton");
    QCOMPARE(yes->text(), l10n->deleteAction());
    QCOMPARE(yes->property("role").toString(), QStringLiteral("destructive"));
    (confirm ? yes : dialog->findChild<QPushButton*>("cancelButton"))->click();
    QTRY_VERIFY(!openDialog());

    // A cancelled deletion has no event to wait for, so a short fixed wait gives a wrong one time
    // to show before the row, tile, media file and thumbnail are checked.
    if (!confirm) {
        QTest::qWait(100);
        QCOMPARE(rig_.assets().size(), 1);
        QCOMPARE(tab->tiles().size(), 1);
        QVERIFY(QFileInfo::exists(asset.localPath));
        QVERIFY(QFileInfo::exists(*asset.thumbnailPath));
        return;
    }
    QTRY_VERIFY(tab->tiles().isEmpty());
    QVERIFY(rig_.assets().isEmpty());
    QVERIFY(tab->emptyView()->isVisible());
    // Polled by itself, because the picture on disk may be removed a little after the row is gone.
    QTRY_VERIFY(!QFileInfo::exists(*asset.thumbnailPath));
    // A linked source is never touched; a copy in the project goes with its row.
    QVERIFY(QFileInfo::exists(original));
    // For linked media this path is the user's file and has to remain. For copied media it is the
    // file inside the project and has to be gone, while the source checked above survives.
    QCOMPARE(QFileInfo::exists(asset.localPath), !copy);
    QVERIFY(!rig_.notice() || !rig_.notice()->property("error").toBool());
}

// Uses the tiles' rebuild counters and object identity to show what does not happen: jobs and
// changes to one row must not disturb the other tile.
void TestProjectMediaTab::tilesFollowTheirOwnRows() {
    auto* tab = showTab();
    QVERIFY(tab);
    QVERIFY(waitForFuture(tab->state()->addFiles({input("first.mp4"), input("second.mp4")})));
    QVERIFY(rig_.waitForJobs());
    QTRY_COMPARE(tab->tiles().size(), 2);
    QTRY_VERIFY(tab->tiles()[0]->isOpenable() && tab->tiles()[1]->isOpenable());
    // Lets late rebuilds from the import land before the counters are read; one arriving
    // afterwards would look like a rebuild caused by the steps below.
    QTest::qWait(50);
    SourceAssetTile* first = tab->tiles()[0];
    SourceAssetTile* second = tab->tiles()[1];
    QCOMPARE(first->asset().title, QStringLiteral("first"));
    const int firstBuilds = first->rebuilds();
    const int secondBuilds = second->rebuilds();

    // Jobs of the project come and go: no tile is rebuilt.
    auto queue = rig_.jobs();
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    queue->enqueue(JobKind::analyze, "Busy", "p", [hold](JobContext job) {
        job.report(QStringLiteral("half"), 0.5);
        return hold->future();
    });
    QTRY_COMPARE(tab->jobsStrip()->rows().size(), 1);
    hold->finish();
    QVERIFY(rig_.waitForJobs());
    QCOMPARE(first->rebuilds(), firstBuilds);
    QCOMPARE(second->rebuilds(), secondBuilds);

    // The transcription of the first source runs: only its status follows it.
    QVERIFY(first->transcriptionStatus() && second->transcriptionStatus());
    // The card's address serves as proof: if the second tile's status were rebuilt by the first
    // one's progress, the pointer compared below would differ.
    const StatusCard* secondCard = second->transcriptionStatus()->card();
    QVERIFY(secondCard);
    // The job's context is passed out of its function, so the test can report progress at a moment
    // of its choosing. Both this and the promise are shared because the function keeps its own
    // reference to them.
    auto context = std::make_shared<std::optional<JobContext>>();
    auto transcribing = std::make_shared<QPromise<void>>();
    transcribing->start();
    // The job is filed under the id of the first asset, which is how that tile's status finds it
    // and the other one's does not.
    queue->enqueue(JobKind::transcribe, "Transcribe first", first->asset().id, [context, transcribing](JobContext job) {
        *context = job;
        return transcribing->future();
    });
    // The context is empty until the queue has started the job, so it must be waited for before it
    // is dereferenced.
    QTRY_VERIFY(context->has_value());
    (*context)->report(std::nullopt, 0.42);
    // Progress 0.42 has to appear as "42" somewhere in the message; the rest of the wording is
    // left open. The card is fetched anew on each try, as it may be replaced when the
    // transcription starts.
    QTRY_VERIFY(first->transcriptionStatus()->card() &&
                first->transcriptionStatus()->card()->messageLabel()->text().contains("42"));
    QCOMPARE(second->transcriptionStatus()->card(), secondCard);
    transcribing->finish();
    QCOMPARE(first->rebuilds(), firstBuilds);
    QCOMPARE(second->rebuilds(), secondBuilds);

    // One row changes: only its tile hears of it; both tiles stay the same objects.
    await(rig_.container->read(projectRepositoryProvider)
              ->updateAsset(second->asset().id, MediaAssetsCompanion{.title = QStringLiteral("Renamed")}));
    QTRY_COMPARE(second->titleLabel()->fullText(), QStringLiteral("Renamed"));
    QCOMPARE(tab->tiles(), (QList<SourceAssetTile*>{first, second}));
    QCOMPARE(first->rebuilds(), firstBuilds);
    // The counter of the changed tile must rise. This also shows that the counters work, without
    // which the equal values above would prove nothing.
    QVERIFY(second->rebuilds() > secondBuilds);

    // A row goes: its tile goes, the other stays.
    await(rig_.database->run([db = rig_.database.get(), id = first->asset().id](Connection& c) {
        c.remove(db->mediaAssets, db->mediaAssets.id().equals(id));
    }));
    QTRY_COMPARE(tab->tiles(), QList<SourceAssetTile*>{second});
}

// The counts follow from tiles at most 300 px wide, 16 px margins and 12 px gaps. Of 1000 px, 968
// remain: three columns would be about 314 px each, four are 233. Of 560 px, 528 remain: one
// column is too wide, two are 258.
void TestProjectMediaTab::gridLayout_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("wide, left to right") << "en" << 1000 << 4;
    QTest::newRow("narrow") << "en" << 560 << 2;
    QTest::newRow("right to left") << "ar" << 1000 << 4;
}
void TestProjectMediaTab::gridLayout() {
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(int, columns);
    auto* tab = showTab(locale, QSize(width, 900));
    QVERIFY(tab);
    QStringList paths;
    // One clip more than fits in a row, so that tiles[columns] is the first tile of the second
    // row.
    for (int i = 0; i < columns + 1; ++i) paths << input(QStringLiteral("clip%1.mp4").arg(i));
    QVERIFY(waitForFuture(tab->state()->addFiles(paths)));
    QVERIFY(rig_.waitForJobs());
    QTRY_COMPARE(tab->tiles().size(), columns + 1);
    settleLayouts();
    const QList<SourceAssetTile*> tiles = tab->tiles();
    QWidget* grid = tiles[0]->parentWidget();
    for (SourceAssetTile* t : tiles) {
        QVERIFY(t->width() <= 300);
        QCOMPARE(t->height(), 318);
        // Asks the layout what height it needs at the tile's real width, because text that wraps
        // on narrow tiles takes more room within the fixed 318 px.
        QVERIFY2(t->layout()->totalHeightForWidth(t->width()) <= t->height(), "the tile's contents fit");
    }
    const bool rtl = locale == "ar";
    // The first row starts 16 px in from the reading side; neighbours are 12 px apart.
    if (rtl) {
        // QRect::right() is x + width - 1, hence the extra 1. In a grid 1000 px wide, a first tile
        // whose right() is 983 gives 1000 - 983 - 1 = 16.
        QCOMPARE(grid->width() - tiles[0]->geometry().right() - 1, 16);
        QCOMPARE(tiles[0]->x() - tiles[1]->geometry().right() - 1, 12);
    } else {
        QCOMPARE(tiles[0]->x(), 16);
        QCOMPARE(tiles[1]->x() - tiles[0]->geometry().right() - 1, 12);
    }
    QCOMPARE(tiles[0]->y(), 16);
    for (int i = 1; i < columns; ++i) QCOMPARE(tiles[i]->y(), 16);
    // The next row, 12 px below.
    QCOMPARE(tiles[columns]->y(), 16 + 318 + 12);
    // The second row starts under the first tile from either reading side, so the lone last tile
    // must stand at the right in Arabic.
    QCOMPARE(tiles[columns]->x(), tiles[0]->x());
    QVERIFY2(layoutFaults(rig_.root.get()).isEmpty(), qPrintable(layoutFaults(rig_.root.get()).join('\n')));
    saveScreenshot(rig_.root.get(), QStringLiteral("project_media_tab"), locale + QString::number(width));
}

void TestProjectMediaTab::tileActionShowsWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");  // of the window; the tiles' width follows it
    QTest::newRow("Arabic, narrow tiles") << "ar" << 1000;
    QTest::newRow("Arabic, wide tiles") << "ar" << 1300;
    QTest::newRow("French, narrow tiles") << "fr" << 1000;
    QTest::newRow("English, narrow tiles") << "en" << 1000;
}

// A source without sound offers the AI clipping at once: its label is shown whole on the tile,
// wrapped when the tile is narrower than it, and the tile still holds everything.
void TestProjectMediaTab::tileActionShowsWhole() {
    QFETCH(QString, locale);
    QFETCH(int, width);
    auto* tab = showTab(locale, QSize(width, 900));
    QVERIFY(tab);
    // The clip has a picture and no sound, which leaves nothing to transcribe and brings up the
    // action at once.
    QVERIFY(waitForFuture(tab->state()->addFiles({input("silent.mp4", ClipContent::Video)})));
    QVERIFY(rig_.waitForJobs());
    QTRY_COMPARE(tab->tiles().size(), 1);
    SourceAssetTile* tile = tab->tiles().first();
    // Status, card and action may come into being one after another, so the condition tests them
    // in that order and is tried again until the last one is there.
    QTRY_VERIFY(tile->transcriptionStatus() && tile->transcriptionStatus()->card() &&
                tile->transcriptionStatus()->card()->action());
    settleLayouts();
    saveScreenshot(rig_.root.get(), QStringLiteral("project_media_ai_action"), locale + QString::number(width));
    StatusCardAction* action = tile->transcriptionStatus()->card()->action();
    QCOMPARE(action->label(), AppLocalizations::of(tab)->makeReelsWithAI());
    // A shortened label would make the shown text differ from the full one.
    QCOMPARE(action->shownLabel(), action->label());
    // Wrapping needs height as well: the button must be at least as high as its own layout asks
    // for at this width, or the lower lines would be cut off.
    QVERIFY2(action->height() >= action->heightForWidth(action->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(action->height()).arg(action->heightForWidth(action->width()))));
    // The action sits deeper in the widget tree, so its corner is mapped into the tile's
    // coordinates before the rectangles are compared.
    QVERIFY(tile->rect().contains(QRect(action->mapTo(tile, QPoint(0, 0)), action->size())));
    const int needed = tile->layout()->totalHeightForWidth(tile->width());
    QVERIFY2(needed <= tile->height(), qPrintable(QStringLiteral("the tile's contents take %1 of %2").arg(needed).arg(tile->height())));
    QVERIFY2(layoutFaults(rig_.root.get()).isEmpty(), qPrintable(layoutFaults(rig_.root.get()).join('\n')));
}

void TestProjectMediaTab::toolRowHoldsAutoTranscribe_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestProjectMediaTab::toolRowHoldsAutoTranscribe() {
    QFETCH(QString, locale);
    auto* tab = showTab(locale, QSize(1000, 500));
    QVERIFY(tab);
    settleLayouts();
    AutoTranscribeToggle* toggle = tab->autoTranscribeToggle();
    QVERIFY(toggle && toggle->isCompact() && toggle->isVisible());
    // After the Drive button, on the same line, in reading order.
    QWidget* drive = tab->driveButton();
    // With the same parent, both geometries are in the same coordinates and can be compared
    // directly in the next two checks.
    QCOMPARE(toggle->parentWidget(), drive->parentWidget());
    // The two controls may differ in height, so their centres are compared, with 2 px allowed for
    // rounding.
    QVERIFY(qAbs(toggle->geometry().center().y() - drive->geometry().center().y()) <= 2);
    // One line covers both directions: the toggle has to be to the left of the Drive button in
    // Arabic and must not be in English.
    QCOMPARE(toggle->x() < drive->x(), locale == "ar");
    // The suite's settings keep imports from being transcribed: the switch shows that.
    QVERIFY(!toggle->isOn());
    QVERIFY(!toggle->toggleSwitch()->isChecked());
    QVERIFY(!toggle->toolTip().isEmpty());
    // It takes the page's language although it was made before joining it.
    const auto l10n = AppLocalizations::of(tab);
    bool titled = false;
    // Looks for the title among all labels of the toggle and accepts a visible one with the
    // localized text, so the test does not depend on how the toggle is put together.
    for (QLabel* label : toggle->findChildren<QLabel*>()) titled |= label->isVisible() && label->text() == l10n->autoTranscribeLabel();
    QVERIFY(titled);
    QVERIFY2(layoutFaults(rig_.root.get()).isEmpty(), qPrintable(layoutFaults(rig_.root.get()).join('\n')));
    saveScreenshot(rig_.root.get(), QStringLiteral("project_media_tool_row"), locale);
}

CUTLOOM_TEST_MAIN(TestProjectMediaTab)
#include "tst_project_media_tab.moc"
