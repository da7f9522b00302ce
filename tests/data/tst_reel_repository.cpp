// Reels: creation, the draft saved in one transaction, the document, summaries and renders.

#include "app/data/database_errors.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/model/format_error.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Runs ReelRepository against a SQLite file made fresh for each test and each data row, holding
// project p and assets a and b. Tests write through the repository, then check the result twice:
// by loading it back and by raw SQL on the same file, so an error shared by saving and loading
// still shows. The repository reads its time from a clock that moves only when a test assigns it,
// which lets stored times be compared exactly. Tests that count commits or new query results let
// earlier writes settle before they attach a spy.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// The time sits behind a shared pointer, so the test and the closure handed to the repository read
// one value: assigning *clock_.now moves the repository's time as well.
struct FakeClock {
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(at(1700000000));
    ReelRepository::Clock clock() const {
        // Captures a copy of the pointer instead of this, so the closure keeps the time alive and
        // stays valid when the FakeClock itself is assigned over or destroyed.
        auto n = now;
        return [n] { return *n; };
    }
};

// Builds a segment over start to end milliseconds of the asset. Fields that are not parameters,
// such as cropX and multicam, keep the defaults of ReelSegment. An omitted label is a null
// QString, which the tests expect to be stored as empty text.
ReelSegment segment(const QString& id, const QString& asset, SegmentType type, qint64 start, qint64 end,
                    const QString& label = QString()) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    s.label = label;
    return s;
}

// Handles events until the query has run at least the given number of times or five seconds have
// passed, then returns a copy of its value. A timeout alone is no failure: if an older value is
// there, it is returned, so a caller that needs a certain result must compare it.
template <class T>
T latest(const std::shared_ptr<WatchedQuery<T>>& query, int runs) {
    QElapsedTimer timer;
    timer.start();
    while (query->runs() < runs && timer.elapsed() < 5000) {
        // Works through pending events for at most 5 ms and returns sooner when there are none, so
        // the run count and the deadline are checked again often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!query->value()) {
        // QFAIL leaves with a plain return, which does not fit a function that returns T. Ending
        // the process here means the dereference below is reached only with a value.
        qFatal("watched query has no value: %s", qPrintable(query->errorText()));
    }
    return *query->value();
}

}  // namespace

class TestReelRepository : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void createReel_data();
    void createReel();
    void createReelForMissingProjectFails();
    void createReelWithSegments_data();
    void createReelWithSegments();
    void failedCreationLeavesNoReel_data();
    void failedCreationLeavesNoReel();
    void saveDraftStoresTheListInOrder();
    void saveDraftIsOneCommit();
    void failedSaveKeepsTheOldDraft_data();
    void failedSaveKeepsTheOldDraft();
    void saveDraftOfMissingReelFails_data();
    void saveDraftOfMissingReelFails();
    void compositionRoundTrip();
    void loadsOfMissingReels();
    void loadDraftOfUnknownNamesFails_data();
    void loadDraftOfUnknownNamesFails();
    void markRenderedKeepsTheOrder();
    void renderedOnlyWhileCurrent_data();
    void renderedOnlyWhileCurrent();
    void saveWithoutAChangeKeepsItRendered_data();
    void saveWithoutAChangeKeepsItRendered();
    void summariesCountAndSum();
    void summaryOfUnknownAspectIsAnError();

private:
    void addProject(const QString& id);
    void addAsset(const QString& id, const QString& project = QStringLiteral("p"));
    QList<QStringList> segmentRows(const QString& reelId);

    FakeClock clock_;
    // Declared in the order they depend on each other: the database file lies in the directory,
    // and the repository holds a pointer to the database. Members are destroyed in reverse, which
    // matches cleanup.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ReelRepository> repo_;
};

void TestReelRepository::init() {
    // A new FakeClock brings a new shared time, so a time moved by the previous test or data row
    // does not carry over. This has to come before clock_.clock() below, which captures the
    // pointer held at that moment.
    clock_ = FakeClock();
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("reels.sqlite"));
    repo_ = std::make_unique<ReelRepository>(db_.get(), clock_.clock());
    // The project goes in before the assets because they refer to it by projectId.
    addProject("p");
    addAsset("a");
    addAsset("b");
}

// Lets go in the reverse order of init. The repository must not outlive the database it points to,
// and the database has to close its file before the directory is removed, since some platforms
// refuse to delete an open file.
void TestReelRepository::cleanup() {
    repo_.reset();
    db_.reset();
    dir_.reset();
}

// Inserts straight into the table, so the fixture does not rest on a repository. The call awaits
// the write, so the row is there when it returns. Its times, 1600000000, lie before the fake
// clock's start.
void TestReelRepository::addProject(const QString& id) {
    // The closure copies this plain pointer and the id, so it needs neither the fixture object nor
    // the caller's argument.
    AppDatabase* db = db_.get();
    await(db->run([db, id](Connection& c) {
        c.insert(db->projects, Project{.id = id, .name = "P", .rootPath = "/w/" + id, .storageTarget = "local",
                                      .createdAt = at(1600000000), .updatedAt = at(1600000000)});
    }));
}

