// Post material (cached in the generations log), caption keywords and the subject position, against
// a stand-in of the API on 127.0.0.1; and the reel's words and hook text the post-material panel
// works with, over a real database.

#include "app/ai/post_material.h"
#include "app/data/app_database.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/model/clips.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The model's name is part of the path, so it has to match the one set in gemini(); otherwise the
// server has no answer registered for the request.
const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

// A generateContent answer whose text is `json`, with token usage.
HttpResponse answer(const GeminiJson& json) {
    // The reply is JSON written out as a string inside the outer JSON, so the code under test has
    // to parse twice: the envelope first, then its text.
    const GeminiJson body = {
        {"candidates", {{{"content", {{"parts", {{{"text", json.dump()}}}}}}}}},
        {"usageMetadata", {{"promptTokenCount", 1000}, {"candidatesTokenCount", 200}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

GeminiJson lastRequest(const FakeHttpServer& server) {
    // Needs at least one request to have been made, because last() must not be called on an empty
    // list.
    return GeminiJson::parse(server.requests().last().body.toStdString());
}

}  // namespace

// Unlike the media tests there is no shared AiService: only post material goes through the
// generations log, and those tests build the service themselves. Keywords and the subject position
// need just the client.
class TestPostMaterial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void parsing_data();
    void parsing();
    void postMaterialIsAskedOnceAndRecorded();
    void unreadableCachedRowIsAskedAgain();
    void notAnObjectFails();
    void keywords();
    void subjectPosition_data();
    void subjectPosition();
    void reelTextAndHookText();

private:
    Gemini gemini() const;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> http_;
};

void TestPostMaterial::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
    insertProject(db_.get(), "p1", dir_->filePath("p"));
}

void TestPostMaterial::cleanup() {
    // Reverse of the order in init(), so the client goes before the server and the database is
    // closed before its folder is removed.
    http_.reset();
    server_.reset();
    db_.reset();
    dir_.reset();
}

Gemini TestPostMaterial::gemini() const {
    AiModelSet models;
    models.text = "text-model";
    return geminiOn(*server_, http_.get(), models);
}

void TestPostMaterial::parsing_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("hashtags");
    QTest::addColumn<QString>("caption");
    // "fyp" gains a "#", while "#viral" already has one and must not get a second.
    QTest::newRow("tags get their #") << QByteArray(R"({"hashtags":["fyp","#viral","kuliner"],"caption":"Enak!"})")
                                      << QStringList{"#fyp", "#viral", "#kuliner"} << "Enak!";
    QTest::newRow("parts missing") << QByteArray("{}") << QStringList{} << "";
    // A text where a list belongs and a number where a text belongs both count as missing. The
    // parser must not throw, because a model's answer can stray from the schema.
    QTest::newRow("wrong types read as empty") << QByteArray(R"({"hashtags":"fyp","caption":5,"titles":[1,"A"]})")
                                               << QStringList{} << "";
}

void TestPostMaterial::parsing() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, hashtags);
    QFETCH(QString, caption);
    const PostMetadata m = parsePostMetadata(GeminiJson::parse(json.toStdString()));
    QCOMPARE(m.hashtags, hashtags);
    QCOMPARE(m.caption, caption);
}

void TestPostMaterial::postMaterialIsAskedOnceAndRecorded() {
    const GeminiJson reply = {{"titles", {"A", "B", "C"}}, {"caption", "Cobain!"}, {"hashtags", {"makan", "#enak"}},
                              {"hook_text", "Rahasia sambal"}, {"voice_over_script", "Hari ini..."}};
    server_->on("POST", kGenerate, answer(reply));
    const AiService service(std::make_shared<GenerationsRepository>(db_.get()));
    const PostMetadata first =
        await(generatePostMaterial(service, gemini(), PostPlatform::tiktok, QString("p1"), "sambal itu enak"));
    QCOMPARE(first.titles, (QStringList{"A", "B", "C"}));
    QCOMPARE(first.hashtags, (QStringList{"#makan", "#enak"}));
    QCOMPARE(first.hookText, QString("Rahasia sambal"));
    const GeminiJson request = lastRequest(*server_);
    // The prompt is read as the last part, which holds whether or not something else is sent
    // before it.
    QCOMPARE(QString::fromStdString(request["contents"][0]["parts"].back()["text"].get<std::string>()),
             postMaterialPrompt("TikTok", "sambal itu enak"));
    QVERIFY(postMaterialPrompt("TikTok", "x").contains(QString::fromUtf8("1–3 kalimat + CTA yang sesuai TikTok")));
    // Arrays compare in order, so this fixes both which fields the service must return and their
    // sequence.
    QCOMPARE(request["generationConfig"]["responseSchema"]["required"],
             GeminiJson::array({"titles", "caption", "hashtags", "hook_text", "voice_over_script"}));
    // The same reel text, platform and model again: served from the log, nothing sent, nothing added.
    const PostMetadata second =
        await(generatePostMaterial(service, gemini(), PostPlatform::tiktok, QString("p1"), "sambal itu enak"));
    QCOMPARE(second, first);
    QCOMPARE(server_->requestCount(kGenerate), 1);
    AppDatabase* db = db_.get();
    const auto rows = await(db->run([db](Connection& c) { return c.selectRows(db->generations); }));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].kind, QString("text"));
    QCOMPARE(rows[0].projectId, std::optional<QString>("p1"));
    QCOMPARE(rows[0].inputTokens, qint64(1000));
    QCOMPARE(rows[0].outputTokens, qint64(200));
    // Worked out from the usage in the answer, the same 1000 and 200 tokens the row stores.
    QCOMPARE(rows[0].costUsd, estimateGeminiCost("text-model", {1000, 200}));
    // Another platform is another prompt.
    await(generatePostMaterial(service, gemini(), PostPlatform::shorts, QString("p1"), "sambal itu enak"));
    // The platform's name is written into the prompt and the prompt is part of the cache key, so
    // the stored TikTok answer cannot be served for Shorts.
    QCOMPARE(server_->requestCount(kGenerate), 2);
}

