#pragma once
// A stand-in for the Google Drive v3 web API on a FakeHttpServer (127.0.0.1), for the suites of the
// Drive connection, the media import, backups and the publish run, and for the benchmark and the
// stand-alone fake Google server. It keeps state like Drive does: files with names, parents, MIME
// types, the bin flag, content and modification times; it speaks the requests the application sends:
//   GET  /drive/v3/about?fields=user
//   GET  /drive/v3/files?q=…&fields=files(…)&pageSize=…&orderBy=modifiedTime desc
//   POST /drive/v3/files?fields=…            JSON metadata (folders and empty files)
//   GET  /drive/v3/files/<id>[?alt=media]    metadata, or the content (with Range)
//   POST /upload/drive/v3/files?uploadType=multipart   multipart/related: metadata + content
//   PATCH /upload/drive/v3/files/<id>?uploadType=media   new content
//   POST /upload/drive/v3/files?uploadType=resumable     a session; its URL in "Location"
//   PUT  <session URL>   a chunk ("Content-Range: bytes A-B/N"), or a status query ("bytes */N"):
//        308 with "Range: bytes=0-X" until the last byte, then 200 with the file
// A query term it does not know, a chunk whose range does not fit or a missing bearer token are
// answered with Drive's error JSON (400 / 401) and counted in protocolErrors(), so a suite sees a
// request the real service would refuse.
//
// Scripted failures: whole answers for any request (failNext), and faults of the next upload chunks
// (5xx, 404, a connection dropped before or in the middle of the chunk's body, a stalled answer, a
// 308 confirming fewer bytes than were sent, a 308 without "Range").
//
// Content is kept in memory, or (keepContent(false)) in a temporary file with only its size and
// SHA-256 in memory, so that a large upload is not held twice by a process that also uploads it.
// Runs on the event loop of the thread that owns the FakeHttpServer.

#include "tests/support/fake_http_server.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace cutloom::test {

inline constexpr char kDriveFolderMime[] = "application/vnd.google-apps.folder";

// The bytes of a Drive file: in memory, or in a temporary file.
class FakeDriveContent {
public:
    explicit FakeDriveContent(bool inMemory = true);
    ~FakeDriveContent();
    FakeDriveContent(const FakeDriveContent&) = delete;
    FakeDriveContent& operator=(const FakeDriveContent&) = delete;

    qint64 size() const { return size_; }
    void append(const QByteArray& bytes);
    void truncate(qint64 size);
    void assign(const QByteArray& bytes);
    // [from, from + length) clamped to the content.
    QByteArray read(qint64 from, qint64 length) const;
    // Everything (only for contents that fit in memory).
    QByteArray bytes() const { return read(0, size_); }
    // 64 lower-case hex digits.
    QByteArray sha256Hex() const;

private:
    bool inMemory_;
    QByteArray memory_;
    std::unique_ptr<QTemporaryFile> file_;
    qint64 size_ = 0;
};

struct FakeDriveFile {
    QString id;
    QString name;
    QString mimeType;
    QStringList parents;
    bool trashed = false;
    bool nameHidden = false;  // answers leave the name out
    QDateTime modifiedTime;   // UTC; null: Drive gives none
    std::shared_ptr<FakeDriveContent> content;
    bool isFolder() const { return mimeType == QLatin1String(kDriveFolderMime); }
    QString webViewLink() const;
};

// One PUT to an upload session as the server saw it.
struct FakeUploadPut {
    QByteArray contentRange;
    qint64 contentLength = -1;  // -1: no header
    qint64 bodyBytes = 0;       // bytes that arrived (fewer when the connection was cut)
    bool statusQuery = false;   // "bytes */N" without body
    int answeredStatus = 0;     // 0: no answer (dropped or stalled)
};

struct FakeChunkFault {
    enum class Kind {
        none,           // answer as usual (a chunk that goes through)
        status,         // answer `status` and keep nothing of the chunk
        dropBeforeBody, // close the connection when the head has arrived (nothing kept)
        dropInBody,     // keep the first `bytes` bytes of the body, then close without answering
        stall,          // read the chunk, never answer, keep the connection open (nothing kept)
        confirmFewer,   // keep only the first `bytes` bytes and answer 308 with that range
        rangeless308,   // forget the session's bytes and answer 308 without "Range"
    };
    Kind kind = Kind::none;
    int status = 0;
    qint64 bytes = 0;
    static FakeChunkFault withStatus(int status) { return {Kind::status, status, 0}; }
    static FakeChunkFault dropBeforeBody() { return {Kind::dropBeforeBody, 0, 0}; }
    static FakeChunkFault dropInBody(qint64 kept) { return {Kind::dropInBody, 0, kept}; }
    static FakeChunkFault stall() { return {Kind::stall, 0, 0}; }
    static FakeChunkFault confirmFewer(qint64 kept) { return {Kind::confirmFewer, 0, kept}; }
    static FakeChunkFault rangeless308() { return {Kind::rangeless308, 0, 0}; }
};

