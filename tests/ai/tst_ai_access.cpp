// What every AI task shares: the dollar estimate, the cache keys, and the providers that decide
// whether AI may run (the setting, the key in the secure storage) and build the client that talks
// to the configured address.

#include "app/ai/ai_access.h"
#include "app/ai/ai_access_check.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/platform/secure_store.h"
#include "app/ui/dialogs.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QLabel>
#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

// A test puts its key into storage_ before makeContainer, so the first read of a provider finds
// it. Later changes go through the secure store or settings_, and the providers are read again to
// see which of them reach the client.
class TestAiAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cost_data();
    void cost();
    void cacheKeys_data();
    void cacheKeys();
    void access_data();
    void access();
    void clientTalksToTheConfiguredAddress();
    void keyNeverGoesInClear_data();
    void keyNeverGoesInClear();
    void changedKeyOrModelMakesANewClient();
    void otherSettingsKeepTheClient();
    void mediaActionsShowTheRefusal();

private:
    void makeContainer(QHash<QString, QString> settings);
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<ShellSettings> settings_;
    FakeSecureStorage storage_;
    std::unique_ptr<FakeHttpServer> server_;
};

void TestAiAccess::init() {
    // The storage is a member of the one test object and outlives each test, so a key left by an
    // earlier row would turn a row without a key into an allowed one.
    storage_.values.clear();
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
}

void TestAiAccess::cleanup() {
    // The container shares the settings and its client may point at the server, so it goes first.
    container_.reset();
    settings_.reset();
    server_.reset();
}

void TestAiAccess::makeContainer(QHash<QString, QString> settings) {
    container_ = std::make_unique<ProviderContainer>();
    // The writer reports success at once and stores nothing, so set() changes the settings in
    // memory without a database.
    settings_ = std::make_shared<ShellSettings>(std::move(settings),
                                                [](const QString&, const std::optional<QString>&) {
                                                    return QtFuture::makeReadyFuture();
                                                });
    container_->overrideWith(shellSettingsProvider, settings_);
    container_->overrideWith(secureStoreProvider, std::make_shared<SecureStore>(&storage_));
    container_->overrideWith(httpClientProvider, std::make_shared<QNetworkAccessManager>());
}

void TestAiAccess::cost_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<qint64>("input");
    QTest::addColumn<qint64>("output");
    QTest::addColumn<double>("dollars");
    // The "pro before tts" row puts pro input at 1.25 dollars a million; the rest, 1.00 for
    // 100,000 output tokens, makes 10 dollars a million.
    QTest::newRow("pro") << "gemini-2.5-pro" << qint64(1000000) << qint64(100000) << 2.25;
    QTest::newRow("speech") << "gemini-2.5-flash-preview-tts" << qint64(0) << qint64(1000000) << 10.0;
    QTest::newRow("image") << "gemini-2.5-flash-image" << qint64(2000000) << qint64(10000) << 0.9;
    // The name holds both "pro" and "tts", and the expected 1.25 is the pro input price. Changing
    // the order in which the estimate checks names would break this.
    QTest::newRow("pro before tts") << "my-pro-tts" << qint64(1000000) << qint64(0) << 1.25;
    QTest::newRow("unknown is flash") << "something-else" << qint64(1000000) << qint64(1000000) << 2.8;
}

void TestAiAccess::cost() {
    QFETCH(QString, model);
    QFETCH(qint64, input);
    QFETCH(qint64, output);
    QFETCH(double, dollars);
    QCOMPARE(estimateGeminiCost(model, TokenUsage{input, output}), dollars);
}

void TestAiAccess::cacheKeys_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("key");
    // Digests of the compact UTF-8 JSON, computed independently.
    QTest::newRow("post material") << QByteArray(R"(["copy","gemini-2.5-flash","halo dunia"])")
                                   << "0f8bb69116a3d37cd26099646854c0d485f74b170d464530009453652537bfde";
    QTest::newRow("non-ASCII as it is, numbers plain")
        << QByteArray("[\"video\",\"veo-3.0-fast-generate-001\",\"pantai \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8A\",\"9:16\",8]")
        << "0f26abc507279c9f9ad06555f25791cf1ed2793fd686f19079e31b08712b3a60";
}

void TestAiAccess::cacheKeys() {
    QFETCH(QByteArray, values);
    QFETCH(QString, key);
    QCOMPARE(generationCacheKey(GeminiJson::parse(values.toStdString())), key);
}

void TestAiAccess::access_data() {
    QTest::addColumn<QString>("enabled");  // stored ai_enabled; "-" for none
    QTest::addColumn<QString>("key");      // stored key; "-" for none
    QTest::addColumn<QString>("reason");   // empty: allowed
    QTest::newRow("on with a key") << "-" << "AIzaTest" << "";
    // Two rules in one row: "no" is not the exact text "false", so AI stays on, and the spaces
    // around the key are no obstacle.
    QTest::newRow("any value but false is on") << "no" << " AIzaTest " << "";
    QTest::newRow("off even with a key") << "false" << "AIzaTest" << "Fitur AI dimatikan di Settings.";
    QTest::newRow("no key") << "true" << "-" << "Isi API key Gemini di Settings.";
    // Three spaces trim to nothing, so the reason is the same as for no key at all.
    QTest::newRow("blank key") << "-" << "   " << "Isi API key Gemini di Settings.";
}

