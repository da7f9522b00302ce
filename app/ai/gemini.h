#pragma once
// Gemini: the one client of Google's generative-language web API. It owns the HTTP conversation:
// the address and headers of each request, retries with back-off, the mapping of HTTP and network
// failures to GeminiFailure (Indonesian messages, whatever the interface language) and the reading
// of the service's answers. Apart from its configuration it keeps no state between calls.
//
// Every request carries a transfer time-out; a cancel token aborts the request in flight and ends a
// back-off wait at once. The API key travels only in the "x-goog-api-key" header and is masked in
// every failure detail and log line the client writes. UI thread only.

#include "app/core/app_failure.h"
#include "app/core/cancel_token.h"
#include "app/data/app_settings.h"
#include "app/model/json_io.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace cutloom {

using GeminiJson = json::Json;

// The public endpoint of the API, version included.
inline constexpr char kGeminiDefaultBaseUrl[] = "https://generativelanguage.googleapis.com/v1beta";

// The default wait before a retry: 800 ms × 2^attempt (800, 1600, 3200 ms).
int geminiBackoff(int attempt);

struct GeminiOptions {
    // Every API path is appended to this address.
    QUrl baseUrl = QUrl(QString::fromLatin1(kGeminiDefaultBaseUrl));
    // A request that transfers nothing for this long fails like a lost connection (and is retried).
    int transferTimeoutMs = 120000;
    // Attempt number (0, 1, 2) to the wait in milliseconds before the next attempt.
    std::function<int(int attempt)> backoff = geminiBackoff;
    // The wait between two polls of a video operation, and the longest wait for its result.
    int videoPollIntervalMs = 10000;
    int videoMaxWaitMs = 600000;
};

struct TokenUsage {
    qint64 input = 0;
    qint64 output = 0;
    // From an answer's "usageMetadata" object; anything missing (or not an object) counts 0.
    // Thinking tokens are billed as output.
    // A count below 0 or above 2^53 counts 0.
    static TokenUsage fromUsageMetadata(const GeminiJson& usage);
    // Both counts added, staying at the largest qint64 instead of overflowing.
    TokenUsage plus(const TokenUsage& other) const;
    bool operator==(const TokenUsage&) const = default;
};

struct GeminiTextResult {
    QString text;
    TokenUsage usage;
};

// One complete HTTP answer.
struct GeminiResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The first header of that name (any case), empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body decoded by the charset of its content type (UTF-8 when none or unknown).
    QString text() const;
};

// One request attempt. Fails with NetworkFailure when no HTTP answer arrived (connection, TLS,
// time-out, malformed HTTP) and with CancelledFailure when cancelled; every HTTP answer is a result.
using GeminiSend = std::function<QFuture<GeminiResponse>()>;

// Bytes that the service returned inline (an image, speech).
struct GeneratedMedia {
    QByteArray bytes;
    QString mimeType;
    TokenUsage usage;
};

struct GeminiGenerateOptions {
    // Extra content parts placed before the prompt.
    GeminiJson parts = GeminiJson::array();
    // The text model when none.
    std::optional<QString> model;
    double temperature = 0.7;
    CancelTokenPtr cancel;
    // System instruction text.
    std::optional<QString> system;
};

class Gemini {
public:
    static constexpr int kRetries = 3;
    // A "retry-after" wait longer than this is cut to it.
    static constexpr int kMaxRetryAfterSeconds = 60;

    // `http` is the application's shared client; without one the client makes its own.
    Gemini(QString apiKey, AiModelSet models, QNetworkAccessManager* http = nullptr, GeminiOptions options = {});

    const QString& apiKey() const;
    const AiModelSet& models() const;
    const GeminiOptions& options() const;

    // "x-goog-api-key" with the key and "content-type" "application/json".
    QList<QPair<QByteArray, QByteArray>> requestHeaders() const;
    // The base address followed by `path` ("/models/…:method", "/operations/…", "/models").
    QUrl address(const QString& path, const QUrlQuery& query = {}) const;

