/*
 * Joins the router to the visible window: each route change builds a fresh page and hands it to
 * the sidebar, which displays it. Pages come from a registry of builders, and a route without a
 * usable builder gets a placeholder screen. AppShell keeps the path of the current route, compares
 * it with the next one to decide what the session guard records, and sends its own moves through
 * the router as well. Schedule requests and the restore prompt therefore take the same path as a
 * click in the rail.
 */
#include "app/shell/app_shell.h"
#include "app/settings/feedback/feedback_dialog.h"

#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/shell/navigation_sidebar.h"
#include "app/shell/providers.h"
#include "app/ui/shared_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMap>
#include <QTimer>

namespace cutloom {

namespace {
// The map is created on first use, so a registration works however early it comes during start-up,
// whatever the order in which static objects are set up.
QMap<RoutePage, RoutePageBuilder>& builders() {
    static QMap<RoutePage, RoutePageBuilder> map;
    return map;
}

// The screen of a route whose subsystem has not registered it: the shared empty state.
class PendingScreen : public EmptyStateView {
public:
    PendingScreen(RoutePage page, const QString& icon)
        : EmptyStateView(shellIcon(icon, Qt::white), QString(), QString()), page_(page) {
        setObjectName(QStringLiteral("pendingScreen"));
        retranslate();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            retranslate();
        }
        EmptyStateView::changeEvent(event);
    }
    // The page is built before it joins the tree; the language of its scope is known once shown.
    void showEvent(QShowEvent* event) override {
        retranslate();
        EmptyStateView::showEvent(event);
    }

private:
    // Rebuilds both texts from page_ on every call, because the language can change while the
    // screen exists. Routes that belong to one area share their texts.
    void retranslate() {
        const auto l10n = AppLocalizations::of(this);
        QString title;
        QString later;
        switch (page_) {
        case RoutePage::projects:
        case RoutePage::project:
        case RoutePage::clippingWorkspace:
            title = l10n->projectsLabel();
            later = l10n->pendingProjectsWork();
            break;
        case RoutePage::asset:
            title = l10n->sourceLabel();
            later = l10n->pendingProjectsWork();
            break;
        case RoutePage::editor:
            title = l10n->editor();
            later = l10n->pendingEditorWork();
            break;
        case RoutePage::jobs:
            title = l10n->queueTitle();
            later = l10n->pendingPublishingWork();
            break;
        case RoutePage::exports:
            title = l10n->exportsTitle();
            later = l10n->pendingPublishingWork();
            break;
        case RoutePage::schedule:
            title = l10n->uploadSchedule();
            later = l10n->pendingPublishingWork();
            break;
        case RoutePage::settings:
            title = l10n->settingsTitle();
            later = l10n->pendingInfoWork();
            break;
        case RoutePage::news:
        case RoutePage::newsDetail:
            title = l10n->news();
            later = l10n->pendingInfoWork();
            break;
        case RoutePage::about:
            title = l10n->about();
            later = l10n->pendingInfoWork();
            break;
        }
        setTitle(title);
        setMessage(later);
    }
    RoutePage page_;
};

QString iconOf(RoutePage page) {
    switch (page) {
    case RoutePage::jobs: return QStringLiteral("downloading");
    case RoutePage::exports: return QStringLiteral("ios_share");
    case RoutePage::schedule: return QStringLiteral("event");
    case RoutePage::settings: return QStringLiteral("settings");
    case RoutePage::news:
    case RoutePage::newsDetail: return QStringLiteral("campaign");
    case RoutePage::about: return QStringLiteral("info");
    default: return QStringLiteral("video_collection");
    }
}
}  // namespace

// A second registration for the same page replaces the first, and a page already on screen is not
// rebuilt by it.
void registerRoutePage(RoutePage page, RoutePageBuilder builder) {
    if (builder) {
        builders().insert(page, std::move(builder));
    } else {
        builders().remove(page);
    }
}

