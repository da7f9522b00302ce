/*
 * Builds the editor's table of key bindings and keeps track of whether the stop key is down. The
 * commands hold a guarded pointer to the screen state and look up the state, and where needed its
 * controller, at the moment of the key press, so a table that outlives the state does nothing. The
 * whole table takes in the transport bindings, which are built separately from a set of callbacks.
 * The tracker watches the application's events and is joined to the table only through a query
 * function, which J and L ask on each press to choose between shuttling and stepping one frame.
 */
#include "app/editor/timeline/editor_key_map.h"

#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/timeline/editor_transport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace cutloom {

namespace {

using Command = std::function<void()>;

KeyCombination plain(int key) { return {key, Qt::NoModifier}; }
KeyCombination with(int key, Qt::KeyboardModifiers modifiers) { return {key, modifiers}; }

// A command that runs only while the screen state exists and has a controller.
Command onController(QPointer<EditorScreenState> state,
                     std::function<void(EditorScreenState&, EditorController&)> run) {
    // Both checks run on each press, not when the table is built. A key pressed while the reel is
    // still without a controller does nothing, and one pressed after the controller was replaced
    // reaches the new one.
    return [state, run = std::move(run)] {
        if (!state) return;
        EditorController* controller = state->controller();
        if (controller == nullptr) return;
        run(*state, *controller);
    };
}

Command onState(QPointer<EditorScreenState> state, std::function<void(EditorScreenState&)> run) {
    return [state, run = std::move(run)] {
        if (state) run(*state);
    };
}

// The trim tool lives on the screen only: the screen shows it anew on the state's change.
Command trimTool(QPointer<EditorScreenState> state, TrimTool tool) {
    return onState(state, [tool](EditorScreenState& s) {
        s.setTrimTool(tool);
        Q_EMIT s.changed();
    });
}

// Key k (1 … 9): the k-th angle of the reel's multicam group, master first, at the playhead.
Command multicamAngle(QPointer<EditorScreenState> state, int k) {
    return onController(state, [k](EditorScreenState& s, EditorController& c) {
        const std::optional<MulticamSync>& group = c.document().multicamSync;
        if (!group) return;
        const QStringList angles = group->angleIds();
        // Keeps at() inside the list: with three angles key 3 reads index 2, while key 4 finds 3 <
        // 4 and returns without switching.
        if (angles.size() < k) return;
        c.switchMulticamAngle(s.playheadMs(), angles.at(k - 1));
    });
}

}  // namespace

Qt::KeyboardModifier platformModifier(bool isMacOS) { return isMacOS ? Qt::MetaModifier : Qt::ControlModifier; }

KeyBindings transportKeyBindings(bool isMacOS, TransportKeyCommands commands) {
    // Calling an empty std::function throws, so each command is wrapped: a command that was not
    // given leaves its key bound but without effect.
    const auto run = [](const Command& command) {
        return [command] {
            if (command) command();
        };
    };
    // A missing query short-circuits to false, so J and L then always go to the shuttle.
    const auto held = [query = commands.isStopKeyHeld] { return query && query(); };
    const auto step = [step = commands.stopAndStep](int frames) {
        if (step) step(frames);
    };
    return {
        {plain(Qt::Key_K), run(commands.stop)},
        {plain(Qt::Key_L),
         [held, step, forward = commands.shuttleForward] {
             // The query is asked on every press, so the same key changes its meaning as K goes
             // down and up. While K is held the shuttle command is not reached, even if no step
             // command was given.
             if (held()) {
                 step(1);
             } else if (forward) {
                 forward();
             }
         }},
        {plain(Qt::Key_J),
         [held, step, reverse = commands.shuttleReverse] {
             if (held()) {
                 step(-1);
             } else if (reverse) {
                 reverse();
             }
         }},
        {plain(Qt::Key_I), run(commands.markIn)},
        {plain(Qt::Key_O), run(commands.markOut)},
        {plain(Qt::Key_X), run(commands.clearMarks)},
        {with(Qt::Key_L, platformModifier(isMacOS)), run(commands.toggleLoop)},
    };
}

