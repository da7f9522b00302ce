// The Gemini client against a local HTTP server on 127.0.0.1: retries and back-off, "retry-after",
// the mapping of HTTP answers to failures, the reading of answers (thinking parts, block reasons,
// usage, broken bodies), the request shapes, time-outs of stalled requests, cancel in flight and
// during a back-off wait, and an API key that travels only in its header and never reaches the log.

#include "app/ai/gemini.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/l10n/localizations.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTcpServer>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Not of Google's own key form, so only the client's own masking can keep it out of texts.
const QString kKey = QStringLiteral("test-key-Qx7vR2mZ");
// The base URL built in gemini() ends in /v1beta and the tests post to /models/..., so the server
// sees the two joined. A handler registered under the short path would not match these requests.
const QString kPath = QStringLiteral("/v1beta/models/test-model:generateContent");

// Expected texts come from the Indonesian catalogue, the same one that cleanup() puts back as the
// default. The static pointer keeps the catalogue alive, so the returned reference stays valid for
// the whole run.
const AppLocalizations& id() {
    static const AppLocalizationsPtr catalogue = lookupAppLocalizations(QStringLiteral("id"));
    return *catalogue;
}

// The text goes into the body as raw JSON, without quoting or escaping. Callers therefore pass a
// complete JSON string with its own quotes, such as "{}" including the quote marks.
QByteArray answerWithText(const QByteArray& text) {
    return R"({"candidates":[{"content":{"parts":[{"text":)" + text + R"(}]}}]})";
}
}  // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a _data
// function, so counters, server and HTTP client start fresh for every row. Most tests start a
// call, wait for its future, then compare what the server received with what the future holds.
class TestGeminiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void retriesAndErrorMapping_data();
    void retriesAndErrorMapping();
    void failuresInTheInterfaceLanguage_data();
    void failuresInTheInterfaceLanguage();
    void retryWait_data();
    void retryWait();
    void answers_data();
    void answers();
    void fences_data();
    void fences();
    void generateRequestShape();
    void countTokens();
    void modelListFollowsPages();
    void cancelledBeforeFirstAttemptSendsNothing();
    void cancelClosesRequestInFlight();
    void cancelEndsWait_data();
    void cancelEndsWait();
    void stalledServerTimesOut_data();
    void stalledServerTimesOut();
    void connectionRefused();
    void ownClientOutlivesItsGemini();
    void keyNeverReachesLogOrFailures();

private:
    // A null `http` means the fixture's client_, not a client made by Gemini itself;
    // ownClientOutlivesItsGemini() builds its own object for that case. Call it after init(),
    // since it reads the address of the running server.
    Gemini gemini(int transferTimeoutMs = 5000, QNetworkAccessManager* http = nullptr);
    // Answers kPath with `statuses` in turn (the last one repeats); non-200 answers carry `errorBody`.
    void answerInTurn(const QList<int>& statuses, const QByteArray& retryAfter = {}, const QByteArray& errorBody = {});

    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> client_;
    // Zero-based attempt numbers in the order in which the client asked for a back-off. An attempt
    // whose wait came from a Retry-After header leaves no entry here.
    QList<int> backoffCalls_;
    // Read when the client asks for a wait, not when gemini() is called. One millisecond keeps the
    // retrying rows fast; a test that must notice an unwanted wait sets it high.
    int backoffMs_ = 1;
};

// Each row gets its own server, so requestCount() and requests() start at zero. If listening fails
// here, Qt Test does not run the test function.
void TestGeminiClient::init() {
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    client_ = std::make_unique<QNetworkAccessManager>();
    backoffCalls_.clear();
    backoffMs_ = 1;
}

// Runs after a failed check too, where the test function has returned early. The default language
// must be put back because failuresInTheInterfaceLanguage() changes it for the whole process. The
// HTTP client goes before the server it may still be connected to.
void TestGeminiClient::cleanup() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    client_.reset();
    server_.reset();
}

// Returns by value, and most tests start a call on the temporary. That Gemini is gone at the end
// of the statement while the future is still pending, so a running call must not depend on the
// object it was started from.
Gemini TestGeminiClient::gemini(int transferTimeoutMs, QNetworkAccessManager* http) {
    GeminiOptions options;
    options.baseUrl = server_->url(QStringLiteral("/v1beta"));
    options.transferTimeoutMs = transferTimeoutMs;
    // The lambda captures the fixture, not the Gemini, so it still works after a temporary Gemini
    // has been destroyed.
    options.backoff = [this](int attempt) {
        backoffCalls_ << attempt;
        return backoffMs_;
    };
    // Only the text model is set. A call that names no model therefore goes to text-model, which
    // is not the model in kPath; tests that answer on kPath have to name test-model.
    AiModelSet models;
    models.text = QStringLiteral("text-model");
    return Gemini(kKey, models, http != nullptr ? http : client_.get(), options);
}

