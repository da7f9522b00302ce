// The colour match of the grading tab with the real FFmpeg on generated pictures: a red reel
// matched to a blue reference (a* > 0 in the reel's statistics, b* < 0 in the reference's), the
// reference copied into the project, one undo step, the strength kept by a new match; the refusals
// (a GIF, random bytes named .png, an empty main track, a drop while a match runs, a remote drop)
// and a state that outlives the tab's rebuilds.

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/panels/grade/grade_match_panel.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>
#include <QUrl>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// True only if the process started, ended by itself within 60 seconds and returned 0. The "-y"
// lets it overwrite an existing file instead of asking.
bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A project on the fixture's database with the match state and its panel on top, wired as the
// services require, so a test can start a match and read the outcome from the document.
struct Rig {
    EditorFixture fixture;
    ViewHost host;
    ProviderContainer container;
    QStringList errors;
    GradeMatchPanelState* state = nullptr;
    GradeMatchPanel* panel = nullptr;

    // The order counts: the project is opened first, as the repository needs its database, then
    // the asset's path is set, and the state comes last, so that a match finds everything in
    // place.
    Rig(const QString& clip, std::vector<ReelSegment> pieces, ReelDocument document = ReelDocument()) {
        fixture.open(draftOf(std::move(pieces)), std::move(document));
        container.overrideWith(projectRepositoryProvider, std::make_shared<ProjectRepository>(fixture.database()));
        container.overrideWith(ffmpegServiceProvider, std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(
                                                           ToolLocator::forApplication({}, QString()))));
        MediaAssetsCompanion change;
        change.localPath = clip;
        // Points asset "a1" at the generated clip. It waits for the write, so the path is stored
        // before any match can look for it.
        waitForFuture(ProjectRepository(fixture.database()).updateAsset(QStringLiteral("a1"), change));
        GradeMatchPanelState::Services s;
        s.container = &container;
        s.controller = [this]() -> EditorController* { return &fixture.controller(); };
        s.notice = [this](const QString& text, bool error) {
            // Ordinary notices are dropped. An empty list therefore means no error was reported,
            // not that nothing was said.
            if (error) errors << text;
        };
        state = new GradeMatchPanelState(std::move(s), &host.root);
        panel = host.add(new GradeMatchPanel(state, &fixture.controller(), &host.root));
        host.root.resize(420, 300);
        host.show();
    }
    EditorController& controller() { return fixture.controller(); }
    // Returns a copy, so a value taken before a removal can still be compared after the undo.
    std::optional<GradeMatch> match() { return controller().document().grade.match; }
    // Tells whether the future finished within 60 seconds, not whether a match was stored. A
    // refused reference also gives true, so callers check match() and errors separately.
    bool matchNow(const QString& path) { return waitForFuture(state->matchReference(path), 60000); }
};

}  // namespace

// The media files are made once in initTestCase and shared by the tests, which only read them.
// Each test opens a project of its own, so matches and undo steps do not carry over.
class TestGradeMatchPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void redReelMatchedToBlueReference();
    void refusals_data();
    void refusals();
    void aNewMatchKeepsTheStrength();
    void aDropWhileMatchingIsIgnored();
    void dropsTakeLocalFilesOnly();
    void theStateOutlivesTheTab();
    void referenceNameIsShownAsItIs();

private:
    TempDir media_;
    QString red_, blue_, blueUpper_, gif_, fakePng_;
};

