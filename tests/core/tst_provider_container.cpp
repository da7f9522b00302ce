// The provider container: lazy creation, the "must be overridden" defaults, overrides, re-creation of
// watchers after an invalidation, and disposal in the reverse order of creation.

#include "app/core/provider_container.h"
#include "app/shell/providers.h"
#include "app/platform/platform_plugins.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>

using namespace cutloom;

namespace {
QStringList g_events;
struct Named {
    explicit Named(QString n) : name(std::move(n)) {}
    QString name;
    ~Named() { g_events.append(QStringLiteral("delete ") + name); }
};
const Provider<Named> baseProvider(QStringLiteral("base"), [](ProviderRef& ref) {
    g_events.append(QStringLiteral("create base"));
    ref.onDispose([] { g_events.append(QStringLiteral("clean base")); });
    return std::make_shared<Named>(QStringLiteral("base"));
});
const Provider<Named> watcherProvider(QStringLiteral("watcher"), [](ProviderRef& ref) {
    auto base = ref.watch(baseProvider);
    g_events.append(QStringLiteral("create watcher"));
    return std::make_shared<Named>(QStringLiteral("watcher of ") + base->name);
});
const Provider<Named> readerProvider(QStringLiteral("reader"), [](ProviderRef& ref) {
    ref.read(baseProvider);
    g_events.append(QStringLiteral("create reader"));
    return std::make_shared<Named>(QStringLiteral("reader"));
});
}  // namespace

class TestProviderContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { g_events.clear(); }
    void mustBeOverridden_data();
    void mustBeOverridden();
    void createdOnceOnFirstRead();
    void disposedInReverseOrder();
    void invalidateRecreatesWatchersOnly();
    void overridesStayFixed();
    void defaultsOfTheShell();
    void secureStoreCachesReads();
};

void TestProviderContainer::mustBeOverridden_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("appPathsProvider") << "appPathsProvider";
    QTest::newRow("sessionGuardProvider watches appPathsProvider") << "sessionGuardProvider";
}

void TestProviderContainer::mustBeOverridden() {
    QFETCH(QString, which);
    ProviderContainer container;
    try {
        if (which == QLatin1String("appPathsProvider")) {
            container.read(appPathsProvider);
        } else {
            container.read(sessionGuardProvider);
        }
        QFAIL("no error");
    } catch (const UnimplementedError& e) {
        QCOMPARE(e.message(), QStringLiteral("appPathsProvider must be overridden"));
    }
    QVERIFY(!container.isCreated(which));
}

void TestProviderContainer::createdOnceOnFirstRead() {
    ProviderContainer container;
    QVERIFY(g_events.isEmpty());
    auto a = container.read(watcherProvider);
    auto b = container.read(watcherProvider);
    QCOMPARE(a.get(), b.get());
    QCOMPARE(a->name, QStringLiteral("watcher of base"));
    QCOMPARE(g_events, (QStringList{"create base", "create watcher"}));
}

void TestProviderContainer::disposedInReverseOrder() {
    {
        ProviderContainer container;
        container.read(watcherProvider);
        container.read(readerProvider);
        QCOMPARE(container.creationOrder(), (QStringList{"base", "watcher", "reader"}));
        g_events.clear();
    }
    QCOMPARE(g_events, (QStringList{"delete reader", "delete watcher of base", "clean base", "delete base"}));
}

void TestProviderContainer::invalidateRecreatesWatchersOnly() {
    ProviderContainer container;
    auto watcher = container.read(watcherProvider);
    container.read(readerProvider);
    watcher.reset();
    g_events.clear();
    container.invalidate(QStringLiteral("base"));
    QCOMPARE(g_events, (QStringList{"delete watcher of base", "clean base", "delete base"}));
    QVERIFY(container.isCreated(QStringLiteral("reader")));  // read once, not watched
    g_events.clear();
    container.read(watcherProvider);
    QCOMPARE(g_events, (QStringList{"create base", "create watcher"}));
}

void TestProviderContainer::overridesStayFixed() {
    ProviderContainer container;
    auto fixed = std::make_shared<Named>(QStringLiteral("fixed"));
    container.overrideWith(baseProvider, fixed);
    QCOMPARE(container.read(watcherProvider)->name, QStringLiteral("watcher of fixed"));
    container.invalidate(QStringLiteral("base"));
    QCOMPARE(container.read(baseProvider).get(), fixed.get());
    QVERIFY(!g_events.contains(QStringLiteral("create base")));
}

void TestProviderContainer::defaultsOfTheShell() {
    ProviderContainer container;
    QVERIFY(container.read(initialSettingsProvider)->isEmpty());
    QVERIFY(!container.read(restoredRouteProvider)->has_value());
    QVERIFY((*container.read(showWindowProvider))().isFinished());
    container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{QStringLiteral("/tmp/s"), QStringLiteral("/tmp/w")}));
    QCOMPARE(container.read(sessionGuardProvider)->lockFile(), QStringLiteral("/tmp/s/session.lock"));
    auto request = container.read(navigationRequestProvider);
    QSignalSpy changed(request.get(), &NavigationRequest::valueChanged);
    request->setValue(QString());
    request->setValue(QString());  // unchanged: no notice
    request->setValue(QStringLiteral("entry-1"));
    QCOMPARE(changed.count(), 2);
    QVERIFY(container.read(httpClientProvider) != nullptr);
}

void TestProviderContainer::secureStoreCachesReads() {
    test::FakePlugins plugins;
    setPlatformPlugins(&plugins.registry);
    plugins.secure.values.insert(QStringLiteral("gemini_api_key"), QStringLiteral("k"));
    ProviderContainer container;
    auto store = container.read(secureStoreProvider);
    QCOMPARE(store->read(QStringLiteral("gemini_api_key")).result(), std::optional<QString>(QStringLiteral("k")));
    QCOMPARE(store->read(QStringLiteral("gemini_api_key")).result(), std::optional<QString>(QStringLiteral("k")));
    QCOMPARE(plugins.secure.reads, 1);
    store->write(QStringLiteral("gemini_api_key"), QStringLiteral("k2")).waitForFinished();
    QCOMPARE(store->read(QStringLiteral("gemini_api_key")).result(), std::optional<QString>(QStringLiteral("k2")));
    store->remove(QStringLiteral("gemini_api_key")).waitForFinished();
    QVERIFY(!store->read(QStringLiteral("gemini_api_key")).result().has_value());
    QVERIFY(!plugins.secure.values.contains(QStringLiteral("gemini_api_key")));
    setPlatformPlugins(nullptr);
}

CUTLOOM_TEST_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
