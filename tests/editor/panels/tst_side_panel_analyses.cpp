// The side panel's measurements for the adjust tab with the real FFmpeg on generated clips: the
// piece the tab edits, auto levels and stabilisation stored as one undo step each, FFmpeg's path
// set to a missing file (an error notice, nothing stored, busy cleared, a retry with the path
// cleared works), a piece without its asset, and a piece trimmed while it is being measured.

#include "app/analysis/stabilization.h"
#include "app/core/bidi_text.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/panels/side/editor_side_panel_state.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_texts.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

// Apart from the target-piece test, the tests run auto levels or stabilisation through a panel
// state and then look at the piece's stored adjustments, the undo list, the error notices and the
// busy flag. The Rig gives the state a provider container whose FFmpeg recipe reads the Rig's
// current choice, so a switch goes through setFfmpeg, which invalidates the provider. Qt Test runs
// initTestCase first, and the others depend on the shaking clip and the failing script it makes.
// The analyses are asynchronous, so a test waits for the returned future before it judges the
// result.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A panel state over a fixture reel whose asset "a1" is a generated clip. FFmpeg is the system's,
// a program that fails, or none at all (a locator without overrides or PATH).
struct Rig {
    EditorFixture fixture;
    ProviderContainer container;
    enum class Ffmpeg { system, failing, missing };
    // Read when the recipe runs, not when the container is set up; a change takes effect after the
    // provider is invalidated.
    Ffmpeg ffmpeg = Ffmpeg::system;
    QString failingProgram;
    // The playhead time handed to the state, read afresh on each call, so a test can set it after
    // construction.
    qint64 now = 0;
    // Collects error notices alone; other notices are ignored, so an empty list means no error was
    // reported, not that nothing was said.
    QStringList errors;
    // Declared last and so destroyed first, while the container, the fixture and the fields its
    // services refer to are still there.
    std::unique_ptr<EditorSidePanelState> state;

    Rig(const QString& clip, std::vector<ReelSegment> pieces, ReelDocument document = {}) {
        fixture.open(draftOf(std::move(pieces)), std::move(document));
        // The repository works on the fixture's database, so the state finds the same asset and
        // project rows that the tests change.
        container.overrideWith(projectRepositoryProvider, std::make_shared<ProjectRepository>(fixture.database()));
        container.overrideRecipe(ffmpegServiceProvider, [this](ProviderRef&) {
            // This locator gets nothing but a file check, so FFmpeg stays unfound even on a
            // machine that has it installed.
            if (ffmpeg == Ffmpeg::missing) {
                ToolLocator::Config none;
                none.exists = [](const QString& path) { return ToolLocator::fileExists(path); };
                return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(none));
            }
            std::map<Tool, QString> overrides;
            // With the system's FFmpeg the map stays empty and the locator searches by itself; the
            // override is set for the failing program alone.
            if (ffmpeg == Ffmpeg::failing) overrides[Tool::ffmpeg] = failingProgram;
            return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication(overrides, QString())));
        });
        // With an empty path the asset stays as the fixture made it, which is enough for tests
        // that measure nothing. Otherwise the update is waited for, so that no analysis can read
        // the old path.
        if (!clip.isEmpty()) {
            MediaAssetsCompanion change;
            change.localPath = clip;
            const auto updated = ProjectRepository(fixture.database()).updateAsset(QStringLiteral("a1"), change);
            waitForFuture(updated);
        }
        EditorSidePanelState::Services s;
        s.container = &container;
        s.projectId = QStringLiteral("p1");
        s.controller = [this]() -> EditorController* { return &fixture.controller(); };
        s.currentTime = [this] { return now; };
        s.notice = [this](const QString& text, bool error) {
            if (error) errors << text;
        };
        state = std::make_unique<EditorSidePanelState>(std::move(s));
    }
    EditorController& controller() { return fixture.controller(); }
    // Without the invalidation the container could go on handing out the service built for the
    // earlier choice.
    void setFfmpeg(Ffmpeg which) {
        ffmpeg = which;
        container.invalidate(ffmpegServiceProvider.name());
    }
    SourceAdjustments adjustments(const QString& id) { return controller().document().adjustmentsFor(id); }
};

// True only when the program started, ended by itself within 60 seconds and returned 0; a crash or
// a timeout counts as a failure.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

