#pragma once
// Desktop notifications over org.freedesktop.Notifications (D-Bus). A click on the notification
// (its "default" action) and a press on one of its buttons (action keys "0", "1", ...) are reported
// with the tag it was shown with, and so is its close (expired, dismissed or closed by the desktop).
// Every call has a time-out: a service that hangs fails the call instead of holding it. Bodies are
// plain text: a server that reads them as markup gets them escaped.

#include "app/platform/desktop_plugins.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <memory>

class QtNotifications : public QObject, public cutloom::NotificationsPlugin {
    Q_OBJECT
public:
    explicit QtNotifications(QObject* parent = nullptr);
    QFuture<void> setUp(const QString& appName) override;
    QFuture<void> show(const QString& tag, const QString& title, const QString& body,
                       const QStringList& actions = {}) override;
    QFuture<void> showReplacing(const QString& tag, const QString& replacedTag, const QString& title,
                                const QString& body, const QStringList& actions = {}) override;
    void setClickListener(std::function<void(const QString&)> listener) override;
    void setActionListener(std::function<void(const QString&, int)> listener) override;
    void setClosedListener(std::function<void(const QString&)> listener) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void readCapabilities(const std::shared_ptr<QPromise<void>>& promise);
    QString bodyText(const QString& body) const;

    bool connected_ = false;
    bool bodyMarkup_ = false;
    QString appName_ = QStringLiteral("Clipvane");
    QHash<uint, QString> tags_;
    std::function<void(const QString&)> clickListener_;
    std::function<void(const QString&, int)> actionListener_;
    std::function<void(const QString&)> closedListener_;
};
