#pragma once
// The keyboard's mark for a widget whose own painting shows none: a scroll area whose content
// covers it, a view that paints only its items, a page-wide key handler. The ring is drawn by a
// child laid over the widget (above its children), shown while the widget itself holds the focus;
// it lets the mouse through and follows the widget's size. UI thread only.

#include <QWidget>

namespace cutloom {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Watches `target` (its parent) from now on; `radius` rounds the ring's corners.
    explicit FocusRing(QWidget* target, qreal radius = 8);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QWidget* target_;
    qreal radius_;
};

// Gives `target` a focus ring (once; a second call changes nothing) and returns it.
FocusRing* showFocusRing(QWidget* target, qreal radius = 8);

// From now on every scroll area that takes the keyboard (Qt makes them Tab stops; the arrow keys
// scroll them) gets a ring the first time it does, except text fields, which show their caret.
// Once per application; the theme calls it.
void ringScrollAreasThatTakeFocus();

}  // namespace cutloom
