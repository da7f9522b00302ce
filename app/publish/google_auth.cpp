/*
 * Signs the user in to Google, keeps the credentials in the secure store and hands out access
 * tokens. GoogleAuth::signIn starts a SignInRun, which listens on loopback, opens the consent
 * page, checks the redirect and trades its code through a TokenPost; the credentials are stored
 * before a client is adopted. restoreClient gives the adopted client or rebuilds one from the
 * store. AuthorizedClient answers from memory while its token lasts and otherwise joins one shared
 * refresh, whose result GoogleAuth stores. CurrentGoogleAuthorization asks GoogleAuth again for
 * each token, so lasting Drive connections follow a new sign-in.
 */
#include "app/publish/google_auth.h"

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/core/core_providers.h"
#include "app/core/future_observer.h"
#include "app/core/logging.h"
#include "app/core/web_address.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/model/json_io.h"
#include "app/platform/platform_plugins.h"
#include "app/platform/secure_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <stdexcept>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger instance(QStringLiteral("GoogleAuth"));
    return instance;
}

const AppLocalizations& texts() { return *defaultLocalizations(); }

// Failures made here share one localized message, so `detail` alone tells them apart.
NetworkFailure signInFailure(const QString& detail) { return NetworkFailure(texts().googleSignInFailed(), detail); }

// Calls `handler` with the finished future (succeeded, failed or cancelled) on `context`'s thread.
// A watcher is used rather than a continuation: it sees every way a future can end.
template <typename T, typename Handler>
void whenFinished(const QFuture<T>& future, QObject* context, Handler handler) {
    // The watcher is a child of `context`. When the context goes first, the watcher goes with it
    // and the handler is not called, so a handler may use its context freely.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, handler = std::move(handler)]() mutable {
        QFuture<T> done = watcher->future();
        // Deleted later and not here, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        handler(done);
    });
    // Set last: a future that has already finished reports soon after this call, and the
    // connection has to exist by then.
    watcher->setFuture(future);
}

// The result of a finished future; rethrows its failure, throws CancelledFailure when it was cancelled.
template <typename T>
T resultOf(QFuture<T> future) {
    future.waitForFinished();  // rethrows a stored failure
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled()) throw CancelledFailure(texts().cancelledStatus());
    } else {
        // A future can also finish without failure and without a result. That counts as cancelled
        // too, since result() needs something to read.
        if (future.isCanceled() || future.resultCount() == 0) throw CancelledFailure(texts().cancelledStatus());
        return future.result();
    }
}

// The URL alphabet without padding is what PKCE prescribes for its challenge, and it lets the text
// stand in a query as it is.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray secureRandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // Each round spends one 32-bit word from the system's generator on up to four bytes. For a
    // count of 6, the second word gives only two, and the inner test keeps the index inside the
    // array.
    for (int i = 0; i < count; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int j = 0; j < 4 && i + j < count; ++j) bytes[i + j] = char((word >> (8 * j)) & 0xff);
    }
    return bytes;
}

QDateTime nowUtc() { return QDateTime::currentDateTimeUtc(); }

// ---- HTTP: the token endpoint -----------------------------------------------------------------

struct TokenAnswer {
    int status = 0;
    QByteArray body;
};

QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        // Names and values are encoded, the joining signs are not: the field code with the value
        // "4/a b" becomes code=4%2Fa%20b. An unencoded & or = in a value would split the field.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// One form POST to the token endpoint, with a transfer time-out; abort() ends it as cancelled.
// Transport errors fail with the sign-in failure; any HTTP status is an answer.
class TokenPost : public QObject {
public:
    // The object deletes itself once its future has ended; the parent matters only when it goes
    // before that.
    TokenPost(QNetworkAccessManager* http, QUrl url, QByteArray body, int timeoutMs, QObject* parent)
        : QObject(parent), http_(http), url_(std::move(url)), body_(std::move(body)), timeoutMs_(timeoutMs) {}
    // A reply that already went with its client has left a null pointer here, and deleting null
    // does nothing.
    ~TokenPost() override { delete reply_.data(); }

    QFuture<TokenAnswer> start() {
        // Taken before anything can fail: without an HTTP client the promise ends inside this
        // call, and the caller gets a future that has already failed. To be called once per
        // object, as there is one promise.
        QFuture<TokenAnswer> future = promise_.future();
        promise_.start();
        if (!http_) {
            settle(std::make_exception_ptr(signInFailure(QStringLiteral("no HTTP client"))));
            return future;
        }
        QNetworkRequest request(url_);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("Accept", "application/json");
        request.setTransferTimeout(timeoutMs_);
        // The token endpoint answers directly; a redirect is a failure, never a re-sent secret.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        reply_ = http_->post(request, body_);
        // The reply stays the client's child: a client that goes first takes its replies along,
        // and the post then fails instead of holding a reply that outlived its client.
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
        // This also fires when the destructor deletes the reply after a normal answer. settled_ is
        // set by then, so settle returns at once.
        connect(reply_, &QObject::destroyed, this,
                [this] { settle(std::make_exception_ptr(signInFailure(QStringLiteral("the HTTP client was closed")))); });
        return future;
    }

    // Does nothing once the post is settled, so it may come at any time before the object goes.
    void abort() { settle(std::make_exception_ptr(CancelledFailure(texts().cancelledStatus()))); }

private:
    void onFinished() {
        if (settled_) return;
        // Without an HTTP answer the attribute is missing and converts to 0, so 0 marks a
        // transport error. A 400 or a 500 goes on as an answer for the caller to judge.
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status <= 0) {
            QString reason = reply_->errorString();
            // A transfer time-out may arrive as a cancelled operation. Our own abort cannot be
            // mistaken for it, because settle disconnects the reply before aborting it.
            if (reply_->error() == QNetworkReply::OperationCanceledError || reply_->error() == QNetworkReply::TimeoutError) {
                reason = QStringLiteral("no answer within %1 ms").arg(timeoutMs_);
            }
            // The address goes into the detail without its query and user info, so nothing carried
            // there ends up in a log.
            settle(std::make_exception_ptr(
                signInFailure(QStringLiteral("POST ") + url_.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) +
                              QStringLiteral(": ") + reason)));
            return;
        }
        // The good way out does not use settle, which is for failures and would abort the reply.
        settled_ = true;
        promise_.addResult(TokenAnswer{status, reply_->readAll()});
        promise_.finish();
        deleteLater();
    }

    void settle(std::exception_ptr failure) {
        if (settled_) return;
        settled_ = true;
        if (reply_) {
            // abort() emits finished on the spot. Disconnecting first keeps that signal from
            // coming back into this object.
            reply_->disconnect(this);
            reply_->abort();
        }
        promise_.setException(failure);
        promise_.finish();
        // Deleted later because settle can run inside one of the reply's own signals.
        deleteLater();
    }

    QPointer<QNetworkAccessManager> http_;
    QUrl url_;
    QByteArray body_;
    int timeoutMs_;
    QPromise<TokenAnswer> promise_;
    QPointer<QNetworkReply> reply_;
    bool settled_ = false;
};

