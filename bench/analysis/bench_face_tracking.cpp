// Face tracking of a 60 s 1080p clip (one face about 300 px high: pan right 20 s, hold 10 s, pan
// left 20 s, hold 10 s) by the facetrack program at 3 samples per second, against ffmpeg decoding
// the same range the same way (seek, rate, scale, raw BGR) into a null sink, in the same run.
//
//   bench_face_tracking   (the clip is made once in the temp folder)

#include "app/analysis/face_path.h"
#include "app/analysis/face_track.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

const QString kPhoto = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

bool runSync(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (out) {
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    p.start(program, args);
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return ok;
}

// The face square moves 41.45 px/s for 40 of the 60 s and turns back once.
constexpr double kFacePixelsPerSecond = 41.45;
constexpr double kClipReversals = 1;

// The path's turns and its fastest pan. Spans of 1 ms are cuts, not pans; spans that move less
// than `still` are holds and carry no direction.
struct PathCalm {
    int directionChanges = 0;
    double largestSpeed = 0;  // position units per second
};

PathCalm calmOf(const std::vector<cutloom::CropKeyframe>& keys) {
    constexpr double still = 0.002;
    PathCalm calm;
    int lastDirection = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const double dt = double(keys[i].tMs - keys[i - 1].tMs);
        const double dx = keys[i].x - keys[i - 1].x;
        if (dt <= 1) continue;
        calm.largestSpeed = std::max(calm.largestSpeed, std::abs(dx) / dt * 1000);
        if (std::abs(dx) < still) continue;
        const int direction = dx > 0 ? 1 : -1;
        if (lastDirection != 0 && direction != lastDirection) ++calm.directionChanges;
        lastDirection = direction;
    }
    return calm;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !QFileInfo::exists(kPhoto)) {
        std::fprintf(stderr, "needs ffmpeg on PATH and opencv-doc's %s\n", qPrintable(kPhoto));
        return 1;
    }

    const QString clip = QDir::temp().filePath(QStringLiteral("cutloom_bench_face_pan_60s_1080p.mp4"));
    if (!QFileInfo::exists(clip)) {
        std::printf("making the 60 s clip %s ...\n", qPrintable(clip));
        std::fflush(stdout);
        // The face square (891 px, the face about 300 px high) moves between x = 100 and x = 929.
        const QString x = QStringLiteral("if(lt(t,20),100+41.45*t,if(lt(t,30),929,if(lt(t,50),929-41.45*(t-30),100)))");
        const QString partial = clip + QStringLiteral(".tmp.mp4");
        if (!runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "color=c=0x405060:s=1920x1080:r=25:d=60", "-loop", "1", "-i", kPhoto,
                              "-filter_complex",
                              QStringLiteral("[1:v]crop=110:110:185:59,scale=891:891[f];[0:v][f]overlay=x='%1':y=100:shortest=1").arg(x),
                              "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", partial}) ||
            !QFile::rename(partial, clip)) {
            std::fprintf(stderr, "could not make the clip\n");
            return 1;
        }
    }

    // Interleaved runs; the best of each is kept (the machine's other load only ever adds time).
    constexpr int kRounds = 2;
    double decodeS = 1e9;
    double trackS = 1e9;
    // The tracker's document, kept for the crop-path figures that are computed from it.
    QByteArray trackJson;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The arguments facetrack gives its ffmpeg, with a null sink for the frames.
        if (!runSync(ffmpeg, {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-ss", "0.000", "-i", clip,
                              "-t", "60.000", "-map", "0:v:0", "-an", "-sn", "-dn", "-vf",
                              "fps=3.000,scale='min(640,iw)':-2:flags=area,format=bgr24", "-f", "rawvideo",
                              "-pix_fmt", "bgr24", "-y", "/dev/null"})) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
        decodeS = std::min(decodeS, t.nsecsElapsed() / 1e9);

        t.restart();
        if (!runSync(QStringLiteral(FACETRACK_PROGRAM),
                     {"--ffmpeg", ffmpeg, "--start", "0", "--end", "60000", "--fps", "3.0", "--progress", clip},
                     &trackJson)) {
            std::fprintf(stderr, "facetrack failed\n");
            return 1;
        }
        trackS = std::min(trackS, t.nsecsElapsed() / 1e9);
    }

    try {
        const auto doc = nlohmann::json::parse(trackJson.toStdString());
        int oneFace = 0;
        for (const auto& s : doc.at("samples")) {
            oneFace += s.at("faces").size() == 1 ? 1 : 0;
        }
        std::printf("samples: %d, with exactly one face: %d (detector %s)\n", int(doc.at("samples").size()), oneFace,
                    doc.at("detector").get<std::string>().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "facetrack's output is not a track: %s\n", e.what());
        return 1;
    }

    // The 9:16 window's path over the whole clip, as a reel cut from it would follow the face.
    cutloom::FaceTrack track;
    try {
        track = cutloom::FaceTrack::parseToolOutput(trackJson);
    } catch (const cutloom::AppFailure& e) {
        std::fprintf(stderr, "the track does not read: %s\n", qPrintable(e.message()));
        return 1;
    }
    const double target = 9.0 / 16.0;
    const std::vector<cutloom::CropKeyframe> path =
        cutloom::buildFacePath(cutloom::FacePathTuning{}, 0, 60000, track, target);
    const PathCalm calm = calmOf(path);
    const double minutes = 1.0;
    const double cw = cutloom::cropWidthFraction(track.aspect(), target);
    const double faceSpeed = kFacePixelsPerSecond / 1920.0 / (1 - cw);
    std::printf("path: %d keyframes\n", int(path.size()));
    std::printf("calm: direction changes per minute %.1f, clip reversals per minute %.1f\n",
                calm.directionChanges / minutes, kClipReversals / minutes);
    std::printf("calm: largest pan speed %.4f per s, face speed %.4f per s, speed ratio %.2f\n", calm.largestSpeed,
                faceSpeed, calm.largestSpeed / faceSpeed);

    std::printf("tracking: %.2f s, decode alone %.2f s, ratio %.2f\n", trackS, decodeS, trackS / decodeS);
    return 0;
}
