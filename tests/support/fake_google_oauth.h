#pragma once
// Google's OAuth endpoints for installed applications, as routes on a FakeHttpServer: the consent page
// (which, like a signed-in user who agrees, redirects at once to the loopback redirect URI with a code
// and the state) and the token endpoint (code exchange with PKCE S256, refresh). Everything is
// checked the way Google checks it; what the tests need to break is scripted. Only Qt and the fake
// server are used, so a stand-alone stand-in server can be built from it.

#include "tests/support/fake_http_server.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace cutloom::test {

class FakeGoogleOAuth {
public:
    static constexpr char kConsentPath[] = "/o/oauth2/v2/auth";
    static constexpr char kTokenPath[] = "/token";

    // Installs the two routes on `server` (which must outlive this object and be listening to give
    // the URLs below).
    FakeGoogleOAuth(FakeHttpServer& server, QString clientId, QString clientSecret);

    QUrl consentUrl() const { return server_.url(QString::fromLatin1(kConsentPath)); }
    QUrl tokenUrl() const { return server_.url(QString::fromLatin1(kTokenPath)); }

    // ---- Script ----
    // The consent page redirects with error=access_denied (the user said no).
    bool refuseConsent = false;
    // Token answers carry no refresh_token.
    bool omitRefreshToken = false;
    // Lifetime given to each new access token.
    qint64 expiresIn = 3599;
    // Statuses answered (with {"error":"backend_error"}) by the next token requests, one each, before
    // the normal behaviour resumes.
    QList<int> tokenFailures;
    // Wait before every token answer.
    int tokenDelayMs = 0;
    // Told each access token handed out (a stand-in Drive beside it can let the token in).
    std::function<void(const QString& accessToken)> onAccessTokenIssued;

    // A refresh token the token endpoint accepts (as if issued by an earlier sign-in).
    void addRefreshToken(const QString& refreshToken);
    void revokeRefreshToken(const QString& refreshToken) { refreshTokens_.remove(refreshToken); }

    // ---- What happened ----
    int consentRequests() const { return consentRequests_; }
    int codeExchanges() const { return codeExchanges_; }  // successful ones
    int refreshes() const { return refreshes_; }          // successful ones
    int refusedTokenRequests() const { return refusedTokenRequests_; }
    // The query of the last consent request (client_id, redirect_uri, scope, state, code_challenge …).
    QUrlQuery lastConsentQuery() const { return lastConsentQuery_; }
    // Every secret value seen or handed out: codes, verifiers, access and refresh tokens, the client
    // secret. A log check looks for each of them.
    QStringList secretsSeen() const;
    QString lastAccessToken() const { return accessTokens_.isEmpty() ? QString() : accessTokens_.constLast(); }
    QString lastRefreshToken() const { return lastRefreshToken_; }

    // True when `authorization` is "Bearer <token>" for a token this server issued and that has not
    // expired (for Drive routes that want to check their caller).
    bool acceptsAuthorization(const QByteArray& authorization) const;

private:
    struct Grant {
        QString challenge;
        QString redirectUri;
        QStringList scopes;
    };
    HttpResponse consent(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse issue(const QStringList& scopes, bool withRefreshToken);
    static HttpResponse oauthError(const QByteArray& error, int status = 400);

    FakeHttpServer& server_;
    QString clientId_;
    QString clientSecret_;
    QHash<QString, Grant> codes_;  // unused codes
    QSet<QString> refreshTokens_;
    QStringList accessTokens_;
    QHash<QString, QDateTime> accessExpiry_;
    QStringList usedCodes_;
    QStringList verifiersSeen_;
    QString lastRefreshToken_;
    QUrlQuery lastConsentQuery_;
    int consentRequests_ = 0;
    int codeExchanges_ = 0;
    int refreshes_ = 0;
    int refusedTokenRequests_ = 0;
};

// An application/x-www-form-urlencoded body as pairs ("+" is a space), in order.
QList<QPair<QString, QString>> parseFormBody(const QByteArray& body);

}  // namespace cutloom::test
