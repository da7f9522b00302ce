// Reels copied and deleted from a project's reel list: the copy's cut list, its document re-keyed to
// the copied pieces, and the deletion with the rows that hang on a reel.

#include "app/data/reel_repository.h"
#include "app/model/format_error.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSet>
#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Builds instants from whole epoch seconds. Seeded rows use 1600000000 and the repository's clock
// 1700000000, so a creation time shows which of the two it came from.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

ReelSegment segment(const QString& id, const QString& asset, SegmentType type, qint64 start, qint64 end) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    return s;
}

SourceAdjustments adjustments(double brightness) {
    SourceAdjustments a;
    a.brightness = brightness;
    return a;
}

// One part of a document keyed by segment id, as (key, value as JSON text) in stored order; for
// groups the key is "group index/item".
using Part = QList<QPair<QString, QString>>;

// Flattens one segment-keyed part of a document so that four differently shaped fields can be
// compared the same way. Stored order is kept and Part is a list, so a comparison also catches
// reordering. For example, groups {{"s2", "t1"}} become "0/s2" and "0/t1" with empty values. An
// unknown name gives an empty list.
Part partOf(const ReelDocument& d, const QString& name) {
    Part out;
    if (name == "fx") {
        for (const auto& [id, a] : d.sourceAdjustments) out.append({id, QString::fromStdString(a.toJson().dump())});
    } else if (name == "gaps") {
        for (const auto& [id, ms] : d.gaps) out.append({id, QString::number(ms)});
    } else if (name == "cmp") {
        for (const auto& [id, c] : d.compounds) out.append({id, QString::fromStdString(c.toJson().dump())});
    } else if (name == "grp") {
        for (size_t g = 0; g < d.groups.size(); ++g) {
            for (const QString& item : d.groups[g]) out.append({QString::number(g) + "/" + item, QString()});
        }
    }
    return out;
}

}  // namespace

// Tests for ReelRepository run against a real database file. Qt Test calls init and cleanup around
// each test function and each data row, so every case starts with one project, two assets and no
// reels.
class TestReelCopies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void duplicateCopiesTheCutList();
    void duplicateRekeysTheDocument_data();
    void duplicateRekeysTheDocument();
    void duplicateKeepsTheRestOfTheDocument();
    void duplicateOfPlainReel();
    void duplicateOfMissingReelFails();
    void failedDuplicateStoresNothing();
    void deleteReelTakesItsRows();

private:
    // The source reel: a video reel with a hook whose crop was placed by hand, a clip, its settings
    // changed from the defaults, rendered once, and a document that names both pieces (and a piece
    // "ghost" that is no segment of it).
    ReelDraft makeSource();
    ReelDocument sourceDocument() const;
    // Opens its own RawDb on the same file for each query, so it sees what is stored and not what
    // the repository answers. The result is text, which is why callers compare with "1" and not 1.
    QString count(const QString& sql) { return RawDb(db_->path()).value(sql); }

    // Declaration order matters: members are destroyed in reverse, so the repository goes before
    // the database it points to, and the database before the directory holding its file.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ReelRepository> repo_;
};

void TestReelCopies::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("reels.sqlite"));
    // The clock is a fixed function, so a row's creation time can be compared exactly.
    repo_ = std::make_unique<ReelRepository>(db_.get(), [] { return at(1700000000); });
    AppDatabase* db = db_.get();
    // Awaited so that the seed rows exist before a test runs. The project goes in first because
    // the assets name it by id "p".
    await(db->run([db](Connection& c) {
        c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = "/w/p", .storageTarget = "local",
                                      .createdAt = at(1600000000), .updatedAt = at(1600000000)});
        for (const QString id : {"a", "b"}) {
            c.insert(db->mediaAssets, MediaAsset{.id = id, .projectId = "p", .sourceType = "local", .sourceRef = "/" + id,
                                                 .title = id, .localPath = "/" + id, .createdAt = at(1600000000)});
        }
    }));
}

void TestReelCopies::cleanup() {
    // Released from user to used: the repository holds a raw pointer to the database, and the
    // database file lives in the temporary directory.
    repo_.reset();
    db_.reset();
    dir_.reset();
}

ReelDocument TestReelCopies::sourceDocument() const {
    ReelDocument d;
    // "ghost" sits between the two real pieces, so dropping it must leave s1 and s2 in their
    // order. In the gaps below it comes first.
    d.sourceAdjustments = {{"s1", adjustments(0.1)}, {"ghost", adjustments(0.3)}, {"s2", adjustments(0.2)}};
    d.gaps = {{"ghost", 700}, {"s2", 500}};
    CompoundClip compound;
    // The inner piece has its own id, which is not a segment of the reel. The re-keying test
    // expects the compound's value unchanged, so "inner" must keep its id even though the outer
    // key "s1" is replaced.
    compound.segments = {segment("inner", "b", SegmentType::clip, 0, 900)};
    compound.adjustments = {{"inner", adjustments(0.4)}};
    d.compounds = {{"s1", compound}, {"ghost", compound}};
    TextClip title;
    title.id = "t1";
    title.text = "Why?";
    title.endMs = 1500;
    d.texts = {title};
    // The group mixes a segment id with a text id: in a copy the first must be renamed and the
    // second kept.
    d.groups = {{"s2", "t1"}};
    d.beatMarkers = {250, 750};
    d.captions.enabled = true;
    d.backgroundColor = 0xFF112233;
    return d;
}

