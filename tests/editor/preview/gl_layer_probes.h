#pragma once
// The generated pictures, pixel probes and comparisons that the GL layer suites (tst_gl_layers,
// tst_gl_programs) share.

#include "app/editor/preview/transition_view.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/layer_view.h"
#include "app/editor/preview/preview_layer.h"
#include "app/render/grade_math.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <numbers>

using namespace cutloom;

namespace {

struct Probe {
    QPoint at;
    QRgb colour;  // premultiplied ARGB
};
using Probes = QList<Probe>;

// The four quadrants red, green, blue, white (top left, top right, bottom left, bottom right).
inline QImage quadrants(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return image;
}

// Smooth colour ramps in every channel, half transparent at the bottom, for comparisons.
inline QImage ramps(QSize size, bool flipped = false) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int u = flipped ? size.width() - 1 - x : x;
            const int r = 255 * u / std::max(1, size.width() - 1);
            const int g = 255 * y / std::max(1, size.height() - 1);
            const int b = (r + 2 * g) % 256;
            const int a = 255 - 128 * y / std::max(1, size.height() - 1);
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

inline QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

inline QImage render(const Layer& layer, qreal dpr = 1.0) {
    const QImage image = renderLayerOffscreen(layer, layer->size.toSize(), dpr);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

inline int channelDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

inline QString rgbText(QRgb c) { return QString("(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c)); }

inline int maxDiff(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) worst = std::max(worst, channelDiff(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

inline double meanAbsDiff(const QImage& a, const QImage& b) {
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

inline void checkProbes(const QImage& image, const Probes& probes, int tolerance) {
    for (const Probe& probe : probes) {
        const QRgb got = image.pixel(probe.at);
        QVERIFY2(channelDiff(got, probe.colour) <= tolerance,
                 qPrintable(QString("at %1,%2: %3, expected %4")
                                .arg(probe.at.x())
                                .arg(probe.at.y())
                                .arg(rgbText(got), rgbText(probe.colour))));
    }
}

inline Layer program(const QString& name, std::vector<float> floats, Layer child, std::vector<QImage> samplers = {}) {
    return shaderLayer("shaders/" + name, std::move(floats), std::move(samplers), std::move(child));
}

// A packed LUT texture of edge n: pixel (b·n + r, g) holds f(r, g, b) (each 0 … 1).
inline QImage packLut(int n, const std::function<QColor(double, double, double)>& f) {
    QImage texture(n * n, n, QImage::Format_RGBA8888);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                texture.setPixelColor(b * n + r, g, f(r / double(n - 1), g / double(n - 1), b / double(n - 1)));
    return texture;
}

inline QColor rgbF(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

Q_DECLARE_METATYPE(Layer)
Q_DECLARE_METATYPE(Probes)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<float>)
