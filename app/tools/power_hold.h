#pragma once
// Render hold on battery power: while enabled (the `render_pause_on_battery` setting), the power
// source is read from /sys/class/power_supply at once and every 20 s; on battery every render job of
// the queue is held (its process group suspended), on mains power the hold is released. Other job
// kinds are never held. An unknown reading changes nothing.
//
// UI thread; the sysfs reads run on a worker thread, one at a time.

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace cutloom {

class JobQueue;

struct PowerSupplyInfo {
    QString type;    // "Mains", "Battery", "USB" ...
    QString online;  // "1" / "0" for adapters; empty when absent
    QString status;  // "Discharging", "Charging", "Full" ... for batteries
};

// True when no adapter is online and a battery discharges; false on mains power or without a
// battery; none when nothing can be told (a battery's status is unknown and no adapter reports).
std::optional<bool> onBatteryFromSupplies(const QList<PowerSupplyInfo>& supplies);

// Reads every supply under `root`; none when the folder cannot be read.
std::optional<bool> readOnBatteryPower(const QString& root = QStringLiteral("/sys/class/power_supply"));

class PowerHold : public QObject {
    Q_OBJECT
public:
    explicit PowerHold(JobQueue* queue, QString root = QStringLiteral("/sys/class/power_supply"),
                       int intervalMs = kPollIntervalMs, QObject* parent = nullptr);
    ~PowerHold() override;

    // Follows the setting: on starts polling at once; off stops polling and releases any hold.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // One poll now (also what the timer does); skipped while a poll is running.
    void pollNow();

    static constexpr int kPollIntervalMs = 20000;

Q_SIGNALS:
    // A new known reading (true: on battery); identical readings are published once.
    void published(bool onBattery);

private:
    void onReading(std::optional<bool> reading, quint64 generation);

    JobQueue* queue_;
    QString root_;
    QTimer timer_;
    bool enabled_ = false;
    bool polling_ = false;
    quint64 generation_ = 0;
    std::optional<bool> lastPublished_;
};

}  // namespace cutloom
