// Reel picking: the word index, the windows of long transcripts, the prompt and schema the model
// gets, the lenient reading of its answers, snapping and picking, and whole runs against a local
// HTTP server: the requests per window, progress, the one generations row and the failures.

#include "app/ai/ai_access.h"
#include "app/ai/reel_picking.h"
#include "app/captions/word_index.h"
#include "app/core/app_failure.h"
#include "app/data/app_database.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/localizations.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

// Feeds literal inputs to the word index, windowing, prompt, parsing, snapping and picking code,
// then drives AiService against an HTTP server and a database that live only for one test row. A
// slot ending in _data fills a table, and the slot of the same name reads one row of it with
// QFETCH; the metatype declarations let TimeSpan values travel through those tables. Whole runs
// share one path: a transcript goes in, canned answers come back from the server, and the result,
// the recorded requests and the stored generations rows are compared. The fixture is rebuilt
// around each row, so request and row counts start at zero.
Q_DECLARE_METATYPE(cutloom::TimeSpan)
Q_DECLARE_METATYPE(std::vector<cutloom::TimeSpan>)

namespace {

// The catalogue is a function-local static, so the reference stays valid for as long as the tests
// run. The tables need it because they spell out expected Indonesian messages.
const AppLocalizations& id() {
    static const AppLocalizationsPtr catalogue = lookupAppLocalizations(QStringLiteral("id"));
    return *catalogue;
}

Word word(qint64 start, qint64 end, const char* text) { return Word{start, end, QString::fromUtf8(text), {}}; }

// Takes the segment's span from its first and last word, so the list must not be empty. Braced
// initialisation evaluates left to right, which means both bounds are read before the words are
// moved away.
TranscriptSegment segment(std::vector<Word> words) {
    return TranscriptSegment{words.front().startMs, words.back().endMs, std::move(words)};
}

// Gaps: 2000..3000 and after 3600.
WordIndex threeWords() { return WordIndex({word(1000, 1500, "a"), word(1500, 2000, "b"), word(3000, 3600, "c")}); }

// A generateContent answer whose text is `answer`, with usage.
QByteArray answerBody(const QByteArray& answer, qint64 input, qint64 output) {
    // The arrays are spelled out so that a single candidate and a single part stay lists. The
    // counts are passed through unchecked, which lets a test send negative usage.
    const GeminiJson body = {
        {"candidates", GeminiJson::array({{{"content", {{"parts", GeminiJson::array({{{"text", answer.toStdString()}}})}}}}})},
        {"usageMetadata", {{"promptTokenCount", input}, {"candidatesTokenCount", output}}}};
    return QByteArray::fromStdString(json::dump(body));
}

GeminiJson requestJson(const HttpRequest& request) { return json::parse(request.body); }

// Reaches the first text part of the first content, so it only suits requests that carry their
// prompt there. The system instruction sits elsewhere in the body and is compared separately.
QString promptOf(const HttpRequest& request) {
    const GeminiJson body = requestJson(request);
    return QString::fromStdString(body["contents"][0]["parts"][0]["text"].get<std::string>());
}

// Pairs are start and end in milliseconds and are not checked, so reversed or out-of-range spans
// can be built on purpose.
std::vector<TimeSpan> spans(std::initializer_list<std::pair<qint64, qint64>> list) {
    std::vector<TimeSpan> result;
    for (const auto& [s, e] : list) {
        result.push_back(TimeSpan{s, e});
    }
    return result;
}

// Leaves reason and hookText empty; a test that checks them sets them on the returned value.
ReelSuggestion suggestion(int score, TimeSpan hook, std::vector<TimeSpan> clips = spans({{10000, 20000}}),
                          const QString& title = QStringLiteral("Reel")) {
    ReelSuggestion s;
    s.title = title;
    s.hook = hook;
    s.clips = std::move(clips);
    s.viralScore = score;
    return s;
}

}  // namespace

namespace QTest {
// QCOMPARE calls this to print both sides of a failed comparison, for example 1000-2000. QtTest
// frees the text with delete[], so it has to come from qstrdup.
template <>
char* toString(const TimeSpan& span) {
    return qstrdup(QByteArray::number(span.startMs) + "-" + QByteArray::number(span.endMs));
}
}  // namespace QTest

// QtTest finds the private slots through the meta-object and runs them in declaration order. A
// table slot is tied to its test only by the name plus _data, so the two must be renamed together.
class TestReelPicking : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void wordIndex_data();
    void wordIndex();
    void windows_data();
    void windows();
    void promptLines_data();
    void promptLines();
    void promptText();
    void promptVariants_data();
    void promptVariants();
    void parsing_data();
    void parsing();
    void snapping_data();
    void snapping();
    void picking();
    void segmentsOfASuggestion();

    void twoWindowRun();
    void blankWindowIsSkipped();
    void negativeUsageCostsNothing();
    void failedRuns_data();
    void failedRuns();
    void cancelledRunSendsNothing();
    void estimateBeforeRunning();

private:
    Gemini gemini();
    MediaAsset source(qint64 durationMs) const;
    QList<GenerationRow> generationRows();

    // Declared in order of dependence: the database file lies in the directory, and the repository
    // holds a plain pointer to the database. Destruction in reverse order is therefore valid even
    // without cleanup().
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    // Shared because each AiService built in a test is given this same repository, while the test
    // reads the table directly through db_.
    std::shared_ptr<GenerationsRepository> generations_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> http_;
};

// Runs before every table row, but after the _data slot has filled the table. The _data slots
// therefore cannot use the members set up here.
void TestReelPicking::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    generations_ = std::make_shared<GenerationsRepository>(db_.get());
    const QDateTime now = QDateTime::currentDateTime();
    const Project p{.id = "p1", .name = "P", .rootPath = dir_->filePath("project"), .storageTarget = "local",
                    .createdAt = now, .updatedAt = now};
    AppDatabase* db = db_.get();
    // The project is captured by value, and await holds the test until the insert has finished.
    // The asset from source() names p1 as its project and the generation rows carry that id, so
    // the project is stored first.
    await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
    server_ = std::make_unique<FakeHttpServer>();
    // A failed listen leaves init() right here, before http_ exists. QtTest then skips the test
    // body, so nothing runs with half a fixture.
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
}

