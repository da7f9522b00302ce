// The suggestion dialog's state over a real database and the real AI service, talking to a local
// stand-in for Gemini: which sources are offered and chosen, the estimate, runs over several
// sources with their progress texts, cancelling a request in flight, the preview playlist, saving
// a proposal as a reel (and its failure), save and open, pick mode, the spent sum and refused access.

#include "app/ai/ai_suggest_panel_state.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "tests/ai/suggest_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

// Each test seeds a project through the fixture, scripts the answers of the local server, builds
// the panel state with makeState and then drives it as the dialog would. The order matters:
// sources_ is filled first, then fx_->start, then makeState, because makeState waits until the
// state has loaded as many sources as sources_ promises. Most checks read the state's own getters;
// the rest look at the requests the server received, at raw database rows, at the notice in the
// host window or at the navigator. The metatype declaration lets a list of seeded sources be a
// column of the test data.
Q_DECLARE_METATYPE(QList<cutloom::test::SeededSource>)

namespace {

// One call of the pick callback, copied so that pickMode can compare it after the call has
// returned.
struct Picked {
    MediaAsset source;
    ReelSuggestion suggestion;
    bool replace = false;
};

}  // namespace

// Members are shared by the helpers and rebuilt for each test function: init makes a fresh
// fixture, makeState the window and the state, and cleanup tears them down.
class TestAiSuggestPanelState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sourcesOffered_data();
    void sourcesOffered();
    void estimateSumsTheRunnableSources();
    void runOverTwoSources();
    void requestCarriesTheParameters();
    void cancelEndsTheRunAtOnce();
    void failedRunShowsItsError();
    void spentGrowsOverRuns();
    void refusedAccess_data();
    void refusedAccess();
    void previewPlaysHookThenClips_data();
    void previewPlaysHookThenClips();
    void saveStoresTheReel_data();
    void saveStoresTheReel();
    void failedSaveKeepsTheResult();
    void saveAndOpenNavigates();
    void pickMode_data();
    void pickMode();
    void workAfterCloseChangesNothing();

private:
    // Expects sources_ to be set and the fixture to be started. The returned pointer is borrowed
    // from state_ and ends with cleanup or the next makeState.
    AiSuggestPanelState* makeState(std::optional<QString> source = std::nullopt, AiSuggestPick pick = {});
    // Runs and waits for the results (or the parameters after a failure).
    void runToEnd();
    // Null while the window has no snack host or shows no notice, so tests check it before reading
    // the text.
    QLabel* notice() const;
    // The catalogue of the window the state's notices go to.
    const AppLocalizations& texts() const { return *AppLocalizations::of(&host_->root); }

    // Declared in the order of dependency: the state uses the window and the fixture's container,
    // so it is the last of the three to be built and the first to go.
    std::unique_ptr<SuggestFixture> fx_;
    std::unique_ptr<ViewHost> host_;
    std::unique_ptr<AiSuggestPanelState> state_;
    // Borrowed: the player itself belongs to the state's PlayerController, so this pointer is good
    // only while state_ lives.
    FakeMediaPlayer* fake_ = nullptr;
    // What the running test seeded. makeState derives from it how many usable and transcribed
    // sources to wait for.
    QList<SeededSource> sources_;
};

// The fixture is made but not started here, since each test starts it with its own sources,
// settings and key.
void TestAiSuggestPanelState::init() { fx_ = std::make_unique<SuggestFixture>(); }

// The state goes first because it holds services from the fixture's container and a pointer to the
// window's root. The fixture is stopped and freed only after both are gone.
void TestAiSuggestPanelState::cleanup() {
    state_.reset();
    host_.reset();
    if (fx_) fx_->stop();
    fx_.reset();
}

