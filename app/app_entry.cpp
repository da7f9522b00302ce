// The library's entry point: the host calls it once, with the event loop not yet running.

#include "app/platform/host_bridge.h"
#include "app/platform/platform_plugins.h"
#include "app/shell/startup.h"

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(cutloom::HostContext* context) {
    if (context == nullptr || context->window == nullptr || context->registry == nullptr) {
        return 1;
    }
    cutloom::setPlatformPlugins(context->registry);
    auto* run = new cutloom::AppRun(context->startup, context->window);
    cutloom::AppRun::StartOutcome outcome = cutloom::AppRun::StartOutcome::running;
    try {
        outcome = run->start();
    } catch (...) {
        // The run has already told the user and undone its start.
        delete run;
        cutloom::setPlatformPlugins(nullptr);
        return 1;
    }
    if (outcome == cutloom::AppRun::StartOutcome::handedOver) {
        delete run;
        cutloom::setPlatformPlugins(nullptr);
        return kCutloomAppHandedOver;
    }
    context->requestQuit = [run] { run->requestQuit(); };
    context->shutdown = [run] {
        delete run;
        cutloom::setPlatformPlugins(nullptr);
    };
    return 0;
}
