/*
 * Declares the tray plugin, which owns its icon and menu and reports clicks through two
 * replaceable listeners.
 */
#pragma once
// Tray icon over QSystemTrayIcon. Without a tray host on the desktop every call fails.

#include "app/platform/tray_plugin.h"

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class QtTray : public QObject, public cutloom::TrayPlugin {
    Q_OBJECT
public:
    explicit QtTray(QObject* parent = nullptr);
    ~QtTray() override;

    QFuture<void> setIcon(const QString& path) override;
    QFuture<void> setToolTip(const QString& text) override;
    QFuture<void> setContextMenu(const QList<cutloom::TrayMenuItem>& items) override;
    QFuture<void> popUpContextMenu() override;
    QFuture<void> destroy() override;
    bool isInstalled() const override;
    void setMouseListener(std::function<void(cutloom::TrayMouseEvent)> listener) override;
    void setMenuListener(std::function<void(int)> listener) override;

    // For tests: the menu as installed.
    QMenu* menu() const { return menu_.get(); }
    // Null until setIcon() has found a tray, and again after destroy().
    QSystemTrayIcon* icon() const { return icon_; }

private:
    // Creates the icon on first use; false means the desktop has no tray now, and a later call
    // checks again.
    bool ensureIcon();
    QSystemTrayIcon* icon_ = nullptr;
    // Owned here because QSystemTrayIcon does not take ownership of its context menu.
    std::unique_ptr<QMenu> menu_;
    std::function<void(cutloom::TrayMouseEvent)> mouseListener_;
    std::function<void(int)> menuListener_;
};