// Builds the window, the fake player and the state for project "p", then blocks until the sources
// and their transcripts have arrived, so a test can read the automatic choice straight away.
AiSuggestPanelState* TestAiSuggestPanelState::makeState(std::optional<QString> source, AiSuggestPick pick) {
    host_ = std::make_unique<ViewHost>();
    auto player = std::make_unique<FakeMediaPlayer>();
    // Taken before the move below, after which the local unique_ptr is empty.
    fake_ = player.get();
    state_ = std::make_unique<AiSuggestPanelState>("p", source, std::move(pick),
                                                   std::make_unique<PlayerController>(std::move(player)),
                                                   AiSuggestServices::fromContainer(*fx_->container, &host_->root));
    qsizetype usable = 0;
    qsizetype transcribed = 0;
    for (const SeededSource& s : sources_) {
        // The comparison adds 1 or 0. For durations 0, 60000 and 1 the expected number of usable
        // sources is 2; a transcribed source of 0 ms still counts in the transcribed total.
        usable += s.durationMs > 0;
        transcribed += s.transcribed;
    }
    AiSuggestPanelState* state = state_.get();
    // Both numbers have to match, because the list of sources and the set of transcribed ids are
    // separate values and either one may be filled first.
    if (!waitUntil([state, usable, transcribed] {
            return state->usableSources().size() == usable && state->transcribedIds().size() == transcribed;
        }, 5000)) {
        // Only a warning: QVERIFY expands to a plain return, which does not compile in a function
        // that returns a value. The test then goes on and its own checks report the mismatch.
        qWarning("the sources did not load");
    }
    return state;
}

// Serves successful and failing runs alike. A QVERIFY that fails here leaves just this helper, not
// the calling test, so callers check the step themselves afterwards.
void TestAiSuggestPanelState::runToEnd() {
    AiSuggestPanelState* state = state_.get();
    state->run();
    // The running step has to be seen first. Without this wait the next one could pass at once on
    // the step from before the run.
    QVERIFY(waitUntil([state] { return state->step() == AiSuggestStep::running; }, 5000));
    QVERIFY(waitUntil([state] { return state->step() != AiSuggestStep::running; }, 10000));
}

// Looks the host up from the window's root on each call, so it sees the notice shown at that
// moment.
QLabel* TestAiSuggestPanelState::notice() const {
    SnackHost* host = SnackHost::find(&host_->root);
    return host ? host->current() : nullptr;
}

void TestAiSuggestPanelState::sourcesOffered_data() {
    QTest::addColumn<QList<SeededSource>>("sources");
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("selected");
    // Shorthand for a source without a proxy file; the tests of this table do not depend on one.
    const auto source = [](const char* id, qint64 duration, bool transcribed) {
        return SeededSource{QString::fromLatin1(id), duration, transcribed, QString()};
    };
    // Exactly one transcribed source leaves no doubt, so the state selects it by itself.
    QTest::newRow("the one transcribed of three is chosen")
        << QList<SeededSource>{source("a", 60000, false), source("b", 60000, true), source("c", 60000, false)}
        << std::optional<QString>() << QStringList{"a", "b", "c"} << QStringList{"b"};
    // With two candidates the state does not guess: the selection stays empty until the user
    // checks something.
    QTest::newRow("two transcribed: nothing chosen")
        << QList<SeededSource>{source("a", 60000, true), source("b", 60000, true), source("c", 60000, false)}
        << std::optional<QString>() << QStringList{"a", "b", "c"} << QStringList{};
    // Source "a" is the only transcribed one, but with no duration it is neither offered nor
    // chosen. A duration of 1 ms is already enough to be offered.
    QTest::newRow("a source of 0 ms is not offered")
        << QList<SeededSource>{source("a", 0, true), source("b", 60000, false), source("c", 1, false)}
        << std::optional<QString>() << QStringList{"b", "c"} << QStringList{};
    // A source passed in by the caller wins over the automatic choice, even though it has no
    // transcript yet.
    QTest::newRow("the given source is chosen, not the transcribed one")
        << QList<SeededSource>{source("a", 60000, false), source("b", 60000, true)} << std::optional<QString>("a")
        << QStringList{"a", "b"} << QStringList{"a"};
}

