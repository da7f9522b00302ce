#pragma once
// Small functions that many subsystems share.

#include <QFuture>
#include <QString>

namespace cutloom {

// 0 B, 1023 B, 1.0 KB, 1.5 KB, 1024.0 KB, 1.0 MB … up to TB (no larger unit).
QString formatByteSize(qint64 bytes);
// A fraction as a whole percentage, halves away from zero: 0.7 → "70%", 0.125 → "13%".
QString formatPercent(double value);
// Shows a folder, or the folder of a file with the file selected, in the desktop's file manager
// (org.freedesktop.FileManager1; without it the folder is opened with the desktop's default
// handler). Fails when neither can be started.
QFuture<void> openInFileExplorer(const QString& path);
inline QString emptyText() { return QString(); }

}  // namespace cutloom