// The member `key` of a JSON object when it is a text; none for anything else.
std::optional<QString> textMember(const json::Json& object, std::string_view key) {
    const json::Json* value = json::find(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return json::asText(*value, key);
}

// The "error" and "error_description" of a refused token request (never the rest of the body).
QString tokenRefusal(const TokenAnswer& answer) {
    // A 400 with error "invalid_grant" and description "Bad Request" gives "token endpoint
    // answered 400 (invalid_grant: Bad Request)". A body that is not JSON leaves only the status.
    // The cuts at 80 and 200 characters bound what the endpoint can put into a log line.
    QString text = QStringLiteral("token endpoint answered %1").arg(answer.status);
    const json::Json object = json::tryParse(answer.body).value_or(json::Json());
    const QString error = textMember(object, "error").value_or(QString());
    if (!error.isEmpty()) {
        text += QStringLiteral(" (") + error.left(80);
        const QString description = textMember(object, "error_description").value_or(QString());
        if (!description.isEmpty()) text += QStringLiteral(": ") + description.left(200);
        text += QLatin1Char(')');
    }
    return text;
}

// ---- The consent flow ------------------------------------------------------------------------

QByteArray pageHtml(const QString& heading, const QString& paragraph) {
    // Both texts go into the HTML unescaped, so they must be fixed texts like those of the two
    // callers, not something taken from a request. The percent sign in the style is no place
    // marker, as no digit follows it.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"id\"><head><meta charset=\"utf-8\"><title>Clipvane</title>"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<style>html,body{height:100%;margin:0}body{background:#0E0E11;color:#F2F2F5;"
               "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;display:flex;align-items:center;"
               "justify-content:center;text-align:center}h1{font-size:28px;margin:0 0 12px}"
               "p{color:#A8A8B3;font-size:16px;margin:0}</style></head>"
               "<body><main><h1>%1</h1><p>%2</p></main></body></html>\n")
        .arg(heading, paragraph)
        .toUtf8();
}

QByteArray successPage() {
    return pageHtml(QStringLiteral("Login berhasil ✅"), QStringLiteral("Kamu bisa menutup tab ini dan kembali ke Clipvane."));
}

QByteArray failurePage() {
    return pageHtml(QStringLiteral("Login gagal ❌"), QStringLiteral("Kembali ke Clipvane dan coba lagi."));
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    // respond is called with 200, 400 and 500, so this branch stands for 500; a new status needs
    // its own case or it goes out under this phrase.
    default: return QByteArrayLiteral("Internal Server Error");
    }
}

// Limits what one connection may pile up without the blank line that ends a request head. Past
// 16384 bytes onRead answers 400 and drops the buffer.
constexpr int kMaxRequestHead = 16 * 1024;

// One sign-in: the loopback listener, the browser, the redirect and the code exchange. Gives the new
// credentials (with a refresh token) or fails: NetworkFailure (consent refused, or any other error),
// CancelledFailure when `cancel` fires first. Closes the listener and every connection on every way out.
class SignInRun : public QObject {
public:
    using Keep = std::function<QFuture<void>(const GoogleCredentials&)>;
    // `keep` stores the new credentials before the browser is told of success.
    SignInRun(GoogleSignInConfig config, QNetworkAccessManager* http, GoogleAuth::Launcher launcher,
              CancelTokenPtr cancel, Keep keep, QObject* parent)
        : QObject(parent),
          config_(std::move(config)),
          http_(http),
          launcher_(std::move(launcher)),
          cancel_(std::move(cancel)),
          keep_(std::move(keep)),
          verifier_(newCodeVerifier()),
          state_(newOAuthState()) {}

    // To be called once; the run deletes itself after its future has ended, so the caller holds
    // only the future. The order matters: listen first, then form the redirect URI from the port,
    // and open the browser last, so that no redirect can arrive before somebody listens.
    QFuture<GoogleCredentials> start() {
        QFuture<GoogleCredentials> future = promise_.future();
        promise_.start();
        if (cancel_ && cancel_->isCancelled()) {
            fail(std::make_exception_ptr(CancelledFailure(texts().cancelledStatus())));
            return future;
        }
        // Port 0 lets the system choose a free one, and LocalHost takes connections from this
        // machine only.
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            fail(std::make_exception_ptr(signInFailure(QStringLiteral("no loopback listener: ") + server_.errorString())));
            return future;
        }
        connect(&server_, &QTcpServer::newConnection, this, [this] { onConnection(); });
        redirectUri_ = QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
        if (cancel_) cancel_->onCancel(this, [this] { onCancel(); });
        logger().info(QStringLiteral("waiting for the browser on 127.0.0.1:%1").arg(server_.serverPort()));

        QFuture<bool> opened;
        // A launcher can throw at once or fail later through its future; both ways end in the same
        // failure.
        try {
            opened = launcher_ ? launcher_(consentUrl()) : QtFuture::makeReadyFuture(false);
        } catch (...) {
            fail(std::make_exception_ptr(signInFailure(QStringLiteral("the browser could not be opened: ") + describeCurrentError())));
            return future;
        }
        // A browser that did open settles nothing: after that the redirect or a cancel decides the
        // run.
        whenFinished(opened, this, [this](QFuture<bool> done) {
            // The redirect can be quicker than the launcher's own answer, so the run may be over
            // by now.
            if (settled_) return;
            try {
                if (!resultOf(done)) {
                    fail(std::make_exception_ptr(signInFailure(QStringLiteral("no browser could open the sign-in page"))));
                }
            } catch (...) {
                fail(std::make_exception_ptr(signInFailure(QStringLiteral("the browser could not be opened: ") + describeCurrentError())));
            }
        });
        return future;
    }

