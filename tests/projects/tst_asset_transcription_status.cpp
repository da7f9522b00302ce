// The transcription status under a media tile, over a real database, the real job queue and the
// real whisper model store: what it shows for each state of the asset's jobs, of the model
// download and of the installed models; that a queue change rebuilds only the status it concerns;
// a real queued and running transcription through the built WhisperService with a scripted
// whisper; and transcribeAssetEnsuringModel downloading a model from a local server first.

#include "app/captions/whisper_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/asset_transcription_status.h"
#include "app/projects/project_next_step_card.h"
#include "app/ui/shared_cards.h"
#include "app/ui/theme.h"
#include "tests/captions/fake_whisper.h"
#include "tests/projects/transcription_status_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Puts the job queue, the model folder and the settings into a chosen state through StatusRig,
// then reads the StatusCard that an AssetTranscriptionStatus builds from them. A test makes the
// container first, then adds widgets to the host, then shows it, since the widgets keep using the
// container. init() sets the path of the scripted whisper before any container exists, and
// cleanup() destroys the widgets before the container. The helpers here turn a progress bar, or
// the recorded calls of whisper, into values that compare directly; the two special bar values are
// negative so that no fraction from 0 to 1 can equal them.
constexpr double kNone = -1;  // no progress bar (the card has an action)
constexpr double kIndeterminate = -2;

// The bar's value as a fraction, kIndeterminate for a moving bar, kNone without a bar.
double barOf(const StatusCard* card) {
    const QProgressBar* bar = card->progressBar();
    if (!bar) return kNone;
    // A QProgressBar with a maximum of 0 draws the moving bar, and testing for it also keeps the
    // division below from dividing by zero.
    if (bar->maximum() == 0) return kIndeterminate;
    return double(bar->value()) / bar->maximum();
}

// A second of speech-like tone, made once for the suite.
QString sharedClip() {
    // Both statics last until the program ends, so the clip outlives each test's own folder and
    // can be shared by all of them.
    static TempDir folder;
    static QString made;
    // The clip is made on the first call; an empty result is not kept as final, so the next call
    // tries again.
    if (made.isEmpty()) {
        ClipSpec shape;
        shape.durationMs = 1000;
        made = makeClip(folder.path(), QStringLiteral("talk"), shape);
    }
    return made;
}

// The model file the scripted whisper was called with ("-m"), in call order.
QStringList modelsUsed(const FakeWhisper& whisper) {
    QStringList used;
    for (const QStringList& call : whisper.calls()) {
        const qsizetype at = call.indexOf("-m");
        // Only the file name is kept, so the tests need not know the folder. A call without "-m"
        // adds an empty entry instead of being dropped, and value() gives an empty string if "-m"
        // comes last.
        used << (at >= 0 ? QFileInfo(call.value(at + 1)).fileName() : QString());
    }
    return used;
}
}  // namespace

class TestAssetTranscriptionStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        whisperDir_ = std::make_unique<TempDir>();
        whisper_ = std::make_unique<FakeWhisper>(whisperDir_->path());
        // The tests need a transcription that stays in the running state, so that its progress can
        // be read and other jobs keep waiting behind it.
        whisper_->setMode("hang");
        // Set before the test makes its container, so that the whisper service finds the script
        // whenever it looks for its program.
        qputenv("CUTLOOM_WHISPER", whisper_->path().toLocal8Bit());
    }
    void cleanup() {
        // The widgets hold references to the container, so they must be gone before the rig tears
        // it down.
        host_.reset();
        rig_.tearDown();
        // tearDown() releases the rig's temporary folder; a new rig brings a fresh one, and its
        // count of assets starts at 0 again.
        rig_ = StatusRig();
        qunsetenv("CUTLOOM_WHISPER");
        // The script and its folder go last, after the jobs that may be using them have been
        // disposed of.
        whisper_.reset();
        whisperDir_.reset();
    }
    void shows_data();
    void shows();
    void progressRebuildsOnlyItsOwnStatus();
    void realTranscriptionQueuedThenRunning();
    void ensuringModel_data();
    void ensuringModel();
    void secondRequestFollowsTheRunningDownload();

