// The tool set-up screen and what it shares: the readiness rule, the version probes on stand-in
// programs, the override writer, the up-to-date rule of yt-dlp, the job progress text, and the screen
// itself with a missing tool, with every tool found, with a model downloaded from a local stand-in of
// the model host (checksum from the ETag), with only another model installed (the chosen one is
// fetched by itself, once), with a settings write that fails, and with downloads of a model or yt-dlp from a host that
// never answers: failed on the row with a retry that the keyboard reaches, and cancelled at once from
// the row. Screenshots in English and Arabic.

#include "app/core/bidi_text.h"
#include "app/captions/whisper_providers.h"
#include "app/settings/tools_status.h"
#include "app/shell/tool_readiness.h"
#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/shell/providers.h"
#include "app/data/shell_settings.h"
#include "app/shell/startup_gate_rules.h"
#include "app/ui/theme.h"
#include "app/tools/http_downloader.h"
#include "app/tools/ffmpeg_capabilities_view.h"
#include "app/tools/folders_group_card.h"
#include "app/tools/setup_job_progress.h"
#include "app/settings/tool_setup_screen.h"
#include "app/tools/tool_status_card.h"
#include "app/captions/whisper_model_row.h"
#include "app/ui/brand_logo.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/core/app_failure.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/screen_checks.h"
#include "tests/support/future_wait.h"
#include "tests/support/release_signer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

// Drives the tool set-up screen through Qt Test, with shell scripts for programs and a local
// server or a dead port for the network. A test first sets the member fields it needs, then calls
// makeContainer, which copies the hosts, folder and time-out into the provider overrides, and then
// builds the screen on that container. The encoder probe stays pending until the test pushes a
// result through caps_. From there the tests click or call into the screen and wait for jobs,
// settings and widgets to follow. These metatype declarations let the types serve as columns of
// the data tables.
Q_DECLARE_METATYPE(WhisperModel)
Q_DECLARE_METATYPE(FfmpegCapabilitiesState::Phase)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Which programs the test's locator shall find. The defaults are all true, so an empty pair of
// braces passed to makeContainer means a machine with everything present, and a test switches off
// just the program it wants missing.
struct Tools {
    bool ffmpeg = true, ffprobe = true, whisper = true, ytDlp = true;
};

ToolLocator locatorWith(const TempDir& dir, const Tools& t) {
    std::map<Tool, QString> o;
    if (t.ffmpeg) o[Tool::ffmpeg] = ffmpegPath();
    if (t.ffprobe) o[Tool::ffprobe] = ffprobePath();
    if (t.whisper) o[Tool::whisper] = writeFakeTool(dir.mkdir("bin"), "whisper-cli", "echo 'usage: whisper-cli [options] file0.wav'");
    if (t.ytDlp) o[Tool::ytDlp] = writeFakeTool(dir.mkdir("bin"), "yt-dlp", "echo 2023.03.04");
    ToolLocator::Config c;
    c.overrides = o;
    c.exists = ToolLocator::fileExists;
    return ToolLocator(c);
}

// A capability state whose probes never answer (a probe "still running").
std::shared_ptr<FfmpegCapabilitiesState> pendingCapabilities() {
    // The lambda below keeps this promise alive as long as the state holds it. A QPromise
    // destroyed before it finishes cancels its future, and the probe would then end instead of
    // staying open.
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    pending->start();
    return std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); });
}

// Puts a state into the row's phase: a list (or none), then a failed or a still-running probe.
void putInPhase(FfmpegCapabilitiesState& caps, FfmpegCapabilitiesState::Phase phase, int encoders) {
    // A negative count means that no list was ever found, 0 an answered probe with an empty list,
    // 1 gives x264, and 2 gives x264 and nvenc. The list has to go in before the phase changes
    // below, because the cases "rerun keeps list" and "failed rerun keeps list" are about an
    // earlier list that survives them.
    if (encoders >= 0) {
        FfmpegCapabilities c;
        for (int i = 0; i < encoders; ++i) c.hardwareEncoders << (i == 0 ? VideoEncoder::x264 : VideoEncoder::nvenc);
        caps.setResult(c);
    }
    if (phase == FfmpegCapabilitiesState::Phase::error) caps.setFailed();
    // Loading without a list needs no step: a state from pendingCapabilities has had no answer
    // yet. With a list, the probe is started again and, as its future stays open, the phase
    // remains at loading.
    if (phase == FfmpegCapabilitiesState::Phase::loading && encoders >= 0) caps.reprobe();
}

// Puts a file under the model's expected name that is 10 bytes over the minimum size. The store
// takes it as installed although its content is only filler. The folder is created here because
// init() sets modelsDir_ as a path without making it. The file is closed, and so fully written,
// when the function returns.
void installModel(const QString& folder, WhisperModel model) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(whisperModelFileName(model)));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
}
}  // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each function, so every
// row starts with a new temporary folder and leaves no container behind. A slot whose name ends in
// _data fills the table for the slot of the same name without that ending.
class TestToolSetupScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void continueRule_data();
    void continueRule();
    void initialModel_data();
    void initialModel();
    void versionProbes();
    void whisperStatus_data();
    void whisperStatus();
    void ytDlpCardFollowsTheNewestVersion_data();
    void ytDlpCardFollowsTheNewestVersion();
    void chooseFfmpeg_data();
    void chooseFfmpeg();

    void chooserStartFolder_data();
    void chooserStartFolder();
    void folderChooserOpensInTheFolderShown();
    void screenWithMissingTool();
    void screenWithEveryToolFound();
    void modelDownloadedWithEtagChecksum_data();
    void modelDownloadedWithEtagChecksum();
    void otherModelInstalledFetchesTheChosenOne();
    void refusedSettingsWriteIsSaid();
    void failedDownloadShownOnRow_data();
    void failedDownloadShownOnRow();
    void cancelledDownloadStopsAtOnce_data();
    void cancelledDownloadStopsAtOnce();
    void screenshots_data();
    void screenshots();
    void keyboardReachesEveryControl();

private:
    void makeContainer(const Tools& tools, QHash<QString, QString> settings = {});
    // Finds a widget anywhere below w by its object name, hidden ones included. The result is null
    // for an unknown name and the callers use it directly, so a renamed widget in the screen
    // crashes the test rather than failing a check.
    QPushButton* button(QWidget* w, const QString& name) { return w->findChild<QPushButton*>(name); }
    QLabel* text(QWidget* w, const QString& name) { return w->findChild<QLabel*>(name); }
    void shoot(QWidget* w, const QString& name);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    // The encoder state of the container made last. Tests call setResult on it before the screen
    // is built, or later to see the screen react. chooseFfmpeg replaces it in the container with a
    // counting state, and there this field has no effect.
    std::shared_ptr<FfmpegCapabilitiesState> caps_;
    QString modelsDir_;
    // The two hosts are copied when makeContainer runs. Setting them afterwards changes nothing
    // for that container, so a test has to start its server and store the address first.
    QString modelHost_;
    QString releaseSite_;
    int networkTimeoutMs_ = 0;  // 0: the application's own time-outs
    // Empty stands for a newest version that could not be learnt. The value is wrapped in a
    // finished future, so the screen gets its answer without a request.
    std::optional<QString> newestYtDlp_;
    // Read at each write through the captured this pointer, unlike the hosts. A test can therefore
    // build its screen with a working store and make it refuse later.
    bool failWrites_ = false;
    // Signs the stand-in release site's lists; the updater trusts its key.
    std::unique_ptr<ReleaseSigner> signer_;
};

void TestToolSetupScreen::initTestCase() {
    // One signer serves the whole run. If it cannot be set up, the failed check in initTestCase
    // stops Qt Test from running the tests at all, instead of letting the yt-dlp downloads fail
    // later with a less clear message.
    signer_ = std::make_unique<ReleaseSigner>();
    QVERIFY2(signer_->isValid(), qPrintable(signer_->error()));
}

