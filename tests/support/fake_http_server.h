#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to web services that cannot be
// reached here. Routes answer by method and path; every request is recorded for the test to inspect.
// Runs on the test's own event loop (use QTRY_* / QSignalSpy while the code under test works).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

namespace cutloom::test {

struct HttpRequest {
    QByteArray method;
    QString path;          // without the query
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;          // wait before answering
    // When set, the answer waits (after delayMs) until this returns true: a test releases it once
    // it has done what must come before the answer.
    std::function<bool()> heldUntil;
    bool dropConnection = false;  // close the socket without answering
    // Send the body in pieces of this size, one piece per event-loop turn (0: all at once).
    int chunkSize = 0;
    // Stop after this many body bytes and close (simulates a broken download); -1: send all.
    qint64 truncateAfter = -1;
    // Read the request and never answer, keeping the connection open (a host that hangs).
    bool neverAnswer = false;
    // Send the head and this many body bytes, then nothing more, keeping the connection open
    // (a transfer that stalls); -1: no stall.
    qint64 stallAfter = -1;

    static HttpResponse json(const QByteArray& body, int status = 200);
    static HttpResponse text(const QByteArray& body, int status = 200);
    HttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(quint16 port = 0);  // on 127.0.0.1, on `port` or (0) a free one
    quint16 port() const;
    // "http://127.0.0.1:<port>" + path
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // A route for METHOD + exact path ("*" as method matches any). Later routes win.
    void on(const QByteArray& method, const QString& path, Handler handler);
    void on(const QByteArray& method, const QString& path, const HttpResponse& fixed);
    // Serves `content` with Range support (206 for "bytes=N-" and "bytes=N-M"), and an ETag when given.
    void serveFile(const QString& path, const QByteArray& content, const QByteArray& etag = {});
    // What unrouted requests get (404 by default).
    void setFallback(Handler handler);
    // Asked once a request's head has arrived: after how many body bytes to close the connection
    // without answering (-1: read the whole request). The cut request (with the bytes that came) is
    // recorded and handed to `onCut`. Simulates a connection lost in the middle of an upload.
    using BodyCut = std::function<qint64(const HttpRequest& head)>;
    void setBodyCut(BodyCut cut, std::function<void(const HttpRequest& partial)> onCut);
    // Off: recorded requests keep no body (handlers still get it); for large uploads.
    void setRecordBodies(bool record) { recordBodies_ = record; }

    QList<HttpRequest> requests() const { return requests_; }
    // Connections left hanging by neverAnswer or stallAfter that the client has not closed yet.
    int hangingConnections() const;
    int requestCount(const QString& path) const;
    void clearRequests() { requests_.clear(); }

Q_SIGNALS:
    void requestReceived(const cutloom::test::HttpRequest& request);

private:
    void onConnection();
    void onReadyRead(class QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpRequest& request);
    void sendResponse(QTcpSocket* socket, const HttpResponse& response, const QByteArray& method);

    QTcpServer server_;
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    QList<Route> routes_;
    Handler fallback_;
    BodyCut bodyCut_;
    std::function<void(const HttpRequest&)> onCut_;
    QHash<QTcpSocket*, qint64> cuts_;  // the decided cut of the request being read on a socket
    bool recordBodies_ = true;
    QList<HttpRequest> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QSet<QTcpSocket*> hanging_;
};

}  // namespace cutloom::test
