// Source tiles of imports that did not get through, over a real database, the real media import and
// the FFmpeg and ffprobe on PATH: a file ffprobe cannot read shows that on its tile with a retry; a
// copy that fails on a full disk (the copy's writer answers as a full disk does) leaves no file, and
// its tile says the copy failed (not that the file is missing), the reason in the page's language
// and a retry that copies again; a project folder mounted read-only keeps the chosen file's tile,
// which names the project folder and the reason, with a retry, as its failed row in the queue
// does, and both say so again after a restart; what a killed run left
// (a copy's part, an older version's empty placeholder, an analysis never finished or killed after
// its probe, before the thumbnail) is cleaned up by the start's sweep and shown the same way, instead
// of a spinner that never ends or a source without its pictures for good; a reason the analysis
// keeps with the source (a Drive download that is not a video, a picture stream that yields no
// frame) is what its tile says after a restart too, in the page's language, and not that the file
// is still to be analysed.

#include "app/projects/project_media_tab.h"
#include "app/projects/source_asset_tile.h"
#include "app/sources/asset_activity.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/sources/import_leftovers.h"
#include "app/sources/media_import.h"
#include "app/sources/source_providers.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "tests/support/language_probe.h"
#include "tests/support/drive_stand_in.h"
#include "tests/projects/media_tab_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <cerrno>
#include <cstring>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QStringList chipLabels(const SourceAssetTile* tile) {
    QStringList out;
    for (const TagChip* chip : tile->chips()) out << chip->label();
    return out;
}

bool showsFailure(const SourceAssetTile* tile, const QString& text) {
    return tile->failureLabel()->isVisible() && tile->failureLabel()->fullText() == text && tile->retryButton()->isVisible();
}

}  // namespace

class TestMediaTabFailures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void unreadableFileShowsItsFailure();
    void failureFitsOnItsTile_data();
    void failureFitsOnItsTile();
    void copyOntoFullDiskShowsCopyFailedWithRetry_data();
    void copyOntoFullDiskShowsCopyFailedWithRetry();
    void readOnlyProjectKeepsTheSource_data();
    void readOnlyProjectKeepsTheSource();
    void leftoversOfAKilledRun_data();
    void leftoversOfAKilledRun();
    void keptReasonOutlivesARestart_data();
    void keptReasonOutlivesARestart();

private:
    ProjectMediaTab* showTab();
    SourceAssetTile* onlyTile(ProjectMediaTab* tab);
    MediaRig rig_;
    bool diskFull_ = false;
};

void TestMediaTabFailures::init() {
    rig_ = MediaRig();
    diskFull_ = false;
}

void TestMediaTabFailures::cleanup() { rig_.tearDown(); }

ProjectMediaTab* TestMediaTabFailures::showTab() {
    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    return rig_.show(tab) ? tab : nullptr;
}

SourceAssetTile* TestMediaTabFailures::onlyTile(ProjectMediaTab* tab) {
    if (!waitUntil([tab] { return tab->tiles().size() == 1; })) return nullptr;
    SourceAssetTile* tile = tab->tiles().first();
    return waitUntil([tile] { return tile->isFileChecked(); }) ? tile : nullptr;
}

