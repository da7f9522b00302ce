/*
 * Runs ffmpeg and ffprobe as child processes and hands their results back as futures. Free
 * functions build argument lists and parse output, while the service methods look up the program,
 * start it through the runner and attach the parsing as a continuation. A program that cannot be
 * found becomes a failed future, or false for an encoder test, instead of an exception at the
 * call. Renders go through runWithProgress, which can also stop a run whose position no longer
 * advances. The version text is the one piece of state kept between calls, shared behind a mutex
 * and filled by versionOutput and by the capability probe.
 */
#include "app/tools/ffmpeg_service.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/checked_number.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcFfmpeg, "FfmpegService")

namespace cutloom {

using json = nlohmann::ordered_json;

namespace {

template <typename T>
QFuture<T> failedFuture(const AppFailure& failure) {
    // Lets the methods below report a missing program the same way as a failed run, so callers
    // handle failures in one place.
    return QtFuture::makeExceptionalFuture<T>(failure);
}

// A JSON number, or a text that reads as a real number.
std::optional<double> readNumber(const json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    if (it->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<QString> readText(const json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int> readInt(const json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double v = it->get<double>();
    // The bound keeps the rounded value well inside an int.
    if (!std::isfinite(v) || std::abs(v) > 1e9) {
        return std::nullopt;
    }
    return int(std::llround(v));
}

// The remainder in C++ keeps the sign, hence the second step: -90 gives -90, then 270, and 450
// gives 90.
int normaliseDegrees(qint64 v) { return int(((v % 360) + 360) % 360); }

}  // namespace

// Reads ffprobe's fractions and plain numbers: "30000/1001" gives about 29.97, "25" gives 25, and
// "0/0" gives none. A text with two slashes falls into the plain branch and fails to parse there.
std::optional<double> parseFrameRate(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    bool okA = false;
    bool okB = false;
    const double a = parts[0].trimmed().toDouble(&okA);
    const double b = parts[1].trimmed().toDouble(&okB);
    if (!okA || !okB || a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    const double rate = a / b;
    // Two finite numbers can still overflow when divided, such as 1e300 by 1e-300.
    return std::isfinite(rate) ? std::optional<double>(rate) : std::nullopt;
}

// Throws a ProcessFailure when the output is no JSON object, and an UnreadableMediaFailure when
// the values describe something no media can be. Missing fields are no error: they leave the
// matching part of the result empty or 0.
ProbeInfo parseProbeOutput(const QByteArray& bytes, const QString& fileName) {
    json root;
    try {
        root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::exception& e) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidFfprobeOutput), std::nullopt,
                                        QString::fromUtf8(e.what()));
    }
    if (!root.is_object()) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidFfprobeOutput));
    }
    // Stands in for a missing format section, so the readers below need no special case. It is a
    // named local because format may refer to it until the end.
    const json empty = json::object();
    const json& format = root.contains("format") && root["format"].is_object() ? root["format"] : empty;
    // These pointers lead into root, which must not be changed while they are in use.
    std::vector<const json*> streams;
    if (root.contains("streams") && root["streams"].is_array()) {
        for (const json& s : root["streams"]) {
            if (s.is_object()) {
                streams.push_back(&s);
            }
        }
    }
    const json* video = nullptr;
    std::vector<const json*> audio;
    for (const json* s : streams) {
        const auto type = readText(*s, "codec_type");
        if (type == QStringLiteral("video") && !video) {
            // Cover art in a music file is listed as a video stream with attached_pic set to 1.
            // Skipping it keeps a song from being taken for a video, and a real video stream after
            // it is still found.
            const json* disposition = s->contains("disposition") ? &(*s)["disposition"] : nullptr;
            const bool cover = disposition && readInt(*disposition, "attached_pic") == 1;
            if (!cover) {
                video = s;
            }
        } else if (type == QStringLiteral("audio")) {
            audio.push_back(s);
        }
    }

    ProbeInfo info;
    // A field whose value no media has (a duration beyond what the program shows, a frame rate
    // beyond what a time in ms can step through) counts as none and the next field is tried; when
    // no field gives a usable value, the first impossible one refuses the probe. A picture size has
    // no second field: an impossible one refuses at once.
    std::optional<QString> impossibleDuration;
    std::optional<QString> impossibleRate;
    std::optional<QString> impossibleSize;
    // A duration reads only when it is a time in ms the rest of the system can hold: negative,
    // huge and non-finite values count as no duration, so the next field is tried.
    const auto durationOf = [&impossibleDuration](const json& object) -> std::optional<qint64> {
        const auto seconds = readNumber(object, "duration");
        const auto ms = seconds ? secondsToMs(*seconds) : std::nullopt;
        if (!ms || *ms < 0) return std::nullopt;
        if (*ms > kLongestMediaMs) {
            // The first impossible value is the one reported, so later fields do not overwrite it.
            if (!impossibleDuration) {
                impossibleDuration = QStringLiteral("a duration of %1 s, longer than the longest media of %2 hours")
                                         .arg(*seconds, 0, 'f', 3)
                                         .arg(kLongestMediaMs / 3'600'000);
            }
            return std::nullopt;
        }
        return ms;
    };
    // The container's duration goes first, then the video stream's, then that of the first audio
    // stream. If none is usable the duration is 0, unless an impossible one was noted, which
    // refuses the file further down.
    std::optional<qint64> durationMs = durationOf(format);
    if (!durationMs && video) durationMs = durationOf(*video);
    if (!durationMs && !audio.empty()) durationMs = durationOf(*audio.front());
    info.durationMs = durationMs.value_or(0);
    if (const auto size = readNumber(format, "size")) {
        // The number arrives as a double, so it is accepted only up to the largest integer a
        // double holds exactly. Anything beyond that, or negative, counts as 0.
        const auto bytes = checkedInteger(*size, Rounding::towardZero, kLargestExactInteger);
        info.sizeBytes = bytes && *bytes >= 0 ? *bytes : 0;
    }
    if (video) {
        // A picture FFmpeg refuses to decode is none to show: a side below one pixel, or more
        // pixels than its own limit (av_image_check_size: (w + 128) × (h + 128) < 2^31 / 8).
        const auto sideOf = [video](const char* key) -> std::optional<double> {
            if (!video->contains(key) || !(*video)[key].is_number()) return std::nullopt;
            return (*video)[key].get<double>();
        };
        const std::optional<double> width = sideOf("width");
        const std::optional<double> height = sideOf("height");
        // A missing side is taken as 1 here, so the test judges the side that is known; the result
        // then leaves the missing one unset.
        const double w = width.value_or(1);
        const double h = height.value_or(1);
        // 1920 × 1080 gives 2048 × 1208, about 2.5 million, and passes; 20000 × 20000 gives about
        // 405 million, over the limit of some 268 million. The condition is written as a negation
        // so that a NaN is refused too.
        if (!(w >= 1 && h >= 1 && (w + 128) * (h + 128) < double(std::numeric_limits<int>::max() / 8))) {
            impossibleSize = QStringLiteral("a picture of %1 × %2 pixels")
                                 .arg(width ? QString::number(*width, 'g', 12) : QStringLiteral("?"),
                                      height ? QString::number(*height, 'g', 12) : QStringLiteral("?"));
        } else {
            // Within the limit above, so well inside an int.
            if (width) info.width = int(*checkedInteger(*width, Rounding::nearest));
            if (height) info.height = int(*checkedInteger(*height, Rounding::nearest));
        }
        // A frame lasts at least a millisecond (times step through frames in whole ms) and at most
        // the longest media. "0/0" is ffprobe's "unknown".
        const auto rateOf = [&impossibleRate, video](const char* key) -> std::optional<double> {
            const auto text = readText(*video, key);
            const auto rate = text ? parseFrameRate(*text) : std::nullopt;
            if (!rate || *rate == 0) return std::nullopt;
            // With "90000/1", which is a time base rather than a picture rate, the value is over
            // 1000, so it is noted and the next field gets its turn.
            if (!(*rate <= 1000 && *rate >= 1000.0 / double(kLongestMediaMs))) {
                if (!impossibleRate) impossibleRate = QStringLiteral("a frame rate of %1").arg(text->trimmed().left(40));
                return std::nullopt;
            }
            return rate;
        };
        // The average rate describes the whole stream and goes first; r_frame_rate steps in when
        // the average is unknown or impossible.
        info.fps = rateOf("avg_frame_rate");
        if (!info.fps) info.fps = rateOf("r_frame_rate");
        info.videoCodec = readText(*video, "codec_name");
        // ffprobe writes this field when it was asked to count packets, so without that request it
        // stays empty.
        if (const auto packets = readText(*video, "nb_read_packets")) {
            bool ok = false;
            const qint64 n = packets->toLongLong(&ok);
            if (ok && n >= 0) info.videoPacketsRead = n;
        }
        // Rotation: the legacy "rotate" tag, else the display matrix of the side data (negated).
        bool rotated = false;
        if (video->contains("tags") && (*video)["tags"].is_object()) {
            if (const auto rotate = readText((*video)["tags"], "rotate")) {
                bool ok = false;
                const qint64 v = rotate->trimmed().toLongLong(&ok);
                // A tag that is no whole number leaves rotated false, and the side data is still
                // consulted.
                if (ok) {
                    info.rotation = normaliseDegrees(v);
                    rotated = true;
                }
            }
        }
        if (!rotated && video->contains("side_data_list") && (*video)["side_data_list"].is_array()) {
            for (const json& side : (*video)["side_data_list"]) {
                if (side.is_object() && side.contains("rotation") && side["rotation"].is_number()) {
                    // Degrees beyond any real display matrix read as no rotation.
                    if (const auto degrees = checkedInteger(side["rotation"].get<double>(), Rounding::nearest,
                                                            kLargestExactInteger)) {
                        // The display matrix counts counter-clockwise and the tag clockwise, so
                        // -90 in the side data and "90" in the tag both end as 90.
                        info.rotation = normaliseDegrees(-*degrees);
                    }
                    // The first side data entry with a rotation decides, even if its value was out
                    // of range.
                    break;
                }
            }
        }
    }
    if (!audio.empty()) {
        info.audioCodec = readText(*audio.front(), "codec_name");
    }
    info.audioStreamCount = int(audio.size());
    // An impossible size always refuses. A duration or rate refuses only when no other field gave
    // a usable one, so a broken avg_frame_rate beside a good r_frame_rate is forgiven.
    const std::optional<QString> impossible = impossibleSize           ? impossibleSize
                                              : !durationMs && impossibleDuration ? impossibleDuration
                                              : !info.fps && impossibleRate       ? impossibleRate
                                                                                  : std::nullopt;
    if (impossible) {
        throw failureIn<UnreadableMediaFailure>(
            catalogueText(&AppLocalizations::notReadableMedia, fileName), std::nullopt,
            QStringLiteral("ffprobe reads %1, which no media has").arg(*impossible));
    }
    return info;
}

