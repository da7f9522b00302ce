#pragma once
// What crosses between the cutloom program and the app library.
//
// The host program owns the QApplication, the top-level window and the desktop plug-ins; it loads
// the app library from the `data` folder next to its executable and calls the one exported entry
// point `cutloom_app_main` with a HostContext. Everything the app needs of the desktop afterwards it
// reaches through the PluginRegistry, by plug-in name. This header is shared by both sides and
// holds only inline code: the host never links against the app library.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace cutloom {

// The paths and arguments the host hands to the application at start.
struct StartupArguments {
    QString assetsPath;   // <data>/assets: the application's read-only assets
    QString libraryPath;  // <data>/libapp.so: the library that was loaded
    QStringList arguments;  // the command-line arguments after the program name
};

// The names under which the host registers its plug-ins, in the fixed order of registration.
namespace plugin {
inline constexpr const char* autoUpdate = "auto_update";
inline constexpr const char* fileDrop = "file_drop";
inline constexpr const char* fileSelector = "file_selector";
inline constexpr const char* secureStorage = "secure_storage";
inline constexpr const char* notifications = "desktop_notifications";
inline constexpr const char* playerLibraries = "media_player_libraries";
inline constexpr const char* videoOutput = "media_player_video_output";
inline constexpr const char* screenMetrics = "screen_metrics";
inline constexpr const char* tray = "tray";
inline constexpr const char* urlLauncher = "url_launcher";
inline constexpr const char* windowManager = "window_manager";

inline QStringList registrationOrder() {
    return {autoUpdate,    fileDrop,      fileSelector, secureStorage, notifications, playerLibraries,
            videoOutput,   screenMetrics, tray,         urlLauncher,   windowManager};
}
}  // namespace plugin

// Plug-ins by name. A plug-in is an object of one of the abstract interfaces declared in
// app/platform/; the registry does not own it (the host does, for the whole run).
class PluginRegistry {
public:
    void registerPlugin(const QString& name, void* instance) {
        if (!plugins_.contains(name)) {
            order_.append(name);
        }
        plugins_.insert(name, instance);
    }
    template <typename T>
    T* get(const QString& name) const {
        return static_cast<T*>(plugins_.value(name, nullptr));
    }
    bool has(const QString& name) const { return plugins_.contains(name); }
    QStringList names() const { return order_; }

private:
    QHash<QString, void*> plugins_;
    QStringList order_;
};

// Handed to the entry point. The host keeps it alive until the event loop has ended.
struct HostContext {
    StartupArguments startup;
    PluginRegistry* registry = nullptr;
    QWidget* window = nullptr;  // the top-level window; the app places its root view inside it
    // The app's quit path (tray "quit", the end of the session). The host calls it on SIGTERM and
    // SIGINT so that a logout or a kill ends the run exactly like a normal quit. The app sets it in
    // its entry point; while unset, the host simply ends the event loop.
    std::function<void()> requestQuit;
    // Called by the app once, after the event loop has ended, so that it can release its state
    // before the host destroys the window.
    std::function<void()> shutdown;
};

}  // namespace cutloom

// The library's one exported entry point. Returns 0 when the application started;
// kCutloomAppHandedOver when another copy of the application already runs for this user and has
// taken this start's arguments (the host then ends at once with exit code 0, without showing its
// window); any other value makes the host end with exit code 1.
extern "C" int cutloom_app_main(cutloom::HostContext* context);
inline constexpr int kCutloomAppHandedOver = 2;
using CutloomAppMain = int (*)(cutloom::HostContext*);
inline constexpr const char* kCutloomAppEntryName = "cutloom_app_main";