void TestToolSetupScreen::init() {
    dir_ = std::make_unique<TempDir>();
    // Just a path: the folder does not exist until installModel or a download creates it. Without
    // either, the store sees no model, which is how the download tests get their starting state.
    modelsDir_ = dir_->filePath("support/models");
    modelHost_ = "http://127.0.0.1:9/";  // nothing listens there: no test reaches a real host
    releaseSite_ = "http://127.0.0.1:9/";
    // All rows share one test object, so each field that a test may change is put back here.
    // Otherwise the 300 ms time-out of one test would carry over into the next.
    networkTimeoutMs_ = 0;
    newestYtDlp_ = "2023.03.04";
    failWrites_ = false;
}

void TestToolSetupScreen::cleanup() {
    // Some tests, such as versionProbes, make no container, hence the check. The order matters:
    // the locator recipe holds a plain pointer to the temporary folder object, so the container
    // has to be gone before dir_ is. Screens are locals of the tests and have been destroyed by
    // now.
    if (container_) container_->dispose();
    container_.reset();
    caps_.reset();
    dir_.reset();
}

// Builds the provider set a screen runs on. Whatever a test wants to vary through modelHost_,
// releaseSite_, networkTimeoutMs_, newestYtDlp_ or modelsDir_ must be set before this call. The
// settings go in twice, as the initial map and as the live ShellSettings, so both readers start
// from the same values.
void TestToolSetupScreen::makeContainer(const Tools& tools, QHash<QString, QString> settings) {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    // Settings that live for the test only (no database behind them); the store can be made to refuse.
    container_->overrideWith(shellSettingsProvider,
                             std::make_shared<ShellSettings>(settings, [this](const QString&, const std::optional<QString>&) {
                                 // The refusal comes back as a failed future, not as an exception
                                 // thrown from the call, so the screen has to handle it
                                 // asynchronously. refusedSettingsWriteIsSaid looks for this text
                                 // in the message shown.
                                 if (failWrites_) return QtFuture::makeExceptionalFuture(AppFailure("disk is full"));
                                 return QtFuture::makeReadyFuture();
                             }));
    // The recipe may run again long after this function has returned, so it captures the plain
    // pointer and a copy of tools, not references to locals. The pointer stays valid because
    // cleanup() drops the container before the folder.
    const TempDir* dir = dir_.get();
    container_->overrideRecipe(toolLocatorProvider, [dir, tools](ProviderRef& ref) {
        // Overrides chosen on the screen win over the test's tools, as in the application.
        auto settings = ref.read(shellSettingsProvider);
        // The overrides are read once for each locator built. For a new choice to count, the
        // locator must be thrown away and built again, which the connection below brings about
        // when the key binary_overrides changes.
        const auto chosen = parseBinaryOverrides(settings->value("binary_overrides"));
        ProviderContainer* container = &ref.container();
        auto connection = QObject::connect(settings.get(), &ShellSettings::changed, settings.get(), [container](const QString& key) {
            if (key == "binary_overrides") container->invalidate(toolLocatorProvider.name());
        });
        // Each run of the recipe makes a new connection. Without this disconnect, a rebuilt
        // locator would leave its old handler on the settings, and one change would invalidate the
        // provider several times.
        ref.onDispose([connection] { QObject::disconnect(connection); });
        ToolLocator base = locatorWith(*dir, tools);
        ToolLocator::Config c;
        // The test's programs go in first and the chosen ones are written over them, so for the
        // same tool the choice wins. A tool the test left out gains an entry here: after
        // chooseFfmpeg picks a file, ffmpeg is found although tools.ffmpeg is false.
        c.overrides = base.overrides();
        for (const auto& [tool, path] : chosen) c.overrides[tool] = path;
        // This must be the same folder the updater below writes to. In the tests without a yt-dlp
        // override, it is the place where a downloaded copy is found.
        c.appBinFolder = dir->filePath("support/bin");  // where the yt-dlp update goes
        c.exists = ToolLocator::fileExists;
        return std::make_shared<ToolLocator>(c);
    });
    // Copies for the recipe, which runs when the store is first read and not here. They fix the
    // values of this moment, so later changes to the fields do not reach the store.
    const QString models = modelsDir_;
    const QString host = modelHost_;
    const int timeout = networkTimeoutMs_;
    container_->overrideRecipe(whisperModelStoreProvider, [models, host, timeout](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = host;
        // A value of 0 leaves the store's own time-outs in place. Otherwise the one value limits
        // both the wait for the headers and the transfer.
        if (timeout > 0) c.headTimeoutMs = c.transferTimeoutMs = timeout;
        return std::make_shared<WhisperModelStore>(c);
    });
    const QUrl site(releaseSite_);
    const QString bin = dir_->filePath("support/bin");
    const QString keyring = signer_->keyringPath();
    container_->overrideRecipe(ytDlpUpdaterProvider, [site, bin, timeout, keyring](ProviderRef& ref) {
        auto updater = std::make_shared<YtDlpUpdater>(ref.read(httpClientProvider).get(), bin, site);
        if (timeout > 0) updater->setTransferTimeout(timeout);
        updater->setReleaseKeyring(keyring);
        return updater;
    });
    // The encoder check begins undecided. A test that needs continue to be enabled has to call
    // setResult with at least one encoder, because an unanswered probe without an earlier list
    // keeps the screen not ready.
    caps_ = pendingCapabilities();
    container_->overrideWith(ffmpegCapabilitiesProvider, caps_);
    container_->overrideWith(latestYtDlpVersionProvider,
                             std::make_shared<QFuture<std::optional<QString>>>(QtFuture::makeReadyFuture(newestYtDlp_)));
}

// Draws the widget in each run and saves the picture only when CUTLOOM_SCREENSHOTS names a folder,
// so the painting code is exercised without it too. A failed check in here leaves just this
// helper; the calling test goes on to its next line.
void TestToolSetupScreen::shoot(QWidget* w, const QString& name) {
    theme::applyDarkTheme(w);  // as the root view shows it
    w->resize(760, 1020);
    // Lets posted events, such as layout requests caused by the new theme and size, be handled
    // before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    QVERIFY(!image.isNull());
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + ".png"));
}