// Copied into the project first: the copy is there, so its tile has no missing chip, only the
// analysis's failure.
void TestMediaTabFailures::unreadableFileShowsItsFailure() {
    rig_.makeContainer({{"copy_imports", "true"}});
    const QString bad = rig_.dir->writeFile("input/broken.mp4", "this is not a video at all\n");
    auto* tab = showTab();
    QVERIFY(tab);
    QVERIFY(waitForFuture(tab->state()->addFiles({bad})));
    QVERIFY(rig_.waitForJobs());
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    // The failure is the import's own text, in the language of the services.
    const QString expected = defaultLocalizations()->notReadableMedia("broken.mp4");
    QTRY_VERIFY(showsFailure(tile, expected));
    QVERIFY(!tile->probingSpinner());
    QTRY_VERIFY(!tile->isMissing());
    QVERIFY(!chipLabels(tile).contains(AppLocalizations::of(tab)->fileMissing()));
    QVERIFY(!tile->isOpenable());
    QCOMPARE(tile->retryButton()->text(), AppLocalizations::of(tab)->retryAction());

    // The retry analyses the file again, which still cannot be read: the same failure comes back.
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(rig_.jobs()->snapshots().size(), 3);  // the copy, its analysis, the retry
    QVERIFY(rig_.waitForJobs());
    QCOMPARE(rig_.jobs()->snapshots().first().status, JobStatus::failed);
    QTRY_VERIFY(showsFailure(tile, expected));
}

void TestMediaTabFailures::failureFitsOnItsTile_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("windowWidth");  // the tiles' width follows it
    QTest::newRow("Arabic, narrow tiles") << "ar" << 1000;
    QTest::newRow("Arabic, wide tiles") << "ar" << 1300;
    QTest::newRow("French") << "fr" << 1000;
}

// A failure that takes several lines on a tile of fixed height: the reason is shown whole, inside
// the tile, and the retry beside it and the status card under it keep their room.
void TestMediaTabFailures::failureFitsOnItsTile() {
    QFETCH(QString, language);
    QFETCH(int, windowWidth);
    const cutloom::test::RunLanguage runLanguage(language);
    rig_.makeContainer({{"copy_imports", "true"}});
    const QString bad = rig_.dir->writeFile("input/interview-with-the-guest-part-two.mp4", "not a video\n");
    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language, QSize(windowWidth, 760)));
    QVERIFY(waitForFuture(tab->state()->addFiles({bad})));
    QVERIFY(rig_.waitForJobs());
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    QTRY_VERIFY(tile->failureLabel()->isVisible());
    settleLayouts();
    saveScreenshot(rig_.root.get(), QStringLiteral("media-tab-failure-%1").arg(windowWidth), language);

    LineClampLabel* reason = tile->failureLabel();
    // Shown whole, or cut with the whole of it in the tool tip.
    QVERIFY(!reason->isElided() || reason->toolTip().contains(reason->fullText()));
    const QRect reasonBox(reason->mapTo(tile, QPoint(0, 0)), reason->size());
    QVERIFY2(reason->height() >= reason->heightForWidth(reason->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(reason->height()).arg(reason->heightForWidth(reason->width()))));
    QVERIFY(tile->rect().contains(reasonBox));
    QPushButton* retry = tile->retryButton();
    const QRect retryBox(retry->mapTo(tile, QPoint(0, 0)), retry->size());
    QVERIFY(retry->isVisible());
    QVERIFY2(retry->width() >= retry->sizeHint().width() && retry->height() >= retry->sizeHint().height(),
             qPrintable(QStringLiteral("%1x%2 < %3x%4").arg(retry->width()).arg(retry->height())
                            .arg(retry->sizeHint().width()).arg(retry->sizeHint().height())));
    QVERIFY(tile->rect().contains(retryBox));
    QVERIFY(!retryBox.intersects(reasonBox));
    // The transcription status below the failure keeps its own room.
    if (QWidget* status = tile->findChild<QWidget*>(QStringLiteral("assetTranscriptionStatus")); status && status->isVisible()) {
        const QRect statusBox(status->mapTo(tile, QPoint(0, 0)), status->size());
        QVERIFY(status->height() >= status->minimumSizeHint().height());
        QVERIFY(!statusBox.intersects(reasonBox));
        QVERIFY(!statusBox.intersects(retryBox));
        QVERIFY(tile->rect().contains(statusBox));
    }
    QVERIFY2(layoutFaults(rig_.root.get()).isEmpty(), qPrintable(layoutFaults(rig_.root.get()).join(QLatin1Char('\n'))));
}