void TestReelPicking::cleanup() {
    // failedRuns() switches the default language. Restoring it here works even when a failed check
    // leaves that test early, and later tests see Indonesian again.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    // Users go before what they use: the network manager before the server it talks to, the
    // repository before its database, and the directory last because the database file is inside
    // it.
    http_.reset();
    server_.reset();
    generations_.reset();
    db_.reset();
    dir_.reset();
}

// Needs init() to have run, since it reads the listening server's address and passes the raw
// network manager pointer. The returned client must not outlive that manager.
Gemini TestReelPicking::gemini() {
    GeminiOptions options;
    // The /v1beta prefix becomes part of each request path, which is why the tests register and
    // expect paths such as /v1beta/models/text-model:generateContent.
    options.baseUrl = server_->url(QStringLiteral("/v1beta"));
    options.transferTimeoutMs = 5000;
    // A constant 1 for every attempt, so a retried request does not hold up the tests.
    options.backoff = [](int) { return 1; };
    AiModelSet models;
    // Two different names make the choice visible: runs whose last argument is false must reach
    // text-model, and those with true pro-model.
    models.text = QStringLiteral("text-model");
    models.pro = QStringLiteral("pro-model");
    return Gemini(QStringLiteral("test-key"), models, http_.get(), options);
}

// Only the duration varies, because it decides how many windows a run has. The title Talk shows up
// again in the prompt text stored with a run.
MediaAsset TestReelPicking::source(qint64 durationMs) const {
    MediaAsset a;
    a.id = "a1";
    a.projectId = "p1";
    a.sourceType = "local";
    a.title = "Talk";
    a.durationMs = durationMs;
    a.createdAt = QDateTime::currentDateTime();
    return a;
}

// Reads the whole table rather than filtering by project or kind, so an unexpected extra row also
// breaks the count checks.
QList<GenerationRow> TestReelPicking::generationRows() {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
}

// --- Word index ----------------------------------------------------------------------------------

void TestReelPicking::wordIndex_data() {
    // The op picks the method under test. For "at" the expected value is a word's position, with
    // -1 for none; for "start" and "end" it is a time in milliseconds.
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("at: before the first word") << "at" << false << qint64(999) << qint64(-1);
    QTest::newRow("at: a word's start") << "at" << false << qint64(1000) << qint64(0);
    // A word covers its start but not its end: 1499 is still word 0, while 1500 belongs to word 1,
    // which begins there. Without this rule, touching words would both claim 1500.
    QTest::newRow("at: last ms of a word") << "at" << false << qint64(1499) << qint64(0);
    QTest::newRow("at: end belongs to the next word") << "at" << false << qint64(1500) << qint64(1);
    QTest::newRow("at: in a gap") << "at" << false << qint64(2000) << qint64(-1);
    QTest::newRow("at: inside the last word") << "at" << false << qint64(3599) << qint64(2);
    QTest::newRow("at: past the last word") << "at" << false << qint64(3600) << qint64(-1);
    QTest::newRow("at: no words") << "at" << true << qint64(1000) << qint64(-1);

    QTest::newRow("start: inside a word") << "start" << false << qint64(1200) << qint64(1000);
    QTest::newRow("start: 0.3 s before a word") << "start" << false << qint64(2700) << qint64(3000);
    // The reach is inclusive. From 2600 the next word is 3000 - 2600 = 400 ms away and is taken;
    // from 2500 it is 500 ms away and the time stays as it is.
    QTest::newRow("start: exactly 0.4 s before") << "start" << false << qint64(2600) << qint64(3000);
    QTest::newRow("start: 0.5 s before stays") << "start" << false << qint64(2500) << qint64(2500);
    QTest::newRow("start: before the first word") << "start" << false << qint64(700) << qint64(1000);
    // A start outside any word only looks forward. The last word ended 100 ms earlier, well within
    // reach, yet 3700 is left alone.
    QTest::newRow("start: past the last word") << "start" << false << qint64(3700) << qint64(3700);
    QTest::newRow("start: no words") << "start" << true << qint64(700) << qint64(700);

    QTest::newRow("end: inside a word") << "end" << false << qint64(1200) << qint64(1500);
    QTest::newRow("end: 0.3 s after a word") << "end" << false << qint64(2300) << qint64(2000);
    // The mirror of the start rule: 2400 lies 400 ms after the end at 2000 and moves back to it,
    // while 2500 lies 500 ms after and stays.
    QTest::newRow("end: exactly 0.4 s after") << "end" << false << qint64(2400) << qint64(2000);
    QTest::newRow("end: 0.5 s after stays") << "end" << false << qint64(2500) << qint64(2500);
    // 3600 is no longer inside the last word, because ends are exclusive, but it is 0 ms after
    // that word's end and so keeps its value.
    QTest::newRow("end: on a word's end") << "end" << false << qint64(3600) << qint64(3600);
    QTest::newRow("end: after the last word") << "end" << false << qint64(3900) << qint64(3600);
    // An end outside any word only looks back. The first word starts just 100 ms later, but
    // nothing ends before 900, so the time is unchanged.
    QTest::newRow("end: before the first word") << "end" << false << qint64(900) << qint64(900);
    QTest::newRow("end: no words") << "end" << true << qint64(900) << qint64(900);
}

void TestReelPicking::wordIndex() {
    QFETCH(QString, op);
    QFETCH(bool, empty);
    QFETCH(qint64, time);
    QFETCH(qint64, expected);
    const WordIndex index = empty ? WordIndex() : threeWords();
    if (op == "at") {
        // QCOMPARE needs the same type on both sides, and the cast brings the position to the type
        // of the table column.
        QCOMPARE(qint64(index.indexAt(time)), expected);
    } else if (op == "start") {
        QCOMPARE(index.snapStart(time), expected);
    } else {
        QCOMPARE(index.snapEnd(time), expected);
    }
}

// --- Windows, lines and prompt -------------------------------------------------------------------

