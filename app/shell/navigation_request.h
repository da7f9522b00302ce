#pragma once
// The pending request to open the upload schedule: none, the empty text (from the tray's schedule
// item) or a schedule entry's id (from a reminder notification). Tells its listeners only when the
// value changes. UI thread only.

#include <QObject>
#include <QString>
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

}  // namespace cutloom
