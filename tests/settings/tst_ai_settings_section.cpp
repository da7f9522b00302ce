// The AI section of the settings screen: saving and deleting the API key in the secure storage (and
// the client that follows at once), a storage that refuses (said in the status line, the key kept
// nowhere else), the model listing from a stand-in server with its failures and retry, the model
// filters, a custom model id, the reset of the models, the switches, the keyboard, and the section
// in the settings screen.

#include "app/ai/ai_access.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/platform/secure_store.h"
#include "app/settings/ai_settings_section.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/theme.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Secure storage that can be told to refuse writes or deletes, as a desktop without a secret
// service does.
class RefusingStorage : public FakeSecureStorage {
public:
    // Both flags make the call return a failed future before the base class is reached, so the
    // stored values stay as they were.
    bool refuseWrites = false;
    bool refuseDeletes = false;
    // Reads answer after this long, as a desktop keyring does (0: at once).
    int readDelayMs = 0;
    // With a delay, the answer arrives from a timer, which leaves time in which the future is
    // still pending. A missing key gives nullopt, which is different from a stored empty string.
    QFuture<std::optional<QString>> read(const QString& key) override {
        if (readDelayMs == 0) return FakeSecureStorage::read(key);
        // QPromise can be moved but not copied, and it has to outlive this call. The shared
        // pointer in the timer's lambda keeps it alive; a promise destroyed before finish() would
        // cancel its future.
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        // The value is taken when the read is asked for, so a change made during the delay does
        // not alter the answer.
        const std::optional<QString> value = values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
        QTimer::singleShot(readDelayMs, [promise, value] {
            promise->addResult(value);
            promise->finish();
        });
        return promise->future();
    }
    QFuture<void> write(const QString& key, const QString& value) override {
        if (refuseWrites) return plugin_future::failed(QStringLiteral("secure storage: no secret service running"));
        return FakeSecureStorage::write(key, value);
    }
    QFuture<void> remove(const QString& key) override {
        if (refuseDeletes) return plugin_future::failed(QStringLiteral("secure storage: no secret service running"));
        return FakeSecureStorage::remove(key);
    }
};

// Builds one page of the listing as JSON. For the ids a and b with next "p2" it gives
// {"models":[{"name":"models/a"},{"name":"models/b"}],"nextPageToken":"p2"}. An empty next leaves
// the token out, which marks the last page. The ids go in unescaped, so they must hold no quotes
// or backslashes.
QByteArray modelsPage(const QStringList& ids, const QString& next = QString()) {
    QByteArray body = "{\"models\":[";
    for (int i = 0; i < ids.size(); ++i) {
        body += (i ? "," : "") + QByteArray("{\"name\":\"models/") + ids[i].toUtf8() + "\"}";
    }
    body += "]";
    if (!next.isEmpty()) body += ",\"nextPageToken\":\"" + next.toUtf8() + "\"";
    return body + "}";
}

// Collects the data of the entries and not their visible text, so the last entry appears here as
// customModelMarker() and not as "Custom model id…".
QStringList optionsOf(QComboBox* field) {
    QStringList out;
    for (int i = 0; i < field->count(); ++i) out << field->itemData(i).toString();
    return out;
}

// The section opens the prompt itself and hands out no pointer, so it is looked up among the
// top-level windows by its input field. Gives null until the prompt is visible, which lets callers
// poll it.
QDialog* openPrompt() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->findChild<QLineEdit*>("promptField")) {
            return dialog;
        }
    }
    return nullptr;
}

// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList out;
    // Hidden and system entries are included, because settings and caches often sit in dot folders
    // that a plain listing would pass over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped and counts as not holding the text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) out << file.fileName();
    }
    return out;
}

// Does nothing unless the environment names a folder. Otherwise it changes the widget's theme and
// lets pending events run before the grab, so a test should call it after its last check.
void saveShot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (folder.isEmpty()) return;
    theme::applyDarkTheme(&widget);
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name));
}

}  // namespace