private:
    AssetTranscriptionStatus* add(const MediaAsset& asset, bool transcribed) {
        // The host is made on first use at a width of 300, near that of a tile; a test that needs
        // another width creates host_ itself beforehand.
        if (!host_) host_ = std::make_unique<ViewHost>(QStringLiteral("en"), 300);
        return host_->add(new AssetTranscriptionStatus(*rig_.container, asset, transcribed));
    }
    bool show() { return host_->show(); }
    // Serves ggml-small.bin (with its digest) unless `fail`, which answers 404.
    void serveSmall(FakeHttpServer& server, bool fail, int delayMs = 0) {
        // The size must be above kMinimumModelBytes, because a smaller file would not count as an
        // installed model.
        const QByteArray model(WhisperModelStore::kMinimumModelBytes + 4096, 's');
        // The digest is computed from the very bytes served, so the body can be changed without
        // the two drifting apart.
        const QByteArray sha = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
        server.on("HEAD", "/ggml-small.bin", HttpResponse::text("").withHeader("x-linked-etag", "\"" + sha + "\""));
        if (fail) {
            // Only the GET fails: the HEAD still succeeds, so the failure comes at the transfer
            // itself.
            server.on("GET", "/ggml-small.bin", HttpResponse::text("gone", 404));
        } else {
            // The handler runs after this function has returned, so it holds copies of the body
            // and the delay.
            server.on("GET", "/ggml-small.bin", [model, delayMs](const HttpRequest&) {
                HttpResponse r;
                r.body = model;
                // The delay keeps the download running long enough for a test to see it or to ask
                // for it a second time.
                r.delayMs = delayMs;
                return r;
            });
        }
    }

    StatusRig rig_;
    std::unique_ptr<ViewHost> host_;
    std::unique_ptr<TempDir> whisperDir_;
    std::unique_ptr<FakeWhisper> whisper_;
};

