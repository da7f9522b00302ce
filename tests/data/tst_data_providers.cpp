// The database providers: the database only the start-up supplies, the repositories over it, the
// watched lists, and the shell's settings writing through the settings controller into the table.

#include "app/data/data_providers.h"
#include "app/shell/providers.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// One run of the application's container over the database file in `dir`, with the settings map
// read the way the start-up reads it.
struct Run {
    // The three overrides are set before anything is read from the container. The settings map is
    // loaded from the same database object that the container gets, and `await` finishes the load
    // first, so the container starts with the stored values.
    explicit Run(const TempDir& dir) : database(std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"))) {
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.path(), dir.filePath("work")}));
        container.overrideWith(databaseProvider, database);
        container.overrideWith(initialSettingsProvider,
                               std::make_shared<SettingsMap>(await(SettingsRepository(database.get()).loadAll())));
    }
    // Disposing in the destructor body happens while both members are still alive. The members
    // then go in reverse order of declaration, `container` before `database`, so keep that order.
    ~Run() { container.dispose(); }
    std::shared_ptr<AppDatabase> database;
    ProviderContainer container;
};

// Takes the first argument of each recorded signal, in the order of emission. Repeats are kept, so
// a key announced twice makes the comparison with an expected list fail.
QStringList keysOf(const QSignalSpy& spy) {
    QStringList keys;
    for (const auto& call : spy) keys.append(call.first().toString());
    return keys;
}

}  // namespace

class TestDataProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void databaseMustBeOverridden();
    void repositoriesUseTheContainersDatabase();
    void shellSettingsPersistAcrossRuns();
    void controllerChangesReachTheShell();
    void failedWriteChangesNothing();
    void watchedListsFollowRepositoryWrites();
};

void TestDataProviders::databaseMustBeOverridden() {
    ProviderContainer container;
    // The paths are supplied, so that the missing database is what stops the read.
    container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{"/tmp/s", "/tmp/w"}));
    try {
        container.read(reelRepositoryProvider);
        QFAIL("a repository was made without a database");
    } catch (const UnimplementedError& e) {
        QCOMPARE(e.message(), QStringLiteral("databaseProvider must be overridden"));
    }
    // Just the type is checked here, because the initial settings are not overridden either and
    // this container lacks both.
    QVERIFY_THROWS_EXCEPTION(UnimplementedError, container.read(shellSettingsProvider));
}

void TestDataProviders::repositoriesUseTheContainersDatabase() {
    TempDir dir;
    Run run(dir);
    AppDatabase* db = run.database.get();
    // These compare pointers: a repository must hold this very object, and a second database
    // opened on the same file would not do.
    QCOMPARE(run.container.read(settingsRepositoryProvider)->database(), db);
    QCOMPARE(run.container.read(projectRepositoryProvider)->database(), db);
    QCOMPARE(run.container.read(transcriptRepositoryProvider)->database(), db);
    QCOMPARE(run.container.read(generationsRepositoryProvider)->database(), db);
    QCOMPARE(run.container.read(reelRepositoryProvider)->database(), db);
    QCOMPARE(run.container.read(audioLibraryRepositoryProvider)->database(), db);
    // Made once per container.
    QCOMPARE(run.container.read(reelRepositoryProvider), run.container.read(reelRepositoryProvider));
}

void TestDataProviders::shellSettingsPersistAcrossRuns() {
    TempDir dir;
    {
        // The inner block closes this raw connection before `Run` opens the file, so the
        // application finds a table that already has content.
        RawDb seed(dir.filePath("cutloom.sqlite"));
        seed.exec("CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))");
        // 'false' is the opposite of the default for close_to_tray, so reading false below proves
        // that the stored value was used.
        seed.exec("INSERT INTO settings VALUES ('locale', 'en'), ('close_to_tray', 'false')");
    }
    {
        Run run(dir);
        auto shell = run.container.read(shellSettingsProvider);
        auto controller = run.container.read(settingsControllerProvider);
        QCOMPARE(shell->locale(), QStringLiteral("en"));
        QCOMPARE(shell->closeToTray(), false);
        QCOMPARE(controller->state().locale, QStringLiteral("en"));
        QCOMPARE(controller->state().closeToTray, false);

        // Both spies are attached after the first reads, so they count just the two changes that
        // follow.
        QSignalSpy shellChanges(shell.get(), &ShellSettings::changed);
        QSignalSpy published(controller.get(), &SettingsController::changed);
        await(shell->set("locale", QString("fr")));
        // Setting no value takes the row out of the table. The setting then falls back to its
        // default, which is true.
        await(shell->set("close_to_tray", std::nullopt));
        settle();
        QCOMPARE(keysOf(shellChanges), (QStringList{"locale", "close_to_tray"}));  // each once
        // Two calls to `set` must give two signals on the controller as well. A change echoed back
        // from the shell would raise this number.
        QCOMPARE(published.size(), 2);
        QCOMPARE(controller->state().locale, QStringLiteral("fr"));
        QCOMPARE(controller->state().closeToTray, true);  // back to its default
        QCOMPARE(shell->locale(), QStringLiteral("fr"));
        // The start-up map itself is never changed.
        QCOMPARE(run.container.read(initialSettingsProvider)->value("locale"), QStringLiteral("en"));
        // A separate connection shows what really reached the file. The single row left proves
        // that close_to_tray was removed and not stored as a default.
        RawDb raw(dir.filePath("cutloom.sqlite"));
        QCOMPARE(raw.rows("SELECT key, value FROM settings ORDER BY key"), (QList<QStringList>{{"locale", "fr"}}));
    }
    // The next run starts from what the last one stored.
    Run next(dir);
    // The first run ended with its block, so these values can come only from the file: "fr" from
    // its row, and true because close_to_tray has no row.
    QCOMPARE(next.container.read(shellSettingsProvider)->locale(), QStringLiteral("fr"));
    QCOMPARE(next.container.read(settingsControllerProvider)->state().closeToTray, true);
}

