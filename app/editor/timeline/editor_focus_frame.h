#pragma once
// The editor's app bar and panes as the keyboard walks them.
//
// Tab and Shift+Tab go through the controls in the order the layout shows them (the app bar, then
// the library, the preview, the inspector and the timeline; inside each, in its layout's order, and
// what no layout places by its place, top to bottom, then left to right), whenever the controls
// were made: an inspector or a library tile made later still comes where it shows. Past the last
// control (or before the first) the focus leaves the editor the way the window's own chain goes.
// F6 and Shift+F6 move to the next or the previous pane, to the control last focused there (else
// its first), skipping hidden panes. The context-menu key and Shift+F10 open the focused control's
// context menu as the right button would, at that control; the timeline and the preview put it at
// their focused item. A control without a menu of its own leaves the key to go on to the editor's
// key map (which opens the timeline's menu).
//
// Threads: UI thread only.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace cutloom {

class EditorFocusFrame : public QWidget {
public:
    explicit EditorFocusFrame(QWidget* parent = nullptr);
    ~EditorFocusFrame() override;

    // The panes F6 moves between, in order.
    void setPanes(const QList<QWidget*>& panes);
    // The controls Tab walks now, in order.
    QList<QWidget*> focusChain() const;
    // The pane holding the widget, or -1.
    int paneOf(const QWidget* widget) const;
    // Moves the focus to the next (or previous) pane that has a control; false when none has one.
    bool focusPane(bool forward);

    // What the context-menu key does: a keyboard context-menu event for the widget, at its middle
    // (or its text cursor), handed on to its parents while none takes it; true when one did.
    static bool sendKeyboardContextMenu(QWidget* widget);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inside(const QObject* object) const;
    // Hands the focus to the first control beyond the editor in the window's chain.
    bool leave(bool next);

    QList<QPointer<QWidget>> panes_;
    // Per pane, the control that had the focus last.
    QHash<int, QPointer<QWidget>> lastFocus_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace cutloom
