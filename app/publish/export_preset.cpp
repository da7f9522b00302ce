/*
 * Converts export presets between values, JSON objects and the array text kept in the settings,
 * and supplies the built-in ones. Reading goes from readCustomExportPresets through
 * decodeExportPresets to ExportPreset::fromJson, and an unusable entry costs only itself, not the
 * list. fromJson is strict about id and name but lets unknown quality and codec names fall back to
 * defaults. The records of running exports use the same toJson and fromJson, so a change of keys
 * here affects them too.
 */
#include "app/publish/export_preset.h"

#include "app/core/logging.h"
#include "app/data/app_settings.h"
#include "app/data/shell_settings.h"
#include "app/l10n/enum_label.h"
#include "app/model/enum_traits.h"
#include "app/render/render_options.h"

#include <cmath>

namespace cutloom {

namespace {
using ordered_json = nlohmann::ordered_json;

const Logger& log() {
    static const Logger logger(QStringLiteral("ExportPresets"));
    return logger;
}

// The length is passed along because a string_view need not end in a null character.
QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// A missing key, a null, a non-string and an unknown name all end in `fallback`: "q": 5 gives the
// same result as no "q" at all.
template <typename E>
E valueNamed(const ordered_json& object, const char* key, E fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return enumFromName<E>(QString::fromStdString(it->get<std::string>()), fallback);
}
}  // namespace

// Enumerations are stored by name, so reordering their values leaves stored presets readable,
// while renaming one makes them fall back.
ordered_json ExportPreset::toJson() const {
    ordered_json o = ordered_json::object();
    o["id"] = id.toStdString();
    o["name"] = name.toStdString();
    o["fps"] = fps;
    o["q"] = std::string(enumNameView(quality));
    o["codec"] = std::string(enumNameView(codec));
    o["res"] = std::string(enumNameView(resolution));
    return o;
}

std::optional<ExportPreset> ExportPreset::fromJson(const ordered_json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto name = object.find("name");
    if (id == object.end() || !id->is_string() || name == object.end() || !name->is_string()) return std::nullopt;
    ExportPreset p;
    p.id = QString::fromStdString(id->get<std::string>());
    p.name = QString::fromStdString(name->get<std::string>());
    // Absent or null keeps the 30 that ExportPreset starts with.
    if (const auto fps = object.find("fps"); fps != object.end() && !fps->is_null()) {
        if (!fps->is_number()) return std::nullopt;
        const double value = fps->get<double>();
        // A frame rate no output can have (not finite, not positive, absurdly high) is refused too.
        if (!std::isfinite(value) || value < 1 || value > 1000) return std::nullopt;
        // The range test has to come before this cast, since converting NaN or a huge double to
        // int is undefined. 59.94 gives 59; 0.5 is refused and not cut to 0; 1000 passes but
        // 1000.5 does not.
        p.fps = int(std::trunc(value));
    }
    p.quality = valueNamed(object, "q", RenderQuality::standard);
    p.codec = valueNamed(object, "codec", VideoCodec::h264);
    if (const auto res = object.find("res"); res != object.end() && !res->is_null()) {
        if (!res->is_string()) return std::nullopt;
        p.resolution = parseOutputResolution(QString::fromStdString(res->get<std::string>()));
    }
    return p;
}

const QList<ExportPreset>& builtInExportPresets() {
    // The values are positional and follow the member order of ExportPreset, resolution first. id
    // and name are both QString, so swapping them would still compile.
    static const QList<ExportPreset> presets{
        {OutputResolution::r1080, QStringLiteral("tiktok"), QStringLiteral("TikTok"), 30, RenderQuality::standard,
         VideoCodec::h264},
        {OutputResolution::r1080, QStringLiteral("reels"), QStringLiteral("Instagram Reels"), 30,
         RenderQuality::standard, VideoCodec::h264},
        {OutputResolution::r1080, QStringLiteral("shorts"), QStringLiteral("YouTube Shorts (60 fps)"), 60,
         RenderQuality::high, VideoCodec::h264},
        {OutputResolution::r2160, QStringLiteral("uhd"), QStringLiteral("4K (60 fps)"), 60, RenderQuality::high,
         VideoCodec::h264},
    };
    return presets;
}

// An empty list gives "[]", which decodeExportPresets reads back as an empty list without a
// warning.
QString encodeExportPresets(const QList<ExportPreset>& presets) {
    ordered_json array = ordered_json::array();
    for (const ExportPreset& p : presets) array.push_back(p.toJson());
    return QString::fromStdString(array.dump());
}

QList<ExportPreset> decodeExportPresets(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    // The last argument turns exceptions off: broken text comes back as a discarded value, which
    // the next test catches.
    const ordered_json parsed = ordered_json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        log().warning(QStringLiteral("export_presets is not a JSON array; no custom presets are offered"));
        return {};
    }
    QList<ExportPreset> presets;
    for (size_t i = 0; i < parsed.size(); ++i) {
        if (auto p = ExportPreset::fromJson(parsed[i])) {
            presets.append(std::move(*p));
        } else {
            // The position counts from 0, and the entry is cut to 200 characters to keep the log
            // line short. Its text is inserted last, so a "%1" inside it is left as it is.
            log().warning(QStringLiteral("export_presets entry %1 skipped: %2")
                              .arg(i)
                              .arg(QString::fromStdString(parsed[i].dump()).left(200)));
        }
    }
    return presets;
}

QList<ExportPreset> readCustomExportPresets(const ShellSettings& settings) {
    const QString text = settings.value(setting_keys::exportPresets);
    return decodeExportPresets(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

QString customPresetId(qint64 msSinceEpoch) { return QStringLiteral("custom_") + QString::number(msSinceEpoch); }

// Resolution and codec go through their label functions, the quality through its stored name: the
// "reels" preset ends in "standard".
QString exportPresetLine(const ExportPreset& p) {
    const QString dot = QStringLiteral(" • ");
    return p.name + dot + outputResolutionLabel(p.resolution) + dot + QString::number(p.fps) + QStringLiteral("fps") +
           dot + label(p.codec) + dot + nameOf(enumNameView(p.quality));
}

}  // namespace cutloom