// Checks the initial offer and choice, then clears the choice by hand and adds another source to
// the project to see whether the state chooses again.
void TestAiSuggestPanelState::sourcesOffered() {
    QFETCH(QList<SeededSource>, sources);
    QFETCH(std::optional<QString>, given);
    QFETCH(QStringList, usable);
    QFETCH(QStringList, selected);
    sources_ = sources;
    fx_->start(sources);
    AiSuggestPanelState* state = makeState(given);
    QStringList ids;
    for (const MediaAsset& a : state->usableSources()) ids << a.id;
    QCOMPARE(ids, usable);
    // selectedIds is a set without a fixed order, so the ids are sorted before they are compared.
    QStringList chosen = state->selectedIds().values();
    chosen.sort();
    QCOMPARE(chosen, selected);
    // A given source counts as a choice made by the user; an automatic choice does not.
    QCOMPARE(state->selectionTouched(), given.has_value());
    // Numbers only with two or more usable sources, by position among them.
    QCOMPARE(state->sourceNumber(usable.last()), usable.size() >= 2 ? std::optional(int(usable.size())) : std::nullopt);
    // Unchecking by hand stops the automatic choice for good: a later change of the project's
    // sources does not choose again.
    for (const QString& id : selected) state->toggleSource(id, false);
    QVERIFY(state->selectedIds().isEmpty());
    // The loop above touches the selection only in rows that had something selected. In the rows
    // with an empty selection and no given source it runs zero times, and the flag stays false.
    QCOMPARE(state->selectionTouched(), !selected.isEmpty() || given.has_value());
    AppDatabase* db = fx_->database.get();
    // Written straight into the database, past the panel state, so the state can learn of it only
    // by following the table.
    await(db->run([db](Connection& c) {
        MediaAsset late{.id = "z", .projectId = "p", .sourceType = "file", .sourceRef = "/x/z", .title = "Late",
                        .localPath = "/x/z.mp4"};
        late.durationMs = 5000;
        late.createdAt = QDateTime::fromSecsSinceEpoch(100);
        c.insert(db->mediaAssets, late);
    }));
    // The new source reaches the state asynchronously, hence the retrying comparison.
    QTRY_COMPARE(state->usableSources().size(), usable.size() + 1);
    // In the first row "b" is still the only transcribed source, so an automatic choice that was
    // still active would select it again here.
    QVERIFY(state->selectedIds().isEmpty());
}

// Walks from an empty selection over an unrunnable one to two runnable sources plus one without a
// transcript, and checks what is counted, priced and cleared.
void TestAiSuggestPanelState::estimateSumsTheRunnableSources() {
    sources_ = {{"a", 60000, true, {}}, {"b", 60000, true, {}}, {"c", 60000, false, {}}};
    fx_->start(sources_);
    AiSuggestPanelState* state = makeState();
    // Two sources are transcribed, so nothing was chosen automatically and there is nothing to
    // run.
    QVERIFY(!state->canRun());
    state->toggleSource("c", true);
    // Only an untranscribed source: nothing can run.
    QCOMPARE(state->untranscribedSelection(), 1);
    QVERIFY(!state->canRun());
    state->toggleSource("a", true);
    state->toggleSource("b", true);
    // "c" stays selected but is left out: three sources checked, two runnable.
    QCOMPARE(state->runnableSources().size(), 2);
    await(state->estimate());
    // Two sources of 1500 counted tokens each, with 300 output tokens per reel (3 reels).
    const double cost = 2 * estimateGeminiCost("text-model", TokenUsage{1500, 900});
    // The text shows the input tokens of both sources together, 2 * 1500 = 3000, while the price
    // also covers the expected output of 3 * 300 = 900 tokens per source.
    QCOMPARE(state->estimateText(), std::optional(texts().inputTokensEstimate(3000, formatTokenDollars(cost))));
    QVERIFY(state->estimateText()->contains(QStringLiteral("$0.00")));
    // One counting request for each runnable source and none for "c".
    QCOMPARE(fx_->server.requestCount("/v1beta/models/text-model:countTokens"), 2);
    // A change of the selection clears it; other parameters do not.
    state->setReelCount(5);
    QVERIFY(state->estimateText());
    state->toggleSource("c", false);
    // Unchecking "c" clears the estimate although "c" was never part of the sum: a changed
    // selection is enough.
    QCOMPARE(state->estimateText(), std::nullopt);
}