void TestAssetTranscriptionStatus::shows_data() {
    // The asset's transcription jobs, oldest first: "failed", "queued", "running:<progress>"; the
    // model download: "", "queued" or "running:<progress>".
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("transcribed");
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("message");  // empty: no status at all
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("colour");
    // Either a fraction from 0 to 1 or one of the two special values kNone and kIndeterminate.
    QTest::addColumn<double>("bar");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("actionIcon");
    QTest::addColumn<bool>("filled");

    const QColor accent = theme::accent;
    QColor dim = Qt::white;
    dim.setAlphaF(0.54);
    // Taken from the function that names the real download job, so the expected text follows any
    // change to that title.
    const QString title = whisperModelDownloadTitle(WhisperModel::small);
    const QStringList none;
    const QStringList base{"base"};

    // With a duration of 0 there is nothing to say about the source yet, so no status is expected
    // at all, although a model is installed.
    QTest::newRow("probe not finished") << qint64(0) << true << false << none << "" << "base" << base << "" << "" << QColor()
                                        << kNone << "" << "" << false;
    QTest::newRow("queued") << qint64(60000) << true << false << QStringList{"queued"} << "" << "base" << base
                            << "Waiting to transcribe" << "graphic_eq" << accent << kIndeterminate << "" << "" << false;
    // The text rounds 45.5 % up to 46 % while the bar keeps 0.455, so the two must not be derived
    // from each other.
    QTest::newRow("running, rounded") << qint64(60000) << true << false << QStringList{"running:0.455"} << "" << "base"
                                      << base << "Transcribing… 46%" << "graphic_eq" << accent << 0.455 << "" << ""
                                      << false;
    // The running job outranks the older failure; the order of the list matters because the jobs
    // are created in it.
    QTest::newRow("a running retry after a failure") << qint64(60000) << true << false
                                                     << QStringList{"failed", "running:0.2"} << "" << "base" << base
                                                     << "Transcribing… 20%" << "graphic_eq" << accent << 0.2 << "" << ""
                                                     << false;
    QTest::newRow("a queued retry after a failure") << qint64(60000) << true << false << QStringList{"failed", "queued"}
                                                    << "" << "base" << base << "Waiting to transcribe" << "graphic_eq"
                                                    << accent << kIndeterminate << "" << "" << false;
    // With a model installed, trying again can transcribe at once, hence the transcription icon.
    QTest::newRow("failed: try again") << qint64(60000) << true << false << QStringList{"failed"} << "" << "base" << base
                                       << "Transcription failed" << "error_outline" << theme::error << kNone
                                       << "Try again" << "graphic_eq" << false;
    // The label is the same as above, but the icon tells that a model has to be downloaded first.
    QTest::newRow("failed, no model: try again downloads") << qint64(60000) << true << false << QStringList{"failed"}
                                                           << "" << "base" << none << "Transcription failed"
                                                           << "error_outline" << theme::error << kNone << "Try again"
                                                           << "cloud_download_outlined" << false;
    QTest::newRow("not transcribed, model installed") << qint64(60000) << true << false << none << "" << "base" << base
                                                      << "Not transcribed" << "subtitles_off" << theme::amber << kNone
                                                      << "Transcribe" << "graphic_eq" << false;
    // Any installed model is good enough: medium is chosen and only small is there, yet no
    // download is offered.
    QTest::newRow("another model than the chosen one installed")
        << qint64(60000) << true << false << none << "" << "medium" << QStringList{"small"} << "Not transcribed"
        << "subtitles_off" << theme::amber << kNone << "Transcribe" << "graphic_eq" << false;
    // With nothing installed, a choice of base leads to an offer of Small; a choice of medium, in
    // the next row, is offered as it is.
    QTest::newRow("no model, base chosen: Small is downloaded")
        << qint64(60000) << true << false << none << "" << "base" << none << "Not transcribed" << "subtitles_off"
        << theme::amber << kNone << "Download Small model" << "cloud_download_outlined" << false;
    QTest::newRow("no model, medium chosen") << qint64(60000) << true << false << none << "" << "medium" << none
                                             << "Not transcribed" << "subtitles_off" << theme::amber << kNone
                                             << "Download Medium model" << "cloud_download_outlined" << false;
    QTest::newRow("transcribed") << qint64(60000) << true << true << none << "" << "base" << base << "Transcribed"
                                 << "check_circle" << theme::green << kNone << "Make reels with AI" << "content_cut"
                                 << true;
    // A transcript outranks a failed job left in the queue.
    QTest::newRow("transcribed after a failure") << qint64(60000) << true << true << QStringList{"failed"} << "" << "base"
                                                 << base << "Transcribed" << "check_circle" << theme::green << kNone
                                                 << "Make reels with AI" << "content_cut" << true;
    // A source without sound needs no model, so the reels action is offered even though none is
    // installed.
    QTest::newRow("no audio") << qint64(60000) << false << false << none << "" << "base" << none << "No audio"
                              << "volume_off" << dim << kNone << "Make reels with AI" << "content_cut" << true;
    QTest::newRow("model download running") << qint64(60000) << true << false << none << "running:0.424" << "base" << none
                                            << title + " · 42%" << "graphic_eq" << accent << 0.424 << "" << "" << false;
    // A download that has not started reads 0 % but has the moving bar, unlike a running one,
    // whose bar shows its fraction.
    QTest::newRow("model download queued") << qint64(60000) << true << false << none << "queued" << "base" << none
                                           << title + " · 0%" << "graphic_eq" << accent << kIndeterminate << "" << ""
                                           << false;
    // The download outranks the failed transcription, so there is no "Try again" while it runs.
    QTest::newRow("a failed source waits for the download") << qint64(60000) << true << false << QStringList{"failed"}
                                                            << "running:0.5" << "base" << none << title + " · 50%"
                                                            << "graphic_eq" << accent << 0.5 << "" << "" << false;
    // The download is of no concern to a source that already has its transcript.
    QTest::newRow("transcribed during a download") << qint64(60000) << true << true << none << "running:0.5" << "base"
                                                   << none << "Transcribed" << "check_circle" << theme::green << kNone
                                                   << "Make reels with AI" << "content_cut" << true;
}

