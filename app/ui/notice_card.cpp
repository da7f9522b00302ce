#include "app/ui/notice_card.h"

#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

NoticeCard::NoticeCard(QWidget* child, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent), child_(child), tint_(std::move(tint)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    if (child_ != nullptr) layout->addWidget(child_);
}

QColor NoticeCard::fillColour() const {
    QColor c = tint_.value_or(QColor(Qt::white));
    c.setAlphaF(0.05f);
    return c;
}

QColor NoticeCard::borderColour() const {
    if (!tint_) return QColor(255, 255, 255, 20);
    QColor c = *tint_;
    c.setAlphaF(0.4f);
    return c;
}

void NoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill under the whole card, the 1-px border over its outermost pixels (drawn on the
    // half-pixel line inside the edge, so it covers exactly one pixel).
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour());
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setPen(QPen(borderColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

}  // namespace cutloom
