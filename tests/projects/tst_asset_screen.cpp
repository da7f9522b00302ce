// The asset page over a real database with a fake media player: a source that does not exist (or
// goes while shown), which path it plays and at which frame rate, the switch to a proxy that the
// real analysis makes while the page is open (and no reopening for other changes), the layout and
// the way back, and the transcript panel with its jobs strip and its two views.

#include "app/data/transcript_repository.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/projects/asset_screen.h"
#include "app/projects/asset_transcript_panel.h"
#include "app/projects/transcript_source_panel.h"
#include "app/sources/source_providers.h"
#include "app/tools/job_views.h"
#include "app/ui/shared_controls.h"
#include "tests/projects/media_tab_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QFrame>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Shows an AssetScreen on rows of a real database and judges it by its widgets and by the log of a
// fake player. Tests put the source in place first, by seed() or a real import, then build the
// page, then wait with the QTRY macros, because database changes reach the page through the event
// loop. opens() reduces the player's log to the paths opened, in order, which is how a wrong
// choice of file or a needless reopening shows up. rig_ is renewed for each test and data row,
// while fake_ is only a borrowed pointer to the player handed to the page's controller.
class TestAssetScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void missingAsset();
    void assetDeletedWhileShown();
    void playablePath_data();
    void playablePath();
    void switchesToTheProxyWhenMade();
    void unreadableFiles_data();
    void unreadableFiles();
    void layoutAndBack_data();
    void layoutAndBack();
    void transcriptPanel();
    void splitStaysWhenAWordIsSelected_data();
    void splitStaysWhenAWordIsSelected();

private:
    AssetScreen* showPage(const QString& assetId, const QString& locale = QStringLiteral("en"), QSize size = QSize(1260, 720));
    MediaAsset seed(const QString& id, std::optional<QString> proxy = std::nullopt, std::optional<double> fps = std::nullopt);
    QStringList opens() const;

    MediaRig rig_;
    FakeMediaPlayer* fake_ = nullptr;
};

void TestAssetScreen::init() {
    // Qt Test runs init before each test function and each data row, so no row or job of an
    // earlier case is left in the rig.
    rig_ = MediaRig();
    rig_.makeContainer();
}

void TestAssetScreen::cleanup() {
    // The player belongs to the page's controller, so the borrowed pointer is dropped before the
    // teardown.
    fake_ = nullptr;
    rig_.tearDown();
}

AssetScreen* TestAssetScreen::showPage(const QString& assetId, const QString& locale, QSize size) {
    auto player = std::make_unique<FakeMediaPlayer>();
    // The pointer is taken before the move below, since the unique_ptr is empty afterwards.
    fake_ = player.get();
    auto* page = new AssetScreen(*rig_.container, "p", assetId, std::make_unique<PlayerController>(std::move(player)));
    // A page that could not be shown comes back as null, so the caller's QVERIFY(page) ends the
    // test at that point.
    return rig_.show(page, locale, size) ? page : nullptr;
}

MediaAsset TestAssetScreen::seed(const QString& id, std::optional<QString> proxy, std::optional<double> fps) {
    // Only the row is made: no file is written at localPath or at the proxy path, which is enough
    // because the fake player stands in for real playback.
    MediaAsset a{.id = id, .projectId = "p", .sourceType = "local", .sourceRef = "/x/" + id,
                 .title = "Talk " + id, .localPath = rig_.dir->filePath(id + ".mp4")};
    a.linked = true;
    a.durationMs = 60000;
    a.width = 1920;
    a.height = 1080;
    // An empty fps stands for a source whose frame rate is not known.
    a.fps = fps;
    a.proxyPath = proxy;
    a.createdAt = QDateTime::fromSecsSinceEpoch(5);
    AppDatabase* db = rig_.database.get();
    // Waiting for the insert means the row is there before a page is built on it.
    await(db->run([db, a](Connection& c) { c.insert(db->mediaAssets, a); }));
    return a;
}

