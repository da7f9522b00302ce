// Images and videos from Gemini, against a stand-in of the API on 127.0.0.1: the requests, the
// reference's picture type, the files written into the project, the generations rows, the reuse of
// a stored result while its file exists, and the video operation: polled until done, cancelled,
// timed out, and downloaded only from the API's own address.

#include "app/ai/media_generation.h"
#include "app/core/bidi_text.h"
#include "app/core/cancel_token.h"
#include "app/core/file_failure.h"
#include "app/data/app_database.h"
#include "app/l10n/localizations.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/language_probe.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QScopeGuard>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kGenerate = QStringLiteral("/v1beta/models/image-model:generateContent");
// The length is given by hand: eight signature bytes and four of filler make 12. The filler is no
// real picture, so these tests hold only while the code looks at the leading bytes and never
// decodes the image.
const QByteArray kPng("\x89PNG\r\n\x1a\n....", 12);
const QByteArray kJpeg("\xFF\xD8\xFF\xE0jfif", 8);

// Puts a text part in front of the picture, so a reader that took only the first part would find
// no media. The picture travels as base64 text, and the token counts 300 and 1290 are the ones the
// cost check in imageIsWrittenRecordedAndReused expects.
HttpResponse imageAnswer(const QByteArray& bytes, const char* mimeType) {
    const GeminiJson body = {
        {"candidates",
         {{{"content",
            {{"parts",
              {{{"text", "Here you go"}},
               {{"inlineData", {{"mimeType", mimeType}, {"data", bytes.toBase64().toStdString()}}}}}}}}}}},
        {"usageMetadata", {{"promptTokenCount", 300}, {"candidatesTokenCount", 1290}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

const QString kStartVideo = QStringLiteral("/v1beta/models/veo-model:predictLongRunning");
const QString kOperation = QStringLiteral("models/veo-model/operations/op-1");
// Built from kOperation when the program starts, so it has to stay below it: constants in one
// source file are initialised from top to bottom.
const QString kPoll = QStringLiteral("/v1beta/") + kOperation;
const QString kVideoFile = QStringLiteral("/v1beta/files/vid-1:download");
// The literal is split because a hex escape takes every hex digit that follows, and the "f" of
// "ftyp" is one. The length (4 + 26 = 30) is needed too, since the first byte is zero and a plain
// C string would end there.
const QByteArray kMp4("\0\0\0\x18" "ftypmp42 not really a film", 30);

HttpResponse operationAnswer(const GeminiJson& answer) { return HttpResponse::json(QByteArray::fromStdString(answer.dump())); }

// The finished form of an operation: "done" is true and the file's address sits inside the first
// sample. finishedOperations_data removes these layers one at a time to see how each gap is
// reported.
GeminiJson doneWithVideo(const QString& uri) {
    return {{"name", kOperation.toStdString()},
            {"done", true},
            {"response", {{"generateVideoResponse", {{"generatedSamples", {{{"video", {{"uri", uri.toStdString()}}}}}}}}}}};
}

}  // namespace

// Each test row gets its own folder, database, server and client, because Qt Test runs init()
// before and cleanup() after every row. The tests register answers on server_, run a generation
// through service_ and gemini(), then compare the file on disk, the rows and the requests the
// server saw.
class TestMediaGeneration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pictureTypes_data();
    void pictureTypes();
    void cacheKeys();
    void imageIsWrittenRecordedAndReused();
    void imageThatCannotBeWrittenNamesTheProject_data();
    void imageThatCannotBeWrittenNamesTheProject();
    void referenceIsSentWithItsOwnType();
    void answerWithoutMediaFails_data();
    void answerWithoutMediaFails();
    void videoIsPolledDownloadedRecordedAndReused();
    void operationNames_data();
    void operationNames();
    void unsafeOperationNameIsNeverPolled();
    void finishedOperations_data();
    void finishedOperations();
    void videoThatNeverFinishesTimesOut();
    void cancelEndsTheWaitBetweenPolls();
    void downloadElsewhereIsRefusedUnsent();
    void redirectElsewhereIsFollowedWithoutTheKey();

private:
    // With the defaults a poll comes after 1 ms and the limit is ten minutes, so ordinary video
    // tests finish fast and never meet the timeout. Only the timeout and cancel tests pass other
    // values.
    Gemini gemini(int pollMs = 1, int maxWaitMs = 600000) const;
    QList<GenerationRow> rows() const;
    // Declared in order of dependence. Members are destroyed in reverse, so the service goes
    // before the database it points to, and the database before the folder that holds its file.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> http_;
    std::unique_ptr<AiService> service_;
};

void TestMediaGeneration::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    server_ = std::make_unique<FakeHttpServer>();
    // A failed check in init() returns at once and Qt Test then skips the test itself, so no test
    // runs with http_ or service_ still null.
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
    // The repository gets a bare pointer and does not own the database, which therefore has to
    // outlive the service.
    service_ = std::make_unique<AiService>(std::make_shared<GenerationsRepository>(db_.get()));
    insertProject(db_.get(), "p1", dir_->filePath("p"));
}

void TestMediaGeneration::cleanup() {
    // answerWithoutMediaFails changes the default language for the whole process. Putting it back
    // here, and not at the end of that test, also covers a check that fails and returns early;
    // later tests compare against the "id" texts.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    // Users go before what they use: service before database, network client before server, and
    // the folder last, once the database file inside it is closed.
    service_.reset();
    http_.reset();
    server_.reset();
    db_.reset();
    dir_.reset();
}

// Takes the options geminiOn() prepares for the local server, changes only the two video timings
// and builds a new client from them. The key given here is the one the tests look for in headers,
// messages and database files. The client borrows http_, so it must not be used after cleanup().
Gemini TestMediaGeneration::gemini(int pollMs, int maxWaitMs) const {
    AiModelSet models;
    models.image = "image-model";
    models.video = "veo-model";
    GeminiOptions options = geminiOn(*server_, http_.get(), models).options();
    options.videoPollIntervalMs = pollMs;
    options.videoMaxWaitMs = maxWaitMs;
    return Gemini("AIzaTest", models, http_.get(), options);
}

QList<GenerationRow> TestMediaGeneration::rows() const {
    AppDatabase* db = db_.get();
    // The lambda copies the plain pointer instead of capturing this, so the queued work depends on
    // the database alone.
    return await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
}

void TestMediaGeneration::pictureTypes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << kPng << "image/png";
    QTest::newRow("jpeg") << kJpeg << "image/jpeg";
    // Zero bytes follow the RIFF tag, so the length has to be spelled out: 4 for the tag, 4 for
    // the size field and 8 for "WEBPVP8 " make 16.
    QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "image/webp";
    // Differs from the row above only after the first eight bytes. RIFF is a container for sound
    // as well, so the tag alone must not count as WebP; whatever is not recognised falls back to
    // PNG, and so does empty input below.
    QTest::newRow("riff but not webp") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << "image/png";
    QTest::newRow("empty") << QByteArray() << "image/png";
}

