#pragma once
// The drawings under the intro carousel's illustrations, one per step that has one. Each is a pure
// paint function of the few animation values the illustration computes for its frame (like
// GlowPainter): nothing is kept between frames, so any value can be drawn at any time. The
// illustration lays its icons, labels and badges over the drawing as ordinary views. Each paints on
// the size it is given from its top-left corner: 440 x 300 (IntroTranslatePainter: 380 x 110).
// UI thread (QPainter on widgets), or any thread on an image.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QPair>
#include <QSizeF>

class QPainter;

namespace cutloom {

namespace intro_palette {
inline const QColor pink{0xFF, 0x4D, 0x6D};
inline const QColor amber{0xFF, 0xB0, 0x20};
inline const QColor blue{0x3D, 0xA5, 0xF4};
inline const QColor green{0x34, 0xC7, 0x59};
inline const QColor purple{0xB5, 0x7C, 0xFF};
inline const QColor surface{0x1C, 0x1C, 0x22};
}  // namespace intro_palette

// The ring of platforms and the beam from the active tile to the centre; the beam fades as the dot
// travels (`travel` 0..1).
class IntroImportPainter {
public:
    IntroImportPainter(QPointF centre, QPointF tile, double travel, QColor colour)
        : centre_(centre), tile_(tile), travel_(travel), colour_(colour) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    // The colour alone changes with the tile, so it asks for no new frame.
    bool shouldRepaint(const IntroImportPainter& previous) const {
        return previous.travel_ != travel_ || previous.tile_ != tile_;
    }

private:
    QPointF centre_;
    QPointF tile_;
    double travel_;
    QColor colour_;
};

// A wide frame with a person at `faceX`, darkened outside the 9:16 window, the window's outline and
// a breathing focus bracket round the face.
class IntroAutoReframePainter {
public:
    IntroAutoReframePainter(QRectF frame, double faceX, double windowLeft, double windowWidth, double t)
        : frame_(frame), faceX_(faceX), windowLeft_(windowLeft), windowWidth_(windowWidth), t_(t) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    // Its other inputs follow from t.
    bool shouldRepaint(const IntroAutoReframePainter& previous) const { return previous.t_ != t_; }

private:
    QRectF frame_;
    double faceX_;
    double windowLeft_;
    double windowWidth_;
    double t_;
};

// A clip card above a four-row timeline with markers and a playhead at x(t).
class IntroCanvasPainter {
public:
    explicit IntroCanvasPainter(double t) : t_(t) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const IntroCanvasPainter& previous) const { return previous.t_ != t_; }

    // A fraction of the timeline in pixels: 46 + 348 p.
    static double timelineX(double fraction) { return 46 + 348 * fraction; }
    // The second segment of the blue row, as fractions of the timeline, for t.
    static QPair<double, double> movingSegment(double t);

private:
    double t_;
};

// The render ring: a faint ring and an arc over e x 360 degrees from the top, clockwise.
class IntroNoCostPainter {
public:
    explicit IntroNoCostPainter(double eased) : e_(eased) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const IntroNoCostPainter& previous) const { return previous.e_ != e_; }
    static constexpr double kRadius = 92;
    static constexpr double kWidth = 14;

private:
    double e_;
};

// Forty-four bars of a voice waveform, coloured where it has been played (f < t).
class IntroTranslatePainter {
public:
    explicit IntroTranslatePainter(double t) : t_(t) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const IntroTranslatePainter& previous) const { return previous.t_ != t_; }
    static constexpr int kBars = 44;
    // Half the height of bar j at t on a drawing `height` high.
    static double barHalfHeight(int j, double t, double height);

private:
    double t_;
};

// A computer under a dashed, turning ring with three video tiles orbiting it.
class IntroPrivacyPainter {
public:
    explicit IntroPrivacyPainter(double t) : t_(t) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const IntroPrivacyPainter& previous) const { return previous.t_ != t_; }
    // Where video tile j (0..2) stands around `centre` at t.
    static QPointF tileCentre(int j, double t, QPointF centre);

private:
    double t_;
};

}  // namespace cutloom
