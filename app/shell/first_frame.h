#pragma once
// Work that waits until the window is on the screen: start-up shows the first frame first and does
// what that frame does not need (registering the built-in fonts and stickers) right after it.

#include <QObject>
#include <functional>

class QWidget;

namespace cutloom {

// Runs `then` once on the UI thread, after the next frame of `window` has been painted: the paint
// of its first exposure, or of the next update while it is exposed (the caller has just changed
// it). A window that is not visible has no frame to wait for, and one that no paint reaches within
// `fallbackMs` (minimised, never exposed) does not hold the work back: `then` runs then. Nothing
// runs once `context` is gone.
void afterNextFrame(QWidget* window, QObject* context, std::function<void()> then, int fallbackMs = 2000);

}  // namespace cutloom
