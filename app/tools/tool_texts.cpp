#include "app/tools/tool_texts.h"

namespace cutloom::tooltexts {

QString cancelled() { return QStringLiteral("Cancelled"); }
QString jobQueued() { return QStringLiteral("Queued"); }
QString jobRunning() { return QStringLiteral("Running"); }
QString jobDone() { return QStringLiteral("Done"); }
QString jobFailed() { return QStringLiteral("Failed"); }
QString jobPaused() { return QStringLiteral("Paused"); }
QString jobPausedOnBattery() { return QStringLiteral("Paused: running on battery"); }
QString jobRemaining(const QString& eta) { return QStringLiteral("%1 left").arg(eta); }
QString tipPause() { return QStringLiteral("Pause"); }
QString tipResume() { return QStringLiteral("Resume"); }
QString tipCancel() { return QStringLiteral("Cancel"); }
QString tipRetry() { return QStringLiteral("Retry"); }
QString tipResumeOrRetry() { return QStringLiteral("Resume / retry"); }
QString showIn(const QString& fileManager) { return QStringLiteral("Show in %1").arg(fileManager); }

QString cannotRun(const QString& program) { return QStringLiteral("Could not run %1").arg(program); }
QString exitedWithCode(const QString& program, int code) {
    return QStringLiteral("%1 failed (exit code %2)").arg(program, QString::number(code));
}
QString toolNotFound(const QString& program) {
    return QStringLiteral("%1 was not found. Set its path in Settings.").arg(program);
}

QString connectionFailed(const QString& host) { return QStringLiteral("Could not connect to %1").arg(host); }
QString downloadRefused() { return QStringLiteral("The server refused the download"); }
QString downloadFailed(int status) {
    return QStringLiteral("Download failed (HTTP %1)").arg(QString::number(status));
}
QString downloadInterrupted() { return QStringLiteral("The download was interrupted"); }
QString downloadIncomplete() { return QStringLiteral("The download is incomplete"); }
QString checksumMismatch() { return QStringLiteral("The downloaded file is damaged (checksum mismatch)"); }

QString invalidFfprobeOutput() { return QStringLiteral("Invalid ffprobe output"); }

}  // namespace cutloom::tooltexts
