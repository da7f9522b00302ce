/*
 * Talks to the Gemini REST API over Qt's network classes and hands out futures. A call such as
 * generateJson builds a JSON body, postJson or getJson wraps the sending in a RetryRun, and each
 * attempt is a SendRun that turns one network reply into a response or a failure. The answer is
 * then parsed, checked to be an object and read leniently through small helpers. Copies of a
 * Gemini share one State, and pending work holds such a copy, so a call can outlive the object it
 * was made on. Failure details pass through maskKey at several stages, so the API key does not
 * show in them.
 */
#include "app/ai/gemini.h"

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger instance(QStringLiteral("Gemini"));
    return instance;
}

// Failures the client raises reach the user: worded in the interface's language when raised.
AppLocalizationsPtr texts() { return defaultLocalizations(); }

CancelledFailure cancelledFailure() { return CancelledFailure(texts()->cancelledStatus()); }

// Gives null for a missing key and also for a value that is not an object, so lookups can be
// chained on answers of an unexpected shape. The pointer refers into the given object and is valid
// only as long as that lives unchanged.
const GeminiJson* member(const GeminiJson& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Missing and null give an empty string, and a string gives its own text. Other values give their
// JSON text, so the number 5 becomes "5".
QString textOf(const GeminiJson* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return QString::fromStdString(json::dump(*value));
}

qint64 integerOf(const GeminiJson* value) {
    if (value == nullptr) {
        return 0;
    }
    // Must come before the signed test, because is_number_integer is true for unsigned numbers as
    // well; a value above the signed range would otherwise be read wrongly. Such a value is capped
    // at the largest qint64.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        // A fraction is cut towards zero, so 12.9 gives 12; a value that checkedInteger refuses
        // gives 0.
        return checkedInteger(value->get<double>(), Rounding::towardZero).value_or(0);
    }
    return 0;
}

// A token count: a whole number from 0 up to kLargestExactInteger; a negative or larger one is no
// count a request can have and counts 0, so sums of counts stay far from overflowing.
qint64 tokenCountOf(const GeminiJson* value) {
    const qint64 count = integerOf(value);
    return count >= 0 && checkedInteger(count, kLargestExactInteger) ? count : 0;
}

// One request attempt over the shared HTTP client.
class SendRun : public QObject {
public:
    // The object must be created with new: it deletes itself through deleteLater once it has
    // settled, which needs an event loop in its thread.
    SendRun(QNetworkAccessManager* http, QNetworkRequest request, QByteArray method,
            QByteArray body, CancelTokenPtr cancel, std::function<QString(const QString&)> mask, int timeoutMs)
        : http_(http),
          request_(std::move(request)),
          method_(std::move(method)),
          body_(std::move(body)),
          cancel_(std::move(cancel)),
          mask_(std::move(mask)),
          timeoutMs_(timeoutMs) {}
    // The reply goes before the client that the mask may keep alive.
    ~SendRun() override { delete reply_.data(); }

    QFuture<GeminiResponse> start() {
        QFuture<GeminiResponse> future = promise_.future();
        promise_.start();
        // Checked before anything is sent, so a cancelled token costs no request.
        if (cancel_ && cancel_->isCancelled()) {
            settle(std::make_exception_ptr(cancelledFailure()));
            return future;
        }
        // The client is held as a QPointer and reads as null once its owner has deleted it.
        if (!http_) {
            settle(std::make_exception_ptr(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::cantReachGeminiCheck), QStringLiteral("no HTTP client"))));
            return future;
        }
        // A GET goes out without a body; other methods send body_ with the method name as given.
        reply_ = method_ == "GET" ? http_->get(request_) : http_->sendCustomRequest(request_, method_, body_);
        // Takes the reply over from the network manager, so it belongs to this run and goes with
        // it.
        reply_->setParent(this);
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
        if (cancel_) {
            cancel_->onCancel(this, [this] { onCancel(); });
        }
        return future;
    }