KeyBindings editorKeyBindings(EditorScreenState& screen, bool isMacOS, std::function<bool()> isStopKeyHeld) {
    // The reference is turned into a QPointer at once and only the pointer goes into the commands,
    // so the table does not keep the state alive or depend on its lifetime.
    const QPointer<EditorScreenState> state(&screen);
    const Qt::KeyboardModifiers mod = platformModifier(isMacOS);
    const Qt::KeyboardModifiers modShift = mod | Qt::ShiftModifier;
    const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;

    TransportKeyCommands transport;
    transport.isStopKeyHeld = std::move(isStopKeyHeld);
    // The shuttle is ended through the state and the player is then paused directly; a state
    // without a player still ends its shuttle.
    transport.stop = onState(state, [](EditorScreenState& s) {
        s.stopShuttle();
        if (PlayerController* player = s.player()) player->pause();
    });
    // The new rate is worked out from the rate at the time of the press, so repeated presses move
    // on from wherever the shuttle stands, also after J or K changed it.
    transport.shuttleForward =
        onState(state, [](EditorScreenState& s) { s.setShuttleRate(nextForwardShuttleRate(s.currentShuttleRate())); });
    transport.shuttleReverse =
        onState(state, [](EditorScreenState& s) { s.setShuttleRate(nextReverseShuttleRate(s.currentShuttleRate())); });
    // Checks the pointer itself because the frame count arrives with the call, and the commands
    // made by onState take no argument.
    transport.stopAndStep = [state](int frames) {
        if (state) state->stopAndStepFrames(frames);
    };
    transport.markIn =
        onController(state, [](EditorScreenState& s, EditorController& c) { c.setInMark(s.playheadMs()); });
    transport.markOut =
        onController(state, [](EditorScreenState& s, EditorController& c) { c.setOutMark(s.playheadMs()); });
    transport.clearMarks = onController(state, [](EditorScreenState&, EditorController& c) { c.clearMarks(); });
    transport.toggleLoop = onState(state, [](EditorScreenState& s) { s.toggleLoop(); });

    // Split, delete and redo get names because two key combinations share each of them; the other
    // commands are written in the table.
    const Command split = onState(state, [](EditorScreenState& s) { s.splitAtPlayhead(); });
    const Command deleteSelection =
        onController(state, [](EditorScreenState&, EditorController& c) { c.deleteSelection(); });
    const Command redo = onController(state, [](EditorScreenState&, EditorController& c) { c.redo(); });
    // The frame count is fixed when the table is built and its sign gives the direction:
    // steps(-30) goes back thirty frames on each press.
    const auto steps = [state](int frames) {
        return onState(state, [frames](EditorScreenState& s) { s.stepFrames(frames); });
    };
    const auto nudge = [state](int frames) {
        return onState(state, [frames](EditorScreenState& s) { s.nudgeSelection(frames); });
    };

    KeyBindings bindings;
    bindings.append({plain(Qt::Key_Space), onState(state, [](EditorScreenState& s) { s.togglePlayback(); })});
    // The callbacks are moved away here, so the transport set must be complete before this line
    // and must not be used after it.
    bindings.append(transportKeyBindings(isMacOS, std::move(transport)));
    bindings.append({
        {plain(Qt::Key_S), split},
        {with(Qt::Key_B, mod), split},
        // Q keeps what follows the cut, W what precedes it.
        {plain(Qt::Key_Q), onState(state, [](EditorScreenState& s) { s.splitAtPlayhead(false); })},
        {plain(Qt::Key_W), onState(state, [](EditorScreenState& s) { s.splitAtPlayhead(true); })},
        {plain(Qt::Key_Delete), deleteSelection},
        {plain(Qt::Key_Backspace), deleteSelection},
        {with(Qt::Key_C, mod), onState(state, [](EditorScreenState& s) { s.copySelection(); })},
        {with(Qt::Key_V, mod), onState(state, [](EditorScreenState& s) { s.pasteClipboard(); })},
        {with(Qt::Key_D, mod), onState(state, [](EditorScreenState& s) { s.duplicateSelection(); })},
        {with(Qt::Key_X, mod), onState(state, [](EditorScreenState& s) { s.cutSelection(); })},
        {with(Qt::Key_C, modShift), onState(state, [](EditorScreenState& s) { s.copyAttributes(); })},
        {with(Qt::Key_G, mod),
         onController(state, [](EditorScreenState&, EditorController& c) { c.groupSelection(); })},
        {with(Qt::Key_G, modShift),
         onController(state, [](EditorScreenState&, EditorController& c) { c.ungroupSelection(); })},
        {with(Qt::Key_V, modShift), onState(state, [](EditorScreenState& s) { s.pasteAttributes(); })},
        {plain(Qt::Key_V), onState(state, [](EditorScreenState& s) { s.toggleSelectedEnabled(); })},
        {with(Qt::Key_Z, mod), onController(state, [](EditorScreenState&, EditorController& c) { c.undo(); })},
        {with(Qt::Key_Z, modShift), redo},
        // Control on every platform, the Command key's neighbour on macOS too.
        {with(Qt::Key_Y, Qt::ControlModifier), redo},
        {plain(Qt::Key_Left), steps(-1)},
        {plain(Qt::Key_Right), steps(1)},
        {with(Qt::Key_Left, Qt::ShiftModifier), steps(-30)},
        {with(Qt::Key_Right, Qt::ShiftModifier), steps(30)},
        {with(Qt::Key_Left, Qt::AltModifier), nudge(-1)},
        {with(Qt::Key_Right, Qt::AltModifier), nudge(1)},
        {with(Qt::Key_Left, shiftAlt), nudge(-10)},
        {with(Qt::Key_Right, shiftAlt), nudge(10)},
        {plain(Qt::Key_M),
         onController(state, [](EditorScreenState& s, EditorController& c) { c.toggleMarkerAt(s.playheadMs()); })},
        {with(Qt::Key_M, Qt::ShiftModifier), onState(state, [](EditorScreenState& s) { s.jumpToMarker(false); })},
        {with(Qt::Key_M, shiftAlt), onState(state, [](EditorScreenState& s) { s.jumpToMarker(true); })},
        // Ends an insert preview when one shows (the trim tool stays), else back to the select tool.
        {plain(Qt::Key_Escape),
         onState(state,
                 [](EditorScreenState& s) {
                     // Has to be read before escape(), which ends the preview: asked afterwards,
                     // the answer would be false in both cases and the signal below would go out
                     // each time.
                     const bool previewing = s.controller() != nullptr && s.controller()->insertPreview().has_value();
                     s.escape();
                     if (!previewing) Q_EMIT s.changed();
                 })},
        {plain(Qt::Key_B), trimTool(state, TrimTool::ripple)},
        {plain(Qt::Key_N), trimTool(state, TrimTool::roll)},
        {plain(Qt::Key_Y), trimTool(state, TrimTool::slip)},
        {plain(Qt::Key_U), trimTool(state, TrimTool::slide)},
    });
    // Qt's digit key codes follow one another, so Key_0 + 1 is Key_1 and Key_0 + 9 is Key_9. Each
    // binding gets its own copy of k; Key_0 is left unbound here.
    for (int k = 1; k <= 9; ++k) bindings.append({plain(Qt::Key_0 + k), multicamAngle(state, k)});
    return bindings;
}

