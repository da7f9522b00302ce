/*
 * Works out the menu's rows from the screen's selection and then shows them in a QMenu whose rows
 * are widgets. Whether a row is enabled is carried by its command alone: an empty function
 * disables both the action and the widget drawn for it. The rows are computed once per opening,
 * while a command reaches the screen again when it runs. QMenu keeps track of the active action
 * and triggers it; the row widgets look that action up when they paint and are repainted on each
 * hovered signal.
 */
#include "app/editor/timeline/editor_context_menu.h"

#include "app/core/shared_functions.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidgetAction>
#include <algorithm>

namespace cutloom {

namespace {

constexpr int kRowHeight = 34;
constexpr int kDividerHeight = 16;
constexpr int kMinimumRowWidth = 240;

// Disabled, overlay video, audio, image or text clips; effects have no such flag.
bool itemDisabled(const std::optional<DocumentItem>& item) {
    // A selection that gives no document item counts as enabled, so the menu offers to disable it.
    if (!item) return false;
    return std::visit(
        [](const auto& clip) {
            // Tested at compile time for each alternative of the variant, so a type without the
            // member still compiles and answers false. The member has to be a plain bool, because
            // std::visit needs one return type from all alternatives.
            if constexpr (requires { clip.disabled; }) {
                return clip.disabled;
            } else {
                return false;
            }
        },
        *item);
}

bool isVisualClip(const std::optional<DocumentItem>& item) {
    return item && (std::holds_alternative<VideoClip>(*item) || std::holds_alternative<ImageClip>(*item));
}

bool hasCompound(const ReelDocument& document, const QString& segmentId) {
    return std::any_of(document.compounds.begin(), document.compounds.end(),
                       [&](const auto& entry) { return entry.first == segmentId; });
}

// One row of the popup: the label over the free width, the shortcut after it in small muted text,
// the highlight of the menu's active row painted by the row itself (the menu paints none for rows
// that are widgets). Keys and clicks go on to the menu, which moves and triggers its actions.
class MenuRowWidget : public QWidget {
public:
    MenuRowWidget(QMenu* menu, QAction* action, const ContextMenuRow& row) : menu_(menu), action_(action) {
        setFixedHeight(kRowHeight);
        setMinimumWidth(kMinimumRowWidth);
        // The menu must keep the keyboard for its own arrow and Enter handling.
        setFocusPolicy(Qt::NoFocus);
        // Has to come before the label is styled, since the text colour below is picked from
        // isEnabled(). Alpha 97 of 255 draws a disabled label at about 38 %.
        setEnabled(static_cast<bool>(row.command));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 0, 14, 0);
        layout->setSpacing(18);
        auto* label = plainLabel(row.label, this);
        theme::setTextStyle(label, 14, 400, isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 97));
        layout->addWidget(label, 1);
        if (!row.shortcut.isEmpty()) {
            auto* shortcut = plainLabel(row.shortcut, this);
            theme::setTextStyle(shortcut, 12, 400, theme::secondaryText);
            layout->addWidget(shortcut, 0, Qt::AlignVCenter | Qt::AlignRight);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Some styles let a disabled action become the active one, so the row tests its own
        // enabled state too.
        if (!menu_ || menu_->activeAction() != action_ || !isEnabled()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, theme::accent);
    }

private:
    QPointer<QMenu> menu_;
    // Only compared with the menu's active action, never dereferenced.
    QAction* action_;
};

}  // namespace

// Gives display text only: no key sequence is set on the menu's actions, so changing a letter here
// rebinds no key.
QString modShortcutText(bool isMacOS, QChar letter, bool shift) {
    QString text = isMacOS ? QStringLiteral("\u2318") : QStringLiteral("Ctrl+");
    if (shift) text += isMacOS ? QStringLiteral("\u21E7") : QStringLiteral("Shift+");
    return text + letter;
}

