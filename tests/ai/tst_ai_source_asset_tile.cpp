// The AI source tile and its transcription notice: the visible states of a source against the real
// job queue (job bodies held by the test), the job the tile follows when the queue keeps several,
// what the notice offers by the subtitle file and the installed models, its look, and its button
// storing the downloaded subtitle as the transcript or queueing a real transcription (the real
// FFmpeg and WhisperService, a scripted whisper-cli) with the chosen model and language.

#include "app/ai/ai_source_asset_tile.h"
#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/theme.h"
#include "tests/captions/fake_whisper.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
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
    // The content is filler. What counts is the length, ten bytes past the store's minimum, so
    // that the file is not taken for a partial one.
    f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Two cues, so a stored transcript made from this text has exactly two segments and the first one
// reads "Halo semua".
const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:02,500\nHalo semua\n\n2\n00:00:03,000 --> 00:00:04,000\nSelamat datang\n";

// A transcribe job whose body the test holds: it reports through the kept context and ends when
// the test finishes or fails its promise.
struct HeldJob {
    // Shared pointers, because the job body captures a copy of this struct: the copy in the queue
    // and the one in the test must act on the same promise and see the same context.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    // Empty until the queue calls the body. That is how a job still waiting for its slot differs
    // from a running one here.
    std::shared_ptr<std::optional<JobContext>> context = std::make_shared<std::optional<JobContext>>();

    // Needs a job whose body has been called. A null message and a null progress are passed on as
    // "not given", which is different from an empty text or 0.
    void report(const std::optional<QString>& message, std::optional<double> progress) const {
        QVERIFY(context->has_value());
        (*context)->report(message ? std::optional(CatalogueText::verbatim(*message)) : std::nullopt,
                           progress);
    }
    void finish() const { promise->finish(); }
    // An exception alone does not end the future, so the promise is finished right after it. The
    // queue then sees a failed job carrying `error`.
    void fail(const QString& error) const {
        promise->setException(std::make_exception_ptr(AppFailure(error)));
        promise->finish();
    }
};

// Queues a transcription for `assetId` and hands back its controls. Callers report straight after
// this returns, so they rely on the queue having called the body during enqueue when the slot is
// free.
HeldJob holdJob(JobQueue& queue, const QString& assetId) {
    HeldJob job;
    // Started before the queue can ask for the future, so the body returns one that is already
    // running, and the test may finish it even if the body has not been called yet.
    job.promise->start();
    queue.enqueue(JobKind::transcribe, QStringLiteral("Transcribe"), assetId, [job](JobContext context) {
        *job.context = context;
        return job.promise->future();
    });
    return job;
}

// The colour `top` at `alpha` over `below`.
QColor over(const QColor& below, const QColor& top, double alpha) {
    // Plain alpha blending per channel, rounded to the nearest integer. A red of 255 at 0.12 over
    // 30 gives 30 * 0.88 + 255 * 0.12 = 26.4 + 30.6 = 57.
    const auto mix = [&](int b, int t) { return int(std::lround(b * (1 - alpha) + t * alpha)); };
    return QColor(mix(below.red(), top.red()), mix(below.green(), top.green()), mix(below.blue(), top.blue()));
}

// Compares channel by channel, limits included, and ignores alpha. The default of 3 absorbs the
// rounding differences between `over` and the painter.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether the pixmap draws something in `colour` (an opaque pixel of it).
bool drawsColour(const QPixmap& pixmap, const QColor& colour) {
    // ARGB32 is not premultiplied, so a half covered edge pixel keeps its full colour and its
    // coverage is read from alpha alone.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Alpha above 120 of 255 skips faint antialiased edges, and the wider tolerance of 8
            // allows for the rounding of pixels that are partly covered.
            if (c.alpha() > 120 && near(c, colour, 8)) return true;
        }
    }
    return false;
}
}  // namespace

class TestAiSourceAssetTile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The button tests press Return on a focused push button. Outside a dialog Qt does not turn
    // that into a click by itself, so this has to be in place before they run.
    void initTestCase() { installReturnKeyActivation(); }
    void init();
    void cleanup();
    void visibleStates_data();
    void visibleStates();
    void followsTheNewestTranscription();
    void titleNumberAndClamp();
    void toggleAsksTheOwner();
    void rightToLeft();
    void noticeByFilesAndModels_data();
    void noticeByFilesAndModels();
    void noticeLook_data();
    void noticeLook();
    void buttonStoresDownloadedSubtitle();
    void buttonRefusesVanishedSubtitle();
    void buttonTranscribesWithChosenModelAndLanguage();

