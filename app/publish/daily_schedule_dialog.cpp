/*
 * Builds the dialog's widgets once and keeps them in step with the chosen reel ids, the start date
 * and the time of day. Clicks and outside calls go through the same setters, which change the
 * state and then call refresh() to rewrite the button texts and the state of the confirm button.
 * The platform differs: its combo box holds the choice, and platform() reads it from there. The
 * two pickers answer later through futures that feed those setters. retranslate() sets the texts
 * that depend on the language and ends in refresh(), so the constructor calls it last, when the
 * widgets exist.
 */
#include "app/publish/daily_schedule_dialog.h"

#include "app/l10n/localizations.h"
#include "app/publish/schedule_pickers.h"
#include "app/publish/schedule_times.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

DailyScheduleDialog::DailyScheduleDialog(QList<ReelRow> reels, QDate startDate, QDate today, QWidget* parent)
    : QDialog(parent), reels_(std::move(reels)), today_(today), start_(startDate) {
    setObjectName(QStringLiteral("dailyScheduleDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(title_);
    explanation_ = plainLabel(this);
    explanation_->setObjectName(QStringLiteral("dailyExplanation"));
    explanation_->setWordWrap(true);
    explanation_->setFixedWidth(kWidth);
    column->addWidget(explanation_);

    box_ = new QScrollArea(this);
    box_->setObjectName(QStringLiteral("dailyReelBox"));
    box_->setFixedSize(kWidth, kListHeight);
    box_->setWidgetResizable(true);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid rgba(255,255,255,30); border-radius: 8px; }"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("dailyReelList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(4);
    QWidget* previous = nullptr;
    for (const ReelRow& reel : reels_) {
        auto* check = new QCheckBox(reel.title, list);
        check->setObjectName(QStringLiteral("dailyReelCheck"));
        check->setProperty("reelId", reel.id);
        // Captured by value, so the connection keeps its own id and does not lean on the loop's
        // reference into reels_.
        const QString id = reel.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        rows->addWidget(check);
        checks_.append(check);
        if (previous) setTabOrder(previous, check);
        previous = check;
    }
    // Takes up the spare height below a short list; without it the few rows would spread over the
    // whole box.
    rows->addStretch(1);
    // The list was made without a parent; the scroll area takes ownership of it here.
    box_->setWidget(list);
    column->addWidget(box_);

    platformCaption_ = plainLabel(this);
    platformCaption_->setProperty("role", QStringLiteral("secondary"));
    platform_ = makeSchedulePlatformField(SchedulePlatform::tiktok, this);
    platformCaption_->setBuddy(platform_);
    column->addWidget(platformCaption_);
    column->addWidget(platform_);

    auto* when = new QHBoxLayout;
    when->setSpacing(8);
    startButton_ = new QPushButton(shellIcon(QStringLiteral("event")), QString(), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    // Push buttons in a QDialog are auto-default, so Enter could press this one and open the
    // calendar. Turned off here and on the three buttons below, it leaves refresh() alone to
    // decide what Enter does.
    startButton_->setAutoDefault(false);
    timeButton_ = new QPushButton(shellIcon(QStringLiteral("timer")), QString(), this);
    timeButton_->setObjectName(QStringLiteral("timeButton"));
    timeButton_->setAutoDefault(false);
    when->addWidget(startButton_);
    when->addWidget(timeButton_);
    when->addStretch(1);
    column->addLayout(when);
    connect(startButton_, &QPushButton::clicked, this, [this] { pickStartDate(); });
    connect(timeButton_, &QPushButton::clicked, this, [this] { pickTime(); });
    column->addSpacing(8);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    confirm_->setProperty("role", QStringLiteral("filled"));
    confirm_->setAutoDefault(false);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Looks at the set again although refresh() disables the button while it is empty, so an
    // accept() from here means at least one chosen reel.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (!chosen_.isEmpty()) accept();
    });

    // Linked after box_ has taken the list: setTabOrder() needs both widgets in one window, and
    // until then the parentless list was a window of its own. With no reels the chain starts at
    // the platform field.
    if (previous) setTabOrder(previous, platform_);
    setTabOrder(platform_, startButton_);
    setTabOrder(startButton_, timeButton_);
    setTabOrder(timeButton_, cancel_);
    setTabOrder(cancel_, confirm_);
    if (!checks_.isEmpty()) checks_.first()->setFocus();
    retranslate();
}

