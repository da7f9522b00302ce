/*
 * Hands out the user-facing caption texts by forwarding each call, with its arguments, to the
 * catalogue that defaultLocalizations() gives at that moment. Nothing is kept here, so a string a
 * caller has stored does not follow a later change of the catalogue. The catalogue must be
 * available before the first call.
 */
#include "app/captions/caption_messages.h"

#include "app/l10n/localizations.h"

namespace cutloom::captionMessages {

QString noSubtitlesInFile() { return defaultLocalizations()->noSubtitlesInFile(); }
QString noDownloadedSubtitle() { return defaultLocalizations()->noDownloadedSubtitle(); }
QString modelNotInstalled(const QString& modelLabel) { return defaultLocalizations()->modelNotInstalled(modelLabel); }
QString preparingAudio() { return defaultLocalizations()->preparingAudio(); }
// The catalogue's entry has another name here, transcribingStatus, so a search for the text has to
// use that one.
QString transcribing() { return defaultLocalizations()->transcribingStatus(); }
QString noSpeechDetected() { return defaultLocalizations()->noSpeechDetected(); }
QString whisperNoJsonOutput() { return defaultLocalizations()->whisperNoJsonOutput(); }
QString invalidWhisperOutput() { return defaultLocalizations()->invalidWhisperOutput(); }
QString modelHostUnreachable() { return defaultLocalizations()->modelHostUnreachable(); }
QString modelFileNotDeleted(const QString& path) { return defaultLocalizations()->modelFileNotDeleted(path); }
QString transcribeJobTitle(const QString& assetTitle, const QString& modelLabel) {
    return defaultLocalizations()->transcribeJobTitle(assetTitle, modelLabel);
}

}  // namespace cutloom::captionMessages

namespace cutloom::captionMessages {

QString subtitleFileUnreadable(const QString& fileName) { return defaultLocalizations()->subtitleFileUnreadable(fileName); }
QString subtitleFileNotUtf8(const QString& fileName) { return defaultLocalizations()->subtitleFileNotUtf8(fileName); }
// The two write errors also differ in name: their catalogue entries begin with transcript.
QString folderNotCreated(const QString& folder) { return defaultLocalizations()->transcriptFolderNotCreated(folder); }
QString fileNotWritten(const QString& fileName) { return defaultLocalizations()->transcriptFileNotWritten(fileName); }

}  // namespace cutloom::captionMessages
