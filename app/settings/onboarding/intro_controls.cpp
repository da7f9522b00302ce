/*
 * Provides the controls around the intro pictures: a clickable step bar, a card that scales the
 * picture, and a language pill. A click on the bar only reports the segment through the callback;
 * the bar itself changes when setStep() is called, starting from whatever is lit at that moment.
 * The card owns its picture but shows it by rendering it inside its own paintEvent(), with scale
 * and height worked out from the picture's size. The pill draws a background and leaves the
 * language and the callback to its picker.
 */
#include "app/settings/onboarding/intro_controls.h"

#include "app/settings/onboarding/intro_frames.h"
#include "app/ui/intro_painters.h"
#include "app/ui/language_picker_button.h"
#include "app/ui/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace cutloom {

IntroStepIndicator::IntroStepIndicator(int step, std::function<void(int)> onJump, QWidget* parent)
    : QWidget(parent), step_(step), onJump_(std::move(onJump)), from_(kSteps), to_(kSteps) {
    setObjectName(QStringLiteral("introStepIndicator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < kSteps; ++i) {
        // Start and target are equal, so lit() gives the right value whatever progress_ is, and
        // the bar appears without animating.
        from_[std::size_t(i)] = to_[std::size_t(i)] = i <= step ? 1.0 : 0.0;
    }
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kAnimationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

double IntroStepIndicator::lit(int index) const {
    const auto i = std::size_t(std::clamp(index, 0, kSteps - 1));
    // An ease-out curve: the change is quick at first and slows towards the target.
    const double eased = intro_frames::cubicEase(0, 0, 0.58, 1, progress_);
    return from_[i] + (to_[i] - from_[i]) * eased;
}

void IntroStepIndicator::setStep(int step) {
    if (step == step_) return;
    for (int i = 0; i < kSteps; ++i) {
        // lit() has to be read before the target and progress_ are overwritten. A segment
        // interrupted at 0.4 on its way to 1 therefore continues from 0.4 instead of jumping.
        from_[std::size_t(i)] = lit(i);
        to_[std::size_t(i)] = i <= step ? 1.0 : 0.0;
    }
    step_ = step;
    progress_ = 0;
    animation_->stop();
    animation_->start();
    update();
}

QRectF IntroStepIndicator::segmentRect(int index) const {
    // The segments share what the 6 px gaps leave: seven of them on 400 px get (400 - 36) / 7 = 52
    // each. In right-to-left, index 0 takes the rightmost slot.
    const double w = (width() - 6.0 * (kSteps - 1)) / kSteps;
    const int slot = layoutDirection() == Qt::RightToLeft ? kSteps - 1 - index : index;
    return QRectF(slot * (w + 6), (height() - 5) / 2.0, w, 5);
}

void IntroStepIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kSteps; ++i) {
        const QRectF r = segmentRect(i);
        p.setBrush(QColor(255, 255, 255, 31));
        p.drawRoundedRect(r, 3, 3);
        const double l = lit(i);
        if (l > 0) {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, intro_palette::pink);
            g.setColorAt(1, intro_palette::amber);
            p.setOpacity(l);
            p.setBrush(g);
            p.drawRoundedRect(r, 3, 3);
            p.setOpacity(1);
        }
    }
}

void IntroStepIndicator::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        for (int i = 0; i < kSteps; ++i) {
            // The whole height and the gap beside each segment count as the segment.
            const QRectF r = segmentRect(i).adjusted(-3, -height(), 3, height());
            if (r.contains(event->position())) {
                if (onJump_) onJump_(i);
                return;
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

IntroImageCard::IntroImageCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("introImageCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void IntroImageCard::setChild(QWidget* child) {
    if (child == child_) return;
    // The card owns its child, so the old one is destroyed here and pointers to it become invalid.
    // The test above keeps a repeated call from deleting the child being set. Null leaves the card
    // empty.
    delete child_;
    child_ = child;
    if (child_) {
        // Drawn by the card at its scale. It stays a shown child, so that its own children are
        // drawn with it, but far outside the card, where it never paints itself.
        child_->setParent(this);
        child_->move(-20000, -20000);
        child_->show();
    }
    updateGeometry();
    update();
}

double IntroImageCard::childScale() const {
    if (!child_) return 1;
    const QSize natural = child_->size();
    const double room = std::max(0, width() - 2 * kPadding);
    // Shrinks to fit but doesn't enlarge: 220 px of room for a 440 px child gives 0.5, and 600 px
    // gives 1.
    return natural.width() > 0 ? std::min(1.0, room / natural.width()) : 1.0;
}

int IntroImageCard::heightForWidth(int width) const {
    // Without a child the card reserves the room of a 440 x 300 picture. At half scale that is 150
    // high plus the padding; rounding up keeps the last row from being cut.
    const QSize natural = child_ ? child_->size() : QSize(440, 300);
    const double scale = std::min(1.0, double(std::max(0, width - 2 * kPadding)) / std::max(1, natural.width()));
    return int(std::ceil(natural.height() * scale)) + 2 * kPadding;
}

QSize IntroImageCard::sizeHint() const { return {440 + 2 * kPadding, heightForWidth(440 + 2 * kPadding)}; }

QSize IntroImageCard::minimumSizeHint() const { return {120, heightForWidth(120)}; }

void IntroImageCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.setBrush(QColor(255, 255, 255, 10));
    // The half pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    if (!child_) return;
    const double scale = childScale();
    const QSizeF drawn = QSizeF(child_->size()) * scale;
    p.translate((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
    p.scale(scale, scale);
    // DrawChildren without the window background flag leaves the card's own surface visible behind
    // the picture. The painter's translation and scale apply to the child and its children alike.
    child_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

LanguagePill::LanguagePill(const QString& code, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("languagePill"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    // The picker draws the language icon before the code itself.
    picker_ = new LanguagePickerButton(code, std::move(onChanged), this);
    picker_->setObjectName(QStringLiteral("introLanguage"));
    row->addWidget(picker_);
}

void LanguagePill::setLanguage(const QString& code) { picker_->setLanguage(code); }

void LanguagePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    // Limiting the radius to half the height keeps the ends round when the pill is lower than 40
    // px.
    p.drawRoundedRect(rect(), std::min(20, height() / 2), std::min(20, height() / 2));
}

}  // namespace cutloom
