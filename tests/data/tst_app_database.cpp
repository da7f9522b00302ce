// The database file: creation, upgrades from older files, constraints and cascades, the change-set
// check, and the change notices published after each commit.

#include "app/data/app_database.h"
#include "app/data/database_errors.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The eleven tables as SQLite keeps their creation statements, in registration order.
const QStringList kExpectedSchema = {
    R"(CREATE TABLE "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key")))",
    R"(CREATE TABLE "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "root_path" TEXT NOT NULL, "storage_target" TEXT NOT NULL DEFAULT 'local', "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "media_assets" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "source_type" TEXT NOT NULL, "source_ref" TEXT NOT NULL, "title" TEXT NOT NULL, "local_path" TEXT NOT NULL, "linked" INTEGER NOT NULL DEFAULT 0 CHECK ("linked" IN (0, 1)), "duration_ms" INTEGER NOT NULL DEFAULT 0, "width" INTEGER NULL, "height" INTEGER NULL, "fps" REAL NULL, "video_codec" TEXT NULL, "audio_codec" TEXT NULL, "has_audio" INTEGER NOT NULL DEFAULT 1 CHECK ("has_audio" IN (0, 1)), "size_bytes" INTEGER NOT NULL DEFAULT 0, "thumbnail_path" TEXT NULL, "waveform_path" TEXT NULL, "strip_path" TEXT NULL, "proxy_path" TEXT NULL, "subtitle_path" TEXT NULL, "created_at" INTEGER NOT NULL, "analysis_error" TEXT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "transcripts" ("asset_id" TEXT NOT NULL REFERENCES media_assets (id) ON DELETE CASCADE, "source" TEXT NOT NULL, "language" TEXT NULL, "data" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("asset_id")))",
    R"(CREATE TABLE "reels" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "title" TEXT NOT NULL, "aspect_ratio" TEXT NOT NULL, "reframe" TEXT NOT NULL, "face_pan" INTEGER NOT NULL DEFAULT 0 CHECK ("face_pan" IN (0, 1)), "kind" TEXT NOT NULL DEFAULT 'reel', "status" TEXT NOT NULL DEFAULT 'draft', "last_render_path" TEXT NULL, "composition" TEXT NULL, "post_title" TEXT NULL, "post_caption" TEXT NULL, "hashtags" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "reel_segments" ("id" TEXT NOT NULL, "reel_id" TEXT NOT NULL REFERENCES reels (id) ON DELETE CASCADE, "asset_id" TEXT NOT NULL REFERENCES media_assets (id) ON DELETE CASCADE, "type" TEXT NOT NULL, "position" INTEGER NOT NULL, "start_ms" INTEGER NOT NULL, "end_ms" INTEGER NOT NULL, "label" TEXT NOT NULL DEFAULT '', "crop_x" REAL NOT NULL DEFAULT 0.5, "crop_y" REAL NOT NULL DEFAULT 0.5, "manual_crop" INTEGER NULL DEFAULT 0 CHECK ("manual_crop" IN (0, 1)), PRIMARY KEY ("id")))",
    R"(CREATE TABLE "templates" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "data" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "audio_library" ("id" TEXT NOT NULL, "title" TEXT NOT NULL, "path" TEXT NOT NULL, "kind" TEXT NOT NULL, "tags" TEXT NOT NULL DEFAULT '', "license" TEXT NOT NULL DEFAULT '', "duration_ms" INTEGER NOT NULL DEFAULT 0, "cache_key" TEXT NULL, "ai_generated" INTEGER NOT NULL DEFAULT 0 CHECK ("ai_generated" IN (0, 1)), "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "generations" ("id" TEXT NOT NULL, "project_id" TEXT NULL REFERENCES projects (id) ON DELETE CASCADE, "kind" TEXT NOT NULL, "model" TEXT NOT NULL, "prompt" TEXT NOT NULL, "output_text" TEXT NULL, "output_path" TEXT NULL, "input_tokens" INTEGER NOT NULL DEFAULT 0, "output_tokens" INTEGER NOT NULL DEFAULT 0, "cost_usd" REAL NOT NULL DEFAULT 0.0, "cache_key" TEXT NULL, "favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("favorite" IN (0, 1)), "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "exports" ("id" TEXT NOT NULL, "reel_id" TEXT NOT NULL REFERENCES reels (id) ON DELETE CASCADE, "preset" TEXT NOT NULL, "local_path" TEXT NULL, "drive_file_id" TEXT NULL, "drive_link" TEXT NULL, "status" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
    R"(CREATE TABLE "schedules" ("id" TEXT NOT NULL, "reel_id" TEXT NOT NULL REFERENCES reels (id) ON DELETE CASCADE, "platform" TEXT NOT NULL, "scheduled_at" INTEGER NOT NULL, "time_zone" TEXT NOT NULL DEFAULT '', "remind_before_minutes" INTEGER NOT NULL DEFAULT 15, "status" TEXT NOT NULL DEFAULT 'scheduled', "snoozed_until" INTEGER NULL, "note" TEXT NOT NULL DEFAULT '', "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))",
};

