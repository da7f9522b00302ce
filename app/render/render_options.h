#pragma once
// What a render is asked to make and what its output is called: the remembered `render_options`
// setting (resolution, frame rate, quality, HEVC as a small JSON object), the names of the output
// resolutions, and the default file name of a render. Pure functions; any thread.

#include "app/model/enums.h"
#include "app/render/render_service.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace cutloom {

// The stored form: {"res": name, "fps": integer, "q": name, "hevc": bool}, in that order. The output
// folder and the file name are never stored.
nlohmann::ordered_json renderOptionsToJson(const RenderOptions& options);
// Reads the stored form leniently: an unknown resolution gives r1080, a frame rate other than 24,
// 25, 30, 50 or 60 gives 30, an unknown quality gives standard, HEVC only for JSON true. A member
// of the wrong type ("res" or "q" not a string, "fps" not an integer: 30.0 included) throws
// nlohmann::json::type_error; a missing or null member counts as absent.
RenderOptions renderOptionsFromJson(const nlohmann::ordered_json& object);
// The remembered options of a stored `render_options` text: the defaults when there is none, when
// it is not JSON, not an object, or holds a member of the wrong type.
RenderOptions storedRenderOptions(const std::optional<QString>& text);
// The JSON text that is stored for the options (compact).
QString renderOptionsText(const RenderOptions& options);

// The first resolution whose name equals the text; r1080 for none or an unknown name.
OutputResolution parseOutputResolution(const std::optional<QString>& name);

// The longest file name (in UTF-8 bytes) that the folders of the system take.
inline constexpr int kMaxFileNameBytes = 255;
// What a render may still add to a name after it was picked: a " (NN)" before the extension when
// the name is taken, and ".part" while the file is written.
inline constexpr int kRenderNameReserveBytes = 10;

// The render's default file name: the title without "#", cleaned by sanitizeFileName, "_",
// yyyyMMdd, "-", HHmm (local time) and ".mp4". A long title is cut at a character boundary so that
// the whole name, with kRenderNameReserveBytes to spare, stays within kMaxFileNameBytes.
QString outputFileName(const QString& title, const QDateTime& time);

// The text cut to at most `maxBytes` UTF-8 bytes without splitting a character (a surrogate pair
// stays whole).
QString truncateUtf8(const QString& text, int maxBytes);

}  // namespace cutloom