private:
    void makeContainer(QHash<QString, QString> settings);
    MediaAsset addAsset(const QString& id, const std::optional<QString>& subtitlePath = std::nullopt,
                        const QString& localPath = QString());
    AiSourceAssetTile* show(AiSourceAssetTileInput input, std::function<void(bool)> onToggle = {});
    std::optional<Transcript> storedTranscript(const QString& assetId);
    // Null both before `show` and while no message is up, so `!snack()` reads as "nothing was
    // announced".
    QLabel* snack() const { return root_ ? root_->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }
    // The queue comes from the same container the tile is given, so jobs a test puts in here are
    // the ones the tile follows.
    std::shared_ptr<JobQueue> jobs() { return container_->read(jobQueueProvider); }

    // Holds the database, the support folder and the test files, so it has to outlive everything
    // that uses them.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<AppDatabase> database_;
    std::unique_ptr<QWidget> root_;
    // Only a path until `installModel` creates the folder. A test that does not call it runs with
    // no model installed.
    QString models_;
    // English, as `show` sets for the tile, so expected texts can be taken from here and compared
    // word for word.
    AppLocalizationsPtr en_ = lookupAppLocalizations(QStringLiteral("en"));
};

// The container is not built here, because the tests choose their own settings and some have to
// install models or set the environment first.
void TestAiSourceAssetTile::init() {
    dir_ = std::make_unique<TempDir>();
    models_ = dir_->filePath("support/models");
}

// Tears down from the user of things to the things used: widgets, queue, container, database, then
// the folder with the files.
void TestAiSourceAssetTile::cleanup() {
    // The tile was built on `*container_` and follows its queue, so it has to go before either is
    // disposed.
    root_.reset();
    if (container_) {
        container_->read(jobQueueProvider)->dispose();
        container_->dispose();
    }
    container_.reset();
    // The container shared the database. Dropping this last reference of the fixture comes before
    // the folder is removed, so that the file is not deleted under an open connection.
    database_.reset();
    dir_.reset();
    // The environment belongs to the whole process. Without this the scripted whisper would still
    // be configured in later tests, after its folder is gone.
    qunsetenv("CUTLOOM_WHISPER");
}

// Builds the providers for one test: a database, folders and settings of its own, and a model
// store that sees just the test's folder. It must run before `addAsset`, `jobs` and `show`, which
// all use the container or the database.
void TestAiSourceAssetTile::makeContainer(QHash<QString, QString> settings) {
    container_ = std::make_unique<ProviderContainer>();
    database_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    container_->overrideWith(databaseProvider, database_);
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    // The same map feeds both settings providers, so the data layer and the shell start from equal
    // values.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container_->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    // Copied into a local so that the recipe captures the value and does not depend on the fixture
    // object.
    const QString models = models_;
    container_->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.client = ref.read(httpClientProvider).get();
        // A loopback address, so an attempted download stays on this machine and cannot fetch a
        // real model.
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    AppDatabase* db = database_.get();
    // `addAsset` files its assets under project "p", so this row is written before any asset can
    // be.
    const QString root = dir_->mkdir("projects/p");
    await(db->run([db, root](Connection& c) {
        c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                      .createdAt = QDateTime::fromSecsSinceEpoch(1), .updatedAt = QDateTime::fromSecsSinceEpoch(1)});
    }));
}