private:
    QUrl consentUrl() const {
        QUrl url = config_.authorizationEndpoint;
        // Starts from the query the endpoint already has, so parameters in a configured address
        // stay.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("client_id"), config_.clientId.trimmed());
        query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri_);
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("scope"), config_.scopes.join(QLatin1Char(' ')));
        query.addQueryItem(QStringLiteral("state"), state_);
        // Only the hash travels through the browser. The verifier itself follows in the token
        // request, which shows that both requests come from the same program.
        query.addQueryItem(QStringLiteral("code_challenge"), codeChallengeS256(verifier_));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        // A refresh token is required: ask for offline access and for the consent that grants it.
        query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
        query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
        // QUrlQuery leaves some reserved characters as they are; the redirect URI must travel encoded.
        QString encoded;
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (!encoded.isEmpty()) encoded += QLatin1Char('&');
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
        }
        url.setQuery(encoded, QUrl::StrictMode);
        return url;
    }

    void onConnection() {
        // One newConnection signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            sockets_.append(socket);
            // The socket starts as the server's child and becomes the run's, until respond lets it
            // go or it disconnects.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                sockets_.removeAll(socket);
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void onRead(QTcpSocket* socket) {
        if (settled_) return;
        QByteArray& buffer = buffers_[socket];
        // A request head can arrive in pieces, so each connection gathers its bytes until the
        // blank line has come. More than one connection may be open, as browsers like to open
        // spare ones.
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxRequestHead) {
                buffers_.remove(socket);
                respond(socket, 400, failurePage());
            }
            return;
        }
        const QByteArray head = buffer.left(end);
        // `buffer` refers into the map and ends with this line; the head was copied out before.
        buffers_.remove(socket);
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);  // one request per connection
        const std::optional<SignInRedirect> redirect = readSignInRedirect(head);
        // Connections accepted before the listener closed can still bring a request during the
        // exchange. They are refused here, since an authorization code is good for one use and one
        // exchange is already on its way.
        if (!redirect || exchanging_) {
            respond(socket, 400, failurePage());
            return;
        }
        // Checked before the error and the code, so a request without this run's state can neither
        // fail the sign-in nor hand it a code.
        if (redirect->state != state_) {
            // Not our redirect (a stale tab, a favicon, another program): answered and ignored.
            logger().info(QStringLiteral("ignored a request without the sign-in state on the loopback listener"));
            respond(socket, 400, failurePage());
            return;
        }
        if (!redirect->error.isEmpty()) {
            // Answered before fail, here and on the other ways out: fail cuts the connections
            // still in sockets_, and respond takes this one off that list, so the page still
            // reaches the browser.
            respond(socket, 500, failurePage());
            // A refused consent comes as error=access_denied and gives "Google answered
            // access_denied", followed by the description when there is one.
            QString detail = QStringLiteral("Google answered ") + redirect->error.left(80);
            if (!redirect->errorDescription.isEmpty()) detail += QStringLiteral(": ") + redirect->errorDescription.left(200);
            fail(std::make_exception_ptr(NetworkFailure(texts().googleSignInCancelled(), detail)));
            return;
        }
        const QString code = redirect->code;
        if (code.isEmpty()) {
            respond(socket, 500, failurePage());
            fail(std::make_exception_ptr(signInFailure(QStringLiteral("the redirect carried no authorization code"))));
            return;
        }
        exchanging_ = true;
        // This connection gets no answer yet. The browser waits until the code is exchanged and
        // the credentials are stored, so its page can tell how the sign-in ended.
        browser_ = socket;
        server_.close();  // the redirect has come: nobody else is let in
        exchange(code);
    }

    void exchange(const QString& code) {
        QList<QPair<QString, QString>> fields{
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), verifier_},
            {QStringLiteral("redirect_uri"), redirectUri_},
            {QStringLiteral("client_id"), config_.clientId.trimmed()},
        };
        // The secret is optional: without one the field is left out altogether, and the verifier
        // alone backs the request.
        if (!config_.clientSecret.isEmpty()) fields.append({QStringLiteral("client_secret"), config_.clientSecret.trimmed()});
        post_ = new TokenPost(http_, config_.tokenEndpoint, formBody(fields), config_.transferTimeoutMs, this);
        whenFinished(post_->start(), this, [this](QFuture<TokenAnswer> done) {
            // The post deletes itself after its end. Clearing the pointer now means a later fail
            // has nothing to abort.
            post_ = nullptr;
            if (settled_) return;
            try {
                const TokenAnswer answer = resultOf(done);
                // The throws in this block, whatever their cause, meet in the one catch below,
                // which answers the browser and then ends the run.
                if (answer.status != 200) throw signInFailure(tokenRefusal(answer));
                GoogleCredentials credentials;
                try {
                    credentials = parseTokenAnswer(answer.body, config_.scopes);
                } catch (const std::invalid_argument& e) {
                    throw signInFailure(QString::fromUtf8(e.what()));
                }
                // The access token alone would run out with no way to renew it, and
                // AuthorizedClient's constructor refuses credentials without a refresh token.
                if (!credentials.refreshToken) {
                    throw signInFailure(QStringLiteral("Google gave no refresh token"));
                }
                keep(credentials);
            } catch (...) {
                if (browser_) respond(browser_, 500, failurePage());
                fail(std::current_exception());
            }
        });
    }

    // The browser hears of success only once the credentials are kept; from here on a cancel comes
    // too late (the grant exists and is being stored).
    void keep(const GoogleCredentials& credentials) {
        // Set before the write starts, so a cancel arriving during it returns from onCancel
        // without effect.
        keeping_ = true;
        QFuture<void> kept = keep_ ? keep_(credentials) : QtFuture::makeReadyFuture();
        whenFinished(kept, this, [this, credentials](QFuture<void> done) {
            if (settled_) return;
            try {
                resultOf(done);
            } catch (...) {
                // The browser may have closed its connection during the wait; browser_ is null
                // then and there is nobody to answer.
                if (browser_) respond(browser_, 500, failurePage());
                fail(std::current_exception());
                return;
            }
            if (browser_) respond(browser_, 200, successPage());
            succeed(credentials);
        });
    }

    void onCancel() {
        if (settled_ || keeping_) return;
        // Before the redirect has come, browser_ is null and only the listener has to go. During
        // the exchange, fail also aborts the post, whose handler then finds settled_ set and does
        // nothing.
        if (browser_) respond(browser_, 500, failurePage());
        fail(std::make_exception_ptr(CancelledFailure(texts().cancelledStatus())));
    }

    // Answers and lets the connection go: it is no longer the run's, and ends itself once written.
    void respond(QTcpSocket* socket, int status, const QByteArray& body) {
        QByteArray message = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        message += "Content-Type: text/html; charset=UTF-8\r\n";
        // Counts the bytes of the UTF-8 body, not its characters; the pages hold signs that take
        // several bytes.
        message += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        message += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
        message += body;
        // Off the list, so that closeListener, which usually follows at once, does not cut the
        // connection while its answer is still being written.
        sockets_.removeAll(socket);
        if (browser_ == socket) browser_ = nullptr;
        // Removes the run's own handlers, which would otherwise be called after the run is gone.
        // It has to come before the connection below, which belongs to the socket itself.
        socket->disconnect(this);
        // Without a parent the socket outlives the run, which deletes itself soon after, and can
        // finish sending.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(message);
        socket->flush();
        socket->disconnectFromHost();  // after the pending bytes are written
        // A connection that is already down sends no further disconnected signal, so it is
        // disposed of here. A second deleteLater does no harm.
        if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    }

    void succeed(const GoogleCredentials& credentials) {
        if (settled_) return;
        // Set before anything else, since closing connections calls handlers back at once and they
        // must find the run over.
        settled_ = true;
        closeListener();
        promise_.addResult(credentials);
        promise_.finish();
        deleteLater();
    }

    void fail(std::exception_ptr failure) {
        if (settled_) return;
        settled_ = true;
        // A post under way ends as cancelled; its own result no longer matters, because this run's
        // failure is the one passed on.
        if (post_) post_->abort();
        closeListener();
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    // Stops accepting at once and cuts the connections that got no answer.
    void closeListener() {
        server_.close();
        // abort() emits disconnected at once, and that handler removes the socket from sockets_.
        // Looping over a copy keeps the list from changing underfoot.
        const auto sockets = sockets_;
        sockets_.clear();
        for (const QPointer<QTcpSocket>& socket : sockets) {
            if (socket) socket->abort();
        }
    }

    GoogleSignInConfig config_;
    QPointer<QNetworkAccessManager> http_;
    GoogleAuth::Launcher launcher_;
    CancelTokenPtr cancel_;
    Keep keep_;
    // Made once per run, like state_: the consent address carries the verifier's hash and the
    // exchange the verifier itself, so both must come from the same value.
    QString verifier_;
    QString state_;
    QString redirectUri_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    // The connection that brought the accepted redirect, as long as it is owed an answer; null
    // before that, after respond, or when the browser has gone.
    QPointer<QTcpSocket> browser_;
    QPointer<TokenPost> post_;
    // These three flags go from false to true once and never back: the first bars a second
    // redirect, the second bars a cancel, the third lets only one outcome reach the promise.
    bool exchanging_ = false;
    bool keeping_ = false;
    bool settled_ = false;
    QPromise<GoogleCredentials> promise_;
};

