/*
 * Plays both ends of an authorization-code sign-in. A consent request that passes its checks
 * leaves behind a code tied to its PKCE challenge, redirect URI and scopes, and a later token
 * request trades that code for an access token and, unless scripted otherwise, a refresh token.
 * The table of unused codes links the two steps, so an exchange works only after a consent on the
 * same object. Refresh tokens come from an exchange or are planted by a test, and stay usable
 * until revoked.
 */
#include "tests/support/fake_google_oauth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace cutloom::test {

namespace {

// Random letters and digits: nothing a log masker would recognise as Google's own token forms, so a
// log check finds every leak.
QString randomText(const QString& prefix, int length = 24) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text = prefix;
    // The bound 36 is the number of letters and digits above; it leaves out the terminating null
    // and must change together with the alphabet.
    for (int i = 0; i < length; ++i) text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]);
    return text;
}

// The 32-byte digest is 44 Base64 characters with one padding sign, so 43 without it, the length
// consent() demands of a challenge.
QString s256(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isLoopbackRedirect(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost") ||
            url.host() == QLatin1String("::1")) &&
           url.port() > 0;
}

HttpResponse badRequestPage(const QByteArray& reason) {
    return HttpResponse::text("Error 400: invalid_request\n" + reason, 400);
}

}  // namespace

QList<QPair<QString, QString>> parseFormBody(const QByteArray& body) {
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& part : body.split('&')) {
        if (part.isEmpty()) continue;
        // Only the first equals sign separates, so "a=b=c" gives the value "b=c"; a part without
        // one becomes a name with an empty value.
        const qsizetype eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Plus signs must go before percent-decoding, or an encoded plus would turn into a space
        // too: "a+b%2Bc" has to become "a b+c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

FakeGoogleOAuth::FakeGoogleOAuth(FakeHttpServer& server, QString clientId, QString clientSecret)
    : server_(server), clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)) {
    // Both handlers hold a bare pointer to this object, so it must stay alive and in place while
    // the server can still deliver requests.
    server_.on("GET", QString::fromLatin1(kConsentPath), [this](const HttpRequest& r) { return consent(r); });
    server_.on("POST", QString::fromLatin1(kTokenPath), [this](const HttpRequest& r) { return token(r); });
}

void FakeGoogleOAuth::addRefreshToken(const QString& refreshToken) { refreshTokens_.insert(refreshToken); }

QStringList FakeGoogleOAuth::secretsSeen() const {
    QStringList all;
    all << clientSecret_;
    all << usedCodes_ << codes_.keys() << verifiersSeen_ << accessTokens_ << refreshTokens_.values();
    // An empty string is contained in every text, so a log search for it would always report a
    // leak.
    all.removeAll(QString());
    return all;
}

bool FakeGoogleOAuth::acceptsAuthorization(const QByteArray& authorization) const {
    if (!authorization.startsWith("Bearer ")) return false;
    const QString token = QString::fromLatin1(authorization.mid(7)).trimmed();
    const auto expiry = accessExpiry_.constFind(token);
    // Expiry was fixed when the token was issued; changing expiresIn later does not touch tokens
    // already handed out.
    return expiry != accessExpiry_.constEnd() && expiry.value() > QDateTime::currentDateTimeUtc();
}