// QtTest runs init() and cleanup() around each data row, so a row starts with a new folder and
// server. The section is not built in init(), because tests first fill the storage, the server's
// answers or the settings that it reads while starting.
class TestAiSettingsSection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savingStoresTheTrimmedKeyAndRefreshesTheClient_data();
    void savingStoresTheTrimmedKeyAndRefreshesTheClient();
    void refusedStorageIsShownAndTheKeyGoesNowhereElse_data();
    void refusedStorageIsShownAndTheKeyGoesNowhereElse();
    void withoutKeyTheListingIsOffAndSaysSo();
    void listedModelsFillTheFieldsByKind_data();
    void listedModelsFillTheFieldsByKind();
    void failedListingIsShownAndCanBeRetried_data();
    void failedListingIsShownAndCanBeRetried();
    void automaticListingIsSilent();
    void slowStorageServesEveryReader();
    void customModelIdIsKept_data();
    void customModelIdIsKept();
    void resetShowsForTheTextModelAndDeletesAllFive_data();
    void resetShowsForTheTextModelAndDeletesAllFive();
    void switchesStoreTheirSetting_data();
    void switchesStoreTheirSetting();
    void keyIsHiddenUntilShownAndKeysWork();
    void theSettingsScreenShowsTheSection();

private:
    void makeSection(const QHash<QString, QString>& settings = {});
    // Asks the repository for its rows, so a check sees what was stored and not what a widget
    // happens to show.
    QHash<QString, QString> storedSettings();

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FakeHttpServer> server_;
    // Lives as long as the test object while the other helpers are rebuilt. The container's
    // SecureStore is given its address, so it must outlast container_; being declared earlier, it
    // is also destroyed later.
    RefusingStorage storage_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<QWidget> root_;
    // Owned by root_ through the Qt parent, so it dangles once root_ is reset and cleanup() clears
    // it there.
    AiSettingsSection* section_ = nullptr;
};

void TestAiSettingsSection::init() {
    dir_ = std::make_unique<TempDir>();
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    // The storage object is shared by all tests of the run, so keys, refusals and delay are put
    // back by hand.
    storage_.values.clear();
    storage_.refuseWrites = storage_.refuseDeletes = false;
    storage_.readDelayMs = 0;
    // These calls take no container: what they set belongs to the process and would carry over
    // from a test that registers the section.
    for (auto id : {SettingsSectionId::general, SettingsSectionId::ai}) setSettingsGroups(id, {});
    forgetSettingsSection();
}

// The order matters. The section refers to the container, so the widgets go before it. The
// container holds the database whose file lies in the folder, so the folder goes last, after the
// events left over from the teardown have run.
void TestAiSettingsSection::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w)) w->deleteLater();
    }
    root_.reset();
    section_ = nullptr;
    container_.reset();
    server_.reset();
    QCoreApplication::processEvents();
    dir_.reset();
}

// Builds the container, then the window and the section. Everything the section may read while it
// is constructed must be in place by then: the overrides, the rows in the table and the settings
// map. A call replaces the container and window of an earlier one.
void TestAiSettingsSection::makeSection(const QHash<QString, QString>& settings) {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite")));
    QHash<QString, QString> initial = settings;
    // Points the client at the local server, so requests do not go to the real service. It is
    // inserted after the caller's settings and would replace a value given there.
    initial.insert("gemini_base_url", server_->url("/v1beta").toString());
    // Rows in the table as start-up would have read them.
    auto repository = std::make_shared<SettingsRepository>(container_->read(databaseProvider).get());
    // Each write is awaited, so the table and the map passed as initial settings agree before
    // anything reads either of them.
    for (auto it = initial.begin(); it != initial.end(); ++it) await(repository->put(it.key(), it.value()));
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(initial));
    container_->overrideWith(secureStoreProvider, std::make_shared<SecureStore>(&storage_));
    container_->overrideWith(httpClientProvider, std::make_shared<QNetworkAccessManager>());

    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    // The statuses and placeholders compared in the tests are the English ones, so the locale is
    // fixed before the section is built.
    scope->setLocale(AppLocale{"en", QString(), QString()});
    auto* layout = new QVBoxLayout(root_.get());
    section_ = new AiSettingsSection(*container_, root_.get());
    layout->addWidget(section_);
    root_->resize(820, 900);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
}

QHash<QString, QString> TestAiSettingsSection::storedSettings() {
    return await(container_->read(settingsRepositoryProvider)->loadAll());
}