// The six tables of a version-1 file (reels without the six later columns), with one row each.
void writeVersion1(const QString& path) {
    RawDb raw(path);
    raw.exec(QStringLiteral(R"(
        CREATE TABLE "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));
        CREATE TABLE "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "root_path" TEXT NOT NULL, "storage_target" TEXT NOT NULL DEFAULT 'local', "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));
        CREATE TABLE "media_assets" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "source_type" TEXT NOT NULL, "source_ref" TEXT NOT NULL, "title" TEXT NOT NULL, "local_path" TEXT NOT NULL, "linked" INTEGER NOT NULL DEFAULT 0 CHECK ("linked" IN (0, 1)), "duration_ms" INTEGER NOT NULL DEFAULT 0, "width" INTEGER NULL, "height" INTEGER NULL, "fps" REAL NULL, "video_codec" TEXT NULL, "audio_codec" TEXT NULL, "has_audio" INTEGER NOT NULL DEFAULT 1 CHECK ("has_audio" IN (0, 1)), "size_bytes" INTEGER NOT NULL DEFAULT 0, "thumbnail_path" TEXT NULL, "waveform_path" TEXT NULL, "strip_path" TEXT NULL, "proxy_path" TEXT NULL, "subtitle_path" TEXT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id"));
        CREATE TABLE "transcripts" ("asset_id" TEXT NOT NULL REFERENCES media_assets (id) ON DELETE CASCADE, "source" TEXT NOT NULL, "language" TEXT NULL, "data" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("asset_id"));
        CREATE TABLE "reels" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "title" TEXT NOT NULL, "aspect_ratio" TEXT NOT NULL, "reframe" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'draft', "last_render_path" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));
        CREATE TABLE "reel_segments" ("id" TEXT NOT NULL, "reel_id" TEXT NOT NULL REFERENCES reels (id) ON DELETE CASCADE, "asset_id" TEXT NOT NULL REFERENCES media_assets (id) ON DELETE CASCADE, "type" TEXT NOT NULL, "position" INTEGER NOT NULL, "start_ms" INTEGER NOT NULL, "end_ms" INTEGER NOT NULL, "label" TEXT NOT NULL DEFAULT '', "crop_x" REAL NOT NULL DEFAULT 0.5, "crop_y" REAL NOT NULL DEFAULT 0.5, PRIMARY KEY ("id"));
        INSERT INTO settings VALUES ('locale', 'en');
        INSERT INTO projects (id, name, root_path, created_at, updated_at) VALUES ('p1', 'Old', '/w/old', 1700000000, 1700000000);
        INSERT INTO media_assets (id, project_id, source_type, source_ref, title, local_path, created_at) VALUES ('a1', 'p1', 'file', '/v.mp4', 'V', '/w/old/v.mp4', 1700000000);
        INSERT INTO reels (id, project_id, title, aspect_ratio, reframe, created_at, updated_at) VALUES ('r1', 'p1', 'Reel', 'portrait9x16', 'autoFace', 1700000000, 1700000000);
        INSERT INTO reel_segments (id, reel_id, asset_id, type, position, start_ms, end_ms) VALUES ('s1', 'r1', 'a1', 'clip', 0, 1000, 4000);
        PRAGMA user_version = 1;
    )"));
}

// Applies the statements that a version-`from` file was written with, up to `version`.
void writeVersion(const QString& path, int version, const AppDatabase& db) {
    writeVersion1(path);
    RawDb raw(path);
    const QStringList all = db.upgradeStatements(1);
    // Version 2 is the first nine statements; each later version adds one.
    const int count = version >= 3 ? 10 + (version - 3) : version == 2 ? 9 : 0;
    for (int i = 0; i < count; ++i) {
        raw.exec(all.at(i));
    }
    raw.exec(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

QStringList columnsOf(RawDb& raw, const QString& table) {
    QStringList names;
    for (const QStringList& row : raw.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        names.append(row.at(1));
    }
    return names;
}

QStringList reelColumns(RawDb& raw) { return columnsOf(raw, QStringLiteral("reels")); }

QString errorText(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// Rows that share one tracker; the thread that frees the last of them is recorded.
struct FreedOn {
    std::atomic<QThread*> thread{nullptr};
};
struct Tracker {
    std::shared_ptr<FreedOn> freedOn;
    ~Tracker() {
        if (freedOn) freedOn->thread.store(QThread::currentThread());
    }
};
struct TrackedRow {
    int value = 0;
    std::shared_ptr<Tracker> tracker;
};

}  // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newFileHasTheSchema();
    void upgradeStatementsInOrder();
    void upgradesOlderFiles_data();
    void upgradesOlderFiles();
    void failedUpgradeLeavesFileUnchanged();
    void newerFileKeepsItsVersion();
    void defaultsAndChecks_data();
    void defaultsAndChecks();
    void changeSetCheck_data();
    void changeSetCheck();
    void cascadesAndForeignKeys();
    void upsertReplacesOnKey();
    void oneNoticePerCommit();
    void statementsRunOffTheCallingThread();
    void openFailureReachesTheStatement();
    void manyRowsAreFreedOnTheWorker_data();
    void manyRowsAreFreedOnTheWorker();
    void lastShareHeldByAJobIsDroppedOffTheWorker_data();
    void lastShareHeldByAJobIsDroppedOffTheWorker();

private:
    TempDir dir_;
};

void TestAppDatabase::newFileHasTheSchema() {
    const QString path = dir_.filePath(QStringLiteral("new.sqlite"));
    {
        AppDatabase db(path);
        QVERIFY(!QFile::exists(path));  // nothing happens before the first statement
        QCOMPARE(await(db.run([&db](Connection& c) { return c.selectRows(db.settings).size(); })), 0);
        // The user's own, and so are the write-ahead files SQLite makes beside it.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        for (const QString& file : QDir(dir_.path()).entryList({QStringLiteral("new.sqlite*")}, QDir::Files)) {
            QCOMPARE(QFileInfo(dir_.filePath(file)).permissions() &
                         ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                     ownerOnly);
        }
    }
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("6"));
    QCOMPARE(raw.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid")), kExpectedSchema);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type <> 'table' AND name NOT LIKE 'sqlite_autoindex%'")),
             QStringLiteral("0"));
}