void TestReelRepository::addAsset(const QString& id, const QString& project) {
    AppDatabase* db = db_.get();
    await(db->run([db, id, project](Connection& c) {
        c.insert(db->mediaAssets, MediaAsset{.id = id, .projectId = project, .sourceType = "local", .sourceRef = "/" + id,
                                             .title = id, .localPath = "/" + id, .createdAt = at(1600000000)});
    }));
}

// Opens the file a second time, so it sees what was committed and nothing that the repository
// might hold in memory. Each row is six texts in SELECT order, numbers included, and the rows come
// in the order of their stored positions.
QList<QStringList> TestReelRepository::segmentRows(const QString& reelId) {
    RawDb raw(db_->path());
    return raw.rows(QStringLiteral("SELECT id, type, position, start_ms, end_ms, label FROM reel_segments "
                                   "WHERE reel_id = '%1' ORDER BY position").arg(reelId));
}

void TestReelRepository::createReel_data() {
    QTest::addColumn<ReelKind>("kind");
    QTest::addColumn<std::optional<ReelAspect>>("aspect");
    // The expected reframe is not passed to createReel. The repository has to choose it: autoFace
    // for the portrait reel, fitBlack for the landscape video.
    QTest::addColumn<QString>("reframe");
    QTest::addColumn<QString>("aspectRatio");
    QTest::newRow("reel, default aspect") << ReelKind::reel << std::optional<ReelAspect>() << "autoFace" << "portrait9x16";
    QTest::newRow("video, landscape") << ReelKind::video << std::optional(ReelAspect::landscape16x9) << "fitBlack"
                                      << "landscape16x9";
}

void TestReelRepository::createReel() {
    QFETCH(ReelKind, kind);
    QFETCH(std::optional<ReelAspect>, aspect);
    QFETCH(QString, reframe);
    QFETCH(QString, aspectRatio);
    // The kind comes after the aspect in the parameter list, so it cannot be given alone; a row
    // without an aspect therefore passes portrait9x16 explicitly.
    const ReelDraft draft = await(aspect ? repo_->createReel("p", "Intro", *aspect, kind)
                                         : repo_->createReel("p", "Intro", ReelAspect::portrait9x16, kind));
    QCOMPARE(draft.id.size(), 36);
    QCOMPARE(draft.kind, kind);
    QCOMPARE(draft.projectId, QStringLiteral("p"));
    QCOMPARE(enumName(draft.reframe), reframe);
    QVERIFY(draft.segments.empty());
    RawDb raw(db_->path());
    // RawDb gives a NULL column as the text NULL, so this also shows that a new reel has neither a
    // document nor a render. Both times are the fake clock's start, stored as seconds.
    QCOMPARE(raw.rows("SELECT id, project_id, title, aspect_ratio, reframe, face_pan, kind, status, composition, "
                      "last_render_path, created_at, updated_at FROM reels"),
             (QList<QStringList>{{draft.id, "p", "Intro", aspectRatio, reframe, "0", enumName(kind), "draft", "NULL",
                                  "NULL", "1700000000", "1700000000"}}));
    // What was stored reads back as the draft that was given.
    QCOMPARE(await(repo_->loadDraft(draft.id)), std::optional(draft));
}