// Writes the row and returns the same asset for the tile's input. By default neither the source
// path nor the local path names an existing file; a test that really transcribes passes its own
// clip.
MediaAsset TestAiSourceAssetTile::addAsset(const QString& id, const std::optional<QString>& subtitlePath,
                                           const QString& localPath) {
    AppDatabase* db = database_.get();
    // The duration of 754321 ms is 12 minutes (720000 ms) and 34.321 seconds, which is the "12:34"
    // that the status texts expect.
    MediaAsset asset{.id = id, .projectId = "p", .sourceType = "file", .sourceRef = dir_->filePath(id + ".mp4"),
                     .title = "Interview " + id,
                     .localPath = localPath.isEmpty() ? dir_->filePath(id + ".mp4") : localPath,
                     .durationMs = 754'321};
    asset.subtitlePath = subtitlePath;
    asset.createdAt = QDateTime::fromSecsSinceEpoch(2);
    await(db->run([db, asset](Connection& c) { c.insert(db->mediaAssets, asset); }));
    return asset;
}

// Puts the tile into a real window, because visibility, focus, geometry and grabbed pixels mean
// little before one is shown. Returns null if the window is never exposed, so callers check the
// result first.
AiSourceAssetTile* TestAiSourceAssetTile::show(AiSourceAssetTileInput input, std::function<void(bool)> onToggle) {
    root_ = std::make_unique<QWidget>();
    // Created before the tile, so that the tile finds the English locale among its ancestors when
    // it builds its texts.
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    auto* layout = new QVBoxLayout(root_.get());
    auto* tile = new AiSourceAssetTile(*container_, std::move(input), std::move(onToggle));
    layout->addWidget(tile);
    layout->addStretch(1);
    // Gives messages a place to appear under `root_`, where `snack` searches.
    new SnackHost(root_.get());
    // A fixed width, so that the eliding of long titles and the right-to-left positions do not
    // depend on the desktop.
    root_->resize(560, 320);
    theme::applyDarkTheme(root_.get());
    root_->show();
    if (!QTest::qWaitForWindowExposed(root_.get())) return nullptr;
    return tile;
}

// Reads the database directly and not the tile, so a test sees what was really saved. Gives
// nullopt while no row exists for the asset, which lets callers poll it.
std::optional<Transcript> TestAiSourceAssetTile::storedTranscript(const QString& assetId) {
    AppDatabase* db = database_.get();
    return await(db->run([db, assetId](Connection& c) -> std::optional<Transcript> {
        const auto rows = c.selectRows(db->transcripts, db->transcripts.assetId().equals(assetId));
        if (rows.isEmpty()) return std::nullopt;
        return Transcript::fromJson(rows.first().data);
    }));
}

// The rows cross the owner's input (selected, transcribed) with the state of the job. Selection
// decides whether anything stands below the row, and a transcript outranks whatever the job says.
void TestAiSourceAssetTile::visibleStates_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("transcribed");
    QTest::addColumn<QString>("job");  // "", "queued" (behind another source's), "running", "failed", "done"
    QTest::addColumn<double>("progress");  // < 0: never reported
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");  // "ready", "transcribing", "none": the subtitle's message
    QTest::addColumn<QString>("below");   // "", "progress", "notice", "error"
    QTest::addColumn<QString>("line");    // the progress line ("" when none)
    QTest::newRow("unselected") << false << false << "" << -1.0 << "" << "none" << "" << "";
    QTest::newRow("unselected while transcribing: the job runs on")
        << false << false << "running" << 0.3 << "" << "transcribing" << "" << "";
    QTest::newRow("selected, no transcript") << true << false << "" << -1.0 << "" << "none" << "notice" << "";
    QTest::newRow("queued, no progress yet") << true << false << "queued" << -1.0 << "" << "transcribing" << "progress"
                                             << "Transcribing";
    QTest::newRow("running without progress") << true << false << "running" << -1.0 << "Extracting audio"
                                              << "transcribing" << "progress" << "Transcribing • Extracting audio";
    // 0.456 is shown rounded as 46%, while the bar is expected to keep the unrounded value.
    QTest::newRow("running 0.456 with a message") << true << false << "running" << 0.456 << "Whisper"
                                                  << "transcribing" << "progress" << "Transcribing 46% • Whisper";
    // The test turns an empty cell into no message at all, so the line ends after the percentage,
    // without the bullet.
    QTest::newRow("running, empty message") << true << false << "running" << 0.5 << "" << "transcribing" << "progress"
                                            << "Transcribing 50%";
    QTest::newRow("failed") << true << false << "failed" << 0.2 << "" << "none" << "error" << "";
    // A finished job alone does not make a source transcribed. Until the owner says so through the
    // input, the tile still offers a transcription.
    QTest::newRow("done, set not yet updated") << true << false << "done" << 1.0 << "" << "none" << "notice" << "";
    QTest::newRow("transcribed") << true << true << "done" << 1.0 << "" << "ready" << "" << "";
    // The failure stays in the queue, but a transcript is there, so neither the error nor a retry
    // is shown.
    QTest::newRow("transcribed with an old failure") << true << true << "failed" << -1.0 << "" << "ready" << "" << "";
}
// Brings the job to its state first and shows the tile afterwards, so this checks what the tile
// reads at construction. Live changes are covered by `followsTheNewestTranscription`.
void TestAiSourceAssetTile::visibleStates() {
    QFETCH(bool, selected);
    QFETCH(bool, transcribed);
    QFETCH(QString, job);
    QFETCH(double, progress);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(QString, below);
    QFETCH(QString, line);
    // With this model in place and no settings, the notice offers "Base" and its button is
    // enabled.
    installModel(models_, WhisperModel::base);
    makeContainer({});
    const MediaAsset asset = addAsset("a");
    auto queue = jobs();
    std::optional<HeldJob> other;
    if (job == "queued") other = holdJob(*queue, "other");  // holds the only transcription slot
    std::optional<HeldJob> held;
    if (!job.isEmpty()) held = holdJob(*queue, "a");
    // A queued job has no context yet, so reporting on it would fail the check in `report`. With
    // neither a progress nor a message there is nothing to report.
    if (held && job != "queued" && (progress >= 0 || !message.isEmpty())) {
        held->report(message.isEmpty() ? std::nullopt : std::optional<QString>(message),
                     progress >= 0 ? std::optional<double>(progress) : std::nullopt);
    }
    if (job == "failed") held->fail("disk full");
    if (job == "done") held->finish();
    if (held) {
        // Failing or finishing the promise reaches the queue through the future, possibly later.
        // Showing the tile before the expected status is there would test the wrong state.
        QVERIFY(waitUntil([&] {
            // `value(0)` gives a default snapshot for an empty list where `first()` would assert.
            const JobSnapshot s = queue->snapshotsFor("a").value(0);
            return job == "queued" ? s.status == JobStatus::queued
                 : job == "running" ? s.status == JobStatus::running
                                    : isJobFinished(s);
        }, 5000));
    }

    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .transcribed = transcribed, .selected = selected});
    QVERIFY(tile);
    QCOMPARE(tile->checkBox()->isChecked(), selected);
    const QString duration = QStringLiteral("12:34");
    // The subtitle is checked apart from the area below it, since an unselected source still shows
    // that it is being transcribed.
    const QString expectedStatus = status == "ready"          ? en_->sourceStatusTranscriptReady(duration)
                                   : status == "transcribing" ? en_->sourceStatusTranscribing(duration)
                                                              : en_->sourceStatusNoTranscript(duration);
    QCOMPARE(tile->subtitleLabel()->text(), expectedStatus);
    QCOMPARE(tile->details()->isVisible(), !below.isEmpty());
    QCOMPARE(tile->progressBar()->isVisible(), below == "progress");
    QCOMPARE(tile->progressLabel()->isVisible(), below == "progress");
    QCOMPARE(tile->notice()->isVisible(), below == "notice" || below == "error");
    if (below == "progress") {
        QCOMPARE(tile->progressLabel()->text(), line);
        // Guards the table itself: a row may expect a percentage only if it also reports a
        // progress.
        QVERIFY(!line.contains('%') || progress >= 0);
        if (progress < 0) {
            QCOMPARE(tile->progressBar()->maximum(), 0);  // moving, without a value
        } else {
            QVERIFY(tile->progressBar()->maximum() > 0);
            // Compares the ratio, so the bar may use any scale fine enough for the value. A scale
            // of 100 would give 46 / 100 = 0.46 for 0.456 and fail.
            QCOMPARE(double(tile->progressBar()->value()) / tile->progressBar()->maximum(), progress);
        }
        // Indented under the title, past the check box.
        const int barStart = tile->progressBar()->mapTo(tile, QPoint(0, 0)).x();
        // The 2 px of slack allow for small differences in the margins of the two widgets.
        QVERIFY(barStart >= tile->titleLabel()->mapTo(tile, QPoint(0, 0)).x() - 2);
    }
    if (below == "notice" || below == "error") {
        QCOMPARE(tile->notice()->error().has_value(), below == "error");
        if (below == "error") {
            QCOMPARE(tile->notice()->textLabel()->text(), en_->transcriptionFailedWithError("disk full"));
            QCOMPARE(tile->notice()->button()->text(), en_->retryAction());
        } else {
            QCOMPARE(tile->notice()->textLabel()->text(), en_->sourceNoTranscriptTranscribeOffline("Base"));
            QCOMPARE(tile->notice()->button()->text(), en_->transcribeNow());
        }
        QVERIFY(tile->notice()->button()->isEnabled());
    }
}

