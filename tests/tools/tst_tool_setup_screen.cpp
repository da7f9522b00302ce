// The tool set-up screen and what it shares: the readiness rule, the version probes on stand-in
// programs, the override writer, and the screen itself with a missing tool, with every tool found,
// with a model downloaded from a local stand-in of the model host (checksum from the ETag), and with
// downloads of a model or yt-dlp from a host that never answers: failed on the row with a retry that
// the keyboard reaches, and cancelled at once from the row.

#include "app/shell/tool_readiness.h"
#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/shell/providers.h"
#include "app/data/shell_settings.h"
#include "app/shell/startup_gate_rules.h"
#include "app/ui/theme.h"
#include "app/tools/http_downloader.h"
#include "app/tools/tool_setup_screen.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

// Drives the tool set-up screen and the rules under it, with shell scripts as tools and a local
// server as the download host. init() sets default folders, hosts and time-out; a test changes
// what it needs before makeContainer(), which copies them into provider recipes. The screen takes
// its tools, settings, encoder state and jobs from that container, so it is built afterwards and,
// being a local, is gone before cleanup() disposes of the container. Tests find widgets by object
// name and wait for conditions, because jobs and saves finish through the event loop.
Q_DECLARE_METATYPE(WhisperModel)
Q_DECLARE_METATYPE(FfmpegCapabilitiesState::Phase)

namespace {
// Which tools a test's locator is given. All are present by default, so a test switches off just
// the ones it wants missing.
struct Tools {
    bool ffmpeg = true, ffprobe = true, whisper = true, ytDlp = true;
};

// Hands each wanted tool over as an override and sets neither an environment nor a program path. A
// tool switched off here is therefore meant to stay missing, whatever the machine has installed.
ToolLocator locatorWith(const TempDir& dir, const Tools& t) {
    std::map<Tool, QString> o;
    if (t.ffmpeg) o[Tool::ffmpeg] = ffmpegPath();
    if (t.ffprobe) o[Tool::ffprobe] = ffprobePath();
    if (t.whisper) o[Tool::whisper] = writeFakeTool(dir.mkdir("bin"), "whisper-cli", "echo 'usage: whisper-cli [options] file0.wav'");
    // The script prints the same version that makeContainer() gives as the newest tag, so this
    // yt-dlp counts as up to date.
    if (t.ytDlp) o[Tool::ytDlp] = writeFakeTool(dir.mkdir("bin"), "yt-dlp", "echo 2023.03.04");
    ToolLocator::Config c;
    c.overrides = o;
    c.exists = ToolLocator::fileExists;
    return ToolLocator(c);
}

// A capability state whose probes never answer (a probe "still running").
std::shared_ptr<FfmpegCapabilitiesState> pendingCapabilities() {
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    pending->start();
    // The lambda shares ownership of the promise. A QPromise destroyed before it is finished
    // cancels its future, and the probe would no longer look as if it were running.
    return std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); });
}

// Puts a state into the row's phase: a list (or none), then a failed or a still-running probe.
void putInPhase(FfmpegCapabilitiesState& caps, FfmpegCapabilitiesState::Phase phase, int encoders) {
    // A negative count means no list was ever known, while 0 sets an empty list, which is a
    // different case for the readiness rule.
    if (encoders >= 0) {
        FfmpegCapabilities c;
        // The first encoder is x264 and further ones are nvenc, so a count of 2 gives x264 and
        // nvenc.
        for (int i = 0; i < encoders; ++i) c.hardwareEncoders << (i == 0 ? VideoEncoder::x264 : VideoEncoder::nvenc);
        caps.setResult(c);
    }
    if (phase == FfmpegCapabilitiesState::Phase::error) caps.setFailed();
    // Runs after setResult(), so the earlier list is there to be kept. Without a list nothing
    // needs doing: a state whose first probe is unanswered is loading already.
    if (phase == FfmpegCapabilitiesState::Phase::loading && encoders >= 0) caps.reprobe();
}

void installModel(const QString& folder, WhisperModel model) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(whisperModelFileName(model)));
    f.open(QIODevice::WriteOnly);
    // The content is one repeated byte, since these tests need no usable model. Ten bytes over the
    // store's minimum size is enough for the file to count as installed.
    f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
}
}  // namespace

class TestToolSetupScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after every test function, and for each data row
    // separately, so each row starts with an empty folder and the default hosts.
    void init();
    void cleanup();

    void continueRule_data();
    void continueRule();
    void initialModel_data();
    void initialModel();
    void versionProbes();
    void whisperStatus_data();
    void whisperStatus();
    void overrides();
    void chooseFfmpeg_data();
    void chooseFfmpeg();

    void chooserStartFolder_data();
    void chooserStartFolder();
    void folderChooserOpensInTheFolderShown();
    void screenWithMissingTool();
    void screenWithEveryToolFound();
    void modelDownloadedWithEtagChecksum();
    void failedDownloadShownOnRow_data();
    void failedDownloadShownOnRow();
    void cancelledDownloadStopsAtOnce_data();
    void cancelledDownloadStopsAtOnce();