void TestReelRepository::createReelForMissingProjectFails() {
    // The await rethrows what the write failed with. The count below shows that the refused insert
    // left no row.
    QVERIFY_THROWS_EXCEPTION(SqliteException, await(repo_->createReel("nope", "X")));
    RawDb raw(db_->path());
    QCOMPARE(raw.value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

void TestReelRepository::createReelWithSegments_data() {
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("segments and a document") << true;
    QTest::newRow("segments only") << false;
}

void TestReelRepository::createReelWithSegments() {
    QFETCH(bool, withDocument);
    ReelDocument document;
    document.captions.enabled = true;
    TextClip hook;
    hook.id = QStringLiteral("t1");
    hook.text = QStringLiteral("Why?");
    // Matches the length of the hook segment s1 below: 8200 - 5000 = 3200 ms.
    hook.endMs = 3200;
    document.texts = {hook};
    const std::vector<ReelSegment> segments = {segment("s1", "a", SegmentType::hook, 5000, 8200, "Why?"),
                                               segment("s2", "b", SegmentType::clip, 1000, 4000)};
    settle();  // the fixture's own writes
    // Attached only after settle. A notice from addProject or addAsset that arrived late would be
    // counted too and make the final count more than 1.
    QSignalSpy commits(db_.get(), &AppDatabase::tablesChanged);
    const ReelDraft draft = await(repo_->createReelWithSegments(
        "p", "Proposal", segments, withDocument ? std::optional(document) : std::nullopt));
    QCOMPARE(draft.id.size(), 36);
    QCOMPARE(draft.segments, segments);
    RawDb raw(db_->path());
    QCOMPARE(raw.rows("SELECT project_id, title, aspect_ratio, reframe, face_pan, kind, status, created_at, updated_at "
                      "FROM reels"),
             (QList<QStringList>{{"p", "Proposal", "portrait9x16", "autoFace", "0", "reel", "draft", "1700000000",
                                  "1700000000"}}));
    // The position column is the index in the given list, 0 and 1. The segment without a label
    // reads back as empty text; a NULL would show as the text NULL.
    QCOMPARE(segmentRows(draft.id), (QList<QStringList>{{"s1", "hook", "0", "5000", "8200", "Why?"},
                                                        {"s2", "clip", "1", "1000", "4000", ""}}));
    QCOMPARE(await(repo_->loadDraft(draft.id)), std::optional(draft));
    const auto row = await(repo_->findReel(draft.id));
    QVERIFY(row);
    // The column must hold exactly what encode gives for the document as passed in, and stay NULL
    // when none was passed.
    QCOMPARE(row->composition, withDocument ? std::optional(ReelDocument::encode(document)) : std::nullopt);
    // Loading returns the document with its tracks in place, so the expected side needs
    // ensureTracks() as well.
    if (withDocument) QCOMPARE(await(repo_->loadReelDocument(draft.id)), document.ensureTracks());
    settle();
    QCOMPARE(commits.size(), 1);  // one commit for the row, its segments and its document
}

void TestReelRepository::failedCreationLeavesNoReel_data() {
    QTest::addColumn<QString>("trigger");  // SQL of a trigger that refuses a write, empty for none
    QTest::addColumn<std::vector<ReelSegment>>("segments");
    QTest::addColumn<bool>("brokenDocument");
    const std::vector<ReelSegment> good = {segment("s1", "a", SegmentType::hook, 0, 1000),
                                           segment("s2", "a", SegmentType::clip, 2000, 4000)};
    // The trigger lets position 0 in and refuses position 1, so a creation that is not rolled back
    // as a whole could leave the reel and s1 behind.
    QTest::newRow("segment insert refused")
        << "CREATE TRIGGER refuse BEFORE INSERT ON reel_segments WHEN NEW.position = 1 "
           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"
        << good << false;
    // The first segment has a real asset and the second names one without a row, so again the list
    // fails only in part.
    QTest::newRow("unknown source") << QString()
                                    << std::vector<ReelSegment>{segment("s1", "a", SegmentType::hook, 0, 1000),
                                                                segment("s2", "ghost", SegmentType::clip, 0, 1000)}
                                    << false;
    QTest::newRow("document that cannot be written") << QString() << good << true;
}

void TestReelRepository::failedCreationLeavesNoReel() {
    QFETCH(QString, trigger);
    QFETCH(std::vector<ReelSegment>, segments);
    QFETCH(bool, brokenDocument);
    // The trigger is stored in the database file, so it also applies to the repository's
    // connection. The temporary RawDb is gone at the end of this statement, before the repository
    // writes.
    if (!trigger.isEmpty()) RawDb(db_->path()).exec(trigger);
    std::optional<ReelDocument> document;
    if (brokenDocument) {
        document = ReelDocument();
        // compositionRoundTrip shows this same NaN volume raising FormatError when saved. Here the
        // failure must also take the reel and its two good segments with it.
        document->mix.sourceVolume = std::numeric_limits<double>::quiet_NaN();
    }
    // The future is kept instead of awaited because the rows may fail with different exception
    // types. It has to finish, and to finish with some error.
    const QFuture<ReelDraft> created = repo_->createReelWithSegments("p", "Lost", segments, document);
    QVERIFY(waitForFuture(created));
    QVERIFY(futureError(created) != nullptr);
    RawDb raw(db_->path());
    QCOMPARE(raw.value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
    QCOMPARE(raw.value("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("0"));
}

void TestReelRepository::saveDraftStoresTheListInOrder() {
    ReelDraft draft = await(repo_->createReel("p", "Old"));
    // Marked rendered first so that saving has a status to reset. At the end the row must read
    // draft again, while last_render_path still names /out/old.mp4.
    await(repo_->markRendered(draft.id, "/out/old.mp4"));
    // The list is sorted neither by type nor by start time (0, 5000, 2000), so only a save that
    // keeps the given order can pass.
    draft.segments = {segment("s1", "a", SegmentType::clip, 0, 1000, "first"),
                      segment("s2", "a", SegmentType::hook, 5000, 6000),
                      segment("s3", "b", SegmentType::clip, 2000, 3000, "third")};
    await(repo_->saveDraft(draft));
    QCOMPARE(segmentRows(draft.id).size(), 3);

    // The same draft with two segments: exactly two rows, a clip before the hook stays first, and the
    // segment without a label is stored with the empty text.
    *clock_.now = at(1700000100);
    // Fields not named in copyWith, such as id and kind, keep their values. The range from begin
    // to begin + 2 takes s1 and s2, so the save has to remove the stored s3.
    const ReelDraft shorter = draft.copyWith({.title = QString("New"), .aspect = ReelAspect::square1x1,
                                              .reframe = ReframeMode::manual, .facePan = true,
                                              .segments = std::vector<ReelSegment>(draft.segments.begin(),
                                                                                   draft.segments.begin() + 2)});
    await(repo_->saveDraft(shorter));
    QCOMPARE(segmentRows(draft.id), (QList<QStringList>{{"s1", "clip", "0", "0", "1000", "first"},
                                                        {"s2", "hook", "1", "5000", "6000", ""}}));
    RawDb raw(db_->path());
    // created_at stays at 1700000000 while updated_at takes the moved clock, 1700000100. A save
    // must not rewrite the creation time, the kind or the path of the last render.
    QCOMPARE(raw.rows("SELECT title, aspect_ratio, reframe, face_pan, status, last_render_path, kind, created_at, "
                      "updated_at FROM reels"),
             (QList<QStringList>{{"New", "square1x1", "manual", "1", "draft", "/out/old.mp4", "reel", "1700000000",
                                  "1700000100"}}));
    const auto loaded = await(repo_->loadDraft(draft.id));
    QVERIFY(loaded);
    QCOMPARE(loaded->segments.size(), std::size_t(2));
    // QString treats null and empty as equal, so this line cannot tell them apart. The raw rows
    // above can, and they show that empty text was stored.
    QCOMPARE(loaded->segments[1].label, QString(""));
    QCOMPARE(loaded->title, QStringLiteral("New"));
    QCOMPARE(loaded->facePan, true);
}

void TestReelRepository::saveDraftIsOneCommit() {
    ReelDraft draft = await(repo_->createReel("p", "Reel"));
    draft.segments = {segment("s1", "a", SegmentType::hook, 0, 1000), segment("s2", "a", SegmentType::clip, 2000, 4000)};
    await(repo_->saveDraft(draft));
    auto summaries = repo_->watchReelSummaries("p");
    // Waits for the query's first result, so that run is over before the spies below start
    // counting. It also fixes the starting point: two segments, which the next save replaces with
    // one.
    QCOMPARE(latest(summaries, 1).first().segmentCount, 2);
    settle();
    QSignalSpy commits(db_.get(), &AppDatabase::tablesChanged);
    QSignalSpy values(summaries.get(), &WatchedQueryBase::changed);

    draft.segments = {segment("s3", "b", SegmentType::clip, 0, 700)};
    await(repo_->saveDraft(draft));
    // QTRY_COMPARE stops at the first match, so a second result could still be on its way. The
    // settle below gives it time to arrive before the counts are compared.
    QTRY_COMPARE(values.size(), 1);
    settle();
    // One notice naming both tables, one new list, and that list already shows the new segments.
    QCOMPARE(commits.size(), 1);
    QCOMPARE(commits.first().first().value<QSet<QString>>(), (QSet<QString>{"reels", "reel_segments"}));
    QCOMPARE(values.size(), 1);
    const ReelSummary summary = summaries->value()->first();
    QCOMPARE(summary.segmentCount, 1);
    QCOMPARE(summary.totalDurationMs, 700);
}

void TestReelRepository::failedSaveKeepsTheOldDraft_data() {
    QTest::addColumn<std::vector<ReelSegment>>("segments");
    // A source that is not in the project's table fails on the foreign key after the old rows were
    // deleted; two segments with one id fail on the primary key in the middle of the inserts.
    QTest::newRow("unknown source") << std::vector<ReelSegment>{segment("n1", "a", SegmentType::hook, 0, 1000),
                                                                segment("n2", "ghost", SegmentType::clip, 0, 1000)};
    // The two segments name different, existing assets, so no foreign key fails and only the
    // repeated id n1 can stop the save.
    QTest::newRow("duplicate segment id") << std::vector<ReelSegment>{segment("n1", "a", SegmentType::hook, 0, 1000),
                                                                      segment("n1", "b", SegmentType::clip, 0, 1000)};
}

void TestReelRepository::failedSaveKeepsTheOldDraft() {
    QFETCH(std::vector<ReelSegment>, segments);
    ReelDraft draft = await(repo_->createReel("p", "Kept"));
    draft.segments = {segment("old", "a", SegmentType::clip, 100, 900, "old one")};
    await(repo_->saveDraft(draft));
    // Read back from the database instead of using the draft in hand, so the later comparison is
    // between two loads of the same kind.
    const auto before = await(repo_->loadDraft(draft.id));
    settle();
    QSignalSpy commits(db_.get(), &AppDatabase::tablesChanged);

    *clock_.now = at(1700000500);
    QVERIFY_THROWS_EXCEPTION(SqliteException, await(repo_->saveDraft(draft.copyWith({.title = QString("Lost"),
                                                                                      .segments = segments}))));
    QCOMPARE(await(repo_->loadDraft(draft.id)), before);
    RawDb raw(db_->path());
    // The clock stood at 1700000500 during the failed save. Had the update of the reel row
    // survived, this would show that time, and the draft above would carry the title Lost.
    QCOMPARE(raw.value("SELECT updated_at FROM reels"), QStringLiteral("1700000000"));
    // That something did not happen can be checked only after a late notice has had time to
    // arrive.
    settle();
    QCOMPARE(commits.size(), 0);  // a rolled-back save tells no watcher
}

void TestReelRepository::saveDraftOfMissingReelFails_data() {
    QTest::addColumn<std::vector<ReelSegment>>("segments");
    // With no segments to insert, no foreign key can object, so the repository has to notice by
    // itself that the reel has no row.
    QTest::newRow("no segments") << std::vector<ReelSegment>{};
    QTest::newRow("with segments") << std::vector<ReelSegment>{segment("x1", "a", SegmentType::hook, 0, 1000)};
}

void TestReelRepository::saveDraftOfMissingReelFails() {
    QFETCH(std::vector<ReelSegment>, segments);
    ReelDraft ghost;
    ghost.id = QStringLiteral("no-such-reel");
    ghost.projectId = QStringLiteral("p");
    ghost.segments = segments;
    // Written as try and catch because the test looks inside the failure, at its reel id and
    // message. Only ReelNotFoundFailure is caught; a database error would leave the slot and not
    // pass.
    try {
        await(repo_->saveDraft(ghost));
        QFAIL("saving a draft of a reel without a row succeeded");
    } catch (const ReelNotFoundFailure& failure) {
        QCOMPARE(failure.reelId(), ghost.id);
        QCOMPARE(failure.message(), defaultLocalizations()->reelNotFound());
        QCOMPARE(describeError(std::make_exception_ptr(failure)), defaultLocalizations()->reelNotFound());
    }
    RawDb raw(db_->path());
    QCOMPARE(raw.value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
    QCOMPARE(raw.value("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("0"));
}

void TestReelRepository::compositionRoundTrip() {
    ReelDraft draft = await(repo_->createReel("p", "Doc"));
    // Gives the reel a rendered status, so that saving a document can be seen to set it back to
    // draft while the path of the render stays.
    await(repo_->markRendered(draft.id, "/out/r.mp4"));
    // A reel without a stored document loads as the default one, the same as decoding nothing, and
    // not as an error.
    QCOMPARE(await(repo_->loadReelDocument(draft.id)), ReelDocument::decode(std::nullopt));

    ReelDocument document;
    document.beatMarkers = {500, 1500};
    document.backgroundColor = 0xFF112233;
    document.lutPath = QStringLiteral("/luts/warm.cube");
    *clock_.now = at(1700000200);
    // The result is the number of reels found, 1 here. A missing reel gives 0 at the end of this
    // test, where saveDraft would throw instead.
    QCOMPARE(await(repo_->saveComposition(draft.id, document)), 1);
    QCOMPARE(await(repo_->loadReelDocument(draft.id)), document.ensureTracks());
    const auto row = await(repo_->findReel(draft.id));
    QVERIFY(row);
    QCOMPARE(row->status, QStringLiteral("draft"));
    QCOMPARE(row->lastRenderPath, std::optional<QString>("/out/r.mp4"));
    QCOMPARE(row->updatedAt, at(1700000200));
    QCOMPARE(row->composition, std::optional(ReelDocument::encode(document)));

    // A document that cannot be written is a failed save; the stored one stays.
    ReelDocument broken = document;
    // The beat markers differ from the stored document too, so the load after the failed save
    // would show it if any of the broken document had been written.
    broken.beatMarkers.clear();
    broken.mix.sourceVolume = std::numeric_limits<double>::quiet_NaN();
    QVERIFY_THROWS_EXCEPTION(FormatError, await(repo_->saveComposition(draft.id, broken)));
    QCOMPARE(await(repo_->loadReelDocument(draft.id)), document.ensureTracks());
    QCOMPARE(await(repo_->saveComposition("missing", document)), 0);
}

// On these calls a missing reel is a plain answer and not a failure: no draft, no row, the default
// document, or zero rows marked.
void TestReelRepository::loadsOfMissingReels() {
    QCOMPARE(await(repo_->loadDraft("missing")), std::nullopt);
    QCOMPARE(await(repo_->findReel("missing")), std::nullopt);
    QCOMPARE(await(repo_->loadReelDocument("missing")), ReelDocument::decode(std::nullopt));
    QCOMPARE(await(repo_->markRendered("missing", "/x.mp4")), 0);
}

void TestReelRepository::loadDraftOfUnknownNamesFails_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("fails");
    // Differs from a known name only in the capital X, as Hook below does in its H. Names are
    // matched exactly, and an unknown one fails the load instead of falling back to a default.
    QTest::newRow("aspect") << "UPDATE reels SET aspect_ratio = 'portrait9X16'" << true;
    QTest::newRow("reframe") << "UPDATE reels SET reframe = 'zoom'" << true;
    QTest::newRow("segment type") << "UPDATE reel_segments SET type = 'Hook'" << true;
    QTest::newRow("kind reads as reel") << "UPDATE reels SET kind = 'short'" << false;
}

void TestReelRepository::loadDraftOfUnknownNamesFails() {
    QFETCH(QString, sql);
    QFETCH(bool, fails);
    // Created as a video so that the last data row proves something: a kind of short must read as
    // reel, which is not what the reel was created with.
    ReelDraft draft = await(repo_->createReel("p", "R", ReelAspect::portrait9x16, ReelKind::video));
    draft.segments = {segment("s", "a", SegmentType::hook, 0, 1000)};
    await(repo_->saveDraft(draft));
    // Writes past the repository, which would not store such a name. The load that follows has to
    // read the table again to see it.
    RawDb(db_->path()).exec(sql);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ArgumentError, await(repo_->loadDraft(draft.id)));
    } else {
        QCOMPARE(await(repo_->loadDraft(draft.id))->kind, ReelKind::reel);
    }
}

void TestReelRepository::markRenderedKeepsTheOrder() {
    const ReelDraft older = await(repo_->createReel("p", "Older"));
    *clock_.now = at(1700000050);
    const ReelDraft newer = await(repo_->createReel("p", "Newer"));
    *clock_.now = at(1700000900);
    // The clock now stands at 1700000900. If marking a render moved updatedAt, the older reel
    // would jump ahead of the newer one, which was last updated at 1700000050.
    QCOMPARE(await(repo_->markRendered(older.id, "/out/o.mp4")), 1);
    auto summaries = repo_->watchReelSummaries("p");
    const auto list = latest(summaries, 1);
    QCOMPARE(list.size(), 2);
    // The list runs from the latest update to the earliest: 1700000050 comes before 1700000000.
    QCOMPARE(list[0].id, newer.id);
    QCOMPARE(list[1].id, older.id);
    QCOMPARE(list[1].status, QStringLiteral("rendered"));
    QCOMPARE(list[1].lastRenderPath, std::optional<QString>("/out/o.mp4"));
    QCOMPARE(list[0].lastRenderPath, std::nullopt);
    QCOMPARE(await(repo_->findReel(older.id))->updatedAt, at(1700000000));
}

void TestReelRepository::renderedOnlyWhileCurrent_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("rendered");
    QTest::newRow("nothing changed") << "" << true;
    // A new title alone leaves the render current. Changes to the pieces, the shape or the texts
    // make it outdated.
    QTest::newRow("renamed") << "rename" << true;
    QTest::newRow("a piece trimmed") << "trim" << false;
    QTest::newRow("a piece added") << "add" << false;
    QTest::newRow("shape changed") << "aspect" << false;
    QTest::newRow("a text edited") << "text" << false;
    // No edit in the test matches this word, so it saves equal copies of what is stored. The empty
    // string of the first row skips saving altogether.
    QTest::newRow("saved as it was") << "resave" << true;
}

void TestReelRepository::renderedOnlyWhileCurrent() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, rendered);
    ReelDocument document;
    TextClip hook;
    hook.id = QStringLiteral("t1");
    hook.text = QStringLiteral("Why?");
    hook.endMs = 1200;
    document.texts = {hook};
    const ReelDraft created = await(repo_->createReelWithSegments(
        "p", "Best", {segment("s1", "a", SegmentType::clip, 1000, 4000), segment("s2", "b", SegmentType::clip, 0, 900)},
        document));
    // What the render began with, read back as the render reads it.
    const ReelDraft began = *await(repo_->loadDraft(created.id));
    const ReelDocument beganDocument = await(repo_->loadReelDocument(created.id));

    // An edit saved while the render ran.
    ReelDraft now = began;
    ReelDocument nowDocument = beganDocument;
    if (meanwhile == "rename") now.title = QStringLiteral("Better");
    if (meanwhile == "trim") now.segments[0].endMs = 3500;
    if (meanwhile == "add") now.segments.push_back(segment("s3", "a", SegmentType::clip, 5000, 6000));
    if (meanwhile == "aspect") now.aspect = ReelAspect::square1x1;
    if (meanwhile == "text") nowDocument.texts[0].text = QStringLiteral("Why not?");
    if (!meanwhile.isEmpty()) await(repo_->saveEdit(now, nowDocument));

    // Compares the draft and document the render began with against what is stored now, and
    // reports whether the reel was marked rendered. The path is recorded even when the answer is
    // false.
    QCOMPARE(await(repo_->markRenderedIfCurrent(began, beganDocument, "/out/r.mp4")), rendered);
    const std::optional<ReelRow> row = await(repo_->findReel(created.id));
    QVERIFY(row);
    QCOMPARE(row->status, rendered ? QStringLiteral("rendered") : QStringLiteral("draft"));
    // The new file is the reel's last render either way.
    QCOMPARE(row->lastRenderPath, std::optional<QString>("/out/r.mp4"));
    // Marking must not write the older content back: the reel still holds the edit made while the
    // render ran.
    QCOMPARE(*await(repo_->loadDraft(created.id)), now);
    QCOMPARE(await(repo_->loadReelDocument(created.id)), nowDocument);

    // A reel deleted meanwhile is not brought back.
    await(repo_->deleteReel(created.id));
    QCOMPARE(await(repo_->markRenderedIfCurrent(began, beganDocument, "/out/r.mp4")), false);
    QVERIFY(!await(repo_->findReel(created.id)));
}

void TestReelRepository::saveWithoutAChangeKeepsItRendered_data() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("changes");
    QTest::newRow("the draft as stored") << "draft" << false;
    QTest::newRow("the edit as stored") << "edit" << false;
    QTest::newRow("the document as stored") << "composition" << false;
    // This reel has no stored document, yet the editor holds the default one it loaded. Saving
    // that must not count as a change.
    QTest::newRow("the default document of a reel never edited") << "default" << false;
    QTest::newRow("renamed") << "rename" << true;
    QTest::newRow("a crop moved a little") << "crop" << true;
    QTest::newRow("pieces reordered") << "order" << true;
    QTest::newRow("a text edited with the draft") << "edit text" << true;
    QTest::newRow("a text edited alone") << "composition text" << true;
    // A row that cannot be read cannot be found equal to the draft, so the save counts as a change
    // although the draft in hand was not touched.
    QTest::newRow("the draft of a reel whose row no longer reads") << "unreadable" << true;
}

void TestReelRepository::saveWithoutAChangeKeepsItRendered() {
    QFETCH(QString, save);
    QFETCH(bool, changes);
    ReelSegment cropped = segment("s2", "b", SegmentType::clip, 0, 900, "second");
    // As a double this sum is 0.30000000000000004 and not 0.3. A store that kept fewer digits
    // would make an untouched draft look changed.
    cropped.cropX = 0.1 + 0.2;  // a real that prints with many digits
    cropped.multicam = true;
    const ReelDraft created = await(repo_->createReelWithSegments(
        "p", "Best", {segment("s1", "a", SegmentType::hook, 1000, 4000), cropped}));
    ReelDocument document;
    if (save != "default") {
        TextClip hook;
        hook.id = QStringLiteral("t1");
        hook.text = QStringLiteral("Why?");
        hook.endMs = 1200;
        document.texts = {hook};
        await(repo_->saveComposition(created.id, document));
    }
    // Has to come after saveComposition, since saving a changed document sets the status back to
    // draft.
    await(repo_->markRendered(created.id, "/out/r.mp4"));
    // What the workspace and the editor hold: the stored reel as it reads back.
    ReelDraft draft = *await(repo_->loadDraft(created.id));
    ReelDocument held = await(repo_->loadReelDocument(created.id));
    // Taken before the clock moves to 1700000500, so an unchanged save that still refreshed the
    // time would be caught.
    const QDateTime stored = await(repo_->findReel(created.id))->updatedAt;
    *clock_.now = at(1700000500);

    if (save == "rename") draft.title = QStringLiteral("Better");
    // The comparison with the stored draft has to be exact; one with a tolerance could take this
    // tiny move for no change and leave an outdated render marked as current.
    if (save == "crop") draft.segments[1].cropX += 1e-9;
    if (save == "order") std::swap(draft.segments[0], draft.segments[1]);
    // Matches both "edit text" and "composition text". The branches below then send the first
    // through saveEdit, together with the draft, and the second through saveComposition alone.
    if (save.endsWith("text")) held.texts[0].text = QStringLiteral("Why not?");
    // Puts a reframe name into the row that loadDraft refuses. Saving the draft writes a known
    // name over it, which is why the load at the end of the test succeeds.
    if (save == "unreadable") RawDb(db_->path()).exec("UPDATE reels SET reframe = 'zoom'");
    if (save == "draft" || save == "rename" || save == "crop" || save == "order" || save == "unreadable") {
        await(repo_->saveDraft(draft));
    } else if (save.startsWith("edit")) {
        await(repo_->saveEdit(draft, held));
    } else {
        // Gives 1 for an unchanged document as well, so the number says that the reel exists, not
        // that its content changed.
        QCOMPARE(await(repo_->saveComposition(created.id, held)), 1);
    }

    const std::optional<ReelRow> row = await(repo_->findReel(created.id));
    QVERIFY(row);
    QCOMPARE(row->status, changes ? QStringLiteral("draft") : QStringLiteral("rendered"));
    QCOMPARE(row->updatedAt, changes ? at(1700000500) : stored);
    QCOMPARE(row->lastRenderPath, std::optional<QString>("/out/r.mp4"));
    QCOMPARE(*await(repo_->loadDraft(created.id)), draft);
    QCOMPARE(await(repo_->loadReelDocument(created.id)), held);
}

void TestReelRepository::summariesCountAndSum() {
    addProject("q");
    addAsset("qa", "q");
    // Watched before project q has any reel. The same query is looked at again at the end, to see
    // it pick up q's reel and none of p's.
    auto empty = repo_->watchReelSummaries("q");
    QVERIFY(latest(empty, 1).isEmpty());

    ReelDraft bare = await(repo_->createReel("p", "Bare", ReelAspect::square1x1));
    *clock_.now = at(1700000010);
    ReelDraft full = await(repo_->createReel("p", "Full", ReelAspect::portrait4x5, ReelKind::video));
    full.segments = {segment("f1", "a", SegmentType::clip, 1000, 4000), segment("f2", "b", SegmentType::hook, 10000, 12500)};
    await(repo_->saveDraft(full));
    ReelDraft other = await(repo_->createReel("q", "Other"));
    other.segments = {segment("o1", "qa", SegmentType::clip, 0, 999)};
    await(repo_->saveDraft(other));

    auto summaries = repo_->watchReelSummaries("p");
    const QList<ReelSummary> list = latest(summaries, 1);
    // The reel updated last comes first. Its length is (4000 - 1000) + (12500 - 10000) = 3000 +
    // 2500 = 5500 ms, and without speed changes the played length is the same. A reel without
    // segments still has its line, with zeros.
    QCOMPARE(list, (QList<ReelSummary>{
                       ReelSummary{ReelKind::video, full.id, "Full", "draft", ReelAspect::portrait4x5, 2, 5500, 5500, std::nullopt},
                       ReelSummary{ReelKind::reel, bare.id, "Bare", "draft", ReelAspect::square1x1, 0, 0, 0, std::nullopt}}));
    // The length as the reel plays: its clip at twice the speed; the segments' own sum stays.
    ReelDocument paced;
    SourceAdjustments fast;
    fast.speed = 2;
    paced.sourceAdjustments = {{"f1", fast}};
    await(repo_->saveComposition(full.id, paced));
    // Segment f1 at double speed plays 3000 / 2 = 1500 ms and f2 stays at 2500 ms, 4000 in all.
    // value(0) gives a default summary for an empty list, so polling cannot read out of range.
    QTRY_COMPARE(summaries->value()->value(0).playedDurationMs, 4000);
    QCOMPARE(summaries->value()->value(0).totalDurationMs, 5500);
    // The other project's list follows its own reels only.
    // (the list may first show the new reel before its segments are saved: wait for the saved draft)
    QTRY_COMPARE(empty->value()->value(0).totalDurationMs, 999);
    QCOMPARE(empty->value()->size(), 1);
    QCOMPARE(empty->value()->first().id, other.id);
}

void TestReelRepository::summaryOfUnknownAspectIsAnError() {
    const ReelDraft draft = await(repo_->createReel("p", "R"));
    // Both names are unknown, but only the aspect makes the query fail. The kind falls back to
    // reel, as the last check shows with short still in the table.
    RawDb(db_->path()).exec("UPDATE reels SET kind = 'short', aspect_ratio = 'cinema'");
    auto summaries = repo_->watchReelSummaries("p");
    // Waits on the run count instead of calling latest, which would end the process because this
    // query has no value yet.
    QTRY_VERIFY(summaries->runs() >= 1);
    QVERIFY(summaries->hasError());
    // The query stays and answers again after the next change.
    RawDb(db_->path()).exec("UPDATE reels SET aspect_ratio = 'square1x1'");
    // The raw update above did not go through AppDatabase, so a write through the repository is
    // what makes the query run again. By then the aspect already reads.
    await(repo_->markRendered(draft.id, "/o.mp4"));
    QTRY_VERIFY(!summaries->hasError());
    QCOMPARE(summaries->value()->first().kind, ReelKind::reel);
    QCOMPARE(summaries->value()->first().aspect, ReelAspect::square1x1);
}

// The Q_OBJECT class is defined in this source file and not in a header, so the moc file has to be
// included below.
CUTLOOM_TEST_MAIN(TestReelRepository)
#include "tst_reel_repository.moc"
