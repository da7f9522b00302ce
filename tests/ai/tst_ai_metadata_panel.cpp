// The post-material panel over a real database and a stand-in of the API on 127.0.0.1: the reel's
// spoken words sent (only words wholly inside a segment, only transcribed sources), one request for
// two generations of the same material, the material stored in the reel's row (hashtags with their
// "#", the title only when there is one, the update time kept), repository failures shown, the hook
// text placed on the reel, refused access, and a panel hidden or gone while it waits.

#include "app/ai/ai_metadata_panel.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/localizations.h"
#include "app/ai/reel_suggestion_card.h"
#include "app/ui/focus_keeper.h"
#include "app/ui/shared_controls.h"
#include "tests/ai/ai_panel_fixture.h"
#include "tests/data/db_test_support.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The text model's path; requestCount() is asked for this path to tell a sent request from one
// answered by the log.
const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

// The material is JSON written out as a string and placed as text inside the reply, so it has to
// be parsed twice: once for the envelope and once for the text.
HttpResponse answer(const GeminiJson& json, int delayMs = 0) {
    const GeminiJson body = {
        {"candidates", {{{"content", {{"parts", {{{"text", json.dump()}}}}}}}}},
        {"usageMetadata", {{"promptTokenCount", 1000}, {"candidatesTokenCount", 200}}}};
    HttpResponse r = HttpResponse::json(QByteArray::fromStdString(body.dump()));
    r.delayMs = delayMs;
    return r;
}

// One hashtag comes with its "#" and one without, so a single answer shows that the sign is added
// where it is missing and not doubled where it is present.
GeminiJson fullAnswer() {
    return {{"titles", {"Judul A", "Judul B", "Judul C"}},
            {"caption", "Cobain resep ini!"},
            {"hashtags", {"fyp", "#tips"}},
            {"hook_text", "Rahasia sambal"},
            {"voice_over_script", "Hari ini kita masak."}};
}

// Takes the text of the last part of the first content, which is where the prompt stands.
QString promptOf(const HttpRequest& request) {
    const GeminiJson body = GeminiJson::parse(request.body.toStdString());
    return QString::fromStdString(body["contents"][0]["parts"].back()["text"].get<std::string>());
}

// Sets just the fields that choose the words: the source and the range in milliseconds. The others
// keep their defaults.
ReelSegment segmentOf(const QString& id, const QString& asset, qint64 start, qint64 end) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.startMs = start;
    s.endMs = end;
    return s;
}

// The default text serves wordInRange, which is tested on times alone.
Word word(qint64 start, qint64 end, const QString& text = QStringLiteral("w")) { return Word{start, end, text, {}}; }

}  // namespace

// Most of these tests take the same path: seed() fills the database, showPanel() opens the panel,
// choose() picks a reel and generate() runs one request to its end. The checks then look at the
// server's requests, the panel's state and the stored rows.
class TestAiMetadataPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void wordInRange_data();
    void wordInRange();
    void onlyTranscribedWordsAreSentAndAnsweredOnce();
    void materialIsSavedToTheChosenReel_data();
    void materialIsSavedToTheChosenReel();
    void hookTextTwiceAddsTwoClips();
    void repositoryFailuresAreShown_data();
    void repositoryFailuresAreShown();
    void reelWithoutSpokenWordsFailsUnsent();
    void failedRequestKeepsThePreviousResult();
    void failureStaysOnThePageAndGenerateKeepsTheKeyboard();
    void refusedAccessIsShown();
    void hiddenOrGonePanelWaitsQuietly();
    void screenshots();

private:
    void seed();
    AiMetadataPanel* showPanel(const QString& locale = QStringLiteral("en"));
    // Picks a reel as a user would and checks that the state took it.
    void choose(AiMetadataPanel* panel, const QString& reelId);
    // Returns when the run has ended, with or without success. A test that looks at the panel
    // during the run clicks the button itself.
    void generate(AiMetadataPanel* panel);
    ReelRow reelRow(const QString& id);

    AiPanelFixture f_;
};

void TestAiMetadataPanel::init() {
    // A new fixture for each test also means an empty generations log, without which an answer
    // from an earlier test could stand in for a request.
    f_ = AiPanelFixture();
    QVERIFY(f_.start());
}

