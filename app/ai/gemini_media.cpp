// The media requests of the Gemini client: images from a prompt (optionally drawn from a reference
// picture), speech, and videos through a long-running operation that is polled and then downloaded.

#include "app/ai/gemini.h"
#include "app/ai/media_generation.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

namespace cutloom {

namespace {

// Service failures are worded in the interface's language; the catalogue is held while it is read.
AppLocalizationsPtr serviceTexts() { return defaultLocalizations(); }

QString dumpOf(const GeminiJson& value) { return QString::fromStdString(value.dump()); }

// Gives null both when the key is absent and when `object` is not a JSON object, so callers can
// walk a nested answer with one null test per level. The pointer refers into `object` and holds
// only while that value lives unchanged. A key whose value is JSON null still gives a non-null
// pointer, which is why callers test the type as well.
const GeminiJson* memberOf(const GeminiJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Polls one video operation until it is done, cancelled or out of time.
class VideoWait : public QObject {
public:
    // Holds its own copy of the client, which shares the client's immutable state, so the wait
    // goes on working after the caller's Gemini object is gone.
    VideoWait(Gemini gemini, QString operation, CancelTokenPtr cancel, std::function<void(qint64)> elapsed)
        : gemini_(std::move(gemini)),
          operation_(std::move(operation)),
          cancel_(std::move(cancel)),
          elapsed_(std::move(elapsed)) {
        // Single shot, because the next wait is started only once an answer has been handled. A
        // repeating timer would send a new request while a slow one was still under way.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    }

    // To be called once, on an object made with `new`: the run deletes itself when it settles. The
    // future is taken before anything can settle, so even an immediate failure reaches the caller
    // through it. The clock starts before the first poll, so the time spent in requests counts
    // towards the limit as well as the waits between them.
    QFuture<QString> start() {
        QFuture<QString> future = promise_.future();
        promise_.start();
        clock_.start();
        if (cancel_) {
            // Ends a wait between polls at once (and fires now when already cancelled).
            cancel_->onCancel(this, [this] { fail(std::make_exception_ptr(
                                          CancelledFailure(serviceTexts()->cancelledStatus()))); });
        }
        // The first poll goes out without waiting an interval. If the token was already cancelled,
        // `settled_` is set by now and the poll returns without sending a request.
        poll();
        return future;
    }

private:
    void poll() {
        if (settled_) return;
        // The limit is tested before each request, not while one is in flight: an answer that
        // arrives late but says the operation is done still counts as a success.
        if (clock_.elapsed() >= gemini_.options().videoMaxWaitMs) {
            fail(std::make_exception_ptr(
                failureIn<GeminiFailure>(catalogueText(&AppLocalizations::videoGenerationTimedOut),
                              QStringLiteral("operation %1 not done after %2 ms").arg(operation_).arg(clock_.elapsed()))));
            return;
        }
        // The continuation takes the future itself rather than its value, so that it also runs
        // when the request failed. Passing `this` as context runs it in this object's thread and
        // drops it if the object has been destroyed.
        gemini_.getJson(QLatin1Char('/') + operation_, {}, cancel_).then(this, [this](QFuture<GeminiJson> answer) {
            onAnswer(answer);
        });
    }

    void onAnswer(QFuture<GeminiJson> future) {
        // A cancel may have settled the run while the request was in flight. The promise is
        // finished then, so the late answer must be ignored.
        if (settled_) return;
        GeminiJson answer;
        try {
            // Rethrows whatever failure the request ended with. It is passed on unchanged and ends
            // the whole wait; polling does not resume after a failed request.
            answer = future.result();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        // Only a boolean true counts as done. A missing "done" or one of another type means the
        // operation is still running, and the wait goes on until the time limit.
        const GeminiJson* done = memberOf(answer, "done");
        if (done != nullptr && done->is_boolean() && done->get<bool>()) {
            // An error object is looked for before the video address, so an answer that carried
            // both would count as failed. An error without a text message still fails, with an
            // empty message and the whole error object as detail.
            if (const GeminiJson* error = memberOf(answer, "error"); error != nullptr && error->is_object()) {
                const GeminiJson* message = memberOf(*error, "message");
                // The service's text may echo the key.
                const QString text = gemini_.maskKey(message != nullptr && message->is_string()
                                                         ? QString::fromStdString(message->get<std::string>())
                                                         : QString());
                fail(std::make_exception_ptr(failureIn<GeminiFailure>(catalogueText(&AppLocalizations::veoFailedWithMessage, text),
                                                           gemini_.maskKey(dumpOf(*error)))));
                return;
            }
            if (const auto uri = videoUriOf(answer)) {
                // Marked as settled before the promise is finished, because finishing may run the
                // caller's continuations at once, and those may cancel the token. The timer needs
                // no stop here: it has already fired or was not started yet.
                settled_ = true;
                promise_.addResult(*uri);
                promise_.finish();
                deleteLater();
                return;
            }
            // Done, but with neither an error object nor a video address: reported as a blocked or
            // empty result, with the masked answer as detail.
            fail(std::make_exception_ptr(
                failureIn<GeminiFailure>(catalogueText(&AppLocalizations::videoWasBlockedEmpty), gemini_.maskKey(dumpOf(answer)))));
            return;
        }
        const qint64 elapsed = clock_.elapsed();
        if (elapsed_) elapsed_(elapsed);
        if (settled_) return;  // the callback may have cancelled
        // With the default limit of 600000 ms and interval of 10000 ms, an answer at 596000 ms
        // leaves 4000 ms, so the timer gets 4000. An answer at 601000 ms leaves -1000, which is
        // clamped to 0: the timer fires at once and the next poll reports the time-out.
        const qint64 left = gemini_.options().videoMaxWaitMs - elapsed;
        // The last wait ends at the deadline, so that the run never outlasts it by a whole interval.
        timer_.start(int(std::clamp<qint64>(std::min<qint64>(gemini_.options().videoPollIntervalMs, left), 0,
                                            std::numeric_limits<int>::max())));
    }

    // The common end for errors, time-out and cancel. The first caller wins and later ones return
    // at the `settled_` test, since a promise can be finished only once. Deletion is deferred
    // because this may run inside the object's own timer, answer or `elapsed` callback, whose code
    // still reads members afterwards.
    void fail(std::exception_ptr failure) {
        if (settled_) return;
        settled_ = true;
        timer_.stop();
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    Gemini gemini_;
    QString operation_;
    CancelTokenPtr cancel_;
    std::function<void(qint64)> elapsed_;
    QPromise<QString> promise_;
    QElapsedTimer clock_;
    QTimer timer_;
    // Set once, by the success path or by `fail`, and not reset. Anything that can run after a
    // callback or an asynchronous step tests it before touching the promise or the timer.
    bool settled_ = false;
};

// GET of `url`, following up to five redirects by hand: the key header goes only to the client's
// own address, a hop elsewhere (a signed storage address) is fetched without any header.
QFuture<GeminiResponse> fetchFollowing(const Gemini& gemini, const QUrl& url, const CancelTokenPtr& cancel, int hops) {
    QList<QPair<QByteArray, QByteArray>> headers;
    // Decided anew for each hop: a redirect away from the base address drops the key, and a later
    // hop back to it gets the key again.
    if (gemini.isOwnAddress(url)) {
        headers.append({QByteArrayLiteral("x-goog-api-key"), gemini.apiKey().toUtf8()});
    }
    return gemini.sendWithHeaders("GET", url, headers, {}, cancel)
        .then([gemini, url, cancel, hops](const GeminiResponse& response) -> QFuture<GeminiResponse> {
            const bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                                  response.status == 307 || response.status == 308;
            const QByteArray location = response.header("location");
            // `hops` starts at 0, so redirects are followed at 0 to 4 and the sixth answer is
            // returned whatever its status. A redirect returned from here is not a 200, so
            // `sendWithRetry` does not give it out as a result.
            if (!redirect || location.isEmpty() || hops >= 5) {
                return QtFuture::makeReadyFuture(response);
            }
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (next.scheme() != QLatin1String("https") && next.scheme() != url.scheme()) {
                return QtFuture::makeReadyFuture(response);  // never down to another scheme
            }
            return fetchFollowing(gemini, next, cancel, hops + 1);
        })
        .unwrap();
}

}  // namespace

// Walks response, generateVideoResponse, generatedSamples, first sample, video, uri. A missing or
// wrongly typed step gives none instead of throwing, and samples after the first are ignored.
std::optional<QString> videoUriOf(const GeminiJson& operation) {
    const GeminiJson* response = memberOf(operation, "response");
    const GeminiJson* video = response != nullptr ? memberOf(*response, "generateVideoResponse") : nullptr;
    const GeminiJson* samples = video != nullptr ? memberOf(*video, "generatedSamples") : nullptr;
    if (samples == nullptr || !samples->is_array() || samples->empty()) return std::nullopt;
    const GeminiJson* file = memberOf(samples->front(), "video");
    const GeminiJson* uri = file != nullptr ? memberOf(*file, "uri") : nullptr;
    if (uri == nullptr || !uri->is_string()) return std::nullopt;
    return QString::fromStdString(uri->get<std::string>());
}

// The polling code appends the name to "/" without escaping. "models/m/operations/a-1" passes;
// "a?b=c" and "a%2Fb" fail on their characters, and "a/../b" fails because it could climb to
// another path.
bool isSafeOperationName(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9/_.-]+$"));
    return !name.isEmpty() && !name.startsWith(QLatin1Char('/')) && !name.contains(QStringLiteral("..")) &&
           allowed.match(name).hasMatch();
}

bool Gemini::isOwnAddress(const QUrl& uri) const {
    const QUrl base = options().baseUrl;
    if (!uri.isValid() || uri.isRelative()) return false;
    const auto portOf = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    };
    // The host must match as a whole, ignoring case; a subdomain or a longer name ending
    // differently is refused. So is an address that carries a user name or password.
    return uri.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           uri.host().compare(base.host(), Qt::CaseInsensitive) == 0 && portOf(uri) == portOf(base) &&
           uri.userInfo().isEmpty();
}

QString imageMimeTypeOf(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    // "RIFF" also opens other formats such as WAV, so the form type at bytes 8 to 11 decides;
    // bytes 4 to 7 hold a length and are skipped.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    // Anything else is sent as the service's default picture type.
    return QStringLiteral("image/png");
}

// Shared by image and speech answers. It throws instead of returning an empty result; called from
// a `then` continuation, the exception becomes the failure of the returned future.
GeneratedMedia Gemini::inlineMediaOf(const GeminiJson& answer) const {
    const auto failure = [&] {
        return failureIn<GeminiFailure>(catalogueText(&AppLocalizations::geminiReturnedNoMedia),
                             maskKey(QString::fromStdString(answer.dump())));
    };
    if (!answer.is_object()) throw failure();
    const auto candidates = answer.find("candidates");
    if (candidates == answer.end() || !candidates->is_array() || candidates->empty()) throw failure();
    const GeminiJson& first = candidates->front();
    // Each `contains` and type test has to come before the matching `[]`: on a const JSON object
    // that operator requires the key to exist.
    if (!first.is_object() || !first.contains("content") || !first["content"].is_object()) throw failure();
    const GeminiJson& content = first["content"];
    if (!content.contains("parts") || !content["parts"].is_array()) throw failure();
    // An answer may mix text and media, as image requests ask for both, so parts without an
    // "inlineData" object are passed over until the first that has one.
    for (const GeminiJson& part : content["parts"]) {
        if (!part.is_object() || !part.contains("inlineData") || !part["inlineData"].is_object()) continue;
        const GeminiJson& inlineData = part["inlineData"];
        GeneratedMedia media;
        if (inlineData.contains("data") && inlineData["data"].is_string()) {
            media.bytes = QByteArray::fromBase64(QByteArray::fromStdString(inlineData["data"].get<std::string>()));
        }
        media.mimeType = inlineData.contains("mimeType") && inlineData["mimeType"].is_string()
                             ? QString::fromStdString(inlineData["mimeType"].get<std::string>())
                             : QStringLiteral("application/octet-stream");
        // Token usage stands beside the candidates, not inside the part. Without it a null value
        // is passed on, which counts as 0 tokens.
        const auto usage = answer.find("usageMetadata");
        media.usage = TokenUsage::fromUsageMetadata(usage != answer.end() ? *usage : GeminiJson());
        return media;
    }
    throw failure();
}

QFuture<GeneratedMedia> Gemini::generateImage(const QString& prompt, const QString& aspectRatio,
                                              const std::optional<QByteArray>& reference, CancelTokenPtr cancel) const {
    GeminiJson parts = GeminiJson::array();
    // The picture goes before the prompt in the same message. It is sent inline as base64, which
    // makes it about a third larger: 3 MB of picture becomes 4 MB of text.
    if (reference) {
        parts.push_back({{"inlineData",
                          {{"mimeType", imageMimeTypeOf(*reference).toStdString()},
                           {"data", reference->toBase64().toStdString()}}}});
    }
    parts.push_back({{"text", prompt.toStdString()}});
    const GeminiJson body = {
        {"contents", GeminiJson::array({{{"parts", parts}}})},
        {"generationConfig",
         {{"responseModalities", {"IMAGE", "TEXT"}}, {"imageConfig", {{"aspectRatio", aspectRatio.toStdString()}}}}}};
    // The answer arrives after this method has returned, so the continuation keeps a copy of the
    // client, not `this`. The copy is cheap, as it shares the state.
    const Gemini self = *this;
    return postJson(QStringLiteral("/models/") + models().image + QStringLiteral(":generateContent"), body,
                    std::move(cancel))
        .then([self](const GeminiJson& answer) { return self.inlineMediaOf(answer); });
}

QFuture<GeneratedMedia> Gemini::generateSpeech(const QString& text, const QString& style, const QString& voice,
                                               CancelTokenPtr cancel) const {
    // Style "Calm" and text "Halo" are sent as "Calm:\nHalo"; with an empty style only "Halo" is
    // sent.
    const QString spoken = style.isEmpty() ? text : style + QStringLiteral(":\n") + text;
    const GeminiJson body = {
        {"contents", GeminiJson::array({{{"parts", GeminiJson::array({{{"text", spoken.toStdString()}}})}}})},
        {"generationConfig",
         {{"responseModalities", {"AUDIO"}},
          {"speechConfig", {{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", voice.toStdString()}}}}}}}}}};
    const Gemini self = *this;
    return postJson(QStringLiteral("/models/") + models().speech + QStringLiteral(":generateContent"), body,
                    std::move(cancel))
        .then([self](const GeminiJson& answer) { return self.inlineMediaOf(answer); });
}

QFuture<QString> Gemini::startVideoGeneration(const QString& prompt, const QString& aspectRatio, int seconds,
                                              CancelTokenPtr cancel) const {
    const GeminiJson body = {
        {"instances", GeminiJson::array({{{"prompt", prompt.toStdString()}}})},
        {"parameters", {{"aspectRatio", aspectRatio.toStdString()}, {"durationSeconds", seconds}}}};
    const Gemini self = *this;
    return postJson(QStringLiteral("/models/") + models().video + QStringLiteral(":predictLongRunning"), body,
                    std::move(cancel))
        .then([self](const GeminiJson& answer) {
            const GeminiJson* name = memberOf(answer, "name");
            // A missing, non-string or empty name leaves nothing to poll, so it fails here rather
            // than at the first poll.
            if (name == nullptr || !name->is_string() || name->get<std::string>().empty()) {
                throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::veoReturnedNoOperation), self.maskKey(dumpOf(answer)));
            }
            const QString operation = QString::fromStdString(name->get<std::string>());
            // The name goes into the next request's path as it is.
            if (!isSafeOperationName(operation)) {
                throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::veoOperationNameInvalid), self.maskKey(operation));
            }
            return operation;
        });
}

QFuture<QString> Gemini::waitForVideo(const QString& operationName, CancelTokenPtr cancel,
                                      std::function<void(qint64)> elapsed) const {
    // Tested again although `startVideoGeneration` tests its own result, since this method takes a
    // name from any caller. The refusal comes through the future, not as a throw, so callers
    // handle failures in one place.
    if (!isSafeOperationName(operationName)) {
        return QtFuture::makeExceptionalFuture<QString>(
            failureIn<GeminiFailure>(catalogueText(&AppLocalizations::veoOperationNameInvalid), maskKey(operationName)));
    }
    // No owner is kept: the object deletes itself once its promise is finished.
    auto* wait = new VideoWait(*this, operationName, std::move(cancel), std::move(elapsed));
    return wait->start();
}

QFuture<QByteArray> Gemini::downloadFile(const QUrl& uri, CancelTokenPtr cancel) const {
    if (!isOwnAddress(uri)) {
        return QtFuture::makeExceptionalFuture<QByteArray>(
            failureIn<GeminiFailure>(catalogueText(&AppLocalizations::downloadHostRefused, uri.host().isEmpty() ? uri.toString() : uri.host()),
                          maskKey(uri.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo))));
    }
    const Gemini self = *this;
    // A retry starts over from `uri` with the hop count back at 0, not from the address where the
    // last attempt failed. The test above covers only this first address; redirect targets are
    // judged hop by hop in `fetchFollowing`.
    return sendWithRetry([self, uri, cancel] { return fetchFollowing(self, uri, cancel, 0); }, cancel)
        .then([](const GeminiResponse& response) { return response.body; });
}

}  // namespace cutloom
