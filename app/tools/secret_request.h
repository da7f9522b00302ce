#pragma once
// Requests that carry a secret header (an "Authorization: Bearer …" token). Qt follows a redirect
// with every header of the first request, to whatever host the answer names; a bearer token would
// go along to that host. Every such request is sent here, with one rule: a redirect is followed only
// within the request's own origin (scheme, host and port); a redirect anywhere else is not followed,
// and the reply ends as aborted with the refused address's origin readable by refusedRedirect.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace cutloom {

// Whether `a` and `b` share scheme, host and port (the scheme's default port counts as given).
bool sameOrigin(const QUrl& a, const QUrl& b);

// Sends `request` as `method` ("GET" sends no body) under the redirect rule above. The reply belongs
// to `http` as Qt's replies do.
QNetworkReply* sendSecretRequest(QNetworkAccessManager* http, QNetworkRequest request,
                                 const QByteArray& method = QByteArrayLiteral("GET"), const QByteArray& body = {});
// The same with the body read from `body` (open for reading; it must outlive the reply).
QNetworkReply* sendSecretRequest(QNetworkAccessManager* http, QNetworkRequest request, const QByteArray& method,
                                 QIODevice* body);

// "scheme://host:port" of a redirect the rule refused on `reply`; none when it refused nothing.
std::optional<QString> refusedRedirect(const QNetworkReply* reply);

}  // namespace cutloom
