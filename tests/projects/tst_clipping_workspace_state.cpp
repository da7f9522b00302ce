// The clipping workspace's state over a real database and repository, a fake media player and a
// manual save timer: the debounced save, the save on leaving, the face-analysis check (one job at a
// time, no loop after an incomplete run), the render gate, preview following, the manual-crop flag
// across a reopen, an outside change reloaded, a failed save shown, the clip list applied, and AI
// positioning over real frame grabs and a stand-in Gemini server on 127.0.0.1.

#include "app/ai/ai_access.h"
#include "app/ai/post_material.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/projects/clipping_workspace_state.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "app/ui/app_navigator.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/projects/workspace_fixture.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Fires when the test moves its clock past the deadline.

const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

// Builds a reply in the shape of a Gemini generateContent answer. The point is itself JSON packed
// as a string inside the text part, so it is dumped first and then placed in the outer body:
// subjectAnswer(0.25, 0.75) yields a text part holding an object with x 0.25 and y 0.75.
// Candidates and parts are arrays of one element.
HttpResponse subjectAnswer(double x, double y) {
    const GeminiJson inner = {{"x", x}, {"y", y}};
    const GeminiJson body = {{"candidates", {{{"content", {{"parts", {{{"text", inner.dump()}}}}}}}}},
                             {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 5}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

// The crop run's folders: in the project's cache, and any in the system's temporary folder.
QStringList cropFolders(const QString& projectRoot) {
    // The result holds folder names, not paths, and may include leftovers of other runs in the
    // system's temporary folder. Tests therefore compare a list taken before the run with one
    // taken after it, instead of expecting an empty list.
    QStringList folders = QDir(QDir::tempPath()).entryList({QStringLiteral("cutloom_crop*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    folders += QDir(projectRoot + QStringLiteral("/cache")).entryList({QStringLiteral("crop-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    return folders;
}

}  // namespace

// Each test seeds a reel in a fresh database, builds the state over it with makeState, and then
// drives it through three handles: its own methods, the fake player's reported position, and the
// manual clock. Results are read from the counters and text lists filled by the service lambdas,
// or from the database through stored, which does not go through the state.
class TestClippingWorkspaceState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tenEditsSaveOnce();
    void leavingSavesAPendingEdit();
    void failedSaveIsShownAndRetried();
    void missingReelAndVideoReel();
    void playedLengthOfTheStoredReel_data();
    void playedLengthOfTheStoredReel();
    void faceCheckRunsOneJobAtATime();
    void incompleteAnalysisIsNotRepeated();
    void faceCheckOnlyForFaceModes_data();
    void faceCheckOnlyForFaceModes();
    void renderGate();
    void renderNamesALutItWillLeaveOut_data();
    void renderNamesALutItWillLeaveOut();
    void previewFollowsThePlayer();
    void manualCropSurvivesAReopen();
    void outsideChangeIsReloaded();
    void marksMakeSegments();
    void clipListApplied();
    void sourceChoiceAndClipListText();
    void aiPositioning();
    void aiPositioningFailureKeepsCentres();
    void aiOffCreatesNothing();

private:
    // Writes one reel into project p1. The tests address it as r1, which is also the default id of
    // makeState and stored. It has to run before makeState, which loads the reel as it finds it.
    void seed(ReframeMode mode, std::vector<ReelSegment> segments, ReelKind kind = ReelKind::reel);
    std::unique_ptr<ClippingWorkspaceState> makeState(const QString& reelId = QStringLiteral("r1"));
    std::optional<ReelDraft> stored(const QString& reelId = QStringLiteral("r1"));
    QList<MediaAsset> sources() const;

    std::unique_ptr<TempDir> dir_;
    // The repository and the queries work on a raw pointer to this database, and its file lies
    // inside dir_. That fixes the order in which the three are let go.
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<ReelRepository> reels_;
    // Time for the debounced save passes only when a test calls advance, so save deadlines can be
    // checked to the millisecond without real waiting.
    std::shared_ptr<ManualScheduler> scheduler_;
    // Borrowed from the player controller that the latest state owns. It is valid only while that
    // state lives; makeState points it at the new player each time.
    FakeMediaPlayer* fake_ = nullptr;
    // The fakes handed to each new state. A test that needs a further service, such as
    // loadDocument or grabFrame, sets it here before calling makeState.
    ClippingWorkspaceServices services_;
    QStringList notices_;
    // Filled from two sides: notices flagged as errors, and failures caught by runWithErrorNotice.
    // A size check on this list therefore covers both ways of reporting.
    QStringList errors_;
    QStringList locations_;
    // Counts calls of the saveDraft service, including those that fail. Writes a test makes
    // directly through reels_ are not counted.
    int saves_ = 0;
    int counts_ = 0;
    int enqueued_ = 0;
    int asked_ = 0;
    int rendered_ = 0;
    // Answers how many pieces still need face analysis. It is a function so that the answer can
    // change while a state is alive, for example from 1 to 0 when a job ends.
    std::function<int()> pending_;
    // The face-analysis job started last. It stays open until the test calls finish on it, which
    // lets a test act while the job is still running.
    std::shared_ptr<QPromise<void>> job_;
    // What the options dialog returns. Without a value it stands for a cancelled dialog.
    std::optional<RenderOptions> answer_;
    bool failSaves_ = false;
    QString clipA_;
};

void TestClippingWorkspaceState::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    reels_ = std::make_shared<ReelRepository>(db_.get());
    scheduler_ = std::make_shared<ManualScheduler>();
    notices_.clear();
    errors_.clear();
    locations_.clear();
    saves_ = counts_ = enqueued_ = asked_ = rendered_ = 0;
    // By default nothing waits for analysis, so a reel in a face mode starts no job unless the
    // test replaces this function.
    pending_ = [] { return 0; };
    job_.reset();
    answer_.reset();
    failSaves_ = false;
    insertProject(db_.get(), "p1", dir_->mkdir("p1"));
    AppDatabase* db = db_.get();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(100);
    // Waits for the inserts to finish, because makeState reads these rows back through sources and
    // gives them to the state.
    await(db->run([db, t, this](Connection& c) {
        // c has no known duration: it is not offered as a source.
        for (const char* id : {"a", "b", "c"}) {
            MediaAsset a{.id = id, .projectId = "p1", .sourceType = "file", .sourceRef = QString("/x/") + id,
                         .title = QString("Source ") + id, .localPath = dir_->filePath(QString(id) + ".mp4")};
            // Sources a and b last 60 seconds. They become numbers 1 and 2 in the clip list, and c
            // gets no number.
            a.durationMs = QString(id) == "c" ? 0 : 60000;
            a.width = 320;
            a.height = 240;
            a.fps = 25;
            a.createdAt = t;
            c.insert(db->mediaAssets, a);
        }
    }));

    // The lambdas capture this and read members such as failSaves_, pending_ and answer_ when they
    // are called. A test can thus change the outcome after the state exists.
    ClippingWorkspaceServices& s = services_;
    s.loadDraft = [this](const QString& id) { return reels_->loadDraft(id); };
    // Only p1 has a root folder; another project id gets an empty optional. The AI frame folders
    // are expected under this root's cache folder.
    s.projectRoot = [this](const QString& projectId) {
        return QtFuture::makeReadyFuture(projectId == QLatin1String("p1") ? std::optional<QString>(dir_->filePath("p1"))
                                                                           : std::optional<QString>());
    };
    s.saveDraft = [this](const ReelDraft& d) -> QFuture<void> {
        // Counted before the failure branch, so a refused save raises the counter as well. In that
        // branch the repository is not touched and the stored reel stays as it was.
        ++saves_;
        if (failSaves_) {
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AppFailure("disk is full")));
        }
        return reels_->saveDraft(d);
    };
    s.countPendingAnalyses = [this](const ReelDraft&) {
        ++counts_;
        return QtFuture::makeReadyFuture(pending_());
    };
    s.enqueueFaceAnalysis = [this](const ReelDraft&) {
        ++enqueued_;
        // A new promise for each job. It must be started before it can be finished, and its future
        // stays pending until the test finishes it.
        job_ = std::make_shared<QPromise<void>>();
        job_->start();
        return job_->future();
    };
    s.askRenderOptions = [this](const ReelDraft&) {
        ++asked_;
        return QtFuture::makeReadyFuture(answer_);
    };
    s.enqueueRender = [this](const ReelDraft&, const RenderOptions&) {
        ++rendered_;
        return QtFuture::makeReadyFuture();
    };
    s.notice = [this](const QString& text, bool error) { (error ? errors_ : notices_) << text; };
    s.go = [this](const QString& location) { locations_ << location; };
    s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
        // Turns the action's outcome into a bool: true when it succeeded, false when it failed.
        // The failure handler takes no argument and so handles any exception type; it runs while
        // the exception is being handled, which is what makes current_exception usable there.
        return action().then([] { return true; }).onFailed([this] {
            errors_ << describeError(std::current_exception());
            return false;
        });
    };
    s.scheduler = scheduler_;
}