void TestAiMetadataPanel::cleanup() { f_.stop(); }

// Sources a1 (transcribed) and a2 (not); reel r1 cuts both, r2 has no segments; both rows carry an
// old title and an update time far in the past.
void TestAiMetadataPanel::seed() {
    AppDatabase* db = f_.database.get();
    ProjectRepository projects(db);
    for (const char* id : {"a1", "a2"}) {
        await(projects.addAsset({.localPath = f_.dir->filePath(QString(id) + ".mp4"), .projectId = "p",
                                 .sourceRef = "x", .sourceType = "local", .title = id, .assetId = QString(id)}));
    }
    Transcript t;
    t.segments = {TranscriptSegment{0, 6000,
                                    {word(0, 900, "satu"), word(1000, 1900, "dua"), word(2000, 3100, "tiga"),
                                     word(3200, 4000, "empat"), word(4100, 5200, "lima")}}};
    await(TranscriptRepository(db).upsert("a1", t));
    ReelRepository reels(db);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000);
    for (const char* id : {"r1", "r2"}) {
        // The rows are inserted directly and not through the repository, so that ids, title and
        // times are known. The update time lies far in the past, which makes an unwanted refresh
        // easy to see.
        ReelRow row{.id = id, .projectId = "p", .title = QString("Reel ") + id, .aspectRatio = "portrait9x16",
                    .reframe = "center", .createdAt = old, .updatedAt = old};
        // The old title shows later whether saving without titles leaves the column alone.
        row.postTitle = QStringLiteral("Old title");
        await(db->run([db, row](Connection& c) { c.insert(db->reels, row); }));
    }
    // The row was inserted a moment ago, so the optional is read without a check.
    ReelDraft draft = *await(reels.loadDraft("r1"));
    // "satu" ends inside but starts before the first segment; "lima" starts inside the second and
    // ends after it.
    draft = draft.copyWith({.segments = std::vector<ReelSegment>{segmentOf("c1", "a1", 900, 3100),
                                                                  segmentOf("c2", "a2", 1000, 1900),
                                                                  segmentOf("c3", "a1", 3200, 5000)}});
    // What this leaves of the transcript: "dua" and "tiga" for c1, where "tiga" ends exactly with
    // the segment at 3100, and "empat" for c3. c2 covers the same times as "dua" but cuts a2,
    // which has no transcript.
    await(reels.saveDraft(draft));
}

// Reads the row afresh from the database. The id has to exist, since the optional is read without
// a check.
ReelRow TestAiMetadataPanel::reelRow(const QString& id) {
    return *await(ReelRepository(f_.database.get()).findReel(id));
}

AiMetadataPanel* TestAiMetadataPanel::showPanel(const QString& locale) {
    return f_.show(new AiMetadataPanel(*f_.container, f_.project), 760, locale);
}

void TestAiMetadataPanel::choose(AiMetadataPanel* panel, const QString& reelId) {
    // The box is filled from the database, so the entry may arrive after the panel is shown.
    QTRY_VERIFY(panel->reelBox()->findData(reelId) >= 0);
    const int index = panel->reelBox()->findData(reelId);
    panel->reelBox()->setCurrentIndex(index);
    // Qt sends activated() for a choice made by the user and not for setCurrentIndex(), so it is
    // sent by hand; without it the panel would not hear of the choice.
    emit panel->reelBox()->activated(index);
    QCOMPARE(panel->state()->reelId(), std::optional<QString>(reelId));
}

void TestAiMetadataPanel::generate(AiMetadataPanel* panel) {
    QVERIFY(panel->generateButton()->isEnabled());
    bool sawBusy = false;
    // A fast answer can begin and end the busy time between two looks of QTRY_VERIFY. The signal
    // is therefore watched from before the click, and the flag stays set once busy was seen.
    const auto watch = connect(panel->state(), &AiMetadataPanelState::changed, this,
                               [&sawBusy, panel] { sawBusy = sawBusy || panel->state()->busy(); });
    panel->generateButton()->click();
    // Both conditions are needed: not being busy is also true before the run has begun.
    QTRY_VERIFY(sawBusy && !panel->state()->busy());
    // The watcher refers to a local variable, so it must be gone before this function returns.
    disconnect(watch);
}