void TestAppDatabase::upgradeStatementsInOrder() {
    AppDatabase db(dir_.filePath(QStringLiteral("unused.sqlite")));
    const QStringList fromOne = db.upgradeStatements(1);
    QCOMPARE(fromOne.size(), 13);
    QCOMPARE(fromOne.mid(0, 4), QStringList({
                                    R"(ALTER TABLE "reels" ADD COLUMN "composition" TEXT NULL;)",
                                    R"(ALTER TABLE "reels" ADD COLUMN "post_title" TEXT NULL;)",
                                    R"(ALTER TABLE "reels" ADD COLUMN "post_caption" TEXT NULL;)",
                                    R"(ALTER TABLE "reels" ADD COLUMN "hashtags" TEXT NULL;)",
                                }));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(fromOne.at(4 + i), QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kExpectedSchema.at(6 + i).mid(13) + u';');
    }
    QCOMPARE(fromOne.at(9), QStringLiteral(R"(ALTER TABLE "reels" ADD COLUMN "face_pan" INTEGER NOT NULL DEFAULT 0 CHECK ("face_pan" IN (0, 1));)"));
    QCOMPARE(fromOne.at(10), QStringLiteral(R"(ALTER TABLE "reels" ADD COLUMN "kind" TEXT NOT NULL DEFAULT 'reel';)"));
    QCOMPARE(db.upgradeStatements(2), fromOne.mid(9));
    QCOMPARE(fromOne.at(11), QStringLiteral(R"(ALTER TABLE "reel_segments" ADD COLUMN "manual_crop" INTEGER NULL DEFAULT 0 CHECK ("manual_crop" IN (0, 1));)"));
    QCOMPARE(db.upgradeStatements(3), fromOne.mid(10));
    QCOMPARE(db.upgradeStatements(4), fromOne.mid(11));
    QCOMPARE(fromOne.at(12), QStringLiteral(R"(ALTER TABLE "media_assets" ADD COLUMN "analysis_error" TEXT NULL;)"));
    QCOMPARE(db.upgradeStatements(5), fromOne.mid(12));
    QVERIFY(db.upgradeStatements(6).isEmpty());
    QVERIFY(db.upgradeStatements(9).isEmpty());
}

void TestAppDatabase::upgradesOlderFiles_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("reelColumnsAfter");
    const QStringList v1Columns = {"id", "project_id", "title", "aspect_ratio", "reframe", "status",
                                   "last_render_path", "created_at", "updated_at"};
    const QStringList added = {"composition", "post_title", "post_caption", "hashtags", "face_pan", "kind"};
    // Upgraded columns stand at the end, in the order they were added, whatever the starting version.
    QTest::newRow("version 1") << 1 << v1Columns + added;
    QTest::newRow("version 2") << 2 << v1Columns + added;
    QTest::newRow("version 3") << 3 << v1Columns + added;
    QTest::newRow("version 5") << 5 << v1Columns + added;
}

void TestAppDatabase::upgradesOlderFiles() {
    QFETCH(int, version);
    QFETCH(QStringList, reelColumnsAfter);
    const QString path = dir_.filePath(QStringLiteral("v%1.sqlite").arg(version));
    {
        AppDatabase helper(dir_.filePath(QStringLiteral("helper.sqlite")));
        writeVersion(path, version, helper);
    }
    {
        AppDatabase db(path);
        const auto reels = await(db.run([&db](Connection& c) { return c.selectRows(db.reels); }));
        QCOMPARE(reels.size(), 1);
        QCOMPARE(reels.first().id, QStringLiteral("r1"));
        QCOMPARE(reels.first().composition, std::nullopt);
        QCOMPARE(reels.first().postTitle, std::nullopt);
        QCOMPARE(reels.first().hashtags, std::nullopt);
        QCOMPARE(reels.first().facePan, false);
        QCOMPARE(reels.first().kind, QStringLiteral("reel"));
        QCOMPARE(reels.first().createdAt, at(1700000000));
        const auto segments = await(db.run([&db](Connection& c) { return c.selectRows(db.reelSegments); }));
        QCOMPARE(segments.size(), 1);
        QCOMPARE(segments.first().endMs, 4000);
        // The source of the older file reads with no kept analysis failure, and takes one.
        const auto assets = await(db.run([&db](Connection& c) { return c.selectRows(db.mediaAssets); }));
        QCOMPARE(assets.size(), 1);
        QCOMPARE(assets.first().title, QStringLiteral("V"));
        QCOMPARE(assets.first().analysisError, std::nullopt);
        await(db.run([&db](Connection& c) {
            MediaAssetsCompanion change;
            change.analysisError = QStringLiteral(R"({"reason":"noThumbnail"})");
            c.update(db.mediaAssets, change, db.mediaAssets.id().equals(QStringLiteral("a1")));
        }));
        // The tables added by version 2 work.
        await(db.run([&db](Connection& c) {
            c.insert(db.exports, ExportRow{.id = "e1", .reelId = "r1", .preset = "tiktok", .status = "done",
                                           .createdAt = at(1700000100)});
        }));
    }
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("6"));
    QCOMPARE(reelColumns(raw), reelColumnsAfter);
    QCOMPARE(columnsOf(raw, QStringLiteral("media_assets")).last(), QStringLiteral("analysis_error"));
    QCOMPARE(raw.value(QStringLiteral("SELECT analysis_error FROM media_assets WHERE id = 'a1'")),
             QStringLiteral(R"({"reason":"noThumbnail"})"));
    QCOMPARE(raw.value(QStringLiteral("SELECT value FROM settings WHERE key = 'locale'")), QStringLiteral("en"));
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")), QStringLiteral("11"));
}

