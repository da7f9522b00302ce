// The audio section of the settings: the model rows by install state and folder, the default-model
// and language fields, downloads as jobs through a stand-in model host (the set-up screen's download
// of a model busies its button here), failed downloads, removal, and failed writes shown as notices.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/settings/settings_rows.h"
#include "app/settings/transcription_settings.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/settings/tool_setup_screen.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Tests the transcription settings group against a real temporary folder, a recording settings
// writer and a local HTTP server. A test first puts model files on disk, then calls
// makeContainer() to replace the paths, settings and model store, then host() to build and show
// the group; that order matters because the group reads the container it is given. Actions go in
// through keys, clicks or direct calls, and the checks read back the widgets, the job queue, the
// recorded writes and the files. The container, window and folder are members, so cleanup() can
// take them down in a fixed order after a test that stopped early.
void installModel(const QString& folder, WhisperModel model) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(whisperModelFileName(model)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
}

// Turns the text ids of the data rows back into enum values by asking whisperModelId() for each
// model. An id that matches none of the three gives base, so a misspelt row installs base and does
// not stop the test.
WhisperModel modelFrom(const QString& id) {
    for (WhisperModel m : {WhisperModel::base, WhisperModel::small, WhisperModel::medium}) {
        if (whisperModelId(m) == id) return m;
    }
    return WhisperModel::base;
}

// Record shared between a test and the settings writer. The writer reads fail on each call, so a
// test can switch failure on after the window is built; a write that fails is not added to done.
struct Writes {
    QList<QPair<QString, std::optional<QString>>> done;
    bool fail = false;
};
}  // namespace

class TestTranscriptionSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The download and remove tests press Return on a focused button. Qt push buttons outside a
    // dialog react to Space by default, so this is installed once before the first test.
    void initTestCase() { installReturnKeyActivation(); }
    void init();
    void cleanup();
    void rowsByInstallState_data();
    void rowsByInstallState();
    void defaultModelShowsInstalledPick_data();
    void defaultModelShowsInstalledPick();
    void languageList();
    void choicesAreStored_data();
    void choicesAreStored();
    void escapeClosesListWithoutChoosing();
    void failedWriteIsShown();
    void downloadRunsAsJob();
    void setupDownloadBusiesItsButtonOnly();
    void failedDownloadLeavesModelMissing();
    void removeDeletesSupportCopy();
    void storeHostComesFromSetting();

private:
    // The default host is port 9 on the local machine, where nothing is expected to listen, so a
    // test that passes no server does not reach a real model host.
    void makeContainer(QHash<QString, QString> settings, const QString& host = QStringLiteral("http://127.0.0.1:9/"));
    // Builds and shows the window, and returns null when it was not exposed in time; callers check
    // the result before using it.
    TranscriptionSettingsGroup* host();

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<QWidget> root_;
    // Replaced by each makeContainer() call, so set fail or read done only after that call.
    std::shared_ptr<Writes> writes_;
    QString supportModels_;
    QString exeModels_;
};

// Runs before each test and each data row, so model files from one row cannot show up in the next.
// The two model folders are only named here; installModel() creates them when a row needs them.
void TestTranscriptionSettings::init() {
    dir_ = std::make_unique<TempDir>();
    supportModels_ = dir_->filePath("support/models");
    exeModels_ = dir_->filePath("exe/models");
}

void TestTranscriptionSettings::cleanup() {
    // The widgets were built with a reference to the container, so they go first. The folder goes
    // last, because the container's objects hold paths inside it.
    root_.reset();
    // A test can stop before makeContainer(), for example when the server does not listen, and
    // then there is no container to dispose.
    if (container_) container_->dispose();
    container_.reset();
    dir_.reset();
}

