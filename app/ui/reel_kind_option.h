#pragma once
// One kind of reel to choose in the new-reel dialog: a tappable card holding an icon, a semibold
// title and a small subtitle, top to bottom. The selected card has a 2 px accent border over the
// accent at 12 %, with the icon and subtitle in the accent; the others have no visible border, the
// raised surface at 35 % and muted icon and subtitle. It keeps nothing but its fields: the owner
// decides what is selected. Takes the keyboard focus; Enter, Return and Space tap it. UI thread.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace cutloom {

class ReelKindOption : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 14;
    static constexpr int kRadius = 12;
    static constexpr int kIconSize = 28;

    // `icon` names a glyph of shellIcon.
    ReelKindOption(const QString& icon, const QString& title, const QString& subtitle, bool selected,
                   std::function<void()> onTap, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setTexts(const QString& title, const QString& subtitle);

    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The colours of the current state: the icon's and subtitle's, the fill's and the border's.
    QColor contentColour() const;
    QColor fillColour() const;
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restyle();

    QString iconName_;
    bool selected_;
    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace cutloom
