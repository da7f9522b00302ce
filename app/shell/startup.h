#pragma once
// The start-up sequence: folders, log, session guard, database and settings, window, provider
// container, tray, reminder timer, update check and the root view. It runs once per process on the
// UI thread; plug-in calls are awaited in order except the window configuration and the update
// check, which run alongside the later steps.

#include "app/platform/host_bridge.h"
#include "app/core/app_paths.h"
#include "app/core/provider_container.h"
#include "app/shell/shell_tray_listener.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace cutloom {

class AppDatabase;

inline constexpr const char* kHiddenArgument = "--hidden";
// "--hidden" as a whole argument, case-sensitively.
bool hasHiddenArgument(const QStringList& arguments);

// Everything the run owns. Lives until the host's event loop has ended.
class AppRun : public QObject {
    Q_OBJECT
public:
    AppRun(StartupArguments startup, QWidget* window);
    ~AppRun() override;

    // Steps 1 to 11 run at once (synchronous file work); the rest follows on the event loop. Throws
    // when an early step fails (the library's entry point then reports failure to the host).
    void start();
    // The tray's quit path; also what the host runs on SIGTERM and SIGINT.
    void requestQuit();
    // Releases the run's state (the host calls it after the event loop ended).
    void shutdown();

    ProviderContainer& container() { return *container_; }
    ShellTrayListener* trayListener() const { return trayListener_.get(); }
    const AppPaths& paths() const { return paths_; }
    const std::optional<QString>& restoredRoute() const { return restoredRoute_; }

Q_SIGNALS:
    // The root view has been handed to the window.
    void started();

private:
    void configureWindow();
    void continueAfterWindowManager();
    QString trayIconPath() const;
    QString assetsFolder() const;

    StartupArguments startup_;
    QWidget* window_;
    AppPaths paths_;
    std::optional<QString> restoredRoute_;
    std::shared_ptr<AppDatabase> database_;
    QFuture<QHash<QString, QString>> settingsLoaded_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ShellTrayListener> trayListener_;
    QPointer<QWidget> rootApp_;
    bool shutDown_ = false;
};

}  // namespace cutloom
