// The transcript source panel of a media asset without a transcript: which cards it shows, the
// model and language of its own, the transcribe button against the job queue (a transcription of
// another asset does not busy it), the two subtitle imports storing a transcript, and their failures
// shown as notices with nothing stored. Runs on a real database and the real WhisperService.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/projects/asset_viewer_loading.h"
#include "app/projects/transcript_source_panel.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_cards.h"
#include "app/ui/theme.h"
#include "tests/support/future_wait.h"
#include "tests/support/pipe_feed.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {
void installModel(const QString& folder, WhisperModel model) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(whisperModelFileName(model)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
}

// Replaces any earlier content, and the bytes are on disk when it returns because the QFile closes
// as it goes out of scope. The folder must exist already. As in installModel, a failed open ends
// the helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Two cues; tests that import it rely on the count of 2 and on the first text being "Halo semua".
const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:02,500\nHalo semua\n\n2\n00:00:03,000 --> 00:00:04,000\nSelamat datang\n";
}  // namespace

// Every test works in a fresh temporary folder. The order inside a test matters: model files
// first, then makeContainer with the stored settings, then addAsset, then show. The panel takes
// its starting model and language when it is built, so files or settings supplied later would not
// be reflected in the first checks.
class TestTranscriptSourcePanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A plain QPushButton outside a dialog reacts to Space but not to Return. The tests press
    // buttons with Return and Enter, so this has to be in place before the first of them runs.
    void initTestCase() { installReturnKeyActivation(); }
    void init();
    void cleanup();
    void cardsByCase_data();
    void cardsByCase();
    void initialChoicesFromTheSettings_data();
    void initialChoicesFromTheSettings();
    void noInstalledModel();
    void chosenModelStaysInPanel();
    void transcribeQueuesWithChosenModel();
    void importFileStoresTranscript_data();
    void importFileStoresTranscript();
    void importedFileIsReadOffTheUiThread();
    void sourceSubtitleStoredOrRefused();
    void mediaAssetStreamFollowsRow();
    void assetViewerLoading();
    void assetViewerLoadingShowsAFailedRead();
    void screenshots();

private:
    void makeContainer(QHash<QString, QString> settings);
    MediaAsset addAsset(const QString& id, const std::optional<QString>& subtitlePath = std::nullopt);
    TranscriptSourcePanel* show(const MediaAsset& asset, const QString& locale = QStringLiteral("en"));
    std::optional<Transcript> storedTranscript(const QString& assetId);
    // Searches the window by object name on each call, so it can be polled while waiting. Null
    // means that no notice is up or that no window has been shown yet.
    QLabel* notice() const { return root_ ? root_->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<AppDatabase> database_;
    std::unique_ptr<QWidget> root_;
    // Only a path at first: the folder comes into being when installModel is called, so a test
    // that installs nothing also covers a models folder that does not exist.
    QString models_;
};

// The container is not built here, because each test first decides on its settings and model
// files.
void TestTranscriptSourcePanel::init() {
    dir_ = std::make_unique<TempDir>();
    models_ = dir_->filePath("support/models");
}

// The teardown order follows who uses whom. The window goes first, since its panel was given a
// reference to the container; then the job queue is disposed while the container can still hand it
// out; then the container, which shares the database; and the temporary folder last, because the
// database file lies in it. The container is null when a test ended before makeContainer.
void TestTranscriptSourcePanel::cleanup() {
    root_.reset();
    if (container_) {
        container_->read(jobQueueProvider)->dispose();
        container_->dispose();
    }
    container_.reset();
    database_.reset();
    dir_.reset();
}

