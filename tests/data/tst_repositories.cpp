// Project, transcript and generation repositories, and the watched queries screens list.

#include "app/data/database_errors.h"
#include "app/data/project_repository.h"
#include "app/data/query_families.h"
#include "app/data/transcript_repository.h"
#include "app/data/watched_query.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Checks the project, transcript, generation and audio library repositories, and the query
// families built on the same tables, over one SQLite file made fresh for each test. Rows go in
// through a repository, or straight into a table when a test needs content or a time that the
// repository call does not take. Watched queries run again after a commit and catch up through the
// event loop, so tests wait with latest or the QTRY macros before they look. Refused writes are
// followed by checks that nothing was left behind.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// A clock the test moves by hand.
struct FakeClock {
    // Shared with the closure that clock() returns, so assigning *clock.now changes the time a
    // repository reads at its next call.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(at(1700000000));
    ProjectRepository::Clock clock() const {
        auto n = now;
        return [n] { return *n; };
    }
};

// The default time lies well before the fake clock's 1700000000, so a touch of the project shows
// as a jump in updatedAt. The database can be captured by reference because await keeps this frame
// alive until the write is done.
void addProject(AppDatabase& db, const QString& id, qint64 seconds = 1600000000) {
    await(db.run([&db, id, seconds](Connection& c) {
        c.insert(db.projects, Project{.id = id, .name = "P", .rootPath = "/w/" + id, .storageTarget = "local",
                                      .createdAt = at(seconds), .updatedAt = at(seconds)});
    }));
}

// Makes a transcript of one segment from 0 to 1000 ms. Leaving out the language means en; passing
// std::nullopt means a transcript that has none.
Transcript transcript(const QString& word, std::optional<QString> language = QString("en")) {
    Transcript t;
    t.source = TranscriptSource::whisper;
    t.language = std::move(language);
    t.segments.push_back(TranscriptSegment::fromText(0, 1000, word));
    return t;
}

// Handles events until the query has run the given number of times, for five seconds at most, then
// copies its value. To wait for a further run, pass a count above the present runs(). After a
// timeout the older value comes back, so the caller's comparison has to catch it; a query without
// a value ends the process.
template <class T>
T latest(const std::shared_ptr<WatchedQuery<T>>& query, int runs) {
    QElapsedTimer timer;
    timer.start();
    while (query->runs() < runs && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!query->value()) {
        qFatal("watched query has no value: %s", qPrintable(query->errorText()));
    }
    return *query->value();
}

}  // namespace

class TestRepositories : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void addAssetFillsDefaultsAndTouches();
    void addAssetFailuresStoreNothing();
    void renameTrimsAndTouches();
    void assetsOfAndFind();
    void watchAssetFollowsTheTable();
    void transcriptsStoreOnePerAsset();
    void transcriptThatCannotBeReadFails();
    void generationsFindTheNewest();
    void setFavoriteWritesOnlyTheFlag();
    void projectAssetsAndTranscribedIds();
    void transcriptByAssetFollowsStoreAndDelete();
    void audioLibrarySearch_data();
    void audioLibrarySearch();
    void audioSearchIsReleasedWhenUnheld();
    void addEntryStoresDefaultsAndReachesSearches();
    void updateTagsWritesOnlyTags();

private:
    // The database file lies in this directory, so the directory is declared first and destroyed
    // last; cleanup resets the two in that same order.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
};

void TestRepositories::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("r.sqlite"));
}

void TestRepositories::cleanup() {
    db_.reset();
    dir_.reset();
}

