/*
 * Builds the window-modal pickers for a date and a time of day, and the platform drop-down.
 * pickScheduleDate and pickScheduleTime create a dialog, arrange for its value to be noted on
 * acceptance, and hand it to openWindowModal, which shows it and returns a future at once. Both
 * dialogs put their control into the frame from pickerFrame, whose buttons end them through reject
 * and accept. The value travels in a shared optional that stays empty unless the dialog was
 * accepted, so cancelling and dismissing look the same to the caller.
 */
#include "app/publish/schedule_pickers.h"

#include "app/l10n/localizations.h"
#include "app/publish/schedule_times.h"
#include "app/ui/plain_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QTextCharFormat>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

namespace cutloom {

namespace {

// The title, the body and a row of cancel and confirm at the end.
QVBoxLayout* pickerFrame(QDialog* dialog, const QString& title, QPushButton*& confirm) {
    // The returned layout sits between the heading and the buttons, so whatever a picker adds to
    // it lands above them. `confirm` hands the new button back for the picker's own member.
    const auto l10n = AppLocalizations::of(dialog->parentWidget());
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* heading = plainLabel(title, dialog);
    heading->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading);
    auto* body = new QVBoxLayout;
    column->addLayout(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(l10n->cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("flat", true);
    // An auto-default button becomes the default one when it takes the focus; with that off, Enter
    // stays with confirm.
    cancel->setAutoDefault(false);
    confirm = new QPushButton(l10n->okAction(), dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty("role", QStringLiteral("filled"));
    confirm->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    return body;
}

}  // namespace

QFuture<int> openWindowModal(QDialog* dialog, QWidget* owner) {
    if (owner != nullptr) dialog->setLayoutDirection(owner->layoutDirection());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Held by the copies of `settle` in both connections below, so the promise outlives this call
    // for as long as the dialog can still answer.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    const auto settle = [promise](int result) {
        if (promise->future().isFinished()) return;  // the first end counts
        promise->addResult(result);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    // Covers a dialog deleted without finishing, for example along with its parent: otherwise the
    // future would never end. After a normal finish this signal comes too, and settle ignores it.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QDialog::Rejected); });
    // open() returns at once instead of running an event loop of its own, so the caller gets a
    // future that is still pending.
    dialog->open();
    dialog->activateWindow();
    return promise->future();
}

ScheduleDatePicker::ScheduleDatePicker(const QDate& initial, const QDate& minimum, const QDate& maximum, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("scheduleDatePicker"));
    QVBoxLayout* body = pickerFrame(this, AppLocalizations::of(parent)->chooseDate(), confirm_);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar_->setLocale(QLocale(AppLocalizations::of(parent)->localeName()));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    calendar_->setDateRange(minimum, maximum);
    // With a range of 1 to 31 March, an initial 20 February becomes 1 March and 5 April becomes 31
    // March.
    calendar_->setSelectedDate(qBound(minimum, initial, maximum));
    body->addWidget(calendar_);
    // Days outside the range cannot be picked: they are drawn dimmed.
    const auto dimOutside = [this](int year, int month) {
        QTextCharFormat dim;
        dim.setForeground(QColor(255, 255, 255, 70));
        const QDate first(year, month, 1);
        // The page shows six weeks, 42 days, and may begin up to a week before the first of the
        // month. The loop runs from 7 days before it to 44 days after it, 52 days, which covers
        // the page wherever the month starts.
        for (QDate day = first.addDays(-7); day < first.addDays(45); day = day.addDays(1)) {
            if (day < calendar_->minimumDate() || day > calendar_->maximumDate()) calendar_->setDateTextFormat(day, dim);
        }
    };
    // currentPageChanged reports only later page changes, so the page shown at the start is dimmed
    // by hand.
    dimOutside(calendar_->yearShown(), calendar_->monthShown());
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, dimOutside);
    // A double click or Enter on a day picks it.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    calendar_->setFocus();
}

QDate ScheduleDatePicker::selectedDate() const { return calendar_->selectedDate(); }

ScheduleTimePicker::ScheduleTimePicker(const QTime& initial, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("scheduleTimePicker"));
    QVBoxLayout* body = pickerFrame(this, AppLocalizations::of(parent)->chooseTime(), confirm_);
    // Seconds are dropped here and again in selectedTime: 14:37:52 is shown and read back as
    // 14:37.
    field_ = new QTimeEdit(QTime(initial.hour(), initial.minute()), this);
    field_->setObjectName(QStringLiteral("timePickerField"));
    field_->setDisplayFormat(QStringLiteral("HH:mm"));
    field_->setWrapping(true);
    field_->setMinimumWidth(160);
    QFont large = field_->font();
    large.setPixelSize(22);
    field_->setFont(large);
    body->addWidget(field_);
    field_->setFocus();
    field_->setSelectedSection(QDateTimeEdit::HourSection);
}

QTime ScheduleTimePicker::selectedTime() const {
    const QTime t = field_->time();
    return QTime(t.hour(), t.minute());
}

QComboBox* makeSchedulePlatformField(SchedulePlatform current, QWidget* parent) {
    auto* field = new QComboBox(parent);
    field->setObjectName(QStringLiteral("platformField"));
    for (SchedulePlatform platform : enumValues<SchedulePlatform>()) {
        // The item just added is the last, hence count() - 1 below. The box selects its first item
        // by itself, so that one stays if no platform equals `current`.
        field->addItem(schedulePlatformLabel(platform), int(platform));
        if (platform == current) field->setCurrentIndex(field->count() - 1);
    }
    return field;
}

// Reads the int that makeSchedulePlatformField stored with the item, so the field has to come from
// there. A box without a current item reads as 0.
SchedulePlatform schedulePlatformOf(const QComboBox* field) {
    return SchedulePlatform(field->currentData().toInt());
}

QFuture<std::optional<QDate>> pickScheduleDate(QWidget* owner, const QDate& initial, const QDate& minimum,
                                               const QDate& maximum) {
    QPointer<ScheduleDatePicker> picker = new ScheduleDatePicker(initial, minimum, maximum, owner);
    // Read when it finishes (before the answer settles and before it is deleted).
    auto picked = std::make_shared<std::optional<QDate>>();
    // Connected before openWindowModal adds its own handler: Qt calls slots in the order of
    // connection, so the date is stored before the future finishes and the continuation below
    // reads it.
    QObject::connect(picker, &QDialog::finished, picker, [picker, picked](int result) {
        if (result == QDialog::Accepted) *picked = picker->selectedDate();
    });
    return openWindowModal(picker, owner).then([picked](int) { return *picked; });
}

QFuture<std::optional<QTime>> pickScheduleTime(QWidget* owner, const QTime& initial) {
    QPointer<ScheduleTimePicker> picker = new ScheduleTimePicker(initial, owner);
    auto picked = std::make_shared<std::optional<QTime>>();
    // As with the date, this has to be connected before openWindowModal is called, or the
    // continuation would read an empty value.
    QObject::connect(picker, &QDialog::finished, picker, [picker, picked](int result) {
        if (result == QDialog::Accepted) *picked = picker->selectedTime();
    });
    return openWindowModal(picker, owner).then([picked](int) { return *picked; });
}

}  // namespace cutloom