void TestMediaTabFailures::copyOntoFullDiskShowsCopyFailedWithRetry_data() {
    QTest::addColumn<QString>("language");  // of the page and of the services, as in the application
    QTest::addColumn<bool>("restart");      // the application is started again before the retry
    QTest::newRow("English") << "en" << false;
    QTest::newRow("Arabic") << "ar" << false;
    QTest::newRow("English, after a restart") << "en" << true;
    QTest::newRow("Arabic, after a restart") << "ar" << true;
}

void TestMediaTabFailures::copyOntoFullDiskShowsCopyFailedWithRetry() {
    QFETCH(QString, language);
    QFETCH(bool, restart);
    const cutloom::test::RunLanguage runLanguage(language);
    rig_.makeContainer({{"copy_imports", "true"}});
    bool* diskFull = &diskFull_;
    diskFull_ = true;
    rig_.container->overrideRecipe(mediaImportProvider, [diskFull](ProviderRef& ref) {
        MediaImport::Config c;
        c.projects = ref.watch(projectRepositoryProvider);
        c.transcripts = ref.watch(transcriptRepositoryProvider);
        c.ffmpeg = ref.watch(ffmpegServiceProvider);
        c.ytDlp = ref.watch(ytDlpServiceProvider);
        c.jobs = ref.read(jobQueueProvider).get();
        c.encoderOrder = {VideoEncoder::x264};
        c.activity = ref.read(assetActivityProvider);
        // Half of each chunk goes, then the write fails as it does on a full disk.
        c.copyWriter = [diskFull](QFile& sink, const QByteArray& chunk) -> qint64 {
            if (!*diskFull) return sink.write(chunk);
            sink.write(chunk.left(chunk.size() / 2));
            errno = ENOSPC;
            return -1;
        };
        return std::make_shared<MediaImport>(std::move(c));
    });
    ClipSpec shape;
    shape.durationMs = 800;
    const QString source = rig_.clip("talk", shape);
    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language));
    const auto l10n = AppLocalizations::of(tab);
    QVERIFY(waitForFuture(tab->state()->addFiles({source})));
    // The notice says the copy is under way, not that the file is in.
    QTRY_VERIFY(rig_.notice());
    QCOMPARE(rig_.notice()->text(), l10n->filesQueuedForCopy(1));
    QVERIFY(rig_.waitForJobs());
    QCOMPARE(rig_.jobs()->snapshots().size(), 1);  // no analysis of a copy that is not there
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    const MediaAsset asset = tile->asset();
    QVERIFY(!QFileInfo::exists(asset.localPath));
    QCOMPARE(QDir(QFileInfo(asset.localPath).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    const auto services = defaultLocalizations();
    const QString expected = services->copyFileFailed("talk.mp4", services->fileReasonDiskFull());
    QTRY_VERIFY(showsFailure(tile, expected));
    QVERIFY(tile->isMissing());
    QVERIFY(!tile->probingSpinner());
    // The chosen file is intact: what failed is the copy.
    QCOMPARE(chipLabels(tile).last(), l10n->copyFailedChip());
    QVERIFY(!chipLabels(tile).contains(l10n->fileMissing()));
    saveScreenshot(rig_.root.get(), QStringLiteral("media_tab_full_disk"), language);
    if (restart) {
        // The next start says the same: the reason and the file, not only that it was not copied.
        rig_.restart();
        QVERIFY(waitForFuture(sweepImportLeftovers(*rig_.container)));
        tab = new ProjectMediaTab(*rig_.container, rig_.project);
        QVERIFY(rig_.show(tab, language));
        tile = onlyTile(tab);
        QVERIFY(tile);
        QTRY_VERIFY2(showsFailure(tile, expected), qPrintable(tile->failureLabel()->fullText()));
        QVERIFY(tile->isMissing());
        QCOMPARE(chipLabels(tile).last(), l10n->copyFailedChip());
        saveScreenshot(rig_.root.get(), QStringLiteral("media_tab_full_disk_after_restart"), language);
    }

    // Space again: the retry copies from the chosen file and the analysis follows.
    diskFull_ = false;
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    QVERIFY(rig_.waitForJobs());
    QTRY_VERIFY(tile->durationBadge());
    QTRY_VERIFY(tile->isOpenable());
    QVERIFY(!tile->retryButton()->isVisible());
    QVERIFY(!tile->failureLabel()->isVisible());
    QVERIFY(!chipLabels(tile).contains(l10n->fileMissing()));
    QVERIFY(!chipLabels(tile).contains(l10n->copyFailedChip()));
    QCOMPARE(QFileInfo(tile->asset().localPath).size(), QFileInfo(source).size());
    // The copy went through: its reason is gone with it, and the next start has nothing to say.
    QTRY_VERIFY(!tile->asset().analysisError);
    rig_.restart();
    QVERIFY(waitForFuture(sweepImportLeftovers(*rig_.container)));
    tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language));
    tile = onlyTile(tab);
    QVERIFY(tile);
    QTRY_VERIFY(tile->isOpenable());
    QVERIFY(!tile->failureLabel()->isVisible());
}

