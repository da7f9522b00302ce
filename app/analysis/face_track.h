#pragma once
// The faces the face-tracking program found in one range of one video (FaceTrack, FaceSample,
// FaceBox), their JSON document, which is both the program's standard output and the content of a
// face cache file, and the cache file names. Pure values and functions, any thread; the only
// outside thing here is the path that faceCacheFile joins.
//
// Reading is strict and all-or-nothing: any deviation from the document's form throws
// FaceTrackFormatError with its fixed Indonesian text, and nothing is partly read. Integer fields
// take any JSON number, made whole toward zero; a negative value or one beyond the range the
// application keeps (kLargestExactInteger for times, the int range for sizes) is refused as
// incomplete output, as is a real beyond double range (fps, face numbers).

#include "app/analysis/face_paths.h"
#include "app/core/app_failure.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace cutloom {

// A face-tracking document that is not of the expected form; message() is the fixed text.
class FaceTrackFormatError : public AppFailure {
public:
    using AppFailure::AppFailure;
    QString name() const override { return QStringLiteral("FaceTrackFormatError"); }
    void raise() const override { throw *this; }
    FaceTrackFormatError* clone() const override { return new FaceTrackFormatError(*this); }
};

// One detected face: x, y its top-left corner, w, h its size, all fractions of the picture;
// score the detection confidence 0..1.
struct FaceBox {
    double x = 0, y = 0, w = 0, h = 0, score = 0;

    bool operator==(const FaceBox&) const = default;
    double area() const { return w * h; }
    double centerX() const { return x + w / 2; }
    double centerY() const { return y + h / 2; }

    nlohmann::ordered_json toJson() const;
    // Each of "x", "y", "w", "h", "score" through readJsonNumber. `face` must be an object.
    static FaceBox fromJson(const nlohmann::ordered_json& face);
};

// The faces at one moment; tMs counts from the start of the video file, not of the range.
struct FaceSample {
    qint64 tMs = 0;
    std::vector<FaceBox> faces;  // in the program's order; may be empty

    bool operator==(const FaceSample&) const = default;

    nlohmann::ordered_json toJson() const;
    static FaceSample fromJson(const nlohmann::ordered_json& sample);
};

struct FaceTrack {
    int width = 0;   // pixel size of the analysed picture
    int height = 0;
    qint64 startMs = 0;  // analysed range in the file
    qint64 endMs = 0;
    double fps = 0;  // samples per second
    QString detector;  // empty when the program named none
    std::vector<FaceSample> samples;  // in the program's order

    bool operator==(const FaceTrack&) const = default;

    // width / height, or 16/9 when height is 0.
    double aspect() const;

    // The same picture, fps and detector over startMs..endMs with the samples whose tMs lies in
    // it, both ends included, in their order.
    FaceTrack slice(qint64 startMs, qint64 endMs) const;

    // The program's whole standard output as one JSON object.
    static FaceTrack parseToolOutput(const QByteArray& text);
    static FaceTrack fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;
    // toJson() written compactly (no blanks or line breaks); reals always carry a decimal point.
    QByteArray toJsonText() const;

    // The beauty retouch ellipses of the faces from startMs to endMs (defined in face_ellipses.cpp;
    // see there). A frame size below 1 takes the track's own.
    FaceEllipsePlan planFaceEllipses(qint64 startMs, qint64 endMs, int frameWidth, int frameHeight) const;
};

// The number under `key` of a face object, as a real. Absent, non-numeric or beyond double range:
// FaceTrackFormatError "facetrack: \"<key>\" bukan angka".
double readJsonNumber(const nlohmann::ordered_json& face, const char* key);

// The cache file of an asset's range: <cacheDir>/<assetId>_face_v1_<startMs>_<endMs>.json. An
// asset id holding a path separator would name a file outside the folder and throws ArgumentError.
QString faceCacheFile(const QString& cacheDir, const QString& assetId, qint64 startMs, qint64 endMs);

}  // namespace cutloom