// ---- Configuration ---------------------------------------------------------------------------

std::optional<QUrl> endpointSetting(const std::function<std::optional<QString>(const QString&)>& setting, const char* key) {
    if (!setting) return std::nullopt;
    const std::optional<QString> text = setting(QString::fromLatin1(key));
    // An absent, blank or refused setting gives none alike, and the configuration then keeps its
    // default address.
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    // Tokens, codes and the client secret travel to these addresses: https, or plain http only to a
    // stand-in on this machine.
    if (!isSafeEndpoint(url)) {
        logger().warning(QStringLiteral("setting %1 is neither https nor http to this machine; Google's own is used")
                             .arg(QLatin1String(key)));
        return std::nullopt;
    }
    return url;
}

}  // namespace

// Serves the code exchange and the refresh alike, so a missing refresh token is no error here; the
// callers deal with it. Unusable answers throw std::invalid_argument, which both callers turn into
// the sign-in failure. The messages name the member at fault and do not quote its value.
GoogleCredentials parseTokenAnswer(const QByteArray& body, const QStringList& requestedScopes) {
    const std::optional<json::Json> document = json::tryParse(body);
    if (!document || !document->is_object()) throw std::invalid_argument("the token answer is not a JSON object");
    const json::Json& object = *document;
    GoogleCredentials credentials;
    credentials.accessToken = textMember(object, "access_token").value_or(QString());
    if (credentials.accessToken.isEmpty()) throw std::invalid_argument("the token answer has no access_token");
    // A missing type is taken as Bearer, and "bearer" in any letter case passes.
    const QString type = textMember(object, "token_type").value_or(QStringLiteral("Bearer"));
    if (type.compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0) {
        throw std::invalid_argument("the token answer's token_type is not Bearer");
    }
    const json::Json* expiresIn = json::find(object, "expires_in");
    std::optional<qint64> seconds = 3600;  // the lifetime Google gives its access tokens, when the answer names none
    // A number loses its fraction towards zero, so 3599.9 counts as 3599; a text such as "3599" is
    // accepted as well. A value of another type, such as null, leaves the 3600 in place.
    if (expiresIn != nullptr && expiresIn->is_number()) {
        seconds = checkedInteger(expiresIn->get<double>(), Rounding::towardZero, kLongestTokenLifetimeSeconds);
    } else if (expiresIn != nullptr && expiresIn->is_string()) {
        bool ok = false;
        const qint64 value = json::asText(*expiresIn, "expires_in").toLongLong(&ok);
        if (!ok) throw std::invalid_argument("the token answer's expires_in is not a number");
        seconds = checkedInteger(value, kLongestTokenLifetimeSeconds);
    }
    if (!seconds) throw std::invalid_argument("the token answer's expires_in is out of range");
    // Kept as a moment, not a duration, so it still holds after a restart: 3600 seconds received
    // at 12:00 UTC means 13:00 UTC. A negative lifetime reaching this line counts as zero, and the
    // next request for a token refreshes.
    credentials.expiry = nowUtc().addSecs(std::max<qint64>(*seconds, 0));
    const QString refresh = textMember(object, "refresh_token").value_or(QString());
    // An empty text leaves the member unset, so that callers need to test only for presence.
    if (!refresh.isEmpty()) credentials.refreshToken = refresh;
    const QString idToken = textMember(object, "id_token").value_or(QString());
    if (!idToken.isEmpty()) credentials.idToken = idToken;
    const QString scope = textMember(object, "scope").value_or(QString());
    // OAuth lets the endpoint leave the scope out when it grants what was asked for, hence the
    // fallback to the requested ones. Otherwise "a b" becomes the two scopes a and b.
    credentials.scopes = scope.isEmpty() ? requestedScopes : scope.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return credentials;
}


// ---- The redirect ----------------------------------------------------------------------------

std::optional<SignInRedirect> readSignInRedirect(const QByteArray& head) {
    // "GET /?state=abc&code=4%2Fx HTTP/1.1" splits into three parts; the second gives the state
    // "abc" and the code "4/x". Absent parameters come out empty, so a request for a favicon still
    // gives a value here, and onRead turns it away by its state.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() < 3 || requestLine[0] != "GET") return std::nullopt;
    const QUrlQuery query(QUrl(QString::fromLatin1(requestLine[1])));
    SignInRedirect redirect;
    redirect.state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    redirect.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    redirect.errorDescription = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    redirect.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    return redirect;
}

// ---- Credentials -----------------------------------------------------------------------------

