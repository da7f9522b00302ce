#pragma once
// The reminders of the upload calendar: turns the pending `schedules` rows into desktop
// notifications (early, due, snooze), advances each entry's status once its notification was
// shown, opens an entry (show the window, set the schedule-open request) and snoozes it.
//
// Checks run one at a time on the UI thread's event loop, each queued behind the previous one
// whatever its outcome: every 30 s (ReminderTimer), at start-up, after each snooze and from a
// one-shot next-due timer for an event that falls between two periodic checks. Logger
// "ReminderScheduler".
//
// A reminder the desktop did not show (no notification service, or it refused) leaves its entry
// as it was: it reminds again at the next periodic check, not in a loop. A failed database read or
// write ends only that check (logged as "reminder check failed"); what it wrote stays. An entry
// that was finished, moved, snoozed or deleted after the check read it is passed over unchanged.

#include "app/core/provider_container.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace cutloom {

class Notifications;
class ReminderTimer;
class SchedulesRepository;

struct ReminderEvent {
    ScheduleRow row;
    QDateTime at;  // when it fires
    ReminderKind kind = ReminderKind::early;
};

// The next reminder a row calls for, from its status; none for "due" without snooze and for any
// finished or unknown status.
std::optional<ReminderEvent> nextEventOf(const ScheduleRow& row);
// The next events of the rows, in list order, whose instant is not after now.
QList<ReminderEvent> dueEvents(const QList<ScheduleRow>& rows, const QDateTime& now);

class ReminderScheduler : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using OpenCallback = std::function<void(const QString& scheduleId)>;
    static constexpr qint64 kIntervalMs = 30000;

    ReminderScheduler(std::shared_ptr<SchedulesRepository> repository, std::shared_ptr<Notifications> notifications,
                      OpenCallback open, Clock clock = {}, QObject* parent = nullptr);
    ~ReminderScheduler() override;

    // Sets the periodic 30 s check when none is set yet, then runs one check at once.
    void start();
    // Queues one check behind the previous one; answers with the number of due events it found
    // (0 when it failed). Never fails.
    QFuture<int> checkNow();
    // Sets the entry "due" with snoozed_until = now + duration, then queues a check (not awaited).
    // Errors of the write reach the caller.
    QFuture<void> snooze(const QString& scheduleId, qint64 durationMs);
    // Shows the window (not awaited) and sets the schedule-open request to the id.
    void open(const QString& scheduleId);
    // Stops the periodic and the next-due timer.
    void dispose();

    // The one-shot timer's delay while one is armed.
    std::optional<qint64> nextDueDelayMs() const;
    // The periodic 30 s check, once start() has set it (none again after dispose()).
    const ReminderTimer* periodicTimer() const { return periodic_; }

private:
    struct Check;
    void startNextCheck();
    void runCheck(const std::shared_ptr<Check>& check);
    void fireNext(const std::shared_ptr<Check>& check);
    void finishCheck(const std::shared_ptr<Check>& check, const std::optional<QString>& error);
    // Shows the event's notification; `done` gets whether it was shown (and the status advanced),
    // or the error that ends the check.
    void fire(const ReminderEvent& event, std::function<void(std::optional<bool> shown, QString error)> done);
    // Arms the one-shot timer for the earliest next event of `rows` that is at most 30 s after
    // `now`, leaving out the rows in `withheld` (their notification was not shown this time: they
    // wait for the periodic check rather than being retried at once, over and over).
    void armNextDueTimer(const QList<ScheduleRow>& rows, const QDateTime& now, const QSet<QString>& withheld);
    void cancelNextDueTimer();
    QDateTime now() const;

    std::shared_ptr<SchedulesRepository> repository_;
    std::shared_ptr<Notifications> notifications_;
    OpenCallback open_;
    Clock clock_;
    ReminderTimer* periodic_ = nullptr;
    QTimer* nextDue_ = nullptr;
    std::optional<qint64> nextDueDelayMs_;
    // Checks wait here in the order they were asked for; one runs at a time.
    QList<std::shared_ptr<QPromise<int>>> queued_;
    bool checking_ = false;
};

// One scheduler per container, over schedulesRepositoryProvider and notificationsProvider; its open
// callback uses showWindowProvider and navigationRequestProvider.
extern const Provider<ReminderScheduler> reminderSchedulerProvider;

}  // namespace cutloom
