#pragma once
// The periodic reminder check of the upload schedule: every 30 s and once at start. The check itself
// belongs to the schedule (ReminderScheduler owns one of these and hands in its checkNow); it is
// handed in as an asynchronous operation. Checks never overlap: a tick while a check runs waits for
// it to finish. UI thread only.

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <functional>

namespace cutloom {

class ReminderTimer : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QFuture<void>()>;
    static constexpr int kIntervalMs = 30000;

    explicit ReminderTimer(QObject* parent = nullptr);
    void setCheck(Check check) { check_ = std::move(check); }
    // Creates the periodic timer when there is none and runs one check at once.
    void startReminders();
    // Runs one check after the previous one has finished.
    void checkNow();
    bool isRunning() const { return timer_ != nullptr && timer_->isActive(); }
    int intervalMs() const { return timer_ != nullptr ? timer_->interval() : 0; }
    int checksRun() const { return checksRun_; }

private:
    void runCheck();
    Check check_;
    QTimer* timer_ = nullptr;
    bool running_ = false;
    bool pending_ = false;
    int checksRun_ = 0;
};

}  // namespace cutloom