// Builds the providers over a real database file in the temporary folder. Call it once per test,
// before addAsset and show, which use database_ and container_ without checking them.
void TestTranscriptSourcePanel::makeContainer(QHash<QString, QString> settings) {
    container_ = std::make_unique<ProviderContainer>();
    database_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    container_->overrideWith(databaseProvider, database_);
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    // The same map goes to both settings providers, so the values read at start and the live shell
    // settings agree until a test changes one.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container_->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    const QString models = models_;
    // A recipe rather than a ready object, because the store needs the HTTP client that the
    // container itself supplies. The folder is captured as a copy, so the recipe does not depend
    // on this test object. The base URL points at the local machine, which keeps a download
    // attempt off the network.
    container_->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        // A raw pointer: the store does not own the client and relies on the container to keep it
        // alive.
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    // Assets from addAsset name project "p", so its row is written first. The await makes sure it
    // is stored before the test goes on.
    AppDatabase* db = database_.get();
    const QString root = dir_->mkdir("projects/p");
    await(db->run([db, root](Connection& c) {
        c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                      .createdAt = QDateTime::fromSecsSinceEpoch(1), .updatedAt = QDateTime::fromSecsSinceEpoch(1)});
    }));
}

// Stores the row only: no media file is created at localPath. The title is built from the id, so
// "a" becomes "Interview a", which later checks compare against. A missing subtitle path and an
// empty one are different inputs here: nullopt stores none, while an optional holding an empty
// string is passed on as it is.
MediaAsset TestTranscriptSourcePanel::addAsset(const QString& id, const std::optional<QString>& subtitlePath) {
    AppDatabase* db = database_.get();
    MediaAsset asset{.id = id, .projectId = "p", .sourceType = "url", .sourceRef = "https://example.com/" + id,
                     .title = "Interview " + id, .localPath = dir_->filePath(id + ".mp4")};
    asset.subtitlePath = subtitlePath;
    asset.createdAt = QDateTime::fromSecsSinceEpoch(2);
    await(db->run([db, asset](Connection& c) { c.insert(db->mediaAssets, asset); }));
    return asset;
}

