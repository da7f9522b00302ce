#pragma once
// Small presentational cards shared by several screens: SourceOptionCard (one way of doing
// something: icon, title over subtitle, a trailing control and an optional footer), StatusCard (a
// coloured status line over either an action button or a progress bar) and StatusCardAction (that
// button: gradient-filled or tinted). They hold nothing beyond their fields. UI thread.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace cutloom {

// A label that shows its text on one line, cut with an ellipsis when it does not fit. It stands at
// the reading side whatever the script of the text (a Latin name or a path in an Arabic page stands
// right and reads left to right).
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColour(const QColor& colour);
    // Where a text too long for the width is cut (the end unless set).
    void setElideMode(Qt::TextElideMode mode);
    // The text as painted at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor colour_ = Qt::white;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

// The action button of a StatusCard: radius 10, icon and label, 36 high while the label takes one
// line; a label wider than the button wraps onto further lines and the button grows to hold them
// (heightForWidth), so that no label is ever cut. Filled, it is painted with
// the brand gradient and white content; otherwise pink at 12 % with a pink border and pink content.
// Takes the keyboard focus; Enter, Return and Space press it.
class StatusCardAction : public QAbstractButton {
    Q_OBJECT
public:
    StatusCardAction(const QString& label, const QString& icon, std::function<void()> onPress, bool filled,
                     QWidget* parent = nullptr);
    QString label() const { return text(); }
    bool isFilled() const { return filled_; }
    QString iconName() const { return iconName_; }
    // The label's lines as painted at the current width, and those lines put together (the whole
    // label, whatever the width).
    QStringList shownLines() const;
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF labelRect() const;

    QString iconName_;
    bool filled_;
};

// What a StatusCard's action is made of.
struct StatusCardActionSpec {
    QString label;
    QString icon;
    std::function<void()> onPress;
    bool filled = false;
};

// A column: the icon and message in the colour on one line, then 8 below either the action (when
// one is given) or a 6-high rounded progress bar, indeterminate while the progress is unknown.
class StatusCard : public QWidget {
    Q_OBJECT
public:
    StatusCard(const QString& icon, const QColor& colour, const QString& message, std::optional<double> progress,
               std::optional<StatusCardActionSpec> action = std::nullopt, QWidget* parent = nullptr);

    ElidedLabel* messageLabel() const { return message_; }
    // Null when the card has an action.
    QProgressBar* progressBar() const { return bar_; }
    // Null when the card has none.
    StatusCardAction* action() const { return action_; }
    const QColor& colour() const { return colour_; }

private:
    QColor colour_;
    ElidedLabel* message_ = nullptr;
    QProgressBar* bar_ = nullptr;
    StatusCardAction* action_ = nullptr;
};

// An elevated card: a row of the icon, the title above the subtitle (taking the free width) and the
// trailing control; the footer, when given, follows 12 below across the card's width.
class SourceOptionCard : public QFrame {
    Q_OBJECT
public:
    SourceOptionCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                     QWidget* footer = nullptr, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* iconLabel() const { return icon_; }
    QWidget* trailing() const { return trailing_; }
    QWidget* footer() const { return footer_; }

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QPointer<QWidget> trailing_;
    QPointer<QWidget> footer_;
};

}  // namespace cutloom
