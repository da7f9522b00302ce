#pragma once
// An option card: icon tile, title, subtitle, an optional orange note, and a chevron while it can be
// chosen. Hovering (or being the highlighted choice) emphasises it with the accent; the change is
// animated. Without an action the card is dimmed and ignores the pointer. With one it takes the
// keyboard focus (Tab), and Enter, Return or Space choose it; the chevron points in the reading
// direction.

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace cutloom {

class NextStepAction : public QWidget {
    Q_OBJECT
public:
    NextStepAction(const QIcon& icon, const QString& title, const QString& subtitle, const QString& note = QString(),
                   std::function<void()> onTap = {}, bool highlighted = false, QWidget* parent = nullptr);

    bool isEnabledCard() const { return static_cast<bool>(onTap_); }
    bool hovered() const { return hovered_; }
    bool highlighted() const { return highlighted_; }
    bool emphasised() const;
    // The colours the card is heading for (the animation reaches them within 150 ms).
    QColor targetBackground() const;
    QColor targetBorder() const;
    bool hasChevron() const;
    void setTexts(const QString& title, const QString& subtitle, const QString& note = QString());

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void animateTo();
    void paintChevron();

    QIcon icon_;
    std::function<void()> onTap_;
    bool highlighted_;
    bool hovered_ = false;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* noteRow_;
    QLabel* note_;
    QWidget* tile_;
    QLabel* chevron_;
    QColor background_;
    QColor border_;
    QVariantAnimation* backgroundAnim_;
    QVariantAnimation* borderAnim_;
};

}  // namespace cutloom