private:
    void makeContainer(const Tools& tools, QHash<QString, QString> settings = {});
    // The object names are the contract between these tests and the screen. findChild() gives null
    // for a name that no child has, and the callers use the result directly.
    QPushButton* button(QWidget* w, const QString& name) { return w->findChild<QPushButton*>(name); }
    QLabel* text(QWidget* w, const QString& name) { return w->findChild<QLabel*>(name); }
    void shoot(QWidget* w, const QString& name);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    // The encoder state that makeContainer() puts into the container. Tests call setResult() on it
    // to play the part of a finished probe.
    std::shared_ptr<FfmpegCapabilitiesState> caps_;
    // This folder and the two hosts below are read when makeContainer() runs; changing them later
    // does not reach a container that is already built.
    QString modelsDir_;
    QString modelHost_;
    QString releaseSite_;
    int networkTimeoutMs_ = 0;  // 0: the application's own time-outs
};

void TestToolSetupScreen::init() {
    dir_ = std::make_unique<TempDir>();
    modelsDir_ = dir_->filePath("support/models");
    modelHost_ = "http://127.0.0.1:9/";  // nothing listens there: no test reaches a real host
    releaseSite_ = "http://127.0.0.1:9/";
    networkTimeoutMs_ = 0;
}

void TestToolSetupScreen::cleanup() {
    // The container goes first, because its locator recipe holds a plain pointer to the folder
    // object that is released last. Tests that call the rules directly never make a container,
    // hence the null check.
    if (container_) container_->dispose();
    container_.reset();
    caps_.reset();
    dir_.reset();
}

// Builds the container from the current members, with every provider that would reach the user's
// settings, tools or the network replaced by a local one. A test may override a provider again
// afterwards, as long as it does so before it creates the screen.
void TestToolSetupScreen::makeContainer(const Tools& tools, QHash<QString, QString> settings) {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    // Settings that live for the test only (no database behind them).
    container_->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    // A plain pointer, because the recipe runs again each time the locator is invalidated, long
    // after this method has returned. cleanup() keeps the folder alive until the container is
    // gone.
    const TempDir* dir = dir_.get();
    container_->overrideRecipe(toolLocatorProvider, [dir, tools](ProviderRef& ref) {
        // Overrides chosen on the screen win over the test's tools, as in the application.
        auto settings = ref.read(shellSettingsProvider);
        const auto chosen = parseBinaryOverrides(settings->value("binary_overrides"));
        ProviderContainer* container = &ref.container();
        // This is how a path chosen on the screen takes effect: the saved setting signals a
        // change, the locator is invalidated, and the next read runs this recipe with the new
        // text. Changes to other keys leave the locator alone.
        auto connection = QObject::connect(settings.get(), &ShellSettings::changed, settings.get(), [container](const QString& key) {
            if (key == "binary_overrides") container->invalidate(toolLocatorProvider.name());
        });
        // Each run of the recipe makes a new connection, so the old one is removed with the
        // locator it belonged to; otherwise they would pile up and one change would invalidate
        // several times.
        ref.onDispose([connection] { QObject::disconnect(connection); });
        ToolLocator base = locatorWith(*dir, tools);
        ToolLocator::Config c;
        c.overrides = base.overrides();
        // Written after the base overrides so that a choice replaces the test's tool. With ffmpeg
        // switched off and "ffmpeg=/a" stored, the locator holds /a next to the other scripts.
        for (const auto& [tool, path] : chosen) c.overrides[tool] = path;
        c.appBinFolder = dir->filePath("support/bin");  // where the yt-dlp update goes
        c.exists = ToolLocator::fileExists;
        return std::make_shared<ToolLocator>(c);
    });
    // Copied into locals so that the recipes capture plain values and not the test object; they
    // may run much later than this call.
    const QString models = modelsDir_;
    const QString host = modelHost_;
    const int timeout = networkTimeoutMs_;
    container_->overrideRecipe(whisperModelStoreProvider, [models, host, timeout](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = host;
        // A time-out of 0 leaves the store's own values in place; a positive one shortens both the
        // HEAD request and the transfer.
        if (timeout > 0) c.headTimeoutMs = c.transferTimeoutMs = timeout;
        return std::make_shared<WhisperModelStore>(c);
    });
    const QUrl site(releaseSite_);
    const QString bin = dir_->filePath("support/bin");
    container_->overrideRecipe(ytDlpUpdaterProvider, [site, bin, timeout](ProviderRef& ref) {
        // The updater writes into the same support/bin folder that the locator has as its app bin
        // folder, which is how a downloaded yt-dlp is found without an override.
        auto updater = std::make_shared<YtDlpUpdater>(ref.read(httpClientProvider).get(), bin, site);
        if (timeout > 0) updater->setTransferTimeout(timeout);
        return updater;
    });
    // A fresh state whose probe never answers: until a test sets a result, the screen sees a probe
    // that is still running.
    caps_ = pendingCapabilities();
    container_->overrideWith(ffmpegCapabilitiesProvider, caps_);
    // The newest tag is known at once and without a request, so it can be compared as soon as the
    // installed version has been read.
    container_->overrideWith(latestYtDlpTagProvider, std::make_shared<LatestYtDlpTag>([] {
        return QtFuture::makeReadyFuture(std::optional<QString>("2023.03.04"));
    }));
}

