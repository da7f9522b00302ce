#pragma once
// The frame of every top-level screen: the navigation rail (six destinations, About, Feedback, the
// queue badge) on the left and the routed page filling the rest. Also the page scaffold whose
// SnackHost shows the floating notices of the main screens.

#include <QIcon>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace cutloom {

class JobQueue;

class NavRailDestination : public QWidget {
    Q_OBJECT
public:
    NavRailDestination(const QString& iconName, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setBadgeCount(std::optional<int> count);
    std::optional<int> badgeCount() const { return badge_; }
    bool isHovered() const { return hovered_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    QSize sizeHint() const override { return QSize(76, 72); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void animateTo(double target);
    QString iconName_;
    QString label_;
    bool selected_ = false;
    bool hovered_ = false;
    std::optional<int> badge_;
    std::function<void()> onTap_;
    double emphasis_ = 0;  // 0 none, 1 hovered, 2 selected
    QVariantAnimation animation_;
};

struct NavDestination {
    QString route;
    QString icon;
};
// The six destinations in rail order.
const QList<NavDestination>& navDestinations();

// Gives the keyboard to a screen: its chosen control (its focus proxy), else the first enabled,
// shown control that Tab reaches inside it, else the screen itself, so that no key goes on to a
// control left behind (the rail's destinations, the previous page). The rail does so for a page that
// a key in its window opened (Enter on a rail entry, on a card); a page opened otherwise (a click, a
// dialog's key, the last run's page) takes the keyboard itself, so that no control shows the
// keyboard's ring where the keyboard did not go, and the first Tab goes on to its first control.
void focusFirstControl(QWidget* screen);

class NavigationSidebar : public QWidget {
    Q_OBJECT
public:
    // `navigate` replaces the location; `openFeedback` opens the feedback dialog over the screen.
    NavigationSidebar(std::function<void(const QString&)> navigate, std::function<void()> openFeedback,
                      QWidget* parent = nullptr);

    void setLocation(const QString& path);
    // Shows the page in place of the previous one; unless the page took the focus itself, the
    // keyboard moves to its first control (a key pressed next acts on the page, not on the rail).
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }
    // Counts queued and running jobs on the queue entry.
    void watchJobQueue(JobQueue* queue);
    void setActiveJobCount(int count);

    QList<NavRailDestination*> destinations() const { return destinations_; }
    NavRailDestination* aboutButton() const { return about_; }
    NavRailDestination* feedbackButton() const { return feedback_; }
    QWidget* rail() const { return rail_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refreshSelection();
    std::function<void(const QString&)> navigate_;
    QWidget* rail_ = nullptr;
    QWidget* content_ = nullptr;
    QStackedLayout* contentLayout_ = nullptr;
    QWidget* page_ = nullptr;
    QList<NavRailDestination*> destinations_;
    NavRailDestination* about_ = nullptr;
    NavRailDestination* feedback_ = nullptr;
    QString location_;
    int activeJobs_ = 0;
};

}  // namespace cutloom