private:
    void onFinished() {
        if (settled_) {
            return;
        }
        const QNetworkReply::NetworkError error = reply_->error();
        // When no HTTP answer arrived the attribute is missing and this is 0, which the test below
        // counts as a connection failure.
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Errors below 200 are of the connection (refused, closed, TLS, time-out, proxy); a protocol
        // failure is a malformed answer. The rest come with an HTTP status and are answers.
        const bool transport = status <= 0 || (error > QNetworkReply::NoError && error < 200) ||
                               error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
        // The error number decides even when a status is there. A 200 whose connection closes
        // halfway has RemoteHostClosedError, which is 2, and counts as a transport failure, so a
        // cut body is not passed on. A 404 has ContentNotFoundError, which is 203, and goes on as
        // an answer.
        if (transport) {
            QString reason = reply_->errorString();
            // A cancel through the token never gets here, because settle disconnects the reply
            // before aborting it. These two codes are therefore reported as the transfer time-out.
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
                reason = QStringLiteral("no data for %1 ms (%2)").arg(timeoutMs_).arg(reason);
            }
            // The query is left out of the address and the rest is masked, since this detail
            // travels with the failure.
            const QString detail = mask_(QString::fromLatin1(method_) + QLatin1Char(' ') +
                                         request_.url().toString(QUrl::RemoveQuery) + QStringLiteral(": ") + reason);
            settle(std::make_exception_ptr(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::cantReachGeminiCheck), detail)));
            return;
        }
        GeminiResponse response;
        response.status = status;
        response.headers = reply_->rawHeaderPairs();
        response.body = reply_->readAll();
        // Set before the promise finishes, because finishing can run continuations at once, and
        // one of them may cancel the token.
        settled_ = true;
        promise_.addResult(response);
        promise_.finish();
        // Deletion is deferred because this runs inside a signal of the reply, which this object
        // owns.
        deleteLater();
    }

    void onCancel() {
        if (!settled_) {
            settle(std::make_exception_ptr(cancelledFailure()));
        }
    }

    void settle(std::exception_ptr failure) {
        if (settled_) {
            return;
        }
        settled_ = true;
        // There is no reply when start ended early. Otherwise the signal is disconnected first,
        // since abort makes the reply emit finished.
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
        }
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    QPointer<QNetworkAccessManager> http_;
    QNetworkRequest request_;
    QByteArray method_;
    QByteArray body_;
    CancelTokenPtr cancel_;
    std::function<QString(const QString&)> mask_;
    int timeoutMs_;
    QPromise<GeminiResponse> promise_;
    QPointer<QNetworkReply> reply_;
    bool settled_ = false;
};

// The attempts of one request under the retry rules.
class RetryRun : public QObject {
public:
    // Keeps a copy of the client, so its options and an HTTP client of its own last through the
    // waits between attempts. Like SendRun it deletes itself once settled and must be created with
    // new.
    RetryRun(Gemini gemini, GeminiSend send, CancelTokenPtr cancel)
        : gemini_(std::move(gemini)), send_(std::move(send)), cancel_(std::move(cancel)) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { attempt(next_); });
    }

    QFuture<GeminiResponse> start() {
        QFuture<GeminiResponse> future = promise_.future();
        promise_.start();
        if (cancel_) {
            // Fires at once when already cancelled: no request is sent then.
            cancel_->onCancel(this, [this] { fail(std::make_exception_ptr(cancelledFailure())); });
        }
        // If the token was already cancelled, the callback above has settled the run and this
        // returns without sending.
        attempt(0);
        return future;
    }

