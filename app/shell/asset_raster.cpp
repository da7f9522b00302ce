// Build tool: rasterises an SVG file to a square PNG or ICO image with Qt Svg.
//   asset_raster <input.svg> <output.png|output.ico> <size>
// Used for the tray icon and the emoji stickers, so that the tree holds only the vector sources.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: asset_raster <input.svg> <output.png|output.ico> <size>\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int size = QString::fromLatin1(argv[3]).toInt();
    QSvgRenderer renderer(input);
    if (!renderer.isValid() || size <= 0 || size > 4096) {
        std::fprintf(stderr, "asset_raster: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    const QByteArray format = output.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) ? "ico" : "png";
    if (!image.save(output, format.constData())) {
        std::fprintf(stderr, "asset_raster: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