void TestPostMaterial::unreadableCachedRowIsAskedAgain() {
    const AiService service(std::make_shared<GenerationsRepository>(db_.get()));
    const QString prompt = postMaterialPrompt("TikTok", "halo");
    // Plants a stored answer that was cut off in the middle. It has to be in the log before the
    // call, under exactly the key the call will work out; with any other key the test would pass
    // without the row ever being read.
    GenerationsRepository::NewGeneration broken;
    broken.kind = "text";
    broken.model = "text-model";
    broken.prompt = prompt;
    broken.outputText = "{\"titles\": [\"cut sh";
    // The recipe for post material keys: the word "copy", the model and the full prompt. It has to
    // stay in step with generatePostMaterial.
    broken.cacheKey = generationCacheKey(GeminiJson::array({"copy", "text-model", prompt.toStdString()}));
    await(service.generations().insert(broken));
    server_->on("POST", kGenerate, answer({{"caption", "Baru"}}));
    const PostMetadata m = await(generatePostMaterial(service, gemini(), PostPlatform::tiktok, std::nullopt, "halo"));
    QCOMPARE(m.caption, QString("Baru"));
    // The broken row was found but could not be parsed, so it counts as no result and one request
    // goes out instead of a failure reaching the user.
    QCOMPARE(server_->requestCount(kGenerate), 1);
    // The fresh answer is now the newest row and serves the next call.
    await(generatePostMaterial(service, gemini(), PostPlatform::tiktok, std::nullopt, "halo"));
    QCOMPARE(server_->requestCount(kGenerate), 1);
}

void TestPostMaterial::notAnObjectFails() {
    // A list is valid JSON but not the object all three calls expect. One registered answer serves
    // them all, since they use the same model and path.
    server_->on("POST", kGenerate, answer(GeminiJson::array({"a"})));
    const AiService service(std::make_shared<GenerationsRepository>(db_.get()));
    QVERIFY(failureOf<GeminiFailure>(generatePostMaterial(service, gemini(), PostPlatform::reels, std::nullopt, "x")));
    QVERIFY(failureOf<GeminiFailure>(suggestCaptionKeywords(gemini(), "x")));
    QVERIFY(failureOf<GeminiFailure>(locateSubject(gemini(), "jpeg")));
}

void TestPostMaterial::keywords() {
    // Traced through: "  Sambal " is trimmed and lowered to "sambal", "dua kata" goes because it
    // is two words, the empty text and the number 7 are skipped, and "A" becomes "a". With b, c, d
    // and e that makes six, so f and g are cut off.
    server_->on("POST", kGenerate,
                answer({{"keywords", {"  Sambal ", "dua kata", "", "A", "b", 7, "c", "d", "e", "f", "g"}}}));
    QCOMPARE(await(suggestCaptionKeywords(gemini(), "teks caption")), (QStringList{"sambal", "a", "b", "c", "d", "e"}));
    const GeminiJson request = lastRequest(*server_);
    QCOMPARE(request["generationConfig"]["temperature"].get<double>(), 0.2);
    // The prompt asks for six at most, yet the limit is applied to the answer as well, because the
    // model may send more.
    QVERIFY(QString::fromStdString(request["contents"][0]["parts"].back()["text"].get<std::string>())
                .startsWith("Dari teks berikut, pilih maksimal 6 kata kunci"));
}

