// The library's entry point: the host calls it once, with the event loop not yet running.

#include "app/platform/host_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(cutloom::HostContext* context) {
    if (context == nullptr || context->window == nullptr) {
        return 1;
    }
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(support);
    qInfo().noquote() << "Clipvane starting, data dir " + support;

    const bool hidden = context->startup.arguments.contains(QStringLiteral("--hidden"));
    if (!hidden) {
        context->window->show();
    }
    context->requestQuit = [] { QCoreApplication::quit(); };
    return 0;
}
