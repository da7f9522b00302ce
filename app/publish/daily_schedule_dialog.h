#pragma once
// The daily-scheduling dialog: plans several reels one a day. It lists every reel given (in that
// order) with a check box, and keeps the chosen reels (none at first), the platform (TikTok), the
// start date (the given one) and the time of day (19:00). The start button opens a calendar from
// yesterday to 365 days ahead, the time button a time picker; the confirm button names how many
// reels are chosen and stays disabled while none is. It writes nothing itself:
// scheduleSelectedDaily (schedule_dialogs.h) creates the schedules. UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace cutloom {

class DailyScheduleDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kListHeight = 220;
    static constexpr int kDaysAhead = 365;

    DailyScheduleDialog(QList<ReelRow> reels, QDate startDate, QDate today, QWidget* parent = nullptr);

    // The ticked reels, in the order of the list.
    QList<ReelRow> chosenReels() const;
    const QSet<QString>& chosenIds() const { return chosen_; }
    SchedulePlatform platform() const;
    QDate startDate() const { return start_; }
    QTime timeOfDay() const { return time_; }

    void setChosen(const QString& reelId, bool chosen);
    void setStartDate(const QDate& date);
    void setTimeOfDay(const QTime& time);
    QFuture<void> pickStartDate();
    QFuture<void> pickTime();

    QDate minimumDate() const { return today_.addDays(-1); }
    QDate maximumDate() const { return today_.addDays(kDaysAhead); }

    QScrollArea* reelBox() const { return box_; }
    const QList<QCheckBox*>& reelChecks() const { return checks_; }
    QComboBox* platformField() const { return platform_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* timeButton() const { return timeButton_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();

    QList<ReelRow> reels_;
    QSet<QString> chosen_;
    QDate today_;
    QDate start_;
    QTime time_{19, 0};

    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QScrollArea* box_ = nullptr;
    QList<QCheckBox*> checks_;
    QLabel* platformCaption_ = nullptr;
    QComboBox* platform_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* timeButton_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace cutloom