// Matches the name as the second column of a line of "ffmpeg -filters", after the flags. The blank
// required behind it keeps a longer name that merely begins the same from matching, and escaping
// makes the name literal.
bool filterListed(const QString& filtersOutput, const QString& name) {
    const QRegularExpression re(QStringLiteral("^\\s*\\S+\\s+") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\s"),
                                QRegularExpression::MultilineOption);
    return re.match(filtersOutput).hasMatch();
}

// "ffmpeg version 5.1.4" gives 5 and "ffmpeg version n6.1" gives 6. Development builds, which are
// named "N-" and a number, give none; isFfmpegDevelopmentBuild recognises those.
std::optional<int> ffmpegMajorVersion(const QString& versionOutput) {
    static const QRegularExpression re(QStringLiteral("^\\s*ffmpeg version n?(\\d+)\\."));
    const QRegularExpressionMatch m = re.match(versionOutput.section(QLatin1Char('\n'), 0, 0));
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int major = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(major) : std::nullopt;
}

bool isFfmpegDevelopmentBuild(const QString& versionOutput) {
    static const QRegularExpression re(QStringLiteral("^\\s*ffmpeg version N-\\d"));
    return re.match(versionOutput.section(QLatin1Char('\n'), 0, 0)).hasMatch();
}

FfmpegCapabilities capabilitiesFromOutputs(const QString& versionOutput, const QString& filtersOutput,
                                           const QList<VideoEncoder>& workingEncoders) {
    FfmpegCapabilities c;
    c.versionLine = versionOutput.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The version output includes the configure line, where these two switches show up if the
    // build used them.
    c.lgplOnly = !versionOutput.contains(QLatin1String("--enable-gpl")) &&
                 !versionOutput.contains(QLatin1String("--enable-nonfree"));
    c.hasSubtitleFilters =
        filterListed(filtersOutput, QStringLiteral("subtitles")) && filterListed(filtersOutput, QStringLiteral("ass"));
    // The order of the tests is kept, so the first entry is the first encoder that worked.
    c.hardwareEncoders = workingEncoders;
    return c;
}