void TestMediaTabFailures::readOnlyProjectKeepsTheSource_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("restart");  // the application is started again before the retry
    QTest::newRow("English") << "en" << false;
    QTest::newRow("Arabic") << "ar" << false;
    QTest::newRow("English, after a restart") << "en" << true;
    QTest::newRow("Arabic, after a restart") << "ar" << true;
}

// Only inside a mount namespace of its own (see tests/projects/CMakeLists.txt).
void TestMediaTabFailures::readOnlyProjectKeepsTheSource() {
    QFETCH(QString, language);
    QFETCH(bool, restart);
    if (qEnvironmentVariable("CUTLOOM_SMALL_DISK").isEmpty()) QSKIP("no mount namespace (run through with_small_tmpfs.sh)");
    const QString root = rig_.dir->mkdir("projects/ro");
    for (const char* folder : {"source", "cache", "transcript", "renders"}) QVERIFY(QDir(root).mkpath(folder));
    rig_.makeContainer({{"copy_imports", "true"}}, root);
    ClipSpec shape;
    shape.durationMs = 600;
    const QString chosen = rig_.clip("talk", shape);
    QVERIFY(makeFolderReadOnly(root));
    const auto before = defaultLocalizations();
    const auto services = lookupAppLocalizations(language);
    setDefaultLocalizations(services);
    struct Restore {
        AppLocalizationsPtr before;
        QString root;
        ~Restore() {
            setDefaultLocalizations(before);
            undoReadOnly(root);
        }
    } restore{before, root};

    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language));
    QVERIFY(waitForFuture(tab->state()->addFiles({chosen})));
    QVERIFY(rig_.waitForJobs());
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    const QString expected = services->fileWriteFailedProject(displayPath(root), services->fileReasonReadOnly());
    QTRY_VERIFY2(showsFailure(tile, expected), qPrintable(tile->failureLabel()->fullText()));
    QCOMPARE(chipLabels(tile).last(), AppLocalizations::of(tab)->copyFailedChip());
    saveScreenshot(rig_.root.get(), QStringLiteral("media_tab_read_only_project"), language);
    QVERIFY(QFileInfo(chosen).isFile());
    const QList<JobSnapshot> jobs = rig_.jobs()->snapshots();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().status, JobStatus::failed);
    QCOMPARE(jobs.first().error.value_or(QString()), expected);
    if (restart) {
        // The next start names the folder and the reason again.
        rig_.restart();
        QVERIFY(waitForFuture(sweepImportLeftovers(*rig_.container)));
        tab = new ProjectMediaTab(*rig_.container, rig_.project);
        QVERIFY(rig_.show(tab, language));
        tile = onlyTile(tab);
        QVERIFY(tile);
        QTRY_VERIFY2(showsFailure(tile, expected), qPrintable(tile->failureLabel()->fullText()));
        QCOMPARE(chipLabels(tile).last(), AppLocalizations::of(tab)->copyFailedChip());
        saveScreenshot(rig_.root.get(), QStringLiteral("media_tab_read_only_project_after_restart"), language);
    }

    // Writable again: the retry makes the copy.
    QVERIFY(undoReadOnly(root));
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    QVERIFY(rig_.waitForJobs());
    QTRY_VERIFY(tile->isOpenable());
    QCOMPARE(QFileInfo(tile->asset().localPath).size(), QFileInfo(chosen).size());
    QVERIFY(pathIsInside(tile->asset().localPath, QDir(root).filePath("source")));
}

