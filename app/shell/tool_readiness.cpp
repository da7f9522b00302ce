/*
 * Reduces the tools' status to what the start-up gate needs and hands it to the root app, once on
 * connecting and again at each change signal.
 */
#include "app/shell/tool_readiness.h"

#include "app/shell/app_shell.h"
#include "app/shell/root_app.h"

#include <QPointer>

namespace cutloom {

ToolReadiness toToolReadiness(const ToolsStatus& status) {
    ToolReadiness r;
    r.ffmpegFound = status.ffmpegReady;
    r.whisperFound = status.whisperFound;
    r.ytDlpFound = status.ytDlpFound;
    r.modelInstalled = status.modelInstalled;
    if (status.hardwareEncoders) {
        // A list kept from an earlier probe counts as the probe's answer.
        r.probe = ToolReadiness::Probe::done;
        // An empty list is an answer too: the probe is done, with 0 working encoders.
        r.workingEncoders = int(status.hardwareEncoders->size());
    } else {
        // Without a list, a phase other than error counts as still running.
        r.probe = status.encoderPhase == FfmpegCapabilitiesState::Phase::error ? ToolReadiness::Probe::failed
                                                                                 : ToolReadiness::Probe::running;
    }
    return r;
}

void connectToolReadiness(RootApp* root, ProviderContainer& container) {
    auto model = container.read(toolsStatusProvider);
    root->setToolReadiness(toToolReadiness(model->status()));
    QPointer<RootApp> target(root);
    ToolsStatusModel* source = model.get();
    // The raw source pointer is enough, as the slot runs only when that model emits; root as
    // context ends the connection with it.
    QObject::connect(source, &ToolsStatusModel::changed, root, [target, source] {
        if (target) target->setToolReadiness(toToolReadiness(source->status()));
    });
}

}  // namespace cutloom