class FakeDriveServer : public QObject {
    Q_OBJECT
public:
    // Takes over `http`'s fallback handler: routes added to `http` with `on` (the OAuth endpoints of
    // a fake Google) still win over the Drive paths.
    explicit FakeDriveServer(FakeHttpServer* http, QObject* parent = nullptr);
    ~FakeDriveServer() override;

    FakeHttpServer* http() const { return http_; }
    // The base to hand to the connection (both the API and the upload base).
    QUrl baseUrl() const;

    // Bearer tokens that are let in (none: "token-1"). Requests without one get 401.
    void setAcceptedTokens(const QStringList& tokens) { tokens_ = tokens; }
    // Or decide per token (a fake OAuth server that issues tokens as it goes); replaces the list.
    void setTokenCheck(std::function<bool(const QString& token)> check) { tokenCheck_ = std::move(check); }
    QStringList tokensSeen() const { return tokensSeen_; }
    void setUser(std::optional<QString> email, std::optional<QString> displayName);
    // Later contents go to temporary files (only size and SHA-256 in memory).
    void setKeepContentInMemory(bool keep) { inMemory_ = keep; }
    // Request bodies are not kept in the HTTP server's request log either (large uploads).
    void setRecordBodies(bool record);

    // State. Ids are 28 letters and digits, as Drive's.
    QString addFolder(const QString& name, const QString& parentId = QStringLiteral("root"));
    QString addFile(const QString& name, const QString& parentId, const QByteArray& content,
                    const QString& mimeType = QStringLiteral("application/octet-stream"));
    QList<FakeDriveFile> files() const { return files_; }
    std::optional<FakeDriveFile> file(const QString& id) const;
    // The files with that name (in creation order).
    QList<FakeDriveFile> filesNamed(const QString& name) const;
    void setTrashed(const QString& id, bool trashed);
    void setModifiedTime(const QString& id, const QDateTime& time);
    void hideName(const QString& id);  // a file Drive gives without a name (queries still see it)

    // Scripting. A whole answer for the next `times` requests of that method whose path starts with
    // `pathPrefix` ("*" for any method), before the Drive logic sees them.
    void failNext(const QByteArray& method, const QString& pathPrefix, const HttpResponse& response, int times = 1);
    // Faults of the next chunk PUTs (status queries are not chunks), in order.
    void scriptChunks(const QList<FakeChunkFault>& faults);
    // Faults of the next status queries ("bytes */N").
    void scriptStatusQueries(const QList<HttpResponse>& answers);

    // Records.
    QList<FakeUploadPut> uploadPuts() const { return puts_; }
    QList<HttpRequest> resumableStarts() const { return starts_; }
    // The session URLs handed out ("Location"), in order.
    QList<QUrl> sessionUrls() const { return sessionUrls_; }
    // Requests refused because the real service would refuse them (the reasons).
    QStringList protocolErrors() const { return protocolErrors_; }
    void clearRecords();

Q_SIGNALS:
    void chunkArrived(const cutloom::test::FakeUploadPut& put);

private:
    struct Session;
    struct Script {
        QByteArray method;
        QString prefix;
        HttpResponse response;
        int times = 0;
    };

    HttpResponse handle(const HttpRequest& request);
    HttpResponse about(const HttpRequest& request);
    HttpResponse listFiles(const HttpRequest& request);
    HttpResponse createMetadata(const HttpRequest& request);
    HttpResponse getFile(const HttpRequest& request, const QString& id);
    HttpResponse multipartCreate(const HttpRequest& request);
    HttpResponse mediaUpdate(const HttpRequest& request, const QString& id);
    HttpResponse startResumable(const HttpRequest& request);
    HttpResponse uploadPut(const HttpRequest& request);
    qint64 bodyCut(const HttpRequest& head);
    void onCut(const HttpRequest& partial);

    HttpResponse refuse(int status, const QString& reason, bool protocol = true);
    QString newId();
    QDateTime nextModifiedTime();
    FakeDriveFile* find(const QString& id);
    QString finishSession(Session& session);
    HttpResponse fileResource(const FakeDriveFile& file, const QString& fields, int status = 200) const;

    FakeHttpServer* http_;
    QStringList tokens_{QStringLiteral("token-1")};
    std::function<bool(const QString&)> tokenCheck_;
    QStringList tokensSeen_;
    std::optional<QString> email_ = QStringLiteral("user@example.com");
    std::optional<QString> displayName_ = QStringLiteral("Test User");
    bool inMemory_ = true;
    QList<FakeDriveFile> files_;
    QList<std::shared_ptr<Session>> sessions_;
    QList<Script> scripts_;
    QList<FakeChunkFault> chunkFaults_;
    QList<HttpResponse> queryAnswers_;
    QList<FakeUploadPut> puts_;
    QList<HttpRequest> starts_;
    QList<QUrl> sessionUrls_;
    QStringList protocolErrors_;
    QDateTime clock_;
    int nextSession_ = 1;
};

}  // namespace cutloom::test