// Builds a new window around the panel and drops the one from an earlier call, so panel pointers
// from before become invalid. The locale is set before the panel is created, so it is there when
// the panel makes its texts. Returns null if the window is not exposed in time, hence the
// QVERIFY(panel) in the callers.
TranscriptSourcePanel* TestTranscriptSourcePanel::show(const MediaAsset& asset, const QString& locale) {
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    auto* layout = new QVBoxLayout(root_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TranscriptSourcePanel(*container_, asset);
    layout->addWidget(panel);
    // Owned by the window through its parent. Notices appear under this window, which is where
    // notice() looks for them.
    new SnackHost(root_.get());
    root_->resize(440, 640);
    theme::applyDarkTheme(root_.get());
    root_->show();
    if (!QTest::qWaitForWindowExposed(root_.get())) return nullptr;
    return panel;
}

// Queries the database afresh on each call and decodes the first row's JSON, so it can serve as
// the condition of a wait. nullopt means that no transcript row exists for the asset.
std::optional<Transcript> TestTranscriptSourcePanel::storedTranscript(const QString& assetId) {
    AppDatabase* db = database_.get();
    return await(db->run([db, assetId](Connection& c) -> std::optional<Transcript> {
        const auto rows = c.selectRows(db->transcripts, db->transcripts.assetId().equals(assetId));
        if (rows.isEmpty()) return std::nullopt;
        return Transcript::fromJson(rows.first().data);
    }));
}

void TestTranscriptSourcePanel::cardsByCase_data() {
    QTest::addColumn<QString>("subtitle");  // "none", "present", "vanished"
    QTest::addColumn<bool>("sourceCard");
    QTest::newRow("no subtitle path") << "none" << false;
    QTest::newRow("downloaded subtitle present") << "present" << true;
    QTest::newRow("downloaded subtitle vanished") << "vanished" << false;
    // A fourth value beside the three named at the column: a path that is set but holds an empty
    // string must count as no subtitle.
    QTest::newRow("empty subtitle path") << "empty" << false;
}
void TestTranscriptSourcePanel::cardsByCase() {
    QFETCH(QString, subtitle);
    QFETCH(bool, sourceCard);
    makeContainer({});
    std::optional<QString> path;
    // "present" and "vanished" give the asset the same path; only "present" also writes the file.
    // The source card therefore has to depend on the file being there, not on the stored path
    // alone.
    if (subtitle == "present" || subtitle == "vanished") path = dir_->filePath("a.id.vtt");
    if (subtitle == "empty") path = QString();
    if (subtitle == "present") writeFile(*path, "WEBVTT\n\n00:00.000 --> 00:01.000\nHalo\n");
    auto* panel = show(addAsset("a", path));
    QVERIFY(panel);
    const auto cards = panel->findChildren<SourceOptionCard*>();
    QCOMPARE(cards.size(), sourceCard ? 3 : 2);
    QCOMPARE(panel->sourceSubtitleCard() != nullptr, sourceCard);
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    if (sourceCard) {
        QCOMPARE(panel->sourceSubtitleCard()->subtitleLabel()->text(), QStringLiteral("a.id.vtt"));
        QCOMPARE(panel->useSourceButton()->text(), l10n->useAction());
        // Cards in order: downloaded subtitle, file import, transcription.
        QVERIFY(panel->sourceSubtitleCard()->y() < panel->importCard()->y());
    }
    QVERIFY(panel->importCard()->y() < panel->transcribeCard()->y());
    QCOMPARE(panel->importCard()->titleLabel()->text(), l10n->importSubtitleFile());
    // The model box sits directly in the footer of the transcription card, not in a card of its
    // own.
    QCOMPARE(panel->transcribeCard()->footer(), panel->modelBox()->parentWidget());
}

// The last two columns are the expected choices. The expected model also decides the button: it is
// enabled only if that model is among the installed ones. For the second row "small" is kept with
// nothing installed, so the button must be off; for the third "medium" is installed, so it must be
// on.
void TestTranscriptSourcePanel::initialChoicesFromTheSettings_data() {
    QTest::addColumn<QString>("storedModel");  // empty: not stored
    QTest::addColumn<QString>("storedLanguage");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("language");
    QTest::newRow("nothing stored or installed") << "" << "" << QStringList{} << "base" << "auto";
    QTest::newRow("small and Dutch, none installed") << "small" << "nl" << QStringList{} << "small" << "nl";
    QTest::newRow("the stored model installed") << "medium" << "en" << QStringList{"base", "medium"} << "medium" << "en";
    // The first installed one among the stored one, small, base and medium.
    QTest::newRow("stored medium missing, small and base installed")
        << "medium" << "en" << QStringList{"base", "small"} << "small" << "en";
    QTest::newRow("unknown model and language") << "huge" << "xx" << QStringList{} << "base" << "auto";
}

void TestTranscriptSourcePanel::initialChoicesFromTheSettings() {
    QFETCH(QString, storedModel);
    QFETCH(QString, storedLanguage);
    QFETCH(QStringList, installed);
    QFETCH(QString, model);
    QFETCH(QString, language);
    const QHash<QString, WhisperModel> models{
        {"base", WhisperModel::base}, {"small", WhisperModel::small}, {"medium", WhisperModel::medium}};
    // The files must be there before the panel is built, because its first choice depends on which
    // models are installed.
    for (const QString& id : installed) installModel(models_, models.value(id));
    QHash<QString, QString> settings;
    // An empty cell leaves the key out of the map, which tests a setting that was never stored
    // rather than one stored as an empty string.
    if (!storedModel.isEmpty()) settings.insert("whisper_model", storedModel);
    if (!storedLanguage.isEmpty()) settings.insert("whisper_language", storedLanguage);
    makeContainer(settings);
    auto* panel = show(addAsset("a"));
    QVERIFY(panel);
    QCOMPARE(whisperModelId(panel->chosenModel()), model);
    QCOMPARE(panel->chosenLanguage(), language);
    // What the two boxes show is what a transcription would be started with.
    QCOMPARE(panel->modelBox()->currentData().toString(), model);
    QCOMPARE(panel->languageBox()->currentData().toString(), language);
    QCOMPARE(panel->transcribeButton()->isEnabled(), installed.contains(model));
}

// With no model to fall back on, the stored "small" stays selected and the card names it as
// missing, instead of the panel moving to another model that could not run either.
void TestTranscriptSourcePanel::noInstalledModel() {
    makeContainer({{"whisper_model", "small"}});
    auto* panel = show(addAsset("a"));
    QVERIFY(panel);
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    QVERIFY(!panel->transcribeButton()->isEnabled());
    QCOMPARE(panel->transcribeCard()->subtitleLabel()->text(), l10n->modelNotInstalled("Small"));
    QCOMPARE(panel->modelBox()->count(), 3);
    const QString suffix = QStringLiteral(" • ") + l10n->notInstalled();
    // All three entries carry the suffix. On a failure the message prints the text of the entry
    // that lacked it.
    for (int i = 0; i < 3; ++i) QVERIFY2(panel->modelBox()->itemText(i).endsWith(suffix), qPrintable(panel->modelBox()->itemText(i)));
    QCOMPARE(panel->modelBox()->currentData().toString(), QStringLiteral("small"));
    // Pressing it anyway queues nothing.
    panel->startTranscription();
    QVERIFY(container_->read(jobQueueProvider)->snapshots().isEmpty());
}

void TestTranscriptSourcePanel::chosenModelStaysInPanel() {
    installModel(models_, WhisperModel::base);
    makeContainer({{"whisper_model", "medium"}, {"whisper_language", "jv"}});
    auto* panel = show(addAsset("a"));
    QVERIFY(panel);
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    // The first installed one stands in for the stored medium; Javanese's old code reads as jw.
    QCOMPARE(panel->chosenModel(), WhisperModel::base);
    QCOMPARE(panel->chosenLanguage(), QStringLiteral("jw"));
    QCOMPARE(panel->languageBox()->currentData().toString(), QStringLiteral("jw"));
    // The spoken-language list starts with the automatic choice, in the page's language.
    QCOMPARE(panel->languageBox()->itemData(0).toString(), QStringLiteral("auto"));
    QCOMPARE(panel->languageBox()->itemText(0), QStringLiteral("Auto-detect"));
    // The box lists base, small and medium in that order. Index 2 is thus medium, which has no
    // file, and one step down from base at index 0 lands on small.
    QCOMPARE(panel->modelBox()->itemText(0), QStringLiteral("Base (%1 MB)").arg(info(WhisperModel::base).sizeMb));
    QVERIFY(panel->modelBox()->itemText(2).endsWith(l10n->notInstalled()));
    QVERIFY(panel->transcribeButton()->isEnabled());
    QCOMPARE(panel->transcribeCard()->subtitleLabel()->text(), l10n->modelReadyToTranscribe("Base"));
    // Keyboard: a step down picks small (not installed) and turns the button off.
    panel->modelBox()->setFocus();
    QTRY_VERIFY(panel->modelBox()->hasFocus());
    QTest::keyClick(panel->modelBox(), Qt::Key_Down);
    QCOMPARE(panel->chosenModel(), WhisperModel::small);
    QVERIFY(!panel->transcribeButton()->isEnabled());
    QCOMPARE(panel->transcribeCard()->subtitleLabel()->text(), l10n->modelNotInstalled("Small"));
    panel->languageBox()->setFocus();
    QTest::keyClick(panel->languageBox(), Qt::Key_Down);
    // "su" is the entry right after "jw", so a single key press reaches it.
    QCOMPARE(panel->chosenLanguage(), QStringLiteral("su"));
    // Neither choice reaches the settings, and a later change of the settings leaves them alone.
    auto settings = container_->read(shellSettingsProvider);
    // The stored language is still "jv": reading it as "jw" changes the panel's choice and does
    // not rewrite the setting.
    QCOMPARE(settings->value("whisper_model"), QStringLiteral("medium"));
    QCOMPARE(settings->value("whisper_language"), QStringLiteral("jv"));
    // "base" is a telling value because it is installed and differs from the panel's current
    // small: a panel that followed the settings would switch to it. The short wait lets the event
    // loop deliver the change before the check.
    settings->set("whisper_model", QStringLiteral("base"));
    QTest::qWait(20);
    QCOMPARE(panel->chosenModel(), WhisperModel::small);
}

void TestTranscriptSourcePanel::transcribeQueuesWithChosenModel() {
    installModel(models_, WhisperModel::base);
    installModel(models_, WhisperModel::medium);
    makeContainer({{"whisper_model", "base"}});
    const MediaAsset asset = addAsset("a");
    auto* panel = show(asset);
    QVERIFY(panel);
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    auto jobs = container_->read(jobQueueProvider);
    // Another asset's transcription holds the only transcription slot; it does not busy this panel.
    auto blocker = std::make_shared<QPromise<void>>();
    blocker->start();
    jobs->enqueue(JobKind::transcribe, "other", "b", [blocker](JobContext) { return blocker->future(); });
    QTest::qWait(20);
    QVERIFY(panel->transcribeButton()->isEnabled());
    QCOMPARE(panel->transcribeButton()->text(), l10n->transcribe());
    // Choose medium, then press the button with the keyboard.
    panel->modelBox()->setFocus();
    QTRY_VERIFY(panel->modelBox()->hasFocus());
    // End jumps to the last entry, which is medium.
    QTest::keyClick(panel->modelBox(), Qt::Key_End);
    QCOMPARE(panel->chosenModel(), WhisperModel::medium);
    panel->transcribeButton()->setFocus();
    QTRY_VERIFY(panel->transcribeButton()->hasFocus());
    QTest::keyClick(panel->transcribeButton(), Qt::Key_Return);
    QTRY_COMPARE(jobs->snapshotsFor("a").size(), 1);
    const JobSnapshot queued = jobs->snapshotsFor("a").first();
    QCOMPARE(queued.kind, JobKind::transcribe);
    // The job has to wait behind the blocker. This gives a steady state to check and also keeps
    // Whisper from being started on the filler model file.
    QCOMPARE(queued.status, JobStatus::queued);
    // The title comes from the default localizations, not from the language of the panel, and
    // names medium, the model chosen in the panel, rather than the stored base.
    QCOMPARE(queued.title, defaultLocalizations()->transcribeJobTitle(asset.title, label(WhisperModel::medium)));
    QVERIFY(panel->transcriptionBusy());
    QTRY_COMPARE(panel->transcribeButton()->text(), l10n->transcribingStatus());
    QVERIFY(!panel->transcribeButton()->isEnabled());
    // Tries a second start both ways, by key on the disabled button and by direct call. The count
    // must stay at 1, so the method needs its own check for a running transcription.
    QTest::keyClick(panel->transcribeButton(), Qt::Key_Return);
    panel->startTranscription();
    QCOMPARE(jobs->snapshotsFor("a").size(), 1);
    QCOMPARE(container_->read(shellSettingsProvider)->value("whisper_model"), QStringLiteral("base"));
    // When the transcription ends (here it is cancelled while still queued), the button comes back.
    jobs->cancel(queued.id);
    blocker->finish();
    // The cancelled job stays in the queue's list with a finished status, so first() still finds
    // it.
    QVERIFY(waitUntil([&] { return isJobFinished(jobs->snapshotsFor("a").first()); }, 5000));
    QTRY_VERIFY(panel->transcribeButton()->isEnabled());
    QCOMPARE(panel->transcribeButton()->text(), l10n->transcribe());
    QVERIFY(!storedTranscript("a"));
}

// The sign of the segments column picks the outcome: a positive number is the count of stored
// segments, -1 means a notice and nothing stored, and 0 means neither, as after a cancelled
// dialog.
void TestTranscriptSourcePanel::importFileStoresTranscript_data() {
    QTest::addColumn<QString>("file");       // "" cancels the dialog
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("segments");       // -1: nothing stored, a notice shows
    QTest::newRow("srt") << "talk.srt" << kSrt << 2;
    QTest::newRow("vtt") << "talk.vtt" << QByteArray("WEBVTT\n\n00:00.500 --> 00:01.500\nSatu\n") << 1;
    QTest::newRow("no subtitles in it") << "empty.srt" << QByteArray("just some words\n") << -1;
    // The cue itself is well formed, so only the encoding can be the reason for refusal. The byte
    // E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence, and the newline
    // after it cannot continue one.
    QTest::newRow("not UTF-8") << "latin.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9\n") << -1;
    // A character cut off at the end of the file is no UTF-8 either, not the start of one to come.
    QTest::newRow("cut off in a character") << "cut.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xc3") << -1;
    // Empty content means the file is not written, while the chooser still returns its path. The
    // import then meets a file that cannot be opened.
    QTest::newRow("missing file") << "missing.srt" << QByteArray() << -1;
    QTest::newRow("dialog cancelled") << "" << QByteArray() << 0;
}
void TestTranscriptSourcePanel::importFileStoresTranscript() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, segments);
    makeContainer({});
    auto* panel = show(addAsset("a"));
    QVERIFY(panel);
    const QString path = file.isEmpty() ? QString() : dir_->filePath(file);
    if (!content.isEmpty()) writeFile(path, content);
    int asked = 0;
    // Takes the place of the file dialog, which would block the test. The function refers to local
    // variables of this test, so the button must not be pressed after the test function has
    // returned.
    panel->setFileChooser([&](QWidget*) -> std::optional<QString> {
        ++asked;
        if (path.isEmpty()) return std::nullopt;
        return path;
    });
    panel->importButton()->setFocus();
    QTRY_VERIFY(panel->importButton()->hasFocus());
    QTest::keyClick(panel->importButton(), Qt::Key_Return);
    // Checked without waiting: the chooser is called within the key press, and only the reading
    // and storing come later.
    QCOMPARE(asked, 1);
    if (segments > 0) {
        std::optional<Transcript> stored;
        // The condition assigns its result to stored, so the checks below use the very transcript
        // that ended the wait.
        QVERIFY(waitUntil([&] { return (stored = storedTranscript("a")).has_value(); }, 5000));
        QCOMPARE(int(stored->segments.size()), segments);
        QVERIFY(!notice());
    } else if (segments < 0) {
        QVERIFY(waitUntil([&] { return notice() != nullptr; }, 5000));
        QVERIFY(!notice()->text().isEmpty());
        QVERIFY(!storedTranscript("a"));
    } else {
        // There is no event to wait for when nothing should happen, so the event loop gets a fixed
        // time in which a wrong notice or transcript could show up.
        QTest::qWait(50);
        QVERIFY(!notice());
        QVERIFY(!storedTranscript("a"));
    }
}