ReelDraft TestReelCopies::makeSource() {
    ReelDraft draft = await(repo_->createReel("p", "Launch", ReelAspect::landscape16x9, ReelKind::video));
    ReelSegment hook = segment("s1", "a", SegmentType::hook, 5000, 8200);
    hook.label = "Why?";
    hook.cropX = 0.3;
    hook.cropY = 0.7;
    hook.multicam = true;  // the manual-crop flag
    draft = draft.copyWith({.reframe = ReframeMode::fitBlur,
                            .facePan = true,
                            .segments = std::vector<ReelSegment>{hook, segment("s2", "b", SegmentType::clip, 0, 3000)}});
    // The reel must exist before its draft, document and render can be saved under its id. The
    // returned draft is the value held here, not one read back, so comparing it with loadDraft
    // also checks the round trip.
    await(repo_->saveDraft(draft));
    await(repo_->saveComposition(draft.id, sourceDocument()));
    await(repo_->markRendered(draft.id, "/out/launch.mp4"));
    return draft;
}

void TestReelCopies::duplicateCopiesTheCutList() {
    const ReelDraft source = makeSource();
    const ReelDraft copy = await(repo_->duplicateReel(source.id));

    QVERIFY(copy.id != source.id);
    QCOMPARE(copy.title, QStringLiteral("Launch (copy)"));
    QCOMPARE(copy.kind, ReelKind::video);
    QCOMPARE(copy.projectId, QStringLiteral("p"));
    QCOMPARE(copy.aspect, ReelAspect::landscape16x9);
    QCOMPARE(copy.reframe, ReframeMode::fitBlur);
    QVERIFY(copy.facePan);
    // Checked before the loop because QCOMPARE leaves the function on failure, which keeps the
    // indexing below within both lists.
    QCOMPARE(copy.segments.size(), source.segments.size());
    QSet<QString> ids;
    for (size_t i = 0; i < copy.segments.size(); ++i) {
        const ReelSegment& piece = copy.segments[i];
        QVERIFY(piece.id != source.segments[i].id);
        ids.insert(piece.id);
        QVERIFY(!piece.multicam);
        // Only the id and the flag may differ. The label and the crop position 0.3/0.7 must
        // survive although the manual-crop flag is cleared.
        ReelSegment expected = source.segments[i];
        expected.id = piece.id;
        expected.multicam = false;
        QCOMPARE(piece, expected);
    }
    // Two distinct new ids; a shared one would collapse in the set and give 1.
    QCOMPARE(ids.size(), 2);
    // What is stored reads back as the answer; the copy is a fresh draft and the source is unchanged.
    QCOMPARE(await(repo_->loadDraft(copy.id)), std::optional(copy));
    QCOMPARE(await(repo_->loadDraft(source.id)), std::optional(source));
    const auto row = await(repo_->findReel(copy.id));
    QVERIFY(row);
    // The source was marked as rendered, so these checks show that the copy inherits neither that
    // status nor the output path.
    QCOMPARE(row->status, QStringLiteral("draft"));
    QCOMPARE(row->lastRenderPath, std::nullopt);
    QCOMPARE(row->createdAt, at(1700000000));
    // The one flagged row is the source's hook; had the copy kept the flag, this would be 2.
    QCOMPARE(count("SELECT COUNT(*) FROM reel_segments WHERE manual_crop = 1"), QStringLiteral("1"));
}

void TestReelCopies::duplicateRekeysTheDocument_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QStringList>("kept");  // the source's keys that the copy keeps, in order
    // "ghost" is left out of each list that could hold it, so its entry must be gone from the
    // copy.
    QTest::newRow("per-piece adjustments") << "fx" << QStringList{"s1", "s2"};
    QTest::newRow("lead-in gaps") << "gaps" << QStringList{"s2"};
    QTest::newRow("compound pieces") << "cmp" << QStringList{"s1"};
    QTest::newRow("groups") << "grp" << QStringList{"0/s2", "0/t1"};
}

