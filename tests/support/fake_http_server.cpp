#include "tests/support/fake_http_server.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace cutloom::test {

namespace {
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
// Acknowledges what arrived at once instead of delaying the ACK. Qt's HTTP client sends with Nagle's
// algorithm on: the last piece of a request body (below one segment, up to 64 KiB on the loopback)
// waits for the ACK of what went before, and on a kept-alive connection that already answered the
// kernel delays that ACK by 40 ms or more: a wait at the end of every request that is neither side's
// work, and that a chunked upload would pay once per chunk. The kernel drops the flag again as it
// sees fit, so it is set after every read.
void acknowledgeAtOnce(QTcpSocket* socket) {
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
    const int on = 1;
    ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}
}  // namespace

HttpResponse HttpResponse::json(const QByteArray& body, int status) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.withHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::text(const QByteArray& body, int status) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.withHeader("Content-Type", "text/plain; charset=utf-8");
    return r;
}

HttpResponse& HttpResponse::withHeader(const QByteArray& name, const QByteArray& value) {
    headers.append(qMakePair(name, value));
    return *this;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    fallback_ = [](const HttpRequest&) { return HttpResponse::text("not found", 404); };
}

FakeHttpServer::~FakeHttpServer() {
    // The sockets are children of the listening server, which is destroyed after our other members:
    // cut them loose first so that their disconnect signals never reach a half-destroyed server.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    server_.close();
}

bool FakeHttpServer::listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

quint16 FakeHttpServer::port() const { return server_.serverPort(); }

QUrl FakeHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeHttpServer::on(const QByteArray& method, const QString& path, Handler handler) {
    routes_.prepend(Route{method, path, std::move(handler)});
}

void FakeHttpServer::on(const QByteArray& method, const QString& path, const HttpResponse& fixed) {
    on(method, path, [fixed](const HttpRequest&) { return fixed; });
}

void FakeHttpServer::serveFile(const QString& path, const QByteArray& content, const QByteArray& etag) {
    on("*", path, [content, etag](const HttpRequest& request) {
        HttpResponse r;
        r.withHeader("Content-Type", "application/octet-stream");
        r.withHeader("Accept-Ranges", "bytes");
        if (!etag.isEmpty()) {
            r.withHeader("ETag", etag);
        }
        const QByteArray range = request.header("range");
        static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto m = re.match(QString::fromLatin1(range));
        if (!range.isEmpty() && m.hasMatch()) {
            const qint64 from = m.captured(1).toLongLong();
            qint64 to = m.captured(2).isEmpty() ? content.size() - 1 : m.captured(2).toLongLong();
            if (from >= content.size()) {
                r.status = 416;
                r.withHeader("Content-Range", "bytes */" + QByteArray::number(content.size()));
                return r;
            }
            to = qMin<qint64>(to, content.size() - 1);
            r.status = 206;
            r.body = content.mid(from, to - from + 1);
            r.withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                                                   '/' + QByteArray::number(content.size()));
            return r;
        }
        r.body = content;
        return r;
    });
}

void FakeHttpServer::setFallback(Handler handler) { fallback_ = std::move(handler); }

void FakeHttpServer::setBodyCut(BodyCut cut, std::function<void(const HttpRequest&)> onCut) {
    bodyCut_ = std::move(cut);
    onCut_ = std::move(onCut);
}