private:
    // Attempts are numbered from 0 and a retry is made only while the number is below kRetries, so
    // a request is sent at most kRetries + 1 times.
    void attempt(int number) {
        if (settled_) {
            return;
        }
        if (cancel_ && cancel_->isCancelled()) {
            fail(std::make_exception_ptr(cancelledFailure()));
            return;
        }
        // The continuation takes the whole future, not its value, so failures reach onAnswer too
        // and can be retried there.
        send_().then(this, [this, number](QFuture<GeminiResponse> answer) { onAnswer(number, answer); });
    }

    void onAnswer(int number, QFuture<GeminiResponse> answer) {
        // The run may have been cancelled while this attempt was under way; its answer is then
        // dropped.
        if (settled_) {
            return;
        }
        GeminiResponse response;
        try {
            response = answer.result();
        } catch (const NetworkFailure& failure) {
            // Masked here as well, because send_ comes from the caller and need not have masked
            // its failure.
            const QString detail = gemini_.maskKey(failure.detail().value_or(failure.message()));
            if (number < Gemini::kRetries) {
                logger().info(QStringLiteral("Gemini unreachable, retry %1: %2").arg(number + 1).arg(detail));
                wait(gemini_.options().backoff(number), number + 1);
            } else {
                // After the last attempt the network failure becomes a GeminiFailure that keeps
                // the detail.
                fail(std::make_exception_ptr(failureIn<GeminiFailure>(catalogueText(&AppLocalizations::cantReachGeminiCheck), detail)));
            }
            return;
        } catch (...) {
            // Other failures, a cancellation among them, end the run without a retry.
            fail(std::current_exception());
            return;
        }
        // Only 200 counts as success. Redirects are not followed, so a 3xx status ends in the
        // error branch like other unexpected ones.
        if (response.status == 200) {
            settled_ = true;
            promise_.addResult(response);
            promise_.finish();
            deleteLater();
            return;
        }
        // Only a rate limit or a server error is worth repeating: a 503 on attempt 0 is tried
        // again if kRetries allows it, while a 400 fails at once.
        if ((response.status == 429 || response.status >= 500) && number < Gemini::kRetries) {
            logger().info(QStringLiteral("Gemini %1, retry %2").arg(response.status).arg(number + 1));
            wait(Gemini::retryWaitMs(response.header("retry-after"), number, gemini_.options().backoff), number + 1);
            return;
        }
        const GeminiFailure failure = gemini_.describeHttpError(response.status, response.text());
        logger().warning(QStringLiteral("Gemini HTTP %1: %2").arg(response.status).arg(failure.message()),
                         failure.detail());
        fail(std::make_exception_ptr(failure));
    }

    void wait(int milliseconds, int next) {
        next_ = next;
        // A backoff function supplied by the caller may return a negative number, which counts as
        // no wait.
        timer_.start(std::max(0, milliseconds));
    }

    void fail(std::exception_ptr failure) {
        if (settled_) {
            return;
        }
        settled_ = true;
        // Without this, a cancel during a wait would leave the timer running towards an attempt
        // that is no longer wanted.
        timer_.stop();
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    Gemini gemini_;
    GeminiSend send_;
    CancelTokenPtr cancel_;
    QPromise<GeminiResponse> promise_;
    QTimer timer_;
    int next_ = 0;
    bool settled_ = false;
};

// Parses the body of a successful response and insists on a JSON object. Anything else becomes a
// GeminiFailure whose detail holds the masked body, so callers can look up members right away.
GeminiJson objectAnswer(const Gemini& gemini, const GeminiResponse& response) {
    const QString text = response.text();
    GeminiJson value;
    try {
        value = json::parse(text);
    } catch (const FormatError& error) {
        throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid), gemini.maskKey(error.message() + QLatin1Char('\n') + text));
    }
    if (!value.is_object()) {
        throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid),
                            gemini.maskKey(QStringLiteral("The answer is not a JSON object\n") + text));
    }
    return value;
}

