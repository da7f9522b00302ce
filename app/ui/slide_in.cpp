/*
 * Turns animation progress into opacity and offset for two kinds of entrance. Free functions
 * compute a frame from the progress and know nothing of widgets; the widgets store that frame and
 * apply it. SlideIn runs its own clock and moves the real child, while StaggeredSlideIn reads a
 * clock shared with its siblings and shifts just the painted picture. Both keep the last frame so
 * that a resize can place things again, and both switch their effect off once the content has
 * settled.
 */
#include "app/ui/slide_in.h"

#include "app/model/keyframe_motion.h"

#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>

namespace cutloom {

// Progress outside 0 to 1 is clamped, so the ends are exact start and rest positions. The curve is
// built once and reused.
double slideInCurve(double progress) {
    static const Easing curve = Easing::custom(0.215, 0.61, 0.355, 1);
    return evaluateEasing(curve, std::clamp(progress, 0.0, 1.0));
}

// Opacity and shift come from the same eased value, so they finish together. With an eased value
// of 0.5 the shift is 0.04 going forward and -0.04 going back: 16 px to the right or left at a
// width of 400.
SlideInFrame slideInFrame(double progress, bool forward) {
    const double c = slideInCurve(progress);
    const double shift = (1 - c) * SlideIn::kShift;
    return {c, forward ? shift : -shift};
}

// Item 3 starts at 0.18. From item 10 on the start stays at 0.6, so later items enter together and
// still finish in time; a negative index counts as 0.
double staggerStart(int index) { return std::min(std::max(index, 0) * 0.06, 0.6); }

// The latest start is 0.6, so each item gets a stretch of about 0.4. That keeps the division in
// staggerFrame() away from zero.
double staggerEnd(int index) { return std::min(staggerStart(index) + 0.4, 1.0); }

StaggerFrame staggerFrame(double parentProgress, int index) {
    static const Easing curve = Easing::custom(0, 0, 0.58, 1);
    const double start = staggerStart(index);
    const double end = staggerEnd(index);
    // Item 5 runs from 0.3 to 0.7, so a parent progress of 0.5 is halfway for it. Before its start
    // it stays at 0, after its end at 1.
    const double local = std::clamp((parentProgress - start) / (end - start), 0.0, 1.0);
    const double e = evaluateEasing(curve, local);
    return {e, (1 - e) * 0.25};
}

// ---------------------------------------------------------------------------------------------

SlideIn::SlideIn(QWidget* child, const QVariant& key, bool forward, QWidget* parent)
    : QWidget(parent), child_(child), key_(key), forward_(forward) {
    child_->setParent(this);
    fade_ = new QGraphicsOpacityEffect(this);
    child_->setGraphicsEffect(fade_);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kDurationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { apply(value.toDouble()); });
    connect(animation_, &QAbstractAnimation::finished, this, [this] { apply(1); });
    // Hides the child until the first show. `pending_` starts out true, so showEvent() then starts
    // the clock.
    apply(0);
}

void SlideIn::setKey(const QVariant& key, bool forward) {
    if (key == key_) {
        return;
    }
    key_ = key;
    // The direction has to be stored before play(), which applies the first frame at once and
    // reads it.
    forward_ = forward;
    play();
}

// Goes back to the first frame even while hidden, so the old content never flashes at its resting
// place on the next show. A hidden widget just notes that an entrance is due and showEvent()
// starts it, so that it does not run unseen.
void SlideIn::play() {
    animation_->stop();
    apply(0);
    if (isVisible()) {
        pending_ = false;
        animation_->start();
    } else {
        pending_ = true;
    }
}

void SlideIn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hiding and showing again without a new key does not replay the entrance, because the flag is
    // cleared when the clock starts.
    if (pending_) {
        pending_ = false;
        animation_->start();
    }
}

