#pragma once
// The client of the vendor's web API for what the application sends: the feedback message. Requests
// carry no credentials; each has a total deadline. UI thread only.

#include "app/core/provider_container.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace cutloom {

// The display text of an answer that is not a success: the service's own message when the body is
// a JSON object with a text "message" or "error" (or "error": {"message": …}), else the body's
// first 200 characters; the status always. Plain text, never markup.
QString feedbackReplyError(int status, const QByteArray& body);

class VendorApiClient {
public:
    // The whole request, from sending to the last byte of the answer.
    static constexpr int kDeadlineMs = 30000;

    VendorApiClient(QNetworkAccessManager* http, QUrl baseUrl) : http_(http), baseUrl_(std::move(baseUrl)) {}
    const QUrl& baseUrl() const { return baseUrl_; }

    // POST <base>/v1/app/feedback with the JSON members category, subject, body, app_version, os,
    // locale, diagnostics (in this order). Completes when the service answered 2xx; fails with a
    // NetworkFailure otherwise (no address set, no connection, the deadline, another status).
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