// Follows a whole run over two transcribed sources and one without a transcript: the requests, the
// progress texts in order, and the results with the source each belongs to.
void TestAiSuggestPanelState::runOverTwoSources() {
    sources_ = {{"a", 60000, true, {}}, {"b", 60000, true, {}}, {"c", 60000, false, {}}};
    fx_->start(sources_);
    // Handed out in the order of the requests, so "Pertama" belongs to source "a" and "Kedua" to
    // source "b".
    fx_->answers = {HttpResponse::json(reelAnswer(oneReel("Pertama"))), HttpResponse::json(reelAnswer(oneReel("Kedua")))};
    AiSuggestPanelState* state = makeState();
    for (const char* id : {"a", "b", "c"}) state->toggleSource(id, true);
    QStringList progress;
    // The changed signal also fires for other properties, so a text equal to the last one noted is
    // dropped. What remains is the sequence of distinct texts, which can be compared exactly.
    connect(state, &AiSuggestPanelState::changed, this, [state, &progress] {
        if (state->progressText() && (progress.isEmpty() || progress.last() != *state->progressText())) {
            progress << *state->progressText();
        }
    });
    runToEnd();
    QCOMPARE(state->step(), AiSuggestStep::results);
    // The untranscribed source is skipped: one request per transcribed source.
    QCOMPARE(fx_->server.requestCount(generatePath()), 2);
    const QString first = texts().sourceProgress(1, 2, "Talk A") + "\n";
    const QString second = texts().sourceProgress(2, 2, "Talk B") + "\n";
    // Each source reports reading its transcript and then its single part as done. The prefix
    // counts 1 of 2 and 2 of 2, because the skipped source is not in the total.
    QCOMPARE(progress, (QStringList{first + texts().aiReadingTranscript(), first + texts().partDone(1, 1),
                                    second + texts().aiReadingTranscript(), second + texts().partDone(1, 1)}));
    QCOMPARE(state->results().size(), 2);
    QCOMPARE(state->results()[0].source.id, QStringLiteral("a"));
    QCOMPARE(state->results()[0].suggestion.title, QStringLiteral("Pertama"));
    QCOMPARE(state->results()[1].source.id, QStringLiteral("b"));
    QCOMPARE(state->results()[1].suggestion.title, QStringLiteral("Kedua"));
    // The number is the position among the usable sources, the same one sourceNumber gives.
    QCOMPARE(state->sourceLine(state->results()[1].source), std::optional<QString>("[2] Talk B"));
    QCOMPARE(state->errorText(), std::nullopt);
    // Back to the parameters keeps the results.
    state->changeParameters();
    QCOMPARE(state->step(), AiSuggestStep::params);
    QCOMPARE(state->results().size(), 2);
}

// Sets each parameter to a value that differs from its cleaned form where cleaning applies, and
// compares the whole prompt that reached the server with one built from the cleaned values.
void TestAiSuggestPanelState::requestCarriesTheParameters() {
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    AiSuggestPanelState* state = makeState();
    // The only transcribed source was selected by the state itself, so the test does not toggle
    // it.
    QVERIFY(state->selectedIds().contains("a"));
    state->setReelCount(12);  // kept within 1..10
    state->setTargetSeconds(0);
    state->setLanguage("English");
    state->setStyle(ClipStyle::lucu);
    // Spaces around the niche and the line break after the extra instructions must not reach the
    // prompt; the expected request below has them trimmed.
    state->setNiche("  parenting ");
    state->setExtraInstructions(" only the calm parts\n");
    QStringList progress;
    connect(state, &AiSuggestPanelState::changed, this, [state, &progress] {
        // Repeats are kept here, as only the first text is looked at.
        if (state->progressText()) progress << *state->progressText();
    });
    runToEnd();
    QCOMPARE(state->step(), AiSuggestStep::results);
    ReelPickRequest expected;
    // 12 was asked for and is cut to the upper limit of 10.
    expected.count = 10;
    expected.targetSeconds = 0;
    expected.language = "English";
    expected.style = ClipStyle::lucu;
    expected.niche = "parenting";
    expected.extraInstructions = "only the calm parts";
    const GeminiJson body = json::parse(fx_->server.requests().last().body);
    QCOMPARE(QString::fromStdString(body["contents"][0]["parts"][0]["text"].get<std::string>()),
             buildReelPickPrompt(expected, SuggestFixture::transcript().toPromptLines(), 10));
    // One source: the progress texts have no prefix.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first(), texts().aiReadingTranscript());
    // The sources line of a card needs two usable sources.
    QCOMPARE(state->sourceLine(state->results()[0].source), std::nullopt);
}

