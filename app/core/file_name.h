#pragma once
// File and folder names made from texts the user typed or a source gave (titles, project names).

#include <QString>

namespace cutloom {

// The text trimmed, without < > : " / \ | ? * and control characters, white-space runs as one
// space, trailing points and spaces removed; "Untitled" when nothing is left.
QString sanitizeFileName(const QString& name);

}  // namespace cutloom
