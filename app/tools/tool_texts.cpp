#include "app/tools/tool_texts.h"

#include "app/l10n/localizations.h"

namespace cutloom::tooltexts {

namespace {
AppLocalizationsPtr l10n() { return defaultLocalizations(); }
}  // namespace

QString cancelled() { return l10n()->cancelledStatus(); }
QString jobQueued() { return l10n()->jobQueuedStatus(); }
QString jobRunning() { return l10n()->jobRunningStatus(); }
QString jobDone() { return l10n()->doneState(); }
QString jobFailed() { return l10n()->jobFailedStatus(); }
QString jobPaused() { return l10n()->jobPausedStatus(); }
QString jobPausedOnBattery() { return l10n()->jobPausedOnBattery(); }
QString jobRemaining(const QString& eta) { return l10n()->jobRemaining(eta); }
QString tipPause() { return l10n()->pauseAction(); }
QString tipResume() { return l10n()->resumeAction(); }
QString tipCancel() { return l10n()->cancelAction(); }
QString tipRetry() { return l10n()->retryAction(); }
QString tipResumeOrRetry() { return l10n()->resumeOrRetryAction(); }
QString showInFileManager() { return l10n()->showInExplorer(); }

QString cannotRun(const QString& program) { return l10n()->programCannotRun(program); }
QString exitedWithCode(const QString& program, int code) { return l10n()->programExitCode(program, code); }
QString toolNotFound(const QString& program) { return l10n()->programNotFound(program); }

QString connectionFailed(const QString& host) { return l10n()->downloadConnectionFailed(host); }
QString downloadRefused() { return l10n()->downloadRefused(); }
QString downloadFailed(int status) { return l10n()->downloadFailedStatus(status); }
QString downloadInterrupted() { return l10n()->downloadInterrupted(); }
QString downloadIncomplete() { return l10n()->downloadIncomplete(); }
QString checksumMismatch() { return l10n()->checksumMismatch(); }

QString invalidFfprobeOutput() { return l10n()->invalidFfprobeOutput(); }

}  // namespace cutloom::tooltexts

namespace cutloom::linktexts {
QString privateContent() {
    return QStringLiteral("This content is private. Only public content can be downloaded (or sign in on a browser and "
                          "turn on \"cookies from browser\" in Settings).");
}
QString rateLimited(const QString& site) {
    return site + QStringLiteral(" is rate-limiting requests. Try again later, or sign in on a browser and turn on "
                                 "\"cookies from browser\" in Settings.");
}
QString signInRequired(const QString& site) {
    return site + QStringLiteral(" asks you to sign in. Sign in on a browser and turn on \"cookies from browser\" in Settings.");
}
QString noVideo() { return QStringLiteral("This post has no video (it may be a photo or an image carousel)."); }
QString geoBlocked() { return QStringLiteral("The video isn't available in your country (geo-blocked)."); }
QString unsupportedUrl() {
    return QStringLiteral("Unsupported URL. Use a direct link to a video/post (not a profile or search page).");
}
QString unavailable() { return QStringLiteral("The video is unavailable or has been removed."); }
QString siteChanged(const QString& site) {
    return site + QStringLiteral(" changed its pages. Update yt-dlp in Settings and try again.");
}
QString accessDenied() { return QStringLiteral("Access denied (HTTP 403). Try updating yt-dlp in Settings."); }
QString connectionProblem() { return QStringLiteral("Connection problem during the download. Try again."); }
QString downloadFailedGeneric() { return QStringLiteral("Download failed. See the log for details."); }
QString theSite() { return QStringLiteral("The site"); }
QString playlistNotAllowed() { return QStringLiteral("This URL is a playlist. Enter the URL of a single video."); }
QString invalidVideoInfo() { return QStringLiteral("Invalid video info"); }
QString outputFileMissing() { return QStringLiteral("yt-dlp finished but the output file wasn't found"); }
QString checksumFetchFailed(int status) {
    return QStringLiteral("Couldn't fetch the yt-dlp checksum (HTTP %1)").arg(status);
}
QString noChecksumFor(const QString& fileName) { return QStringLiteral("No checksum found for ") + fileName; }
QString notAWebLink() { return QStringLiteral("Enter a web link that starts with http:// or https://"); }
}  // namespace cutloom::linktexts