void TestReelCopies::duplicateRekeysTheDocument() {
    QFETCH(QString, part);
    QFETCH(QStringList, kept);
    const ReelDraft source = makeSource();
    const ReelDraft copy = await(repo_->duplicateReel(source.id));
    // Old and new ids are paired by position, which relies on the copy keeping the order of the
    // pieces.
    QHash<QString, QString> newId;
    for (size_t i = 0; i < source.segments.size(); ++i) newId.insert(source.segments[i].id, copy.segments[i].id);

    const Part before = partOf(await(repo_->loadReelDocument(source.id)), part);
    Part expected;
    for (const QString& key : kept) {
        const auto entry = std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.first == key; });
        QVERIFY(entry != before.end());
        QString renamed = key;
        if (part == "grp") {
            // For "0/s2" the item is "s2" and the prefix "0", giving "0/" plus the new id. An item
            // without a new id, such as "t1", falls back to itself.
            const QString item = key.section('/', 1);
            renamed = key.section('/', 0, 0) + "/" + newId.value(item, item);
        } else {
            // Without this check an unmapped key would silently become an empty string.
            QVERIFY(newId.contains(key));
            renamed = newId.value(key);
        }
        expected.append({renamed, entry->second});
    }
    // Compares whole lists, so a surplus entry fails as surely as a missing one.
    QCOMPARE(partOf(await(repo_->loadReelDocument(copy.id)), part), expected);
}

void TestReelCopies::duplicateKeepsTheRestOfTheDocument() {
    const ReelDraft source = makeSource();
    const ReelDraft copy = await(repo_->duplicateReel(source.id));
    const ReelDocument before = await(repo_->loadReelDocument(source.id));
    const ReelDocument after = await(repo_->loadReelDocument(copy.id));
    // Makes sure the two documents really differ, so the comparison below cannot pass merely
    // because nothing was re-keyed.
    QVERIFY(after != before);
    // With the segment-keyed parts put back, nothing else differs.
    QCOMPARE(after.copyWith({.gaps = before.gaps,
                             .compounds = before.compounds,
                             .groups = before.groups,
                             .sourceAdjustments = before.sourceAdjustments}),
             before);
}

void TestReelCopies::duplicateOfPlainReel() {
    // Nothing is saved after creation, so this reel has no segments and no stored document.
    const ReelDraft source = await(repo_->createReel("p", "Empty"));
    const ReelDraft copy = await(repo_->duplicateReel(source.id));
    QCOMPARE(copy.title, QStringLiteral("Empty (copy)"));
    QCOMPARE(copy.kind, ReelKind::reel);
    QVERIFY(copy.segments.empty());
    const auto row = await(repo_->findReel(copy.id));
    QVERIFY(row);
    // The copy's row must hold no document at all, rather than a written-out default one; reading
    // both reels still gives equal documents.
    QCOMPARE(row->composition, std::nullopt);
    QCOMPARE(await(repo_->loadReelDocument(copy.id)), await(repo_->loadReelDocument(source.id)));
}

void TestReelCopies::duplicateOfMissingReelFails() {
    // One existing reel makes the final count of 1 show both that nothing was added and that
    // nothing was lost.
    makeSource();
    const auto failure = failureOf<ReelNotFoundFailure>(repo_->duplicateReel("gone"));
    QVERIFY(failure);
    QCOMPARE(failure->reelId(), QStringLiteral("gone"));
    QCOMPARE(failure->detail(), std::optional<QString>("Reel gone not found"));
    QCOMPARE(count("SELECT COUNT(*) FROM reels"), QStringLiteral("1"));
}

void TestReelCopies::failedDuplicateStoresNothing() {
    const ReelDraft source = makeSource();
    // A document that cannot be read fails the copy after its row and segments would have been written.
    RawDb(db_->path()).exec(QStringLiteral("UPDATE reels SET composition = '{\"fx\": 3' WHERE id = '%1'").arg(source.id));
    // The stored text {"fx": 3 lacks its closing brace, so it is not valid JSON. The future is
    // kept so that its error can be read once it has finished.
    const QFuture<ReelDraft> failed = repo_->duplicateReel(source.id);
    QVERIFY(waitForFuture(failed));
    QVERIFY(futureError(failed) != nullptr);
    QCOMPARE(count("SELECT COUNT(*) FROM reels"), QStringLiteral("1"));
    // These are the source's own s1 and s2; a half-finished copy would have left 4.
    QCOMPARE(count("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("2"));
}

void TestReelCopies::deleteReelTakesItsRows() {
    const ReelDraft source = makeSource();
    const ReelDraft copy = await(repo_->duplicateReel(source.id));
    QCOMPARE(await(repo_->deleteReel(source.id)), 1);
    QCOMPARE(await(repo_->findReel(source.id)), std::nullopt);
    // Queries the table directly, since a missing reel row alone would not show that its segments
    // went too.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM reel_segments WHERE reel_id = '%1'").arg(source.id)),
             QStringLiteral("0"));
    // The copy stands on its own.
    QCOMPARE(await(repo_->loadDraft(copy.id)), std::optional(copy));
    // Deleting an absent reel answers 0 rows instead of failing, unlike duplicating one.
    QCOMPARE(await(repo_->deleteReel(source.id)), 0);
}

// The moc output is included after this because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same translation unit.
CUTLOOM_TEST_MAIN(TestReelCopies)
#include "tst_reel_copies.moc"