void TestAiMetadataPanel::wordInRange_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("inside");
    // The segment runs from 1000 to 2000 ms.
    QTest::newRow("inside") << qint64(1200) << qint64(1800) << true;
    // Both ends belong to the segment: a word may start at 1000 and end at 2000.
    QTest::newRow("exactly the segment") << qint64(1000) << qint64(2000) << true;
    QTest::newRow("straddles the start") << qint64(900) << qint64(1500) << false;
    QTest::newRow("straddles the end") << qint64(1500) << qint64(2100) << false;
    // Overlapping is not enough; a word from 500 to 2500 sticks out at both ends.
    QTest::newRow("covers the segment") << qint64(500) << qint64(2500) << false;
    // Touching the start at 1000 does not help, as the word begins at 800.
    QTest::newRow("ends where it starts") << qint64(800) << qint64(1000) << false;
    QTest::newRow("after") << qint64(2000) << qint64(2300) << false;
}

void TestAiMetadataPanel::wordInRange() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(bool, inside);
    // The namespace is spelled out because the test method has the same name and would hide the
    // function.
    QCOMPARE(cutloom::wordInRange(word(start, end), segmentOf("s", "a", 1000, 2000)), inside);
}

// One run watched from the empty panel to the shown result, then the same request again, then one
// for another platform.
void TestAiMetadataPanel::onlyTranscribedWordsAreSentAndAnsweredOnce() {
    seed();
    // The delay holds the answer back for 300 ms so that the bar and the disabled button can be
    // seen.
    f_.server->on("POST", kGenerate, answer(fullAnswer(), 300));
    auto* panel = showPanel();
    QVERIFY(panel);
    QVERIFY(!panel->generateButton()->isEnabled());  // no reel chosen yet
    QVERIFY(!panel->progressBar()->isVisible());
    choose(panel, "r1");
    panel->generateButton()->click();
    // While the answer is on its way: the bar shows and the button waits.
    QTRY_VERIFY(panel->progressBar()->isVisible());
    // While a request is running a second one cannot be started from the button.
    QVERIFY(!panel->generateButton()->isEnabled());
    QTRY_VERIFY(panel->state()->result().has_value());
    QTRY_VERIFY(!panel->progressBar()->isVisible());
    QVERIFY(panel->generateButton()->isEnabled());

    // The untranscribed source adds nothing; straddling words are left out.
    QCOMPARE(f_.server->requestCount(kGenerate), 1);
    // Words of one segment are joined with spaces and each segment ends with a line break. The
    // segment on a2 leaves nothing behind, not even an empty line between "tiga" and "empat".
    QCOMPARE(promptOf(f_.server->requests().last()), postMaterialPrompt("TikTok", "dua tiga\nempat\n"));

    QVERIFY(panel->titlesHeader() != nullptr);
    QStringList titles;
    for (QRadioButton* r : panel->titleRadios()) titles << r->text();
    QCOMPARE(titles, (QStringList{"Judul A", "Judul B", "Judul C"}));
    // The first title is chosen without a click, so saving has a title from the start.
    QVERIFY(panel->titleRadios().first()->isChecked());
    QStringList texts;
    for (CopyableTextTile* tile : panel->tiles()) texts << tile->text();
    // The order is caption, hashtags, hook text, script. "fyp" has gained its sign and "#tips" has
    // kept its single one.
    QCOMPARE(texts, (QStringList{"Cobain resep ini!", "#fyp #tips", "Rahasia sambal", "Hari ini kita masak."}));
    QVERIFY(panel->hookButton()->isEnabled());

    // The same reel and platform again: answered from the generations log.
    generate(panel);
    // Still one request, so the second run did not reach the server, and the four texts are shown
    // all the same.
    QCOMPARE(f_.server->requestCount(kGenerate), 1);
    QCOMPARE(panel->tiles().size(), 4);
    // Another platform is another prompt, naming it.
    const int shorts = panel->platformBox()->findData(int(PostPlatform::shorts));
    // The signal carries the index, and the state is expected to follow it; the box's own current
    // index is not set here.
    emit panel->platformBox()->activated(shorts);
    QCOMPARE(panel->state()->platform(), PostPlatform::shorts);
    generate(panel);
    // The platform is part of the prompt, so the logged answer no longer fits and a second request
    // goes out.
    QCOMPARE(f_.server->requestCount(kGenerate), 2);
    QVERIFY(promptOf(f_.server->requests().last()).startsWith("Buat materi posting untuk YouTube Shorts"));
}