// An empty before or after means that there is no entry at all, not an entry with an empty value.
void TestAiSettingsSection::savingStoresTheTrimmedKeyAndRefreshesTheClient_data() {
    QTest::addColumn<QString>("before");  // stored key; empty for none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");   // stored key; empty for none
    QTest::addColumn<QString>("status");
    QTest::newRow("first key, trimmed") << "" << "  AIzaNewKey\t " << "AIzaNewKey" << "API key saved to the keychain.";
    QTest::newRow("replaces the stored one") << "AIzaOldKey" << "AIzaNewKey" << "AIzaNewKey"
                                             << "API key saved to the keychain.";
    // Three spaces trim down to nothing, so a blank field acts like an empty one and removes the
    // key.
    QTest::newRow("blank deletes") << "AIzaOldKey" << "   " << "" << "API key removed.";
    QTest::newRow("empty deletes") << "AIzaOldKey" << "" << "" << "API key removed.";
}

void TestAiSettingsSection::savingStoresTheTrimmedKeyAndRefreshesTheClient() {
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(QString, status);
    if (!before.isEmpty()) storage_.values.insert("gemini_api_key", before);
    makeSection();
    // The section learns of the stored key through a future, so its state is waited for.
    QTRY_COMPARE(section_->keyStored(), !before.isEmpty());
    // The client as the AI features hold it before the save.
    const auto old = await(*container_->read(geminiClientProvider));
    // Without a key the provider yields a null client, which is read as an empty key here so that
    // one comparison covers both cases.
    QCOMPARE(old ? old->apiKey() : QString(), before);

    section_->keyField()->setText(typed);
    await(section_->saveApiKey());

    QCOMPARE(storage_.values.value("gemini_api_key"), after);
    // value() gives an empty string for a missing entry as well; this check tells a removed key
    // from one stored empty.
    QCOMPARE(storage_.values.contains("gemini_api_key"), !after.isEmpty());
    QCOMPARE(section_->status(), status);
    QVERIFY(!section_->statusIsError());
    QVERIFY(section_->keyField()->text().isEmpty());
    QCOMPARE(section_->keyField()->cursorPosition(), 0);
    // An undo step would let Ctrl+Z bring the saved key back into the emptied field.
    QVERIFY(!section_->keyField()->isUndoAvailable());
    // The new key is in use at once.
    const auto client = await(*container_->read(geminiClientProvider));
    QCOMPARE(client ? client->apiKey() : QString(), after);
    const AiAccess access = await(*container_->read(aiAccessProvider));
    QCOMPARE(access.allowed, !after.isEmpty());
    // The reason comes in Indonesian although the window is set to English.
    if (after.isEmpty()) QCOMPARE(access.reason.value_or(QString()), QString("Isi API key Gemini di Settings."));
    // The field's label and the listing button follow.
    QTRY_COMPARE(section_->keyStored(), !after.isEmpty());
    QCOMPARE(section_->loadModelsButton()->isEnabled(), !after.isEmpty());
    QCOMPARE(section_->keyField()->placeholderText(),
             after.isEmpty() ? QString("Gemini API key") : QString("API key saved — type to replace it"));
    QVERIFY(!storedSettings().contains("gemini_api_key"));
}

void TestAiSettingsSection::refusedStorageIsShownAndTheKeyGoesNowhereElse_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::newRow("write refused") << "" << " AIzaSecretNew ";
    QTest::newRow("replacing refused") << "AIzaSecretOld" << "AIzaSecretNew";
    QTest::newRow("delete refused") << "AIzaSecretOld" << "";
}