// FFmpeg reports in blocks of key=value lines, each closed by a progress line. The position is
// stored in state as it passes, and a fraction is returned only at the closing line. With totalMs
// 10000, out_time_us=2500000 stores 2500 and the next "progress=continue" returns 0.25. The same
// state must therefore be passed for all lines of a run.
std::optional<double> parseFfmpegProgressLine(FfmpegProgressState& state, const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) {
        return std::nullopt;
    }
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    // Despite its name, out_time_ms carries microseconds too, so both keys are divided by 1000.
    if (key == QLatin1String("out_time_us") || key == QLatin1String("out_time_ms")) {
        bool ok = false;
        const qint64 us = value.toLongLong(&ok);
        // Before the first frame the value can be "N/A"; the position then stays where it was.
        if (ok && us >= 0) {
            state.positionMs = us / 1000;
        }
        return std::nullopt;
    }
    if (key == QLatin1String("progress")) {
        if (value == QLatin1String("end")) {
            return 1.0;
        }
        // Without a known total the fraction stays at 0 until the end is reported. The clamp
        // covers a run that goes past its expected length.
        if (state.totalMs > 0) {
            return std::clamp(double(state.positionMs) / double(state.totalMs), 0.0, 1.0);
        }
        return 0.0;
    }
    return std::nullopt;
}

