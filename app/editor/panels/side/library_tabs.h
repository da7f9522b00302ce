#pragma once
// The tab rail of the editor's library side panel: nine category tabs in one row. When the panel is
// wide enough every tab shows, each widened by an equal share of the spare width; otherwise the row
// scrolls sideways between two narrow chevron buttons (a press moves by 0.8 of the visible width,
// animated; the mouse wheel jumps by its delta). In a right-to-left page the row and the chevrons
// mirror. UI thread only.

#include "app/model/enums.h"
#include "app/player/key_claim.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QFont;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QHBoxLayout;

namespace cutloom {

class AppLocalizations;

inline constexpr int kLibraryTabCount = 9;
const QList<LibraryTab>& allLibraryTabs();
QString libraryTabLabel(const AppLocalizations& l10n, LibraryTab tab);
// The glyph name of the tab's icon.
QString libraryTabIcon(LibraryTab tab);

// A tab's natural width: its label on one line in the tab's 10.5-px text, plus 8; at least 56.
int naturalLibraryTabWidth(const QString& label, const QFont& font);
// The least a tab takes without cutting its label: the label plus 8, at least its icon plus 16.
int tightLibraryTabWidth(const QString& label, const QFont& font);
// The font the tab labels are measured and drawn with.
QFont libraryTabFont(const QFont& base);

struct LibraryTabLayout {
    QList<int> widths;
    bool scrolls = false;
    bool operator==(const LibraryTabLayout&) const = default;
};
// All tabs in one row, each widened by (available − sum) / count, when the natural widths fit;
// else, when the tight widths (given, one for each tab) fit, those widened the same way; else the
// natural widths on a scrolling row.
LibraryTabLayout layOutLibraryTabs(const QList<int>& natural, int available, const QList<int>& tight = {});

// One tab: the icon over the label, both in the accent with an underline when selected, muted
// otherwise. A focused tab takes the plain Left and Right arrows (the editor's frame steps
// otherwise): they go to the neighbouring tab on that side of the screen.
class LibraryTabButton : public QAbstractButton, public KeyClaim {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kIconSize = 20;
    LibraryTabButton(LibraryTab tab, QWidget* parent = nullptr);
    LibraryTab tab() const { return tab_; }
    void setSelectedTab(bool selected);
    bool selectedTab() const { return selected_; }
    QSize sizeHint() const override;
    bool claimsKey(const QKeyEvent& event) const override;

Q_SIGNALS:
    // Left or Right on the focused tab: +1 for the tab after it in the reading direction, -1 before.
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LibraryTab tab_;
    bool selected_ = false;
};

class LibraryTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChevronWidth = 22;
    static constexpr int kScrollMs = 200;

    LibraryTabs(LibraryTab current, std::function<void(LibraryTab)> onChoose, QWidget* parent = nullptr);

    void setCurrent(LibraryTab tab);
    LibraryTab current() const { return current_; }
    QList<LibraryTabButton*> buttons() const { return buttons_; }
    QToolButton* backChevron() const { return back_; }
    QToolButton* forwardChevron() const { return forward_; }
    QScrollArea* scrollArea() const { return scroll_; }
    bool scrolls() const { return layout_.scrolls; }
    const LibraryTabLayout& tabLayout() const { return layout_; }
    // The scroll offset from the row's start, and its largest value.
    int offset() const;
    int maxOffset() const;
    // Moves by 0.8 of the visible width towards the start (-1) or the end (+1), animated.
    void page(int direction);
    // Jumps by a wheel delta (its vertical part, else the horizontal one).
    void wheelBy(QPoint angleDelta);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void retranslate();
    void updateChevrons();
    void setOffset(int offset);

    LibraryTab current_;
    std::function<void(LibraryTab)> onChoose_;
    QList<LibraryTabButton*> buttons_;
    QToolButton* back_;
    QToolButton* forward_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QVariantAnimation* animation_;
    LibraryTabLayout layout_;
};

}  // namespace cutloom
