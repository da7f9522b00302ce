/*
 * Builds ffmpeg command lines for small synthetic media files, runs them, and reads finished files
 * back through ffprobe. The wanted clip is first turned into a plain argument list, which one
 * function then runs, so the list can also be examined without starting a process. Probing goes
 * the other way, from ffprobe's JSON to a struct whose stream list answers the picture and sound
 * questions. The functions that run a program block the calling thread until it ends or a time
 * limit passes. Making a clip and probing a file report failure to the caller, while the fixture
 * variant ends the whole process.
 */
#include "tests/support/clip_generator.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace cutloom::test {

namespace {

// ffmpeg reads a bare number as seconds, so 500 ms becomes "0.500"; QString::number writes a dot
// whatever the locale.
QString seconds(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3);
}

bool hasPicture(ClipContent c) {
    return c == ClipContent::Video || c == ClipContent::VideoAndAudio || c == ClipContent::VideoAndSilence;
}
// Silence counts as sound: the file still gets an audio track, only with zero samples in it.
bool hasSound(ClipContent c) { return c != ClipContent::Video; }
bool isSilent(ClipContent c) { return c == ClipContent::Silence || c == ClipContent::VideoAndSilence; }

// A count other than 1 gives a stereo source; the later -ac option sets the channel count of the
// file itself.
QString channelLayout(int channels) {
    return channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
}

}  // namespace

bool ProbeInfo::hasVideo() const { return firstOf(QStringLiteral("video")) != nullptr; }
bool ProbeInfo::hasAudio() const { return firstOf(QStringLiteral("audio")) != nullptr; }

// The pointer leads into this object's own list, so it holds only while the ProbeInfo lives and
// its streams stay unchanged.
const ProbeStream* ProbeInfo::firstOf(const QString& codecType) const {
    for (const auto& s : streams) {
        if (s.codecType == codecType) {
            return &s;
        }
    }
    return nullptr;
}

QString ffmpegPath() {
    const QString p = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // With no ffmpeg on PATH the bare name goes back, and the failure shows up where the caller
    // starts it.
    return p.isEmpty() ? QStringLiteral("ffmpeg") : p;
}

QString ffprobePath() {
    const QString p = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return p.isEmpty() ? QStringLiteral("ffprobe") : p;
}

QStringList clipArguments(const ClipSpec& wanted, const QString& outputPath) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    const QString duration = seconds(wanted.durationMs);
    // For stills the container overrides the content: a png asked for with Audio still gets a
    // picture source and no sound.
    const bool stillImage = wanted.container == QLatin1String("png") || wanted.container == QLatin1String("jpg");
    if (hasPicture(wanted.content) || stillImage) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                    .arg(wanted.width)
                    .arg(wanted.height)
                    .arg(wanted.fps)
                    .arg(duration);
    }
    if (hasSound(wanted.content) && !stillImage) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i");
        if (isSilent(wanted.content)) {
            // This source has no duration of its own and would run forever; the -t output option
            // below ends it.
            args << QStringLiteral("anullsrc=r=%1:cl=%2").arg(wanted.sampleRate).arg(channelLayout(wanted.channels));
        } else {
            args << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                        .arg(wanted.toneHz)
                        .arg(wanted.sampleRate)
                        .arg(duration);
        }
    }
    if (stillImage) {
        // One second at 25 fps offers 25 frames, of which a still keeps just the first.
        args << QStringLiteral("-frames:v") << QStringLiteral("1");
    } else {
        args << QStringLiteral("-t") << duration;
        if (hasPicture(wanted.content)) {
            if (wanted.container == QLatin1String("webm")) {
                args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-deadline")
                     << QStringLiteral("realtime");
            } else {
                // x264 with yuv420p needs even dimensions, so a width of 321 makes ffmpeg fail.
                args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                     << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
            }
        }
        if (hasSound(wanted.content)) {
            args << QStringLiteral("-ac") << QString::number(wanted.channels) << QStringLiteral("-ar")
                 << QString::number(wanted.sampleRate);
            if (wanted.container == QLatin1String("wav")) {
                args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
            } else if (wanted.container == QLatin1String("mp3")) {
                args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
            } else if (wanted.container == QLatin1String("webm")) {
                // WebM takes Vorbis or Opus sound, so the AAC fallback below would be refused
                // there.
                args << QStringLiteral("-c:a") << QStringLiteral("libopus");
            } else {
                args << QStringLiteral("-c:a") << QStringLiteral("aac");
            }
        }
    }
    // ffmpeg applies output options to the file named after them, so the path has to come last.
    args << outputPath;
    return args;
}

