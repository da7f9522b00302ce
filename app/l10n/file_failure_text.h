#pragma once
// The one wording of file failures (FileFailure) and of the system's reasons behind them, in a
// catalogue's language: no space, read-only, no permission, not found and a name too long read in
// that language, any other reason as the system gives it. The catalogue installs fileFailureText
// as the failure wording (setFailureWording), so that a FileFailure's message and describeError
// read the same from any layer. Any thread.

#include "app/core/file_failure.h"
#include "app/l10n/app_localizations.h"

#include <QString>

namespace cutloom {

QString fileReasonText(int errorNumber, const AppLocalizations& l10n);

// "Cannot write to the project folder …: the disk is full." and the like: the folder the user
// knows (see FileFailure::folder), kept whole left to right in a page of either direction.
QString fileFailureText(const FileFailure& failure, const AppLocalizations& l10n);

}  // namespace cutloom
