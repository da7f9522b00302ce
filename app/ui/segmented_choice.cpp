#include "app/ui/segmented_choice.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

namespace cutloom {

namespace {
// A segment that also chooses itself on Enter and Return (QPushButton alone takes only Space).
class SegmentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The chosen segment's label is drawn bold (the stylesheet's :checked rule), but a button's size
    // follows its plain font: every segment keeps room for its bold label, so that none is clipped
    // when chosen and the row does not move when the choice does.
    QSize sizeHint() const override { return withBoldRoom(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return withBoldRoom(QPushButton::minimumSizeHint()); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    QSize withBoldRoom(QSize size) const {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const int extra = QFontMetrics(bold).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
        if (extra > 0) size.rwidth() += extra;
        return size;
    }
    // Tab enters a row on its chosen segment (the arrows then move the choice), as in a radio group.
    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        if (tabbed && !isChecked() && group() != nullptr) {
            if (QAbstractButton* chosen = group()->checkedButton()) chosen->setFocus(event->reason());
        }
    }
};

const QString kSegmentStyle = QStringLiteral(
    "QPushButton { background: transparent; border: 1px solid #3A3A44; border-radius: 0; padding: 6px 12px;"
    " color: rgba(255,255,255,210); }"
    "QPushButton:hover { background: rgba(255,255,255,15); }"
    "QPushButton:checked { background: rgba(255,77,109,56); border-color: #FF4D6D; color: white; font-weight: 600; }"
    "QPushButton:focus { border: 2px solid rgba(255,255,255,230); }"
    "QPushButton[edge=\"left\"] { border-top-left-radius: 16px; border-bottom-left-radius: 16px; }"
    "QPushButton[edge=\"right\"] { border-top-right-radius: 16px; border-bottom-right-radius: 16px; }"
    "QPushButton[edge=\"both\"] { border-radius: 16px; }");
}  // namespace

// Style sheet corners are physical: the row's outer ends are rounded, which in a right-to-left row
// are the first segment's right side and the last one's left side.
void SegmentedChoice::roundOuterEnds() {
    const QList<QAbstractButton*> all = buttons();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < all.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == all.size() - 1;
        QString edge;
        if (first && last) {
            edge = QStringLiteral("both");
        } else if (first || last) {
            edge = first != mirrored ? QStringLiteral("left") : QStringLiteral("right");
        }
        QAbstractButton* b = all[i];
        if (b->property("edge").toString() == edge) continue;
        b->setProperty("edge", edge);
        b->style()->unpolish(b);
        b->style()->polish(b);
        b->update();
    }
}

void SegmentedChoice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) roundOuterEnds();
}

SegmentedChoice::SegmentedChoice(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setStyleSheet(kSegmentStyle);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && id < values_.size()) Q_EMIT valueChanged(values_[id]);
    });
}

void SegmentedChoice::setSegments(const QList<Segment>& segments, const QVariant& selected) {
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    values_.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (int i = 0; i < segments.size(); ++i) {
        auto* b = new SegmentButton(segments[i].label, this);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        group_->addButton(b, i);
        row->addWidget(b);
        values_.append(segments[i].value);
    }
    roundOuterEnds();
    setValue(selected);
}

void SegmentedChoice::setLabels(const QStringList& labels) {
    const auto all = buttons();
    for (int i = 0; i < all.size() && i < labels.size(); ++i) all[i]->setText(labels[i]);
}

QList<QAbstractButton*> SegmentedChoice::buttons() const {
    QList<QAbstractButton*> list;
    for (int i = 0; i < values_.size(); ++i) list.append(group_->button(i));
    return list;
}

QVariant SegmentedChoice::value() const {
    const int id = group_->checkedId();
    return id >= 0 && id < values_.size() ? values_[id] : QVariant();
}

void SegmentedChoice::setValue(const QVariant& value) {
    const int index = values_.indexOf(value);
    if (index >= 0) {
        group_->button(index)->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

}  // namespace cutloom