HttpResponse FakeGoogleOAuth::consent(const HttpRequest& request) {
    ++consentRequests_;
    const QUrlQuery& q = request.query;
    // Kept before any check, so a test can also inspect a request that is refused.
    lastConsentQuery_ = q;
    const auto value = [&q](const char* name) { return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    // Requests that fail these checks get a 400 page and no redirect; only the scripted refusal
    // below reports its error through the redirect URI.
    if (value("client_id") != clientId_) return badRequestPage("The OAuth client was not found.");
    const QString redirectUri = value("redirect_uri");
    if (!isLoopbackRedirect(redirectUri)) return badRequestPage("redirect_uri_mismatch");
    if (value("response_type") != QLatin1String("code")) return badRequestPage("response_type must be code");
    if (value("code_challenge_method") != QLatin1String("S256") || value("code_challenge").size() != 43) {
        return badRequestPage("code_challenge with method S256 is required");
    }
    const QStringList scopes = value("scope").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (scopes.isEmpty()) return badRequestPage("Missing required parameter: scope");

    QUrl target(redirectUri);
    QList<QPair<QString, QString>> back;
    if (refuseConsent) {
        back.append({QStringLiteral("error"), QStringLiteral("access_denied")});
    } else {
        const QString code = randomText(QStringLiteral("4/code"), 32);
        // token() compares the redirect URI as exact text, so even an added trailing slash makes
        // the exchange fail.
        codes_.insert(code, Grant{value("code_challenge"), redirectUri, scopes});
        back.append({QStringLiteral("code"), code});
        back.append({QStringLiteral("scope"), scopes.join(QLatin1Char(' '))});
    }
    if (q.hasQueryItem(QStringLiteral("state"))) back.append({QStringLiteral("state"), value("state")});
    QByteArray query;
    for (const auto& [name, text] : back) {
        if (!query.isEmpty()) query += '&';
        // Encoding each part keeps separators inside values intact: the code's "4/" travels as
        // "4%2F" and the space between scopes as "%20".
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(text);
    }
    target.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    HttpResponse response;
    response.status = 302;
    response.withHeader("Location", target.toEncoded());
    response.withHeader("Content-Type", "text/html; charset=UTF-8");
    response.body = "<html><body>Moved</body></html>";
    return response;
}

HttpResponse FakeGoogleOAuth::oauthError(const QByteArray& error, int status) {
    return HttpResponse::json(R"({"error":")" + error + R"("})", status);
}

HttpResponse FakeGoogleOAuth::token(const HttpRequest& request) {
    QHash<QString, QString> form;
    // A repeated field keeps its last value.
    for (const auto& [name, value] : parseFormBody(request.body)) form.insert(name, value);
    // Wrapped in a lambda so that every early return still passes through the delay set at the
    // end.
    HttpResponse response = [&]() -> HttpResponse {
        // Scripted failures come before any validation and leave the code unspent, so a client can
        // retry with the same one.
        if (!tokenFailures.isEmpty()) {
            ++refusedTokenRequests_;
            return oauthError("backend_error", tokenFailures.takeFirst());
        }
        // A prefix match, so a charset parameter after the type is accepted.
        if (!request.header("content-type").startsWith("application/x-www-form-urlencoded")) {
            ++refusedTokenRequests_;
            return oauthError("invalid_request");
        }
        const QString grant = form.value(QStringLiteral("grant_type"));
        const bool clientOk = form.value(QStringLiteral("client_id")) == clientId_ &&
                              form.value(QStringLiteral("client_secret")) == clientSecret_;
        if (grant == QLatin1String("authorization_code")) {
            const QString code = form.value(QStringLiteral("code"));
            const QString verifier = form.value(QStringLiteral("code_verifier"));
            if (!verifier.isEmpty()) verifiersSeen_.append(verifier);
            const auto found = codes_.constFind(code);
            // The lookup is tested before found is dereferenced, and the result is settled here
            // because removing the code below invalidates the iterator.
            const bool ok = clientOk && found != codes_.constEnd() && s256(verifier) == found->challenge &&
                            form.value(QStringLiteral("redirect_uri")) == found->redirectUri;
            if (found != codes_.constEnd()) {
                // A code is good for one exchange, right or wrong.
                usedCodes_.append(code);
                // Copied out first, since the grant is gone after the removal.
                const QStringList scopes = found->scopes;
                codes_.remove(code);
                if (ok) {
                    ++codeExchanges_;
                    return issue(scopes, !omitRefreshToken);
                }
            }
            ++refusedTokenRequests_;
            return oauthError("invalid_grant");
        }
        if (grant == QLatin1String("refresh_token")) {
            if (clientOk && refreshTokens_.contains(form.value(QStringLiteral("refresh_token")))) {
                ++refreshes_;
                // The refresh token stays valid and no new one is sent; the scope is fixed,
                // whatever the original consent asked for.
                return issue({QStringLiteral("https://www.googleapis.com/auth/drive.file")}, false);
            }
            ++refusedTokenRequests_;
            return oauthError("invalid_grant");
        }
        ++refusedTokenRequests_;
        return oauthError("unsupported_grant_type");
    }();
    response.delayMs = tokenDelayMs;
    return response;
}

HttpResponse FakeGoogleOAuth::issue(const QStringList& scopes, bool withRefreshToken) {
    const QString access = randomText(QStringLiteral("fake-access-"));
    accessTokens_.append(access);
    accessExpiry_.insert(access, QDateTime::currentDateTimeUtc().addSecs(expiresIn));
    // Runs before the answer is built, so a listener knows the token before the client can present
    // it.
    if (onAccessTokenIssued) onAccessTokenIssued(access);
    QByteArray body = R"({"access_token":")" + access.toLatin1() + R"(","expires_in":)" + QByteArray::number(expiresIn) +
                      R"(,"scope":")" + scopes.join(QLatin1Char(' ')).toLatin1() + R"(","token_type":"Bearer")";
    if (withRefreshToken) {
        lastRefreshToken_ = randomText(QStringLiteral("fake-refresh-"));
        refreshTokens_.insert(lastRefreshToken_);
        body += R"(,"refresh_token":")" + lastRefreshToken_.toLatin1() + '"';
    }
    body += '}';
    return HttpResponse::json(body);
}

}  // namespace cutloom::test