// Cancels while the server still holds the answer back, then waits past the delay to see that
// nothing arrives late, and finally runs again to show that the state is still usable.
void TestAiSuggestPanelState::cancelEndsTheRunAtOnce() {
    sources_ = {{"a", 60000, true, {}}, {"b", 60000, true, {}}};
    fx_->start(sources_);
    HttpResponse slow = HttpResponse::json(reelAnswer(oneReel("Lambat")));
    // Long enough for the cancel to come before the answer, and shorter than the wait of 1900 ms
    // further down.
    slow.delayMs = 1500;
    fx_->answers = {slow};
    AiSuggestPanelState* state = makeState();
    state->toggleSource("a", true);
    state->toggleSource("b", true);
    state->run();
    // The request has to be at the server before the cancel; otherwise the test would cover a run
    // that had not sent anything yet.
    QVERIFY(waitUntil([this] { return fx_->server.requestCount(generatePath()) == 1; }, 5000));
    QCOMPARE(state->step(), AiSuggestStep::running);
    state->cancel();
    // Checked without waiting: cancel itself returns the dialog to the parameters and does not
    // depend on the aborted request finishing.
    QCOMPARE(state->step(), AiSuggestStep::params);
    QCOMPARE(state->progressText(), std::nullopt);
    // Past the time the held answer is sent: the request was aborted, nothing of the run came back
    // and no second request was sent.
    QTest::qWait(1900);
    QCOMPARE(state->step(), AiSuggestStep::params);
    QCOMPARE(state->errorText(), std::nullopt);
    QVERIFY(state->results().isEmpty());
    QCOMPARE(state->spent(), 0.0);
    QCOMPARE(fx_->server.requestCount(generatePath()), 1);
    // A cancelled request leaves no row behind, so it is neither charged nor kept as an answer.
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM generations"), QStringLiteral("0"));
    // A new run works as usual.
    fx_->answers = {HttpResponse::json(reelAnswer(oneReel("Cepat")))};
    runToEnd();
    QCOMPARE(state->step(), AiSuggestStep::results);
    // Both sources are still selected after the cancel, and the single scripted answer serves the
    // two requests.
    QCOMPARE(state->results().size(), 2);
}

// Lets the second of two sources fail after the first has succeeded, then tries a run with nothing
// selected.
void TestAiSuggestPanelState::failedRunShowsItsError() {
    sources_ = {{"a", 60000, true, {}}, {"b", 60000, true, {}}};
    fx_->start(sources_);
    // The first source answers; the second one's answer is not JSON.
    fx_->answers = {HttpResponse::json(reelAnswer(oneReel("Pertama"))), HttpResponse::json(reelAnswer("no json here"))};
    AiSuggestPanelState* state = makeState();
    state->toggleSource("a", true);
    state->toggleSource("b", true);
    runToEnd();
    QCOMPARE(state->step(), AiSuggestStep::params);
    QVERIFY(state->errorText());
    QVERIFY(!state->errorText()->isEmpty());
    // A run is all or nothing for the results: the reel already found in the first source is
    // dropped with it. The money spent is not.
    QVERIFY(state->results().isEmpty());
    // The first source's request was paid.
    QCOMPARE(state->spent(), estimateGeminiCost("text-model", TokenUsage{1000, 200}));
    // Nothing runnable: the request for a transcribed source.
    state->toggleSource("a", false);
    state->toggleSource("b", false);
    // Not awaited: the message is there as soon as run returns, and the step never leaves the
    // parameters.
    state->run();
    QCOMPARE(state->errorText(), std::optional(texts().pickTranscribedSource()));
    QCOMPARE(state->step(), AiSuggestStep::params);
}

// Runs twice with unchanged parameters. The second run still asks the service anew, which shows in
// its different title and in the added cost.
void TestAiSuggestPanelState::spentGrowsOverRuns() {
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    fx_->answers = {HttpResponse::json(reelAnswer(oneReel("Satu"), 1000, 200)),
                    HttpResponse::json(reelAnswer(oneReel("Dua"), 4000, 500))};
    AiSuggestPanelState* state = makeState();
    QCOMPARE(state->spent(), 0.0);
    runToEnd();
    const double first = estimateGeminiCost("text-model", TokenUsage{1000, 200});
    QCOMPARE(state->spent(), first);
    runToEnd();
    QCOMPARE(state->spent(), first + estimateGeminiCost("text-model", TokenUsage{4000, 500}));
    // The spent sum adds up over the runs, but the results are replaced: one reel after two runs,
    // not two.
    QCOMPARE(state->results().size(), 1);
    QCOMPARE(state->results()[0].suggestion.title, QStringLiteral("Dua"));
}

