#pragma once
// Whether a picked file is an image the application can draw: Qt's image reader must decode it, and
// every frame of an animated one. Imports of stickers and image clips run it before they take the
// file, so that a broken file is refused where the user picked it instead of showing up later as an
// empty tile or a render that fails. Safe on any thread.

#include <QString>
#include <optional>

namespace cutloom {

// The reader's reason when the file cannot be decoded (a missing or unreadable file included);
// none when every frame reads.
std::optional<QString> imageFileProblem(const QString& path);

// Throws ValidationFailure with the localised refusal naming the file and the reason.
void requireReadableImage(const QString& path);

}  // namespace cutloom
