// The export history over a temporary database: a rendered row as inserted and as read back, updates
// that touch only the columns they name, the local path cleared, the newest row of a reel (by
// created_at, later insert of the same second first), rows that go with their reel, and the watched
// history of the newest exports with their reels.

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/publish/exports_repository.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QUuid>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QDateTime at(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), Qt::LocalTime);
}

struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    QDateTime now = at(10, 0, 0, 750);
    ExportsRepository exports{db.get(), [this] { return now; }};
    QString reelA, reelB;

    Rig() {
        AppDatabase* d = db.get();
        await(d->run([d](Connection& c) {
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local",
                                          .createdAt = at(9, 0, 0), .updatedAt = at(9, 0, 0)});
        }));
        ReelRepository reels(d);
        reelA = await(reels.createReel("p1", "A")).id;
        reelB = await(reels.createReel("p1", "B")).id;
    }
    QList<ExportRow> all() {
        AppDatabase* d = db.get();
        return await(d->run([d](Connection& c) { return c.selectRows(d->exports); }));
    }
};

}  // namespace

class TestExportsRepository : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insertedRowIsTheStoredRow();
    void updateTouchesOnlyWhatItNames_data();
    void updateTouchesOnlyWhatItNames();
    void latestForReel();
    void rowsGoWithTheirReel();
    void recentWithReels();
};

void TestExportsRepository::insertedRowIsTheStoredRow() {
    Rig rig;
    const ExportRow row = await(rig.exports.insertRendered("/out/A.mp4", "TikTok", rig.reelA));
    QVERIFY(!QUuid::fromString(row.id).isNull());
    QCOMPARE(row.reelId, rig.reelA);
    QCOMPARE(row.preset, QStringLiteral("TikTok"));
    QCOMPARE(row.localPath, std::optional<QString>("/out/A.mp4"));
    QCOMPARE(row.status, QStringLiteral("rendered"));
    QVERIFY(!row.driveFileId && !row.driveLink);
    // The table keeps whole seconds; what insert gives back is what a read gives.
    QCOMPARE(row.createdAt, at(10, 0, 0));
    QCOMPARE(rig.all(), QList<ExportRow>{row});
    const ExportRow second = await(rig.exports.insertRendered("/out/A (2).mp4", "TikTok", rig.reelA));
    QVERIFY(second.id != row.id);
}

void TestExportsRepository::updateTouchesOnlyWhatItNames_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("driveId");  // "-" for NULL
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<qint64>("changed");
    QTest::newRow("status only") << "status" << "uploaded" << "-" << "-" << "/out/A.mp4" << qint64(1);
    QTest::newRow("drive id and link") << "drive" << "rendered" << "d1" << "https://drive/d1" << "/out/A.mp4" << qint64(1);
    QTest::newRow("clear the local path") << "clear" << "rendered" << "-" << "-" << "-" << qint64(1);
    QTest::newRow("nothing given") << "nothing" << "rendered" << "-" << "-" << "/out/A.mp4" << qint64(0);
    QTest::newRow("unknown id") << "unknown" << "rendered" << "-" << "-" << "/out/A.mp4" << qint64(0);
}

void TestExportsRepository::updateTouchesOnlyWhatItNames() {
    QFETCH(QString, change);
    QFETCH(QString, status);
    QFETCH(QString, driveId);
    QFETCH(QString, link);
    QFETCH(QString, localPath);
    QFETCH(qint64, changed);
    Rig rig;
    const ExportRow row = await(rig.exports.insertRendered("/out/A.mp4", "TikTok", rig.reelA));
    const ExportRow other = await(rig.exports.insertRendered("/out/B.mp4", "Shorts", rig.reelB));
    ExportsRepository::Update update;
    QString id = row.id;
    if (change == "status") update.status = "uploaded";
    if (change == "drive") {
        update.driveFileId = "d1";
        update.driveLink = "https://drive/d1";
    }
    if (change == "clear") update.clearLocalPath = true;
    if (change == "unknown") {
        id = "no-such-row";
        update.status = "uploaded";
    }
    QCOMPARE(await(rig.exports.updateExport(id, update)), changed);
    const auto opt = [](const QString& v) { return v == "-" ? std::optional<QString>() : std::optional<QString>(v); };
    const ExportRow stored = *await(rig.exports.latestForReel(rig.reelA));
    QCOMPARE(stored.status, status);
    QCOMPARE(stored.driveFileId, opt(driveId));
    QCOMPARE(stored.driveLink, opt(link));
    QCOMPARE(stored.localPath, opt(localPath));
    QCOMPARE(stored.preset, row.preset);
    QCOMPARE(stored.createdAt, row.createdAt);
    // The other reel's row is never touched.
    QCOMPARE(*await(rig.exports.latestForReel(rig.reelB)), other);
}

