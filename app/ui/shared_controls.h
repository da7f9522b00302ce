#pragma once
// Small views many screens share: the empty or error state, section headers, the gradient call to
// action and small tags. They share the dark look and the accent gradient.

#include <QIcon>
#include <QString>
#include <QLabel>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class QScrollArea;

class QMenu;

namespace cutloom {

// A centred column: a ringed badge with the icon, the title, an optional message, an optional action.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QIcon& icon, const QString& title, const QString& message = QString(),
                   QWidget* action = nullptr, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    QString title() const;
    QString message() const;

private:
    QLabel* title_;
    QLabel* message_;
};

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    void setTitle(const QString& title);

private:
    QLabel* title_;
};

// A pill filled with the accent gradient; without an action it is shown at half opacity and ignores
// clicks. It takes the keyboard focus (Tab) and runs its action on Enter, Return or Space.
class GradientActionButton : public QWidget {
    Q_OBJECT
public:
    GradientActionButton(const QString& label, const QIcon& icon, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    void setAction(std::function<void()> onTap);
    bool hasAction() const { return static_cast<bool>(onTap_); }
    // The icon after the label (a forward arrow), mirrored with the label in right-to-left.
    void setIconAfterLabel(bool after);
    bool iconAfterLabel() const { return iconAfter_; }
    // One flat colour in place of the gradient (the first-run screens' pink button).
    void setSolidFill(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString label_;
    QIcon icon_;
    std::function<void()> onTap_;
    bool iconAfter_ = false;
    QColor solid_;
};

// A label that lines up with the reading direction whatever the script of its text: a path or a
// program name in a right-to-left page stands on the right like the Arabic texts around it.
class DirectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit DirectionLabel(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void align();
};

class TagChip : public QWidget {
    Q_OBJECT
public:
    TagChip(const QString& label, const QColor& colour, const QIcon& icon = QIcon(), QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    const QColor& colour() const { return colour_; }
    void setLabel(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QColor colour_;
    QIcon icon_;
};

// A menu opens as a window of its own, which keeps the application's reading direction: this
// makes it read as `owner` does each time it opens.
void menuFollowsDirectionOf(QMenu* menu, QWidget* owner);

// A page's centred column of at most `maxWidth`, scrolling up and down when the window is too low for
// it: `scroll` goes into the page's layout, widgets go into `column` with `holder` as their parent.
// The area takes no focus (Tab goes from control to control and the area scrolls the focused one
// into view). A `transparent` column shows the page's own background through it.
struct CentredColumn {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QWidget* holder = nullptr;
    QVBoxLayout* column = nullptr;
};
CentredColumn centredScrollingColumn(const QString& scrollName, const QString& contentName, int maxWidth,
                                     const QMargins& margins, bool transparent, QWidget* parent = nullptr);

// The title label of a screen's app bar: the default font, 1.4 times as large and bold.
QLabel* appBarTitle(QWidget* parent);

// A small icon drawn from the application's glyph set (no icon theme is assumed on the desktop).
QIcon shellIcon(const QString& name, const QColor& colour = Qt::white, bool filled = false);

// A page's back arrow: it points the way the page reads from, to the right in a right-to-left page.
QIcon backArrowIcon(Qt::LayoutDirection direction);

}  // namespace cutloom
