// Until the reminder scheduler is built: what the Upload Kit links against. Never called here.
#include "app/publish/reminder_scheduler.h"
#include <stdexcept>
namespace cutloom {
QFuture<void> ReminderScheduler::snooze(const QString&, qint64) { throw std::logic_error("no scheduler"); }
const Provider<ReminderScheduler> reminderSchedulerProvider = mustBeOverridden<ReminderScheduler>(QStringLiteral("reminderSchedulerProvider"));
}
