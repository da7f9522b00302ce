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

}  // namespace cutloom