void TestAiSettingsSection::refusedStorageIsShownAndTheKeyGoesNowhereElse() {
    QFETCH(QString, before);
    QFETCH(QString, typed);
    if (!before.isEmpty()) storage_.values.insert("gemini_api_key", before);
    makeSection();
    QTRY_COMPARE(section_->keyStored(), !before.isEmpty());
    // Switched on after the section has read the old key, so only the change itself meets the
    // refusal.
    storage_.refuseWrites = storage_.refuseDeletes = true;

    section_->keyField()->setText(typed);
    await(section_->saveApiKey());

    QVERIFY(section_->statusIsError());
    // The status is a fixed sentence followed by the storage's own message, so each part is
    // checked separately.
    QVERIFY2(section_->status().startsWith("The system keychain refused the change; nothing was saved:"),
             qPrintable(section_->status()));
    QVERIFY2(section_->status().contains("no secret service running"), qPrintable(section_->status()));
    QVERIFY(section_->findChild<QLabel*>("aiStatus")->isVisible());
    // The storage holds what it held; the client still uses it.
    QCOMPARE(storage_.values.value("gemini_api_key"), before);
    const auto client = await(*container_->read(geminiClientProvider));
    QCOMPARE(client ? client->apiKey() : QString(), before);
    QTRY_COMPARE(section_->keyStored(), !before.isEmpty());
    // The typed key waits in the field (hidden) for another try, and went nowhere else: not into the
    // settings, not into any file of the database, the logs or the home folder.
    QCOMPARE(section_->keyField()->text(), typed);
    QVERIFY(section_->keyField()->isObscured());
    QCOMPARE(section_->keyField()->echoMode(), QLineEdit::Password);
    const QHash<QString, QString> rows = storedSettings();
    for (auto it = rows.begin(); it != rows.end(); ++it) QVERIFY2(!it.value().contains("AIzaSecretNew"), qPrintable(it.key()));
    QCOMPARE(filesHolding(dir_->path(), "AIzaSecretNew"), QStringList());
    QCOMPARE(filesHolding(QDir::homePath(), "AIzaSecretNew"), QStringList());

    // Once the storage works again the same press succeeds.
    storage_.refuseWrites = storage_.refuseDeletes = false;
    // The text is not entered again, since the field still holds it. In the delete row this second
    // press removes the old key, and an empty value is expected.
    await(section_->saveApiKey());
    QCOMPARE(storage_.values.value("gemini_api_key"), typed.trimmed());
    QVERIFY(!section_->statusIsError());
}

void TestAiSettingsSection::withoutKeyTheListingIsOffAndSaysSo() {
    makeSection();
    // keyStored() is also false while the key is still being read. Waiting for the save button
    // first makes the checks below speak of a finished read without a key.
    QTRY_VERIFY(section_->findChild<QPushButton*>("aiSaveKey")->isEnabled());
    QVERIFY(!section_->keyStored());
    QVERIFY(!section_->loadModelsButton()->isEnabled());
    QCOMPARE(section_->keyField()->placeholderText(), QString("Gemini API key"));
    // Called directly because the button is disabled. The method has to handle the missing key
    // itself and must send no request.
    await(section_->loadModels());
    QCOMPARE(section_->status(), QString("No API key yet."));
    QCOMPARE(server_->requestCount("/v1beta/models"), 0);
}

// Each row names one model id and the fields that should offer it; a model can belong to two
// fields, as flash lite does to text and pro, or to none. The last row differs from a known
// pattern by its capital letter, so the match has to respect case.
void TestAiSettingsSection::listedModelsFillTheFieldsByKind_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kinds");  // the fields that offer it, of "t" text, "p" pro, "s" tts, "i" image, "v" video
    QTest::newRow("flash lite") << "gemini-3.0-flash-lite" << "tp";
    QTest::newRow("speech") << "gemini-3.0-flash-preview-tts" << "s";
    QTest::newRow("imagen") << "imagen-5.0-generate-001" << "i";
    QTest::newRow("gemini image") << "gemini-3.0-flash-image" << "i";
    QTest::newRow("veo") << "veo-4.0-generate-001" << "v";
    QTest::newRow("embedding: none") << "gemini-embedding-002" << "";
    QTest::newRow("live: none") << "gemini-3.0-flash-live" << "";
    QTest::newRow("native audio: none") << "gemini-3.0-flash-native-audio" << "";
    QTest::newRow("case-sensitive: none") << "Gemini-3.0-Pro" << "";
}

