#pragma once
// The screens of the subsystems that the shell puts on its routes and start-up stages.

namespace cutloom {

class ProviderContainer;

// The first-run screens of their start-up stages: the introduction and the tool set-up.
void registerToolSetupScreen();
// The jobs screen on its route.
void registerJobsScreen();
// The clipping workspace on the reel route.
void registerClippingWorkspace();
// The reel editor on the reel's edit route.
void registerEditorScreen();
// The project page on the project route.
void registerProjectPage();
// The projects home on "/projects".
void registerProjectsHome();
// The settings screen on its route, with the sections that have their groups.
void registerSettingsScreen();
// The page of one source on the asset route.
void registerAssetScreen();
// The upload calendar on "/schedule".
void registerScheduleScreen();
// The exports screen on "/exports", and the export dialog behind showExportDialog over the
// container (which must outlive every dialog; the shell drops the dialog before it closes it).
void registerExportsScreen(ProviderContainer& container);
// The news list on "/news" and an item's page on "/news/:id".
void registerNewsScreens();
// The about page on "/about".
void registerAboutScreen();

}  // namespace cutloom
