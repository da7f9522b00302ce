/*
 * Turns a FileFailure into one sentence in a catalogue's language. The error number is first
 * worded as a reason; the action then picks the sentence, so that reading and copying name a file
 * while the other actions name a folder, with a sentence chosen by its place. Loading the library
 * also registers a wrapper that words failures in the default catalogue.
 */
#include "app/l10n/file_failure_text.h"

#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace cutloom {

QString fileReasonText(int errorNumber, const AppLocalizations& l10n) {
    switch (errorNumber) {
    // strerror would word 0 as success, so it gets the catalogue's unknown reason instead.
    case 0: return l10n.fileReasonUnknown();
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return l10n.fileReasonDiskFull();
    case EROFS: return l10n.fileReasonReadOnly();
    case EACCES:
    case EPERM: return l10n.fileReasonNoPermission();
    case ENOENT:
    case ENOTDIR: return l10n.fileReasonNotFound();
    case ENAMETOOLONG: return l10n.fileReasonNameTooLong();
    default: return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

QString fileFailureText(const FileFailure& failure, const AppLocalizations& l10n) {
    const QString reason = fileReasonText(failure.errorNumber(), l10n);
    switch (failure.action()) {
    case FileFailure::Action::read:
        return l10n.fileReadFailed(displayPath(QFileInfo(failure.path()).fileName()), reason);
    case FileFailure::Action::copy:
        // A copy is named by its subject when it has one, else by the last part of its path:
        // "/a/b.mp4" gives "b.mp4".
        return l10n.copyFileFailed(
            failure.subject().isEmpty() ? QFileInfo(failure.path()).fileName() : failure.subject(), reason);
    case FileFailure::Action::createFolder:
    case FileFailure::Action::createFile:
    case FileFailure::Action::write:
    case FileFailure::Action::move: break;
    }
    const QString folder = displayPath(failure.folder());
    switch (failure.place()) {
    case FileFailure::Place::project: return l10n.fileWriteFailedProject(folder, reason);
    case FileFailure::Place::output: return l10n.fileWriteFailedOutput(folder, reason);
    case FileFailure::Place::folder: break;
    }
    return l10n.fileWriteFailedFolder(folder, reason);
}

namespace {
QString wordInServicesLanguage(const AppFailure& failure) {
    const auto* file = dynamic_cast<const FileFailure*>(&failure);
    // The pointer form of the cast gives null for another failure type, which yields an empty text
    // here.
    if (!file) return {};
    // The temporary shared pointer keeps the catalogue alive until the text is made, even if
    // another thread replaces the default meanwhile.
    return fileFailureText(*file, *defaultLocalizations());
}

// The wording is there before any service can fail: set when the library is loaded.
const bool wordingInstalled = [] {
    setFailureWording(&wordInServicesLanguage);
    return true;
}();
}  // namespace

}  // namespace cutloom