QString credentialsToJson(const GoogleCredentials& credentials) {
    json::Json token = json::Json::object();
    token["type"] = json::text(credentials.tokenType);
    token["data"] = json::text(credentials.accessToken);
    // Written in UTC, because credentialsFromJson refuses an expiry that is not.
    token["expiry"] = json::text(credentials.expiry.toUTC().toString(Qt::ISODateWithMs));
    json::Json object = json::Json::object();
    object["accessToken"] = std::move(token);
    if (credentials.refreshToken) object["refreshToken"] = json::text(*credentials.refreshToken);
    object["idToken"] = credentials.idToken ? json::text(*credentials.idToken) : json::Json();
    json::Json scopes = json::Json::array();
    for (const QString& scope : credentials.scopes) scopes.push_back(json::text(scope));
    object["scopes"] = std::move(scopes);
    return QString::fromStdString(json::dump(object));
}

// Throws std::invalid_argument when a needed member is missing or of the wrong type. restoreClient
// logs that message, which is why it names the member instead of quoting it; the expiry alone is
// quoted.
GoogleCredentials credentialsFromJson(const QString& text) {
    const std::optional<json::Json> document = json::tryParse(text);
    if (!document) throw std::invalid_argument("not JSON");
    if (!document->is_object()) throw std::invalid_argument("not a JSON object");
    const json::Json& object = *document;
    const json::Json* token = json::find(object, "accessToken");
    if (token == nullptr || !token->is_object()) throw std::invalid_argument("\"accessToken\" is missing");
    const std::optional<QString> type = textMember(*token, "type");
    const std::optional<QString> data = textMember(*token, "data");
    const std::optional<QString> expiry = textMember(*token, "expiry");
    if (!type || !data || !expiry) {
        throw std::invalid_argument("\"accessToken\" needs \"type\", \"data\" and \"expiry\" texts");
    }
    if (*type != QLatin1String("Bearer")) throw std::invalid_argument("the token type is not \"Bearer\"");
    GoogleCredentials credentials;
    credentials.tokenType = *type;
    credentials.accessToken = *data;
    const QDateTime when = QDateTime::fromString(*expiry, Qt::ISODateWithMs);
    if (!when.isValid()) throw std::invalid_argument("the expiry is not an ISO 8601 date-time");
    // An ending of "Z" or "+00:00" passes. "+07:00" is refused, and so is a text without a zone,
    // which Qt reads as local time and which would shift the expiry by the machine's offset.
    const bool utc = when.timeSpec() == Qt::UTC || (when.timeSpec() == Qt::OffsetFromUTC && when.offsetFromUtc() == 0);
    if (!utc) throw std::invalid_argument("the expiry is not UTC: " + expiry->toStdString());
    credentials.expiry = when.toUTC();
    if (const json::Json* refresh = json::find(object, "refreshToken")) {
        if (!refresh->is_string()) throw std::invalid_argument("\"refreshToken\" is not a text");
        const QString value = json::asText(*refresh, "refreshToken");
        // An empty text counts as no refresh token, and restoreClient then reports nobody signed
        // in.
        if (!value.isEmpty()) credentials.refreshToken = value;
    }
    if (const json::Json* idToken = json::find(object, "idToken")) {
        if (!idToken->is_string()) throw std::invalid_argument("\"idToken\" is not a text");
        credentials.idToken = json::asText(*idToken, "idToken");
    }
    const json::Json* scopes = json::find(object, "scopes");
    if (scopes == nullptr || !scopes->is_array()) throw std::invalid_argument("\"scopes\" is missing");
    for (const json::Json& scope : *scopes) {
        if (!scope.is_string()) throw std::invalid_argument("\"scopes\" holds a value that is not a text");
        credentials.scopes.append(json::asText(scope, "scopes"));
    }
    return credentials;
}

// ---- Configuration ---------------------------------------------------------------------------

GoogleSignInConfig readGoogleSignInConfig(const QString& configFolder,
                                          const std::function<std::optional<QString>(const QString&)>& setting) {
    // The environment comes first, and the file is looked at only when GOOGLE_CLIENT_ID is absent
    // or blank. Nothing here fails: an unreadable or unusable file is logged, and the missing
    // client id shows only when signIn asks for it.
    GoogleSignInConfig config;
    const QString envId = qEnvironmentVariable("GOOGLE_CLIENT_ID").trimmed();
    if (!envId.isEmpty()) {
        // The pair comes from one place: an id from the environment never meets a secret from a file.
        config.clientId = envId;
        config.clientSecret = qEnvironmentVariable("GOOGLE_CLIENT_SECRET").trimmed();
    } else if (!configFolder.isEmpty()) {
        QFile file(QDir(configFolder).filePath(QStringLiteral("google-oauth.json")));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                logger().warning(QStringLiteral("google-oauth.json cannot be read"), file.errorString());
            } else {
                // Takes in at most 65536 bytes; a longer file is cut there.
                const std::optional<json::Json> document = json::tryParse(file.read(64 * 1024));
                // Kept as a named value because `installed` and `object` point into it and are
                // used until the end of this block.
                const json::Json whole = document.value_or(json::Json());
                // Also the file Google Cloud's console offers for download: {"installed": {...}}.
                const json::Json* installed = json::find(whole, "installed");
                const json::Json& object = installed != nullptr && installed->is_object() ? *installed : whole;
                config.clientId = textMember(object, "client_id").value_or(QString()).trimmed();
                config.clientSecret = textMember(object, "client_secret").value_or(QString()).trimmed();
                if (config.clientId.isEmpty()) {
                    logger().warning(QStringLiteral("google-oauth.json holds no \"client_id\""),
                                     document ? std::nullopt : std::optional<QString>(QStringLiteral("not JSON")));
                }
            }
        }
    }
    // Each address is overridden on its own, so one setting can be changed while the other three
    // keep their defaults.
    if (auto url = endpointSetting(setting, setting_keys::googleAuthUrl)) config.authorizationEndpoint = *url;
    if (auto url = endpointSetting(setting, setting_keys::googleTokenUrl)) config.tokenEndpoint = *url;
    if (auto url = endpointSetting(setting, setting_keys::googleDriveBaseUrl)) config.drive.apiBase = *url;
    if (auto url = endpointSetting(setting, setting_keys::googleUploadBaseUrl)) config.drive.uploadBase = *url;
    return config;
}

// ---- PKCE ------------------------------------------------------------------------------------

QString newCodeVerifier() { return base64Url(secureRandomBytes(32)); }  // 43 characters