void TestMediaGeneration::pictureTypes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QCOMPARE(imageMimeTypeOf(bytes), type);
}

void TestMediaGeneration::cacheKeys() {
    QVERIFY(imageCacheKey("m", "kucing", "9:16", std::nullopt) != imageCacheKey("m", "kucing", "1:1", std::nullopt));
    // With a reference the shape still matters: a square picture is not the answer to a tall request.
    QVERIFY(imageCacheKey("m", "kucing", "9:16", kPng) != imageCacheKey("m", "kucing", "1:1", kPng));
    // The reference's own bytes count: the same words and shape with another picture must not find
    // the earlier result.
    QVERIFY(imageCacheKey("m", "kucing", "9:16", kPng) != imageCacheKey("m", "kucing", "9:16", kJpeg));
    // Pins the exact recipe for a request without a reference: four entries, with no placeholder
    // for the missing picture. Changing the entries or their order would give new keys, and rows
    // already stored would no longer be found.
    QCOMPARE(imageCacheKey("m", "kucing", "9:16", std::nullopt),
             generationCacheKey(GeminiJson::array({"image", "m", "kucing", "9:16"})));
}

void TestMediaGeneration::imageIsWrittenRecordedAndReused() {
    server_->on("POST", kGenerate, imageAnswer(kPng, "image/png"));
    const GenerationRow row = await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"),
                                                  "kucing di pantai"));
    const QString key = imageCacheKey("image-model", "kucing di pantai", "9:16", std::nullopt);
    // The name takes the first ten characters of the cache key, so it can be worked out from the
    // request, and the extension follows the picture's type.
    QCOMPARE(row.outputPath, std::optional<QString>(dir_->filePath("p/generated/ai_" + key.left(10) + ".png")));
    QFile file(*row.outputPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kPng);
    QCOMPARE(row.kind, QString("image"));
    QCOMPARE(row.cacheKey, std::optional<QString>(key));
    // The price is worked out from the usage the answer reported, 300 tokens in and 1290 out, not
    // from the length of the prompt.
    QCOMPARE(row.costUsd, estimateGeminiCost("image-model", {300, 1290}));
    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    QVERIFY(!request["contents"][0].contains("role"));
    // One part means the prompt alone; with a reference there are two, as
    // referenceIsSentWithItsOwnType shows.
    QCOMPARE(request["contents"][0]["parts"].size(), size_t(1));
    QCOMPARE(request["generationConfig"]["responseModalities"], GeminiJson::array({"IMAGE", "TEXT"}));
    QCOMPARE(request["generationConfig"]["imageConfig"]["aspectRatio"].get<std::string>(), std::string("9:16"));

    // Again: the stored row, no request. With its file gone: asked again, a new row.
    QCOMPARE(await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"),
                                 "kucing di pantai")).id,
             row.id);
    QCOMPARE(server_->requestCount(kGenerate), 1);
    // A row is reused only while its file is there, so deleting the file has to make the next
    // identical call go to the service again.
    QVERIFY(QFile::remove(*row.outputPath));
    const GenerationRow again = await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1",
                                                    dir_->filePath("p"), "kucing di pantai"));
    QVERIFY(again.id != row.id);
    QCOMPARE(server_->requestCount(kGenerate), 2);
    // The row whose file has gone is kept and the new one is added beside it, so both paid
    // requests stay in the log under the same cache key.
    QCOMPARE(rows().size(), 2);
}