void TestAiSettingsSection::listedModelsFillTheFieldsByKind() {
    QFETCH(QString, id);
    QFETCH(QString, kinds);
    storage_.values.insert("gemini_api_key", "AIzaListKey");
    // Two pages: the id is on the second.
    server_->on("GET", "/v1beta/models", [id](const HttpRequest& request) {
        // Only a request that carries the token of the first page gets the id under test, so a
        // client that stopped after one page would miss it.
        if (request.query.queryItemValue("pageToken") == "p2") return HttpResponse::json(modelsPage({id}));
        return HttpResponse::json(modelsPage({"gemini-2.5-flash", "text-embedding-004"}, "p2"));
    });
    // A stored id that the server does not list, to show that a chosen model keeps its place in
    // the field.
    makeSection({{"gemini_model_video", "veo-custom-stored"}});
    QTRY_VERIFY(section_->loadModelsButton()->isEnabled());
    await(section_->loadModels());

    // Two ids on the first page and one on the second. The count covers the whole listing,
    // including ids such as text-embedding-004 that no field offers.
    QCOMPARE(section_->status(), QString("Connected ✓ — 3 models available."));
    QCOMPARE(section_->models(), (QStringList{"gemini-2.5-flash", "text-embedding-004", id}));
    const auto requests = server_->requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.last().header("x-goog-api-key"), QByteArray("AIzaListKey"));
    const QList<std::pair<QChar, AiModelKind>> fields{{'t', AiModelKind::text}, {'p', AiModelKind::pro},
                                                      {'s', AiModelKind::tts},  {'i', AiModelKind::image},
                                                      {'v', AiModelKind::video}};
    for (const auto& [letter, kind] : fields) {
        const QStringList options = optionsOf(section_->modelField(kind));
        // Comparing the two booleans checks both directions: the id is present where its letter is
        // given and absent everywhere else. For "tp" that means present in text and pro, absent in
        // the other three.
        QVERIFY2(options.contains(id) == kinds.contains(letter), qPrintable(aiModelSettingKey(kind)));
        // The stored value first, the custom entry last, no id twice.
        QCOMPARE(options.first(), kind == AiModelKind::video ? QString("veo-custom-stored") : defaultAiModel(kind));
        QCOMPARE(section_->modelField(kind)->currentIndex(), 0);
        QCOMPARE(options.last(), customModelMarker());
        // A set drops repeats, so equal sizes mean no id occurs twice. The case arises at once:
        // gemini-2.5-flash is the default text model and is also listed by the server.
        QCOMPARE(QSet<QString>(options.begin(), options.end()).size(), options.size());
        QVERIFY(!options.contains("text-embedding-004"));
    }
}

void TestAiSettingsSection::failedListingIsShownAndCanBeRetried_data() {
    // The client's failures speak Indonesian whatever the interface language.
    const auto id = lookupAppLocalizations("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("invalid key") << 400
                                 << QByteArray(R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}})")
                                 << id->invalidGeminiAPIKey();
    QTest::newRow("no access") << 403 << QByteArray(R"({"error":{"code":403,"message":"denied"}})")
                               << id->apiKeyNoModelAccess();
    // The status is 200, so only reading the body shows that this is no model list, as when a
    // proxy answers with its login page.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>proxy login</html>") << id->aisAnswerWasntValid();
}

void TestAiSettingsSection::failedListingIsShownAndCanBeRetried() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    storage_.values.insert("gemini_api_key", "AIzaFailKey");
    // A good listing comes first, so that there is an earlier list for the failure to leave
    // untouched.
    server_->on("GET", "/v1beta/models", HttpResponse::json(modelsPage({"gemini-9-flash"})));
    makeSection();
    QTRY_VERIFY(section_->loadModelsButton()->isEnabled());
    await(section_->loadModels());
    QCOMPARE(section_->models(), QStringList{"gemini-9-flash"});

    server_->on("GET", "/v1beta/models", HttpResponse::json(body, status));
    await(section_->loadModels());
    QVERIFY(section_->statusIsError());
    QCOMPARE(section_->status(), shown);
    // The error text must not carry the key that was sent with the request.
    QVERIFY2(!section_->status().contains("AIzaFailKey"), qPrintable(section_->status()));
    // The earlier list stays, and so do its options.
    QCOMPARE(section_->models(), QStringList{"gemini-9-flash"});
    QVERIFY(optionsOf(section_->modelField(AiModelKind::text)).contains("gemini-9-flash"));
    QVERIFY(section_->loadModelsButton()->isEnabled());

    // Pressing again once the server answers gives the new list.
    server_->on("GET", "/v1beta/models", HttpResponse::json(modelsPage({"gemini-9-flash", "veo-9"})));
    // A click returns no future to await, so the new status is polled. It differs from the error
    // before it, so an old status cannot satisfy the check.
    QTest::mouseClick(section_->loadModelsButton(), Qt::LeftButton);
    QTRY_COMPARE(section_->status(), QString("Connected ✓ — 2 models available."));
    QVERIFY(!section_->statusIsError());
}