// `statuses` must hold at least one entry. With {502, 503, 200} the first three requests get these
// in order and a fourth would get 200 again; with {503} every request gets 503.
void TestGeminiClient::answerInTurn(const QList<int>& statuses, const QByteArray& retryAfter, const QByteArray& errorBody) {
    // The handler is captured by value and outlives this function, so the counter sits behind a
    // shared pointer. Copies of the handler then advance the same counter.
    auto turn = std::make_shared<int>(0);
    server_->on("POST", kPath, [=](const HttpRequest&) {
        // The explicit <int> is needed because the list's size has a wider type than the counter,
        // and std::min wants both arguments alike.
        const int status = statuses.value(std::min<int>(*turn, statuses.size() - 1));
        ++*turn;
        if (status == 200) {
            return HttpResponse::json(answerWithText(R"("{\"ok\":true}")"));
        }
        HttpResponse response = HttpResponse::json(errorBody, status);
        // No header at all is sent for an empty value, since an empty Retry-After would be a
        // different case from a missing one.
        if (!retryAfter.isEmpty()) {
            response.withHeader("Retry-After", retryAfter);
        }
        return response;
    });
}

// The expected numbers follow one pattern: 429 and the 5xx statuses used here are tried up to four
// times, the others end the call at once. Four attempts have three waits between them, hence
// back-offs 0, 1 and 2; after the fourth failure no wait is asked for.
void TestGeminiClient::retriesAndErrorMapping_data() {
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QByteArray>("errorBody");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QList<int>>("backoffs");  // the attempts the back-off was asked for
    QTest::addColumn<QString>("message");      // empty: the call succeeds

    const QByteArray keyError = R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}})";
    QTest::newRow("503 four times") << QList<int>{503} << QByteArray() << QByteArray("{}") << 4 << QList<int>{0, 1, 2}
                                    << id().geminiServerProblem(503);
    QTest::newRow("500 then 200") << QList<int>{500, 200} << QByteArray() << QByteArray() << 2 << QList<int>{0} << QString();
    QTest::newRow("502, 503 then 200") << QList<int>{502, 503, 200} << QByteArray() << QByteArray() << 3
                                       << QList<int>{0, 1} << QString();
    // A header of 0 is a valid wait, not a missing one, so the list of back-offs stays empty. The
    // test sets the back-off to a minute for this row, and falling back to it would overrun the 10
    // second limit.
    QTest::newRow("429 with retry-after 0") << QList<int>{429, 200} << QByteArray("0") << QByteArray() << 2 << QList<int>{}
                                            << QString();
    // Only a number of seconds is read from the header. A date counts as no header, so the client
    // asks the back-off for attempt 0.
    QTest::newRow("429 with an HTTP-date retry-after") << QList<int>{429, 200}
                                                       << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << QByteArray() << 2
                                                       << QList<int>{0} << QString();
    QTest::newRow("429 four times") << QList<int>{429} << QByteArray() << QByteArray() << 4 << QList<int>{0, 1, 2}
                                    << id().geminiQuotaRateLimit();
    // The last answer decides the failure: the 504 is retried, and the 404 that follows ends the
    // call with the text for a missing model.
    QTest::newRow("504 then 404") << QList<int>{504, 404} << QByteArray() << QByteArray() << 2 << QList<int>{0}
                                  << id().modelNotFoundPick();
    // Success means exactly 200. Another 2xx status fails without a retry and is reported with its
    // number, like a server error.
    QTest::newRow("201 is a failure") << QList<int>{201} << QByteArray() << QByteArray("{}") << 1 << QList<int>{}
                                      << id().geminiServerProblem(201);
    // A 400 is taken for a bad key when its message contains "API key" in this spelling. The next
    // row has the same words in lower case and gets the general text for a rejected request, with
    // the service's message inside it.
    QTest::newRow("400 naming the API key") << QList<int>{400} << QByteArray() << keyError << 1 << QList<int>{}
                                            << id().invalidGeminiAPIKey();
    QTest::newRow("400 with 'api key' in lower case")
        << QList<int>{400} << QByteArray() << QByteArray(R"({"error":{"message":"bad api key field"}})") << 1
        << QList<int>{} << id().geminiRejectedRequest(QStringLiteral("bad api key field"));
    QTest::newRow("400 other") << QList<int>{400} << QByteArray()
                               << QByteArray(R"({"error":{"message":"Invalid value at 'contents'"}})") << 1 << QList<int>{}
                               << id().geminiRejectedRequest(QStringLiteral("Invalid value at 'contents'"));
    // When the body cannot be parsed, the raw body itself serves as the message.
    QTest::newRow("400 body not JSON") << QList<int>{400} << QByteArray() << QByteArray("Bad Request") << 1 << QList<int>{}
                                       << id().geminiRejectedRequest(QStringLiteral("Bad Request"));
    // The body is valid JSON but its message is a number, not a text. It is not converted to "7";
    // the failure carries an empty message instead.
    QTest::newRow("400 error without message") << QList<int>{400} << QByteArray() << QByteArray(R"({"error":{"message":7}})")
                                               << 1 << QList<int>{} << id().geminiRejectedRequest(QString());
    QTest::newRow("401") << QList<int>{401} << QByteArray() << QByteArray("{}") << 1 << QList<int>{}
                         << id().apiKeyNoModelAccess();
    QTest::newRow("403") << QList<int>{403} << QByteArray() << QByteArray("{}") << 1 << QList<int>{}
                         << id().apiKeyNoModelAccess();
    QTest::newRow("404") << QList<int>{404} << QByteArray() << QByteArray("{}") << 1 << QList<int>{}
                         << id().modelNotFoundPick();
}