// The picked file is read and parsed on a worker: it is a pipe of some thousand cues that the UI
// thread's event loop fills only once the press has returned and a reader has opened it. Read on the
// UI thread, the press would wait in opening it with the event loop stopped.
void TestTranscriptSourcePanel::importedFileIsReadOffTheUiThread() {
    makeContainer({});
    auto* panel = show(addAsset("a"));
    QVERIFY(panel);
    QByteArray cues;
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        const QTime at = QTime(0, 0).addMSecs(i * 1000);
        cues += QStringLiteral("%1\n%2,000 --> %3,500\nLine %1\n\n")
                    .arg(i + 1)
                    .arg(at.toString(QStringLiteral("HH:mm:ss")), at.toString(QStringLiteral("HH:mm:ss")))
                    .toUtf8();
    }
    const QString path = dir_->filePath("long.srt");
    // Must live until the import has ended, since it supplies the bytes while the file is being
    // read.
    PipeFeed feed(path, cues);
    QVERIFY(feed.made());
    panel->setFileChooser([&](QWidget*) -> std::optional<QString> { return path; });
    panel->importButton()->setFocus();
    QTRY_VERIFY(panel->importButton()->hasFocus());
    QTest::keyClick(panel->importButton(), Qt::Key_Return);
    std::optional<Transcript> stored;
    QVERIFY(waitUntil([&] { return (stored = storedTranscript("a")).has_value(); }, 60000));
    // A stored transcript alone would not show which thread did the reading, so the feed is asked
    // who filled the pipe.
    QVERIFY2(feed.fedByEventLoop(), "the file was read on the UI thread: its event loop stopped until the read ended");
    QCOMPARE(int(stored->segments.size()), count);
    // The text of the last cue shows that the import read to the end of the pipe and kept the
    // order of the cues.
    QCOMPARE(stored->segments.back().text(), QStringLiteral("Line %1").arg(count));
}