void TestAiSettingsSection::automaticListingIsSilent() {
    storage_.values.insert("gemini_api_key", "AIzaAutoKey");
    server_->on("GET", "/v1beta/models", HttpResponse::json(modelsPage({"veo-auto-1"})));
    makeSection();
    // Nothing here calls loadModels(): the section lists the models on its own once it has found a
    // key.
    QTRY_COMPARE(section_->models(), QStringList{"veo-auto-1"});
    QVERIFY(optionsOf(section_->modelField(AiModelKind::video)).contains("veo-auto-1"));
    QCOMPARE(section_->status(), QString());
    // One request in all, so starting up does not ask twice.
    QCOMPARE(server_->requestCount("/v1beta/models"), 1);

    // A failing automatic listing leaves the status alone.
    server_->on("GET", "/v1beta/models", HttpResponse::json("{}", 403));
    // A second section over the same container finds the same key and makes its own attempt, this
    // time against the 403 answer.
    auto* again = new AiSettingsSection(*container_, root_.get());
    root_->layout()->addWidget(again);
    QTRY_COMPARE(server_->requestCount("/v1beta/models"), 2);
    // The server counts a request when it arrives, before the section has dealt with the reply.
    // The pause gives a wrongly shown error time to appear.
    QTest::qWait(50);
    QCOMPARE(again->status(), QString());
    QVERIFY(again->models().isEmpty());
}

void TestAiSettingsSection::slowStorageServesEveryReader() {
    // While the key is still being read, the section, the client and AI access all wait on it; each
    // of them gets the answer.
    storage_.values.insert("gemini_api_key", "AIzaSlowKey");
    // Long enough that the section is surely built before the key arrives, even on a busy machine.
    storage_.readDelayMs = 1500;
    server_->on("GET", "/v1beta/models", HttpResponse::json(modelsPage({"gemini-slow-1"})));
    makeSection();
    // The future is taken while the read is pending, and this same one is checked later. Reading
    // the provider again at the end would not show that an early reader gets its answer.
    const auto access = *container_->read(aiAccessProvider);
    // Confirms that the section was built before the key arrived; without this the test could pass
    // with a quick read and prove nothing.
    QVERIFY(!section_->keyStored());
    QTRY_VERIFY(section_->keyStored());
    QTRY_COMPARE(section_->models(), QStringList{"gemini-slow-1"});
    // The limit is well above the delay of 1500 ms.
    QVERIFY(waitForFuture(access, 5000));
    QVERIFY(access.result().allowed);
    await(section_->loadModels());
    QCOMPARE(section_->status(), QString("Connected ✓ — 1 models available."));
}

void TestAiSettingsSection::customModelIdIsKept_data() {
    QTest::addColumn<QString>("answer");  // "-" cancels
    QTest::addColumn<QString>("stored");  // empty: nothing stored
    QTest::newRow("trimmed id") << "  my-own-model \t" << "my-own-model";
    QTest::newRow("blank stores nothing") << "   " << "";
    QTest::newRow("cancel stores nothing") << "-" << "";
}

// Goes through the custom entry of the pro field: pick it, answer the prompt, then look at both
// the stored row and the field.
void TestAiSettingsSection::customModelIdIsKept() {
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    makeSection();
    QComboBox* field = section_->modelField(AiModelKind::pro);
    const int custom = field->count() - 1;
    QCOMPARE(field->itemData(custom).toString(), customModelMarker());
    QCOMPARE(field->itemText(custom), QString("Custom model id…"));
    field->setCurrentIndex(custom);
    // In Qt, setCurrentIndex() does not emit activated(), which stands for a choice by the user,
    // so the signal is sent by hand after the index has moved.
    Q_EMIT field->activated(custom);
    QDialog* prompt = nullptr;
    // The prompt may open only after further events have run, so it is polled.
    QTRY_VERIFY((prompt = openPrompt()) != nullptr);
    auto* input = prompt->findChild<QLineEdit*>("promptField");
    QCOMPARE(input->text(), QString("gemini-2.5-pro"));  // the current value to start from
    if (answer == "-") {
        prompt->findChild<QPushButton*>("cancelButton")->click();
    } else {
        input->setText(answer);
        prompt->findChild<QPushButton*>("confirmButton")->click();
    }
    if (stored.isEmpty()) {
        // The custom entry was selected before the prompt opened, so after a blank answer or a
        // cancel the field has to return to its first entry, the model in use.
        QTRY_COMPARE(field->currentIndex(), 0);
        // Absence can't be waited for; the short pause gives an unwanted write time to reach the
        // table before the check.
        QTest::qWait(20);
        QVERIFY(!storedSettings().contains("gemini_model_pro"));
        QCOMPARE(field->currentText(), QString("gemini-2.5-pro"));
        return;
    }
    QTRY_COMPARE(storedSettings().value("gemini_model_pro"), stored);
    QTRY_COMPARE(field->currentText(), stored);
    QCOMPARE(optionsOf(field).first(), stored);
    // A section built later still offers it first.
    auto* later = new AiSettingsSection(*container_, root_.get());
    // Read straight after construction, so the stored id must be among the options from the start
    // and not only after a listing.
    QCOMPARE(optionsOf(later->modelField(AiModelKind::pro)).first(), stored);
}