void TestAiMetadataPanel::materialIsSavedToTheChosenReel_data() {
    QTest::addColumn<bool>("withTitles");
    QTest::addColumn<int>("titleIndex");
    QTest::addColumn<QString>("storedTitle");
    QTest::newRow("second title chosen") << true << 1 << "Judul B";
    // An answer without titles must not wipe the title that is already in the row.
    QTest::newRow("no titles: the old one stays") << false << 0 << "Old title";
}

void TestAiMetadataPanel::materialIsSavedToTheChosenReel() {
    QFETCH(bool, withTitles);
    QFETCH(int, titleIndex);
    QFETCH(QString, storedTitle);
    seed();
    GeminiJson reply = fullAnswer();
    if (!withTitles) {
        // Without titles there are no radio buttons, and the empty hook text disables the hook
        // button. Both are checked below with the same flag.
        reply.erase("titles");
        reply["hook_text"] = "";
    }
    f_.server->on("POST", kGenerate, answer(reply));
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    generate(panel);
    QVERIFY(panel->state()->result());
    QCOMPARE(panel->titleRadios().size(), withTitles ? 3 : 0);
    QCOMPARE(panel->hookButton()->isEnabled(), withTitles);
    if (withTitles) panel->titleRadios()[titleIndex]->click();
    // After the click the index is 1, which stores "Judul B"; without titles it stays 0 and points
    // at nothing.
    QCOMPARE(panel->state()->titleIndex(), titleIndex);

    // Chosen after generating: the material goes to the reel chosen now.
    choose(panel, "r2");
    // Taken after the choice and before the save, so the differences found later come from saving
    // alone.
    const ReelRow before = reelRow("r2");
    panel->saveButton()->click();
    QTRY_VERIFY(f_.noticeIs(AppLocalizations::of(panel)->savedReelAlsoUsed(), false));
    const ReelRow after = reelRow("r2");
    QCOMPARE(after.postCaption, std::optional<QString>("Cobain resep ini!"));
    QCOMPARE(after.hashtags, std::optional<QString>("#fyp #tips"));
    QCOMPARE(after.postTitle, std::optional<QString>(storedTitle));
    // Saving the material does not count as editing the reel: the update time from seed() has to
    // survive, and so do the reel's own title, its status and its composition.
    QCOMPARE(after.updatedAt, before.updatedAt);
    QCOMPARE(after.title, before.title);
    QCOMPARE(after.status, before.status);
    QCOMPARE(after.composition, before.composition);
    // r1 supplied the words but is not the chosen reel any more, so it gets nothing.
    const ReelRow untouched = reelRow("r1");
    QCOMPARE(untouched.postCaption, std::nullopt);
    QCOMPARE(untouched.postTitle, std::optional<QString>("Old title"));
}

void TestAiMetadataPanel::hookTextTwiceAddsTwoClips() {
    seed();
    f_.server->on("POST", kGenerate, answer(fullAnswer()));
    auto* panel = showPanel();
    QVERIFY(panel);
    // r2 has no segments: generate for r1 and put the hook on r2.
    choose(panel, "r1");
    generate(panel);
    choose(panel, "r2");
    ReelRepository reels(f_.database.get());
    panel->hookButton()->click();
    QTRY_VERIFY(f_.noticeIs(AppLocalizations::of(panel)->hookTextAddedFirst(), false));
    // Read once and without a retry: when the success notice shows, the clip has to be in the
    // database already.
    QCOMPARE(await(reels.loadReelDocument("r2")).texts.size(), size_t(1));
    panel->hookButton()->click();
    // A second notice would read the same as the first, so the number of stored clips is awaited
    // instead.
    QTRY_COMPARE(await(reels.loadReelDocument("r2")).texts.size(), size_t(2));
    const ReelDocument document = await(reels.loadReelDocument("r2"));
    QCOMPARE(document.texts.size(), size_t(2));
    QCOMPARE(document.texts[0].text, QString("Rahasia sambal"));
    QCOMPARE(document.texts[1].text, QString("Rahasia sambal"));
    // The clips share their text, so separate ids are what keeps them apart.
    QVERIFY(document.texts[0].id != document.texts[1].id);
    // The reel that the hook was generated for stays without a text; the clips go to the reel
    // chosen at the click.
    QCOMPARE(await(ReelRepository(f_.database.get()).loadReelDocument("r1")).texts.size(), size_t(0));
}