void TestClippingWorkspaceState::cleanup() {
    // The repository goes first because it holds a pointer to the database, then the database
    // because its file is open inside the folder, and the folder last.
    reels_.reset();
    db_.reset();
    dir_.reset();
}

void TestClippingWorkspaceState::seed(ReframeMode mode, std::vector<ReelSegment> segments, ReelKind kind) {
    seedReel(db_.get(), "p1", "Reel one", mode, std::move(segments), kind);
}

QList<MediaAsset> TestClippingWorkspaceState::sources() const {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) { return c.selectRows(db->mediaAssets); }));
}

std::unique_ptr<ClippingWorkspaceState> TestClippingWorkspaceState::makeState(const QString& reelId) {
    auto player = std::make_unique<FakeMediaPlayer>();
    // The pointer is taken before the player moves into the controller, since the unique_ptr is
    // empty afterwards.
    fake_ = player.get();
    auto controller = std::make_unique<PlayerController>(std::move(player));
    auto state = std::make_unique<ClippingWorkspaceState>("p1", reelId, std::nullopt, std::move(controller), services_);
    // Sources are set before the draft is loaded, so the state already knows them when the
    // segments arrive. On return the draft has been loaded, but work that the load sets off, such
    // as the face check or reading the document, may still be under way. Tests wait for that with
    // QTRY checks.
    state->setSources(sources());
    await(state->reload());
    return state;
}