// Works in integers, so nothing is lost to rounding: 61005 gives "61.005" and -1500 gives
// "-1.500". The sign is split off first because the remainder of a negative number is negative and
// would break the zero padding.
QString formatSecondsArg(qint64 ms) {
    if (ms < 0) {
        return QLatin1Char('-') + formatSecondsArg(-ms);
    }
    return QString::number(ms / 1000) + QLatin1Char('.') + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QList<VideoEncoder> preferEncoder(std::optional<VideoEncoder> preferred, const QList<VideoEncoder>& available) {
    if (!preferred) {
        return available;
    }
    // The preferred encoder is put first even if it is not in the available list, and it appears
    // once if it is.
    QList<VideoEncoder> out{*preferred};
    for (VideoEncoder e : available) {
        if (e != *preferred) {
            out.append(e);
        }
    }
    return out;
}

QString encoderCodecName(VideoEncoder encoder) {
    switch (encoder) {
    case VideoEncoder::videotoolbox: return QStringLiteral("h264_videotoolbox");
    case VideoEncoder::nvenc: return QStringLiteral("h264_nvenc");
    case VideoEncoder::qsv: return QStringLiteral("h264_qsv");
    case VideoEncoder::amf: return QStringLiteral("h264_amf");
    case VideoEncoder::mediaFoundation: return QStringLiteral("h264_mf");
    case VideoEncoder::openh264: return QStringLiteral("libopenh264");
    case VideoEncoder::x264: return QStringLiteral("libx264");
    }
    return {};
}

static int qualityBaseKbps(RenderQuality q) {
    switch (q) {
    case RenderQuality::draft: return 4000;
    case RenderQuality::standard: return 10000;
    case RenderQuality::high: return 16000;
    }
    return 10000;
}

// The base rates hold for 1920 × 1080, which is 2,073,600 pixels. The exponent below 1 makes the
// rate grow more slowly than the picture: standard quality gives 10,000 kbit/s at that size and
// about 32,490 at four times the pixels. Above 30 fps the result is half as much again, and HEVC
// takes 70 per cent of it, so 1080p at 60 fps in HEVC gets 10,500.
int videoBitrateKbps(RenderQuality quality, double fps, bool hevc, qint64 pixelCount) {
    const double r = double(pixelCount) / 2073600.0;
    double m = double(qualityBaseKbps(quality)) * std::pow(r, 0.85);
    if (fps > 30) {
        m *= 1.5;
    }
    if (hevc) {
        m *= 0.7;
    }
    return int(std::round(m));
}

QStringList videoEncoderArgs(VideoEncoder encoder, RenderQuality quality, const VideoEncoderOptions& o) {
    // OpenH264 encodes H.264 only, so the HEVC wish is dropped before the bit rate is worked out;
    // otherwise it would get the lower HEVC rate.
    const bool hevc = o.hevc && encoder != VideoEncoder::openh264;
    const int k = videoBitrateKbps(quality, o.fps, hevc, o.pixelCount);
    // At 10,000 kbit/s this asks for a peak of 15,000k and a buffer of 20,000k, so two seconds'
    // worth of the target rate.
    const QStringList rate{QStringLiteral("-b:v"), QString::number(k) + QLatin1Char('k'), QStringLiteral("-maxrate"),
                           QString::number(std::lround(1.5 * k)) + QLatin1Char('k'), QStringLiteral("-bufsize"),
                           QString::number(2 * k) + QLatin1Char('k')};
    QString codec = encoderCodecName(encoder);
    if (hevc) {
        if (encoder == VideoEncoder::x264) {
            codec = QStringLiteral("libx265");
        } else {
            // The encoders that reach this branch all have names beginning with "h264_", so
            // h264_nvenc turns into hevc_nvenc. A new encoder without that prefix needs a branch
            // of its own, as x264 has.
            codec.replace(codec.indexOf(QLatin1String("h264_")), 5, QStringLiteral("hevc_"));
        }
    }
    const QString profile = hevc ? QStringLiteral("main") : QStringLiteral("high");
    const bool fast = o.speedPriority;
    QStringList a;
    switch (encoder) {
    case VideoEncoder::videotoolbox:
        a << "-c:v" << codec << rate << "-profile:v" << profile << "-allow_sw" << "1";
        if (fast) a << "-power_efficient" << "1";
        break;
    case VideoEncoder::nvenc: {
        // A lower number means better quality. It steers the variable rate together with the
        // limits in rate.
        const char* cq = quality == RenderQuality::draft ? "28" : quality == RenderQuality::standard ? "23" : "19";
        a << "-c:v" << codec << "-preset" << (fast ? "p3" : "p5") << "-rc" << "vbr" << "-cq" << cq << rate
          << "-profile:v" << profile;
        break;
    }
    case VideoEncoder::qsv:
        a << "-c:v" << codec << "-preset" << (fast ? "faster" : "medium") << rate << "-profile:v" << profile;
        break;
    case VideoEncoder::amf:
        a << "-c:v" << codec << "-quality" << (fast ? "balanced" : "quality") << "-rc" << "vbr_peak" << rate
          << "-profile:v" << profile;
        break;
    case VideoEncoder::mediaFoundation:
        a << "-c:v" << codec << "-rate_control" << "u_vbr" << rate << "-hw_encoding" << "0";
        break;
    case VideoEncoder::openh264:
        a << "-c:v" << "libopenh264" << "-rc_mode" << "bitrate" << rate << "-profile:v" << "high";
        break;
    case VideoEncoder::x264:
        // Without a fixed pixel format libx264 would follow the source, and a 4:4:4 source does
        // not fit the high profile.
        a << "-c:v" << codec << "-preset" << (fast ? "veryfast" : "medium") << rate << "-profile:v" << profile
          << "-pix_fmt" << "yuv420p";
        break;
    }
    // At most two seconds lie between key frames, 60 frames at 30 fps, which keeps seeking in the
    // result quick.
    a << "-g" << QString::number(2 * o.fps);
    if (hevc) {
        // Apple's players expect this tag on HEVC in MP4; FFmpeg would write hev1 by itself.
        a << "-tag:v" << "hvc1";
    }
    return a;
}

QStringList audioEncodeArgs(int kbps) {
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QString::number(kbps) + QLatin1Char('k'),
            QStringLiteral("-ar"), QStringLiteral("48000")};
}

// ---- service ----

StalledFailure::StalledFailure(QString message, std::optional<QString> input, std::optional<QString> detail)
    : ProcessFailure(std::move(message), std::nullopt, std::move(detail)), input_(std::move(input)) {}

namespace {

// Watches one progress run for a position that stops advancing. Lives on the UI thread, where the
// run's output is read.
struct StallWatch {
    StallWatch(int limit, FfmpegComplaints c) : limitMs(limit), complaints(std::move(c)) {
        timer.setSingleShot(true);
        timer.setInterval(limitMs);
        QObject::connect(&timer, &QTimer::timeout, &context, [this] {
            // If the token is already cancelled, the caller ended the run, and that must not be
            // reported as a stall.
            if (stalled || stop->isCancelled()) return;
            // Set before the cancel, because this flag is how the end of the run tells a stall
            // from a caller's cancel. The complaint is copied now, so lines FFmpeg prints while
            // stopping cannot change it.
            stalled = true;
            culprit = complaints.lastComplainedInput();
            complaint = complaints.lastComplaint();
            qCWarning(lcFfmpeg).noquote() << QStringLiteral("no progress for %1 ms, stopping FFmpeg; last complaint: %2")
                                                 .arg(limitMs)
                                                 .arg(complaint);
            stop->cancel();
        });
    }