// The two settings that block AI use, each with the message expected for it. The messages are
// spelled out here instead of being taken from the catalogue.
void TestAiSuggestPanelState::refusedAccess_data() {
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("reason");
    QTest::newRow("AI switched off") << "false" << true << "Fitur AI dimatikan di Settings.";
    QTest::newRow("no API key") << "true" << false << "Isi API key Gemini di Settings.";
}

// Tries the estimate and the run in turn. Each must report the reason itself and leave the step
// and the estimate as they were.
void TestAiSuggestPanelState::refusedAccess() {
    QFETCH(QString, enabled);
    QFETCH(bool, withKey);
    QFETCH(QString, reason);
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_, {{"ai_enabled", enabled}}, withKey);
    AiSuggestPanelState* state = makeState();
    await(state->estimate());
    QCOMPARE(state->errorText(), std::optional(reason));
    QCOMPARE(state->estimateText(), std::nullopt);
    await(state->run());
    QCOMPARE(state->errorText(), std::optional(reason));
    QCOMPARE(state->step(), AiSuggestStep::params);
    // Access is checked before anything is sent, so not even the token count for the estimate
    // reaches the server.
    QCOMPARE(fx_->server.requests().size(), 0);
}

// An empty proxy means that the source has none, and the player falls back to the local file.
void TestAiSuggestPanelState::previewPlaysHookThenClips_data() {
    QTest::addColumn<QString>("proxy");
    QTest::newRow("the proxy when there is one") << "/cache/a_proxy.mp4";
    QTest::newRow("else the local file") << "";
}

// The scripted reel has its clips out of time order and a hook that overlaps the second clip, so
// sorting or merging the parts would show up in the playlist.
void TestAiSuggestPanelState::previewPlaysHookThenClips() {
    QFETCH(QString, proxy);
    sources_ = {{"a", 60000, true, proxy}};
    fx_->start(sources_);
    fx_->answers = {HttpResponse::json(reelAnswer(
        R"({"reels":[{"title":"T","hook":{"start":10,"end":13.2},"clips":[{"start":21,"end":25},)"
        R"({"start":10,"end":14}],"reason":"","viral_score":50}]})"))};
    AiSuggestPanelState* state = makeState();
    runToEnd();
    QCOMPARE(state->results().size(), 1);
    // Results alone do not open the player; the first preview does.
    QVERIFY(!state->playerShown());
    await(state->preview(state->results()[0].key));
    QVERIFY(state->playerShown());
    const QString file = proxy.isEmpty() ? fx_->dir.path() + "/a.mp4" : proxy;
    // Hook first, then the clips as the answer lists them. Seconds become milliseconds: 13.2 turns
    // into 13200.
    QCOMPARE(state->player()->playlist(), std::optional(QList<PlaylistItem>{{file, 10000, 13200, 1.0, 0},
                                                                            {file, 21000, 25000, 1.0, 0},
                                                                            {file, 10000, 14000, 1.0, 0}}));
    // The fake records the commands it gets, so this shows that the playlist was really opened and
    // playback was started.
    QVERIFY(fake_->log.contains("open " + file));
    QVERIFY(fake_->log.contains("pause no"));
}

void TestAiSuggestPanelState::saveStoresTheReel_data() {
    // Null and empty differ here: null leaves the key out of the answer altogether.
    QTest::addColumn<QByteArray>("hookText");  // null: no hook text in the answer
    QTest::newRow("with a hook text") << QByteArray("Kenapa gagal?");
    QTest::newRow("without a hook text") << QByteArray();
}