class TestSidePanelAnalyses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void targetSegment_data();
    void targetSegment();
    void autoLevelsStoreSixLevelsInOneStep();
    void stabilizationStoresATrackAndClearsBusy();
    void missingFfmpegShowsAnErrorAndARetryWorks_data();
    void missingFfmpegShowsAnErrorAndARetryWorks();
    void grabsWorkInTheProjectsCache_data();
    void grabsWorkInTheProjectsCache();
    void aPieceWithoutItsAssetStartsNothing();
    void aPieceTrimmedMeanwhileKeepsItsTrim_data();
    void aPieceTrimmedMeanwhileKeepsItsTrim();
    void aSourceFfmpegRefusesIsNamedWithItsReason_data();
    void aSourceFfmpegRefusesIsNamedWithItsReason();

private:
    TempDir media_;
    QString shaky_;
    QString failing_;
};

void TestSidePanelAnalyses::initTestCase() {
    failing_ = media_.filePath(QStringLiteral("ffmpeg-broken"));
    QFile script(failing_);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'Unknown decoder' >&2\nexit 1\n");
    script.close();
    // The state starts this file as a program, so the owner needs the right to execute it.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString still = media_.filePath(QStringLiteral("still.png"));
    shaky_ = media_.filePath(QStringLiteral("shaky.mp4"));
    QVERIFY(run(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x384", "-frames:v", "1", still}));
    // A dim picture (levels have room to stretch) shaking by 12 px every other frame.
    QVERIFY(run(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-loop", "1", "-framerate", "30", "-i", still, "-t", "2",
                               "-vf", "crop=480:288:x='80+12*mod(n\\,2)':y=48,lutrgb=r=val*0.6+40:g=val*0.6+40:b=val*0.6+40,format=yuv420p",
                               "-c:v", "libx264", "-crf", "14", shaky_}));
}

void TestSidePanelAnalyses::targetSegment_data() {
    QTest::addColumn<std::optional<QString>>("selected");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<std::optional<QString>>("expected");
    // s1 plays 1000..2000 (a blank of 1000 before it), s2 2000..3000.
    QTest::newRow("the selected piece") << std::optional<QString>("s2") << qint64(1200) << std::optional<QString>("s2");
    QTest::newRow("before the first start: the first") << std::optional<QString>() << qint64(300) << std::optional<QString>("s1");
    QTest::newRow("at a start") << std::optional<QString>() << qint64(2000) << std::optional<QString>("s2");
    QTest::newRow("inside the first") << std::optional<QString>() << qint64(1999) << std::optional<QString>("s1");
    QTest::newRow("past the end: the last") << std::optional<QString>() << qint64(9000) << std::optional<QString>("s2");
}

void TestSidePanelAnalyses::targetSegment() {
    QFETCH(std::optional<QString>, selected);
    QFETCH(qint64, now);
    QFETCH(std::optional<QString>, expected);
    ReelDocument document;
    // The blank moves s1 to 1000 on the reel, and s2 follows at 2000 although its source range
    // begins at 5000. The expected pieces therefore hold only if the playhead is compared with
    // reel time, not with source time.
    document.gaps = {{QStringLiteral("s1"), 1000}};
    Rig rig(QString(), {piece("s1", 0, 1000), piece("s2", 5000, 6000)}, document);
    rig.now = now;
    if (selected) rig.controller().select(SelectionRef::segment(*selected));
    QCOMPARE(rig.state->targetSegmentId(), expected);

    // A reel without pieces has no first or last one to fall back to, so no id comes back.
    Rig empty(QString(), {});
    QCOMPARE(empty.state->targetSegmentId(), std::optional<QString>());
}

void TestSidePanelAnalyses::autoLevelsStoreSixLevelsInOneStep() {
    // A value set beforehand, to show that storing the levels changes them alone and keeps the
    // piece's other adjustments.
    SourceAdjustments kept;
    kept.brightness = 0.1;
    ReelDocument document;
    document.sourceAdjustments = {{QStringLiteral("s1"), kept}};
    Rig rig(shaky_, {piece("s1", 0, 2000)}, document);
    const auto done = rig.state->applyAutoLevels(QStringLiteral("s1"));
    QVERIFY(waitForFuture(done, 60000));
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join('\n')));
    const SourceAdjustments a = rig.adjustments(QStringLiteral("s1"));
    QCOMPARE(a.levels.size(), std::size_t(6));
    // The picture spans about 40..193 (a little wider after the encoding): the low levels rise above 0 and the high ones fall below 1.
    for (int c = 0; c < 3; ++c) {
        // The levels lie in pairs, low then high, for each of three channels: index 2c and 2c + 1.
        // Ideal values would be 40 / 255 = 0.16 and 193 / 255 = 0.76, so the limits 0.04 and 0.9
        // leave room for what the encoding adds.
        QVERIFY2(a.levels[std::size_t(2 * c)] > 0.04, qPrintable(QString::number(a.levels[std::size_t(2 * c)])));
        QVERIFY2(a.levels[std::size_t(2 * c + 1)] < 0.9, qPrintable(QString::number(a.levels[std::size_t(2 * c + 1)])));
    }
    QCOMPARE(a.brightness, 0.1);
    // All six levels arrive in one commit, so a single undo takes them back together.
    QCOMPARE(rig.controller().undoList().size(), std::size_t(1));
    QVERIFY(!rig.state->busy());
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestSidePanelAnalyses::stabilizationStoresATrackAndClearsBusy() {
    // The range 500..1500 is one second long and doesn't start at 0, so the 30 points expected
    // below cover the piece and not the whole clip. The second piece serves as the target of the
    // refused start.
    Rig rig(shaky_, {piece("s1", 500, 1500), piece("s2", 0, 500)});
    QSignalSpy busy(rig.state.get(), &EditorSidePanelState::busyChanged);
    const auto done = rig.state->analyzeStabilization(QStringLiteral("s1"), 0.5);
    // The second start is tried only after the first has reported busy, as it is the running
    // analysis that has to turn it away.
    QVERIFY(waitUntil([&] { return busy.count() >= 1; }));
    QVERIFY(rig.state->busy());
    // A second start while one runs does nothing.
    rig.state->analyzeStabilization(QStringLiteral("s2"), 0.9);
    QVERIFY(waitForFuture(done, 60000));
    // The flag is waited for separately, since the future's end and the clearing of busy need not
    // be seen at the same moment.
    QVERIFY(waitUntil([&] { return !rig.state->busy(); }));
    // One change to busy and one back. The refused start must not add a pair of its own.
    QCOMPARE(busy.count(), 2);
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join('\n')));
    const auto track = rig.adjustments(QStringLiteral("s1")).stabilization;
    QVERIFY(track.has_value());
    QCOMPARE(track->strength, 0.5);
    QCOMPARE(track->points.size(), std::size_t(30));  // one second at 30 frames per second
    QVERIFY(track->zoom > 1.0);
    QVERIFY(!rig.adjustments(QStringLiteral("s2")).stabilization.has_value());
    QCOMPARE(rig.controller().undoList().size(), std::size_t(1));
}