void TestToolSetupScreen::continueRule_data() {
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<bool>("whisper");
    QTest::addColumn<bool>("ytDlp");
    QTest::addColumn<bool>("model");
    QTest::addColumn<FfmpegCapabilitiesState::Phase>("phase");
    QTest::addColumn<int>("encoders");
    QTest::addColumn<bool>("ready");
    using P = FfmpegCapabilitiesState::Phase;
    // One encoder in the last known list is enough, whatever the phase. "rerun keeps list" is
    // loading with 1 and ready, while "probe running" is loading with -1 and not ready. The last
    // four rows keep a good encoder list and take away one other requirement each, so a failure
    // points at that requirement.
    QTest::newRow("all, x264 only") << true << true << true << true << P::data << 1 << true;
    QTest::newRow("no encoder works") << true << true << true << true << P::data << 0 << false;
    QTest::newRow("probe running") << true << true << true << true << P::loading << -1 << false;
    QTest::newRow("probe failed") << true << true << true << true << P::error << -1 << false;
    QTest::newRow("rerun keeps list") << true << true << true << true << P::loading << 1 << true;
    QTest::newRow("failed rerun keeps list") << true << true << true << true << P::error << 2 << true;
    QTest::newRow("no ffmpeg") << false << true << true << true << P::data << 1 << false;
    QTest::newRow("no whisper") << true << false << true << true << P::data << 1 << false;
    QTest::newRow("no yt-dlp") << true << true << false << true << P::data << 1 << false;
    QTest::newRow("no model") << true << true << true << false << P::data << 1 << false;
}
// Checks one row at three places that have to agree: the computed status, the start-up gate and
// the screen's button. The status is computed first from its parts without a container, then the
// same folder, tools and phase are given to a real screen.
void TestToolSetupScreen::continueRule() {
    QFETCH(bool, ffmpeg);
    QFETCH(bool, whisper);
    QFETCH(bool, ytDlp);
    QFETCH(bool, model);
    QFETCH(FfmpegCapabilitiesState::Phase, phase);
    QFETCH(int, encoders);
    QFETCH(bool, ready);
    auto caps = pendingCapabilities();
    putInPhase(*caps, phase, encoders);
    // The field itself is changed, not a local, because makeContainer further down hands the same
    // folder to the screen's store.
    if (!model) modelsDir_ = dir_->mkdir("empty-models");
    else installModel(modelsDir_, WhisperModel::medium);  // any installed model counts
    Tools t;
    t.ffmpeg = ffmpeg;
    t.whisper = whisper;
    t.ytDlp = ytDlp;
    WhisperModelStore::Config sc;
    sc.supportModelsFolder = modelsDir_;
    // Small is passed as the chosen model while medium is the one installed, so the ready rows
    // also show that readiness does not depend on the chosen model being there.
    const ToolsStatus status = computeToolsStatus(locatorWith(*dir_, t), WhisperModelStore(sc), WhisperModel::small, *caps);
    QCOMPARE(status.encoderPhase, phase);
    QCOMPARE(status.isReady(), ready);
    // The gate asks for the set-up exactly when the screen would not let the user continue, except
    // while the first probe still runs (the gate waits for it).
    const bool gateWaits = phase == FfmpegCapabilitiesState::Phase::loading && encoders < 0;
    // For "no model", ready and gateWaits are both false, so set-up is needed. For "probe
    // running", ready is false but gateWaits is true, so it is not needed yet. For "rerun keeps
    // list", encoders is 1, gateWaits is false and ready is true, so it is not needed either.
    QCOMPARE(setupNeeded(toToolReadiness(status)), !ready && !gateWaits);

    // The screen's continue button follows the same rule.
    makeContainer(t);
    // Done before the screen is built, so its button is right from the start and the check below
    // needs no waiting.
    putInPhase(*caps_, phase, encoders);
    bool done = false;
    ToolSetupScreen screen(*container_, [&] { done = true; });
    QCOMPARE(button(&screen, "continueButton")->isEnabled(), ready);
    // Called directly, past the button. In a row that is not ready, the callback must still not
    // run, so the rule is held by finishSetup and not just by the disabled button.
    screen.finishSetup();
    QCOMPARE(done, ready);
}

void TestToolSetupScreen::initialModel_data() {
    QTest::addColumn<WhisperModel>("stored");
    QTest::addColumn<WhisperModel>("chosen");
    QTest::newRow("base becomes small") << WhisperModel::base << WhisperModel::small;
    QTest::newRow("small") << WhisperModel::small << WhisperModel::small;
    QTest::newRow("medium") << WhisperModel::medium << WhisperModel::medium;
}
void TestToolSetupScreen::initialModel() {
    QFETCH(WhisperModel, stored);
    QFETCH(WhisperModel, chosen);
    // Medium is installed in each row, also in the two that expect small. The choice therefore has
    // to come from the stored setting and not from what is found on disk. A stored base is turned
    // into small.
    installModel(modelsDir_, WhisperModel::medium);
    makeContainer({}, {{"whisper_model", whisperModelId(stored)}});
    ToolSetupScreen screen(*container_, {});
    QCOMPARE(screen.chosenModel(), chosen);
    QVERIFY(button(&screen, "select-" + whisperModelId(chosen))->isChecked());
}

void TestToolSetupScreen::versionProbes() {
    const QString bin = dir_->mkdir("probes");
    ToolLocator::Config c;
    c.exists = ToolLocator::fileExists;
    // The answer must be the first line without its surrounding blanks. The 400 lines after it
    // make sure that long output neither blocks the probe nor ends up in the result.
    c.overrides[Tool::ffmpeg] = writeFakeTool(bin, "ffmpeg", "echo '  ffmpeg version 5.1.6 Copyright  '\nfor i in $(seq 1 400); do echo \"configuration line $i\"; done");
    c.overrides[Tool::ytDlp] = writeFakeTool(bin, "yt-dlp", "echo ' 2024.08.06 '");
    c.overrides[Tool::facetrack] = writeFakeTool(bin, "facetrack", "echo 'facetrack 1.0'");
    // Prints a good-looking version and then exits with 3. The exit code has to win: the future
    // fails with a ProcessFailure that carries the 3, and the text is not reported as a version.
    c.overrides[Tool::segment] = writeFakeTool(bin, "segment", "echo 'segment 2'; exit 3");
    const ToolLocator locator(c);
    auto ff = readFfmpegVersionLine(locator, Tool::ffmpeg);
    auto yt = readYtDlpVersion(locator);
    auto face = readFacetrackVersion(locator);
    auto seg = readSegmentToolVersion(locator);
    // No override is given for ffprobe, so this call has nothing to start and its future has to
    // end in BinaryNotFoundFailure.
    auto probe = readFfmpegVersionLine(locator, Tool::ffprobe);
    QVERIFY(waitForFuture(ff) && waitForFuture(yt) && waitForFuture(face) && waitForFuture(seg) && waitForFuture(probe));
    QCOMPARE(ff.result(), QString("ffmpeg version 5.1.6 Copyright"));
    QCOMPARE(yt.result(), QString("2024.08.06"));
    QCOMPARE(face.result(), QString("facetrack 1.0"));
    const auto failure = futureFailure<ProcessFailure>(seg);
    QVERIFY(failure && failure->exitCode() == 3);
    QVERIFY(futureFailure<BinaryNotFoundFailure>(probe).has_value());
}

void TestToolSetupScreen::whisperStatus_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("works");
    // The exit code does not decide: this row exits with 1 and works, while "silent" exits with 0
    // and does not. What counts is a lower-case usage line on either output, so the row with the
    // capital letter fails.
    QTest::newRow("usage on stderr, exit 1") << "echo 'usage: whisper-cli [options]' >&2; exit 1" << true;
    QTest::newRow("usage on stdout") << "echo 'usage: whisper-cli'" << true;
    // As the real whisper-cli: the usage line near the top of a long help text on stderr.
    QTest::newRow("usage above 70 more stderr lines")
        << "echo 'whisper' >&2; echo 'usage: whisper-cli [options] file0' >&2; i=0; while [ $i -lt 70 ]; do echo \"  -opt$i\" >&2; i=$((i+1)); done"
        << true;
    QTest::newRow("capital Usage only") << "echo 'Usage: something'" << false;
    QTest::newRow("silent") << "exit 0" << false;
}
// Runs the script of the row as whisper-cli and compares the sentence meant for the user. In the
// long row the usage line is the second of 72 lines on stderr, so a reader that kept just the tail
// of the output would miss it.
void TestToolSetupScreen::whisperStatus() {
    QFETCH(QString, script);
    QFETCH(bool, works);
    ToolLocator::Config c;
    c.exists = ToolLocator::fileExists;
    c.overrides[Tool::whisper] = writeFakeTool(dir_->mkdir("w"), "whisper-cli", script);
    auto status = readWhisperStatus(ToolLocator(c));
    QVERIFY(waitForFuture(status));
    const auto l10n = defaultLocalizations();
    // A program that does not answer properly is no failed future here. Both outcomes are normal
    // results holding a localized text.
    QCOMPARE(status.result(), works ? l10n->whisperCliAvailable() : l10n->whisperCliNotAnswering());
}