void TestAssetTranscriptionStatus::shows() {
    QFETCH(qint64, duration);
    QFETCH(bool, audio);
    QFETCH(bool, transcribed);
    QFETCH(QStringList, jobs);
    QFETCH(QString, download);
    QFETCH(QString, chosen);
    QFETCH(QStringList, installed);
    QFETCH(QString, message);
    QFETCH(QString, icon);
    QFETCH(QColor, colour);
    QFETCH(double, bar);
    QFETCH(QString, action);
    QFETCH(QString, actionIcon);
    QFETCH(bool, filled);
    rig_.makeContainer({{"whisper_model", chosen}});
    // The optional is dereferenced unchecked, so the data rows must use exact names of
    // WhisperModel values.
    for (const QString& id : installed) rig_.installModel(*enumFromName<WhisperModel>(id));
    const MediaAsset asset = rig_.addAsset("a", duration, audio);
    for (const QString& entry : jobs) {
        const QStringList parts = entry.split(':');
        if (parts[0] == "failed") {
            // failJob() returns only once the job has failed, so jobs later in the list really are
            // newer than the failure.
            rig_.failJob(JobKind::transcribe, "a");
            continue;
        }
        // A transcription elsewhere holds the one running place while this one must wait.
        if (parts[0] == "queued") rig_.hold(JobKind::transcribe, "elsewhere");
        // Enqueued after the job elsewhere, so a "queued" entry finds the running place taken and
        // has to wait.
        const HeldJob job = rig_.hold(JobKind::transcribe, "a");
        // report() requires the job's body to have run already, so this counts on the queue
        // starting a free job within hold().
        if (parts[0] == "running") job.report(parts[1].toDouble());
    }
    if (!download.isEmpty()) {
        const QStringList parts = download.split(':');
        // Two downloads run at once: two others keep this one waiting.
        if (parts[0] == "queued") {
            rig_.hold(JobKind::download, "other");
            rig_.hold(JobKind::download, "other");
        }
        // The key is the one real model downloads use, and it is what ties this held job to the
        // status.
        const HeldJob job = rig_.hold(JobKind::download, "whisper-models", whisperModelDownloadTitle(WhisperModel::small));
        if (parts[0] == "running") job.report(parts[1].toDouble());
    }
    // The widget is added after the jobs, so the card it builds first must already reflect them;
    // the other tests cover later changes.
    auto* status = add(asset, transcribed);
    QVERIFY(show());
    if (message.isEmpty()) {
        QVERIFY(status->isHidden());
        QVERIFY(!status->card());
        // The layout item must be empty too, or the hidden status would still leave a gap under
        // the tile.
        QVERIFY(host_->column->itemAt(0)->isEmpty());
        return;
    }
    QVERIFY(status->isVisible());
    StatusCard* card = status->card();
    QVERIFY(card);
    QCOMPARE(card->messageLabel()->text(), message);
    QCOMPARE(card->colour(), colour);
    QCOMPARE(status->decide().icon, icon);
    // Fractions are compared at three decimals, so 0.455 stays 0.455; the negative special values
    // are passed through as they are.
    QCOMPARE(barOf(card), bar < 0 ? bar : qRound(bar * 1000) / 1000.0);
    // A row with an empty action expects no button at all, not one without a label.
    QCOMPARE(card->action() != nullptr, !action.isEmpty());
    if (card->action()) {
        QCOMPARE(card->action()->label(), action);
        QCOMPARE(card->action()->iconName(), actionIcon);
        QCOMPARE(card->action()->isFilled(), filled);
    }
    // Each state is also checked for layout faults at the host's width, where long texts are most
    // likely to cause trouble.
    const QStringList faults = layoutFaults(&host_->root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(&host_->root, QStringLiteral("transcription_status_%1").arg(QTest::currentDataTag()).replace(' ', '_'),
                   "en");
}

void TestAssetTranscriptionStatus::progressRebuildsOnlyItsOwnStatus() {
    rig_.makeContainer();
    rig_.installModel(WhisperModel::base);
    auto* first = add(rig_.addAsset("a"), false);
    auto* second = add(rig_.addAsset("b"), false);
    // The third source is already transcribed and has no job, so no queue change concerns it.
    auto* third = add(rig_.addAsset("c"), true);
    QVERIFY(show());
    const HeldJob running = rig_.hold(JobKind::transcribe, "a");
    rig_.hold(JobKind::transcribe, "b");
    // Waiting for this text makes sure the rebuilds caused by queueing are over before the cards
    // are remembered; a late one would look like a fault below.
    QTRY_COMPARE(second->card()->messageLabel()->text(), QStringLiteral("Waiting to transcribe"));
    // A QPointer turns null when its object is deleted, which tells a replaced card from one that
    // was kept.
    QPointer<StatusCard> secondCard = second->card();
    QPointer<StatusCard> thirdCard = third->card();
    QPointer<StatusCard> firstCard = first->card();
    running.report(0.333);
    QTRY_COMPARE(first->card()->messageLabel()->text(), QStringLiteral("Transcribing… 33%"));
    QTest::qWait(50);  // a replaced card is deleted once the event loop runs
    // The first card must have been replaced: its old object is gone.
    QVERIFY(!firstCard);
    QVERIFY(secondCard);
    // A living old card is not enough, since it could still be awaiting deletion; it must also be
    // the one the status shows now.
    QCOMPARE(second->card(), secondCard.data());
    QVERIFY(thirdCard);
    QCOMPARE(third->card(), thirdCard.data());
    // The same progress again changes nothing, not even the asset's own card.
    firstCard = first->card();
    // 0.333 and 0.3331 both read 33 % and agree to three decimals, so there is nothing new to
    // show.
    running.report(0.3331);
    // Leaves time for a needless rebuild to delete the old card, which the null check would then
    // catch.
    QTest::qWait(50);
    QVERIFY(firstCard);
    QCOMPARE(first->card(), firstCard.data());
}

void TestAssetTranscriptionStatus::realTranscriptionQueuedThenRunning() {
    const QString clip = sharedClip();
    QVERIFY(!clip.isEmpty());
    rig_.makeContainer({{"whisper_model", "small"}});
    rig_.installModel(WhisperModel::small);
    const MediaAsset a = rig_.addAsset("a", 1000, true, clip);
    const MediaAsset b = rig_.addAsset("b", 1000, true, clip);
    // Made here at 900 instead of the usual 300, because the wider next-step card shares the host.
    host_ = std::make_unique<ViewHost>(QStringLiteral("en"), 900);
    auto* card = host_->add(new ProjectNextStepCard(*rig_.container, rig_.project()));
    auto* first = add(a, false);
    auto* second = add(b, false);
    QVERIFY(show());
    QTRY_COMPARE(card->shown().action, ProjectNextStepCard::Shown::Action::transcribe);
    // Both pressed by keyboard: one transcription runs at a time, the second one waits.
    for (AssetTranscriptionStatus* status : {first, second}) {
        // The button is looked up anew each time, because a rebuilt status has a new card and old
        // pointers would dangle.
        QTRY_VERIFY(status->card()->action());
        status->card()->action()->setFocus();
        // Key presses act on the focused button, so the focus must have arrived before Return is
        // sent.
        QTRY_VERIFY(status->card()->action()->hasFocus());
        QTest::keyClick(status->card()->action(), Qt::Key_Return);
        // The button goes once the job is queued, which also settles the order: the first source
        // is in the queue before the second is pressed.
        QTRY_VERIFY(!status->card()->action());
    }
    QCOMPARE(second->card()->messageLabel()->text(), QStringLiteral("Waiting to transcribe"));
    QCOMPARE(barOf(second->card()), kIndeterminate);
    // FFmpeg prepares the audio, then whisper reports 10 %: 0.1 + 0.9 × 0.1 of the job.
    QTRY_COMPARE_WITH_TIMEOUT(first->card()->messageLabel()->text(), QStringLiteral("Transcribing… 19%"), 20000);
    QCOMPARE(barOf(first->card()), 0.19);
    // The label may not exist until the card shows progress, and an empty string lets the
    // comparison retry instead of using a null pointer.
    QTRY_COMPARE(card->progressLabel() ? card->progressLabel()->text() : QString(), QStringLiteral("Transcribing… 19%"));
    // Exactly one call: the second transcription has not reached whisper while the first one holds
    // the running place.
    QCOMPARE(modelsUsed(*whisper_), QStringList{"ggml-small.bin"});
    saveScreenshot(&host_->root, "transcription_status_real", "en");
    // Stopping the first one lets the second one run.
    rig_.jobs().cancel(rig_.jobs().snapshotsFor("a").first().id);
    // The second source reaches the same 19 %, since its clip and its script are the same as the
    // first one's.
    QTRY_COMPARE_WITH_TIMEOUT(second->card()->messageLabel()->text(), QStringLiteral("Transcribing… 19%"), 20000);
    // A cancelled job is not treated as a failure: the status goes back to the plain offer to
    // transcribe.
    QTRY_COMPARE(first->card()->messageLabel()->text(), QStringLiteral("Not transcribed"));
}

void TestAssetTranscriptionStatus::ensuringModel_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("installed");  // "" none
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<bool>("downloads");  // a download job of small is queued
    QTest::addColumn<QString>("setting");  // whisper_model afterwards
    QTest::addColumn<QString>("used");     // the model file of the transcription, "" none
    // The download also changes the setting: base was chosen, but small is stored once it has
    // arrived.
    QTest::newRow("base chosen, none installed: small downloaded")
        << "base" << "" << false << true << "small" << "ggml-small.bin";
    // The setting may change only after a successful download, so here it stays base.
    QTest::newRow("failed download: no transcription, setting kept") << "base" << "" << true << true << "base" << "";
    // An installed model is used without a download, and the user's choice of medium is left
    // alone.
    QTest::newRow("another model installed is used as it is") << "medium" << "base" << false << false << "medium"
                                                              << "ggml-base.bin";
    // Only small is installed while base is chosen, so small does the work and the setting stays
    // base.
    QTest::newRow("small before base") << "base" << "small" << false << false << "base" << "ggml-small.bin";
}

