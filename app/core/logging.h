#pragma once
// Logging: named loggers, one daily log file in the `logs` folder of the application-support folder,
// pruning to the newest seven files, `last_error.txt` for the last severe failure with a stack
// trace, and the routing of uncaught errors and of Qt's own messages into the log.
//
// All logging happens on the UI thread (Qt messages from other threads are serialised by a mutex).
// Secrets never reach the file: API keys, tokens and Authorization headers are masked by the writer.

#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

struct LogLevel {
    const char* name;
    int value;
    bool operator==(const LogLevel& other) const { return value == other.value; }
};

namespace log_level {
inline constexpr LogLevel fine{"FINE", 500};
inline constexpr LogLevel info{"INFO", 800};
inline constexpr LogLevel warning{"WARNING", 900};
inline constexpr LogLevel severe{"SEVERE", 1000};
inline constexpr LogLevel shout{"SHOUT", 1200};
}  // namespace log_level

// The local time of a record, with microseconds.
struct LogTime {
    QDateTime local;       // millisecond precision
    int microseconds = 0;  // 0..999 beyond the milliseconds
    static LogTime now();
};

struct LogRecord {
    LogTime time;
    LogLevel level = log_level::info;
    QString logger;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

using LogClock = std::function<LogTime()>;

// ISO 8601 local time without zone: 2026-12-16T09:05:03.042, with three more digits when the
// microseconds are not zero.
QString formatLogTime(const LogTime& time);
// The record's lines, ending with one line break.
QString formatLogRecord(const LogRecord& record);
// The content `last_error.txt` gets for a record.
QString formatLastError(const LogRecord& record);
// Masks API keys, bearer tokens, Authorization headers and token fields.
QString redactSecrets(const QString& text);
// "cutloom-" yyyyMMdd ".log"
QString logFileName(const QDate& date);

// The sink: appends records to the day's file, keeps `last_error.txt`.
class LogWriter {
public:
    LogWriter(QString logsDir, LogClock clock);
    ~LogWriter();
    // Creates the folder, opens the day's file for appending and deletes all but the newest seven
    // "cutloom-" files. Throws AppFailure when the folder or the file cannot be made.
    void open();
    void write(const LogRecord& record);
    QString filePath() const;
    const LogClock& clock() const { return clock_; }

private:
    struct File;
    QString logsDir_;
    LogClock clock_;
    std::unique_ptr<File> file_;
};

// Installs the writer for the whole run: root level INFO, the toolkit's messages under the logger
// "Qt" and those of a named logging category of ours under the category's name, uncaught errors
// under "Uncaught". Before it, records are dropped.
void setupLogging(const QString& logsDir, LogClock clock = LogTime::now);
// Removes the writer and the handlers (tests).
void shutdownLogging();
bool loggingActive();

// Records below the root level (INFO) are dropped.
void writeLogRecord(const LogRecord& record);
// Logs the error at SEVERE under "Uncaught" with the stack trace; the run goes on.
void logUncaughtError(const std::exception_ptr& error, const QString& stackTrace);
// The current thread's call stack as text (one frame a line).
QString currentStackTrace();

class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    void log(LogLevel level, const QString& message, std::optional<QString> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const;
    void fine(const QString& message) const { log(log_level::fine, message); }
    void info(const QString& message) const { log(log_level::info, message); }
    void warning(const QString& message, std::optional<QString> error = std::nullopt) const {
        log(log_level::warning, message, std::move(error));
    }
    void severe(const QString& message, std::optional<QString> error = std::nullopt,
                std::optional<QString> stackTrace = std::nullopt) const {
        log(log_level::severe, message, std::move(error), std::move(stackTrace));
    }

private:
    QString name_;
};

}  // namespace cutloom