void TestGeminiClient::retriesAndErrorMapping() {
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QByteArray, errorBody);
    QFETCH(int, requests);
    QFETCH(QList<int>, backoffs);
    QFETCH(QString, message);
    // A back-off that the header must replace would make the row run far past its time-out.
    backoffMs_ = retryAfter.isEmpty() || !backoffs.isEmpty() ? 1 : 60000;
    answerInTurn(statuses, retryAfter, errorBody);

    // An empty object is enough as the body, because the server's handler looks only at how many
    // requests it has had.
    auto f = gemini().postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object());
    QVERIFY(waitForFuture(f, 10000));
    // Both checks are needed: the count shows how often the client tried, the list shows which
    // waits came from the back-off and which from the header.
    QCOMPARE(server_->requestCount(kPath), requests);
    QCOMPARE(backoffCalls_, backoffs);
    if (message.isEmpty()) {
        QVERIFY(!futureError(f));
        QVERIFY(f.result().contains("candidates"));
        return;
    }
    const auto failure = futureFailure<GeminiFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), message);
    // The detail keeps the whole body as received, while the message holds only the part meant for
    // the user. value_or() lets rows with an empty body pass whether the detail is empty or
    // absent.
    QCOMPARE(failure->detail().value_or(QString()), QString::fromUtf8(errorBody));
}

void TestGeminiClient::failuresInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("status");
    // Four languages times three statuses give twelve rows, named like "ar 500". The statuses
    // stand for three different texts, one of which takes the status as an argument.
    for (const char* language : {"ar", "en", "id", "fr"}) {
        for (int status : {500, 404, 429}) QTest::addRow("%s %d", language, status) << QString::fromLatin1(language) << status;
    }
}

void TestGeminiClient::failuresInTheInterfaceLanguage() {
    // The user reads the client's failures in the language of the interface.
    QFETCH(QString, language);
    QFETCH(int, status);
    // This must come before the call so that the failure finds the language in place. It is a
    // process-wide setting, which cleanup() resets.
    setDefaultLocalizations(lookupAppLocalizations(language));
    const auto texts = lookupAppLocalizations(language);
    // 500 and 429 go through all four attempts before they fail, with waits of 1 ms; 404 fails on
    // the first.
    answerInTurn({status}, QByteArray(), QByteArray("{}"));
    auto f = gemini().postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object());
    QVERIFY(waitForFuture(f, 10000));
    const auto failure = futureFailure<GeminiFailure>(f);
    QVERIFY(failure.has_value());
    // Takes the catalogue as a parameter so that the same choice can be made for the row's
    // language and again for Chinese.
    const auto expected = [status](const AppLocalizations& l10n) {
        return status == 500   ? l10n.geminiServerProblem(500)
               : status == 404 ? l10n.modelNotFoundPick()
                               : l10n.geminiQuotaRateLimit();
    };
    QCOMPARE(failure->message(), expected(*texts));
    // A job's row shows it again after a change of language: in the new one.
    const auto chinese = lookupAppLocalizations(QStringLiteral("zh"));
    // The default language is still the row's. The failure must therefore keep which text it is,
    // together with its arguments, and not just a finished sentence.
    QCOMPARE(failure->messageText().in(*chinese), expected(*chinese));
}

// Without a usable header the wait is 800 ms doubled per attempt: 800, 1600, 3200. A usable header
// replaces it with whole seconds, capped at 60000 ms.
void TestGeminiClient::retryWait_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("none, attempt 0") << QByteArray() << 0 << 800;
    QTest::newRow("none, attempt 1") << QByteArray() << 1 << 1600;
    QTest::newRow("none, attempt 2") << QByteArray() << 2 << 3200;
    QTest::newRow("2 seconds") << QByteArray("2") << 0 << 2000;
    // Spaces around the number are ignored: " 5 " gives 5000 ms, where the back-off for attempt 1
    // would give 1600.
    QTest::newRow("padded") << QByteArray(" 5 ") << 1 << 5000;
    QTest::newRow("10 minutes is capped") << QByteArray("600") << 0 << 60000;
    // The number does not fit in 64 bits, yet it still counts as a very long wait. Treating the
    // overflow as unreadable would give 3200 ms, the back-off for attempt 2.
    QTest::newRow("huge is capped") << QByteArray("99999999999999999999") << 2 << 60000;
    QTest::newRow("HTTP date") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 1 << 1600;
    // Only whole, non-negative seconds count. "1.5" is not rounded or cut to 1 but ignored, which
    // leaves 800 ms; the next row ignores "-3" in the same way and gets 3200.
    QTest::newRow("fraction") << QByteArray("1.5") << 0 << 800;
    QTest::newRow("negative") << QByteArray("-3") << 2 << 3200;
}

