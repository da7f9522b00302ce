/*
 * Draws two preview widgets: a pill-shaped text badge that shortens its text to the width it has,
 * and the box shown while there is nothing to preview, which also takes drops from the library.
 * For the box, one rectangle computed from the view and the aspect ratio serves both the painting
 * and the hit tests, so what lights up is what accepts a drop. The drag handlers keep a hover flag
 * that the painting reads for the border. Texts are fetched when needed, so a language change
 * takes no more than a repaint.
 */
#include "app/editor/preview/preview_placeholders.h"

#include "app/editor/preview/asset_drag.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace cutloom {

// ---------------------------------------------------------------- PreviewBadge

PreviewBadge::PreviewBadge(const QString& text, QWidget* parent) : QLabel(parent) {
    // Plain text keeps QLabel from reading markup into a text that happens to contain tags.
    setTextFormat(Qt::PlainText);
    setText(text);
    // Rates and notices read left to right like the time.
    setLayoutDirection(Qt::LeftToRight);
    // The shuttle's arrows are drawn in the badge's colour, not as colour emoji.
    QFont f = theme::symbolFont(font());
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    setFont(f);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString PreviewBadge::shownText() const {
    // A badge narrower than its padding leaves no room; the width is held at 0 so that it never
    // goes negative.
    const int room = std::max(0, width() - 2 * kPaddingX);
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

QSize PreviewBadge::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // At this width shownText() has one pixel more than the text's advance, so the text is shown
    // whole.
    return {fm.horizontalAdvance(text()) + 2 * kPaddingX + 1, fm.height() + 2 * kPaddingY};
}

QSize PreviewBadge::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // Room for the ellipsis alone: a layout may squeeze the badge down to this and shownText()
    // shortens the text to match.
    return {fm.horizontalAdvance(QStringLiteral("…")) + 2 * kPaddingX, fm.height() + 2 * kPaddingY};
}

void PreviewBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the antialiased edge inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A pill up to 20 high gets fully round ends, for example radius 9 at height 18; a taller one
    // keeps corners of 10.
    const qreal radius = std::min(pill.height() / 2, 10.0);
    QColor fill = theme::surfaceHigh;
    fill.setAlpha(230);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

// ---------------------------------------------------------------- EmptyPreviewPlaceholder