void TestAiMetadataPanel::repositoryFailuresAreShown_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("save to reel") << "save";
    QTest::newRow("add hook text") << "hook";
}

void TestAiMetadataPanel::repositoryFailuresAreShown() {
    QFETCH(QString, action);
    seed();
    f_.server->on("POST", kGenerate, answer(fullAnswer()));
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    // Both actions need a finished result, so the material is generated before updates are
    // refused.
    generate(panel);
    // The RawDb object is gone at the end of the statement, but the trigger is part of the
    // database and stays. From here on an UPDATE on reels is aborted with this message.
    RawDb(f_.dir->filePath("cutloom.sqlite"))
        .exec("CREATE TRIGGER refuse BEFORE UPDATE ON reels BEGIN SELECT RAISE(ABORT, 'reels are read-only'); END");
    (action == "save" ? panel->saveButton() : panel->hookButton())->click();
    QTRY_VERIFY(f_.notice() != nullptr);
    QVERIFY(f_.notice()->property("error").toBool());
    QVERIFY2(f_.notice()->text().contains("read-only"), qPrintable(f_.notice()->text()));
    // Gives a mistaken success notice time to replace the error before looking again.
    settle();
    QVERIFY(f_.notice()->property("error").toBool());  // no success notice after it
    const ReelRow row = reelRow("r1");
    // The caption would be set by saving and the composition by the hook text; both are still
    // empty, so a refused action leaves no part of itself behind.
    QCOMPARE(row.postCaption, std::nullopt);
    QCOMPARE(row.composition, std::nullopt);
}

void TestAiMetadataPanel::reelWithoutSpokenWordsFailsUnsent() {
    seed();
    f_.server->on("POST", kGenerate, answer(fullAnswer()));
    // r2 gets one segment on the untranscribed source only.
    ReelRepository reels(f_.database.get());
    ReelDraft draft = *await(reels.loadDraft("r2"));
    await(reels.saveDraft(draft.copyWith({.segments = std::vector<ReelSegment>{segmentOf("x", "a2", 0, 3000)}})));
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r2");
    // The helper waits for the busy state, so this also shows that the panel goes busy before it
    // finds that there is nothing to send.
    generate(panel);
    QTRY_VERIFY(panel->errorLabel()->isVisible());
    // The reason is shown on the page itself, and the button is free again for another reel.
    QCOMPARE(panel->errorLabel()->text(), AppLocalizations::of(panel)->reelHasNoTranscript());
    QCOMPARE(f_.server->requestCount(kGenerate), 0);
    QVERIFY(!panel->state()->result());
    QVERIFY(panel->generateButton()->isEnabled());
}

void TestAiMetadataPanel::failedRequestKeepsThePreviousResult() {
    seed();
    int calls = 0;
    // The first call is answered and each later one refused, which gives the panel a result before
    // it meets the error.
    f_.server->on("POST", kGenerate, [&](const HttpRequest&) {
        return ++calls == 1 ? answer(fullAnswer())
                            : HttpResponse::json(R"({"error":{"code":400,"message":"bad prompt","status":"INVALID"}})", 400);
    });
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    generate(panel);
    const std::optional<PostMetadata> first = panel->state()->result();
    QVERIFY(first);
    // Another platform makes another prompt. With the same one the log would answer and the
    // refusal would not be met.
    emit panel->platformBox()->activated(panel->platformBox()->findData(int(PostPlatform::reels)));
    generate(panel);
    QTRY_VERIFY(panel->errorLabel()->isVisible());
    // The error is shown beside the earlier material and does not replace it.
    QCOMPARE(panel->state()->result(), first);
    QCOMPARE(panel->tiles().size(), 4);
}

