#pragma once
// The tab row of a page: tabs of an icon and a label view (any widget: a text, a label with a
// count), start-aligned, the current one underlined in the accent colour. Each tab takes the
// keyboard focus; Enter or Space selects it, and the arrow keys move to the neighbouring tab in the
// reading direction. It only tells which tab is current: the page shows the matching view.
// UI thread.

#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace cutloom {

class PageTab;

class PageTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTabBar(QWidget* parent = nullptr);

    // Adds a tab at the end (the bar takes the label view; a null icon shows none); gives its index.
    int addTab(const QIcon& icon, QWidget* label);
    int count() const { return int(tabs_.size()); }
    int currentIndex() const { return current_; }
    // Selects a tab; `currentChanged` tells only a change.
    void setCurrentIndex(int index);
    // The tab's button (tests, focus chains).
    QWidget* tab(int index) const;

Q_SIGNALS:
    void currentChanged(int index);

private:
    friend class PageTab;
    void step(int from, int delta);

    QHBoxLayout* row_;
    QList<PageTab*> tabs_;
    int current_ = -1;
};

}  // namespace cutloom