void TestAppDatabase::failedUpgradeLeavesFileUnchanged() {
    // A version-2 file that already holds a stray `kind` column: the upgrade adds `face_pan`, then
    // fails on `kind`. Nothing of it may stay, or every later start fails on `face_pan`.
    const QString path = dir_.filePath(QStringLiteral("broken.sqlite"));
    {
        AppDatabase helper(dir_.filePath(QStringLiteral("helper2.sqlite")));
        writeVersion(path, 2, helper);
        RawDb raw(path);
        raw.exec(QStringLiteral(R"(ALTER TABLE "reels" ADD COLUMN "kind" TEXT NULL;)"));
    }
    {
        AppDatabase db(path);
        const QString error = errorText([&] { await(db.run([&db](Connection& c) { return c.selectRows(db.reels); })); });
        QVERIFY2(error.contains(QStringLiteral("duplicate column name: kind")), qPrintable(error));
        // A later statement tries to open again and fails the same way; it does not hang.
        const QString again = errorText([&] { await(db.run([](Connection&) { return 1; })); });
        QVERIFY2(again.contains(QStringLiteral("duplicate column name")), qPrintable(again));
    }
    {
        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
        QVERIFY(!reelColumns(raw).contains(QStringLiteral("face_pan")));
        // The cause goes away (here: the stray column is dropped) ...
        raw.exec(QStringLiteral(R"(ALTER TABLE "reels" DROP COLUMN "kind";)"));
    }
    {
        // ... and the next start upgrades cleanly.
        AppDatabase db(path);
        const auto reels = await(db.run([&db](Connection& c) { return c.selectRows(db.reels); }));
        QCOMPARE(reels.size(), 1);
        QCOMPARE(reels.first().kind, QStringLiteral("reel"));
    }
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("6"));
}

void TestAppDatabase::newerFileKeepsItsVersion() {
    const QString path = dir_.filePath(QStringLiteral("v7.sqlite"));
    {
        AppDatabase fresh(path);
        await(fresh.run([](Connection&) {}));
    }
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("PRAGMA user_version = 7;"));
    }
    {
        AppDatabase db(path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("schema version 7, newer than 6")));
        await(db.run([&db](Connection& c) {
            c.insert(db.projects, Project{.id = "p", .name = "P", .rootPath = "/p", .storageTarget = "local",
                                          .createdAt = at(1), .updatedAt = at(1)});
        }));
        // Foreign keys are on for a newer file too.
        const QString error = errorText([&] {
            await(db.run([&db](Connection& c) {
                c.insert(db.reels, ReelsCompanion::insert("r", "missing", "T", "portrait9x16", "autoFace", at(1), at(1)));
            }));
        });
        QVERIFY2(error.contains(QStringLiteral("FOREIGN KEY")), qPrintable(error));
    }
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
}

void TestAppDatabase::defaultsAndChecks_data() {
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");  // the row as text, or "refused"
    QTest::newRow("project storage target") << "INSERT INTO projects (id, name, root_path, created_at, updated_at) VALUES ('x', 'n', '/r', 1, 1)"
                                            << "SELECT storage_target FROM projects WHERE id = 'x'" << "local";
    QTest::newRow("media asset defaults") << "INSERT INTO media_assets (id, project_id, source_type, source_ref, title, local_path, created_at) VALUES ('ma', 'p', 't', 'r', 'T', '/l', 1)"
                                          << "SELECT linked, duration_ms, has_audio, size_bytes, width, fps, video_codec, subtitle_path FROM media_assets WHERE id = 'ma'"
                                          << "0|0|1|0|NULL|NULL|NULL|NULL";
    QTest::newRow("segment defaults") << "INSERT INTO reel_segments (id, reel_id, asset_id, type, position, start_ms, end_ms) VALUES ('sx', 'r', 'a', 'clip', 0, 0, 10)"
                                      << "SELECT quote(label), crop_x, crop_y FROM reel_segments WHERE id = 'sx'" << "''|0.5|0.5";
    QTest::newRow("schedule defaults") << "INSERT INTO schedules (id, reel_id, platform, scheduled_at, created_at) VALUES ('sc', 'r', 'tiktok', 5, 1)"
                                       << "SELECT quote(time_zone), remind_before_minutes, status, snoozed_until, quote(note) FROM schedules WHERE id = 'sc'"
                                       << "''|15|scheduled|NULL|''";
    QTest::newRow("generation defaults") << "INSERT INTO generations (id, kind, model, prompt, created_at) VALUES ('g', 'text', 'm', 'p', 1)"
                                         << "SELECT project_id, input_tokens, output_tokens, cost_usd, favorite FROM generations WHERE id = 'g'"
                                         << "NULL|0|0|0.0|0";
    QTest::newRow("reel defaults") << "INSERT INTO reels (id, project_id, title, aspect_ratio, reframe, created_at, updated_at) VALUES ('r2', 'p', 'T', 'a', 'f', 1, 1)"
                                   << "SELECT face_pan, kind, status, last_render_path FROM reels WHERE id = 'r2'" << "0|reel|draft|NULL";
    QTest::newRow("linked 2") << "UPDATE media_assets SET linked = 2 WHERE id = 'a'" << "" << "refused";
    QTest::newRow("has_audio 2") << "UPDATE media_assets SET has_audio = 2 WHERE id = 'a'" << "" << "refused";
    QTest::newRow("face_pan 2") << "UPDATE reels SET face_pan = 2 WHERE id = 'r'" << "" << "refused";
    QTest::newRow("favorite 2") << "INSERT INTO generations (id, kind, model, prompt, favorite, created_at) VALUES ('g2', 'text', 'm', 'p', 2, 1)" << "" << "refused";
    QTest::newRow("ai_generated 2") << "INSERT INTO audio_library (id, title, path, kind, ai_generated, created_at) VALUES ('al', 't', '/p', 'music', 2, 1)" << "" << "refused";
    QTest::newRow("null title") << "INSERT INTO projects (id, name, root_path, created_at, updated_at) VALUES ('y', NULL, '/r', 1, 1)" << "" << "refused";
    QTest::newRow("export without status") << "INSERT INTO exports (id, reel_id, preset, created_at) VALUES ('e', 'r', 'p', 1)" << "" << "refused";
    QTest::newRow("segment of a missing reel") << "INSERT INTO reel_segments (id, reel_id, asset_id, type, position, start_ms, end_ms) VALUES ('sy', 'nope', 'a', 'clip', 0, 0, 10)" << "" << "refused";
}

