/*
 * Reduces the tools' state to one yes or no, and the first-run flags to the single stage to show.
 */
#include "app/shell/startup_gate_rules.h"

namespace cutloom {

bool setupNeeded(const ToolReadiness& tools) {
    if (!tools.ffmpegFound || !tools.whisperFound || !tools.ytDlpFound || !tools.modelInstalled) {
        return true;
    }
    switch (tools.probe) {
    case ToolReadiness::Probe::failed: return true;
    case ToolReadiness::Probe::done: return tools.workingEncoders == 0;
    // An unfinished probe does not ask for set-up, although workingEncoders may still be 0.
    case ToolReadiness::Probe::running: return false;
    }
    return false;
}

StartupStage chooseStartupStage(bool onboardingDone, bool languageChosen, bool setupDone, bool needsSetup) {
    if (!onboardingDone) {
        return languageChosen ? StartupStage::intro : StartupStage::language;
    }
    // A missing tool brings set-up back even after it was completed once.
    if (!setupDone || needsSetup) {
        return StartupStage::setup;
    }
    return StartupStage::app;
}

}  // namespace cutloom
