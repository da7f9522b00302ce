#pragma once
// Whether a picked file is an image this application can both draw and render: Qt's image reader
// (the preview, the tiles and the sticker panel draw with it) must decode it, every frame of an
// animated one, and so must FFmpeg's image decoders, read with the options the render's still-image
// input uses. Qt alone is not enough: it reads an SVG saved as ".png" and an animated WebP, which the
// render cannot. Every place a user picks an image (a sticker, a template slot, a canvas picture,
// an image dropped on the editor) runs it before it takes the file, so that a broken file is
// refused where the user picked it, by its name, instead of showing up later as an empty tile or a
// render that fails.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

// The reason the file cannot be used (a missing or unreadable file included): Qt's reader's text, or
// FFmpeg's first error line, or for an animated WebP (which FFmpeg's decoder cannot read) the
// localised text that says so; none when both decode it. `ffmpeg` is the FFmpeg executable; without
// one only Qt's reader is asked (the render itself cannot run then). Runs FFmpeg and waits for it:
// never on the UI thread.
std::optional<QString> imageFileProblem(const QString& path, const std::optional<QString>& ffmpeg);

// Throws ValidationFailure with the localised refusal naming the file and the reason. Not on the
// UI thread.
void requireReadableImage(const QString& path, const std::optional<QString>& ffmpeg);

// The check of each path, in order, on the thread pool; the future never fails.
QFuture<QList<std::optional<QString>>> imageFileProblems(const QStringList& paths, std::optional<QString> ffmpeg);

// The check on the thread pool: fails with ValidationFailure (the localised refusal naming the file)
// when the image cannot be used.
QFuture<void> checkPickedImage(const QString& path, std::optional<QString> ffmpeg);

// The FFmpeg the container's tool locator finds; none without a container or when it finds none.
// Any thread that may read the container.
std::optional<QString> imageCheckFfmpeg(ProviderContainer* container);

}  // namespace cutloom