// Call this after installing models and before host(). Tests that need further overrides, such as
// the set-up screen one, add them to container_ afterwards but before building what uses them.
void TestTranscriptionSettings::makeContainer(QHash<QString, QString> settings, const QString& host) {
    container_ = std::make_unique<ProviderContainer>();
    writes_ = std::make_shared<Writes>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    // The writer captures this local copy, not the test object, so the record lives as long as the
    // settings that write to it.
    auto writes = writes_;
    container_->overrideWith(shellSettingsProvider,
                             std::make_shared<ShellSettings>(settings, [writes](const QString& key, const std::optional<QString>& v) {
                                 // The failure arrives through the returned future and not as a
                                 // throw from the call, and "disk full" is the text
                                 // failedWriteIsShown() looks for.
                                 if (writes->fail) return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("disk full")));
                                 writes->done.append({key, v});
                                 return QtFuture::makeReadyFuture();
                             }));
    const QString support = supportModels_;
    const QString exe = exeModels_;
    // The folders and the host are captured by value. The host parameter is a reference, often to
    // a temporary made from server.url(), and would be gone if the recipe ran later.
    container_->overrideRecipe(whisperModelStoreProvider, [support, exe, host](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.executableModelsFolder = exe;
        c.supportModelsFolder = support;
        // The store is given a bare pointer, so the client from the provider has to outlive it.
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = host;
        // Three seconds is well under the 10 and 15 second waits in the tests, so a request that
        // times out can still be seen to end.
        c.headTimeoutMs = c.transferTimeoutMs = 3000;
        return std::make_shared<WhisperModelStore>(c);
    });
}

TranscriptionSettingsGroup* TestTranscriptionSettings::host() {
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    // English is set explicitly because tests compare visible texts such as "Auto-detect", which
    // must not depend on the machine's language.
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    auto* layout = new QVBoxLayout(root_.get());
    auto* group = new TranscriptionSettingsGroup(*container_);
    // The layout makes the group a child of root_, so the returned pointer is valid until root_ is
    // reset in cleanup().
    layout->addWidget(group);
    // A child of root_, so failedWriteIsShown() can find the notice by searching from the window.
    new SnackHost(root_.get());
    root_->resize(820, 640);
    theme::applyDarkTheme(root_.get());
    root_->show();
    // isVisible() is true only when the parents are shown too, and the keyboard tests need focus,
    // so the group is handed out only once the window is on screen.
    if (!QTest::qWaitForWindowExposed(root_.get())) return nullptr;
    return group;
}

void TestTranscriptionSettings::rowsByInstallState_data() {
    QTest::addColumn<QString>("supportModel");  // installed in the support folder ("" none)
    QTest::addColumn<QString>("exeModel");      // installed next to the executable
    QTest::addColumn<QStringList>("downloads");  // rows with a download button
    QTest::addColumn<QStringList>("removes");    // rows with a remove button
    QTest::newRow("nothing installed") << "" << "" << QStringList{"base", "small", "medium"} << QStringList{};
    QTest::newRow("medium downloaded") << "medium" << "" << QStringList{"base", "small"} << QStringList{"medium"};
    QTest::newRow("small next to the executable") << "" << "small" << QStringList{"base", "medium"} << QStringList{};
    // The support folder holds a base file too, yet no remove button is expected: the copy in use
    // is the executable's, and that one is not the user's to remove.
    QTest::newRow("base in both: the executable's copy wins") << "base" << "base" << QStringList{"small", "medium"} << QStringList{};
}
void TestTranscriptionSettings::rowsByInstallState() {
    QFETCH(QString, supportModel);
    QFETCH(QString, exeModel);
    QFETCH(QStringList, downloads);
    QFETCH(QStringList, removes);
    // The files must be there before host(), since the rows are compared right after the window is
    // shown, without waiting for a refresh.
    if (!supportModel.isEmpty()) installModel(supportModels_, modelFrom(supportModel));
    if (!exeModel.isEmpty()) installModel(exeModels_, modelFrom(exeModel));
    makeContainer({});
    auto* group = host();
    QVERIFY(group);
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    for (WhisperModel m : {WhisperModel::base, WhisperModel::small, WhisperModel::medium}) {
        const QString id = whisperModelId(m);
        // A row without a download button counts as installed. For "medium downloaded", downloads
        // holds base and small, so medium is the one expected as installed.
        const bool installed = !downloads.contains(id);
        QCOMPARE(group->showsInstalled(m), installed);
        QCOMPARE(group->downloadButton(m)->isVisible(), downloads.contains(id));
        QCOMPARE(group->removeButton(m)->isVisible(), removes.contains(id));
        QCOMPARE(group->modelRow(m)->subtitleLabel()->text(), installed ? l10n->installedState() : l10n->notInstalledState());
        // The label and size are wrapped in a left-to-right isolate, so the expected text needs
        // the same invisible marks to be equal.
        QCOMPARE(group->modelRow(m)->titleLabel()->text(),
                 leftToRightIsolate(QString::fromUtf8(info(m).label) + " • " + QString::number(info(m).sizeMb) + " MB"));
    }
}

