// AiService::translateCaptions against a stand-in of the generative-language API on 127.0.0.1 that
// answers batch by batch as each test scripts it (good, a line missing, no lines, 500, slow), over a
// real database: what is sent, what is stored, what a stored answer saves and what it must not.

#include "app/ai/ai_access.h"
#include "app/captions/caption_translation.h"
#include "app/data/app_database.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/localizations.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each test scripts how a local server answers, runs the translation through the real service and
// compares three things: the batches received, the result or failure, and the rows left in the
// generations table. The server's handler parses each request into sent_, and the length of that
// list picks the next scripted reply, so requests repeated by the service count too. Runs within
// one test share a database, and that is how a later run can be served by an answer stored
// earlier. The path has to name the same text model that gemini() configures.
const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

// How the stand-in answers one batch.
enum class Reply { good, lineMissing, noLines, serverError, slow };

// The parts of one request that the tests compare, in readable form.
struct SentBatch {
    QString system;
    QString language;
    QStringList texts;
};

// Takes the prompt apart by its fixed wording, so a change of the prompt's first line or of the
// marker before the lines has to be followed here.
SentBatch readBatch(const QByteArray& body) {
    const GeminiJson request = GeminiJson::parse(body.toStdString());
    SentBatch sent;
    sent.system = QString::fromStdString(request["systemInstruction"]["parts"][0]["text"].get<std::string>());
    const QString prompt = QString::fromStdString(request["contents"][0]["parts"].back()["text"].get<std::string>());
    const qsizetype at = prompt.indexOf("Lines (JSON):\n");
    sent.language = prompt.section('\n', 0, 0).mid(QString("Target language: ").size());
    // The marker is 14 characters long with its line break; what follows it up to the end of the
    // prompt is the JSON array of lines.
    for (const auto& line : GeminiJson::parse(prompt.mid(at + 14).toStdString())) {
        sent.texts << QString::fromStdString(line["text"].get<std::string>());
    }
    return sent;
}