// Saves the first of two proposals and checks the remaining list, the notice, the stored rows and,
// when there is a hook text, the text clip made from it.
void TestAiSuggestPanelState::saveStoresTheReel() {
    QFETCH(QByteArray, hookText);
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    fx_->answers = {HttpResponse::json(reelAnswer(
        QByteArray(R"({"reels":[{"title":"Gagal",)") +
        (hookText.isNull() ? QByteArray() : QByteArray(R"("hook_text":")") + hookText + R"(",)") +
        R"("hook":{"start":10,"end":13.2},"clips":[{"start":20,"end":25}],"reason":"","viral_score":80},)"
        R"({"title":"Kedua","hook":{"start":20,"end":21},"clips":[{"start":10,"end":13.2}],"reason":"","viral_score":60}]})"))};
    AiSuggestPanelState* state = makeState();
    runToEnd();
    QCOMPARE(state->results().size(), 2);
    // Read before saving, because afterwards index 0 is the other proposal.
    const int key = state->results()[0].key;
    await(state->save(key));
    QCOMPARE(state->results().size(), 1);
    QCOMPARE(state->results()[0].suggestion.title, QStringLiteral("Kedua"));
    QVERIFY(notice());
    QCOMPARE(notice()->text(), texts().reelCreated("Gagal"));
    QCOMPARE(notice()->property("error").toBool(), false);
    QCOMPARE(state->step(), AiSuggestStep::results);

    QCOMPARE(fx_->rows("SELECT project_id, title, aspect_ratio, reframe, kind FROM reels"),
             (QList<QStringList>{{"p", "Gagal", "portrait9x16", "autoFace", "reel"}}));
    const QString reelId = fx_->value("SELECT id FROM reels");
    // The hook is stored as segment 0 and the clips follow. The hook's label is its text, and an
    // absent text gives the same empty label as a clip has.
    QCOMPARE(fx_->rows("SELECT asset_id, type, position, start_ms, end_ms, label FROM reel_segments ORDER BY position"),
             (QList<QStringList>{{"a", "hook", "0", "10000", "13200", QString::fromUtf8(hookText)},
                                 {"a", "clip", "1", "20000", "25000", ""}}));
    const auto row = await(fx_->container->read(reelRepositoryProvider)->findReel(reelId));
    QVERIFY(row);
    // Without a hook text there is nothing to lay over the video, so no composition is written and
    // the checks below do not apply.
    if (hookText.isNull()) {
        QCOMPARE(row->composition, std::nullopt);
        return;
    }
    QVERIFY(row->composition);
    const ReelDocument document = ReelDocument::decode(row->composition);
    QVERIFY(document.captions.enabled);
    CaptionTrack captions;  // the default settings, switched on
    captions.enabled = true;
    QCOMPARE(document.captions, captions);
    QCOMPARE(document.texts.size(), std::size_t(1));
    const TextClip& clip = document.texts[0];
    QCOMPARE(clip.text, QString::fromUtf8(hookText));
    // The id is generated on saving, so its length is checked and not its value.
    QCOMPARE(clip.id.size(), 36);
    QCOMPARE(clip.startMs, 0);
    // The text covers the hook and is timed from the start of the reel, not of the source: 13200 -
    // 10000 = 3200.
    QCOMPARE(clip.endMs, 3200);
    // The look is compared with literal values, so a change of the hook text's default style has
    // to be repeated here.
    QCOMPARE(clip.style.fontFamily, QStringLiteral("Arial Black"));
    QCOMPARE(clip.style.size, 70.0);
    QVERIFY(clip.style.bold);
    QVERIFY(!clip.style.italic);
    QCOMPARE(clip.style.color, 0xFFFFFFFFu);
    QCOMPARE(clip.style.highlightColor, 0xFFFFD60Au);
    QCOMPARE(clip.style.outlineColor, 0xFF000000u);
    QCOMPARE(clip.style.outlineWidth, 8.0);
    QCOMPARE(clip.style.shadowColor, 0x80000000u);
    QCOMPARE(clip.style.shadowDistance, 2.0);
    QCOMPARE(clip.style.boxColor, std::nullopt);
    QVERIFY(clip.style.upperCase);
    QCOMPARE(clip.x, 0.5);
    QCOMPARE(clip.y, 0.18);
    QCOMPARE(clip.rotation, 0.0);
    QCOMPARE(clip.animation, TextAnimation::pop);
    QCOMPARE(clip.loop, TextLoop::none);
    QVERIFY(!clip.disabled);
    QVERIFY(clip.keyframes.empty());
}

// Makes the database refuse the segments, so the save fails after its first part, and checks that
// neither the list nor the reels table shows a half-finished save.
void TestAiSuggestPanelState::failedSaveKeepsTheResult() {
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    AiSuggestPanelState* state = makeState();
    runToEnd();
    QCOMPARE(state->results().size(), 1);
    // The segments cannot be stored: the reel row must not stay behind either.
    RawDb(fx_->database->path())
        .exec("CREATE TRIGGER refuse BEFORE INSERT ON reel_segments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const int key = state->results()[0].key;
    await(state->save(key));
    QVERIFY(waitUntil([this] { return notice() != nullptr; }, 5000));
    QCOMPARE(notice()->property("error").toBool(), true);
    QVERIFY2(notice()->text().contains("disk full"), qPrintable(notice()->text()));
    // The proposal stays in the list, so the user can try again; the same key is used again below.
    QCOMPARE(state->results().size(), 1);
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
    // Save and open fails the same way, and goes nowhere.
    QSignalSpy closing(state, &AiSuggestPanelState::closeRequested);
    await(state->saveAndOpen(key));
    QCOMPARE(state->results().size(), 1);
    QCOMPARE(closing.size(), 0);
    QVERIFY(fx_->navigator->locations.isEmpty());
}

// The good case of the combined action: the reel is stored, the dialog asks to be closed once, and
// the editor's location for the new reel is opened.
void TestAiSuggestPanelState::saveAndOpenNavigates() {
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    AiSuggestPanelState* state = makeState();
    runToEnd();
    QSignalSpy closing(state, &AiSuggestPanelState::closeRequested);
    await(state->saveAndOpen(state->results()[0].key));
    // The test reads the id from the database, where this is the only reel, and expects the
    // navigator to have gone to that same id.
    const QString reelId = fx_->value("SELECT id FROM reels");
    QVERIFY(!reelId.isEmpty());
    QCOMPARE(closing.size(), 1);
    QCOMPARE(fx_->navigator->locations, QStringList{reelPath("p", reelId)});
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("2"));
}

void TestAiSuggestPanelState::pickMode_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("append") << false;
}