// ---------------------------------------------------------------- stop key

StopKeyTracker::StopKeyTracker(QWidget* scope, int key) : QObject(scope), scope_(scope), key_(key) {
    // The filter sits on the application, not on the scope, because the release of the key may be
    // delivered to a widget outside the scope. The scope is the tracker's parent and so owns it.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

StopKeyTracker::~StopKeyTracker() { qApp->removeEventFilter(this); }

std::function<bool()> StopKeyTracker::query() const {
    return [tracker = QPointer<const StopKeyTracker>(this)] { return tracker && tracker->isStopKeyHeld(); };
}

// An application filter also sees events for objects that are not widgets, such as windows, so the
// type is tested before the cast. isAncestorOf() is false for the scope itself, hence the separate
// comparison, and false for widgets in another window, so a dialog opened from the page counts as
// outside.
bool StopKeyTracker::insideScope(const QObject* object) const {
    if (!scope_ || object == nullptr || !object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == scope_ || scope_->isAncestorOf(widget);
}

// Moving the focus between two widgets of the scope keeps the key held; a null widget means that
// nothing in the application has the focus now.
void StopKeyTracker::onFocusChanged(QWidget* now) {
    if (now == nullptr || !insideScope(now)) held_ = false;
}

bool StopKeyTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // The screen's key handler takes the key press itself before this filter may see it (an
    // application filter installed later runs first); the shortcut check that precedes every key
    // press reaches every filter, so either one marks the key.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Setting the flag twice does no harm, so the shortcut check and the press that follows it
        // may both arrive. A key typed into a text field is not counted.
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == key_ && insideScope(watched) && !PlayerKeyHandler::textHasFocus()) held_ = true;
        break;
    }
    case QEvent::KeyRelease: {
        // The scope is deliberately not tested here. A held key can produce release and press
        // pairs marked as auto-repeat; counting those releases would drop the flag while the key
        // is still down.
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Wherever it goes: the key is up.
        if (key->key() == key_ && !key->isAutoRepeat()) held_ = false;
        break;
    }
    case QEvent::WindowDeactivate:
        // The event goes to the top-level window, which the scope is usually only a part of, so
        // the comparison is with its window. Other windows losing activation change nothing.
        if (scope_ && watched == scope_->window()) held_ = false;
        break;
    case QEvent::ApplicationDeactivate:
        held_ = false;
        break;
    default:
        break;
    }
    // The tracker only watches: returning false lets every event travel on to its receiver.
    return false;
}

}  // namespace cutloom