void TestMediaGeneration::imageThatCannotBeWrittenNamesTheProject_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

// The picture goes to the project's "generated" folder; where a file stands in its way the
// failure names the project folder, with the system's reason in the chosen language, the exact
// path in the detail, and nothing is recorded.
void TestMediaGeneration::imageThatCannotBeWrittenNamesTheProject() {
    QFETCH(QString, language);
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    server_->on("POST", kGenerate, imageAnswer(kPng, "image/png"));
    const QString project = dir_->mkdir("p");
    // An ordinary file under the name the picture folder needs: the folder cannot be made, so the
    // write fails although the service answered well.
    dir_->writeFile("p/generated", "a file");
    // The future is kept in a variable because it is read twice: once for the typed failure and,
    // if the type is another, once more to print what really arrived.
    auto f = generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", project, "kucing di pantai");
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<FileFailure>(f);
    QVERIFY2(failure, qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), l10n->fileWriteFailedProject(displayPath(project), l10n->fileReasonNotFound()));
    // The detail is optional, so its presence is tested before it is read. The path is compared in
    // the platform's own form, with backslashes on Windows.
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(project + "/generated")),
             qPrintable(failure->detail().value_or(QString())));
    // The row is written only after the file, so a failed write leaves no entry pointing at a
    // picture that does not exist.
    QVERIFY(rows().isEmpty());
}