void TestToolSetupScreen::chooseFfmpeg_data() {
    QTest::addColumn<bool>("withProbe");
    QTest::newRow("folder with ffprobe") << true;
    QTest::newRow("folder without") << false;
}
// Chooses an ffmpeg file through the screen and follows the effect: the override is stored, the
// locator is rebuilt, the encoders are probed and the card changes. In the row without an ffprobe
// beside it, ffprobe still comes from the test's own tools, which is why FFmpeg becomes ready in
// both rows.
void TestToolSetupScreen::chooseFfmpeg() {
    QFETCH(bool, withProbe);
    const QString folder = dir_->mkdir("chosen");
    const QString ffmpeg = writeFakeTool(folder, "ffmpeg", "exit 0");
    if (withProbe) writeFakeTool(folder, "ffprobe", "exit 0");
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    t.ffmpeg = false;
    int probes = 0;
    // Answers at once with an empty list and counts how often it was asked. The count starts
    // before the screen exists, so a probe made while FFmpeg was still missing would show up as
    // well.
    auto caps = std::make_shared<FfmpegCapabilitiesState>([&probes] {
        ++probes;
        return QtFuture::makeReadyFuture(FfmpegCapabilities{});
    });
    makeContainer(t);
    // Has to follow makeContainer, which sets its own pending state for the same provider, and has
    // to come before the screen, which reads the provider.
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);  // counts the probes
    ToolSetupScreen screen(*container_, {});
    // Takes the place of the system's dialog. An empty answer means the user cancelled, so if the
    // screen asked for a folder here instead of a file, nothing would be stored and the wait below
    // would fail.
    screen.setChooser([&](ToolSetupScreen::Pick pick, const QString&, const QString&) {
        return pick == ToolSetupScreen::Pick::file ? std::optional<QString>(ffmpeg) : std::nullopt;
    });
    // The screen has not been shown in this test. isVisibleTo asks whether the widget would be
    // visible if the screen were, where isVisible would be false for everything.
    QVERIFY(button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    QVERIFY(!screen.encoderView()->isVisibleTo(&screen));  // no encoder check without FFmpeg
    screen.chooseToolPath(Tool::ffmpeg);
    auto settings = container_->read(shellSettingsProvider);
    // The setting holds one tool=path pair per line. With the probe it reads
    // ffmpeg=…/chosen/ffmpeg, then ffprobe=…/chosen/ffprobe; without it just the first line, as a
    // file that does not exist must not be recorded.
    const QString expected = withProbe ? "ffmpeg=" + ffmpeg + "\nffprobe=" + folder + "/ffprobe" : "ffmpeg=" + ffmpeg;
    QVERIFY(waitUntil([&] { return settings->value("binary_overrides") == expected && probes == 1; }, 5000));
    QCOMPARE(settings->value("binary_overrides"), expected);
    // The new locator finds the chosen FFmpeg; with its ffprobe beside it FFmpeg counts as ready.
    QVERIFY(waitUntil([&] { return container_->read(toolsStatusProvider)->status().ffmpegReady; }, 2000));
    QVERIFY(!button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    QVERIFY(waitUntil([&] { return screen.encoderView()->isVisibleTo(&screen); }, 2000));
    // The provider is read again on purpose: the choice invalidated it, and a locator kept from
    // before would not know the new path.
    QCOMPARE(container_->read(toolLocatorProvider)->find(Tool::ffmpeg), std::optional<QString>(ffmpeg));
}

void TestToolSetupScreen::chooserStartFolder_data() {
    QTest::addColumn<QString>("wanted");  // relative to the test folder; "~" for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("existing") << "work" << "work";
    QTest::newRow("missing child") << "work/not yet" << "work";
    QTest::newRow("missing below missing") << "work/a/b/c" << "work";
    QTest::newRow("a file's folder") << "work/readme.txt/x" << "work";
    QTest::newRow("nothing") << "~" << "~";
}
// The wanted path is climbed until an existing folder is reached. For work/readme.txt/x, the last
// part does not exist and readme.txt is a file, so the answer is work. An empty path gives the
// home folder.
void TestToolSetupScreen::chooserStartFolder() {
    QFETCH(QString, wanted);
    QFETCH(QString, expected);
    dir_->mkdir("work");
    dir_->writeFile("work/readme.txt", "x");
    const auto resolve = [this](const QString& rel) { return rel == "~" ? QString() : dir_->filePath(rel); };
    const QString want = resolve(expected).isEmpty() ? QDir::homePath() : resolve(expected);
    QCOMPARE(ToolSetupScreen::chooserStartFolder(resolve(wanted)), QDir::cleanPath(want));
}
void TestToolSetupScreen::folderChooserOpensInTheFolderShown() {
    installModel(modelsDir_, WhisperModel::small);
    const QString work = dir_->mkdir("Projekte");
    makeContainer(Tools{}, {{"work_dir", work + "/Promo 50%diskon"}});
    ToolSetupScreen screen(*container_, {});
    QStringList starts;
    // The chooser captures this by reference, so the test can change what the next dialog answers
    // without installing a new chooser.
    std::optional<QString> answer = dir_->mkdir("chosen");
    screen.setChooser([&](ToolSetupScreen::Pick pick, const QString&, const QString& startIn) {
        // Records the kind of dialog with its start folder, so a file dialog opened in the right
        // place would still fail the comparisons.
        starts << (pick == ToolSetupScreen::Pick::folder ? QStringLiteral("folder:") : QStringLiteral("file:")) + startIn;
        return answer;
    });
    // The screen's chooser is the folders card's too. The work folder does not exist yet: the chooser
    // opens in its nearest existing parent.
    FoldersGroupCard* folders = screen.foldersCard();
    folders->workRow()->changeButton()->click();
    // value(0) gives an empty string if the chooser was not called, so a click without effect
    // fails the comparison instead of reading past the end of the list.
    QCOMPARE(starts.value(0), "folder:" + work);
    auto settings = container_->read(shellSettingsProvider);
    QVERIFY(waitUntil([&] { return settings->value("work_dir") == *answer; }, 2000));
    // Then in the chosen one; the export folder's chooser follows it while no export folder is set.
    QVERIFY(waitUntil([&] { return folders->workRow()->shownText() == QDir::toNativeSeparators(*answer); }, 2000));
    folders->workRow()->changeButton()->click();
    QCOMPARE(starts.value(1), "folder:" + *answer);
    // The third dialog is cancelled, as just its start folder matters. This empties the variable,
    // so the expected path below is built from the test folder again.
    answer.reset();
    folders->exportRow()->changeButton()->click();
    QCOMPARE(starts.value(2), "folder:" + dir_->filePath("chosen"));
}

// One missing program has to block continue and show its locate button, without touching the other
// cards. The model and yt-dlp are present, so the screen has no reason to download anything.
void TestToolSetupScreen::screenWithMissingTool() {
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    t.whisper = false;
    makeContainer(t, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ToolSetupScreen screen(*container_, {});
    screen.show();
    // Gives a download that starts by itself the time to appear. Without the wait, the check for
    // an empty job list could pass before the screen had done anything.
    QTest::qWait(50);
    const auto l10n = defaultLocalizations();
    QCOMPARE(text(&screen, "state-whisper")->text(), l10n->notFoundState());
    QVERIFY(button(&screen, "action-whisper")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "continueButton")->isEnabled());
    QVERIFY(text(&screen, "notReadyHint")->isVisibleTo(&screen));
    // Nothing to download: the model is installed and yt-dlp is found, so no job starts by itself.
    QVERIFY(!button(&screen, "downloadMissing")->isVisibleTo(&screen));
    QVERIFY(container_->read(jobQueueProvider)->snapshots().isEmpty());
    QCOMPARE(screen.encoderView()->statusText(), l10n->renderingExportUse(isolated(label(VideoEncoder::x264))));
    shoot(&screen, "setup-missing-whisper");
}

// The fully equipped case, followed live into a worse one. The card of yt-dlp needs a wait because
// its version is read by running the script, while the other cards are right as soon as the screen
// is built.
void TestToolSetupScreen::screenWithEveryToolFound() {
    installModel(modelsDir_, WhisperModel::small);
    makeContainer({}, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    bool done = false;
    ToolSetupScreen screen(*container_, [&] { done = true; });
    screen.show();
    const auto l10n = defaultLocalizations();
    // The installed yt-dlp answers the newest tag: shown as up to date, without an update button.
    QVERIFY(waitUntil([&] { return text(&screen, "actionText-ytDlp")->isVisibleTo(&screen); }, 5000));
    QCOMPARE(text(&screen, "actionText-ytDlp")->text(), l10n->upToDateState());
    QVERIFY(!button(&screen, "action-ytDlp")->isVisibleTo(&screen));
    // Found with nothing else to show: FFmpeg and whisper.cpp say they are ready.
    QVERIFY(text(&screen, "ready-ffmpeg")->isVisibleTo(&screen));
    QVERIFY(text(&screen, "ready-whisper")->isVisibleTo(&screen));
    QVERIFY(!text(&screen, "ready-ytDlp")->isVisibleTo(&screen));
    QVERIFY(button(&screen, "continueButton")->isEnabled());
    QVERIFY(!text(&screen, "notReadyHint")->isVisibleTo(&screen));
    QVERIFY(text(&screen, "installed-small")->isVisibleTo(&screen));
    QVERIFY(!text(&screen, "installed-medium")->isVisibleTo(&screen));
    QVERIFY(button(&screen, "download-medium")->isVisibleTo(&screen));
    // No work_dir is stored, so the row shows the work folder from the overridden AppPaths.
    QCOMPARE(screen.foldersCard()->workRow()->shownText(), dir_->filePath("work"));
    shoot(&screen, "setup-all-found");
    QTest::mouseClick(button(&screen, "continueButton"), Qt::LeftButton);
    QVERIFY(done);

    // No encoder works any more: the button goes off and the probe can be run again.
    caps_->setResult(FfmpegCapabilities{});
    // An empty list is an answer, not a failed probe: continue goes off because no encoder is
    // left, and the text says that none works. The screen is still the one that was ready, so this
    // also shows that it follows the state after it was built.
    QVERIFY(waitUntil([&] { return !button(&screen, "continueButton")->isEnabled(); }, 2000));
    QVERIFY(button(&screen, "encoderRetry")->isVisibleTo(&screen));
    QCOMPARE(screen.encoderView()->statusText(), l10n->noWorkingH264());
}

void TestToolSetupScreen::modelDownloadedWithEtagChecksum_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<WhisperModel>("model");
    QTest::newRow("medium stored") << "medium" << WhisperModel::medium;
    QTest::newRow("base stored: small instead") << "base" << WhisperModel::small;
}
// Runs a whole download against a local server: the screen starts it without a click, the job
// ends, the file matches, the row and the button change, and the setting is updated. A stored base
// leads to the file of small, so the file name is taken from the expected model and not from the
// stored one.
void TestToolSetupScreen::modelDownloadedWithEtagChecksum() {
    QFETCH(QString, stored);
    QFETCH(WhisperModel, model);
    // The leading slash makes this the path on the server, and it also joins the name to
    // modelsDir_ when the saved file is read back.
    const QString file = "/" + whisperModelFileName(model);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Just above the minimum size. A smaller body would not count as a model, even if its checksum
    // were right.
    const QByteArray bytes(WhisperModelStore::kMinimumModelBytes + 4096, 'q');
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    server.serveFile(file, bytes);
    // The HEAD answer carries the SHA-256 of the body as a quoted hex string, in the form of an
    // ETag. The bytes themselves come with the GET.
    server.on("HEAD", file, HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
    modelHost_ = server.url("/").toString();
    Tools t;
    t.ytDlp = true;
    makeContainer(t, {{"whisper_model", stored}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ToolSetupScreen screen(*container_, {});
    QCOMPARE(screen.chosenModel(), model);
    QVERIFY(screen.modelRow(model)->radio()->isChecked());
    screen.show();
    // No model at all: the download of the chosen one starts by itself, once, also with a second screen.
    auto jobs = container_->read(jobQueueProvider);
    // The job must exist before the second screen is opened. Otherwise it would be unclear which
    // of the two started it, and the case of a screen finding a download already there would not
    // be tested.
    QVERIFY(waitUntil([&] { return !jobs->snapshots().isEmpty(); }, 2000));
    {
        ToolSetupScreen second(*container_, {});
        second.show();
        QTest::qWait(50);
    }
    QVERIFY(waitUntil([&] { return isJobFinished(jobs->snapshots().first()); }, 20000));
    // Counted after the end, so a second job queued by the other screen at any time since then
    // would be seen.
    QCOMPARE(jobs->snapshots().size(), 1);
    const JobSnapshot job = jobs->snapshots().first();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("?")));
    QCOMPARE(job.referenceKey, QString("whisper-models"));
    QCOMPARE(job.title, ToolSetupScreen::modelJobTitle(model));
    QCOMPARE(fileSha256Hex(modelsDir_ + file), QString::fromLatin1(sha));
    QVERIFY(waitUntil([&] { return text(&screen, "installed-" + whisperModelId(model))->isVisibleTo(&screen); }, 2000));
    QVERIFY(!screen.modelRow(model)->jobLine()->isVisibleTo(&screen));
    QVERIFY(waitUntil([&] { return button(&screen, "continueButton")->isEnabled(); }, 2000));
    // The finished download makes the model the stored one (base was stored: now small).
    QCOMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), whisperModelId(model));
}

