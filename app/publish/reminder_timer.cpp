/*
 * Runs a supplied asynchronous check at a fixed interval and on request, one at a time. Requests
 * that arrive during a check collapse into one follow-up, started by whichever continuation,
 * success or failure, ends the current check. setCheck has to come before startReminders, or the
 * first run is counted but does nothing.
 */
#include "app/publish/reminder_timer.h"

#include "app/core/logging.h"
#include "app/core/app_failure.h"

namespace cutloom {

ReminderTimer::ReminderTimer(QObject* parent) : QObject(parent) {}

void ReminderTimer::startReminders() {
    if (timer_ == nullptr) {
        timer_ = new QTimer(this);
        timer_->setInterval(kIntervalMs);
        connect(timer_, &QTimer::timeout, this, &ReminderTimer::checkNow);
        timer_->start();
    }
    checkNow();
}

void ReminderTimer::checkNow() {
    if (running_) {
        // A flag, not a counter: three calls during one check lead to one further check.
        pending_ = true;
        return;
    }
    runCheck();
}

void ReminderTimer::runCheck() {
    ++checksRun_;
    if (!check_) {
        return;
    }
    running_ = true;
    QFuture<void> future;
    try {
        future = check_();
    } catch (...) {
        Logger(QStringLiteral("ReminderScheduler")).warning(QStringLiteral("reminder check failed"), describeCurrentError());
        running_ = false;
        return;
    }
    future.then(this, [this] {
        running_ = false;
        if (pending_) {
            pending_ = false;
            runCheck();
        }
    }).onFailed(this, [this] {
        Logger(QStringLiteral("ReminderScheduler")).warning(QStringLiteral("reminder check failed"), describeCurrentError());
        running_ = false;
        if (pending_) {
            pending_ = false;
            runCheck();
        }
    });
}

}  // namespace cutloom