// Runs the jobs with the tile already on screen, so each change has to arrive through the queue's
// updates. The checks after a change use the QTRY forms for that reason.
void TestAiSourceAssetTile::followsTheNewestTranscription() {
    installModel(models_, WhisperModel::base);
    makeContainer({});
    const MediaAsset asset = addAsset("a");
    auto queue = jobs();
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    // The first transcription fails and stays among the finished jobs.
    const HeldJob first = holdJob(*queue, "a");
    first.report(QStringLiteral("Whisper"), 0.2);
    QTRY_COMPARE(tile->progressLabel()->text(), QStringLiteral("Transcribing 20% • Whisper"));
    first.fail("first failure");
    QTRY_VERIFY(tile->notice()->isVisible());
    QCOMPARE(tile->notice()->error(), std::optional<QString>("first failure"));
    // A newer one runs: the tile shows its progress, not the old failure.
    const HeldJob retry = holdJob(*queue, "a");
    retry.report(QStringLiteral("Audio"), 0.3);
    QTRY_COMPARE(tile->progressLabel()->text(), QStringLiteral("Transcribing 30% • Audio"));
    // The failed job is still in the queue, so the tile really had two transcriptions of this
    // source to choose from.
    QCOMPARE(queue->snapshotsFor("a").size(), 2);
    QVERIFY(!tile->notice()->isVisible());
    QVERIFY(tile->progressBar()->isVisible());
    QCOMPARE(tile->subtitleLabel()->text(), en_->sourceStatusTranscribing("12:34"));
    // Another source's job or another kind of job of this source changes nothing.
    const HeldJob foreign = holdJob(*queue, "b");
    queue->enqueue(JobKind::analyze, "Analyse", "a", [](JobContext) { return QtFuture::makeReadyFuture(); });
    // Gives a wrong update time to arrive. Comparing at once could pass just because nothing had
    // been delivered yet.
    QTest::qWait(20);
    QCOMPARE(tile->progressLabel()->text(), QStringLiteral("Transcribing 30% • Audio"));
    // When the newer one fails too, its own error is shown.
    retry.fail("second failure");
    QTRY_COMPARE(tile->notice()->error(), std::optional<QString>("second failure"));
    QCOMPARE(tile->notice()->textLabel()->text(), en_->transcriptionFailedWithError("second failure"));
    // Ends the last held job. This works whether or not its body has been called, because
    // `holdJob` starts the promise before queueing.
    foreign.finish();
}