// The chosen model is fetched although another one already makes the screen ready. The server
// holds the request open, so the job stays active while the rows, the second showing and the
// continue button are checked.
void TestToolSetupScreen::otherModelInstalledFetchesTheChosenOne() {
    // The model host takes the request and never answers: a started download stays running.
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setFallback([](const HttpRequest&) {
        HttpResponse r;
        r.neverAnswer = true;
        return r;
    });
    modelHost_ = server.url("/").toString();
    installModel(modelsDir_, WhisperModel::medium);
    makeContainer({}, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    bool done = false;
    ToolSetupScreen screen(*container_, [&] { done = true; });
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTest::qWait(100);
    auto jobs = container_->read(jobQueueProvider);
    // Another model is installed, the chosen small is not: its download starts by itself.
    QTRY_COMPARE(jobs->snapshots().size(), 1);
    QCOMPARE(jobs->snapshots().first().title, ToolSetupScreen::modelJobTitle(WhisperModel::small));
    QCOMPARE(screen.chosenModel(), WhisperModel::small);
    QVERIFY(waitUntil([&] { return screen.modelRow(WhisperModel::small)->jobLine()->isVisibleTo(&screen); }, 2000));
    QVERIFY(!screen.modelRow(WhisperModel::small)->downloadButton()->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "downloadMissing")->isVisibleTo(&screen));
    // No header has arrived, so there is no size to compute a percentage from and the bar shows
    // just an ellipsis.
    QCOMPARE(screen.modelRow(WhisperModel::small)->jobLine()->progress()->textLabel()->text(), QString("…"));
    // The installed medium shows its mark and no download, though it is not the chosen one.
    QVERIFY(screen.modelRow(WhisperModel::medium)->installedMark()->isVisibleTo(&screen));
    QVERIFY(!screen.modelRow(WhisperModel::medium)->downloadButton()->isVisibleTo(&screen));
    QVERIFY(!screen.modelRow(WhisperModel::medium)->radio()->isChecked());
    // The recommended pill is on the small row only.
    for (const WhisperModel m : {WhisperModel::base, WhisperModel::small, WhisperModel::medium}) {
        QWidget* pill = screen.modelRow(m)->recommendedPill();
        QCOMPARE(pill != nullptr && pill->isVisibleTo(&screen), m == WhisperModel::small);
    }
    QCOMPARE(qobject_cast<QLabel*>(screen.modelRow(WhisperModel::small)->recommendedPill())->text(),
             AppLocalizations::of(&screen)->recommended());
    // Shown again (the window hidden and back), the screen starts no second download.
    screen.hide();
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTest::qWait(50);
    QCOMPARE(jobs->snapshots().size(), 1);
    // Everything is ready with medium: continue is already enabled, and continuing leaves the stored
    // model alone, because the chosen small is not installed.
    QVERIFY(button(&screen, "continueButton")->isEnabled());
    QTest::mouseClick(button(&screen, "continueButton"), Qt::LeftButton);
    QVERIFY(done);
    // The setting would change asynchronously, if at all. The short wait gives a wrong write of
    // medium time to show up before the value is compared.
    QTest::qWait(50);
    QCOMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), QString("small"));
    QCOMPARE(jobs->snapshots().size(), 1);
    // The server is a local and goes away before the container does. Ending the job here means
    // that no request is still open to a server that is being destroyed.
    jobs->cancel(jobs->snapshots().first().id);
    QTRY_VERIFY(isJobFinished(jobs->snapshots().first()));
}

