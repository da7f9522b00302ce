#pragma once
// Tiny media files for tests, made with ffmpeg's lavfi sources (testsrc2, sine, anullsrc), and a
// small ffprobe reader to check what a test produced. Runs the programs synchronously: test code only.

#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom::test {

enum class ClipContent {
    Video,          // picture only (testsrc2)
    Audio,          // sound only (a sine tone)
    VideoAndAudio,  // picture and a sine tone
    Silence,        // sound only, digital silence (anullsrc)
    VideoAndSilence,
};

struct ClipSpec {
    ClipContent content = ClipContent::VideoAndAudio;
    int width = 320;
    int height = 240;
    qint64 durationMs = 500;
    int fps = 25;
    int sampleRate = 48000;
    int channels = 2;
    int toneHz = 440;
    // File name extension: "mp4", "mkv", "mov", "wav", "m4a", "mp3", "png" (one frame) ...
    QString container = QStringLiteral("mp4");
};

struct ProbeStream {
    QString codecType;  // "video" or "audio"
    QString codecName;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    double frameRate = 0;
};

struct ProbeInfo {
    double durationSeconds = 0;
    QList<ProbeStream> streams;
    bool hasVideo() const;
    bool hasAudio() const;
    const ProbeStream* firstOf(const QString& codecType) const;
};

// The ffmpeg and ffprobe the tests use (PATH).
QString ffmpegPath();
QString ffprobePath();

// Makes `folder`/`baseName`.<container>. Returns the path, or an empty text with `error` set.
QString makeClip(const QString& folder, const QString& baseName, const ClipSpec& wanted, QString* error = nullptr);

// Runs ffmpeg -hide_banner -loglevel error -y `arguments` and returns the last argument, the output file;
// a failed run ends the suite with FFmpeg's message (for fixtures no suite can go on without).
QString ffmpegOrDie(const QStringList& arguments);

// Runs ffprobe on `path`; no value when ffprobe fails or prints no JSON.
std::optional<ProbeInfo> probeFile(const QString& path, QString* error = nullptr);

// The lavfi arguments (-f lavfi -i ...) and output options for a wanted; exposed for tests of the generator.
QStringList clipArguments(const ClipSpec& wanted, const QString& outputPath);

}  // namespace cutloom::test
