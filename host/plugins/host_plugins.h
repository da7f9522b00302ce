#pragma once
// The host's eleven plug-ins: created together, registered by name in the fixed order, owned by the
// host for the whole run.

#include "app/platform/host_bridge.h"

#include <memory>

class HostWindow;
class QtAutoUpdater;
class QtFileDrop;
class QtFileSelector;
class QtSecureStorage;
class QtNotifications;
class QtPlayerLibraries;
class QtVideoOutput;
class QtScreenMetrics;
class QtTray;
class QtUrlLauncher;
class QtWindowManager;

class HostPlugins {
public:
    explicit HostPlugins(HostWindow* window);
    ~HostPlugins();
    // Registers every plug-in with the registry, in the order of plugin::registrationOrder().
    void registerAll(cutloom::PluginRegistry& registry);

private:
    std::unique_ptr<QtNotifications> notifications_;
    std::unique_ptr<QtAutoUpdater> autoUpdate_;
    std::unique_ptr<QtFileDrop> fileDrop_;
    std::unique_ptr<QtFileSelector> fileSelector_;
    std::unique_ptr<QtSecureStorage> secureStorage_;
    std::unique_ptr<QtPlayerLibraries> playerLibraries_;
    std::unique_ptr<QtVideoOutput> videoOutput_;
    std::unique_ptr<QtScreenMetrics> screenMetrics_;
    std::unique_ptr<QtTray> tray_;
    std::unique_ptr<QtUrlLauncher> urlLauncher_;
    std::unique_ptr<QtWindowManager> windowManager_;
};
