/*
 * Builds the form with empty captions and fills the translated texts in one retranslate pass,
 * which runs again whenever the language changes. Platform, reminder and note live in their
 * widgets and are read from there on demand; date and time live in members, and their two buttons
 * merely display them. The setters and the pickers share one path: a valid value is stored, then
 * both buttons are redrawn. Since some getters read child widgets, a caller has to collect the
 * plan while the dialog still exists.
 */
#include "app/publish/schedule_dialog.h"

#include "app/l10n/localizations.h"
#include "app/publish/schedule_pickers.h"
#include "app/publish/schedule_times.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QLabel* caption(QWidget* parent) {
    auto* label = plainLabel(parent);
    label->setProperty("role", QStringLiteral("secondary"));
    return label;
}

}  // namespace

ScheduleDialog::ScheduleDialog(ReelRow reel, QDate day, QDate today, QWidget* parent)
    : QDialog(parent), reel_(std::move(reel)), today_(today), date_(day) {
    setObjectName(QStringLiteral("scheduleDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(8);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    title_->setWordWrap(true);
    // The wrapped title gets a fixed width so that its height can be worked out, and it also sets
    // the least width of the dialog: 420 plus the two side margins of 24 gives 468.
    title_->setFixedWidth(kWidth);
    column->addWidget(title_);
    column->addSpacing(8);

    platformCaption_ = caption(this);
    platform_ = makeSchedulePlatformField(SchedulePlatform::tiktok, this);
    platformCaption_->setBuddy(platform_);
    column->addWidget(platformCaption_);
    column->addWidget(platform_);
    column->addSpacing(6);

    auto* when = new QHBoxLayout;
    when->setSpacing(8);
    dateButton_ = new QPushButton(shellIcon(QStringLiteral("event")), QString(), this);
    dateButton_->setObjectName(QStringLiteral("dateButton"));
    // A push button in a dialog is auto-default: while focused it would become the default button
    // and take Enter away from confirm_. The time and cancel buttons switch this off for the same
    // reason.
    dateButton_->setAutoDefault(false);
    timeButton_ = new QPushButton(shellIcon(QStringLiteral("timer")), QString(), this);
    timeButton_->setObjectName(QStringLiteral("timeButton"));
    timeButton_->setAutoDefault(false);
    zone_ = caption(this);
    zone_->setObjectName(QStringLiteral("zoneLabel"));
    zone_->setText(localTimeZoneName());
    when->addWidget(dateButton_);
    when->addWidget(timeButton_);
    when->addWidget(zone_, 1);
    column->addLayout(when);
    connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });
    connect(timeButton_, &QPushButton::clicked, this, [this] { pickTime(); });
    column->addSpacing(6);

    reminderCaption_ = caption(this);
    reminder_ = new QComboBox(this);
    reminder_->setObjectName(QStringLiteral("reminderField"));
    // The minutes travel as item data and the text stays empty until retranslate, so what
    // remindBeforeMinutes returns doesn't depend on the language.
    for (int minutes : kLeadTimes) reminder_->addItem(QString(), minutes);
    // An index into kLeadTimes: a new lead time placed before 15 would shift this default.
    reminder_->setCurrentIndex(1);  // 15 minutes
    reminderCaption_->setBuddy(reminder_);
    column->addWidget(reminderCaption_);
    column->addWidget(reminder_);
    column->addSpacing(6);

    noteCaption_ = caption(this);
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("noteField"));
    noteCaption_->setBuddy(note_);
    column->addWidget(noteCaption_);
    column->addWidget(note_);
    column->addSpacing(10);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    confirm_->setProperty("role", QStringLiteral("filled"));
    // Enter in the note field confirms.
    confirm_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);

    // Each call puts its second widget right after its first, so the pairs have to run from the
    // first field to the last for the chain to hold.
    setTabOrder(platform_, dateButton_);
    setTabOrder(dateButton_, timeButton_);
    setTabOrder(timeButton_, reminder_);
    setTabOrder(reminder_, note_);
    setTabOrder(note_, cancel_);
    setTabOrder(cancel_, confirm_);
    platform_->setFocus();
    // Comes last because it writes to nearly all the widgets created above.
    retranslate();
}

SchedulePlatform ScheduleDialog::platform() const { return schedulePlatformOf(platform_); }

// The data is invalid only when no item is selected; 15 then stands in, the same value the field
// starts with.
qint64 ScheduleDialog::remindBeforeMinutes() const {
    const QVariant data = reminder_->currentData();
    return data.isValid() ? data.toLongLong() : 15;
}

QString ScheduleDialog::note() const { return note_->text().trimmed(); }

QDateTime ScheduleDialog::plannedAt() const {
    return localWallClockInstant(date_, QTime(time_.hour(), time_.minute()));
}

// An invalid date leaves the old one in place. The range isn't checked here: minimumDate and
// maximumDate only bound the picker.
void ScheduleDialog::setDate(const QDate& date) {
    if (!date.isValid()) return;
    date_ = date;
    showDateAndTime();
}

void ScheduleDialog::setTimeOfDay(const QTime& time) {
    if (!time.isValid()) return;
    // Seconds are dropped, so 08:15:30 is kept as 08:15 and the plan falls on a full minute.
    time_ = QTime(time.hour(), time.minute());
    showDateAndTime();
}

QFuture<void> ScheduleDialog::pickDate() {
    QPointer<ScheduleDialog> self(this);
    // With the dialog as context the continuation runs in its thread. The future returned is the
    // continuation's, so whoever waits on it finds the new date already stored; a picker that
    // yields no date changes nothing.
    return pickScheduleDate(this, date_, minimumDate(), maximumDate()).then(this, [self](std::optional<QDate> picked) {
        if (self && picked) self->setDate(*picked);
    });
}

QFuture<void> ScheduleDialog::pickTime() {
    QPointer<ScheduleDialog> self(this);
    return pickScheduleTime(this, time_).then(this, [self](std::optional<QTime> picked) {
        if (self && picked) self->setTimeOfDay(*picked);
    });
}

void ScheduleDialog::showDateAndTime() {
    const auto l10n = AppLocalizations::of(this);
    const QString locale = scheduleDateLocale(*l10n);
    dateButton_->setText(formatScheduleDate(date_, QStringLiteral("yMd"), locale));
    timeButton_->setText(formatScheduleTimeOfDay(time_, l10n->localeName()));
}

void ScheduleDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->scheduleNamed(reel_.title));
    title_->setText(l10n->scheduleNamed(reel_.title));
    platformCaption_->setText(l10n->platformLabel());
    for (int i = 0; i < platform_->count(); ++i) {
        // Only the texts are replaced; the item data and the current selection survive a change of
        // language.
        platform_->setItemText(i, schedulePlatformLabel(SchedulePlatform(platform_->itemData(i).toInt())));
    }
    for (int i = 0; i < reminder_->count(); ++i) {
        const int minutes = reminder_->itemData(i).toInt();
        // 0 and 60 have wordings of their own; 15 and 30 go through the minutes form.
        reminder_->setItemText(i, minutes == 0    ? l10n->onlyOnTime()
                                  : minutes == 60 ? l10n->oneHour()
                                                  : l10n->minutesCount(minutes));
    }
    reminderCaption_->setText(l10n->remindMeBefore());
    noteCaption_->setText(l10n->noteOptional());
    cancel_->setText(l10n->cancel());
    confirm_->setText(l10n->schedule());
    showDateAndTime();
}

void ScheduleDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace cutloom