void TestDataProviders::controllerChangesReachTheShell() {
    TempDir dir;
    Run run(dir);
    auto shell = run.container.read(shellSettingsProvider);
    // The shell is read before the change, since this test is about an object that already exists
    // being told of it.
    QSignalSpy shellChanges(shell.get(), &ShellSettings::changed);
    // A change made elsewhere (a settings screen) through the controller.
    await(run.container.read(settingsControllerProvider)->set("onboarding_done", QString("true")));
    // There is no `settle()` before this check: the shell must have announced the key by the time
    // the awaited write is done.
    QCOMPARE(keysOf(shellChanges), QStringList{"onboarding_done"});
    QVERIFY(shell->flag("onboarding_done"));
}

void TestDataProviders::failedWriteChangesNothing() {
    TempDir dir;
    Run run(dir);
    auto shell = run.container.read(shellSettingsProvider);
    // This write creates the row. The trigger below fires on UPDATE, so a first insert of the key
    // would get past it and the write would succeed.
    await(shell->set("locale", QString("ms")));
    // The trigger is stored in the database file, so it also applies to the connection the
    // application has open. This temporary connection closes at the end of the statement.
    RawDb(dir.filePath("cutloom.sqlite"))
        .exec("CREATE TRIGGER refuse BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    QSignalSpy shellChanges(shell.get(), &ShellSettings::changed);
    QVERIFY_THROWS_EXCEPTION(std::exception, await(shell->set("locale", QString("nl"))));
    settle();
    QCOMPARE(shellChanges.size(), 0);
    QCOMPARE(shell->locale(), QStringLiteral("ms"));
    // The old value must survive in three places: the shell, the controller's state and the table.
    QCOMPARE(run.container.read(settingsControllerProvider)->state().locale, QStringLiteral("ms"));
    QCOMPARE(RawDb(dir.filePath("cutloom.sqlite")).value("SELECT value FROM settings WHERE key = 'locale'"),
             QStringLiteral("ms"));
}

void TestDataProviders::watchedListsFollowRepositoryWrites() {
    TempDir dir;
    Run run(dir);
    AppDatabase* db = run.database.get();
    await(db->run([db](Connection& c) {
        c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = "/w/p", .storageTarget = "local",
                                      .createdAt = QDateTime::fromSecsSinceEpoch(1), .updatedAt = QDateTime::fromSecsSinceEpoch(1)});
    }));
    auto assets = projectAssetsProvider(run.container, "p");
    QCOMPARE(projectAssetsProvider(run.container, "p"), assets);  // one member per project
    // The list has no value until its first result arrives, so the value is tested before it is
    // dereferenced. The macro keeps the event loop running while it waits.
    QTRY_VERIFY(assets->value() && assets->value()->isEmpty());
    await(run.container.read(projectRepositoryProvider)
              ->addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A"}));
    // The provider is not asked again: the object obtained before the write must take in the new
    // row by itself.
    QTRY_COMPARE(assets->value()->size(), 1);

    auto reels = projectReelSummariesProvider(run.container, "p");
    QCOMPARE(projectReelSummariesProvider(run.container, "p"), reels);
    QTRY_VERIFY(reels->value());
    await(run.container.read(reelRepositoryProvider)->createReel("p", "First"));
    QTRY_COMPARE(reels->value()->size(), 1);
    QCOMPARE(reels->value()->first().title, QStringLiteral("First"));

    auto generations = projectGenerationsProvider(run.container, "p");
    QCOMPARE(projectGenerationsProvider(run.container, "p"), generations);
    QTRY_VERIFY(generations->value() && generations->value()->isEmpty());
    const auto log = run.container.read(generationsRepositoryProvider);
    // The two inserts follow each other directly and will usually share a second, so a creation
    // time in whole seconds could not order them.
    for (const char* prompt : {"first", "second"}) {
        await(log->insert({.kind = "image", .model = "m", .projectId = QString("p"), .prompt = prompt}));
    }
    // Three rows are written but two are expected below, because this one belongs to no project.
    await(log->insert({.kind = "image", .model = "m", .projectId = std::nullopt, .prompt = "no project"}));
    QTRY_COMPARE(generations->value()->size(), 2);
    // Newest first, also within one second.
    QCOMPARE(generations->value()->at(0).prompt, QStringLiteral("second"));
    QCOMPARE(generations->value()->at(1).prompt, QStringLiteral("first"));
}

CUTLOOM_TEST_MAIN(TestDataProviders)
#include "tst_data_providers.moc"