void TestAppDatabase::defaultsAndChecks() {
    QFETCH(QString, insert);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    AppDatabase db(dir_.filePath(QStringLiteral("checks.sqlite")));
    await(db.run([&](Connection& c) {
        c.remove(db.projects, std::nullopt);
        c.execute("INSERT INTO projects (id, name, root_path, created_at, updated_at) VALUES ('p', 'n', '/r', 1, 1)");
        c.execute("INSERT INTO media_assets (id, project_id, source_type, source_ref, title, local_path, created_at) VALUES ('a', 'p', 't', 'r', 'T', '/l', 1)");
        c.execute("INSERT INTO reels (id, project_id, title, aspect_ratio, reframe, created_at, updated_at) VALUES ('r', 'p', 'T', 'a', 'f', 1, 1)");
        c.remove(db.generations, std::nullopt);
        c.remove(db.audioLibrary, std::nullopt);
    }));
    if (expected == QLatin1String("refused")) {
        bool refused = false;
        try {
            await(db.run([&](Connection& c) { c.execute(insert); }));
        } catch (const SqliteException& e) {
            refused = e.primaryCode() == SQLITE_CONSTRAINT;
        }
        QVERIFY(refused);
        return;
    }
    const auto rows = await(db.run([&](Connection& c) {
        c.execute(insert);
        return c.queryRaw(query);
    }));
    QCOMPARE(rows.size(), 1);
    RawDb raw(db.path());
    QCOMPARE(raw.rows(query).value(0).join(u'|'), expected);
}

void TestAppDatabase::changeSetCheck_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expectedError");  // empty: passes
    QTest::newRow("asset insert without title")
        << "insertAssetWithoutTitle"
        << QString("Sorry, MediaAssetsCompanion(id: Value(a9), projectId: Value(p), sourceType: Value(file), sourceRef: Value(/s), "
                   "title: Value.absent(), localPath: Value(/l), linked: Value.absent(), durationMs: Value.absent(), width: Value.absent(), "
                   "height: Value.absent(), fps: Value.absent(), videoCodec: Value.absent(), audioCodec: Value.absent(), hasAudio: Value.absent(), "
                   "sizeBytes: Value.absent(), thumbnailPath: Value.absent(), waveformPath: Value.absent(), stripPath: Value.absent(), "
                   "proxyPath: Value.absent(), subtitlePath: Value.absent(), createdAt: Value.absent(), analysisError: Value.absent(), rowid: Value.absent()) "
                   "cannot be used for that because: \n"
                   "• title: This value was required, but isn't present\n"
                   "• createdAt: This value was required, but isn't present\n");
    QTest::newRow("same change set as an update") << "updateAssetWithoutTitle" << QString();
    QTest::newRow("update root path to null")
        << "updateRootPathNull"
        << QString("Sorry, ProjectsCompanion(id: Value.absent(), name: Value.absent(), rootPath: Value(null), storageTarget: Value.absent(), "
                   "createdAt: Value.absent(), updatedAt: Value.absent(), rowid: Value.absent()) cannot be used for that because: \n"
                   "• rootPath: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n");
    QTest::newRow("update width to null") << "updateWidthNull" << QString();
    QTest::newRow("export without status")
        << "insertExportWithoutStatus"
        << QString("Sorry, ExportsCompanion(id: Value(e1), reelId: Value(r), preset: Value(tiktok), localPath: Value.absent(), "
                   "driveFileId: Value.absent(), driveLink: Value.absent(), status: Value.absent(), createdAt: Value(%1), rowid: Value.absent()) "
                   "cannot be used for that because: \n"
                   "• status: This value was required, but isn't present\n")
               .arg(at(5).toString(Qt::ISODateWithMs));
}