// Generate pressed by keyboard, Gemini refusing: the keyboard is back on Generate when the run has
// ended (the focus keeper of the application, installed here, had moved it on while Generate was
// disabled), and the failure stays on the page, through other choices, until the next try.
void TestAiMetadataPanel::failureStaysOnThePageAndGenerateKeepsTheKeyboard() {
    installFocusKeeper();
    seed();
    // The other way round from failedRequestKeepsThePreviousResult: the first call is refused and
    // the next is answered.
    int calls = 0;
    f_.server->on("POST", kGenerate, [&](const HttpRequest&) {
        return ++calls == 1 ? HttpResponse::json(R"({"error":{"code":400,"message":"bad prompt","status":"INVALID"}})", 400)
                            : answer(fullAnswer());
    });
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    panel->window()->activateWindow();
    // A widget has the keyboard focus only in the active window, so the test waits for that before
    // giving the button the focus.
    QVERIFY(QTest::qWaitForWindowActive(panel->window()));
    panel->generateButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(panel->generateButton()->hasFocus());
    bool sawBusy = false;
    bool focusLeft = false;
    // Both flags are set inside the signal, because the busy time may be over before the test
    // looks. The loss of focus counts only while the panel is busy.
    connect(panel->state(), &AiMetadataPanelState::changed, this, [&] {
        sawBusy = sawBusy || panel->state()->busy();
        focusLeft = focusLeft || (panel->state()->busy() && !panel->generateButton()->hasFocus());
    });
    // Space presses the focused button as a keyboard user would, whereas click() would say nothing
    // about the focus.
    QTest::keyClick(panel->generateButton(), Qt::Key_Space);
    QTRY_VERIFY(sawBusy && !panel->state()->busy());
    QVERIFY(focusLeft);  // the disabled button could not keep it
    // QCOMPARE needs the same type on both sides, hence the cast to QWidget.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->generateButton()));
    QVERIFY(panel->state()->error() && !panel->state()->error()->isEmpty());
    QVERIFY(panel->errorLabel()->isVisible());
    QCOMPARE(panel->errorLabel()->text(), *panel->state()->error());
    // Plain text keeps markup in a message from being interpreted; it is shown as it came.
    QCOMPARE(panel->errorLabel()->textFormat(), Qt::PlainText);

    // Changing the platform is not a new try, so the message has to stay.
    emit panel->platformBox()->activated(panel->platformBox()->findData(int(PostPlatform::shorts)));
    QVERIFY(panel->errorLabel()->isVisible());

    // The next try takes it away; its answer shows.
    generate(panel);
    // The error is gone from the state as well as from the page, so it cannot return with the next
    // change.
    QVERIFY(!panel->state()->error());
    QVERIFY(!panel->errorLabel()->isVisible());
    QCOMPARE(panel->tiles().size(), 4);
}

void TestAiMetadataPanel::refusedAccessIsShown() {
    f_.stop();
    f_ = AiPanelFixture();
    QVERIFY(f_.start(QStringLiteral("Fitur AI dimatikan di Settings.")));
    seed();
    // An answer is prepared although none should be fetched: a request sent by mistake would
    // succeed and give itself away as a result.
    f_.server->on("POST", kGenerate, answer(fullAnswer()));
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    // Clicked directly, since generate() would fail if access were refused before the panel turned
    // busy.
    panel->generateButton()->click();
    QTRY_VERIFY(f_.noticeIs("Fitur AI dimatikan di Settings.", true));
    settle();
    QVERIFY(!panel->state()->busy());
    QVERIFY(!panel->state()->result());
    QVERIFY(f_.server->requests().isEmpty());
}