// Goes through `setInput` on one tile, which also checks that a new input replaces the title
// already shown.
void TestAiSourceAssetTile::titleNumberAndClamp() {
    makeContainer({});
    MediaAsset asset = addAsset("a");
    auto* tile = show(AiSourceAssetTileInput{.number = 2, .asset = asset});
    QVERIFY(tile);
    QCOMPARE(tile->titleLabel()->fullText(), QStringLiteral("[2] Interview a"));
    // A stored web link shows the file's title; without a number the title stands alone.
    asset.title = QStringLiteral("https://www.youtube.com/watch?v=abc");
    // The expected title is the file name without its extension and without the bracketed part at
    // the end.
    asset.localPath = dir_->filePath("Podcast Episode 7 [abc123].mp4");
    tile->setInput(AiSourceAssetTileInput{.asset = asset});
    QCOMPARE(tile->titleLabel()->fullText(), QStringLiteral("Podcast Episode 7"));
    // A long title takes at most two lines and ends with an ellipsis.
    asset.title = QStringLiteral("A very long interview title ").repeated(12).trimmed();
    tile->setInput(AiSourceAssetTileInput{.number = 1, .asset = asset});
    // The label can cut its text only once the layout has given it a width, so pending layout
    // events are handled first.
    QCoreApplication::processEvents();
    QVERIFY(tile->titleLabel()->isElided());
    QVERIFY(tile->titleLabel()->text().endsWith(QChar(0x2026)));
    // One line break at most means two lines at most. The height check below confirms it for what
    // is really laid out, with 4 px to spare.
    QVERIFY(tile->titleLabel()->text().count('\n') <= 1);
    QVERIFY(tile->titleLabel()->height() <= 2 * tile->titleLabel()->fontMetrics().lineSpacing() + 4);
}

// The tile does not own its selection: a click asks through the callback, and the box shows
// whatever input comes back.
void TestAiSourceAssetTile::toggleAsksTheOwner() {
    makeContainer({});
    const MediaAsset asset = addAsset("a");
    QList<bool> asked;
    AiSourceAssetTile* tile = nullptr;
    bool follow = true;
    // The callback uses `tile`, which is assigned only when `show` returns, so the tile must not
    // call it while it is being built.
    tile = show(AiSourceAssetTileInput{.asset = asset}, [&](bool checked) {
        asked << checked;
        if (follow) {
            // Copies the current input and changes one field, so the asset and the rest stay as
            // they were.
            AiSourceAssetTileInput next = tile->input();
            next.selected = checked;
            tile->setInput(next);
        }
    });
    QVERIFY(tile);
    QVERIFY(!tile->details()->isVisible());
    // The key goes through the focused box, so this covers the keyboard path and the click further
    // down covers the other.
    tile->checkBox()->setFocus();
    QTRY_VERIFY(tile->checkBox()->hasFocus());
    QTest::keyClick(tile->checkBox(), Qt::Key_Space);
    QCOMPARE(asked, QList<bool>{true});
    QVERIFY(tile->checkBox()->isChecked());
    QVERIFY(tile->notice()->isVisible());
    // An owner that keeps the selection as it was: the box shows the input, not the click.
    follow = false;
    tile->checkBox()->click();
    // The owner was asked to deselect, yet it left the input alone, so the box has to return to
    // checked.
    QCOMPARE(asked, (QList<bool>{true, false}));
    QVERIFY(tile->checkBox()->isChecked());
    QVERIFY(tile->input().selected);
    // A new input never calls back.
    tile->setInput(AiSourceAssetTileInput{.asset = asset, .selected = false});
    // Setting the input changes the box from code. If that counted as a toggle, an owner that
    // answers with `setInput` would be called again by its own answer.
    QCOMPARE(asked.size(), 2);
    QVERIFY(!tile->checkBox()->isChecked());
}

