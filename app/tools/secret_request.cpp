/*
 * Sends requests through Qt with redirects held back until their target has been compared with the
 * origin of the first request. Both sendSecretRequest overloads go through sendUnderRedirectRule,
 * which differs only in the call that starts the request. A refusal is recorded as a property on
 * the reply itself, where refusedRedirect finds it for as long as the reply exists.
 */
#include "app/tools/secret_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace cutloom {

namespace {
constexpr char kRefusedRedirect[] = "cutloomRefusedRedirect";

// An https address gives 443 with or without the port written out; a scheme other than http and
// https without a port gives -1.
int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Path and query are left out, so nothing a redirect target carries there ends up in the recorded
// text.
QString originOf(const QUrl& url) {
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(portOf(url));
}
}  // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

namespace {
// Sends through `send` under the redirect rule.
template <typename Send>
QNetworkReply* sendUnderRedirectRule(QNetworkRequest request, Send send) {
    const QUrl origin = request.url();
    // A caller that handles redirects itself (an upload session's 308) keeps its policy.
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool manual = policy.isValid() && policy.toInt() == int(QNetworkRequest::ManualRedirectPolicy);
    if (!manual) {
        // Under this policy Qt emits redirected and waits for redirectAllowed before it follows.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    QNetworkReply* reply = send(request);
    if (!manual) {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& target) {
            // Each hop is measured against the first request's address, so a chain cannot drift to
            // another origin step by step. A relative target is resolved first, since it has no
            // host of its own.
            const QUrl resolved = origin.resolved(target);
            if (sameOrigin(origin, resolved)) {
                Q_EMIT reply->redirectAllowed();
                return;
            }
            // Set before abort(), which emits finished at once: a handler of that signal can
            // already ask refusedRedirect.
            reply->setProperty(kRefusedRedirect, originOf(resolved));
            reply->abort();
        });
    }
    return reply;
}
}  // namespace

QNetworkReply* sendSecretRequest(QNetworkAccessManager* http, QNetworkRequest request, const QByteArray& method,
                                 const QByteArray& body) {
    // Capturing by reference holds because the lambda is called before this function returns.
    return sendUnderRedirectRule(std::move(request), [&](const QNetworkRequest& r) {
        return method == "GET" ? http->get(r) : http->sendCustomRequest(r, method, body);
    });
}

QNetworkReply* sendSecretRequest(QNetworkAccessManager* http, QNetworkRequest request, const QByteArray& method,
                                 QIODevice* body) {
    return sendUnderRedirectRule(std::move(request),
                                 [&](const QNetworkRequest& r) { return http->sendCustomRequest(r, method, body); });
}

std::optional<QString> refusedRedirect(const QNetworkReply* reply) {
    // A null reply counts as nothing refused.
    const QVariant value = reply ? reply->property(kRefusedRedirect) : QVariant();
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

}  // namespace cutloom