QString makeClip(const QString& folder, const QString& baseName, const ClipSpec& wanted, QString* error) {
    QDir().mkpath(folder);
    // No output format is passed, so ffmpeg picks the muxer from this extension.
    const QString out = QDir(folder).filePath(baseName + QLatin1Char('.') + wanted.container);
    QProcess process;
    // Merging the channels lets the readAll below pick up ffmpeg's messages, which go to standard
    // error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A generator killed from outside (a loaded machine's memory killer) is asked once more.
    bool finished = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        process.start(ffmpegPath(), clipArguments(wanted, out));
        finished = process.waitForStarted(10000) && process.waitForFinished(60000);
        // Only a crash exit reaches the second attempt; a normal exit with code 1, a failed start
        // or a timeout leaves the loop at once.
        if (!finished || process.exitStatus() == QProcess::NormalExit) break;
    }
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("ffmpeg failed (%1): %2")
                         .arg(process.exitCode())
                         .arg(QString::fromUtf8(process.readAll()).trimmed());
        }
        return {};
    }
    return out;
}

QString ffmpegOrDie(const QStringList& arguments) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // qFatal does not return, so the path below is handed out only after a successful run.
        qFatal("ffmpeg %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), p.readAllStandardError().constData());
    }
    return arguments.isEmpty() ? QString() : arguments.last();
}

std::optional<ProbeInfo> probeFile(const QString& path, QString* error) {
    QProcess process;
    process.start(ffprobePath(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                  QStringLiteral("json"), QStringLiteral("-show_format"),
                                  QStringLiteral("-show_streams"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        // If ffprobe never started, its standard error is empty and so is this text; the missing
        // value is the sign of failure.
        if (error) {
            *error = QString::fromUtf8(process.readAllStandardError()).trimmed();
        }
        return std::nullopt;
    }
    // With exceptions turned off, malformed output gives a discarded value, which the next check
    // catches.
    const auto json = nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        if (error) {
            *error = QStringLiteral("ffprobe printed no JSON");
        }
        return std::nullopt;
    }
    ProbeInfo info;
    if (json.contains("format") && json["format"].contains("duration")) {
        // ffprobe writes the duration as a JSON string, hence the detour through text; when it is
        // absent the field stays 0.
        info.durationSeconds = QString::fromStdString(json["format"]["duration"].get<std::string>()).toDouble();
    }
    for (const auto& s : json.value("streams", nlohmann::json::array())) {
        ProbeStream stream;
        // ffprobe leaves out fields that don't apply, such as width on an audio stream, so each
        // read has a default. The default's type must match the JSON's, which is why sample_rate
        // falls back to the text "0".
        stream.codecType = QString::fromStdString(s.value("codec_type", ""));
        stream.codecName = QString::fromStdString(s.value("codec_name", ""));
        stream.width = s.value("width", 0);
        stream.height = s.value("height", 0);
        stream.channels = s.value("channels", 0);
        stream.sampleRate = QString::fromStdString(s.value("sample_rate", "0")).toInt();
        // The rate is a fraction: "25/1" gives 25 and "30000/1001" about 29.97. Audio streams
        // report "0/0", which the zero check skips, leaving 0.
        const QString rate = QString::fromStdString(s.value("avg_frame_rate", "0/1"));
        const auto parts = rate.split(QLatin1Char('/'));
        if (parts.size() == 2 && parts[1].toDouble() != 0) {
            stream.frameRate = parts[0].toDouble() / parts[1].toDouble();
        }
        info.streams.append(stream);
    }
    return info;
}

}  // namespace cutloom::test
