/*
 * Talks to Google Drive: folders, resumable uploads, a JSON backup, text downloads and listings.
 * The public methods build a RequestPlan; RequestRun sends it with an access token and answers a
 * first 401 with a fresh one, and requestJson() adds the rule that the answer is 200 with JSON.
 * UploadRun strings such requests together chunk by chunk, with waits and offset queries after
 * failures. The steps follow one another's futures through whenDone(), and failures travel in
 * those futures as exceptions. A copied Env lets a call go on after its DriveConnection is gone.
 */
#include "app/publish/drive_connection.h"

#include "app/core/checked_number.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/core/web_address.h"
#include "app/l10n/catalogue_texts.h"
#include "app/platform/desktop_plugins.h"
#include "app/publish/file_window.h"
#include "app/publish/project_archive.h"
#include "app/tools/secret_request.h"

#include <QPointer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <limits>
#include <type_traits>

namespace cutloom {

namespace {

using json = nlohmann::json;

constexpr char kFolderMime[] = "application/vnd.google-apps.folder";
// This name is how a backup is recognised: uploadBackup() looks for it in a folder and
// listBackups() across the account. With another name, backups already stored would no longer be
// found.
constexpr char kBackupName[] = "project.json";

const Logger& logger() {
    static const Logger instance(QStringLiteral("DriveConnection"));
    return instance;
}

AppLocalizationsPtr l10n() { return defaultLocalizations(); }

// The application object lives on the main thread, so continuations tied to it run there and end
// with the application.
QObject* uiContext() { return QCoreApplication::instance(); }

// Runs `k` on `context`'s thread with the finished future, whether it holds a result, a failure or
// was cancelled; not at all once `context` is gone. A watcher follows the future, so a cancelled
// future is delivered like any other.
template <typename T, typename K>
void whenDone(QFuture<T> future, QObject* context, K k) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, k = std::move(k)]() mutable {
        // Deferred, because this runs inside the watcher's own signal and the next line still
        // reads its future.
        watcher->deleteLater();
        k(watcher->future());
    });
    // Set after connecting, so that the finished signal can't be missed. For a future that is
    // already finished, the watcher still delivers the signal through the event loop: `k` doesn't
    // run inside whenDone(), and chains of steps don't deepen the call stack.
    watcher->setFuture(future);
}
template <typename T, typename K>
void whenDone(QFuture<T> future, K k) {
    whenDone(std::move(future), uiContext(), std::move(k));
}

// What a request needs of its connection, copied so that a request outlives the connection object.
struct Env {
    // Becomes null when the client is destroyed; RequestRun::send() checks it before use, since a
    // request may start long after the Env was copied.
    QPointer<QNetworkAccessManager> http;
    std::shared_ptr<DriveAuthorization> authorization;
    DriveConnection::Options options;
};

// An HTTP answer (any status).
struct Answer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Header names are compared without regard to case, as HTTP demands: "range" finds "Range".
    // With repeated headers the first one counts.
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        }
        return std::nullopt;
    }
    // The body as text for a failure's detail, cut to a readable length.
    QString bodyText() const {
        // The cut is made in bytes, before decoding, so a large body isn't converted whole just
        // for a message.
        QString text = QString::fromUtf8(body.left(2000));
        return text.trimmed();
    }
};

struct RequestPlan {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is read from a device this makes, one for each time the request is sent
    // (a 401 sends it again); the reply owns it. `body` is then not sent.
    std::function<QIODevice*()> bodyDevice;
    // Needed where 308 is an expected answer: Drive uses it for "upload not complete yet", while
    // Qt counts it among the redirects. With this set, the 308 reaches the code that reads its
    // Range header.
    bool manualRedirects = false;
    CancelTokenPtr cancel;
};