void TestAssetTranscriptionStatus::ensuringModel() {
    QFETCH(QString, chosen);
    QFETCH(QString, installed);
    QFETCH(bool, serverFails);
    QFETCH(bool, downloads);
    QFETCH(QString, setting);
    QFETCH(QString, used);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // A delay of 300 ms leaves a window in which the status can be seen showing the download.
    serveSmall(server, serverFails, 300);
    // The server must be listening first, because its address goes into the model store's
    // configuration.
    rig_.makeContainer({{"whisper_model", chosen}}, server.url("/").toString());
    if (!installed.isEmpty()) rig_.installModel(*enumFromName<WhisperModel>(installed));
    const MediaAsset asset = rig_.addAsset("a", 1000, true, sharedClip());
    auto* status = add(asset, false);
    QVERIFY(show());
    // Called directly and not through the button, so the test covers the function whatever the
    // card offers at that moment.
    transcribeAssetEnsuringModel(status, *rig_.container, asset);
    JobQueue& jobs = rig_.jobs();
    // Checked without waiting: the download must be in the queue by the time the call returns.
    QCOMPARE(jobs.snapshotsFor("whisper-models").size(), downloads ? 1 : 0);
    if (downloads) {
        const JobSnapshot job = jobs.snapshotsFor("whisper-models").first();
        QCOMPARE(job.kind, JobKind::download);
        QCOMPARE(job.title, whisperModelDownloadTitle(WhisperModel::small));
        // While it runs the status shows the download.
        QTRY_VERIFY(status->card()->messageLabel()->text().startsWith(job.title + " · "));
        // The snapshot is fetched again on each pass, since one taken earlier would keep showing
        // the old state.
        QVERIFY(waitUntil([&] { return isJobFinished(jobs.snapshotsFor("whisper-models").first()); }, 15000));
        QCOMPARE(jobs.snapshotsFor("whisper-models").first().status, serverFails ? JobStatus::failed : JobStatus::done);
    }
    const auto settings = rig_.container->read(shellSettingsProvider);
    if (used.isEmpty()) {
        // No transcription may follow a failed download, and time has to pass before its absence
        // means anything.
        QTest::qWait(200);
        QCOMPARE(jobs.snapshotsFor("a").size(), 0);
        // A failed download must not leave a file under the model's final name, where it could be
        // taken for an installed model.
        QVERIFY(!QFileInfo::exists(QDir(rig_.models).filePath("ggml-small.bin")));
        // The to-do card offers the download again.
        QTRY_COMPARE(status->card()->action() ? status->card()->action()->label() : QString(),
                     QStringLiteral("Download Small model"));
    } else {
        QTRY_COMPARE(jobs.snapshotsFor("a").size(), 1);
        QCOMPARE(jobs.snapshotsFor("a").first().kind, JobKind::transcribe);
        // The proof of which model was used is the call whisper received, not the setting or the
        // job's title.
        QTRY_COMPARE_WITH_TIMEOUT(modelsUsed(*whisper_), QStringList{used}, 20000);
    }
    // Read last, when the download and the start of the transcription are over, so a late change
    // of the setting would be noticed.
    QCOMPARE(settings->value("whisper_model"), setting);
}

