#pragma once
// Desktop notifications over org.freedesktop.Notifications (D-Bus). A click on the notification's
// default action is reported with the tag it was shown with.

#include "app/platform/desktop_plugins.h"

#include <QHash>
#include <QObject>

class QtNotifications : public QObject, public cutloom::NotificationsPlugin {
    Q_OBJECT
public:
    explicit QtNotifications(QObject* parent = nullptr);
    QFuture<void> show(const QString& tag, const QString& title, const QString& body) override;
    void setClickListener(std::function<void(const QString&)> listener) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    bool connected_ = false;
    QHash<uint, QString> tags_;
    std::function<void(const QString&)> listener_;
};
