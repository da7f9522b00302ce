/*
 * Builds a row from a text label and a pill that paints its own background, and keeps the pill's
 * text and visibility in step with the count. The constructor passes its count through setCount,
 * so the first state and later changes take the same path.
 */
#include "app/ui/count_tab_label.h"
#include "app/ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace cutloom {

namespace {
// The count in its pill; the corners are drawn here, as a style sheet radius above half the height
// would not be.
class CountPill : public QLabel {
public:
    explicit CountPill(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignCenter);
        setContentsMargins(6, 1, 6, 1);
        setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700;"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 26));
        // At most half the height, so the ends stay round on a low pill: 16 px high gives radius
        // 8, 24 px high gives 10.
        const qreal radius = std::min<qreal>(10, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        // QLabel's own paintEvent opens a painter on this widget, and only one may be active at a
        // time, so this one ends before the text is drawn over the background.
        p.end();
        QLabel::paintEvent(event);
    }
};
}  // namespace

CountTabLabel::CountTabLabel(const QString& label, int count, QWidget* parent)
    : QWidget(parent), count_(count), text_(plainLabel(label, this)), pill_(new CountPill(this)) {
    setObjectName(QStringLiteral("countTabLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    text_->setObjectName(QStringLiteral("countTabText"));
    row->addWidget(text_, 0, Qt::AlignVCenter);
    pill_->setObjectName(QStringLiteral("countTabPill"));
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    for (QLabel* part : {text_, pill_}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCount(count);
}

QString CountTabLabel::label() const { return text_->text(); }

void CountTabLabel::setLabel(const QString& label) { text_->setText(label); }

void CountTabLabel::setCount(int count) {
    count_ = count;
    pill_->setText(QString::number(count));
    // A hidden pill takes no room in the row, so a count of 0 or below leaves just the text.
    pill_->setVisible(hasPill());
}

}  // namespace cutloom