// The four rows cross both analyses with both ways to fail: FFmpeg can't be found, or it starts
// and returns an error.
void TestSidePanelAnalyses::missingFfmpegShowsAnErrorAndARetryWorks_data() {
    QTest::addColumn<bool>("stabilize");
    QTest::addColumn<bool>("missing");
    QTest::newRow("auto levels, no FFmpeg") << false << true;
    QTest::newRow("auto levels, FFmpeg failing") << false << false;
    QTest::newRow("stabilise, no FFmpeg") << true << true;
    QTest::newRow("stabilise, FFmpeg failing") << true << false;
}

void TestSidePanelAnalyses::missingFfmpegShowsAnErrorAndARetryWorks() {
    QFETCH(bool, stabilize);
    QFETCH(bool, missing);
    Rig rig(shaky_, {piece("s1", 0, 1000)});
    // Set before setFfmpeg, so that the recipe finds the path when the service is built again. The
    // rows with a missing FFmpeg don't use it.
    rig.failingProgram = failing_;
    rig.setFfmpeg(missing ? Rig::Ffmpeg::missing : Rig::Ffmpeg::failing);
    const SourceAdjustments before = rig.adjustments(QStringLiteral("s1"));
    // The same call serves the failing run and the retry, so the two differ in FFmpeg alone.
    auto start = [&] {
        return stabilize ? rig.state->analyzeStabilization(QStringLiteral("s1"), 0.25) : rig.state->applyAutoLevels(QStringLiteral("s1"));
    };
    QVERIFY(waitForFuture(start(), 60000));
    // Exactly one notice per failed run, whichever way it failed.
    QCOMPARE(rig.errors.size(), 1);
    QVERIFY(!rig.errors.first().isEmpty());
    QCOMPARE(rig.adjustments(QStringLiteral("s1")), before);
    QVERIFY(rig.controller().undoList().empty());
    QVERIFY(!rig.state->busy());

    rig.setFfmpeg(Rig::Ffmpeg::system);
    QVERIFY(waitForFuture(start(), 60000));
    // Still the one notice from the first run: the retry succeeded without adding another.
    QCOMPARE(rig.errors.size(), 1);
    if (stabilize) QVERIFY(rig.adjustments(QStringLiteral("s1")).stabilization.has_value());
    else QCOMPARE(rig.adjustments(QStringLiteral("s1")).levels.size(), std::size_t(6));
    QVERIFY(!rig.state->busy());
}

