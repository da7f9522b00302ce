#pragma once
// The editor screen's keyboard map: the table of key bindings that the screen hands to its
// PlayerKeyHandler (which skips every key while a text field has the focus and runs the first
// binding whose combination matches), and the tracker that tells whether K is held down, which
// turns J and L into single frame steps.
//
// The platform modifier ("Mod") is Meta (Command) on macOS and Control elsewhere; Ctrl+Y redoes on
// every platform. Combinations match their exact modifiers, repeated presses of a held key and
// keypad keys alike. Every command reads the screen's controller and playhead when the key is
// pressed, so one table serves while the reel's edit goes on.
//
// Threads: UI thread only.

#include "app/player/player_view.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace cutloom {

// Whether the editor's keys follow macOS (Cmd for Ctrl).
#if defined(Q_OS_MACOS)
inline constexpr bool kIsMacOS = true;
#else
inline constexpr bool kIsMacOS = false;
#endif

class EditorScreenState;

// Meta (the Command key) on macOS, Control everywhere else.
Qt::KeyboardModifier platformModifier(bool isMacOS);

// What the transport keys run.
struct TransportKeyCommands {
    // True while K is held (J and L then step a frame instead of changing the shuttle).
    std::function<bool()> isStopKeyHeld;
    std::function<void()> stop;                   // K
    std::function<void()> shuttleForward;         // L
    std::function<void()> shuttleReverse;         // J
    std::function<void(int frames)> stopAndStep;  // L (+1) and J (-1) with K held
    std::function<void()> markIn;                 // I
    std::function<void()> markOut;                // O
    std::function<void()> clearMarks;             // X
    std::function<void()> toggleLoop;             // Mod+L
};

// The bindings of K, L, J, I, O, X and Mod+L, in that order.
KeyBindings transportKeyBindings(bool isMacOS, TransportKeyCommands commands);

// The editor's whole table, in the order the bindings are tried: Space, the transport keys, the
// split, delete, clipboard, group, enable, undo and redo keys, the arrows (frame steps, nudges),
// the markers, Escape, the trim tools and the digits 1 to 9 (multicam angles). Without a stop-key
// query K never counts as held.
KeyBindings editorKeyBindings(EditorScreenState& state, bool isMacOS = false,
                              std::function<bool()> isStopKeyHeld = {});

// Whether K is held down, for a focus region of the screen. Qt reports no held keys, so this
// follows K's presses inside the region and its releases (auto-repeat releases do not count), and
// forgets the key when the focus leaves the region or the window stops being active (a release
// there would never arrive).
class StopKeyTracker : public QObject {
public:
    explicit StopKeyTracker(QWidget* scope, int key = Qt::Key_K);
    ~StopKeyTracker() override;

    bool isStopKeyHeld() const { return held_; }
    // A query for editorKeyBindings that stays safe after the tracker is gone (then false).
    std::function<bool()> query() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool insideScope(const QObject* object) const;
    void onFocusChanged(QWidget* now);

    QPointer<QWidget> scope_;
    int key_;
    bool held_ = false;
};

}  // namespace cutloom
