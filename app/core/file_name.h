#pragma once
// File and folder names made from texts the user typed or a source gave (titles, project names).

#include <QString>

namespace cutloom {

// The text trimmed, without < > : " / \ | ? * and control characters, white-space runs as one
// space, trailing points and spaces removed; "Untitled" when nothing is left.
QString sanitizeFileName(const QString& name);

// The most bytes one name may take in `folder` on its file system (NAME_MAX of the nearest folder
// that exists; 255 when the system does not say).
int fileNameByteLimit(const QString& folder);
// The length of `name` in bytes as the file system stores it.
int fileNameBytes(const QString& name);
// `name` cut after a whole character (never inside a letter with its accents or an emoji) so that
// it takes at most `maxBytes` bytes, without the blanks and points a cut leaves at its end. A name
// that fits is returned unchanged.
QString limitFileNameBytes(const QString& name, int maxBytes);

}  // namespace cutloom
