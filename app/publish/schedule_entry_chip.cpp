/*
 * Paints one calendar entry and turns mouse and key input into opening or dragging it. The shown
 * line is worked out once in setEntry and kept, while colours and strike-through are derived from
 * the entry at each paint. A left press stores its position in pressedAt_; moving far enough
 * clears it and starts a drag, and a release that still finds it counts as a click, so one press
 * can't do both. A drop target reads the row back with the function that mirrors the one writing
 * the payload.
 */
#include "app/publish/schedule_entry_chip.h"

#include "app/model/json_io.h"
#include "app/publish/schedule_times.h"
#include "app/ui/theme.h"
#include "app/ui/plain_text.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cutloom {

namespace {

QFont chipFont(const QFont& base, bool struck) {
    QFont font = base;
    // A size in pixels keeps the text within the fixed 22 px height whatever point size the
    // inherited font has.
    font.setPixelSize(11);
    font.setStrikeOut(struck);
    return font;
}

}  // namespace

QMimeData* scheduleRowMimeData(const ScheduleRow& row) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kScheduleRowMimeType), QByteArray::fromStdString(json::dump(row.toJson())));
    return data;
}

// A null pointer, a foreign type, unreadable JSON and an incomplete row all end in nullopt, so a
// drop target needs just one check.
std::optional<ScheduleRow> scheduleRowFromMimeData(const QMimeData* data) {
    const QString type = QString::fromLatin1(kScheduleRowMimeType);
    if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
    try {
        ScheduleRow row = ScheduleRow::fromJson(json::parse(data->data(type)));
        // A row without an id or a planned time cannot be moved anywhere.
        if (row.id.isEmpty() || !row.scheduledAt.isValid()) return std::nullopt;
        return row;
    } catch (...) {
        // A payload from elsewhere that merely claims the type.
        return std::nullopt;
    }
}

ScheduleEntryChip::ScheduleEntryChip(ScheduleWithReel entry, OpenHandler onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("scheduleEntryChip"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The height stays at the hint, while the width may shrink to the 24 px of minimumSizeHint or
    // grow to kWidth.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(kWidth);
    setEntry(std::move(entry));
}

void ScheduleEntryChip::setEntry(ScheduleWithReel entry) {
    entry_ = std::move(entry);
    // The time part of the short date-time ("5/3 09:07" -> "09:07").
    const QString when = formatScheduleShortDateTime(entry_.schedule.scheduledAt);
    // In "5/3 09:07" the space is at index 3, so the text from index 4 on is taken. Without a
    // space indexOf gives -1 and the whole string is kept.
    text_ = when.mid(when.indexOf(QLatin1Char(' ')) + 1) + QLatin1Char(' ') + entry_.reel.title;
    setToolTip(plainToolTip(text_));
    setAccessibleName(text_);
    update();
}

bool ScheduleEntryChip::struckThrough() const { return entry_.schedule.status == QLatin1String(schedule_status::done); }

QColor ScheduleEntryChip::barColour() const {
    return QColor::fromRgb(info(parseSchedulePlatform(entry_.schedule.platform)).color);
}

QColor ScheduleEntryChip::background() const {
    QColor tint = barColour();
    tint.setAlphaF(isPendingScheduleStatus(entry_.schedule.status) ? 0.30f : 0.12f);
    return tint;
}

QSize ScheduleEntryChip::sizeHint() const { return {kWidth, kHeight}; }

QSize ScheduleEntryChip::minimumSizeHint() const { return {24, kHeight}; }

// Takes the painter and the box from outside so that the widget and the drag card are drawn by the
// same code.
void ScheduleEntryChip::paintChip(QPainter& p, const QRect& box) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawRoundedRect(QRectF(box), 4, 4);
    // The bar on the leading edge, inside the rounded corners.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The clip applies to the bar alone; restore lifts it before the text is drawn.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 4, 4);
    p.setClipPath(clip);
    p.setBrush(barColour());
    // QRect::right() is the last pixel inside the box: at a width of 140 from 0 it is 139, and the
    // bar covers 137 to 139.
    p.drawRect(rtl ? QRect(box.right() - 2, box.top(), 3, box.height()) : QRect(box.left(), box.top(), 3, box.height()));
    p.restore();
    const QFont font = chipFont(this->font(), struckThrough());
    p.setFont(font);
    p.setPen(struckThrough() ? QColor(255, 255, 255, 150) : QColor(Qt::white));
    // The bar's side gets 3 px of bar plus a 4 px gap, the other side 4 px; right-to-left swaps
    // them. A box of 140 leaves 129 for the text.
    const QRect textBox = box.adjusted(rtl ? 4 : 7, 0, rtl ? -7 : -4, 0);
    const QString line = QFontMetrics(font).elidedText(text_, Qt::ElideRight, textBox.width());
    p.drawText(textBox, int(Qt::AlignVCenter) | int(rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, line);
}

void ScheduleEntryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChip(p, rect());
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 4);
}

QPixmap ScheduleEntryChip::dragCard() const {
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 280 by 44
    // and stays sharp. The card has the full width even when the chip in its cell is narrower.
    QPixmap pix(QSize(kWidth, kHeight) * ratio);
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    // The copy sits on the surface colour so that its tint reads as it does in the calendar.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(QRectF(0, 0, kWidth, kHeight), 4, 4);
    paintChip(p, QRect(0, 0, kWidth, kHeight));
    p.end();
    return pix;
}

void ScheduleEntryChip::open() {
    if (onOpen_) onOpen_(entry_);
}

void ScheduleEntryChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ScheduleEntryChip::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a threshold of 10, a move by 6 and 3 is still a
    // click, one by 6 and 4 starts the drag.
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint grabbedAt = *pressedAt_;
    // Cleared before the drag runs, so that a release arriving afterwards isn't taken for a click.
    pressedAt_.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    drag->setPixmap(dragCard());
    drag->setHotSpot(QPoint(qBound(0, grabbedAt.x(), kWidth - 1), qBound(0, grabbedAt.y(), kHeight - 1)));
    // Blocks until the drop while events go on being handled; nothing of the chip is used after it
    // returns.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void ScheduleEntryChip::mouseReleaseEvent(QMouseEvent* event) {
    // Evaluated before the reset below, which clears the press whatever the outcome. Letting go
    // outside the chip cancels the click.
    const bool tap = pressedAt_.has_value() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressedAt_.reset();
    if (tap) {
        event->accept();
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ScheduleEntryChip::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the one on the keypad; other keys go on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace cutloom