    // Passes the caller's cancel on to the watch's own token and starts the clock. The handler
    // holds the token itself, not the watch, and context ties it to the watch's lifetime.
    void follow(const CancelTokenPtr& cancel, const PauseSignalPtr& pause) {
        const CancelTokenPtr token = stop;
        if (cancel) cancel->onCancel(&context, [token] { token->cancel(); });
        // Paused time is no stall: the clock stops while the run is paused and starts anew after.
        if (pause) {
            QObject::connect(pause.get(), &PauseSignal::changed, &context, [this](bool paused) {
                if (paused) {
                    timer.stop();
                } else if (!stalled) {
                    timer.start();
                }
            });
        }
        // A run that begins paused gets its clock from the first resume.
        if (!pause || !pause->value()) timer.start();
    }

    void advanced() {
        // An inactive timer means the run is paused or over. A late output line must not start the
        // clock again then.
        if (!stalled && timer.isActive()) timer.start();
    }

    StalledFailure failure() const {
        // Rounded up to whole seconds: a limit of 1500 ms reads as 2, and 30000 ms as 30.
        const qint64 seconds = (qint64(limitMs) + 999) / 1000;
        CatalogueText message =
            culprit ? catalogueText(&AppLocalizations::renderStalledOnFile, seconds, displayPath(QFileInfo(*culprit).fileName()))
                    : catalogueText(&AppLocalizations::renderStalled, seconds);
        return failureIn<StalledFailure>(std::move(message), culprit,
                                         complaint.isEmpty() ? std::nullopt : std::optional<QString>(complaint));
    }

    int limitMs;
    FfmpegComplaints complaints;
    QObject context;
    QTimer timer;
    // Separate from the caller's token, so that a stall can stop the child without marking the
    // caller's work as cancelled.
    CancelTokenPtr stop = makeCancelToken();
    bool stalled = false;
    std::optional<QString> culprit;
    QString complaint;
};

}  // namespace

FfmpegService::FfmpegService(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner)
    : locator_(std::move(locator)), runner_(runner) {}

void FfmpegService::keepVersion(const QString& output) const {
    const std::lock_guard<std::mutex> hold(version_->lock);
    version_->output = output;
}

// Answers from the kept text when there is one, else runs the program and keeps what it prints.
// The lock is not held during the run, so two early calls may each start one; the later result
// simply replaces the other.
QFuture<QString> FfmpegService::versionOutput() const {
    {
        const std::lock_guard<std::mutex> hold(version_->lock);
        if (version_->output) return QtFuture::makeReadyFuture(*version_->output);
    }
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<QString>(f);
    }
    // The reading holds the shared state only, never the service.
    return runner_.run(exe, {"-hide_banner", "-version"}).then([known = version_](const ProcessResult& r) {
        const std::lock_guard<std::mutex> hold(known->lock);
        known->output = r.standardOutput;
        return r.standardOutput;
    });
}

QString FfmpegService::ffmpegPath() const { return locator_->require(Tool::ffmpeg); }
QString FfmpegService::ffprobePath() const { return locator_->require(Tool::ffprobe); }

QList<VideoEncoder> FfmpegService::testedEncoders() {
    // The order is the order of testing and so of the resulting list: the software encoder x264
    // stands last, behind the hardware ones.
    return {VideoEncoder::nvenc, VideoEncoder::qsv, VideoEncoder::amf, VideoEncoder::mediaFoundation, VideoEncoder::x264};
}

// Progress comes in on standard output and complaints on standard error. The future fails when the
// run fails, when the error output speaks of a full disk, and with a StalledFailure when the
// position stood still for stallLimitMs. A limit of 0 or less turns the watch off.
QFuture<void> FfmpegService::runWithProgress(const QStringList& arguments, CancelTokenPtr cancel, qint64 totalMs,
                                             std::function<void(double)> onProgress, FfmpegRunOptions options) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<void>(f);
    }
    // FFmpeg must not wait for keys or ask before overwriting, since nobody can answer. The
    // progress blocks go to standard output, and the usual status line is dropped so that standard
    // error holds messages alone.
    QStringList args{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats"};
    args << arguments;
    auto state = std::make_shared<FfmpegProgressState>(FfmpegProgressState{totalMs, 0});
    ProcessRunOptions o;
    o.cancel = std::move(cancel);
    o.pause = options.pause;
    o.priority = options.priority;
    o.workingFolder = options.workingFolder;
    o.collectStdout = false;
    std::shared_ptr<StallWatch> watch;
    if (options.stallLimitMs > 0) {
        watch = std::make_shared<StallWatch>(options.stallLimitMs, FfmpegComplaints(FfmpegComplaints::inputsOf(arguments),
                                                                                     options.workingFolder));
        // Must come before o.cancel is replaced: the watch needs the caller's token here, and the
        // runner gets the watch's token afterwards.
        watch->follow(o.cancel, options.pause);
        // The watch's own token stops the child, on the caller's cancel as on a stall.
        o.cancel = watch->stop;
        o.onStderrLine = [watch](const QString& line) { watch->complaints.feed(line); };
    }
    o.onStdoutLine = [state, onProgress, watch](const QString& line) {
        const qint64 before = state->positionMs;
        const auto p = parseFfmpegProgressLine(*state, line);
        // A progress block alone is no sign of life, since FFmpeg keeps writing them with the same
        // position while it hangs. Only a position that grows, or the end, restarts the clock.
        if (watch && (state->positionMs > before || (p && *p >= 1.0))) watch->advanced();
        if (p && onProgress) {
            onProgress(*p);
        }
    };
    // FFmpeg can exit well after its last write failed ("Error writing trailer of …: No space left
    // on device"): a run whose error output says the disk is full has failed.
    const QString program = QFileInfo(exe).fileName();
    QFuture<void> run = runner_.run(exe, args, o).then([program](const ProcessResult& r) {
        if (ffmpegSaysNoSpace(r.standardError)) {
            throw failureIn<ProcessFailure>(tooltexts::exitedWithCodeText(program, r.exitCode), r.exitCode,
                                            r.standardError);
        }
    });
    if (!watch) return run;
    // Taking the future instead of its value makes this step run after a failure as well, so the
    // timer is stopped in either case.
    return run.then([watch](QFuture<void> done) {
        watch->timer.stop();
        try {
            // Rethrows the run's failure. A cancellation becomes a stall if the watch caused it; a
            // caller's cancel and other failures pass through unchanged.
            done.waitForFinished();
        } catch (const CancelledFailure&) {
            if (watch->stalled) throw watch->failure();
            throw;
        }
    });
}

