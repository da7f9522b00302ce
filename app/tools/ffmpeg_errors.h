#pragma once
// What an FFmpeg run said went wrong, read from its error output. A failed run ends with words that
// say nothing of the cause ("Conversion failed!", the audio encoder's "Qavg: …" statistics); the line
// that names the cause (a full disk, a missing or unreadable file, a refused option) comes earlier and
// is the one a failure shows. A run that stops advancing is judged by the input it complained about
// last: FFmpeg names it by its path, by its input number ("stream #2:0") or by the decoder or reader
// that reads it ("[png @ 0x…]", after "Input #2, image2, from '…'" has told which input that is).

#include "app/core/app_failure.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

// The line of `errorOutput` that says what went wrong: the last line of the first kind of cause found
// ("No space left on device" before a missing file, before a refused permission, before unreadable
// data, before a refused option, before a file that could not be opened …), else the last line that is
// not FFmpeg's closing "Conversion failed!". Trimmed; empty when the output has no line.
QString ffmpegCauseLine(const QString& errorOutput);
// The error output says the disk it wrote to is full.
bool ffmpegSaysNoSpace(const QString& errorOutput);
// A failed FFmpeg run as the user reads it: a full disk as "No space left on the disk of <folder>"
// (`writtenFolder`, when given), any other failure as the failure's message, ": " and the cause line.
// The kind, exit code and whole detail stay. A failure without an exit code (the program could not
// start) or without error output is given back as it is.
ProcessFailure explainedFfmpegFailure(const ProcessFailure& failure, const QString& writtenFolder = {});

// Follows the error output of one FFmpeg run, line by line, for the input it complains about.
class FfmpegComplaints {
public:
    // `inputs`: the command's "-i" values in order; relative ones are read against `workingFolder`.
    explicit FfmpegComplaints(QStringList inputs = {}, QString workingFolder = {});
    // The "-i" values of an argument list, in order.
    static QStringList inputsOf(const QStringList& arguments);

    void feed(const QString& line);
    // The full path of the input the last complaint was about; none while no complaint named one.
    std::optional<QString> lastComplainedInput() const;
    // That complaint's line (empty while there is none).
    const QString& lastComplaint() const { return lastLine_; }

private:
    std::optional<int> inputNamedIn(const QString& line) const;

    QStringList inputs_;
    QString workingFolder_;
    // Decoders and readers ("png", "image2") by the inputs they serve; -1 once two inputs share one.
    QHash<QString, int> readers_;
    int describedInput_ = -1;
    std::optional<int> last_;
    QString lastLine_;
};

}  // namespace cutloom
