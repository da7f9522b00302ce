#include "app/ui/focus_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <limits>

namespace cutloom {

namespace {

// A widget whose destructor runs: it has already left its window's focus chain.
bool dying(const QWidget* w) { return w->nextInFocusChain() == nullptr; }

bool takesFocus(const QWidget* w, const QWidget* window) {
    return !w->isWindow() && w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           w->focusProxy() == nullptr && w->isVisible() && w->isEnabled() && !dying(w);
}

class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QApplication* app) : QObject(app) {
        connect(app, &QApplication::focusChanged, this, &FocusKeeper::changed);
        app->installEventFilter(this);
    }

    bool lastPressWasKeyIn(const QWidget* window) const { return pressedByKey_ && window != nullptr && pressWindow_ == window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType()) {
            pressedByKey_ = type == QEvent::KeyPress;
            pressWindow_ = static_cast<QWidget*>(watched)->window();
        }
        return false;
    }

private:
    void changed(QWidget* old, QWidget* now) {
        if (settling_) return;
        const bool forced = old != nullptr && !old->isWindow() && (dying(old) || !old->isVisible() || !old->isEnabled());
        QWidget* window = old != nullptr ? old->window() : nullptr;
        if (!forced || window == nullptr || dying(window) || !window->isVisible() ||
            (now != nullptr && now->window() != window)) {
            // A focus given on purpose (or a window that closes): nothing to put right.
            pending_ = false;
            return;
        }
        if (!pending_) {
            pending_ = true;
            panes_.clear();
            for (QWidget* up = old->parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (!dying(up)) panes_ << up;
                if (up->isWindow()) break;
            }
            // The widget's own geometry still holds while it hides or is destroyed.
            place_ = QRect(old->mapToGlobal(QPoint(0, 0)), old->size());
            ++round_;
            // Settled once the screen has done its work: rows built again are shown by posted
            // calls, so this runs behind whatever the current event posted.
            const int round = round_;
            QMetaObject::invokeMethod(
                this,
                [this, round] { QMetaObject::invokeMethod(this, [this, round] { settle(round); }, Qt::QueuedConnection); },
                Qt::QueuedConnection);
        }
        landing_ = now;
    }

    void settle(int round) {
        if (!pending_ || round != round_) return;
        pending_ = false;
        QWidget* now = QApplication::focusWidget();
        if (now != nullptr && now != landing_.data()) return;
        // Rows built again take their places with the pending layouts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const QPointer<QWidget>& pane : std::as_const(panes_)) {
            if (pane.isNull() || dying(pane) || !pane->isVisible()) continue;
            if (now != nullptr && pane->isAncestorOf(now)) return;  // the pane holds the focus already
            if (QWidget* nearest = nearestIn(pane)) {
                settling_ = true;
                nearest->setFocus(Qt::TabFocusReason);
                settling_ = false;
                return;
            }
        }
    }

    QWidget* nearestIn(QWidget* pane) const {
        const QWidget* window = pane->window();
        const QPoint centre = place_.center();
        QWidget* best = nullptr;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        const auto all = pane->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (!takesFocus(w, window)) continue;
            const QPoint at = QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).center() - centre;
            const qint64 distance = qint64(at.x()) * at.x() + qint64(at.y()) * at.y();
            if (distance < bestDistance) {
                best = w;
                bestDistance = distance;
            }
        }
        return best;
    }

    bool pending_ = false;
    bool settling_ = false;
    int round_ = 0;
    QList<QPointer<QWidget>> panes_;  // from the gone control's parent up to its window
    QRect place_;
    QPointer<QWidget> landing_;  // where Qt put the focus
    bool pressedByKey_ = false;   // the latest press: a key (else a mouse button)
    QPointer<QWidget> pressWindow_;  // the window it went to
};

FocusKeeper* installed = nullptr;

}  // namespace

void installFocusKeeper() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (installed == nullptr && app != nullptr) installed = new FocusKeeper(app);
}

bool lastPressWasKeyIn(const QWidget* window) { return installed != nullptr && installed->lastPressWasKeyIn(window); }

}  // namespace cutloom
