/*
 * Joins the dialogs to the repositories through chains of futures. Both planning flows copy the
 * choices into a shared plan when the dialog finishes, then write that plan in a continuation; a
 * cancelled dialog leaves the plan empty and nothing is written. The Upload Kit goes the other way
 * round: it reads the entry, its latest export and the file first, and opens the dialog last. The
 * main steps are tied to the application object rather than to the page, so losing the page
 * doesn't cancel them, and QPointers tell whether it is still there.
 */
#include "app/publish/schedule_dialogs.h"

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/publish/daily_schedule_dialog.h"
#include "app/publish/exports_repository.h"
#include "app/publish/publish_service.h"
#include "app/publish/reminder_scheduler.h"
#include "app/publish/schedule_dialog.h"
#include "app/publish/schedule_pickers.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"
#include "app/publish/upload_kit.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace cutloom {

namespace {

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// Context for continuations: they run in the application object's thread, where widgets may be
// touched, and aren't dropped when a page or dialog is destroyed.
QObject* ui() { return QCoreApplication::instance(); }

// Creates the i-th schedule of `plans`, then the next one; stops at the first failure (the ones
// before it stay). Answers with the number created, or fails with the error of the insert that
// failed.
struct DailyPlan {
    // Set when the flow starts; the other fields are filled only when the dialog is accepted.
    std::shared_ptr<SchedulesRepository> schedules;
    // Parallel to times: times[i] belongs to reels[i], so both need the same length.
    QList<ReelRow> reels;
    QList<QDateTime> times;
    QString platform;
};

// Each insert starts in the continuation of the one before, so two never overlap. A failed insert
// skips its continuation, which ends the chain and passes the error on. With three reels the calls
// run with index 0, 1, 2 and 3, and the last finds nothing left. The captured pointer keeps the
// plan alive in between.
QFuture<void> createFrom(std::shared_ptr<DailyPlan> plan, int index) {
    if (index >= plan->reels.size()) return ready();
    return plan->schedules->create(plan->times[index], plan->platform, plan->reels[index].id, 15, QString())
        .then(ui(), [plan, index](const ScheduleRow&) { return createFrom(plan, index + 1); })
        .unwrap();
}

}  // namespace

QFuture<void> showScheduleDialog(QWidget* context, ProviderContainer& container, const ReelRow& reel,
                                 std::optional<QDate> day) {
    if (context == nullptr) return ready();
    // Read once, so that the default day and the picker's bounds agree even if midnight passes
    // meanwhile.
    const QDate today = QDate::currentDate();
    auto* dialog = new ScheduleDialog(reel, day.value_or(today.addDays(1)), today, context->window());
    // Fetched now, so the later steps hold the repository itself and don't reach back to
    // `container`.
    auto schedules = container.read(schedulesRepositoryProvider);
    // Read when it finishes, before it is deleted.
    struct Plan {
        QDateTime at;
        QString platform;
        qint64 lead = 15;
        QString note;
    };
    // Shared by the finished handler, which fills it, and the continuation, which reads it; still
    // empty means the dialog wasn't accepted.
    auto plan = std::make_shared<std::optional<Plan>>();
    QPointer<ScheduleDialog> self(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [self, plan](int result) {
        if (result != QDialog::Accepted || !self) return;
        *plan = Plan{self->plannedAt(), enumName(self->platform()), self->remindBeforeMinutes(), self->note()};
    });
    QPointer<QWidget> guard(context);
    // A copy, because `reel` is the caller's reference and may be gone by the time the dialog
    // closes.
    const QString reelId = reel.id;
    // The continuation itself returns a future; unwrap flattens the two, so the result finishes
    // after the insert and not merely after the dialog.
    return openWindowModal(dialog, context)
        .then(ui(),
              [plan, schedules, guard, reelId](int) -> QFuture<void> {
                  if (!*plan) return ready();
                  const Plan chosen = **plan;
                  // The dialog has closed; a failed insert is told over the page that opened it.
                  return runWithErrorNotice(guard, [schedules, chosen, reelId] {
                             return schedules->create(chosen.at, chosen.platform, reelId, chosen.lead, chosen.note)
                                 .then([](const ScheduleRow&) {});
                         })
                      .then([](bool) {});
              })
        .unwrap();
}