void TestGeminiClient::retryWait() {
    QFETCH(QByteArray, header);
    QFETCH(int, attempt);
    QFETCH(int, waitMs);
    // The calculation is a static function, so the real waits can be checked without a server and
    // without sitting through them.
    QCOMPARE(Gemini::retryWaitMs(header, attempt, geminiBackoff), waitMs);
}

// The rows fall into two groups. A candidate of the wrong shape still gives a result, with empty
// text; a body without a list of candidates, or one that is not a JSON object, makes the call
// fail.
void TestGeminiClient::answers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("input");
    QTest::addColumn<qint64>("output");
    QTest::addColumn<QString>("message");  // non-empty: the call fails with it

    // The pieces {"a": and 1} are joined into {"a":1}, and the part marked as thinking is left
    // out. Its tokens still count as output: 5 + 7 = 12.
    QTest::newRow("text parts joined, thinking dropped")
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"{\"a\":"},{"thought":true,"text":"hmm"},)"
                      R"({"thought":false,"text":"1}"}]}}],)"
                      R"("usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":5,"thoughtsTokenCount":7}})")
        << QStringLiteral("{\"a\":1}") << qint64(10) << qint64(12) << QString();
    // An answer of nothing but thinking is not a failure of the call. The text is empty, the usage
    // is kept, and it is decodeGeminiJson() that throws later.
    QTest::newRow("only thinking parts, usage without thoughts")
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"thought":true,"text":"plan"}]}}],)"
                      R"("usageMetadata":{"promptTokenCount":3,"candidatesTokenCount":4}})")
        << QString() << qint64(3) << qint64(4) << QString();
    // 9.8 becomes 9, not 10. A missing output count is read as 0.
    QTest::newRow("real token counts truncated")
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}],"usageMetadata":{"promptTokenCount":9.8}})")
        << QStringLiteral("x") << qint64(9) << qint64(0) << QString();
    // Each count is set to 0 on its own before the sum, so the output is 0 + 3 = 3 and not -5 + 3
    // = -2.
    QTest::newRow("negative counts count nothing")
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}],)"
                      R"("usageMetadata":{"promptTokenCount":-1000,"candidatesTokenCount":-5,"thoughtsTokenCount":3}})")
        << QStringLiteral("x") << qint64(0) << qint64(3) << QString();
    // 9223372036854775807 is the largest qint64, so adding two of them would overflow. Counts this
    // large are dropped one by one before the sum, and the call still succeeds with its text.
    QTest::newRow("counts past 2^53 count nothing")
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}],"usageMetadata":)"
                      R"({"promptTokenCount":1e300,"candidatesTokenCount":9223372036854775807,)"
                      R"("thoughtsTokenCount":9223372036854775807}})")
        << QStringLiteral("x") << qint64(0) << qint64(0) << QString();
    QTest::newRow("parts not a list") << QByteArray(R"({"candidates":[{"content":{"parts":"x"}}]})") << QString()
                                      << qint64(0) << qint64(0) << QString();
    QTest::newRow("candidate not an object") << QByteArray(R"({"candidates":[7],"usageMetadata":[]})") << QString()
                                             << qint64(0) << qint64(0) << QString();
    QTest::newRow("no candidates, no block reason") << QByteArray("{}") << QString() << qint64(0) << qint64(0)
                                                    << id().geminiGaveNoAnswer();
    QTest::newRow("candidates not a list") << QByteArray(R"({"candidates":"x"})") << QString() << qint64(0) << qint64(0)
                                           << id().geminiGaveNoAnswer();
    // An empty list of candidates is looked at together with promptFeedback: with a block reason
    // the failure names that reason, without one it is the general text for no answer.
    QTest::newRow("blocked for safety")
        << QByteArray(R"({"candidates":[],"promptFeedback":{"blockReason":"SAFETY"}})") << QString() << qint64(0)
        << qint64(0) << id().blockedBySafetyFilters(QStringLiteral("SAFETY"));
    // The block reason comes from the service and ends up in a text shown to the user, so the key
    // has to be masked there as well.
    QTest::newRow("block reason naming the key")
        << QByteArray(R"({"promptFeedback":{"blockReason":"KEY test-key-Qx7vR2mZ"}})") << QString() << qint64(0)
        << qint64(0) << id().blockedBySafetyFilters(QStringLiteral("KEY [redacted]"));
    // Valid JSON is not enough: the top level must be an object. This row and the next parse
    // without error and are still refused.
    QTest::newRow("answer is a JSON list") << QByteArray("[1,2]") << QString() << qint64(0) << qint64(0)
                                           << id().aisAnswerWasntValid();
    QTest::newRow("answer is a JSON text") << QByteArray("\"ok\"") << QString() << qint64(0) << qint64(0)
                                           << id().aisAnswerWasntValid();
    QTest::newRow("answer is not JSON") << QByteArray("<html>oops</html>") << QString() << qint64(0) << qint64(0)
                                        << id().aisAnswerWasntValid();
    QTest::newRow("empty answer") << QByteArray() << QString() << qint64(0) << qint64(0) << id().aisAnswerWasntValid();
}

