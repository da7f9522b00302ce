// The stand-in Gemini program, driven by the application's own client: the model list over several
// pages, structured and plain generation, token counting, and the refusal without a key.

#include "app/ai/gemini.h"
#include "app/ai/reel_picking.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>

using namespace cutloom;
using namespace cutloom::test;

// Starts the program fake_gemini_server as a child process for each case and sends it requests
// through the application's Gemini client. start() must come first: it reads the address the
// program prints and keeps it in base_, from which client() builds its options. The cases then
// check decoded answers or the failure the client reports, and cleanup() ends the process so that
// the next case can start its own with other arguments.
class TestFakeGeminiServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listsEveryModelAcrossPages();
    void pageSizeAndTokenAreRespected();
    void structuredAnswerFitsTheSchema();
    void countsTokensAndAnswersText();
    void reelPickingIsAnsweredFromTheLines();
    void refusesARequestWithoutKey();
    void listensOnTheGivenPort();

private:
    bool start(const QStringList& arguments);
    Gemini client(const QString& key = QStringLiteral("AIzaFake")) const;
    QProcess server_;
    QUrl base_;
    QNetworkAccessManager http_;
};

// Returns false when the program does not start, prints something else first or gives an address
// that is not valid; the cases stop on that through QVERIFY.
bool TestFakeGeminiServer::start(const QStringList& arguments) {
    server_.setProgram(QDir(binaryDir()).filePath("fake_gemini_server"));
    server_.setArguments(arguments);
    server_.start();
    if (!server_.waitForStarted(5000)) return false;
    QByteArray line;
    // The line may arrive in pieces, so output is gathered until a line break comes, for at most
    // 50 waits of 100 ms, about 5 seconds.
    for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
        server_.waitForReadyRead(100);
        line += server_.readAllStandardOutput();
    }
    if (!line.startsWith("listening ")) return false;
    // Skips the 10 characters of "listening " and drops the line break after the address.
    base_ = QUrl(QString::fromUtf8(line.mid(10).trimmed()));
    return base_.isValid();
}

Gemini TestFakeGeminiServer::client(const QString& key) const {
    GeminiOptions options;
    options.baseUrl = base_;
    // Gives the same short pause whatever the attempt number, so retries do not lengthen the run.
    options.backoff = [](int) { return 1; };
    // This method is const but the client takes a manager it can change, hence the cast. http_
    // belongs to the test object, so it outlives the clients the cases create.
    return Gemini(key, AiModelSet{}, const_cast<QNetworkAccessManager*>(&http_), options);
}

// Forgets the address of the last case, whose process is gone.
void TestFakeGeminiServer::init() { base_ = QUrl(); }

void TestFakeGeminiServer::cleanup() {
    if (server_.state() != QProcess::NotRunning) {
        server_.kill();
        // The same QProcess serves every case and cannot start again until the old process has
        // ended.
        server_.waitForFinished(5000);
    }
}

void TestFakeGeminiServer::listsEveryModelAcrossPages() {
    // More ids than the client's page of 200, so the listing must follow the page token.
    QStringList ids;
    for (int i = 0; i < 205; ++i) ids << QStringLiteral("gemini-test-%1").arg(i);
    QVERIFY(start({"--models", ids.join(',')}));
    // Compares the order as well: the last 5 of the 205 ids must follow the first 200.
    QCOMPARE(await(listGeminiModels(client())), ids);
}

void TestFakeGeminiServer::pageSizeAndTokenAreRespected() {
    QVERIFY(start({"--models", "a,b,c,d,e"}));
    const Gemini gemini = client();
    QUrlQuery first;
    first.addQueryItem("pageSize", "2");
    const GeminiJson page1 = await(gemini.getJson("/models", first));
    QCOMPARE(page1["models"].size(), size_t(2));
    QCOMPARE(page1["models"][0]["name"].get<std::string>(), std::string("models/a"));
    const std::string token = page1["nextPageToken"].get<std::string>();
    QUrlQuery last = first;
    last.addQueryItem("pageToken", QString::fromStdString(token));
    // addQueryItem() appends and does not replace, so without this the request would carry both
    // sizes, 2 and 10.
    last.removeQueryItem("pageSize");
    last.addQueryItem("pageSize", "10");
    const GeminiJson page2 = await(gemini.getJson("/models", last));
    // Five models less the two already listed leave three, although the page has room for ten.
    QCOMPARE(page2["models"].size(), size_t(3));
    QCOMPARE(page2["models"][2]["name"].get<std::string>(), std::string("models/e"));
    // A missing token is what tells a client that the list has ended.
    QVERIFY(!page2.contains("nextPageToken"));
}

