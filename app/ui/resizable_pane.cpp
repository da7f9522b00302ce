/*
 * Lets the user size a pane by a strip on its edge and keeps it within limits that follow the
 * window. The strip turns pointer movement into dragBy calls, which change the wanted size, store
 * it in the process-wide map and call applySize. The wanted size and the shown one are separate:
 * applySize clamps the first to the current window and fixes the widget's width or height. It runs
 * again when the pane is shown and when its window is resized.
 */
#include "app/ui/resizable_pane.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace cutloom {

// The numbers in these specs are the initial, minimum and maximum size, in that order, without the
// strip's thickness.
PaneSpec clippingReelPane() { return {QStringLiteral("clipping.reel"), PaneEdge::left, 440, 340, 900}; }
PaneSpec editorLibraryPane() { return {QStringLiteral("editor.library"), PaneEdge::right, 520, 220, 720}; }
PaneSpec editorPropertiesPane() { return {QStringLiteral("editor.properties"), PaneEdge::left, 340, 280, 640}; }
PaneSpec editorTimelinePane() { return {QStringLiteral("editor.timeline"), PaneEdge::top, 280, 160, 640}; }

QHash<QString, double>& paneSizes() {
    static QHash<QString, double> sizes;
    return sizes;
}

// The minimum wins over the window's share. With limits of 220 and 720, a window of 1000 gives
// 600, and one of 300 gives 220 instead of 180. The result is therefore not below the minimum,
// which std::clamp requires of its upper bound.
double paneEffectiveMaximum(double minimum, double maximum, double windowExtent) {
    return std::max(minimum, std::min(maximum, windowExtent * 0.6));
}

namespace {
constexpr int kHandleThickness = 7;

// The strip along the pane's edge: a centred hairline; the whole strip takes the pointer.
class PaneHandle : public QWidget {
public:
    PaneHandle(ResizablePane* pane, PaneEdge edge) : QWidget(pane), pane_(pane), edge_(edge) {
        setObjectName(QStringLiteral("paneHandle"));
        const bool vertical = edge == PaneEdge::top;
        setCursor(vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        if (vertical) {
            setFixedHeight(kHandleThickness);
        } else {
            setFixedWidth(kHandleThickness);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(255, 255, 255, 26));
        if (edge_ == PaneEdge::top) {
            p.drawLine(0, height() / 2, width(), height() / 2);
        } else {
            p.drawLine(width() / 2, 0, width() / 2, height());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // Global coordinates, because the strip itself moves as the pane changes size and
            // local ones would shift with it.
            last_ = event->globalPosition();
            dragging_ = true;
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            return;
        }
        const QPointF now = event->globalPosition();
        const double delta = edge_ == PaneEdge::top ? now.y() - last_.y() : now.x() - last_.x();
        // Each move passes on only the distance since the previous one, as dragBy adds to the
        // size.
        last_ = now;
        pane_->dragBy(delta);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The second press of a double click arrives as this event; movement before its
            // release must not start sizing again.
            dragging_ = false;
            pane_->resetSize();
        }
    }

private:
    ResizablePane* pane_;
    PaneEdge edge_;
    QPointF last_;
    bool dragging_ = false;
};
}  // namespace

// Starts from the size last dragged for this layout key, if there is one, else from the initial
// size.
ResizablePane::ResizablePane(const PaneSpec& pane, QWidget* child, QWidget* parent)
    : QWidget(parent), pane_(pane), size_(paneSizes().value(pane.layoutKey, pane.initial)),
      handle_(new PaneHandle(this, pane.edge)), child_(child) {
    setObjectName(QStringLiteral("resizablePane"));
    QBoxLayout* layout = pane.edge == PaneEdge::top ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                    : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    child_->setParent(this);
    if (pane.edge == PaneEdge::right) {
        layout->addWidget(child_, 1);
        layout->addWidget(handle_);
    } else {
        layout->addWidget(handle_);
        layout->addWidget(child_, 1);
    }
    // The pane may not be in its final window yet; showEvent works the size out again.
    applySize();
}

double ResizablePane::effectiveMaximum() const {
    const QWidget* win = window();
    const double extent = pane_.edge == PaneEdge::top ? win->height() : win->width();
    return paneEffectiveMaximum(pane_.minimum, pane_.maximum, extent);
}

// Clamps for display only and leaves size_ alone, so a pane squeezed by a small window grows back
// when the window does.
double ResizablePane::shownSize() const { return std::clamp(size_, pane_.minimum, effectiveMaximum()); }

// The strip's side decides the sign: with the strip on the right, +30 turns 520 into 550; with it
// on the left, -30 turns 340 into 370.
void ResizablePane::dragBy(double delta) {
    // Dragging away from the pane's body always enlarges it.
    const double signedDelta = pane_.edge == PaneEdge::right ? delta : -delta;
    size_ = std::clamp(size_ + signedDelta, pane_.minimum, effectiveMaximum());
    paneSizes().insert(pane_.layoutKey, size_);
    applySize();
}

void ResizablePane::resetSize() {
    size_ = pane_.initial;
    // Removing the entry, rather than storing the initial size, lets later panes with this key
    // start from their spec.
    paneSizes().remove(pane_.layoutKey);
    applySize();
}

// The strip comes on top of the shown size: a pane shown at 520 is fixed at 527.
void ResizablePane::applySize() {
    const int shown = int(std::lround(shownSize()));
    if (pane_.edge == PaneEdge::top) {
        setFixedHeight(shown + kHandleThickness);
    } else {
        setFixedWidth(shown + kHandleThickness);
    }
}

void ResizablePane::showEvent(QShowEvent* event) {
    // The cap follows the window the pane is shown in.
    QWidget* win = window();
    // A pane moved to another window is noticed at its next show: the filter leaves the old window
    // and goes onto the new one.
    if (win != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = win;
        // A pane that is its own window gets no filter, since it would be watching its own
        // resizes, which applySize causes.
        if (win != this) {
            win->installEventFilter(this);
        }
    }
    applySize();
    QWidget::showEvent(event);
}

bool ResizablePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        applySize();
    }
    // The resize is only observed; the window still receives it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
