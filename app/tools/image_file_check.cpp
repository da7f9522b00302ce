#include "app/tools/image_file_check.h"

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace cutloom {

namespace {

// An animated image of more frames than this is read only this far; a sticker never has as many.
constexpr int kMaxCheckedFrames = 2000;

}  // namespace

std::optional<QString> imageFileProblem(const QString& path) {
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

void requireReadableImage(const QString& path) {
    if (const std::optional<QString> problem = imageFileProblem(path)) {
        throw ValidationFailure(defaultLocalizations()->importRefusedImage(QFileInfo(path).fileName(), *problem));
    }
}

}  // namespace cutloom
