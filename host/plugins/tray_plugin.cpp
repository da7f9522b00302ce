/*
 * Keeps one tray icon and its menu, and passes clicks on either to the listeners. setIcon() has to
 * come first: it creates the icon, and the tooltip and menu calls fail until it has. Problems such
 * as a desktop without a tray or an unreadable image come back as failed futures. destroy() takes
 * both down but keeps the listeners, so a later setIcon() starts again with an icon that has no
 * menu.
 */
#include "host/plugins/tray_plugin.h"

#include "app/platform/plugin_error.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

using cutloom::TrayMouseEvent;
namespace pf = cutloom::plugin_future;

QtTray::QtTray(QObject* parent) : QObject(parent) {}

QtTray::~QtTray() {
    // menu_ is freed after this body, as a member, so the icon goes before the menu it points to.
    delete icon_;
}

bool QtTray::ensureIcon() {
    if (icon_ != nullptr) {
        return true;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    icon_ = new QSystemTrayIcon();
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!mouseListener_) {
            return;
        }
        // A double click is reported as another left press; reasons not listed here, such as a
        // middle click, are dropped.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            mouseListener_(TrayMouseEvent::leftDown);
        } else if (reason == QSystemTrayIcon::Context) {
            mouseListener_(TrayMouseEvent::rightDown);
        }
    });
    return true;
}

QFuture<void> QtTray::setIcon(const QString& path) {
    if (!ensureIcon()) {
        return pf::failed(QStringLiteral("no system tray is available on this desktop"));
    }
    if (!QFileInfo(path).isFile()) {
        return pf::failed(QStringLiteral("tray icon not found: ") + path);
    }
    const QIcon image(path);
    if (image.isNull()) {
        return pf::failed(QStringLiteral("tray icon cannot be read: ") + path);
    }
    icon_->setIcon(image);
    icon_->show();
    return pf::done();
}

QFuture<void> QtTray::setToolTip(const QString& text) {
    if (icon_ == nullptr) {
        return pf::failed(QStringLiteral("the tray icon is not installed"));
    }
    icon_->setToolTip(text);
    return pf::done();
}

QFuture<void> QtTray::setContextMenu(const QList<cutloom::TrayMenuItem>& items) {
    if (icon_ == nullptr) {
        return pf::failed(QStringLiteral("the tray icon is not installed"));
    }
    auto menu = std::make_unique<QMenu>();
    // The application's dark look, which does not reach the host's own widgets otherwise.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #17171C; color: white; border: 1px solid rgba(255,255,255,24); padding: 4px; }"
        "QMenu::item { padding: 6px 18px; border-radius: 4px; }"
        "QMenu::item:selected { background: rgba(255,77,109,56); }"
        "QMenu::separator { height: 1px; background: rgba(255,255,255,24); margin: 4px 8px; }"));
    for (const auto& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setObjectName(item.key);
        action->setData(item.id);
        // Copied, as the handler runs after this loop's item is gone.
        const int id = item.id;
        // Queued: the listener may take the tray (and this menu) down, which must not happen while
        // the menu is still delivering the click.
        connect(
            action, &QAction::triggered, this,
            [this, id] {
                if (menuListener_) {
                    menuListener_(id);
                }
            },
            Qt::QueuedConnection);
    }
    // The icon is pointed at the new menu before the assignment below frees the old one, so it is
    // not left with a deleted menu.
    icon_->setContextMenu(menu.get());
    menu_ = std::move(menu);
    return pf::done();
}

QFuture<void> QtTray::popUpContextMenu() {
    if (menu_ == nullptr) {
        return pf::failed(QStringLiteral("the tray has no menu"));
    }
    menu_->popup(QCursor::pos());
    return pf::done();
}

QFuture<void> QtTray::destroy() {
    // Deleted from the event loop: destroy() can be reached from the menu's own signals.
    if (icon_ != nullptr) {
        icon_->hide();
        // Detached first, since the icon and the menu are deleted later and separately.
        icon_->setContextMenu(nullptr);
        icon_->deleteLater();
        icon_ = nullptr;
    }
    if (menu_) {
        menu_->hide();
        // release() gives the menu up without deleting it; reset() would delete it at once,
        // perhaps inside its own signal.
        menu_.release()->deleteLater();
    }
    return pf::done();
}

// An icon from ensureIcon() stays hidden until setIcon() has loaded an image, so its existence
// alone does not count.
bool QtTray::isInstalled() const { return icon_ != nullptr && icon_->isVisible(); }

void QtTray::setMouseListener(std::function<void(TrayMouseEvent)> listener) { mouseListener_ = std::move(listener); }

void QtTray::setMenuListener(std::function<void(int)> listener) { menuListener_ = std::move(listener); }
