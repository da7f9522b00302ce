// The route table: every path with its parameters, the "asset" query, the path helpers, and unknown
// locations opening "/projects".

#include "app/shell/app_router.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Checks matchRoute(), which turns a location into a page, its parameters, an optional asset and a
// path, and AppRouter, which holds the current location. The table tests feed locations through
// both, so parsing and navigation are held to the same rows. Locations matchRoute() rejects must
// leave the router on "/projects", whether they come through go() or the constructor. The path
// helpers are compared with literal paths of the same shape as those in the table.
Q_DECLARE_METATYPE(cutloom::RoutePage)

class TestAppRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routeTable_data();
    void routeTable();
    void unknownLocationsOpenProjects_data();
    void unknownLocationsOpenProjects();
    void pathHelpers();
    void startsAtProjects();
};

void TestAppRouter::routeTable_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<RoutePage>("page");
    QTest::addColumn<QString>("params");  // name=value, comma separated
    QTest::addColumn<QString>("asset");   // "-": none
    QTest::addColumn<QString>("path");
    QTest::newRow("projects") << "/projects" << RoutePage::projects << "" << "-" << "/projects";
    QTest::newRow("project") << "/projects/p1" << RoutePage::project << "projectId=p1" << "-" << "/projects/p1";
    QTest::newRow("asset page") << "/projects/p1/assets/a7" << RoutePage::asset << "assetId=a7,projectId=p1" << "-" << "/projects/p1/assets/a7";
    // The query is split off: "a7" goes to asset, and the expected path ends at "r1".
    QTest::newRow("workspace with asset") << "/projects/p1/reels/r1?asset=a7" << RoutePage::clippingWorkspace
                                          << "projectId=p1,reelId=r1" << "a7" << "/projects/p1/reels/r1";
    QTest::newRow("workspace without asset") << "/projects/p1/reels/r1" << RoutePage::clippingWorkspace
                                             << "projectId=p1,reelId=r1" << "-" << "/projects/p1/reels/r1";
    QTest::newRow("editor") << "/projects/p1/reels/r1/edit" << RoutePage::editor << "projectId=p1,reelId=r1" << "-"
                            << "/projects/p1/reels/r1/edit";
    QTest::newRow("jobs") << "/jobs" << RoutePage::jobs << "" << "-" << "/jobs";
    QTest::newRow("exports") << "/exports" << RoutePage::exports << "" << "-" << "/exports";
    QTest::newRow("schedule") << "/schedule" << RoutePage::schedule << "" << "-" << "/schedule";
    QTest::newRow("settings") << "/settings" << RoutePage::settings << "" << "-" << "/settings";
    QTest::newRow("news") << "/news" << RoutePage::news << "" << "-" << "/news";
    QTest::newRow("news item") << "/news/abc" << RoutePage::newsDetail << "id=abc" << "-" << "/news/abc";
    QTest::newRow("about") << "/about" << RoutePage::about << "" << "-" << "/about";
    // The parameter is decoded to "a b" while the path keeps "%20", so code that needs the id must
    // take it from params.
    QTest::newRow("encoded id") << "/projects/a%20b" << RoutePage::project << "projectId=a b" << "-" << "/projects/a%20b";
    // The match's path drops the last slash, but routeTable() also expects the router's location
    // to stay "/jobs/" as given.
    QTest::newRow("trailing slash") << "/jobs/" << RoutePage::jobs << "" << "-" << "/jobs";
}

void TestAppRouter::routeTable() {
    QFETCH(QString, location);
    QFETCH(RoutePage, page);
    QFETCH(QString, params);
    QFETCH(QString, asset);
    QFETCH(QString, path);
    const auto match = matchRoute(location);
    QVERIFY(match.has_value());
    QCOMPARE(match->page, page);
    QCOMPARE(match->path, path);
    QStringList got;
    for (auto it = match->params.cbegin(); it != match->params.cend(); ++it) {
        got.append(it.key() + QLatin1Char('=') + it.value());
    }
    // Sorted so the comparison does not depend on the container's order; the params column must
    // therefore list names alphabetically, as in "assetId=a7,projectId=p1".
    got.sort();
    QCOMPARE(got.join(QLatin1Char(',')), params);
    // "-" stands for no asset, which keeps that case apart from an asset that is present but
    // empty.
    QCOMPARE(match->asset.value_or(QStringLiteral("-")), asset);
    AppRouter router;
    router.go(location);
    QCOMPARE(router.location(), location);
}

void TestAppRouter::unknownLocationsOpenProjects_data() {
    QTest::addColumn<QString>("location");
    QTest::newRow("root") << "/";
    QTest::newRow("unknown top level") << "/dashboard";
    QTest::newRow("too deep") << "/projects/p1/reels/r1/edit/more";
    // An empty segment must not match as a project with an empty id.
    QTest::newRow("empty parameter") << "/projects//reels/r1";
    QTest::newRow("not a path") << "projects";
    QTest::newRow("other scheme") << "https://example.com/projects";
    QTest::newRow("garbage") << "\x01\x02";
}

void TestAppRouter::unknownLocationsOpenProjects() {
    QFETCH(QString, location);
    QVERIFY(!matchRoute(location).has_value());
    AppRouter router;
    // The router starts at "/projects", so it is moved away first; otherwise the fallback would
    // change nothing and could not be told from an ignored call.
    router.go(QStringLiteral("/news"));
    QSignalSpy moved(&router, &AppRouter::locationChanged);
    router.go(location);
    QCOMPARE(router.location(), QStringLiteral("/projects"));
    QCOMPARE(router.match().page, RoutePage::projects);
    // The spy was attached after the move to "/news", so the one signal belongs to the fallback;
    // the rejected location must not be announced on its own.
    QCOMPARE(moved.count(), 1);
}

void TestAppRouter::pathHelpers() {
    QCOMPARE(projectPath(QStringLiteral("p1")), QStringLiteral("/projects/p1"));
    QCOMPARE(reelPath(QStringLiteral("p1"), QStringLiteral("r1")), QStringLiteral("/projects/p1/reels/r1"));
    QCOMPARE(reelEditorPath(QStringLiteral("p1"), QStringLiteral("r1")), QStringLiteral("/projects/p1/reels/r1/edit"));
    AppRouter router;
    goToProject(&router, QStringLiteral("p9"));
    QCOMPARE(router.location(), QStringLiteral("/projects/p9"));
}

void TestAppRouter::startsAtProjects() {
    QCOMPARE(AppRouter().location(), QStringLiteral("/projects"));
    // A null string counts as no start location and gives the same result as the default
    // constructor.
    QCOMPARE(AppRouter(QString()).location(), QStringLiteral("/projects"));
    QCOMPARE(AppRouter(QStringLiteral("/news/x")).location(), QStringLiteral("/news/x"));
    // The constructor applies the same fallback as go().
    QCOMPARE(AppRouter(QStringLiteral("/nowhere")).location(), QStringLiteral("/projects"));
}

CUTLOOM_TEST_MAIN(TestAppRouter)
#include "tst_app_router.moc"