void TestExportsRepository::latestForReel() {
    Rig rig;
    QVERIFY(!await(rig.exports.latestForReel(rig.reelA)));
    rig.now = at(12, 0, 0);
    const ExportRow newest = await(rig.exports.insertRendered("/out/new.mp4", "TikTok", rig.reelA));
    rig.now = at(11, 0, 0);
    await(rig.exports.insertRendered("/out/old.mp4", "TikTok", rig.reelA));
    rig.now = at(13, 0, 0);
    const ExportRow otherReel = await(rig.exports.insertRendered("/out/b.mp4", "TikTok", rig.reelB));
    // Inserted later but created earlier: the newest creation wins.
    QCOMPARE(await(rig.exports.latestForReel(rig.reelA))->id, newest.id);
    QCOMPARE(await(rig.exports.latestForReel(rig.reelB))->id, otherReel.id);
    // Two exports of the same second: the one inserted last is the newer.
    rig.now = at(12, 0, 0, 900);
    const ExportRow sameSecond = await(rig.exports.insertRendered("/out/again.mp4", "TikTok", rig.reelA));
    QCOMPARE(await(rig.exports.latestForReel(rig.reelA))->id, sameSecond.id);
}

void TestExportsRepository::rowsGoWithTheirReel() {
    Rig rig;
    await(rig.exports.insertRendered("/out/a.mp4", "TikTok", rig.reelA));
    const ExportRow kept = await(rig.exports.insertRendered("/out/b.mp4", "TikTok", rig.reelB));
    QCOMPARE(await(ReelRepository(rig.db.get()).deleteReel(rig.reelA)), qint64(1));
    QCOMPARE(rig.all(), QList<ExportRow>{kept});
}

void TestExportsRepository::recentWithReels() {
    Rig rig;
    rig.now = at(11, 0, 0);
    const ExportRow older = await(rig.exports.insertRendered("/out/a.mp4", "TikTok", rig.reelA));
    rig.now = at(12, 0, 0, 100);
    const ExportRow first = await(rig.exports.insertRendered("/out/b.mp4", "Reels", rig.reelB));
    rig.now = at(12, 0, 0, 900);
    const ExportRow sameSecond = await(rig.exports.insertRendered("/out/c.mp4", "TikTok", rig.reelA));
    const auto recent = rig.exports.watchRecentWithReels(2);
    QVERIFY(waitUntil([&] { return recent->hasValue(); }, 5000));
    // Newest first, the later insert of one second before the earlier; the limit leaves the oldest out.
    QList<ExportWithReel> list = *recent->value();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].exportRow, sameSecond);
    QCOMPARE(list[0].reel.id, rig.reelA);
    QCOMPARE(list[0].reel.title, QStringLiteral("A"));
    QCOMPARE(list[1].exportRow, first);
    QCOMPARE(list[1].reel.title, QStringLiteral("B"));
    // Re-read when either table changes: a reel gone takes its export along.
    QCOMPARE(await(ReelRepository(rig.db.get()).deleteReel(rig.reelB)), qint64(1));
    // A re-run started by the inserts' own change notice may still land first: wait for the list
    // without reel B's export rather than for any new run.
    const auto withoutB = [&] {
        if (!recent->value()) return false;
        for (const ExportWithReel& entry : *recent->value()) {
            if (entry.reel.id == rig.reelB) return false;
        }
        return true;
    };
    QVERIFY(waitUntil(withoutB, 5000));
    list = *recent->value();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].exportRow.id, sameSecond.id);
    QCOMPARE(list[1].exportRow.id, older.id);
}

CUTLOOM_TEST_MAIN(TestExportsRepository)
#include "tst_exports_repository.moc"
