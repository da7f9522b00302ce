#pragma once
// A tappable choice card: the icon (28 px, accent), then the semibold title with the muted
// description 2 px below it taking the free width, and a chevron at the end (pointing in the
// reading direction), 14 px inside a rounded (radius 12) surface at 35 %. A tap anywhere, or Enter,
// Return or Space while it has the focus, runs the action. UI thread.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace cutloom {

class ActionPromptCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 14;
    static constexpr int kRadius = 12;
    static constexpr int kIconSize = 28;

    // `icon` names a glyph of shellIcon.
    ActionPromptCard(const QString& icon, const QString& title, const QString& description,
                     std::function<void()> onTap, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintChevron();

    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
    QLabel* chevron_;
};

}  // namespace cutloom
