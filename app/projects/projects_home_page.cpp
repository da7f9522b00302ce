/*
 * Shows the list of projects and keeps it current. Two signals drive it: a change of the watched
 * projects query goes through onProjectsChanged(), which builds the body when there is none and
 * then calls rebuild(), while a change of search or order in ProjectsHomeState calls rebuild()
 * directly. rebuild() picks the start view, the no-match view or the grid, and brings cards_, the
 * cards by project id, in line with the rows. shown_ holds the visible ones in order and feeds the
 * layout, the focus chain and the minute timer.
 */
#include "app/projects/projects_home_page.h"

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/home_greeting_title.h"
#include "app/projects/project_card.h"
#include "app/projects/projects_home_state.h"
#include "app/projects/projects_start_view.h"
#include "app/projects/schedule_summary_strip.h"
#include "app/settings/news/banner_strip.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/tile_grid.h"

#include <QAction>
#include <QCoreApplication>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr int kSpacing = 12;
constexpr int kMargin = 16;

QToolButton* headerButton(const QString& icon) {
    auto* button = new QToolButton;
    button->setIcon(shellIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ProjectsHomePage::ProjectsHomePage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("projectsHomePage"));
    state_ = new ProjectsHomeState(this, container_);
    build();
    connect(state_, &ProjectsHomeState::listChanged, this, &ProjectsHomePage::rebuild);
    // "Modified 5 min ago" moves on while the page is open.
    auto* ages = new QTimer(this);
    ages->setInterval(60 * 1000);
    connect(ages, &QTimer::timeout, this, [this] {
        // The row is the same; setting it again has the card work out its text for the present
        // time. Cards hidden by the search are left out, as shown_ lacks them.
        for (ProjectCard* card : std::as_const(shown_)) card->setProject(card->project());
    });
    ages->start();
    // Only now, with the header and content_ built, can the query be watched, because
    // onProjectsChanged() uses both. The direct call below takes up a value that is there already
    // and need not be signalled again.
    projects_ = projectsProvider(container_);
    connect(projects_.get(), &WatchedQueryBase::changed, this, &ProjectsHomePage::onProjectsChanged);
    onProjectsChanged();
}

ProjectsHomePage::~ProjectsHomePage() {
    // Nothing the query says while the page goes reaches it.
    if (projects_) disconnect(projects_.get(), nullptr, this, nullptr);
}

void ProjectsHomePage::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("projectsHomeBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 16, 10);
    row->setSpacing(10);
    greeting_ = new HomeGreetingTitle(bar);
    row->addWidget(greeting_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    controls_ = new QWidget(bar);
    auto* controlsRow = new QHBoxLayout(controls_);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->setSpacing(8);
    search_ = new QLineEdit(controls_);
    search_->setObjectName(QStringLiteral("projectSearchField"));
    search_->setClearButtonEnabled(true);
    search_->addAction(shellIcon(QStringLiteral("search"), theme::secondaryText), QLineEdit::LeadingPosition);
    search_->setFixedWidth(240);
    connect(search_, &QLineEdit::textChanged, state_, &ProjectsHomeState::setSearch);
    controlsRow->addWidget(search_);

    sortButton_ = headerButton(QStringLiteral("sort"));
    sortButton_->setObjectName(QStringLiteral("projectSortButton"));
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    sortMenu_ = new QMenu(sortButton_);
    sortMenu_->setObjectName(QStringLiteral("projectSortMenu"));
    menuFollowsDirectionOf(sortMenu_, this);
    auto* group = new QActionGroup(sortMenu_);
    // The actions start without a text; retranslate() finds the order of each in its data and
    // names it. The group is exclusive, so the check mark moves by itself when another order is
    // chosen.
    for (ProjectSort sort : {ProjectSort::updated, ProjectSort::name, ProjectSort::created}) {
        QAction* action = sortMenu_->addAction(QString());
        action->setCheckable(true);
        action->setChecked(sort == state_->sort());
        action->setData(int(sort));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, sort] { state_->setSort(sort); });
    }
    sortButton_->setMenu(sortMenu_);
    controlsRow->addWidget(sortButton_);

    restore_ = headerButton(QStringLiteral("cloud_download_outlined"));
    restore_->setObjectName(QStringLiteral("projectRestoreButton"));
    restore_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(restore_, &QToolButton::clicked, this, [this] { state_->restoreFromDrive(); });
    controlsRow->addWidget(restore_);

    newProject_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("add")),
                                           [this] { state_->createProject(); }, controls_);
    newProject_->setObjectName(QStringLiteral("newProjectButton"));
    controlsRow->addWidget(newProject_);
    row->addWidget(controls_, 0, Qt::AlignVCenter);
    // Until the list says a project exists.
    controls_->hide();
    column->addWidget(bar);

    // The vendor's banners at the top of the page (no space while there are none), then the upload
    // calendar's summary above the grid (it hides itself while nothing is planned).
    banners_ = new BannerStrip(container_, this);
    column->addWidget(banners_);
    summary_ = new ScheduleSummaryStrip(container_, this);
    auto* summaryBox = new QHBoxLayout;
    summaryBox->setContentsMargins(20, 4, 20, 10);
    summaryBox->addWidget(summary_);
    column->addLayout(summaryBox);

    content_ = new AsyncContent(this);
    column->addWidget(content_, 1);
    content_->setLoading();

    // setTabOrder() links only two widgets at a time, so the pairs must come in this order;
    // chainFocus() goes on from the new-project button.
    setTabOrder(search_, sortButton_);
    setTabOrder(sortButton_, restore_);
    setTabOrder(restore_, newProject_);
    retranslate();
}

