#include "app/sources/analysis_failure.h"

#include "app/l10n/localizations.h"
#include "app/model/json_io.h"

#include <array>
#include <utility>

namespace cutloom {

namespace {

// The stored names: part of the database file, never renamed.
constexpr std::array<std::pair<AnalysisFailure, const char*>, 5> kNames{{
    {AnalysisFailure::unreadableMedia, "unreadableMedia"},
    {AnalysisFailure::noThumbnail, "noThumbnail"},
    {AnalysisFailure::noStrip, "noStrip"},
    {AnalysisFailure::noWaveform, "noWaveform"},
    {AnalysisFailure::noProxy, "noProxy"},
}};

}  // namespace

QString storeAnalysisFailure(const StoredAnalysisFailure& failure) {
    json::Json object = json::Json::object();
    for (const auto& [reason, name] : kNames) {
        if (reason == failure.reason) object["reason"] = name;
    }
    if (!failure.fileName.isEmpty()) object["file"] = json::text(failure.fileName);
    return QString::fromStdString(json::dump(object));
}

std::optional<StoredAnalysisFailure> readAnalysisFailure(const QString& stored) {
    const std::optional<json::Json> document = json::tryParse(stored);
    if (!document || !document->is_object()) return std::nullopt;
    const json::Json* reason = json::find(*document, "reason");
    const json::Json* file = json::find(*document, "file");
    if (!reason || !reason->is_string() || (file && !file->is_string())) return std::nullopt;
    const std::string name = reason->get<std::string>();
    for (const auto& [kind, known] : kNames) {
        if (name == known) return StoredAnalysisFailure{kind, file ? json::asText(*file, "file") : QString()};
    }
    return std::nullopt;
}

QString analysisFailureText(const AppLocalizations& l10n, const QString& stored) {
    const std::optional<StoredAnalysisFailure> failure = readAnalysisFailure(stored);
    if (!failure) return l10n.sourceNotAnalysed();
    switch (failure->reason) {
        case AnalysisFailure::unreadableMedia:
            return l10n.notReadableMedia(failure->fileName);
        case AnalysisFailure::noThumbnail:
            return l10n.sourceThumbnailNotMade();
        case AnalysisFailure::noStrip:
            return l10n.sourceStripNotMade();
        case AnalysisFailure::noWaveform:
            return l10n.sourceWaveformNotMade();
        case AnalysisFailure::noProxy:
            return l10n.sourceProxyNotMade();
    }
    return l10n.sourceNotAnalysed();
}

}  // namespace cutloom
