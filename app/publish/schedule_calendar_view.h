#pragma once
// The upload calendar's grids. ScheduleCalendarView in month form: a header row of the seven
// short weekday names (Monday first) over six rows of seven day cells, 42 days from the Monday of
// the week that holds the first of the focus month; cells outside the focus month are dimmed.
// ScheduleWeekView: seven columns, the long weekday name over one cell per day of the focus week,
// none dimmed. Rows and columns follow the reading direction.
//
// CalendarDayCell shows the day of the month (bold and pink on today) over a scrolled column of
// ScheduleEntryChip, one per entry of that local date. The whole cell takes any drop and hands the
// dragged data and its date to the drop handler; while something hovers over it the cell is
// tinted with the accent at 15 %.
//
// The views place entries by the local date of their planned instant. They group the entries by
// date once per setData (a hash from date to entries) and keep their cells and chips between
// rebuilds, handing them their new dates and entries. They call no service. UI thread.

#include "app/publish/schedule_entry_chip.h"
#include "app/publish/schedules_repository.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

// Called with what was dropped on a day cell and that cell's date.
using ScheduleDropHandler = std::function<void(const QMimeData*, const QDate&)>;

// The entries whose planned instant falls, in local time, on a date from `first` to `last`
// (both included), by that date; each date's entries in the given order.
QHash<QDate, QList<ScheduleWithReel>> groupEntriesByLocalDate(const QList<ScheduleWithReel>& entries,
                                                              const QDate& first, const QDate& last);

class CalendarDayCell : public QWidget {
    Q_OBJECT
public:
    CalendarDayCell(ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent = nullptr);

    void setDay(const QDate& date, bool dimmed, bool today);
    // Reuses the chips it has, makes the missing ones, lets go of the rest.
    void setEntries(const QList<ScheduleWithReel>& entries);

    const QDate& date() const { return date_; }
    bool dimmed() const { return dimmed_; }
    bool isToday() const { return today_; }
    // A drag is over the cell (the tint is shown).
    bool dragHovering() const { return hovering_; }
    QLabel* dayLabel() const { return day_; }
    QScrollArea* entryArea() const { return scroll_; }
    const QList<ScheduleEntryChip*>& chips() const { return chips_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void styleDay();

    ScheduleDropHandler onDrop_;
    ScheduleEntryChip::OpenHandler onOpen_;
    QDate date_;
    bool dimmed_ = false;
    bool today_ = false;
    bool hovering_ = false;
    QLabel* day_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    QList<ScheduleEntryChip*> chips_;
};

class ScheduleCalendarView : public QWidget {
    Q_OBJECT
public:
    enum class Span { month, week };
    static constexpr int kMonthRows = 6;

    ScheduleCalendarView(ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent = nullptr)
        : ScheduleCalendarView(Span::month, std::move(onDrop), std::move(onOpen), parent) {}

    // Shows the month (or week) of `focus` with `entries` (already filtered, in planned order);
    // `today` is marked; weekday names are written in `dateLocale` (see scheduleDateLocale).
    void setData(const QDate& focus, const QList<ScheduleWithReel>& entries, const QDate& today,
                 const QString& dateLocale);

    Span span() const { return span_; }
    // The date of the first cell (top left in a left-to-right page).
    QDate firstDay() const { return cells_.isEmpty() ? QDate() : cells_.first()->date(); }
    // Rows of day cells (6 for a month, 1 for a week).
    int rowCount() const { return span_ == Span::month ? kMonthRows : 1; }
    // In date order: 42 for a month, 7 for a week.
    const QList<CalendarDayCell*>& cells() const { return cells_; }
    CalendarDayCell* cellOf(const QDate& date) const;
    // The weekday names over the columns, Monday first.
    const QList<QLabel*>& headers() const { return headers_; }

protected:
    ScheduleCalendarView(Span span, ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent);

private:
    Span span_;
    QGridLayout* grid_;
    QList<QLabel*> headers_;
    QList<CalendarDayCell*> cells_;
};

// The calendar as one week: seven columns with the long weekday name over each day's cell.
class ScheduleWeekView : public ScheduleCalendarView {
    Q_OBJECT
public:
    ScheduleWeekView(ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent = nullptr)
        : ScheduleCalendarView(Span::week, std::move(onDrop), std::move(onOpen), parent) {}
};

}  // namespace cutloom
