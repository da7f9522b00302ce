/*
 * Turns a failed start into words for the user. Error numbers from the system and from SQLite are
 * reduced to one small set of reasons, which a StartupFailure carries together with the path and
 * the technical text. startupNotice sorts the exception by its type and fills a StartupNotice,
 * from which both the console line and the message box are built. The folder probe is the one part
 * that raises failures here. The language is chosen first, since the notice and its catalogue
 * depend on it.
 */
#include "app/shell/startup_failure.h"

#include "app/core/private_files.h"
#include "app/shell/language_proposal.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cutloom {

namespace {
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void folderFailure(const QString& folder, int error) {
    throw StartupFailure(StartupFailure::Subject::folder, folder, startupReasonFromErrno(error), errnoText(error));
}

// mkdir -p, keeping the errno of the component that could not be made. Made for the user alone:
// the support folder holds the database, the logs and the keys' names.
void makeFolder(const QString& folder) {
    // makeUserOnlyFolder returns 0 on success, otherwise the error number, so nothing here has to
    // read errno afterwards. The path is made absolute before it is reported, since a relative one
    // would tell the user little.
    if (const int error = makeUserOnlyFolder(folder)) folderFailure(QDir::cleanPath(QDir(folder).absolutePath()), error);
}
}  // namespace

// Codes with the same remedy share a reason: EDQUOT, a used-up quota, counts as a full disk just
// as ENOSPC does. An unlisted code such as ENOENT becomes `other`, and the notice then falls back
// on the system's own text.
StartupReason startupReasonFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return StartupReason::accessDenied;
    case EROFS:
        return StartupReason::readOnly;
    case ENOSPC:
    case EDQUOT:
        return StartupReason::diskFull;
    case ETXTBSY:
    case EBUSY:
        return StartupReason::inUse;
    default:
        return StartupReason::other;
    }
}

// Takes the primary code only. An extended code such as SQLITE_BUSY_SNAPSHOT (517) matches no case
// and would end as `other`; its low byte, 517 & 0xff = 5, is SQLITE_BUSY.
StartupReason startupReasonFromSqlite(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StartupReason::damaged;
    case SQLITE_FULL:
        return StartupReason::diskFull;
    case SQLITE_READONLY:
        return StartupReason::readOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StartupReason::accessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StartupReason::inUse;
    default:
        return StartupReason::other;
    }
}

// The base is initialised before the members, so the message is built from `path` before path_
// takes it by move. Both placeholders are filled in a single call, which keeps a "%2" inside a
// folder name from being replaced.
StartupFailure::StartupFailure(Subject subject, QString path, StartupReason reason, QString technical)
    : AppFailure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), technical), technical),
      subject_(subject),
      path_(std::move(path)),
      reason_(reason) {}

void ensureWritableFolder(const QString& folder) {
    makeFolder(folder);
    // A small file that must reach the disk: a read-only folder refuses the open, a full disk the
    // write (a block, so that a disk with a few bytes left counts as full).
    const QString probe = QDir(folder).filePath(QStringLiteral(".write-check-%1").arg(QCoreApplication::applicationPid()));
    const QByteArray native = QFile::encodeName(probe);
    // The process id keeps two copies from sharing a probe, and O_TRUNC lets a leftover file of
    // the same name be reused instead of failing the start.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        folderFailure(QDir::cleanPath(folder), errno);
    }
    const QByteArray block(4096, '\0');
    int error = 0;
    const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
    // A short write sets no errno: if 1000 of the 4096 bytes fit, the result is 1000, and that is
    // taken as a full disk.
    if (written != block.size()) {
        error = written < 0 ? errno : ENOSPC;
    }
    // Some file systems report a failed write only on close. An earlier write error is kept, as it
    // is the first cause.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    ::unlink(native.constData());
    // Thrown only after the close and the unlink, so a failed probe leaves no open descriptor
    // behind. The number was saved in `error` because unlink may overwrite errno.
    if (error != 0) {
        folderFailure(QDir::cleanPath(folder), error);
    }
}

QString startupNoticeLanguage(const std::optional<QHash<QString, QString>>& settings) {
    if (settings) {
        const QString stored = settings->value(QStringLiteral("locale")).trimmed();
        // A code counts only if normalising leaves it unchanged; any other stored value is passed
        // over in favour of the system's language.
        if (!stored.isEmpty() && normalizeUiLanguageCode(stored) == stored) {
            return stored;
        }
    }
    // No country is passed, so the proposal rests on the locale name and time zone alone.
    const SystemLocale system = readSystemLocale();
    return resolveUiLanguage(std::nullopt, system.localeName, system.timeZoneName);
}

