#pragma once
// The user-facing texts of transcription and subtitle import, read from the current catalogue
// (code outside the view tree: defaultLocalizations()).

#include <QString>

namespace cutloom::captionMessages {

QString noSubtitlesInFile();
QString noDownloadedSubtitle();
QString modelNotInstalled(const QString& modelLabel);
QString preparingAudio();
QString transcribing();
QString noSpeechDetected();
QString whisperNoJsonOutput();
QString invalidWhisperOutput();
QString modelHostUnreachable();
QString modelFileNotDeleted(const QString& path);
QString transcribeJobTitle(const QString& assetTitle, const QString& modelLabel);
QString subtitleFileUnreadable(const QString& fileName);
QString subtitleFileNotUtf8(const QString& fileName);
QString folderNotCreated(const QString& folder);
QString fileNotWritten(const QString& fileName);

}  // namespace cutloom::captionMessages
