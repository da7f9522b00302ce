#include "app/tools/image_file_check.h"

#include "app/core/app_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent>

namespace cutloom {

namespace {

// An animated image of more frames than this is read only this far; a sticker never has as many.
constexpr int kMaxCheckedFrames = 2000;
// FFmpeg reads a picked image in well under a second; one that takes this long is not taken.
constexpr int kFfmpegWaitMs = 30000;

// A WebP whose extended header (VP8X) carries the animation flag. FFmpeg 5.1's WebP decoder reads
// only still pictures: it finds no image data in an animated one, so the render could not draw it.
bool isAnimatedWebp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(21);
    return head.size() == 21 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" && head.mid(12, 4) == "VP8X" &&
           (quint8(head.at(20)) & 0x02) != 0;
}

std::optional<QString> qtProblem(const QString& path) {
    QImageReader reader(path);
    // The contents decide, not the name: a JPEG saved as ".png" is fine, random bytes as ".png" are not.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        const QString reason = reader.errorString();
        return reason.isEmpty() ? QStringLiteral("Unsupported image format") : reason;
    }
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    int frames = 0;
    do {
        const QImage frame = reader.read();
        if (frame.isNull()) {
            // After the last frame of an animation the reader reports no more frames; any other
            // failure is a frame that does not decode.
            if (frames > 0 && reader.error() == QImageReader::UnknownError && !reader.canRead()) break;
            return reader.errorString();
        }
        ++frames;
    } while (animated && frames < kMaxCheckedFrames && reader.canRead());
    return std::nullopt;
}

// FFmpeg's first error line without its "[png @ 0x55d…] " prefix.
QString ffmpegReason(const QByteArray& errorOutput) {
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*@ 0x[0-9a-fA-F]+\\]\\s*"));
    for (const QString& line : QString::fromUtf8(errorOutput).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed().remove(prefix).trimmed();
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("FFmpeg cannot decode it");
}

// Decodes the image as the render's input reads it: the same reader options, a ".gif" through all
// its frames (the render plays it), any other image its one picture. A checksum line per decoded
// frame on the output shows that a picture came out, as an exit status of 0 alone does not.
std::optional<QString> ffmpegProblem(const QString& path, const QString& ffmpeg) {
    const bool gif = path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error")};
    args << stillImageInputArgs(path) << QStringLiteral("-i") << path << QStringLiteral("-map")
         << QStringLiteral("0:v:0");
    if (!gif) args << QStringLiteral("-frames:v") << QStringLiteral("1");
    args << QStringLiteral("-f") << QStringLiteral("framecrc") << QStringLiteral("-");
    QProcess process;
    process.start(ffmpeg, args);
    if (!process.waitForStarted()) return process.errorString();
    if (!process.waitForFinished(kFfmpegWaitMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("FFmpeg did not finish reading it");
    }
    const QByteArray output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    bool framed = false;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith('#')) framed = true;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !framed) return ffmpegReason(errors);
    return std::nullopt;
}

}  // namespace

std::optional<QString> imageFileProblem(const QString& path, const std::optional<QString>& ffmpeg) {
    if (isAnimatedWebp(path)) return defaultLocalizations()->animatedWebpUnsupported();
    if (std::optional<QString> problem = qtProblem(path)) return problem;
    if (ffmpeg && !ffmpeg->isEmpty()) return ffmpegProblem(path, *ffmpeg);
    return std::nullopt;
}

void requireReadableImage(const QString& path, const std::optional<QString>& ffmpeg) {
    if (const std::optional<QString> problem = imageFileProblem(path, ffmpeg)) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedImage, QFileInfo(path).fileName(), *problem));
    }
}

QFuture<QList<std::optional<QString>>> imageFileProblems(const QStringList& paths, std::optional<QString> ffmpeg) {
    return QtConcurrent::run([paths, ffmpeg] {
        QList<std::optional<QString>> problems;
        for (const QString& path : paths) problems << imageFileProblem(path, ffmpeg);
        return problems;
    });
}

QFuture<void> checkPickedImage(const QString& path, std::optional<QString> ffmpeg) {
    return QtConcurrent::run([path, ffmpeg] { requireReadableImage(path, ffmpeg); });
}

std::optional<QString> imageCheckFfmpeg(ProviderContainer* container) {
    if (container == nullptr) return std::nullopt;
    try {
        return container->read(toolLocatorProvider)->find(Tool::ffmpeg);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cutloom