void TestToolSetupScreen::shoot(QWidget* w, const QString& name) {
    theme::applyDarkTheme(w);  // as the root view shows it
    w->resize(760, 1020);
    // Lets the events caused by the new style and size be handled before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    // The grab is checked on every run, while a file is written just when the environment variable
    // names a folder.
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
    // -1 for no list at all, 0 for a finished probe that found nothing.
    QTest::addColumn<int>("encoders");
    QTest::addColumn<bool>("ready");
    using P = FfmpegCapabilitiesState::Phase;
    QTest::newRow("all, x264 only") << true << true << true << true << P::data << 1 << true;
    QTest::newRow("no encoder works") << true << true << true << true << P::data << 0 << false;
    QTest::newRow("probe running") << true << true << true << true << P::loading << -1 << false;
    QTest::newRow("probe failed") << true << true << true << true << P::error << -1 << false;
    // Readiness follows the list, not the phase: one known encoder is enough while a new probe
    // runs or after it failed, whereas a finished probe with an empty list is not.
    QTest::newRow("rerun keeps list") << true << true << true << true << P::loading << 1 << true;
    QTest::newRow("failed rerun keeps list") << true << true << true << true << P::error << 2 << true;
    QTest::newRow("no ffmpeg") << false << true << true << true << P::data << 1 << false;
    QTest::newRow("no whisper") << true << false << true << true << P::data << 1 << false;
    QTest::newRow("no yt-dlp") << true << true << false << true << P::data << 1 << false;
    QTest::newRow("no model") << true << true << true << false << P::data << 1 << false;
}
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
    if (!model) modelsDir_ = dir_->mkdir("empty-models");
    else installModel(modelsDir_, WhisperModel::medium);  // any installed model counts
    Tools t;
    // ffprobe stays present in every row; the rows vary ffmpeg, whisper, yt-dlp, the model and the
    // encoders.
    t.ffmpeg = ffmpeg;
    t.whisper = whisper;
    t.ytDlp = ytDlp;
    WhisperModelStore::Config sc;
    sc.supportModelsFolder = modelsDir_;
    // The status is asked for the small model while medium is the one installed, so the ready rows
    // show that the two need not match.
    const ToolsStatus status = computeToolsStatus(locatorWith(*dir_, t), WhisperModelStore(sc), WhisperModel::small, *caps);
    QCOMPARE(status.encoderPhase, phase);
    QCOMPARE(status.isReady(), ready);
    // The gate asks for the set-up exactly when the screen would not let the user continue, except
    // while the first probe still runs (the gate waits for it).
    const bool gateWaits = phase == FfmpegCapabilitiesState::Phase::loading && encoders < 0;
    // With no list, a running probe gives "not ready" but no set-up yet, while a failed probe
    // gives both "not ready" and "set-up needed". With one encoder known and a rerun going on, the
    // user is ready and nothing is asked.
    QCOMPARE(setupNeeded(toToolReadiness(status)), !ready && !gateWaits);

    // The screen's continue button follows the same rule.
    makeContainer(t);
    // The container has an encoder state of its own, so it is put into the same phase as the one
    // above before the screen reads it.
    putInPhase(*caps_, phase, encoders);
    bool done = false;
    ToolSetupScreen screen(*container_, [&] { done = true; });
    QCOMPARE(button(&screen, "continueButton")->isEnabled(), ready);
    // Called directly, past the disabled button: finishSetup() has to check the rule itself, and
    // the callback may run in the ready rows alone.
    screen.finishSetup();
    QCOMPARE(done, ready);
}