// A missing builder and a builder that returns null end the same way, in a PendingScreen, so the
// result is never null. The placeholder is made without a parent; NavigationSidebar::setPage takes
// the page into its layout and later deletes it.
QWidget* buildRoutePage(const RouteMatch& match, ProviderContainer& container) {
    const auto it = builders().constFind(match.page);
    QWidget* page = it != builders().constEnd() ? it.value()(match, container) : nullptr;
    if (page == nullptr) {
        page = new PendingScreen(match.page, iconOf(match.page));
    }
    // The pattern and path are stored on the widget itself, so the route of a page can be read
    // from it without the router.
    page->setProperty("routePattern", match.pattern);
    page->setProperty("routePath", match.path);
    return page;
}

AppShell::AppShell(ProviderContainer& container, AppRouter* router, QWidget* parent)
    : QWidget(parent), container_(container), router_(router) {
    setObjectName(QStringLiteral("AppShell"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new NavigationSidebar([this](const QString& route) {
        // router_ is a QPointer and becomes null if the router is destroyed before the shell.
        if (router_) {
            router_->go(route);
        }
    }, [this] { showFeedbackDialog(this, container_); }, this);
    layout->addWidget(sidebar_);
    try {
        sidebar_->watchJobQueue(container_.read(jobQueueProvider).get());
    } catch (...) {
        // Without a job queue the badge stays empty.
    }
    // The first page is shown before the signal is connected, so the starting route is not saved
    // with the session guard; only later moves are.
    location_ = router_->match().path;
    showLocation();
    connect(router_, &AppRouter::locationChanged, this, [this] {
        const QString previous = location_;
        location_ = router_->match().path;
        // location_ holds the path without the query. A move that changes just "?asset=a7" to
        // "?asset=a8" rebuilds the page but saves nothing.
        if (location_ != previous) {
            // Each new location is recorded at once, so a crash can offer it again.
            container_.read(sessionGuardProvider)->saveRoute(location_);
        }
        showLocation();
    });
    request_ = container_.read(navigationRequestProvider);
    // Connected before the check below, and after the first page is in place, since following a
    // request calls the router and needs the locationChanged handler above.
    connect(request_.get(), &NavigationRequest::valueChanged, this, &AppShell::openScheduleOnRequest);
    // A request made while no shell was shown (a start-up stage) is followed now.
    openScheduleOnRequest();
    // Deferred to the event loop, so the constructor has returned and its caller can connect to
    // restoreOffered before it is emitted.
    QTimer::singleShot(0, this, &AppShell::offerRestore);
}

AppShell::~AppShell() = default;

void AppShell::showLocation() {
    sidebar_->setLocation(location_);
    sidebar_->setPage(buildRoutePage(router_->match(), container_));
}

// Does nothing without a request or when the schedule is already shown. An empty text still counts
// as a request, as has_value() tests for presence and not for content. The value is only read
// here, not cleared.
void AppShell::openScheduleOnRequest() {
    if (!request_->value().has_value() || location_.startsWith(QLatin1String("/schedule")) || !router_) {
        return;
    }
    router_->go(QStringLiteral("/schedule"));
}

void AppShell::offerRestore() {
    const auto restored = container_.read(restoredRouteProvider);
    if (!restored->has_value()) {
        Q_EMIT restoreOffered(false, false);
        return;
    }
    // Copied, because the answer to the dialog arrives after this method has returned and its
    // locals are gone.
    const QString route = **restored;
    const auto l10n = AppLocalizations::require(this);
    QPointer<AppShell> self(this);
    showConfirmDialog(this, l10n->clipvaneDidNotClose(), l10n->reopenScreenQuestion(), l10n->reopen())
        .then(this, [self, route](bool reopen) {
            if (!self) {
                return;
            }
            if (reopen && self->router_) {
                self->router_->go(route);
            }
            // go() delivers locationChanged directly, so the page of the reopened route is in
            // place before this signal is sent.
            Q_EMIT self->restoreOffered(true, reopen);
        });
}

}  // namespace cutloom