void TestReelPicking::windows_data() {
    // Windows are at most 1,500,000 ms long and start 1,470,000 ms apart, so neighbours share
    // 30,000 ms. A passage cut by one window's end can then be seen whole in the next if it fits
    // in the shared part.
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<std::vector<TimeSpan>>("expected");
    QTest::newRow("short") << qint64(60000) << spans({{0, 60000}});
    QTest::newRow("exactly 25 minutes") << qint64(1500000) << spans({{0, 1500000}});
    // A single millisecond too many already opens a second window. It starts at 1,470,000 and is
    // 30,001 ms long, nearly all of it shared with the first.
    QTest::newRow("one ms more") << qint64(1500001) << spans({{0, 1500000}, {1470000, 1500001}});
    // 1,470,000 + 1,500,000 = 2,970,000, exactly the duration. No third window follows, although
    // one starting at 2,940,000 would still lie inside the source.
    QTest::newRow("second window ends at the end") << qint64(2970000) << spans({{0, 1500000}, {1470000, 2970000}});
    QTest::newRow("third window") << qint64(3000000)
                                  << spans({{0, 1500000}, {1470000, 2970000}, {2940000, 3000000}});
}

void TestReelPicking::windows() {
    QFETCH(qint64, duration);
    QFETCH(std::vector<TimeSpan>, expected);
    const QList<TimeSpan> windows = reelPickWindows(duration);
    // Copied into a vector because that is the type the table column holds, and QCOMPARE wants
    // equal types.
    QCOMPARE(std::vector<TimeSpan>(windows.begin(), windows.end()), expected);
}

void TestReelPicking::promptLines_data() {
    // A segment is listed when it ends after from and starts before until, and it is then written
    // whole. With from at 2250 the first one, which ends at 2250, is out; with until at 10001 the
    // second, which starts at 10000, is in.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("until");  // -1: no limit
    QTest::addColumn<QString>("expected");
    const QString first = "[1.50-2.25] halo semua\n";
    // Times are printed in seconds with two decimals: 12010 ms becomes 12.01.
    const QString second = "[10.00-12.01] apa kabar\n";
    QTest::newRow("all") << qint64(0) << qint64(-1) << first + second;
    QTest::newRow("segment ending at from is left out") << qint64(2250) << qint64(-1) << second;
    QTest::newRow("straddling from is whole") << qint64(2000) << qint64(-1) << first + second;
    QTest::newRow("segment starting at until is left out") << qint64(0) << qint64(10000) << first;
    QTest::newRow("straddling until is whole") << qint64(0) << qint64(10001) << first + second;
    QTest::newRow("nothing in the span") << qint64(3000) << qint64(9000) << QString();
}

void TestReelPicking::promptLines() {
    QFETCH(qint64, from);
    QFETCH(qint64, until);
    QFETCH(QString, expected);
    Transcript t;
    t.segments = {segment({word(1500, 1800, "halo"), word(1800, 2250, "semua")}),
                  segment({word(10000, 11000, "apa"), word(11000, 12010, "kabar")})};
    // The table cannot leave a number out, so -1 stands for no limit and is turned into an empty
    // optional here.
    QCOMPARE(t.toPromptLines(from, until < 0 ? std::nullopt : std::optional<qint64>(until)), expected);
}

void TestReelPicking::promptText() {
    ReelPickRequest request;
    // Deliberately different from the 7 passed to the builder below. The prompt must ask for the
    // number in the argument, since a run asks each window for its own share and not for
    // request.count.
    request.count = 5;
    request.targetSeconds = 45;
    request.language = "English";
    request.style = ClipStyle::motivasi;
    // The spaces around this and around the extra instructions must be gone in the prompt.
    request.niche = "  fitness ";
    request.extraInstructions = " no swearing ";
    // The whole text is compared, so any change to wording, line order or blank lines in the
    // builder has to be repeated here. The escapes are dashes and a plus-minus sign, which is why
    // the literal is read as UTF-8.
    const QString expected = QString::fromUtf8(
        "Pilih 7 reel terbaik dari transkrip di bawah.\n\nAturan:\n"
        "- Setiap reel: 1 HOOK (2\u20136 detik, kalimat paling menarik: pertanyaan, klaim berani, angka, emosi) lalu "
        "1\u20134 CLIP berurutan yang membentuk cerita utuh dan masuk akal tanpa konteks lain.\n"
        "- Target durasi total sekitar 45 detik (boleh \u00B130%).\n"
        "- Hook boleh diambil dari bagian mana saja, clip harus koheren.\n"
        "- Mulai & akhiri di batas kalimat, jangan memotong kata.\n"
        "- Gaya konten: Motivasi.\n"
        "- Niche: fitness.\n"
        "- Instruksi tambahan: no swearing\n"
        "- Tulis title, hook_text, dan reason dalam bahasa English.\n"
        "- viral_score 0\u2013100.\n\n"
        "Transkrip ([mulai-selesai] dalam detik):\n"
        "[0.00-1.00] x\n");
    QCOMPARE(buildReelPickPrompt(request, "[0.00-1.00] x\n", 7), expected);
}

void TestReelPicking::promptVariants_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");
    const QString free = "Durasi bebas: ikuti panjang cerita yang utuh (boleh lebih dari 3 menit), jangan dipaksa pendek.";
    // 90 seconds is the last target that allows 1 to 4 clips; 91 allows up to 8. The language
    // "auto" is not printed but replaced by a phrase asking for the transcript's own language.
    QTest::newRow("target 90") << 90 << "auto"
                               << QStringList{QString::fromUtf8("lalu 1\u20134 CLIP"), "sekitar 90 detik",
                                              "reason dalam bahasa yang sama dengan transkrip/isi.\n"}
                               << QStringList{free};
    QTest::newRow("target 91") << 91 << "Indonesian"
                               << QStringList{QString::fromUtf8("lalu 1\u20138 CLIP"), "sekitar 91 detik",
                                              "reason dalam bahasa Indonesian.\n"}
                               << QStringList{free};
    // A target of 0 means free length: the sentence about the target duration gives way to the
    // free-length one, and the higher clip limit applies.
    QTest::newRow("free length") << 0 << "auto" << QStringList{QString::fromUtf8("lalu 1\u20138 CLIP"), "\n- " + free + "\n"}
                                 << QStringList{"Target durasi"};
}

