/*
 * Shows a desktop reminder when a planned post comes near, falls due or reaches the end of its
 * snooze. A row's status decides its next reminder: `nextEventOf` derives it, `fire` shows it and
 * then writes the status that leads to the following one, so progress lives in the database and
 * not in the scheduler. Checks run one after another from a queue: read the pending rows, fire the
 * due events in turn, read the rows again and arm a one-shot timer for the next event. A periodic
 * timer started by `start` repeats the check, and the one-shot timer adds precision between two of
 * its ticks. Callbacks are bound to the scheduler as context object, so a chain stops when it is
 * destroyed.
 */
#include "app/publish/reminder_scheduler.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/l10n/localizations.h"
#include "app/publish/navigation_request.h"
#include "app/publish/notifications.h"
#include "app/publish/reminder_timer.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"

#include <QPointer>
#include <QTimer>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("ReminderScheduler"));
    return log;
}

// 900000 ms; must agree with the notification's 15-minute snooze label.
constexpr qint64 kSnoozeActionMs = 15 * 60 * 1000;

// The result of a finished future, or the text of its failure ("cancelled" when it was dropped).
template <typename T>
struct Outcome {
    // No value means failure, with the reason in `error`; an empty optional or a false inside `T`
    // is still a success.
    std::optional<T> value;
    QString error;
};

// Expects a finished future, so the wait does not block; it is there to turn a stored exception
// into a throw. The result count is tested first because `result()` needs a result to return.
template <typename T>
Outcome<T> outcomeOf(QFuture<T> future) {
    try {
        future.waitForFinished();  // rethrows a stored failure
        if (future.isCanceled() || future.resultCount() == 0) {
            return {std::nullopt, QStringLiteral("cancelled")};
        }
        return {future.result(), QString()};
    } catch (...) {
        return {std::nullopt, describeCurrentError()};
    }
}

// Calls `done` with the outcome of `future` on `context`'s thread, whether it succeeded, failed or
// was cancelled. Nothing is called once `context` is gone.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject* context, Done done) {
    // Shared because both continuations need it, though one of them runs: a cancelled future skips
    // `then` and arrives at `onCanceled`, which gets no future as argument and therefore reads the
    // `watched` copy.
    auto handler = std::make_shared<Done>(std::move(done));
    QFuture<T> watched = future;
    future.then(context, [handler](QFuture<T> finished) { (*handler)(outcomeOf(finished)); })
        .onCanceled(context, [handler, watched] { (*handler)(outcomeOf(watched)); });
}

// The same event: a row still calls for the reminder that the check found for it.
bool sameEvent(const std::optional<ReminderEvent>& a, const ReminderEvent& b) {
    // The instant is compared as well as the kind, so an entry moved from 18:00 to 19:00 no longer
    // matches although it is still a due reminder.
    return a && a->kind == b.kind && a->at == b.at;
}

}  // namespace

// The status machine of reminders, with instants in UTC. A post planned for 18:00 with 30 minutes'
// notice gives an early event at 17:30; once its status is reminded, it gives a due event at
// 18:00. The instant may lie in the past, and callers have to compare it with the clock.
std::optional<ReminderEvent> nextEventOf(const ScheduleRow& row) {
    const QDateTime planned = row.scheduledAt.toUTC();
    if (row.status == QLatin1String(schedule_status::scheduled)) {
        // Zero or negative notice means no early reminder: the row goes straight to its due event.
        if (row.remindBeforeMinutes >= 1) {
            return ReminderEvent{row, planned.addSecs(-row.remindBeforeMinutes * 60), ReminderKind::early};
        }
        return ReminderEvent{row, planned, ReminderKind::due};
    }
    if (row.status == QLatin1String(schedule_status::reminded)) {
        return ReminderEvent{row, planned, ReminderKind::due};
    }
    // A due row without a snooze time falls through to none, which is what ends the reminders of
    // an entry.
    if (row.status == QLatin1String(schedule_status::due) && row.snoozedUntil) {
        return ReminderEvent{row, row.snoozedUntil->toUTC(), ReminderKind::snooze};
    }
    return std::nullopt;
}

// Keeps the order of the rows and yields at most one event per row, even if both its early and its
// due instant have passed. An event exactly at `now` counts as due.
QList<ReminderEvent> dueEvents(const QList<ScheduleRow>& rows, const QDateTime& now) {
    QList<ReminderEvent> events;
    for (const ScheduleRow& row : rows) {
        const std::optional<ReminderEvent> event = nextEventOf(row);
        if (event && event->at <= now) {
            events.append(*event);
        }
    }
    return events;
}