// The file exists when the panel is built, otherwise there would be no source card to press. What
// is tested is the time between building the card and pressing its button: the file has to be
// looked at again on each press.
void TestTranscriptSourcePanel::sourceSubtitleStoredOrRefused() {
    makeContainer({});
    const QString path = dir_->filePath("a.id.srt");
    writeFile(path, kSrt);
    auto* panel = show(addAsset("a", path));
    QVERIFY(panel && panel->sourceSubtitleCard());
    // The file goes away after the panel was built: the press is refused with a notice.
    QVERIFY(QFile::rename(path, path + ".gone"));
    panel->useSourceButton()->click();
    QVERIFY(waitUntil([&] { return notice() != nullptr; }, 5000));
    QVERIFY(!storedTranscript("a"));
    // Back in place, the same press stores it.
    QVERIFY(QFile::rename(path + ".gone", path));
    panel->useSourceButton()->setFocus();
    QTRY_VERIFY(panel->useSourceButton()->hasFocus());
    // Enter on the keypad is a different key code from Return, which the other tests use; both
    // must press the button.
    QTest::keyClick(panel->useSourceButton(), Qt::Key_Enter);
    std::optional<Transcript> stored;
    QVERIFY(waitUntil([&] { return (stored = storedTranscript("a")).has_value(); }, 5000));
    QCOMPARE(int(stored->segments.size()), 2);
    QCOMPARE(stored->segments.front().text(), QStringLiteral("Halo semua"));
}