void SlideIn::apply(double progress) {
    frame_ = slideInFrame(progress, forward_);
    // Settled content paints directly again, without the offscreen pass of the fade.
    fade_->setEnabled(frame_.opacity < 1);
    fade_->setOpacity(frame_.opacity);
    // The child keeps the full size and is moved by a share of the width: at 400 px a forward
    // entrance starts 32 px to the right. What sticks out is clipped by this widget.
    child_->setGeometry(rect().translated(qRound(frame_.shift * width()), 0));
}

void SlideIn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Uses the stored frame, so a resize in the middle of an entrance keeps its progress and just
    // recomputes the pixels.
    child_->setGeometry(rect().translated(qRound(frame_.shift * width()), 0));
}

// No layout holds the child, so its size wishes are passed on by hand, including the height that
// wrapped text needs at a given width.
QSize SlideIn::sizeHint() const { return child_->sizeHint(); }
QSize SlideIn::minimumSizeHint() const { return child_->minimumSizeHint(); }
bool SlideIn::hasHeightForWidth() const { return child_->hasHeightForWidth(); }
int SlideIn::heightForWidth(int width) const { return child_->heightForWidth(width); }

// ---------------------------------------------------------------------------------------------

// Draws the item faded and lowered; its bounds reach down by the drop so nothing is cut off.
class StaggeredSlideIn::Effect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // The bounds depend on the drop, so they are renewed before the repaint; otherwise the lowered
    // part could be cut off or left behind.
    void set(double opacity, double dropPixels) {
        opacity_ = opacity;
        drop_ = dropPixels;
        updateBoundingRect();
        update();
    }
    // An item 100 px high with a drop of 25 gets bounds 125 px high, covering both its place and
    // the lowered picture.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(rect.translated(0, drop_)); }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0) {
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) {
            return;
        }
        painter->save();
        // The pixmap and its offset are already in device coordinates. Leaving the painter's
        // transform in place would apply the position twice.
        painter->setWorldTransform(QTransform());
        painter->setOpacity(opacity_);
        painter->drawPixmap(offset + QPointF(0, drop_), pixmap);
        painter->restore();
    }

private:
    double opacity_ = 0;
    double drop_ = 0;
};

StaggeredSlideIn::StaggeredSlideIn(QVariantAnimation* entrance, int index, QWidget* child, QWidget* parent)
    : QWidget(parent), entrance_(entrance), index_(index), child_(child) {
    child_->setParent(this);
    // The effect sits on this wrapper rather than on the child, so the child's geometry and any
    // effect of its own stay untouched.
    effect_ = new Effect(this);
    setGraphicsEffect(effect_);
    if (entrance_ != nullptr) {
        // Every step of the clock, and a jump to a time while paused, changes the value. (Not the
        // state: an animation announces its stop while it is being destroyed.)
        connect(entrance_, &QVariantAnimation::valueChanged, this, [this] { follow(); });
    }
    follow();
}

void StaggeredSlideIn::follow() {
    // A missing or destroyed clock, or one with no duration, counts as finished. This also avoids
    // dividing by zero. The time is read rather than the animation's value, so its value range and
    // easing have no influence.
    double progress = 1;
    if (entrance_ != nullptr && entrance_->duration() > 0) {
        progress = double(entrance_->currentTime()) / entrance_->duration();
    }
    frame_ = staggerFrame(progress, index_);
    const bool settled = frame_.opacity >= 1 && frame_.drop <= 0;
    effect_->setEnabled(!settled);
    if (!settled) {
        // The drop is a share of the height turned into pixels here, which is why resizeEvent()
        // calls this method again.
        effect_->set(frame_.opacity, frame_.drop * height());
    }
}

void StaggeredSlideIn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    child_->setGeometry(rect());
    follow();
}

QSize StaggeredSlideIn::sizeHint() const { return child_->sizeHint(); }
QSize StaggeredSlideIn::minimumSizeHint() const { return child_->minimumSizeHint(); }

}  // namespace cutloom