QString codeChallengeS256(const QString& verifier) {
    // The hash covers the characters of the verifier text, not the 32 bytes it was made from; the
    // token endpoint does the same sum with the text it receives.
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// 16 bytes give 22 characters. Each SignInRun draws its own, so a redirect from an earlier run
// does not match.
QString newOAuthState() { return base64Url(secureRandomBytes(16)); }

// ---- Refresh ---------------------------------------------------------------------------------

QFuture<GoogleCredentials> refreshGoogleCredentials(QNetworkAccessManager* http, const GoogleSignInConfig& config,
                                                    const GoogleCredentials& credentials) {
    if (!credentials.refreshToken) {
        return QtFuture::makeExceptionalFuture<GoogleCredentials>(signInFailure(QStringLiteral("no refresh token")));
    }
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), *credentials.refreshToken},
        {QStringLiteral("client_id"), config.clientId.trimmed()},
    };
    if (!config.clientSecret.isEmpty()) fields.append({QStringLiteral("client_secret"), config.clientSecret.trimmed()});
    // The post belongs to the HTTP client and deletes itself when done. Without a client it has no
    // parent, but it still fails and goes by itself.
    auto* post = new TokenPost(http, config.tokenEndpoint, formBody(fields), config.transferTimeoutMs, http);
    // Runs only when the post brought an answer; a transport failure skips it and passes to the
    // caller unchanged. It works on its own copy of the credentials, so no object has to outlive
    // the request.
    return post->start().then([credentials](const TokenAnswer& answer) {
        if (answer.status != 200) {
            // Google's word for a refresh token it no longer takes (revoked, expired, the password
            // changed): no retry mends it, only a new sign-in.
            const json::Json object = json::tryParse(answer.body).value_or(json::Json());
            if (textMember(object, "error").value_or(QString()) == QLatin1String("invalid_grant")) {
                // A type of its own lets AuthorizedClient::refresh tell a sign-in that is over
                // from a failure that may pass.
                throw failureIn<SignInExpiredFailure>(catalogueText(&AppLocalizations::googleSignInExpired),
                                                      QStringLiteral("refresh refused: ") + tokenRefusal(answer));
            }
            throw signInFailure(QStringLiteral("refresh refused: ") + tokenRefusal(answer));
        }
        GoogleCredentials fresh;
        try {
            fresh = parseTokenAnswer(answer.body, credentials.scopes);
        } catch (const std::invalid_argument& e) {
            throw signInFailure(QString::fromUtf8(e.what()));
        }
        // A refresh answer usually names no new refresh token. The old one is carried over, as
        // otherwise the next refresh and the stored credentials would lack it.
        if (!fresh.refreshToken) fresh.refreshToken = credentials.refreshToken;
        if (!fresh.idToken) fresh.idToken = credentials.idToken;
        return fresh;
    });
}

// ---- AuthorizedClient ------------------------------------------------------------------------

AuthorizedClient::AuthorizedClient(GoogleSignInConfig config, GoogleCredentials credentials, QNetworkAccessManager* http,
                                   QObject* parent)
    : QObject(parent), config_(std::move(config)), credentials_(std::move(credentials)), http_(http) {
    if (!credentials_.refreshToken || credentials_.refreshToken->isEmpty()) {
        throw std::invalid_argument("Google credentials without a refresh token");
    }
}

QFuture<QString> AuthorizedClient::accessToken() { return accessTokenValidFor(kRefreshMarginSeconds); }

// For 60 seconds, a token that runs out in 90 is given from memory, and one that runs out in 50 or
// in exactly 60 leads to a refresh. While a refresh is under way the caller joins it, even if the
// present token would still do. A closed or expired client fails without a request.
QFuture<QString> AuthorizedClient::accessTokenValidFor(int seconds) {
    if (closed_) return QtFuture::makeExceptionalFuture<QString>(signInFailure(QStringLiteral("signed out")));
    if (expired_) return QtFuture::makeExceptionalFuture<QString>(expired_);
    if (!refreshing_ && credentials_.expiry > nowUtc().addSecs(seconds)) {
        return QtFuture::makeReadyFuture(credentials_.accessToken);
    }
    return refresh();
}

QFuture<QString> AuthorizedClient::refreshedAccessToken(const QString& refused) {
    if (closed_) return QtFuture::makeExceptionalFuture<QString>(signInFailure(QStringLiteral("signed out")));
    if (expired_) return QtFuture::makeExceptionalFuture<QString>(expired_);
    // When the token in hand is not the refused one, somebody has renewed it already. Say two
    // requests fail with token A: the first brings token B, and the second, asking later with A,
    // gets B without another refresh.
    if (!refreshing_ && credentials_.accessToken != refused) {
        return QtFuture::makeReadyFuture(credentials_.accessToken);
    }
    return refresh();
}

QFuture<QString> AuthorizedClient::refresh() {
    if (!refreshing_) {
        // One refresh at a time: every caller meanwhile follows the same one.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        // Set before the request starts, so that calls from here on find it and follow.
        refreshing_ = promise->future();
        // Should this client be destroyed first, the handler goes unused and takes the promise
        // along; a QPromise that goes unfinished ends its future as cancelled, so the callers are
        // not left waiting.
        whenFinished(refreshGoogleCredentials(http_, config_, credentials_), this,
                     [this, promise](QFuture<GoogleCredentials> done) {
                         // Cleared before the outcome is announced, so that a listener asking for
                         // a token in response gets the fresh one or a new attempt, not the
                         // refresh that is just ending.
                         refreshing_.reset();
                         try {
                             const GoogleCredentials fresh = resultOf(done);
                             // close() may have come while the request was out. The new
                             // credentials are then neither kept nor announced, and the waiting
                             // callers get a failure.
                             if (closed_) throw signInFailure(QStringLiteral("signed out"));
                             // Replaced before the signal goes out, so a listener that asks this
                             // client sees the new token.
                             credentials_ = fresh;
                             logger().info(QStringLiteral("access token refreshed"));
                             Q_EMIT credentialsUpdated(credentials_);
                             promise->addResult(fresh.accessToken);
                         } catch (const SignInExpiredFailure&) {
                             logger().warning(QStringLiteral("access token refresh refused: the sign-in has expired"),
                                              describeCurrentError());
                             // Remembered for good: later calls fail at once with this same
                             // failure, without asking Google again. A new sign-in makes a new
                             // client.
                             expired_ = std::current_exception();
                             promise->setException(std::current_exception());
                         } catch (...) {
                             logger().warning(QStringLiteral("access token refresh failed"), describeCurrentError());
                             // Not remembered, unlike the expired sign-in above: the next call for
                             // a token starts a new refresh.
                             promise->setException(std::current_exception());
                         }
                         promise->finish();
                     });
    }
    // refreshing_ is still set here even when the request failed at once, because the watcher
    // reports through the event loop and not from within whenFinished.
    return observeFuture(*refreshing_, this);
}

