// cutloom: creates the application object and the top-level window, loads the app library from the
// `data` folder next to this executable and hands it the start-up arguments and the plug-in
// registry, then runs the event loop.

#include "app/platform/host_bridge.h"
#include "host/host_window.h"
#include "host/plugins/host_plugins.h"
#include "host/signal_bridge.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

QString dataFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

void fail(const QString& line) {
    std::fprintf(stderr, "cutloom: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication::setOrganizationName(QStringLiteral("Velmora Digital"));
    QApplication::setApplicationName(QStringLiteral("Clipvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.4+5"));
    QApplication::setDesktopFileName(QStringLiteral("cutloom"));
    QApplication application(argc, argv);
    // The window may be hidden to the tray; only the application's quit ends the run.
    application.setQuitOnLastWindowClosed(false);

    const QString data = dataFolder();
    const QString libraryPath = QDir(data).filePath(QStringLiteral("libapp.so"));

    cutloom::StartupArguments startup;
    startup.assetsPath = QDir(data).filePath(QStringLiteral("assets"));
    startup.libraryPath = libraryPath;
    startup.arguments = QCoreApplication::arguments().mid(1);

    if (!QFileInfo::exists(libraryPath)) {
        fail(QStringLiteral("cannot start: the application library %1 is missing").arg(libraryPath));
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