// The model's answer is itself JSON carried as a string, hence the dump inside the dump. The fixed
// usage of 1000 and 200 tokens gives each answered batch the same known cost.
HttpResponse answerWith(const GeminiJson& answer) {
    const GeminiJson body = {{"candidates", {{{"content", {{"parts", {{{"text", answer.dump()}}}}}}}}},
                             {"usageMetadata", {{"promptTokenCount", 1000}, {"candidatesTokenCount", 200}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

// "JA " + the text for every line, the last one left out for lineMissing.
HttpResponse reply(Reply kind, const SentBatch& sent) {
    if (kind == Reply::serverError) return HttpResponse::json(R"({"error":{"code":500,"message":"boom"}})", 500);
    GeminiJson lines = GeminiJson::array();
    // For three lines this gives 0, 2 or 3 answered lines, depending on the kind.
    const qsizetype n = kind == Reply::noLines ? 0 : kind == Reply::lineMissing ? sent.texts.size() - 1 : sent.texts.size();
    for (qsizetype i = 0; i < n; ++i) {
        lines.push_back({{"id", i}, {"text", ("JA " + sent.texts[i]).toStdString()}});
    }
    HttpResponse response = answerWith({{"lines", lines}});
    // Far longer than the 10 seconds the cancelling test allows, so that test cannot pass by
    // simply receiving the answer.
    if (kind == Reply::slow) response.delayMs = 30000;
    return response;
}

TranscriptSegment segment(qint64 start, const QString& text) {
    std::vector<Word> words;
    qint64 at = start;
    for (const QString& w : text.split(' ')) {
        words.push_back(Word{at, at + 200, w, 0.9});
        at += 250;
    }
    return TranscriptSegment{start, at, words};
}

// `count` one-word-per-line segments of asset "a" (41 make two batches: 40 and 1).
TranslatedSegments lines(int count) {
    std::vector<TranscriptSegment> segments;
    // Segments start a second apart and last 500 ms with their two words, so they do not overlap.
    for (int i = 0; i < count; ++i) segments.push_back(segment(i * 1000, QString("line %1").arg(i)));
    return {{"a", segments}};
}

}  // namespace

// Holds everything the service needs, built anew for each test, plus helpers that start a run,
// script the server and read the stored rows.
class TestCaptionTranslationRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void translatesBatchByBatchAndRecords();
    void termsAndLinksAreShieldedAndRestored();
    void storedBatchSendsNothing();
    void storedAnswerWithoutEveryLineIsAskedAgain_data();
    void storedAnswerWithoutEveryLineIsAskedAgain();
    void missingLineKeepsItsText();
    void allUntranslatedFails();
    void serverErrorKeepsEarlierBatches();
    void cancelBeforeSecondBatch();
    void slowBatchCancelled();

private:
    Gemini gemini() const;
    QFuture<CaptionTranslationResult> run(const TranslatedSegments& segments, CancelTokenPtr cancel = {},
                                          AiService::TranslationProgress progress = {}, const QStringList& terms = {});
    QList<GenerationRow> rows() const;
    // Scripts the stand-in: the reply for the n-th request (0-based), the last one for the rest.
    void script(QList<Reply> replies);

    // The directory comes first and outlives the database file in it; the service comes late
    // because it works on the database.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> http_;
    std::unique_ptr<AiService> service_;
    // The batches received so far. Its size is also the position in the script, so clearing it
    // starts the script over.
    QList<SentBatch> sent_;
};

// The service gets only the repository; the client, with the server's address and the models, is
// passed in with each run.
void TestCaptionTranslationRun::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
    insertProject(db_.get(), "p1", dir_->filePath("p"));
    service_ = std::make_unique<AiService>(std::make_shared<GenerationsRepository>(db_.get()));
    sent_.clear();
}

// Reverse order of use: the service lets go of the repository before the database closes, and the
// database closes before its directory is removed.
void TestCaptionTranslationRun::cleanup() {
    service_.reset();
    http_.reset();
    server_.reset();
    db_.reset();
    dir_.reset();
}

// The model's name is part of the request path, of the price and of the key of a stored answer, so
// the tests use the same name in all three places.
Gemini TestCaptionTranslationRun::gemini() const {
    AiModelSet models;
    models.text = "text-model";
    return geminiOn(*server_, http_.get(), models);
}

// Fixes the language to Japanese and the project to "p1", so two runs with equal segments and
// terms ask for the same thing.
QFuture<CaptionTranslationResult> TestCaptionTranslationRun::run(const TranslatedSegments& segments, CancelTokenPtr cancel,
                                                                 AiService::TranslationProgress progress,
                                                                 const QStringList& terms) {
    return service_->translateCaptions(gemini(), std::move(cancel), terms, "Japanese", std::move(progress),
                                       QString("p1"), segments);
}

QList<GenerationRow> TestCaptionTranslationRun::rows() const {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
}

// Calling it again puts a new script in place, but the position still comes from sent_, not from
// the moment of the call.
void TestCaptionTranslationRun::script(QList<Reply> replies) {
    server_->on("POST", kGenerate, [this, replies](const HttpRequest& request) {
        const SentBatch batch = readBatch(request.body);
        // Read before the batch is appended, so the first request gets reply 0. Beyond the end of
        // the list the last reply is repeated, which also covers retries.
        const Reply kind = replies.value(sent_.size(), replies.last());
        sent_.append(batch);
        return reply(kind, batch);
    });
}

// 41 lines need two batches. Checks how they are split, the progress after each batch, the joined
// result with its cost, and one stored row per batch.
void TestCaptionTranslationRun::translatesBatchByBatchAndRecords() {
    script({Reply::good});
    QList<std::pair<int, int>> progress;
    const CaptionTranslationResult result =
        await(run(lines(41), {}, [&](int done, int total) { progress.append({done, total}); }));
    QCOMPARE(sent_.size(), 2);
    QCOMPARE(sent_[0].texts.size(), 40);
    QCOMPARE(sent_[1].texts, QStringList{"line 40"});
    QCOMPARE(sent_[0].system, translationSystemPrompt("Japanese"));
    QCOMPARE(sent_[0].language, QString("Japanese"));
    QCOMPARE(progress, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    QCOMPARE(result.untranslated, 0);
    QCOMPARE(int(result.segments.size()), 1);
    QCOMPARE(int(result.segments[0].second.size()), 41);
    // The translation keeps the source segment's span and, word for word, its timings.
    const TranscriptSegment& first = result.segments[0].second[0];
    QCOMPARE(first.text(), QString("JA line 0"));
    QCOMPARE(first.startMs, qint64(0));
    QCOMPARE(first.endMs, lines(1)[0].second[0].endMs);
    // Each batch's dollars, summed.
    const double perBatch = estimateGeminiCost("text-model", TokenUsage{1000, 200});
    QVERIFY(perBatch > 0);
    // The costs are added as floating-point numbers, so a tiny difference is allowed.
    QVERIFY(qAbs(result.costUsd - 2 * perBatch) < 1e-12);
    const QList<GenerationRow> stored = rows();
    QCOMPARE(stored.size(), 2);
    QStringList prompts;
    for (const GenerationRow& row : stored) {
        prompts << row.prompt;
        QCOMPARE(row.kind, QString("text"));
        QCOMPARE(row.projectId, std::optional<QString>("p1"));
        QVERIFY(row.cacheKey && row.cacheKey->size() == 64);
    }
    // Sorted, so the check does not depend on the order in which the rows are read.
    prompts.sort();
    QCOMPARE(prompts, (QStringList{QString::fromUtf8("captions→Japanese: 1 lines"),
                                   QString::fromUtf8("captions→Japanese: 40 lines")}));
}

// Protected terms and links must come back unchanged, so the model sees numbered marks in their
// place.
void TestCaptionTranslationRun::termsAndLinksAreShieldedAndRestored() {
    script({Reply::good});
    const TranslatedSegments segments{{"a", {segment(0, "Shopee promo https://shopee.co.id/promo now")}}};
    const CaptionTranslationResult result = await(run(segments, {}, {}, {"Shopee"}));
    QCOMPARE(sent_.size(), 1);
    const QString open(QChar(0x27E6)), close(QChar(0x27E7));
    // Numbered by their place in the line: the term is 0 and the link is 1. The word inside the
    // link gets no mark of its own, as the whole link is replaced.
    QCOMPARE(sent_[0].texts, QStringList{open + "0" + close + " promo " + open + "1" + close + " now"});
    QCOMPARE(result.segments[0].second[0].text(), QString("JA Shopee promo https://shopee.co.id/promo now"));
}

// The same 41 lines twice: the second run finds both batches stored, sends nothing, costs nothing
// and adds no rows.
void TestCaptionTranslationRun::storedBatchSendsNothing() {
    script({Reply::good});
    const CaptionTranslationResult first = await(run(lines(41)));
    QCOMPARE(sent_.size(), 2);
    const CaptionTranslationResult again = await(run(lines(41)));
    QCOMPARE(sent_.size(), 2);
    QCOMPARE(again.segments, first.segments);
    QCOMPARE(again.costUsd, 0.0);
    QCOMPARE(rows().size(), 2);
}

void TestCaptionTranslationRun::storedAnswerWithoutEveryLineIsAskedAgain_data() {
    // The enum is passed as an int, which the test data can hold without a metatype of its own.
    QTest::addColumn<int>("first");
    QTest::newRow("no lines") << int(Reply::noLines);
    QTest::newRow("a line missing") << int(Reply::lineMissing);
}

void TestCaptionTranslationRun::storedAnswerWithoutEveryLineIsAskedAgain() {
    QFETCH(int, first);
    script({Reply(first), Reply::good});
    const QFuture<CaptionTranslationResult> poor = run(lines(3));
    // Only waits for the end, because the outcome differs by row: without lines the run fails,
    // with one line missing it succeeds.
    QVERIFY(waitForFuture(poor));
    QCOMPARE(sent_.size(), 1);
    QCOMPARE(rows().size(), 1);  // the poor answer is recorded, but not replayed
    const CaptionTranslationResult result = await(run(lines(3)));
    QCOMPARE(sent_.size(), 2);
    QCOMPARE(result.untranslated, 0);
    QCOMPARE(result.segments[0].second[2].text(), QString("JA line 2"));
    // The complete answer is the newest row now and serves the next run.
    await(run(lines(3)));
    QCOMPARE(sent_.size(), 2);
}

// A line the model left out keeps its source text and its words, and is counted, while the others
// are still translated.
void TestCaptionTranslationRun::missingLineKeepsItsText() {
    script({Reply::lineMissing});
    const CaptionTranslationResult result = await(run(lines(3)));
    QCOMPARE(result.untranslated, 1);
    QCOMPARE(result.segments[0].second[1].text(), QString("JA line 1"));
    QCOMPARE(result.segments[0].second[2].text(), QString("line 2"));
    QCOMPARE(result.segments[0].second[2].words.size(), std::size_t(2));
}

// When not one line comes back the run fails with a message of its own. The second half stores a
// truncated answer under the very key the next run looks up.
void TestCaptionTranslationRun::allUntranslatedFails() {
    script({Reply::noLines});
    const std::optional<GeminiFailure> failure = failureOf<GeminiFailure>(run(lines(2)));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->aiReturnedNoTranslation());
    // A stored answer that does not read is no answer: asked again.
    GenerationsRepository::NewGeneration broken;
    broken.kind = "text";
    broken.model = "text-model";
    broken.outputText = "{\"lines\": [{\"id\": 0, \"te";
    const QString request = buildTranslationRequest("Japanese", {"line 0", "line 1"});
    // Has to be built from the same four parts as the service's own key; with a different key the
    // broken row would never be found and the test would prove nothing.
    broken.cacheKey = generationCacheKey(GeminiJson::array(
        {"caption-tr", "text-model", translationSystemPrompt("Japanese").toStdString(), request.toStdString()}));
    await(service_->generations().insert(broken));
    script({Reply::good});
    const CaptionTranslationResult result = await(run(lines(2)));
    // One request from the failed run and one from this run, so neither the empty answer nor the
    // broken one was used.
    QCOMPARE(sent_.size(), 2);
    QCOMPARE(result.untranslated, 0);
}

// The first batch is stored as soon as it succeeds, so a failure in the second does not lose it,
// and the next run pays only for what is missing.
void TestCaptionTranslationRun::serverErrorKeepsEarlierBatches() {
    script({Reply::good, Reply::serverError});
    QVERIFY(failureOf<GeminiFailure>(run(lines(41))));
    QCOMPARE(rows().size(), 1);
    const qsizetype before = sent_.size();  // the first batch and the retried second
    QVERIFY(before >= 2);
    script({Reply::good});
    // Empties the list so that the checks below count the second run's requests alone.
    sent_.clear();
    const CaptionTranslationResult result = await(run(lines(41)));
    QCOMPARE(sent_.size(), 1);
    QCOMPARE(sent_[0].texts, QStringList{"line 40"});
    QCOMPARE(int(result.segments[0].second.size()), 41);
}

// Cancels from the progress callback after batch 1 of 2, that is between two requests. The run
// must then fail as cancelled without sending the second.
void TestCaptionTranslationRun::cancelBeforeSecondBatch() {
    script({Reply::good});
    const CancelTokenPtr token = makeCancelToken();
    QVERIFY(failureOf<CancelledFailure>(run(lines(41), token, [&](int done, int) {
        if (done == 1) token->cancel();
    })));
    QCOMPARE(sent_.size(), 1);
}

void TestCaptionTranslationRun::slowBatchCancelled() {
    script({Reply::slow});
    const CancelTokenPtr token = makeCancelToken();
    QFuture<CaptionTranslationResult> running = run(lines(2), token);
    // The handler notes the batch before its delayed reply goes out, so from here on the request
    // is known to be in flight.
    QVERIFY(waitUntil([&] { return sent_.size() == 1; }));
    token->cancel();
    QVERIFY(failureOf<CancelledFailure>(running, 10000));
    // The answer never arrived, so nothing may be stored that a later run would take for one.
    QCOMPARE(rows().size(), 0);
}

QTEST_GUILESS_MAIN(TestCaptionTranslationRun)
#include "tst_caption_translation_run.moc"