void TestToolSetupScreen::initialModel_data() {
    QTest::addColumn<WhisperModel>("stored");
    QTest::addColumn<WhisperModel>("chosen");
    // A stored base model is not offered as the choice; the screen moves it up to small.
    QTest::newRow("base becomes small") << WhisperModel::base << WhisperModel::small;
    QTest::newRow("small") << WhisperModel::small << WhisperModel::small;
    QTest::newRow("medium") << WhisperModel::medium << WhisperModel::medium;
}
void TestToolSetupScreen::initialModel() {
    QFETCH(WhisperModel, stored);
    QFETCH(WhisperModel, chosen);
    // Medium is installed in every row, so a screen that picked the installed model over the
    // stored one would fail the first two rows.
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
    // The version is the first line without its surrounding spaces. The 400 lines after it check
    // that a long output neither blocks the probe nor ends up in the result.
    c.overrides[Tool::ffmpeg] = writeFakeTool(bin, "ffmpeg", "echo '  ffmpeg version 5.1.6 Copyright  '\nfor i in $(seq 1 400); do echo \"configuration line $i\"; done");
    c.overrides[Tool::ytDlp] = writeFakeTool(bin, "yt-dlp", "echo ' 2024.08.06 '");
    c.overrides[Tool::facetrack] = writeFakeTool(bin, "facetrack", "echo 'facetrack 1.0'");
    // Prints a plausible version but exits with 3, so the probe has to fail although there is text
    // to read.
    c.overrides[Tool::segment] = writeFakeTool(bin, "segment", "echo 'segment 2'; exit 3");
    const ToolLocator locator(c);
    auto ff = readFfmpegVersionLine(locator, Tool::ffmpeg);
    auto yt = readYtDlpVersion(locator);
    auto face = readFacetrackVersion(locator);
    auto seg = readSegmentToolVersion(locator);
    // ffprobe has no override in this locator. The failure has to arrive through the future;
    // thrown from the call itself, it would end the test here.
    auto probe = readFfmpegVersionLine(locator, Tool::ffprobe);
    // All five were started before this wait, so they may run side by side. The wait also has to
    // succeed for seg and probe, which end in failures that are looked at below.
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
    // The usage line decides, on either stream; the exit code 1 does not count against the
    // program.
    QTest::newRow("usage on stderr, exit 1") << "echo 'usage: whisper-cli [options]' >&2; exit 1" << true;
    QTest::newRow("usage on stdout") << "echo 'usage: whisper-cli'" << true;
    // As the real whisper-cli: the usage line near the top of a long help text on stderr.
    QTest::newRow("usage above 70 more stderr lines")
        << "echo 'whisper' >&2; echo 'usage: whisper-cli [options] file0' >&2; i=0; while [ $i -lt 70 ]; do echo \"  -opt$i\" >&2; i=$((i+1)); done"
        << true;
    // The search minds the case: "Usage:" is not taken as whisper-cli's answer.
    QTest::newRow("capital Usage only") << "echo 'Usage: something'" << false;
    // A clean exit without any output is not enough either.
    QTest::newRow("silent") << "exit 0" << false;
}
void TestToolSetupScreen::whisperStatus() {
    QFETCH(QString, script);
    QFETCH(bool, works);
    ToolLocator::Config c;
    c.exists = ToolLocator::fileExists;
    c.overrides[Tool::whisper] = writeFakeTool(dir_->mkdir("w"), "whisper-cli", script);
    auto status = readWhisperStatus(ToolLocator(c));
    QVERIFY(waitForFuture(status));
    const auto l10n = defaultLocalizations();
    // A program that does not answer properly is an ordinary result with its own text, not a
    // failed future.
    QCOMPARE(status.result(), works ? l10n->whisperCliAvailable() : l10n->whisperCliNotAnswering());
}

void TestToolSetupScreen::overrides() {
    ShellSettings settings({});
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::whisper, QString("/opt/w/whisper-cli"))));
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::ffmpeg, QString("/opt/f/ffmpeg"))));
    // Map order: the tools' own order, whatever the order of the writes.
    QCOMPARE(settings.value("binary_overrides"), QString("ffmpeg=/opt/f/ffmpeg\nwhisper=/opt/w/whisper-cli"));
    // Clearing one tool rewrites the shared text without its line and keeps whisper's.
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::ffmpeg, QString())));
    QCOMPARE(settings.value("binary_overrides"), QString("whisper=/opt/w/whisper-cli"));
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::whisper, std::nullopt)));
    // The last one cleared: the setting is gone.
    QVERIFY(!settings.value("binary_overrides").size());
}