// The value has two layers. hasValue() says that the query has answered, and the optional inside
// says whether the row exists, so an unknown asset is an answer holding nothing rather than an
// endless wait.
void TestTranscriptSourcePanel::mediaAssetStreamFollowsRow() {
    makeContainer({});
    auto missing = mediaAssetProvider(*container_, "a");
    QTRY_VERIFY(missing->hasValue());
    QVERIFY(!missing->value()->has_value());
    QCOMPARE(mediaAssetProvider(*container_, "a"), missing);  // one stream while it is held
    addAsset("a");
    QTRY_VERIFY(missing->value()->has_value());
    QCOMPARE((*missing->value())->title, QStringLiteral("Interview a"));
    // The companion sets only the title, and the stream has to notice the change without being
    // asked for again.
    await(container_->read(projectRepositoryProvider)->updateAsset("a", MediaAssetsCompanion{.title = QStringLiteral("Renamed")}));
    QTRY_COMPARE((*missing->value())->title, QStringLiteral("Renamed"));
    std::weak_ptr<QueryFamilies::AssetQuery> weak = missing;
    // The handle returned by the second call above was a temporary, so this is the last one the
    // test holds. If anything else kept the query alive, the weak pointer would not expire.
    missing.reset();
    QVERIFY(weak.expired());  // nobody holds it: the stream is let go
}

