/*
 * Turns mouse gestures on a square into edits of a list of curve points. The free functions do the
 * geometry without any widget state: they take a display list and a pointer in square pixels,
 * where y grows downward, and work in curve units, where y grows upward. A press only records its
 * position; the first move past the drag distance picks or inserts a point, and later moves shift
 * that point by index. Each edit goes through report, which stores the full list before telling
 * the host, so the next mouse event builds on it.
 */
#include "app/editor/panels/grade/tone_curve_editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace cutloom {

// The front is completed first so that back() has an element to read: an empty list becomes (0,
// 0), (1, 1), and a lone (0.3, 0.5) gets an end on both sides. A list that already spans 0 to 1
// comes back unchanged, which keeps a dragged index valid from one report to the next.
std::vector<CurvePoint> toneCurveDisplayPoints(const std::vector<CurvePoint>& points) {
    std::vector<CurvePoint> out = points;
    if (out.empty() || out.front().x > 0) out.insert(out.begin(), CurvePoint{0, 0});
    if (out.back().x < 1) out.push_back(CurvePoint{1, 1});
    return out;
}

std::optional<int> hitToneCurvePoint(const std::vector<CurvePoint>& display, QPointF pointer, double side) {
    for (std::size_t i = 0; i < display.size(); ++i) {
        // Curve units become square pixels with y flipped: with a side of 240, the point (0.5,
        // 0.25) lies at (120, 180). The first point in list order within the radius wins, even
        // when a later one is nearer.
        const QPointF at(display[i].x * side, (1 - display[i].y) * side);
        if (std::hypot(at.x() - pointer.x(), at.y() - pointer.y()) < ToneCurveEditor::kHitRadius) return int(i);
    }
    return std::nullopt;
}

std::pair<std::vector<CurvePoint>, int> addToneCurvePoint(std::vector<CurvePoint> display, QPointF pointer, double side) {
    // A side of zero would divide by zero, so 1 stands in for it. With a side of 200, a pointer at
    // (50, 50) gives the point (0.25, 0.75); a pointer outside the square is clamped to its edge.
    const double s = side > 0 ? side : 1;
    const CurvePoint made{std::clamp(pointer.x() / s, 0.0, 1.0), std::clamp(1 - pointer.y() / s, 0.0, 1.0)};
    // After the points of the same x, so that the new one is found where it was put.
    auto at = std::upper_bound(display.begin(), display.end(), made.x, [](double x, const CurvePoint& p) { return x < p.x; });
    const int index = int(at - display.begin());
    display.insert(at, made);
    return {std::move(display), index};
}

std::vector<CurvePoint> moveToneCurvePoint(std::vector<CurvePoint> display, int index, QPointF pointer, double side) {
    if (index < 0 || index >= int(display.size())) return display;
    const double s = side > 0 ? side : 1;
    const int last = int(display.size()) - 1;
    double x;
    if (index == 0) {
        x = 0;
    } else if (index == last) {
        x = 1;
    } else {
        // The margin keeps inner points in strict x order: between neighbours at 0.2 and 0.5 the
        // point can travel from 0.21 to 0.49.
        const double low = display[std::size_t(index - 1)].x + 0.01;
        const double high = display[std::size_t(index + 1)].x - 0.01;
        // Neighbours under 0.02 apart leave no room inside them: the point keeps to their middle
        // (std::clamp with low above high is undefined).
        x = low <= high ? std::clamp(pointer.x() / s, low, high)
                        : (display[std::size_t(index - 1)].x + display[std::size_t(index + 1)].x) / 2;
    }
    display[std::size_t(index)] = CurvePoint{x, std::clamp(1 - pointer.y() / s, 0.0, 1.0)};
    return display;
}

ToneCurveEditor::ToneCurveEditor(std::vector<CurvePoint> points, QColor colour,
                                 std::function<void(std::vector<CurvePoint>)> onChanged, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), colour_(colour), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("toneCurveEditor"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(120, 120);
    setCursor(Qt::CrossCursor);
}

void ToneCurveEditor::setCurve(std::vector<CurvePoint> points, QColor colour) {
    if (points == points_ && colour == colour_) return;
    points_ = std::move(points);
    colour_ = colour;
    update();
}

double ToneCurveEditor::side() const { return std::min({double(width()), double(height()), double(kMaxSide)}); }

QPointF ToneCurveEditor::inSquare(QPointF widgetPos) const {
    // The square is centred; its coordinates run left to right whatever the page's direction (the
    // curve's black stays on the left).
    const double s = side();
    return widgetPos - QPointF((width() - s) / 2, (height() - s) / 2);
}

QPointF ToneCurveEditor::pixelOf(const CurvePoint& point) const {
    const double s = side();
    return QPointF((width() - s) / 2 + point.x * s, (height() - s) / 2 + (1 - point.y) * s);
}

void ToneCurveEditor::report(std::vector<CurvePoint> points) {
    // Stored before the callback runs, so a host that hands the same list and colour straight back
    // through setCurve finds nothing to change.
    points_ = points;
    update();
    if (onChanged_) onChanged_(std::move(points));
}

void ToneCurveEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side();
    p.translate((width() - s) / 2, (height() - s) / 2);
    ToneCurvePainter{toneCurveDisplayPoints(points_), colour_}.paint(p, s);
}

void ToneCurveEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position();
    QWidget::mousePressEvent(event);
}

void ToneCurveEditor::mouseMoveEvent(QMouseEvent* event) {
    // A double click clears pressAt_, so moving with the button still held after one does not
    // begin a drag.
    if (!(event->buttons() & Qt::LeftButton) || !pressAt_) return;
    const double s = side();
    if (!dragged_) {
        // The threshold applies only until a point is picked; after that even the smallest move
        // counts, including one back towards the press position.
        if ((event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // The drag starts where the button went down.
        const std::vector<CurvePoint> display = toneCurveDisplayPoints(points_);
        const QPointF start = inSquare(*pressAt_);
        if (const std::optional<int> hit = hitToneCurvePoint(display, start, s)) {
            dragged_ = *hit;
        } else {
            auto [added, index] = addToneCurvePoint(display, start, s);
            dragged_ = index;
            report(std::move(added));
        }
    }
    // Built again from points_ because report may just have replaced it with the list that
    // contains the inserted point.
    const std::vector<CurvePoint> display = toneCurveDisplayPoints(points_);
    // setCurve can shorten the list in mid-drag, which may leave the kept index past the end.
    if (*dragged_ >= int(display.size())) return;
    std::vector<CurvePoint> moved = moveToneCurvePoint(display, *dragged_, inSquare(event->position()), s);
    // A pointer held against a limit yields the same list, and the host is not told again.
    if (moved != display) report(std::move(moved));
}

void ToneCurveEditor::mouseReleaseEvent(QMouseEvent* event) {
    pressAt_.reset();
    dragged_.reset();
    QWidget::mouseReleaseEvent(event);
}

void ToneCurveEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    pressAt_.reset();
    if (event->button() != Qt::LeftButton) return;
    std::vector<CurvePoint> display = toneCurveDisplayPoints(points_);
    const std::optional<int> hit = hitToneCurvePoint(display, inSquare(event->position()), side());
    // The first and last display points cannot be removed; only a point between them is erased.
    if (!hit || *hit == 0 || *hit == int(display.size()) - 1) return;
    display.erase(display.begin() + *hit);
    report(std::move(display));
}

}  // namespace cutloom
