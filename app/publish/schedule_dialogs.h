#pragma once
// The upload calendar's dialogs: the schedule dialog that plans one reel, the daily-scheduling
// dialog that plans several reels one a day, and the Upload Kit of one entry. Each opens window-
// modal over `context`'s window and answers when it has closed (and its write, if any, is done);
// a context gone before it opens shows nothing. None of the futures fails: a failed read or write
// is shown as an error notice (over `context` once the dialog has closed, inside the Upload Kit
// while it is open). UI thread.

#include "app/data/rows.h"

#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace cutloom {

class ProviderContainer;

// Plans `reel`: starts on `day` (else tomorrow) at 19:00, TikTok, 15 minutes; confirming creates
// the schedule.
QFuture<void> showScheduleDialog(QWidget* context, ProviderContainer& container, const ReelRow& reel,
                                 std::optional<QDate> day = std::nullopt);
// Plans the chosen reels of `reels` one a day from the start date, in the order of `reels`, one
// insert after another; a failed insert stops there (the ones before it stay). Then, while
// `context` is shown, a notice with the number scheduled.
QFuture<void> scheduleSelectedDaily(QWidget* context, ProviderContainer& container, const QList<ReelRow>& reels);
// The Upload Kit of the entry; nothing when the entry (or its reel) is gone or `context` went away
// while it was read. Answers when the kit has closed.
QFuture<void> showUploadKit(QWidget* context, ProviderContainer& container, const QString& scheduleId);

}  // namespace cutloom