void TestToolSetupScreen::refusedSettingsWriteIsSaid() {
    installModel(modelsDir_, WhisperModel::small);
    makeContainer({}, {{"whisper_model", "small"}});
    ToolSetupScreen screen(*container_, {});
    // Created before the first refused write, so the message has a place to appear. The screen is
    // its parent and deletes it.
    auto* snacks = new SnackHost(&screen);
    screen.resize(760, 900);
    screen.show();
    // Switched on after the screen is built, so the two refusals that follow come from the user's
    // actions alone.
    failWrites_ = true;
    // A tap on another row chooses it, but the store refuses to keep the choice: the screen says so.
    QTest::mouseClick(screen.modelRow(WhisperModel::medium), Qt::LeftButton, {}, QPoint(200, 12));
    // The choice holds on the screen at once, while the stored value further down is still small:
    // a failed write undoes nothing on the screen, but the settings do not pretend to have kept
    // it.
    QCOMPARE(screen.chosenModel(), WhisperModel::medium);
    QVERIFY(waitUntil([&] { return snacks->current() != nullptr; }, 2000));
    QVERIFY2(snacks->current()->text().contains("disk is full"), qPrintable(snacks->current()->text()));
    QVERIFY(snacks->current()->property("error").toBool());
    QCOMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), QString("small"));
    // A located program whose override cannot be stored is said too.
    const QString whisper = writeFakeTool(dir_->mkdir("located"), "whisper-cli", "echo usage");
    screen.setChooser([&](ToolSetupScreen::Pick, const QString&, const QString&) { return std::optional<QString>(whisper); });
    // The first message has to go, or the wait for the second would be met by the old one. The
    // check after it confirms that the host no longer reports the deleted message.
    delete snacks->current();
    QVERIFY(!snacks->current());
    screen.chooseToolPath(Tool::whisper);
    QVERIFY(waitUntil([&] { return snacks->current() != nullptr; }, 2000));
    QVERIFY(snacks->current()->text().contains("disk is full"));
    QVERIFY(container_->read(shellSettingsProvider)->value("binary_overrides").isEmpty());
}

namespace {
// An answer that leaves the connection open without sending a byte. Only a time-out or an abort on
// the client's side ends such a request.
HttpResponse silence() {
    HttpResponse r;
    r.neverAnswer = true;
    return r;
}
}  // namespace

void TestToolSetupScreen::failedDownloadShownOnRow_data() {
    QTest::addColumn<bool>("model");
    QTest::newRow("model") << true;
    QTest::newRow("yt-dlp") << false;
}
// Lets a download fail by time-out, checks the row, then makes the same server answer and retries
// from the keyboard. The server has to stay the same one, because the container already holds its
// address.
void TestToolSetupScreen::failedDownloadShownOnRow() {
    QFETCH(bool, model);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setFallback([](const HttpRequest&) { return silence(); });
    modelHost_ = releaseSite_ = server.url("/").toString();
    networkTimeoutMs_ = 300;  // the host never answers: the short time-out ends the wait
    Tools t;
    // Just one thing is missing in each row: the model while yt-dlp is found, or yt-dlp while
    // small is installed. So one download starts by itself, and the other row can be checked for
    // staying free of errors.
    t.ytDlp = model;
    if (!model) installModel(modelsDir_, WhisperModel::small);
    makeContainer(t, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ToolSetupScreen screen(*container_, {});
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QString row = model ? "small" : "ytDlp";
    const QString key = model ? "whisper-models" : "ytdlp-update";
    auto jobs = container_->read(jobQueueProvider);
    // Nothing answers: the download that starts by itself fails.
    QVERIFY(waitUntil([&] { return !jobs->snapshotsFor(key).isEmpty() && jobs->snapshotsFor(key).first().status == JobStatus::failed; }, 15000));
    const auto l10n = defaultLocalizations();
    // The row says so, naming the host it could not reach, and offers a retry instead of its download.
    QVERIFY(waitUntil([&] { return text(&screen, "error-" + row)->isVisibleTo(&screen); }, 2000));
    // The message names the host alone, without the port or the path of the address.
    QCOMPARE(text(&screen, "error-" + row)->text(), l10n->downloadConnectionFailed("127.0.0.1"));
    QVERIFY(!text(&screen, "error-" + row)->text().contains("HTTP"));
    QVERIFY(button(&screen, "retry-" + row)->isVisibleTo(&screen));
    // The retry takes the place of the ordinary download button. Showing both would offer the same
    // action twice.
    QVERIFY(!button(&screen, model ? "download-small" : "action-ytDlp")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "cancel-" + row)->isVisibleTo(&screen));
    // Only the failed row shows a failure.
    QVERIFY(!text(&screen, model ? "error-ytDlp" : "error-small")->isVisibleTo(&screen));

    // The host answers now; the retry is reached with the keyboard alone.
    if (model) {
        const QByteArray file(WhisperModelStore::kMinimumModelBytes + 2048, 's');
        const QByteArray sha = QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex();
        server.serveFile("/ggml-small.bin", file);
        server.on("HEAD", "/ggml-small.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
    } else {
        // The body is a runnable script, as the downloaded file is started afterwards to ask for
        // its version. It prints the version set as the newest, which is what lets the card end at
        // up to date.
        const QByteArray script = "#!/bin/sh\necho 2023.03.04\n";
        const QByteArray sha = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex();
        server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", script);
        // A line of the list is the hash, two blanks and the file name. The signature is made with
        // the key that makeContainer gave to the updater, so the list passes its check.
        serveSignedYtDlpList(server, *signer_, sha + "  yt-dlp\n");
    }
    // Qt reports a focus widget only for an active window, so the Tab walk below would have
    // nothing to send its keys to without this.
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QPushButton* retry = button(&screen, "retry-" + row);
    button(&screen, "select-base")->setFocus(Qt::OtherFocusReason);
    // Each Tab goes to the widget that has the focus at that moment, as a user's key would. The
    // limit of 40 ends the walk if the retry button is not in the chain, and the comparison below
    // then fails.
    for (int i = 0; i < 40 && QApplication::focusWidget() != retry; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), retry);
    shoot(&screen, model ? "setup-model-download-failed" : "setup-ytdlp-download-failed");
    // Checked again because the picture applied a theme and a new size in between, and the Return
    // key is meant for a button that still has the focus.
    QCOMPARE(QApplication::focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Return);
    // The retry starts the download again, which now completes; the failure goes away.
    QVERIFY(waitUntil([&] { return jobs->snapshotsFor(key).first().status == JobStatus::done; }, 15000));
    QCOMPARE(jobs->snapshotsFor(key).size(), 1);  // the retried job replaced the failed one
    if (model) {
        QVERIFY(waitUntil([&] { return text(&screen, "installed-small")->isVisibleTo(&screen); }, 2000));
    } else {
        // This row had no override for yt-dlp, so finding it now means that the file landed in the
        // locator's own program folder and that the status was computed anew.
        QVERIFY(waitUntil([&] { return container_->read(toolsStatusProvider)->status().ytDlpFound; }, 2000));
        // The new copy answers the newest version: the card says it is up to date, without a button.
        QVERIFY(waitUntil([&] { return text(&screen, "actionText-ytDlp")->isVisibleTo(&screen); }, 5000));
        QVERIFY(!button(&screen, "action-ytDlp")->isVisibleTo(&screen));
    }
    QVERIFY(waitUntil([&] { return !text(&screen, "error-" + row)->isVisibleTo(&screen); }, 2000));
    QVERIFY(waitUntil([&] { return button(&screen, "continueButton")->isEnabled(); }, 5000));
}