void TestRepositories::addAssetFillsDefaultsAndTouches() {
    FakeClock clock;
    ProjectRepository repo(db_.get(), clock.clock());
    addProject(*db_, "p");
    // Names only the fields that are required. The checks below pin down what the repository fills
    // in for the others.
    const MediaAsset stored = await(repo.addAsset({.localPath = "/w/p/source/a.mp4", .projectId = "p",
                                                   .sourceRef = "/home/u/a.mp4", .sourceType = "local", .title = "A"}));
    // The form of a random version 4 UUID in lowercase: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$").match(stored.id).hasMatch());
    const auto found = await(repo.findAsset(stored.id));
    QVERIFY(found);
    // The row handed back must equal the row read from the table, so callers can use it without
    // loading it again.
    QCOMPARE(*found, stored);
    QCOMPARE(found->linked, false);
    QCOMPARE(found->durationMs, 0);
    QCOMPARE(found->hasAudio, true);
    QCOMPARE(found->sizeBytes, 0);
    QCOMPARE(found->width, std::nullopt);
    QCOMPARE(found->createdAt, *clock.now);
    // Adding an asset also touches its project: updatedAt moves from 1600000000 to the clock's
    // time while createdAt stays.
    QCOMPARE(await(repo.projectById("p"))->updatedAt, *clock.now);
    QCOMPARE(await(repo.projectById("p"))->createdAt, at(1600000000));
    // A given id and the linked flag are kept.
    const MediaAsset linked = await(repo.addAsset({.localPath = "/x.mp4", .projectId = "p", .sourceRef = "/x.mp4",
                                                   .sourceType = "local", .title = "X", .assetId = "fixed", .linked = true}));
    QCOMPARE(await(repo.findAsset("fixed"))->linked, true);
    QCOMPARE(linked.id, QStringLiteral("fixed"));
}

void TestRepositories::addAssetFailuresStoreNothing() {
    FakeClock clock;
    ProjectRepository repo(db_.get(), clock.clock());
    addProject(*db_, "p");
    // This successful add touches the project at 1700000000. The clock then moves to 1800000000,
    // so a failed add that still touched the project would show in the last check.
    await(repo.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A", .assetId = "a"}));
    *clock.now = at(1800000000);
    // True only when SQLite refuses the write for a constraint. A success gives false, and another
    // kind of exception leaves the lambda and ends the test. The primary code is compared because
    // extended codes tell key violations apart while sharing SQLITE_CONSTRAINT.
    auto fails = [&](ProjectRepository::NewAsset asset) {
        try {
            await(repo.addAsset(asset));
        } catch (const SqliteException& e) {
            return e.primaryCode() == SQLITE_CONSTRAINT;
        }
        return false;
    };
    // Repeats the id a, which breaks the primary key. The next call has a new id but a project
    // without a row, which breaks the foreign key.
    QVERIFY(fails({.localPath = "/b", .projectId = "p", .sourceRef = "/b", .sourceType = "local", .title = "B", .assetId = "a"}));
    QVERIFY(fails({.localPath = "/c", .projectId = "nope", .sourceRef = "/c", .sourceType = "local", .title = "C"}));
    QCOMPARE(await(repo.assetsOf("p")).size(), 1);
    QCOMPARE(await(repo.assetsOf("nope")).size(), 0);
    QCOMPARE(await(repo.projectById("p"))->updatedAt, at(1700000000));  // not touched
}

void TestRepositories::renameTrimsAndTouches() {
    FakeClock clock;
    ProjectRepository repo(db_.get(), clock.clock());
    addProject(*db_, "p");
    // Spaces and the tab are removed at both ends, and the space inside the name stays. The result
    // is the number of projects changed.
    QCOMPARE(await(repo.rename("p", "  Holiday cut \t")), 1);
    const auto project = await(repo.projectById("p"));
    QCOMPARE(project->name, QStringLiteral("Holiday cut"));
    QCOMPARE(project->updatedAt, *clock.now);
    QCOMPARE(project->createdAt, at(1600000000));
    // A missing project is not an error here: the update matches no row and gives 0.
    QCOMPARE(await(repo.rename("missing", "x")), 0);
    QCOMPARE(await(repo.touch("missing")), 0);
    QCOMPARE(await(repo.projectById("missing")), std::nullopt);
}

void TestRepositories::assetsOfAndFind() {
    FakeClock clock;
    ProjectRepository repo(db_.get(), clock.clock());
    addProject(*db_, "p");
    addProject(*db_, "q");
    QVERIFY(await(repo.assetsOf("p")).isEmpty());
    // Inserted in the order 3, 1, 2, with creation times that follow the number. Reading back 1,
    // 2, 3 therefore rules out plain insertion order.
    for (int i : {3, 1, 2}) {
        *clock.now = at(1700000000 + i);
        await(repo.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local",
                             .title = QString::number(i), .assetId = QString::number(i)}));
    }
    // Belongs to project q, so it must not show up among the titles of p.
    await(repo.addAsset({.localPath = "/o", .projectId = "q", .sourceRef = "/o", .sourceType = "url", .title = "other"}));
    QStringList titles;
    for (const MediaAsset& a : await(repo.assetsOf("p"))) {
        titles.append(a.title);
    }
    QCOMPARE(titles, QStringList({"1", "2", "3"}));
    QCOMPARE(await(repo.findAsset("nope")), std::nullopt);
}

