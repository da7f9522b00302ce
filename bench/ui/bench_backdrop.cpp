// One frame of the first-run backdrop at 1360 x 860 with the ten language tiles over it, painted in
// software as the painted layer does (the worst case: OpenGL composites the tiles without
// repainting them). Prints the median and mean milliseconds per frame of the glow alone, of the
// full frame, and of the reference measured in the same run (the same tiles over a flat fill), and
// the ratio of the full frame to the reference, and last "frame: X ms" (the full frame's median;
// goal 8 ms or less).
//
//   bench/bench_backdrop [frames] [frame.png]   (default 240 frames; the offscreen platform unless
//   told otherwise; with a file name the last full frame is saved there to be looked at)

#include "app/l10n/ui_languages.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/flow_layout.h"
#include "app/ui/glow_painter.h"
#include "app/ui/language_option_tile.h"
#include "app/ui/theme.h"
#include "bench/bench_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {
constexpr QSize kFrame(1360, 860);

using bench::measureFrames;
using Figures = bench::FrameFigures;

// The language stage's tiles: ten in centred rows of a column at most 680 wide; the second chosen.
QWidget* tileColumn() {
    auto* content = new QWidget();
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(340, 240, 340, 240);
    auto* tiles = new QWidget(content);
    auto* flow = new FlowLayout(12, tiles);
    flow->setCentred(true);
    int i = 0;
    for (const auto& [code, name] : uiLanguageOptions()) {
        auto* tile = new LanguageOptionTile(name, uiLanguageEnglishName(code));
        tile->setChecked(i++ == 1);
        flow->addWidget(tile);
    }
    centring->addWidget(tiles);
    return content;
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 240;

    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);

    // The glow alone, straight on an image.
    const Figures glow = measureFrames(frames, [&](int i) {
        QPainter p(&target);
        p.fillRect(target.rect(), AnimatedBackdrop::kBackground);
        GlowPainter(double(i) / frames).paint(p, QSizeF(kFrame));
    });

    // The full frame: the backdrop widget with the tiles over it, rendered as the window would.
    QWidget window;
    theme::applyDarkTheme(&window);
    auto* backdrop = new AnimatedBackdrop(tileColumn(), &window, AnimatedBackdrop::Layer::painted);
    window.resize(kFrame);
    backdrop->resize(kFrame);
    window.show();
    QCoreApplication::processEvents();
    backdrop->holdAt(0);
    const Figures full = measureFrames(frames, [&](int i) {
        backdrop->holdAt(double(i) / frames);
        QPainter p(&target);
        window.render(&p);
    });

    // The same picture painted the plain way, as the frame was before (the background filled, the
    // glows blended over it, every tile's look painted from scratch): for comparison.
    const QList<LanguageOptionTile*> tiles = window.findChildren<LanguageOptionTile*>();
    const Figures plain = measureFrames(frames, [&](int i) {
        QPainter p(&target);
        p.fillRect(target.rect(), AnimatedBackdrop::kBackground);
        GlowPainter(double(i) / frames).paint(p, QSizeF(kFrame));
        for (LanguageOptionTile* tile : tiles) {
            p.save();
            p.translate(tile->mapTo(&window, QPoint(0, 0)));
            tile->paintLook(p);
            p.restore();
        }
    });

    // The reference: the same tiles over a flat fill.
    QWidget flat;
    theme::applyDarkTheme(&flat);
    auto* column = tileColumn();
    column->setParent(&flat);
    flat.resize(kFrame);
    column->resize(kFrame);
    flat.show();
    QCoreApplication::processEvents();
    const QImage lastFull = target.copy();
    const Figures reference = measureFrames(frames, [&](int) {
        QPainter p(&target);
        p.fillRect(target.rect(), AnimatedBackdrop::kBackground);
        flat.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    });

    if (argc > 2) {
        lastFull.save(QString::fromLocal8Bit(argv[2]));
    }
    std::printf("backdrop frame %dx%d, %d frames\n", kFrame.width(), kFrame.height(), frames);
    std::printf("glow alone          median %6.2f ms  mean %6.2f ms\n", glow.median, glow.mean);
    std::printf("glow + ten tiles    median %6.2f ms  mean %6.2f ms\n", full.median, full.mean);
    std::printf("painted plainly     median %6.2f ms  mean %6.2f ms\n", plain.median, plain.mean);
    std::printf("reference (flat)    median %6.2f ms  mean %6.2f ms\n", reference.median, reference.mean);
    std::printf("ratio full / reference: %.2f\n", reference.median > 0 ? full.median / reference.median : 0.0);
    std::printf("frame: %.2f ms (goal at most 8)\n", full.median);
    return 0;
}