int FakeHttpServer::hangingConnections() const {
    int n = 0;
    for (QTcpSocket* socket : hanging_) {
        n += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return n;
}

int FakeHttpServer::requestCount(const QString& path) const {
    int n = 0;
    for (const auto& r : requests_) {
        n += r.path == path ? 1 : 0;
    }
    return n;
}

void FakeHttpServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            cuts_.remove(socket);
            hanging_.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket* socket) {
    buffers_[socket] += socket->readAll();
    acknowledgeAtOnce(socket);
    // Several requests may arrive on one keep-alive connection. The buffer is looked up anew on each
    // turn: answering may close the socket, which drops its buffer.
    QPointer<QTcpSocket> guard(socket);
    while (guard && buffers_.contains(socket)) {
        QByteArray& buffer = buffers_[socket];
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromUtf8(first.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        }
        const qint64 length = request.header("content-length").toLongLong();
        if (bodyCut_ && !cuts_.contains(socket)) {
            cuts_.insert(socket, bodyCut_(request));
        }
        const qint64 cut = cuts_.value(socket, -1);
        if (cut >= 0 && cut <= length && buffer.size() >= headerEnd + 4 + cut) {
            request.body = buffer.mid(headerEnd + 4, cut);
            requests_.append(request);
            if (!recordBodies_) {
                requests_.last().body.clear();
            }
            buffers_.remove(socket);
            cuts_.remove(socket);
            if (onCut_) {
                onCut_(request);
            }
            socket->abort();
            return;
        }
        if (buffer.size() < headerEnd + 4 + length) {
            // Room for the whole request at once: a large body is not copied again as it grows.
            if (buffer.capacity() < headerEnd + 4 + length) {
                buffer.reserve(headerEnd + 4 + length);
            }
            return;  // wait for the rest of the body
        }
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        cuts_.remove(socket);
        requests_.append(request);
        if (!recordBodies_) {
            requests_.last().body.clear();
        }
        Q_EMIT requestReceived(request);
        answer(socket, request);
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const HttpRequest& request) {
    Handler handler = fallback_;
    for (const auto& route : routes_) {
        if ((route.method == "*" || route.method == request.method) && route.path == request.path) {
            handler = route.handler;
            break;
        }
    }
    const HttpResponse response = handler(request);
    if (response.neverAnswer) {
        hanging_.insert(socket);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    const QByteArray method = request.method;
    auto send = std::make_shared<std::function<void()>>();
    *send = [this, guard, response, method, weak = std::weak_ptr<std::function<void()>>(send)] {
        if (!guard) return;
        if (response.heldUntil && !response.heldUntil()) {
            // Asked again shortly; the closure keeps itself alive through the timer's copy.
            if (const auto again = weak.lock()) QTimer::singleShot(5, this, [again] { (*again)(); });
            return;
        }
        sendResponse(guard, response, method);
    };
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [send] { (*send)(); });
    } else {
        (*send)();
    }
}

void FakeHttpServer::sendResponse(QTcpSocket* socket, const HttpResponse& response, const QByteArray& method) {
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& h : response.headers) {
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    socket->write(head);
    if (method == "HEAD") {
        return;
    }
    QByteArray body = response.body;
    if (response.stallAfter >= 0) {
        socket->write(body.left(response.stallAfter));
        socket->flush();
        hanging_.insert(socket);
        return;
    }
    const bool truncate = response.truncateAfter >= 0 && response.truncateAfter < body.size();
    if (truncate) {
        body.truncate(response.truncateAfter);
    }
    if (response.chunkSize <= 0) {
        socket->write(body);
        if (truncate) {
            socket->flush();
            socket->disconnectFromHost();
        }
        return;
    }
    // Piece by piece, one per event-loop turn, so that clients see progress.
    QPointer<QTcpSocket> guard(socket);
    auto offset = std::make_shared<qint64>(0);
    // The step knows itself weakly; only the pending timer holds it, so it goes with the last piece.
    auto step = std::make_shared<std::function<void()>>();
    *step = [guard, body, offset, weakStep = std::weak_ptr<std::function<void()>>(step), truncate,
             size = response.chunkSize] {
        if (!guard) {
            return;
        }
        guard->write(body.mid(*offset, size));
        *offset += size;
        if (*offset < body.size()) {
            if (auto next = weakStep.lock()) {
                QTimer::singleShot(1, guard, [next] { (*next)(); });
            }
        } else if (truncate) {
            guard->flush();
            guard->disconnectFromHost();
        }
    };
    (*step)();
}

}  // namespace cutloom::test
