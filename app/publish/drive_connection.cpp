#include "app/publish/drive_connection.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/l10n/localizations.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <type_traits>

namespace cutloom {

namespace {

using json = nlohmann::json;

[[maybe_unused]] const Logger& logger() {
    static const Logger instance(QStringLiteral("DriveConnection"));
    return instance;
}

AppLocalizationsPtr l10n() { return defaultLocalizations(); }

QObject* uiContext() { return QCoreApplication::instance(); }

// Runs `k` on `context`'s thread with the finished future, whether it holds a result, a failure or
// was cancelled; not at all once `context` is gone. A watcher follows the future, so a cancelled
// future is delivered like any other.
template <typename T, typename K>
void whenDone(QFuture<T> future, QObject* context, K k) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, k = std::move(k)]() mutable {
        watcher->deleteLater();
        k(watcher->future());
    });
    watcher->setFuture(future);
}
template <typename T, typename K>
void whenDone(QFuture<T> future, K k) {
    whenDone(std::move(future), uiContext(), std::move(k));
}


// What a request needs of its connection, copied so that a request outlives the connection object.
struct Env {
    QPointer<QNetworkAccessManager> http;
    std::shared_ptr<DriveAuthorization> authorization;
    DriveConnection::Options options;
};

// An HTTP answer (any status).
struct Answer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        }
        return std::nullopt;
    }
    // The body as text for a failure's detail, cut to a readable length.
    QString bodyText() const {
        QString text = QString::fromUtf8(body.left(2000));
        return text.trimmed();
    }
};

struct RequestSpec {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool manualRedirects = false;
    CancelTokenPtr cancel;
};