void TestTranscriptSourcePanel::assetViewerLoading() {
    makeContainer({});
    // The two lists record what each callback was given, with nullopt standing for a missing row.
    // They and body are declared before the viewer, so they outlive it and the callbacks can refer
    // to them safely.
    QList<std::optional<QString>> built, updated;
    QWidget* body = nullptr;
    AssetViewerLoading viewer(
        *container_, "a",
        [&](const std::optional<MediaAsset>& asset) {
            built << (asset ? std::optional<QString>(asset->title) : std::nullopt);
            body = new QLabel("body");
            return body;
        },
        [&](QWidget* shown, const std::optional<MediaAsset>& asset) {
            // A failed comparison here returns from the callback only. The title is then not
            // recorded, and the waits on the size of updated fail as well.
            QCOMPARE(shown, body);
            updated << (asset ? std::optional<QString>(asset->title) : std::nullopt);
        });
    // A spinner until the first read answers (a read that answered already shows no spinner).
    QVERIFY(viewer.content()->shown() == AsyncContent::Shown::spinner ||
            viewer.content()->shown() == AsyncContent::Shown::data);
    // The row does not exist yet: the body shows it as none.
    QTRY_COMPARE(viewer.content()->shown(), AsyncContent::Shown::data);
    QCOMPARE(built, (QList<std::optional<QString>>{std::nullopt}));
    QCOMPARE(viewer.content()->dataView(), body);
    // The row appears and is renamed: the same body hears of both.
    addAsset("a");
    QTRY_COMPARE(updated.size(), 1);
    QCOMPARE(updated[0], std::optional<QString>("Interview a"));
    await(container_->read(projectRepositoryProvider)->updateAsset("a", MediaAssetsCompanion{.title = QStringLiteral("Renamed")}));
    QTRY_COMPARE(updated.size(), 2);
    QCOMPARE(updated[1], std::optional<QString>("Renamed"));
    // The missing row, its arrival and its rename were all shown by one body; building a new one
    // for each change would lose whatever state it held.
    QCOMPARE(built.size(), 1);
}