void TestToolSetupScreen::chooseFfmpeg_data() {
    QTest::addColumn<bool>("withProbe");
    QTest::newRow("folder with ffprobe") << true;
    QTest::newRow("folder without") << false;
}
void TestToolSetupScreen::chooseFfmpeg() {
    QFETCH(bool, withProbe);
    const QString folder = dir_->mkdir("chosen");
    const QString ffmpeg = writeFakeTool(folder, "ffmpeg", "exit 0");
    if (withProbe) writeFakeTool(folder, "ffprobe", "exit 0");
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    // ffprobe stays available from the test's tools, so FFmpeg can become ready in both rows, also
    // when the chosen folder has no ffprobe.
    t.ffmpeg = false;
    int probes = 0;
    // Answers at once with no encoders and counts how often it is asked. The count covers the
    // whole test, so one probe in all is expected, caused by the new path.
    auto caps = std::make_shared<FfmpegCapabilitiesState>([&probes] {
        ++probes;
        return QtFuture::makeReadyFuture(FfmpegCapabilities{});
    });
    makeContainer(t);
    // Replaces the pending state that makeContainer() put in, before the screen is created; caps_
    // is not what the screen sees in this test.
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);  // counts the probes
    ToolSetupScreen screen(*container_, {});
    // Stands in for the system's file dialog, which would block the test. It answers a request for
    // a file and acts as cancelled for a folder.
    screen.setChooser([&](ToolSetupScreen::Pick pick, const QString&, const QString&) {
        return pick == ToolSetupScreen::Pick::file ? std::optional<QString>(ffmpeg) : std::nullopt;
    });
    // isVisibleTo() tells whether the button would be seen if the screen were shown, so it works
    // here without showing the screen.
    QVERIFY(button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    screen.chooseToolPath(Tool::ffmpeg);
    auto settings = container_->read(shellSettingsProvider);
    // An ffprobe next to the chosen ffmpeg is stored with it as a second line; without one, the
    // setting holds the ffmpeg line alone.
    const QString expected = withProbe ? "ffmpeg=" + ffmpeg + "\nffprobe=" + folder + "/ffprobe" : "ffmpeg=" + ffmpeg;
    QVERIFY(waitUntil([&] { return settings->value("binary_overrides") == expected && probes == 1; }, 5000));
    QCOMPARE(settings->value("binary_overrides"), expected);
    // The new locator finds the chosen FFmpeg; with its ffprobe beside it FFmpeg counts as ready.
    QVERIFY(waitUntil([&] { return container_->read(toolsStatusProvider)->status().ffmpegReady; }, 2000));
    QVERIFY(!button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    // Read from the container again, because the saved setting invalidated the locator that was
    // there before.
    QCOMPARE(container_->read(toolLocatorProvider)->find(Tool::ffmpeg), std::optional<QString>(ffmpeg));
}

void TestToolSetupScreen::chooserStartFolder_data() {
    QTest::addColumn<QString>("wanted");  // relative to the test folder; "~" for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("existing") << "work" << "work";
    // A folder that does not exist yet leads to its parent, and the next row climbs three levels,
    // from work/a/b/c to work.
    QTest::newRow("missing child") << "work/not yet" << "work";
    QTest::newRow("missing below missing") << "work/a/b/c" << "work";
    // The nearest existing parent is a file, which a chooser cannot open in, so the search goes
    // one level further up.
    QTest::newRow("a file's folder") << "work/readme.txt/x" << "work";
    QTest::newRow("nothing") << "~" << "~";
}
void TestToolSetupScreen::chooserStartFolder() {
    QFETCH(QString, wanted);
    QFETCH(QString, expected);
    dir_->mkdir("work");
    dir_->writeFile("work/readme.txt", "x");
    const auto resolve = [this](const QString& rel) { return rel == "~" ? QString() : dir_->filePath(rel); };
    // "~" becomes an empty path, for which the home folder is expected.
    const QString want = resolve(expected).isEmpty() ? QDir::homePath() : resolve(expected);
    QCOMPARE(ToolSetupScreen::chooserStartFolder(resolve(wanted)), QDir::cleanPath(want));
}
void TestToolSetupScreen::folderChooserOpensInTheFolderShown() {
    installModel(modelsDir_, WhisperModel::small);
    const QString work = dir_->mkdir("Projekte");
    // The stored work folder is a child that is never created, so the chooser cannot simply open
    // in it.
    makeContainer(Tools{}, {{"work_dir", work + "/Promo 50%diskon"}});
    ToolSetupScreen screen(*container_, {});
    QStringList starts;
    // The chooser captures this by reference, so assigning to it later changes what the next pick
    // returns.
    std::optional<QString> answer = dir_->mkdir("chosen");
    screen.setChooser([&](ToolSetupScreen::Pick pick, const QString&, const QString& startIn) {
        starts << (pick == ToolSetupScreen::Pick::folder ? QStringLiteral("folder:") : QStringLiteral("file:")) + startIn;
        return answer;
    });
    // The work folder does not exist yet: the chooser opens in its nearest existing parent.
    button(&screen, "choose-work_dir")->click();
    // value(0) gives an empty string if the chooser was never asked, so the comparison fails
    // cleanly instead of reading past the end.
    QCOMPARE(starts.value(0), "folder:" + work);
    auto settings = container_->read(shellSettingsProvider);
    QVERIFY(waitUntil([&] { return settings->value("work_dir") == *answer; }, 2000));
    // Then in the chosen one; the export folder's chooser follows it (exports inside the work folder).
    QVERIFY(waitUntil([&] { return text(&screen, "folder-work_dir")->text() == QDir::toNativeSeparators(*answer); }, 2000));
    // Clicked only after the label shows the new folder, since the save finishes later than the
    // first click returns.
    button(&screen, "choose-work_dir")->click();
    QCOMPARE(starts.value(1), "folder:" + *answer);
    // From here on the chooser acts as cancelled: the export folder is not to change, just the
    // folder it starts in is of interest.
    answer.reset();
    button(&screen, "choose-export_dir")->click();
    QCOMPARE(starts.value(2), "folder:" + dir_->filePath("chosen"));
}

void TestToolSetupScreen::screenWithMissingTool() {
    installModel(modelsDir_, WhisperModel::small);
    Tools t;
    t.whisper = false;
    makeContainer(t, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    // A working encoder and an installed model leave whisper as the single reason why the user
    // cannot continue.
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ToolSetupScreen screen(*container_, {});
    screen.show();
    // Gives the event loop time in which a download could start by itself, so that the empty job
    // list below means something.
    QTest::qWait(50);
    const auto l10n = defaultLocalizations();
    QCOMPARE(text(&screen, "state-whisper")->text(), l10n->notFoundSetPath());
    QVERIFY(button(&screen, "action-whisper")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "action-ffmpeg")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "continueButton")->isEnabled());
    QVERIFY(text(&screen, "notReadyHint")->isVisibleTo(&screen));
    // Nothing to download: the model is installed and yt-dlp is found, so no job starts by itself.
    QVERIFY(!button(&screen, "downloadMissing")->isVisibleTo(&screen));
    QVERIFY(container_->read(jobQueueProvider)->snapshots().isEmpty());
    // The encoder line reports what was found although the screen as a whole is not ready.
    QCOMPARE(text(&screen, "encoderText")->text(), l10n->renderingExportUse(label(VideoEncoder::x264)));
    shoot(&screen, "setup-missing-whisper");
}