void TestSidePanelAnalyses::aPieceWithoutItsAssetStartsNothing() {
    // The piece names an asset id the database doesn't hold, so there is no file to measure.
    Rig rig(shaky_, {piece("s1", 0, 1000, SegmentType::clip, QStringLiteral("gone"))});
    QSignalSpy busy(rig.state.get(), &EditorSidePanelState::busyChanged);
    QVERIFY(waitForFuture(rig.state->analyzeStabilization(QStringLiteral("s1"), 0.5)));
    QVERIFY(waitForFuture(rig.state->applyAutoLevels(QStringLiteral("s1"))));
    // Not even a short spell of busy is allowed: the signal count stays 0, which the flag's final
    // value alone would not show.
    QCOMPARE(busy.count(), 0);
    QVERIFY(rig.errors.isEmpty());
    QVERIFY(rig.controller().undoList().empty());
}

void TestSidePanelAnalyses::aPieceTrimmedMeanwhileKeepsItsTrim_data() {
    QTest::addColumn<bool>("stabilize");
    QTest::newRow("auto levels") << false;
    QTest::newRow("stabilise") << true;
}

void TestSidePanelAnalyses::aPieceTrimmedMeanwhileKeepsItsTrim() {
    QFETCH(bool, stabilize);
    Rig rig(shaky_, {piece("s1", 0, 1500)});
    // Not waited for yet, so that the trim below is committed while the measurement is under way.
    const auto done = stabilize ? rig.state->analyzeStabilization(QStringLiteral("s1"), 0.5)
                                : rig.state->applyAutoLevels(QStringLiteral("s1"));
    // While FFmpeg reads the old range, the user trims the piece to its first half second.
    ReelDraft trimmed = rig.controller().draft();
    // The result will describe 0..1500 while the piece now covers 0..500, so it no longer fits and
    // must not be stored.
    trimmed.segments[0] = trimmed.segments[0].copyWith({.endMs = 500});
    rig.controller().commitReel(trimmed);
    QVERIFY(waitForFuture(done, 60000));
    QCOMPARE(rig.controller().draft().segments[0].endMs, qint64(500));
    const SourceAdjustments a = rig.adjustments(QStringLiteral("s1"));
    QVERIFY(!a.stabilization.has_value());
    QVERIFY(a.levels.empty());
    // The whole list is compared: the user gets this one message that the clip changed, and no
    // other error.
    QCOMPARE(rig.errors, QStringList{defaultLocalizations()->adjustClipChanged()});
    QCOMPARE(rig.controller().undoList().size(), std::size_t(1));  // the trim alone
    QVERIFY(!rig.state->busy());
}

void TestSidePanelAnalyses::aSourceFfmpegRefusesIsNamedWithItsReason_data() {
    // The causes are the texts FFmpeg itself prints for the two cases, so these rows depend on its
    // wording.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("cause");
    QTest::newRow("random bytes") << true << ": Invalid data found when processing input";
    QTest::newRow("missing file") << false << ": No such file or directory";
}

