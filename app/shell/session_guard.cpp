/*
 * Recognises an unclean exit by a lock file left behind and keeps the last route in a second file.
 * start reads what the previous run left before it writes its own lock, saveRoute replaces the
 * route during the run, and end removes the lock so that the next start restores nothing. abandon
 * undoes start from the lock content kept in memory.
 */
#include "app/shell/session_guard.h"

#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace cutloom {

namespace {
const Logger& log() {
    static const Logger logger(QStringLiteral("main"));
    return logger;
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any step
// leaves the old content whole. The permissions are set before the first byte is written.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kUserOnlyFile) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}
}  // namespace

SessionGuard::SessionGuard(const QString& supportDir, LogClock clock)
    : lockFile_(QDir(supportDir).filePath(QStringLiteral("session.lock"))),
      routeFile_(QDir(supportDir).filePath(QStringLiteral("last_route.txt"))),
      clock_(std::move(clock)) {}

std::optional<QString> SessionGuard::start() {
    std::optional<QString> restore;
    previousLock_.reset();
    if (QFileInfo(lockFile_).isFile()) {
        QFile previous(lockFile_);
        // A lock that cannot be read counts as present with empty content, so abandon still puts a
        // lock back.
        previousLock_ = previous.open(QIODevice::ReadOnly) ? previous.readAll() : QByteArray();
    }
    started_ = true;
    // This check has to come before the new lock is written, or every start would look like one
    // after a crash.
    if (QFileInfo(lockFile_).isFile() && QFileInfo::exists(routeFile_)) {
        QFile file(routeFile_);
        if (!file.open(QIODevice::ReadOnly)) {
            log().warning(QStringLiteral("cannot read ") + routeFile_ + QStringLiteral(", nothing restored"), file.errorString());
        } else {
            const QByteArray bytes = file.readAll();
            // Stateless: a character cut off at the end is an error too, not a wait for more bytes.
            auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // Decoding runs in this conversion to QString, so hasError means something only
            // afterwards.
            const QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                log().warning(QStringLiteral("ignoring ") + routeFile_ + QStringLiteral(": not UTF-8 text"));
            } else {
                const QString route = text.trimmed();
                // A file holding "/projects" and a line break is trimmed to "/projects" and
                // restores nothing; "/exports" is restored.
                if (!route.isEmpty() && route != QLatin1String("/projects")) {
                    restore = route;
                }
            }
        }
    }
    QString error;
    if (!writeWhole(lockFile_, formatLogTime(clock_()).toUtf8(), &error)) {
        log().warning(QStringLiteral("cannot write ") + lockFile_, error);
    }
    return restore;
}

void SessionGuard::end() {
    if (QFileInfo::exists(lockFile_) && !QFile::remove(lockFile_)) {
        log().warning(QStringLiteral("cannot delete ") + lockFile_);
    }
}

void SessionGuard::abandon() {
    // Without a start to undo, the code below would delete a lock that this guard did not write.
    if (!started_) {
        return;
    }
    started_ = false;
    if (previousLock_) {
        QString error;
        if (!writeWhole(lockFile_, *previousLock_, &error)) {
            log().warning(QStringLiteral("cannot put back ") + lockFile_, error);
        }
    } else if (QFileInfo::exists(lockFile_) && !QFile::remove(lockFile_)) {
        log().warning(QStringLiteral("cannot delete ") + lockFile_);
    }
}

void SessionGuard::saveRoute(const QString& route) {
    // With no place for the error text, a failure passes silently.
    writeWhole(routeFile_, route.toUtf8(), nullptr);
}

}  // namespace cutloom
