#pragma once
// Raw pixels for the analyses that look at pictures (colour match, auto levels, scopes,
// stabilisation): FFmpeg decodes and scales into a file of its own temporary folder ("cutloom_frame…"
// or "cutloom_gray…" in `workFolder`, the project's cache folder; the system's temporary folder only
// for a grab outside any project); the bytes are read back and the folder is removed, after success
// and after any failure. Nothing here decodes video itself.
//
// Asynchronous on the UI thread's event loop; every call has its own folder, so grabs may overlap.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

class FfmpegService;
class ProjectRepository;

// One frame as packed 8-bit RGB, rows top to bottom without padding: width × height × 3 bytes.
struct RawFrame {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    bool operator==(const RawFrame&) const = default;
};

inline constexpr int kGrayFrameWidth = 160;
inline constexpr int kGrayFrameHeight = 96;
inline constexpr int kGrayFrameBytes = kGrayFrameWidth * kGrayFrameHeight;  // 15,360

// The frame at `timeMs` (an image, or the first frame, without a time), scaled to `width` with the
// height following the aspect ratio (even). Fails with BinaryNotFoundFailure without FFmpeg, with
// FFmpeg's ProcessFailure (its message ending with what FFmpeg said went wrong), and with a ProcessFailure "no frame decoded from <path>" (detail) when
// not even one row came out, for example at a time past the end.
QFuture<RawFrame> grabRawFrame(const FfmpegService& ffmpeg, const QString& mediaPath, std::optional<qint64> timeMs,
                               int width = 240, const QString& workFolder = QString());
// 160 × 96 grey frames (one luminance byte per pixel, aspect ignored) at 30 per second over
// `durationMs` from `startMs`, in time order. Bytes that do not fill a whole frame are dropped.
QFuture<QList<QByteArray>> grabGrayFrames(const FfmpegService& ffmpeg, const QString& mediaPath, qint64 durationMs,
                                          qint64 startMs, const QString& workFolder = QString());
// The work folder of a project's grabs: <project root>/cache; empty when the project is unknown.
QFuture<QString> projectCacheFolder(const ProjectRepository& projects, const QString& projectId);

// The FFmpeg arguments of the two grabs (the output file is the last argument).
QStringList rawFrameArgs(const QString& mediaPath, std::optional<qint64> timeMs, int width, const QString& output);
QStringList grayFrameArgs(const QString& mediaPath, qint64 durationMs, qint64 startMs, const QString& output);
// Consecutive whole frames of the grey output.
QList<QByteArray> splitGrayFrames(const QByteArray& bytes);
// The raw frame of an RGB output of `width` pixels per row; throws the "no frame decoded" failure
// for fewer bytes than one row.
RawFrame rawFrameFromBytes(const QByteArray& bytes, int width, const QString& mediaPath);

}  // namespace cutloom