// Walks reels_ and not chosen_, because a QSet has no order: with reels A, B, C and C ticked
// before A, the result is A, C.
QList<ReelRow> DailyScheduleDialog::chosenReels() const {
    QList<ReelRow> chosen;
    for (const ReelRow& reel : reels_) {
        if (chosen_.contains(reel.id)) chosen.append(reel);
    }
    return chosen;
}

SchedulePlatform DailyScheduleDialog::platform() const { return schedulePlatformOf(platform_); }

// Serves both the boxes' toggled signal and calls from outside. After a click the box already
// shows the new state and the loop changes nothing. After an outside call the box is set with its
// signals blocked, since toggled would otherwise lead back into this method.
void DailyScheduleDialog::setChosen(const QString& reelId, bool chosen) {
    if (chosen) {
        chosen_.insert(reelId);
    } else {
        chosen_.remove(reelId);
    }
    for (QCheckBox* check : checks_) {
        if (check->property("reelId").toString() == reelId && check->isChecked() != chosen) {
            const QSignalBlocker quiet(check);
            check->setChecked(chosen);
        }
    }
    refresh();
}

void DailyScheduleDialog::setStartDate(const QDate& date) {
    if (!date.isValid()) return;
    start_ = date;
    refresh();
}

void DailyScheduleDialog::setTimeOfDay(const QTime& time) {
    if (!time.isValid()) return;
    // Drops seconds and milliseconds: 08:30:45 is kept as 08:30:00.
    time_ = QTime(time.hour(), time.minute());
    refresh();
}

// The picker answers after this method has returned, when the dialog may be gone, hence the
// guarded pointer. An empty answer leaves the date as it was. The limits go to the picker;
// setStartDate() itself checks just that the date is valid.
QFuture<void> DailyScheduleDialog::pickStartDate() {
    QPointer<DailyScheduleDialog> self(this);
    return pickScheduleDate(this, start_, minimumDate(), maximumDate()).then(this, [self](std::optional<QDate> picked) {
        if (self && picked) self->setStartDate(*picked);
    });
}

QFuture<void> DailyScheduleDialog::pickTime() {
    QPointer<DailyScheduleDialog> self(this);
    return pickScheduleTime(this, time_).then(this, [self](std::optional<QTime> picked) {
        if (self && picked) self->setTimeOfDay(*picked);
    });
}

void DailyScheduleDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    startButton_->setText(l10n->startAt(formatScheduleDate(start_, QStringLiteral("yMd"), scheduleDateLocale(*l10n))));
    timeButton_->setText(l10n->atTime(formatScheduleTimeOfDay(time_, l10n->localeName())));
    confirm_->setText(l10n->scheduleCount(chosen_.size()));
    confirm_->setEnabled(!chosen_.isEmpty());
    // Enter confirms once something is chosen.
    confirm_->setDefault(!chosen_.isEmpty());
}

void DailyScheduleDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->dailySchedule());
    title_->setText(l10n->dailySchedule());
    explanation_->setText(l10n->oneReelPerDay());
    platformCaption_->setText(l10n->platformLabel());
    // Renames the items in place from the platform number in their item data. Filling the box anew
    // would lose the user's selection.
    for (int i = 0; i < platform_->count(); ++i) {
        platform_->setItemText(i, schedulePlatformLabel(SchedulePlatform(platform_->itemData(i).toInt())));
    }
    cancel_->setText(l10n->cancel());
    refresh();
}

void DailyScheduleDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace cutloom