void TestMediaGeneration::referenceIsSentWithItsOwnType() {
    server_->on("POST", kGenerate, imageAnswer(kJpeg, "image/jpeg"));
    const GenerationRow row =
        await(generateImage(*service_, gemini(), "1:1", kJpeg, "p1", dir_->filePath("p"), "jadikan kartun"));
    QVERIFY(row.outputPath->endsWith(".jpg"));
    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    // The reference comes first and the prompt second, so the indexes 0 and 1 also fix the order
    // of the parts. This is a reference into request, which has to stay alive while it is used.
    const GeminiJson& image = request["contents"][0]["parts"][0]["inlineData"];
    QCOMPARE(image["mimeType"].get<std::string>(), std::string("image/jpeg"));
    QCOMPARE(QByteArray::fromStdString(image["data"].get<std::string>()), kJpeg.toBase64());
    QCOMPARE(request["contents"][0]["parts"][1]["text"].get<std::string>(), std::string("jadikan kartun"));
}

void TestMediaGeneration::answerWithoutMediaFails_data() {
    // The failure is worded in the interface's language.
    QTest::addColumn<QString>("language");
    for (const char* language : {"id", "ar", "en"}) QTest::newRow(language) << QString::fromLatin1(language);
}

void TestMediaGeneration::answerWithoutMediaFails() {
    QFETCH(QString, language);
    // Sets the process-wide default, which this failure is worded from; cleanup() sets it back
    // after each row.
    setDefaultLocalizations(lookupAppLocalizations(language));
    server_->on("POST", kGenerate,
                HttpResponse::json(R"({"candidates":[{"content":{"parts":[{"text":"I cannot draw that."}]}}]})"));
    const auto failure = failureOf<GeminiFailure>(
        generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"), "x"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations(language)->geminiReturnedNoMedia());
    QVERIFY(rows().isEmpty());
    // The answer is checked before the disk is touched, so a refusal does not leave even an empty
    // folder in the project.
    QVERIFY(!QDir(dir_->filePath("p/generated")).exists());
}

// Follows a video through its whole course: one POST starts it, GETs poll the operation until it
// is done, one more GET fetches the file, and then the file and its row are written.
void TestMediaGeneration::videoIsPolledDownloadedRecordedAndReused() {
    server_->on("POST", kStartVideo, operationAnswer({{"name", kOperation.toStdString()}}));
    int polls = 0;
    const QString fileUri = server_->url(kVideoFile).toString() + "?alt=media";
    // The first two polls say "not done" and the third carries the file's address. The handler
    // refers to polls and fileUri in this function, so it must not be called after the test
    // returns.
    server_->on("GET", kPoll, [&](const HttpRequest&) {
        ++polls;
        return operationAnswer(polls < 3 ? GeminiJson{{"name", kOperation.toStdString()}, {"done", false}}
                                         : doneWithVideo(fileUri));
    });
    // Registered without the "?alt=media" that fileUri carries: the server matches on the path
    // alone.
    server_->on("GET", kVideoFile, HttpResponse::text(kMp4));
    QStringList statuses;
    const auto status = [&](const QString& text) { statuses << text; };

    const GenerationRow row = await(generateVideo(*service_, gemini(), "9:16", {}, status, "p1", dir_->filePath("p"),
                                                  "ombak di senja", 6));
    // The length in seconds is part of the key, as a number and not as text, so a clip of 4
    // seconds never stands in for one of 6.
    const QString key = generationCacheKey(GeminiJson::array({"video", "veo-model", "ombak di senja", "9:16", 6}));
    // Videos go to the project's "source" folder, unlike pictures, which go to "generated".
    QCOMPARE(row.outputPath, std::optional<QString>(dir_->filePath("p/source/ai_broll_" + key.left(10) + ".mp4")));
    QFile file(*row.outputPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kMp4);
    QCOMPARE(row.kind, QString("video"));
    QCOMPARE(row.model, QString("veo-model"));
    QCOMPARE(row.projectId, std::optional<QString>("p1"));
    QCOMPARE(row.cacheKey, std::optional<QString>(key));
    // Six seconds cost 0.9, which is 0.15 a second. The amount depends on length and not on
    // tokens, which is why both token counts stay 0. The fuzzy comparison allows for rounding in
    // the multiplication.
    QVERIFY(qFuzzyCompare(row.costUsd, 0.9));
    QCOMPARE(row.inputTokens, 0);
    QCOMPARE(row.outputTokens, 0);
    QCOMPARE(polls, 3);

    const auto texts = lookupAppLocalizations("id");
    QCOMPARE(statuses.first(), QString("Mengirim ke Veo…"));
    // One text for sending, one for each of the two unfinished polls and one for the download. The
    // third poll finds the video done and reports no progress.
    QCOMPARE(statuses.size(), 4);
    // The time that has passed differs from run to run, so only the fixed beginning and the unit
    // at the end are compared.
    QVERIFY2(statuses[1].startsWith("Veo memproses… ") && statuses[1].endsWith("s"), qPrintable(statuses[1]));
    QCOMPARE(statuses.last(), QString("Mengunduh hasil…"));
    QCOMPARE(texts->veoDownloadingResult(), statuses.last());

    // A copy of the list, so the reference named download stays good when the server's own list is
    // cleared further down.
    const QList<HttpRequest> requests = server_->requests();
    const GeminiJson start = GeminiJson::parse(requests.first().body.toStdString());
    QCOMPARE(start["instances"][0]["prompt"].get<std::string>(), std::string("ombak di senja"));
    QCOMPARE(start["parameters"]["aspectRatio"].get<std::string>(), std::string("9:16"));
    // Reading the value as int would also accept 6.0, so the type of the number is tested on its
    // own.
    QVERIFY(start["parameters"]["durationSeconds"].is_number_integer());
    QCOMPARE(start["parameters"]["durationSeconds"].get<int>(), 6);
    const HttpRequest& download = requests.last();
    QCOMPARE(download.path, kVideoFile);
    QCOMPARE(download.header("x-goog-api-key"), QByteArray("AIzaTest"));
    QVERIFY(!download.headers.contains("content-type"));

    // Asked again while the file exists: the stored row and not one request.
    server_->clearRequests();
    QCOMPARE(await(generateVideo(*service_, gemini(), "9:16", {}, status, "p1", dir_->filePath("p"), "ombak di senja", 6))
                 .id,
             row.id);
    QVERIFY(server_->requests().isEmpty());
    QCOMPARE(rows().size(), 1);

    // The key went into headers only: no trace of it in the database files.
    QByteArray stored;
    // The pattern also takes in the files SQLite keeps beside the database, such as the
    // write-ahead log, where fresh rows may sit before they reach the main file.
    for (const QFileInfo& info : QDir(dir_->path()).entryInfoList({"app.sqlite*"}, QDir::Files)) {
        QFile f(info.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        stored += f.readAll();
    }
    // Shows that the search works: the prompt is found in the bytes read. Without this the next
    // check would also pass on files that held nothing.
    QVERIFY(stored.contains("ombak di senja"));
    QVERIFY(!stored.contains("AIzaTest"));
}

// The name is appended to "/v1beta/" to form the poll address, so each refused row holds something
// that could turn that request elsewhere. For example, "/v1beta/models/../../files/x" resolves to
// "/files/x", outside the API's path.
void TestMediaGeneration::operationNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("the service's form") << "models/veo-3.0/operations/a_b.C9" << true;
    QTest::newRow("climbs up") << "models/../../files/x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("query") << "operations/x?key=1" << false;
    QTest::newRow("fragment") << "operations/x#y" << false;
    // "%2e%2e" is ".." in encoded form. Refusing the percent sign itself means the check does not
    // have to decode anything.
    QTest::newRow("encoded") << "operations/%2e%2e/x" << false;
    QTest::newRow("space") << "operations/x y" << false;
    QTest::newRow("scheme") << "https://elsewhere.example/op" << false;
    QTest::newRow("empty") << "" << false;
}

void TestMediaGeneration::operationNames() {
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeOperationName(name), safe);
}