void TestTranscriptionSettings::defaultModelShowsInstalledPick_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("only medium, base stored") << "base" << QStringList{"medium"} << "medium";
    QTest::newRow("nothing installed keeps the stored one") << "medium" << QStringList{} << "medium";
    QTest::newRow("the stored one when installed") << "base" << QStringList{"base", "small"} << "base";
    // Medium is stored but not on disk, so an installed model is shown in its place, and small is
    // preferred to base.
    QTest::newRow("small before base") << "medium" << QStringList{"base", "small"} << "small";
    QTest::newRow("missing setting is base") << "" << QStringList{"base"} << "base";
}
void TestTranscriptionSettings::defaultModelShowsInstalledPick() {
    QFETCH(QString, stored);
    QFETCH(QStringList, installed);
    QFETCH(QString, shown);
    for (const QString& id : installed) installModel(supportModels_, modelFrom(id));
    QHash<QString, QString> settings;
    // An empty cell leaves the key out altogether, which is a different case from storing an empty
    // value.
    if (!stored.isEmpty()) settings.insert("whisper_model", stored);
    makeContainer(settings);
    auto* group = host();
    QVERIFY(group);
    QCOMPARE(group->modelBox()->currentData().toString(), shown);
    // The box lists the three models whatever is installed; only the current entry depends on the
    // files.
    QCOMPARE(group->modelBox()->count(), 3);
    QVERIFY(writes_->done.isEmpty());  // showing is not choosing
}

void TestTranscriptionSettings::languageList() {
    makeContainer({{"whisper_language", "jv"}});
    auto* group = host();
    QVERIFY(group);
    QComboBox* box = group->languageBox();
    // Auto-detect plus 100 languages, so the last index is 100. The End key in
    // escapeClosesListWithoutChoosing() lands on that entry.
    QCOMPARE(box->count(), 101);
    // The first entry speaks the page's language.
    QCOMPARE(box->itemText(0), QStringLiteral("Auto-detect"));
    QCOMPARE(box->itemData(0).toString(), QStringLiteral("auto"));
    QCOMPARE(box->itemText(1), QStringLiteral("Bahasa Indonesia · id"));
    QCOMPARE(box->itemData(2).toString(), QStringLiteral("en"));
    QCOMPARE(box->itemData(3).toString(), QStringLiteral("ms"));
    QCOMPARE(box->itemData(4).toString(), QStringLiteral("jw"));
    QCOMPARE(box->itemText(13), QStringLiteral("Afrikaans · af"));
    QCOMPARE(box->itemText(100), QStringLiteral("한국어 · ko"));
    // The old code of Javanese shows as its current one.
    QCOMPARE(box->currentData().toString(), QStringLiteral("jw"));
    // A change made elsewhere shows at once.
    container_->read(shellSettingsProvider)->set("whisper_language", QStringLiteral("yue"));
    // Polled because the box may follow the setting only after events have run.
    QTRY_COMPARE(box->currentData().toString(), QStringLiteral("yue"));
    // In Indonesian it reads as before; the languages' own names stay.
    LocalizationScope::find(root_.get())->setLocale(AppLocale{QStringLiteral("id"), QString(), QString()});
    // The texts are replaced while the window is open, and the checks below make sure the
    // selection survives it.
    QTRY_COMPARE(box->itemText(0), QStringLiteral("Deteksi otomatis"));
    QCOMPARE(box->itemText(13), QStringLiteral("Afrikaans · af"));
    QCOMPARE(box->currentData().toString(), QStringLiteral("yue"));
}

