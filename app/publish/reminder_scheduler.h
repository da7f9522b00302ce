#pragma once
// The reminders of the upload calendar: turns the pending `schedules` rows into desktop
// notifications (early, due, snooze), advances each entry's status once its notification was
// shown, opens an entry (show the window, set the schedule-open request) and snoozes it.
//
// Checks run one at a time on the UI thread's event loop, each queued behind the previous one
// whatever its outcome: every 30 s (ReminderTimer), at start-up, after each snooze and from a
// one-shot next-due timer for an event that falls between two periodic checks. Logger
// "ReminderScheduler".

#include "app/core/provider_container.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace cutloom {

class Notifications;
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
    // Queues one check behind the previous one; answers with the number of due events it handled.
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
};

// One scheduler per container, over schedulesRepositoryProvider and notificationsProvider; its open
// callback uses showWindowProvider and navigationRequestProvider.
extern const Provider<ReminderScheduler> reminderSchedulerProvider;

}  // namespace cutloom
