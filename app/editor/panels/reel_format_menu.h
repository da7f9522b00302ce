#pragma once
// The header control that shows and changes the reel's output format: its aspect (ReelAspect) and
// how the sources are fitted into it (ReframeMode). The button reads "label • W×H" of the current
// aspect: a text button with the aspect's icon when wide, an icon button with that text as its
// tooltip when compact. A press opens the menu (a second press closes it): the four aspects and the
// six reframe modes, the current ones with a check mark. A choice copies the current draft with that
// value, pairs it with the current document and commits the new snapshot without a key, so every
// choice is one undo step, also the choice of the value already set. It starts no analysis and
// changes no segment.
//
// Reads the draft from the controller at every change; keeps no copy. UI thread only.

#include "app/model/enums.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QToolButton;

namespace cutloom {

class EditorController;

class ReelFormatMenu : public QWidget {
    Q_OBJECT
public:
    ReelFormatMenu(EditorController* controller, bool compact, QWidget* parent = nullptr);

    // "label • W×H" of the aspect: the button's text and, compact, its tooltip.
    static QString buttonText(ReelAspect aspect);
    // "label  W×H": the aspect's entry in the menu.
    static QString aspectEntryText(ReelAspect aspect);
    // The reframe mode's display name (the catalogue's, else the value's own label).
    static QString reframeEntryText(ReframeMode mode);

    bool compact() const { return compact_; }
    QToolButton* button() const { return button_; }
    // The menu, filled for the current draft (rebuilt each time it opens).
    QMenu* menu() const { return menu_; }
    // Refills the menu from the current draft.
    void rebuildMenu();

    // What a menu entry does: commits the draft with the value replaced.
    void chooseAspect(ReelAspect aspect);
    void chooseReframe(ReframeMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<EditorController> controller_;
    bool compact_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace cutloom
