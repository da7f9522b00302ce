// cutloom: creates the application object and the top-level window, loads the app library (from the
// `data` folder next to this executable in the build folder, from <prefix>/lib/cutloom once
// installed) and hands it the start-up arguments and the plug-in registry, then runs the event loop.

#include "app/platform/host_bridge.h"
#include "app/platform/install_layout.h"
#include "host/host_window.h"
#include "host/plugins/host_plugins.h"
#include "host/signal_bridge.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The application's icon at the sizes rasterised into the icon theme folder; the theme's own icon
// when the folder holds none.
QIcon applicationIcon(const cutloom::InstallLayout& layout) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral("%1/%2x%2/apps/cutloom.png").arg(layout.iconThemeDir()).arg(size);
        if (QFileInfo::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("cutloom")) : icon;
}

void fail(const QString& line) {
    std::fprintf(stderr, "cutloom: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// `--version` and `--help` answer on the standard output and end the run before anything starts:
// no application object, no window, no lock, no database, no file written. The answer, or null when
// the arguments ask for neither.
const char* informationRequested(int argc, char** argv) {
    static constexpr const char* kVersion = "Clipvane " CUTLOOM_VERSION_TEXT "\n";
    static constexpr const char* kHelp =
        "Usage: cutloom [--hidden]\n"
        "Clipvane turns long videos into short vertical reels.\n"
        "\n"
        "Options:\n"
        "  --hidden     start in the tray without showing the window\n"
        "  --help       show these options and exit\n"
        "  --version    show the version and exit\n";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            return kVersion;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return kHelp;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* answer = informationRequested(argc, argv)) {
        std::fputs(answer, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication::setOrganizationName(QStringLiteral("Velmora Digital"));
    QApplication::setApplicationName(QStringLiteral("Clipvane"));
    QApplication::setApplicationVersion(QStringLiteral(CUTLOOM_VERSION_TEXT));
    QApplication::setDesktopFileName(QLatin1String(cutloom::kDesktopId));
    QApplication application(argc, argv);
    // The window may be hidden to the tray; only the application's quit ends the run.
    application.setQuitOnLastWindowClosed(false);

    const cutloom::InstallLayout layout = cutloom::installLayoutFor(QCoreApplication::applicationFilePath());
    const QString libraryPath = layout.libraryFile;
    QApplication::setWindowIcon(applicationIcon(layout));

    cutloom::StartupArguments startup;
    startup.assetsPath = layout.assetsDir;
    startup.libraryPath = libraryPath;
    startup.arguments = QCoreApplication::arguments().mid(1);

    if (!QFileInfo::exists(libraryPath)) {
        const QString prefix = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        fail(QStringLiteral("cannot start: the application library is missing (looked for %1 and %2/lib/cutloom/libapp.so)")
                 .arg(libraryPath, prefix));
        return 1;
    }
    QLibrary library(libraryPath);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        fail(QStringLiteral("cannot load the application library %1: %2").arg(libraryPath, library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<CutloomAppMain>(library.resolve(kCutloomAppEntryName));
    if (entry == nullptr) {
        fail(QStringLiteral("the application library %1 has no entry point %2")
                 .arg(libraryPath, QString::fromLatin1(kCutloomAppEntryName)));
        return 1;
    }

    cutloom::PluginRegistry registry;
    auto window = std::make_unique<HostWindow>();
    auto plugins = std::make_unique<HostPlugins>(window.get());
    plugins->registerAll(registry);

    cutloom::HostContext context;
    context.startup = startup;
    context.registry = &registry;
    context.window = window.get();

    SignalBridge terminationSignals;
    QObject::connect(&terminationSignals, &SignalBridge::terminationRequested, &application, [&context](int) {
        if (context.requestQuit) {
            context.requestQuit();
        } else {
            QCoreApplication::quit();
        }
    });

    const int started = entry(&context);
    if (started == kCutloomAppHandedOver) {
        // The copy that already runs shows its window; this one has nothing more to do.
        return 0;
    }
    if (started != 0) {
        fail(QStringLiteral("the application library %1 failed to start").arg(libraryPath));
        return 1;
    }
    // Shown once the first frame can be drawn, unless the run starts in the tray.
    if (!startup.arguments.contains(QStringLiteral("--hidden"))) {
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->show(); });
    }

    const int code = application.exec();
    if (context.shutdown) {
        context.shutdown();
    }
    plugins.reset();
    window.reset();
    // The library stays loaded until the process ends: objects it created may still be referenced by
    // Qt's own clean-up.
    return code;
}