QFuture<void> scheduleSelectedDaily(QWidget* context, ProviderContainer& container, const QList<ReelRow>& reels) {
    if (context == nullptr) return ready();
    const QDate today = QDate::currentDate();
    auto* dialog = new DailyScheduleDialog(reels, today.addDays(1), today, context->window());
    auto plan = std::make_shared<DailyPlan>();
    plan->schedules = container.read(schedulesRepositoryProvider);
    QPointer<DailyScheduleDialog> self(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [self, plan](int result) {
        if (result != QDialog::Accepted || !self) return;
        plan->reels = self->chosenReels();
        // Needs chosenReels first: its size decides how many times are made, one for each reel.
        plan->times = consecutiveDailyTimes(self->startDate(), self->timeOfDay(), int(plan->reels.size()));
        plan->platform = enumName(self->platform());
    });
    QPointer<QWidget> guard(context);
    return openWindowModal(dialog, context)
        .then(ui(),
              [plan, guard](int) -> QFuture<void> {
                  // Covers a cancelled dialog as well as one confirmed with no reel chosen.
                  if (plan->reels.isEmpty()) return ready();
                  const qint64 count = plan->reels.size();
                  return runWithErrorNotice(guard, [plan] { return createFrom(plan, 0); })
                      .then(ui(), [guard, count](bool created) {
                          // The count is that of the whole plan, so it is announced only when the
                          // entire chain succeeded.
                          if (created && guard && guard->isVisible()) {
                              showSnack(guard, AppLocalizations::of(guard)->reelsScheduledDaily(count));
                          }
                      });
              })
        .unwrap();
}

QFuture<void> showUploadKit(QWidget* context, ProviderContainer& container, const QString& scheduleId) {
    if (context == nullptr) return ready();
    QPointer<QWidget> guard(context);
    auto schedules = container.read(schedulesRepositoryProvider);
    auto exports = container.read(exportsRepositoryProvider);
    // The snooze handler keeps this plain pointer for as long as the kit is open, so the container
    // has to outlive the dialog.
    ProviderContainer* providers = &container;
    // The scheduler is read only when a snooze is chosen.
    UploadKitDialog::Snooze snooze = [providers](const QString& id, qint64 durationMs) {
        return providers->read(reminderSchedulerProvider)->snooze(id, durationMs);
    };
    // Holds the open dialog's future apart from the loading, so that runWithErrorNotice covers the
    // reads and is over once the kit is on screen.
    auto opened = std::make_shared<std::optional<QFuture<int>>>();
    const auto load = [=]() -> QFuture<void> {
        return schedules->byIdWithReel(scheduleId)
            .then(ui(),
                  [=](const std::optional<ScheduleWithReel>& entry) -> QFuture<void> {
                      if (!entry || !guard) return ready();
                      return exports->latestForReel(entry->reel.id)
                          .then(ui(),
                                [=](const std::optional<ExportRow>& latest) -> QFuture<void> {
                                    // Checked anew after each wait, since the page can be closed
                                    // during any of them.
                                    if (!guard) return ready();
                                    const ReelRow reel = entry->reel;
                                    // Choosing the file runs on a pool thread with its own copies
                                    // of the export and the reel; the continuation returns to the
                                    // UI thread, where the dialog may be created.
                                    return QtConcurrent::run([latest, reel] { return chooseUploadKitFile(latest, reel); })
                                        .then(ui(), [=](const std::optional<QString>& file) {
                                            if (!guard) return;
                                            auto* dialog = new UploadKitDialog(UploadKitContent{*entry, latest, file},
                                                                               schedules, snooze, guard->window());
                                            *opened = openWindowModal(dialog, guard);
                                        });
                                })
                          .unwrap();
                  })
            .unwrap();
    };
    // A failed read is told over the page; an opened kit is waited for until it closes.
    return runWithErrorNotice(context, load)
        .then(ui(),
              [opened](bool) -> QFuture<void> {
                  // Nothing was opened: a read failed, the entry was missing or the page had gone.
                  if (!*opened) return ready();
                  return (*opened)->then([](int) {});
              })
        .unwrap();
}

}  // namespace cutloom