void TestTranscriptionSettings::choicesAreStored_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");  // one step down with the keyboard
    QTest::newRow("model") << "defaultModelBox" << "whisper_model" << "base" << "small";
    QTest::newRow("language") << "defaultLanguageBox" << "whisper_language" << "auto" << "id";
    // Starts at jw, index 4 in languageList(), so one step down must give the entry after it, su.
    QTest::newRow("language after jw") << "defaultLanguageBox" << "whisper_language" << "jw" << "su";
}
void TestTranscriptionSettings::choicesAreStored() {
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, after);
    makeContainer({{key, before}});
    auto* group = host();
    QVERIFY(group);
    // The data rows carry object names, which lets one test body serve both boxes; renaming a box
    // in the group makes this lookup return null.
    auto* combo = group->findChild<QComboBox*>(box);
    QVERIFY(combo);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    // The list stays closed here: on a closed box, Down moves the selection by one, and that alone
    // must cause exactly one write.
    QTest::keyClick(combo, Qt::Key_Down);
    QTRY_COMPARE(writes_->done.size(), 1);
    QCOMPARE(writes_->done.first().first, key);
    QCOMPARE(writes_->done.first().second, std::optional<QString>(after));
    // The settings object must hold the new value as well as pass it to the writer; for the
    // "model" row both are "small".
    QCOMPARE(container_->read(shellSettingsProvider)->value(key), after);
    QCOMPARE(combo->currentData().toString(), after);
}

void TestTranscriptionSettings::escapeClosesListWithoutChoosing() {
    makeContainer({{"whisper_language", "en"}});
    auto* group = host();
    QVERIFY(group);
    QComboBox* box = group->languageBox();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_F4);  // opens the list
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    // While the list is open its view handles the keys, so they are sent there and not to the box.
    // End only moves the highlight.
    QTest::keyClick(box->view(), Qt::Key_End);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(box->currentData().toString(), QStringLiteral("en"));
    // Checked before the second round, so that the single write found further down can only come
    // from Return.
    QVERIFY(writes_->done.isEmpty());
    // Opened again and confirmed with Enter, the highlighted entry is stored.
    QTest::keyClick(box, Qt::Key_F4);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QTest::keyClick(box->view(), Qt::Key_End);
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_COMPARE(writes_->done.size(), 1);
    QCOMPARE(writes_->done.first().second, std::optional<QString>("ko"));
}

void TestTranscriptionSettings::failedWriteIsShown() {
    makeContainer({});
    auto* group = host();
    QVERIFY(group);
    // Set after host(), so building the window is not affected by failing writes.
    writes_->fail = true;
    group->languageBox()->setFocus();
    QTRY_VERIFY(group->languageBox()->hasFocus());
    QTest::keyClick(group->languageBox(), Qt::Key_Down);
    QLabel* notice = nullptr;
    // The lambda stores the label while it polls, so notice is set once the wait succeeds and the
    // next line can read its text.
    QVERIFY(waitUntil([&] { return (notice = root_->findChild<QLabel*>(QStringLiteral("snack"))) != nullptr; }, 3000));
    QVERIFY2(notice->text().contains("disk full"), qPrintable(notice->text()));
}

void TestTranscriptionSettings::downloadRunsAsJob() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The size is built from the store's own minimum, so the fake file stays above it if that
    // constant changes.
    const QByteArray model(WhisperModelStore::kMinimumModelBytes + 8192, 's');
    const QByteArray sha = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
    server.serveFile("/ggml-small.bin", model);
    // The HEAD answer carries the SHA-256 in quotes, as an entity tag does.
    // storeHostComesFromSetting() shows the store returning it without the quotes.
    server.on("HEAD", "/ggml-small.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
    makeContainer({{"whisper_model", "base"}}, server.url("/").toString());
    auto* group = host();
    QVERIFY(group);
    auto jobs = container_->read(jobQueueProvider);
    QSignalSpy progress(jobs.get(), &JobQueue::changed);
    // Keyboard only: focus the button and press Enter.
    QPushButton* download = group->downloadButton(WhisperModel::small);
    download->setFocus();
    QTRY_VERIFY(download->hasFocus());
    QTest::keyClick(download, Qt::Key_Return);
    QTRY_COMPARE(jobs->snapshotsFor("whisper-models").size(), 1);
    // A snapshot is a copy and does not follow the job, so the wait and the final check below
    // fetch a new one.
    const JobSnapshot started = jobs->snapshotsFor("whisper-models").first();
    QCOMPARE(started.kind, JobKind::download);
    QCOMPARE(started.title, whisperModelDownloadTitle(WhisperModel::small));
    // The set-up screen must give the job the same title, so a download is named alike wherever it
    // was started.
    QCOMPARE(started.title, ToolSetupScreen::modelJobTitle(WhisperModel::small));
    // The strip lists the download.
    QTRY_COMPARE(group->jobsStrip()->rows().size(), 1);
    QVERIFY(waitUntil([&] { return isJobFinished(jobs->snapshotsFor("whisper-models").first()); }, 15000));
    const JobSnapshot done = jobs->snapshotsFor("whisper-models").first();
    // On failure the job's own error text is printed, or "?" when it has none.
    QVERIFY2(done.status == JobStatus::done, qPrintable(done.error.value_or("?")));
    QTRY_VERIFY(group->showsInstalled(WhisperModel::small));
    QTRY_VERIFY(group->removeButton(WhisperModel::small)->isVisible());
    QVERIFY(!group->downloadButton(WhisperModel::small)->isVisible());
    QVERIFY(QFileInfo(QDir(supportModels_).filePath("ggml-small.bin")).size() == model.size());
    // The default model now shows the downloaded one; the setting itself is not touched.
    QTRY_COMPARE(group->modelBox()->currentData().toString(), QStringLiteral("small"));
    QVERIFY(writes_->done.isEmpty());
}

