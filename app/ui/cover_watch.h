#pragma once
// The one rule for "something lies over this page": the page is hidden under another page (not a
// minimised window, which still shows it as the current page), or a modal dialog blocks its window.
// Screens that play media stop their player then; nothing restarts when the page is uncovered.

#include <QWidget>
#include <functional>

namespace cutloom {

// Calls `onCovered` each time `page` becomes covered. The watch lives as long as the page and
// follows the page into whichever window holds it when shown.
void whenCovered(QWidget* page, std::function<void()> onCovered);

// Whether a modal dialog blocks the window that holds `page`: the user is busy in that dialog, and
// a page must not open a dialog of its own over it (it would hide the user's dialog and take the
// click meant for it).
bool blockedByDialog(const QWidget* page);
// Runs `then` once no modal dialog blocks the window of `page`: at once when none does, else when
// the last one closes. Never once the page is gone.
void whenNotBlocked(QWidget* page, std::function<void()> then);

}  // namespace cutloom