// "<base path>/<path>" on the base's scheme, host and port.
QUrl endpoint(const QUrl& base, const QString& path, const QList<QPair<QString, QString>>& query = {}) {
    QUrl url(base);
    // Read in encoded form and set again below, so escapes in the base path survive. A base path
    // "/api/" and the path "/drive/v3/about" give "/api/drive/v3/about", without a double slash.
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    url.setPath(prefix + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [key, value] : query) {
            // Encoded beforehand because QUrlQuery leaves some characters alone, among them the
            // plus sign, which servers commonly read as a space. A value a+b goes out as a%2Bb.
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

// For log lines and failure details: the method and the path, never the query (it may name an
// upload session) and never a header.
// A failure value (or one already caught) as an exception pointer.
template <typename Failure>
std::exception_ptr asExceptionPtr(const Failure& failure) {
    // make_exception_ptr() on an exception_ptr would wrap the pointer itself, and handlers that
    // catch by failure type would no longer match. One already caught is therefore passed through.
    if constexpr (std::is_same_v<Failure, std::exception_ptr>) {
        return failure;
    } else {
        return std::make_exception_ptr(failure);
    }
}

QString describeRequest(const RequestPlan& plan) {
    return QString::fromLatin1(plan.method) + QLatin1Char(' ') + plan.url.path();
}

// One authorised request: asks the authorisation for a token, then sends. Resolves to the answer
// whatever its status; fails with CancelledFailure when the token fires (the reply in flight is
// aborted), with the token's own failure, or with NetworkFailure when no answer came (connection
// refused or lost, transfer time-out).
class RequestRun : public QObject {
public:
    // The run has no parent and owns itself: once its promise is finished, with an answer or a
    // failure, it calls deleteLater(). settled_ marks that point, and the callbacks check it
    // first, because a cancel, a token and a reply can arrive in any order.
    RequestRun(Env env, RequestPlan plan) : env_(std::move(env)), plan_(std::move(plan)) {}
    // Both ways of settling clear reply_ beforehand, so usually there is nothing left to delete; a
    // reply still held goes with the run.
    ~RequestRun() override { delete reply_.data(); }

    QFuture<Answer> start() {
        QFuture<Answer> future = promise_.future();
        promise_.start();
        if (plan_.cancel) {
            // Runs at once when the token has already fired.
            plan_.cancel->onCancel(this, [this] { fail(CancelledFailure(l10n()->cancelledStatus())); });
            // fail() has then already finished the promise, so no token is asked for. Reading
            // settled_ is still valid, since deleteLater() acts back in the event loop.
            if (settled_) return future;
        }
        if (!env_.authorization) {
            fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("not signed in to Google")));
            return future;
        }
        whenDone(env_.authorization->accessToken(), this, [this](QFuture<QString> token) {
            if (settled_) return;
            try {
                // A future without a result has either failed or been cancelled. waitForFinished()
                // throws the failure; a plain cancel gets past it and becomes the NetworkFailure
                // on the next line. result() may be called just when there is one.
                if (token.resultCount() == 0) {
                    token.waitForFinished();  // rethrows a failure
                    throw failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("no access token"));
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
        // Kept so that a later 401 can tell refreshedAccessToken() which token was turned down.
        token_ = token;
        if (!env_.http) {
            fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("no HTTP client")));
            return;
        }
        QNetworkRequest request(plan_.url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        for (const auto& [name, value] : plan_.headers) request.setRawHeader(name, value);
        request.setTransferTimeout(env_.options.transferTimeoutMs);
        if (plan_.manualRedirects) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        }
        // The token follows no redirect to another origin.
        if (plan_.bodyDevice) {
            QIODevice* body = plan_.bodyDevice();
            request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
            reply_ = sendSecretRequest(env_.http, request, plan_.method, body);
            // Read until the reply is gone (Qt may send the body again on a new connection by itself).
            body->setParent(reply_);
        } else {
            // A request with a body method states its length even when that is 0, as in the offset
            // query, whose PUT carries headers alone.
            if (plan_.method != "GET") request.setHeader(QNetworkRequest::ContentLengthHeader, plan_.body.size());
            reply_ = sendSecretRequest(env_.http, request, plan_.method, plan_.body);
        }
        // The reply stays the client's child: a client that goes first takes its replies along,
        // and the run then ends instead of holding a reply that outlived its client.
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
        // The replies this class drops itself don't end up failing here: the retry and settle()
        // disconnect them first, and after a success settled_ is already set. What remains is a
        // reply destroyed from outside, which would otherwise leave the promise unfinished.
        connect(reply_, &QObject::destroyed, this, [this] {
            if (settled_) return;
            reply_ = nullptr;
            fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("the HTTP client was closed")));
        });
    }

    void onFinished() {
        if (settled_) return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        // An answer has a status; errors of the connection (refused, closed, time-out) have none, and a
        // reply cut off after its head is no answer either.
        const bool transport = status <= 0 || (error > QNetworkReply::NoError && error < 200);
        // Qt numbers connection and proxy errors below 200, and content, protocol and server
        // errors above. A 404 with ContentNotFoundError (203) is thus an answer for the caller,
        // while a status of 200 with RemoteHostClosedError (2) is a cut-off reply and fails.
        if (transport) {
            QString reason = reply_->errorString();
            if (const auto refused = refusedRedirect(reply_)) {
                reason = QStringLiteral("redirect to another host not followed: ") + *refused;
            } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
                // Qt ends a reply that ran into the transfer time-out as cancelled. A cancel by
                // the token doesn't come this way, because settle() disconnects the reply before
                // aborting it.
                reason = QStringLiteral("no data for %1 ms").arg(env_.options.transferTimeoutMs);
            }
            fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), describeRequest(plan_) + QStringLiteral(": ") + reason));
            return;
        }
        if (status == 401 && !retried_) {
            // A token turned down before its expiry (revoked, or the clocks disagree): one fresh
            // token and the same request again; a second 401 is the caller's answer.
            retried_ = true;
            // Without this, the destroyed signal of the old reply would arrive during the retry
            // and end the run as a lost connection.
            reply_->disconnect(this);
            reply_->deleteLater();
            reply_ = nullptr;
            whenDone(env_.authorization->refreshedAccessToken(token_), this, [this](QFuture<QString> token) {
                if (settled_) return;
                try {
                    if (token.resultCount() == 0) {
                        token.waitForFinished();  // rethrows a failure
                        throw failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("no access token"));
                    }
                    send(token.result());
                } catch (...) {
                    fail(std::current_exception());
                }
            });
            return;
        }
        Answer answer;
        answer.status = status;
        answer.headers = reply_->rawHeaderPairs();
        answer.body = reply_->readAll();
        settled_ = true;
        // The body had to be kept until now, because a 401 sends it again. Its memory is released
        // before the answer is handed over.
        plan_.body = QByteArray();
        reply_->deleteLater();
        reply_ = nullptr;
        promise_.addResult(std::move(answer));
        promise_.finish();
        deleteLater();
    }

    template <typename Failure>
    void fail(const Failure& failure) {
        settle(asExceptionPtr(failure));
    }

    void settle(std::exception_ptr failure) {
        // The first outcome wins. A promise can be finished once, so a cancel after the answer, or
        // a failure after a cancel, is dropped.
        if (settled_) return;
        settled_ = true;
        if (reply_) {
            // abort() emits finished() before it returns; disconnected first, the reply can't call
            // back into a run that is being settled.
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
    RequestPlan plan_;
    QPromise<Answer> promise_;
    QPointer<QNetworkReply> reply_;
    QString token_;
    bool retried_ = false;
    bool settled_ = false;
};

// The returned future is the caller's sole hold on the request. Stopping it early takes the plan's
// cancel token, which may be null for requests that can't be cancelled.
QFuture<Answer> sendRequest(const Env& env, RequestPlan plan) {
    auto* run = new RequestRun(env, std::move(plan));
    return run->start();
}

// Parses a JSON body; fails with NetworkFailure (`message`) when it is not JSON.
json parseBody(const Answer& answer, const CatalogueText& message) {
    try {
        return json::parse(answer.body.constData(), answer.body.constData() + answer.body.size());
    } catch (const json::exception& e) {
        throw failureIn<NetworkFailure>(message, QStringLiteral("HTTP %1: not JSON (%2)").arg(answer.status).arg(e.what()));
    }
}

// Treats a missing member, a null and a value of another type alike: {"id": 5} and {} both give
// none for "id". An empty string is returned as such, so callers that need text must check for it.
std::optional<QString> textMember(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// What a failed answer says, by its status.
using MessageFor = CatalogueText (*)(int status);

// Upload failures name the status to the user, while read failures show one sentence for all of
// them. Code that finds a 200 answer unusable passes 200 here.
CatalogueText uploadFailureMessage(int status) { return catalogueText(&AppLocalizations::uploadFailedHttp, status); }
CatalogueText readFailureMessage(int) { return catalogueText(&AppLocalizations::couldntConnectGoogle); }

// A request whose answer must be 200 with a JSON body; `messageFor` names the failure otherwise.
template <typename T>
QFuture<T> requestJson(const Env& env, RequestPlan plan, MessageFor messageFor, std::function<T(const json&)> read) {
    // Shared because QPromise can't be copied, and it has to live until the answer comes, long
    // after this function has returned.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // Taken now, because the next statement moves the plan away and the failure text is built
    // after that.
    const QString what = describeRequest(plan);
    whenDone(sendRequest(env, std::move(plan)), [promise, messageFor, what, read](QFuture<Answer> done) {
        try {
            const Answer answer = done.result();
            if (answer.status != 200) {
                throw failureIn<NetworkFailure>(messageFor(answer.status),
                                     QStringLiteral("%1: HTTP %2 %3").arg(what).arg(answer.status).arg(answer.bodyText()));
            }
            promise->addResult(read(parseBody(answer, messageFor(answer.status))));
        } catch (...) {
            // Also catches what `read` throws, such as requireId()'s failure, so a caller sees one
            // failed future whether the connection, the status, the JSON or its content was at
            // fault.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// ---------------------------------------------------------------------------------------------
// Files list and create

// The first page of a files list call: the "files" array (empty when Drive gives none).
QFuture<json> listFiles(const Env& env, const QString& query, const QString& fields, int pageSize,
                        const std::optional<QString>& orderBy, MessageFor messageFor) {
    QList<QPair<QString, QString>> params{{QStringLiteral("q"), query},
                                          {QStringLiteral("fields"), fields},
                                          {QStringLiteral("pageSize"), QString::number(pageSize)}};
    if (orderBy) params.append({QStringLiteral("orderBy"), *orderBy});
    RequestPlan plan;
    plan.url = endpoint(env.options.apiBase, QStringLiteral("/drive/v3/files"), params);
    return requestJson<json>(env, std::move(plan), messageFor, [messageFor](const json& body) {
        // Finding nothing is no failure: {} and a body that isn't an object give an empty list. A
        // "files" of the wrong type, as in {"files": 5}, does throw, since it would otherwise pass
        // for "not found" and make callers create a duplicate.
        if (!body.is_object()) return json::array();
        const auto it = body.find("files");
        if (it == body.end()) return json::array();
        if (!it->is_array()) throw failureIn<NetworkFailure>(messageFor(200), QStringLiteral("\"files\" is not a list"));
        return *it;
    });
}

// The id of a created or found file resource; a resource without one is a failure.
QString requireId(const json& resource, const CatalogueText& failureMessage) {
    const std::optional<QString> id = textMember(resource, "id");
    if (!id || id->isEmpty()) throw failureIn<NetworkFailure>(failureMessage, QStringLiteral("the answer names no file id"));
    return *id;
}

// Creates without looking first. Drive accepts several folders of one name in the same place, so
// the caller must have searched before; folderStep() does.
QFuture<QString> createFolder(const Env& env, const QString& name, const QString& parent) {
    nlohmann::ordered_json meta;
    meta["mimeType"] = kFolderMime;
    meta["name"] = name.toStdString();
    meta["parents"] = nlohmann::ordered_json::array({parent.toStdString()});
    RequestPlan plan;
    plan.method = "POST";
    plan.url = endpoint(env.options.apiBase, QStringLiteral("/drive/v3/files"), {{QStringLiteral("fields"), QStringLiteral("id")}});
    plan.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    plan.body = QByteArray::fromStdString(meta.dump());
    return requestJson<QString>(env, std::move(plan), uploadFailureMessage,
                                [](const json& body) { return requireId(body, uploadFailureMessage(200)); });
}

// Finds or creates one folder, then calls itself for the next name with that folder's id as the
// parent. For {"A", "B"} it looks for A in the root, gets A's id, looks for B inside A and, at
// index 2, resolves to B's id. The steps can't run side by side, as each lookup needs the id
// before it. A failure ends the chain; folders made up to then stay.
void folderStep(Env env, QStringList names, int index, QString parent, std::shared_ptr<QPromise<QString>> promise) {
    if (index >= names.size()) {
        promise->addResult(parent);
        promise->finish();
        return;
    }
    const QString name = names[index];
    // The name stands between single quotes in the query, so an apostrophe in it has to be escaped
    // or it would end the text early. Folders in the bin are left out, otherwise new files would
    // land in a deleted folder.
    const QString query = QStringLiteral("mimeType = '") + QLatin1String(kFolderMime) +
                          QStringLiteral("' and trashed = false and name = '") + escapeDriveQuery(name) +
                          QStringLiteral("' and '") + parent + QStringLiteral("' in parents");
    auto next = [env, names, index, promise](QString id) { folderStep(env, names, index + 1, std::move(id), promise); };
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    whenDone(listFiles(env, query, QStringLiteral("files(id)"), 1, std::nullopt, uploadFailureMessage),
             [=](QFuture<json> found) {
                 try {
                     const json files = found.result();
                     // One entry was asked for, so among several folders of the same name the one
                     // Drive lists first is used. The return keeps the creation below for an empty
                     // list.
                     if (!files.empty()) return next(requireId(files.at(0), uploadFailureMessage(200)));
                 } catch (...) {
                     return fail(std::current_exception());
                 }
                 whenDone(createFolder(env, name, parent), [=](QFuture<QString> created) {
                     try {
                         next(created.result());
                     } catch (...) {
                         fail(std::current_exception());
                     }
                 });
             });
}

// ---------------------------------------------------------------------------------------------
// Waits

QFuture<void> timerWait(int seconds, CancelTokenPtr cancel) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The timer is also the context of both callbacks, so deleting it removes them together.
    auto* timer = new QTimer(uiContext());
    timer->setSingleShot(true);
    auto settle = [promise, timer](bool cancelled) {
        // Time-out and cancel both lead here, and whichever comes second finds the future finished
        // and does nothing.
        if (promise->future().isFinished()) return;
        if (cancelled) promise->setException(CancelledFailure(l10n()->cancelledStatus()));
        promise->finish();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, timer, [settle] { settle(false); });
    if (cancel) cancel->onCancel(timer, [settle] { settle(true); });
    // onCancel() runs its callback at once for a token that has already fired; the promise is then
    // finished and the timer is on its way out, so it isn't started.
    if (!promise->future().isFinished()) timer->start(seconds * 1000);
    return future;
}

// ---------------------------------------------------------------------------------------------
// Resumable upload

// The offset query's answer: where to go on, or the finished file when Drive already has it all.
struct OffsetAnswer {
    qint64 offset = 0;
    std::optional<DriveUploadResult> done;
};

// Returns none instead of throwing, because the callers differ: onChunk() turns it into a failure,
// while queryOffset() leaves the upload marked as not done.
std::optional<DriveUploadResult> uploadResultOf(const Answer& answer) {
    json body;
    try {
        body = json::parse(answer.body.constData(), answer.body.constData() + answer.body.size());
    } catch (const json::exception&) {
        return std::nullopt;
    }
    // The id is required, the link is optional: a missing or unusable link still gives a result,
    // just without one.
    const std::optional<QString> id = textMember(body, "id");
    if (!id || id->isEmpty()) return std::nullopt;
    // The link is opened in the browser later: only a web address is kept.
    std::optional<QString> link = textMember(body, "webViewLink");
    if (link && !isWebAddress(QUrl(*link))) link.reset();
    return DriveUploadResult{*id, link};
}

QFuture<OffsetAnswer> queryOffset(const Env& env, const QUrl& uploadUrl, qint64 totalSize, CancelTokenPtr cancel) {
    RequestPlan plan;
    plan.method = "PUT";
    plan.url = uploadUrl;
    plan.headers = {{"Content-Range", "bytes */" + QByteArray::number(totalSize)}};
    plan.manualRedirects = true;
    plan.cancel = std::move(cancel);
    auto promise = std::make_shared<QPromise<OffsetAnswer>>();
    promise->start();
    QFuture<OffsetAnswer> future = promise->future();
    whenDone(sendRequest(env, std::move(plan)), [promise, totalSize](QFuture<Answer> done) {
        try {
            const Answer answer = done.result();
            // Starts as offset 0 without a file. A status other than 308, 200 and 201 leaves it
            // so: the upload then goes on from the first byte, and the answer to that chunk
            // decides what happens.
            OffsetAnswer result;
            if (answer.status == 308) {
                // "bytes=0-262143" means 262144 bytes are held, so that is the next offset;
                // without the header it is 0. The cap keeps an answer larger than the file from
                // giving an offset past its end.
                result.offset = qMin(parseUploadedRange(answer.header("range")), totalSize);
            } else if (answer.status == 200 || answer.status == 201) {
                result.done = uploadResultOf(answer);
            }
            promise->addResult(result);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// One upload from start to end. start() opens a session and gets its address, then sendChunk() and
// onChunk() alternate until Drive answers with the finished file. A lost chunk takes the detour
// through retryAfter(), which waits, asks for the offset and returns to sendChunk(). One request
// is under way at a time, so offset_ and attempts_ need no lock. The run owns itself and is
// deleted after succeed() or settle().
class UploadRun : public QObject {
public:
    UploadRun(Env env, QString path, QString parentId, QString mimeType,
              std::function<void(const DownloadProgress&)> onProgress, CancelTokenPtr cancel)
        : env_(std::move(env)),
          path_(std::move(path)),
          parentId_(std::move(parentId)),
          mimeType_(std::move(mimeType)),
          onProgress_(std::move(onProgress)),
          cancel_(std::move(cancel)),
          file_(std::make_shared<QFile>(path_)) {
        // With a token of its own when none was given, the rest of the class can use cancel_
        // without a null check.
        if (!cancel_) cancel_ = makeCancelToken();
        // Options may bring another way of waiting; timerWait() is the default.
        wait_ = env_.options.wait ? env_.options.wait : DriveConnection::RetryWait(timerWait);
    }

    QFuture<DriveUploadResult> start() {
        QFuture<DriveUploadResult> future = promise_.future();
        promise_.start();
        // A cancel ends the upload at once, whatever is under way: the request in flight and the
        // offset query abort themselves on the same token, a retry wait is left behind.
        cancel_->onCancel(this, [this] { fail(CancelledFailure(l10n()->cancelledStatus())); });
        if (settled_) return future;
        // Unbuffered: the chunks' windows read the file by position, straight into Qt's send buffer.
        if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            fail(lastFileFailure(FileFailure::Action::read, path_));
            return future;
        }
        // Read once and used for the rest of the upload: Drive is told this size at the start and
        // again with the chunks. Bytes added to the file later are not sent.
        size_ = file_->size();
        nlohmann::ordered_json meta;
        meta["name"] = QFileInfo(path_).fileName().toStdString();
        meta["parents"] = nlohmann::ordered_json::array({parentId_.toStdString()});
        RequestPlan plan;
        plan.method = "POST";
        // Opens the session; the content follows in separate requests. The fields named here also
        // shape the answer to the last chunk, from which uploadResultOf() takes the id and the
        // link.
        plan.url = endpoint(env_.options.uploadBase, QStringLiteral("/upload/drive/v3/files"),
                            {{QStringLiteral("uploadType"), QStringLiteral("resumable")},
                             {QStringLiteral("supportsAllDrives"), QStringLiteral("true")},
                             {QStringLiteral("fields"), QStringLiteral("id,webViewLink")}});
        plan.headers = {{"Content-Type", "application/json; charset=UTF-8"},
                        {"X-Upload-Content-Type", mimeType_.toUtf8()},
                        {"X-Upload-Content-Length", QByteArray::number(size_)}};
        plan.body = QByteArray::fromStdString(meta.dump());
        plan.cancel = cancel_;
        // Copied before the plan is moved, because a relative Location has to be resolved against
        // the address it came from.
        const QUrl startUrl = plan.url;
        whenDone(sendRequest(env_, std::move(plan)), this, [this, startUrl](QFuture<Answer> done) {
            if (settled_) return;
            try {
                const Answer answer = done.result();
                const std::optional<QByteArray> location = answer.header("location");
                // The session address comes in the Location header, so a 200 without one is a
                // failed start too.
                if (answer.status == 200 && location && !location->isEmpty()) {
                    uploadUrl_ = startUrl.resolved(QUrl::fromEncoded(*location));
                    sendChunk();
                    return;
                }
                CatalogueText message = answer.status == 403 ? catalogueText(&AppLocalizations::driveUploadPermissionNotGranted)
                                                             : catalogueText(&AppLocalizations::uploadStartFailedHttp, answer.status);
                fail(failureIn<NetworkFailure>(std::move(message), answer.bodyText()));
            } catch (...) {
                // A failed start ends the upload without a retry: retryAfter() needs a session
                // address to ask for the offset, and there is none yet.
                fail(std::current_exception());
            }
        });
        return future;
    }

private:
    void sendChunk() {
        // In onChunk() the progress callback runs just before this call; if it cancelled the
        // upload, the run is already settled.
        if (settled_) return;
        if (cancel_->isCancelled()) {
            fail(CancelledFailure(l10n()->cancelledStatus()));
            return;
        }
        RequestPlan plan;
        plan.method = "PUT";
        plan.url = uploadUrl_;
        plan.manualRedirects = true;
        plan.cancel = cancel_;
        if (size_ == 0) {
            plan.headers = {{"Content-Range", "bytes */0"}};
        } else if (offset_ >= size_) {
            // Drive holds every byte without having closed the upload: ask it for the file.
            plan.headers = {{"Content-Range", "bytes */" + QByteArray::number(size_)}};
        } else {
            // `end` is exclusive, while the header names the last byte itself. With 10 bytes and a
            // chunk size of 4 the ranges are 0-3/10, 4-7/10 and 8-9/10; qMin makes the last one
            // shorter.
            const qint64 end = qMin(offset_ + env_.options.chunkSize, size_);
            // The chunk is read from the file while it is sent: no copy of it is held in memory. A
            // file that shrinks while a chunk is on its way ends that request, and the retry lands here.
            if (file_->size() < end) {
                fail(failureIn<AppFailure>(catalogueText(&AppLocalizations::cantRead, QFileInfo(path_).fileName()),
                                file_->error() != QFileDevice::NoError ? file_->errorString()
                                                                       : QStringLiteral("the file got shorter during the upload")));
                return;
            }
            plan.headers = {{"Content-Range", "bytes " + QByteArray::number(offset_) + '-' + QByteArray::number(end - 1) +
                                                  '/' + QByteArray::number(size_)}};
            // Captures its values by copy: a 401 calls it again for the same chunk, and the window
            // must not depend on the run's current state. The shared file stays alive as long as a
            // window uses it.
            plan.bodyDevice = [file = file_, from = offset_, length = end - offset_] {
                return new FileWindow(file, from, length);
            };
        }
        whenDone(sendRequest(env_, std::move(plan)), this, [this](QFuture<Answer> done) { onChunk(done); });
    }

    void onChunk(QFuture<Answer> done) {
        if (settled_) return;
        Answer answer;
        try {
            answer = done.result();
        } catch (const CancelledFailure& f) {
            fail(f);
            return;
        } catch (const std::exception& e) {
            retryAfter(describeError(e), std::nullopt);
            return;
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        // Either status means Drive has closed the upload and describes the file, whichever chunk
        // this was.
        if (answer.status == 200 || answer.status == 201) {
            const std::optional<DriveUploadResult> result = uploadResultOf(answer);
            if (!result) {
                fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::uploadFailedHttp, answer.status), QStringLiteral("the answer names no file id")));
                return;
            }
            // Reported before succeed(), so the progress reaches the full size before the future
            // finishes.
            report(size_);
            succeed(*result);
            return;
        }
        if (answer.status == 308) {
            // Taken from Drive's answer and not from what was sent, since Drive may keep less. If
            // bytes 0-3 went out and the answer says "bytes=0-1", the next chunk starts at 2.
            offset_ = qMin(parseUploadedRange(answer.header("range")), size_);
            // The retry limit counts failures in a row, so a long upload isn't ended by scattered
            // ones.
            attempts_ = 0;
            report(offset_);
            sendChunk();
            return;
        }
        // A 4xx would come again for the same request, so it ends the upload; from 500 on the
        // fault is the server's and a retry may help.
        if (answer.status < 500) {
            fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::uploadFailedHttp, answer.status), answer.bodyText()));
            return;
        }
        retryAfter(QStringLiteral("HTTP %1 %2").arg(answer.status).arg(answer.bodyText()), answer.status);
    }

    // After a lost chunk or a server error: wait 2^attempt seconds, ask where to go on, go on.
    void retryAfter(const QString& reason, std::optional<int> status) {
        ++attempts_;
        // Once the limit is passed, the last reason becomes the failure's detail. The message
        // names the HTTP status if there was one and otherwise speaks of an interruption.
        if (attempts_ > DriveConnection::kMaxRetries) {
            fail(failureIn<NetworkFailure>(status ? catalogueText(&AppLocalizations::uploadFailedHttp, *status) : catalogueText(&AppLocalizations::uploadInterrupted), reason));
            return;
        }
        // The first retry waits 2 seconds, the second 4, the third 8, which gives a struggling
        // server growing room.
        const int seconds = 1 << attempts_;
        logger().warning(QStringLiteral("upload of %1: chunk at %2 failed, retry %3 in %4 s")
                             .arg(QFileInfo(path_).fileName())
                             .arg(offset_)
                             .arg(attempts_)
                             .arg(seconds),
                         reason);
        whenDone(wait_(seconds, cancel_), this, [this](QFuture<void> waited) {
            if (settled_) return;
            // The wait can end through the token or by its own future being cancelled; both count
            // as a cancel of the upload.
            if (cancel_->isCancelled() || waited.isCanceled()) {
                fail(CancelledFailure(l10n()->cancelledStatus()));
                return;
            }
            try {
                waited.waitForFinished();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            // Asks instead of sending from offset_ again, because part of the failed chunk, or all
            // of it, may have arrived.
            whenDone(queryOffset(env_, uploadUrl_, size_, cancel_), this, [this](QFuture<OffsetAnswer> queried) {
                if (settled_) return;
                try {
                    const OffsetAnswer at = queried.result();
                    // The lost answer may have been the one to the last chunk; the file is then
                    // complete and nothing is sent again.
                    if (at.done) {
                        report(size_);
                        succeed(*at.done);
                        return;
                    }
                    // attempts_ is left as it is: a successful query doesn't show that chunks get
                    // through, and resetting it here could keep a failing upload going without
                    // end.
                    offset_ = at.offset;
                    sendChunk();
                } catch (...) {
                    // A failed query ends the upload; it isn't retried itself.
                    fail(std::current_exception());
                }
            });
        });
    }

    // `done` counts bytes Drive has confirmed, not bytes handed to the network, so it can stand
    // still while a chunk is on its way.
    void report(qint64 done) {
        if (onProgress_) onProgress_(DownloadProgress{done, size_});
    }

    void succeed(const DriveUploadResult& result) {
        if (settled_) return;
        settled_ = true;
        file_->close();
        promise_.addResult(result);
        promise_.finish();
        deleteLater();
    }

    template <typename Failure>
    void fail(const Failure& failure) {
        settle(asExceptionPtr(failure));
    }

    void settle(std::exception_ptr failure) {
        // A cancel can come while an answer is already queued; the later of the two stops here.
        if (settled_) return;
        settled_ = true;
        file_->close();
        promise_.setException(failure);
        promise_.finish();
        deleteLater();
    }

    Env env_;
    QString path_;
    QString parentId_;
    QString mimeType_;
    std::function<void(const DownloadProgress&)> onProgress_;
    CancelTokenPtr cancel_;
    DriveConnection::RetryWait wait_;
    // Shared with the windows of the chunks, which belong to their replies and may outlive the run
    // for a moment.
    std::shared_ptr<QFile> file_;
    QPromise<DriveUploadResult> promise_;
    QUrl uploadUrl_;
    qint64 size_ = 0;
    // The number of bytes Drive has confirmed, and so the position of the next chunk.
    qint64 offset_ = 0;
    int attempts_ = 0;
    bool settled_ = false;
};

// ---------------------------------------------------------------------------------------------
// Content

// Strict UTF-8: malformed bytes are an error, not replacement characters.
QString decodeUtf8Strictly(const QByteArray& bytes, const QString& fileId) {
    // Stateless: a sequence cut off at the end is an error too, not a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::subtitleFileNotUtf8, fileId));
    return text;
}

// Drive's RFC 3339 times ("2024-05-01T08:00:01.123Z"); a time without zone counts as UTC.
std::optional<QDateTime> parseDriveTime(const QString& text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    // Changes the label and not the clock time: "2024-05-01T08:00:00" becomes 08:00 UTC. A text
    // with an offset is converted by the next line, so 15:00+07:00 also ends as 08:00 UTC.
    if (parsed.timeSpec() == Qt::LocalTime) parsed.setTimeSpec(Qt::UTC);
    return parsed.toUTC();
}

QString randomBoundary() {
    QString out = QStringLiteral("cutloom_");
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The boundary must not occur in the backup text it separates; 32 random characters make that
    // practically impossible. bounded(36) gives 0 to 35, the indexes of the 36 characters without
    // the closing zero.
    for (int i = 0; i < 32; ++i) out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return out;
}

Env envOf(const DriveConnection& drive) {
    return Env{drive.http(), drive.authorization(), drive.options()};
}

}  // namespace

DriveConnection::DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization,
                                 Options options)
    : http_(http), authorization_(std::move(authorization)), options_(std::move(options)) {
    // Zero and negative values stand for the defaults. With a chunk size of 0, sendChunk() would
    // compute an empty range at the same offset again and again. Drive expects chunks other than
    // the last to be multiples of 256 KiB, so a size given here has to be one.
    if (options_.chunkSize <= 0) options_.chunkSize = kChunkSize;
    if (options_.transferTimeoutMs <= 0) options_.transferTimeoutMs = kTransferTimeoutMs;
}

DriveConnection::DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization)
    : DriveConnection(http, std::move(authorization), Options{}) {}

QFuture<DriveUser> DriveConnection::aboutUser() const {
    RequestPlan plan;
    plan.url = endpoint(options_.apiBase, QStringLiteral("/drive/v3/about"), {{QStringLiteral("fields"), QStringLiteral("user")}});
    return requestJson<DriveUser>(envOf(*this), std::move(plan), readFailureMessage, [](const json& body) {
        DriveUser user;
        const json* u = nullptr;
        if (body.is_object()) {
            const auto it = body.find("user");
            if (it != body.end()) u = &*it;
        }
        // An answer without a "user" object isn't a failure: the DriveUser comes back with both
        // fields unset, and the caller has to cope with that.
        if (u) {
            user.email = textMember(*u, "emailAddress");
            user.displayName = textMember(*u, "displayName");
        }
        return user;
    });
}

QFuture<QString> DriveConnection::ensureFolderPath(const QStringList& names) const {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    // "root" is Drive's own alias for the top folder. With an empty list of names, the future
    // resolves to that alias itself.
    folderStep(envOf(*this), names, 0, QStringLiteral("root"), promise);
    return future;
}

QFuture<DriveUploadResult> DriveConnection::uploadFile(const QString& localPath, const QString& parentId,
                                                       const QString& mimeType,
                                                       std::function<void(const DownloadProgress&)> onProgress,
                                                       CancelTokenPtr cancel) const {
    auto* run = new UploadRun(envOf(*this), localPath, parentId, mimeType, std::move(onProgress), std::move(cancel));
    return run->start();
}

QFuture<qint64> DriveConnection::queryUploadOffset(const QUrl& uploadUrl, qint64 totalSize, CancelTokenPtr cancel) const {
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    QFuture<qint64> future = promise->future();
    whenDone(queryOffset(envOf(*this), uploadUrl, totalSize, std::move(cancel)), [promise](QFuture<OffsetAnswer> done) {
        try {
            const OffsetAnswer answer = done.result();
            // A finished upload has no offset to continue at: the rule's 0 stands.
            promise->addResult(answer.done ? 0 : answer.offset);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<QString> DriveConnection::downloadText(const QString& fileId) const {
    try {
        // Checked first because the id goes into the path as it stands. The failure is returned
        // inside the future, so callers have one place to handle errors.
        requireDriveFileId(fileId);
    } catch (const AppFailure& f) {
        return QtFuture::makeExceptionalFuture<QString>(f);
    }
    RequestPlan plan;
    // alt=media asks for the file's content; without it Drive would answer with the metadata. The
    // body is plain text, hence sendRequest() and not requestJson().
    plan.url = endpoint(options_.apiBase, QStringLiteral("/drive/v3/files/") + fileId, {{QStringLiteral("alt"), QStringLiteral("media")}});
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    whenDone(sendRequest(envOf(*this), std::move(plan)), [promise, fileId](QFuture<Answer> done) {
        try {
            const Answer answer = done.result();
            if (answer.status != 200) {
                throw failureIn<NetworkFailure>(catalogueText(&AppLocalizations::driveFileReadFailed, answer.status), answer.bodyText());
            }
            promise->addResult(decodeUtf8Strictly(answer.body, fileId));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<QString> DriveConnection::uploadBackup(const QString& folderId, const QString& archiveText) const {
    const Env env = envOf(*this);
    const QByteArray bytes = archiveText.toUtf8();
    // Searching first is what keeps one backup per folder: Drive would accept a second file of the
    // same name, so creating blindly would add one with each save.
    const QString query = QStringLiteral("name = '") + QLatin1String(kBackupName) + QStringLiteral("' and '") +
                          folderId + QStringLiteral("' in parents and trashed = false");
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto finishWith = [promise](QFuture<QString> done) {
        try {
            promise->addResult(done.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    whenDone(listFiles(env, query, QStringLiteral("files(id)"), 1, std::nullopt, uploadFailureMessage),
             [=](QFuture<json> found) {
                 QString existing;
                 try {
                     const json files = found.result();
                     // requireId() refuses an empty id, so an empty `existing` afterwards means
                     // one thing: no backup was found.
                     if (!files.empty()) existing = requireId(files.at(0), uploadFailureMessage(200));
                 } catch (...) {
                     promise->setException(std::current_exception());
                     promise->finish();
                     return;
                 }
                 RequestPlan plan;
                 if (!existing.isEmpty()) {
                     // New content for the same file: it keeps its id, name and folder.
                     plan.method = "PATCH";
                     plan.url = endpoint(env.options.uploadBase, QStringLiteral("/upload/drive/v3/files/") + existing,
                                         {{QStringLiteral("uploadType"), QStringLiteral("media")},
                                          {QStringLiteral("fields"), QStringLiteral("id")}});
                     plan.headers = {{"Content-Type", "application/json"}};
                     // With uploadType=media the body is the content alone; name and folder need
                     // no mention, as they don't change.
                     plan.body = bytes;
                 } else {
                     nlohmann::ordered_json meta;
                     meta["name"] = kBackupName;
                     meta["parents"] = nlohmann::ordered_json::array({folderId.toStdString()});
                     // A new file needs its name and folder along with its content, so the body
                     // has two parts: the metadata first, then the archive.
                     const QByteArray boundary = randomBoundary().toLatin1();
                     plan.method = "POST";
                     plan.url = endpoint(env.options.uploadBase, QStringLiteral("/upload/drive/v3/files"),
                                         {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                                          {QStringLiteral("fields"), QStringLiteral("id")}});
                     plan.headers = {{"Content-Type", "multipart/related; boundary=" + boundary}};
                     // Two hyphens before the boundary open a part, and two more after it close
                     // the whole body. The blank line ends a part's headers; without it the JSON
                     // would be read as one of them.
                     plan.body = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                                 QByteArray::fromStdString(meta.dump()) + "\r\n--" + boundary +
                                 "\r\nContent-Type: application/json\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
                 }
                 whenDone(requestJson<QString>(env, std::move(plan), uploadFailureMessage,
                                               [](const json& body) { return requireId(body, uploadFailureMessage(200)); }),
                          finishWith);
             });
    return future;
}

QFuture<QList<DriveFileEntry>> DriveConnection::listBackups() const {
    const QString query = QStringLiteral("name = '") + QLatin1String(kBackupName) + QStringLiteral("' and trashed = false");
    auto promise = std::make_shared<QPromise<QList<DriveFileEntry>>>();
    promise->start();
    QFuture<QList<DriveFileEntry>> future = promise->future();
    // Asks for the 50 most recently changed backups, across folders and not in a particular one.
    whenDone(listFiles(envOf(*this), query, QStringLiteral("files(id,name,mimeType,modifiedTime,parents)"), 50,
                       QStringLiteral("modifiedTime desc"), readFailureMessage),
             [promise](QFuture<json> done) {
                 try {
                     QList<DriveFileEntry> entries;
                     // result() throws when the listing failed, so it is called inside the try.
                     for (const json& file : done.result()) {
                         DriveFileEntry entry;
                         // Missing details don't drop an entry: the id becomes empty, the name
                         // gets a placeholder and the time stays unset, also when its text can't
                         // be read.
                         entry.id = textMember(file, "id").value_or(QString());
                         entry.name = textMember(file, "name").value_or(QStringLiteral("(tanpa nama)"));
                         if (const auto time = textMember(file, "modifiedTime")) {
                             entry.modifiedTime = parseDriveTime(*time);
                         }
                         entries.append(entry);
                     }
                     promise->addResult(entries);
                 } catch (...) {
                     promise->setException(std::current_exception());
                 }
                 promise->finish();
             });
    return future;
}

qint64 parseUploadedRange(const std::optional<QByteArray>& header) {
    static const QRegularExpression pattern(QStringLiteral("bytes=\\d+-(\\d+)"));
    // Drive leaves the header out when it holds nothing yet; the empty text then doesn't match and
    // gives 0. "bytes=0-99" gives 100, the first byte still to be sent.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.value_or(QByteArray())));
    if (!match.hasMatch()) return 0;
    bool ok = false;
    // A number too long for 64 bits clears `ok` and counts as nothing uploaded, which costs a
    // repeated transfer and no skipped bytes.
    const qint64 last = match.captured(1).toLongLong(&ok);
    // A last byte that leaves no room for the next one is no offset a file can have.
    if (!ok || !checkedInteger(last, std::numeric_limits<qint64>::max() - 1)) return 0;
    return last + 1;
}

void requireDriveFileId(const QString& id) {
    // Refuses an empty id, and one with a slash, a dot or a question mark, which would change the
    // address it is put into.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!pattern.match(id).hasMatch()) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::invalidDriveFileId));
    }
}

QUrl driveMediaUrl(const QUrl& apiBase, const QString& fileId) {
    QUrl url(apiBase);
    QString base = url.path(QUrl::FullyEncoded);
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // The id is encoded by itself, so a slash in it can't start a new path segment: a/b becomes
    // a%2Fb. TolerantMode then keeps the escapes.
    url.setPath(base + QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(fileId)),
                QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("alt"), QStringLiteral("media"));
    // Needed for files in shared drives, which Drive otherwise reports as not found. The address
    // carries no token, so a request for a private file has to bring its own Authorization header.
    query.addQueryItem(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    url.setQuery(query);
    return url;
}

}  // namespace cutloom
