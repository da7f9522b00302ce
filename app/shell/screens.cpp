/*
 * Ties the subsystems' screens to the shell by handing a factory to registerRoutePage or
 * registerStageScreen; a screen is made when its factory is called, not at registration. Route
 * factories receive the match and the container, and take the ids they need out of the match's
 * parameters by name. Stage factories receive the container and a callback that ends the stage.
 * The new widgets are given no parent here, so whoever calls a factory has to place or delete the
 * result.
 */
#include "app/shell/screens.h"

#include "app/shell/app_shell.h"
#include "app/shell/startup_stages.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/projects/project_page.h"
#include "app/projects/projects_home_page.h"
#include "app/projects/asset_screen.h"
#include "app/publish/export_dialog.h"
#include "app/publish/exports_screen.h"
#include "app/publish/schedule_screen.h"
#include "app/settings/general_settings.h"
#include "app/settings/ai_settings_section.h"
#include "app/settings/download_settings.h"
#include "app/settings/drive_settings.h"
#include "app/settings/about/about_screen.h"
#include "app/settings/news/news_detail_screen.h"
#include "app/settings/news/news_screen.h"
#include "app/settings/onboarding/welcome_screen.h"
#include "app/settings/render_settings.h"
#include "app/settings/settings_screen.h"
#include "app/settings/transcription_settings.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/settings/tool_setup_screen.h"

namespace cutloom {

// Covers the intro and setup stages only; the language stage gets no screen here. The callback
// made by RootApp stores "true" under `onboarding_done` or `setup_done`, and that change makes
// RootApp choose the stage again.
void registerToolSetupScreen() {
    registerStageScreen(StartupStage::intro, [](StartupStage, std::function<void()> onDone, ProviderContainer& container) {
        return new WelcomeScreen(container, std::move(onDone));
    });
    registerStageScreen(StartupStage::setup, [](StartupStage, std::function<void()> onDone, ProviderContainer& container) {
        return new ToolSetupScreen(container, std::move(onDone));
    });
}

void registerJobsScreen() {
    registerRoutePage(RoutePage::jobs, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        // The screen gets a bare pointer, and the shared pointer returned by read ends with this
        // statement, so another owner must keep the queue alive while the screen uses it.
        return new JobsScreen(container.read(jobQueueProvider).get());
    });
}

void registerClippingWorkspace() {
    registerRoutePage(RoutePage::clippingWorkspace, [](const RouteMatch& match, ProviderContainer& container) -> QWidget* {
        // The two ids come from the path parameters, the asset from a field of its own in the
        // match.
        return new ClippingWorkspacePage(container, match.params.value(QStringLiteral("projectId")),
                                         match.params.value(QStringLiteral("reelId")), match.asset);
    });
}

void registerEditorScreen() {
    registerRoutePage(RoutePage::editor, [](const RouteMatch& match, ProviderContainer& container) -> QWidget* {
        // Takes the same two ids as the clipping workspace, but passes no asset on.
        return new EditorScreen(container, match.params.value(QStringLiteral("projectId")),
                                match.params.value(QStringLiteral("reelId")));
    });
}

void registerProjectPage() {
    registerRoutePage(RoutePage::project, [](const RouteMatch& match, ProviderContainer& container) -> QWidget* {
        return new ProjectPage(container, match.params.value(QStringLiteral("projectId")));
    });
}

void registerProjectsHome() {
    registerRoutePage(RoutePage::projects, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new ProjectsHomePage(container);
    });
}

// The sections are registered before the page, so they are in place by the time the factory below
// can make a settings screen.
void registerSettingsScreen() {
    registerGeneralSettings();
    registerAiSettingsSection();
    registerRenderAndToolsSettings();
    registerTranscriptionSettings();
    registerDownloadSettings();
    registerDriveSettings();
    registerRoutePage(RoutePage::settings, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new SettingsScreen(container);
    });
}

void registerAssetScreen() {
    registerRoutePage(RoutePage::asset, [](const RouteMatch& match, ProviderContainer& container) -> QWidget* {
        return new AssetScreen(container, match.params.value(QStringLiteral("projectId")),
                               match.params.value(QStringLiteral("assetId")));
    });
}

void registerScheduleScreen() {
    registerRoutePage(RoutePage::schedule, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new ScheduleScreen(container);
    });
}

// The export dialog is bound to the container given here, at once. The page's lambda captures
// nothing: its own parameter hides the outer name, so the page uses the container handed over when
// it is made.
void registerExportsScreen(ProviderContainer& container) {
    registerExportDialog(container);
    registerRoutePage(RoutePage::exports, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new ExportsScreen(container);
    });
}

void registerNewsScreens() {
    registerRoutePage(RoutePage::news, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new NewsScreen(container);
    });
    registerRoutePage(RoutePage::newsDetail, [](const RouteMatch& match, ProviderContainer& container) -> QWidget* {
        // The key `id` has to match the parameter's name in "/news/:id".
        return new NewsDetailScreen(container, match.params.value(QStringLiteral("id")));
    });
}

void registerAboutScreen() {
    registerRoutePage(RoutePage::about, [](const RouteMatch&, ProviderContainer& container) -> QWidget* {
        return new AboutScreen(container);
    });
}

}  // namespace cutloom
