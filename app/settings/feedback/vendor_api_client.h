#pragma once
// The client of the vendor's web API for what the application sends: the feedback message. Requests
// carry no credentials; each has a total deadline. UI thread only.

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace cutloom {

// The short reason of an answer that is not a success: the service's own message when the body is a
// JSON object with a text "message" or "error" (or "error": {"message": …}), cut at 200 characters;
// empty for any other body (an error page is never shown). Plain text, never markup.
QString feedbackReplyReason(const QByteArray& body);

// Why a message did not go, for the screen to word in its own language; message() is the English
// line the log keeps.
class FeedbackSendFailure : public NetworkFailure {
public:
    enum class Kind { noAddress, timedOut, unreachable, refused };
    FeedbackSendFailure(Kind kind, QString english, int status = 0, QString reason = QString(), QString host = QString());
    Kind kind() const { return kind_; }
    // The HTTP status and the service's reason of a refusal; the host of an unreachable service.
    int status() const { return status_; }
    const QString& reason() const { return reason_; }
    const QString& host() const { return host_; }
    QString name() const override { return QStringLiteral("FeedbackSendFailure"); }
    void raise() const override { throw *this; }
    FeedbackSendFailure* clone() const override { return new FeedbackSendFailure(*this); }

private:
    Kind kind_;
    int status_;
    QString reason_;
    QString host_;
};

class VendorApiClient {
public:
    // The whole request, from sending to the last byte of the answer.
    static constexpr int kDeadlineMs = 30000;

    VendorApiClient(QNetworkAccessManager* http, QUrl baseUrl) : http_(http), baseUrl_(std::move(baseUrl)) {}
    const QUrl& baseUrl() const { return baseUrl_; }

    // POST <base>/v1/app/feedback with the JSON members category, subject, body, app_version, os,
    // locale, diagnostics (in this order). Completes when the service answered 2xx; fails with a
    // FeedbackSendFailure otherwise (no address set, no connection, the deadline, another status).
    QFuture<void> sendFeedback(const QString& message, const QString& category, const QString& diagnostics,
                               const QString& locale, const QString& subject) const;

private:
    QNetworkAccessManager* http_;
    QUrl baseUrl_;
};

// The client on the application's HTTP client and the vendor's base address (vendorApiBaseUrlProvider:
// the setting "vendor_api_base_url" when it is https, or http only to this machine; else the build's).
extern const Provider<VendorApiClient> vendorApiClientProvider;

}  // namespace cutloom