// One check in progress: the rows' due events of its start, how far it got, and the entries whose
// notification the desktop did not show.
struct ReminderScheduler::Check {
    std::shared_ptr<QPromise<int>> promise;
    QDateTime now;
    QList<ReminderEvent> events;
    qsizetype next = 0;
    QSet<QString> withheld;
};

// `open` may be empty, and an empty `clock` means the system time; the repository and the
// notifications are used without a null test and must be set.
ReminderScheduler::ReminderScheduler(std::shared_ptr<SchedulesRepository> repository,
                                     std::shared_ptr<Notifications> notifications, OpenCallback open, Clock clock,
                                     QObject* parent)
    : QObject(parent),
      repository_(std::move(repository)),
      notifications_(std::move(notifications)),
      open_(std::move(open)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

ReminderScheduler::~ReminderScheduler() {
    dispose();
    // Checks still waiting end as cancelled futures when their promises go.
}

QDateTime ReminderScheduler::now() const { return clock_().toUTC(); }

// May be called again: the periodic timer is created once, and a repeated call just starts it
// anew. The check's count is dropped because the timer has no use for it.
void ReminderScheduler::start() {
    if (periodic_ == nullptr) {
        periodic_ = new ReminderTimer(this);
        periodic_->setCheck([this] { return checkNow().then([](int) {}); });
    }
    // Creates the 30 s timer when it has none yet, then checks at once.
    periodic_->startReminders();
}

// Queues a check and returns its future, which yields the number of due events found, or 0 if the
// check failed. Checks do not overlap, since two of them could read the same row before its new
// status is written and show its reminder twice.
QFuture<int> ReminderScheduler::checkNow() {
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> result = promise->future();
    queued_.append(std::move(promise));
    if (!checking_) {
        startNextCheck();
    }
    return result;
}

void ReminderScheduler::startNextCheck() {
    if (queued_.isEmpty()) {
        checking_ = false;
        return;
    }
    checking_ = true;
    auto check = std::make_shared<Check>();
    check->promise = queued_.takeFirst();
    runCheck(check);
}

// The shared `check` is kept alive by the callbacks that carry it from step to step. Every path
// has to end in `finishCheck`, or the queue stands still.
void ReminderScheduler::runCheck(const std::shared_ptr<Check>& check) {
    QFuture<QList<ScheduleRow>> pending;
    try {
        pending = repository_->pendingList();
    } catch (...) {
        finishCheck(check, describeCurrentError());
        return;
    }
    whenFinished(pending, this, [this, check](const Outcome<QList<ScheduleRow>>& rows) {
        if (!rows.value) {
            finishCheck(check, rows.error);
            return;
        }
        // Taken once, after the rows have arrived: the same instant decides what is due and later
        // serves as the base of the timer's delay.
        check->now = now();
        check->events = dueEvents(*rows.value, check->now);
        fireNext(check);
    });
}

// Fires one event and continues from its callback, so the next notification waits until the
// previous status is written. A failure ends the whole check; an unshown notification merely marks
// its row and the loop goes on.
void ReminderScheduler::fireNext(const std::shared_ptr<Check>& check) {
    if (check->next < check->events.size()) {
        const ReminderEvent event = check->events.at(check->next++);
        fire(event, [this, check, id = event.row.id](std::optional<bool> shown, const QString& error) {
            if (!shown) {
                finishCheck(check, error);
                return;
            }
            if (!*shown) {
                check->withheld.insert(id);
            }
            fireNext(check);
        });
        return;
    }
    // Every event fired: the statuses have moved on, so the next one is found in a fresh read.
    QFuture<QList<ScheduleRow>> pending;
    try {
        pending = repository_->pendingList();
    } catch (...) {
        finishCheck(check, describeCurrentError());
        return;
    }
    whenFinished(pending, this, [this, check](const Outcome<QList<ScheduleRow>>& rows) {
        if (!rows.value) {
            finishCheck(check, rows.error);
            return;
        }
        // Reached only when all steps succeeded. After a failed check the one-shot timer stays as
        // it was, and a later check has to pick up the remaining events.
        armNextDueTimer(*rows.value, check->now, check->withheld);
        finishCheck(check, std::nullopt);
    });
}

// The failure is logged here and reported as a count of 0, so whoever waits on the future sees no
// exception. `checking_` is still true while the promise finishes, so a continuation that calls
// `checkNow` just joins the queue.
void ReminderScheduler::finishCheck(const std::shared_ptr<Check>& check, const std::optional<QString>& error) {
    int handled = int(check->events.size());
    if (error) {
        // Events not fired yet wait for a later check; statuses already written stay.
        logger().log(log_level::warning, QStringLiteral("reminder check failed"), *error, currentStackTrace());
        handled = 0;
    }
    check->promise->addResult(handled);
    check->promise->finish();
    // The next queued check starts whatever this one's outcome was.
    startNextCheck();
}

// Calls `done` with true when the event is settled, false when the desktop did not show it, and
// none with an error text when a step failed. The row is read afresh because earlier notifications
// of the same check take time, during which the user may have changed it.
void ReminderScheduler::fire(const ReminderEvent& event,
                             std::function<void(std::optional<bool> shown, QString error)> done) {
    const QString id = event.row.id;
    QFuture<std::optional<ScheduleWithReel>> loaded;
    try {
        loaded = repository_->byIdWithReel(id);
    } catch (...) {
        done(std::nullopt, describeCurrentError());
        return;
    }
    whenFinished(loaded, this, [this, event, id, done](const Outcome<std::optional<ScheduleWithReel>>& entry) {
        if (!entry.value) {
            done(std::nullopt, entry.error);
            return;
        }
        // The row or its reel is gone, or the entry was finished, moved or snoozed since the check
        // read it: this reminder no longer applies and nothing is written.
        if (!*entry.value || !sameEvent(nextEventOf((*entry.value)->schedule), event)) {
            // Counts as settled and not as withheld, so an entry that was moved can still arm the
            // timer for its new time.
            done(true, QString());
            return;
        }
        const ScheduleWithReel found = **entry.value;
        QFuture<bool> shown;
        try {
            const AppLocalizationsPtr l10n = defaultLocalizations();
            const QString platform = schedulePlatformLabel(parseSchedulePlatform(found.schedule.platform));
            const QString time = found.schedule.scheduledAt.toLocalTime().toString(QStringLiteral("HH:mm"));
            const QString title =
                event.kind == ReminderKind::early ? l10n->uploadSoonReminder(platform) : l10n->uploadNowReminder(platform);
            const QString body = l10n->scheduledPostLine(found.reel.title, time);
            // The handlers are handed over to the notifications object, which is shared and may
            // outlive the scheduler, hence the guarded pointer.
            QPointer<ReminderScheduler> self(this);
            Notifications::Handlers handlers;
            handlers.onClick = [self, id] {
                if (self) self->open(id);
            };
            // The index follows the order of the action labels passed to `show`: 0 opens the
            // entry, any other value snoozes it.
            handlers.onAction = [self, id](int index) {
                if (!self) return;
                if (index == 0) {
                    self->open(id);
                    return;
                }
                self->snooze(id, kSnoozeActionMs).onFailed([] {
                    logger().warning(QStringLiteral("reminder snooze failed"), describeCurrentError());
                });
            };
            // The entry's earlier reminder, still on the desktop, gives way to this one.
            shown = notifications_->show(body, title, {l10n->openUploadKit(), l10n->snooze15Minutes()},
                                         std::move(handlers), QStringLiteral("reminder:") + id);
        } catch (...) {
            done(std::nullopt, describeCurrentError());
            return;
        }
        whenFinished(shown, this, [this, event, found, done](const Outcome<bool>& result) {
            if (!result.value) {
                done(std::nullopt, result.error);
                return;
            }
            const QString kind = enumName(event.kind);
            if (!*result.value) {
                // Nothing reached the desktop: the entry keeps its status and reminds again at the
                // next check instead of being used up unseen.
                logger().info(QStringLiteral("reminder ") + kind + QStringLiteral(" for ") + found.reel.title +
                              QStringLiteral(" not shown"));
                done(false, QString());
                return;
            }
            // Due and snooze reminders both lead to due. The write comes after the notification
            // was shown; if it fails, the check fails too, and a row left unchanged is reminded
            // again by a later check.
            const QString status = QString::fromLatin1(event.kind == ReminderKind::early ? schedule_status::reminded
                                                                                          : schedule_status::due);
            QFuture<qint64> written;
            try {
                written = repository_->setStatus(found.schedule.id, status, std::nullopt, true);
            } catch (...) {
                done(std::nullopt, describeCurrentError());
                return;
            }
            whenFinished(written, this, [kind, title = found.reel.title, done](const Outcome<qint64>& changed) {
                if (!changed.value) {
                    done(std::nullopt, changed.error);
                    return;
                }
                logger().info(QStringLiteral("reminder ") + kind + QStringLiteral(" for ") + title);
                done(true, QString());
            });
        });
    });
}

// Replaces any earlier one-shot timer with one for the earliest next event, if that comes no later
// than the periodic interval.
void ReminderScheduler::armNextDueTimer(const QList<ScheduleRow>& rows, const QDateTime& now,
                                        const QSet<QString>& withheld) {
    cancelNextDueTimer();
    std::optional<QDateTime> earliest;
    for (const ScheduleRow& row : rows) {
        // A withheld row still has its past event, which would give a delay of 0 and set off check
        // after check without a pause. It waits for a check started otherwise.
        if (withheld.contains(row.id)) {
            continue;
        }
        const std::optional<ReminderEvent> event = nextEventOf(row);
        // Strictly earlier: on equal instants the first row in list order wins.
        if (event && (!earliest || event->at < *earliest)) {
            earliest = event->at;
        }
    }
    if (!earliest) {
        return;
    }
    const qint64 delay = now.msecsTo(*earliest);
    if (delay > kIntervalMs) {
        return;  // the periodic check comes first
    }
    // The delay is negative for an event already past. If the application starts at 18:05 with an
    // early event of 17:30 outstanding, the first check fires that one; the due event of 18:00 is
    // then 5 minutes back, becomes 0 and follows at once.
    nextDueDelayMs_ = std::max<qint64>(delay, 0);
    nextDue_ = new QTimer(this);
    nextDue_->setSingleShot(true);
    // A coarse timer may fire a little early; the reminder is meant for its minute.
    nextDue_->setTimerType(Qt::PreciseTimer);
    connect(nextDue_, &QTimer::timeout, this, [this] {
        cancelNextDueTimer();
        checkNow();
    });
    nextDue_->start(int(*nextDueDelayMs_));
}

void ReminderScheduler::cancelNextDueTimer() {
    if (nextDue_ != nullptr) {
        nextDue_->stop();
        // Deferred deletion, because this also runs from the timer's own timeout handler.
        nextDue_->deleteLater();
        nextDue_ = nullptr;
    }
    // The delay has a value exactly while a one-shot timer is armed.
    nextDueDelayMs_.reset();
}

std::optional<qint64> ReminderScheduler::nextDueDelayMs() const { return nextDueDelayMs_; }

// Stores due together with a snooze time, the pair from which `nextEventOf` makes a snooze event:
// 900000 ms at 18:02 gives 18:17. The returned future ends with the write and carries its failure;
// the check after it lets the timer take the new instant into account.
QFuture<void> ReminderScheduler::snooze(const QString& scheduleId, qint64 durationMs) {
    const QDateTime until = now().addMSecs(durationMs);
    QPointer<ReminderScheduler> self(this);
    return repository_->setStatus(scheduleId, QString::fromLatin1(schedule_status::due), until)
        .then(this, [self](qint64) {
            if (self) self->checkNow();  // not awaited
        });
}

void ReminderScheduler::open(const QString& scheduleId) {
    if (open_) {
        open_(scheduleId);
    }
}

// Can run twice, from the provider's dispose callback and again from the destructor, so the
// pointer is cleared after deletion.
void ReminderScheduler::dispose() {
    if (periodic_ != nullptr) {
        delete periodic_;
        periodic_ = nullptr;
    }
    cancelNextDueTimer();
}

const Provider<ReminderScheduler> reminderSchedulerProvider(
    QStringLiteral("reminderSchedulerProvider"), [](ProviderRef& ref) {
        const std::shared_ptr<NavigationRequest> request = ref.read(navigationRequestProvider);
        const std::shared_ptr<ShowWindowAction> showWindow = ref.read(showWindowProvider);
        // Weak references, so that the callback held by the scheduler does not keep the navigation
        // request or the window action alive.
        const std::weak_ptr<NavigationRequest> weakRequest = request;
        const std::weak_ptr<ShowWindowAction> weakShow = showWindow;
        auto open = [weakRequest, weakShow](const QString& scheduleId) {
            // The window comes up in its own time; the request is set at once.
            if (const std::shared_ptr<ShowWindowAction> show = weakShow.lock(); show && *show) {
                // Showing the window can fail at once by a throw or later through its future. Both
                // are just logged, so the navigation request below is still set.
                try {
                    (*show)().onFailed([] {
                        logger().warning(QStringLiteral("cannot show the window"), describeCurrentError());
                    });
                } catch (...) {
                    logger().warning(QStringLiteral("cannot show the window"), describeCurrentError());
                }
            }
            if (const std::shared_ptr<NavigationRequest> target = weakRequest.lock()) {
                target->setValue(scheduleId);
            }
        };
        auto scheduler = std::shared_ptr<ReminderScheduler>(
            new ReminderScheduler(ref.read(schedulesRepositoryProvider), ref.read(notificationsProvider), open),
            [](ReminderScheduler* s) { delete s; });
        ReminderScheduler* raw = scheduler.get();
        // The callback holds a plain pointer so that it does not itself own the scheduler.
        ref.onDispose([raw] { raw->dispose(); });
        return scheduler;
    });

}  // namespace cutloom
