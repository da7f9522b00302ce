#pragma once
// What the start-up gate shows: a first-run stage (language, introduction, tool set-up) or the
// application. Pure rules over the settings flags and the tools' readiness.

#include <QList>
#include <optional>

namespace cutloom {

enum class StartupStage { language, intro, setup, app };

// The readiness the gate reads of the tools: four flags and the encoder probe (none while it runs).
struct ToolReadiness {
    bool ffmpegFound = false;  // FFmpeg and ffprobe
    bool whisperFound = false;
    bool ytDlpFound = false;
    bool modelInstalled = false;
    enum class Probe { running, failed, done } probe = Probe::running;
    int workingEncoders = 0;  // counts the software x264 encoder
};

bool setupNeeded(const ToolReadiness& tools);
StartupStage chooseStartupStage(bool onboardingDone, bool languageChosen, bool setupDone, bool needsSetup);

}  // namespace cutloom