// Collects the error output line by line and returns it after a successful run, for commands whose
// result FFmpeg prints there. Standard output is not kept.
QFuture<QStringList> FfmpegService::stderrLines(const QStringList& arguments, CancelTokenPtr cancel) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<QStringList>(f);
    }
    auto lines = std::make_shared<QStringList>();
    ProcessRunOptions options;
    options.cancel = std::move(cancel);
    options.collectStdout = false;
    options.onStderrLine = [lines](const QString& line) { lines->append(line); };
    return runner_.run(exe, arguments, std::move(options)).then([lines](const ProcessResult&) { return *lines; });
}

QFuture<ProbeInfo> FfmpegService::probe(const QString& path, bool countPackets) const {
    QString exe;
    try {
        exe = ffprobePath();
    } catch (const AppFailure& f) {
        return failedFuture<ProbeInfo>(f);
    }
    QStringList args{"-v", "error"};
    // Counting makes ffprobe read the whole file instead of its headers, so it takes much longer
    // on large media.
    if (countPackets) args << QStringLiteral("-count_packets");
    args << QStringList{"-show_format", "-show_streams", "-of", "json", path};
    const QString fileName = QFileInfo(path).fileName();
    return runner_.run(exe, args)
        .then([fileName](const ProcessResult& r) { return parseProbeOutput(r.standardOutput.toUtf8(), fileName); })
        .onFailed([fileName](const ProcessFailure& failure) -> ProbeInfo {
            // ffprobe opened the file and found no media it can read in it (an empty file, another
            // kind of file, a copy cut short): say so instead of the bare exit code.
            if (failure.exitCode() && isUnreadableMediaError(failure.detail().value_or(QString()))) {
                throw failureIn<UnreadableMediaFailure>(catalogueText(&AppLocalizations::notReadableMedia, fileName),
                                                        failure.exitCode(), failure.detail());
            }
            failure.raise();  // by its own kind: the file may be unreadable already
            // Not reached, as raise throws; the declared return type asks for a value.
            return {};
        });
}

// The last two signs begin with a colon, so they match at the end of a message about a named file
// and not the bare words elsewhere. The comparison respects case.
bool isUnreadableMediaError(const QString& errorOutput) {
    static const QStringList signs{QStringLiteral("Invalid data found when processing input"),
                                   QStringLiteral("moov atom not found"), QStringLiteral(": End of file"),
                                   QStringLiteral(": Invalid argument")};
    return std::any_of(signs.begin(), signs.end(), [&](const QString& sign) { return errorOutput.contains(sign); });
}

// Encodes one frame of a generated black picture and throws the result away. A build can list an
// encoder whose hardware or driver is missing, so trying it is the reliable test. The arguments
// are those of a real draft render, which means options the encoder refuses are noticed too. A
// failure gives false, not a failed future.
QFuture<bool> FfmpegService::testEncoder(VideoEncoder encoder) const {
    const QString codec = encoderCodecName(encoder);
    auto unavailable = [codec](const QString& text) {
        qCInfo(lcFfmpeg).noquote() << QStringLiteral("encoder %1 unavailable: %2").arg(codec, text);
        return false;
    };
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return QtFuture::makeReadyFuture(unavailable(f.message()));
    }
    QStringList args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=256x256:r=30:d=0.2",
                     "-frames:v", "1"};
    args << videoEncoderArgs(encoder, RenderQuality::draft) << "-f" << "null" << "-";
    ProcessRunOptions o;
    // A non-zero exit is an ordinary answer here and should arrive as a result, not as a failure.
    o.checkExit = false;
    return runner_.run(exe, args, o)
        .then([](const ProcessResult& r) { return r.exitCode == 0; })
        .onFailed([unavailable](const AppFailure& f) { return unavailable(f.message()); });
}