void TestReelPicking::promptVariants() {
    QFETCH(int, target);
    QFETCH(QString, language);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    ReelPickRequest request;
    request.targetSeconds = target;
    request.language = language;
    const QString prompt = buildReelPickPrompt(request, "[0.00-1.00] x\n", 3);
    for (const QString& part : contains) {
        // The missing part is given as the message, since the row name alone would not tell which
        // of the phrases failed.
        QVERIFY2(prompt.contains(part), qPrintable(part));
    }
    for (const QString& part : lacks) {
        QVERIFY2(!prompt.contains(part), qPrintable(part));
    }
    // Without niche and extra instructions their lines are absent.
    QVERIFY(!prompt.contains("Niche"));
    QVERIFY(!prompt.contains("Instruksi tambahan"));
}

// --- Answers -------------------------------------------------------------------------------------

void TestReelPicking::parsing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");  // title|score|hook|clips|hookText|reason per suggestion, "; " between

    // The model answers in seconds and the suggestion holds milliseconds: 9.25 becomes 9250.
    QTest::newRow("complete") << QByteArray(R"({"reels":[{"title":"T","hook_text":"H","hook":{"start":1.5,"end":4},)"
                                            R"("clips":[{"start":5,"end":9.25}],"reason":"R","viral_score":77}]})")
                              << "T|77|1500-4000|5000-9250|H|R";
    // Only the hook is required. A missing title becomes Reel, a missing score 0, and the clips
    // and texts stay empty.
    QTest::newRow("defaults") << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3}}]})") << "Reel|0|1000-3000|||";
    QTest::newRow("score clamped high") << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3},"viral_score":120}]})")
                                        << "Reel|100|1000-3000|||";
    QTest::newRow("score clamped low") << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3},"viral_score":-5}]})")
                                       << "Reel|0|1000-3000|||";
    // 64.5 goes up to 65; rounding half to even would give 64.
    QTest::newRow("score rounded") << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3},"viral_score":64.5}]})")
                                   << "Reel|65|1000-3000|||";
    // The value is far outside the range of an int and must still end at 100, so the clamp has to
    // come before any conversion to int.
    QTest::newRow("huge score") << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3},"viral_score":1e308}]})")
                                << "Reel|100|1000-3000|||";
    // A value of the wrong type is treated like a missing one and does not cost the whole
    // suggestion. Even the score "90" is not read as a number, because it is a string.
    QTest::newRow("texts of the wrong type") << QByteArray(R"({"reels":[{"title":5,"reason":[],"hook_text":null,)"
                                                           R"("hook":{"start":1,"end":3},"viral_score":"90"}]})")
                                             << "Reel|0|1000-3000|||";
    // 2.0625 has an exact binary form, so this is a true half: 2062.5 ms becomes 2063, where
    // rounding half to even would give 2062.
    QTest::newRow("milliseconds rounded half away") << QByteArray(R"({"reels":[{"hook":{"start":2.0625,"end":3}}]})")
                                                    << "Reel|0|2063-3000|||";
    // Five entries fail, each in its own way: a string as start, no object at all, no end, a
    // boolean as start, and times too large for milliseconds. Only 10 to 12 survives, and the
    // suggestion itself is kept.
    QTest::newRow("bad clips left out")
        << QByteArray(R"({"reels":[{"hook":{"start":1,"end":3},"clips":[{"start":"5","end":9},7,{"start":5},)"
                      R"({"start":true,"end":9},{"start":1e300,"end":2e300},{"start":10,"end":12}]}]})")
        << "Reel|0|1000-3000|10000-12000||";
    // Without a usable hook the item is dropped, whatever else it holds. The last item stays
    // although its clips are not a list; it then has no clips, and it is snapToWords() that
    // rejects such a suggestion later.
    QTest::newRow("items without a hook skipped")
        << QByteArray(R"({"reels":[{"title":"no hook"},{"title":"bad","hook":{"start":"1","end":3}},)"
                      R"({"title":"huge","hook":{"start":-1e300,"end":3}},"text",null,)"
                      R"({"title":"ok","hook":{"start":1,"end":2},"clips":"none"}]})")
        << "ok|0|1000-2000|||";
    // This and the next two rows are valid JSON of the wrong shape. They give an empty list and no
    // failure, which is what lets a run report that nothing valid was found.
    QTest::newRow("reels not a list") << QByteArray(R"({"reels":{"hook":{"start":1,"end":3}}})") << QString();
    QTest::newRow("not an object") << QByteArray(R"([{"hook":{"start":1,"end":3}}])") << QString();
    QTest::newRow("a bare number") << QByteArray("42") << QString();
}

void TestReelPicking::parsing() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    QStringList got;
    for (const ReelSuggestion& s : parseReelSuggestions(json::parse(answer))) {
        QStringList clips;
        for (const TimeSpan& c : s.clips) {
            clips << QString("%1-%2").arg(c.startMs).arg(c.endMs);
        }
        // One flat string per suggestion keeps the table readable and puts all fields and their
        // order into a single comparison.
        got << QString("%1|%2|%3-%4|%5|%6|%7")
                   .arg(s.title)
                   .arg(s.viralScore)
                   .arg(s.hook.startMs)
                   .arg(s.hook.endMs)
                   .arg(clips.join(','), s.hookText, s.reason);
    }
    QCOMPARE(got.join("; "), expected);
}

