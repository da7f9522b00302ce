#pragma once
// The shared view of a PlayerController for the screens that simply play media (clipping
// workspace, AI clipping dialog, asset viewer): the video on black with a transport row under it,
// and the keyboard map for it. PlayerKeyHandler, the generic part of that map, is also what the
// editor's own keyboard map runs on. UI thread only.

#include "app/player/player_controller.h"
#include "app/ui/button_keys.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace cutloom {

// One key with an exact set of modifiers (Control, Shift, Alt, Meta; the keypad flag ignored).
// It fires on key repeat too.
struct KeyCombination {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool accepts(int eventKey, Qt::KeyboardModifiers eventModifiers) const;
    bool operator==(const KeyCombination&) const = default;
};

using KeyBindings = QList<QPair<KeyCombination, std::function<void()>>>;

// `bindings` with `extra` on top: an extra binding for a key combination replaces the first's.
KeyBindings mergeKeyBindings(KeyBindings bindings, const KeyBindings& extra);

// A focus region around a child: takes the keyboard focus when shown, and runs the first binding
// whose key combination accepts a key press meant for it or for any widget inside it, before that
// widget sees it (a focused button would otherwise swallow the arrows). Keys typed into a text
// field never run a binding, nor Space pressed on a focused control that sets the property
// kTakesSpaceKey to true (a tile or toggle that Space presses), nor on a focused button or
// drop-down inside an area that sets kButtonsTakeSpaceKey to true (a form of controls, such as the
// properties pane); a focused slider of such an area takes its arrow, page, Home and End keys, and
// a focused control that is (or lies inside) a KeyClaim takes the keys it claims. The two property
// names are the house's (app/ui/button_keys.h).

class PlayerKeyHandler : public QWidget {
public:
    PlayerKeyHandler(KeyBindings bindings, QWidget* child, QWidget* parent = nullptr);
    // Handled: a binding ran.
    bool onKey(QKeyEvent* event);
    // True when the focused widget is an editable text field or lies inside one.
    static bool textHasFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    KeyBindings bindings_;
};

// Step back, play/pause, step forward, the time text, then the owner's extra controls at the end.
class PlayerTransportRow : public QWidget {
public:
    PlayerTransportRow(PlayerController* controller, const QList<QWidget*>& extraControls = {},
                       QWidget* parent = nullptr);
    // Playing: stop (which also drops a playlist and its gap clock); else the engine plays the open
    // file directly.
    static void togglePlay(PlayerController* controller);
    // "01:05.250 / 02:30": the position with milliseconds, the duration without.
    static QString timeText(qint64 positionMs, qint64 durationMs);

    QToolButton* playButton() const { return play_; }
    QLabel* timeLabel() const { return time_; }

private:
    void showPlaying(bool playing);
    void showTime();
    QPointer<PlayerController> controller_;
    QToolButton* play_ = nullptr;
    QLabel* time_ = nullptr;
};

// The video scaled to fit on black (aspect kept), an optional overlay over it, the transport row.
class PlayerView : public QWidget {
public:
    PlayerView(PlayerController* controller, QWidget* overlay = nullptr, const QList<QWidget*>& extraControls = {},
               QWidget* parent = nullptr);
    PlayerTransportRow* transport() const { return transport_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeVideo();
    QPointer<PlayerController> controller_;
    QWidget* videoArea_ = nullptr;
    QPointer<QWidget> overlay_;
    PlayerTransportRow* transport_ = nullptr;
};

// The player's keyboard map around `child`: Space toggles, ←/→ step a frame, Shift+←/→ seek a
// second; the owner's `extra` bindings on top.
class PlayerShortcuts : public PlayerKeyHandler {
public:
    PlayerShortcuts(PlayerController* controller, QWidget* child, const KeyBindings& extra = {},
                    QWidget* parent = nullptr);
    static void seekBy(PlayerController* controller, qint64 deltaMs);
    static KeyBindings defaultBindings(PlayerController* controller);
};

}  // namespace cutloom
