#pragma once
// The soft moving backdrop of the first-run screens: three colour glows drifting on small circles
// and eighteen faint curves from pink to blue swaying with the animation value t (0..1, one turn of
// the loop). A pure paint function of (painter, size, t): nothing that depends on t is kept between
// frames (only scratch images, to spare allocations), so any t can be drawn at any time and in any
// order. Software painting of a 1360 x 860 frame takes a few milliseconds.

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

namespace cutloom {

// 0 at whole numbers, 1 half-way: 0.5 - 0.5 cos(2 pi (x + phase)). Used for breathing sizes.
double pulseWave(double x, double phase = 0);

class GlowPainter {
public:
    explicit GlowPainter(double t) : t_(t) {}
    double t() const { return t_; }
    // Draws over whatever is already painted (the caller fills the background first).
    void paint(QPainter& painter, const QSizeF& size) const;
    // The same picture on a background of one colour, painted in its place (cheaper than filling
    // the area and painting over it).
    void paintOn(QPainter& painter, const QSizeF& size, const QColor& background) const;
    // A new frame is needed only when the value moved.
    bool shouldRepaint(const GlowPainter& previous) const { return previous.t_ != t_; }

    // Where the glows stand for t on an area of `size` (for the painter and for its checks).
    struct Glow {
        double x;
        double y;
        double radius;
    };
    static Glow redGlow(const QSizeF& size, double t);
    static Glow blueGlow(const QSizeF& size, double t);
    static Glow amberGlow(const QSizeF& size, double t);

private:
    void paintGlows(QPainter& painter, const QSizeF& size, const std::optional<QColor>& background) const;

    double t_;
};

}  // namespace cutloom
