#pragma once
// Clips with faces for the suites that run our face-tracking program: opencv-doc's photograph of a
// face, cut and enlarged, panned or doubled over a plain 1920x1080 frame by the real ffmpeg; and a
// look at /proc for the processes a run left behind. Test code only (runs programs synchronously).

#include "app/tools/process_runner.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace cutloom::test {

inline const QString kSampleData = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");
inline const QStringList kFailurePhrases{"no video frames", "cannot read video", "start ffmpeg", "ffmpeg failed"};

// messi5.jpg holds one frontal face centred near (240, 114), about 37 px wide. The test picture is the
// 110 px square around it scaled by 8.1: a face of about 300 px, centred in the 891 px square.
inline const QString kFaceCrop = QStringLiteral("crop=110:110:185:59,scale=891:891");
inline constexpr double kFaceCentreInCrop = 445.5;

// Runs ffmpeg with `args` after the common options; the error text on failure.
inline QString ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(p.readAllStandardError());
    }
    return {};
}

inline QStringList x264(const QString& output) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", output};
}

// A 1920x1080 clip at 10 fps in which the face square moves right by `speed` px/s from x = `x0`.
inline QString makePanClip(const QString& folder, double durationS, int x0, int speed, QString* error) {
    const QString out = folder + QStringLiteral("/pan_%1_%2.mp4").arg(x0).arg(speed);
    *error = ffmpeg(QStringList{"-f", "lavfi", "-i",
                                QStringLiteral("color=c=0x405060:s=1920x1080:r=10:d=%1").arg(durationS),
                                "-loop", "1", "-framerate", "10", "-t", QString::number(durationS), "-i",
                                kSampleData + "messi5.jpg", "-filter_complex",
                                QStringLiteral("[1:v]%1[f];[0:v][f]overlay=x='%2+%3*t':y=100")
                                    .arg(kFaceCrop).arg(x0).arg(speed),
                                "-t", QString::number(durationS)} +
                    x264(out));
    return out;
}

// A 1920x1080 clip at 5 fps of `durationS` seconds with the face square twice, at x = 60 and x = 970.
inline QString makeTwoFaceClip(const QString& folder, double durationS, QString* error) {
    const QString out = folder + QStringLiteral("/two_%1.mp4").arg(durationS);
    *error = ffmpeg(QStringList{"-f", "lavfi", "-i",
                                QStringLiteral("color=c=0x303030:s=1920x1080:r=5:d=%1").arg(durationS), "-loop", "1",
                                "-framerate", "5", "-t", QString::number(durationS), "-i", kSampleData + "messi5.jpg",
                                "-filter_complex",
                                QStringLiteral("[1:v]%1,split[a][b];[0:v][a]overlay=x=60:y=90[l];"
                                               "[l][b]overlay=x=970:y=90")
                                    .arg(kFaceCrop),
                                "-t", QString::number(durationS)} +
                    x264(out));
    return out;
}

// Processes (not zombies) whose command line holds `needle`, by id and command name.
inline QStringList processesMentioning(const QString& needle) {
    QStringList found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        QByteArray text = cmdline.readAll();
        if (!text.contains(needle.toUtf8()) || !processAlive(pid)) continue;
        found << QStringLiteral("%1 %2").arg(pid).arg(QString::fromUtf8(text.left(text.indexOf('\0'))));
    }
    return found;
}


}  // namespace cutloom::test