void TestAssetTranscriptionStatus::secondRequestFollowsTheRunningDownload() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The delay of 400 ms keeps the first download open while the second request is made.
    serveSmall(server, false, 400);
    rig_.makeContainer({{"whisper_model", "base"}}, server.url("/").toString());
    const MediaAsset a = rig_.addAsset("a", 1000, true, sharedClip());
    const MediaAsset b = rig_.addAsset("b", 1000, true, sharedClip());
    auto* first = add(a, false);
    auto* second = add(b, false);
    QVERIFY(show());
    transcribeAssetEnsuringModel(first, *rig_.container, a);
    // Follows the first request with no wait between them, so it must join the download already in
    // the queue instead of adding another.
    transcribeAssetEnsuringModel(second, *rig_.container, b);
    JobQueue& jobs = rig_.jobs();
    QCOMPARE(jobs.snapshotsFor("whisper-models").size(), 1);
    QVERIFY(waitUntil([&] { return isJobFinished(jobs.snapshotsFor("whisper-models").first()); }, 15000));
    QCOMPARE(jobs.snapshotsFor("whisper-models").first().status, JobStatus::done);
    QCOMPARE(server.requestCount("/ggml-small.bin"), 2);  // one HEAD, one GET
    // Both transcriptions follow, each with the downloaded model.
    QTRY_COMPARE(jobs.snapshotsFor("a").size(), 1);
    QTRY_COMPARE(jobs.snapshotsFor("b").size(), 1);
    QTRY_COMPARE(second->card()->messageLabel()->text(), QStringLiteral("Waiting to transcribe"));
    // One entry only: both jobs are queued, but the hanging whisper keeps the second one from
    // starting.
    QTRY_COMPARE_WITH_TIMEOUT(modelsUsed(*whisper_), QStringList{"ggml-small.bin"}, 20000);
}

CUTLOOM_TEST_MAIN(TestAssetTranscriptionStatus)
#include "tst_asset_transcription_status.moc"