std::optional<ReelDraft> TestClippingWorkspaceState::stored(const QString& reelId) {
    // Reads the database, not the state's memory, so it shows what has really been saved.
    return await(reels_->loadDraft(reelId));
}

void TestClippingWorkspaceState::tenEditsSaveOnce() {
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto state = makeState();
    const int before = saves_;
    for (int i = 0; i < 10; ++i) {
        // Each edit comes 40 ms after the one before, well inside the 500 ms delay, so each pushes
        // the save further back. The tenth sets the end to 2000 + 100 * 10 = 3000 ms.
        state->replaceSegment(state->draft()->segments[0].copyWith({.endMs = 2000 + 100 * (i + 1)}));
        scheduler_->advance(40);
    }
    // The clock stands at 400 ms here, because the loop also advances after its last edit. The
    // next step of 459 leads to 859 ms, one short of the deadline.
    QCOMPARE(saves_, before);
    // The last edit came at 360 ms: its save is due at 860 ms.
    scheduler_->advance(459);
    QCOMPARE(saves_, before);
    scheduler_->advance(1);
    QCOMPARE(saves_, before + 1);
    // The counter rises when the save is requested, while the write finishes later, so the stored
    // value is waited for.
    QTRY_COMPARE(stored()->segments[0].endMs, qint64(3000));
}

void TestClippingWorkspaceState::leavingSavesAPendingEdit() {
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto state = makeState();
    state->addSegment(SegmentType::clip, 5000, 9000, "late");
    // Only 100 of the 500 ms pass, so the timer has not fired and the edit exists only in memory.
    scheduler_->advance(100);
    // Destroying the state has to send the pending edit to the database itself. The read below
    // does not retry, so that save must be ahead of it by the time the destructor returns.
    state.reset();
    const auto draft = stored();
    QCOMPARE(int(draft->segments.size()), 2);
    QCOMPARE(draft->segments[1].label, QString("late"));
}

void TestClippingWorkspaceState::failedSaveIsShownAndRetried() {
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto state = makeState();
    failSaves_ = true;
    state->addSegment(SegmentType::clip, 5000, 9000);
    scheduler_->advance(500);
    // The text is the message of the AppFailure alone, and the list must hold exactly one entry:
    // one failed save is reported once.
    QTRY_COMPARE(errors_, QStringList{"disk is full"});
    QCOMPARE(int(state->draft()->segments.size()), 2);  // kept in memory
    QCOMPARE(int(stored()->segments.size()), 1);
    failSaves_ = false;
    // The failed save is made good by the next edit's save, which writes the whole draft. All
    // three segments arrive: the seeded one, the one whose save failed, and this one.
    state->addSegment(SegmentType::clip, 10000, 12000);
    scheduler_->advance(500);
    QTRY_COMPARE(int(stored()->segments.size()), 3);
}

void TestClippingWorkspaceState::missingReelAndVideoReel() {
    {
        auto state = makeState("nope");
        QVERIFY(state->loaded());
        // A missing reel still counts as loaded. The page can then tell "not there" from "still
        // loading".
        QVERIFY(state->notFound());
        QVERIFY(!state->draft());
        QCOMPARE(counts_, 0);
    }
    // The face mode matters here: an ordinary reel in this mode would be counted for analysis, so
    // a count of zero shows that a video reel is sent to the editor before the face check.
    seed(ReframeMode::autoFace, {segment("s1", "a", SegmentType::hook, 0, 2000)}, ReelKind::video);
    auto state = makeState();
    // One entry in all, so the missing reel above led to no navigation.
    QCOMPARE(locations_, QStringList{reelEditorPath("p1", "r1")});
    QVERIFY(!state->draft());
    QCOMPARE(counts_, 0);
}

void TestClippingWorkspaceState::playedLengthOfTheStoredReel_data() {
    QTest::addColumn<double>("speed");   // of the 4 s clip after the 2 s hook
    QTest::addColumn<qint64>("holdMs");  // of the hook
    QTest::addColumn<qint64>("shownMs");
    QTest::newRow("as cut") << 1.0 << qint64(0) << qint64(6000);
    // The 2 s hook plus the 4 s clip at double speed, 4 / 2 = 2 s, gives 4 s.
    QTest::newRow("clip at twice the speed") << 2.0 << qint64(0) << qint64(4000);
    // The hook is held for 1.5 s on top of its 2 s, and the clip plays 4 s: 7.5 s in all.
    QTest::newRow("hook held") << 1.0 << qint64(1500) << qint64(7500);
}