QStringList TestAssetScreen::opens() const {
    QStringList out;
    // Before a page exists there is no player, which counts as nothing opened.
    if (!fake_) return out;
    for (const QString& line : fake_->log) {
        // The prefix "open " has five characters, so "open /d/a.mp4" gives "/d/a.mp4"; other
        // entries, such as "pause no", are skipped.
        if (line.startsWith("open ")) out << line.mid(5);
    }
    return out;
}

void TestAssetScreen::missingAsset() {
    auto* page = showPage("gone");
    QVERIFY(page);
    QTRY_COMPARE(page->view(), AssetScreen::View::notFound);
    QCOMPARE(page->notFoundView()->title(), AppLocalizations::of(page)->mediaNotFound());
    QVERIFY(page->notFoundView()->isVisible());
    QVERIFY(!page->playerView());
    // That something does not happen cannot be polled for, so the event loop runs for a moment
    // before the log is checked.
    QTest::qWait(50);
    QVERIFY(opens().isEmpty());
    QVERIFY(!page->state()->openedPath());
}

void TestAssetScreen::assetDeletedWhileShown() {
    const MediaAsset a = seed("a");
    auto* page = showPage("a");
    QVERIFY(page);
    QTRY_COMPARE(page->view(), AssetScreen::View::asset);
    // The file must be open before play() is called, or the later check that playing stops would
    // prove nothing.
    QTRY_COMPARE(opens(), QStringList{a.localPath});
    page->state()->player()->play();
    QTRY_VERIFY(page->state()->player()->playing());
    // The row is removed directly in the database, so the page can learn of it only from the
    // change to the table.
    await(rig_.database->run([db = rig_.database.get()](Connection& c) {
        c.remove(db->mediaAssets, db->mediaAssets.id().equals(QStringLiteral("a")));
    }));
    QTRY_COMPARE(page->view(), AssetScreen::View::notFound);
    // Nothing plays on behind the not-found view, and nothing else is opened.
    QTRY_VERIFY(!page->state()->player()->playing());
    QCOMPARE(opens(), QStringList{a.localPath});
}

void TestAssetScreen::playablePath_data() {
    QTest::addColumn<QString>("proxy");  // "-": none
    QTest::addColumn<double>("fps");     // 0: none
    QTest::addColumn<bool>("fromProxy");
    QTest::addColumn<double>("frameRate");
    // Each row gives the stored proxy and fps, then whether the proxy is the path played and the
    // frame rate the player must have.
    QTest::newRow("proxy preferred") << "proxy.mp4" << 25.0 << true << 25.0;
    // Without a stored frame rate the player is expected to fall back to 30.
    QTest::newRow("no proxy, no frame rate") << "-" << 0.0 << false << 30.0;
    // A proxy path that is present but empty counts as no proxy, so the source file plays, still
    // at its own 50 frames per second.
    QTest::newRow("empty proxy path") << "" << 50.0 << false << 50.0;
}
void TestAssetScreen::playablePath() {
    QFETCH(QString, proxy);
    QFETCH(double, fps);
    QFETCH(bool, fromProxy);
    QFETCH(double, frameRate);
    std::optional<QString> proxyPath;
    // "-" leaves the optional empty, while "" fills it with an empty string; the two are different
    // states of the row and both must lead to the source file.
    if (proxy != "-") proxyPath = proxy.isEmpty() ? QString() : rig_.dir->filePath(proxy);
    const MediaAsset a = seed("a", proxyPath, fps > 0 ? std::optional<double>(fps) : std::nullopt);
    auto* page = showPage("a");
    QVERIFY(page);
    // Dereferencing proxyPath is fine here because the rows with fromProxy set also name a proxy.
    const QString expected = fromProxy ? *proxyPath : a.localPath;
    QTRY_COMPARE(opens(), QStringList{expected});
    QCOMPARE(page->state()->openedPath(), std::optional<QString>(expected));
    QCOMPARE(page->state()->player()->frameRate(), frameRate);
}

