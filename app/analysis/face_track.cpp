/*
 * Turns the face tracker's JSON text into FaceTrack values and back, and builds cache file paths.
 * Text enters through parseToolOutput, which parses it and hands the document to fromJson; that
 * checks the version, then the header fields, then each sample through readSample, whose boxes go
 * through FaceBox::fromJson and readJsonNumber. A failure at any depth throws out of the whole
 * call, so the caller never receives a half-filled track. toJson walks the same tree the other way
 * and refuses non-finite numbers, which JSON cannot hold.
 */
#include "app/analysis/face_track.h"

#include "app/core/checked_number.h"
#include "app/model/format_error.h"

#include <QDir>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace cutloom {

namespace {

using Json = nlohmann::ordered_json;

// Read and written by the same code, so changing it makes fromJson refuse documents stored with
// the old value. The "v1" in faceCacheFile is a separate literal and does not follow it.
constexpr int kVersion = 1;

// Being noreturn, it lets callers dereference a pointer or optional right after the check that
// calls it.
[[noreturn]] void incomplete(const QString& description) {
    throw FaceTrackFormatError(QStringLiteral("facetrack: output tidak lengkap (%1)").arg(description));
}

QString quoted(const char* key) { return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"'); }

// The JSON text of a value for a message; never throws.
QString jsonText(const Json& value) {
    // The replace handler substitutes invalid UTF-8, where the default strict one would throw in
    // the middle of building an error message.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The value under `key`, or null when the key is absent or holds null.
const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Folding null into absent gives required fields one "is missing" error and lets optional
    // fields be written as null.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A number of any JSON kind made whole toward zero when it lies within -limit..limit.
std::optional<qint64> wholeNumber(const Json& value, qint64 limit) {
    // The unsigned test has to come first: is_number_integer() is also true for unsigned values,
    // and reading one above the signed 64-bit range as qint64 would wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u <= std::uint64_t(limit) ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (value.is_number_integer()) return checkedInteger(value.get<qint64>(), limit);
    if (value.is_number_float()) return checkedInteger(value.get<double>(), Rounding::towardZero, limit);
    return std::nullopt;
}

// A required whole number 0..limit under `key`; `where` names the object for the description.
qint64 requiredCount(const Json& object, const char* key, qint64 limit, const QString& where = {}) {
    const QString name = where.isEmpty() ? quoted(key) : quoted(key) + QStringLiteral(" of ") + where;
    const Json* value = present(object, key);
    if (!value) incomplete(name + QStringLiteral(" is missing"));
    if (!value->is_number()) {
        incomplete(name + QStringLiteral(" is not a number but ") + QLatin1String(value->type_name()));
    }
    const std::optional<qint64> whole = wholeNumber(*value, limit);
    // wholeNumber accepts negatives down to -limit, so the lower bound is enforced here. A width
    // of 1279.9 becomes 1279, while -3 is reported as out of range.
    if (!whole || *whole < 0) {
        incomplete(name + QStringLiteral(" is out of range: ") + jsonText(*value));
    }
    return *whole;
}

void requireFinite(double value, const char* what) {
    if (!std::isfinite(value)) throw ArgumentError(QStringLiteral("face track: %1 is not finite").arg(QLatin1String(what)));
}

FaceSample readSample(const Json& sample, const QString& where) {
    if (!sample.is_object()) incomplete(where + QStringLiteral(" is not an object"));
    FaceSample out;
    out.tMs = requiredCount(sample, "tMs", kLargestExactInteger, where);
    const Json* faces = present(sample, "faces");
    // Missing or null "faces" means that nobody was found at this moment; the sample itself is
    // kept with an empty list.
    if (!faces) return out;
    if (!faces->is_array()) {
        incomplete(QStringLiteral("\"faces\" of %1 is not an array but %2").arg(where, QLatin1String(faces->type_name())));
    }
    out.faces.reserve(faces->size());
    // Counts only for the error text, so a bad entry can be located in a long document.
    qsizetype index = 0;
    for (const Json& face : *faces) {
        if (!face.is_object()) incomplete(QStringLiteral("face %1 of %2 is not an object").arg(index).arg(where));
        out.faces.push_back(FaceBox::fromJson(face));
        ++index;
    }
    return out;
}

}  // namespace

double readJsonNumber(const Json& face, const char* key) {
    const auto it = face.is_object() ? face.find(key) : face.end();
    // The order of the tests matters: get<double>() on a non-number would throw the JSON library's
    // own exception instead of FaceTrackFormatError. A value that is not an object takes the same
    // path, since its iterator is already end().
    if (it == face.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
        throw FaceTrackFormatError(QStringLiteral("facetrack: %1 bukan angka").arg(quoted(key)));
    }
    return it->get<double>();
}

// --- FaceBox ---------------------------------------------------------------------------------------

Json FaceBox::toJson() const {
    // The JSON library writes NaN and infinity as null, which readJsonNumber would refuse on the
    // way back, so the write fails here instead.
    for (const double v : {x, y, w, h, score}) requireFinite(v, "a face number");
    // ordered_json keeps insertion order, so these assignments also fix the order of the fields in
    // the text.
    Json out = Json::object();
    out["x"] = x;
    out["y"] = y;
    out["w"] = w;
    out["h"] = h;
    out["score"] = score;
    return out;
}

FaceBox FaceBox::fromJson(const Json& face) {
    FaceBox box;
    box.x = readJsonNumber(face, "x");
    box.y = readJsonNumber(face, "y");
    box.w = readJsonNumber(face, "w");
    box.h = readJsonNumber(face, "h");
    box.score = readJsonNumber(face, "score");
    return box;
}

// --- FaceSample ------------------------------------------------------------------------------------

Json FaceSample::toJson() const {
    Json list = Json::array();
    for (const FaceBox& face : faces) list.push_back(face.toJson());
    Json out = Json::object();
    out["tMs"] = tMs;
    out["faces"] = std::move(list);
    return out;
}

FaceSample FaceSample::fromJson(const Json& sample) { return readSample(sample, QStringLiteral("the sample")); }

// --- FaceTrack -------------------------------------------------------------------------------------

double FaceTrack::aspect() const { return height == 0 ? 16.0 / 9.0 : double(width) / height; }

// The result carries the requested range even where it reaches past this track's own. Sample times
// are not shifted: slicing 1000..2000 from samples at 667, 1000, 1333, 2000 and 2333 keeps 1000,
// 1333 and 2000 as they are.
FaceTrack FaceTrack::slice(qint64 from, qint64 to) const {
    FaceTrack out;
    out.width = width;
    out.height = height;
    out.fps = fps;
    out.detector = detector;
    out.startMs = from;
    out.endMs = to;
    for (const FaceSample& s : samples) {
        if (s.tMs >= from && s.tMs <= to) out.samples.push_back(s);
    }
    return out;
}

FaceTrack FaceTrack::parseToolOutput(const QByteArray& text) {
    Json document;
    try {
        // The whole text must be a single document; anything but whitespace after it is a parse
        // error too.
        document = Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& error) {  // parse errors, and numbers beyond double range
        throw FaceTrackFormatError(QStringLiteral("facetrack: output bukan JSON (%1)").arg(QString::fromUtf8(error.what())));
    }
    // Kept outside the try block, which only translates the parser's exceptions; fromJson reports
    // with its own errors.
    return fromJson(document);
}

FaceTrack FaceTrack::fromJson(const Json& object) {
    if (!object.is_object()) throw FaceTrackFormatError(QStringLiteral("facetrack: output bukan objek JSON"));

    const Json* version = present(object, "version");
    const std::optional<qint64> whole =
        version && version->is_number() ? wholeNumber(*version, kLargestExactInteger) : std::nullopt;
    // An empty optional compares unequal to kVersion, so a missing, non-numeric or too large
    // version ends here as well. It is tested before the other fields, so an unknown format is
    // reported as such and not as a missing field.
    if (whole != kVersion) {
        throw FaceTrackFormatError(QStringLiteral("facetrack: versi output tidak dikenal (%1)")
                                       .arg(version ? jsonText(*version) : QStringLiteral("null")));
    }

    FaceTrack track;
    // The int limit is what makes the narrowing cast lossless. Zero passes, and aspect() has a
    // fallback for a zero height.
    track.width = int(requiredCount(object, "width", std::numeric_limits<int>::max()));
    track.height = int(requiredCount(object, "height", std::numeric_limits<int>::max()));
    track.startMs = requiredCount(object, "startMs", kLargestExactInteger);
    track.endMs = requiredCount(object, "endMs", kLargestExactInteger);

    const Json* fps = present(object, "fps");
    if (!fps) incomplete(QStringLiteral("\"fps\" is missing"));
    if (!fps->is_number()) incomplete(QStringLiteral("\"fps\" is not a number but ") + QLatin1String(fps->type_name()));
    track.fps = fps->get<double>();
    // Zero is accepted; only negative and non-finite rates are refused.
    if (!std::isfinite(track.fps) || track.fps < 0) incomplete(QStringLiteral("\"fps\" is out of range: ") + jsonText(*fps));

    // The one optional header field: absent or null leaves the text empty, but a value of another
    // type is still an error.
    if (const Json* detector = present(object, "detector")) {
        if (!detector->is_string()) {
            incomplete(QStringLiteral("\"detector\" is not a text but ") + QLatin1String(detector->type_name()));
        }
        track.detector = QString::fromStdString(detector->get<std::string>());
    }

    const Json* samples = present(object, "samples");
    if (!samples) incomplete(QStringLiteral("\"samples\" is missing"));
    if (!samples->is_array()) {
        incomplete(QStringLiteral("\"samples\" is not an array but ") + QLatin1String(samples->type_name()));
    }
    track.samples.reserve(samples->size());
    qsizetype index = 0;
    for (const Json& sample : *samples) {
        track.samples.push_back(readSample(sample, QStringLiteral("sample %1").arg(index)));
        ++index;
    }
    return track;
}

Json FaceTrack::toJson() const {
    // Checked before the samples are walked; their numbers are checked in FaceBox::toJson.
    requireFinite(fps, "fps");
    Json list = Json::array();
    for (const FaceSample& s : samples) list.push_back(s.toJson());
    Json out = Json::object();
    out["version"] = kVersion;
    out["detector"] = detector.toStdString();
    out["width"] = width;
    out["height"] = height;
    out["startMs"] = startMs;
    out["endMs"] = endMs;
    out["fps"] = fps;
    out["samples"] = std::move(list);
    return out;
}

QByteArray FaceTrack::toJsonText() const { return QByteArray::fromStdString(toJson().dump()); }

QString faceCacheFile(const QString& cacheDir, const QString& assetId, qint64 startMs, qint64 endMs) {
    // Both kinds of separator are refused on every platform, so an id is valid or invalid
    // everywhere alike.
    if (assetId.contains(QLatin1Char('/')) || assetId.contains(QLatin1Char('\\'))) {
        throw ArgumentError(QStringLiteral("face cache: asset id \"%1\" holds a path separator").arg(assetId));
    }
    // Asset "a1" over 1000..4000 gives "a1_face_v1_1000_4000.json" inside cacheDir.
    return QDir(cacheDir).filePath(QStringLiteral("%1_face_v1_%2_%3.json").arg(assetId).arg(startMs).arg(endMs));
}

}  // namespace cutloom