void TestPostMaterial::subjectPosition_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QPointF>("expected");
    // Positions are fractions of the picture: 1.4 is pulled back to the edge at 1.0, and a missing
    // value becomes the middle, 0.5.
    QTest::newRow("x beyond, y missing") << QByteArray(R"({"x":1.4})") << QPointF(1.0, 0.5);
    QTest::newRow("inside") << QByteArray(R"({"x":0.25,"y":0.75})") << QPointF(0.25, 0.75);
    // -3 is pulled up to 0.0. The text "0.2" is not converted but treated as missing, so y becomes
    // 0.5 and not 0.2.
    QTest::newRow("below and as text") << QByteArray(R"({"x":-3,"y":"0.2"})") << QPointF(0.0, 0.5);
}

void TestPostMaterial::subjectPosition() {
    QFETCH(QByteArray, json);
    QFETCH(QPointF, expected);
    server_->on("POST", kGenerate, answer(GeminiJson::parse(json.toStdString())));
    QCOMPARE(await(locateSubject(gemini(), QByteArray("\xFF\xD8\xFF jpeg"))), expected);
    const GeminiJson request = lastRequest(*server_);
    const GeminiJson& image = request["contents"][0]["parts"][0]["inlineData"];
    QCOMPARE(image["mimeType"].get<std::string>(), std::string("image/jpeg"));
    QCOMPARE(QByteArray::fromStdString(image["data"].get<std::string>()), QByteArray("\xFF\xD8\xFF jpeg").toBase64());
}

void TestPostMaterial::reelTextAndHookText() {
    AppDatabase* db = db_.get();
    ProjectRepository projects(db);
    // Two files, but only a1 gets a transcript below, so a2 stands for one that has not been
    // transcribed.
    for (const char* id : {"a1", "a2"}) {
        await(projects.addAsset({.localPath = dir_->filePath(QString(id) + ".mp4"), .projectId = "p1",
                                 .sourceRef = "x", .sourceType = "local", .title = id, .assetId = QString(id)}));
    }
    TranscriptRepository transcripts(db);
    Transcript t;
    t.segments = {TranscriptSegment{0, 5000,
                                    {Word{0, 900, "satu", {}}, Word{1000, 1900, "dua", {}}, Word{2000, 3100, "tiga", {}},
                                     Word{3200, 4000, "empat", {}}}}};
    await(transcripts.upsert("a1", t));
    ReelRepository reels(db);
    ReelDraft draft = await(reels.createReel("p1", "Reel"));
    ReelSegment clip;
    clip.id = "c";
    clip.assetId = "a1";
    clip.startMs = 900;  // "satu" ends at 900 but starts before: left out
    // "tiga" ends exactly here and is kept: a word belongs to a clip when it lies wholly inside,
    // edges included.
    clip.endMs = 3100;
    // Copies clip, so it refers to the same file. Its range is exactly that of "empat", which
    // touches both edges and still counts.
    ReelSegment hook = clip;
    hook.id = "h";
    hook.type = SegmentType::hook;
    hook.startMs = 3200;
    hook.endMs = 4000;
    ReelSegment untranscribed = clip;
    untranscribed.id = "u";
    untranscribed.assetId = "a2";
    // The hook is placed last on purpose, to show that the collected text does not simply follow
    // the order of the list.
    draft = draft.copyWith({.segments = std::vector<ReelSegment>{clip, untranscribed, hook}});
    await(reels.saveDraft(draft));
    // The hook comes first, then the other clips in order, joined by line breaks. The clip without
    // a transcript adds an empty text, which leaves the break at the end.
    QCOMPARE(await(collectReelText(reels, transcripts, draft.id)), QString("empat\ndua tiga\n"));
    // An unknown reel gives empty text and not a failure.
    QCOMPARE(await(collectReelText(reels, transcripts, "no-such-reel")), QString());

    const ReelDocument stored = await(addHookTextToReel(reels, draft.id, "Rahasia sambal"));
    QCOMPARE(stored.texts.size(), size_t(1));
    // What was stored reads back (the document gives the clip its text track when read).
    const ReelDocument loaded = await(reels.loadReelDocument(draft.id));
    // Checked before the first entry is read below, since a failed QCOMPARE leaves the test at
    // once.
    QCOMPARE(loaded.texts.size(), size_t(1));
    const TextClip& c = loaded.texts[0];
    QCOMPARE(c.id, stored.texts[0].id);
    QCOMPARE(c.text, QString("Rahasia sambal"));
    QCOMPARE(c.startMs, qint64(0));
    QCOMPARE(c.endMs, qint64(3000));
    QCOMPARE(c.y, 0.18);
    QCOMPARE(c.style.fontFamily, QString("Arial Black"));
    QCOMPARE(c.style.outlineWidth, 8.0);
    // Capitals are a matter of style only: the text itself is stored as it was typed, as the
    // comparison above shows.
    QVERIFY(c.style.upperCase);
}

CUTLOOM_TEST_MAIN(TestPostMaterial)
#include "tst_post_material.moc"