void TestGeminiClient::answers() {
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(qint64, input);
    QFETCH(qint64, output);
    QFETCH(QString, message);
    server_->on("POST", kPath, HttpResponse::json(body));
    // The model is named so that the request lands on kPath; the default text-model would go to a
    // path with no handler.
    auto f = gemini().generateJson(QStringLiteral("p"), {{"type", "OBJECT"}},
                                   GeminiGenerateOptions{.model = QStringLiteral("test-model")});
    QVERIFY(waitForFuture(f));
    QCOMPARE(server_->requestCount(kPath), 1);  // a broken 200 answer is not retried
    if (!message.isEmpty()) {
        const auto failure = futureFailure<GeminiFailure>(f);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->message(), message);
        // Failures read from a 200 answer must carry a detail too, so that there is something to
        // look into besides the user's text.
        QVERIFY(failure->detail().has_value());
        return;
    }
    QVERIFY(!futureError(f));
    QCOMPARE(f.result().text, text);
    // Usage is checked for rows with empty text too, since tokens were spent even when the answer
    // cannot be used.
    QCOMPARE(f.result().usage, (TokenUsage{input, output}));
    // An empty text passes through generateJson() and is turned into a failure only when it is
    // decoded.
    if (text.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(GeminiFailure, decodeGeminiJson(f.result()));
    }
}