// The button follows the text model alone, while pressing it deletes the rows of all five kinds.
// With video or pro changed it therefore stays hidden at first.
void TestAiSettingsSection::resetShowsForTheTextModelAndDeletesAllFive_data() {
    QTest::addColumn<QString>("changed");  // the settings key given a custom id
    QTest::addColumn<bool>("resetShown");
    QTest::newRow("video only") << "gemini_model_video" << false;
    QTest::newRow("pro only") << "gemini_model_pro" << false;
    QTest::newRow("text") << "gemini_model_text" << true;
}

void TestAiSettingsSection::resetShowsForTheTextModelAndDeletesAllFive() {
    QFETCH(QString, changed);
    QFETCH(bool, resetShown);
    storage_.values.insert("gemini_api_key", "AIzaResetKey");
    QHash<QString, QString> settings;
    // All five kinds get a custom id, then text is put back to its default, then the row's key is
    // changed. Later inserts replace earlier ones, so the order counts: in the video row text ends
    // as gemini-2.5-flash, and in the text row as custom-gemini_model_text.
    for (AiModelKind kind : kAiModelKinds) settings.insert(aiModelSettingKey(kind), "my-" + aiModelSettingKey(kind));
    settings.insert("gemini_model_text", "gemini-2.5-flash");
    settings.insert(changed, "custom-" + changed);
    makeSection(settings);
    QCOMPARE(section_->resetButton()->isVisible(), resetShown);
    if (!resetShown) {
        // Choosing another text model brings the button.
        QComboBox* text = section_->modelField(AiModelKind::text);
        const int lite = optionsOf(text).indexOf("gemini-2.5-flash-lite");
        // An index above 0 says that the model is offered and is not the current one, which stands
        // first.
        QVERIFY(lite > 0);
        // Stands in for the user's pick; the section reacts to activated() and is given the index
        // directly.
        Q_EMIT text->activated(lite);
        QTRY_VERIFY(section_->resetButton()->isVisible());
    }
    QTest::mouseClick(section_->resetButton(), Qt::LeftButton);
    // The last of the five goes last.
    QTRY_VERIFY(!storedSettings().contains("gemini_model_video"));
    QVERIFY(!section_->resetButton()->isVisible());
    const QHash<QString, QString> rows = storedSettings();
    for (AiModelKind kind : kAiModelKinds) {
        QVERIFY2(!rows.contains(aiModelSettingKey(kind)), qPrintable(aiModelSettingKey(kind)));
        QTRY_COMPARE(section_->modelField(kind)->currentText(), defaultAiModel(kind));  // the fields follow the store
    }
    QCOMPARE(rows.value("gemini_base_url"), server_->url("/v1beta").toString());  // other rows stay
    // The client follows the defaults again.
    QCOMPARE(await(*container_->read(geminiClientProvider))->models(), AiModelSet{});
}

// onByDefault is the state with no row stored: AI features start on, the pro model starts off.
void TestAiSettingsSection::switchesStoreTheirSetting_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("onByDefault");
    QTest::newRow("AI features") << "aiEnabledSwitch" << "ai_enabled" << true;
    QTest::newRow("pro model") << "aiUseProSwitch" << "gemini_use_pro" << false;
}

