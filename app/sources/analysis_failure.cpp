/*
 * Turns the outcome of a source's analysis or copy into a small JSON text and back, and into the
 * words shown for it. A failed copy starts as an exception: copyFailureOf keeps its file call,
 * storeAnalysisFailure writes it, and readAnalysisFailure rebuilds it after checking each part it
 * uses. analysisFailureText reads the stored text and, for a copy, goes through fileFailureOf so
 * that the message is composed anew in the given language. The three name tables serve both
 * directions, so writing and reading cannot drift apart.
 */
#include "app/sources/analysis_failure.h"

#include "app/l10n/file_failure_text.h"
#include "app/l10n/localizations.h"
#include "app/model/json_io.h"

#include <array>
#include <utility>

namespace cutloom {

namespace {

// The stored names: part of the database file, never renamed.
constexpr std::array<std::pair<AnalysisFailure, const char*>, 6> kNames{{
    {AnalysisFailure::unreadableMedia, "unreadableMedia"},
    {AnalysisFailure::noThumbnail, "noThumbnail"},
    {AnalysisFailure::noStrip, "noStrip"},
    {AnalysisFailure::noWaveform, "noWaveform"},
    {AnalysisFailure::noProxy, "noProxy"},
    {AnalysisFailure::copyFailed, "copyFailed"},
}};

// These words end up in the stored text as well, so changing one makes the texts already written
// with it unreadable.
constexpr std::array<std::pair<FileFailure::Action, const char*>, 6> kActions{{
    {FileFailure::Action::createFolder, "createFolder"},
    {FileFailure::Action::createFile, "createFile"},
    {FileFailure::Action::write, "write"},
    {FileFailure::Action::read, "read"},
    {FileFailure::Action::copy, "copy"},
    {FileFailure::Action::move, "move"},
}};

constexpr std::array<std::pair<FileFailure::Place, const char*>, 3> kPlaces{{
    {FileFailure::Place::folder, "folder"},
    {FileFailure::Place::project, "project"},
    {FileFailure::Place::output, "output"},
}};

// Falls back to the first entry for a value the table lacks, so a new enumerator needs its own row
// or it is stored under another's name.
template <typename T, std::size_t N>
const char* nameOf(const std::array<std::pair<T, const char*>, N>& names, T value) {
    for (const auto& [known, name] : names) {
        if (known == value) return name;
    }
    return names.front().second;
}

// The way back has no fallback: an unknown name gives nothing, and the callers then refuse the
// whole text.
template <typename T, std::size_t N>
std::optional<T> valueOf(const std::array<std::pair<T, const char*>, N>& names, const std::string& name) {
    for (const auto& [value, known] : names) {
        if (name == known) return value;
    }
    return std::nullopt;
}

// The file call of a stored copy failure; none when a part is missing or unknown.
std::optional<StoredFileCall> readFileCall(const json::Json& document) {
    const json::Json* action = json::find(document, "action");
    const json::Json* path = json::find(document, "path");
    const json::Json* error = json::find(document, "errno");
    const json::Json* folder = json::find(document, "folder");
    const json::Json* place = json::find(document, "place");
    // Action, path and error number are required; folder and place may be missing, but must be
    // strings when present.
    if (!action || !action->is_string() || !path || !path->is_string() || !error || !error->is_number_integer()) {
        return std::nullopt;
    }
    if ((folder && !folder->is_string()) || (place && !place->is_string())) return std::nullopt;
    const std::optional<FileFailure::Action> knownAction = valueOf(kActions, action->get<std::string>());
    // A text without a place means the plain folder, which is also the default of StoredFileCall.
    const std::optional<FileFailure::Place> knownPlace =
        place ? valueOf(kPlaces, place->get<std::string>()) : std::optional(FileFailure::Place::folder);
    // Read as 64 bits and checked against 0 to 65535 before it is narrowed to int, so that a large
    // number is refused rather than cut: 65536 gives no file call.
    const qint64 number = error->get<qint64>();
    if (!knownAction || !knownPlace || number < 0 || number > 0xFFFF) return std::nullopt;
    return StoredFileCall{*knownAction, json::asText(*path, "path"), int(number),
                          folder ? json::asText(*folder, "folder") : QString(), *knownPlace};
}

}  // namespace

std::optional<StoredAnalysisFailure> copyFailureOf(std::exception_ptr error) {
    // Checked first because rethrowing a null exception pointer is not allowed.
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const FileFailure& f) {
        // A fresh failure with the same action and path shows which folder it reports without
        // being placed. Only a different folder or a place other than the default is worth
        // keeping; otherwise the folder stays empty, which fileFailureOf takes as not placed.
        const bool placed = f.place() != FileFailure::Place::folder || f.folder() != FileFailure(f.action(), f.path(), 0).folder();
        return StoredAnalysisFailure{AnalysisFailure::copyFailed, f.subject(),
                                     StoredFileCall{f.action(), f.path(), f.errorNumber(), placed ? f.folder() : QString(), f.place()}};
    } catch (...) {
    }
    return std::nullopt;
}