void TestGradeMatchPanel::initTestCase() {
    red_ = media_.filePath(QStringLiteral("red.mp4"));
    blue_ = media_.filePath(QStringLiteral("blue.png"));
    blueUpper_ = media_.filePath(QStringLiteral("BLUE.JPG"));
    gif_ = media_.filePath(QStringLiteral("anim.gif"));
    fakePng_ = media_.filePath(QStringLiteral("random.png"));
    // A test pattern of two seconds with green and blue turned down to 0.35 while red stays at 1.
    // It is long enough for the pieces used here, which end at 2000 ms at the latest.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=2,colorchannelmixer=rr=1:gg=0.35:bb=0.35", "-pix_fmt", "yuv420p", red_}));
    // The colour is 48, 80, 200 in red, green and blue, so blue clearly leads.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=200x120", "-frames:v", "1", blue_}));
    // The same picture as a JPEG. Muxer and encoder are named outright, so the content does not
    // depend on how the upper-case extension is read.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=200x120", "-frames:v", "1", "-f", "image2", "-c:v", "mjpeg", blueUpper_}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=32x32", "-frames:v", "1", gif_}));
    QFile random(fakePng_);
    QVERIFY(random.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // A fixed sequence, the same on each run: it starts 13, 151, 38, which is not how a PNG
    // begins. Only the file's name claims to be a picture.
    for (int i = 0; i < 4096; ++i) bytes.append(char((i * 7919 + 13) % 251));
    random.write(bytes);
}

void TestGradeMatchPanel::redReelMatchedToBlueReference() {
    // Two adjoining pieces that together cover the whole two-second clip.
    Rig rig(red_, {piece("s1", 0, 1000), piece("s2", 1000, 2000)});
    // Without a match the panel offers the row for choosing a reference. It comes back after the
    // removal below.
    QVERIFY(rig.panel->chooseRow() != nullptr);
    QVERIFY(rig.matchNow(blue_));
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join('\n')));
    const auto match = rig.match();
    QVERIFY(match.has_value());
    // In mean, index 1 is a* (green to red) and index 2 is b* (blue to yellow). The limits check
    // the direction of the colour, not exact values.
    QVERIFY2(match->source.mean[1] > 10, qPrintable(QString::number(match->source.mean[1])));   // the reel: red, a* > 0
    QVERIFY2(match->target.mean[2] < -20, qPrintable(QString::number(match->target.mean[2])));  // the reference: blue, b* < 0
    QCOMPARE(match->strength, 1.0);
    // The reference lives on in the project's cache.
    const QString folder = QDir(rig.fixture.dir().path()).filePath(QStringLiteral("cache/grade"));
    // The stored path leads to a copy in the project's own folder, not to the file that was
    // chosen. The copy gets a new name starting with "ref_" and keeps the extension.
    QCOMPARE(QFileInfo(match->referencePath).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(QFileInfo(match->referencePath).fileName().startsWith(QStringLiteral("ref_")));
    QVERIFY(QFileInfo(match->referencePath).fileName().endsWith(QStringLiteral(".png")));
    QCOMPARE(rig.controller().undoList().size(), std::size_t(1));
    QVERIFY(!rig.state->busy());
    // The section shows the reference and its strength; removing it and undoing brings it back.
    QVERIFY(rig.panel->thumbnail() != nullptr);
    QCOMPARE(rig.panel->thumbnail()->property("missing").toBool(), false);
    QCOMPARE(rig.panel->strengthSlider()->valueText(), QStringLiteral("100%"));
    rig.panel->removeButton()->click();
    QVERIFY(!rig.match().has_value());
    QVERIFY(rig.panel->chooseRow() != nullptr);
    rig.controller().undo();
    // The undo has to restore the whole match, with statistics, path and strength, equal to the
    // copy taken before the removal.
    QCOMPARE(rig.match(), match);
}

void TestGradeMatchPanel::refusals_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("emptyTrack");
    QTest::addColumn<QString>("notice");  // empty: a match is stored
    const auto l10n = defaultLocalizations();
    QTest::newRow("GIF") << "anim.gif" << false << l10n->fileFormatNotSupported();
    QTest::newRow("random bytes named .png") << "random.png" << false << l10n->photoUnreadable();
    // A path with no file gives the same notice as bytes that cannot be decoded.
    QTest::newRow("missing file") << "nowhere.png" << false << l10n->photoUnreadable();
    // The reference itself is good here, so the refusal can only come from the reel, which has no
    // piece to take frames from.
    QTest::newRow("empty main track") << "blue.png" << true << l10n->noReadableClipFrames();
    // The empty notice makes refusals() take its success branch and expect a stored match.
    QTest::newRow("upper-case JPG is taken") << "BLUE.JPG" << false << QString();
}

void TestGradeMatchPanel::refusals() {
    QFETCH(QString, file);
    QFETCH(bool, emptyTrack);
    QFETCH(QString, notice);
    Rig rig(red_, emptyTrack ? std::vector<ReelSegment>{} : std::vector<ReelSegment>{piece("s1", 0, 1000)});
    // Connected before the match starts, so that even a short change to busy and back is counted.
    QSignalSpy busy(rig.state, &GradeMatchPanelState::busyChanged);
    // The future finishes for a refusal too. What happened is read from the notices and the
    // document.
    QVERIFY(rig.matchNow(media_.filePath(file)));
    QVERIFY(!rig.state->busy());
    if (notice.isEmpty()) {
        QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join('\n')));
        QVERIFY(rig.match().has_value());
        return;
    }
    // Compares the whole list: exactly one notice, with no second one from a later stage.
    QCOMPARE(rig.errors, QStringList{notice});
    QVERIFY(!rig.match().has_value());
    // A refusal must not leave an empty step for the user to undo.
    QVERIFY(rig.controller().undoList().empty());
    // An unsupported type starts nothing at all.
    if (file.endsWith(QStringLiteral(".gif"))) QCOMPARE(busy.count(), 0);
}

