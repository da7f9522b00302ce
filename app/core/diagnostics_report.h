#pragma once
// The diagnostics report that a feedback message may carry: the application's and the system's
// versions, the last lines of the newest daily log and the last recorded error. The log files are
// the ones the logging writes ("cutloom-" yyyyMMdd ".log" in the logs folder); the pruning at start
// picks them with the same two functions.
//
// Reading is safe on any thread and never loads a whole log: the tail is read backwards from the
// end in blocks. Bytes that are not UTF-8 (a line cut by a crash) become U+FFFD; they never fail the
// report. Secrets are masked in what the report quotes.

#include <QFileInfo>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

namespace cutloom {

// The version the application reports to the vendor.
inline constexpr char kClipvaneVersion[] = "1.0.1";

// A log file of the application: its name starts with "cutloom-".
bool isAppLogFile(const QFileInfo& file);
// True when `a` comes before `b`: full paths in descending order, the newest day first.
bool compareLogFilesNewestFirst(const QFileInfo& a, const QFileInfo& b);

// Splits at every line feed, carriage return, or carriage return followed by a line feed; a break at
// the very end ends the last line and starts no empty one.
QStringList splitLogLines(const QString& text);
// The whole file decoded as UTF-8 (invalid bytes replaced) and split; an empty list when the file
// cannot be read.
QStringList readLogLines(const QString& path);

// At most this much of a log's end is read for its tail (a log of one endless line gives the end
// of that line).
inline constexpr qint64 kLogTailByteLimit = 4 * 1024 * 1024;
// The last `count` lines of a seekable device, read backwards in blocks of `blockSize` bytes; the
// same lines as the last `count` of splitting the whole text (up to the byte limit).
QStringList readLogTail(QIODevice& device, int count, qint64 blockSize = 64 * 1024,
                        qint64 byteLimit = kLogTailByteLimit);
// The same for a file; throws AppFailure when it exists but cannot be opened.
QStringList readLogTail(const QString& path, int count);

struct DiagnosticsSystem {
    QString osName;          // "linux"
    QString osVersion;       // QSysInfo::prettyProductName()
    QString runtimeName;     // "Qt"
    QString runtimeVersion;  // qVersion()
};
DiagnosticsSystem currentDiagnosticsSystem();

// The report text. Without a logs folder, or when it does not exist, just the two version lines.
QString buildDiagnosticsReport(const std::optional<QString>& logsDir,
                               const DiagnosticsSystem& system = currentDiagnosticsSystem());
// The same, built on a worker thread.
QFuture<QString> buildDiagnosticsReportAsync(const std::optional<QString>& logsDir);

}  // namespace cutloom