void TestAiMetadataPanel::hiddenOrGonePanelWaitsQuietly() {
    seed();
    // The delay leaves 400 ms in which the panel can be hidden, and later deleted, with the answer
    // still outstanding.
    f_.server->on("POST", kGenerate, answer(fullAnswer(), 400));
    auto* panel = showPanel();
    QVERIFY(panel);
    choose(panel, "r1");
    panel->generateButton()->click();
    QTRY_VERIFY(panel->state()->busy());
    // Hidden (another tab) while the answer comes: no notice, and not stuck busy when shown again.
    f_.host->root.hide();
    // The run has to finish while hidden; if it waited for the panel to be shown again, this would
    // time out.
    QTRY_VERIFY(!panel->state()->busy());
    QVERIFY(f_.notice() == nullptr);
    f_.host->root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f_.host->root));
    QVERIFY(panel->generateButton()->isEnabled());

    // Gone while the answer comes: the answer lands nowhere.
    emit panel->platformBox()->activated(panel->platformBox()->findData(int(PostPlatform::reels)));
    // The platform was changed just before, so this run needs a real request; the log would answer
    // a repeated prompt too soon for the panel to be deleted meanwhile.
    panel->generateButton()->click();
    QTRY_VERIFY(panel->state()->busy());
    // Deleted at once and not later, so the answer arrives when neither the panel nor its state
    // exists.
    delete panel;
    QTRY_COMPARE(f_.server->requestCount(kGenerate), 2);
    // Longer than the 400 ms of the delayed answer, so the reply has come in before the last
    // check.
    QTest::qWait(600);
    settle();
    QVERIFY(f_.notice() == nullptr);
}

void TestAiMetadataPanel::screenshots() {
    for (const QString locale : {"en", "id", "ar"}) {
        // Starting over for each language keeps the log empty, so each panel makes its own
        // request.
        cleanup();
        init();
        seed();
        f_.server->on("POST", kGenerate, answer(fullAnswer()));
        auto* panel = showPanel(locale);
        QVERIFY(panel);
        choose(panel, "r1");
        generate(panel);
        QCOMPARE(panel->tiles().size(), 4);
        // The save button appears with the result, so the picture is taken after the material has
        // been laid out.
        QTRY_VERIFY(panel->saveButton()->isVisible());
        QCOMPARE(panel->generateButton()->text(), lookupAppLocalizations(locale)->generateAction());
        QWidget* window = panel->window();
        saveScreenshot(window, QStringLiteral("ai_metadata_panel"), locale);
        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(panel->isRightToLeft(), locale == "ar");
        // Horizontal centre in window coordinates, which makes widgets inside different tiles and
        // rows comparable.
        const auto x = [window](QWidget* w) { return w->mapTo(window, QPoint(w->width() / 2, 0)).x(); };
        // The choice row reads from the start edge: the reel first, the generate button last.
        QCOMPARE(x(panel->reelBox()) > x(panel->generateButton()), locale == "ar");
        // The save button comes first in reading order: on the left in English and Indonesian, on
        // the right in Arabic.
        QCOMPARE(x(panel->saveButton()) > x(panel->hookButton()), locale == "ar");
        for (CopyableTextTile* tile : panel->tiles()) {
            QVERIFY(tile->copyButton()->isVisible());
            // The copy button stands at the end of its tile, so its centre lies beyond the middle
            // of the tile on the right, or on the left in Arabic.
            QCOMPARE(x(tile->copyButton()) < x(tile), locale == "ar");
        }
        // Tab reaches every control in reading order.
        QList<QWidget*> controls{panel->reelBox(), panel->platformBox(), panel->generateButton(),
                                 panel->titleRadios().first()};
        // Of the titles only the checked one was listed above, because a group of radio buttons is
        // a single stop for Tab; the arrow keys move inside it.
        for (CopyableTextTile* tile : panel->tiles()) controls << tile->copyButton();
        controls << panel->saveButton() << panel->hookButton();
        // Starts at the reel box, the first control; an empty text means that the order holds.
        const QString order = notInOrder(tabChain(panel->reelBox()), controls);
        QVERIFY2(order.isEmpty(), qPrintable(order));
    }
}

// As the class is declared in this .cpp, its moc output is included after the main function.
CUTLOOM_TEST_MAIN(TestAiMetadataPanel)
#include "tst_ai_metadata_panel.moc"
