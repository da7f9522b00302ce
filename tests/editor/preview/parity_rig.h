#pragma once
// What the preview-against-render suites share: running FFmpeg, reading chosen frames of a file in
// one run, the mean absolute difference of two pictures and a non-identity .cube table.

#include "app/render/cube_lut.h"
#include "tests/support/clip_generator.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace cutloom::test {

// Runs FFmpeg quietly; empty on success, else the end of its error output.
inline QString runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("timeout");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()).right(1500);
    return {};
}

// The frames at the given times (ms on frame boundaries at `fps`) of a file, decoded in one run of
// FFmpeg, as RGB images of `size`. FFmpeg's plain conversion to RGB repeats each 4:2:0 chroma
// sample over its two pixels; kSmoothChroma interpolates it, as a player shows the picture.
inline const QString kSmoothChroma = QStringLiteral("scale=flags=bicubic+accurate_rnd+full_chroma_int");
inline QHash<qint64, QImage> framesAt(const QString& file, const QList<qint64>& times, QSize size,
                                      int fps = 30, const QString& filter = QString()) {
    QStringList picks;
    for (const qint64 ms : times)
        picks << QStringLiteral("eq(n\\,%1)").arg(std::llround(double(ms) * fps / 1000.0));
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-vf",
                           QStringLiteral("select='%1'").arg(picks.join('+')) +
                               (filter.isEmpty() ? QString() : ',' + filter),
                           "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    QList<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QHash<qint64, QImage> frames;
    for (qsizetype k = 0; k < sorted.size() && (k + 1) * frameBytes <= bytes.size(); ++k) {
        const QImage rgb(reinterpret_cast<const uchar*>(bytes.constData() + k * frameBytes), size.width(),
                         size.height(), size.width() * 3, QImage::Format_RGB888);
        frames.insert(sorted[k], rgb.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

// Mean absolute difference per channel, averaged over red, green and blue, in 0..255 units, over
// the pixels where `mask` (when given, of the same size) is not black.
inline double meanAbsoluteDifference(const QImage& a, const QImage& b, const QImage& mask = QImage()) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    const QImage m = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_RGB32);
    if (!m.isNull() && m.size() != x.size())
        return 255;
    double sum = 0;
    qint64 counted = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        const auto* k = m.isNull() ? nullptr : reinterpret_cast<const QRgb*>(m.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (k && (k[col] & 0xFFFFFF) == 0)
                continue;
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
            ++counted;
        }
    }
    return counted ? sum / (3.0 * double(counted)) : 0.0;
}

// A non-identity 17-point table: warmer, lifted blues, a gentle curve on green.
inline QString lookCube() {
    CubeLut lut;
    lut.size = 17;
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r) {
                const double x = r / 16.0, y = g / 16.0, z = b / 16.0;
                lut.data.push_back(float(std::min(1.0, x * 0.85 + 0.12)));
                lut.data.push_back(float(std::pow(y, 1.25)));
                lut.data.push_back(float(z * 0.8 + 0.1));
            }
    return writeCubeLut(lut);
}

} // namespace cutloom::test
