#pragma once
// Entrances of the first-run screens.
//
// SlideIn: content that fades in while sliding a little sideways into place over 420 ms, eased by
// the cubic curve (0.215, 0.61, 0.355, 1): its opacity is the eased value c and it stands
// (1 - c) x 8 % of its width off its place, on the right when it came forward, on the left
// otherwise. The content itself is moved, so pointer hits follow it. Its owner gives it a key (the
// intro's step number): a new key plays the entrance again, the same key does not.
//
// StaggeredSlideIn: one item of a list that enters with the others one after the other: item i
// animates over the stretch [min(0.06 i, 0.6), min(start + 0.4, 1)] of a shared parent animation,
// eased by the cubic curve (0, 0, 0.58, 1), fading in while rising from a quarter of its height
// below its place. Only the drawing moves; the item stays where the layout put it.

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace cutloom {

// The look of a SlideIn at linear progress 0..1: opacity and the sideways shift as a signed share
// of its width (positive: to the right).
struct SlideInFrame {
    double opacity;
    double shift;
};
double slideInCurve(double progress);
SlideInFrame slideInFrame(double progress, bool forward);

// The look of item `index` of a StaggeredSlideIn at the parent's linear progress 0..1: opacity and
// how far below its place it stands, as a share of its height.
struct StaggerFrame {
    double opacity;
    double drop;
};
double staggerStart(int index);
double staggerEnd(int index);
StaggerFrame staggerFrame(double parentProgress, int index);

class SlideIn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 420;
    static constexpr double kShift = 0.08;

    // Plays its entrance the first time it is shown.
    SlideIn(QWidget* child, const QVariant& key, bool forward, QWidget* parent = nullptr);

    // The owner's rebuild: a key other than the current one plays the entrance again in the given
    // direction; the same key leaves the content where it is, whatever `forward` says.
    void setKey(const QVariant& key, bool forward);
    const QVariant& key() const { return key_; }
    bool forward() const { return forward_; }
    QWidget* content() const { return child_; }
    QVariantAnimation* animation() const { return animation_; }
    // The current look (progress of the running entrance; 1 once it has played).
    SlideInFrame frame() const { return frame_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void apply(double progress);
    void play();

    QWidget* child_;
    QVariant key_;
    bool forward_;
    bool pending_ = true;
    QVariantAnimation* animation_;
    QGraphicsOpacityEffect* fade_;
    SlideInFrame frame_{0, 0};
};

class StaggeredSlideIn : public QWidget {
    Q_OBJECT
public:
    // `entrance` runs from 0 to its duration once (the screen's 700 ms entrance); the item follows
    // its current time, and stands in full once the entrance is gone.
    StaggeredSlideIn(QVariantAnimation* entrance, int index, QWidget* child, QWidget* parent = nullptr);

    int index() const { return index_; }
    QWidget* content() const { return child_; }
    StaggerFrame frame() const { return frame_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QPointer<QVariantAnimation> entrance_;
    int index_;
    QWidget* child_;
    class Effect;
    Effect* effect_;
    StaggerFrame frame_{0, 0};
};

}  // namespace cutloom
