/*
 * Moves the keyboard focus out of a control by walking the focus chain, then switches the
 * control's enabled state.
 */
#include "app/editor/panels/inspectors/focus_keeping.h"

#include <QApplication>
#include <QWidget>

namespace cutloom {

void setEnabledKeepingFocus(QWidget* control, bool enabled) {
    QWidget* focus = QApplication::focusWidget();
    if (!enabled && control->isEnabled() && focus != nullptr && (focus == control || control->isAncestorOf(focus))) {
        // The chain is a ring: coming back to the start means that no widget qualified, and the
        // focus is not moved here.
        for (QWidget* next = focus->nextInFocusChain(); next != nullptr && next != focus; next = next->nextInFocusChain()) {
            if (next == control || control->isAncestorOf(next)) continue;
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() && next->window() == focus->window()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    control->setEnabled(enabled);
}

}  // namespace cutloom