void TestRepositories::watchAssetFollowsTheTable() {
    ProjectRepository repo(db_.get());
    addProject(*db_, "p");
    // Watches an id that has no row yet. The value has two levels: the outer optional is empty
    // until the first run, and the inner one is empty while the asset does not exist. latest
    // removes only the outer level.
    auto watch = repo.watchAsset("later");
    QCOMPARE(latest(watch, 1), std::nullopt);
    await(repo.addAsset({.localPath = "/l", .projectId = "p", .sourceRef = "/l", .sourceType = "local", .title = "L", .assetId = "later"}));
    // The insert is one commit, the touch of the project another: the asset shows after the first.
    QTRY_VERIFY(watch->value() && watch->value()->has_value());
    QCOMPARE(watch->value()->value().title, QStringLiteral("L"));
}

void TestRepositories::transcriptsStoreOnePerAsset() {
    TranscriptRepository repo(db_.get());
    ProjectRepository projects(db_.get());
    addProject(*db_, "p");
    await(projects.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A", .assetId = "a"}));
    QCOMPARE(await(repo.load("a")), std::nullopt);
    await(repo.upsert("a", transcript("first")));
    // The second store replaces the whole transcript. Its missing language has to clear the
    // earlier en and not leave it standing.
    await(repo.upsert("a", transcript("second", std::nullopt)));
    const auto loaded = await(repo.load("a"));
    QVERIFY(loaded);
    QCOMPARE(loaded->segments.front().text(), QStringLiteral("second"));
    QCOMPARE(loaded->language, std::nullopt);
    RawDb raw(db_->path());
    // Exactly one row for two stores, with the language column NULL.
    QCOMPARE(raw.rows("SELECT source, language FROM transcripts"), (QList<QStringList>{{"whisper", "NULL"}}));
    // The stored text must not keep a lang key either, so the column and the data agree that there
    // is no language.
    QVERIFY(!raw.value("SELECT data FROM transcripts").contains("\"lang\""));
    QCOMPARE(await(repo.remove("a")), 1);
    // The first call removed the row, so the second finds none and gives 0 without failing.
    QCOMPARE(await(repo.remove("a")), 0);
    bool refused = false;
    try {
        // A transcript needs an asset row to belong to; the foreign key refuses this one.
        await(repo.upsert("no-asset", transcript("x")));
    } catch (const SqliteException& e) {
        refused = e.primaryCode() == SQLITE_CONSTRAINT;
    }
    QVERIFY(refused);
}

void TestRepositories::transcriptThatCannotBeReadFails() {
    TranscriptRepository repo(db_.get());
    ProjectRepository projects(db_.get());
    addProject(*db_, "p");
    await(projects.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A", .assetId = "a"}));
    // Written past the repository, whose upsert takes a Transcript and so cannot be given text
    // that does not parse.
    await(db_->run([this](Connection& c) {
        c.insert(db_->transcripts, TranscriptsCompanion::insert("a", "whisper", "not json", at(1)));
    }));
    bool failed = false;
    try {
        await(repo.load("a"));
    } catch (const std::exception&) {
        failed = true;
    }
    QVERIFY(failed);
}

void TestRepositories::generationsFindTheNewest() {
    GenerationsRepository repo(db_.get());
    addProject(*db_, "p");
    const GenerationRow first = await(repo.insert({.kind = "text", .model = "m", .projectId = "p", .prompt = "hi",
                                                   .costUsd = 0.01, .outputText = "one", .cacheKey = "k"}));
    // Token counts and the favorite flag were not given, so they start at 0 and false.
    QCOMPARE(first.inputTokens, 0);
    QCOMPARE(first.favorite, false);
    // Stored a second later (times keep whole seconds).
    await(db_->run([this](Connection& c) {
        // Its time lies five seconds ahead of now, so it stays newer than the first row even after
        // times are cut to whole seconds. It goes in directly because the insert call above is
        // given no time.
        c.insert(db_->generations, GenerationRow{.id = "later", .kind = "text", .model = "m", .prompt = "hi",
                                                 .outputText = "two", .cacheKey = "k",
                                                 .createdAt = QDateTime::currentDateTime().addSecs(5)});
    }));
    // Both rows carry the key k, and the later one wins. An unknown key and no key at all each
    // find nothing.
    QCOMPARE(await(repo.findLatest(QString("k")))->outputText, std::optional<QString>("two"));
    QCOMPARE(await(repo.findLatest(QString("other"))), std::nullopt);
    QCOMPARE(await(repo.findLatest(std::nullopt)), std::nullopt);
    // Without a project it is stored; with a missing one it fails.
    await(repo.insert({.kind = "image", .model = "m", .prompt = "p"}));
    bool refused = false;
    try {
        await(repo.insert({.kind = "image", .model = "m", .projectId = "missing", .prompt = "p"}));
    } catch (const SqliteException&) {
        refused = true;
    }
    QVERIFY(refused);
    RawDb raw(db_->path());
    // Counts the first row, the later one and the image without a project. The refused insert
    // added none.
    QCOMPARE(raw.value("SELECT count(*) FROM generations"), QStringLiteral("3"));
}

void TestRepositories::setFavoriteWritesOnlyTheFlag() {
    GenerationsRepository repo(db_.get());
    addProject(*db_, "p");
    const GenerationRow marked = await(repo.insert({.kind = "image", .model = "m", .projectId = "p", .prompt = "sky",
                                                    .costUsd = 0.04, .outputPath = "/w/p/sky.png",
                                                    .inputTokens = 12, .outputTokens = 3, .cacheKey = "k"}));
    const GenerationRow other = await(repo.insert({.kind = "text", .model = "m", .projectId = "p", .prompt = "hook"}));
    QueryFamilies families(db_.get());
    auto history = families.projectGenerations("p");
    QCOMPARE(latest(history, 1).size(), 2);
    // Taken before the write, so that runs + 1 asks for a run the query had not counted yet.
    const int runs = history->runs();

    QCOMPARE(await(repo.setFavorite(marked.id, true)), qint64(1));
    // The watched history reads the table again (a run of the second insert may still be on its
    // way, so wait for the run that shows the flag); every other column and row stays as it was.
    QList<GenerationRow> after = latest(history, runs + 1);
    QElapsedTimer waited;
    waited.start();
    // Holds after by reference, so each call looks at the list most recently assigned in the loop
    // below.
    const auto flagged = [&after, &marked] {
        for (const GenerationRow& row : after) {
            if (row.id == marked.id) return row.favorite;
        }
        return false;
    };
    // Each pass asks for one more run than there has been. If none comes, latest gives up after
    // five seconds, which also ends this loop, and the comparisons below then fail instead of
    // hanging.
    while (!flagged() && waited.elapsed() < 5000) {
        after = latest(history, history->runs() + 1);
    }
    QCOMPARE(after.size(), 2);
    const auto byId = [&after](const QString& id) {
        for (const GenerationRow& row : after) {
            if (row.id == id) return row;
        }
        // An unknown id gives an empty row, so the comparison fails with a readable difference
        // instead of reading past the list.
        return GenerationRow{};
    };
    // Times are stored in whole seconds.
    GenerationRow expected = marked;
    expected.favorite = true;
    QCOMPARE(byId(marked.id).createdAt.toSecsSinceEpoch(), marked.createdAt.toSecsSinceEpoch());
    // The row handed back by insert may still carry milliseconds that the table does not keep. The
    // seconds were compared above, so the stored time is taken over here and the full comparison
    // covers the other columns.
    expected.createdAt = byId(marked.id).createdAt;
    QCOMPARE(byId(marked.id), expected);
    QCOMPARE(byId(other.id).favorite, false);
    QCOMPARE(byId(other.id).prompt, QString("hook"));
    RawDb raw(db_->path());
    QCOMPARE(raw.value(QString("SELECT favorite FROM generations WHERE id = '%1'").arg(marked.id)), QString("1"));

    QCOMPARE(await(repo.setFavorite(marked.id, false)), qint64(1));
    QCOMPARE(raw.value(QString("SELECT favorite FROM generations WHERE id = '%1'").arg(marked.id)), QString("0"));
    // An unknown id changes no row and gives 0. The count below confirms that no other row was
    // marked instead.
    QCOMPARE(await(repo.setFavorite("no-such-id", true)), qint64(0));
    QCOMPARE(raw.value("SELECT count(*) FROM generations WHERE favorite = 1"), QString("0"));
}

void TestRepositories::projectAssetsAndTranscribedIds() {
    QueryFamilies families(db_.get());
    ProjectRepository projects(db_.get());
    TranscriptRepository transcripts(db_.get());
    addProject(*db_, "p");
    addProject(*db_, "q");
    auto assets = families.projectAssets("p");
    auto ids = families.transcribedAssetIds("p");
    QCOMPARE(families.projectAssets("p"), assets);  // one member per argument
    QVERIFY(latest(assets, 1).isEmpty());
    QVERIFY(latest(ids, 1).isEmpty());
    await(projects.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A", .assetId = "a"}));
    // Asset b belongs to project q. The list of p also hears of changes to the table but must stay
    // at one asset.
    await(projects.addAsset({.localPath = "/b", .projectId = "q", .sourceRef = "/b", .sourceType = "local", .title = "B", .assetId = "b"}));
    QTRY_COMPARE(assets->value()->size(), 1);
    QCOMPARE(assets->value()->first().id, QStringLiteral("a"));
    await(transcripts.upsert("a", transcript("w")));
    await(transcripts.upsert("b", transcript("w")));
    // Both assets now have a transcript, yet only a may appear: the ids are limited to transcripts
    // whose asset belongs to project p.
    QTRY_COMPARE(*ids->value(), QSet<QString>{"a"});
    await(transcripts.remove("a"));
    QTRY_VERIFY(ids->value()->isEmpty());
}

void TestRepositories::transcriptByAssetFollowsStoreAndDelete() {
    QueryFamilies families(db_.get());
    ProjectRepository projects(db_.get());
    TranscriptRepository transcripts(db_.get());
    addProject(*db_, "p");
    await(projects.addAsset({.localPath = "/a", .projectId = "p", .sourceRef = "/a", .sourceType = "local", .title = "A", .assetId = "a"}));
    auto query = families.transcriptByAsset("a");
    QCOMPARE(latest(query, 1), std::nullopt);
    // Attached after the first result, so the counts 1, 2 and 3 below stand for the store, the
    // damage and the removal, one change each.
    QSignalSpy spy(query.get(), &WatchedQueryBase::changed);
    await(transcripts.upsert("a", transcript("hello")));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(query->value()->value().segments.front().text(), QStringLiteral("hello"));
    // A stored text that is no transcript is the query's error; it recovers on the next change.
    await(db_->run([this](Connection& c) {
        // Only data is set on the companion, so the update writes that one column and leaves the
        // rest of the row as stored.
        TranscriptsCompanion broken;
        broken.data = "{broken";
        c.update(db_->transcripts, broken, db_->transcripts.assetId().equals(QStringLiteral("a")));
    }));
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(query->hasError());
    await(transcripts.remove("a"));
    QTRY_COMPARE(spy.count(), 3);
    QVERIFY(!query->hasError());
    // The query has a value again, and that value says the asset has no transcript. This differs
    // from both an error and a query that has not run.
    QCOMPARE(*query->value(), std::nullopt);
}

void TestRepositories::audioLibrarySearch_data() {
    QTest::addColumn<std::optional<QString>>("kind");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expectedIds");
    using K = std::optional<QString>;
    // A search of blanks alone is the same as no search. The ids follow creation times 400, 300,
    // 200 and 100.
    QTest::newRow("everything, newest first") << K() << "   " << QStringList({"sfx2", "vo", "sfx1", "music"});
    QTest::newRow("sfx with a word in any case") << K("sfx") << "WHOOSH" << QStringList({"sfx2"});
    QTest::newRow("word in tags") << K() << "rain" << QStringList({"sfx1"});
    QTest::newRow("trimmed word in title") << K() << "  calm " << QStringList({"music"});
    QTest::newRow("kind only") << K("voiceOver") << "" << QStringList({"vo"});
    // The underscore stands for one character, as in SQL LIKE: a_m matches the letters alm in Calm
    // piano.
    QTest::newRow("underscore is a wildcard") << K() << "a_m" << QStringList({"music"});
    // The quote must reach the query as part of the search text. Spliced into the SQL as it is, it
    // would end the string early.
    QTest::newRow("quote is plain text") << K() << "it's" << QStringList({"vo"});
    // The word rain is in the tags of sfx1, but that entry is not music: kind and search must both
    // match.
    QTest::newRow("no match") << K("music") << "rain" << QStringList();
}

void TestRepositories::audioLibrarySearch() {
    QFETCH(std::optional<QString>, kind);
    QFETCH(QString, search);
    QFETCH(QStringList, expectedIds);
    await(db_->run([this](Connection& c) {
        // This kind is the one of the row being added and hides the fetched filter of the same
        // name.
        auto add = [&](const char* id, const char* title, const char* kind, const char* tags, qint64 t) {
            c.insert(db_->audioLibrary, AudioLibraryRow{.id = id, .title = title, .path = "/lib/x.wav", .kind = kind,
                                                        .tags = tags, .license = "", .durationMs = 1000,
                                                        .aiGenerated = false, .createdAt = at(t)});
        };
        add("music", "Calm piano", "music", "piano", 100);
        add("sfx1", "Drops", "sfx", "rain,water", 200);
        add("vo", "It's a voice", "voiceOver", "", 300);
        add("sfx2", "Big whoosh", "sfx", "air", 400);
    }));
    QueryFamilies families(db_.get());
    auto query = families.audioLibrarySearch(kind, search);
    QStringList ids;
    for (const AudioLibraryRow& row : latest(query, 1)) {
        ids.append(row.id);
    }
    QCOMPARE(ids, expectedIds);
}

void TestRepositories::audioSearchIsReleasedWhenUnheld() {
    QueryFamilies families(db_.get());
    auto first = families.audioLibrarySearch(std::nullopt, "a");
    QCOMPARE(families.audioLibrarySearch(std::nullopt, "a"), first);  // held: the same member
    // A QPointer turns null when its object is destroyed, so it can watch the query without
    // keeping it alive.
    QPointer<WatchedQueryBase> watched(first.get());
    first.reset();
    QTRY_VERIFY(watched.isNull());  // nobody holds it: released
    // Same arguments, but the earlier member is gone, so this is a new query that has to make its
    // own first run.
    auto again = families.audioLibrarySearch(std::nullopt, "a");
    QVERIFY(again);
    QVERIFY(latest(again, 1).isEmpty());
    // A released member never runs again: a change of the table after release reaches no one.
    await(db_->run([this](Connection& c) {
        c.insert(db_->audioLibrary, AudioLibraryRow{.id = "x", .title = "a", .path = "/p", .kind = "music", .tags = "",
                                                    .license = "", .durationMs = 0, .aiGenerated = false, .createdAt = at(1)});
    }));
    QTRY_COMPARE(again->value()->size(), 1);
}

void TestRepositories::addEntryStoresDefaultsAndReachesSearches() {
    FakeClock clock;
    AudioLibraryRepository repo(db_.get(), clock.clock());
    QueryFamilies families(db_.get());
    auto all = families.audioLibrarySearch(std::nullopt, "");
    auto sfx = families.audioLibrarySearch(QString("sfx"), "");
    // Waits out the first run of both queries, so the run counts below start from 1 and each later
    // insert adds exactly one.
    QVERIFY(latest(all, 1).isEmpty());
    QVERIFY(latest(sfx, 1).isEmpty());

    const AudioLibraryRow plain = await(repo.addEntry(2500, "music", "/lib/1_calm.wav", "calm"));
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$").match(plain.id).hasMatch());
    QCOMPARE(plain.title, QString("calm"));
    QCOMPARE(plain.path, QString("/lib/1_calm.wav"));
    QCOMPARE(plain.kind, QString("music"));
    QCOMPARE(plain.durationMs, qint64(2500));
    QCOMPARE(plain.tags, QString(""));
    QCOMPARE(plain.license, QString(""));
    QCOMPARE(plain.cacheKey, std::nullopt);
    QCOMPARE(plain.aiGenerated, false);
    QCOMPARE(plain.createdAt, *clock.now);
    // The watcher of every kind sees the stored row exactly; the sfx watcher runs again and still
    // finds nothing.
    QTRY_COMPARE(all->runs(), 2);
    QCOMPARE(*all->value(), QList<AudioLibraryRow>{plain});
    // The query for sfx runs again although the new row is music: a change is announced for the
    // table, not for the rows a query would match.
    QTRY_COMPARE(sfx->runs(), 2);
    QVERIFY(sfx->value()->isEmpty());

    *clock.now = at(1700000100);
    const AudioLibraryRow generated =
        await(repo.addEntry(900, "sfx", "/lib/2_boom.mp3", "boom", "CC-BY 4.0", QString("tts:abc"), true));
    QVERIFY(generated.id != plain.id);
    QTRY_COMPARE(sfx->runs(), 3);
    QCOMPARE(*sfx->value(), QList<AudioLibraryRow>{generated});
    QTRY_COMPARE(all->runs(), 3);
    QCOMPARE(*all->value(), (QList<AudioLibraryRow>{generated, plain}));  // newest first
    QCOMPARE(all->value()->first().license, QString("CC-BY 4.0"));
    QCOMPARE(all->value()->first().cacheKey, QString("tts:abc"));
    QCOMPARE(all->value()->first().aiGenerated, true);

    // With the system clock (milliseconds and all) the row given back is still the row stored.
    const AudioLibraryRow now = await(AudioLibraryRepository(db_.get()).addEntry(10, "music", "/lib/n.wav", "n"));
    AppDatabase* db = db_.get();
    // Copies just the id into the closure, which is all the lookup needs.
    const auto read = await(db->run([db, id = now.id](Connection& c) {
        return c.selectRows(db->audioLibrary, db->audioLibrary.id().equals(id));
    }));
    QCOMPARE(read, QList<AudioLibraryRow>{now});
    // The difference may fall on either side of zero. Staying under five seconds shows that the
    // default clock is the real time.
    QVERIFY(qAbs(now.createdAt.secsTo(QDateTime::currentDateTime())) < 5);
}

void TestRepositories::updateTagsWritesOnlyTags() {
    FakeClock clock;
    AudioLibraryRepository repo(db_.get(), clock.clock());
    const AudioLibraryRow entry =
        await(repo.addEntry(1200, "voiceOver", "/lib/3_intro.m4a", "intro", "mine", QString("k1"), true));
    const AudioLibraryRow other = await(repo.addEntry(800, "voiceOver", "/lib/4_outro.m4a", "outro"));
    QueryFamilies families(db_.get());
    // Watches for a word found in neither title, so the entry can enter this list only through its
    // tags.
    auto tagged = families.audioLibrarySearch(std::nullopt, "warm");
    QVERIFY(latest(tagged, 1).isEmpty());

    QCOMPARE(await(repo.updateTags(entry.id, "warm, male")), qint64(1));
    AudioLibraryRow expected = entry;
    expected.tags = "warm, male";
    QTRY_COMPARE(*tagged->value(), QList<AudioLibraryRow>{expected});  // every other column as it was
    RawDb raw(dir_->filePath("r.sqlite"));
    // The second entry must keep its empty tags, which shows that the update was limited to the
    // given id.
    QCOMPARE(raw.value(QString("SELECT tags FROM audio_library WHERE id = '%1'").arg(other.id)), QString(""));

    QCOMPARE(await(repo.updateTags(entry.id, "")), qint64(1));
    // With its tags cleared, the entry has to drop out of the watched search again.
    QTRY_VERIFY(tagged->value()->isEmpty());
    QCOMPARE(await(repo.updateTags("no-such-id", "x")), qint64(0));
}

CUTLOOM_TEST_MAIN(TestRepositories)
#include "tst_repositories.moc"
