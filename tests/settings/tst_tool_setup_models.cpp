// The set-up screen without a network (the model host and the release site do not answer): the
// model download fails, and a model the user copies into a models folder by hand is seen without a
// restart, when its folder changes (the copy written in two goes, as a file manager does) and, for a
// folder that did not even exist to be watched, when the window is activated again. Then the
// screen lets the user continue.

#include "app/captions/whisper_model_row.h"
#include "app/captions/whisper_providers.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/settings/tool_setup_screen.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

class TestToolSetupModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modelCopiedIntoWatchedFolder();
    void modelInFolderMadeMeanwhileSeenOnActivation();

private:
    // The screen with every program found and no model; waits until the model download it starts
    // by itself has failed (nothing answers).
    ToolSetupScreen* showScreen();
    QPushButton* continueButton() const { return screen_->findChild<QPushButton*>("continueButton"); }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ToolSetupScreen> screen_;
    QString supportModels_;
    QString workingModels_;
};

void TestToolSetupModels::init() {
    dir_ = std::make_unique<TempDir>();
    supportModels_ = dir_->mkdir("support/models");
    workingModels_ = dir_->filePath("start/third_party/models");  // neither it nor its parent exists
}

void TestToolSetupModels::cleanup() {
    screen_.reset();
    if (container_) {
        container_->read(jobQueueProvider)->dispose();
        container_->dispose();
    }
    container_.reset();
    dir_.reset();
}

ToolSetupScreen* TestToolSetupModels::showScreen() {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    const SettingsMap settings{{"whisper_model", "small"}};
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container_->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings, [](const QString&, const std::optional<QString>&) {
                                 return QtFuture::makeReadyFuture();
                             }));
    const QString bin = dir_->mkdir("bin");
    ToolLocator::Config tools;
    tools.overrides = {{Tool::ffmpeg, ffmpegPath()},
                       {Tool::ffprobe, ffprobePath()},
                       {Tool::whisper, writeFakeTool(bin, "whisper-cli", "echo 'usage: whisper-cli [options]'")},
                       {Tool::ytDlp, writeFakeTool(bin, "yt-dlp", "echo 2023.03.04")}};
    tools.exists = ToolLocator::fileExists;
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
    const QString support = supportModels_;
    const QString working = workingModels_;
    container_->overrideRecipe(whisperModelStoreProvider, [support, working](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = support;
        c.workingModelsFolder = working;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");  // offline: nothing listens there
        return std::make_shared<WhisperModelStore>(c);
    });
    container_->overrideRecipe(ytDlpUpdaterProvider, [bin](ProviderRef& ref) {
        return std::make_shared<YtDlpUpdater>(ref.read(httpClientProvider).get(), bin, QUrl("http://127.0.0.1:9/"));
    });
    container_->overrideWith(latestYtDlpVersionProvider, std::make_shared<QFuture<std::optional<QString>>>(
                                                              QtFuture::makeReadyFuture(std::optional<QString>())));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);

    screen_ = std::make_unique<ToolSetupScreen>(*container_, [] {});
    screen_->resize(760, 1000);
    screen_->show();
    if (!QTest::qWaitForWindowExposed(screen_.get())) return nullptr;
    auto jobs = container_->read(jobQueueProvider);
    const bool failed = waitUntil([&] {
        const auto all = jobs->snapshots();
        return !all.isEmpty() && std::none_of(all.begin(), all.end(), isJobActive);
    });
    if (!failed || jobs->snapshots().first().status != JobStatus::failed) return nullptr;
    // Let every notice of the failure settle: from here only the models folder can change the screen.
    QTest::qWait(200);
    return screen_.get();
}

void TestToolSetupModels::modelCopiedIntoWatchedFolder() {
    ToolSetupScreen* screen = showScreen();
    QVERIFY(screen);
    QVERIFY(!continueButton()->isEnabled());
    QVERIFY(!screen->modelRow(WhisperModel::small)->installedMark()->isVisibleTo(screen));
    QFile model(QDir(supportModels_).filePath("ggml-small.bin"));
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.write("ggml");
    model.flush();
    QTest::qWait(300);  // the new file is there, still far too small to be a model
    QVERIFY(!continueButton()->isEnabled());
    model.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
    model.close();
    QTRY_VERIFY(continueButton()->isEnabled());
    QVERIFY(screen->modelRow(WhisperModel::small)->installedMark()->isVisibleTo(screen));
}

void TestToolSetupModels::modelInFolderMadeMeanwhileSeenOnActivation() {
    ToolSetupScreen* screen = showScreen();
    QVERIFY(screen);
    QVERIFY(QDir().mkpath(workingModels_));
    QFile model(QDir(workingModels_).filePath("ggml-medium.bin"));
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
    model.close();
    QTest::qWait(300);
    // Nothing could watch a folder whose parent was not there either.
    QVERIFY(!continueButton()->isEnabled());
    // Back in the window.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(screen, &activate);
    QTRY_VERIFY(continueButton()->isEnabled());
    QVERIFY(screen->modelRow(WhisperModel::medium)->installedMark()->isVisibleTo(screen));
}

CUTLOOM_TEST_MAIN(TestToolSetupModels)
#include "tst_tool_setup_models.moc"
