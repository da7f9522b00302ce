// The library's entry point: the host calls it once, with the event loop not yet running.

#include "app/platform/host_bridge.h"
#include "app/core/app_failure.h"
#include "app/platform/platform_plugins.h"
#include "app/shell/startup.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(cutloom::HostContext* context) {
    if (context == nullptr || context->window == nullptr || context->registry == nullptr) {
        return 1;
    }
    cutloom::setPlatformPlugins(context->registry);
    auto* run = new cutloom::AppRun(context->startup, context->window);
    try {
        run->start();
    } catch (...) {
        std::fprintf(stderr, "Clipvane cannot start: %s\n", cutloom::describeCurrentError().toLocal8Bit().constData());
        delete run;
        cutloom::setPlatformPlugins(nullptr);
        return 1;
    }
    context->requestQuit = [run] { run->requestQuit(); };
    context->shutdown = [run] {
        delete run;
        cutloom::setPlatformPlugins(nullptr);
    };
    return 0;
}
