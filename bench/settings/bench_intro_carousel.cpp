// One frame of the intro carousel at 1360 x 860, painted in software as its painted backdrop layer
// is (every loop tick repaints the illustration over the backdrop), for step 0 and for step 6,
// against the reference measured in the same run: the backdrop alone at the same size. Prints the
// median and mean milliseconds per frame of each, "frame: X ms" (the slower step's median; goal
// 8 ms or less) and, last, "ratio frame/backdrop: R" (goal 2.2 or less).
//
//   bench/bench_intro_carousel [frames] [frame.png]   (default 240 frames; the offscreen platform
//   unless told otherwise; with a file name the last frame of step 6 is saved there)

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/settings/onboarding/welcome_screen.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/theme.h"
#include "bench/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {
constexpr QSize kFrame(1360, 860);

using bench::measureFrames;
using Figures = bench::FrameFigures;
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 240;
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);

    ProviderContainer container;
    container.overrideWith(shellSettingsProvider,
                           std::make_shared<ShellSettings>(QHash<QString, QString>{{QStringLiteral("locale"), QStringLiteral("en")}}));
    QWidget window;
    auto* scope = new LocalizationScope(&window);
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    theme::applyDarkTheme(&window);
    auto* screen = new WelcomeScreen(container, [] {}, &window);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(screen);
    window.resize(kFrame);
    window.show();
    QCoreApplication::processEvents();
    // The loop is driven by hand: frame i shows the illustration and the backdrop at i / frames.
    screen->loop()->pause();
    auto* backdrop = screen->findChild<AnimatedBackdrop*>();

    const auto carouselFrame = [&](int i) {
        const double t = double(i) / frames;
        backdrop->holdAt(t);
        screen->loop()->setCurrentTime(int(t * WelcomeScreen::kLoopMs));
        QPainter p(&target);
        window.render(&p);
    };
    // A step's text slides in and its indicator colours change over a few hundred milliseconds:
    // let them end before measuring, so every frame shows the whole step.
    const auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 700) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    screen->goToStep(0);
    screen->loop()->pause();
    settle();
    const Figures first = measureFrames(frames, carouselFrame);
    screen->goToStep(6);
    screen->loop()->pause();
    settle();
    const Figures last = measureFrames(frames, carouselFrame);
    const QImage lastFrame = target.copy();

    // The reference: the backdrop alone, the same size, painted the same way.
    QWidget plain;
    theme::applyDarkTheme(&plain);
    auto* alone = new AnimatedBackdrop(new QWidget(), &plain, AnimatedBackdrop::Layer::painted);
    plain.resize(kFrame);
    alone->resize(kFrame);
    plain.show();
    QCoreApplication::processEvents();
    const Figures reference = measureFrames(frames, [&](int i) {
        alone->holdAt(double(i) / frames);
        QPainter p(&target);
        plain.render(&p);
    });

    if (argc > 2) {
        lastFrame.save(QString::fromLocal8Bit(argv[2]));
    }
    const double frame = std::max(first.median, last.median);
    std::printf("intro carousel frame %dx%d, %d frames\n", kFrame.width(), kFrame.height(), frames);
    std::printf("step 0 over the backdrop  median %6.2f ms  mean %6.2f ms\n", first.median, first.mean);
    std::printf("step 6 over the backdrop  median %6.2f ms  mean %6.2f ms\n", last.median, last.mean);
    std::printf("backdrop alone            median %6.2f ms  mean %6.2f ms\n", reference.median, reference.mean);
    std::printf("frame: %.2f ms\n", frame);
    std::printf("ratio frame/backdrop: %.2f\n", reference.median > 0 ? frame / reference.median : 0.0);
    container.dispose();
    return 0;
}