// Makes the three views anew and forgets the cards, since those in cards_ and shown_ belonged to
// the grid of an earlier body. Called for the first list and again for the first one after an
// error, when onProjectsChanged() has set body_ to null.
QWidget* ProjectsHomePage::buildBody() {
    body_ = new QStackedWidget;
    ProjectsHomeActions actions;
    // A guarded pointer: a callback that runs after the page took its state with it does nothing.
    QPointer<ProjectsHomeState> state = state_;
    actions.filesDropped = [state](const QStringList& paths) {
        if (state) state->importDroppedFiles(paths);
    };
    actions.pickFiles = [state] {
        if (state) state->pickLocalMedia();
    };
    actions.importLink = [state] {
        if (state) state->createProjectThen(ProjectsHomeState::linkImport());
    };
    actions.importDrive = [state] {
        if (state) state->importFromDrive();
    };
    actions.newProject = [state] {
        if (state) state->createProject();
    };
    actions.restoreFromDrive = [state] {
        if (state) state->restoreFromDrive();
    };
    start_ = new ProjectsStartView(container_, actions);
    noMatch_ = new EmptyStateView(shellIcon(QStringLiteral("search_off")), QString());
    noMatch_->setObjectName(QStringLiteral("projectsNoMatch"));
    gridArea_ = new QScrollArea;
    gridArea_->setObjectName(QStringLiteral("projectsGrid"));
    gridArea_->setWidgetResizable(true);
    gridArea_->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget;
    // The layout is given grid_ as its parent, and rebuild() casts grid_->layout() back to
    // TileGridLayout, so no other layout may be put here.
    new TileGridLayout({ProjectCard::kMaxWidth, ProjectCard::kHeight, kSpacing, kMargin, 160}, grid_);
    gridArea_->setWidget(grid_);
    body_->addWidget(start_);
    body_->addWidget(noMatch_);
    body_->addWidget(gridArea_);
    cards_.clear();
    shown_.clear();
    retranslate();
    return body_;
}

ProjectsHomePage::Body ProjectsHomePage::body() const {
    // body_ alone proves nothing: content_ may be loading, showing an error or holding another
    // view, and each of these counts as none.
    if (!body_ || content_->dataView() != body_ || content_->shown() != AsyncContent::Shown::data) return Body::none;
    QWidget* current = body_->currentWidget();
    if (current == start_) return Body::start;
    if (current == noMatch_) return Body::noMatch;
    return Body::grid;
}

void ProjectsHomePage::onProjectsChanged() {
    // An error is shown only while there is no value; as long as the query still holds a list, the
    // page goes on showing it. With neither value nor error the view stays as it is, at first the
    // loading state set in build().
    if (!projects_->hasValue()) {
        if (projects_->hasError()) {
            controls_->hide();
            content_->setError(projects_->error());
            body_ = nullptr;
        }
        return;
    }
    if (!body_ || content_->dataView() != body_) {
        content_->setData(buildBody());
        // The body was built outside the window: its views read their texts again.
        QEvent changed(QEvent::LanguageChange);
        for (QWidget* child : body_->findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &changed);
    }
    rebuild();
}