void TestAiAccess::access() {
    QFETCH(QString, enabled);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    QHash<QString, QString> settings;
    if (enabled != "-") settings.insert("ai_enabled", enabled);
    if (key != "-") storage_.values.insert("gemini_api_key", key);
    makeContainer(settings);
    const AiAccess access = await(*container_->read(aiAccessProvider));
    // Permission, reason and client go together: an allowed access has a client and no reason, a
    // refused one the reverse.
    QCOMPARE(access.allowed, reason.isEmpty());
    QCOMPARE(access.reason.value_or(QString()), reason);
    QCOMPARE(bool(access.client), reason.isEmpty());
    if (access.client) QCOMPARE(access.client->apiKey(), key.trimmed());
}

void TestAiAccess::clientTalksToTheConfiguredAddress() {
    storage_.values.insert("gemini_api_key", "AIzaTestKey");
    makeContainer({{"gemini_base_url", server_->url("/v1beta").toString()}, {"gemini_model_text", "my-text-model"}});
    // The server names the model with a "models/" prefix; the list expected below is without it,
    // in the form the settings use.
    server_->on("GET", "/v1beta/models", HttpResponse::json(R"({"models":[{"name":"models/my-text-model"}]})"));
    const AiAccess access = await(*container_->read(aiAccessProvider));
    QVERIFY(access.allowed);
    QCOMPARE(access.client->models().text, QString("my-text-model"));
    QCOMPARE(await(listGeminiModels(*access.client)), QStringList{"my-text-model"});
    // One request in all: deciding on access and building the client sent nothing by themselves.
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].header("x-goog-api-key"), QByteArray("AIzaTestKey"));
}

void TestAiAccess::keyNeverGoesInClear_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("used");
    // Expected where the stored address would send the key to another machine over anything but
    // https: the client falls back to this default instead of failing.
    const QString google = QString::fromLatin1(kGeminiDefaultBaseUrl);
    QTest::newRow("https elsewhere") << "https://gemini.example.com/v1" << "https://gemini.example.com/v1";
    // Plain http is accepted for the loopback address since the key does not leave the machine;
    // tests that point the client at the fake server depend on this exception.
    QTest::newRow("http to this machine") << "http://127.0.0.1:8080/v1beta" << "http://127.0.0.1:8080/v1beta";
    QTest::newRow("http elsewhere") << "http://gemini.example.com/v1" << google;
    // A private address is still another machine, so it gets no exception.
    QTest::newRow("http on the local network") << "http://192.168.1.20/v1" << google;
    QTest::newRow("another scheme") << "ftp://gemini.example.com/v1" << google;
}

void TestAiAccess::keyNeverGoesInClear() {
    QFETCH(QString, base);
    QFETCH(QString, used);
    storage_.values.insert("gemini_api_key", "AIzaTestKey");
    makeContainer({{"gemini_base_url", base}});
    // The built client's address is compared without sending a request, so the example hosts are
    // not contacted.
    const auto client = await(*container_->read(geminiClientProvider));
    QVERIFY(client);
    QCOMPARE(client->options().baseUrl, QUrl(used));
}

void TestAiAccess::changedKeyOrModelMakesANewClient() {
    storage_.values.insert("gemini_api_key", "AIzaOne");
    makeContainer({});
    const auto first = await(*container_->read(geminiClientProvider));
    QCOMPARE(first->apiKey(), QString("AIzaOne"));
    // A saved key reaches the client once the key provider is refreshed.
    await(container_->read(secureStoreProvider)->write("gemini_api_key", "AIzaTwo"));
    container_->invalidate(geminiApiKeyProvider.name());
    const auto second = await(*container_->read(geminiClientProvider));
    QCOMPARE(second->apiKey(), QString("AIzaTwo"));
    // Both providers must hand out the same instance, not two equal ones; the comparison is of
    // pointers.
    QCOMPARE(await(*container_->read(aiAccessProvider)).client, second);
    // Unlike the key, a model name needs no invalidate: set() alone makes the next read build a
    // new client.
    await(settings_->set("gemini_model_pro", QString("pro-2")));
    const auto third = await(*container_->read(geminiClientProvider));
    QVERIFY(third != second);
    QCOMPARE(third->models().pro, QString("pro-2"));
    // Switching AI off refuses at once, without a new client.
    await(settings_->set("ai_enabled", QString("false")));
    QVERIFY(!await(*container_->read(aiAccessProvider)).allowed);
    QCOMPARE(await(*container_->read(geminiClientProvider)), third);
}

void TestAiAccess::otherSettingsKeepTheClient() {
    storage_.values.insert("gemini_api_key", "AIzaOne");
    makeContainer({});
    const auto client = await(*container_->read(geminiClientProvider));
    await(settings_->set("render_quality", QString("high")));
    // This setting changes neither the key, the address nor a model name, so even though it
    // concerns Gemini it must not replace the client.
    await(settings_->set("gemini_use_pro", QString("true")));
    QCOMPARE(await(*container_->read(geminiClientProvider)), client);
}

void TestAiAccess::mediaActionsShowTheRefusal() {
    makeContainer({});  // no key
    QWidget screen;
    SnackHost host(&screen);
    screen.resize(400, 300);
    screen.show();
    // A null result means refused; the reason has by then been shown in the window's notice area.
    QVERIFY(!await(checkMediaAiAccess(&screen, *container_)));
    QVERIFY(host.current());
    QCOMPARE(host.current()->text(), QString("Isi API key Gemini di Settings."));
    // Once a key is saved, the action gets its client.
    await(container_->read(secureStoreProvider)->write("gemini_api_key", "AIzaKey"));
    // The first check has already read the key provider as empty, and without this the second
    // could meet that old value.
    container_->invalidate(geminiApiKeyProvider.name());
    const auto allowed = await(checkMediaAiAccess(&screen, *container_));
    QVERIFY(allowed && allowed->client);
}

CUTLOOM_TEST_MAIN(TestAiAccess)
#include "tst_ai_access.moc"
