#pragma once
// The pending request to open the upload schedule: none, the empty text (from the tray's schedule
// item) or a schedule entry's id (from a reminder notification). Tells its listeners only when the
// value changes. UI thread only.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

class NavigationRequest : public QObject {
    Q_OBJECT
public:
    explicit NavigationRequest(QObject* parent = nullptr) : QObject(parent) {}
    const std::optional<QString>& value() const { return value_; }
    void setValue(std::optional<QString> value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        Q_EMIT valueChanged();
    }

Q_SIGNALS:
    void valueChanged();

private:
    std::optional<QString> value_;
};

// Brings the main window up (restore, show active, focus); completes when done.
using ShowWindowAction = std::function<QFuture<void>()>;

// The schedule-open request of the container; the reminders, the tray and the shell share it.
extern const Provider<NavigationRequest> navigationRequestProvider;
// Shows and focuses the main window. Does nothing by default; the start-up overrides it with the
// tray listener's operation.
extern const Provider<ShowWindowAction> showWindowProvider;

}  // namespace cutloom