void TestGradeMatchPanel::aNewMatchKeepsTheStrength() {
    Rig rig(red_, {piece("s1", 0, 1000)});
    QVERIFY(rig.matchNow(blue_));
    QSlider* slider = rig.panel->strengthSlider()->inspectorSlider()->slider();
    // Six positions, from 900 down to 400. The fixture's clock is not advanced in between, so they
    // join into one step, and 400 of 1000 is a strength of 0.4.
    for (int position = 900; position >= 400; position -= 100) slider->setValue(position);
    QCOMPARE(rig.controller().undoList().size(), std::size_t(2));  // the match, then one drag
    QVERIFY(std::abs(rig.match()->strength - 0.4) < 1e-9);
    QVERIFY(rig.matchNow(blueUpper_));
    // Shows that the second reference replaced the first. The copy's extension is lower-case
    // although the file was BLUE.JPG.
    QVERIFY(rig.match()->referencePath.endsWith(QStringLiteral(".jpg")));
    QVERIFY(std::abs(rig.match()->strength - 0.4) < 1e-9);
}

void TestGradeMatchPanel::aDropWhileMatchingIsIgnored() {
    Rig rig(red_, {piece("s1", 0, 1000)});
    const auto first = rig.state->matchReference(blue_);
    // Checked straight after the call, before any event is processed: busy has to be set at once,
    // or a second call could slip in.
    QVERIFY(rig.state->busy());
    QVERIFY(rig.panel->progress() != nullptr);
    // During a match the row stays in the panel but cannot be used.
    QVERIFY(!rig.panel->chooseRow()->isEnabled());
    const auto second = rig.state->matchReference(blueUpper_);
    // Already finished when the call returns: the second request is turned down on the spot and
    // does not wait for its turn.
    QVERIFY(second.isFinished());
    QVERIFY(waitForFuture(first, 60000));
    // The two references differ in extension, so ".png" proves that the first one won. The single
    // undo step confirms it.
    QVERIFY(rig.match()->referencePath.endsWith(QStringLiteral(".png")));
    QCOMPARE(rig.controller().undoList().size(), std::size_t(1));
    QVERIFY(rig.panel->progress() == nullptr);
}

void TestGradeMatchPanel::dropsTakeLocalFilesOnly() {
    Rig rig(red_, {piece("s1", 0, 1000)});
    // Sends the enter and the drop straight to the panel's centre. The highlight comes on for a
    // remote address too; what was dropped is judged afterwards. A QVERIFY that fails in here
    // leaves only the lambda, not the test.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = rig.panel->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.panel, &enter);
        QVERIFY(rig.state->dragHover());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.panel, &dropped);
        QVERIFY(!rig.state->dragHover());
    };
    drop({QUrl(QStringLiteral("https://example.com/blue.png"))});
    // There is no signal for something that must not happen, so a short wait gives a wrongly
    // started match the time to show.
    QTest::qWait(50);
    QVERIFY(!rig.state->busy());
    QVERIFY(rig.errors.isEmpty());
    // Two files at once with the GIF in front: its refusal is reported, and only once, despite the
    // usable picture beside it.
    drop({QUrl::fromLocalFile(gif_), QUrl::fromLocalFile(blue_)});
    QTRY_COMPARE(rig.errors, QStringList{defaultLocalizations()->fileFormatNotSupported()});
    drop({QUrl::fromLocalFile(blue_)});
    QTRY_VERIFY_WITH_TIMEOUT(rig.match().has_value(), 60000);
}