void TestToolSetupScreen::cancelledDownloadStopsAtOnce_data() {
    QTest::addColumn<bool>("model");
    QTest::addColumn<bool>("stallInBody");
    QTest::newRow("model, host never answers") << true << false;
    QTest::newRow("model, transfer stalls") << true << true;
    QTest::newRow("yt-dlp, host never answers") << false << false;
    QTest::newRow("yt-dlp, transfer stalls") << false << true;
}
// Cancels a download in one of two states, before any answer or in the middle of the body, and
// checks that the connection, the job and the files on disk are all gone. The stall needs working
// answers up to that point, so the routes differ for each kind of download.
void TestToolSetupScreen::cancelledDownloadStopsAtOnce() {
    QFETCH(bool, model);
    QFETCH(bool, stallInBody);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setFallback([](const HttpRequest&) { return silence(); });
    const QByteArray file(WhisperModelStore::kMinimumModelBytes * 2, 'f');
    HttpResponse stalled;
    stalled.body = file;
    // The server sends the first 64 KiB and then holds the connection. That is enough for some
    // progress and a partial file, and too little for the transfer to finish.
    stalled.stallAfter = 65536;
    if (stallInBody && model) {
        // The HEAD answer here has no checksum header, and the download goes on to the body all
        // the same.
        server.on("HEAD", "/ggml-small.bin", HttpResponse::text(""));
        server.on("GET", "/ggml-small.bin", stalled);
    } else if (stallInBody) {
        const QByteArray sha = QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex();
        // yt-dlp needs its signed list before the program is fetched. Without it, the job would
        // hang or fail earlier and the body would not be reached.
        serveSignedYtDlpList(server, *signer_, sha + "  yt-dlp\n");
        server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", stalled);
    }
    modelHost_ = releaseSite_ = server.url("/").toString();
    // The application's own time-outs (30 s and more): only an abort ends the job in time.
    Tools t;
    t.ytDlp = model;
    if (!model) installModel(modelsDir_, WhisperModel::small);
    makeContainer(t, {{"whisper_model", "small"}});
    ToolSetupScreen screen(*container_, {});
    screen.show();
    const QString row = model ? "small" : "ytDlp";
    const QString key = model ? "whisper-models" : "ytdlp-update";
    // The transfer writes to a name ending in .part. For yt-dlp that comes after .new, giving
    // yt-dlp.new.part, since the finished copy is not yet the program in use.
    const QString part = (model ? modelsDir_ + "/ggml-small.bin" : dir_->filePath("support/bin/yt-dlp.new")) + ".part";
    auto jobs = container_->read(jobQueueProvider);
    // Waits until the server holds the request. Cancelling earlier could catch a job that has not
    // opened a connection, and the abort would not be tested.
    QTRY_COMPARE(server.hangingConnections(), 1);
    QCOMPARE(jobs->snapshotsFor(key).first().status, JobStatus::running);
    if (stallInBody) {
        QTRY_VERIFY(jobs->snapshotsFor(key).first().progress.value_or(0) > 0);
        QVERIFY(QFile::exists(part));
    }
    QPushButton* cancel = button(&screen, "cancel-" + row);
    QTRY_VERIFY(cancel->isVisibleTo(&screen));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(jobs->snapshotsFor(key).first().status, JobStatus::cancelled, 10000);
    // The request in flight was aborted and nothing of the download stays behind.
    QTRY_COMPARE(server.hangingConnections(), 0);
    QVERIFY(!QFile::exists(part));
    // Cutting the five characters of .part leaves ggml-small.bin or yt-dlp.new. A cancelled
    // transfer must not have been renamed to its finished name either.
    QVERIFY(!QFile::exists(part.chopped(5)));
    // A cancel is the user's choice, not a failure: the row offers its download again.
    QTRY_VERIFY(button(&screen, model ? "download-small" : "action-ytDlp")->isVisibleTo(&screen));
    // A cancelled job has ended without success just like a failed one, so the row has to tell the
    // two apart by their status.
    QVERIFY(!text(&screen, "error-" + row)->isVisibleTo(&screen));
    QVERIFY(!cancel->isVisibleTo(&screen));
}

void TestToolSetupScreen::ytDlpCardFollowsTheNewestVersion_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<std::optional<QString>>("newest");
    QTest::addColumn<QString>("shows");  // "upToDate", "update", "download"
    QTest::newRow("installed is the newest") << true << std::optional<QString>("2023.03.04") << "upToDate";
    QTest::newRow("a newer release") << true << std::optional<QString>("2024.08.06") << "update";
    QTest::newRow("newest unknown") << true << std::optional<QString>() << "update";
    QTest::newRow("not found") << false << std::optional<QString>("2023.03.04") << "download";
}
// Compares the installed version, 2023.03.04 from the script, with the newest one of the row.
// Equal means up to date; a different or unknown newest version still offers the update.
void TestToolSetupScreen::ytDlpCardFollowsTheNewestVersion() {
    QFETCH(bool, found);
    QFETCH(std::optional<QString>, newest);
    QFETCH(QString, shows);
    // Must be set before makeContainer, which puts the value into a finished future.
    newestYtDlp_ = newest;
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    t.ytDlp = found;
    makeContainer(t, {{"whisper_model", "small"}});
    // Never shown: nothing starts by itself.
    ToolSetupScreen screen(*container_, {});
    const auto l10n = AppLocalizations::of(&screen);
    ToolStatusCard* card = screen.toolCard(Tool::ytDlp);
    // The installed version is read from the program's own "--version" answer.
    QTest::qWait(300);
    QCoreApplication::processEvents();
    // The wait above matters for the other branch: before the version is read, no up-to-date text
    // is shown anyway, so a check made at once would pass without proving anything.
    if (shows == "upToDate") {
        QVERIFY(waitUntil([&] { return card->actionText()->isVisibleTo(&screen); }, 5000));
        QCOMPARE(card->actionText()->text(), l10n->upToDateState());
        QVERIFY(!card->actionButton()->isVisibleTo(&screen));
    } else {
        QVERIFY(!card->actionText()->isVisibleTo(&screen));
        QVERIFY(card->actionButton()->isVisibleTo(&screen));
        QCOMPARE(card->actionButton()->text(), shows == "update" ? l10n->updateAction() : l10n->downloadAction());
    }
    // The state line depends only on whether the program was found. Being out of date shows on the
    // button, not here.
    QCOMPARE(card->stateLabel()->text(), found ? l10n->downloadsYoutubeInstagramTiktok() : l10n->notFoundState());
    QVERIFY(!card->readyLabel()->isVisibleTo(&screen));
    QVERIFY(container_->read(jobQueueProvider)->snapshots().isEmpty());
}

