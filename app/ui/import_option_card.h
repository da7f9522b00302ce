#pragma once
// One way of bringing media into a new project, as a tappable card: an icon box, the title in bold
// and the description in the secondary colour (at most four lines, then an ellipsis), top to
// bottom. The card's active look, an accent border with a soft accent glow, shows while the pointer
// is over it or while it is highlighted; the glow is stronger and the card lifted slightly only
// under the pointer. A highlighted card fills its icon box with the accent gradient and draws the
// icon white; the others have a faint accent box with an accent icon. Changes of look ease over
// 180 ms. The card keeps one piece of state, whether the pointer is over it; it takes the keyboard
// focus and Enter, Return or Space tap it. UI thread.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace cutloom {

class LineClampLabel;

class ImportOptionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kRadius = 16;
    static constexpr int kIconBox = 48;
    static constexpr int kLift = 3;
    static constexpr int kAnimationMs = 180;

    // `icon` is drawn in white on a highlighted card and in the accent otherwise: give it as a
    // function of the colour (shellIcon, importGlyph …).
    using IconMaker = std::function<QIcon(const QColor&)>;

    ImportOptionCard(IconMaker icon, const QString& title, const QString& description, std::function<void()> onTap,
                     bool highlighted = false, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isHovered() const { return hovered_; }
    // Whether the accent border and glow show: under the pointer or highlighted.
    bool isActiveLook() const { return hovered_ || highlighted_; }
    // How far the card is lifted now (0 … kLift px, eased).
    double lift() const;

    QLabel* titleLabel() const { return title_; }
    LineClampLabel* descriptionLabel() const { return description_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);
    void animateTo(double active, double hover);
    void placeContent();

    IconMaker icon_;
    bool highlighted_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    QLabel* title_;
    LineClampLabel* description_;
    // Eased amounts of the active look and of the hover (0 … 1), animated together.
    double active_ = 0;
    double hover_ = 0;
    double fromActive_ = 0, fromHover_ = 0, toActive_ = 0, toHover_ = 0;
    QVariantAnimation* animation_;
};

}  // namespace cutloom