// "<base path>/<path>" on the base's scheme, host and port.
QUrl endpoint(const QUrl& base, const QString& path, const QList<QPair<QString, QString>>& query = {}) {
    QUrl url(base);
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    url.setPath(prefix + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [key, value] : query) {
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

// For log lines and failure details: the method and the path, never the query (it may name an
// upload session) and never a header.
QString describeRequest(const RequestSpec& spec) {
    return QString::fromLatin1(spec.method) + QLatin1Char(' ') + spec.url.path();
}

// One authorised request: asks the authorisation for a token, then sends. Resolves to the answer
// whatever its status; fails with CancelledFailure when the token fires (the reply in flight is
// aborted), with the token's own failure, or with NetworkFailure when no answer came (connection
// refused or lost, transfer time-out).
class RequestRun : public QObject {
public:
    RequestRun(Env env, RequestSpec spec) : env_(std::move(env)), spec_(std::move(spec)) {}

    QFuture<Answer> start() {
        QFuture<Answer> future = promise_.future();
        promise_.start();
        if (spec_.cancel) {
            // Runs at once when the token has already fired.
            spec_.cancel->onCancel(this, [this] { fail(CancelledFailure(l10n()->cancelledStatus())); });
            if (settled_) return future;
        }
        if (!env_.authorization) {
            fail(NetworkFailure(l10n()->connectionLost(), QStringLiteral("not signed in to Google")));
            return future;
        }
        whenDone(env_.authorization->accessToken(), this, [this](QFuture<QString> token) {
            if (settled_) return;
            try {
                if (token.resultCount() == 0) {
                    token.waitForFinished();  // rethrows a failure
                    throw NetworkFailure(l10n()->connectionLost(), QStringLiteral("no access token"));
                }
                send(token.result());
            } catch (...) {
                fail(std::current_exception());
            }
        });
        return future;
    }

private:
    void send(const QString& token) {
        if (!env_.http) {
            fail(NetworkFailure(l10n()->connectionLost(), QStringLiteral("no HTTP client")));
            return;
        }
        QNetworkRequest request(spec_.url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        for (const auto& [name, value] : spec_.headers) request.setRawHeader(name, value);
        request.setTransferTimeout(env_.options.transferTimeoutMs);
        if (spec_.manualRedirects) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        }
        if (spec_.method == "GET") {
            reply_ = env_.http->get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentLengthHeader, spec_.body.size());
            reply_ = env_.http->sendCustomRequest(request, spec_.method, spec_.body);
        }
        reply_->setParent(this);
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void onFinished() {
        if (settled_) return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        // An answer has a status; errors of the connection (refused, closed, time-out) have none, and a
        // reply cut off after its head is no answer either.
        const bool transport = status <= 0 || (error > QNetworkReply::NoError && error < 200);
        if (transport) {
            QString reason = reply_->errorString();
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
                reason = QStringLiteral("no data for %1 ms").arg(env_.options.transferTimeoutMs);
            }
            fail(NetworkFailure(l10n()->connectionLost(), describeRequest(spec_) + QStringLiteral(": ") + reason));
            return;
        }
        Answer answer;
        answer.status = status;
        answer.headers = reply_->rawHeaderPairs();
        answer.body = reply_->readAll();
        settled_ = true;
        promise_.addResult(std::move(answer));
        promise_.finish();
        reply_->deleteLater();
        reply_ = nullptr;
        deleteLater();
    }

    template <typename Failure>
    void fail(const Failure& failure) {
        if constexpr (std::is_same_v<Failure, std::exception_ptr>) {
            settle(failure);
        } else {
            settle(std::make_exception_ptr(failure));
        }
    }

    void settle(std::exception_ptr failure) {
        if (settled_) return;
        settled_ = true;
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    Env env_;
    RequestSpec spec_;
    QPromise<Answer> promise_;
    QNetworkReply* reply_ = nullptr;
    bool settled_ = false;
};

QFuture<Answer> sendRequest(const Env& env, RequestSpec spec) {
    auto* run = new RequestRun(env, std::move(spec));
    return run->start();
}

// Parses a JSON body; fails with NetworkFailure (`message`) when it is not JSON.
json parseBody(const Answer& answer, const QString& message) {
    try {
        return json::parse(answer.body.constData(), answer.body.constData() + answer.body.size());
    } catch (const json::exception& e) {
        throw NetworkFailure(message, QStringLiteral("HTTP %1: not JSON (%2)").arg(answer.status).arg(e.what()));
    }
}

std::optional<QString> textMember(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A request whose answer must be 200 with a JSON body; `message` names the failure otherwise.
template <typename T>
QFuture<T> requestJson(const Env& env, RequestSpec spec, QString message, std::function<T(const json&)> read) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    const QString what = describeRequest(spec);
    whenDone(sendRequest(env, std::move(spec)), [promise, message, what, read](QFuture<Answer> done) {
        try {
            const Answer answer = done.result();
            if (answer.status != 200) {
                throw NetworkFailure(message, QStringLiteral("%1: HTTP %2 %3").arg(what).arg(answer.status).arg(answer.bodyText()));
            }
            promise->addResult(read(parseBody(answer, message)));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

Env envOf(const DriveConnection& drive) {
    return Env{drive.http(), drive.authorization(), drive.options()};
}

}  // namespace

DriveConnection::DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization,
                                 Options options)
    : http_(http), authorization_(std::move(authorization)), options_(std::move(options)) {
    if (options_.chunkSize <= 0) options_.chunkSize = kChunkSize;
    if (options_.transferTimeoutMs <= 0) options_.transferTimeoutMs = kTransferTimeoutMs;
}

DriveConnection::DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization)
    : DriveConnection(http, std::move(authorization), Options{}) {}

QFuture<DriveUser> DriveConnection::aboutUser() const {
    RequestSpec spec;
    spec.url = endpoint(options_.apiBase, QStringLiteral("/drive/v3/about"), {{QStringLiteral("fields"), QStringLiteral("user")}});
    return requestJson<DriveUser>(envOf(*this), std::move(spec), l10n()->couldntConnectGoogle(), [](const json& body) {
        DriveUser user;
        const json* u = nullptr;
        if (body.is_object()) {
            const auto it = body.find("user");
            if (it != body.end()) u = &*it;
        }
        if (u) {
            user.email = textMember(*u, "emailAddress");
            user.displayName = textMember(*u, "displayName");
        }
        return user;
    });
}


// Not built yet: every call fails, so that callers link against the whole interface.
template <typename T>
QFuture<T> notYet() {
    return QtFuture::makeExceptionalFuture<T>(NetworkFailure(l10n()->connectionLost(), QStringLiteral("not available yet")));
}

QFuture<QString> DriveConnection::ensureFolderPath(const QStringList&) const { return notYet<QString>(); }
QFuture<DriveUploadResult> DriveConnection::uploadFile(const QString&, const QString&, const QString&,
                                                       std::function<void(const DownloadProgress&)>, CancelTokenPtr) const {
    return notYet<DriveUploadResult>();
}
QFuture<qint64> DriveConnection::queryUploadOffset(const QUrl&, qint64, CancelTokenPtr) const { return notYet<qint64>(); }
QFuture<QString> DriveConnection::downloadText(const QString&) const { return notYet<QString>(); }
QFuture<QString> DriveConnection::downloadFile(const QString&, const QString&, CancelTokenPtr,
                                               std::function<void(const DownloadProgress&)>) const {
    return notYet<QString>();
}
QFuture<QString> DriveConnection::uploadBackup(const QString&, const QString&) const { return notYet<QString>(); }
QFuture<QList<DriveFileEntry>> DriveConnection::listBackups() const { return notYet<QList<DriveFileEntry>>(); }

qint64 parseUploadedRange(const std::optional<QByteArray>& header) {
    static const QRegularExpression pattern(QStringLiteral("bytes=\\d+-(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.value_or(QByteArray())));
    if (!match.hasMatch()) return 0;
    bool ok = false;
    const qint64 last = match.captured(1).toLongLong(&ok);
    return ok ? last + 1 : 0;
}

}  // namespace cutloom