// The workspace's length is the reel's as it plays: with the speed changes and holds its document
// stores (made in the editor), as the editor, the reel list and the render count it.
void TestClippingWorkspaceState::playedLengthOfTheStoredReel() {
    QFETCH(double, speed);
    QFETCH(qint64, holdMs);
    QFETCH(qint64, shownMs);
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000), segment("s2", "a", SegmentType::clip, 5000, 9000)});
    ReelDocument document;
    SourceAdjustments hook;
    hook.holdMs = holdMs;
    SourceAdjustments clip;
    clip.speed = speed;
    // Adjustments are keyed by segment id, so the ids must match those of the seeded segments.
    document.sourceAdjustments = {{"s1", hook}, {"s2", clip}};
    await(reels_->saveComposition("r1", document));
    // Must be set before the state is made, as the document is read through it. The length is
    // waited for below because the document may arrive after the draft.
    services_.loadDocument = [this](const QString& id) { return reels_->loadReelDocument(id); };
    auto state = makeState();
    QVERIFY(state->draft());
    QTRY_COMPARE(state->playedLengthMs(), shownMs);
}

void TestClippingWorkspaceState::faceCheckRunsOneJobAtATime() {
    seed(ReframeMode::autoFace, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    int left = 1;
    // Holds a reference to the local variable, so changing left later changes what the next count
    // reports.
    pending_ = [&left] { return left; };
    auto state = makeState();
    QTRY_COMPARE(enqueued_, 1);
    QVERIFY(state->faceAnalysisRunning());
    // Saves while the job runs start no second one.
    state->addSegment(SegmentType::clip, 3000, 6000);
    scheduler_->advance(500);
    QTRY_COMPARE(saves_, 1);
    await(state->saveDraftNow());
    // saveDraftNow writes even though the timer has already saved the edit, which gives a second
    // occasion for a face check while the job is open.
    QCOMPARE(saves_, 2);
    QCOMPARE(enqueued_, 1);
    // The job ends with everything tracked; the draft changed meanwhile, so the check runs again.
    left = 0;
    const int countsBefore = counts_;
    // left is set to 0 first, because the end of the job makes the state count again to learn
    // whether anything is missing.
    job_->finish();
    QTRY_VERIFY(!state->faceAnalysisRunning());
    QVERIFY(!state->faceAnalysisIncomplete());
    // At least two counts follow: one to judge the finished job and one for the draft that changed
    // while it ran. Both find nothing, so no second job starts.
    QTRY_VERIFY(counts_ >= countsBefore + 2);
    QCOMPARE(enqueued_, 1);
}

void TestClippingWorkspaceState::incompleteAnalysisIsNotRepeated() {
    seed(ReframeMode::autoFace, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    // The count stays at 1 whatever the job does, as when the analysis could not finish. Without a
    // stop, each finished job would lead to another one.
    pending_ = [] { return 1; };
    auto state = makeState();
    QTRY_COMPARE(enqueued_, 1);
    job_->finish();  // the program failed: pieces are still pending
    QTRY_VERIFY(state->faceAnalysisIncomplete());
    QVERIFY(!state->faceAnalysisRunning());
    const int counts = counts_;
    await(state->saveDraftNow());
    await(state->saveDraftNow());
    // The saves do not even count pending pieces: the incomplete mark ends the check before the
    // service is asked.
    QCOMPARE(counts_, counts);
    QCOMPARE(enqueued_, 1);
    // The refresh button clears the mark and analyses again.
    await(state->commitAndSave());
    QTRY_COMPARE(enqueued_, 2);
}

void TestClippingWorkspaceState::faceCheckOnlyForFaceModes_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("checks");
    // One row for each value of the enum, so a mode added later is tested too and is expected to
    // skip the check unless it is named here.
    for (ReframeMode m : enumValues<ReframeMode>()) {
        QTest::newRow(qPrintable(enumName(m))) << m << (m == ReframeMode::autoFace || m == ReframeMode::autoFaceMulti);
    }
}

void TestClippingWorkspaceState::faceCheckOnlyForFaceModes() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, checks);
    seed(mode, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    pending_ = [] { return 1; };
    auto state = makeState();
    // The check could start after loading or after a save, so both happen before the counters are
    // read.
    await(state->saveDraftNow());
    QTRY_COMPARE(enqueued_ > 0, checks);
    // Other modes skip the count as well as the job, even though pending_ reports work to do.
    QCOMPARE(counts_ > 0, checks);
}

