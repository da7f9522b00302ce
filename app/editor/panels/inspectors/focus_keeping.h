#pragma once
// Enabling and disabling inspector controls without losing the keyboard. UI thread only.

class QWidget;

namespace cutloom {

// Enables or disables a control; one that holds the focus (itself or a child) as it is disabled hands
// it on to the next enabled, visible control of its window first, so that the keyboard (Tab, Ctrl+Z)
// still has a place to act from.
void setEnabledKeepingFocus(QWidget* control, bool enabled);

}  // namespace cutloom