void TestAppDatabase::changeSetCheck() {
    QFETCH(QString, operation);
    QFETCH(QString, expectedError);
    AppDatabase db(dir_.filePath(QStringLiteral("check.sqlite")));
    await(db.run([&](Connection& c) {
        c.remove(db.projects, std::nullopt);
        c.insert(db.projects, Project{.id = "p", .name = "n", .rootPath = "/r", .storageTarget = "local",
                                      .createdAt = at(1), .updatedAt = at(1)});
        c.insert(db.mediaAssets, MediaAsset{.id = "a", .projectId = "p", .sourceType = "file", .sourceRef = "/s",
                                            .title = "T", .localPath = "/l", .width = 1920, .createdAt = at(1)});
        c.insert(db.reels, ReelsCompanion::insert("r", "p", "T", "portrait9x16", "autoFace", at(1), at(1)));
    }));
    MediaAssetsCompanion noTitle;
    noTitle.id = "a9";
    noTitle.projectId = "p";
    noTitle.sourceType = "file";
    noTitle.sourceRef = "/s";
    noTitle.localPath = "/l";
    QString error;
    qint64 changed = -1;
    std::optional<qint64> widthAfter = 0;
    try {
        await(db.run([&](Connection& c) {
            if (operation == "insertAssetWithoutTitle") {
                c.insert(db.mediaAssets, noTitle);
            } else if (operation == "updateAssetWithoutTitle") {
                changed = c.update(db.mediaAssets, noTitle, db.mediaAssets.id().equals(QStringLiteral("a")));
            } else if (operation == "updateRootPathNull") {
                ProjectsCompanion cs;
                cs.rootPath = Value<QString>::null();
                c.update(db.projects, cs, db.projects.id().equals(QStringLiteral("p")));
            } else if (operation == "updateWidthNull") {
                MediaAssetsCompanion cs;
                cs.width = Value<qint64>::null();
                changed = c.update(db.mediaAssets, cs, db.mediaAssets.id().equals(QStringLiteral("a")));
                widthAfter = c.selectRows(db.mediaAssets).first().width;
            } else if (operation == "insertExportWithoutStatus") {
                ExportsCompanion cs;
                cs.id = "e1";
                cs.reelId = "r";
                cs.preset = "tiktok";
                cs.createdAt = at(5);
                c.insertColumns(db.exports, cs.toColumns(), cs.toString());
            }
        }));
    } catch (const InvalidDataException& e) {
        error = e.message();
    }
    if (operation == "updateAssetWithoutTitle") {
        QCOMPARE(changed, 1);
    } else if (operation == "updateWidthNull") {
        QCOMPARE(changed, 1);
        QCOMPARE(widthAfter, std::nullopt);
    }
    QCOMPARE(error, expectedError);
    if (!expectedError.isEmpty()) {
        // Nothing reached the file.
        const auto counts = await(db.run([&](Connection& c) {
            return QList<qsizetype>{c.selectRows(db.mediaAssets).size(), c.selectRows(db.exports).size()};
        }));
        QCOMPARE(counts, (QList<qsizetype>{1, 0}));
    }
}

void TestAppDatabase::cascadesAndForeignKeys() {
    AppDatabase db(dir_.filePath(QStringLiteral("cascade.sqlite")));
    auto count = [&](const TableBase& table) {
        return await(db.run([&table](Connection& c) {
            SelectQuery q;
            q.from = &table;
            return c.select(q).size();
        }));
    };
    await(db.transaction([&](Connection& c) {
        for (const char* p : {"p1", "p2"}) {
            c.insert(db.projects, Project{.id = p, .name = "n", .rootPath = "/r", .storageTarget = "local",
                                          .createdAt = at(1), .updatedAt = at(1)});
        }
        c.insert(db.mediaAssets, MediaAsset{.id = "a1", .projectId = "p1", .sourceType = "file", .sourceRef = "/s",
                                            .title = "T", .localPath = "/l", .createdAt = at(1)});
        c.insert(db.mediaAssets, MediaAsset{.id = "a2", .projectId = "p2", .sourceType = "file", .sourceRef = "/s",
                                            .title = "T", .localPath = "/l", .createdAt = at(1)});
        c.insert(db.transcripts, TranscriptsCompanion::insert("a1", "whisper", "{}", at(1)));
        c.insert(db.reels, ReelsCompanion::insert("r1", "p1", "T", "portrait9x16", "autoFace", at(1), at(1)));
        c.insert(db.reels, ReelsCompanion::insert("r2", "p2", "T", "portrait9x16", "autoFace", at(1), at(1)));
        c.insert(db.reelSegments, ReelSegmentsCompanion::insert("s1", "r1", "a1", "clip", 0, 0, 1000));
        // A segment of project 2's reel cut from project 1's asset goes with the asset.
        c.insert(db.reelSegments, ReelSegmentsCompanion::insert("s2", "r2", "a1", "clip", 0, 0, 1000));
        c.insert(db.reelSegments, ReelSegmentsCompanion::insert("s3", "r2", "a2", "clip", 1, 0, 1000));
        c.insert(db.exports, ExportRow{.id = "e1", .reelId = "r1", .preset = "x", .status = "done", .createdAt = at(1)});
        c.insert(db.schedules, ScheduleRow{.id = "sc1", .reelId = "r1", .platform = "tiktok", .scheduledAt = at(9),
                                           .timeZone = "", .remindBeforeMinutes = 15, .status = "scheduled",
                                           .note = "", .createdAt = at(1)});
        c.insert(db.generations, GenerationRow{.id = "g1", .projectId = "p1", .kind = "text", .model = "m",
                                               .prompt = "p", .createdAt = at(1)});
        c.insert(db.generations, GenerationRow{.id = "g0", .kind = "text", .model = "m", .prompt = "p", .createdAt = at(1)});
    }));
    await(db.run([&](Connection& c) { c.remove(db.projects, db.projects.id().equals(QStringLiteral("p1"))); }));
    QCOMPARE(count(db.mediaAssets), 1);
    QCOMPARE(count(db.transcripts), 0);
    QCOMPARE(count(db.reels), 1);
    QCOMPARE(count(db.reelSegments), 1);  // only s3 is left
    QCOMPARE(count(db.exports), 0);
    QCOMPARE(count(db.schedules), 0);
    QCOMPARE(count(db.generations), 1);  // the generation without a project survives
    await(db.run([&](Connection& c) { c.remove(db.reels, db.reels.id().equals(QStringLiteral("r2"))); }));
    QCOMPARE(count(db.reelSegments), 0);
}