void TestClippingWorkspaceState::renderGate() {
    // 200 ms is too short: the message shows and no options dialog opens.
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000), segment("s2", "a", SegmentType::clip, 5000, 5200)});
    auto state = makeState();
    await(state->renderCurrentReel());
    QCOMPARE(asked_, 0);
    QCOMPARE(rendered_, 0);
    QCOMPARE(errors_.size(), 1);
    // The message names the shortest allowed length, 0.3 seconds. Both decimal marks are accepted
    // because the number follows the locale.
    QVERIFY2(errors_[0].contains("0.3") || errors_[0].contains("0,3"), qPrintable(errors_[0]));
    // Only warnings (two hooks, overlapping): the dialog opens; cancel renders nothing.
    state->replaceSegment(segment("s2", "a", SegmentType::hook, 1000, 4000));
    await(state->renderCurrentReel());
    // Warnings do not block rendering. answer_ is still empty, so the dialog is opened once and
    // cancelled.
    QCOMPARE(asked_, 1);
    QCOMPARE(rendered_, 0);
    QVERIFY(notices_.isEmpty());
    // Confirmed: queued and announced; the draft was saved first.
    answer_ = RenderOptions{};
    await(state->renderCurrentReel());
    QCOMPARE(rendered_, 1);
    QCOMPARE(notices_, QStringList{defaultLocalizations()->renderQueued()});
    // The changed type is in the database although the clock was not advanced, so the save came
    // from the render call and not from the timer.
    QCOMPARE(stored()->segments[1].type, SegmentType::hook);
    // A page no longer shown queues nothing.
    state->setShown(false);
    await(state->renderCurrentReel());
    // Still 2, from the cancelled and the confirmed call: a hidden page does not open the dialog
    // either.
    QCOMPARE(asked_, 2);
    QCOMPARE(rendered_, 1);
}

void TestClippingWorkspaceState::renderNamesALutItWillLeaveOut_data() {
    QTest::addColumn<QByteArray>("content");  // the reel's LUT file; empty: not there
    QTest::addColumn<bool>("named");
    // A size of 2 needs 2 * 2 * 2 = 8 colour rows, which this text has.
    QTest::newRow("LUT that reads") << QByteArray("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n") << false;
    QTest::newRow("LUT gone") << QByteArray() << true;
}

// The reel's stored LUT (chosen in the editor) that went away: the render is still queued, and the
// notice before the options names the LUT it will leave out.
void TestClippingWorkspaceState::renderNamesALutItWillLeaveOut() {
    QFETCH(QByteArray, content);
    QFETCH(bool, named);
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    ReelDocument document;
    SourceAdjustments held;
    held.holdMs = 500;  // tells when the document is read
    document.sourceAdjustments = {{"s1", held}};
    // For the empty row the path is only built and no file is written, so the reel points at a LUT
    // that is not there.
    document.lutPath = content.isEmpty() ? dir_->filePath("looks/look.cube") : dir_->writeFile("looks/look.cube", content);
    await(reels_->saveComposition("r1", document));
    services_.loadDocument = [this](const QString& id) { return reels_->loadReelDocument(id); };
    answer_ = RenderOptions{};
    auto state = makeState();
    // 2000 ms of hook plus the 500 ms hold. Waiting for this length ensures that the document, and
    // with it the LUT path, is known before the render is asked for.
    QTRY_COMPARE(state->playedLengthMs(), qint64(2500));  // the document is read
    QVERIFY(waitForFuture(state->renderCurrentReel()));
    QCOMPARE(rendered_, 1);
    QStringList expected;
    if (named) expected << defaultLocalizations()->reelLutGone(displayPath(QStringLiteral("look.cube")));
    expected << defaultLocalizations()->renderQueued();
    // The whole list is compared, so the order counts: the LUT notice comes before the one that
    // announces the queued render.
    QCOMPARE(notices_, expected);
}

void TestClippingWorkspaceState::previewFollowsThePlayer() {
    seed(ReframeMode::center, {segment("c1", "b", SegmentType::clip, 1000, 3000), segment("h1", "a", SegmentType::hook, 500, 1500),
                               segment("gone", "c", SegmentType::clip, 0, 1000)});
    auto state = makeState();
    await(state->previewDraft());
    // Hooks first; the segment of an unknown source is left out.
    QCOMPARE(int(state->previewSegments()->size()), 2);
    // The hook was stored second but plays first.
    QCOMPARE((*state->previewSegments())[0].id, QString("h1"));
    QTRY_COMPARE(state->player()->index(), std::optional<qsizetype>(0));
    QCOMPARE(state->selectedSegmentId(), std::optional<QString>("h1"));
    QCOMPARE(state->currentSourceId(), std::optional<QString>("a"));
    // The out point is set some time after the index changes. It is waited for because reaching it
    // is what moves the preview to the next segment.
    QTRY_COMPARE(state->player()->outPoint(), std::optional<qint64>(1500));
    // The hook ends: the clip of source b plays and becomes the selection.
    fake_->reportPosition(1500);
    QTRY_COMPARE(state->player()->index(), std::optional<qsizetype>(1));
    QCOMPARE(state->selectedSegmentId(), std::optional<QString>("c1"));
    QCOMPARE(state->currentSourceId(), std::optional<QString>("b"));
    QTRY_COMPARE(state->player()->outPoint(), std::optional<qint64>(3000));
    // The preview ends: the current source is opened again at the selected segment's start.
    fake_->log.clear();
    // 3000 ms is the out point of c1, the last segment, so the preview closes instead of moving
    // on.
    fake_->reportPosition(3000);
    QTRY_VERIFY(!state->player()->index());
    QVERIFY(!state->previewSegments());
    QTRY_COMPARE(state->openedPath(), std::optional<QString>(dir_->filePath("b.mp4")));
    // c1 starts at 1000 ms, hence 1.000 seconds. The log was cleared before the preview ended, so
    // this seek cannot be the one made when c1 began to play.
    QTRY_VERIFY(fake_->log.contains(QStringLiteral("seek 1.000")));
}

