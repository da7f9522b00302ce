/*
 * Runs the suggestion dialogs against a fake Gemini server and a seeded SQLite file. start()
 * listens first, because the server's address goes into the settings, then fills the secure
 * storage, overrides the providers and inserts the project, its sources and their transcripts. A
 * reel request reaches the server through the client, and the server replies with the next entry
 * of `answers`; entries are built by reelAnswer around a body such as oneReel's, whose times match
 * the words of transcript(). Tests read the outcome from the navigator, the counter or the
 * database, and call stop() while the fixture still stands.
 */
#pragma once
// What the suggestion dialog suites share: a container over a real database in a temporary folder
// with project "p" and its sources, the Gemini client of the real providers pointed at a local
// stand-in server that answers reel-picking requests and token counts, and a navigator that
// records where the application was sent.

#include "app/ai/ai_access.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/data/transcript_repository.h"
#include "app/platform/secure_store.h"
#include "app/tools/job_queue.h"
#include "app/ui/app_navigator.h"
#include "tests/data/db_test_support.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <memory>

namespace cutloom::test {

// Keeps the last location as the current one, so code that asks where it is after go() gets what
// it sent; before the first go() the answer is an empty string. Notices are dropped, so a suite
// cannot check them through this class.
class RecordingNavigator : public AppNavigator {
public:
    QStringList locations;
    void showNotice(const QString&, bool) override {}
    void go(const QString& location) override { locations.append(location); }
    QString location() const override { return locations.isEmpty() ? QString() : locations.last(); }
};

struct SeededSource {
    QString id;
    qint64 durationMs = 60000;
    bool transcribed = true;
    QString proxyPath;  // empty: none
};

// A generateContent answer whose text is `answer`, with token usage.
inline QByteArray reelAnswer(const QByteArray& answer, qint64 input = 1000, qint64 output = 200) {
    const GeminiJson body = {
        {"candidates", GeminiJson::array({{{"content", {{"parts", GeminiJson::array({{{"text", answer.toStdString()}}})}}}}})},
        {"usageMetadata", {{"promptTokenCount", input}, {"candidatesTokenCount", output}}}};
    return QByteArray::fromStdString(json::dump(body));
}

// One proposal over the fixture transcript: the hook 10.0-13.2 s, one clip 20-25 s.
inline QByteArray oneReel(const QByteArray& title, const QByteArray& hookText = "Kenapa?") {
    // A null hook text leaves the hook_text field out of the answer, while an empty one that is
    // not null sends it as "". Both texts are pasted in unescaped, so they must not hold quotes or
    // backslashes.
    QByteArray hook = hookText.isNull() ? QByteArray() : QByteArray(R"("hook_text":")") + hookText + R"(",)";
    return QByteArray(R"({"reels":[{"title":")") + title + R"(",)" + hook +
           R"("hook":{"start":10,"end":13.2},"clips":[{"start":20,"end":25}],"reason":"kuat","viral_score":80}]})";
}

inline QString generatePath() { return QStringLiteral("/v1beta/models/text-model:generateContent"); }

struct SuggestFixture {
    TempDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    // SecureStore gets a bare pointer to this member, so stop() must drop the container before the
    // fixture is destroyed.
    FakeSecureStorage storage;
    FakeHttpServer server;
    // The answers to reel-picking requests, in turn; the last one repeats.
    QList<HttpResponse> answers{HttpResponse::json(reelAnswer(oneReel("Gagal")))};
    int answered = 0;

    // `settings` overrides the stored settings; "-" as the key removes it.
    void start(const QList<SeededSource>& sources, QHash<QString, QString> settings = {}, bool withKey = true) {
        QVERIFY(server.listen());
        server.on("POST", generatePath(), [this](const HttpRequest&) {
            // The index stops at the last entry: with two answers, requests 1, 2 and 3 get entries
            // 0, 1 and 1. The list is read at request time, so a test may replace it after
            // start(). An empty list gives index -1, for which QList::value returns a default
            // response.
            const HttpResponse response = answers.value(std::min<qsizetype>(answered, answers.size() - 1));
            ++answered;
            return response;
        });
        server.on("POST", "/v1beta/models/text-model:countTokens", HttpResponse::json(R"({"totalTokens":1500})"));
        if (withKey) storage.values.insert("gemini_api_key", "AIzaTest");
        QHash<QString, QString> values{{"gemini_base_url", server.url("/v1beta").toString()},
                                       {"gemini_model_text", "text-model"},
                                       {"gemini_model_pro", "pro-model"}};
        for (auto it = settings.begin(); it != settings.end(); ++it) values.insert(it.key(), it.value());
        container = std::make_unique<ProviderContainer>();
        database = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
        container->overrideWith(databaseProvider, database);
        container->overrideWith(appPathsProvider,
                                std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
        container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(values));
        container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(values));
        container->overrideWith(secureStoreProvider, std::make_shared<SecureStore>(&storage));
        container->overrideWith(httpClientProvider, std::make_shared<QNetworkAccessManager>());
        container->overrideWith(appNavigatorProvider, std::static_pointer_cast<AppNavigator>(navigator));
        AppDatabase* db = database.get();
        const QString root = dir.mkdir("projects/p");
        const QString folder = dir.path();
        await(db->run([db, root, sources, folder](Connection& c) {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(1);
            c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
            for (qsizetype i = 0; i < sources.size(); ++i) {
                const SeededSource& s = sources[i];
                MediaAsset a{.id = s.id, .projectId = "p", .sourceType = "file", .sourceRef = "/x/" + s.id,
                             .title = "Talk " + s.id.toUpper(), .localPath = folder + "/" + s.id + ".mp4"};
                a.durationMs = s.durationMs;
                if (!s.proxyPath.isEmpty()) a.proxyPath = s.proxyPath;
                // One second apart in list order, so a sort by creation time is settled: the third
                // source gets second 3 after the epoch.
                a.createdAt = t.addSecs(i);
                c.insert(db->mediaAssets, a);
            }
        }));
        TranscriptRepository transcripts(db);
        for (const SeededSource& s : sources) {
            // Each transcribed source gets the same words, which end at 25 s whatever its
            // durationMs says; a shorter duration would leave words past the end.
            if (s.transcribed) await(transcripts.upsert(s.id, transcript()));
        }
    }

    // The container may be null if start() returned early. The job queue is disposed while its
    // container can still hand it out, and the database is let go after the container that shares
    // it.
    void stop() {
        if (container) {
            container->read(jobQueueProvider)->dispose();
            container->dispose();
        }
        container.reset();
        database.reset();
    }

    // Words at the places the answers name: 10.0-13.2 s and 20-25 s.
    static Transcript transcript() {
        auto word = [](qint64 s, qint64 e, const char* text) { return Word{s, e, QString::fromUtf8(text), {}}; };
        Transcript t;
        t.segments = {TranscriptSegment{10000, 13200, {word(10000, 10600, "Kenapa"), word(10600, 11200, "gagal?"),
                                                       word(11200, 13200, "Karena")}},
                      TranscriptSegment{20000, 25000, {word(20000, 21000, "cerita"), word(21000, 25000, "panjang")}}};
        return t;
    }

    QString value(const QString& sql) { return RawDb(database->path()).value(sql); }
    QList<QStringList> rows(const QString& sql) { return RawDb(database->path()).rows(sql); }
};

}  // namespace cutloom::test
