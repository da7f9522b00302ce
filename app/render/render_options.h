#pragma once
// How a render's output file is named when the user gives no name.

#include <QDateTime>
#include <QString>

namespace cutloom {

// The title without "#", made safe as a file name, then "_" + yyyyMMdd + "-" + HHmm + ".mp4" of
// `time` (the local time at which the render picks its name).
QString outputFileName(const QString& title, const QDateTime& time);

}  // namespace cutloom
