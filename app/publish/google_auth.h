#pragma once
// Google sign-in: the OAuth 2.0 authorization-code flow for installed applications (consent in the
// system browser, redirect to a listener on the loopback address, PKCE with S256, code exchange with
// the client secret), the credentials kept in the secure storage under "google_credentials", the
// authorised client that refreshes its access token by itself, and the providers of the signed-in
// account and the Drive connection.
//
// The client id and secret are read at run time (environment or a configuration file), never built
// in. Tokens, codes, verifiers and Authorization headers never reach a log line.
//
// UI thread only.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"
#include "app/publish/drive_connection.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <QNetworkAccessManager>

namespace cutloom {

class GoogleAuth;
class SecureStore;

inline constexpr char kGoogleCredentialsKey[] = "google_credentials";
inline constexpr char kDriveFileScope[] = "https://www.googleapis.com/auth/drive.file";

// The stored credentials (the JSON under "google_credentials").
struct GoogleCredentials {
    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    QDateTime expiry;  // UTC
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    QStringList scopes;
    bool operator==(const GoogleCredentials&) const = default;
};
// {"accessToken": {"type", "data", "expiry"}, "refreshToken"?, "idToken", "scopes"}.
QString credentialsToJson(const GoogleCredentials& credentials);
// Throws std::invalid_argument on bad JSON, missing keys, an expiry that is not UTC or a token type
// other than "Bearer". A missing "refreshToken" is not an error (the field is empty).
GoogleCredentials credentialsFromJson(const QString& text);

// A token lifetime longer than a year is no lifetime Google gives.
inline constexpr qint64 kLongestTokenLifetimeSeconds = 366 * 24 * 3600;
// New credentials from a successful token answer ("expires_in" in seconds, 3600 when missing; a
// lifetime beyond kLongestTokenLifetimeSeconds is refused). Throws std::invalid_argument naming what
// is wrong (never a value of the answer).
GoogleCredentials parseTokenAnswer(const QByteArray& body, const QStringList& requestedScopes);

// The query of the browser's request on the sign-in listener (its head, without the blank line):
// "state", and Google's "error" and "error_description" or the "code", each decoded ("" when absent).
// None when the request line is not "GET <target> <version>".
struct SignInRedirect {
    QString state;
    QString error;
    QString errorDescription;
    QString code;
};
std::optional<SignInRedirect> readSignInRedirect(const QByteArray& head);

// The sign-in configuration of this installation.
struct GoogleSignInConfig {
    QString clientId;
    QString clientSecret;
    QStringList scopes{QString::fromLatin1(kDriveFileScope)};
    QUrl authorizationEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    DriveConnection::Options drive;
    int transferTimeoutMs = 30000;  // each request to the token endpoint
    bool hasClient() const { return !clientId.trimmed().isEmpty(); }
};
// Client id and secret from GOOGLE_CLIENT_ID / GOOGLE_CLIENT_SECRET, else from the file
// "google-oauth.json" ({"client_id", "client_secret"}) in `configFolder`; endpoints from the
// settings (setting_keys::googleAuthUrl ...), Google's own when unset.
GoogleSignInConfig readGoogleSignInConfig(const QString& configFolder,
                                          const std::function<std::optional<QString>(const QString&)>& setting);

// PKCE pieces (RFC 7636): a 43..128 character verifier from the system's secure generator, and its
// S256 challenge (base64url without padding).
QString newCodeVerifier();
QString codeChallengeS256(const QString& verifier);
// 16 secure random bytes, base64url without "=".
QString newOAuthState();

// The authorised client: the current credentials and a fresh token on demand (refreshed with the
// refresh token when it has expired or expires within a minute, one refresh at a time); emits
// credentialsUpdated after each refresh. Closed, it gives no token any more (NetworkFailure).
class AuthorizedClient : public QObject, public DriveAuthorization {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the credentials have no refresh token.
    AuthorizedClient(GoogleSignInConfig config, GoogleCredentials credentials, QNetworkAccessManager* http,
                     QObject* parent = nullptr);
    static constexpr int kRefreshMarginSeconds = 60;
    // A token valid for at least one more minute.
    QFuture<QString> accessToken() override;
    // A token valid for at least `seconds` more seconds (refreshed first otherwise).
    QFuture<QString> accessTokenValidFor(int seconds);
    // Refreshes now when `refused` is still the current token (else gives the newer one).
    QFuture<QString> refreshedAccessToken(const QString& refused) override;
    const GoogleCredentials& credentials() const { return credentials_; }
    void close();
    bool isClosed() const { return closed_; }
    // Once Google refused the refresh token ("invalid_grant"), every token request fails with that
    // SignInExpiredFailure at once, without asking Google again.
    bool signInExpired() const override { return expired_ != nullptr; }

Q_SIGNALS:
    void credentialsUpdated(const cutloom::GoogleCredentials& credentials);

private:
    QFuture<QString> refresh();

