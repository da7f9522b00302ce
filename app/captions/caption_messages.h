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
QString transcribeJobTitle(const QString& assetTitle, const QString& modelLabel);

}  // namespace cutloom::captionMessages