void TestAiSettingsSection::switchesStoreTheirSetting() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(bool, onByDefault);
    makeSection();
    auto* toggle = section_->findChild<ToggleSwitch*>(name);
    QVERIFY(toggle);
    QCOMPARE(toggle->isChecked(), onByDefault);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The settings hold text, so the switch is stored as the word "true" or "false", here the
    // opposite of the default.
    QTRY_COMPARE(storedSettings().value(key), onByDefault ? QString("false") : QString("true"));
    QTRY_COMPARE(toggle->isChecked(), !onByDefault);
    // A change made elsewhere shows at once.
    await(container_->read(shellSettingsProvider)->set(key, std::nullopt));
    QCOMPARE(toggle->isChecked(), onByDefault);
    if (key == "ai_enabled") {
        // With a key in the storage, the reason read below cannot be about a missing one.
        storage_.values.insert("gemini_api_key", "AIzaOnKey");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE(storedSettings().value(key), QString("false"));
        // The stored row and the access value follow the switch in turn: wait for the access value.
        QTRY_COMPARE(await(*container_->read(aiAccessProvider)).reason.value_or(QString()),
                     QString("Fitur AI dimatikan di Settings."));
    }
}

void TestAiSettingsSection::keyIsHiddenUntilShownAndKeysWork() {
    makeSection();
    ApiKeyField* field = section_->keyField();
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // Asks the input method not to keep the typed text, for example in a dictionary of
    // suggestions.
    QVERIFY(field->inputMethodHints() & Qt::ImhSensitiveData);
    field->setFocus();
    QTest::keyClicks(field, "AIzaTypedKey");
    // One bullet for each of the 12 characters of AIzaTypedKey.
    QCOMPARE(field->displayText(), QString(12, QChar(0x2022)));
    // Tab reaches the eye, Space shows the text, again hides it.
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field->eyeButton()));
    QCOMPARE(field->eyeButton()->toolTip(), QString("Show key"));
    QTest::keyClick(field->eyeButton(), Qt::Key_Space);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QCOMPARE(field->displayText(), QString("AIzaTypedKey"));
    QCOMPARE(field->eyeButton()->toolTip(), QString("Hide key"));
    QTest::keyClick(field->eyeButton(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(section_->saveButton()));
    QTest::keyClick(section_->saveButton(), Qt::Key_Tab);
    // Tab passes over disabled widgets. While no key is stored the listing button is off, so the
    // focus goes on to aiGetKey; both cases are accepted.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(section_->loadModelsButton()->isEnabled()
                                                                   ? static_cast<QWidget*>(section_->loadModelsButton())
                                                                   : section_->findChild<QPushButton*>("aiGetKey")));
    // Escape empties the field; Enter saves what was typed, and the field is hidden again.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(field->text().isEmpty());
    QTest::keyClicks(field, " AIzaEnterKey ");
    QTest::keyClick(field, Qt::Key_Return);
    // The spaces typed around the key are gone, so Enter trims as the save method does.
    QTRY_COMPARE(storage_.values.value("gemini_api_key"), QString("AIzaEnterKey"));
    QTRY_VERIFY(section_->keyStored());
    QVERIFY(field->text().isEmpty());
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // The stored key shows nowhere in the section.
    for (QWidget* w : section_->findChildren<QWidget*>()) {
        const QString texts = w->toolTip() + w->accessibleName() +
                              (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString()) +
                              (qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w)->text() +
                                                                 qobject_cast<QLineEdit*>(w)->placeholderText()
                                                           : QString());
        QVERIFY2(!texts.contains("AIzaEnterKey"), qPrintable(w->objectName()));
    }
    saveShot(*root_, "ai-settings-section-en.png");
}

void TestAiSettingsSection::theSettingsScreenShowsTheSection() {
    // init() has cleared the groups, so the section is registered here before the screen is built.
    registerAiSettingsSection();
    // Needed here for the container and the window. It also leaves a section of its own in the
    // window, which is why the search below is limited to the screen's sectionBody().
    makeSection();
    auto* screen = new SettingsScreen(*container_, root_.get());
    root_->layout()->addWidget(screen);
    // Sections are chosen by position; the label check at the end confirms that position 1 is the
    // AI one.
    screen->selectSection(1);
    QVERIFY(screen->sectionBody()->findChild<AiSettingsSection*>());
    QCOMPARE(screen->tiles()[1]->label(), QString("AI"));
}

CUTLOOM_TEST_MAIN(TestAiSettingsSection)
#include "tst_ai_settings_section.moc"
