#pragma once
// The small controls of the upload calendar's dialogs: a month calendar that picks one date within
// a range, a time-of-day field (hours and minutes), and the platform field. Each picker opens
// window-modally over the dialog that asks and answers with the picked value, or none when
// cancelled or dismissed. UI thread.

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QTime>
#include <optional>

#include "app/model/enums.h"

class QCalendarWidget;
class QComboBox;
class QPushButton;
class QTimeEdit;

namespace cutloom {

// Opens `dialog` window-modally over `owner`'s window, reading in `owner`'s direction, deleted when
// it closes; answers with the dialog's result code when it has finished (Rejected when it goes away
// without finishing).
QFuture<int> openWindowModal(QDialog* dialog, QWidget* owner);

class ScheduleDatePicker : public QDialog {
    Q_OBJECT
public:
    // Starts at `initial`, moved into [minimum, maximum].
    ScheduleDatePicker(const QDate& initial, const QDate& minimum, const QDate& maximum, QWidget* parent = nullptr);
    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return calendar_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    QCalendarWidget* calendar_;
    QPushButton* confirm_;
};

class ScheduleTimePicker : public QDialog {
    Q_OBJECT
public:
    ScheduleTimePicker(const QTime& initial, QWidget* parent = nullptr);
    // Hours and minutes (no seconds).
    QTime selectedTime() const;
    QTimeEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    QTimeEdit* field_;
    QPushButton* confirm_;
};

// A drop-down of the platforms in their order, each with its label (item data: the platform as
// int); starts on `current`.
QComboBox* makeSchedulePlatformField(SchedulePlatform current, QWidget* parent);
SchedulePlatform schedulePlatformOf(const QComboBox* field);

QFuture<std::optional<QDate>> pickScheduleDate(QWidget* owner, const QDate& initial, const QDate& minimum,
                                               const QDate& maximum);
QFuture<std::optional<QTime>> pickScheduleTime(QWidget* owner, const QTime& initial);

}  // namespace cutloom
