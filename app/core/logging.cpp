/*
 * Carries a message from a named logger to the log file. Logger::log stamps the record with the
 * writer's clock, writeLogRecord filters by level, and LogWriter::write masks the texts, appends
 * and flushes. Qt messages and uncaught exceptions join the same path through handlers that
 * setupLogging installs and shutdownLogging takes out again. The writer is a global guarded by
 * g_mutex, and records made while there is none are dropped.
 */
#include "app/core/logging.h"

#include "app/core/app_failure.h"
#include "app/core/diagnostics_report.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

namespace cutloom {

LogTime LogTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    LogTime t;
    // Splits one clock reading so both parts belong to the same instant: 1234567 microseconds give
    // 1234 ms here and 567 below.
    t.local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    t.microseconds = int(micros % 1000);
    return t;
}

QString formatLogTime(const LogTime& time) {
    QString text = time.local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (time.microseconds != 0) {
        // Padded to three digits because it continues the milliseconds: 42 ms and 7 µs read
        // ".042007", where an unpadded 7 would read as 700 µs.
        text += QStringLiteral("%1").arg(time.microseconds, 3, 10, QLatin1Char('0'));
    }
    return text;
}

// Control characters as escapes ("\n", "\r", "\t", "\x1b", "\u2028"), so that a text from outside
// (a start argument, a file name, a server's message) cannot begin a line that reads as a record of
// its own or move the terminal's cursor. `keepLineFeeds` keeps line feeds, each followed by the
// error block's indent.
QString escapeControls(const QString& text, bool keepLineFeeds) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n' && keepLineFeeds) {
            out += QStringLiteral("\n  ");
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            // Two padded hex digits, so the escape character (27) becomes "\x1b" and a zero
            // character "\x00".
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else if (u == 0x2028 || u == 0x2029 || u == 0x85) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString formatLogRecord(const LogRecord& record) {
    QString text = formatLogTime(record.time) + QLatin1Char(' ') +
                   QString::fromLatin1(record.level.name).leftJustified(7, QLatin1Char(' ')) + QLatin1Char(' ') +
                   escapeControls(record.logger, false) + QStringLiteral(": ") + escapeControls(record.message, false);
    if (record.error) {
        // An error may run over several lines (a program's output); each stays indented.
        text += QStringLiteral("\n  ") + escapeControls(*record.error, true);
    }
    if (record.stackTrace) {
        // The trace goes in with its own line breaks, one frame a line, as currentStackTrace joins
        // them.
        text += QLatin1Char('\n') + *record.stackTrace;
    }
    return text + QLatin1Char('\n');
}

QString formatLastError(const LogRecord& record) {
    return formatLogTime(record.time) + QLatin1Char(' ') + record.logger + QStringLiteral(": ") + record.message +
           QLatin1Char('\n') + record.error.value_or(QString()) + QLatin1Char('\n') +
           record.stackTrace.value_or(QString()) + QLatin1Char('\n');
}

// The patterns are static, so they are compiled once, on the first call. A replacement keeps the
// captured name and separator, so a reader still sees which field was masked: "?key=abc&x=1"
// becomes "?key=[redacted]&x=1".
QString redactSecrets(const QString& text) {
    static const struct {
        QRegularExpression pattern;
        QString replacement;
    } rules[] = {
        // Authorization / API-key headers, whatever follows on the line.
        {QRegularExpression(QStringLiteral("(?i)\\b(authorization|proxy-authorization|x-goog-api-key|x-api-key)(\\s*[:=]\\s*)[^\\r\\n]*")),
         QStringLiteral("\\1\\2[redacted]")},
        {QRegularExpression(QStringLiteral("(?i)\\bbearer\\s+[A-Za-z0-9._~+/=-]+")), QStringLiteral("Bearer [redacted]")},
        // key=…, access_token=… in URLs and forms.
        {QRegularExpression(QStringLiteral("(?i)([?&;](?:key|api_key|apikey|access_token|refresh_token|id_token|token|client_secret|code)=)[^&\\s\"']*")),
         QStringLiteral("\\1[redacted]")},
        // JSON fields.
        {QRegularExpression(QStringLiteral("(?i)(\"(?:api_?key|access_token|refresh_token|id_token|client_secret|token|gemini_api_key|google_credentials)\"\\s*:\\s*)\"[^\"]*\"")),
         QStringLiteral("\\1\"[redacted]\"")},
        // Google API keys and OAuth access tokens wherever they stand.
        {QRegularExpression(QStringLiteral("AIza[0-9A-Za-z_\\-]{20,}")), QStringLiteral("[redacted]")},
        {QRegularExpression(QStringLiteral("ya29\\.[0-9A-Za-z_\\-.]+")), QStringLiteral("[redacted]")},
        {QRegularExpression(QStringLiteral("\\b1//[0-9A-Za-z_\\-]{20,}")), QStringLiteral("[redacted]")},
    };
    QString result = text;
    // Each rule works on the result of the one before. The header rule comes first and takes the
    // rest of the line, so "Authorization: Bearer abc" is already "Authorization: [redacted]" when
    // the bearer rule runs.
    for (const auto& rule : rules) {
        result.replace(rule.pattern, rule.replacement);
    }
    return result;
}

