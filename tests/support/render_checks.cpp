/*
 * Runs FFmpeg as a child process and judges the file it made. renderedPictureToTheEnd() builds and
 * renders a reel, then hands the output to pictureToTheEnd(), which goes from the cheap probe to a
 * full decode. Both return the first problem found as text.
 */
#include "tests/support/render_checks.h"

#include "tests/support/clip_generator.h"

#include <QProcess>
#include <cmath>

namespace cutloom::test {

bool ffmpegRun(const QStringList& args, QString* error, QString* stderrText) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-y", "-nostdin"} + args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Read on failure as well, so `stderrText` is filled either way.
    const QString text = QString::fromUtf8(p.readAllStandardError());
    if (stderrText != nullptr) *stderrText = text;
    if (!ok && error != nullptr) *error = text.right(1500);
    return ok;
}

QString pictureToTheEnd(const QString& path, qint64 endMs, qint64 toleranceMs) {
    QString error;
    const std::optional<ProbeInfo> probe = probeFile(path, &error);
    if (!probe) return QStringLiteral("ffprobe cannot read %1: %2").arg(path, error);
    if (!probe->hasVideo() || !probe->hasAudio()) {
        return QStringLiteral("%1 lacks %2").arg(path, probe->hasVideo() ? QStringLiteral("sound") : QStringLiteral("picture"));
    }
    // The probe gives seconds: 5.04 s against an `endMs` of 5000 is 40 ms off, which passes with a
    // tolerance of 50 and fails with 30.
    if (std::abs(probe->durationSeconds * 1000 - double(endMs)) > double(toleranceMs)) {
        return QStringLiteral("%1 s, main track %2 ms").arg(probe->durationSeconds).arg(endMs);
    }
    QString report;
    // No -loglevel here: blackdetect reports its finds as info messages, which a quieter level
    // would hide and so let a black stretch pass.
    if (!ffmpegRun({"-i", path, "-vf", "blackdetect=d=0.1:pix_th=0.10", "-an", "-f", "null", "-"}, &error, &report)) {
        return error;
    }
    if (report.contains(QLatin1String("black_start"))) return QStringLiteral("black stretch: ") + report.right(800);
    return {};
}

QString renderedPictureToTheEnd(const ReelCommandInputs& in, qint64 endMs, qint64 toleranceMs) {
    const ReelCommand command = buildReelCommand(in);
    // Compared before rendering, so a wrong length is reported without the cost of a render.
    if (command.durationMs != endMs) {
        return QStringLiteral("the command lasts %1 ms, the main track %2 ms").arg(command.durationMs).arg(endMs);
    }
    QString error;
    if (!ffmpegRun(QStringList{"-loglevel", "error"} + command.args, &error)) return error;
    return pictureToTheEnd(in.outputPath, endMs, toleranceMs);
}

}  // namespace cutloom::test