// Runs the steps in a chain: version, filter list, then the encoders one by one. A failure of the
// first two fails the whole probe, while an encoder that does not work is merely left out of the
// list. The continuations run in the application object's thread, so the shared state needs no
// lock.
QFuture<FfmpegCapabilities> FfmpegService::probeCapabilities() const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<FfmpegCapabilities>(f);
    }
    struct State {
        QString version;
        QString filters;
        QList<VideoEncoder> working;
        QList<VideoEncoder> toTest = FfmpegService::testedEncoders();
        QPromise<FfmpegCapabilities> promise;
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<FfmpegCapabilities> result = state->promise.future();
    // The continuations use this copy, so the probe can finish after the service it was called on
    // is gone.
    const FfmpegService self = *this;
    auto fail = [state](std::exception_ptr e) {
        try {
            // Rethrown to find out its type: a QException is stored through its own overload, so
            // whoever waits can catch it by its kind.
            std::rethrow_exception(e);
        } catch (const QException& q) {
            state->promise.setException(q);
        } catch (...) {
            state->promise.setException(std::current_exception());
        }
        state->promise.finish();
    };
    // The encoders are tested strictly one after another. Only the pending continuation owns the
    // step; the step knows itself weakly, so a probe that fails, or whose continuation is dropped
    // unrun when the application quits, frees the step and its state.
    auto testNext = std::make_shared<std::function<void()>>();
    *testNext = [state, self, weakNext = std::weak_ptr<std::function<void()>>(testNext)] {
        // The queue is empty, so each encoder has been tried and the collected answers become the
        // result.
        if (state->toTest.isEmpty()) {
            state->promise.addResult(capabilitiesFromOutputs(state->version, state->filters, state->working));
            state->promise.finish();
            return;
        }
        // The continuation that calls the step holds it while it runs, so this lock succeeds.
        auto next = weakNext.lock();
        const VideoEncoder e = state->toTest.takeFirst();
        self.testEncoder(e).then(QCoreApplication::instance(), [state, e, next](bool ok) {
            if (ok) state->working.append(e);
            (*next)();
        });
    };
    runner_.run(exe, {"-hide_banner", "-version"})
        .then(QCoreApplication::instance(),
              [state, self, exe, testNext, fail](const ProcessResult& r) {
                  state->version = r.standardOutput;
                  // Also replaces the kept version text, so versionOutput agrees with the latest
                  // probe.
                  self.keepVersion(r.standardOutput);
                  // This inner chain has its own failure handler, because the outer one sees only
                  // the version run and would miss a failure here.
                  self.runner_.run(exe, {"-hide_banner", "-filters"})
                      .then(QCoreApplication::instance(),
                            [state, testNext](const ProcessResult& f) {
                                state->filters = f.standardOutput;
                                (*testNext)();
                            })
                      .onFailed(QCoreApplication::instance(), [fail] { fail(std::current_exception()); });
              })
        .onFailed(QCoreApplication::instance(), [fail] { fail(std::current_exception()); });
    return result;
}

QStringList stillImageInputArgs(const QString& path) {
    // FFmpeg's image reader takes a percent sign for a numbered sequence, so "50%d.png" would be
    // looked up as "501.png" and the like. Switching the pattern off makes the name literal. GIF
    // has a reader of its own, which does not know these options.
    if (!path.contains(QLatin1Char('%')) || path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) return {};
    return {QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-pattern_type"), QStringLiteral("none")};
}

// Tells the image writer that one file is meant; otherwise it expects a numbered pattern in the
// output name.
QStringList singleImageOutputArgs() { return {QStringLiteral("-update"), QStringLiteral("1")}; }

QStringList FfmpegService::grabFrameArgs(const QString& source, const QString& output, qint64 timeMs, int height) {
    // With -ss before -i FFmpeg seeks in the source instead of decoding everything up to that
    // time. A width of -2 follows from the height by the aspect ratio and is kept even.
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-ss", formatSecondsArg(timeMs), "-i", source,
                     "-frames:v", "1", "-vf", QStringLiteral("scale=-2:%1").arg(height), "-q:v", "3"};
    return args << singleImageOutputArgs() << output;
}

QStringList FfmpegService::filmstripArgs(const QString& source, const QString& output, qint64 durationMs) {
    // Forty pictures are spread over the duration: 60,000 ms gives a step of 1.500 s. The fixed
    // notation always uses a point, which the filter text needs.
    const QString step = QString::number(double(durationMs) / 40.0 / 1000.0, 'f', 3);
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    // For long sources only key frames are decoded, which is far quicker and exact enough for
    // small pictures. It is a decoder option, so it must stand before -i.
    if (durationMs >= kFilmstripKeyFramesFromMs) args << QStringLiteral("-skip_frame") << QStringLiteral("nokey");
    // The fps filter keeps a last picture it has no following one for only with eof_action=pass (a
    // source of one key frame gave it one picture, and it dropped that); tpad then repeats the last
    // picture so that the tile always has its 40.
    args << QStringLiteral("-i") << source << QStringLiteral("-vf")
         << QStringLiteral("fps=1/%1:eof_action=pass,tpad=stop_mode=clone:stop=40,scale=-2:72,tile=40x1").arg(step)
         << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-q:v") << QStringLiteral("4");
    return args << singleImageOutputArgs() << output;
}

QFuture<void> FfmpegService::grabFrame(const QString& source, const QString& output, qint64 timeMs, int height) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<void>(f);
    }
    return runner_.run(exe, grabFrameArgs(source, output, timeMs, height)).then([](ProcessResult) {});
}

QFuture<void> FfmpegService::renderFilmstrip(const QString& source, const QString& output, qint64 durationMs) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<void>(f);
    }
    return runner_.run(exe, filmstripArgs(source, output, durationMs)).then([](ProcessResult) {});
}