// Without a stored call the defaults of StoredFileCall stand in: a copy with an empty path and
// error number 0. The kept file name is passed as the subject, so the message names the chosen
// file.
FileFailure fileFailureOf(const StoredAnalysisFailure& failure) {
    const StoredFileCall call = failure.copy.value_or(StoredFileCall{});
    const FileFailure plain(call.action, call.path, call.errorNumber, failure.fileName);
    return call.folder.isEmpty() ? plain : plain.placedIn(call.folder, call.place);
}

QString storeAnalysisFailure(const StoredAnalysisFailure& failure) {
    json::Json object = json::Json::object();
    for (const auto& [reason, name] : kNames) {
        if (reason == failure.reason) object["reason"] = name;
    }
    // Left out when empty; reading a text without it gives an empty name again, so the round trip
    // holds.
    if (!failure.fileName.isEmpty()) object["file"] = json::text(failure.fileName);
    if (failure.copy) {
        object["action"] = nameOf(kActions, failure.copy->action);
        object["path"] = json::text(failure.copy->path);
        object["errno"] = failure.copy->errorNumber;
        // The place is written only along with a folder, since fileFailureOf uses it only then.
        if (!failure.copy->folder.isEmpty()) {
            object["folder"] = json::text(failure.copy->folder);
            object["place"] = nameOf(kPlaces, failure.copy->place);
        }
    }
    return QString::fromStdString(json::dump(object));
}

std::optional<StoredAnalysisFailure> readAnalysisFailure(const QString& stored) {
    const std::optional<json::Json> document = json::tryParse(stored);
    if (!document || !document->is_object()) return std::nullopt;
    const json::Json* reason = json::find(*document, "reason");
    const json::Json* file = json::find(*document, "file");
    if (!reason || !reason->is_string() || (file && !file->is_string())) return std::nullopt;
    const std::optional<AnalysisFailure> kind = valueOf(kNames, reason->get<std::string>());
    if (!kind) return std::nullopt;
    StoredAnalysisFailure failure{*kind, file ? json::asText(*file, "file") : QString(), std::nullopt};
    // A copy failure is useless without its call, so a broken one voids the whole text; for other
    // reasons stray call fields are ignored.
    if (*kind == AnalysisFailure::copyFailed) {
        failure.copy = readFileCall(*document);
        if (!failure.copy) return std::nullopt;
    }
    return failure;
}

QString analysisFailureText(const AppLocalizations& l10n, const QString& stored) {
    const std::optional<StoredAnalysisFailure> failure = readAnalysisFailure(stored);
    // Covers an empty text, broken JSON and unknown names alike.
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
        case AnalysisFailure::copyFailed:
            return fileFailureText(fileFailureOf(*failure), l10n);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so that a
    // compiler can warn about a missing case.
    return l10n.sourceNotAnalysed();
}

}  // namespace cutloom