void TestMediaGeneration::unsafeOperationNameIsNeverPolled() {
    server_->on("POST", kStartVideo, operationAnswer({{"name", "models/../../files/secret"}}));
    const auto failure = failureOf<GeminiFailure>(
        generateVideo(*service_, gemini(), "9:16", {}, {}, "p1", dir_->filePath("p"), "x", 4));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations("id")->veoOperationNameInvalid());
    // The one request is the POST that started the video; no poll followed.
    QCOMPARE(server_->requests().size(), 1);

    // Replaces the earlier answer for the same route. A missing name is reported with a message of
    // its own, apart from a name that is not acceptable.
    server_->on("POST", kStartVideo, operationAnswer({{"done", false}}));
    const auto none = failureOf<GeminiFailure>(
        generateVideo(*service_, gemini(), "9:16", {}, {}, "p1", dir_->filePath("p"), "x", 4));
    QVERIFY(none);
    QCOMPARE(none->message(), lookupAppLocalizations("id")->veoReturnedNoOperation());
    QVERIFY(rows().isEmpty());
}

void TestMediaGeneration::finishedOperations_data() {
    const auto texts = lookupAppLocalizations("id");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("error") << QByteArray(R"({"done":true,"error":{"code":3,"message":"Prompt melanggar kebijakan"}})")
                           << texts->veoFailedWithMessage("Prompt melanggar kebijakan");
    // The service's own text may echo the key: the message shows it masked.
    QTest::newRow("error naming the key")
        << QByteArray(R"({"done":true,"error":{"code":3,"message":"API key AIzaTest is not allowed"}})")
        << texts->veoFailedWithMessage("API key [redacted] is not allowed");
    QTest::newRow("no samples") << QByteArray(R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[]}}})")
                                << texts->videoWasBlockedEmpty();
    // A sample without an address counts the same as no sample: "done" alone is not success, there
    // must be something to download.
    QTest::newRow("no uri") << QByteArray(R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[{"video":{}}]}}})")
                            << texts->videoWasBlockedEmpty();
    QTest::newRow("no response") << QByteArray(R"({"done":true})") << texts->videoWasBlockedEmpty();
    // Valid JSON of the wrong kind. It has to end in the message about an invalid answer, not in
    // an exception from reading fields of an array.
    QTest::newRow("not an object") << QByteArray(R"(["done"])") << texts->aisAnswerWasntValid();
}

