#pragma once
// Tray plug-in: the system-tray icon with its tooltip and context menu. Calls fail with a PluginError
// when the desktop offers no tray.

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace cutloom {

struct TrayMenuItem {
    int id = 0;        // reported back on a click
    QString key;       // the application's name for the item
    QString label;
    bool separator = false;
};

enum class TrayMouseEvent { leftDown, leftUp, rightDown, rightUp };

class TrayPlugin {
public:
    virtual ~TrayPlugin() = default;
    // An absolute path of an image file.
    virtual QFuture<void> setIcon(const QString& path) = 0;
    virtual QFuture<void> setToolTip(const QString& text) = 0;
    virtual QFuture<void> setContextMenu(const QList<TrayMenuItem>& items) = 0;
    virtual QFuture<void> popUpContextMenu() = 0;
    virtual QFuture<void> destroy() = 0;
    // Whether an icon is currently installed in a tray.
    virtual bool isInstalled() const = 0;
    virtual void setMouseListener(std::function<void(TrayMouseEvent)> listener) = 0;
    virtual void setMenuListener(std::function<void(int itemId)> listener) = 0;
};

}  // namespace cutloom
