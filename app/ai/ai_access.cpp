/*
 * Leads from the stored API key and the settings to a ready Gemini client, with two free helpers
 * that price a request and hash a cache key. Control runs key, client, access: a provider watches
 * the one before it and chains a continuation on its future, so building one does not wait for the
 * key. A missing key travels as an empty optional, then as a null client, and the access step
 * turns it into a refusal with a reason. Settings are read while a provider is built, so each one
 * read here is also registered with invalidateOnSetting.
 */
#include "app/ai/ai_access.h"

#include "app/core/future_observer.h"
#include "app/core/web_address.h"

#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/platform/secure_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>

namespace cutloom {

namespace {

constexpr char kApiKeyName[] = "gemini_api_key";

struct Prices {
    double input;
    double output;
};

// Dollars per million tokens. The first match wins and case counts, so an id holding both "pro"
// and "image" gets the pro prices {1.25, 10.0}.
Prices pricesOf(const QString& model) {
    if (model.contains(QLatin1String("pro"))) return {1.25, 10.0};
    if (model.contains(QLatin1String("tts"))) return {0.5, 10.0};
    if (model.contains(QLatin1String("image"))) return {0.3, 30.0};
    return {0.3, 2.5};
}

}  // namespace

double estimateGeminiCost(const QString& model, const TokenUsage& usage) {
    const Prices p = pricesOf(model);
    // With the last pair of prices, 1,000,000 input and 200,000 output tokens cost 1 * 0.3 + 0.2 *
    // 2.5 = 0.8 dollars.
    return double(usage.input) / 1e6 * p.input + double(usage.output) / 1e6 * p.output;
}

QString generationCacheKey(const GeminiJson& values) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default strict one would
    // throw.
    const std::string text = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

const Provider<GeminiApiKey> geminiApiKeyProvider(QStringLiteral("geminiApiKeyProvider"), [](ProviderRef& ref) {
    const std::shared_ptr<SecureStore> store = ref.watch(secureStoreProvider);
    return std::make_shared<GeminiApiKey>(store->read(QString::fromLatin1(kApiKeyName))
                                              .then([](const std::optional<QString>& key) -> std::optional<QString> {
                                                  if (!key || key->trimmed().isEmpty()) return std::nullopt;
                                                  return key->trimmed();
                                              }));
});

const Provider<GeminiClient> geminiClientProvider(QStringLiteral("geminiClientProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("geminiClientProvider");
    const std::shared_ptr<ShellSettings> settings = ref.watch(shellSettingsProvider);
    // One list serves both the invalidation and the read below, so a model key added here is
    // covered by both.
    const std::initializer_list<const char*> modelKeys = {setting_keys::geminiModelText, setting_keys::geminiModelPro,
                                                          setting_keys::geminiModelTts, setting_keys::geminiModelImage,
                                                          setting_keys::geminiModelVideo};
    for (const char* key : modelKeys) invalidateOnSetting(ref, settings, key, name);
    invalidateOnSetting(ref, settings, setting_keys::geminiBaseUrl, name);
    const AiModelSet models = typedSettings(*settings, modelKeys).aiModels;
    GeminiOptions options;
    const QString base = settings->value(QLatin1String(setting_keys::geminiBaseUrl)).trimmed();
    // The API key travels to this address: https, or plain http only to a stand-in on this machine.
    if (!base.isEmpty() && isSafeEndpoint(QUrl(base))) options.baseUrl = QUrl(base);
    // Held weakly because the continuation runs later: if the manager is gone by then, data()
    // gives null and not a dangling pointer.
    QPointer<QNetworkAccessManager> http = ref.read(httpClientProvider).get();
    GeminiApiKey key = *ref.watch(geminiApiKeyProvider);
    return std::make_shared<GeminiClient>(
        observeFuture(key).then(QCoreApplication::instance(), [models, options, http](const std::optional<QString>& apiKey) {
            if (!apiKey) return std::shared_ptr<const Gemini>();
            return std::shared_ptr<const Gemini>(std::make_shared<Gemini>(*apiKey, models, http.data(), options));
        }));
});

const Provider<AiAccessState> aiAccessProvider(QStringLiteral("aiAccessProvider"), [](ProviderRef& ref) {
    const std::shared_ptr<ShellSettings> settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::aiEnabled, QStringLiteral("aiAccessProvider"));
    // Decided before geminiClientProvider is watched, so with AI switched off this provider asks
    // for neither key nor client and answers with a finished future.
    if (!typedSettings(*settings, {setting_keys::aiEnabled}).aiEnabled) {
        return std::make_shared<AiAccessState>(
            QtFuture::makeReadyFuture(AiAccess{false, QStringLiteral("Fitur AI dimatikan di Settings."), nullptr}));
    }
    GeminiClient client = *ref.watch(geminiClientProvider);
    return std::make_shared<AiAccessState>(
        observeFuture(client).then(QCoreApplication::instance(), [](const std::shared_ptr<const Gemini>& gemini) {
            // A null client stands for a missing key, so `allowed` is set only together with a
            // client.
            if (!gemini) return AiAccess{false, QStringLiteral("Isi API key Gemini di Settings."), nullptr};
            return AiAccess{true, std::nullopt, gemini};
        }));
});

const Provider<AiService> aiServiceProvider(QStringLiteral("aiServiceProvider"), [](ProviderRef& ref) {
    return std::make_shared<AiService>(ref.watch(generationsRepositoryProvider));
});

}  // namespace cutloom
