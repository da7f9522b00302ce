#pragma once
// Failures that end a start before the window opens, and how the user learns of them: a message
// box (when a display exists) that names the file or folder and the reason in the user's language,
// and the same words on standard error. A step that knows which file or folder let it down raises a
// StartupFailure; anything else is shown as an unexpected error with its own text as the detail.
//
// UI thread only. Nothing here touches the database; the folder probe writes one small file and
// deletes it again.

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"

#include <QHash>
#include <QString>
#include <exception>
#include <optional>

class QMessageBox;

namespace cutloom {

// Why a file or folder could not be used.
enum class StartupReason { accessDenied, readOnly, diskFull, damaged, inUse, other };

StartupReason startupReasonFromErrno(int error);
// From SQLite's primary result code (SQLITE_NOTADB, SQLITE_FULL, ...).
StartupReason startupReasonFromSqlite(int primaryCode);

class StartupFailure : public AppFailure {
public:
    enum class Subject { folder, file, database, runningCopy };
    // `technical`: the system's or SQLite's own text, shown as the detail.
    StartupFailure(Subject subject, QString path, StartupReason reason, QString technical);

    Subject subject() const { return subject_; }
    const QString& path() const { return path_; }
    StartupReason reason() const { return reason_; }

    QString name() const override { return QStringLiteral("StartupFailure"); }
    void raise() const override { throw *this; }
    StartupFailure* clone() const override { return new StartupFailure(*this); }

private:
    Subject subject_;
    QString path_;
    StartupReason reason_;
};

// Creates the folder (with its parents) and proves that a file can be written in it. Throws a
// StartupFailure naming the folder, with the reason of the first call that failed.
void ensureWritableFolder(const QString& folder);

// The language of the notice: the `locale` setting when it was read and names one of the ten
// languages, else the system's language as the first-run proposal picks it.
QString startupNoticeLanguage(const std::optional<QHash<QString, QString>>& settings);

// The failure as the user reads it.
struct StartupNotice {
    QString title;
    QString text;    // what failed, naming the file or folder
    QString reason;  // why, and what to do
    QString detail;  // the technical text
    QString languageCode;

    // "Clipvane cannot start: " and the notice on one line, for standard error.
    QString consoleLine() const;
};
StartupNotice startupNotice(const std::exception_ptr& error, const AppLocalizations& l10n, const QString& languageCode);

// Whether a message box can be seen: false on the offscreen and minimal platforms.
bool startupNoticeCanBeShown();
// The box (not shown yet), in the application's look, with one button that ends the run; Ctrl+C
// copies its whole message.
QMessageBox* makeStartupNoticeBox(const StartupNotice& notice, const AppLocalizations& l10n);

}  // namespace cutloom