void TestReelPicking::snapping_data() {
    // hookAfter and clipsAfter count only where kept is true; the other rows fill them with empty
    // values.
    QTest::addColumn<TimeSpan>("hook");
    QTest::addColumn<std::vector<TimeSpan>>("clips");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<bool>("withWords");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<TimeSpan>("hookAfter");
    QTest::addColumn<std::vector<TimeSpan>>("clipsAfter");

    // Words: 1000-1500 a, 1500-2000 b, 3000-3600 c.
    QTest::newRow("snapped onto words") << TimeSpan{1100, 1900} << spans({{1900, 3300}}) << qint64(60000) << true << true
                                        << TimeSpan{1000, 2000} << spans({{1500, 3600}});
    // No word is near, so snapping leaves the 790 ms as they are. That is under the 800 ms
    // minimum, and a hook that is too short takes the whole suggestion with it, however good the
    // clips are.
    QTest::newRow("hook of 0.79 s drops the suggestion")
        << TimeSpan{5000, 5790} << spans({{1000, 2000}}) << qint64(60000) << true << false << TimeSpan{}
        << std::vector<TimeSpan>{};
    QTest::newRow("hook of exactly 0.8 s stays") << TimeSpan{5000, 5800} << spans({{1000, 2000}}) << qint64(60000)
                                                 << true << true << TimeSpan{5000, 5800} << spans({{1000, 2000}});
    // Clips are judged one by one: 990 ms is too short, while 1000 ms passes in the row above. The
    // suggestion lives on with the clips that remain.
    QTest::newRow("clip of 0.99 s left out") << TimeSpan{1000, 2000} << spans({{5000, 5990}, {6000, 9000}})
                                             << qint64(60000) << true << true << TimeSpan{1000, 2000}
                                             << spans({{6000, 9000}});
    QTest::newRow("no clip left drops it") << TimeSpan{1000, 2000} << spans({{5000, 5990}}) << qint64(60000) << true
                                           << false << TimeSpan{} << std::vector<TimeSpan>{};
    QTest::newRow("no clips at all") << TimeSpan{1000, 2000} << std::vector<TimeSpan>{} << qint64(60000) << true
                                     << false << TimeSpan{} << std::vector<TimeSpan>{};
    // The negative start moves to 0 and the late end to 60,000, the duration. Both spans are still
    // long enough afterwards.
    QTest::newRow("clamped to the source") << TimeSpan{-4000, 1000} << spans({{58000, 90000}}) << qint64(60000)
                                           << false << true << TimeSpan{0, 1000} << spans({{58000, 60000}});
    // Both ends are clamped to 60,000, which leaves a length of 0, so the minimum length also
    // removes spans that lie wholly outside the source.
    QTest::newRow("past the end collapses") << TimeSpan{70000, 75000} << spans({{1000, 2000}}) << qint64(60000)
                                            << false << false << TimeSpan{} << std::vector<TimeSpan>{};
    // The ends are not swapped; a reversed span counts as too short.
    QTest::newRow("reversed span dropped") << TimeSpan{5000, 2000} << spans({{1000, 2000}}) << qint64(60000) << false
                                           << false << TimeSpan{} << std::vector<TimeSpan>{};
}

void TestReelPicking::snapping() {
    QFETCH(TimeSpan, hook);
    QFETCH(std::vector<TimeSpan>, clips);
    QFETCH(qint64, duration);
    QFETCH(bool, withWords);
    QFETCH(bool, kept);
    QFETCH(TimeSpan, hookAfter);
    QFETCH(std::vector<TimeSpan>, clipsAfter);
    ReelSuggestion s = suggestion(50, hook, clips, "Mine");
    s.reason = "why";
    s.hookText = "look";
    // In the first row the hook 1100-1900 grows to 1000-2000, because each end lies inside a word
    // and moves to that word's edge. Its clip 1900-3300 starts inside b and ends inside c, giving
    // 1500-3600, so after snapping the clip may overlap the hook.
    const std::optional<ReelSuggestion> snapped = s.snapToWords(duration, withWords ? threeWords() : WordIndex());
    QCOMPARE(snapped.has_value(), kept);
    // The result may only be dereferenced when it holds a value; the check above has already
    // compared that with the table.
    if (kept) {
        QCOMPARE(snapped->hook, hookAfter);
        QCOMPARE(snapped->clips, clipsAfter);
        QCOMPARE(snapped->title, QString("Mine"));
        QCOMPARE(snapped->reason, QString("why"));
        QCOMPARE(snapped->hookText, QString("look"));
        QCOMPARE(snapped->viralScore, 50);
    }
}

void TestReelPicking::picking() {
    // b's hook overlaps a's by 600 of 1000 ms: left out. c overlaps a by exactly half: kept.
    const ReelSuggestion a = suggestion(80, {10000, 11000}, spans({{20000, 30000}}), "a");
    // The 600 ms are measured against the shorter hook. Against b's own 1600 ms they would be 37.5
    // percent, and b would stay.
    const ReelSuggestion b = suggestion(60, {10400, 12000}, spans({{20000, 30000}}), "b");
    // Its clips are the same as a's and it is still picked: only hooks decide whether two
    // suggestions repeat each other.
    const ReelSuggestion c = suggestion(70, {10500, 11500}, spans({{20000, 30000}}), "c");
    const ReelSuggestion d = suggestion(90, {40000, 41000}, spans({{50000, 60000}}), "d");
    const ReelSuggestion e = suggestion(10, {70000, 71000}, spans({{80000, 90000}}), "e");
    auto titles = [](const std::vector<ReelSuggestion>& list) {
        QStringList t;
        for (const auto& s : list) t << s.title;
        return t.join(',');
    };
    QCOMPARE(titles(pickReels({a, b, c, d, e}, 10)), QString("d,a,c,e"));
    // The limit applies after ranking, so the two best remain and not the first two given.
    QCOMPARE(titles(pickReels({a, b, c, d, e}, 2)), QString("d,a"));
    // b comes first here but still loses to a, because the better score is placed before overlaps
    // are judged.
    QCOMPARE(titles(pickReels({b, a}, 10)), QString("a"));
    QCOMPARE(titles(pickReels({a, d}, 0)), QString());
}

void TestReelPicking::segmentsOfASuggestion() {
    ReelSuggestion s = suggestion(50, {1000, 2500}, spans({{3000, 8000}, {9000, 12000}}));
    s.hookText = "Tonton ini";
    const std::vector<ReelSegment> segments = s.toSegments("asset-7");
    // Checked first, since the loop below uses the same position in the list of expected values.
    QCOMPARE(segments.size(), std::size_t(3));
    // The hook comes first and the clips follow in their own order. Only the hook carries the hook
    // text as its label.
    const std::vector<std::tuple<SegmentType, qint64, qint64, QString>> expected{
        {SegmentType::hook, 1000, 2500, "Tonton ini"},
        {SegmentType::clip, 3000, 8000, ""},
        {SegmentType::clip, 9000, 12000, ""}};
    // Collects the ids to prove them distinct: a repeated id would leave fewer than three entries.
    QSet<QString> ids;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ReelSegment& seg = segments[i];
        QCOMPARE(seg.type, std::get<0>(expected[i]));
        QCOMPARE(seg.startMs, std::get<1>(expected[i]));
        QCOMPARE(seg.endMs, std::get<2>(expected[i]));
        QCOMPARE(seg.label, std::get<3>(expected[i]));
        QCOMPARE(seg.assetId, QString("asset-7"));
        QCOMPARE(seg.cropX, 0.5);
        QCOMPARE(seg.cropY, 0.5);
        QVERIFY(!seg.multicam);
        QVERIFY(!seg.id.isEmpty());
        ids.insert(seg.id);
    }
    QCOMPARE(ids.size(), 3);
}