// Fetches one page of the listing and calls itself for the next. The names so far and the page
// tokens already used are carried along by value, and the last token is the page to fetch, with
// none for the first. The shared promise is finished once, after the last page or at the first
// failure, and a failure drops the names gathered before it.
void fetchModelPage(const Gemini& gemini, const CancelTokenPtr& cancel,
                    const std::shared_ptr<QPromise<QStringList>>& promise, QStringList names, QStringList tokens) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("200"));
    if (!tokens.isEmpty()) {
        query.addQueryItem(QStringLiteral("pageToken"), tokens.last());
    }
    gemini.getJson(QStringLiteral("/models"), query, cancel)
        .then([gemini, cancel, promise, names, tokens](QFuture<GeminiJson> page) mutable {
            try {
                // Rethrows the failure of the request, which the catch below puts into the
                // promise.
                const GeminiJson answer = page.result();
                if (const GeminiJson* models = member(answer, "models"); models != nullptr && models->is_array()) {
                    for (const GeminiJson& model : *models) {
                        QString name = textOf(member(model, "name"));
                        const qsizetype at = name.indexOf(QStringLiteral("models/"));
                        if (at >= 0) {
                            // Removes the seven characters of the prefix, so "models/abc" is
                            // listed as "abc".
                            name.remove(at, 7);
                        }
                        names << name;
                    }
                }
                const QString next = textOf(member(answer, "nextPageToken"));
                // A token seen before would make the listing go round for ever.
                if (!next.isEmpty() && !tokens.contains(next)) {
                    tokens << next;
                    fetchModelPage(gemini, cancel, promise, names, tokens);
                    // Leaves the promise open, as the call for the next page will finish it.
                    return;
                }
                promise->addResult(names);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
}

}  // namespace

// Doubles from 800 ms: attempts 0, 1 and 2 wait 800, 1600 and 3200 ms. The clamp keeps the largest
// value at 838860800, within the range of int.
int geminiBackoff(int attempt) { return 800 * (1 << std::clamp(attempt, 0, 20)); }

TokenUsage TokenUsage::fromUsageMetadata(const GeminiJson& usage) {
    TokenUsage result;
    result.input = tokenCountOf(member(usage, "promptTokenCount"));
    // Thinking tokens are counted as output: 120 candidate tokens and 30 thought tokens give 150.
    // A missing count adds 0.
    result.output = tokenCountOf(member(usage, "candidatesTokenCount")) + tokenCountOf(member(usage, "thoughtsTokenCount"));
    return result;
}

TokenUsage TokenUsage::plus(const TokenUsage& other) const {
    return TokenUsage{saturatingAdd(input, other.input), saturatingAdd(output, other.output)};
}

// Header names are compared without regard to case. The first match wins, and a missing header
// gives an empty value.
QByteArray GeminiResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Decodes with the charset named in the content type, quoted or not. Without one, or with a name
// Qt has no decoder for, the body is read as UTF-8.
QString GeminiResponse::text() const {
    static const QRegularExpression charset(QStringLiteral(R"((?i)charset\s*=\s*"?([^";\s]+))"));
    const auto match = charset.match(QString::fromLatin1(header("content-type")));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid()) {
            return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

// Shared by the copies of a client and not changed after the constructor. A client passed in is
// only pointed to by http and stays its owner's; ownHttp is set only when none was passed and
// lives as long as the last copy.
struct Gemini::State {
    QString apiKey;
    AiModelSet models;
    QPointer<QNetworkAccessManager> http;
    std::shared_ptr<QNetworkAccessManager> ownHttp;
    GeminiOptions options;
};

Gemini::Gemini(QString apiKey, AiModelSet models, QNetworkAccessManager* http, GeminiOptions options) {
    auto state = std::make_shared<State>();
    state->apiKey = std::move(apiKey);
    state->models = std::move(models);
    if (http == nullptr) {
        state->ownHttp = std::make_shared<QNetworkAccessManager>();
        http = state->ownHttp.get();
    }
    state->http = http;
    // Filled in here so that RetryRun can call the function without testing it.
    if (!options.backoff) {
        options.backoff = geminiBackoff;
    }
    state->options = std::move(options);
    state_ = std::move(state);
}

const QString& Gemini::apiKey() const { return state_->apiKey; }
const AiModelSet& Gemini::models() const { return state_->models; }
const GeminiOptions& Gemini::options() const { return state_->options; }

// The key travels in a header and not in the address, so it is not part of the URL that failure
// details quote.
QList<QPair<QByteArray, QByteArray>> Gemini::requestHeaders() const {
    return {{QByteArrayLiteral("x-goog-api-key"), state_->apiKey.toUtf8()},
            {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
}

QUrl Gemini::address(const QString& path, const QUrlQuery& query) const {
    QUrl url = state_->options.baseUrl;
    QString base = url.path();
    // Trailing slashes are dropped because path brings its own: "/v1/" and "/models" give
    // "/v1/models". A path must therefore start with a slash.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + path);
    url.setQuery(query);
    return url;
}

QString Gemini::maskKey(const QString& text) const {
    // Replacing an empty string would insert the marker between all characters of the text.
    if (state_->apiKey.isEmpty()) {
        return text;
    }
    QString result = text;
    result.replace(state_->apiKey, QStringLiteral("[redacted]"));
    // The key may come back percent-encoded, as a URL would carry it.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(state_->apiKey));
    if (encoded != state_->apiKey) {
        result.replace(encoded, QStringLiteral("[redacted]"));
    }
    return result;
}

QFuture<GeminiResponse> Gemini::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                     CancelTokenPtr cancel) const {
    return sendWithHeaders(method, url, requestHeaders(), body, std::move(cancel));
}

QFuture<GeminiResponse> Gemini::sendWithHeaders(const QByteArray& method, const QUrl& url,
                                                const QList<QPair<QByteArray, QByteArray>>& headers,
                                                const QByteArray& body, CancelTokenPtr cancel) const {
    QNetworkRequest request(url);
    // A redirect would carry the key header to wherever the answer points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    request.setTransferTimeout(state_->options.transferTimeoutMs);
    // The mask holds a copy of the client, which keeps a client-owned HTTP client alive for the run.
    auto* run = new SendRun(state_->http.data(), request, method, body, std::move(cancel),
                            [gemini = *this](const QString& text) { return gemini.maskKey(text); },
                            state_->options.transferTimeoutMs);
    return run->start();
}

// The send function is called afresh for each attempt, so it must be able to run more than once.
// The returned future holds the first 200 response or the failure that ended the run.
QFuture<GeminiResponse> Gemini::sendWithRetry(GeminiSend send, CancelTokenPtr cancel) const {
    auto* run = new RetryRun(*this, std::move(send), std::move(cancel));
    return run->start();
}

// The body is turned into bytes once, so each attempt sends the same request. The token goes to
// both levels: the retry run stops waiting, and the attempt under way aborts its reply. An
// exception from objectAnswer ends up in the returned future.
QFuture<GeminiJson> Gemini::postJson(const QString& path, const GeminiJson& body, CancelTokenPtr cancel) const {
    const QUrl url = address(path);
    const QByteArray bytes = QByteArray::fromStdString(json::dump(body));
    const Gemini self = *this;
    return sendWithRetry([self, url, bytes, cancel] { return self.send("POST", url, bytes, cancel); }, cancel)
        .then([self](GeminiResponse response) { return objectAnswer(self, response); });
}

QFuture<GeminiJson> Gemini::getJson(const QString& path, const QUrlQuery& query, CancelTokenPtr cancel) const {
    const QUrl url = address(path, query);
    const Gemini self = *this;
    return sendWithRetry([self, url, cancel] { return self.send("GET", url, {}, cancel); }, cancel)
        .then([self](GeminiResponse response) { return objectAnswer(self, response); });
}

QFuture<GeminiTextResult> Gemini::generateJson(const QString& prompt, const GeminiJson& schema,
                                               GeminiGenerateOptions options) const {
    GeminiJson body = GeminiJson::object();
    if (options.system) {
        body["systemInstruction"] = {{"parts", GeminiJson::array({{{"text", json::text(*options.system)}}})}};
    }
    // Parts given by the caller come first and the prompt is added last. A value that is not an
    // array counts as no parts.
    GeminiJson parts = options.parts.is_array() ? options.parts : GeminiJson::array();
    parts.push_back({{"text", json::text(prompt)}});
    body["contents"] = GeminiJson::array({{{"role", "user"}, {"parts", parts}}});
    body["generationConfig"] = {{"temperature", json::real(options.temperature)},
                                {"responseMimeType", "application/json"},
                                {"responseSchema", schema}};
    // A model named in the options goes before the client's text model.
    const QString model = options.model.value_or(state_->models.text);
    const Gemini self = *this;
    return postJson(QStringLiteral("/models/") + model + QStringLiteral(":generateContent"), body, options.cancel)
        .then([self](GeminiJson answer) {
            const GeminiJson* usage = member(answer, "usageMetadata");
            // Without usage data a null value is passed, which reads as zero tokens. answerText
            // may throw, and the future then carries that failure.
            return GeminiTextResult{self.answerText(answer),
                                    TokenUsage::fromUsageMetadata(usage != nullptr ? *usage : GeminiJson())};
        });
}

// Uses the same sending and retry path as generateJson. An answer without a usable total gives 0,
// not a failure.
QFuture<qint64> Gemini::countTokens(const QString& model, const QString& text, CancelTokenPtr cancel) const {
    const GeminiJson body = {
        {"contents", GeminiJson::array({{{"role", "user"}, {"parts", GeminiJson::array({{{"text", json::text(text)}}})}}})}};
    return postJson(QStringLiteral("/models/") + model + QStringLiteral(":countTokens"), body, std::move(cancel))
        .then([](GeminiJson answer) { return tokenCountOf(member(answer, "totalTokens")); });
}

// Joins the text parts of the first candidate. A candidate without text gives an empty string;
// only an answer with no candidates at all throws, with the block reason when there is one.
QString Gemini::answerText(const GeminiJson& response) const {
    const GeminiJson* candidates = member(response, "candidates");
    if (candidates != nullptr && candidates->is_array() && !candidates->empty()) {
        const GeminiJson* content = member((*candidates)[0], "content");
        const GeminiJson* parts = content != nullptr ? member(*content, "parts") : nullptr;
        QString text;
        if (parts != nullptr && parts->is_array()) {
            for (const GeminiJson& part : *parts) {
                const GeminiJson* thought = member(part, "thought");
                // Parts marked as thoughts are the model's reasoning and would spoil the JSON that
                // callers parse from the text.
                if (thought != nullptr && thought->is_boolean() && thought->get<bool>()) {
                    continue;
                }
                const GeminiJson* piece = member(part, "text");
                if (piece != nullptr && piece->is_string()) {
                    text += QString::fromStdString(piece->get<std::string>());
                }
            }
        }
        return text;
    }
    const GeminiJson* feedback = member(response, "promptFeedback");
    const QString reason = feedback != nullptr ? maskKey(textOf(member(*feedback, "blockReason"))) : QString();
    const QString detail = maskKey(QString::fromStdString(json::dump(response)));
    if (reason.isEmpty()) {
        throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::geminiGaveNoAnswer), detail);
    }
    throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::blockedBySafetyFilters, reason), detail);
}

GeminiFailure Gemini::describeHttpError(int status, const QString& body) const {
    QString message;
    try {
        const GeminiJson value = json::parse(body);
        const GeminiJson* error = member(value, "error");
        const GeminiJson* text = error != nullptr ? member(*error, "message") : nullptr;
        // A JSON body without an error message leaves this empty, while a body that is not JSON,
        // such as a proxy's HTML page, is used whole.
        message = text != nullptr && text->is_string() ? QString::fromStdString(text->get<std::string>()) : QString();
    } catch (const FormatError&) {
        message = body;
    }
    message = maskKey(message);
    // Made again in whichever language reads it (a job's row after a change of language); Gemini's
    // own words stay as it wrote them.
    const CatalogueText localised([status, message](const AppLocalizations& l10n) {
        // A 400 covers both a bad key and a malformed request, so the wording of the message tells
        // them apart. The lambda holds its own copies because it may run long after this call.
        if (status == 400) {
            return message.contains(QStringLiteral("API key")) ? l10n.invalidGeminiAPIKey()
                                                               : l10n.geminiRejectedRequest(message);
        }
        if (status == 401 || status == 403) return l10n.apiKeyNoModelAccess();
        if (status == 404) return l10n.modelNotFoundPick();
        if (status == 429) return l10n.geminiQuotaRateLimit();
        return l10n.geminiServerProblem(status);
    });
    return failureIn<GeminiFailure>(localised, maskKey(body));
}

// Accepts Retry-After only as plain digits: "5" gives 5000 ms and "0" gives no wait. An HTTP date,
// a negative number or a missing header falls back to the backoff for this attempt.
int Gemini::retryWaitMs(const QByteArray& retryAfter, int attempt, const std::function<int(int)>& backoff) {
    const QByteArray value = retryAfter.trimmed();
    const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        return backoff ? backoff(attempt) : geminiBackoff(attempt);
    }
    // More than six digits go straight to the cap, which keeps toInt from overflowing; shorter
    // values are capped below.
    if (value.size() > 6) {
        return kMaxRetryAfterSeconds * 1000;
    }
    return std::min(value.toInt(), kMaxRetryAfterSeconds) * 1000;
}