// The notice of a failed stabilisation says what FFmpeg said went wrong, naming the file.
void TestSidePanelAnalyses::aSourceFfmpegRefusesIsNamedWithItsReason() {
    QFETCH(bool, exists);
    QFETCH(QString, cause);
    QByteArray noise(4096, '\0');
    // The bytes come from a formula and not from a random source, so each run has the same file:
    // the first is 13, the second (7919 + 13) % 251 = 151.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    // The second path is only composed and never written, so FFmpeg finds no file there.
    const QString source = exists ? media_.writeFile(QStringLiteral("noise.mp4"), noise) : media_.filePath(QStringLiteral("gone.mp4"));
    Rig rig(source, {piece("s1", 0, 1000)});
    QVERIFY(waitForFuture(rig.state->analyzeStabilization(QStringLiteral("s1"), 0.5), 60000));
    // The exit message comes first, then the source path with FFmpeg's reason. That second part is
    // wrapped in a left-to-right isolate, which keeps a path in order inside right-to-left text;
    // the test has to wrap it the same way to match.
    const QString expected = tooltexts::exitedWithCode(QStringLiteral("ffmpeg"), 1) + QStringLiteral(": ") + leftToRightIsolate(source + cause);
    QCOMPARE(rig.errors, QStringList{expected});
    QVERIFY(!rig.adjustments(QStringLiteral("s1")).stabilization.has_value());
    QVERIFY(!rig.state->busy());
    // The failure stays readable for the piece after its notice has gone, until it runs again.
    QCOMPARE(rig.state->stabilizationFailure(QStringLiteral("s1")), std::optional<QString>(expected));
    // Failures are kept per piece, so asking for another id gives none.
    QCOMPARE(rig.state->stabilizationFailure(QStringLiteral("s2")), std::optional<QString>());
    MediaAssetsCompanion change;
    change.localPath = shaky_;
    // The asset now points to the good clip. The update is awaited first, or the second run could
    // still read the old path.
    await(ProjectRepository(rig.fixture.database()).updateAsset(QStringLiteral("a1"), change));
    QVERIFY(waitForFuture(rig.state->analyzeStabilization(QStringLiteral("s1"), 0.5), 60000));
    QVERIFY(rig.adjustments(QStringLiteral("s1")).stabilization.has_value());
    // A successful run removes the piece's stored failure, so no outdated reason stays on show.
    QCOMPARE(rig.state->stabilizationFailure(QStringLiteral("s1")), std::optional<QString>());
}

// The analyses' frames are grabbed into a temporary folder of the project's cache, not the system's
// temporary folder: an FFmpeg stand-in notes the folder of its output (its last argument) and fails.
void TestSidePanelAnalyses::grabsWorkInTheProjectsCache_data() {
    QTest::addColumn<bool>("stabilize");
    QTest::newRow("auto levels") << false;
    QTest::newRow("stabilization") << true;
}

void TestSidePanelAnalyses::grabsWorkInTheProjectsCache() {
    QFETCH(bool, stabilize);
    Rig rig(shaky_, {piece("s1", 0, 1000)});
    TempDir scratch;
    const QString noted = scratch.filePath(QStringLiteral("noted.txt"));
    // The loop leaves the last argument in the variable, and its folder is appended to the notes,
    // one line per call. The exit code 1 makes the analysis fail after its folder has been noted.
    rig.failingProgram = scratch.writeFile(
        QStringLiteral("ffmpeg-noting"),
        QStringLiteral("#!/bin/sh\nfor a; do last=\"$a\"; done\ndirname \"$last\" >> '%1'\nexit 1\n").arg(noted).toUtf8());
    QFile::setPermissions(rig.failingProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Uses the failing choice, but with the noting script set above as its program.
    rig.setFfmpeg(Rig::Ffmpeg::failing);
    // The project row is read for its rootPath, from which the expected cache folder is built.
    const std::optional<Project> project =
        await(ProjectRepository(rig.fixture.database()).projectById(rig.controller().draft().projectId));
    QVERIFY(project.has_value());
    QVERIFY(waitForFuture(stabilize ? rig.state->analyzeStabilization(QStringLiteral("s1"), 0.25)
                                    : rig.state->applyAutoLevels(QStringLiteral("s1")),
                          60000));
    QCOMPARE(rig.errors.size(), 1);
    QFile file(noted);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The script may have been called more than once, so the first noted line is taken.
    const QString folder = QString::fromUtf8(file.readAll()).trimmed().section(QLatin1Char('\n'), 0, 0);
    // The parent of the noted folder is compared, so the frames must go into a folder directly
    // below the project's cache and not into the cache itself.
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir(project->rootPath).filePath(QStringLiteral("cache"))).absoluteFilePath());
    // The temporary folder has to be gone after the run, even though FFmpeg failed.
    QVERIFY(!QFileInfo::exists(folder));
}

CUTLOOM_TEST_MAIN(TestSidePanelAnalyses)
#include "tst_side_panel_analyses.moc"