void TestGeminiClient::fences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QByteArray>("decoded");  // compact JSON; empty: not JSON
    // Only the fences and the tag go: the line break before the closing fence stays in the
    // stripped text. The JSON parser then skips it, and `decoded` is the compact form.
    QTest::newRow("fenced with tag") << QStringLiteral("```json\n{\"a\": 1}\n```") << QStringLiteral("{\"a\": 1}\n")
                                     << QByteArray(R"({"a":1})");
    // Spaces before the opening fence and the line break after the closing one are trimmed first,
    // otherwise the fence would not stand at the start.
    QTest::newRow("fenced without tag") << QStringLiteral("  ```\n[1, 2]\n```\n") << QStringLiteral("[1, 2]\n")
                                        << QByteArray("[1,2]");
    // The tag may end without a line break. Cutting the whole first line would take the JSON away
    // with it.
    QTest::newRow("tag then JSON on the same line") << QStringLiteral("```json{\"b\":true}```")
                                                    << QStringLiteral("{\"b\":true}") << QByteArray(R"({"b":true})");
    // An answer that was cut short or left unclosed still loses its opening fence.
    QTest::newRow("no closing fence") << QStringLiteral("```json\n{\"a\":1}") << QStringLiteral("{\"a\":1}")
                                      << QByteArray(R"({"a":1})");
    // The backticks stand inside a JSON string and not at the start of the text, so they must
    // survive.
    QTest::newRow("unfenced, trimmed") << QStringLiteral("\n {\"c\":\"```\"} \n") << QStringLiteral("{\"c\":\"```\"}")
                                       << QByteArray(R"({"c":"```"})");
    QTest::newRow("prose") << QStringLiteral("Here you go") << QStringLiteral("Here you go") << QByteArray();
    QTest::newRow("empty") << QString() << QString() << QByteArray();
}

void TestGeminiClient::fences() {
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QFETCH(QByteArray, decoded);
    QCOMPARE(stripCodeFences(text), stripped);
    const GeminiTextResult result{text, {}};
    if (decoded.isEmpty()) {
        // A plain try block is used because the caught failure's message and detail are examined,
        // not just its type.
        try {
            decodeGeminiJson(result);
            QFAIL("not JSON, yet decoded");
        } catch (const GeminiFailure& failure) {
            QCOMPARE(failure.message(), id().aisAnswerWasntValid());
            // The detail ends with the text as the model gave it, after a line break. For the
            // empty row that means the detail ends with the line break alone.
            QVERIFY(failure.detail()->endsWith(QLatin1Char('\n') + text));
        }
        return;
    }
    QCOMPARE(QByteArray::fromStdString(json::dump(decodeGeminiJson(result))), decoded);
}

void TestGeminiClient::generateRequestShape() {
    // The two calls go to two different models, so one answer for all paths replaces handlers
    // registered by path.
    server_->setFallback([](const HttpRequest&) { return HttpResponse::json(answerWithText(R"("{}")")); });
    GeminiGenerateOptions options;
    // These parts come before the prompt in the request: the body below has the transcript, then
    // the image, then "Pick reels" last.
    options.parts = GeminiJson::array({{{"text", "transcript"}}, {{"inlineData", {{"mimeType", "image/png"}}}}});
    options.model = QStringLiteral("gemini-x");
    options.temperature = 0.25;
    options.system = QStringLiteral("Be brief");
    const GeminiJson schema = {{"type", "OBJECT"}, {"required", GeminiJson::array({"a"})}};
    auto f = gemini().generateJson(QStringLiteral("Pick reels"), schema, options);
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    // Defaults: the text model, 0.7 and no system instruction.
    auto g = gemini().generateJson(QStringLiteral("Again"), schema);
    QVERIFY(waitForFuture(g));
    QVERIFY(!futureError(g));

    const QList<HttpRequest> requests = server_->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, QStringLiteral("/v1beta/models/gemini-x:generateContent"));
    // The body is compared byte for byte, so the order of keys matters. systemInstruction stands
    // before contents, which sorted keys would reverse; GeminiJson must keep the order of
    // insertion.
    QCOMPARE(requests[0].body,
             QByteArray(R"({"systemInstruction":{"parts":[{"text":"Be brief"}]},)"
                        R"("contents":[{"role":"user","parts":[{"text":"transcript"},)"
                        R"({"inlineData":{"mimeType":"image/png"}},{"text":"Pick reels"}]}],)"
                        R"("generationConfig":{"temperature":0.25,"responseMimeType":"application/json",)"
                        R"("responseSchema":{"type":"OBJECT","required":["a"]}}})"));
    QCOMPARE(requests[1].path, QStringLiteral("/v1beta/models/text-model:generateContent"));
    // Without a system text the systemInstruction key is left out altogether, not sent empty.
    QCOMPARE(requests[1].body, QByteArray(R"({"contents":[{"role":"user","parts":[{"text":"Again"}]}],)"
                                          R"("generationConfig":{"temperature":0.7,"responseMimeType":"application/json",)"
                                          R"("responseSchema":{"type":"OBJECT","required":["a"]}}})"));
    // A key in the URL could end up in logs of addresses, so the test wants it in the header and
    // finds both the query and the path without it.
    for (const HttpRequest& request : requests) {
        QCOMPARE(request.header("x-goog-api-key"), kKey.toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(request.query.isEmpty());
        QVERIFY(!request.path.contains(kKey));
    }
}

void TestGeminiClient::countTokens() {
    const QString path = QStringLiteral("/v1beta/models/m1:countTokens");
    server_->on("POST", path, HttpResponse::json(R"({"totalTokens":42})"));
    server_->on("POST", QStringLiteral("/v1beta/models/m2:countTokens"), HttpResponse::json("{}"));
    // Both calls are started before either is waited for, so they overlap and share one HTTP
    // client.
    auto f = gemini().countTokens(QStringLiteral("m1"), QStringLiteral("halo dunia"));
    auto g = gemini().countTokens(QStringLiteral("m2"), QStringLiteral("x"));
    QVERIFY(waitForFuture(f));
    QVERIFY(waitForFuture(g));
    QCOMPARE(f.result(), qint64(42));
    // An answer without totalTokens counts as 0 and is not a failure.
    QCOMPARE(g.result(), qint64(0));
    const auto requests = server_->requests();
    // The two requests may arrive in either order, so the one for m1 is found by its path and not
    // by its position.
    const auto it = std::find_if(requests.begin(), requests.end(), [&](const HttpRequest& r) { return r.path == path; });
    QVERIFY(it != requests.end());
    QCOMPARE(it->body, QByteArray(R"({"contents":[{"role":"user","parts":[{"text":"halo dunia"}]}]})"));
}

void TestGeminiClient::modelListFollowsPages() {
    // The handler keeps no state and chooses the page from the token alone. A client that lost the
    // token would get the first page again.
    server_->on("GET", QStringLiteral("/v1beta/models"), [](const HttpRequest& request) {
        const QString token = request.query.queryItemValue(QStringLiteral("pageToken"));
        if (token.isEmpty()) {
            return HttpResponse::json(R"({"models":[{"name":"models/a"},{"name":"models/b"}],"nextPageToken":"p2"})");
        }
        if (token == QLatin1String("p2")) {
            return HttpResponse::json(R"({"models":[{"name":"tunedModels/models/c"},{}],"nextPageToken":"p3"})");
        }
        // An empty nextPageToken ends the list just as a missing one would; following it would
        // start again at the first page.
        return HttpResponse::json(R"({"models":[{"name":"models/d"}],"nextPageToken":""})");
    });
    auto f = listGeminiModels(gemini());
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    // "models/" is removed wherever it stands: models/a becomes a, and tunedModels/models/c
    // becomes tunedModels/c. The entry without a name is kept as an empty string, and the order of
    // the pages is preserved.
    QCOMPARE(f.result(), (QStringList{"a", "b", "tunedModels/c", "", "d"}));
    const auto requests = server_->requests();
    QCOMPARE(requests.size(), 3);
    const QStringList tokens{QString(), "p2", "p3"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(requests[i].query.queryItemValue(QStringLiteral("pageSize")), QStringLiteral("200"));
        QCOMPARE(requests[i].query.queryItemValue(QStringLiteral("pageToken")), tokens[i]);
        // The first request has only pageSize; the later two add pageToken. An exact count also
        // catches a parameter that should not be there.
        QCOMPARE(requests[i].query.queryItems().size(), tokens[i].isEmpty() ? 1 : 2);  // no key in the URL
        QCOMPARE(requests[i].header("x-goog-api-key"), kKey.toUtf8());
    }
}

void TestGeminiClient::cancelledBeforeFirstAttemptSendsNothing() {
    answerInTurn({200});
    auto token = makeCancelToken();
    // Cancelled before the call is made, so the client has to look at the token before its first
    // attempt and not just while it waits.
    token->cancel();
    auto f = gemini().generateJson(QStringLiteral("p"), {}, GeminiGenerateOptions{.model = QStringLiteral("test-model"),
                                                                                   .cancel = token});
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<CancelledFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), id().cancelledStatus());
    QTest::qWait(200);  // a request that had gone out would arrive meanwhile
    // Counts requests on all paths, so one sent to a wrong path would be noticed too.
    QCOMPARE(server_->requests().size(), 0);
}

void TestGeminiClient::cancelClosesRequestInFlight() {
    HttpResponse hanging;
    hanging.neverAnswer = true;
    server_->on("POST", kPath, hanging);
    auto token = makeCancelToken();
    // With a time-out of 60 seconds, the cancel is what ends this request within the test.
    auto f = gemini(60000).postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object(), token);
    // Cancelling is only meaningful once the server holds the connection; before that, the test
    // might cancel a request that had not left yet.
    QTRY_COMPARE(server_->hangingConnections(), 1);
    QVERIFY(!f.isFinished());
    token->cancel();
    // No event loop runs between the cancel and this check, so the future must be finished by the
    // time cancel() returns.
    QVERIFY(f.isFinished());  // settled by the cancel itself
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QTRY_COMPARE(server_->hangingConnections(), 0);  // the client hung up
    QTest::qWait(100);
    QCOMPARE(server_->requestCount(kPath), 1);  // and did not try again
}

// The two rows reach the 30 second wait by different ways: without the header the back-off
// supplies it, with the header 30 seconds are read from the answer.
void TestGeminiClient::cancelEndsWait_data() {
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::newRow("back-off") << QByteArray();
    QTest::newRow("retry-after") << QByteArray("30");
}

void TestGeminiClient::cancelEndsWait() {
    QFETCH(QByteArray, retryAfter);
    // Far longer than the 2 seconds allowed after the cancel, so a wait that simply ran out could
    // not pass for a cancelled one.
    backoffMs_ = 30000;
    answerInTurn({503}, retryAfter, "{}");
    auto token = makeCancelToken();
    auto f = gemini().postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object(), token);
    QTRY_COMPARE(server_->requestCount(kPath), 1);
    QTest::qWait(200);  // the 503 is read and the 30 s wait begins
    QVERIFY(!f.isFinished());
    token->cancel();
    QVERIFY(waitForFuture(f, 2000));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QTest::qWait(100);
    // Still one request: the cancel has to drop the planned retry as well as finish the future.
    QCOMPARE(server_->requestCount(kPath), 1);
}

void TestGeminiClient::stalledServerTimesOut_data() {
    QTest::addColumn<bool>("stallInBody");
    QTest::newRow("never answers") << false;
    QTest::newRow("stalls in the body") << true;
}

void TestGeminiClient::stalledServerTimesOut() {
    QFETCH(bool, stallInBody);
    HttpResponse stalled = HttpResponse::json(answerWithText(R"("{\"ok\":true}")"));
    if (stallInBody) {
        // Here the answer has already begun when it stalls. A limit that covered only the wait for
        // the first bytes would let this row hang.
        stalled.stallAfter = 10;
    } else {
        stalled.neverAnswer = true;
    }
    server_->on("POST", kPath, stalled);
    // Four attempts of 300 ms with waits of 1 ms between them take about 1.2 seconds, well inside
    // the 15 seconds allowed below.
    auto f = gemini(300).postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object());
    QVERIFY(waitForFuture(f, 15000));
    const auto failure = futureFailure<GeminiFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), id().cantReachGeminiCheck());
    // The detail names the limit that was hit, which tells a time-out apart from a refused
    // connection with the same message.
    QVERIFY2(failure->detail()->contains(QStringLiteral("300 ms")), qPrintable(*failure->detail()));
    QCOMPARE(server_->requestCount(kPath), 4);
    QCOMPARE(backoffCalls_, (QList<int>{0, 1, 2}));
    // Each timed-out attempt must close its own connection, otherwise up to four would remain open
    // here.
    QTRY_COMPARE(server_->hangingConnections(), 0);
}

void TestGeminiClient::connectionRefused() {
    // Listening without a port lets the system pick a free one. Once the probe is closed nothing
    // listens there, so connecting to it is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    // Built by hand because gemini() would point at the running server.
    GeminiOptions options;
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/v1beta").arg(port));
    options.backoff = [this](int attempt) {
        backoffCalls_ << attempt;
        return 1;
    };
    auto f = Gemini(kKey, {}, client_.get(), options).countTokens(QStringLiteral("m"), QStringLiteral("x"));
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<GeminiFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), id().cantReachGeminiCheck());
    // The same message covers several network problems, so the detail has to say which request
    // failed.
    QVERIFY(failure->detail()->contains(QStringLiteral("/v1beta/models/m:countTokens")));
    // A refused connection is retried like a 5xx answer, with the same three waits.
    QCOMPARE(backoffCalls_, (QList<int>{0, 1, 2}));
}

void TestGeminiClient::ownClientOutlivesItsGemini() {
    HttpResponse slow = HttpResponse::json(R"({"totalTokens":5})");
    // The delay keeps the answer from arriving before the block below ends and the Gemini is
    // destroyed.
    slow.delayMs = 200;
    server_->on("POST", QStringLiteral("/v1beta/models/m:countTokens"), slow);
    QFuture<qint64> f;
    {
        GeminiOptions options;
        options.baseUrl = server_->url(QStringLiteral("/v1beta"));
        // The constructor is called directly, since gemini() would replace the null pointer with
        // client_. The HTTP client made here must live until the answer has come, although the
        // object that made it is gone by then.
        const Gemini own(kKey, {}, nullptr, options);  // makes its own HTTP client
        f = own.countTokens(QStringLiteral("m"), QStringLiteral("x"));
    }
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result(), qint64(5));
}

void TestGeminiClient::keyNeverReachesLogOrFailures() {
    TempDir logs;
    // The log goes into a directory of its own, so what is read back below comes from this test.
    setupLogging(logs.path());
    // The service echoes the key back: in a retried answer and in the final refusal.
    const QByteArray echo503 = R"({"error":{"message":"overloaded for )" + kKey.toUtf8() + R"("}})";
    const QByteArray echo400 = R"({"error":{"message":"Request with )" + kKey.toUtf8() + R"( refused"}})";
    auto turn = std::make_shared<int>(0);
    server_->on("POST", kPath, [=](const HttpRequest&) {
        // The first request gets the 503 and is retried; any later one gets the 400, which ends
        // the call. The key thus passes through both the retry path and the failure path.
        const bool first = (*turn)++ == 0;
        return first ? HttpResponse::json(echo503, 503) : HttpResponse::json(echo400, 400);
    });
    auto f = gemini().postJson(QStringLiteral("/models/test-model:generateContent"), GeminiJson::object());
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<GeminiFailure>(f);
    // Ends logging before the files are read, and before the first check that could leave the
    // function early with logging still pointed at the temporary directory.
    shutdownLogging();
    QVERIFY(failure.has_value());
    QCOMPARE(server_->requestCount(kPath), 2);
    QCOMPARE(failure->message(), id().geminiRejectedRequest(QStringLiteral("Request with [redacted] refused")));
    QVERIFY(failure->detail()->contains(QStringLiteral("[redacted]")));
    QVERIFY(!failure->detail()->contains(kKey));

    QByteArray logText;
    // All files in the directory are joined, so the test depends neither on the log's file name
    // nor on how many files there are.
    for (const QFileInfo& file : QDir(logs.path()).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        logText += in.readAll();
    }
    // These two checks show that the retry and the refused body really were logged. Without them
    // an empty log would pass the last check.
    QVERIFY2(logText.contains("Gemini 503, retry 1"), logText.constData());
    QVERIFY2(logText.contains("Request with [redacted] refused"), logText.constData());  // the body is logged
    QVERIFY(!logText.contains(kKey.toUtf8()));
}

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included after
// it, as the last line does.
CUTLOOM_TEST_MAIN(TestGeminiClient)

#include "tst_gemini_client.moc"