void TestAiSourceAssetTile::rightToLeft() {
    makeContainer({});
    const MediaAsset asset = addAsset("a");
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    // Set on the root after showing, so the tile has to mirror a layout that already exists.
    // Children without a direction of their own inherit it.
    root_->setLayoutDirection(Qt::RightToLeft);
    QTRY_VERIFY(tile->checkBox()->geometry().left() > tile->titleLabel()->mapTo(tile, QPoint(0, 0)).x());
    // The check box stands at the start (the right), the notice under the title, clear of the box.
    const QRect box(tile->checkBox()->mapTo(tile, QPoint(0, 0)), tile->checkBox()->size());
    const QRect notice(tile->notice()->mapTo(tile, QPoint(0, 0)), tile->notice()->size());
    // The box lies within 40 px of the right edge, and further down the notice has to reach within
    // 20 px of the left one.
    QVERIFY(box.right() > tile->width() - 40);
    QVERIFY2(notice.right() < box.left(), qPrintable(QStringLiteral("%1 %2").arg(notice.right()).arg(box.left())));
    QVERIFY(notice.left() < 20);
}

// An existing subtitle file comes first, then an installed model, and with neither the button is
// disabled. The setting asks for medium: with just small installed the text names "Small", with
// none it names the missing "Medium".
void TestAiSourceAssetTile::noticeByFilesAndModels_data() {
    QTest::addColumn<QString>("subtitle");  // "none", "present", "missing file"
    QTest::addColumn<bool>("model");        // small installed (the setting asks for medium)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QTest::newRow("subtitle, no model") << "present" << false << en->sourceNoTranscriptOwnSubtitles()
                                        << en->transcribeNow() << true;
    QTest::newRow("subtitle and model") << "present" << true << en->sourceNoTranscriptOwnSubtitles()
                                        << en->transcribeNow() << true;
    QTest::newRow("model only") << "none" << true << en->sourceNoTranscriptTranscribeOffline("Small")
                                << en->transcribeNow() << true;
    // The path is recorded but no file is there, so the source is treated as if it had no
    // subtitle.
    QTest::newRow("subtitle file missing, model") << "missing file" << true
                                                  << en->sourceNoTranscriptTranscribeOffline("Small")
                                                  << en->transcribeNow() << true;
    QTest::newRow("subtitle file missing, no model") << "missing file" << false
                                                     << en->sourceNoTranscriptModelMissing("Medium")
                                                     << en->transcribeNow() << false;
    QTest::newRow("neither") << "none" << false << en->sourceNoTranscriptModelMissing("Medium") << en->transcribeNow()
                             << false;
}
void TestAiSourceAssetTile::noticeByFilesAndModels() {
    QFETCH(QString, subtitle);
    QFETCH(bool, model);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    // Installed before the tile is built, so that its first look at the models folder already
    // finds the file.
    if (model) installModel(models_, WhisperModel::small);
    makeContainer({{"whisper_model", "medium"}});
    std::optional<QString> path;
    if (subtitle != "none") path = dir_->filePath("a.id.srt");
    if (subtitle == "present") writeFile(*path, kSrt);
    const MediaAsset asset = addAsset("a", path);
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    AiTranscriptionNotice* notice = tile->notice();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->textLabel()->text(), text);
    QCOMPARE(notice->button()->text(), button);
    QCOMPARE(notice->button()->isEnabled(), enabled);
    if (!enabled) {
        // Pressed anyway (the keyboard, a stray call): nothing is queued, nothing stored.
        notice->run();
        // Leaves time for anything queued or announced late, since the checks below expect nothing
        // at all.
        QTest::qWait(20);
        QVERIFY(jobs()->snapshots().isEmpty());
        QVERIFY(!snack());
    }
}