// Starts the listing with no names and no page token; fetchModelPage finishes the promise.
QFuture<QStringList> listGeminiModels(const Gemini& gemini, CancelTokenPtr cancel) {
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> future = promise->future();
    promise->start();
    fetchModelPage(gemini, cancel, promise, {}, {});
    return future;
}

// Turns a fenced answer into its content: "```json", a newline, "{}", a newline and "```" give
// "{}" and a newline. A closing fence is removed only when the text also starts with one.
QString stripCodeFences(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QStringLiteral("```"))) {
        return trimmed;
    }
    static const QRegularExpression opening(QStringLiteral(R"(^```[\p{L}\p{N}_]*\n?)"));
    QString result = trimmed;
    const auto match = opening.match(result);
    if (match.hasMatch()) {
        result.remove(0, match.capturedLength());
    }
    if (result.endsWith(QStringLiteral("```"))) {
        result.chop(3);
    }
    return result;
}

// Accepts any kind of JSON value, not only an object, so callers must check the shape themselves.
// A parse failure carries the parser's message and the full text as its detail.
GeminiJson decodeGeminiJson(const GeminiTextResult& result) {
    try {
        return json::parse(stripCodeFences(result.text));
    } catch (const FormatError& error) {
        throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid), error.message() + QLatin1Char('\n') + result.text);
    }
}

}  // namespace cutloom