void TestGradeMatchPanel::theStateOutlivesTheTab() {
    EditorFixture fixture;
    fixture.open(draftOf({piece("s1", 0, 1000)}));
    ProviderContainer container;
    container.overrideWith(projectRepositoryProvider, std::make_shared<ProjectRepository>(fixture.database()));
    container.overrideWith(ffmpegServiceProvider, std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(
                                                       ToolLocator::forApplication({}, QString()))));
    MediaAssetsCompanion change;
    change.localPath = red_;
    waitForFuture(ProjectRepository(fixture.database()).updateAsset(QStringLiteral("a1"), change));
    // Declared after the fixture and the container, so the widgets are destroyed before the things
    // their services point to.
    ViewHost host;
    EditorSidePanelState::Services s;
    s.container = &container;
    s.controller = [&fixture]() -> EditorController* { return &fixture.controller(); };
    // The library builds the panel and its state here, which Rig would do by hand. That is why
    // this test sets up its project without Rig.
    auto* library = host.add(new EditorLibraryPanel(std::move(s)));
    host.root.resize(480, 800);
    host.show();
    library->state()->chooseTab(LibraryTab::grade);
    auto* panel = library->content()->findChild<GradeMatchPanel*>();
    QVERIFY(panel != nullptr);
    // Both sections speak the page's language from their first build.
    const auto l10n = AppLocalizations::of(library);
    QStringList texts;
    for (const QLabel* label : library->content()->findChildren<QLabel*>()) texts << label->text();
    QVERIFY2(texts.contains(l10n->gradeWholeReel()) && texts.contains(l10n->autoGradeFromPhoto()), qPrintable(texts.join('|')));
    auto* scopes = library->content()->findChild<ScopesPanel*>(QStringLiteral("scopesPanel"));
    QVERIFY(scopes != nullptr);
    // Drawn, at the shape of its scope: a histogram twice as wide as it is high, under its chips.
    QTRY_VERIFY2(scopes->isVisible() && scopes->height() > scopes->width() / 2, qPrintable(QStringLiteral("%1x%2").arg(scopes->width()).arg(scopes->height())));
    // The histogram of the frame at the playhead: the clip's green and blue are turned down, so its
    // red reads brighter than either.
    QTRY_VERIFY_WITH_TIMEOUT(scopes->state()->data() != nullptr, 30000);
    // The average bin, weighted by its count: counts of 1, 0, 3 give (0 + 0 + 6) / 4 = 1.5. The
    // sum is kept in 64 bits so that large pixel counts do not overflow. Without any counts it
    // gives -1.
    const auto mean = [](const std::vector<qint32>& counts) {
        qint64 sum = 0, n = 0;
        for (std::size_t bin = 0; bin < counts.size(); ++bin) sum += qint64(bin) * counts[bin], n += counts[bin];
        return n > 0 ? double(sum) / double(n) : -1.0;
    };
    const ScopeData& data = *scopes->state()->data();
    // Red has to lead by more than 20 bins. Empty histograms fail as well, since -1 is not greater
    // than -1 + 20.
    QVERIFY2(mean(data.red) > mean(data.green) + 20 && mean(data.red) > mean(data.blue) + 20,
             qPrintable(QStringLiteral("%1 %2 %3").arg(mean(data.red)).arg(mean(data.green)).arg(mean(data.blue))));
    const auto running = panel->state()->matchReference(blue_);
    QVERIFY(panel->state()->busy());
    // Leaves the tab and returns while the match is running. The old panel pointer is not used
    // from here on, as the switch rebuilds the content.
    library->state()->chooseTab(LibraryTab::adjust);
    library->state()->chooseTab(LibraryTab::grade);
    QCoreApplication::processEvents();
    auto* again = library->content()->findChild<GradeMatchPanel*>();
    QVERIFY(again != nullptr && again->state() == library->gradeMatchState());
    // The new panel shows the progress of a match that began before it existed, which works only
    // because it reads the shared state.
    QVERIFY(again->progress() != nullptr);
    QVERIFY(waitForFuture(running, 60000));
    // Retried, because the panel may follow the state a few events after the future has finished.
    QTRY_VERIFY(again->progress() == nullptr);
    QVERIFY(again->thumbnail() != nullptr);
}

void TestGradeMatchPanel::referenceNameIsShownAsItIs() {
    // A reference from a restored document whose file name looks like markup.
    const QString name = QStringLiteral("<b>Look & <img src=x> .png");
    const QString path = media_.filePath(name);
    // A real picture under the odd name, so that the reference is found on disk.
    QVERIFY(QFile::copy(blue_, path));
    ReelDocument document;
    GradeMatch match;
    match.referencePath = path;
    document.grade.match = match;
    // The match comes in with the document and no new one is run. Only its path is filled in.
    Rig rig(red_, {piece("s1", 0, 1000)}, document);
    QLabel* label = rig.panel->fileName();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), name);
    // What the tool tip shows: Qt renders a text that might be rich text as HTML.
    const QString tip = label->toolTip();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
        // A name put into the tip unescaped would lose its tags in this step, and the comparison
        // at the end would fail.
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    QCOMPARE(shown.toPlainText().trimmed(), name);
}

CUTLOOM_TEST_MAIN(TestGradeMatchPanel)
#include "tst_grade_match_panel.moc"
