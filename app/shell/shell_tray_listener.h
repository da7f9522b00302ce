#pragma once
// The one object that receives the tray's and the window's events: the tray icon with its menu
// (open, schedule, quit), closing the window to the tray while `close_to_tray` is on, and the
// orderly end of the run. All plug-in calls are asynchronous and awaited in order. UI thread only.

#include "app/platform/tray_plugin.h"
#include "app/platform/window_manager.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>

namespace cutloom {

class ShellSettings;

struct TrayLabels {
    QString open;
    QString schedule;
    QString quit;

    bool operator==(const TrayLabels&) const = default;
};

class ShellTrayListener : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> closeToTray;      // the current `close_to_tray` setting
        std::function<void()> requestSchedule;  // asks the shell to open the schedule
        std::function<void()> endSession;       // SessionGuard::end
        std::function<void()> forceExit;        // ends the event loop when the window cannot be destroyed
    };
    ShellTrayListener(TrayPlugin* tray, WindowManagerPlugin* window, Hooks hooks, QObject* parent = nullptr);

    bool trayReady() const { return trayReady_; }
    // Installs the tray (icon, tooltip, menu, listener) and the window listener, then makes the close
    // button report requests instead of closing. A tray that cannot be installed is logged as
    // "tray unavailable"; the run goes on without it.
    QFuture<void> setupTray(const QString& iconPath, const TrayLabels& labels);
    // Gives the tray the menu again with new labels (the interface language changed). Before the
    // tray is ready, or with the labels it already shows, nothing is sent.
    QFuture<void> setLabels(const TrayLabels& labels);
    // The menu's labels in a language of the interface.
    static TrayLabels labelsFor(const QString& language);
    // Keeps the menu in the language of the `locale` setting: now, and at every change of it.
    void followLanguage(ShellSettings* settings);
    // Restores the window when minimised, shows it active and focuses it.
    QFuture<void> showWindow();
    void onMenuItem(const QString& key);
    void onWindowClose();
    // Ends the session guard, lets the window close, removes the tray icon, destroys the window. A
    // failing step is logged and the remaining steps still run: the user can always quit.
    QFuture<void> quit();
    // The menu as given to the tray: keys by item id.
    QList<TrayMenuItem> menuItems() const { return items_; }

Q_SIGNALS:
    void quitFinished();

private:
    void buildItems(const TrayLabels& labels);

    TrayPlugin* tray_;
    WindowManagerPlugin* window_;
    Hooks hooks_;
    bool trayReady_ = false;
    bool quitting_ = false;
    QList<TrayMenuItem> items_;
    TrayLabels labels_;
};

}  // namespace cutloom
