// The video panel over a real database, the real job queue and a stand-in of the API (and its Veo
// operation) on 127.0.0.1: the cost shown and confirmed, the generate button following the prompt,
// the job and asset titles, the confirmed aspect and length in the request, the finished job adding
// an "ai" source and queueing its analysis, a job cancelled while Veo works adding nothing, and
// refused access.

#include "app/ai/veo_panel.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/tools/yt_dlp_service.h"
#include "app/ui/segmented_choice.h"
#include "tests/ai/ai_panel_fixture.h"
#include "tests/data/db_test_support.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The three paths follow one job: this one starts it and answers with an operation name, kPoll
// asks how that operation stands, and kVideoFile delivers the finished bytes.
const QString kStartVideo = QStringLiteral("/v1beta/models/veo-model:predictLongRunning");
const QString kOperation = QStringLiteral("models/veo-model/operations/op-1");
// Built from kOperation, which must stay above it: objects in one source file are initialised from
// top to bottom, and the other order would join an empty name.
const QString kPoll = QStringLiteral("/v1beta/") + kOperation;
const QString kVideoFile = QStringLiteral("/v1beta/files/vid-1:download");
// The length is given because the data begins with a zero byte, where a plain C string would end;
// 4 bytes and 26 characters make 30. The literal is split so that the f of "ftyp" is not read as
// another hex digit of \x18.
const QByteArray kMp4("\0\0\0\x18" "ftypmp42 not really a film", 30);

HttpResponse veoAnswer(const GeminiJson& answer) { return HttpResponse::json(QByteArray::fromStdString(answer.dump())); }

// Searches the top-level windows afresh on each call and gives null when no confirmation is open,
// so tests can poll it both for the dialog to appear and for it to go. The visibility check skips
// a dialog that is closed but not yet deleted.
QDialog* confirmDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->findChild<QPushButton*>("confirmButton")) {
            return d;
        }
    }
    return nullptr;
}

// A prompt of exactly `length` characters, without spaces at either end.
QString promptOfLength(int length) {
    QString out;
    // Every seventh character is a space, the rest run through the alphabet. The lengths used here
    // (40, 41, 50, 51) have no space at index 39 or 49, so a title cut after 40 or 50 characters
    // never ends in one.
    for (int i = 0; i < length; ++i) out += QChar(i % 7 == 6 ? ' ' : QChar('a' + i % 26));
    // Length 7 would end in the space at index 6, and trimming would then shorten the prompt; the
    // z keeps the length exact. An empty string does not end in a space, so index -1 is never
    // touched.
    if (out.endsWith(' ')) out[out.size() - 1] = 'z';
    return out;
}

}  // namespace

// Tests run in a fixed order: start() brings up the container, database and server, serveVeo()
// registers the answers, and showPanel() builds the panel over that container. The test then
// drives the panel's own widgets and reads the outcome back through queue(), assets() and the
// server's request log. Calling the helpers before start() would find no container or server to
// work on.
class TestVeoPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void costFollowsTheLength_data();
    void costFollowsTheLength();
    void generateFollowsThePrompt_data();
    void generateFollowsThePrompt();
    void finishedJobAddsAnAiSource_data();
    void finishedJobAddsAnAiSource();
    void cancelledWhileVeoWorksAddsNothing();
    void refusedAccessIsShown();
    void screenshots();

private:
    // The default of 1 ms lets a finishing job run through at once; a test that needs the job to
    // stay waiting passes a long interval instead.
    void start(int pollMs = 1);
    VeoPanel* showPanel(const QString& locale = QStringLiteral("en"));
    void serveVeo(bool finishes);
    QList<MediaAsset> assets();
    // The raw pointer comes from a temporary owner, so it is good only while the container keeps
    // the queue. Tests ask again after each start() and do not store it across one.
    JobQueue* queue() { return f_.container->read(jobQueueProvider).get(); }

    AiPanelFixture f_;
};

// Qt Test calls this before every data row, so no row sees jobs, assets or requests left by the
// row before.
void TestVeoPanel::init() { f_ = AiPanelFixture(); }

void TestVeoPanel::cleanup() { f_.stop(); }