    // One attempt: `method` to `url` with the request headers and the transfer time-out; a cancel
    // aborts the request in flight.
    QFuture<GeminiResponse> send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                                 CancelTokenPtr cancel = {}) const;
    // The same with exactly these headers.
    QFuture<GeminiResponse> sendWithHeaders(const QByteArray& method, const QUrl& url,
                                            const QList<QPair<QByteArray, QByteArray>>& headers,
                                            const QByteArray& body = {}, CancelTokenPtr cancel = {}) const;
    // Runs `send` under the retry rules (at most four attempts) and gives the 200 answer.
    QFuture<GeminiResponse> sendWithRetry(GeminiSend send, CancelTokenPtr cancel = {}) const;
    // POST of the JSON body to address(path); the answer must be a JSON object.
    QFuture<GeminiJson> postJson(const QString& path, const GeminiJson& body, CancelTokenPtr cancel = {}) const;
    // GET of address(path, query); the answer must be a JSON object.
    QFuture<GeminiJson> getJson(const QString& path, const QUrlQuery& query = {}, CancelTokenPtr cancel = {}) const;

    // Structured generation: the answer's text (JSON under `schema`) and its token usage.
    QFuture<GeminiTextResult> generateJson(const QString& prompt, const GeminiJson& schema,
                                           GeminiGenerateOptions options = {}) const;
    // The input tokens of a one-part user message of `text` with `model`.
    QFuture<qint64> countTokens(const QString& model, const QString& text, CancelTokenPtr cancel = {}) const;

    // An image of `aspectRatio` ("9:16") from the prompt, drawn from `reference` when given (its MIME
    // type read from its first bytes). Defined in gemini_media.cpp.
    QFuture<GeneratedMedia> generateImage(const QString& prompt, const QString& aspectRatio,
                                          const std::optional<QByteArray>& reference, CancelTokenPtr cancel = {}) const;
    // Speech of `text` in `voice` (a prebuilt voice name), read in `style` when one is given ("style:\n"
    // before the text). Raw PCM or WAV, as the MIME type says.
    QFuture<GeneratedMedia> generateSpeech(const QString& text, const QString& style, const QString& voice,
                                           CancelTokenPtr cancel = {}) const;
    // Starts a video of `seconds` from the prompt; the name of the long-running operation.
    QFuture<QString> startVideoGeneration(const QString& prompt, const QString& aspectRatio, int seconds,
                                          CancelTokenPtr cancel = {}) const;
    // Polls the operation every videoPollIntervalMs until it is done and gives the video's URI;
    // `elapsed` hears the milliseconds waited so far after each poll that was not done yet. A
    // cancel ends the wait at once; after videoMaxWaitMs it fails as too long.
    QFuture<QString> waitForVideo(const QString& operationName, CancelTokenPtr cancel,
                                  std::function<void(qint64 elapsedMs)> elapsed = {}) const;
    // The bytes at `uri`, fetched with the key header only. Only addresses on the base address's
    // scheme, host and port get the key: any other fails unsent.
    QFuture<QByteArray> downloadFile(const QUrl& uri, CancelTokenPtr cancel = {}) const;
    // Whether the key may be sent to `uri`.
    bool isOwnAddress(const QUrl& uri) const;

    // The first inline part of the first candidate; GeminiFailure when there is none.
    GeneratedMedia inlineMediaOf(const GeminiJson& answer) const;

    // The text of a generateContent answer (thinking parts dropped); GeminiFailure when the answer
    // has no candidates (blocked or empty).
    QString answerText(const GeminiJson& response) const;
    // The failure of an HTTP answer that is not 200; its detail is the body with the key masked.
    GeminiFailure describeHttpError(int status, const QString& body) const;
    // `text` with every occurrence of the API key replaced by "[redacted]".
    QString maskKey(const QString& text) const;

    // The wait before the attempt after `attempt` for a 429/5xx answer: a whole number of seconds
    // from "retry-after" (at most kMaxRetryAfterSeconds), else backoff(attempt).
    static int retryWaitMs(const QByteArray& retryAfter, int attempt, const std::function<int(int)>& backoff);

private:
    struct State;
    std::shared_ptr<const State> state_;
};

// The video address of a finished video operation's answer, or none.
std::optional<QString> videoUriOf(const GeminiJson& operation);
// Whether `name` may go into a request path: letters, digits, "/", "-", "_" and "." only, not empty,
// not starting with "/" and without "..".
bool isSafeOperationName(const QString& name);

// The ids of all models the key can see ("models/" removed), page after page, in the order received.
QFuture<QStringList> listGeminiModels(const Gemini& gemini, CancelTokenPtr cancel = {});

// The text without a surrounding fenced code block (and its language tag).
QString stripCodeFences(const QString& text);
// The JSON value of the result's text after stripCodeFences; GeminiFailure when it is not JSON.
GeminiJson decodeGeminiJson(const GeminiTextResult& result);

}  // namespace cutloom
