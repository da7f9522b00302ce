/*
 * Builds the host's plug-ins and hands them to the app's registry. The constructor gives each one
 * what it depends on, which is the window for some and the notifications object for the updater.
 * registerAll passes on bare pointers while ownership stays here, so this object must outlive
 * every use of them.
 */
#include "host/plugins/host_plugins.h"

#include "host/host_window.h"
#include "host/plugins/auto_update_plugin.h"
#include "host/plugins/desktop_plugins.h"
#include "host/plugins/notifications_plugin.h"
#include "host/plugins/secure_storage_plugin.h"
#include "host/plugins/tray_plugin.h"
#include "host/plugins/window_manager_plugin.h"
#include "host/update_key.h"

#include <QCoreApplication>

namespace plugin = cutloom::plugin;

// Members are built in the order the header declares them, not in the order of this list.
// notifications_ has to stay declared before autoUpdate_: the updater receives its pointer, and
// destruction in reverse order removes the updater first.
HostPlugins::HostPlugins(HostWindow* window)
    : notifications_(std::make_unique<QtNotifications>()),
      autoUpdate_(std::make_unique<QtAutoUpdater>(QByteArray(kUpdateSignaturePublicKey),
                                                   QCoreApplication::applicationVersion(), notifications_.get())),
      fileDrop_(std::make_unique<QtFileDrop>(window)),
      fileSelector_(std::make_unique<QtFileSelector>(window)),
      secureStorage_(std::make_unique<QtSecureStorage>()),
      playerLibraries_(std::make_unique<QtPlayerLibraries>()),
      videoOutput_(std::make_unique<QtVideoOutput>()),
      screenMetrics_(std::make_unique<QtScreenMetrics>()),
      tray_(std::make_unique<QtTray>()),
      urlLauncher_(std::make_unique<QtUrlLauncher>()),
      windowManager_(std::make_unique<QtWindowManager>(window)) {}

// Defined here because unique_ptr needs the complete plug-in types to delete them, and the header
// only forward-declares them.
HostPlugins::~HostPlugins() = default;

void HostPlugins::registerAll(cutloom::PluginRegistry& registry) {
    // Each entry is stored as a pointer to its interface type: the app casts back to exactly that type.
    registry.registerPlugin(plugin::autoUpdate, static_cast<cutloom::AutoUpdatePlugin*>(autoUpdate_.get()));
    // The cast can also change the address. QtFileDrop lists QObject as its first base, so its
    // interface part lies further inside the object, and an unadjusted pointer read back as the
    // interface would point to the wrong place.
    registry.registerPlugin(plugin::fileDrop, static_cast<cutloom::FileDropPlugin*>(fileDrop_.get()));
    registry.registerPlugin(plugin::fileSelector, static_cast<cutloom::FileSelectorPlugin*>(fileSelector_.get()));
    registry.registerPlugin(plugin::secureStorage, static_cast<cutloom::SecureStoragePlugin*>(secureStorage_.get()));
    registry.registerPlugin(plugin::notifications, static_cast<cutloom::NotificationsPlugin*>(notifications_.get()));
    registry.registerPlugin(plugin::playerLibraries, static_cast<cutloom::PlayerLibrariesPlugin*>(playerLibraries_.get()));
    registry.registerPlugin(plugin::videoOutput, static_cast<cutloom::VideoOutputPlugin*>(videoOutput_.get()));
    registry.registerPlugin(plugin::screenMetrics, static_cast<cutloom::ScreenMetricsPlugin*>(screenMetrics_.get()));
    registry.registerPlugin(plugin::tray, static_cast<cutloom::TrayPlugin*>(tray_.get()));
    registry.registerPlugin(plugin::urlLauncher, static_cast<cutloom::UrlLauncherPlugin*>(urlLauncher_.get()));
    registry.registerPlugin(plugin::windowManager, static_cast<cutloom::WindowManagerPlugin*>(windowManager_.get()));
}