void TestMediaTabFailures::leftoversOfAKilledRun_data() {
    QTest::addColumn<QString>("left");  // what the killed run left
    QTest::addColumn<bool>("spinsBefore");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("copy");
    QTest::newRow("a copy's part") << "part" << false << true << true;
    QTest::newRow("an older version's empty placeholder") << "placeholder" << true << true << true;
    QTest::newRow("an analysis never finished") << "analysis" << true << false << false;
    QTest::newRow("killed after the probe, before the thumbnail") << "probed" << false << false << false;
}

void TestMediaTabFailures::leftoversOfAKilledRun() {
    QFETCH(QString, left);
    QFETCH(bool, spinsBefore);
    QFETCH(bool, missing);
    QFETCH(bool, copy);
    rig_.makeContainer();
    ClipSpec shape;
    shape.durationMs = 600;
    const QString chosen = rig_.clip("talk", shape);
    const QString target = QDir(rig_.project.rootPath).filePath("source/talk.mp4");
    QDir().mkpath(QFileInfo(target).path());
    if (copy) {
        QVERIFY(!rig_.dir->writeFile("projects/p/source/talk.mp4.part", "half a copy").isEmpty());
        if (left == "placeholder") QVERIFY(!rig_.dir->writeFile("projects/p/source/talk.mp4", QByteArray()).isEmpty());
    }
    auto projects = rig_.container->read(projectRepositoryProvider);
    const MediaAsset added = await(projects->addAsset({.localPath = copy ? target : chosen, .projectId = "p",
                                                       .sourceRef = chosen, .sourceType = "local", .title = "talk",
                                                       .linked = !copy}));
    if (left == "probed") {
        // What the probe stored before the run was killed; no derived file yet.
        MediaAssetsCompanion probed;
        probed.durationMs = 600;
        probed.width = qint64(shape.width);
        probed.height = qint64(shape.height);
        probed.videoCodec = QStringLiteral("h264");
        probed.audioCodec = QStringLiteral("aac");
        probed.hasAudio = true;
        await(projects->updateAsset(added.id, probed));
    }
    auto* tab = showTab();
    QVERIFY(tab);
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    QCOMPARE(tile->probingSpinner() != nullptr, spinsBefore);

    // The start's sweep.
    QVERIFY(waitForFuture(sweepImportLeftovers(*rig_.container)));
    QVERIFY(!QFileInfo::exists(target + ".part"));
    const auto l10n = AppLocalizations::of(tab);
    const auto services = defaultLocalizations();
    const QString expected = copy ? services->sourceNotCopied() : services->sourceNotAnalysed();
    // A placeholder that went is noticed when the tile looks at its file again.
    tab->hide();
    tab->show();
    QTRY_VERIFY(showsFailure(tile, expected));
    QTRY_VERIFY(!tile->probingSpinner());
    QTRY_COMPARE(tile->isMissing(), missing);
    // A copy that never finished says so; an analysed file that is gone is missing.
    QCOMPARE(chipLabels(tile).contains(l10n->copyFailedChip()), missing && copy);
    QCOMPARE(chipLabels(tile).contains(l10n->fileMissing()), missing && !copy);

    // The retry copies (or analyses) again and the source comes through.
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    QVERIFY(rig_.waitForJobs());
    QTRY_VERIFY(tile->isOpenable());
    QVERIFY(!tile->retryButton()->isVisible());
    QCOMPARE(QFileInfo(tile->asset().localPath).size(), QFileInfo(chosen).size());
    const std::optional<MediaAsset> stored = await(projects->findAsset(added.id));
    QVERIFY(stored && stored->thumbnailPath && stored->stripPath && stored->waveformPath);
    QVERIFY(QFileInfo(*stored->thumbnailPath).size() > 0);
}

