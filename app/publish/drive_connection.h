#pragma once
// The signed-in user's Google Drive: folder chains, resumable uploads in 8 MiB chunks with retries,
// content downloads, and the project backups ("project.json") that live next to the uploads.
//
// Every request carries the bearer token of the connection's authorisation (asked for before each
// request, so an expired token is refreshed on the way) and a transfer time-out. Drive's 308 means
// "resume incomplete": chunk and offset requests never follow redirects. A cancel stops at once: the
// chunk in flight, a retry wait and an offset query are aborted and the upload fails as cancelled.
//
// UI thread only: all requests run on the event loop of the thread that owns `http`. A chunk is sent
// straight from the open file (a FileWindow over its range), so no chunk is held in memory. Tokens
// never reach a log line.

#include "app/core/app_failure.h"
#include "app/core/cancel_token.h"
#include "app/tools/download_progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <QNetworkAccessManager>

namespace cutloom {

// The Google sign-in gives no token any more: the token endpoint refused the refresh token as
// "invalid_grant" (the grant was revoked or has expired). Only a new sign-in mends it.
class SignInExpiredFailure : public NetworkFailure {
public:
    using NetworkFailure::NetworkFailure;
    QString name() const override { return QStringLiteral("SignInExpiredFailure"); }
    void raise() const override { throw *this; }
    SignInExpiredFailure* clone() const override { return new SignInExpiredFailure(*this); }
};

// Gives the access token of the signed-in account, refreshed when it has expired. Fails with
// NetworkFailure when the refresh is refused, SignInExpiredFailure when the grant is gone.
class DriveAuthorization {
public:
    virtual ~DriveAuthorization() = default;
    virtual QFuture<QString> accessToken() = 0;
    // True once a refresh was refused for good (SignInExpiredFailure): no token comes any more.
    virtual bool signInExpired() const { return false; }
    // A token in place of `refused`, which Drive turned down (401) before its expiry: refreshed now,
    // unless a refresh meanwhile already replaced it. By default simply accessToken().
    virtual QFuture<QString> refreshedAccessToken(const QString& refused) {
        Q_UNUSED(refused);
        return accessToken();
    }
};

// A Drive file offered for restore or import: its id, its name ("(tanpa nama)" when Drive gives
// none) and, when Drive gave one, its last change (picked files carry none).
struct DriveFileEntry {
    QString id;
    QString name;
    std::optional<QDateTime> modifiedTime;
    bool operator==(const DriveFileEntry&) const = default;
};

struct DriveUploadResult {
    QString id;
    std::optional<QString> webLink;  // Drive's webViewLink
    bool operator==(const DriveUploadResult&) const = default;
};

// The Drive "about" user, for the account shown in the settings.
struct DriveUser {
    std::optional<QString> email;
    std::optional<QString> displayName;
};

class DriveConnection {
public:
    static constexpr qint64 kChunkSize = 8 * 1024 * 1024;
    static constexpr int kMaxRetries = 5;
    static constexpr int kTransferTimeoutMs = 60000;

    // Waits `seconds` before a retry; the future is cancelled (or fails as cancelled) when `cancel`
    // fires. The default waits on a timer; tests inject one that records the waits.
    using RetryWait = std::function<QFuture<void>(int seconds, CancelTokenPtr cancel)>;

    struct Options {
        QUrl apiBase = QUrl(QStringLiteral("https://www.googleapis.com"));     // "/drive/v3/..."
        QUrl uploadBase = QUrl(QStringLiteral("https://www.googleapis.com"));  // "/upload/drive/v3/files"
        int transferTimeoutMs = kTransferTimeoutMs;
        qint64 chunkSize = kChunkSize;  // tests and the benchmark may lower it
        RetryWait wait;                 // empty: a QTimer wait
    };

    DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization, Options options);
    DriveConnection(QNetworkAccessManager* http, std::shared_ptr<DriveAuthorization> authorization);

    // The id of the last folder of the chain, found or created from the user's Drive root.
    QFuture<QString> ensureFolderPath(const QStringList& names) const;

    // Uploads the local file into the folder with Drive's resumable protocol: chunks of
    // options.chunkSize; a 308 continues after the range Drive confirms; a lost connection or a 5xx
    // waits 2, 4, 8, 16, 32 s (options.wait), asks for the offset and goes on; the sixth fails, as
    // does another status at once. Progress after each confirmed chunk. When `cancel` fires the
    // upload fails with CancelledFailure at once. An unreadable file fails before any request.
    QFuture<DriveUploadResult> uploadFile(const QString& localPath, const QString& parentId, const QString& mimeType,
                                          std::function<void(const DownloadProgress&)> onProgress,
                                          CancelTokenPtr cancel) const;

    // The offset at which an interrupted upload continues (0 unless Drive answers 308).
    QFuture<qint64> queryUploadOffset(const QUrl& uploadUrl, qint64 totalSize, CancelTokenPtr cancel = {}) const;

    // The file's content decoded as UTF-8 (malformed bytes fail); another status than 200 fails
    // with a NetworkFailure naming it.
    QFuture<QString> downloadText(const QString& fileId) const;

    // Downloads the file's content into `destination` (through "<destination>.part", resumable),
    // reporting bytes; gives the destination path. The media import's Drive job uses it.
    QFuture<QString> downloadFile(const QString& fileId, const QString& destination, CancelTokenPtr cancel,
                                  std::function<void(const DownloadProgress&)> onProgress) const;

    // Writes "project.json" into the folder (updating the one that is there); gives its file id.
    QFuture<QString> uploadBackup(const QString& folderId, const QString& archiveText) const;
    // The files named "project.json" that are not in the bin, newest change first, at most 50.
    QFuture<QList<DriveFileEntry>> listBackups() const;

    // The "about" resource's user.
    QFuture<DriveUser> aboutUser() const;

    QNetworkAccessManager* http() const { return http_; }
    const std::shared_ptr<DriveAuthorization>& authorization() const { return authorization_; }
    const Options& options() const { return options_; }

private:
    QPointer<QNetworkAccessManager> http_;
    std::shared_ptr<DriveAuthorization> authorization_;
    Options options_;
};

// The next offset from a "range" response header ("bytes=0-1234" gives 1235); 0 without a match.
qint64 parseUploadedRange(const std::optional<QByteArray>& header);

// Throws ValidationFailure unless the id is made of letters, digits, "_" and "-" only (a Drive id
// never reaches a URL path or a file name otherwise).
void requireDriveFileId(const QString& id);
// "<apiBase>/drive/v3/files/<id>?alt=media&supportsAllDrives=true" with the id percent-encoded.
QUrl driveMediaUrl(const QUrl& apiBase, const QString& fileId);

}  // namespace cutloom
