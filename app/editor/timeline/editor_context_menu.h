#pragma once
// The editor's context menu over the timeline and the preview: its 18 rows worked out from the
// screen's selection when the menu opens (which rows are enabled, their labels and shortcut texts),
// and the popup that shows them.
//
// Threads: UI thread only.

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace cutloom {

class AppLocalizations;
class EditorScreenState;

// One row of the menu; a row without a command is shown disabled.
struct ContextMenuRow {
    QString label;
    QString shortcut;  // empty: none
    std::function<void()> command;
};
// None: a divider.
using ContextMenuEntry = std::optional<ContextMenuRow>;

// "Ctrl+C" / "⌘C"; with shift "Ctrl+Shift+G" / "⌘⇧G".
QString modShortcutText(bool isMacOS, QChar letter, bool shift = false);

// The 18 rows for the screen's current selection (16 rows and 2 dividers); empty without a primary
// selection entry, when the menu does not open. The state is what the commands act on; they do
// nothing once it is gone.
std::vector<ContextMenuEntry> contextMenuRows(EditorScreenState& state, bool isMacOS, const AppLocalizations& texts);

// Opens the menu at the global position (as a popup that deletes itself when closed) and gives it;
// none without a primary selection entry. Rows are 34 px high and dividers 16 px; the label takes
// the free width and the shortcut follows in small muted text. Choosing a row runs its command.
QMenu* showEditorContextMenu(QWidget* context, EditorScreenState& state, QPoint globalPos, bool isMacOS = false);

}  // namespace cutloom