void TestTranscriptionSettings::setupDownloadBusiesItsButtonOnly() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    HttpResponse stalled;
    // The header promises twice the minimum size but the body stops after 4096 bytes, so the
    // download stays unfinished while the buttons are compared.
    stalled.headers = {{"content-length", QByteArray::number(WhisperModelStore::kMinimumModelBytes * 2)}};
    stalled.body = QByteArray(WhisperModelStore::kMinimumModelBytes * 2, 'x');
    stalled.stallAfter = 4096;
    server.on("GET", "/ggml-small.bin", stalled);
    server.on("HEAD", "/ggml-small.bin", HttpResponse::text(""));
    makeContainer({{"whisper_model", "small"}}, server.url("/").toString());
    auto* group = host();
    QVERIFY(group);
    // The set-up screen (in the same run, never shown so nothing starts by itself) starts the
    // download of small; it asks no real service.
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    // Started but never finished, so the ffmpeg check stays pending throughout. The lambda shares
    // ownership, which keeps the promise alive as long as the state can ask for its future.
    pending->start();
    container_->overrideWith(ffmpegCapabilitiesProvider,
                             std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); }));
    container_->overrideWith(latestYtDlpVersionProvider, std::make_shared<QFuture<std::optional<QString>>>(
                                                              QtFuture::makeReadyFuture(std::optional<QString>("2023.03.04"))));
    // Built after the two overrides so that it picks them up, and on the stack so that it is gone
    // before cleanup() disposes the container.
    ToolSetupScreen setup(*container_, {});
    auto* setupDownload = setup.findChild<QPushButton*>("download-small");
    QVERIFY(setupDownload);
    // click() works on a button that is enabled but not shown, so the screen can stay hidden.
    setupDownload->click();
    auto jobs = container_->read(jobQueueProvider);
    QTRY_COMPARE(jobs->snapshotsFor("whisper-models").size(), 1);
    QTRY_VERIFY(!group->downloadButton(WhisperModel::small)->isEnabled());
    QVERIFY(group->downloadButton(WhisperModel::medium)->isEnabled());
    QVERIFY(group->downloadButton(WhisperModel::base)->isEnabled());
    // Pressing it here anyway adds no second download.
    group->downloadWhisperModel(WhisperModel::small);
    QCOMPARE(jobs->snapshotsFor("whisper-models").size(), 1);
    // Once it is cancelled, the button works again.
    jobs->cancel(jobs->snapshotsFor("whisper-models").first().id);
    // Cancelling is not assumed to end the job at once, so the button is checked only after the
    // job reports a finished state.
    QVERIFY(waitUntil([&] { return isJobFinished(jobs->snapshotsFor("whisper-models").first()); }, 10000));
    QTRY_VERIFY(group->downloadButton(WhisperModel::small)->isEnabled());
    QVERIFY(!group->showsInstalled(WhisperModel::small));
}