// Writes the sound to a raw file beside the output, reduces it to peaks on a worker thread and
// saves them to output. The same peaks are returned, so the caller need not read the file again.
QFuture<WaveformPeaks> FfmpegService::buildWaveform(const QString& source, const QString& output,
                                                    CancelTokenPtr cancel) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<WaveformPeaks>(f);
    }
    const QString raw = output + QStringLiteral(".pcm");
    ProcessRunOptions o;
    o.cancel = std::move(cancel);
    return runner_
        // The sound is mixed down to one channel first, with the matrix "-ac 1" uses (normalised
        // as for 16-bit output), and only then decimated to 4 kHz by soxr, at a fraction of the
        // default resampler's cost. Given as "-ac 1 -ar 4000", one resampler decimates every
        // channel before it mixes them, which doubles soxr's share for stereo.
        //
        // The decoder's frames (1,024 samples of AAC, 960 of Opus) are first gathered into frames
        // of 32,768: FFmpeg 5.1 spends as much on handing each frame through the filters and the
        // muxer as on mixing and decimating its samples, and neither the mix nor soxr depends on
        // where the frames split, so the samples that come out are the same. (From 16-bit sound
        // soxr's 16-bit output carries dither noise of its own, different on every run, with or
        // without the gathering.)
        .run(exe, {"-hide_banner", "-loglevel", "error", "-y", "-i", source, "-vn", "-af",
                   "asetnsamples=n=32768:p=0,aresample=ochl=mono:rematrix_maxval=1,"
                   "aresample=4000:resampler=soxr:osf=s16",
                   "-f", "s16le", raw},
             o)
        .then(QtFuture::Launch::Async,
              [raw, output](ProcessResult) {
                  QFile in(raw);
                  if (!in.open(QIODevice::ReadOnly)) {
                      throw failureIn<ProcessFailure>(
                          catalogueText(&AppLocalizations::programCannotRun, QStringLiteral("ffmpeg")),
                          std::nullopt, in.errorString());
                  }
                  // Read in place: the PCM of an hour is 28.8 MB.
                  const qint64 size = in.size();
                  // An empty file cannot be mapped, and mapping may fail for other reasons; both
                  // cases fall back to reading the bytes.
                  uchar* mapped = size > 0 ? in.map(0, size) : nullptr;
                  const WaveformPeaks peaks =
                      mapped ? computeWaveformPeaks(QByteArrayView(mapped, size)) : computeWaveformPeaks(in.readAll());
                  // The peaks are encoded and returned after this, so they must not refer to the
                  // mapped bytes.
                  if (mapped) in.unmap(mapped);
                  in.close();
                  // QSaveFile puts the new file in place only on commit, so a failed write leaves
                  // an earlier waveform untouched and nobody reads half a file.
                  QSaveFile out(output);
                  if (!out.open(QIODevice::WriteOnly) || out.write(peaks.encode()) < 0 || !out.commit()) {
                      throw failureIn<ProcessFailure>(
                          catalogueText(&AppLocalizations::programCannotRun, QStringLiteral("ffmpeg")),
                          std::nullopt, out.errorString());
                  }
                  return peaks;
              })
        .then([raw](QFuture<WaveformPeaks> done) {
            // This step takes the future, not its value, so the raw file is removed after a
            // failure or cancel too.
            QFile::remove(raw);
            return done.result();  // rethrows the step's failure
        });
}

// Gives a view, not a copy: the bytes must outlive it and stay unchanged. 12 bytes give three
// floats, 10 bytes throw, and empty input gives an empty span.
std::span<const float> float32View(const QByteArray& bytes) {
    if (bytes.size() % qsizetype(sizeof(float)) != 0) {
        throw std::invalid_argument("The number of bytes to view must be a multiple of " + std::to_string(sizeof(float)));
    }
    if (bytes.isEmpty()) return {};
    // QByteArray's storage follows a 16-byte header, so it is aligned for floats.
    if (reinterpret_cast<quintptr>(bytes.constData()) % alignof(float) != 0) {
        throw std::invalid_argument("The bytes to view are not aligned for 32-bit floats");
    }
    return {reinterpret_cast<const float*>(bytes.constData()), std::size_t(bytes.size()) / sizeof(float)};
}

// Decodes the sound to mono 32-bit floats through a file in a temporary folder of its own, so
// parallel calls cannot clash. One second at 16,000 Hz takes 64,000 bytes, an hour about 230 MB,
// and while the result is being copied that amount is in memory twice.
QFuture<std::vector<float>> FfmpegService::extractPcmF32(const QString& source, int sampleRate,
                                                         const QString& workFolder) const {
    QString exe;
    try {
        exe = ffmpegPath();
    } catch (const AppFailure& f) {
        return failedFuture<std::vector<float>>(f);
    }
    const QString base = workFolder.isEmpty() ? QDir::tempPath() : workFolder;
    try {
        // The work folder may not exist yet, and QTemporaryDir does not create missing parents.
        makeFolderPath(base);
    } catch (const FileFailure& failure) {
        return failedFuture<std::vector<float>>(failure);
    }
    auto folder = std::make_shared<QTemporaryDir>(QDir(base).filePath(QStringLiteral("cutloom_pcmXXXXXX")));
    if (!folder->isValid()) {
        return failedFuture<std::vector<float>>(FileFailure(FileFailure::Action::createFolder, base, errno));
    }
    const QString raw = folder->filePath(QStringLiteral("a.f32"));
    return runner_
        .run(exe, {"-hide_banner", "-loglevel", "error", "-y", "-i", source, "-vn", "-ac", "1", "-ar",
                   QString::number(sampleRate), "-f", "f32le", raw})
        .then(QtFuture::Launch::Async, [raw, folder](ProcessResult) {
            QFile in(raw);
            if (!in.open(QIODevice::ReadOnly)) {
                throw failureIn<ProcessFailure>(
                    catalogueText(&AppLocalizations::programCannotRun, QStringLiteral("ffmpeg")),
                    std::nullopt, in.errorString());
            }
            const QByteArray bytes = in.readAll();
            const std::span<const float> view = float32View(bytes);
            // Copied because the view points into bytes, which ends with this function.
            return std::vector<float>(view.begin(), view.end());
        });
    // The folder (and its file) goes with the last reference, after success or failure.
}

}  // namespace cutloom
