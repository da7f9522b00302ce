#include "app/editor/timeline/editor_focus_frame.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <algorithm>

namespace cutloom {

namespace {

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->focusProxy() == nullptr;
}

// The child widgets of `parent` in the order its layout places them (nested layouts included),
// then those no layout places, top to bottom, then left to right.
QList<QWidget*> childrenInLayoutOrder(QWidget* parent) {
    QList<QWidget*> ordered;
    const auto walk = [&](const auto& self, QLayout* layout) -> void {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item == nullptr) continue;
            if (QWidget* w = item->widget()) {
                if (w->parentWidget() == parent && !ordered.contains(w)) ordered << w;
            } else if (QLayout* inner = item->layout()) {
                self(self, inner);
            }
        }
    };
    if (QLayout* layout = parent->layout()) walk(walk, layout);
    QList<QWidget*> placed;
    for (QObject* object : parent->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w != nullptr && !w->isWindow() && !ordered.contains(w)) placed << w;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const QWidget* a, const QWidget* b) {
        if (a->y() != b->y()) return a->y() < b->y();
        return a->x() < b->x();
    });
    return ordered + placed;
}

void collect(QWidget* parent, QList<QWidget*>& chain) {
    for (QWidget* child : childrenInLayoutOrder(parent)) {
        if (child->isHidden()) continue;
        if (takesTab(child)) chain << child;
        collect(child, chain);
    }
}

// Every control that could take Tab, shown or not, enabled or not, in the same order.
void collectAll(QWidget* parent, QList<QWidget*>& all) {
    for (QWidget* child : childrenInLayoutOrder(parent)) {
        if ((child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && child->focusProxy() == nullptr) all << child;
        collectAll(child, all);
    }
}

void focusControl(QWidget* w, Qt::FocusReason reason) {
    w->setFocus(reason);
    // A control inside a scrolling area is scrolled into sight, as Tab does there.
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            scroll->ensureWidgetVisible(w);
            break;
        }
    }
}

}  // namespace

EditorFocusFrame::EditorFocusFrame(QWidget* parent) : QWidget(parent) {
    qApp->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const int pane = paneOf(now);
        if (pane >= 0) lastFocus_.insert(pane, now);
    });
}

EditorFocusFrame::~EditorFocusFrame() {
    disconnect(focusWatch_);
    qApp->removeEventFilter(this);
}

void EditorFocusFrame::setPanes(const QList<QWidget*>& panes) {
    panes_.clear();
    for (QWidget* pane : panes) panes_ << QPointer<QWidget>(pane);
    lastFocus_.clear();
}

QList<QWidget*> EditorFocusFrame::focusChain() const {
    QList<QWidget*> chain;
    collect(const_cast<EditorFocusFrame*>(this), chain);
    return chain;
}

int EditorFocusFrame::paneOf(const QWidget* widget) const {
    for (int i = 0; i < panes_.size(); ++i) {
        const QWidget* pane = panes_[i];
        if (pane != nullptr && widget != nullptr && (widget == pane || pane->isAncestorOf(widget))) return i;
    }
    return -1;
}

bool EditorFocusFrame::inside(const QObject* object) const {
    if (object == nullptr || !object->isWidgetType()) return false;
    const auto* w = static_cast<const QWidget*>(object);
    return w == this || isAncestorOf(w);
}

bool EditorFocusFrame::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty()) return QWidget::focusNextPrevChild(next);
    // The focused control, or the nearest control around it (a part of a control, say).
    qsizetype at = -1;
    for (QWidget* w = QApplication::focusWidget(); w != nullptr && at < 0 && w != this; w = w->parentWidget()) {
        at = chain.indexOf(w);
    }
    if (at < 0) {
        // A control hidden or disabled while it holds the focus is in no chain, and Qt hands the
        // focus on from it: go on from its place, not from the editor's first control.
        QList<QWidget*> all;
        collectAll(this, all);
        qsizetype gone = -1;
        for (QWidget* w = QApplication::focusWidget(); w != nullptr && gone < 0 && w != this; w = w->parentWidget()) {
            gone = all.indexOf(w);
        }
        if (gone >= 0) {
            for (qsizetype i = gone + (next ? 1 : -1); i >= 0 && i < all.size(); i += next ? 1 : -1) {
                if (chain.contains(all[i])) {
                    focusControl(all[i], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
            return leave(next);
        }
    }
    const qsizetype target = at < 0 ? (next ? 0 : chain.size() - 1) : at + (next ? 1 : -1);
    if (target < 0 || target >= chain.size()) return leave(next);
    focusControl(chain[target], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool EditorFocusFrame::leave(bool next) {
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    QWidget* w = next ? nextInFocusChain() : previousInFocusChain();
    for (int guard = 0; w != nullptr && w != this && guard < 10000; ++guard) {
        // The regions around the editor (its key handler, say) are no stop of their own.
        if (!inside(w) && !w->isAncestorOf(this) && w->window() == window() && takesTab(w) && w->isVisible()) {
            w->setFocus(reason);
            return true;
        }
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    }
    // Nothing else in the window takes the focus: round again.
    const QList<QWidget*> chain = focusChain();
    focusControl(next ? chain.front() : chain.back(), reason);
    return true;
}

bool EditorFocusFrame::focusPane(bool forward) {
    const int count = int(panes_.size());
    if (count == 0) return false;
    const int current = paneOf(QApplication::focusWidget());
    const QList<QWidget*> chain = focusChain();
    for (int step = 1; step <= count; ++step) {
        int index = 0;
        if (current < 0) {
            index = forward ? step - 1 : count - step;
        } else {
            index = ((current + (forward ? step : -step)) % count + count) % count;
        }
        QWidget* pane = panes_[index];
        if (pane == nullptr || !pane->isVisible()) continue;
        QWidget* last = lastFocus_.value(index);
        if (last != nullptr && chain.contains(last)) {
            focusControl(last, Qt::TabFocusReason);
            return true;
        }
        const auto first = std::find_if(chain.cbegin(), chain.cend(),
                                        [pane](QWidget* w) { return w == pane || pane->isAncestorOf(w); });
        if (first != chain.cend()) {
            focusControl(*first, Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

bool EditorFocusFrame::sendKeyboardContextMenu(QWidget* widget) {
    if (widget == nullptr) return false;
    // Where the platform puts a keyboard menu: at the text cursor, else the widget's middle.
    const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

bool EditorFocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // Keys meant for the editor: its controls, or the regions around it that hold the focus while
    // no control does (the screen's key handler takes it when the editor opens).
    QWidget* focus = QApplication::focusWidget();
    const auto ours = [this](const QWidget* w) { return w != nullptr && (inside(w) || w->isAncestorOf(this)); };
    if (!ours(focus) || !ours(static_cast<QWidget*>(watched))) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F6 && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        focusPane(modifiers == Qt::NoModifier);
        return true;
    }
    const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    // A control without a menu of its own leaves the key to the editor's key map, which opens the
    // timeline's menu at its selection.
    if (menuKey || shiftF10) return sendKeyboardContextMenu(focus);
    return false;
}

}  // namespace cutloom
