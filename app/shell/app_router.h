#pragma once
// The application's router: the fixed route table (all top-level routes inside the one shell route),
// path parameters, the "asset" query, and navigation that replaces the current location. A location
// that matches no route opens "/projects". UI thread only.

#include "app/ui/app_navigator.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

// The pages of the route table.
enum class RoutePage { projects, project, asset, clippingWorkspace, editor, jobs, exports, schedule, settings, news, newsDetail, about };

struct RouteMatch {
    RoutePage page = RoutePage::projects;
    QString pattern;                 // the full path pattern, "/projects/:projectId/reels/:reelId"
    QString path;                    // the location's path, without query
    QHash<QString, QString> params;  // path parameters by name
    std::optional<QString> asset;    // the "asset" query parameter (clipping workspace only)
    bool operator==(const RouteMatch&) const = default;
};

inline constexpr const char* kStartLocation = "/projects";

// The full path patterns in the order of declaration.
const QStringList& routePatterns();
// The route for a location ("/projects/p1/reels/r1?asset=a7"), or none when no route matches.
std::optional<RouteMatch> matchRoute(const QString& location);

class AppRouter : public QObject {
    Q_OBJECT
public:
    // `requestedInitial` is the platform's requested route: "/" (a desktop start) opens "/projects".
    explicit AppRouter(const QString& requestedInitial = QStringLiteral("/"), QObject* parent = nullptr);

    // The current location (path and query) and its route.
    const QString& location() const { return location_; }
    const RouteMatch& match() const { return match_; }
    // Replaces the current location. An unknown location opens "/projects".
    void go(const QString& location);

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    QString location_;
    RouteMatch match_;
};

// goToProject: navigate (replacing the location) to the project's path.
void goToProject(AppRouter* router, const QString& projectId);

}  // namespace cutloom
