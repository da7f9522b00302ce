#pragma once
// The auto-update plug-in: reads an appcast feed (RSS with Sparkle's enclosure attributes), picks the
// newest version above the running one, downloads it, verifies its DSA signature with the public key
// the host carries and offers it through a desktop notification. Only HTTPS addresses are used (plain
// HTTP only on the loopback address, for local testing).

#include "app/platform/auto_update_plugin.h"
#include "app/platform/desktop_plugins.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

struct AppcastItem {
    QString version;         // sparkle:version
    QString displayVersion;  // sparkle:shortVersionString, else the version
    QUrl url;
    QByteArray dsaSignature;  // base64 text as in the feed
    qint64 length = -1;
};

struct UpdateCheckResult {
    enum class Outcome { upToDate, offered, failed };
    Outcome outcome = Outcome::failed;
    std::optional<AppcastItem> item;
    QString downloadedFile;  // the verified download, when offered
    QString error;
};

// -1, 0 or 1. Numeric pieces compare as numbers, other pieces as text ("1.0.10" > "1.0.9").
int compareVersions(const QString& a, const QString& b);
// Every item of the feed that carries an enclosure with a version; fails on malformed XML.
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml, QString* error);
// DSA signature (base64 of DER) over the SHA-1 digest of the file's SHA-1, as Sparkle signs.
bool verifyDsaSignature(const QByteArray& publicKeyPem, const QByteArray& fileBytes, const QByteArray& base64Signature);
// The same from the file's SHA-1, for a file hashed while it streams in.
bool verifyDsaSignatureOfSha1(const QByteArray& publicKeyPem, const QByteArray& fileSha1, const QByteArray& base64Signature);

// The largest download taken when the feed gives no length.
inline constexpr qint64 kUpdateDownloadLimit = qint64(512) << 20;

class QtAutoUpdater : public QObject, public cutloom::AutoUpdatePlugin {
    Q_OBJECT
public:
    QtAutoUpdater(QByteArray publicKeyPem, QString currentVersion, cutloom::NotificationsPlugin* notifications,
                  QObject* parent = nullptr);

    QFuture<void> setFeedUrl(const QString& url) override;
    QFuture<void> setScheduledCheckInterval(int seconds) override;
    // Starts a check and completes at once; the outcome arrives as checkFinished.
    QFuture<void> checkForUpdates(bool inBackground) override;

    // One whole check: feed, choice, download, signature, offer.
    QFuture<UpdateCheckResult> runCheck(bool inBackground);
    // Where a verified update is kept: by default "updates" in the user's own cache folder (only
    // the user may enter it), never the temporary folder every user shares.
    void setDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
    QString downloadFolder() const { return downloadFolder_; }
    // A download is streamed to its file and stopped once it passes the feed's length, or this
    // limit when the feed gives none.
    void setDownloadLimit(qint64 bytes) { downloadLimit_ = bytes; }
    int scheduledInterval() const { return timer_.interval() / 1000; }

Q_SIGNALS:
    void checkFinished(const UpdateCheckResult& result);

private:
    void finish(const std::shared_ptr<QPromise<UpdateCheckResult>>& promise, UpdateCheckResult result, bool background);
    QByteArray publicKey_;
    QString currentVersion_;
    cutloom::NotificationsPlugin* notifications_;
    QNetworkAccessManager* network_;
    QUrl feed_;
    QTimer timer_;
    QString downloadFolder_;
    qint64 downloadLimit_ = kUpdateDownloadLimit;
    bool checking_ = false;
};
