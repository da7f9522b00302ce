#pragma once
// The projects home ("/projects"): an app bar with the greeting and, once a project exists, the
// search field, the order menu, the restore button and the new-project button; below it either the
// start view (no project at all), the no-match view (a search that finds nothing) or the grid of
// project cards (at most 320 x 120 each, as many per row as fit, rows starting at the reading
// side). The list follows the watched projects table; the page keeps only its search text and
// order (ProjectsHomeState). Cards are kept by project id and handed their new rows, so a change
// rebuilds no card that stayed. UI thread.

#include "app/data/query_families.h"
#include "app/data/rows.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace cutloom {

class AsyncContent;
class EmptyStateView;
class GradientActionButton;
class HomeGreetingTitle;
class ProjectCard;
class ProjectsHomeState;
class ProjectsStartView;
class ProviderContainer;
class ScheduleSummaryStrip;
class BannerStrip;

class ProjectsHomePage : public QWidget {
    Q_OBJECT
public:
    enum class Body { none, start, noMatch, grid };

    explicit ProjectsHomePage(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProjectsHomePage() override;

    ProjectsHomeState* state() const { return state_; }
    Body body() const;

    // The parts, for tests and the screenshots.
    HomeGreetingTitle* greeting() const { return greeting_; }
    // The search field, order menu, restore and new-project buttons live in this box.
    QWidget* headerControls() const { return controls_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* sortButton() const { return sortButton_; }
    QMenu* sortMenu() const { return sortMenu_; }
    QToolButton* restoreButton() const { return restore_; }
    GradientActionButton* newProjectButton() const { return newProject_; }
    AsyncContent* content() const { return content_; }
    // The upload calendar's summary above the grid; hidden while nothing is planned.
    ScheduleSummaryStrip* scheduleSummary() const { return summary_; }
    BannerStrip* bannerStrip() const { return banners_; }
    ProjectsStartView* startView() const { return start_; }
    EmptyStateView* noMatchView() const { return noMatch_; }
    QScrollArea* gridArea() const { return gridArea_; }
    // The cards in the grid's order.
    QList<ProjectCard*> cards() const { return shown_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildBody();
    void onProjectsChanged();
    void rebuild();
    void retranslate();
    void chainFocus();

    ProviderContainer& container_;
    ProjectsHomeState* state_ = nullptr;
    std::shared_ptr<QueryFamilies::Projects> projects_;

    HomeGreetingTitle* greeting_ = nullptr;
    QWidget* controls_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    QToolButton* restore_ = nullptr;
    GradientActionButton* newProject_ = nullptr;
    ScheduleSummaryStrip* summary_ = nullptr;
    BannerStrip* banners_ = nullptr;
    AsyncContent* content_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ProjectsStartView* start_ = nullptr;
    EmptyStateView* noMatch_ = nullptr;
    QScrollArea* gridArea_ = nullptr;
    QWidget* grid_ = nullptr;
    QHash<QString, ProjectCard*> cards_;
    QList<ProjectCard*> shown_;
};

}  // namespace cutloom