std::vector<ContextMenuEntry> contextMenuRows(EditorScreenState& screen, bool isMacOS, const AppLocalizations& texts) {
    EditorController* controller = screen.controller();
    if (controller == nullptr || !controller->primarySelection()) return {};
    const SelectionRef primary = *controller->primarySelection();
    // The document reference serves the building of the rows; no command captures it, as the
    // document may have changed by the time one runs.
    const ReelDocument& document = controller->document();
    // A primary selection may carry no id. The item is then empty, which turns off the rows that
    // need a piece, a visual clip or detachable audio.
    const std::optional<DocumentItem> item = primary.id ? controller->findItem(*primary.id) : std::nullopt;
    const QStringList ids = screen.selectedItemIds();
    const bool visualClip = isVisualClip(item);
    const bool isPiece = primary.kind == SelectionKind::segment && primary.id && controller->isSegmentId(*primary.id);
    const bool attributesApply = isPiece || visualClip;
    const std::optional<QString> mediaPath = screen.selectedMediaPath();
    // One grouped item among the selected ones is enough to enable ungrouping.
    const bool anyGrouped = std::any_of(ids.begin(), ids.end(),
                                        [&](const QString& id) { return groupContaining(document, id).has_value(); });

    const QPointer<EditorScreenState> state(&screen);
    // A command that runs while the state exists (and, for controller edits, has a controller).
    const auto onState = [state](std::function<void(EditorScreenState&)> run) -> std::function<void()> {
        return [state, run = std::move(run)] {
            if (state) run(*state);
        };
    };
    // The controller is fetched when the command runs, not captured, so the edit goes to the one
    // the screen has then.
    const auto onController = [state](std::function<void(EditorController&)> run) -> std::function<void()> {
        return [state, run = std::move(run)] {
            if (state && state->controller() != nullptr) run(*state->controller());
        };
    };
    // The condition is settled while the rows are built and not tested again on the click; the
    // method called meets whatever selection and clipboard exist then.
    const auto when = [](bool enabled, std::function<void()> command) {
        return enabled ? std::move(command) : std::function<void()>();
    };
    const auto row = [](QString label, QString shortcut, std::function<void()> command) -> ContextMenuEntry {
        return ContextMenuRow{std::move(label), std::move(shortcut), std::move(command)};
    };

    std::vector<ContextMenuEntry> rows;
    rows.push_back(row(texts.copyAction(), modShortcutText(isMacOS, u'C'),
                       when(!ids.isEmpty(), onState([](EditorScreenState& s) { s.copySelection(); }))));
    rows.push_back(row(texts.cut(), modShortcutText(isMacOS, u'X'),
                       when(!ids.isEmpty(), onState([](EditorScreenState& s) { s.cutSelection(); }))));
    rows.push_back(row(texts.pasteAction(), modShortcutText(isMacOS, u'V'),
                       when(!screen.itemClipboard().empty(),
                            onState([](EditorScreenState& s) { s.pasteClipboard(); }))));
    rows.push_back(row(texts.duplicateAction(), modShortcutText(isMacOS, u'D'),
                       when(!ids.isEmpty(), onState([](EditorScreenState& s) { s.duplicateSelection(); }))));
    // Needs no condition on the ids: the early return above already guarantees a primary
    // selection, so this row stays enabled even when the id list is empty.
    rows.push_back(row(texts.deleteAction(), QStringLiteral("\u232B"),
                       onController([](EditorController& c) { c.deleteSelection(); })));
    rows.push_back(std::nullopt);
    rows.push_back(row(texts.splitPlayhead(), QStringLiteral("S"),
                       onState([](EditorScreenState& s) { s.splitAtPlayhead(); })));
    rows.push_back(row(texts.makeCompoundClip(), QString(),
                       when(controller->contiguousSelectedSegments().has_value(),
                            onState([](EditorScreenState& s) { s.mergeSelectedSegments(); }))));
    rows.push_back(row(texts.breakApartCompound(), QString(),
                       when(isPiece && hasCompound(document, *primary.id),
                            onState([](EditorScreenState& s) { s.expandSelectedCompound(); }))));
    // A single selected item, ids.size() == 1, leaves this row disabled.
    rows.push_back(row(texts.group(), modShortcutText(isMacOS, u'G'),
                       when(ids.size() >= 2, onController([](EditorController& c) { c.groupSelection(); }))));
    rows.push_back(row(texts.ungroup(), modShortcutText(isMacOS, u'G', true),
                       when(anyGrouped, onController([](EditorController& c) { c.ungroupSelection(); }))));
    rows.push_back(row(texts.copyAttributes(), modShortcutText(isMacOS, u'C', true),
                       when(attributesApply, onState([](EditorScreenState& s) { s.copyAttributes(); }))));
    // Needs both a target that takes attributes and attributes copied earlier.
    rows.push_back(row(texts.pasteAttributes(), modShortcutText(isMacOS, u'V', true),
                       when(attributesApply && screen.attributeClipboard().has_value(),
                            onState([](EditorScreenState& s) { s.pasteAttributes(); }))));
    rows.push_back(std::nullopt);
    rows.push_back(row(texts.detachAudio(), QString(),
                       when(primary.id && controller->canDetachAudio(*primary.id, screen.audioPathLookup()),
                            onState([](EditorScreenState& s) { s.detachSelectedAudio(); }))));
    rows.push_back(row(texts.replaceClip(), QString(),
                       when(visualClip, onState([](EditorScreenState& s) { s.replaceClipMedia(); }))));
    // The ids as they were when the menu opened.
    rows.push_back(row(itemDisabled(item) ? texts.enableClip() : texts.disableClip(), QStringLiteral("V"),
                       when(!ids.isEmpty(), onController([ids](EditorController& c) { c.toggleDisabled(ids); }))));
    // A file manager that cannot be started is reported through the screen's error notices.
    const auto reveal = [path = mediaPath.value_or(QString())](EditorScreenState& s) {
        const auto& runWithErrorNotice = s.actionHooks().runWithErrorNotice;
        if (runWithErrorNotice) {
            runWithErrorNotice([path] { return openInFileExplorer(path); });
        } else {
            // Without a notice hook the location is still opened, but the result of the call is
            // dropped.
            openInFileExplorer(path);
        }
    };
    // With no media path the lambda holds only a fallback, and when() discards it along with the
    // command.
    rows.push_back(row(texts.showFileLocation(), QString(), when(mediaPath.has_value(), onState(reveal))));
    return rows;
}

