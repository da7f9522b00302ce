#pragma once
// FfmpegService is the one place that knows how FFmpeg and ffprobe are called: progress runs, the
// ffprobe reading of a media file, the capability probe of the installed build, frame grabs,
// filmstrips, waveform PCM and float PCM, and the encoder arguments of every encode.
//
// Asks the tool locator for the executable at the start of every call (a missing tool fails the
// call with BinaryNotFoundFailure) and runs everything through ProcessRunner on the UI thread's
// event loop. Never blocks the UI thread. Its one state is FFmpeg's "-version" output once read,
// which the copies of a service share.

#include "app/core/app_failure.h"
#include "app/tools/encoder_enums.h"
#include "app/core/cancel_token.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"
#include "app/tools/waveform_peaks.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace cutloom {

struct ProbeInfo {
    qint64 durationMs = 0;
    qint64 sizeBytes = 0;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    int audioStreamCount = 0;
    int rotation = 0;
    // The video packets ffprobe could read from the file ("-count_packets" only): fewer than the
    // header promises when the file was cut short.
    std::optional<qint64> videoPacketsRead;

    bool operator==(const ProbeInfo&) const = default;
};

// Reads ffprobe's "-show_format -show_streams -of json" output; throws ProcessFailure
// ("Invalid ffprobe output") when it is not a JSON object, and ProcessFailure notReadableMedia
// (`fileName`), the value in its detail, when the header holds one that no media the program can
// show has: a picture FFmpeg does not decode (a side below 1 px, more pixels than its limit), or,
// with no usable value in another field, a duration beyond kLongestMediaMs or a frame rate outside
// one frame per kLongestMediaMs .. 1,000 frames a second.
ProbeInfo parseProbeOutput(const QByteArray& json, const QString& fileName = QString());
// Whether ffprobe's error output says that the file holds no media it can read (as opposed to a
// file it could not open at all).
bool isUnreadableMediaError(const QString& errorOutput);
// "30000/1001" → 29.97; "0/0" → none; "25" → 25.
std::optional<double> parseFrameRate(const QString& text);

struct FfmpegCapabilities {
    QString versionLine;
    bool lgplOnly = false;
    bool hasSubtitleFilters = false;
    // The encoders whose test encode worked, in test order; the software x264 last.
    QList<VideoEncoder> hardwareEncoders;

    bool operator==(const FfmpegCapabilities&) const = default;
};

FfmpegCapabilities capabilitiesFromOutputs(const QString& versionOutput, const QString& filtersOutput,
                                           const QList<VideoEncoder>& workingEncoders);
// The major version in FFmpeg's "-version" output: "ffmpeg version 5.1.9-0+deb12u1" gives 5,
// "ffmpeg version n7.1" 7. None when the first line names no release, as a build from FFmpeg's
// development tree does ("ffmpeg version N-113045-g…").
std::optional<int> ffmpegMajorVersion(const QString& versionOutput);
// Whether the "-version" output is that of a build from FFmpeg's development tree ("N-…").
bool isFfmpegDevelopmentBuild(const QString& versionOutput);
// Whether FFmpeg's "-filters" listing has a line for `name`.
bool filterListed(const QString& filtersOutput, const QString& name);

struct FfmpegProgressState {
    qint64 totalMs = 0;
    qint64 positionMs = 0;
};
// One line of "-progress pipe:1" output; a fraction 0..1 at the end of each progress block.
std::optional<double> parseFfmpegProgressLine(FfmpegProgressState& state, const QString& line);

// Milliseconds as FFmpeg seconds with three decimals: 1500 → "1.500" (negative: "-1.500").
QString formatSecondsArg(qint64 ms);

// Options to put before "-i" so that FFmpeg reads `path` as the one still image it names. FFmpeg's
// image reader takes a "%" in a file name as the start of a numbered-file pattern ("%d", "%03d") or
// of a glob: an image in "Promo 50%diskon" would be looked for as "Promo 500iskon", "Promo 501iskon" ...
// and not found. For a path with "%" the reader is named and its patterns are switched off
// ("-f image2 -pattern_type none"). Any other path keeps FFmpeg's own choice of reader, which looks at
// the file's content (a PNG saved as .jpg still opens) and whose pipe forms reject "-pattern_type";
// such a path is never read as a pattern. A ".gif" keeps its own reader, which knows no patterns.
QStringList stillImageInputArgs(const QString& path);
// Options to put before the output name of a one-picture output (frame grab, filmstrip): the image
// writer then writes that very name instead of reading "%d" in it as a frame number.
QStringList singleImageOutputArgs();

// The encoders in the order to try: the preferred one first (even when not available), then the rest.
QList<VideoEncoder> preferEncoder(std::optional<VideoEncoder> preferred, const QList<VideoEncoder>& available);

struct VideoEncoderOptions {
    int fps = 30;
    bool hevc = false;
    qint64 pixelCount = 2073600;
    bool speedPriority = false;
};
QStringList videoEncoderArgs(VideoEncoder encoder, RenderQuality quality, const VideoEncoderOptions& options = {});
int videoBitrateKbps(RenderQuality quality, double fps, bool hevc, qint64 pixelCount);
QStringList audioEncodeArgs(int kbps = 192);
// The FFmpeg codec name of an encoder's H.264 form ("h264_nvenc", "libx264").
QString encoderCodecName(VideoEncoder encoder);

