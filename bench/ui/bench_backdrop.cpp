// One frame of the first-run backdrop at 1360 x 860 with the ten language tiles over it, painted in
// software as the painted layer does (the worst case: OpenGL composites the tiles without
// repainting them). Prints the median and mean milliseconds per frame of the glow alone, of the
// full frame, and of the reference measured in the same run (the same tiles over a flat fill), and
// the ratio of the full frame to the reference. Goal: a full frame within 8 ms.
//
//   bench/bench_backdrop [frames] [frame.png]   (default 240 frames; the offscreen platform unless
//   told otherwise; with a file name the last full frame is saved there to be looked at)

#include "app/l10n/ui_languages.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/flow_layout.h"
#include "app/ui/glow_painter.h"
#include "app/ui/language_option_tile.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

using namespace cutloom;

namespace {
constexpr QSize kFrame(1360, 860);

struct Figures {
    double median;
    double mean;
};

Figures measure(int frames, const std::function<void(int)>& frame) {
    frame(0);  // warm: fonts, glyph caches, gradient tables
    std::vector<double> ms;
    ms.reserve(std::size_t(frames));
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        frame(i);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    return {ms[ms.size() / 2], mean};
}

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
    const Figures glow = measure(frames, [&](int i) {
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
    const Figures full = measure(frames, [&](int i) {
        backdrop->holdAt(double(i) / frames);
        QPainter p(&target);
        window.render(&p);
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
    const Figures reference = measure(frames, [&](int) {
        QPainter p(&target);
        p.fillRect(target.rect(), AnimatedBackdrop::kBackground);
        flat.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    });

    if (argc > 2) {
        lastFull.save(QString::fromLocal8Bit(argv[2]));
    }
    std::printf("backdrop frame %dx%d, %d frames\n", kFrame.width(), kFrame.height(), frames);
    std::printf("glow alone          median %6.2f ms  mean %6.2f ms\n", glow.median, glow.mean);
    std::printf("glow + ten tiles    median %6.2f ms  mean %6.2f ms  (goal <= 8 ms)\n", full.median, full.mean);
    std::printf("reference (flat)    median %6.2f ms  mean %6.2f ms\n", reference.median, reference.mean);
    std::printf("ratio full / reference: %.2f\n", reference.median > 0 ? full.median / reference.median : 0.0);
    return 0;
}