void TestTranscriptionSettings::failedDownloadLeavesModelMissing() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // HEAD succeeds without a digest, so the 404 in the job's error comes from the GET.
    server.on("HEAD", "/ggml-base.bin", HttpResponse::text(""));
    server.on("GET", "/ggml-base.bin", HttpResponse::text("gone", 404));
    makeContainer({}, server.url("/").toString());
    auto* group = host();
    QVERIFY(group);
    group->downloadButton(WhisperModel::base)->click();
    auto jobs = container_->read(jobQueueProvider);
    QVERIFY(waitUntil([&] {
        const auto list = jobs->snapshotsFor("whisper-models");
        // The job may not be listed yet right after the click, and first() on an empty list is not
        // allowed, hence the order of the two conditions.
        return !list.isEmpty() && isJobFinished(list.first());
    }, 15000));
    const JobSnapshot job = jobs->snapshotsFor("whisper-models").first();
    QCOMPARE(job.status, JobStatus::failed);
    QVERIFY(job.error && job.error->contains("404"));
    QTRY_VERIFY(group->downloadButton(WhisperModel::base)->isEnabled());
    QVERIFY(!group->showsInstalled(WhisperModel::base));
    QVERIFY(!QFile::exists(QDir(supportModels_).filePath("ggml-base.bin")));
    // The failure stays listed in the strip.
    QTRY_COMPARE(group->jobsStrip()->rows().size(), 1);
}

void TestTranscriptionSettings::removeDeletesSupportCopy() {
    installModel(supportModels_, WhisperModel::medium);
    installModel(supportModels_, WhisperModel::base);
    makeContainer({{"whisper_model", "medium"}});
    auto* group = host();
    QVERIFY(group);
    QPushButton* remove = group->removeButton(WhisperModel::medium);
    QVERIFY(remove->isVisible());
    remove->setFocus();
    QTRY_VERIFY(remove->hasFocus());
    QTest::keyClick(remove, Qt::Key_Return);
    QTRY_VERIFY(!group->showsInstalled(WhisperModel::medium));
    QVERIFY(!QFile::exists(QDir(supportModels_).filePath("ggml-medium.bin")));
    QVERIFY(QFile::exists(QDir(supportModels_).filePath("ggml-base.bin")));
    QVERIFY(group->downloadButton(WhisperModel::medium)->isVisible());
    QVERIFY(!group->removeButton(WhisperModel::medium)->isVisible());
    // "medium" is still the stored value, but with its file gone the box falls back to base, the
    // one model left.
    QCOMPARE(group->modelBox()->currentData().toString(), QStringLiteral("base"));
    // A copy next to the executable is never removed, even when asked directly.
    installModel(exeModels_, WhisperModel::small);
    group->removeWhisperModel(WhisperModel::small);
    // That something does not happen cannot be polled for, so a removal running on the event loop
    // gets 50 ms to show itself.
    QTest::qWait(50);
    QVERIFY(QFile::exists(QDir(exeModels_).filePath("ggml-small.bin")));
}

void TestTranscriptionSettings::storeHostComesFromSetting() {
    // The application's own store (no override) reads its host from the setting.
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    // Kept in a local so the same object the provider hands out can be changed further down.
    auto settings = std::make_shared<ShellSettings>(QHash<QString, QString>{{"whisper_model_base_url", "http://127.0.0.1:9/m"}});
    container_->overrideWith(shellSettingsProvider, settings);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Sixty-four characters is the length of a SHA-256 digest in hex.
    server.on("HEAD", "/ggml-base.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + QByteArray(64, 'a') + "\""));
    auto first = container_->read(whisperModelStoreProvider);
    auto none = first->expectedSha256(WhisperModel::base);
    QVERIFY(waitUntil([&] { return none.isFinished(); }, 10000));
    bool failed = false;
    try {
        // result() rethrows the exception stored in the future, which is how the failed request
        // becomes visible here.
        none.result();
    } catch (const AppFailure&) {
        failed = true;  // nothing listens on port 9
    }
    QVERIFY(failed);
    settings->set("whisper_model_base_url", server.url("/").toString());
    // Read again after the change: this store must use the new host, while first was obtained
    // under the old one.
    auto second = container_->read(whisperModelStoreProvider);
    auto digest = second->expectedSha256(WhisperModel::base);
    QVERIFY(waitUntil([&] { return digest.isFinished(); }, 10000));
    QCOMPARE(digest.result(), std::optional<QString>(QString(64, 'a')));
    // One request in total shows that the first attempt did not reach this server.
    QCOMPARE(server.requestCount("/ggml-base.bin"), 1);
}

CUTLOOM_TEST_MAIN(TestTranscriptionSettings)
#include "tst_transcription_settings.moc"