void TestMediaTabFailures::keptReasonOutlivesARestart_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("language");  // of the page and of the services
    for (const char* language : {"en", "ar"}) {
        QTest::addRow("Drive download that is not a video, %s", language) << "drive" << language;
        QTest::addRow("picture stream that yields no frame, %s", language) << "no frame" << language;
    }
}

void TestMediaTabFailures::keptReasonOutlivesARestart() {
    QFETCH(QString, fixture);
    QFETCH(QString, language);
    const cutloom::test::RunLanguage runLanguage(language);
    rig_.makeContainer();
    auto* tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language));
    const auto l10n = AppLocalizations::of(tab);
    QString expected;
    FakeDriveAccount drive;
    if (fixture == "drive") {
        // Drive answers with a sign-in page instead of the video's bytes.
        const QString id = drive.drive.addFile("talk.mp4", "root", "<!DOCTYPE html><html>Sign in</html>\n", "video/mp4");
        rig_.container->read(mediaImportProvider)->enqueueDriveDownload(rig_.project, *drive.connection, {id, "talk.mp4"}, false);
        expected = l10n->notReadableMedia(id.left(6) + "_talk.mp4");
    } else {
        const QString path = QDir(rig_.dir->mkdir("input")).filePath("talk.mkv");
        QProcess p;
        p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi",
                               "-i", "color=s=64x36:d=1", "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "libx264",
                               "-frames:v", "0", path});
        QVERIFY(p.waitForFinished(20000) && p.exitCode() == 0);
        QVERIFY(waitForFuture(tab->state()->addFiles({path})));
        expected = l10n->sourceThumbnailNotMade();
    }
    QVERIFY(rig_.waitForJobs());
    SourceAssetTile* tile = onlyTile(tab);
    QVERIFY(tile);
    QTRY_VERIFY(showsFailure(tile, expected));
    const MediaAsset asset = tile->asset();

    rig_.restart();
    QVERIFY(waitForFuture(sweepImportLeftovers(*rig_.container)));
    tab = new ProjectMediaTab(*rig_.container, rig_.project);
    QVERIFY(rig_.show(tab, language));
    tile = onlyTile(tab);
    QVERIFY(tile);
    QTRY_VERIFY(showsFailure(tile, expected));
    QVERIFY(!tile->probingSpinner());
    QVERIFY(!tile->isMissing());
    saveScreenshot(rig_.root.get(), QStringLiteral("media_tab_kept_reason_") + QString(fixture).replace(' ', '_'), language);

    // The cause gone (a real video in the file's place), the retry brings the source through.
    QVERIFY(QFile::remove(asset.localPath) && QFile::copy(rig_.clip("good"), asset.localPath));
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    QVERIFY(rig_.waitForJobs());
    QTRY_VERIFY(tile->isOpenable());
    QTRY_VERIFY(!tile->failureLabel()->isVisible());
    QVERIFY(!tile->retryButton()->isVisible());
    const std::optional<MediaAsset> stored = await(rig_.container->read(projectRepositoryProvider)->findAsset(asset.id));
    QVERIFY(stored && stored->thumbnailPath && !stored->analysisError);
}

CUTLOOM_TEST_MAIN(TestMediaTabFailures)
#include "tst_media_tab_failures.moc"