void TestToolSetupScreen::screenshots_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("locale");
    // Two languages with three states give six rows, named like "missing en", and the same two
    // words form the picture's file name.
    for (const char* locale : {"en", "ar"}) {
        for (const char* state : {"missing", "downloading", "ready"}) {
            QTest::newRow(qPrintable(QString("%1 %2").arg(state, locale))) << QString(state) << QString(locale);
        }
    }
}
// Builds the screen inside a host of the given language and checks its reading direction and
// layout. "missing" has the model but no whisper.cpp, "downloading" has whisper.cpp but no model,
// and "ready" has both.
void TestToolSetupScreen::screenshots() {
    QFETCH(QString, state);
    QFETCH(QString, locale);
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray file(WhisperModelStore::kMinimumModelBytes * 2, 'f');
    HttpResponse stalled;
    stalled.body = file;
    // Cut to whole bytes and held there, so the bar stands still and the picture comes out the
    // same in each run. The wait for progress below asks for more than 0.4, which the 0.42 meets.
    stalled.stallAfter = int(file.size() * 0.42);  // stays at 42 %
    server.on("HEAD", "/ggml-small.bin", HttpResponse::text(""));
    server.on("GET", "/ggml-small.bin", stalled);
    modelHost_ = server.url("/").toString();
    Tools t;
    t.whisper = state != "missing";
    if (state != "downloading") installModel(modelsDir_, WhisperModel::small);
    makeContainer(t, {{"whisper_model", "small"}, {"export_dir", dir_->mkdir("Exports")}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ViewHost host(locale, 760);
    theme::applyDarkTheme(&host.root);
    // Without margins the screen starts at the host's edge and fills its width, as the screen does
    // in a window of its own.
    host.column->setContentsMargins(0, 0, 0, 0);
    auto* screen = host.add(new ToolSetupScreen(*container_, {}));
    host.root.resize(760, 1180);
    host.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.root));
    const auto l10n = AppLocalizations::of(screen);
    // The screen takes its language from the widgets around it. If that did not work, the rest of
    // the test would check English twice.
    QCOMPARE(l10n->localeName(), locale);
    auto jobs = container_->read(jobQueueProvider);
    if (state == "downloading") {
        QTRY_VERIFY_WITH_TIMEOUT(!jobs->snapshots().isEmpty() && jobs->snapshots().first().progress.value_or(0) > 0.4, 10000);
        QTRY_VERIFY(screen->modelRow(WhisperModel::small)->jobLine()->progress()->isVisibleTo(screen));
        QTRY_VERIFY(screen->modelRow(WhisperModel::small)->jobLine()->progress()->textLabel()->text().startsWith("42%"));
        QVERIFY(!screen->modelRow(WhisperModel::small)->downloadButton()->isVisibleTo(screen));
        QVERIFY(screen->modelRow(WhisperModel::small)->jobLine()->cancelButton()->isVisibleTo(screen));
    } else {
        QTest::qWait(300);
    }
    if (state == "ready") QTRY_VERIFY(button(screen, "continueButton")->isEnabled());
    else QVERIFY(!button(screen, "continueButton")->isEnabled());
    // The hint is the counterpart of the button: shown exactly in the states where continue is
    // disabled.
    QCOMPARE(text(screen, "notReadyHint")->isVisibleTo(screen), state != "ready");
    if (state == "missing") QVERIFY(screen->toolCard(Tool::whisper)->actionButton()->isVisibleTo(screen));
    // The page reads the language's way: in Arabic the logo and the texts stand on the right.
    const QRect logoAt(screen->brandLogo()->mapTo(screen, QPoint(0, 0)), screen->brandLogo()->size());
    // Both rectangles are in the screen's coordinates. The widgets may have different parents, and
    // their own positions could not be compared.
    const QRect titleAt(text(screen, "setupTitle")->mapTo(screen, QPoint(0, 0)), text(screen, "setupTitle")->size());
    if (locale == "ar") {
        QVERIFY(logoAt.left() > screen->width() / 2);
        // In Arabic the logo and the title must share their right edge, and otherwise their left
        // one, so a page where just one of them was mirrored fails.
        QCOMPARE(logoAt.right(), titleAt.right());
        QVERIFY(text(screen, "setupTitle")->alignment() & Qt::AlignRight);
    } else {
        QVERIFY(logoAt.right() < screen->width() / 2);
        QCOMPARE(logoAt.left(), titleAt.left());
    }
    const QStringList faults = layoutFaults(&host.root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (!folder.isEmpty()) host.root.grab().save(QDir(folder).filePath(QString("setup-%1-%2.png").arg(state, locale)));
    if (state == "downloading") {
        // Ends the stalled transfer while the server still exists, as the container lives on until
        // cleanup().
        jobs->cancel(jobs->snapshots().first().id);
        QTRY_VERIFY(isJobFinished(jobs->snapshots().first()));
    }
}

// The set-up is chosen so that the optional controls exist: whisper.cpp is missing, which gives a
// locate button, and an export folder is stored, which gives a reset button. Small is installed
// and has no download button, so the expected list leaves that one out.
void TestToolSetupScreen::keyboardReachesEveryControl() {
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    t.whisper = false;
    makeContainer(t, {{"whisper_model", "small"}, {"export_dir", dir_->mkdir("Exports")}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ViewHost host("en", 760);
    auto* screen = host.add(new ToolSetupScreen(*container_, {}));
    host.root.resize(760, 1180);
    host.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.root));
    QTest::qWait(100);
    FoldersGroupCard* folders = screen->foldersCard();
    QWidget* first = screen->modelRow(WhisperModel::base)->radio();
    // Collects the stops of the Tab key starting from the first model's mark. The chain may hold
    // further widgets; the wanted ones have to appear in it in the given order.
    const QList<QWidget*> chain = tabChain(first);
    // In reading order: each model's mark and download, the locate button, the folders' buttons.
    const QList<QWidget*> controls = {
        first,
        screen->modelRow(WhisperModel::base)->downloadButton(),
        screen->modelRow(WhisperModel::small)->radio(),
        screen->modelRow(WhisperModel::medium)->radio(),
        screen->modelRow(WhisperModel::medium)->downloadButton(),
        screen->toolCard(Tool::whisper)->actionButton(),
        folders->workRow()->changeButton(),
        folders->exportRow()->resetButton(),
        folders->exportRow()->changeButton(),
    };
    const QString wrong = notInOrder(chain, controls);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The disabled continue is not a stop.
    QVERIFY(!chain.contains(button(screen, "continueButton")));
    // Enter on a mark chooses its model.
    QWidget* medium = screen->modelRow(WhisperModel::medium)->radio();
    medium->setFocus(Qt::TabFocusReason);
    QTest::keyClick(medium, Qt::Key_Return);
    // The choice is made at once, while the stored value and the checked mark may follow later, so
    // the next two lines wait for them.
    QCOMPARE(screen->chosenModel(), WhisperModel::medium);
    QTRY_COMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), QString("medium"));
    QTRY_VERIFY(qobject_cast<QPushButton*>(medium)->isChecked());
    QVERIFY(!screen->modelRow(WhisperModel::small)->radio()->isChecked());
    // Space on the export folder's reset clears it; the focus does not get lost with the button.
    folders->exportRow()->resetButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folders->exportRow()->resetButton(), Qt::Key_Space);
    // The reset stores an empty value, which the row treats as no export folder set: its reset
    // button then disappears.
    QTRY_COMPARE(container_->read(shellSettingsProvider)->value("export_dir"), QString(""));
    QTRY_VERIFY(!folders->exportRow()->resetButton()->isVisibleTo(screen));
    // The button that had the focus has just been hidden. The focus must have moved to another
    // widget, or a keyboard user would have to start over.
    QVERIFY(QApplication::focusWidget() != nullptr);
}

CUTLOOM_TEST_MAIN(TestToolSetupScreen)
#include "tst_tool_setup_screen.moc"