void ProjectsHomePage::rebuild() {
    // The search or order can change before the first list has come or after an error, so there
    // may be nothing to fill yet.
    if (!body_ || !projects_->hasValue()) return;
    const QList<Project>& all = *projects_->value();
    controls_->setVisible(!all.isEmpty());
    if (all.isEmpty()) {
        body_->setCurrentWidget(start_);
        // deleteLater() waits for the event loop: if the change was set off from a card's own
        // handler, the card must not vanish under it. The containers are cleared at once, so no
        // pointer to a dying card stays in them.
        for (ProjectCard* card : std::as_const(cards_)) card->deleteLater();
        cards_.clear();
        shown_.clear();
        return;
    }
    const QList<Project> visible = visibleProjects(all, state_->search(), state_->sort());
    // Cards of projects that are gone go; the others are handed their rows.
    QSet<QString> present;
    // Taken from all projects and not from the visible ones: a card the search hides is kept and
    // can come back without being built again. With A, B and C and a search that finds only A, the
    // cards of B and C stay in cards_; only a project gone from the list loses its card.
    for (const Project& p : all) present.insert(p.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!present.contains(it.key())) {
            it.value()->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    QList<ProjectCard*> order;
    for (const Project& p : visible) {
        ProjectCard* card = cards_.value(p.id);
        if (!card) {
            card = new ProjectCard(container_, p, grid_);
            card->setNoticeContext(this);
            cards_.insert(p.id, card);
        } else if (!(card->project() == p)) {
            card->setProject(p);
        }
        order << card;
    }
    // Goes over all cards and not just order, because those the search has dropped must be hidden
    // while they stay in grid_.
    for (ProjectCard* card : std::as_const(cards_)) card->setVisible(order.contains(card));
    shown_ = order;
    static_cast<TileGridLayout*>(grid_->layout())->setOrder(QList<QWidget*>(order.begin(), order.end()));
    chainFocus();
    // The list of all projects is not empty here, so an empty result means the search matched
    // nothing.
    body_->setCurrentWidget(visible.isEmpty() ? static_cast<QWidget*>(noMatch_) : static_cast<QWidget*>(gridArea_));
}

void ProjectsHomePage::chainFocus() {
    // The header, then the schedule summary (its rows keep their place after its button), then the cards.
    setTabOrder(newProject_, summary_->openButton());
    QWidget* previous = summary_->todayRows().isEmpty() ? static_cast<QWidget*>(summary_->openButton())
                                                        : static_cast<QWidget*>(summary_->todayRows().last());
    for (ProjectCard* card : std::as_const(shown_)) {
        setTabOrder(previous, card);
        setTabOrder(card, card->menuButton());
        previous = card->menuButton();
    }
}

void ProjectsHomePage::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    search_->setPlaceholderText(l10n->searchProjects());
    search_->setAccessibleName(l10n->searchProjects());
    sortButton_->setToolTip(l10n->sort());
    sortButton_->setAccessibleName(l10n->sort());
    for (QAction* action : sortMenu_->actions()) {
        switch (ProjectSort(action->data().toInt())) {
        case ProjectSort::updated: action->setText(l10n->lastModified()); break;
        case ProjectSort::name: action->setText(l10n->sortByName()); break;
        case ProjectSort::created: action->setText(l10n->dateCreated()); break;
        }
    }
    restore_->setText(l10n->restore());
    restore_->setToolTip(l10n->restoreBackup());
    newProject_->setLabel(l10n->newProject());
    // Null until the first body is built; build() calls this before that.
    if (noMatch_) noMatch_->setTitle(l10n->noMatchingProjects());
}

void ProjectsHomePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // The page is built before it joins the window's localisation scope: everything in it
        // reads its texts again from the scope it has joined.
        QEvent changed(QEvent::LanguageChange);
        for (QWidget* child : findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &changed);
    }
    // The page's own texts: the loop above reaches only the children, not this widget.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