void TestFakeGeminiServer::structuredAnswerFitsTheSchema() {
    QVERIFY(start({}));
    const GeminiJson schema = GeminiJson::parse(R"({"type":"OBJECT","properties":{
        "keywords":{"type":"ARRAY","items":{"type":"STRING"}},
        "title":{"type":"STRING"}, "score":{"type":"NUMBER"},
        "platform":{"type":"STRING","enum":["tiktok","reels"]}}})");
    const GeminiTextResult result = await(client().generateJson("halo", schema));
    const GeminiJson value = decodeGeminiJson(result);
    QVERIFY(value["keywords"].is_array());
    QVERIFY(value["keywords"].empty());
    QCOMPARE(value["title"].get<std::string>(), std::string());
    QCOMPARE(value["score"].get<double>(), 0.0);
    QCOMPARE(value["platform"].get<std::string>(), std::string("tiktok"));
    QVERIFY(result.usage.input > 0);
}

void TestFakeGeminiServer::countsTokensAndAnswersText() {
    QVERIFY(start({}));
    const Gemini gemini = client();
    // The text has five words, and the count must not be lower than that.
    QVERIFY(await(gemini.countTokens("gemini-2.5-flash", "satu dua tiga empat lima")) >= 5);
    // Sends a hand-written request instead of using generateJson(), so the answer is checked
    // without a schema.
    const GeminiJson answer = await(gemini.postJson(
        "/models/gemini-2.5-flash:generateContent",
        GeminiJson::parse(R"({"contents":[{"role":"user","parts":[{"text":"hai"}]}]})")));
    QVERIFY(!gemini.answerText(answer).isEmpty());
}

void TestFakeGeminiServer::reelPickingIsAnsweredFromTheLines() {
    QVERIFY(start({}));
    QString lines;
    for (int i = 0; i < 7; ++i) {
        // For i = 3 this gives "[30.00-36.00] sentence 3": lines of 6 seconds with gaps of 4.
        lines += QStringLiteral("[%1.00-%2.00] sentence %3\n").arg(i * 10).arg(i * 10 + 6).arg(i);
    }
    const GeminiTextResult result =
        await(client().generateJson(buildReelPickPrompt(ReelPickRequest{}, lines, 3), reelPickSchema()));
    const std::vector<ReelSuggestion> reels = parseReelSuggestions(decodeGeminiJson(result));
    // Seven lines give two reels of three lines each: a hook and two clips.
    QCOMPARE(int(reels.size()), 2);
    QCOMPARE(reels[0].hook, (TimeSpan{0, 6000}));
    QCOMPARE(reels[0].clips.size(), std::size_t(2));
    QCOMPARE(reels[1].hook, (TimeSpan{30000, 36000}));
    QCOMPARE(reels[1].clips.back(), (TimeSpan{50000, 56000}));
    QCOMPARE(reels[0].title, QString("sentence 0"));
}

void TestFakeGeminiServer::refusesARequestWithoutKey() {
    QVERIFY(start({}));
    const auto f = listGeminiModels(client(QString()));
    // Waits without taking the result, since the listing is expected to fail and the failure is
    // examined next.
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<GeminiFailure>(f);
    QVERIFY(failure.has_value());
    QVERIFY2(failure->detail().value_or(QString()).contains("unregistered callers"), qPrintable(failure->toString()));
}

void TestFakeGeminiServer::listensOnTheGivenPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port; the probe is closed before the program starts, so
    // that the program can bind it.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QVERIFY(start({"--port", QString::number(port)}));
    // base_ comes from the printed line, so this checks the announced address; the listing below
    // checks that the program really answers there.
    QCOMPARE(base_.port(), int(port));
    QCOMPARE(await(listGeminiModels(client())).first(), QString("gemini-2.5-flash"));
}

CUTLOOM_TEST_MAIN(TestFakeGeminiServer)
#include "tst_fake_gemini_server.moc"