void TestAssetScreen::switchesToTheProxyWhenMade() {
    // Both sides above 1080: the analysis makes a proxy, here while the page is open.
    ClipSpec shape;
    shape.width = 1200;
    shape.height = 1100;
    shape.durationMs = 400;
    const QString clip = rig_.clip("big", shape);
    // Holding the analysis keeps the proxy from being made before the page has opened the original
    // clip.
    rig_.holdAnalysis();
    // The clip is imported through the real provider, not by seed(), so that the analysis job
    // which makes the proxy is queued for it.
    await(rig_.container->read(mediaImportProvider)->importLocalMediaFiles(rig_.project, {clip}, false));
    const QList<MediaAsset> assets = rig_.assets();
    QCOMPARE(assets.size(), 1);
    QVERIFY(!assets[0].proxyPath);
    auto* page = showPage(assets[0].id);
    QVERIFY(page);
    QTRY_COMPARE(opens(), QStringList{clip});
    QCOMPARE(page->state()->player()->frameRate(), 30.0);  // not probed yet

    rig_.releaseAnalysis();
    // Making the proxy is a real encoding job, hence the limit of a minute.
    QVERIFY(rig_.waitForJobs(60000));
    const MediaAsset probed = rig_.assets()[0];
    QVERIFY(probed.proxyPath.has_value());
    QVERIFY(QFileInfo::exists(*probed.proxyPath));
    // The whole list is compared: the clip first, then the proxy, each opened once.
    QTRY_COMPARE(opens(), (QStringList{clip, *probed.proxyPath}));
    // The rate has moved from the fallback of 30 to the one the analysis found, so the switch must
    // carry the new frame rate along with the new path.
    QCOMPARE(page->state()->player()->frameRate(), 25.0);

    // A change that leaves the path alone does not reopen.
    await(rig_.container->read(projectRepositoryProvider)
              ->updateAsset(probed.id, MediaAssetsCompanion{.title = QStringLiteral("Renamed")}));
    // The new title proves that the page has handled the changed row; only then does an unchanged
    // count of opens mean anything.
    QTRY_COMPARE(page->titleLabel()->text(), QStringLiteral("Renamed"));
    QCOMPARE(opens().size(), 2);
}

void TestAssetScreen::unreadableFiles_data() {
    QTest::addColumn<bool>("proxyFails");
    QTest::addColumn<bool>("fileFails");
    // The row has a proxy the player refuses, so the source file is tried next and no notice is
    // due.
    QTest::newRow("proxy gone: the file plays") << true << false;
    // With no proxy to fall back from, the refused source file is the end of the line and the user
    // must be told.
    QTest::newRow("file unreadable, no proxy") << false << true;
}
void TestAssetScreen::unreadableFiles() {
    QFETCH(bool, proxyFails);
    QFETCH(bool, fileFails);
    const QString proxy = rig_.dir->filePath("a_proxy.mp4");
    const MediaAsset a = seed("a", proxyFails ? std::optional<QString>(proxy) : std::nullopt);
    // The player is built here and not by showPage(), because its unreadable paths must be set
    // before the page opens its first file.
    auto player = std::make_unique<FakeMediaPlayer>();
    fake_ = player.get();
    if (proxyFails) fake_->unreadable << proxy;
    if (fileFails) fake_->unreadable << a.localPath;
    auto* page = new AssetScreen(*rig_.container, "p", "a", std::make_unique<PlayerController>(std::move(player)));
    QVERIFY(rig_.show(page));
    // With a failing proxy the log must hold both attempts in this order; without one there is a
    // single attempt.
    const QStringList expected = proxyFails ? QStringList{proxy, a.localPath} : QStringList{a.localPath};
    QTRY_COMPARE(opens(), expected);
    // openedPath() names the source file in both cases, even when the player could not read it.
    QCOMPARE(page->state()->openedPath(), std::optional<QString>(a.localPath));
    // A change of the row does not try the failed proxy again.
    await(rig_.container->read(projectRepositoryProvider)->updateAsset("a", MediaAssetsCompanion{.title = QStringLiteral("New")}));
    // The title shows that the changed row has arrived, so the comparison after it covers the
    // page's reaction to it.
    QTRY_COMPARE(page->titleLabel()->text(), QStringLiteral("New"));
    QCOMPARE(opens(), expected);
    if (fileFails) {
        QTRY_VERIFY(rig_.notice());
        QVERIFY(rig_.notice()->property("error").toBool());
        // The message names the file without its folder.
        QCOMPARE(rig_.notice()->text(), AppLocalizations::of(page)->cantRead(QStringLiteral("a.mp4")));
    } else {
        // A short wait gives a mistaken notice time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!rig_.notice());
    }
}