struct FfmpegRunOptions {
    PauseSignalPtr pause;
    ProcessPriority priority = ProcessPriority::normal;
    QString workingFolder;
    // When above 0: a run whose position has not advanced for this long (paused time not counted)
    // is stopped and fails with StalledFailure.
    int stallLimitMs = 0;
};

// A progress run that FFmpeg stopped advancing: the child was stopped. The message gives the limit
// and names the input FFmpeg last complained about when it named one; the detail holds that
// complaint.
class StalledFailure : public ProcessFailure {
public:
    StalledFailure(QString message, std::optional<QString> input, std::optional<QString> detail);
    // The full path of the input FFmpeg last complained about (the message names its file name).
    const std::optional<QString>& input() const { return input_; }
    QString name() const override { return QStringLiteral("StalledFailure"); }
    void raise() const override { throw *this; }
    StalledFailure* clone() const override { return new StalledFailure(*this); }

private:
    std::optional<QString> input_;
};

// ffprobe found nothing in the file that could be shown or heard (another kind of file, a copy cut
// short, a header that no media has); the message names the file.
class UnreadableMediaFailure : public ProcessFailure {
public:
    using ProcessFailure::ProcessFailure;
    QString name() const override { return QStringLiteral("UnreadableMediaFailure"); }
    void raise() const override { throw *this; }
    UnreadableMediaFailure* clone() const override { return new UnreadableMediaFailure(*this); }
};

// The bytes read as 32-bit floats in the platform's byte order, without copying (the view lives as
// long as `bytes` is neither changed nor destroyed). A byte count that is not a multiple of 4
// throws std::invalid_argument "The number of bytes to view must be a multiple of 4".
std::span<const float> float32View(const QByteArray& bytes);

class FfmpegService {
public:
    explicit FfmpegService(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner = {});

    // Runs FFmpeg with `arguments` after its own progress options and reports the position as a
    // fraction of `totalMs`. Fails as the run does, with StalledFailure (see FfmpegRunOptions), or
    // with ProcessFailure when FFmpeg exited well but said its disk was full.
    QFuture<void> runWithProgress(const QStringList& arguments, CancelTokenPtr cancel, qint64 totalMs,
                                  std::function<void(double)> onProgress, FfmpegRunOptions options = {}) const;
    // With `countPackets`, every packet is read (no decoding) and videoPacketsRead is filled.
    QFuture<ProbeInfo> probe(const QString& path, bool countPackets = false) const;
    // Reads "-version" again and keeps its output for versionOutput.
    QFuture<FfmpegCapabilities> probeCapabilities() const;
    // FFmpeg's "-version" output, read once: the capability probe's reading when it has answered,
    // else the first call's. A failed reading is not kept.
    QFuture<QString> versionOutput() const;
    QFuture<bool> testEncoder(VideoEncoder encoder) const;
    QFuture<void> grabFrame(const QString& source, const QString& output, qint64 timeMs, int height = 360) const;
    QFuture<void> renderFilmstrip(const QString& source, const QString& output, qint64 durationMs) const;
    QFuture<WaveformPeaks> buildWaveform(const QString& source, const QString& output,
                                         CancelTokenPtr cancel = {}) const;
    // The sound of a file as mono 32-bit float samples at `sampleRate` (FFmpeg's f32le). Fails with
    // ProcessFailure when FFmpeg fails (a file without sound among others) and with
    // std::invalid_argument when its output ends in a partial sample. The raw samples are written to
    // a folder of their own under `workFolder` (a project's cache; the system's temporary folder
    // when empty) and removed with it once read: an hour of sound is hundreds of megabytes, which
    // does not belong on a temporary folder held in memory.
    QFuture<std::vector<float>> extractPcmF32(const QString& source, int sampleRate = 11025,
                                              const QString& workFolder = {}) const;

    // Runs FFmpeg with `arguments` as they are and gives the lines it wrote to standard error, where
    // the analysis filters (silencedetect, scene scores) report. Fails as the run does.
    QFuture<QStringList> stderrLines(const QStringList& arguments, CancelTokenPtr cancel = {}) const;

    // Throw BinaryNotFoundFailure when missing.
    QString ffmpegPath() const;
    QString ffprobePath() const;

    const ToolLocator& locator() const { return *locator_; }

    // The encoders the capability probe tests, in order.
    static QList<VideoEncoder> testedEncoders();
    // The strip of 40 pictures 72 high side by side, one every duration / 40. A source shorter than
    // kFilmstripKeyFramesFromMs is decoded whole; a longer one only at its key frames, each cell
    // showing the last key frame before its time. Every cell is filled, the cells after the last
    // picture the fps filter gives with that picture: a source of a single key frame still gets its
    // strip.
    static QStringList filmstripArgs(const QString& source, const QString& output, qint64 durationMs);
    static constexpr qint64 kFilmstripKeyFramesFromMs = 30000;
    static QStringList grabFrameArgs(const QString& source, const QString& output, qint64 timeMs, int height);

private:
    struct KnownVersion {
        std::mutex lock;
        std::optional<QString> output;
    };
    void keepVersion(const QString& output) const;

    std::shared_ptr<const ToolLocator> locator_;
    ProcessRunner runner_;
    std::shared_ptr<KnownVersion> version_ = std::make_shared<KnownVersion>();
};

}  // namespace cutloom
