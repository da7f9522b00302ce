#pragma once
// When the focused control goes away under the keyboard (hidden, disabled or deleted: a row that is
// built again, a button that a run replaces), the focus stays in the same pane: on the control
// nearest to where the gone one stood, looking from its own row outwards (the row, the list, the
// page). Qt's own choice (the next widget of the window's focus chain, often the navigation rail's
// first entry, or nothing at all) stands only where the pane has nothing left to focus; a focus given
// on purpose meanwhile (by the screen, by a page switch) is kept. Installed once on the application.
// UI thread.

class QWidget;

namespace cutloom {

void installFocusKeeper();

// Whether the latest key or mouse button the application took was a key pressed in `window`: a move
// that key made (a page opened) takes the keyboard along, where a click's, or a key's in another
// window (a dialog over it), leaves the keyboard with the new page itself. Known once the focus
// keeper is installed; false before.
bool lastPressWasKeyIn(const QWidget* window);

}  // namespace cutloom
