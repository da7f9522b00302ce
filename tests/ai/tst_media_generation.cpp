// Images from Gemini, against a stand-in of the API on 127.0.0.1: the request, the reference's
// picture type, the file written into the project, the generations row, and the reuse of a stored
// result while its file exists.

#include "app/ai/media_generation.h"
#include "app/data/app_database.h"
#include "app/l10n/localizations.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kGenerate = QStringLiteral("/v1beta/models/image-model:generateContent");
const QByteArray kPng("\x89PNG\r\n\x1a\n....", 12);
const QByteArray kJpeg("\xFF\xD8\xFF\xE0jfif", 8);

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

}  // namespace

class TestMediaGeneration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pictureTypes_data();
    void pictureTypes();
    void cacheKeys();
    void imageIsWrittenRecordedAndReused();
    void referenceIsSentWithItsOwnType();
    void answerWithoutMediaFails();

private:
    Gemini gemini() const;
    QList<GenerationRow> rows() const;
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
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
    service_ = std::make_unique<AiService>(std::make_shared<GenerationsRepository>(db_.get()));
    insertProject(db_.get(), "p1", dir_->filePath("p"));
}

void TestMediaGeneration::cleanup() {
    service_.reset();
    http_.reset();
    server_.reset();
    db_.reset();
    dir_.reset();
}

Gemini TestMediaGeneration::gemini() const {
    AiModelSet models;
    models.image = "image-model";
    return geminiOn(*server_, http_.get(), models);
}

QList<GenerationRow> TestMediaGeneration::rows() const {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
}

void TestMediaGeneration::pictureTypes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << kPng << "image/png";
    QTest::newRow("jpeg") << kJpeg << "image/jpeg";
    QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "image/webp";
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
    QVERIFY(imageCacheKey("m", "kucing", "9:16", kPng) != imageCacheKey("m", "kucing", "9:16", kJpeg));
    QCOMPARE(imageCacheKey("m", "kucing", "9:16", std::nullopt),
             generationCacheKey(GeminiJson::array({"image", "m", "kucing", "9:16"})));
}

void TestMediaGeneration::imageIsWrittenRecordedAndReused() {
    server_->on("POST", kGenerate, imageAnswer(kPng, "image/png"));
    const GenerationRow row = await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"),
                                                  "kucing di pantai"));
    const QString key = imageCacheKey("image-model", "kucing di pantai", "9:16", std::nullopt);
    QCOMPARE(row.outputPath, std::optional<QString>(dir_->filePath("p/generated/ai_" + key.left(10) + ".png")));
    QFile file(*row.outputPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kPng);
    QCOMPARE(row.kind, QString("image"));
    QCOMPARE(row.cacheKey, std::optional<QString>(key));
    QCOMPARE(row.costUsd, estimateGeminiCost("image-model", {300, 1290}));
    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    QVERIFY(!request["contents"][0].contains("role"));
    QCOMPARE(request["contents"][0]["parts"].size(), size_t(1));
    QCOMPARE(request["generationConfig"]["responseModalities"], GeminiJson::array({"IMAGE", "TEXT"}));
    QCOMPARE(request["generationConfig"]["imageConfig"]["aspectRatio"].get<std::string>(), std::string("9:16"));

    // Again: the stored row, no request. With its file gone: asked again, a new row.
    QCOMPARE(await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"),
                                 "kucing di pantai")).id,
             row.id);
    QCOMPARE(server_->requestCount(kGenerate), 1);
    QVERIFY(QFile::remove(*row.outputPath));
    const GenerationRow again = await(generateImage(*service_, gemini(), "9:16", std::nullopt, "p1",
                                                    dir_->filePath("p"), "kucing di pantai"));
    QVERIFY(again.id != row.id);
    QCOMPARE(server_->requestCount(kGenerate), 2);
    QCOMPARE(rows().size(), 2);
}

void TestMediaGeneration::referenceIsSentWithItsOwnType() {
    server_->on("POST", kGenerate, imageAnswer(kJpeg, "image/jpeg"));
    const GenerationRow row =
        await(generateImage(*service_, gemini(), "1:1", kJpeg, "p1", dir_->filePath("p"), "jadikan kartun"));
    QVERIFY(row.outputPath->endsWith(".jpg"));
    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    const GeminiJson& image = request["contents"][0]["parts"][0]["inlineData"];
    QCOMPARE(image["mimeType"].get<std::string>(), std::string("image/jpeg"));
    QCOMPARE(QByteArray::fromStdString(image["data"].get<std::string>()), kJpeg.toBase64());
    QCOMPARE(request["contents"][0]["parts"][1]["text"].get<std::string>(), std::string("jadikan kartun"));
}

void TestMediaGeneration::answerWithoutMediaFails() {
    server_->on("POST", kGenerate,
                HttpResponse::json(R"({"candidates":[{"content":{"parts":[{"text":"I cannot draw that."}]}}]})"));
    const auto failure = failureOf<GeminiFailure>(
        generateImage(*service_, gemini(), "9:16", std::nullopt, "p1", dir_->filePath("p"), "x"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations("id")->geminiReturnedNoMedia());
    QVERIFY(rows().isEmpty());
    QVERIFY(!QDir(dir_->filePath("p/generated")).exists());
}

CUTLOOM_TEST_MAIN(TestMediaGeneration)
#include "tst_media_generation.moc"
