#pragma once
// Small functions that many subsystems share.

#include <QFuture>
#include <QString>

namespace cutloom {

// 0 B, 1023 B, 1.0 KB, 1.5 KB, 1024.0 KB, 1.0 MB … up to TB (no larger unit), inside a
// left-to-right isolate: a size shown alone (a chip) or in a right-to-left sentence keeps its number
// before its unit.
QString formatByteSize(qint64 bytes);
// The nearest whole number, halves away from zero. The value goes onto a grid of a millionth first,
// so that a half that arithmetic left just below itself (0.285 × 100 = 28.499999999999996, a typed
// 12.5 px turned into a fraction and back) still counts as a half. Beyond the qint64 range (an
// infinity too) it is the largest or smallest qint64; NaN gives 0.
qint64 roundHalfAway(double value);
// The number rounded to the nearest whole number (halves away from zero), as plain digits; also
// beyond the range of 64-bit integers, and never "-0".
QString formatRoundedValue(double value);
// A fraction as a whole percentage, halves away from zero: 0.7 → "70%", 0.125 → "13%".
QString formatPercent(double value);
// Shows a folder, or the folder of a file with the file selected, in the desktop's file manager
// (org.freedesktop.FileManager1; without it the folder is opened with the desktop's default
// handler). Fails when neither can be started.
QFuture<void> openInFileExplorer(const QString& path);
inline QString emptyText() { return QString(); }

}  // namespace cutloom