QMenu* showEditorContextMenu(QWidget* context, EditorScreenState& state, QPoint globalPos, bool isMacOS) {
    const std::shared_ptr<const AppLocalizations> texts =
        context != nullptr ? AppLocalizations::of(context) : defaultLocalizations();
    const std::vector<ContextMenuEntry> rows = contextMenuRows(state, isMacOS, *texts);
    // Decided before the QMenu is created, so there is nothing to clean up on this path.
    if (rows.empty()) return nullptr;

    auto* menu = new QMenu(context);
    // With a null context the menu has no parent, and this alone frees it. A caller keeping the
    // returned pointer should hold it in a QPointer, as it dangles after closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A divider is a 1 px line with the rest of its height around it.
    const int above = (kDividerHeight - 1) / 2;
    // For a height of 16 the margins are (16 - 1) / 2 = 7 above and 16 - 1 - 7 = 8 below, and 7 +
    // 1 + 8 gives 16 again. Taking the lower margin as the remainder keeps the sum right when the
    // halves are uneven.
    menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; margin: %1px 10px %2px 10px;"
                                       " background: rgba(255, 255, 255, 31); }")
                            .arg(above)
                            .arg(kDividerHeight - 1 - above));
    if (context != nullptr) menuFollowsDirectionOf(menu, context);
    for (const ContextMenuEntry& entry : rows) {
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        auto* action = new QWidgetAction(menu);
        action->setText(entry->label);
        action->setEnabled(static_cast<bool>(entry->command));
        // The action takes ownership of the row widget.
        action->setDefaultWidget(new MenuRowWidget(menu, action, *entry));
        if (entry->command) {
            // The command is copied into the connection because the local rows are gone once this
            // function returns, while the menu is still open.
            QObject::connect(action, &QAction::triggered, menu, [command = entry->command] { command(); });
        }
        menu->addAction(action);
    }
    // The rows paint the highlight of the active one themselves.
    QObject::connect(menu, &QMenu::hovered, menu, [menu] {
        // The signal names only the newly active action, so all rows are repainted to let the
        // previous one clear its highlight.
        for (QAction* action : menu->actions()) {
            auto* row = qobject_cast<QWidgetAction*>(action);
            // Dividers are plain actions, for which the cast gives null.
            if (row != nullptr && row->defaultWidget() != nullptr) row->defaultWidget()->update();
        }
    });
    // Where it was asked to open; the platform may move it to fit the screen.
    menu->setProperty("anchor", globalPos);
    // Returns at once, unlike exec(), so the caller gets the menu while it is still showing.
    menu->popup(globalPos);
    return menu;
}

}  // namespace cutloom
