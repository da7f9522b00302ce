#pragma once
// Why a source's analysis could not give it all it needs, as it is kept with the source (its
// `analysis_error` column): a reason and the file name the reason names, never a finished text, so
// that its tile says it in the page's language after any restart. Each analysis run writes its own
// outcome over the last one: a reason, or none when it made everything.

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
};

struct StoredAnalysisFailure {
    AnalysisFailure reason = AnalysisFailure::unreadableMedia;
    QString fileName;
    bool operator==(const StoredAnalysisFailure&) const = default;
};

// The column's text: a compact JSON object {"reason": name, "file": file name}.
QString storeAnalysisFailure(const StoredAnalysisFailure& failure);
// None for a text that is not such an object or names a reason this version does not know.
std::optional<StoredAnalysisFailure> readAnalysisFailure(const QString& stored);
// What the source's tile shows for the column's text; a text this version cannot read (written by
// a later one) says only that the file is not analysed.
QString analysisFailureText(const AppLocalizations& l10n, const QString& stored);

}  // namespace cutloom