void TestAssetScreen::layoutAndBack_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}
// Runs once left to right and once right to left; the comparisons of positions below are mirrored
// by rtl.
void TestAssetScreen::layoutAndBack() {
    QFETCH(QString, locale);
    const MediaAsset a = seed("a");
    auto* page = showPage("a", locale);
    QVERIFY(page);
    QTRY_COMPARE(page->view(), AssetScreen::View::asset);
    // Sizes are read only after the layouts have settled, since earlier ones may be provisional.
    settleLayouts();
    QCOMPARE(page->titleLabel()->text(), a.title);
    QWidget* player = page->playerView();
    QWidget* panel = page->transcriptPanel();
    QVERIFY(player && panel);
    // Five ninths to four ninths, one pixel of divider between.
    const double ratio = double(player->width()) / panel->width();
    // 5/9 divided by 4/9 is 1.25; the tolerance of 0.03 leaves room for widths rounded to whole
    // pixels.
    QVERIFY2(std::abs(ratio - 1.25) < 0.03, qPrintable(QString::number(ratio)));
    auto* divider = page->findChild<QFrame*>("assetDivider");
    QVERIFY(divider);
    QCOMPARE(divider->width(), 1);
    const bool rtl = locale == "ar";
    // mapTo puts both widgets in the page's coordinates, so they can be compared although their
    // parents may differ. The player is on the left in English and on the right in Arabic.
    QCOMPARE(player->mapTo(page, QPoint()).x() < panel->mapTo(page, QPoint()).x(), !rtl);
    // The (Latin) title stands by the back button, on the side the page reads from.
    QCOMPARE(bool(page->titleLabel()->alignment() & Qt::AlignRight), rtl);
    QCOMPARE(page->backButton()->mapTo(page, QPoint()).x() > page->titleLabel()->mapTo(page, QPoint()).x(), rtl);
    // Space plays, anywhere on the page but in a text field.
    page->activateWindow();
    // The key goes to the player view and not to the page itself, so this also covers the shortcut
    // working from a child widget.
    QTest::keyClick(player, Qt::Key_Space);
    QTRY_VERIFY(fake_->log.contains("pause no"));
    saveScreenshot(rig_.root.get(), QStringLiteral("asset_screen"), locale);

    page->backButton()->click();
    // The way back leads to the project, and exactly one navigation is recorded.
    QCOMPARE(rig_.navigator->locations, QStringList{"/projects/p"});
}

// Covers the panel's two views in turn: the source panel while there is no transcript, the
// transcript panel while there is one, and never both.
void TestAssetScreen::transcriptPanel() {
    const MediaAsset a = seed("a");
    // A second source gives the strip's filter something to leave out.
    seed("b");
    auto* page = showPage("a");
    QVERIFY(page);
    QTRY_COMPARE(page->view(), AssetScreen::View::asset);
    AssetTranscriptPanel* panel = page->transcriptPanel();
    // No transcript: the ways to get one.
    QTRY_VERIFY(panel->sourcePanel());
    QCOMPARE(panel->sourcePanel()->asset().id, QStringLiteral("a"));
    QVERIFY(!panel->transcriptPanel());

    // Only this source's transcriptions are in the strip.
    auto queue = rig_.jobs();
    // One promise serves all three jobs, so they stay unfinished together and a single finish()
    // ends them.
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    queue->enqueue(JobKind::transcribe, "Transcribe a", "a", [hold](JobContext) { return hold->future(); });
    queue->enqueue(JobKind::transcribe, "Transcribe b", "b", [hold](JobContext) { return hold->future(); });
    // Job "b" differs in its source and this one in its kind, so the single row expected below
    // tests both halves of the filter.
    queue->enqueue(JobKind::analyze, "Analyze a", "a", [hold](JobContext) { return hold->future(); });
    QTRY_COMPARE(panel->jobsStrip()->rows().size(), 1);
    QCOMPARE(panel->jobsStrip()->rows()[0]->snapshot().title, QStringLiteral("Transcribe a"));
    // A job that was still waiting gets a future that is already finished when its body runs.
    hold->finish();

    // A transcript arrives: the transcript view beside the page's player; it goes again with it.
    Transcript t;
    t.segments = {TranscriptSegment{0, 1200, {Word{0, 500, QStringLiteral("Halo"), {}}, Word{500, 1200, QStringLiteral("semua"), {}}}}};
    TranscriptRepository transcripts(rig_.database.get());
    await(transcripts.upsert("a", t));
    QTRY_VERIFY(panel->transcriptPanel());
    QVERIFY(!panel->sourcePanel());
    // The whole transcript is compared, so times and word order count as well as text.
    QCOMPARE(panel->transcriptPanel()->state()->transcript(), t);
    await(transcripts.remove("a"));
    QTRY_VERIFY(panel->sourcePanel());
    // Neither the arrival nor the removal of the transcript may reopen the media file.
    QCOMPARE(opens(), QStringList{a.localPath});
}

