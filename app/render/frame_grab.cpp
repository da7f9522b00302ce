/*
 * Decodes video frames to raw pixels by running FFmpeg into a temporary folder and reading the
 * file back. Both grabs go through runGrab, which takes one function for the arguments and one for
 * turning the output into a result. Setup failures, FFmpeg failures and reading failures reach the
 * caller through the returned future. The argument builders and byte parsers are separate
 * functions that run no process.
 */
#include "app/render/frame_grab.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/data/project_repository.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>

namespace cutloom {

namespace {

// A temporary folder that is gone once the last holder lets go of it (and at once on remove()).
std::shared_ptr<QTemporaryDir> makeGrabFolder(const QString& prefix, const QString& workFolder) {
    // The base folder has to exist first, as QTemporaryDir does not create missing parents. It
    // replaces the XXXXXX with random characters, which keeps overlapping grabs apart.
    const QString base = workFolder.isEmpty() ? QDir::tempPath() : workFolder;
    makeFolderPath(base);
    auto dir = std::make_shared<QTemporaryDir>(QDir(base).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!dir->isValid()) throw FileFailure(FileFailure::Action::createFolder, base, errno);
    return dir;
}

// With missingIsEmpty an absent file counts as no bytes, so grabRawFrame ends in the "no frame
// decoded" failure; without it, grabGrayFrames reports a read failure.
QByteArray readOutput(const QString& path, bool missingIsEmpty) {
    QFile file(path);
    if (!file.exists() && missingIsEmpty) return {};
    if (!file.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, path, errno);
    return file.readAll();
}

// Runs FFmpeg with `args` (built for the output in `dir`), then `read`; the folder is removed on
// every path before the result or the failure reaches the caller.
template <typename T, typename Read>
QFuture<T> runGrab(const FfmpegService& ffmpeg, const QString& prefix, const std::function<QStringList(QString)>& args,
                   const QString& outputName, Read read, const QString& workFolder) {
    std::shared_ptr<QTemporaryDir> dir;
    QString exe;
    // An AppFailure raised before FFmpeg starts becomes a failed future, so callers handle it in
    // the same place as a failed run.
    try {
        dir = makeGrabFolder(prefix, workFolder);
        exe = ffmpeg.locator().require(Tool::ffmpeg);
    } catch (const AppFailure& failure) {
        if (dir) dir->remove();
        return QtFuture::makeExceptionalFuture<T>(failure);
    }
    const QString output = dir->filePath(outputName);
    // The continuation takes the future rather than its result, so it also runs after a failure
    // and can remove the folder. Its copy of `dir` keeps the folder in place while FFmpeg writes.
    return ProcessRunner().run(exe, args(output)).then([dir, output, read](QFuture<ProcessResult> done) -> T {
        try {
            done.waitForFinished();
            (void)done.result();  // rethrows the run's failure
            // The reader must return data held in memory, because the file is gone after the next
            // step.
            T value = read(output);
            dir->remove();
            return value;
        } catch (const ProcessFailure& failure) {
            dir->remove();
            // What FFmpeg said went wrong, not only its exit code.
            throw explainedFfmpegFailure(failure);
        } catch (...) {
            dir->remove();
            throw;
        }
    });
}

}  // namespace

QStringList rawFrameArgs(const QString& mediaPath, std::optional<qint64> timeMs, int width, const QString& output) {
    QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    // Placed before -i, so FFmpeg seeks in the input instead of decoding everything up to that
    // time.
    if (timeMs) a << QStringLiteral("-ss") << formatSecondsArg(*timeMs);
    // The height -2 follows the aspect ratio and is kept divisible by 2; rawFrameFromBytes has to
    // work it out again, as raw video carries no header.
    a << QStringLiteral("-i") << mediaPath << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-vf")
      << QStringLiteral("scale=%1:-2").arg(width) << QStringLiteral("-f") << QStringLiteral("rawvideo")
      << QStringLiteral("-pix_fmt") << QStringLiteral("rgb24") << output;
    return a;
}

// Start and duration stand before -i and so limit what is read from the input. One second gives
// about 30 frames, or 30 * 15,360 = 460,800 bytes.
QStringList grayFrameArgs(const QString& mediaPath, qint64 durationMs, qint64 startMs, const QString& output) {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-ss"), formatSecondsArg(startMs), QStringLiteral("-t"), formatSecondsArg(durationMs),
            QStringLiteral("-i"), mediaPath, QStringLiteral("-an"), QStringLiteral("-vf"),
            QStringLiteral("fps=30,scale=%1:%2,format=gray").arg(kGrayFrameWidth).arg(kGrayFrameHeight),
            QStringLiteral("-f"), QStringLiteral("rawvideo"), output};
}

QList<QByteArray> splitGrayFrames(const QByteArray& bytes) {
    QList<QByteArray> frames;
    frames.reserve(bytes.size() / kGrayFrameBytes);
    // Stops when less than a whole frame is left: 40,000 bytes give two frames, and the last 9,280
    // are dropped.
    for (qsizetype at = 0; at + kGrayFrameBytes <= bytes.size(); at += kGrayFrameBytes) {
        frames.append(bytes.mid(at, kGrayFrameBytes));
    }
    return frames;
}

RawFrame rawFrameFromBytes(const QByteArray& bytes, int width, const QString& mediaPath) {
    const qsizetype row = qsizetype(width) * 3;
    // Also keeps a zero width from reaching the division below.
    if (width <= 0 || bytes.size() < row) {
        // Failure texts of services are in the interface language.
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::noFrameDecoded), std::nullopt,
                                        QStringLiteral("no frame decoded from ") + mediaPath);
    }
    // The height comes from the byte count: at width 240 a row is 720 bytes, so 97,920 bytes are
    // 136 rows. A partial last row is cut off, so the bytes match width × height × 3.
    const int height = int(bytes.size() / row);
    return RawFrame{width, height, bytes.left(row * height)};
}

QFuture<RawFrame> grabRawFrame(const FfmpegService& ffmpeg, const QString& mediaPath, std::optional<qint64> timeMs,
                               int width, const QString& workFolder) {
    // The reader runs after this function has returned, so the path and width are captured by
    // value.
    return runGrab<RawFrame>(
        ffmpeg, QStringLiteral("cutloom_frame"),
        [=](const QString& output) { return rawFrameArgs(mediaPath, timeMs, width, output); }, QStringLiteral("f.rgb"),
        [=](const QString& output) { return rawFrameFromBytes(readOutput(output, true), width, mediaPath); }, workFolder);
}

QFuture<QList<QByteArray>> grabGrayFrames(const FfmpegService& ffmpeg, const QString& mediaPath, qint64 durationMs,
                                          qint64 startMs, const QString& workFolder) {
    return runGrab<QList<QByteArray>>(
        ffmpeg, QStringLiteral("cutloom_gray"),
        [=](const QString& output) { return grayFrameArgs(mediaPath, durationMs, startMs, output); },
        QStringLiteral("f.gray"), [](const QString& output) { return splitGrayFrames(readOutput(output, false)); },
        workFolder);
}

// An unknown project gives an empty path, which makeGrabFolder takes as the system's temporary
// folder. The cache folder is not created here but by the grab that uses it.
QFuture<QString> projectCacheFolder(const ProjectRepository& projects, const QString& projectId) {
    return projects.projectById(projectId).then([](const std::optional<Project>& project) {
        return project ? QDir(project->rootPath).filePath(QStringLiteral("cache")) : QString();
    });
}

}  // namespace cutloom