// --- Whole runs ----------------------------------------------------------------------------------

void TestReelPicking::negativeUsageCostsNothing() {
    Transcript t;
    t.segments = {segment({word(10000, 11000, "satu"), word(11000, 13000, "dua")})};
    // Negative counts taken at face value would give a negative cost. They must count as zero in
    // the returned result as well as in the stored row.
    server_->setFallback([](const HttpRequest&) {
        return HttpResponse::json(answerBody(R"({"reels":[{"title":"A","hook":{"start":10,"end":11},)"
                                             R"("clips":[{"start":11,"end":13}],"reason":"","viral_score":50}]})",
                                             -1000000, -200000));
    });
    AiService service(generations_);
    // The empty braces stand for no cancel token and no progress callback; a run has to work
    // without either.
    const ReelPickResult result =
        await(service.suggestReels(gemini(), source(3000000), {}, {}, ReelPickRequest{}, t, true));
    QCOMPARE(result.costUsd, 0.0);
    const QList<GenerationRow> rows = generationRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].costUsd, 0.0);
    QCOMPARE(rows[0].inputTokens, qint64(0));
    QCOMPARE(rows[0].outputTokens, qint64(0));
}

void TestReelPicking::twoWindowRun() {
    // 1,500,001 ms: windows (0, 1,500,000) and (1,470,000, 1,500,001).
    Transcript t;
    // The first two segments lie in the first window only. The third lies between 1,470,000 and
    // 1,500,000, the part that both windows share, so it is sent twice.
    t.segments = {segment({word(10000, 10600, "Kenapa"), word(10600, 11200, "gagal?"), word(11200, 12000, "Karena")}),
                  segment({word(20000, 21000, "cerita"), word(21000, 25000, "panjang")}),
                  segment({word(1480000, 1481000, "akhir"), word(1481000, 1484000, "video")})};
    // Shared so that the count survives in the handler the server keeps. Answers are chosen by
    // arrival, so this test relies on the windows being asked in order.
    auto turn = std::make_shared<int>(0);
    server_->on("POST", "/v1beta/models/text-model:generateContent", [turn](const HttpRequest&) {
        ++*turn;
        if (*turn == 1) {
            // Times off the word boundaries; the second reel's clip is too short and it is dropped.
            return HttpResponse::json(answerBody(
                R"({"reels":[{"title":"Gagal","hook_text":"Kenapa?","hook":{"start":10.1,"end":11.9},)"
                R"("clips":[{"start":19.8,"end":24.9}],"reason":"kuat","viral_score":70},)"
                R"({"title":"Pendek","hook":{"start":20,"end":21},"clips":[{"start":30,"end":30.5}],)"
                R"("reason":"","viral_score":95}]})",
                1000, 200));
        }
        // A repeat of the first hook with a lower score, and a new reel at the end.
        return HttpResponse::json(answerBody(
            R"({"reels":[{"title":"Ulang","hook":{"start":10,"end":12},"clips":[{"start":20,"end":25}],)"
            R"("reason":"","viral_score":60},)"
            R"({"title":"Akhir","hook":{"start":1480.2,"end":1480.9},"clips":[{"start":1481,"end":1484}],)"
            R"("reason":"r","viral_score":80}]})",
            3000, 400));
    });
    ReelPickRequest request;
    request.count = 3;
    request.targetSeconds = 30;
    request.style = ClipStyle::lucu;
    request.extraInstructions = " be brief ";
    QList<QPair<int, int>> progress;
    AiService service(generations_);
    const ReelPickResult result = await(service.suggestReels(
        gemini(), source(1500001), makeCancelToken(), [&](int done, int total) { progress.append({done, total}); },
        request, t, false));

    const QList<HttpRequest> requests = server_->requests();
    // One request per window and one progress call after each, as done and total.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    // Counts: ceil(1,500,000 × 3 / 1,500,001) + 1 = 4 and ceil(30,001 × 3 / 1,500,001) + 1 = 2.
    const QString firstPrompt = promptOf(requests[0]);
    const QString secondPrompt = promptOf(requests[1]);
    // The share is rounded up and one reel is added, so the windows together propose 6 reels for 3
    // wanted. The surplus makes up for proposals lost to snapping and to repeated hooks.
    QVERIFY2(firstPrompt.startsWith("Pilih 4 reel terbaik"), qPrintable(firstPrompt.left(40)));
    QVERIFY2(secondPrompt.startsWith("Pilih 2 reel terbaik"), qPrintable(secondPrompt.left(40)));
    QVERIFY(firstPrompt.contains("Gaya konten: Lucu / menghibur.\n"));
    QVERIFY(firstPrompt.endsWith("dalam detik):\n[10.00-12.00] Kenapa gagal? Karena\n[20.00-25.00] cerita panjang\n"
                                 "[1480.00-1484.00] akhir video\n"));
    QVERIFY(secondPrompt.endsWith("dalam detik):\n[1480.00-1484.00] akhir video\n"));
    for (const HttpRequest& r : requests) {
        const GeminiJson body = requestJson(r);
        QCOMPARE(QString::fromStdString(body["systemInstruction"]["parts"][0]["text"].get<std::string>()),
                 QString("Kamu adalah editor video short-form (TikTok, Reels, Shorts) yang sangat berpengalaman. "
                         "Tugasmu memilih potongan dari transkrip video panjang yang paling berpotensi viral. "
                         "Gunakan HANYA timestamp yang ada di transkrip. Waktu dalam detik (desimal)."));
        QCOMPARE(body["generationConfig"]["temperature"].get<double>(), 0.4);
        // Compared as text, so the order of the keys counts too. hook_text is described but not
        // required, which matches the parser accepting answers without it.
        QCOMPARE(QByteArray::fromStdString(json::dump(body["generationConfig"]["responseSchema"])),
                 QByteArray(R"({"type":"OBJECT","properties":{"reels":{"type":"ARRAY","items":{"type":"OBJECT",)"
                            R"("properties":{"title":{"type":"STRING"},"hook_text":{"type":"STRING"},)"
                            R"("hook":{"type":"OBJECT","properties":{"start":{"type":"NUMBER"},"end":{"type":"NUMBER"}},)"
                            R"("required":["start","end"]},"clips":{"type":"ARRAY","items":{"type":"OBJECT",)"
                            R"("properties":{"start":{"type":"NUMBER"},"end":{"type":"NUMBER"}},)"
                            R"("required":["start","end"]}},"reason":{"type":"STRING"},)"
                            R"("viral_score":{"type":"INTEGER"}},)"
                            R"("required":["title","hook","clips","reason","viral_score"]}}},"required":["reels"]})"));
    }

    // Snapped to words, ranked by score; the repeated hook and the reel without a usable clip are gone.
    QCOMPARE(result.suggestions.size(), std::size_t(2));
    QCOMPARE(result.suggestions[0].title, QString("Akhir"));
    QCOMPARE(result.suggestions[0].hook, (TimeSpan{1480000, 1481000}));
    QCOMPARE(result.suggestions[0].clips, spans({{1481000, 1484000}}));
    QCOMPARE(result.suggestions[1].title, QString("Gagal"));
    // 10.1 s lies in the first word and moves back to 10000; 11.9 s lies in the third and moves on
    // to 12000. The reel titled Ulang gives this same hook, and with 60 against 70 it is the one
    // left out.
    QCOMPARE(result.suggestions[1].hook, (TimeSpan{10000, 12000}));
    // The clip's start of 19.8 s is in no word but only 200 ms before one, so it moves to 20000;
    // 24.9 s lies in the last word and moves to 25000.
    QCOMPARE(result.suggestions[1].clips, spans({{20000, 25000}}));
    QCOMPARE(result.suggestions[1].hookText, QString("Kenapa?"));
    // Flash prices for 4,000 in and 600 out.
    const double cost = 4000 / 1e6 * 0.3 + 600 / 1e6 * 2.5;
    // 0.0012 for the input and 0.0015 for the output, 0.0027 in all. The sums may differ in the
    // last bits, so the comparison is fuzzy.
    QVERIFY(qFuzzyCompare(result.costUsd, cost));

    const QList<GenerationRow> rows = generationRows();
    // The run is stored as one row with the tokens of both windows added up, not as one row per
    // request.
    QCOMPARE(rows.size(), 1);
    const GenerationRow& row = rows[0];
    QCOMPARE(row.kind, QString("clips"));
    QCOMPARE(row.model, QString("text-model"));
    QCOMPARE(row.projectId, std::optional<QString>("p1"));
    // The column holds a short summary and not the prompt that was sent: clips, the title, the
    // style and the target length, then the trimmed extra instructions after a space.
    QCOMPARE(row.prompt, QString("clips:Talk:lucu:30s be brief"));
    QCOMPARE(row.inputTokens, qint64(4000));
    QCOMPARE(row.outputTokens, qint64(600));
    QVERIFY(qFuzzyCompare(row.costUsd, cost));
    // Holds the final picks after snapping and ranking, with hook times in milliseconds, and not
    // the model's raw answers.
    QCOMPARE(row.outputText, std::optional<QString>(R"([{"title":"Akhir","score":80,"hook":[1480000,1481000]},)"
                                                    R"({"title":"Gagal","score":70,"hook":[10000,12000]}])"));
    QVERIFY(!row.cacheKey.has_value());
}

