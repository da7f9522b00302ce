/*
 * Shows the reels as rows that can be dragged, and packs and unpacks what such a drag carries. The
 * list keeps its reels and makes one tile per reel; setReels replaces both and switches between
 * the rows and the empty state. A tile remembers where the left button went down and starts a copy
 * drag once the pointer has moved far enough. The drag carries the reel as JSON, which a drop
 * target turns back into a row with reelRowFromMimeData.
 */
#include "app/publish/schedule_reel_list.h"

#include "app/l10n/localizations.h"
#include "app/model/json_io.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

QMimeData* reelRowMimeData(const ReelRow& reel) {
    auto* data = new QMimeData;
    // The JSON under the private type is what reelRowFromMimeData reads; the title goes along as
    // plain text for targets that only take text.
    data->setData(QString::fromLatin1(kReelRowMimeType), QByteArray::fromStdString(json::dump(reel.toJson())));
    data->setText(reel.title);
    return data;
}

// Gives no reel for null data, for a missing type and for content that does not parse, so a drop
// handler can try it on whatever arrives.
std::optional<ReelRow> reelRowFromMimeData(const QMimeData* data) {
    const QString type = QString::fromLatin1(kReelRowMimeType);
    if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
    try {
        return ReelRow::fromJson(json::parse(data->data(type)));
    } catch (...) {
        // A payload from elsewhere that merely claims the type.
        return std::nullopt;
    }
}

// ---- ScheduleReelTile ----

ScheduleReelTile::ScheduleReelTile(ReelRow reel, QWidget* parent)
    : QWidget(parent), reel_(std::move(reel)), title_(new DirectionLabel(this)), subtitle_(new DirectionLabel(this)) {
    setObjectName(QStringLiteral("scheduleReelTile"));
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* handle = plainLabel(this);
    handle->setObjectName(QStringLiteral("scheduleReelHandle"));
    handle->setPixmap(shellIcon(QStringLiteral("drag_indicator"), theme::secondaryText).pixmap(20, 20));
    row->addWidget(handle, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_->setObjectName(QStringLiteral("scheduleReelTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setText(reel_.title);
    title_->setWordWrap(true);
    column->addWidget(title_);
    subtitle_->setObjectName(QStringLiteral("scheduleReelSubtitle"));
    subtitle_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    retranslate();
}

void ScheduleReelTile::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    // Only the exact status "rendered" counts as rendered; any other value is shown as a draft.
    subtitle_->setText(reel_.status == QLatin1String("rendered") ? l10n->renderedState() : l10n->draft());
    setToolTip(l10n->dragReelOntoDate());
}

QPixmap ScheduleReelTile::dragCard() const {
    QFont font = title_->font();
    const QFontMetrics metrics(font);
    const QString text = metrics.elidedText(reel_.title, Qt::ElideRight, 260);
    const int shadow = 4;  // room for the elevation
    // The 16 px are 8 px of padding on each side. A text of 100 by 17 px gives a card of 116 by
    // 33, a pixmap of 124 by 41 with the shadow, and 248 by 82 device pixels at a ratio of 2.
    const QSize card(metrics.horizontalAdvance(text) + 16, metrics.height() + 16);
    const qreal ratio = devicePixelRatioF();
    QPixmap pix(QSize(card.width() + 2 * shadow, card.height() + 2 * shadow) * ratio);
    // Set before painting, so that everything below is drawn in logical pixels whatever the
    // screen's ratio.
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Four faint rounded rectangles from the largest to the smallest, each i - 1 px larger than
    // the card on every side and 2 px lower. They overlap, so the shadow is darkest next to the
    // card.
    for (int i = shadow; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(QRectF(shadow - i + 1, shadow - i + 3, card.width() + 2 * i - 2, card.height() + 2 * i - 2),
                          6 + i, 6 + i);
    }
    const QRectF face(shadow, shadow, card.width(), card.height());
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(face, 6, 6);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(face.adjusted(8, 8, -8, -8), Qt::AlignVCenter | Qt::AlignLeading, text);
    p.end();
    return pix;
}

void ScheduleReelTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void ScheduleReelTile::mouseMoveEvent(QMouseEvent* event) {
    // A release does not clear the press position, so the held button is checked as well; the next
    // left press overwrites the old position. Below the platform's drag distance the move is
    // passed on and no drag starts.
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared before exec, which handles events until the drop: one press starts at most one drag.
    pressedAt_.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    const QPixmap card = dragCard();
    drag->setPixmap(card);
    // height() counts device pixels while the hot spot is logical: 82 at a ratio of 2 is 41
    // logical pixels, so the pointer holds the card at y = 20, its middle.
    drag->setHotSpot(QPoint(12, int(card.height() / card.devicePixelRatioF() / 2)));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ScheduleReelTile::paintEvent(QPaintEvent*) {
    if (!hovered_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 13));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ScheduleReelTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ScheduleReelTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- ScheduleReelList ----

ScheduleReelList::ScheduleReelList(QList<ReelRow> reels, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scheduleReelList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading_ = plainLabel(this);
    heading_->setObjectName(QStringLiteral("scheduleReelHeading"));
    heading_->setContentsMargins(12, 12, 12, 12);
    heading_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    column->addWidget(heading_);
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("movie")), QString(), QString(), nullptr, this);
    empty_->setObjectName(QStringLiteral("scheduleReelEmpty"));
    column->addWidget(empty_, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scheduleReelRows"));
    content->setAutoFillBackground(false);
    rowsBox_ = new QVBoxLayout(content);
    rowsBox_->setContentsMargins(0, 0, 0, 0);
    rowsBox_->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; rebuild inserts each tile in
    // front of it.
    rowsBox_->addStretch(1);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    retranslate();
    setReels(std::move(reels));
}

void ScheduleReelList::setReels(QList<ReelRow> reels) {
    reels_ = std::move(reels);
    rebuild();
}

void ScheduleReelList::rebuild() {
    // The old tiles are deleted at once, and the layout drops them by itself. Pointers taken from
    // rows() do not survive a setReels.
    qDeleteAll(rows_);
    rows_.clear();
    for (const ReelRow& reel : reels_) {
        auto* tile = new ScheduleReelTile(reel, scroll_->widget());
        // count() includes the stretch: with two tiles in place it is 3, so the third goes to
        // index 2, after them and before the stretch.
        rowsBox_->insertWidget(rowsBox_->count() - 1, tile);
        rows_ << tile;
    }
    empty_->setVisible(reels_.isEmpty());
    scroll_->setVisible(!reels_.isEmpty());
}

void ScheduleReelList::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    heading_->setText(l10n->reelsLabel());
    empty_->setTitle(l10n->noReelsYet());
    for (ScheduleReelTile* tile : rows_) tile->retranslate();
}

void ScheduleReelList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ScheduleReelList::showEvent(QShowEvent* event) {
    // The constructor may run before the list has its place in the window, so the texts are set
    // again at each show.
    retranslate();
    QWidget::showEvent(event);
}

}  // namespace cutloom
