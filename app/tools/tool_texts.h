#pragma once
// The user-facing texts of the tools subsystem (job states, process and download failures), looked
// up in the current language's message catalogue. Services without a screen read them from here.

#include <QString>

namespace cutloom {
class AppLocalizations;
class CatalogueText;
}

namespace cutloom::tooltexts {

// The desktop's file manager by its own name (Files, Dolphin, Thunar, Nemo, Caja) when the session
// names a desktop that has one, else the catalogue's word for a file manager.
QString fileManagerName(const AppLocalizations& l10n, const QString& currentDesktop);
QString fileManagerName(const AppLocalizations& l10n);

QString cancelled();
QString jobQueued();
QString jobRunning();
QString jobDone();
QString jobFailed();
QString jobPaused();
QString jobPausedOnBattery();
QString jobRemaining(const QString& eta);
QString tipPause();
QString tipResume();
QString tipCancel();
QString tipRetry();
QString tipResumeOrRetry();
QString showInFileManager();

QString cannotRun(const QString& program);
// "<program> failed (exit code N)", or for a negative code, that the system stopped it with signal −N.
QString exitedWithCode(const QString& program, int code);
// The same, in the language of whoever reads it (a job's failure).
CatalogueText exitedWithCodeText(const QString& program, int code);
QString toolNotFound(const QString& program);

QString connectionFailed(const QString& host);
QString downloadRefused();
QString downloadFailed(int status);
QString downloadInterrupted();
QString downloadIncomplete();
QString checksumMismatch();

QString invalidFfprobeOutput();
QString notReadableMedia(const QString& fileName);

}  // namespace cutloom::tooltexts

namespace cutloom::linktexts {
QString privateContent();
QString rateLimited(const QString& site);
QString signInRequired(const QString& site);
QString noVideo();
QString geoBlocked();
QString unsupportedUrl();
QString unavailable();
QString siteChanged(const QString& site);
QString accessDenied();
QString connectionProblem();
QString downloadFailedGeneric();
QString theSite();
QString playlistNotAllowed();
QString invalidVideoInfo();
QString outputFileMissing();
QString checksumFetchFailed(int status);
QString noChecksumFor(const QString& fileName);
// The yt-dlp update refused for its list of checksums: no signature (the status of its request), a
// signature that is not the release key's, or a signature that could not be checked.
QString checksumListUnsigned(int status);
QString checksumListBadSignature();
QString checksumListNotChecked();
// The list of checksums is far longer than a real one; it was broken off and nothing installed.
QString checksumListTooLarge();
QString notAWebLink();
}  // namespace cutloom::linktexts
