#pragma once
// The page of the shell route: the navigation rail beside the routed page. It records each new
// location with the session guard, offers once after its first frame to reopen the route of a run
// that did not end cleanly, and turns a schedule request (tray, reminder) into a move to "/schedule".

#include "app/shell/app_router.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace cutloom {

class NavigationSidebar;
class NavigationRequest;
class ProviderContainer;

// Builds the page of a route; later subsystems register their screens here (an empty builder
// takes the registration back).
using RoutePageBuilder = std::function<QWidget*(const RouteMatch& match, ProviderContainer& container)>;
void registerRoutePage(RoutePage page, RoutePageBuilder builder);
QWidget* buildRoutePage(const RouteMatch& match, ProviderContainer& container);

class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(ProviderContainer& container, AppRouter* router, QWidget* parent = nullptr);
    ~AppShell() override;

    NavigationSidebar* sidebar() const { return sidebar_; }
    QString location() const { return location_; }

Q_SIGNALS:
    // The restore prompt was answered (or not shown): reopened is true when the route was opened.
    void restoreOffered(bool shown, bool reopened);

private:
    void showLocation();
    void openScheduleOnRequest();
    void offerRestore();

    ProviderContainer& container_;
    QPointer<AppRouter> router_;
    NavigationSidebar* sidebar_;
    std::shared_ptr<NavigationRequest> request_;
    QString location_;  // path only
};

}  // namespace cutloom
