#pragma once
// The user-facing texts of the tools subsystem (job states, process and download failures), looked
// up in the current language's message catalogue. Services without a screen read them from here.

#include <QString>

namespace cutloom::tooltexts {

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
QString exitedWithCode(const QString& program, int code);
QString toolNotFound(const QString& program);

QString connectionFailed(const QString& host);
QString downloadRefused();
QString downloadFailed(int status);
QString downloadInterrupted();
QString downloadIncomplete();
QString checksumMismatch();

QString invalidFfprobeOutput();

}  // namespace cutloom::tooltexts