void TestTranscriptSourcePanel::assetViewerLoadingShowsAFailedRead() {
    makeContainer({});
    AppDatabase* db = database_.get();
    // A row whose time is not a number cannot be read.
    await(db->run([](Connection& c) {
        // Raw SQL, because the typed insert takes a QDateTime and could not write such a value.
        // The other columns hold plain values, so only the time makes the row unreadable.
        c.executeRaw(QStringLiteral("INSERT INTO media_assets (id, project_id, source_type, source_ref, title, local_path, created_at) "
                                    "VALUES ('bad', 'p', 'file', 'x', 'Bad', '/x.mp4', 'yesterday')"));
    }));
    int built = 0;
    AssetViewerLoading viewer(*container_, "bad", [&](const std::optional<MediaAsset>&) {
        ++built;
        return new QLabel("body");
    });
    QTRY_COMPARE(viewer.content()->shown(), AsyncContent::Shown::error);
    // A failed read must not be taken for a missing row: that would call the builder with nullopt,
    // as in the test before.
    QCOMPARE(built, 0);
    QVERIFY(!viewer.content()->errorView()->title().isEmpty() || !viewer.content()->errorView()->message().isEmpty());
}

// Shows the panel in both languages from one container and one asset. The stored small is missing
// and base is installed, so the pictures show the panel with its transcribe button ready.
void TestTranscriptSourcePanel::screenshots() {
    installModel(models_, WhisperModel::base);
    makeContainer({{"whisper_model", "small"}, {"whisper_language", "id"}});
    const QString path = dir_->filePath("Wawancara.id.vtt");
    writeFile(path, "WEBVTT\n\n00:00.000 --> 00:01.000\nHalo\n");
    const MediaAsset asset = addAsset("a", path);
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("id")}) {
        auto* panel = show(asset, locale);
        QVERIFY(panel);
        // The size has to reach the layout before anything is measured, which is why the events
        // are processed first.
        root_->resize(460, 620);
        QCoreApplication::processEvents();
        // Nothing is cut off: every card fits the panel's width.
        for (auto* card : panel->findChildren<SourceOptionCard*>()) {
            QVERIFY(card->width() <= panel->width());
            // right() is the last pixel column, x + width - 1, so it must be strictly less than
            // the card's width: a button 100 wide at x 320 ends at 419 and just fits a card of
            // 420.
            QVERIFY(card->trailing()->geometry().right() < card->width());
        }
        const QImage image = root_->grab().toImage();
        QVERIFY(!image.isNull());
        // Without the variable the picture is only checked for being there and no file is written.
        // With it, the folder must exist already, since QImage::save does not create one; the
        // locale in the name keeps the two pictures apart.
        const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
        if (!folder.isEmpty()) QVERIFY(image.save(QDir(folder).filePath("transcript_source_panel_" + locale + ".png")));
    }
}

CUTLOOM_TEST_MAIN(TestTranscriptSourcePanel)
#include "tst_transcript_source_panel.moc"