void TestAppDatabase::upsertReplacesOnKey() {
    AppDatabase db(dir_.filePath(QStringLiteral("upsert.sqlite")));
    await(db.run([&](Connection& c) {
        c.insert(db.projects, Project{.id = "p", .name = "n", .rootPath = "/r", .storageTarget = "local",
                                      .createdAt = at(1), .updatedAt = at(1)});
        c.insert(db.mediaAssets, MediaAsset{.id = "a", .projectId = "p", .sourceType = "file", .sourceRef = "/s",
                                            .title = "T", .localPath = "/l", .createdAt = at(1)});
        c.insert(db.transcripts, TranscriptsCompanion::insert("a", "whisper", "first", at(1), QString("en")));
    }));
    bool refused = false;
    try {
        await(db.run([&](Connection& c) { c.insert(db.transcripts, TranscriptsCompanion::insert("a", "imported", "second", at(2))); }));
    } catch (const SqliteException& e) {
        refused = e.primaryCode() == SQLITE_CONSTRAINT;
    }
    QVERIFY(refused);
    const auto rows = await(db.run([&](Connection& c) {
        c.insert(db.transcripts, TranscriptsCompanion::insert("a", "imported", "second", at(2), Value<QString>::null()),
                 Connection::InsertMode::Upsert);
        return c.selectRows(db.transcripts);
    }));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first(), (TranscriptRow{.assetId = "a", .source = "imported", .data = "second", .updatedAt = at(2)}));
}

void TestAppDatabase::oneNoticePerCommit() {
    AppDatabase db(dir_.filePath(QStringLiteral("notices.sqlite")));
    QSignalSpy spy(&db, &AppDatabase::tablesChanged);
    await(db.run([](Connection&) {}));  // the open itself publishes nothing
    settle();
    QCOMPARE(spy.count(), 0);

    await(db.transaction([&](Connection& c) {
        c.insert(db.projects, Project{.id = "p", .name = "n", .rootPath = "/r", .storageTarget = "local",
                                      .createdAt = at(1), .updatedAt = at(1)});
        for (int i = 0; i < 3; ++i) {
            c.insert(db.mediaAssets, MediaAsset{.id = QString::number(i), .projectId = "p", .sourceType = "file",
                                                .sourceRef = "/s", .title = "T", .localPath = "/l", .createdAt = at(1)});
        }
        c.insert(db.reels, ReelsCompanion::insert("r", "p", "T", "portrait9x16", "autoFace", at(1), at(1)));
        c.insert(db.reelSegments, ReelSegmentsCompanion::insert("s", "r", "0", "clip", 0, 0, 1000));
    }));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QSet<QString>>(),
             (QSet<QString>{"projects", "media_assets", "reels", "reel_segments"}));

    // A rolled-back transaction publishes nothing.
    bool failed = false;
    try {
        await(db.transaction([&](Connection& c) {
            c.insert(db.settings, SettingsCompanion::insert("k", "v"));
            c.insert(db.reelSegments, ReelSegmentsCompanion::insert("s2", "missing-reel", "0", "clip", 1, 0, 1));
        }));
    } catch (const SqliteException&) {
        failed = true;
    }
    QVERIFY(failed);
    // A statement that changes no row publishes nothing either.
    await(db.run([&](Connection& c) { c.remove(db.settings, db.settings.key().equals(QStringLiteral("none"))); }));
    settle();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(await(db.run([&](Connection& c) { return c.selectRows(db.settings).size(); })), 0);

    // Deleting an asset changes its segments by cascade only: both tables are named.
    await(db.run([&](Connection& c) { c.remove(db.mediaAssets, db.mediaAssets.id().equals(QStringLiteral("0"))); }));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<QSet<QString>>(), (QSet<QString>{"media_assets", "reel_segments"}));

    // Two commits in one job are two notices.
    await(db.run([&](Connection& c) {
        c.insert(db.settings, SettingsCompanion::insert("a", "1"));
        c.insert(db.settings, SettingsCompanion::insert("b", "2"));
    }));
    QTRY_COMPARE(spy.count(), 4);
    settle();
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(3).at(0).value<QSet<QString>>(), QSet<QString>{"settings"});
}

void TestAppDatabase::statementsRunOffTheCallingThread() {
    AppDatabase db(dir_.filePath(QStringLiteral("thread.sqlite")));
    QThread* caller = QThread::currentThread();
    QThread* first = await(db.run([](Connection&) { return QThread::currentThread(); }));
    QThread* second = await(db.run([](Connection&) { return QThread::currentThread(); }));
    QVERIFY(first != caller);
    QCOMPARE(first, second);  // one worker for the whole life of the database
    // Statements sent together run in the order they were sent.
    QList<QFuture<int>> futures;
    auto order = std::make_shared<QList<int>>();
    for (int i = 0; i < 50; ++i) {
        futures.append(db.run([i, order](Connection&) {
            order->append(i);
            return i;
        }));
    }
    QCOMPARE(await(futures.last()), 49);
    QList<int> expected;
    for (int i = 0; i < 50; ++i) {
        expected.append(i);
    }
    QCOMPARE(*order, expected);
}