void TestReelPicking::blankWindowIsSkipped() {
    // Nothing is said in the second window: one request, one progress call, with the pro model.
    Transcript t;
    t.segments = {segment({word(10000, 11000, "satu"), word(11000, 13000, "dua")})};
    server_->setFallback([](const HttpRequest&) {
        return HttpResponse::json(answerBody(R"({"reels":[{"title":"A","hook":{"start":10,"end":11},)"
                                             R"("clips":[{"start":11,"end":13}],"reason":"","viral_score":50}]})",
                                             10, 20));
    });
    QList<QPair<int, int>> progress;
    AiService service(generations_);
    const ReelPickResult result =
        await(service.suggestReels(gemini(), source(3000000), {}, [&](int d, int n) { progress.append({d, n}); },
                                   ReelPickRequest{}, t, true));
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].path, QString("/v1beta/models/pro-model:generateContent"));
    // 3,000,000 ms make three windows and only the first has words. The total still counts all
    // three, so a caller cannot expect the calls to reach the total.
    QCOMPARE(progress, (QList<QPair<int, int>>{{1, 3}}));
    QCOMPARE(result.suggestions.size(), std::size_t(1));
    // 10 tokens in cost 0.0000125 and 20 out cost 0.0002, at the rates for the pro model.
    QVERIFY(qFuzzyCompare(result.costUsd, 10 / 1e6 * 1.25 + 20 / 1e6 * 10.0));
    const QList<GenerationRow> rows = generationRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].model, QString("pro-model"));
    // An untouched request has the style edukasi and a target of 0. The space before the extra
    // instructions is written even when there are none.
    QCOMPARE(rows[0].prompt, QString("clips:Talk:edukasi:0s "));
}