void TestToolSetupScreen::screenWithEveryToolFound() {
    installModel(modelsDir_, WhisperModel::small);
    makeContainer({}, {{"whisper_model", "small"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    // Set before the screen is created, so the encoder condition is already met when it first
    // appears.
    caps_->setResult(c);
    bool done = false;
    ToolSetupScreen screen(*container_, [&] { done = true; });
    screen.show();
    const auto l10n = defaultLocalizations();
    // The installed yt-dlp answers the newest tag: shown as up to date, without an update button.
    QVERIFY(waitUntil([&] { return text(&screen, "state-ytDlp")->text().contains(l10n->upToDateState()); }, 5000));
    QVERIFY(!button(&screen, "action-ytDlp")->isVisibleTo(&screen));
    QVERIFY(button(&screen, "continueButton")->isEnabled());
    QVERIFY(!text(&screen, "notReadyHint")->isVisibleTo(&screen));
    QVERIFY(text(&screen, "installed-small")->isVisibleTo(&screen));
    // Medium is not on disk, so its row offers a download although the chosen model is complete
    // and the user may continue.
    QVERIFY(!text(&screen, "installed-medium")->isVisibleTo(&screen));
    QVERIFY(button(&screen, "download-medium")->isVisibleTo(&screen));
    // No work folder is stored, so the row shows the default from the container's paths.
    QCOMPARE(text(&screen, "folder-work_dir")->text(), dir_->filePath("work"));
    shoot(&screen, "setup-all-found");
    // A real click this time, so the path from the button to the callback is covered as well.
    QTest::mouseClick(button(&screen, "continueButton"), Qt::LeftButton);
    QVERIFY(done);

    // No encoder works any more: the button goes off and the probe can be run again.
    caps_->setResult(FfmpegCapabilities{});
    QVERIFY(waitUntil([&] { return !button(&screen, "continueButton")->isEnabled(); }, 2000));
    QVERIFY(button(&screen, "encoderRetry")->isVisibleTo(&screen));
    QCOMPARE(text(&screen, "encoderText")->text(), l10n->noWorkingH264());
}

void TestToolSetupScreen::modelDownloadedWithEtagChecksum() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Larger than the store's minimum size, so the finished file can count as an installed model.
    const QByteArray model(WhisperModelStore::kMinimumModelBytes + 4096, 'q');
    const QByteArray sha = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
    server.serveFile("/ggml-medium.bin", model);
    // The HEAD answer carries the file's SHA-256 in quotes, as an ETag value is written.
    server.on("HEAD", "/ggml-medium.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
    // Set before makeContainer(), which copies the host into the store's recipe.
    modelHost_ = server.url("/").toString();
    Tools t;
    t.ytDlp = true;
    makeContainer(t, {{"whisper_model", "medium"}});
    FfmpegCapabilities c;
    c.hardwareEncoders = {VideoEncoder::x264};
    caps_->setResult(c);
    ToolSetupScreen screen(*container_, {});
    screen.show();
    // No model at all: the download of the chosen one starts by itself, once, also with a second screen.
    auto jobs = container_->read(jobQueueProvider);
    QVERIFY(waitUntil([&] { return !jobs->snapshots().isEmpty(); }, 2000));
    {
        // The second screen opens while the model is missing or still being fetched and closes
        // again at the end of the block. The job belongs to the queue in the container, so it must
        // neither be doubled nor stop with that screen.
        ToolSetupScreen second(*container_, {});
        second.show();
        QTest::qWait(50);
    }
    QVERIFY(waitUntil([&] { return isJobFinished(jobs->snapshots().first()); }, 20000));
    QCOMPARE(jobs->snapshots().size(), 1);
    const JobSnapshot job = jobs->snapshots().first();
    // Prints the job's own error when the download did not succeed.
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("?")));
    QCOMPARE(job.referenceKey, QString("whisper-models"));
    QCOMPARE(job.title, ToolSetupScreen::modelJobTitle(WhisperModel::medium));
    // Reads the file back from disk, so a truncated or altered copy would not pass.
    QCOMPARE(fileSha256Hex(modelsDir_ + "/ggml-medium.bin"), QString::fromLatin1(sha));
    QVERIFY(waitUntil([&] { return text(&screen, "installed-medium")->isVisibleTo(&screen); }, 2000));
    QVERIFY(waitUntil([&] { return button(&screen, "continueButton")->isEnabled(); }, 2000));
    QCOMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), QString("medium"));
}