QString logFileName(const QDate& date) {
    return QStringLiteral("cutloom-") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

// Defined here so that the header can do with a forward declaration and needs no QFile.
struct LogWriter::File {
    QFile file;
};

LogWriter::LogWriter(QString logsDir, LogClock clock) : logsDir_(std::move(logsDir)), clock_(std::move(clock)) {}
// Must stay in this file: unique_ptr can delete a File only where the type is complete.
LogWriter::~LogWriter() = default;

QString LogWriter::filePath() const { return file_ ? file_->file.fileName() : QString(); }

// The clock's date at this call picks the file, and write keeps using it until open is called
// again. file_ is set only once the file is open, so a failure that throws leaves the earlier
// state of the writer.
void LogWriter::open() {
    // The logs are the user's own: file names, addresses and errors of their work.
    const bool made = !QFileInfo::exists(logsDir_);
    if (!QDir().mkpath(logsDir_)) {
        throw AppFailure(QStringLiteral("Cannot create the log folder %1.").arg(logsDir_));
    }
    // Only a folder made just now gets the mode; one that was there keeps its own.
    if (made) QFile::setPermissions(logsDir_, kUserOnlyFolder);
    const QDir dir(logsDir_);
    auto file = std::make_unique<File>();
    file->file.setFileName(dir.filePath(logFileName(clock_().local.date())));
    // Append lets several runs on one day share the file. The permissions apply when this call
    // creates it.
    if (!file->file.open(QIODevice::WriteOnly | QIODevice::Append, kUserOnlyFile)) {
        throw AppFailure(QStringLiteral("Cannot open the log file %1: %2").arg(file->file.fileName(), file->file.errorString()));
    }
    file_ = std::move(file);

    QFileInfoList logs;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isAppLogFile(entry)) {
            logs.append(entry);
        }
    }
    std::sort(logs.begin(), logs.end(), compareLogFilesNewestFirst);
    // Index 7 is the eighth newest: of nine logs, those at 7 and 8 go. Today's file was created
    // before the listing, so it counts among the seven.
    for (int i = 7; i < logs.size(); ++i) {
        QFile::remove(logs[i].absoluteFilePath());  // a file that cannot be deleted stays; the next is tried
    }
}

void LogWriter::write(const LogRecord& raw) {
    // The masking is done on a copy before anything is written, so the log and last_error.txt both
    // get the masked texts.
    LogRecord record = raw;
    record.message = redactSecrets(record.message);
    if (record.error) {
        record.error = redactSecrets(*record.error);
    }
    if (record.stackTrace) {
        record.stackTrace = redactSecrets(*record.stackTrace);
    }
    if (file_) {
        file_->file.write(formatLogRecord(record).toUtf8());
        // Flushed per record: the lines before a crash or a kill are on disk.
        file_->file.flush();
    }
    // SEVERE (1000) and SHOUT (1200) pass, WARNING (900) does not. Truncating leaves just the
    // latest such failure, and a file that cannot be opened is passed over without an error.
    if (record.level.value > 999 && record.stackTrace) {
        QFile last(QDir(logsDir_).filePath(QStringLiteral("last_error.txt")));
        if (last.open(QIODevice::WriteOnly | QIODevice::Truncate, kUserOnlyFile)) {
            last.write(formatLastError(record).toUtf8());
        }
    }
}