void TestReelPicking::failedRuns_data() {
    QTest::addColumn<QList<int>>("statuses");      // per window
    QTest::addColumn<QList<QByteArray>>("texts");  // answer texts per window
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("language");  // of the interface

    const QByteArray good = R"({"reels":[{"hook":{"start":10,"end":12},"clips":[{"start":20,"end":25}],"viral_score":5}]})";
    // One unreadable answer fails the whole run. The good reel of the first window is not returned
    // and no row is stored.
    QTest::newRow("not JSON") << QList<int>{200, 200} << QList<QByteArray>{good, "reels: none"}
                              << id().aisAnswerWasntValid() << 0 << QStringLiteral("id");
    QTest::newRow("second window fails") << QList<int>{200, 404} << QList<QByteArray>{good, good}
                                         << id().modelNotFoundPick() << 0 << QStringLiteral("id");
    // Here both answers can be parsed, so the run counts as done and is stored before it fails for
    // lack of suggestions.
    QTest::newRow("valid JSON without reels") << QList<int>{200, 200} << QList<QByteArray>{"{}", R"({"reels":[1,"x"]})"}
                                              << id().aiFoundNoValid() << 1 << QStringLiteral("id");
    // The two proposals are lost at different steps: the first has a string as its hook start and
    // fails in parsing, the second has a hook of 500 ms and falls to the minimum length in
    // snapping. Both lead to the same message.
    QTest::newRow("every proposal unusable")
        << QList<int>{200, 200}
        << QList<QByteArray>{R"({"reels":[{"hook":{"start":"10","end":12},"clips":[]}]})",
                             R"({"reels":[{"hook":{"start":30,"end":30.5},"clips":[{"start":20,"end":25}]}]})"}
        << id().aiFoundNoValid() << 1 << QStringLiteral("id");
    // In the interface's language.
    for (const char* language : {"ar", "en"}) {
        // Looked up directly and not through the default language, which failedRuns() only
        // switches once a row is running.
        const auto texts = lookupAppLocalizations(QString::fromLatin1(language));
        QTest::addRow("not JSON, %s", language) << QList<int>{200, 200} << QList<QByteArray>{good, "reels: none"}
                                                << texts->aisAnswerWasntValid() << 0 << QString::fromLatin1(language);
        QTest::addRow("valid JSON without reels, %s", language)
            << QList<int>{200, 200} << QList<QByteArray>{"{}", R"({"reels":[1,"x"]})"} << texts->aiFoundNoValid() << 1
            << QString::fromLatin1(language);
    }
}

void TestReelPicking::failedRuns() {
    QFETCH(QList<int>, statuses);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QFETCH(QString, language);
    // Set before the run starts, so that the failure is worded in the row's language.
    setDefaultLocalizations(lookupAppLocalizations(language));
    Transcript t;
    t.segments = {segment({word(10000, 12000, "awal")}), segment({word(20000, 25000, "tengah")}),
                  segment({word(1480000, 1484000, "akhir")})};
    auto turn = std::make_shared<int>(0);
    server_->setFallback([=](const HttpRequest&) {
        // The index stops at the last entry, so a surplus request would repeat the last answer and
        // not read past the lists. The request count below then reveals it.
        const int i = std::min<int>((*turn)++, int(statuses.size()) - 1);
        if (statuses[i] != 200) {
            return HttpResponse::json("{}", statuses[i]);
        }
        return HttpResponse::json(answerBody(texts[i], 5, 5));
    });
    AiService service(generations_);
    const auto failure = failureOf<GeminiFailure>(
        service.suggestReels(gemini(), source(1500001), {}, {}, ReelPickRequest{}, t, false));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), message);
    // For the 404 row this also shows that the status is not retried; a second try would make
    // three requests.
    QCOMPARE(server_->requests().size(), 2);
    const QList<GenerationRow> stored = generationRows();
    QCOMPARE(stored.size(), rows);
    if (rows == 1) {
        QCOMPARE(stored[0].outputText, std::optional<QString>("[]"));
        // Both answers were counted, 5 tokens each, even though neither gave a usable reel.
        QCOMPARE(stored[0].inputTokens, qint64(10));
    }
}

void TestReelPicking::cancelledRunSendsNothing() {
    Transcript t;
    t.segments = {segment({word(10000, 12000, "awal")})};
    const CancelTokenPtr cancel = makeCancelToken();
    // Cancelled before the run begins. The transcript has words in its only window, so without the
    // cancelled token a request would go out.
    cancel->cancel();
    AiService service(generations_);
    // Cancelling ends in its own failure type, so callers can tell it from an error of the
    // service.
    QVERIFY(failureOf<CancelledFailure>(
                service.suggestReels(gemini(), source(60000), cancel, {}, ReelPickRequest{}, t, false))
                .has_value());
    QCOMPARE(server_->requests().size(), 0);
    QCOMPARE(generationRows().size(), 0);
}

void TestReelPicking::estimateBeforeRunning() {
    // Long enough for two windows; the estimate still counts one prompt over the whole transcript.
    Transcript t;
    t.segments = {segment({word(10000, 12000, "awal")}), segment({word(1480000, 1484000, "akhir")})};
    // Only the counting address is registered, since an estimate must not generate anything.
    server_->on("POST", "/v1beta/models/pro-model:countTokens",
                HttpResponse::json(R"({"totalTokens":2000})"));
    ReelPickRequest request;
    request.count = 4;
    AiService service(generations_);
    const ReelPickEstimate estimate = await(service.estimateReelPick(gemini(), t, request, true));
    QCOMPARE(estimate.inputTokens, qint64(2000));
    // The input is the counted 2000 tokens, the output an assumed 1200 for the four reels: 0.0025
    // + 0.012 = 0.0145.
    QVERIFY(qFuzzyCompare(estimate.costUsd, 2000 / 1e6 * 1.25 + 1200 / 1e6 * 10.0));
    QCOMPARE(server_->requests().size(), 1);
    const GeminiJson body = requestJson(server_->requests()[0]);
    // The estimate uses the same prompt builder with the plain count of 4, without the per-window
    // share and the extra reel that a run adds.
    QCOMPARE(QString::fromStdString(body["contents"][0]["parts"][0]["text"].get<std::string>()),
             buildReelPickPrompt(request, "[10.00-12.00] awal\n[1480.00-1484.00] akhir\n", 4));
    // An estimate leaves no trace in the generations table, which records runs.
    QCOMPARE(generationRows().size(), 0);
}

// The class is declared in this source file, so its meta-object code is included below; without it
// QtTest could not find the slots.
CUTLOOM_TEST_MAIN(TestReelPicking)

#include "tst_reel_picking.moc"