// With a callback the dialog hands the chosen proposal to its caller and does not store a reel.
void TestAiSuggestPanelState::pickMode() {
    QFETCH(bool, replace);
    sources_ = {{"a", 60000, true, {}}, {"b", 60000, true, {}}};
    fx_->start(sources_);
    QList<Picked> picks;
    // Copies its arguments into picks, which belongs to this test and outlives the call.
    AiSuggestPanelState* state = makeState("a", [&picks](const MediaAsset& source, const ReelSuggestion& s, bool r) {
        picks.append(Picked{source, s, r});
    });
    QVERIFY(state->pickMode());
    QCOMPARE(state->selectedIds(), QSet<QString>{"a"});
    // One source at most: checking a second one unchecks the first.
    state->toggleSource("b", true);
    QCOMPARE(state->selectedIds(), QSet<QString>{"b"});
    runToEnd();
    QCOMPARE(fx_->server.requestCount(generatePath()), 1);
    QCOMPARE(state->results().size(), 1);
    QSignalSpy closing(state, &AiSuggestPanelState::closeRequested);
    // The callback runs inside pick, so picks can be checked on the next line without waiting.
    state->pick(state->results()[0].key, replace);
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks[0].source.id, QStringLiteral("b"));
    QCOMPARE(picks[0].suggestion, state->results()[0].suggestion);
    QCOMPARE(picks[0].replace, replace);
    QCOMPARE(closing.size(), 1);
    // Saving is left to the caller: the dialog itself has written no reel.
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

// Hides the dialog while a request is under way. The state object lives on, so a late answer would
// still find it and could change it.
void TestAiSuggestPanelState::workAfterCloseChangesNothing() {
    sources_ = {{"a", 60000, true, {}}};
    fx_->start(sources_);
    HttpResponse slow = HttpResponse::json(reelAnswer(oneReel("Lambat")));
    slow.delayMs = 400;
    fx_->answers = {slow};
    AiSuggestPanelState* state = makeState();
    state->run();
    QVERIFY(waitUntil([this] { return fx_->server.requestCount(generatePath()) == 1; }, 5000));
    state->setShown(false);
    // Past the 400 ms after which the server would answer, so an answer that was still accepted
    // would have arrived by now.
    QTest::qWait(700);
    QCOMPARE(state->step(), AiSuggestStep::running);  // what the closed dialog last showed
    QVERIFY(state->results().isEmpty());
    QCOMPARE(state->errorText(), std::nullopt);
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM generations"), QStringLiteral("0"));
}

CUTLOOM_TEST_MAIN(TestAiSuggestPanelState)

#include "tst_ai_suggest_panel_state.moc"
