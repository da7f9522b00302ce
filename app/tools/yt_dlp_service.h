#pragma once
// YtDlpService runs yt-dlp for every piece of work on links: the metadata lookup ("-J"), the
// download into a project with marked progress and final-path lines, and a playable stream address.
// It builds every yt-dlp command line, accepts only http(s) links and always passes "--" before the
// link, so a link can never be read as an option. YtDlpUpdater replaces the application's own yt-dlp
// with the newest release after checking the release's list of checksums against its OpenPGP
// signature (yt-dlp's release key, pinned) and the download against that list's SHA-256.
//
// UI thread; yt-dlp runs as a child process through ProcessRunner.

#include "app/model/enums.h"
#include "app/core/cancel_token.h"
#include "app/tools/download_progress.h"
#include "app/tools/process_runner.h"
#include "app/tools/release_signature.h"
#include "app/tools/tool_locator.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace cutloom {


QString downloadQualityLabel(DownloadQuality quality);   // "Terbaik", "1080p", "720p", "Audio saja"
QString socialPlatformLabel(SocialPlatform platform);    // "YouTube" ... "Situs lain"
QStringList socialPlatformDomains(SocialPlatform platform);

struct VideoInfo {
    QString title;
    QString extractor;
    std::optional<qint64> durationMs;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> uploader;
    std::optional<int> maxHeight;
    QStringList subtitleLanguages;
    QStringList automaticCaptionLanguages;
    bool isLive = false;
    bool operator==(const VideoInfo&) const = default;
};

struct YtDlpProgress {
    qint64 downloadedBytes = 0;
    std::optional<qint64> totalBytes;
    std::optional<double> speedBytesPerSecond;
    std::optional<qint64> etaSeconds;
    bool operator==(const YtDlpProgress&) const = default;
};

struct DownloadResult {
    QString filePath;
    QStringList subtitleFiles;
};

QStringList ytDlpCommonArgs(const std::optional<QString>& cookiesFromBrowser);
QStringList ytDlpFormatArgs(DownloadQuality quality);
struct YtDlpDownloadRequest {
    QString url;
    std::optional<QString> cookiesFromBrowser;
    DownloadQuality quality = DownloadQuality::best;
    std::optional<QString> ffmpegPath;
    // The folder yt-dlp runs in. The arguments never name it: yt-dlp expands "$NAME" and "~" in an
    // output template's folder (and in "--paths"), so the template is relative to the run's folder.
    QString outputFolder;
};
QStringList ytDlpDownloadArgs(const YtDlpDownloadRequest& request, const QStringList& subtitleLanguages);

std::optional<YtDlpProgress> parseYtDlpProgress(const QString& line);
QString classifyYtDlpError(const QString& errorText, SocialPlatform platform);
SocialPlatform socialPlatformOf(const QString& url);
QStringList findDownloadedSubtitles(const QString& downloadedFile, const QStringList& languages);
bool isSubtitleDownloadError(const QString& errorText);
std::optional<QString> findChecksum(const QString& checksumFile, const QString& fileName);
VideoInfo parseVideoInfo(const QByteArray& json);

// Throws ValidationFailure unless `url` is an absolute http or https link with a host.
void requireWebLink(const QString& url);

class YtDlpService {
public:
    explicit YtDlpService(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner = {});

    QFuture<VideoInfo> fetchInfo(const QString& url, const std::optional<QString>& cookiesFromBrowser) const;
    QFuture<DownloadResult> download(const QString& url, CancelTokenPtr cancel,
                                     const std::optional<QString>& cookiesFromBrowser,
                                     std::function<void(const YtDlpProgress&)> onProgress,
                                     std::function<void(const QString&)> onStatus, const QString& outputFolder,
                                     DownloadQuality quality) const;
    QFuture<QString> streamUrl(const QString& url) const;

private:
    std::shared_ptr<const ToolLocator> locator_;
    ProcessRunner runner_;
};

// The release site's base address (a build setting; tests point it at a local server).
QUrl defaultYtDlpReleaseSite();
// yt-dlp's release key as a keyring: "keys/yt-dlp-release.gpg" in the application's assets.
QString defaultYtDlpReleaseKeyring();

class YtDlpUpdater {
public:
    YtDlpUpdater(QNetworkAccessManager* client, QString binFolder, QUrl releaseSite = defaultYtDlpReleaseSite());

    // The application's own copy: the "bin" folder joined with "yt-dlp".
    QString targetPath() const;
    // Resolves to targetPath() once the verified file is in place (and executable). The list of
    // checksums counts only with a good signature ("SHA2-256SUMS.sig") by a key of the keyring;
    // unsigned, badly signed or uncheckable, the update fails with ReleaseSignatureFailure before the
    // program is fetched. A cancel aborts whichever request or check runs and deletes the partial file.
    QFuture<QString> downloadLatest(CancelTokenPtr cancel, std::function<void(const DownloadProgress&)> onProgress) const;

    // A request of the update that stalls this long fails.
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    // The keyring, gpgv and time limit of the signature check (tests sign with keys of their own).
    void setSignatureCheck(const SignatureCheck& check) { signatureCheck_ = check; }
    void setReleaseKeyring(const QString& keyring) { signatureCheck_.keyring = keyring; }
    const SignatureCheck& signatureCheck() const { return signatureCheck_; }

    QNetworkAccessManager* client() const { return client_; }
    QUrl releaseSite() const { return site_; }

    static QString releaseFileName() { return QStringLiteral("yt-dlp"); }

private:
    QNetworkAccessManager* client_;
    QString binFolder_;
    QUrl site_;
    int transferTimeoutMs_ = 60000;
    SignatureCheck signatureCheck_;
};

// The newest release's tag from the redirect of ".../releases/latest"; none on any failure.
QFuture<std::optional<QString>> fetchLatestYtDlpTag(const YtDlpUpdater& updater);

}  // namespace cutloom
