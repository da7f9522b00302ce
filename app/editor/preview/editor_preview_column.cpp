/*
 * Stacks a black video area over the transport bar and keeps the player's widget and the shuttle
 * badge placed inside that area. Neither of the two is in a layout: an event filter on the area
 * calls placeVideo() on each resize, and setShuttleRate() calls it when the badge text changes.
 */
#include "app/editor/preview/editor_preview_column.h"

#include "app/editor/preview/player_controller.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace cutloom {

namespace {
constexpr int kBadgeMargin = 12;
}

EditorPreviewColumn::EditorPreviewColumn(PlayerController* player, TransportBar::Actions actions, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("editorPreviewColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    videoArea_ = new QWidget(this);
    videoArea_->setObjectName(QStringLiteral("previewVideoArea"));
    videoArea_->setAutoFillBackground(true);
    QPalette black = videoArea_->palette();
    black.setColor(QPalette::Window, Qt::black);
    videoArea_->setPalette(black);
    videoArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    videoArea_->setMinimumSize(160, 90);
    videoArea_->installEventFilter(this);
    // The player is held by a QPointer, so a missing or destroyed one reads as null and the area
    // stays black. Changing the parent hides a widget, hence the show().
    if (QWidget* video = player_ ? player_->videoOutput() : nullptr) {
        video->setParent(videoArea_);
        video->show();
    }

    badge_ = new QLabel(videoArea_);
    badge_->setObjectName(QStringLiteral("shuttle-rate"));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rates read left to right like the time.
    badge_->setLayoutDirection(Qt::LeftToRight);
    badge_->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 170); color: white; border-radius: 6px;"
                                         " padding: 4px 10px; font-size: 14px; font-weight: 700; }"));
    badge_->hide();

    transport_ = new TransportBar(std::move(actions), {}, this);
    column->addWidget(videoArea_, 1);
    column->addWidget(transport_);
}

QString EditorPreviewColumn::shuttleBadgeText(int rate) {
    if (rate == 0) return QString();
    // The arrows carry the direction, so the number is printed without its sign: −2 gives "◀◀ 2×".
    return (rate < 0 ? QStringLiteral("◀◀") : QStringLiteral("▶▶")) + QLatin1Char(' ') + QString::number(std::abs(rate)) +
           QStringLiteral("×");
}

void EditorPreviewColumn::setShuttleRate(int rate) {
    const QString text = shuttleBadgeText(rate);
    // Repeated calls with the same rate skip the resizing and placing; the visibility below is set
    // either way.
    if (badge_->text() != text) {
        badge_->setText(text);
        badge_->adjustSize();
        placeVideo();
    }
    badge_->setVisible(rate != 0);
}

bool EditorPreviewColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == videoArea_ && event->type() == QEvent::Resize) placeVideo();
    return QWidget::eventFilter(watched, event);
}

void EditorPreviewColumn::placeVideo() {
    const QRect area = videoArea_->rect();
    if (QWidget* video = player_ ? player_->videoOutput() : nullptr) video->setGeometry(area);
    // Top left in every language, like the time strips.
    badge_->move(kBadgeMargin, kBadgeMargin);
    // The video widget is a sibling of the badge and would cover it if it were higher in the
    // stacking order.
    badge_->raise();
}

}  // namespace cutloom
