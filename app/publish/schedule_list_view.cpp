/*
 * Shows planned uploads as a scrolling column of cards, or a notice when there are none. The
 * entries come in through setEntries, which throws the old cards away and builds new ones in the
 * order given, without sorting. A card keeps its entry for life: title and colours are set at
 * construction, and only the translated texts are rebuilt later. Those are refreshed on a language
 * change and again when the list is shown, because the localizations are looked up through the
 * widget. A click or a key on a card calls the handler passed down from the list.
 */
#include "app/publish/schedule_list_view.h"

#include "app/l10n/localizations.h"
#include "app/publish/schedule_times.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QPixmap dot(const QColor& colour, int radius) {
    QPixmap pix(2 * radius, 2 * radius);
    // A new pixmap has undefined content; without the fill the corners around the circle could
    // show garbage.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 2 * radius, 2 * radius));
    return pix;
}

// Orange for due, green for done; whatever other status arrives, known or not, falls through to
// white.
QColor statusColour(const QString& status) {
    if (status == QLatin1String(schedule_status::due)) return theme::orange;
    if (status == QLatin1String(schedule_status::done)) return theme::green;
    return QColor(Qt::white);
}

}  // namespace

// ---- ScheduleListCard ----

ScheduleListCard::ScheduleListCard(ScheduleWithReel entry, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), onOpen_(std::move(onOpen)), title_(new DirectionLabel(this)),
      subtitle_(new DirectionLabel(this)) {
    setObjectName(QStringLiteral("scheduleListCard"));
    // Makes Qt repaint the card when the pointer enters or leaves, which the lighter fill in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const QColor platformColour = QColor::fromRgb(info(parseSchedulePlatform(entry_.schedule.platform)).color);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    auto* mark = plainLabel(this);
    mark->setObjectName(QStringLiteral("scheduleListDot"));
    mark->setPixmap(dot(platformColour, 8));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_->setObjectName(QStringLiteral("scheduleListTitle"));
    // A title that happens to contain markup is shown literally instead of being rendered.
    title_->setTextFormat(Qt::PlainText);
    title_->setText(entry_.reel.title);
    theme::setTextStyle(title_, 14, 600, Qt::white);
    column->addWidget(title_);
    subtitle_->setObjectName(QStringLiteral("scheduleListSubtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    theme::setTextStyle(subtitle_, 12, 400, theme::secondaryText);
    column->addWidget(subtitle_);
    // The stretch gives the texts all the spare width and so pushes the status chip to the
    // trailing edge.
    row->addLayout(column, 1);
    // The label is filled by retranslate; the colour is fixed here, as a changed status arrives
    // with a new card.
    status_ = new TagChip(QString(), statusColour(entry_.schedule.status), QIcon(), this);
    status_->setObjectName(QStringLiteral("scheduleListStatus"));
    row->addWidget(status_, 0, Qt::AlignVCenter);
    retranslate();
}

void ScheduleListCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const qint64 minutes = entry_.schedule.remindBeforeMinutes;
    // Zero or less means no advance reminder. Unlike the schedule dialog's list, 60 has no wording
    // of its own here.
    const QString reminder = minutes > 0 ? l10n->reminderMinutesBefore(minutes) : l10n->onlyOnTime();
    const QString sep = QStringLiteral(" \u2022 ");
    subtitle_->setText(schedulePlatformLabel(parseSchedulePlatform(entry_.schedule.platform)) + sep +
                       formatScheduleShortDateTime(entry_.schedule.scheduledAt) + sep + reminder);
    status_->setLabel(scheduleStatusLabel(*l10n, entry_.schedule.status));
    // Reads the subtitle and the status label back, so it has to follow the lines that set them.
    setAccessibleName(entry_.reel.title + sep + subtitle_->text() + sep + status_->label());
}

void ScheduleListCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border sharp and inside
    // the widget: a card of 200 by 60 is outlined from 0.5 to 199.5 and from 0.5 to 59.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.setBrush(underMouse() ? theme::surfaceHigh.lighter(115) : theme::surfaceHigh);
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 10);
}

void ScheduleListCard::mouseReleaseEvent(QMouseEvent* event) {
    // Pressing on the card and letting go outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        if (onOpen_) onOpen_(entry_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ScheduleListCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        if (onOpen_) onOpen_(entry_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScheduleListCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- ScheduleListView ----

ScheduleListView::ScheduleListView(ScheduleEntryChip::OpenHandler onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("scheduleListView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("event")), QString(), QString(), nullptr, this);
    empty_->setObjectName(QStringLiteral("scheduleListEmpty"));
    outer->addWidget(empty_, 1);
    scroll_ = new QScrollArea(this);
    // Tab goes straight to the cards instead of stopping at the scroll area first.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which matters because the horizontal scroll bar is
    // off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(8);
    // Keeps a short list at the top. It has to remain the last item, since setEntries inserts in
    // front of it.
    column_->addStretch(1);
    // This call turns the content's background fill on, so switching it off only works afterwards.
    scroll_->setWidget(content);
    // QScrollArea fills what it holds with the window colour; the cell's own fill shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);
    retranslate();
    // Puts the notice and the scroll area into their initial state, with the notice showing.
    setEntries({});
}

void ScheduleListView::setEntries(const QList<ScheduleWithReel>& entries) {
    for (ScheduleListCard* card : std::as_const(cards_)) {
        // Deletion waits for the event loop, so the old cards are hidden at once to leave no gap
        // or double. The delay matters when a card's own handler leads to a new list: the card is
        // still running its event code then.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    for (const ScheduleWithReel& entry : entries) {
        auto* card = new ScheduleListCard(entry, onOpen_, scroll_->widget());
        // The index is that of the closing stretch, so each card lands after the ones before it,
        // including old cards still awaiting deletion.
        column_->insertWidget(column_->count() - 1, card);
        // A child added to a parent already on screen doesn't appear at once by itself.
        card->show();
        cards_.append(card);
    }
    // Exactly one of the two is visible, and it takes the whole area.
    empty_->setVisible(entries.isEmpty());
    scroll_->setVisible(!entries.isEmpty());
}

void ScheduleListView::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    empty_->setTitle(l10n->nothingScheduledYet());
    empty_->setMessage(l10n->dragReelOntoDate());
}

void ScheduleListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ScheduleListView::showEvent(QShowEvent* event) {
    // Built before it joined the page's tree, it learns the page's language now.
    retranslate();
    // Cards built before the list was shown took their texts from the same early lookup, so they
    // are refreshed too. Repeating this at a later show merely sets the same texts again.
    for (ScheduleListCard* card : std::as_const(cards_)) card->retranslate();
    QWidget::showEvent(event);
}

}  // namespace cutloom