namespace {
// Recursive because the calls nest on one thread: qtMessageHandler holds it while Logger::log and
// writeLogRecord lock it again. A plain mutex would deadlock there.
QRecursiveMutex g_mutex;
std::unique_ptr<LogWriter> g_writer;
QtMessageHandler g_previousQtHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// Read and set under g_mutex. Since that mutex lets its own thread in again, this flag is what
// stops a Qt message raised during logging from being logged in turn without end.
bool g_inQtHandler = false;

// Our services log through named categories ("JobQueue", "FfmpegService" ...): their records go
// under that name. The toolkit's own messages (the default category and the "qt." ones) go under "Qt".
QString qtMessageLogger(const QMessageLogContext& context) {
    const QLatin1String category(context.category ? context.category : "");
    if (category.isEmpty() || category == QLatin1String("default") || category == QLatin1String("qt") ||
        category.startsWith(QLatin1String("qt."))) {
        return QStringLiteral("Qt");
    }
    return QString(category);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Shown before the lock and the re-entry check, so a message that the log drops still reaches
    // the console.
    if (g_previousQtHandler != nullptr) {
        g_previousQtHandler(type, context, message);  // the toolkit's own presentation (stderr)
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    // Debug messages become FINE (500), which writeLogRecord drops; they appear only in the
    // presentation above.
    LogLevel level = log_level::fine;
    switch (type) {
    case QtDebugMsg: level = log_level::fine; break;
    case QtInfoMsg: level = log_level::info; break;
    case QtWarningMsg: level = log_level::warning; break;
    case QtCriticalMsg: level = log_level::severe; break;
    case QtFatalMsg: level = log_level::shout; break;
    }
    QMutexLocker lock(&g_mutex);
    if (g_inQtHandler) {
        return;
    }
    g_inQtHandler = true;
    // Critical and fatal messages carry a stack trace, and with it they also replace
    // last_error.txt.
    const bool severe = level.value > 999;
    Logger(qtMessageLogger(context)).log(level, message, std::nullopt,
                                     severe ? std::optional<QString>(currentStackTrace()) : std::nullopt);
    g_inQtHandler = false;
}

[[noreturn]] void terminateHandler() {
    // The exception is null when terminate was called without one; logUncaughtError has a text for
    // that. A terminate handler may not return, hence the abort.
    logUncaughtError(std::current_exception(), currentStackTrace());
    std::abort();
}
}  // namespace

void setupLogging(const QString& logsDir, LogClock clock) {
    auto writer = std::make_unique<LogWriter>(logsDir, std::move(clock));
    // Opened before anything global changes: if it throws, no writer and no handler is installed.
    writer->open();
    {
        QMutexLocker lock(&g_mutex);
        g_writer = std::move(writer);
    }
    // Needs a shutdownLogging before the next setup: the handler returned here would otherwise be
    // our own, and it would call itself.
    g_previousQtHandler = qInstallMessageHandler(qtMessageHandler);
    g_previousTerminate = std::set_terminate(terminateHandler);
}

void shutdownLogging() {
    // The handlers go first, then the writer, so new Qt messages no longer head for a log that is
    // closing.
    qInstallMessageHandler(g_previousQtHandler);
    g_previousQtHandler = nullptr;
    if (g_previousTerminate != nullptr) {
        std::set_terminate(g_previousTerminate);
        g_previousTerminate = nullptr;
    }
    QMutexLocker lock(&g_mutex);
    g_writer.reset();
}

bool loggingActive() {
    QMutexLocker lock(&g_mutex);
    return g_writer != nullptr;
}

void writeLogRecord(const LogRecord& record) {
    if (record.level.value < log_level::info.value) {
        return;
    }
    QMutexLocker lock(&g_mutex);
    if (g_writer) {
        g_writer->write(record);
    }
}

void logUncaughtError(const std::exception_ptr& error, const QString& stackTrace) {
    const QString text = error ? describeError(error) : QStringLiteral("terminate called without an active exception");
    // The text serves as message and as error, so the record's first line and its error block both
    // show it.
    Logger(QStringLiteral("Uncaught")).severe(text, text, stackTrace);
}

QString currentStackTrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList lines;
    // Frame 0 is this function, so the list starts at 1 and numbers its caller #0. At most 64
    // frames are captured.
    for (int i = 1; i < count; ++i) {
        lines.append(QStringLiteral("#%1 %2").arg(i - 1).arg(symbols != nullptr ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("?")));
    }
    // backtrace_symbols allocates one block for the array and its strings, so one free releases
    // both; free accepts null.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const {
    LogRecord record;
    {
        // Held just for the clock. The writer may be gone by the time the record is ready, so
        // writeLogRecord checks for it again.
        QMutexLocker lock(&g_mutex);
        if (!g_writer) {
            return;
        }
        record.time = g_writer->clock()();
    }
    record.level = level;
    record.logger = name_;
    record.message = message;
    record.error = std::move(error);
    record.stackTrace = std::move(stackTrace);
    writeLogRecord(record);
}

}  // namespace cutloom
