#pragma once
// Checks of a rendered reel with the real FFmpeg and ffprobe: that it holds picture and sound for as
// long as its main track, and that its picture runs to the last frame (FFmpeg's blackdetect finds no
// black stretch anywhere in it, as a reel whose music outlasts its picture would show at its end).

#include "app/render/reel_command.h"

#include <QString>
#include <QStringList>

namespace cutloom::test {

// Runs ffmpeg -hide_banner -y -nostdin `args`. False on a failed run, with `error` set to the end
// of FFmpeg's messages; `stderrText`, when given, gets all it printed.
bool ffmpegRun(const QStringList& args, QString* error, QString* stderrText = nullptr);

// What is wrong with the file at `path` as a reel of `endMs`: no picture or no sound, a length more
// than `toleranceMs` off, or a black stretch of 0.1 s or more anywhere. Empty when all holds.
QString pictureToTheEnd(const QString& path, qint64 endMs, qint64 toleranceMs);

// Builds the reel's command from `in`, renders it to in.outputPath and checks the file as
// pictureToTheEnd does; the command must last `endMs` too. Empty when all holds.
QString renderedPictureToTheEnd(const ReelCommandInputs& in, qint64 endMs, qint64 toleranceMs);

}  // namespace cutloom::test