void TestVeoPanel::start(int pollMs) {
    QVERIFY(f_.start(std::nullopt, pollMs));
    // The import service over this container's queue, with the real FFmpeg tools.
    MediaImport::Config c;
    c.projects = f_.container->read(projectRepositoryProvider);
    c.transcripts = f_.container->read(transcriptRepositoryProvider);
    // One locator serves both tool services, so they look for their programs in the same places.
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    c.ffmpeg = std::make_shared<FfmpegService>(locator);
    c.ytDlp = std::make_shared<YtDlpService>(locator);
    c.jobs = queue();
    c.encoderOrder = {VideoEncoder::x264};
    // finishedJobAddsAnAiSource() expects exactly two jobs, the generation and its analysis, so
    // the import must not queue a third.
    c.autoProxy = false;
    // Reports 1 TiB free for any path, so the result does not depend on the disk of the machine.
    // The cast comes before the shift because a 32-bit int cannot be shifted by 40.
    c.freeBytes = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
    // Must happen before a generation ends, since adding the finished film to the project goes
    // through this service.
    f_.container->overrideWith(mediaImportProvider, std::make_shared<MediaImport>(c));
}

VeoPanel* TestVeoPanel::showPanel(const QString& locale) {
    return f_.show(new VeoPanel(*f_.container, f_.project), 760, locale);
}

void TestVeoPanel::serveVeo(bool finishes) {
    f_.server->on("POST", kStartVideo, veoAnswer({{"name", kOperation.toStdString()}}));
    // The link carries a query while the route below is registered with the bare path.
    const QString fileUri = f_.server->url(kVideoFile).toString() + "?alt=media";
    // In this JSON notation a list of name and value pairs becomes an object. The extra braces
    // around "video" therefore make generatedSamples an array holding one object.
    GeminiJson done = {{"name", kOperation.toStdString()},
                       {"done", true},
                       {"response",
                        {{"generateVideoResponse",
                          {{"generatedSamples", {{{"video", {{"uri", fileUri.toStdString()}}}}}}}}}}};
    // With `finishes` false every poll gets the same unfinished answer, so only a cancel can end
    // the job. The file route is registered either way, which lets a test prove that it was not
    // asked for.
    f_.server->on("GET", kPoll, finishes ? veoAnswer(done) : veoAnswer({{"name", kOperation.toStdString()}, {"done", false}}));
    f_.server->on("GET", kVideoFile, HttpResponse::text(kMp4));
}

QList<MediaAsset> TestVeoPanel::assets() { return await(ProjectRepository(f_.database.get()).assetsOf("p")); }

// The rows share one price per second, 0.15: 8 s make 1.20, 4 s make 0.60 and 5 s make 0.75. They
// include both ends of the slider.
void TestVeoPanel::costFollowsTheLength_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("cost");
    QTest::newRow("the default 8 s") << 8 << "1.20";
    QTest::newRow("4 s") << 4 << "0.60";
    QTest::newRow("5 s") << 5 << "0.75";
}

void TestVeoPanel::costFollowsTheLength() {
    QFETCH(int, seconds);
    QFETCH(QString, cost);
    start();
    auto* panel = showPanel();
    QVERIFY(panel);
    QCOMPARE(panel->state()->lengthSeconds(), 8);
    QCOMPARE(panel->lengthSlider()->width(), 160);
    QCOMPARE(panel->lengthSlider()->minimum(), 4);
    QCOMPARE(panel->lengthSlider()->maximum(), 8);
    // In the 8 s row this sets the value the slider already has, so no change is signalled and the
    // row checks the label as the panel first drew it.
    panel->lengthSlider()->setValue(seconds);
    QCOMPARE(panel->state()->lengthSeconds(), seconds);
    QCOMPARE(panel->costLabel()->text(), QString::fromUtf8("≈ $") + cost);
    const auto l10n = AppLocalizations::of(panel);
    QCOMPARE(panel->lengthLabel()->text(), l10n->durationSeconds(seconds));

    // The confirmation names the same cost; declining queues nothing.
    panel->promptField()->setPlainText("ombak di senja");
    panel->generateButton()->click();
    QTRY_VERIFY(confirmDialog() != nullptr);
    QCOMPARE(confirmDialog()->findChild<QLabel*>("dialogMessage")->text(),
             l10n->estimatedCostAndMinutes(QStringLiteral("$") + cost));
    QCOMPARE(confirmDialog()->findChild<QLabel*>("dialogTitle")->text(), l10n->generateAction());
    QCOMPARE(confirmDialog()->findChild<QPushButton*>("confirmButton")->text(), l10n->generateAction());
    confirmDialog()->findChild<QPushButton*>("cancelButton")->click();
    QTRY_VERIFY(confirmDialog() == nullptr);
    // An absence cannot be waited for, so pending work gets its chance to run before the queue and
    // the request log are found empty.
    settle();
    QVERIFY(queue()->snapshots().isEmpty());
    QVERIFY(f_.server->requests().isEmpty());
}

void TestVeoPanel::generateFollowsThePrompt_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces only") << "     " << false;
    QTest::newRow("text") << " pantai " << true;
}

