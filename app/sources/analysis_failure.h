#pragma once
// Why a source's analysis could not give it all it needs, as it is kept with the source (its
// `analysis_error` column): a reason and the file name the reason names, never a finished text, so
// that its tile says it in the page's language after any restart. Each analysis run writes its own
// outcome over the last one: a reason, or none when it made everything. A copy into the project
// that failed on a file call (a read-only folder, a full disk) keeps that call the same way (what
// was tried, the path, the system's reason, the folder it was placed in), until a copy succeeds.

#include "app/core/file_failure.h"

#include <QString>
#include <optional>

namespace cutloom {

class AppLocalizations;

enum class AnalysisFailure {
    unreadableMedia,  // ffprobe found no picture or sound with a length in the file
    noThumbnail,
    noStrip,
    noWaveform,
    noProxy,
    copyFailed,  // the copy into the project failed: `copy` holds the file call
};

// The file call of a failed copy, as FileFailure gives it.
struct StoredFileCall {
    FileFailure::Action action = FileFailure::Action::copy;
    QString path;
    int errorNumber = 0;
    QString folder;  // the folder it was placed in, empty when it was not placed
    FileFailure::Place place = FileFailure::Place::folder;
    bool operator==(const StoredFileCall&) const = default;
};

struct StoredAnalysisFailure {
    AnalysisFailure reason = AnalysisFailure::unreadableMedia;
    QString fileName;  // for a copy, the name of the chosen file (the failure's subject)
    std::optional<StoredFileCall> copy;
    bool operator==(const StoredAnalysisFailure&) const = default;
};

// The reason a failed copy keeps: a FileFailure's call, else none (a cancel, a file that could not
// be read, which the next try may not meet).
std::optional<StoredAnalysisFailure> copyFailureOf(std::exception_ptr error);
// The failure a stored copy reason tells again.
FileFailure fileFailureOf(const StoredAnalysisFailure& failure);

// The column's text: a compact JSON object {"reason": name, "file": file name}, for a copy also
// "action", "path", "errno" and, once placed, "folder" and "place".
QString storeAnalysisFailure(const StoredAnalysisFailure& failure);
// None for a text that is not such an object or names a reason this version does not know.
std::optional<StoredAnalysisFailure> readAnalysisFailure(const QString& stored);
// What the source's tile shows for the column's text; a text this version cannot read (written by
// a later one) says only that the file is not analysed.
QString analysisFailureText(const AppLocalizations& l10n, const QString& stored);

}  // namespace cutloom
