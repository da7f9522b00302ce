/*
 * Converts the four choices of a RenderOptions to JSON text and back, and builds the file name of
 * a render that was given none. Reading runs from storedRenderOptions through
 * renderOptionsFromJson to parseOutputResolution. The middle step throws type_error on a member of
 * the wrong type, and the outer one answers that with the defaults, so a damaged setting costs the
 * remembered choice and nothing more. Naming is a separate path: outputFileName cleans the title
 * and shortens it with truncateUtf8 when it is too long.
 */
#include "app/render/render_options.h"

#include "app/core/file_name.h"
#include "app/model/enum_traits.h"
#include "app/tools/media_files.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace cutloom {

namespace {
using ordered_json = nlohmann::ordered_json;

// The options dialog has its own array of the same rates. A rate added there alone could be chosen
// and stored, but would read back as 30.
constexpr std::array<int, 5> kFrameRates{24, 25, 30, 50, 60};

// The member's text; none when it is missing or null. Any other type throws type_error.
std::optional<QString> optionalText(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Decodes one byte per character, which matches the real text only while the enum names are plain
// ASCII.
QString utf8Name(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
}  // namespace

ordered_json renderOptionsToJson(const RenderOptions& options) {
    ordered_json o = ordered_json::object();
    o["res"] = std::string(enumNameView(options.resolution));
    o["fps"] = options.fps;
    o["q"] = std::string(enumNameView(options.quality));
    o["hevc"] = options.hevc;
    return o;
}

// Unknown values and wrong types are treated differently: "fps": 48 becomes 30, while "fps": "30"
// or 30.0 throws. "hevc" is the lenient one, as anything but a JSON true reads as false.
RenderOptions renderOptionsFromJson(const ordered_json& object) {
    RenderOptions options;
    options.resolution = parseOutputResolution(optionalText(object, "res"));
    if (const auto it = object.find("fps"); it != object.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            throw ordered_json::type_error::create(302, "\"fps\" is not an integer", &*it);
        }
        // Compared before it is narrowed: 4294967326 cast to int first would commonly wrap to 30
        // and pass for a known rate.
        const auto fps = it->get<long long>();
        const bool known = std::find(kFrameRates.begin(), kFrameRates.end(), fps) != kFrameRates.end();
        options.fps = known ? int(fps) : 30;
    }
    if (const auto q = optionalText(object, "q")) {
        options.quality = enumFromName<RenderQuality>(*q, RenderQuality::standard);
    }
    const auto hevc = object.find("hevc");
    options.hevc = hevc != object.end() && hevc->is_boolean() && hevc->get<bool>();
    return options;
}

RenderOptions storedRenderOptions(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    // With exceptions off, malformed text gives a discarded value instead of throwing parse_error,
    // which the catch below would not take.
    const ordered_json parsed = ordered_json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return {};
    try {
        return renderOptionsFromJson(parsed);
    } catch (const nlohmann::json::type_error&) {
        return {};
    }
}

QString renderOptionsText(const RenderOptions& options) {
    return QString::fromStdString(renderOptionsToJson(options).dump());
}

OutputResolution parseOutputResolution(const std::optional<QString>& name) {
    if (name) {
        for (OutputResolution r : enumValues<OutputResolution>()) {
            if (utf8Name(enumNameView(r)) == *name) return r;
        }
    }
    return OutputResolution::r1080;
}

QString truncateUtf8(const QString& text, int maxBytes) {
    if (text.toUtf8().size() <= maxBytes) return text;
    // Cut between user-perceived characters, so that neither a UTF-8 sequence nor a surrogate pair
    // nor a base letter and its combining accent come apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype keep = 0;
    qsizetype bytes = 0;
    qsizetype previous = 0;
    // The first boundary returned is the end of the first character, and -1 follows the last.
    // "aéb" cut to 2 bytes gives "a", since "aé" already takes 3. A first character above the
    // limit leaves an empty string.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        bytes += text.mid(previous, next - previous).toUtf8().size();
        if (bytes > maxBytes) break;
        keep = next;
        previous = next;
    }
    return text.left(keep);
}

QString outputFileName(const QString& title, const QDateTime& time) {
    QString withoutHash = title;
    withoutHash.remove(QLatin1Char('#'));
    QString base = sanitizeFileName(withoutHash);
    const QDate d = time.date();
    const QTime t = time.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // ASCII digits whatever the locale.
    const QString suffix = QStringLiteral("_") + QString::number(d.year()) + two(d.month()) + two(d.day()) +
                           QStringLiteral("-") + two(t.hour()) + two(t.minute()) + QStringLiteral(".mp4");
    // Room for the suffix and for the " (NN)" and ".part" a render may still add.
    const int room = kMaxFileNameBytes - kRenderNameReserveBytes - int(suffix.toUtf8().size());
    // Only the title is shortened, so the time and ".mp4" survive whole. The suffix takes 18 bytes
    // with a four-digit year.
    if (base.toUtf8().size() > room) {
        // Cleaned again: the cut may leave a trailing space or point.
        base = sanitizeFileName(truncateUtf8(base, room));
    }
    return base + suffix;
}

}  // namespace cutloom
