#pragma once
// Export presets: the output format of an export (resolution, frame rate, quality, codec). Four
// built-in presets are constants; the user's own presets are one JSON array under the setting
// `export_presets`, oldest first. Stored entries the reader cannot use are skipped with a log line.
// Pure values and functions; any thread (readCustomExportPresets: UI thread).

#include "app/l10n/enum_label.h"
#include "app/model/enums.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace cutloom {

class ShellSettings;

struct ExportPreset {
    OutputResolution resolution = OutputResolution::r1080;
    QString id;
    QString name;
    int fps = 30;
    RenderQuality quality = RenderQuality::standard;
    VideoCodec codec = VideoCodec::h264;

    bool operator==(const ExportPreset&) const = default;

    // {"id", "name", "fps", "q", "codec", "res"} in that order, enumeration values by name.
    nlohmann::ordered_json toJson() const;
    // One stored object. None (the entry is skipped) when it is not an object, "id" or "name" is not
    // a string, "fps" is present but not a number, or "res" is present but not a string. A missing
    // or null "fps" gives 30 and a fraction is dropped (29.97 gives 29); "q", "codec" and "res" that
    // name no value give standard, h264 and r1080.
    static std::optional<ExportPreset> fromJson(const nlohmann::ordered_json& object);
};

// "tiktok", "reels", "shorts", "uhd", in the order the export dialog lists them.
const QList<ExportPreset>& builtInExportPresets();
// The compact JSON text of the presets' array, in list order.
QString encodeExportPresets(const QList<ExportPreset>& presets);
// The stored presets in array order; none or an empty text gives none. A text that is not a JSON
// array gives none, and entries fromJson refuses are left out; both are logged.
QList<ExportPreset> decodeExportPresets(const std::optional<QString>& text);
// decodeExportPresets of the current `export_presets` setting.
QList<ExportPreset> readCustomExportPresets(const ShellSettings& settings);
// The id of a custom preset made at `msSinceEpoch`: "custom_" and the milliseconds.
QString customPresetId(qint64 msSinceEpoch);

// What the export dialog's preset list shows for a preset:
// name • resolution label • <fps>fps • codec label • quality name.
QString exportPresetLine(const ExportPreset& preset);

}  // namespace cutloom
