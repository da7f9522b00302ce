#pragma once
// The start-up sequence: folders, log, session guard, database and settings, window, provider
// container, tray, reminders, update check and the root view. It runs once per process on the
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
class SessionGuard;
class SingleInstance;

inline constexpr const char* kHiddenArgument = "--hidden";
// "--hidden" as a whole argument, case-sensitively.
bool hasHiddenArgument(const QStringList& arguments);

// Everything the run owns. Lives until the host's event loop has ended.
class AppRun : public QObject {
    Q_OBJECT
public:
    AppRun(StartupArguments startup, QWidget* window);
    ~AppRun() override;

    enum class StartOutcome {
        running,     // this process is the running copy; the rest follows on the event loop
        handedOver,  // another copy runs and has taken this start's arguments; end at once
    };
    // Steps 1 to 11 run at once (synchronous file work); the rest follows on the event loop. When a
    // step fails before the window is reached, the start is undone (session lock, a database file
    // it created), the user is told (a message box when a display exists, which this call waits
    // for, and standard error), and the failure is thrown on (the library's entry point then
    // reports failure to the host). A failure on the event loop is handled the same way and ends
    // the event loop with exit code 1 once the message box is closed.
    StartOutcome start();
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
    StartOutcome runSynchronousSteps();
    void configureWindow();
    // Reports a failure of the start and undoes it; `synchronous`: start() is still running.
    void failStart(const std::exception_ptr& error, bool synchronous);
    void undoStart();
    void onHandedOver(const QStringList& arguments, const QString& activationToken);
    void continueAfterWindowManager();
    QString trayIconPath() const;
    QString assetsFolder() const;

    StartupArguments startup_;
    QWidget* window_;
    AppPaths paths_;
    std::optional<QString> restoredRoute_;
    std::unique_ptr<SingleInstance> instance_;
    std::shared_ptr<SessionGuard> guard_;
    std::shared_ptr<AppDatabase> database_;
    bool databaseExisted_ = true;  // false: this start creates the file
    QFuture<QHash<QString, QString>> settingsLoaded_;
    std::optional<QHash<QString, QString>> settings_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ShellTrayListener> trayListener_;
    QPointer<QWidget> rootApp_;
    bool started_ = false;  // the root view is in the window
    bool failed_ = false;
    bool showWhenStarted_ = false;  // a later start asked for the window before it was ready
    bool shutDown_ = false;
};

}  // namespace cutloom