    GoogleSignInConfig config_;
    GoogleCredentials credentials_;
    QPointer<QNetworkAccessManager> http_;
    bool closed_ = false;
    std::exception_ptr expired_;
    std::optional<QFuture<QString>> refreshing_;
};

// The token of whichever client is signed in when it is asked for, so that a connection made before
// a new sign-in (a job's, kept for its retry) goes on with the new one.
class CurrentGoogleAuthorization : public DriveAuthorization {
public:
    explicit CurrentGoogleAuthorization(QPointer<GoogleAuth> auth) : auth_(std::move(auth)) {}
    QFuture<QString> accessToken() override;
    QFuture<QString> refreshedAccessToken(const QString& refused) override;
    bool signInExpired() const override;

private:
    QPointer<GoogleAuth> auth_;
};

// Exchanges a refresh token for new credentials (keeps the refresh token when the answer has none).
QFuture<GoogleCredentials> refreshGoogleCredentials(QNetworkAccessManager* http, const GoogleSignInConfig& config,
                                                    const GoogleCredentials& credentials);

class GoogleAuth : public QObject {
    Q_OBJECT
public:
    // Opens a URL in the system browser; true when the desktop took it.
    using Launcher = std::function<QFuture<bool>(const QUrl&)>;
    static constexpr int kFreshTokenSeconds = 5 * 60;
    GoogleAuth(GoogleSignInConfig config, std::shared_ptr<SecureStore> store, Launcher launcher,
               QNetworkAccessManager* http, QObject* parent = nullptr);

    const GoogleSignInConfig& config() const { return config_; }
    // The plain HTTP client of the consent flow and the refreshes (also the Drive connection's).
    QNetworkAccessManager* http() const { return http_; }

    // The current client, else the stored one adopted; none while signed out. Stored credentials
    // without a refresh token read as signed out (and stay); unusable ones are logged ("stored Google
    // credentials unusable"), deleted and read as signed out. A failing secure storage fails it.
    QFuture<std::shared_ptr<AuthorizedClient>> restoreClient();
    // Consent in the browser, code exchange, stored credentials, adopted client. `cancel` closes the
    // listener and ends the sign-in as cancelled (CancelledFailure). Fails with NetworkFailure (consent
    // refused, no browser, no refresh token, any error), with ValidationFailure when no client id is
    // configured (before any listener or browser); nothing is stored unless it succeeds.
    QFuture<std::shared_ptr<AuthorizedClient>> signIn(CancelTokenPtr cancel = {});
    // A token valid for at least five more minutes (the current client refreshes first otherwise and
    // the new credentials are stored), or none while signed out.
    QFuture<std::optional<QString>> freshAccessToken();
    // Closes the current client and deletes the stored credentials; nothing is sent to Google.
    QFuture<void> signOut();
    // The adopted client; null before the first restore and while signed out.
    const std::shared_ptr<AuthorizedClient>& currentClient() const { return current_; }

private:
    std::shared_ptr<AuthorizedClient> adoptClient(std::shared_ptr<AuthorizedClient> client);
    QFuture<void> saveCredentials(const GoogleCredentials& credentials);

    GoogleSignInConfig config_;
    std::shared_ptr<SecureStore> store_;
    Launcher launcher_;
    QPointer<QNetworkAccessManager> http_;
    std::shared_ptr<AuthorizedClient> current_;
    QMetaObject::Connection refreshListener_;
};

// The signed-in account, as the settings show it.
struct DriveAccountInfo {
    QString email;  // "-" when Drive gives none
    std::optional<QString> displayName;
    bool operator==(const DriveAccountInfo&) const = default;
};

extern const Provider<GoogleAuth> googleAuthProvider;
// None while signed out; the provider's future fails when the account request fails.
extern const Provider<QFuture<std::optional<DriveAccountInfo>>> googleAccountProvider;
// None while signed out; rebuilt when googleAccountProvider is invalidated.
extern const Provider<QFuture<std::shared_ptr<DriveConnection>>> driveConnectionProvider;

}  // namespace cutloom