void TestMediaGeneration::finishedOperations() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->on("GET", kPoll, HttpResponse::json(answer));
    // Calls the polling step directly, so no start request is needed and only the reading of the
    // finished operation is tested.
    const auto failure = failureOf<GeminiFailure>(gemini().waitForVideo(kOperation, {}));
    QVERIFY(failure);
    QCOMPARE(failure->message(), message);
}

void TestMediaGeneration::videoThatNeverFinishesTimesOut() {
    server_->on("GET", kPoll, HttpResponse::json(R"({"done":false})"));
    QList<qint64> elapsed;
    // With 20 ms between polls and a limit of 150 ms there is room for about seven. The check
    // below asks for only two, so a slow machine does not fail the test.
    const auto failure = failureOf<GeminiFailure>(
        gemini(20, 150).waitForVideo(kOperation, {}, [&](qint64 ms) { elapsed << ms; }));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations("id")->videoGenerationTimedOut());
    QVERIFY(server_->requestCount(kPoll) >= 2);
    // Progress is reported once for each unfinished poll, with the time since the start, so the
    // values never go down.
    QCOMPARE(elapsed.size(), server_->requestCount(kPoll));
    QVERIFY(std::is_sorted(elapsed.begin(), elapsed.end()));
}

void TestMediaGeneration::cancelEndsTheWaitBetweenPolls() {
    server_->on("GET", kPoll, HttpResponse::json(R"({"done":false})"));
    auto cancel = std::make_shared<CancelToken>();
    // A minute between polls: only the cancel can end this wait in time.
    QFuture<QString> wait = gemini(60000).waitForVideo(kOperation, cancel);
    // Cancelling only after the first poll has arrived makes sure the wait is under way; a cancel
    // before that would test the case further down instead.
    QVERIFY(waitUntil([&] { return server_->requestCount(kPoll) == 1; }));
    cancel->cancel();
    QVERIFY(waitForFuture(wait, 5000));
    QVERIFY(failureOf<CancelledFailure>(wait));
    QCOMPARE(server_->requestCount(kPoll), 1);

    // Cancelled before it starts: not one request.
    server_->clearRequests();
    QVERIFY(failureOf<CancelledFailure>(
        generateVideo(*service_, gemini(), "9:16", cancel, {}, "p1", dir_->filePath("p"), "x", 4)));
    QVERIFY(server_->requests().isEmpty());
}