void TestAppDatabase::openFailureReachesTheStatement() {
    // A folder that does not exist cannot hold the file: the first statement fails with SQLite's
    // error instead of hanging, and so does every later one.
    AppDatabase db(dir_.filePath(QStringLiteral("missing/folder/db.sqlite")));
    bool failed = false;
    try {
        await(db.run([](Connection&) { return 1; }));
    } catch (const SqliteException& e) {
        failed = e.primaryCode() == SQLITE_CANTOPEN;
    }
    QVERIFY(failed);
    QVERIFY(!errorText([&] { await(db.run([](Connection&) { return 1; })); }).isEmpty());
}

void TestAppDatabase::manyRowsAreFreedOnTheWorker_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("readerKeepsThem");
    QTest::addColumn<bool>("throughUnwrap");
    QTest::addColumn<bool>("freedOnTheWorker");
    QTest::newRow("many rows read and dropped") << 5000 << false << false << true;
    QTest::newRow("many rows kept by the reader") << 5000 << true << false << false;
    // The repositories' way: a continuation sends the read, and unwrap hands its rows on.
    QTest::newRow("many rows read through unwrap") << 5000 << false << true << true;
}

void TestAppDatabase::manyRowsAreFreedOnTheWorker() {
    QFETCH(int, rows);
    QFETCH(bool, readerKeepsThem);
    QFETCH(bool, throughUnwrap);
    QFETCH(bool, freedOnTheWorker);
    AppDatabase db(dir_.filePath(QStringLiteral("free.sqlite")));
    QThread* worker = await(db.run([](Connection&) { return QThread::currentThread(); }));
    auto freedOn = std::make_shared<FreedOn>();
    QObject context;
    QList<TrackedRow> kept;
    qsizetype seen = -1;
    qint64 sum = 0;
    const auto read = [&db, rows, freedOn] {
        return db.run([rows, freedOn](Connection&) {
            auto tracker = std::make_shared<Tracker>();
            tracker->freedOn = freedOn;
            QList<TrackedRow> list;
            for (int i = 0; i < rows; ++i) list.append(TrackedRow{i, tracker});
            return list;
        });
    };
    const auto reader = [&](const QList<TrackedRow>& list) {
        seen = list.size();
        if (readerKeepsThem) kept = list;
    };
    if (throughUnwrap) {
        db.run([](Connection&) {}).then(&context, read).unwrap().then(&context, reader);
    } else {
        read().then(&context, reader);
    }
    QTRY_COMPARE(seen, qsizetype(rows));
    if (readerKeepsThem) {
        // The worker drops only its share: the kept rows stay whole while the reader holds them.
        QTest::qWait(50);
        QCOMPARE(freedOn->thread.load(), nullptr);
        for (const TrackedRow& row : std::as_const(kept)) sum += row.value;
        QCOMPARE(sum, qint64(rows) * (rows - 1) / 2);
        kept.clear();
    }
    QTRY_VERIFY(freedOn->thread.load() != nullptr);
    QCOMPARE(freedOn->thread.load() == worker, freedOnTheWorker);
}

void TestAppDatabase::lastShareHeldByAJobIsDroppedOffTheWorker_data() {
    QTest::addColumn<bool>("inContinuation");
    QTest::addColumn<bool>("listResult");
    QTest::newRow("the job's body holds the database") << false << false;
    QTest::newRow("a continuation holds the database") << true << false;
    // A list's share goes back to the worker after the job is freed, which here ends the worker.
    QTest::newRow("a list-reading job's body holds the database") << false << true;
    QTest::newRow("a list reader's continuation holds the database") << true << true;
}

// A job or its continuation that outlives every other owner of the database: destroyed on its own
// worker, the database would wait for itself to stop.
void TestAppDatabase::lastShareHeldByAJobIsDroppedOffTheWorker() {
    QFETCH(bool, inContinuation);
    QFETCH(bool, listResult);
    auto db = std::make_shared<AppDatabase>(dir_.filePath(QStringLiteral("last.sqlite")));
    const std::weak_ptr<AppDatabase> watch = db;
    QThread* destroyedOn = nullptr;
    QObject::connect(db.get(), &QObject::destroyed, [&destroyedOn] { destroyedOn = QThread::currentThread(); });
    QObject context;
    bool ran = false;
    {
        // Moved into the captures, so after db.reset() these are the last shares.
        std::shared_ptr<AppDatabase> bodyKeeps = inContinuation ? nullptr : db;
        std::shared_ptr<AppDatabase> continuationKeeps = inContinuation ? db : nullptr;
        QFuture<void> after;
        if (listResult) {
            after = db->run([keep = std::move(bodyKeeps)](Connection&) { return QList<int>{1, 2, 3}; })
                        .then(&context, [&ran, keep = std::move(continuationKeeps)](const QList<int>& list) {
                            ran = list.size() == 3;
                        });
        } else {
            after = db->run([keep = std::move(bodyKeeps)](Connection&) { return 1; })
                        .then(&context, [&ran, keep = std::move(continuationKeeps)](int) { ran = true; });
        }
        db.reset();
        QTRY_VERIFY(ran);
    }
    QTRY_VERIFY(watch.expired());
    QCOMPARE(destroyedOn, QThread::currentThread());
}

CUTLOOM_TEST_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