EmptyPreviewPlaceholder::EmptyPreviewPlaceholder(double aspectRatio, bool video, DropCallback onDrop, QWidget* parent)
    : QWidget(parent), aspect_(aspectRatio > 0 ? aspectRatio : 1.0), video_(video), onDrop_(std::move(onDrop)) {
    setObjectName(QStringLiteral("emptyPreviewPlaceholder"));
    // Without this the widget receives none of the drag and drop events handled below.
    setAcceptDrops(true);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void EmptyPreviewPlaceholder::setAspectRatio(double aspectRatio) {
    // Ratios of 0 or below are ignored, as boxRect() divides by aspect_; the constructor falls
    // back to 1 for the same reason.
    if (aspectRatio <= 0 || aspectRatio == aspect_) return;
    aspect_ = aspectRatio;
    update();
}

void EmptyPreviewPlaceholder::setVideo(bool video) {
    if (video == video_) return;
    video_ = video;
    update();
}

QRectF EmptyPreviewPlaceholder::boxRect() const {
    // The largest box of the aspect ratio inside the view, less a margin.
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    // A view too small for the margins gives an empty box: nothing is painted and no drop position
    // lies inside it.
    if (area.width() <= 0 || area.height() <= 0) return {};
    // Full width is tried first, then full height if that is too tall. A view of 632 × 392 leaves
    // an area of 600 × 360; at ratio 1.5 the height would be 400, so the box becomes 540 × 360,
    // centred.
    double w = area.width();
    double h = w / aspect_;
    if (h > area.height()) {
        h = area.height();
        w = h * aspect_;
    }
    return {area.center().x() - w / 2, area.center().y() - h / 2, w, h};
}

bool EmptyPreviewPlaceholder::accepts(const AssetDrop& payload) { return payload.as<LibraryAssetDrop>() != nullptr; }

QString EmptyPreviewPlaceholder::title() const {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    return video_ ? l10n->startNewVideo() : l10n->reelEmpty();
}

QString EmptyPreviewPlaceholder::hint() const { return AppLocalizations::of(this)->dragVideoMediaTab(); }

void EmptyPreviewPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (box.isEmpty()) return;
    p.setBrush(Qt::black);
    if (hovering_) {
        p.setPen(QPen(theme::accent, kHoverBorderWidth));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 38), kBorderWidth));
    }
    // A pen straddles its path, so moving the path in by half the pen width keeps both the thin
    // and the thick border inside the box.
    const qreal inset = (hovering_ ? kHoverBorderWidth : kBorderWidth) / 2.0;
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 8, 8);

    // Icon, title and hint, centred in a column inside the box.
    const QRectF inner = box.adjusted(16, 16, -16, -16);
    // A fifth of the inner width, within 24 to 48: 200 gives 40, while 100 is raised to 24.
    const int iconSize = int(std::clamp(inner.width() / 5, 24.0, 48.0));
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont hintFont = font();
    hintFont.setPixelSize(12);
    const int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect measure = inner.toRect();
    // Measured with the same fonts, flags and nearly the same width as the drawing below, so the
    // wrapped lines fit the heights reserved for them. A change to the flags or fonts must reach
    // both places.
    const QRect titleRect = QFontMetrics(titleFont).boundingRect(measure, textFlags, title());
    const QRect hintRect = QFontMetrics(hintFont).boundingRect(measure, textFlags, hint());
    const int gap = 10;
    const double total = iconSize + gap + titleRect.height() + 6 + hintRect.height();
    // The column is centred as a whole; one taller than the inner area sticks out equally above
    // and below.
    double y = inner.center().y() - total / 2;
    const QColor muted = theme::secondaryText;
    p.drawPixmap(QPointF(inner.center().x() - iconSize / 2.0, y),
                 shellIcon(QStringLiteral("video_collection"), muted).pixmap(iconSize, iconSize));
    y += iconSize + gap;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(inner.left(), y, inner.width(), titleRect.height()), textFlags, title());
    y += titleRect.height() + 6;
    p.setFont(hintFont);
    p.setPen(muted);
    p.drawText(QRectF(inner.left(), y, inner.width(), hintRect.height()), textFlags, hint());
}

void EmptyPreviewPlaceholder::dragEnterEvent(QDragEnterEvent* event) {
    const std::optional<AssetDrop> payload = assetDropOf(event->mimeData());
    if (!payload || !accepts(*payload)) {
        event->ignore();
        setHovering(false);
        return;
    }
    // A drag from the library enters the view beside the box; it is taken here all the same, or no
    // move would follow it onto the box. The moves accept it only over the box.
    event->acceptProposedAction();
    setHovering(boxRect().contains(event->position()));
}

void EmptyPreviewPlaceholder::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<AssetDrop> payload = assetDropOf(event->mimeData());
    // Decided afresh on each move, so the highlight and the accepted state follow the pointer in
    // and out of the box.
    const bool ok = payload && accepts(*payload) && boxRect().contains(event->position());
    if (ok) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    setHovering(ok);
}

void EmptyPreviewPlaceholder::dragLeaveEvent(QDragLeaveEvent* event) {
    setHovering(false);
    QWidget::dragLeaveEvent(event);
}

void EmptyPreviewPlaceholder::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here, whether
    // or not the drop is taken.
    setHovering(false);
    const std::optional<AssetDrop> payload = assetDropOf(event->mimeData());
    // The position is tested again because entering the view is accepted even beside the box.
    if (!payload || !accepts(*payload) || !boxRect().contains(event->position())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The callback is optional; without one the drop is still accepted and nothing follows.
    if (onDrop_) onDrop_(*payload);
}

void EmptyPreviewPlaceholder::changeEvent(QEvent* event) {
    // title() and hint() look up their texts on every paint, so there is no stored string to
    // refresh.
    if (event->type() == QEvent::LanguageChange) update();
    QWidget::changeEvent(event);
}

void EmptyPreviewPlaceholder::setHovering(bool on) {
    // Move events arrive in quick succession; repainting only on a change keeps them cheap.
    if (hovering_ == on) return;
    hovering_ = on;
    update();
}

}  // namespace cutloom
