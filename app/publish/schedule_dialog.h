#pragma once
// The schedule dialog: plans one upload of a reel. It keeps the platform (TikTok at first), the
// date (the given day), the time of day (19:00 at first), the reminder lead time (15 minutes at
// first) and a note; the date button opens a calendar from yesterday to 730 days ahead, the time
// button a time picker, and the local zone's name stands beside them. It writes nothing itself:
// showScheduleDialog (schedule_dialogs.h) creates the schedule when it is confirmed. UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <QTime>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cutloom {

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kDaysAhead = 730;
    // The lead times offered, in minutes.
    static constexpr int kLeadTimes[] = {0, 15, 30, 60};

    // `day`: the date it starts on; `today` bounds the date picker (yesterday to today + 730).
    ScheduleDialog(ReelRow reel, QDate day, QDate today, QWidget* parent = nullptr);

    const ReelRow& reel() const { return reel_; }
    SchedulePlatform platform() const;
    QDate date() const { return date_; }
    QTime timeOfDay() const { return time_; }
    qint64 remindBeforeMinutes() const;
    // The note without leading and trailing white space.
    QString note() const;
    // The planned instant: the date at the time of day, local wall-clock time.
    QDateTime plannedAt() const;

    void setDate(const QDate& date);
    void setTimeOfDay(const QTime& time);
    // The pickers (the buttons open them); they answer when closed, having applied a pick.
    QFuture<void> pickDate();
    QFuture<void> pickTime();

    QDate minimumDate() const { return today_.addDays(-1); }
    QDate maximumDate() const { return today_.addDays(kDaysAhead); }

    QLabel* titleLabel() const { return title_; }
    QComboBox* platformField() const { return platform_; }
    QPushButton* dateButton() const { return dateButton_; }
    QPushButton* timeButton() const { return timeButton_; }
    QLabel* zoneLabel() const { return zone_; }
    QComboBox* reminderField() const { return reminder_; }
    QLineEdit* noteField() const { return note_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void showDateAndTime();

    ReelRow reel_;
    QDate today_;
    QDate date_;
    QTime time_{19, 0};

    QLabel* title_ = nullptr;
    QLabel* platformCaption_ = nullptr;
    QComboBox* platform_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QPushButton* timeButton_ = nullptr;
    QLabel* zone_ = nullptr;
    QLabel* reminderCaption_ = nullptr;
    QComboBox* reminder_ = nullptr;
    QLabel* noteCaption_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace cutloom