void TestMediaGeneration::downloadElsewhereIsRefusedUnsent() {
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    // This server would hand over the film if asked, so its empty request list proves that the
    // refusal came before anything was sent.
    elsewhere.on("GET", kVideoFile, HttpResponse::text(kMp4));
    server_->on("POST", kStartVideo, operationAnswer({{"name", kOperation.toStdString()}}));
    // Same host, another port: another server, which must not see the key.
    server_->on("GET", kPoll, operationAnswer(doneWithVideo(elsewhere.url(kVideoFile).toString())));
    const auto failure = failureOf<GeminiFailure>(
        generateVideo(*service_, gemini(), "9:16", {}, {}, "p1", dir_->filePath("p"), "x", 4));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations("id")->downloadHostRefused("127.0.0.1"));
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(rows().isEmpty());

    const Gemini client = gemini();
    // An own address has to agree in scheme, host and port, carry no user name and be complete.
    // Each line below breaks one of these, down to the relative address, which has no host to
    // compare.
    QVERIFY(client.isOwnAddress(server_->url("/v1beta/files/x")));
    QVERIFY(!client.isOwnAddress(QUrl("https://127.0.0.1/v1beta/files/x")));
    QVERIFY(!client.isOwnAddress(QUrl("http://user@127.0.0.1:" + QString::number(server_->port()) + "/f")));
    QVERIFY(!client.isOwnAddress(QUrl("/v1beta/files/x")));
}

// A foreign address in the operation's answer is refused, but a redirect given by the API itself
// is followed. The key goes only to the first server, since the second needs nothing beyond the
// address it was given.
void TestMediaGeneration::redirectElsewhereIsFollowedWithoutTheKey() {
    FakeHttpServer storage;
    QVERIFY(storage.listen());
    storage.on("GET", "/signed/vid-1.mp4", HttpResponse::text(kMp4));
    server_->on("GET", kVideoFile,
                HttpResponse::text("", 302).withHeader("location", storage.url("/signed/vid-1.mp4").toEncoded()));
    QCOMPARE(await(gemini().downloadFile(server_->url(kVideoFile))), kMp4);
    QCOMPARE(server_->requests().last().header("x-goog-api-key"), QByteArray("AIzaTest"));
    QCOMPARE(storage.requests().size(), 1);
    QVERIFY(!storage.requests().first().headers.contains("x-goog-api-key"));
}

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included below, after the
// class is complete.
CUTLOOM_TEST_MAIN(TestMediaGeneration)
#include "tst_media_generation.moc"
