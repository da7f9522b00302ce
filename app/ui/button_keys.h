#pragma once
// Enter and Return press the focused button everywhere, as Space does (Qt leaves Enter to dialogs'
// default buttons). Installed once on the application; prompts keep their own handling.

namespace cutloom {

void installReturnKeyActivation();

}  // namespace cutloom
