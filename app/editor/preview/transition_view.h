#pragma once
// The change from an outgoing picture A to an incoming picture B at a progress 0 … 1, for every
// TransitionType. Each type is drawn by one TransitionShape; the shapes that reveal B gradually are
// driven by transitionRevealAt, B's opacity at any point of the frame, which the gradient masks
// sample. Everything is computed from the inputs at each paint: no state, no timer, no outside
// program. renderTransition draws with QPainter on the CPU; TransitionView is the widget that
// paints through it. UI thread only (the free functions are pure and can be used anywhere).

#include "app/model/enums.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace cutloom {

TransitionShape transitionShapeOf(TransitionType type);

// t² × (3 − 2t) with t = (x − e0) / (e1 − e0) clamped to 0 … 1.
double smoothstep(double e0, double e1, double x);
// 0 at the centre of the frame, 1 at its corners; u, v from 0 to 1, a the width-to-height ratio.
double centreDistance(double u, double v, double a);
// A's scale in the zoom shape: 1 at p = 0, growing to 100 at p = 0.5 and staying there.
double zoomOutgoingScale(double p);
// The width-to-height ratio of an area, 1 when the height is 0.
double transitionAspect(double width, double height);
// The progress used for drawing: clamped to 0 … 1 (NaN counts as 0).
double transitionProgress(double progress);
// The opacity of B at (u, v) (0 … 1 from the left and top edges) for a type at progress p.
double transitionRevealAt(TransitionType type, double p, double u, double v, double a);
// The horizontal blur of hBlur: 40 × min(p, 1 − p), or 0 (no blur) below 0.5.
double transitionBlurSigma(TransitionType type, double p);

// Blurs an image along its rows only with a Gaussian of the given sigma (in pixels), extending the
// edge pixels beyond the border; from a sigma of 3 on, three box filters of matching variance stand
// in for the kernel. A sigma under 0.5 returns the image unchanged. Rows run on the global pool.
QImage blurHorizontally(const QImage& image, double sigma);

// An offset in fractions of the picture's own width and height.
struct SlideOffsets {
    QPointF outgoing;
    QPointF incoming;
    bool operator==(const SlideOffsets&) const = default;
};

// Where the slide shape puts both pictures in an area (the area clips them).
struct SlideLayout {
    QRectF outgoing;
    QRectF incoming;
    bool operator==(const SlideLayout&) const = default;
};

class TransitionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaskStops = 48;
    static constexpr int kSweepStops = 360;
    static constexpr double kBlurPerProgress = 40.0;

    explicit TransitionView(QWidget* parent = nullptr);

    TransitionType type() const { return type_; }
    double progress() const { return progress_; }
    const QImage& outgoing() const { return outgoing_; }
    const QImage& incoming() const { return incoming_; }
    void setType(TransitionType type);
    void setProgress(double progress);
    void setOutgoing(const QImage& image);
    void setIncoming(const QImage& image);

    // The same function as transitionRevealAt.
    static double alphaAt(TransitionType type, double p, double x, double y, double aspect) {
        return transitionRevealAt(type, p, x, y, aspect);
    }
    // The offsets of A and B for a slide type; (0, 0) for both for any other type.
    static SlideOffsets slideOffsets(TransitionType type, double p);
    // The rectangles A and B are drawn into: the area shifted by each offset times its size.
    static SlideLayout slideLayer(const QRectF& area, TransitionType type, double p);
    // The n + 1 positions j / n, j = 0 … n.
    static std::vector<double> maskStops(int n = kMaskStops);
    // For each position of maskStops(n): white at the opacity f(t) clamped to 0 … 1.
    static std::vector<QColor> maskColours(const std::function<double(double)>& f, int n = kMaskStops);

    // B's opacity at a stop position t of each gradient shape's mask.
    static std::function<double(double)> horizontalSample(TransitionType type, double p, double aspect);
    static std::function<double(double)> verticalSample(TransitionType type, double p, double aspect);
    static std::function<double(double)> circleSample(TransitionType type, double p, double aspect);
    static std::function<double(double)> sweepSample(TransitionType type, double p, double aspect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransitionType type_ = TransitionType::fade;
    double progress_ = 0.0;
    QImage outgoing_;
    QImage incoming_;
};

// Draws the transition of `type` at `progress` from `outgoing` to `incoming` filling `area` and
// clipped to it. Both pictures are stretched to the area. The painter's state is left as found.
void renderTransition(QPainter& painter, const QRectF& area, TransitionType type, double progress,
                      const QImage& outgoing, const QImage& incoming);

}  // namespace cutloom