void TestVeoPanel::generateFollowsThePrompt() {
    QFETCH(QString, prompt);
    QFETCH(bool, enabled);
    start();
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->promptField()->setPlainText(prompt);
    QCOMPARE(panel->generateButton()->isEnabled(), enabled);
    // Clicking a disabled button does nothing in Qt, so the rows without a usable prompt also show
    // that no dialog comes up.
    panel->generateButton()->click();
    if (enabled) {
        QTRY_VERIFY(confirmDialog() != nullptr);
        // Closes the dialog before the row ends; confirmDialog() looks through all windows and
        // could otherwise find it in the next row.
        confirmDialog()->reject();
    } else {
        settle();
        QVERIFY(confirmDialog() == nullptr);
    }
}

// The two titles are cut differently: the job title after 40 characters with an ellipsis, the
// asset title after 50 without one. At 41 only the job title is shortened, at 51 both are.
void TestVeoPanel::finishedJobAddsAnAiSource_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("titleChars");  // prompt characters in the job title
    QTest::addColumn<bool>("ellipsis");
    QTest::addColumn<int>("assetChars");  // prompt characters in the asset title
    QTest::newRow("40 characters") << 40 << 40 << false << 40;
    QTest::newRow("41 characters") << 41 << 40 << true << 41;
    QTest::newRow("50 characters") << 50 << 40 << true << 50;
    QTest::newRow("51 characters") << 51 << 40 << true << 50;
}

void TestVeoPanel::finishedJobAddsAnAiSource() {
    QFETCH(int, length);
    QFETCH(int, titleChars);
    QFETCH(bool, ellipsis);
    QFETCH(int, assetChars);
    start();
    serveVeo(true);
    auto* panel = showPanel();
    QVERIFY(panel);
    const QString prompt = promptOfLength(length);
    QCOMPARE(prompt.size(), length);
    panel->promptField()->setPlainText("  " + prompt + "\n");
    panel->aspectChoice()->buttons()[1]->click();
    // Five differs from the 8 the panel opens with, so a request that ignored the slider would
    // fail the check at the end.
    panel->lengthSlider()->setValue(5);
    panel->generateButton()->click();
    QTRY_VERIFY(confirmDialog() != nullptr);
    confirmDialog()->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(f_.noticeIs(AppLocalizations::of(panel)->videoGenerationAddedQueue(), false));

    QTRY_COMPARE(queue()->snapshots().size(), 2);  // the generation, then the analysis it queued
    QList<JobSnapshot> jobs = queue()->snapshots();
    std::reverse(jobs.begin(), jobs.end());  // oldest first
    // This is a copy taken while the job may still be running. Its id, kind and title can be read
    // from it, but status and result are asked of the queue again.
    const JobSnapshot& generation = jobs[0];
    QTRY_COMPARE(queue()->snapshot(generation.id)->status, JobStatus::done);
    QCOMPARE(generation.kind, JobKind::download);
    QCOMPARE(generation.referenceKey, QString("p"));
    QCOMPARE(generation.title, "Veo: " + prompt.left(titleChars) + (ellipsis ? QString::fromUtf8("…") : QString()));

    const QList<MediaAsset> added = assets();
    QCOMPARE(added.size(), 1);
    const MediaAsset& asset = added.first();
    QCOMPARE(asset.title, "[AI] " + prompt.left(assetChars));
    QCOMPARE(asset.sourceType, QString("ai"));
    AppDatabase* db = f_.database.get();
    const auto rows = await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
    QCOMPARE(rows.size(), 1);
    // The asset points back to its row in the generations table, and the path, the job's result
    // and that row must all name the same file.
    QCOMPARE(asset.sourceRef, "veo:" + rows.first().id);
    QCOMPARE(asset.localPath, *rows.first().outputPath);
    QVERIFY(asset.localPath.startsWith(f_.project.rootPath + "/source/"));
    QCOMPARE(queue()->snapshot(generation.id)->result.toString(), asset.localPath);
    QCOMPARE(jobs[1].kind, JobKind::analyze);
    QCOMPARE(jobs[1].title, defaultLocalizations()->analyzeJobTitle(asset.title));

    // What was confirmed went out: trimmed prompt, 16:9, 5 seconds.
    const GeminiJson start = GeminiJson::parse(f_.server->requests().first().body.toStdString());
    QCOMPARE(QString::fromStdString(start["instances"][0]["prompt"].get<std::string>()), prompt);
    QCOMPARE(start["parameters"]["aspectRatio"].get<std::string>(), std::string("16:9"));
    QCOMPARE(start["parameters"]["durationSeconds"].get<int>(), 5);
}