void TestClippingWorkspaceState::manualCropSurvivesAReopen() {
    seed(ReframeMode::autoFace, {segment("s1", "a", SegmentType::hook, 0, 2000), segment("s2", "a", SegmentType::clip, 3000, 6000)});
    {
        auto state = makeState();
        state->selectSegment("s2");
        // Outside manual framing, moving the crop also sets the segment's multicam flag, which
        // marks the position as chosen by hand.
        state->moveCrop(0.2, 0.7);
        await(state->saveDraftNow());
    }
    auto state = makeState();
    const ReelSegment s2 = state->draft()->segments[1];
    QVERIFY(s2.multicam);
    QCOMPARE(s2.cropX, 0.2);
    QCOMPARE(s2.cropY, 0.7);
    // The flag belongs to the one segment that was dragged; its neighbour keeps following the
    // reel's mode.
    QVERIFY(!state->draft()->segments[0].multicam);
    // In manual framing a drag changes only the centre.
    state->setReframe(ReframeMode::manual);
    state->selectSegment("s1");
    state->moveCrop(0.9, 0.1);
    QVERIFY(!state->selectedSegment()->multicam);
    QCOMPARE(state->selectedSegment()->cropX, 0.9);
}

void TestClippingWorkspaceState::outsideChangeIsReloaded() {
    seed(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto state = makeState();
    state->setShown(false);  // the editor is on top
    ReelDraft edited = *stored();
    edited.segments.push_back(segment("e1", "a", SegmentType::clip, 4000, 8000));
    // Written straight through the repository, as another page would do it. The state learns of it
    // only when the page is shown again.
    await(reels_->saveDraft(edited));
    state->pageShownAgain();
    QTRY_COMPARE(int(state->draft()->segments.size()), 2);
    // With a change of its own waiting, the page keeps its draft and saves it.
    state->addSegment(SegmentType::clip, 9000, 9900, "mine");
    state->setShown(false);
    // The same two-segment draft is written again, so a wrong reload would be noticed: it would
    // drop "mine" and leave two segments instead of three.
    await(reels_->saveDraft(edited));
    state->pageShownAgain();
    // Gives a wrong reload time to arrive. There is no change to wait for, since the right outcome
    // is that the draft stays the same.
    QTest::qWait(50);
    QCOMPARE(int(state->draft()->segments.size()), 3);
    scheduler_->advance(500);
    // The page's own three segments replace the two written from outside.
    QTRY_COMPARE(int(stored()->segments.size()), 3);
}

void TestClippingWorkspaceState::marksMakeSegments() {
    seed(ReframeMode::center, {});
    auto state = makeState();
    state->setSnapToWordsOn(false);
    fake_->reportPosition(5000);
    state->setInMark();
    state->addFromMarks(SegmentType::hook);
    // With only the in mark set nothing is added, and the error asks for both marks. The in mark
    // is kept, so setting the out mark afterwards is enough.
    QCOMPARE(errors_, QStringList{defaultLocalizations()->markInOutFirst()});
    QVERIFY(state->draft()->segments.empty());
    fake_->reportPosition(9000);
    state->setOutMark();
    state->addFromMarks(SegmentType::hook);
    QCOMPARE(int(state->draft()->segments.size()), 1);
    const ReelSegment s = state->draft()->segments[0];
    QCOMPARE(s.type, SegmentType::hook);
    QCOMPARE(s.startMs, qint64(5000));
    QCOMPARE(s.endMs, qint64(9000));
    QCOMPARE(s.assetId, QString("a"));
    // Both marks are cleared after use, so the next segment cannot take over an old edge.
    QVERIFY(!state->inMarkMs() && !state->outMarkMs());
    QCOMPARE(state->selectedSegmentId(), std::optional<QString>(s.id));
    // Snapping on with words: the marks move to the word edges.
    Transcript t;
    TranscriptSegment seg;
    seg.startMs = 0;
    seg.endMs = 20000;
    seg.words = {Word{10100, 10600, QStringLiteral("halo")}, Word{10700, 11400, QStringLiteral("semua")}};
    t.segments = {seg};
    state->setTranscript(t);
    state->setSnapToWordsOn(true);
    fake_->reportPosition(10300);
    // 10300 lies inside the first word (10100 to 10600), so the in mark moves back to that word's
    // start at 10100.
    state->setInMark();
    fake_->reportPosition(11200);
    // 11200 lies inside the second word (10700 to 11400), so the out mark moves on to that word's
    // end at 11400.
    state->setOutMark();
    state->addFromMarks(SegmentType::clip);
    QCOMPARE(state->draft()->segments[1].startMs, qint64(10100));
    QCOMPARE(state->draft()->segments[1].endMs, qint64(11400));
}

void TestClippingWorkspaceState::clipListApplied() {
    seed(ReframeMode::center, {segment("a1", "a", SegmentType::hook, 0, 1000), segment("b1", "b", SegmentType::clip, 0, 1000),
                               segment("a2", "a", SegmentType::clip, 2000, 3000)});
    auto state = makeState();
    state->selectSource("a");
    QCOMPARE(state->clipListText(), QString("Hook 00:00.000 - 00:01.000\nClip 1 00:02.000 - 00:03.000"));
    // A bad line: nothing applied, the error kept for display.
    state->setClipListText("Hook 0:05 - 0:12\nnonsense");
    state->applyClipList(true);
    // One bad line holds back the whole list, including the valid first line. Errors of this kind
    // stay with the parse result and raise no notice, as the count of errors_ further down
    // confirms.
    QCOMPARE(int(state->lastParse()->errors.size()), 1);
    QCOMPARE(state->lastParse()->errors[0].line, 2);
    QCOMPARE(int(state->draft()->segments.size()), 3);
    // Typing takes the shown errors away.
    state->setClipListText("Hook 0:05 - 0:12\nnonsense!");
    QVERIFY(!state->lastParse());
    // A source number beyond the list: an error notice, nothing changed.
    state->setClipListText("@3 1 - 2");
    state->applyClipList(true);
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(int(state->draft()->segments.size()), 3);
    // Replace: source a's segments give way in place, b's stays; the text is rewritten.
    state->setClipListText("Hook 0:05 - 0:12 Opening\nClip 0:20 - 0:30");
    state->applyClipList(true);
    const auto& segments = state->draft()->segments;
    QCOMPARE(int(segments.size()), 3);
    QCOMPARE(segments[0].label, QString("Opening"));
    // The order was a1, b1, a2. Both new segments now stand where a1 was, a2 is gone and b1 has
    // moved to the end with its id unchanged.
    QCOMPARE(segments[2].id, QString("b1"));
    QCOMPARE(state->clipListText(), QString("Hook 00:05.000 - 00:12.000 Opening\nClip 1 00:20.000 - 00:30.000"));
    QVERIFY(!state->lastParse());
    QCOMPARE(notices_.size(), 1);
    // Append mode adds at the end; the typed text stays.
    state->setClipListText("@2 0:40 - 0:45");
    state->applyClipList(false);
    // The prefix @2 sends the line to source b, although a is the chosen source.
    QCOMPARE(state->draft()->segments.back().assetId, QString("b"));
    QCOMPARE(state->clipListText(), QString("@2 0:40 - 0:45"));
}

void TestClippingWorkspaceState::sourceChoiceAndClipListText() {
    seed(ReframeMode::center, {segment("a1", "a", SegmentType::hook, 0, 1000), segment("b1", "b", SegmentType::clip, 0, 1000)});
    auto state = makeState();
    state->selectSource("b");
    // Until something is typed, the text follows the chosen source and lists only that source's
    // segments. Clip numbers count within that list.
    QCOMPARE(state->clipListText(), QString("Clip 1 00:00.000 - 00:01.000"));
    // Typed text stays when another source is chosen.
    state->setClipListText("Clip 0:01 - 0:02");
    state->selectSource("a");
    QCOMPARE(state->clipListText(), QString("Clip 0:01 - 0:02"));
    QCOMPARE(state->currentSourceId(), std::optional<QString>("a"));
    QCOMPARE(state->numberedSourceIds(), (QStringList{"a", "b"}));
}

void TestClippingWorkspaceState::aiPositioning() {
    QString error;
    // The clip is generated as "a" in the test folder because the file must lie where asset a's
    // localPath points.
    const QString clip = makeClip(dir_->path(), "a", ClipSpec{.content = ClipContent::Video, .durationMs = 3000}, &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    seed(ReframeMode::manual, {segment("s1", "a", SegmentType::hook, 0, 1000), segment("s2", "a", SegmentType::clip, 1000, 3000),
                               segment("x", "c", SegmentType::clip, 0, 1000)});
    FakeHttpServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager http;
    // The model name has to match the one in kGenerate, since the server answers on that path
    // only.
    AiModelSet models;
    models.text = "text-model";
    auto gemini = std::make_shared<Gemini>(geminiOn(server, &http, models));
    int asked = 0;
    // The answers differ by request: the first goes to s1 and the second to s2. Swapped or
    // parallel requests would show up as swapped centres.
    server.on("POST", kGenerate, [&asked](const HttpRequest&) { return ++asked == 1 ? subjectAnswer(0.25, 0.75) : subjectAnswer(0.8, 0.1); });
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    services_.aiAccess = [gemini] { return QtFuture::makeReadyFuture(AiAccess{true, std::nullopt, gemini}); };
    QStringList grabbedInto;
    services_.grabFrame = [ffmpeg, &grabbedInto](const QString& s, const QString& o, qint64 t, int h) {
        grabbedInto << QFileInfo(o).absolutePath();
        return ffmpeg->grabFrame(s, o, t, h);
    };
    services_.locateSubject = [](const Gemini& g, const QByteArray& jpeg) { return locateSubject(g, jpeg); };
    auto state = makeState();
    const QStringList before = cropFolders(dir_->filePath("p1"));
    QFuture<void> run = state->locateSubjectsWithAi();
    // An edit while the AI works is kept.
    state->addSegment(SegmentType::clip, 2000, 2500, "meanwhile");
    QVERIFY(waitForFuture(run));
    // The segment added meanwhile is not sent either, because the run works on the segments it
    // began with.
    QCOMPARE(asked, 2);  // the segment of an unknown source is not sent
    const auto& segments = state->draft()->segments;
    QCOMPARE(segments[0].cropX, 0.25);
    QCOMPARE(segments[0].cropY, 0.75);
    QCOMPARE(segments[1].cropX, 0.8);
    // The segment of source c keeps the default centre, 0.5.
    QCOMPARE(segments[2].cropX, 0.5);
    QCOMPARE(segments.back().label, QString("meanwhile"));
    QCOMPARE(notices_.last(), defaultLocalizations()->cropPositionUpdated());
    QCOMPARE(cropFolders(dir_->filePath("p1")), before);
    // The frames were grabbed into one folder of the project's cache (not the system's temporary
    // folder), gone now.
    QCOMPARE(grabbedInto.size(), 2);
    QCOMPARE(grabbedInto[0], grabbedInto[1]);
    // The folder sits directly in the cache folder, one level deep.
    QCOMPARE(QFileInfo(grabbedInto[0]).absolutePath(), QFileInfo(dir_->filePath("p1/cache")).absoluteFilePath());
    QVERIFY(QFileInfo(grabbedInto[0]).fileName().startsWith(QLatin1String("crop-")));
    QVERIFY(!QFileInfo::exists(grabbedInto[0]));
    // The frame sent was a JPEG of the source.
    const GeminiJson request = GeminiJson::parse(server.requests().last().body.toStdString());
    const QByteArray jpeg = QByteArray::fromBase64(
        QByteArray::fromStdString(request["contents"][0]["parts"][0]["inlineData"]["data"].get<std::string>()));
    // FF D8 are the two bytes with which a JPEG file begins.
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
}

void TestClippingWorkspaceState::aiPositioningFailureKeepsCentres() {
    QString error;
    QVERIFY(!makeClip(dir_->path(), "a", ClipSpec{.content = ClipContent::Video, .durationMs = 1000}, &error).isEmpty());
    // The middle of s1 is 250 ms, inside the 1000 ms file. The middle of s2 is (2000 + 90000) / 2
    // = 46000 ms, far beyond it.
    seed(ReframeMode::manual, {segment("s1", "a", SegmentType::hook, 0, 500), segment("s2", "a", SegmentType::clip, 2000, 90000)});
    FakeHttpServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager http;
    AiModelSet models;
    models.text = "text-model";
    auto gemini = std::make_shared<Gemini>(geminiOn(server, &http, models));
    server.on("POST", kGenerate, subjectAnswer(0.1, 0.1));
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    services_.aiAccess = [gemini] { return QtFuture::makeReadyFuture(AiAccess{true, std::nullopt, gemini}); };
    services_.grabFrame = [ffmpeg](const QString& s, const QString& o, qint64 t, int h) { return ffmpeg->grabFrame(s, o, t, h); };
    services_.locateSubject = [](const Gemini& g, const QByteArray& jpeg) { return locateSubject(g, jpeg); };
    auto state = makeState();
    const QStringList before = cropFolders(dir_->filePath("p1"));
    // The second segment's middle lies past the end of the file: its grab fails and stops the run.
    QVERIFY(waitForFuture(state->locateSubjectsWithAi()));
    QCOMPARE(errors_.size(), 1);
    // The server would have answered 0.1 for the first segment, yet its centre is still 0.5:
    // centres are applied only when the whole run succeeds.
    QCOMPARE(state->draft()->segments[0].cropX, 0.5);
    QCOMPARE(cropFolders(dir_->filePath("p1")), before);
    // A failed run leaves the draft unedited, so no save is waiting.
    QVERIFY(!state->savePending());
}

void TestClippingWorkspaceState::aiOffCreatesNothing() {
    seed(ReframeMode::manual, {segment("s1", "a", SegmentType::hook, 0, 500)});
    int grabs = 0;
    // Access is refused with a reason and without a client. The reason must reach the user word
    // for word, as the error check below shows.
    services_.aiAccess = [] { return QtFuture::makeReadyFuture(AiAccess{false, QString("Fitur AI dimatikan di Settings."), nullptr}); };
    services_.grabFrame = [&grabs](const QString&, const QString&, qint64, int) {
        ++grabs;
        return QtFuture::makeReadyFuture();
    };
    auto state = makeState();
    const QStringList before = cropFolders(dir_->filePath("p1"));
    await(state->locateSubjectsWithAi());
    QCOMPARE(errors_, QStringList{"Fitur AI dimatikan di Settings."});
    QCOMPARE(grabs, 0);
    // Access is checked before any work, so neither a frame nor a folder for frames is made.
    QCOMPARE(cropFolders(dir_->filePath("p1")), before);
}

CUTLOOM_TEST_MAIN(TestClippingWorkspaceState)
#include "tst_clipping_workspace_state.moc"
