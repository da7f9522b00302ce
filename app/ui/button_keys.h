#pragma once
// Enter and Return press the focused button everywhere, dialogs included, as Space does; Enter in a
// text field of a dialog presses the dialog's default button (a destructive question's default is
// Cancel). Installed once on the application; prompts keep their own handling.

#include <functional>

class QKeyEvent;

namespace cutloom {

void installReturnKeyActivation();
// While a modal dialog is open, activating a window it blocks (a click on the main window) hands the
// activation on to the dialog, so that the keyboard is never left with a window that takes no keys.
// Installed once on the application.
void installModalDialogFocus();
// For a control drawn by hand: runs `action` on Enter, Return or Space (not on auto-repeat) and
// accepts the event; false when the key is not one of them or there is no action.
bool pressedByKey(QKeyEvent* event, const std::function<void()>& action);

// Where Space goes beside a screen's own keys (Space plays the editor and the players): a focused
// control whose property kTakesSpaceKey is true (a tile, a toggle, a switch) is pressed by it, as is
// a focused button or drop-down inside an area whose property kButtonsTakeSpaceKey is true (a form).
inline constexpr char kTakesSpaceKey[] = "takesSpaceKey";
inline constexpr char kButtonsTakeSpaceKey[] = "buttonsTakeSpaceKey";

}  // namespace cutloom