void TestVeoPanel::cancelledWhileVeoWorksAddsNothing() {
    // A minute between polls: the job sits in Veo's wait until it is cancelled.
    start(60000);
    serveVeo(false);
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->promptField()->setPlainText("hujan di kota");
    panel->generateButton()->click();
    QTRY_VERIFY(confirmDialog() != nullptr);
    confirmDialog()->findChild<QPushButton*>("confirmButton")->click();
    // The first poll has been answered "not done", so the next is a minute off and the cancel
    // below arrives during the wait.
    QTRY_COMPARE(f_.server->requestCount(kPoll), 1);
    QCOMPARE(queue()->snapshots().size(), 1);
    const JobSnapshot job = queue()->snapshots().first();
    QCOMPARE(job.status, JobStatus::running);
    QTRY_COMPARE(panel->jobStrip()->rows().size(), 1);
    queue()->cancel(job.id);
    // The macro gives up after about five seconds, far less than the minute between polls, so the
    // cancel has to break into the wait.
    QTRY_COMPARE(queue()->snapshot(job.id)->status, JobStatus::cancelled);
    settle();
    QVERIFY(assets().isEmpty());
    QCOMPARE(queue()->snapshots().size(), 1);  // no analysis
    QCOMPARE(f_.server->requestCount(kVideoFile), 0);
}

void TestVeoPanel::refusedAccessIsShown() {
    // Uses the fixture directly with the refusal text, without an import service: the refusal
    // comes before the confirmation, so no job ever gets that far.
    QVERIFY(f_.start(QStringLiteral("Fitur AI dimatikan di Settings.")));
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->promptField()->setPlainText("pantai");
    panel->generateButton()->click();
    QTRY_VERIFY(f_.noticeIs("Fitur AI dimatikan di Settings.", true));
    settle();
    QVERIFY(confirmDialog() == nullptr);
    QVERIFY(queue()->snapshots().isEmpty());
}

void TestVeoPanel::screenshots() {
    for (const QString locale : {"en", "id", "ar"}) {
        // Qt Test runs init() and cleanup() once around the whole function, so each locale renews
        // the fixture by hand. On the first pass stop() meets a fixture that was never started.
        cleanup();
        init();
        // A minute between polls: the job stays in Veo's wait while the picture is taken.
        start(60000);
        serveVeo(false);
        auto* panel = showPanel(locale);
        QVERIFY(panel);
        panel->promptField()->setPlainText("Waves rolling onto a beach at sunset, slow drone shot");
        panel->generateButton()->click();
        QTRY_VERIFY(confirmDialog() != nullptr);
        confirmDialog()->findChild<QPushButton*>("confirmButton")->click();
        QTRY_COMPARE(f_.server->requestCount(kPoll), 1);
        QTRY_COMPARE(panel->jobStrip()->rows().size(), 1);
        // The strip makes its rows anew on every report of the job: read a row where it is used.
        QTRY_VERIFY(panel->jobStrip()->rows().first()->isVisible());
        QCOMPARE(panel->jobStrip()->rows().first()->snapshot().status, JobStatus::running);
        QWidget* window = panel->window();
        saveScreenshot(window, QStringLiteral("veo_panel"), locale);
        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(panel->generateButton()->isVisible() && panel->costLabel()->isVisible());
        QCOMPARE(panel->isRightToLeft(), locale == "ar");
        // Gives the horizontal middle of a widget in window coordinates: one 160 wide starting at
        // 300 gives 380. Middles can be compared whatever the widths.
        const auto x = [window](QWidget* w) { return w->mapTo(window, QPoint(w->width() / 2, 0)).x(); };
        // The settings row reads from the start edge: the aspect first, the generate button last.
        QCOMPARE(x(panel->aspectChoice()) > x(panel->generateButton()), locale == "ar");
        QCOMPARE(x(panel->lengthLabel()) > x(panel->costLabel()), locale == "ar");
        QVERIFY(panel->lengthSlider()->isRightToLeft() == (locale == "ar"));
        // Tab reaches every control of the panel in reading order.
        QList<QWidget*> controls{panel->promptField(), static_cast<QWidget*>(panel->aspectChoice()->buttons().first()),
                                 panel->lengthSlider(), panel->generateButton()};
        // An empty string means the order holds; otherwise the text goes into the failure message.
        const QString order = notInOrder(tabChain(panel->promptField()), controls);
        QVERIFY2(order.isEmpty(), qPrintable(order));
    }
}

CUTLOOM_TEST_MAIN(TestVeoPanel)
#include "tst_veo_panel.moc"