void TestAssetScreen::splitStaysWhenAWordIsSelected_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide window") << 1260;
    QTest::newRow("a window of 1000") << 1000;
    QTest::newRow("a window of 800") << 800;
    // At this width the panes cannot have the widths they ask for, yet the same shares must hold.
    QTest::newRow("narrower than the panes ask for") << 660;
}

void TestAssetScreen::splitStaysWhenAWordIsSelected() {
    QFETCH(int, width);
    seed("a");
    // A talk of some length: segments of many words.
    Transcript t;
    for (int s = 0; s < 6; ++s) {
        // Segment s covers 9 seconds from s × 10 seconds. Its 30 words start every 300 ms and last
        // 280, so the last one ends at 8980 ms, inside the segment.
        TranscriptSegment segment{s * 10000, s * 10000 + 9000, {}};
        for (int w = 0; w < 30; ++w) {
            const qint64 start = s * 10000 + w * 300;
            segment.words.push_back(Word{start, start + 280, QStringLiteral("word%1").arg(w), {}});
        }
        t.segments.push_back(segment);
    }
    // The transcript is stored before the page is built, so the panel has it to show from its
    // first load.
    await(TranscriptRepository(rig_.database.get()).upsert("a", t));
    auto* page = showPage("a", QStringLiteral("en"), QSize(width, 720));
    QVERIFY(page);
    QTRY_COMPARE(page->view(), AssetScreen::View::asset);
    QTRY_VERIFY(page->transcriptPanel()->transcriptPanel());
    settleLayouts();
    QWidget* player = page->playerView();
    QWidget* panel = page->transcriptPanel();
    // Five ninths and four ninths of the width beside the divider.
    const int shared = player->width() + panel->width();
    // In a page of 1260 the panes share 1259 pixels, of which five ninths are 699.4; one pixel of
    // tolerance covers the rounding.
    QVERIFY2(std::abs(player->width() - shared * 5 / 9.0) <= 1, qPrintable(QString::number(player->width())));
    const int playerWidth = player->width();
    saveScreenshot(rig_.root.get(), QStringLiteral("asset_split_before_%1").arg(width), QStringLiteral("en"));

    // Selecting a word brings the selection bar; the split does not move.
    TranscriptPanel* transcript = page->transcriptPanel()->transcriptPanel();
    transcript->state()->selectWord(0, false);
    transcript->state()->selectWord(1, true);
    QTRY_VERIFY(transcript->selectionBar()->isVisible());
    settleLayouts();
    // Compared exactly with the width before the selection: the bar may not move the split by even
    // one pixel.
    QCOMPARE(player->width(), playerWidth);
    // An unchanged sum also rules out the panel growing or shrinking by itself.
    QCOMPARE(player->width() + panel->width(), shared);
    saveScreenshot(rig_.root.get(), QStringLiteral("asset_split_after_%1").arg(width), QStringLiteral("en"));
}

CUTLOOM_TEST_MAIN(TestAssetScreen)
#include "tst_asset_screen.moc"
