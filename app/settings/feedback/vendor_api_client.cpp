/*
 * Posts one feedback message as JSON to the vendor's service and turns each outcome into a
 * finished future. sendFeedback() checks the address, builds the URL and body, and leaves a reply
 * handler to settle the promise. A refusal passes through feedbackReplyReason(), which picks a
 * short text out of the answer, and failures travel as FeedbackSendFailure with a kind the screen
 * can word. The provider at the end joins the HTTP client and the base address.
 */
#include "app/settings/feedback/vendor_api_client.h"

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/diagnostics_report.h"
#include "app/data/vendor_api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QSysInfo>
#include <QTimer>
#include "app/model/json_io.h"

namespace cutloom {

// Tries the known forms in order: a text "message", a text "error", then "message" inside an
// "error" object. The first one that is text wins, even when it is blank.
QString feedbackReplyReason(const QByteArray& body) {
    QString said;
    const std::optional<json::Json> document = json::tryParse(body);
    if (document && document->is_object()) {
        // A member of another type counts as absent, so the next form gets its turn: {"message":
        // 5, "error": "quota"} gives "quota".
        const auto textAt = [](const json::Json& object, std::string_view key) -> std::optional<QString> {
            const json::Json* value = json::find(object, key);
            if (value == nullptr || !value->is_string()) return std::nullopt;
            return json::asText(*value, key);
        };
        const json::Json* error = json::find(*document, "error");
        if (const std::optional<QString> message = textAt(*document, "message")) {
            said = *message;
        } else if (const std::optional<QString> text = textAt(*document, "error")) {
            said = *text;
        } else if (error != nullptr && error->is_object()) {
            said = textAt(*error, "message").value_or(QString());
        }
    }
    // Line breaks and runs of blanks become single spaces before the length is measured, so the
    // cut counts visible text. A reason of 250 characters ends as 200 plus the ellipsis, 201 in
    // all.
    said = said.simplified();
    if (said.size() > 200) {
        said = said.left(200) + QChar(0x2026);
    }
    return said;
}

FeedbackSendFailure::FeedbackSendFailure(Kind kind, QString english, int status, QString reason, QString host)
    : NetworkFailure(std::move(english)), kind_(kind), status_(status), reason_(std::move(reason)), host_(std::move(host)) {}

QFuture<void> VendorApiClient::sendFeedback(const QString& message, const QString& category, const QString& diagnostics,
                                            const QString& locale, const QString& subject) const {
    // QPromise can't be copied, but both `fail` and the reply handler need it, and they outlive
    // this call; the shared pointer keeps it until the last of them is gone.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const auto fail = [promise](const FeedbackSendFailure& failure) {
        promise->setException(failure);
        promise->finish();
    };
    using Kind = FeedbackSendFailure::Kind;
    // Checked before any request is made. The caller gets a future that has already failed, so
    // this case takes the same path as a network error.
    if (http_ == nullptr || baseUrl_.isEmpty() || !baseUrl_.isValid()) {
        fail(FeedbackSendFailure(Kind::noAddress, QStringLiteral("No address of the Clipvane service is set in this build.")));
        return future;
    }
    QUrl url = baseUrl_;
    // Trailing slashes go first, so a base path of "/api/" and one of "/api" both give
    // "/api/v1/app/feedback", and "/" gives "/v1/app/feedback".
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/v1/app/feedback"));

    // ordered_json writes the members in the order they are added here; a plain json object would
    // sort them by name.
    nlohmann::ordered_json body;
    body["category"] = category.toStdString();
    body["subject"] = subject.trimmed().toStdString();
    body["body"] = message.trimmed().toStdString();
    body["app_version"] = kClipvaneVersion;
    body["os"] = (QStringLiteral("linux ") + QSysInfo::prettyProductName()).toStdString();
    body["locale"] = locale.toStdString();
    body["diagnostics"] = diagnostics.toStdString();
    // Replaced, not refused: a broken byte in a quoted log must not stop the message.
    const std::string bytes = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kDeadlineMs);
    QNetworkReply* reply = http_->post(request, QByteArray::fromStdString(bytes));
    // The transfer timeout above starts again whenever bytes move, so a slow trickle could run on
    // past it. This timer bounds the whole exchange, and as a child of the reply it goes away with
    // it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
    deadline->start(kDeadlineMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, fail, url] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and toInt() gives 0, which is how the
        // branches below tell a refusal by the service from a failed connection.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError) {
            promise->finish();
        } else if (status != 0) {
            const QString reason = feedbackReplyReason(answer);
            const QString head = QStringLiteral("The feedback could not be sent (HTTP %1)").arg(status);
            // The reason goes along twice: inside the English line, and by itself for the sentence
            // in the user's language.
            fail(FeedbackSendFailure(Kind::refused, reason.isEmpty() ? head + QLatin1Char('.') : head + QStringLiteral(": ") + reason,
                                     status, reason));
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            fail(FeedbackSendFailure(Kind::timedOut, QStringLiteral("The Clipvane service did not answer in time.")));
        } else {
            fail(FeedbackSendFailure(Kind::unreachable,
                                     QStringLiteral("Cannot reach the Clipvane service at %1: %2").arg(url.host(), reply->errorString()),
                                     0, QString(), url.host()));
        }
    });
    return future;
}

const Provider<VendorApiClient> vendorApiClientProvider(QStringLiteral("vendorApiClientProvider"), [](ProviderRef& ref) {
    QUrl base;
    try {
        // Only a missing implementation leads to the fallback address; another kind of error
        // leaves the factory.
        base = *ref.watch(vendorApiBaseUrlProvider);
    } catch (const UnimplementedError&) {
        // No settings store in this run: the build's address.
        base = resolveVendorApiBase(QString(), builtVendorApiBase());
    }
    return std::make_shared<VendorApiClient>(ref.read(httpClientProvider).get(), base);
});

}  // namespace cutloom
