/*
 * Gives typed access to one process-wide plug-in registry. Each accessor below pairs an interface
 * type with a name constant and goes through platformPlugin, which asks the registry anew on every
 * call, so a newly installed registry takes effect at the next lookup.
 */
#pragma once
// The host's plug-ins as the application reaches them. The entry point installs the host's registry
// once; tests install a registry of fakes. A plug-in the host did not register reads as null.

#include "app/platform/auto_update_plugin.h"
#include "app/platform/desktop_plugins.h"
#include "app/platform/host_bridge.h"
#include "app/platform/tray_plugin.h"
#include "app/platform/window_manager.h"

namespace cutloom {

// Only the pointer is kept, so the registry has to live as long as lookups are made. Passing null
// makes every lookup answer null again.
void setPlatformPlugins(PluginRegistry* registry);
PluginRegistry* platformPlugins();

template <typename T>
T* platformPlugin(const char* name) {
    // Before a registry is set the lookup gives null too, so one null test on the result covers
    // both cases.
    PluginRegistry* registry = platformPlugins();
    return registry != nullptr ? registry->get<T>(QString::fromLatin1(name)) : nullptr;
}

inline WindowManagerPlugin* windowManagerPlugin() { return platformPlugin<WindowManagerPlugin>(plugin::windowManager); }
inline TrayPlugin* trayPlugin() { return platformPlugin<TrayPlugin>(plugin::tray); }
inline AutoUpdatePlugin* autoUpdatePlugin() { return platformPlugin<AutoUpdatePlugin>(plugin::autoUpdate); }
inline SecureStoragePlugin* secureStoragePlugin() { return platformPlugin<SecureStoragePlugin>(plugin::secureStorage); }
inline NotificationsPlugin* notificationsPlugin() { return platformPlugin<NotificationsPlugin>(plugin::notifications); }
inline UrlLauncherPlugin* urlLauncherPlugin() { return platformPlugin<UrlLauncherPlugin>(plugin::urlLauncher); }
inline FileSelectorPlugin* fileSelectorPlugin() { return platformPlugin<FileSelectorPlugin>(plugin::fileSelector); }
inline FileDropPlugin* fileDropPlugin() { return platformPlugin<FileDropPlugin>(plugin::fileDrop); }
inline ScreenMetricsPlugin* screenMetricsPlugin() { return platformPlugin<ScreenMetricsPlugin>(plugin::screenMetrics); }
inline PlayerLibrariesPlugin* playerLibrariesPlugin() { return platformPlugin<PlayerLibrariesPlugin>(plugin::playerLibraries); }
inline VideoOutputPlugin* videoOutputPlugin() { return platformPlugin<VideoOutputPlugin>(plugin::videoOutput); }

}  // namespace cutloom
