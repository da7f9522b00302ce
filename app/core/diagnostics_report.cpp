/*
 * Gathers the version lines, the tail of the newest log and the last error into one text.
 * buildDiagnosticsReport picks the log with isAppLogFile and compareLogFilesNewestFirst, then
 * readLogTail walks back from the file's end until splitLogLines finds enough lines in what it
 * holds. The functions share no mutable state, so a worker thread can run the same build. A log or
 * error file that is found but cannot be opened throws, and no report is returned.
 */
#include "app/core/diagnostics_report.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>

namespace cutloom {

namespace {
constexpr int kReportLogLines = 100;

// Line breaks in raw bytes: an upper bound of the lines they end (CR LF counts twice).
qsizetype countBreaks(const QByteArray& bytes) {
    // Counting before decoding is correct because in UTF-8 neither byte occurs inside a longer
    // character.
    return bytes.count('\n') + bytes.count('\r');
}

QStringList lastLines(const QStringList& lines, int count) {
    return count >= lines.size() ? lines : lines.mid(lines.size() - count);
}

QString readWholeText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, path, errno);
    return QString::fromUtf8(file.readAll());
}
}  // namespace

bool isAppLogFile(const QFileInfo& file) {
    return file.fileName().startsWith(QStringLiteral("cutloom-"));
}

bool compareLogFilesNewestFirst(const QFileInfo& a, const QFileInfo& b) {
    // With the day written as yyyyMMdd, text order is date order within one folder:
    // "cutloom-20240502.log" comes before "cutloom-20240501.log".
    return a.absoluteFilePath() > b.absoluteFilePath();
}

QStringList splitLogLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            continue;
        }
        lines.append(text.mid(start, i - start));
        // Skips the line feed of a pair, so "a\r\nb" gives two lines, while "a\n\nb" keeps its
        // empty middle line.
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    if (start < size) {
        lines.append(text.mid(start));
    }
    return lines;
}

QStringList readLogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return splitLogLines(QString::fromUtf8(file.readAll()));
}

QStringList readLogTail(QIODevice& device, int count, qint64 blockSize, qint64 byteLimit) {
    if (count <= 0 || blockSize <= 0) {
        return {};
    }
    const qint64 size = device.size();
    // File offset of the first byte held in tail. The size is taken once, so lines appended during
    // the reading are not included.
    qint64 begin = size;
    QByteArray tail;
    while (begin > 0) {
        // The smallest of one block, the bytes still before begin and what is left of the byte
        // limit; 0 means the limit is used up.
        const qint64 step = std::min({blockSize, begin, std::max<qint64>(byteLimit - tail.size(), 0)});
        if (step == 0) {
            break;
        }
        begin -= step;
        if (!device.seek(begin)) {
            throw AppFailure(QStringLiteral("Cannot read the log: %1").arg(device.errorString()));
        }
        const QByteArray block = device.read(step);
        // A short read, as when the file shrinks meanwhile, would leave a gap between this block
        // and the tail, so it fails instead.
        if (block.size() != step) {
            throw AppFailure(QStringLiteral("Cannot read the log: %1").arg(device.errorString()));
        }
        tail.prepend(block);
        // More complete lines than asked for: the first, maybe cut, piece is not needed.
        if (countBreaks(tail) > count) {
            // The break count is a cheap first test that spares decoding at every block. With
            // count 2, "x\r\ny\r\n" has four breaks but only two lines, so the loop reads on.
            const QStringList lines = splitLogLines(QString::fromUtf8(tail));
            if (lines.size() > count) {
                return lastLines(lines, count);
            }
        }
    }
    QStringList lines = splitLogLines(QString::fromUtf8(tail));
    // When begin is 0 the whole file was read and its first line is complete. A single piece is
    // kept even when cut, or one endless line would give nothing.
    if (begin > 0 && lines.size() > 1) {
        // Stopped by the byte limit inside the file: the first piece is a cut line.
        lines.removeFirst();
    }
    return lastLines(lines, count);
}

QStringList readLogTail(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, path, errno);
    return readLogTail(file, count);
}

DiagnosticsSystem currentDiagnosticsSystem() {
    return {QStringLiteral("linux"), QSysInfo::prettyProductName(), QStringLiteral("Qt"), QString::fromLatin1(qVersion())};
}

QString buildDiagnosticsReport(const std::optional<QString>& logsDir, const DiagnosticsSystem& system) {
    QString report = QStringLiteral("Clipvane ") + QLatin1String(kClipvaneVersion) + QLatin1Char(' ') + system.osName +
                     QLatin1Char(' ') + system.osVersion + QLatin1Char('\n') + system.runtimeName + QLatin1Char(' ') +
                     system.runtimeVersion + QLatin1Char('\n');
    if (!logsDir || logsDir->isEmpty() || !QFileInfo(*logsDir).isDir()) {
        return report;
    }
    const QDir dir(*logsDir);
    QFileInfoList logs;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (isAppLogFile(entry)) {
            logs.append(entry);
        }
    }
    std::sort(logs.begin(), logs.end(), compareLogFilesNewestFirst);
    QString quoted;
    if (!logs.isEmpty()) {
        quoted += QStringLiteral("\n--- log (last 100 lines) ---\n") +
                  readLogTail(logs.first().absoluteFilePath(), kReportLogLines).join(QLatin1Char('\n'));
    }
    const QString lastError = dir.filePath(QStringLiteral("last_error.txt"));
    if (QFileInfo(lastError).isFile()) {
        quoted += QStringLiteral("\n\n--- last error (full stack trace) ---\n") + readWholeText(lastError);
    }
    // The writer masks what it logs; anything older or written by other means is masked here.
    return report + redactSecrets(quoted);
}

QFuture<QString> buildDiagnosticsReportAsync(const std::optional<QString>& logsDir) {
    // The folder is captured by value, so the caller's argument may be gone before the worker
    // runs; the system details are read on the worker.
    return QtConcurrent::run([logsDir] { return buildDiagnosticsReport(logsDir); });
}

}  // namespace cutloom
