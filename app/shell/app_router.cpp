/*
 * Turns a location string into a page of the route table and keeps the one current location.
 * matchRoute compares the path with the table segment by segment and returns the page with its
 * decoded parameters. AppRouter stores the location text and its match as a pair. Both are
 * replaced together before locationChanged goes out, so a listener that calls match() reads the
 * new route.
 */
#include "app/shell/app_router.h"

#include <QUrl>
#include <QUrlQuery>

namespace cutloom {

namespace {
struct RouteDef {
    const char* pattern;
    RoutePage page;
};
// Declared in the router's order: inside the shell route "/projects" (with its children, "assets"
// before "reels"), "/jobs", "/exports", "/schedule", "/settings", "/news" (with ":id"), "/about".
const RouteDef kRoutes[] = {
    {"/projects", RoutePage::projects},
    {"/projects/:projectId", RoutePage::project},
    {"/projects/:projectId/assets/:assetId", RoutePage::asset},
    {"/projects/:projectId/reels/:reelId", RoutePage::clippingWorkspace},
    {"/projects/:projectId/reels/:reelId/edit", RoutePage::editor},
    {"/jobs", RoutePage::jobs},
    {"/exports", RoutePage::exports},
    {"/schedule", RoutePage::schedule},
    {"/settings", RoutePage::settings},
    {"/news", RoutePage::news},
    {"/news/:id", RoutePage::newsDetail},
    {"/about", RoutePage::about},
};
}  // namespace

const QStringList& routePatterns() {
    static const QStringList patterns = [] {
        QStringList list;
        for (const auto& route : kRoutes) {
            list.append(QString::fromLatin1(route.pattern));
        }
        return list;
    }();
    return patterns;
}

std::optional<RouteMatch> matchRoute(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) {
        return std::nullopt;
    }
    // The path stays percent-encoded until it has been split, so an id such as "a%2Fb" remains one
    // segment and becomes "a/b" only when stored as a parameter.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        // One trailing slash is forgiven: "/jobs/" matches as "/jobs". "/jobs//" still leaves an
        // empty segment, which the loop below rejects.
        path.chop(1);
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    for (const auto& route : kRoutes) {
        const QStringList parts = QString::fromLatin1(route.pattern).mid(1).split(QLatin1Char('/'));
        if (parts.size() != segments.size()) {
            continue;
        }
        RouteMatch match;
        bool ok = true;
        for (int i = 0; i < parts.size() && ok; ++i) {
            if (segments[i].isEmpty()) {
                ok = false;
            } else if (parts[i].startsWith(QLatin1Char(':'))) {
                match.params.insert(parts[i].mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
            } else {
                ok = parts[i] == segments[i];
            }
        }
        if (!ok) {
            continue;
        }
        match.page = route.page;
        match.pattern = QString::fromLatin1(route.pattern);
        match.path = path;
        if (route.page == RoutePage::clippingWorkspace) {
            const QUrlQuery query(url);
            if (query.hasQueryItem(QStringLiteral("asset"))) {
                match.asset = query.queryItemValue(QStringLiteral("asset"), QUrl::FullyDecoded);
            }
        }
        return match;
    }
    return std::nullopt;
}

AppRouter::AppRouter(const QString& requestedInitial, QObject* parent) : QObject(parent) {
    QString initial = requestedInitial;
    if (initial.isEmpty() || initial.startsWith(QLatin1Char('?'))) {
        initial.prepend(QLatin1Char('/'));
    }
    if (QUrl(initial).path() == QLatin1String("/")) {
        // "?asset=a7" has become "/?asset=a7", whose path is "/", so the start location replaces
        // it, query included.
        initial = QString::fromLatin1(kStartLocation);
    }
    const auto match = matchRoute(initial);
    location_ = match ? initial : QString::fromLatin1(kStartLocation);
    // The fallback match is dereferenced unchecked, so kStartLocation must stay in kRoutes; go()
    // relies on the same rule.
    match_ = match ? *match : *matchRoute(location_);
}

void AppRouter::go(const QString& location) {
    auto match = matchRoute(location);
    QString target = location;
    if (!match) {
        target = QString::fromLatin1(kStartLocation);
        match = matchRoute(target);
    }
    // The query takes part in this comparison: moving from "/projects/p1/reels/r1" to the same
    // path with "?asset=a7" is a change and is announced.
    if (target == location_) {
        return;
    }
    location_ = target;
    match_ = *match;
    Q_EMIT locationChanged(location_);
}

void goToProject(AppRouter* router, const QString& projectId) {
    if (router != nullptr) {
        router->go(projectPath(projectId));
    }
}

}  // namespace cutloom
