/*
 * Each function fetches one message from the catalogue at the moment of the call and returns it as
 * a finished string, with the program, host, site, status or time put in where the message takes
 * one. Nothing is cached here, so a change of language shows in the next call while strings
 * already handed out keep their old wording. Two functions do more than look up: the file
 * manager's name is matched against a table of desktops, and a program's exit code picks between
 * two messages. The exit text also exists as a CatalogueText, for callers that keep a failure and
 * show it later.
 */
#include "app/tools/tool_texts.h"

#include "app/l10n/catalogue_texts.h"

namespace cutloom::tooltexts {

namespace {
AppLocalizationsPtr l10n() { return defaultLocalizations(); }
}  // namespace

// The desktop string is a parameter, so the match depends on nothing but its arguments. The parts
// are tried from left to right and the first one with a row in the table wins: in "ubuntu:GNOME",
// "ubuntu" has no row, so "GNOME" decides and the answer is "Files".
QString fileManagerName(const AppLocalizations& l10n, const QString& currentDesktop) {
    // Names are compared whole, so each spelling needs its own row, as the two for Cinnamon show.
    // The manager names are proper names and stay untranslated.
    static const std::pair<const char*, const char*> kDesktops[] = {
        {"GNOME", "Files"}, {"KDE", "Dolphin"}, {"XFCE", "Thunar"}, {"X-CINNAMON", "Nemo"}, {"CINNAMON", "Nemo"},
        {"MATE", "Caja"}, {"UNITY", "Files"}, {"BUDGIE", "Files"}, {"LXQT", "PCManFM-Qt"}};
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
    for (const QString& part : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const auto& [desktop, manager] : kDesktops) {
            // Trimming and ignoring case let " kde" match "KDE"; a longer name that merely
            // contains a row's name does not match.
            if (part.trimmed().compare(QLatin1String(desktop), Qt::CaseInsensitive) == 0) {
                return QString::fromLatin1(manager);
            }
        }
    }
    // Reached for an empty or unset variable as well as for a desktop without a row.
    return l10n.fileManagerWord();
}

// An unset variable reads as an empty string, which has no parts and so ends at the catalogue's
// word.
QString fileManagerName(const AppLocalizations& l10n) {
    return fileManagerName(l10n, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

QString cancelled() { return l10n()->cancelledStatus(); }
QString jobQueued() { return l10n()->jobQueuedStatus(); }
QString jobRunning() { return l10n()->jobRunningStatus(); }
QString jobDone() { return l10n()->doneState(); }
QString jobFailed() { return l10n()->jobFailedStatus(); }
QString jobPaused() { return l10n()->jobPausedStatus(); }
QString jobPausedOnBattery() { return l10n()->jobPausedOnBattery(); }
// The remaining time goes in as the caller formatted it.
QString jobRemaining(const QString& eta) { return l10n()->jobRemaining(eta); }
QString tipPause() { return l10n()->pauseAction(); }
QString tipResume() { return l10n()->resumeAction(); }
QString tipCancel() { return l10n()->cancelAction(); }
QString tipRetry() { return l10n()->retryAction(); }
QString tipResumeOrRetry() { return l10n()->resumeOrRetryAction(); }
QString showInFileManager() { return l10n()->showInExplorer(); }

QString cannotRun(const QString& program) { return l10n()->programCannotRun(program); }
// Built from exitedWithCodeText, so both forms choose their message by the same rule.
QString exitedWithCode(const QString& program, int code) {
    return currentText(exitedWithCodeText(program, code));
}

// The sign chooses the message and is dropped from the number shown: -9 gives the signal text with
// 9, while 1 gives the exit code text with 1. Zero would count as an exit code.
CatalogueText exitedWithCodeText(const QString& program, int code) {
    // A negative code is the signal that ended the program (the system's memory killer, a crash).
    return code < 0 ? catalogueText(&AppLocalizations::toolStoppedBySignal, program, qint64(-code))
                    : catalogueText(&AppLocalizations::toolFailedWithExitCode, program, qint64(code));
}
QString toolNotFound(const QString& program) { return l10n()->programNotFound(program); }

QString connectionFailed(const QString& host) { return l10n()->downloadConnectionFailed(host); }
QString downloadRefused() { return l10n()->downloadRefused(); }
QString downloadFailed(int status) { return l10n()->downloadFailedHttp(status); }
QString downloadInterrupted() { return l10n()->downloadInterrupted(); }
QString downloadIncomplete() { return l10n()->downloadIncomplete(); }
QString checksumMismatch() { return l10n()->checksumMismatch(); }

QString invalidFfprobeOutput() { return l10n()->invalidFfprobeOutput(); }
QString notReadableMedia(const QString& fileName) { return l10n()->notReadableMedia(fileName); }

}  // namespace cutloom::tooltexts

namespace cutloom::linktexts {
namespace {
// The helper of the same name above is local to tooltexts and cannot be found from this namespace,
// so it is repeated.
AppLocalizationsPtr l10n() { return defaultLocalizations(); }
}  // namespace
QString privateContent() { return l10n()->contentPrivateOnlyPublic(); }
QString rateLimited(const QString& site) { return l10n()->siteRateLimited(site); }
QString signInRequired(const QString& site) { return l10n()->siteAsksSignIn(site); }
QString noVideo() { return l10n()->postHasNoVideo(); }
QString geoBlocked() { return l10n()->videoIsntAvailableCountry(); }
QString unsupportedUrl() { return l10n()->unsupportedURLUseDirect(); }
QString unavailable() { return l10n()->videoUnavailableOrRemoved(); }
QString siteChanged(const QString& site) { return l10n()->siteChangedPages(site); }
QString accessDenied() { return l10n()->accessDenied403(); }
QString connectionProblem() { return l10n()->connectionProblemDuringDownload(); }
QString downloadFailedGeneric() { return l10n()->downloadFailedSeeLog(); }
QString theSite() { return l10n()->theSite(); }
QString playlistNotAllowed() { return l10n()->urlPlaylistEnterURL(); }
QString invalidVideoInfo() { return l10n()->invalidVideoInfo(); }
QString outputFileMissing() { return l10n()->ytDlpOutputNotFound(); }
QString checksumFetchFailed(int status) { return l10n()->ytDlpChecksumFetchFailed(status); }
QString noChecksumFor(const QString& fileName) { return l10n()->checksumNotFound(fileName); }
QString checksumListUnsigned(int status) { return l10n()->ytDlpChecksumListUnsigned(status); }
QString checksumListBadSignature() { return l10n()->ytDlpChecksumListBadSignature(); }
QString checksumListNotChecked() { return l10n()->ytDlpChecksumListNotChecked(); }
QString checksumListTooLarge() { return l10n()->ytDlpChecksumListTooLarge(); }
QString notAWebLink() { return l10n()->enterWebLink(); }
}  // namespace cutloom::linktexts
