/*
 * Lays the days of a month or a week out as a grid and fills it with entry chips. The view builds
 * its headers and cells once; setData then works out the first date, groups the entries by local
 * date and hands cell i the date first + i with that day's entries. Drops travel the other way: a
 * cell passes the dropped data and its own date to the handler given at construction. It moves no
 * entry itself, so a changed plan shows only with the next setData.
 */
#include "app/publish/schedule_calendar_view.h"

#include "app/publish/schedule_times.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

namespace {
const QColor kCellFill(0xFF, 0xFF, 0xFF, 8);
const QColor kCellLine(0xFF, 0xFF, 0xFF, 20);
const QColor kDimmedDay(0xFF, 0xFF, 0xFF, 80);
}  // namespace

// An invalid or reversed range gives an empty hash. Dates without entries get no key, so a lookup
// has to allow for a missing one.
QHash<QDate, QList<ScheduleWithReel>> groupEntriesByLocalDate(const QList<ScheduleWithReel>& entries,
                                                              const QDate& first, const QDate& last) {
    QHash<QDate, QList<ScheduleWithReel>> byDate;
    if (!first.isValid() || !last.isValid() || last < first) return byDate;
    // daysTo leaves out the end day: Monday to Sunday gives 6, but 7 dates can occur.
    byDate.reserve(int(first.daysTo(last)) + 1);
    for (const ScheduleWithReel& entry : entries) {
        // Rows are read in local time, so this is no conversion; the local date alone decides.
        const QDate day = entry.schedule.scheduledAt.toLocalTime().date();
        if (day < first || day > last) continue;
        byDate[day].append(entry);
    }
    return byDate;
}

// ---- CalendarDayCell ----

CalendarDayCell::CalendarDayCell(ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent)
    : QWidget(parent), onDrop_(std::move(onDrop)), onOpen_(std::move(onOpen)), day_(plainLabel(this)),
      scroll_(new QScrollArea(this)) {
    setObjectName(QStringLiteral("calendarDayCell"));
    setAcceptDrops(true);
    setMinimumSize(60, 64);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(4);
    day_->setObjectName(QStringLiteral("calendarDayNumber"));
    column->addWidget(day_, 0, Qt::AlignLeading | Qt::AlignTop);
    scroll_->setObjectName(QStringLiteral("calendarDayEntries"));
    // Tab goes from chip to chip; the area itself is no stop (it scrolls to the focused chip).
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(3);
    // The stretch stays the last item of the column. It keeps the chips at the top, and setEntries
    // relies on it when inserting.
    column_->addStretch(1);
    scroll_->setWidget(content);
    // QScrollArea fills what it holds with the window colour; the cell's own fill shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    styleDay();
}

void CalendarDayCell::setDay(const QDate& date, bool dimmed, bool today) {
    if (date == date_ && dimmed == dimmed_ && today == today_) return;
    date_ = date;
    dimmed_ = dimmed;
    today_ = today;
    day_->setText(QString::number(date.day()));
    styleDay();
    update();
}

// Today wins over dimmed: when today lies in a neighbouring month its number is still bold and
// accented, while paintEvent leaves out the cell's fill.
void CalendarDayCell::styleDay() {
    if (today_) {
        theme::setTextStyle(day_, 13, 800, theme::accent);
    } else {
        theme::setTextStyle(day_, 13, 400, dimmed_ ? kDimmedDay : QColor(Qt::white));
    }
}

// Chips are matched by position, not by entry. With chips showing A, B, C and new entries B, C,
// the first two chips are given B and C and the third is let go.
void CalendarDayCell::setEntries(const QList<ScheduleWithReel>& entries) {
    const qsizetype keep = qMin(entries.size(), chips_.size());
    for (qsizetype i = 0; i < keep; ++i) {
        if (chips_[i]->entry() != entries[i]) chips_[i]->setEntry(entries[i]);
    }
    // A chip being dragged may be among the ones let go: it goes once its drag has returned.
    while (chips_.size() > entries.size()) {
        ScheduleEntryChip* chip = chips_.takeLast();
        chip->hide();
        // deleteLater acts only once control is back in the event loop, so the chip leaves the
        // layout now and takes no space until then.
        column_->removeWidget(chip);
        chip->deleteLater();
    }
    for (qsizetype i = keep; i < entries.size(); ++i) {
        auto* chip = new ScheduleEntryChip(entries[i], onOpen_, scroll_->widget());
        // count() - 1 is the index of the trailing stretch. With two chips the count is 3, so the
        // new chip goes in at 2, after the chips and before the stretch.
        column_->insertWidget(column_->count() - 1, chip);
        // Shown with the cell at once, not on the next turn of the event loop.
        chip->show();
        chips_.append(chip);
    }
}

void CalendarDayCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, so antialiasing does not spread
    // it over two pixels or cut it off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kCellLine, 1));
    p.setBrush(dimmed_ ? Qt::transparent : kCellFill);
    p.drawRoundedRect(box, 6, 6);
    if (hovering_) {
        QColor tint = theme::accent;
        tint.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, 6, 6);
    }
}

void CalendarDayCell::dragEnterEvent(QDragEnterEvent* event) {
    // Any object is taken; what it means is the drop handler's business.
    event->acceptProposedAction();
    hovering_ = true;
    update();
}

void CalendarDayCell::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void CalendarDayCell::dragLeaveEvent(QDragLeaveEvent* event) {
    hovering_ = false;
    update();
    QWidget::dragLeaveEvent(event);
}

void CalendarDayCell::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the tint would stay if it were not cleared here
    // too.
    hovering_ = false;
    update();
    event->acceptProposedAction();
    // The handler runs last, when the cell's own state is settled, since it may lead to a rebuild
    // of the calendar.
    if (onDrop_) onDrop_(event->mimeData(), date_);
}

// ---- ScheduleCalendarView ----

ScheduleCalendarView::ScheduleCalendarView(Span span, ScheduleDropHandler onDrop, ScheduleEntryChip::OpenHandler onOpen,
                                           QWidget* parent)
    : QWidget(parent), span_(span), grid_(new QGridLayout(this)) {
    setObjectName(span == Span::month ? QStringLiteral("scheduleMonthView") : QStringLiteral("scheduleWeekView"));
    grid_->setContentsMargins(12, 8, 12, 12);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(6);
    for (int c = 0; c < 7; ++c) {
        auto* header = plainLabel(this);
        header->setObjectName(QStringLiteral("calendarWeekday"));
        header->setAlignment(Qt::AlignCenter);
        theme::setTextStyle(header, 12, 600, theme::secondaryText);
        grid_->addWidget(header, 0, c);
        grid_->setColumnStretch(c, 1);
        headers_.append(header);
    }
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < 7; ++c) {
            auto* cell = new CalendarDayCell(onDrop, onOpen, this);
            // Row 0 holds the weekday names, hence r + 1. Cells are appended row by row, and
            // setData depends on that order to turn an index into a date.
            grid_->addWidget(cell, r + 1, c);
            cells_.append(cell);
        }
        grid_->setRowStretch(r + 1, 1);
    }
}

void ScheduleCalendarView::setData(const QDate& focus, const QList<ScheduleWithReel>& entries, const QDate& today,
                                   const QString& dateLocale) {
    const QDate first = span_ == Span::month ? weekStartOf(QDate(focus.year(), focus.month(), 1)) : weekStartOf(focus);
    // If the 1st of May is a Thursday, the month form starts on Monday 28 April and its 42 cells
    // end 41 days later, on 8 June.
    const QDate last = first.addDays(cells_.size() - 1);
    const QString headerPattern = span_ == Span::month ? QStringLiteral("E") : QStringLiteral("EEEE");
    for (int c = 0; c < 7; ++c) headers_[c]->setText(formatScheduleDate(first.addDays(c), headerPattern, dateLocale));
    const QHash<QDate, QList<ScheduleWithReel>> byDate = groupEntriesByLocalDate(entries, first, last);
    static const QList<ScheduleWithReel> none;
    for (int i = 0; i < cells_.size(); ++i) {
        const QDate day = first.addDays(i);
        // Comparing the month without the year is enough, as 42 days never reach the same month of
        // another year.
        const bool dimmed = span_ == Span::month && day.month() != focus.month();
        cells_[i]->setDay(day, dimmed, day == today);
        const auto found = byDate.constFind(day);
        cells_[i]->setEntries(found != byDate.constEnd() ? *found : none);
    }
    // Tab walks the chips day by day, whichever of them were made in an earlier rebuild.
    QWidget* previous = nullptr;
    for (CalendarDayCell* cell : std::as_const(cells_)) {
        for (ScheduleEntryChip* chip : cell->chips()) {
            // Each call links one pair: chips a and b on Monday and c on Wednesday give (a, b) and
            // (b, c). previous carries over days without chips.
            if (previous) setTabOrder(previous, chip);
            previous = chip;
        }
    }
}

// Gives null for a date outside the shown span, and for any valid date before the first setData,
// when the cells still hold invalid dates.
CalendarDayCell* ScheduleCalendarView::cellOf(const QDate& date) const {
    for (CalendarDayCell* cell : cells_) {
        if (cell->date() == date) return cell;
    }
    return nullptr;
}

}  // namespace cutloom