void TestAiSourceAssetTile::noticeLook_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("no transcript: amber") << false << QColor(0xFF, 0x9F, 0x0A);
    QTest::newRow("failed: the error colour") << true << theme::error;
}
void TestAiSourceAssetTile::noticeLook() {
    QFETCH(bool, failed);
    QFETCH(QColor, colour);
    installModel(models_, WhisperModel::base);
    makeContainer({});
    const MediaAsset asset = addAsset("a");
    // The job fails before the tile exists. Its end may still arrive later, which is why the error
    // is awaited below.
    if (failed) {
        const HeldJob job = holdJob(*jobs(), "a");
        job.fail("no space left");
    }
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    AiTranscriptionNotice* notice = tile->notice();
    QTRY_COMPARE(notice->error().has_value(), failed);
    QCOMPARE(notice->caseColour(), colour);
    QCOMPARE(notice->iconLabel()->size(), QSize(18, 18));
    // The icon stands 8 px from the message.
    QCOMPARE(notice->textLabel()->geometry().left() - notice->iconLabel()->geometry().right() - 1, 8);
    QVERIFY(drawsColour(notice->iconLabel()->pixmap(), colour));
    // The background: the colour at 12 % over the page, with rounded corners.
    QImage image = notice->grab().toImage();
    // The rounded corner leaves pixel (0, 0) unpainted, so it gives the page colour to blend over
    // without naming a theme colour. Widget coordinates are used as image pixels here, which
    // assumes a device pixel ratio of 1.
    const QColor page = image.pixelColor(0, 0);
    const int y = notice->height() / 2;
    // Four pixels left of the text is the middle of the 8 px gap, so neither the icon nor a letter
    // is sampled.
    const int x = notice->textLabel()->geometry().left() - 4;  // between the icon and the text
    QVERIFY2(near(image.pixelColor(x, y), over(page, colour, 0.12)),
             qPrintable(image.pixelColor(x, y).name() + " vs " + over(page, colour, 0.12).name()));
    QVERIFY(near(image.pixelColor(1, 1), page, 1));  // the corner stays the page
    // Along the top edge but past the curve, so the background must be there again. Together with
    // the corner pixel this shows a rounded shape and not merely an inset one.
    QVERIFY(near(image.pixelColor(12, 1), over(page, colour, 0.12)));
}

// No model is installed, so the transcript can come only from the subtitle file.
void TestAiSourceAssetTile::buttonStoresDownloadedSubtitle() {
    makeContainer({});
    const QString path = dir_->filePath("a.id.srt");
    writeFile(path, kSrt);
    const MediaAsset asset = addAsset("a", path);
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    QPushButton* button = tile->notice()->button();
    QVERIFY(button->isEnabled());
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    std::optional<Transcript> stored;
    // The press returns before the transcript is saved, so the database is polled. The assignment
    // keeps the row that ended the wait for the checks below.
    QVERIFY(waitUntil([&] { return (stored = storedTranscript("a")).has_value(); }, 5000));
    QCOMPARE(int(stored->segments.size()), 2);
    QCOMPARE(stored->segments.front().text(), QStringLiteral("Halo semua"));
    QCOMPARE(stored->source, TranscriptSource::sourceSubtitle);
    // Reading a subtitle is not a transcription, so nothing may show up in the job list.
    QVERIFY(jobs()->snapshots().isEmpty());
    // The button comes back once the run is over, and success is silent: the snack is kept for
    // failures.
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!snack());
    // The owner learns of the transcript and marks the source transcribed: nothing below the row.
    tile->setInput(AiSourceAssetTileInput{.asset = asset, .transcribed = true, .selected = true});
    QVERIFY(!tile->details()->isVisible());
    QCOMPARE(tile->subtitleLabel()->text(), en_->sourceStatusTranscriptReady("12:34"));
}

void TestAiSourceAssetTile::buttonRefusesVanishedSubtitle() {
    makeContainer({});
    const QString path = dir_->filePath("a.id.srt");
    writeFile(path, kSrt);
    const MediaAsset asset = addAsset("a", path);
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    QCOMPARE(tile->notice()->textLabel()->text(), en_->sourceNoTranscriptOwnSubtitles());
    // The file goes away after the notice was shown: the press fails, and says so.
    QVERIFY(QFile::remove(path));
    tile->notice()->button()->click();
    // The failure is announced asynchronously, so the checks that nothing was stored or queued
    // wait until it is on screen.
    QVERIFY(waitUntil([&] { return snack() != nullptr; }, 5000));
    QVERIFY(!snack()->text().isEmpty());
    QVERIFY(!storedTranscript("a"));
    QVERIFY(jobs()->snapshots().isEmpty());
    // Read again after the answer: without a model there is nothing left to offer.
    QTRY_COMPARE(tile->notice()->textLabel()->text(), en_->sourceNoTranscriptModelMissing("Base"));
    QVERIFY(!tile->notice()->button()->isEnabled());
}

