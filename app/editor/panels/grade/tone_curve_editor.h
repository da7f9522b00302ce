#pragma once
// The tone-curve control of the grading panel: a square (side = min(width, 240), centred) showing
// the channel's curve with its points. A drag that starts on a point moves it (the end points only
// up and down); a drag that starts away from every point adds one there at once and moves it; a
// plain tap does nothing; a double click on an inner point removes it. Every change reports the
// whole list, ends included. The widget keeps only the index of the dragged point. UI thread only.

#include "app/editor/preview/grade_painters.h"
#include "app/model/color_grade.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

// The points as the editor shows them: (0, 0) first when the list is empty or starts right of 0,
// (1, 1) last when it ends left of 1.
std::vector<CurvePoint> toneCurveDisplayPoints(const std::vector<CurvePoint>& points);
// The first display point within 14 px of the pointer (pixels of a square of `side`); none on a miss.
std::optional<int> hitToneCurvePoint(const std::vector<CurvePoint>& display, QPointF pointer, double side);
// The list with a new point at the pointer, sorted by x, and the new point's index.
std::pair<std::vector<CurvePoint>, int> addToneCurvePoint(std::vector<CurvePoint> display, QPointF pointer, double side);
// The list with point `index` moved to the pointer: x stays 0 / 1 for the ends, else it stays
// 0.01 inside its neighbours (in the middle between them when they are under 0.02 apart); y is
// clamped to 0..1.
std::vector<CurvePoint> moveToneCurvePoint(std::vector<CurvePoint> display, int index, QPointF pointer, double side);

class ToneCurveEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 240;
    static constexpr double kHitRadius = 14;

    ToneCurveEditor(std::vector<CurvePoint> points, QColor colour,
                    std::function<void(std::vector<CurvePoint>)> onChanged, QWidget* parent = nullptr);

    // Shows another list and colour without reporting (a drag in progress keeps its index).
    void setCurve(std::vector<CurvePoint> points, QColor colour);
    const std::vector<CurvePoint>& points() const { return points_; }
    std::vector<CurvePoint> displayPoints() const { return toneCurveDisplayPoints(points_); }
    std::optional<int> draggedIndex() const { return dragged_; }
    double side() const;
    // Where a curve position (0..1) is in the widget.
    QPointF pixelOf(const CurvePoint& point) const;

    QSize sizeHint() const override { return {kMaxSide, kMaxSide}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::min(width, kMaxSide); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The pointer in the square's own coordinates.
    QPointF inSquare(QPointF widgetPos) const;
    void report(std::vector<CurvePoint> points);

    std::vector<CurvePoint> points_;
    QColor colour_;
    std::function<void(std::vector<CurvePoint>)> onChanged_;
    std::optional<QPointF> pressAt_;
    std::optional<int> dragged_;
};

}  // namespace cutloom