QString StartupNotice::consoleLine() const {
    QString line = QStringLiteral("Clipvane cannot start: ") + text;
    if (!reason.isEmpty()) {
        line += QLatin1Char(' ') + reason;
    }
    if (!detail.isEmpty()) {
        line += QStringLiteral(" (") + detail + QLatin1Char(')');
    }
    return line;
}

StartupNotice startupNotice(const std::exception_ptr& error, const AppLocalizations& l10n, const QString& languageCode) {
    StartupNotice notice;
    notice.title = l10n.startupFailedTitle();
    notice.languageCode = languageCode;
    try {
        // rethrow_exception must not be given a null pointer. A null error skips both handlers and
        // ends as the unexpected error, with detail and reason empty.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const StartupFailure& f) {
        QString path = QDir::toNativeSeparators(f.path());
        if (languageCode == QLatin1String("ar")) {
            // Kept left to right inside the right-to-left sentence, so its slashes stay in place.
            path = QChar(0x2066) + path + QChar(0x2069);
        }
        switch (f.subject()) {
        case StartupFailure::Subject::folder:
            notice.text = l10n.startupFolderUnusable(path);
            break;
        case StartupFailure::Subject::file:
            notice.text = l10n.startupFileUnusable(path);
            break;
        case StartupFailure::Subject::database:
            notice.text = l10n.startupDatabaseUnusable(path);
            break;
        case StartupFailure::Subject::runningCopy:
            notice.text = l10n.alreadyRunningNoAnswer();
            break;
        }
        // Set before the reason is chosen, because the `other` case builds its sentence from it.
        notice.detail = f.detail().value_or(QString());
        switch (f.reason()) {
        case StartupReason::accessDenied:
            notice.reason = l10n.startupReasonAccessDenied();
            break;
        case StartupReason::readOnly:
            notice.reason = l10n.startupReasonReadOnly();
            break;
        case StartupReason::diskFull:
            notice.reason = l10n.startupReasonDiskFull();
            break;
        case StartupReason::damaged:
            notice.reason = l10n.startupReasonDamaged();
            break;
        case StartupReason::inUse:
            notice.reason = l10n.startupReasonInUse();
            break;
        case StartupReason::other:
            if (!notice.detail.isEmpty()) {
                notice.reason = l10n.startupReasonOther(notice.detail);
            }
            break;
        }
        return notice;
    } catch (...) {
    }
    notice.text = l10n.startupUnexpectedError();
    notice.detail = error ? describeError(error) : QString();
    if (!notice.detail.isEmpty()) {
        notice.reason = l10n.startupReasonOther(notice.detail);
    }
    return notice;
}

bool startupNoticeCanBeShown() {
    // Without an application object, or with a console-only one, the cast gives null and the
    // platform name is never asked for.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The box has no parent, so the caller must delete it; the button and the shortcut go with it.
QMessageBox* makeStartupNoticeBox(const StartupNotice& notice, const AppLocalizations& l10n) {
    auto* box = new QMessageBox();
    box->setObjectName(QStringLiteral("StartupFailureNotice"));
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(notice.title);
    box->setText(notice.text);
    // The system's own words come last, under the catalogue's label (a details button would carry
    // Qt's untranslated label); they are already in the reason when they are all there is to say.
    QString informative = notice.reason;
    if (!notice.detail.isEmpty() && !notice.reason.contains(notice.detail)) {
        informative += QStringLiteral("\n\n") + l10n.startupReasonOther(notice.detail);
    }
    box->setInformativeText(informative);
    // Keeps a path containing something like "<b>" from being read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* quit = box->addButton(l10n.quit(), QMessageBox::AcceptRole);
    quit->setProperty("role", QStringLiteral("filled"));
    box->setDefaultButton(quit);
    // Escape and closing the window act as the quit button, just as Enter does.
    box->setEscapeButton(quit);
    if (notice.languageCode == QLatin1String("ar")) {
        box->setLayoutDirection(Qt::RightToLeft);
    }
    // As with the system's own message boxes on Windows, Ctrl+C copies the whole message, so that it
    // can be pasted into a support request.
    auto* copy = new QShortcut(QKeySequence::Copy, box);
    // The notice is captured by value, since the caller's may be gone by the time the keys are
    // pressed.
    QObject::connect(copy, &QShortcut::activated, box, [notice] {
        QStringList parts{notice.title, notice.text};
        for (const QString& part : {notice.reason, notice.detail}) {
            // A part already contained in the text so far is left out: when the reason quotes the
            // detail, title, text and reason are copied and the detail is not repeated.
            if (!part.isEmpty() && !parts.join(QLatin1Char('\n')).contains(part)) {
                parts.append(part);
            }
        }
        QGuiApplication::clipboard()->setText(parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n'));
    });
    theme::applyDarkTheme(box);
    return box;
}

}  // namespace cutloom