// Runs the whole path from the key press to the call of the scripted whisper. A run that ends in
// failure also leads to the retry.
void TestAiSourceAssetTile::buttonTranscribesWithChosenModelAndLanguage() {
    TempDir media;
    // A short real audio file, since FFmpeg has to read it before whisper is called.
    ClipSpec talk;
    talk.content = ClipContent::Audio;
    talk.durationMs = 600;
    talk.container = QStringLiteral("wav");
    QString failure;
    const QString clip = makeClip(media.path(), QStringLiteral("talk"), talk, &failure);
    QVERIFY2(!clip.isEmpty(), qPrintable(failure));
    FakeWhisper fake(dir_->mkdir("tool"));
    fake.setMode(QStringLiteral("no-output"));  // whisper answers with nothing: the job fails
    // Set before the container is built, so that the transcription service finds the script
    // whenever it looks for the tool. `cleanup` removes it again.
    qputenv("CUTLOOM_WHISPER", fake.path().toLocal8Bit());
    // Small is installed while the setting asks for medium, so the title and the arguments checked
    // below show which of the two was really used.
    installModel(models_, WhisperModel::small);
    makeContainer({{"whisper_model", "medium"}, {"whisper_language", "id"}});
    const MediaAsset asset = addAsset("a", std::nullopt, clip);
    auto* tile = show(AiSourceAssetTileInput{.asset = asset, .selected = true});
    QVERIFY(tile);
    auto queue = jobs();
    QList<JobStatus> seen;
    bool noticeWhileActive = false;
    // Records the statuses as they change, because a short "running" could pass between two polls.
    // The lambda writes to locals of this test, so both jobs have to end before the function
    // returns.
    connect(queue.get(), &JobQueue::changed, tile, [&] {
        if (const auto job = tile->transcriptionJob(); job && (seen.isEmpty() || seen.last() != job->status)) {
            seen << job->status;
            // While the job is queued or running the tile shows its progress, never the notice.
            if (isJobActive(*job) && (!tile->progressBar()->isVisible() || tile->notice()->isVisible())) {
                noticeWhileActive = true;
            }
        }
    });
    QPushButton* button = tile->notice()->button();
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    // Checked without waiting: the press has to queue the job before it returns.
    QCOMPARE(queue->snapshotsFor("a").size(), 1);
    const JobSnapshot started = queue->snapshotsFor("a").first();
    QCOMPARE(started.kind, JobKind::transcribe);
    // The job's title is stored text in the default language and names the installed model, not
    // the one in the settings.
    QCOMPARE(started.title, defaultLocalizations()->transcribeJobTitle(asset.title, label(WhisperModel::small)));
    const bool ended = waitUntil([&] { return isJobFinished(queue->snapshotsFor("a").first()); }, 15000);
    QVERIFY(ended);
    QCOMPARE(queue->snapshotsFor("a").first().status, JobStatus::failed);
    QVERIFY(seen.contains(JobStatus::running));
    QVERIFY(!noticeWhileActive);
    // whisper ran with the model picked for the setting and the language of the settings.
    const auto calls = fake.calls();
    QVERIFY(!calls.isEmpty());
    const QStringList args = calls.first();
    // Checked first, because a missing "-l" would give index -1 and the next line would then
    // compare the very first argument.
    QVERIFY(args.indexOf("-l") >= 0);
    QCOMPARE(args.value(args.indexOf("-l") + 1), QStringLiteral("id"));
    QVERIFY(args.value(args.indexOf("-m") + 1).endsWith(whisperModelFileName(WhisperModel::small)));
    // The failure shows in the notice with its error and a retry, which queues a new job.
    QTRY_VERIFY(tile->notice()->isVisible());
    QVERIFY(tile->notice()->error().has_value());
    QCOMPARE(tile->notice()->error(), queue->snapshotsFor("a").first().error);
    QCOMPARE(tile->notice()->button()->text(), en_->retryAction());
    // A job that fails later reports in the notice, while the snack is for a press that could not
    // be carried out.
    QVERIFY(!snack());
    // The first press may still be completing when the job's failure appears, and a click on a
    // disabled button would be lost.
    QTRY_VERIFY(tile->notice()->button()->isEnabled());
    tile->notice()->button()->click();
    QCOMPARE(queue->snapshotsFor("a").size(), 2);
    // The list runs from newest to oldest, so the retry comes first and the failed job stays
    // behind it.
    QVERIFY(isJobActive(queue->snapshotsFor("a").first()));
    QVERIFY(!tile->notice()->isVisible());
    // Waits for the retry to end, since `media` and the locals used by the connected lambda go
    // away with this function.
    QVERIFY(waitUntil([&] { return isJobFinished(queue->snapshotsFor("a").first()); }, 15000));
}

CUTLOOM_TEST_MAIN(TestAiSourceAssetTile)
#include "tst_ai_source_asset_tile.moc"
