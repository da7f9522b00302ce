#pragma once
// One planned upload in a calendar day: a small box (at most 140 px wide, corner radius 4) with a
// 3 px bar in the platform's colour on the leading edge, tinted with that colour (30 % while the
// entry is pending, 12 % once it is done or skipped), and one line at 11 px: the local time of day
// ("HH:mm") and the reel's title, cut with an ellipsis, struck through when done. Painted by hand:
// a month of a busy calendar holds hundreds of them and they are rebuilt with it.
//
// A click (or Enter / Space with the keyboard focus) asks for the entry's Upload Kit; dragging it
// carries the entry's ScheduleRow (MIME type kScheduleRowMimeType) to a day cell, with a copy of
// the chip 140 wide under the pointer. It calls no service itself. UI thread.

#include "app/publish/schedules_repository.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace cutloom {

inline constexpr char kScheduleRowMimeType[] = "application/x-cutloom-schedule-row";

// A new payload carrying `row` (its JSON form, UTF-8, compact); the caller owns it (a QDrag takes it).
QMimeData* scheduleRowMimeData(const ScheduleRow& row);
// The schedule row carried by `data`; none when it carries none or what it carries is not one.
std::optional<ScheduleRow> scheduleRowFromMimeData(const QMimeData* data);

class ScheduleEntryChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 22;
    using OpenHandler = std::function<void(const ScheduleWithReel&)>;

    explicit ScheduleEntryChip(ScheduleWithReel entry, OpenHandler onOpen = {}, QWidget* parent = nullptr);

    // Shows another entry (the calendar reuses its chips when it rebuilds).
    void setEntry(ScheduleWithReel entry);
    const ScheduleWithReel& entry() const { return entry_; }
    void setOpenHandler(OpenHandler onOpen) { onOpen_ = std::move(onOpen); }

    // The line it shows ("09:07 Title"), whether it is struck through, and its tint.
    QString text() const { return text_; }
    bool struckThrough() const;
    QColor background() const;
    QColor barColour() const;

    // What a drag carries and the card under the pointer.
    QMimeData* dragData() const { return scheduleRowMimeData(entry_.schedule); }
    QPixmap dragCard() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintChip(QPainter& p, const QRect& box) const;
    void open();

    ScheduleWithReel entry_;
    OpenHandler onOpen_;
    QString text_;
    std::optional<QPoint> pressedAt_;
};

}  // namespace cutloom