void AuthorizedClient::close() {
    // Does not stop a refresh under way; its handler sees the flag and ends it as signed out.
    closed_ = true;
}

// ---- CurrentGoogleAuthorization -----------------------------------------------------------------

namespace {

QFuture<QString> withCurrentClient(const QPointer<GoogleAuth>& auth,
                                   std::function<QFuture<QString>(const std::shared_ptr<AuthorizedClient>&)> ask) {
    if (!auth) return QtFuture::makeExceptionalFuture<QString>(signInFailure(QStringLiteral("signed out")));
    // The client is looked up for each request and not held, which is how a new sign-in reaches
    // users of the old one. The continuation itself gives a future, and unwrap joins the two into
    // one. No client means signed out, which is a failure here.
    return auth->restoreClient()
        .then(auth.data(),
              [ask = std::move(ask)](const std::shared_ptr<AuthorizedClient>& client) -> QFuture<QString> {
                  if (!client) return QtFuture::makeExceptionalFuture<QString>(signInFailure(QStringLiteral("signed out")));
                  return ask(client);
              })
        .unwrap();
}

}  // namespace

QFuture<QString> CurrentGoogleAuthorization::accessToken() {
    return withCurrentClient(auth_, [](const std::shared_ptr<AuthorizedClient>& client) { return client->accessToken(); });
}

QFuture<QString> CurrentGoogleAuthorization::refreshedAccessToken(const QString& refused) {
    return withCurrentClient(auth_, [refused](const std::shared_ptr<AuthorizedClient>& client) {
        return client->refreshedAccessToken(refused);
    });
}

bool CurrentGoogleAuthorization::signInExpired() const {
    // Looks only at the client in memory and starts no read of the store, so it is false until a
    // client has been adopted.
    return auth_ && auth_->currentClient() && auth_->currentClient()->signInExpired();
}

// ---- GoogleAuth ------------------------------------------------------------------------------

GoogleAuth::GoogleAuth(GoogleSignInConfig config, std::shared_ptr<SecureStore> store, Launcher launcher,
                       QNetworkAccessManager* http, QObject* parent)
    : QObject(parent), config_(std::move(config)), store_(std::move(store)), launcher_(std::move(launcher)), http_(http) {}

QFuture<std::shared_ptr<AuthorizedClient>> GoogleAuth::restoreClient() {
    using ClientPtr = std::shared_ptr<AuthorizedClient>;
    // Gives the client in memory without touching the store. A null client means nobody is signed
    // in, while a failed future means the store could not be used. Google is not asked: an
    // outdated token is renewed only when somebody wants it.
    if (current_) return QtFuture::makeReadyFuture(current_);
    if (!store_) return QtFuture::makeExceptionalFuture<ClientPtr>(signInFailure(QStringLiteral("no secure storage")));
    QPointer<GoogleAuth> self(this);
    return store_->read(QString::fromLatin1(kGoogleCredentialsKey))
        .then(this, [self](const std::optional<QString>& text) -> QFuture<ClientPtr> {
            if (!self) return QtFuture::makeReadyFuture(ClientPtr());
            if (self->current_) return QtFuture::makeReadyFuture(self->current_);  // adopted meanwhile
            if (!text) return QtFuture::makeReadyFuture(ClientPtr());
            try {
                GoogleCredentials credentials = credentialsFromJson(*text);
                // Without a refresh token the entry cannot serve, and AuthorizedClient would
                // throw; it counts as not signed in.
                if (!credentials.refreshToken) return QtFuture::makeReadyFuture(ClientPtr());
                auto client = std::make_shared<AuthorizedClient>(self->config_, std::move(credentials), self->http_.data());
                return QtFuture::makeReadyFuture(self->adoptClient(std::move(client)));
            } catch (const std::exception& e) {
                logger().warning(QStringLiteral("stored Google credentials unusable"), QString::fromUtf8(e.what()));
            }
            // An entry that cannot be read would fail the same way at the next start, so it is
            // removed. The result waits for the removal, and a failed removal fails the restore.
            return self->store_->remove(QString::fromLatin1(kGoogleCredentialsKey)).then([] { return ClientPtr(); });
        })
        .unwrap();
}

QFuture<std::shared_ptr<AuthorizedClient>> GoogleAuth::signIn(CancelTokenPtr cancel) {
    using ClientPtr = std::shared_ptr<AuthorizedClient>;
    if (!config_.hasClient()) {
        logger().warning(QStringLiteral("sign-in refused: no Google OAuth client id is configured"));
        return QtFuture::makeExceptionalFuture<ClientPtr>(ValidationFailure(texts().googleClientIdMissing()));
    }
    auto promise = std::make_shared<QPromise<ClientPtr>>();
    promise->start();
    QFuture<ClientPtr> future = promise->future();
    // Failures that are not already ours become the sign-in failure; cancellation passes unchanged.
    auto failWith = [promise](std::exception_ptr error) {
        // Rethrown to sort it by type, since an exception_ptr does not tell what it holds.
        try {
            std::rethrow_exception(error);
        } catch (const CancelledFailure&) {
            logger().info(QStringLiteral("sign-in cancelled"));
            promise->setException(std::current_exception());
        } catch (const NetworkFailure& failure) {
            logger().warning(QStringLiteral("sign-in failed"), failure.toString());
            promise->setException(std::current_exception());
        } catch (...) {
            const NetworkFailure failure = signInFailure(describeCurrentError());
            logger().warning(QStringLiteral("sign-in failed"), failure.toString());
            promise->setException(std::make_exception_ptr(failure));
        }
        promise->finish();
    };
    // Stored first: a client is adopted (and the browser told of success) only once its credentials
    // are safe.
    auto keep = [this](const GoogleCredentials& credentials) { return saveCredentials(credentials); };
    // The run ends and deletes itself; as a child of this service it also goes when the service
    // does. Its future is watched on this object, so the client is made on this object's thread.
    auto* run = new SignInRun(config_, http_, launcher_, std::move(cancel), std::move(keep), this);
    whenFinished(run->start(), this, [this, promise, failWith](QFuture<GoogleCredentials> done) {
        try {
            const GoogleCredentials credentials = resultOf(done);
            // Cannot throw for want of a refresh token, because SignInRun has already refused
            // credentials without one.
            auto client = std::make_shared<AuthorizedClient>(config_, credentials, http_.data());
            adoptClient(client);
            logger().info(QStringLiteral("signed in"));
            promise->addResult(client);
            promise->finish();
        } catch (...) {
            failWith(std::current_exception());
        }
    });
    return future;
}

