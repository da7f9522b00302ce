#pragma once
// A control that takes some keys itself while it has the focus, before the key bindings of the
// PlayerKeyHandler around it run (the timeline's selection keys and its Escape). The handler asks
// the focused widget and then its parents; a claimed key goes on to the widget unhandled.
//
// Threads: UI thread only.

class QKeyEvent;

namespace cutloom {

class KeyClaim {
public:
    virtual ~KeyClaim() = default;
    // True when the control acts on this key press now.
    virtual bool claimsKey(const QKeyEvent& event) const = 0;
};

}  // namespace cutloom