namespace {
// Leaves the request without a reply, so a waiting client ends by its own time-out or by an abort.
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
void TestToolSetupScreen::failedDownloadShownOnRow() {
    QFETCH(bool, model);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Applies to paths without a route of their own; the routes added further down replace the
    // silence for the retry.
    server.setFallback([](const HttpRequest&) { return silence(); });
    modelHost_ = releaseSite_ = server.url("/").toString();
    networkTimeoutMs_ = 300;  // the host never answers: the short time-out ends the wait
    Tools t;
    // Exactly one thing is missing in each row: the model while yt-dlp is there, or yt-dlp while a
    // model is installed. So one download starts, and it belongs to the row under test.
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
    // The text names the host without its port and, as the next check asks, without any HTTP
    // wording.
    QCOMPARE(text(&screen, "error-" + row)->text(), l10n->downloadConnectionFailed("127.0.0.1"));
    QVERIFY(!text(&screen, "error-" + row)->text().contains("HTTP"));
    QVERIFY(button(&screen, "retry-" + row)->isVisibleTo(&screen));
    QVERIFY(!button(&screen, model ? "download-small" : "action-ytDlp")->isVisibleTo(&screen));
    QVERIFY(!button(&screen, "cancel-" + row)->isVisibleTo(&screen));
    // Only the failed row shows a failure.
    QVERIFY(!text(&screen, model ? "error-ytDlp" : "error-small")->isVisibleTo(&screen));

    // The host answers now; the retry is reached with the keyboard alone.
    if (model) {
        // The contents are made up after the first failure, so the automatic download could not
        // have succeeded with them.
        const QByteArray file(WhisperModelStore::kMinimumModelBytes + 2048, 's');
        const QByteArray sha = QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex();
        server.serveFile("/ggml-small.bin", file);
        server.on("HEAD", "/ggml-small.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
    } else {
        // A working script, because once stored it is the program that the locator finds as
        // yt-dlp.
        const QByteArray script = "#!/bin/sh\necho 2023.03.04\n";
        const QByteArray sha = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex();
        server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", script);
        // A checksum list has the hash, two spaces and the file name on a line, as sha256sum
        // writes it.
        server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", HttpResponse::text(sha + "  yt-dlp\n"));
    }
    screen.activateWindow();
    // Qt reports a focus widget for the active window alone, so the key presses below need this.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QPushButton* retry = button(&screen, "retry-" + row);
    button(&screen, "select-base")->setFocus(Qt::OtherFocusReason);
    // Tab is pressed from the base model's button until the retry has the focus. The limit of 40
    // ends the loop if it cannot be reached, and the comparison after it then fails.
    for (int i = 0; i < 40 && QApplication::focusWidget() != retry; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), retry);
    shoot(&screen, model ? "setup-model-download-failed" : "setup-ytdlp-download-failed");
    // Taking the picture restyles and resizes the screen; the focus has to survive that, or the
    // key press would go elsewhere.
    QCOMPARE(QApplication::focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Return);
    // The retry starts the download again, which now completes; the failure goes away.
    QVERIFY(waitUntil([&] { return jobs->snapshotsFor(key).first().status == JobStatus::done; }, 15000));
    QCOMPARE(jobs->snapshotsFor(key).size(), 1);  // the retried job replaced the failed one
    if (model) {
        QVERIFY(waitUntil([&] { return text(&screen, "installed-small")->isVisibleTo(&screen); }, 2000));
    } else {
        // The script lands in the app's bin folder, so yt-dlp is found without any stored
        // override.
        QVERIFY(waitUntil([&] { return container_->read(toolsStatusProvider)->status().ytDlpFound; }, 2000));
    }
    QVERIFY(waitUntil([&] { return !text(&screen, "error-" + row)->isVisibleTo(&screen); }, 2000));
    // The last missing piece is in place, so all conditions hold and the user may go on.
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
void TestToolSetupScreen::cancelledDownloadStopsAtOnce() {
    QFETCH(bool, model);
    QFETCH(bool, stallInBody);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setFallback([](const HttpRequest&) { return silence(); });
    const QByteArray file(WhisperModelStore::kMinimumModelBytes * 2, 'f');
    HttpResponse stalled;
    stalled.body = file;
    // Part of the body is sent and then nothing more, so the job shows some progress and can
    // neither finish nor fail by itself.
    stalled.stallAfter = 65536;
    if (stallInBody && model) {
        // Answers the HEAD request without a checksum header, so the job gets as far as the
        // transfer that stalls.
        server.on("HEAD", "/ggml-small.bin", HttpResponse::text(""));
        server.on("GET", "/ggml-small.bin", stalled);
    } else if (stallInBody) {
        const QByteArray sha = QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex();
        // The checksum list needs an answer here; it would otherwise meet the silent fallback and
        // the job would hang before the transfer.
        server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", HttpResponse::text(sha + "  yt-dlp\n"));
        server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", stalled);
    }
    modelHost_ = releaseSite_ = server.url("/").toString();
    // The application's own time-outs (30 s and more): only an abort ends the job in time.
    Tools t;
    // As in the failure test, one thing is missing in each row, so a single download starts.
    t.ytDlp = model;
    if (!model) installModel(modelsDir_, WhisperModel::small);
    makeContainer(t, {{"whisper_model", "small"}});
    ToolSetupScreen screen(*container_, {});
    screen.show();
    const QString row = model ? "small" : "ytDlp";
    const QString key = model ? "whisper-models" : "ytdlp-update";
    // While it is being fetched, a file has its final name with ".part" added, in the models
    // folder or in the app's bin folder.
    const QString part = (model ? modelsDir_ + "/ggml-small.bin" : dir_->filePath("support/bin/yt-dlp")) + ".part";
    auto jobs = container_->read(jobQueueProvider);
    // Waits until the server holds exactly one open request, so the cancel below meets a transfer
    // in flight and not a job that has yet to start.
    QTRY_COMPARE(server.hangingConnections(), 1);
    QCOMPARE(jobs->snapshotsFor(key).first().status, JobStatus::running);
    if (stallInBody) {
        // Progress above zero proves that bytes have arrived, so the partial file has to exist
        // before its removal can be tested.
        QTRY_VERIFY(jobs->snapshotsFor(key).first().progress.value_or(0) > 0);
        QVERIFY(QFile::exists(part));
    }
    QPushButton* cancel = button(&screen, "cancel-" + row);
    QTRY_VERIFY(cancel->isVisibleTo(&screen));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The limit of 10 s lies below the application's own time-outs, so a job that merely waited
    // for one of them would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(jobs->snapshotsFor(key).first().status, JobStatus::cancelled, 10000);
    // The request in flight was aborted and nothing of the download stays behind.
    QTRY_COMPARE(server.hangingConnections(), 0);
    QVERIFY(!QFile::exists(part));
    // Cutting the five characters of ".part" gives the final name: a cancelled download must not
    // leave a file that looks complete.
    QVERIFY(!QFile::exists(part.chopped(5)));
    // A cancel is the user's choice, not a failure: the row offers its download again.
    QTRY_VERIFY(button(&screen, model ? "download-small" : "action-ytDlp")->isVisibleTo(&screen));
    QVERIFY(!text(&screen, "error-" + row)->isVisibleTo(&screen));
    // The cancel button goes with the job, so the row is back to the state it had before the
    // download.
    QVERIFY(!cancel->isVisibleTo(&screen));
}

CUTLOOM_TEST_MAIN(TestToolSetupScreen)
#include "tst_tool_setup_screen.moc"
