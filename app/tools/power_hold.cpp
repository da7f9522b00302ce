/*
 * Works out from the power supply readings whether the machine runs on battery, and holds or
 * releases the queue's render jobs to match. Each poll reads the supply files on a pool thread and
 * returns its result to this object's thread, where a known, changed reading goes to the queue and
 * then to the signal's listeners. Switching on or off starts a new generation.
 */
#include "app/tools/power_hold.h"

#include "app/tools/job_queue.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcPowerSource, "PowerSource")

namespace cutloom {

std::optional<bool> onBatteryFromSupplies(const QList<PowerSupplyInfo>& supplies) {
    bool adapterReported = false;
    bool discharging = false;
    bool batteryUnknown = false;
    for (const PowerSupplyInfo& s : supplies) {
        if (s.type == QLatin1String("Battery")) {
            if (s.status == QLatin1String("Discharging")) {
                discharging = true;
            } else if (s.status.isEmpty() || s.status == QLatin1String("Unknown")) {
                batteryUnknown = true;
            }
        } else if (!s.online.isEmpty()) {
            adapterReported = true;
            if (s.online == QLatin1String("1")) {
                // Outranks a discharging battery, whatever the order of the list.
                return false;  // an online adapter: mains power
            }
        }
    }
    // One discharging battery is enough: "Discharging" beside a second battery's "Unknown" gives
    // true.
    if (discharging) {
        return true;
    }
    if (batteryUnknown && !adapterReported) {
        return std::nullopt;
    }
    return false;
}

static QString readValue(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Trimming drops the trailing newline, so "1\n" equals "1" in the comparison above.
    return QString::fromUtf8(f.read(256)).trimmed();
}

std::optional<bool> readOnBatteryPower(const QString& root) {
    const QDir dir(root);
    if (!dir.exists()) {
        qCInfo(lcPowerSource).noquote() << "power source unknown:" << root << "cannot be read";
        return std::nullopt;
    }
    QList<PowerSupplyInfo> supplies;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name) + QLatin1Char('/');
        supplies.append({readValue(base + QStringLiteral("type")), readValue(base + QStringLiteral("online")),
                         readValue(base + QStringLiteral("status"))});
    }
    return onBatteryFromSupplies(supplies);
}

PowerHold::PowerHold(JobQueue* queue, QString root, int intervalMs, QObject* parent)
    : QObject(parent), queue_(queue), root_(std::move(root)) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &PowerHold::pollNow);
}

// An enabled object releases its hold here, so the queue must still exist.
PowerHold::~PowerHold() { setEnabled(false); }

void PowerHold::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    ++generation_;  // readings of an earlier watch are dropped
    // Switching off released the hold, so the next reading must be published even if it equals the
    // last one.
    lastPublished_.reset();
    // A poll from before the switch never clears this flag, and pollNow would skip while it stayed
    // set.
    polling_ = false;
    if (enabled) {
        pollNow();
        timer_.start();
    } else {
        timer_.stop();
        if (queue_) {
            queue_->setRenderHeld(false);
        }
    }
}

void PowerHold::pollNow() {
    if (!enabled_ || polling_) {
        return;
    }
    polling_ = true;
    const quint64 generation = generation_;
    // The worker gets its own copy and touches no member, so this object may be destroyed during a
    // read.
    const QString root = root_;
    QtConcurrent::run([root] { return readOnBatteryPower(root); })
        .then(this, [this, generation](std::optional<bool> reading) { onReading(reading, generation); });
}

void PowerHold::onReading(std::optional<bool> reading, quint64 generation) {
    if (generation != generation_) {
        return;
    }
    polling_ = false;
    // An unknown reading leaves lastPublished_ alone: true, unknown, true publishes once.
    if (!enabled_ || !reading || reading == lastPublished_) {
        return;
    }
    lastPublished_ = reading;
    if (queue_) {
        queue_->setRenderHeld(*reading);
    }
    Q_EMIT published(*reading);
}

}  // namespace cutloom