QFuture<std::optional<QString>> GoogleAuth::freshAccessToken() {
    return restoreClient()
        .then(this,
              [](const std::shared_ptr<AuthorizedClient>& client) -> QFuture<std::optional<QString>> {
                  // None stands for nobody signed in. A refresh that fails comes through as a
                  // failed future, so the caller can tell the two apart.
                  if (!client) return QtFuture::makeReadyFuture(std::optional<QString>());
                  return client->accessTokenValidFor(kFreshTokenSeconds).then([](const QString& token) {
                      return std::optional<QString>(token);
                  });
              })
        .unwrap();
}

QFuture<void> GoogleAuth::signOut() {
    // Cut off before the entry is removed, so that a refresh of the old client cannot write its
    // credentials back afterwards.
    disconnect(refreshListener_);
    refreshListener_ = {};
    // Others may still hold this client. Closing it makes their next request for a token fail,
    // which dropping our pointer alone would not.
    if (current_) current_->close();
    current_.reset();
    logger().info(QStringLiteral("signed out"));
    if (!store_) return QtFuture::makeReadyFuture();
    // The client in memory is gone by now whatever comes of the removal; the future tells whether
    // the stored entry went too.
    return store_->remove(QString::fromLatin1(kGoogleCredentialsKey));
}

std::shared_ptr<AuthorizedClient> GoogleAuth::adoptClient(std::shared_ptr<AuthorizedClient> client) {
    // Only the adopted client may write to the store: a late refresh of the one before would
    // otherwise put its credentials over those of the new sign-in.
    disconnect(refreshListener_);
    refreshListener_ = connect(client.get(), &AuthorizedClient::credentialsUpdated, this,
                               [this](const GoogleCredentials& credentials) { saveCredentials(credentials); });
    current_ = client;
    return client;
}

QFuture<void> GoogleAuth::saveCredentials(const GoogleCredentials& credentials) {
    if (!store_) return QtFuture::makeExceptionalFuture(signInFailure(QStringLiteral("no secure storage")));
    QFuture<void> written = store_->write(QString::fromLatin1(kGoogleCredentialsKey), credentialsToJson(credentials));
    // The refresh listener ignores the returned future, so a failed write is logged here.
    // SignInRun does wait for it and fails the sign-in when nothing was stored.
    whenFinished(written, this, [](QFuture<void> done) {
        try {
            resultOf(done);
        } catch (...) {
            logger().warning(QStringLiteral("Google credentials not saved"), describeCurrentError());
        }
    });
    return written;
}

// ---- Providers -------------------------------------------------------------------------------

const Provider<GoogleAuth> googleAuthProvider(QStringLiteral("googleAuthProvider"), [](ProviderRef& ref) {
    const std::shared_ptr<ShellSettings> settings = ref.read(shellSettingsProvider);
    const GoogleSignInConfig config =
        readGoogleSignInConfig(ref.read(appPathsProvider)->supportDir, [settings](const QString& key) -> std::optional<QString> {
            const QString value = settings->value(key);
            // An empty value counts as not set, so the default address stays.
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        });
    GoogleAuth::Launcher launcher = [](const QUrl& url) -> QFuture<bool> {
        // Looked up at each sign-in and not when the provider is built, so a plugin registered
        // later is found. Without one the answer is false, and the sign-in fails as having no
        // browser.
        UrlLauncherPlugin* plugin = urlLauncherPlugin();
        if (plugin == nullptr) return QtFuture::makeReadyFuture(false);
        return plugin->launch(url);
    };
    // Made first because the constructor takes it, and without a parent because its owner does not
    // exist yet.
    auto* http = new QNetworkAccessManager();
    auto auth = std::make_shared<GoogleAuth>(config, ref.read(secureStoreProvider), std::move(launcher), http);
    http->setParent(auth.get());  // the service owns its client
    return auth;
});

const Provider<QFuture<std::optional<DriveAccountInfo>>> googleAccountProvider(
    QStringLiteral("googleAccountProvider"), [](ProviderRef& ref) {
        using Account = std::optional<DriveAccountInfo>;
        const std::shared_ptr<GoogleAuth> auth = ref.watch(googleAuthProvider);
        // The continuation holds a weak pointer, so a pending request does not keep the service
        // alive by itself.
        const QPointer<GoogleAuth> service(auth.get());
        QFuture<Account> account =
            auth->restoreClient()
                .then(auth.get(),
                      [service](const std::shared_ptr<AuthorizedClient>& client) -> QFuture<Account> {
                          // No account rather than a failure: nobody is signed in, or the service
                          // has gone.
                          if (!client || !service) return QtFuture::makeReadyFuture(Account());
                          const DriveConnection drive(service->http(), client, service->config().drive);
                          return drive.aboutUser().then([](const DriveUser& user) {
                              DriveAccountInfo info;
                              // A missing or blank address becomes "-", so an account that is
                              // signed in still differs from none.
                              info.email = user.email && !user.email->trimmed().isEmpty() ? user.email->trimmed()
                                                                                          : QStringLiteral("-");
                              if (user.displayName && !user.displayName->trimmed().isEmpty()) {
                                  info.displayName = user.displayName->trimmed();
                              }
                              return Account(info);
                          });
                      })
                .unwrap();
        // The provider's value is the future itself, so it is there at once while the request
        // still runs.
        return std::make_shared<QFuture<Account>>(account);
    });

const Provider<QFuture<std::shared_ptr<DriveConnection>>> driveConnectionProvider(
    QStringLiteral("driveConnectionProvider"), [](ProviderRef& ref) {
        using ConnectionPtr = std::shared_ptr<DriveConnection>;
        // Rebuilt with the account; the account request's own failure does not concern the connection.
        ref.watch(googleAccountProvider);
        const std::shared_ptr<GoogleAuth> auth = ref.watch(googleAuthProvider);
        const QPointer<GoogleAuth> service(auth.get());
        // Depends on restoreClient alone, so it neither waits for the account's answer nor fails
        // with it.
        QFuture<ConnectionPtr> connection =
            auth->restoreClient().then(auth.get(), [service](const std::shared_ptr<AuthorizedClient>& client) {
                // A null connection means signed out, as with restoreClient; a store that fails
                // makes the future fail instead.
                if (!client || !service) return ConnectionPtr();
                // The connection asks the service for the client of the moment: after a new sign-in,
                // the jobs made before it (and their retries) go on with the new one.
                return std::make_shared<DriveConnection>(service->http(),
                                                         std::make_shared<CurrentGoogleAuthorization>(service),
                                                         service->config().drive);
            });
        return std::make_shared<QFuture<ConnectionPtr>>(connection);
    });

}  // namespace cutloom
