// The project archive: building it from the database, its text form, reading it back, the checks a
// restore makes before it writes anything, the conflict rule, the choice of the project folder, and
// the Drive query escaping.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/data/app_database.h"
#include "app/l10n/localizations.h"
#include "app/model/format_error.h"
#include "app/model/reel_document.h"
#include "app/publish/project_archive.h"
#include "app/publish/project_backups.h"
#include "app/publish/publish_service.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/drive_stand_in.h"
#include "tests/support/backup_json.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QPromise>
#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;
using nlohmann::ordered_json;

namespace {

// A restore refuses ids that are no UUID, so even the sample ids have the full UUID form. They
// also tie the sample rows together: the segment names the reel and the first asset, the
// transcript names that asset, and the reel and the assets name the project.
const QString kProject = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");
const QString kAssetIn = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
const QString kAssetOut = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000002");
const QString kReel = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000001");
const QString kSegment = QStringLiteral("c3c3c3c3-0000-4000-8000-000000000001");
// Another project that lives in the database already.
const QString kOther = QStringLiteral("0f0f0f0f-0000-4000-8000-0000000000ff");
// The rows under these ids belong to kOther. The refusal cases put them into the archive of
// kProject, either as the id of a row or as a reference, to show that a restore neither takes over
// nor points at another project's rows.
const QString kOtherAsset = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000a01");
const QString kOtherReel = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000b01");
const QString kOtherSegment = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000c01");

// A restore decodes this text before it writes, so it must stay a readable transcript. The two
// words fill the segment without a gap, 0 to 500 and 500 to 1200.
const QString kTranscriptData = QStringLiteral(
    R"({"v":1,"source":"whisper","lang":"id","segments":[{"s":0,"e":1200,"w":[{"s":0,"e":500,"t":"halo"},{"s":500,"e":1200,"t":"semua"}]}]})");

// All times built here fall on one date, so two of them compare by their clock time alone. They
// are local because the archive writes its times without a zone: at(14, 3, 22) is what
// "2024-05-01T14:03:22.000" reads back as.
QDateTime at(int h, int m, int s, int ms = 0) { return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), Qt::LocalTime); }


// Gives a test its own folder and database. dir must stay declared before db: the database path is
// taken from it, and members are destroyed in reverse order, so the rig lets go of the database
// before the folder goes away.
struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));

    // Names the work folder without creating it. localProjectKeepsItsFolder relies on that when it
    // checks that a restore which did not need the folder left it absent.
    QString work() const { return dir.filePath("work"); }

    // Runs body on the connection and waits for the end, so a body may capture the caller's locals
    // by reference. The database object itself is handed over as the second argument, where
    // callers take it as the set of tables.
    template <class F>
    void write(F body) {
        AppDatabase* d = db.get();
        await(d->run([d, body](Connection& c) { body(c, *d); }));
    }

    // Reads a whole table in the order selectRows gives. The table is captured by reference, which
    // holds because the wait ends before this method returns.
    template <class Table>
    QList<typename Table::Row> all(const Table& table) {
        return await(db->run([&table](Connection& c) { return c.selectRows(table); }));
    }

    // Every row of the five archive tables and every file and folder in the test folder except
    // the database's own files: what a refused restore must leave exactly as it was.
    QString snapshot() {
        // Rows go in as text and files as relative paths, so a changed row, a new file and a new
        // empty folder all alter the result. File contents are not part of it.
        QStringList lines;
        for (const auto& r : all(db->projects)) lines << r.toString();
        for (const auto& r : all(db->mediaAssets)) lines << r.toString();
        for (const auto& r : all(db->transcripts)) lines << r.toString();
        for (const auto& r : all(db->reels)) lines << r.toString();
        for (const auto& r : all(db->reelSegments)) lines << r.toString();
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            const QString path = QDir(dir.path()).relativeFilePath(it.next());
            // The prefix test also leaves out the side files SQLite puts next to the database,
            // such as "cutloom.sqlite-wal", which can come and go without any change to the rows.
            if (!path.startsWith(QLatin1String("cutloom.sqlite"))) files << path;
        }
        // QDirIterator promises no order, so two snapshots of the same folder would otherwise
        // differ by chance.
        files.sort();
        return (lines + files).join(QLatin1Char('\n'));
    }

    // The other project "Other" with its folder, one asset, one reel and one segment.
    void addOtherProject() {
        // This also creates the work folder, so a snapshot taken afterwards already lists "work"
        // and "work/Other". The asset's file is never written, since the tests that use this
        // project look at its row alone.
        const QString root = dir.mkdir(QStringLiteral("work/Other"));
        write([root](Connection& c, const AppDatabaseTables& t) {
            c.insert(t.projects, Project{.id = kOther, .name = "Other", .rootPath = root, .storageTarget = "local",
                                         .createdAt = at(9, 0, 0), .updatedAt = at(9, 0, 0)});
            c.insert(t.mediaAssets, MediaAsset{.id = kOtherAsset, .projectId = kOther, .sourceType = "local",
                                               .sourceRef = "x", .title = "Other clip", .localPath = root + "/source/x.mp4",
                                               .createdAt = at(9, 0, 0)});
            c.insert(t.reels, ReelRow{.id = kOtherReel, .projectId = kOther, .title = "Other reel", .aspectRatio = "9:16",
                                      .reframe = "center", .kind = "reel", .status = "draft", .createdAt = at(9, 0, 0),
                                      .updatedAt = at(9, 0, 0)});
            c.insert(t.reelSegments, ReelSegmentRow{.id = kOtherSegment, .reelId = kOtherReel, .assetId = kOtherAsset,
                                                    .type = "clip", .position = 0, .startMs = 0, .endMs = 1000,
                                                    .label = "", .cropX = 0.5, .cropY = 0.5});
        });
    }
};

// The archive of project kProject as a restore receives it: one copied asset in its source folder,
// its transcript, one reel with an edit, one segment.
ordered_json sampleArchive() {
    // The head brings the format, the version and the project object. Two of its values matter
    // elsewhere: the colon in the name makes the folder "Liburan Bali" differ from the project
    // name, and 14:03:22 is the time the conflict cases lie around.
    ordered_json a = backupHead(kProject, "Liburan: Bali", "2024-05-01T14:03:22.000");
    // The local path is relative to the project folder and "linked" is left unset, so this counts
    // as a copied asset. sourceRef holds a Windows path on purpose: unlike localPath it does not
    // have to lie in the project folder.
    MediaAsset asset{.id = kAssetIn, .projectId = kProject, .sourceType = "local", .sourceRef = "C:\\Videos\\bali.mp4",
                     .title = "Bali", .localPath = "source/bali.mp4", .durationMs = 5000, .width = 1920, .height = 1080,
                     .fps = 29.97, .videoCodec = "h264", .audioCodec = "aac", .hasAudio = true, .sizeBytes = 1234,
                     .createdAt = at(10, 0, 0)};
    a["assets"] = ordered_json::array({asset.toJson()});
    a["transcripts"] = ordered_json::array(
        {TranscriptRow{.assetId = kAssetIn, .source = "whisper", .language = "id", .data = kTranscriptData,
                       .updatedAt = at(10, 5, 0)}
             .toJson()});
    // The composition is a real encoded default document because a restore reads the edit before
    // it writes and refuses one it cannot decode.
    a["reels"] = ordered_json::array(
        {ReelRow{.id = kReel, .projectId = kProject, .title = "Sunset", .aspectRatio = "9:16", .reframe = "center",
                 .kind = "reel", .status = "draft", .composition = ReelDocument::encode(ReelDocument::defaultDocument()),
                 .createdAt = at(11, 0, 0), .updatedAt = at(11, 0, 0)}
             .toJson()});
    a["segments"] = ordered_json::array({ReelSegmentRow{.id = kSegment, .reelId = kReel, .assetId = kAssetIn, .type = "clip",
                                                        .position = 0, .startMs = 0, .endMs = 1200, .label = "open",
                                                        .cropX = 0.4, .cropY = 0.5}
                                             .toJson()});
    return a;
}

// Builds a new sample for each call and lets the caller spoil or extend it before it becomes text,
// so one case cannot affect the next. An empty function leaves the sample as it is.
QString archiveText(const std::function<void(ordered_json&)>& change = {}) {
    ordered_json a = sampleArchive();
    if (change) change(a);
    return QString::fromStdString(a.dump(2));
}

// A null error gives an empty text, so this can also be called for a future that succeeded.
QString failureText(const std::exception_ptr& error) { return error ? describeError(error) : QString(); }

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a partner ending
// in _data runs once for each row of it. The tests that touch a database build their own Rig
// inside the slot, so rows share no stored state. The default interface language is shared, which
// is why the one test that changes it sets it back.
class TestProjectArchive : public QObject {
    Q_OBJECT

private slots:
    void buildWritesTheFormatAndRestoresIntoAFreshDatabase();
    void prettyJsonOfAnEmptyProject();
    void parseRefusesWhatIsNoArchive_data();
    void parseRefusesWhatIsNoArchive();
    void accessorsRefuseAMissingOrMistypedProject_data();
    void accessorsRefuseAMissingOrMistypedProject();
    void listOfReadsListsOfObjectsOnly();
    void escapeDriveQuery_data();
    void escapeDriveQuery();
    void conflictMessageShowsLocalTimes();
    void conflictMessageInTheInterfaceLanguage();
    void conflictRule_data();
    void conflictRule();
    void overwriteKeepsLocalRowsTheBackupLacks();
    void archiveWithoutListsRestoresTheProjectOnly();
    void refusedArchivesChangeNothing_data();
    void refusedArchivesChangeNothing();
    void acceptedPaths_data();
    void acceptedPaths();
    void assetNumbersReadAsAProbesDo_data();
    void assetNumbersReadAsAProbesDo();
    void restoredFolder_data();
    void restoredFolder();
    void localProjectKeepsItsFolder();
    void restoreProjectBackupDownloadsThenRestores();
};

// Takes a project the whole way round: rows in one database, the built archive, its text, a
// restore into a second empty database, and the same restore again. Comparing whole rows at the
// end means that a column lost on the way shows up without a check of its own.
void TestProjectArchive::buildWritesTheFormatAndRestoresIntoAFreshDatabase() {
    Rig source;
    const QString root = source.dir.mkdir(QStringLiteral("work/Bali"));
    // This file lies outside the project folder, so build has no relative path to give it and the
    // archive must carry the absolute one.
    const QString outside = source.dir.writeFile(QStringLiteral("elsewhere/far.mov"), "x");
    // All the derived paths are filled in here so that the test can tell a path that was dropped
    // from one that was never there. The subtitle path lies in the old project folder, which
    // matters after the restore.
    const MediaAsset inside{.id = kAssetIn, .projectId = kProject, .sourceType = "local", .sourceRef = "bali.mp4",
                            .title = "Bali", .localPath = root + "/source/bali.mp4", .durationMs = 5000, .width = 1920,
                            .height = 1080, .fps = 25.0, .videoCodec = "h264", .audioCodec = "aac", .hasAudio = true,
                            .sizeBytes = 99, .thumbnailPath = root + "/cache/t.jpg", .waveformPath = root + "/cache/w.json",
                            .stripPath = root + "/cache/s.jpg", .proxyPath = root + "/cache/p.mp4",
                            .subtitlePath = root + "/transcript/bali.srt", .createdAt = at(10, 0, 0)};
    const MediaAsset far{.id = kAssetOut, .projectId = kProject, .sourceType = "local", .sourceRef = "far.mov",
                         .title = "Far", .localPath = outside, .linked = true, .hasAudio = false, .createdAt = at(10, 1, 0)};
    const TranscriptRow transcript{.assetId = kAssetIn, .source = "whisper", .language = "id", .data = kTranscriptData,
                                   .updatedAt = at(10, 5, 0)};
    // facePan, reframe and postTitle are given values other than those of the sample archive, so
    // they show that these columns travel too.
    const ReelRow reel{.id = kReel, .projectId = kProject, .title = "Sunset", .aspectRatio = "9:16", .reframe = "face",
                       .facePan = true, .kind = "reel", .status = "draft",
                       .composition = ReelDocument::encode(ReelDocument::defaultDocument()), .postTitle = "Judul",
                       .createdAt = at(11, 0, 0), .updatedAt = at(11, 30, 0)};
    // The two crop values differ, so a mix-up of x and y would not go unnoticed.
    const ReelSegmentRow segment{.id = kSegment, .reelId = kReel, .assetId = kAssetIn, .type = "clip", .position = 0,
                                 .startMs = 100, .endMs = 1200, .label = "open", .cropX = 0.25, .cropY = 0.75};
    source.addOtherProject();  // its rows must not travel with the archive
    source.write([&](Connection& c, const AppDatabaseTables& t) {
        c.insert(t.projects, Project{.id = kProject, .name = "Bali", .rootPath = root, .storageTarget = "local",
                                     .createdAt = at(10, 0, 0), .updatedAt = at(14, 3, 22)});
        c.insert(t.mediaAssets, inside);
        c.insert(t.mediaAssets, far);
        c.insert(t.transcripts, transcript);
        c.insert(t.reels, reel);
        c.insert(t.reelSegments, segment);
    });

    const ProjectArchive built = await(ProjectArchive::build(source.db.get(), kProject));
    const ordered_json& j = built.json();
    // The key order is compared, not just the set of keys: ordered_json keeps the order of
    // insertion, and the text form follows it.
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"format", "v", "project", "assets", "transcripts", "reels", "segments"}));
    QStringList projectKeys;
    for (auto it = j["project"].begin(); it != j["project"].end(); ++it) projectKeys << QString::fromStdString(it.key());
    // The project's root path is absent. The folder belongs to the computer the project was on,
    // and a restore chooses one for itself.
    QCOMPARE(projectKeys, QStringList({"id", "name", "storage_target", "created_at", "updated_at"}));
    QCOMPARE(QString::fromStdString(j["project"]["updated_at"].get<std::string>()), QStringLiteral("2024-05-01T14:03:22.000"));
    QCOMPARE(j["assets"].size(), std::size_t(2));
    // A file below the root is stored relative to it with forward slashes: root +
    // "/source/bali.mp4" becomes "source/bali.mp4". The linked file outside keeps its absolute
    // path.
    QCOMPARE(QString::fromStdString(j["assets"][0]["localPath"].get<std::string>()), QStringLiteral("source/bali.mp4"));
    QCOMPARE(QString::fromStdString(j["assets"][1]["localPath"].get<std::string>()), outside);
    // Thumbnail and proxy are derived files, so the archive keeps their keys but writes null,
    // although the row had paths for them.
    QVERIFY(j["assets"][0]["thumbnailPath"].is_null());
    QVERIFY(j["assets"][0]["proxyPath"].is_null());
    // The subtitle path is written unchanged, not made relative like localPath. That is why it
    // still points into the old folder on the target side and is cleared there.
    QCOMPARE(QString::fromStdString(j["assets"][0]["subtitlePath"].get<std::string>()), root + "/transcript/bali.srt");
    QCOMPARE(j["transcripts"].size(), std::size_t(1));
    QCOMPARE(j["reels"].size(), std::size_t(1));
    // The source database holds two reels and two segments. A size of one shows that the rows of
    // the other project stayed out.
    QCOMPARE(j["segments"].size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(j["segments"][0]["reelId"].get<std::string>()), kReel);

    // The text goes to a fresh database on another computer: the project lands in its own folder
    // of the work folder and its copied file follows it there; the linked file keeps its path.
    const QString text = built.toPrettyJson();
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    Rig target;
    // The work folder of the target does not exist yet, so the restore has to create it along with
    // the project folder. The future yields the archive that was read, which is how the caller
    // learns the project's name.
    const ProjectArchive restored = await(restoreArchiveText(target.db.get(), text, target.work()));
    QCOMPARE(restored.projectName(), QStringLiteral("Bali"));
    const QString newRoot = target.work() + QStringLiteral("/Bali");
    const auto projects = target.all(target.db->projects);
    QCOMPARE(projects.size(), 1);
    // Root path aside, this is the source row again. Above all the updated time is the backup's,
    // not the time of the restore.
    QCOMPARE(projects[0], (Project{.id = kProject, .name = "Bali", .rootPath = newRoot, .storageTarget = "local",
                                   .createdAt = at(10, 0, 0), .updatedAt = at(14, 3, 22)}));
    for (const QString& folder : {QStringLiteral("source"), QStringLiteral("cache"), QStringLiteral("transcript"),
                                  QStringLiteral("renders")}) {
        QVERIFY2(QFileInfo(newRoot + "/" + folder).isDir(), qPrintable(folder));
    }
    const auto assets = target.all(target.db->mediaAssets);
    QCOMPARE(assets.size(), 2);
    // Start from the source row and change just what the move to another folder changes, so that
    // all the remaining columns are compared as they were.
    MediaAsset expectedInside = inside;
    expectedInside.localPath = newRoot + "/source/bali.mp4";
    expectedInside.thumbnailPath.reset();
    expectedInside.waveformPath.reset();
    expectedInside.stripPath.reset();
    expectedInside.proxyPath.reset();
    expectedInside.subtitlePath.reset();  // it named the old folder
    QCOMPARE(assets[0], expectedInside);
    // A linked asset refers to a file the project does not own, so its path comes back untouched,
    // with no check that it points into the new folder.
    QCOMPARE(assets[1], far);
    // The other rows come back as the source database holds them (its defaults filled in).
    QCOMPARE(target.all(target.db->transcripts), QList<TranscriptRow>{transcript});
    QCOMPARE(target.all(target.db->reels), QList<ReelRow>{reel});
    QCOMPARE(target.all(target.db->reelSegments).size(), 1);
    // addOtherProject ran first, so its segment is row 0 of the source table and mid(1) drops it.
    // The comparison uses the stored rows because the database adds values that the local variable
    // does not hold.
    QCOMPARE(target.all(target.db->reelSegments), source.all(source.db->reelSegments).mid(1));
    QCOMPARE(target.all(target.db->reelSegments).value(0).cropY, 0.75);

    // The same backup a second time updates the same rows.
    await(restoreArchiveText(target.db.get(), text, target.work()));
    // The local row now has the backup's own updated time. An equal time is no conflict, so the
    // second restore passes without the overwrite flag.
    QCOMPARE(target.all(target.db->projects).size(), 1);
    QCOMPARE(target.all(target.db->mediaAssets).size(), 2);
    QCOMPARE(target.all(target.db->reelSegments).size(), 1);
}

// Pins the text form character by character: two spaces of indent, empty lists written as []
// instead of left out, times with three decimals and no zone, and quotes in a name escaped. Any
// change to the layout fails here, even if it still parses.
void TestProjectArchive::prettyJsonOfAnEmptyProject() {
    Rig rig;
    rig.write([](Connection& c, const AppDatabaseTables& t) {
        // The root path need not exist: the project has no files to look at, and the path does not
        // enter the text.
        c.insert(t.projects, Project{.id = kProject, .name = "Kosong \"1\"", .rootPath = "/tmp/none", .storageTarget = "local",
                                     .createdAt = at(10, 0, 0), .updatedAt = at(14, 3, 22)});
    });
    const ProjectArchive archive = await(ProjectArchive::build(rig.db.get(), kProject));
    QCOMPARE(archive.toPrettyJson(), QStringLiteral(R"({
  "format": "cutloom-project",
  "v": 1,
  "project": {
    "id": "5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f",
    "name": "Kosong \"1\"",
    "storage_target": "local",
    "created_at": "2024-05-01T10:00:00.000",
    "updated_at": "2024-05-01T14:03:22.000"
  },
  "assets": [],
  "transcripts": [],
  "reels": [],
  "segments": []
})"));
    // A project that does not exist has no archive.
    QVERIFY(failureOf<AppFailure>(ProjectArchive::build(rig.db.get(), kOther)).has_value());
}

// Splits bad input in two groups. Text that is no JSON object fails with some other message, while
// an object with a missing or different format value gets the message from the catalogue.
void TestProjectArchive::parseRefusesWhatIsNoArchive_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("formatMessage");  // the catalogue's "no backup file" text
    QTest::newRow("not JSON") << QStringLiteral("{\"format\": ") << false;
    QTest::newRow("a list") << QStringLiteral("[1, 2]") << false;
    QTest::newRow("a text") << QStringLiteral("\"cutloom-project\"") << false;
    QTest::newRow("no format") << QStringLiteral(R"({"project": {}})") << true;
    // The format is compared exactly. Neither a trailing blank nor a difference in case is
    // forgiven, and a number or null counts as a wrong format, not as a separate kind of error.
    QTest::newRow("format followed by a blank") << QStringLiteral(R"({"format": "cutloom-project "})") << true;
    QTest::newRow("format in capitals") << QStringLiteral(R"({"format": "Cutloom-Project"})") << true;
    QTest::newRow("format a number") << QStringLiteral(R"({"format": 1})") << true;
    QTest::newRow("format null") << QStringLiteral(R"({"format": null})") << true;
}

void TestProjectArchive::parseRefusesWhatIsNoArchive() {
    QFETCH(QString, text);
    QFETCH(bool, formatMessage);
    // The exception is caught by hand because its message has to be looked at; the throwing macro
    // would check its type alone. The expected text is Indonesian, the language the suite runs in.
    try {
        ProjectArchive::parse(text);
        QFAIL("parsed");
    } catch (const FormatError& e) {
        if (formatMessage) QCOMPARE(e.message(), QStringLiteral("Bukan file backup Clipvane"));
        else QVERIFY(e.message() != QStringLiteral("Bukan file backup Clipvane"));
    }
    // Without "v", or with another "v", a real archive reads the same.
    const ProjectArchive plain = ProjectArchive::parse(archiveText([](ordered_json& a) { a.erase("v"); }));
    const ProjectArchive later = ProjectArchive::parse(archiveText([](ordered_json& a) { a["v"] = 7; }));
    QCOMPARE(plain.projectId(), kProject);
    QCOMPARE(later.projectName(), QStringLiteral("Liburan: Bali"));
}

// Each text passes the format check and then fails in the one accessor named beside it. Other
// fields may be missing as well, as in "id a number", which has no updated_at: an accessor judges
// its own field alone.
void TestProjectArchive::accessorsRefuseAMissingOrMistypedProject_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accessor");
    auto with = [](const char* project) {
        return QStringLiteral(R"({"format": "cutloom-project", "project": %1})").arg(QLatin1String(project));
    };
    QTest::newRow("no project") << QStringLiteral(R"({"format": "cutloom-project"})") << "id";
    QTest::newRow("project a list") << with("[]") << "name";
    QTest::newRow("id missing") << with(R"({"name": "x", "updated_at": "2024-05-01T10:00:00"})") << "id";
    QTest::newRow("id a number") << with(R"({"id": 5, "name": "x"})") << "id";
    QTest::newRow("name null") << with(R"({"id": "x", "name": null})") << "name";
    QTest::newRow("updated_at missing") << with(R"({"id": "x", "name": "x"})") << "updated_at";
    QTest::newRow("updated_at no time") << with(R"({"id": "x", "updated_at": "gestern"})") << "updated_at";
    // The text has the right shape but there is no month 13, so the date has to be checked as a
    // date and not just by its pattern.
    QTest::newRow("updated_at month 13") << with(R"({"id": "x", "updated_at": "2024-13-01T10:00:00"})") << "updated_at";
}

void TestProjectArchive::accessorsRefuseAMissingOrMistypedProject() {
    QFETCH(QString, text);
    QFETCH(QString, accessor);
    const ProjectArchive archive = ProjectArchive::parse(text);  // the format alone is checked here
    // Parsing is done before this point, outside the throwing check. A FormatError from parse
    // would otherwise pass for the one expected from the accessor.
    auto read = [&] {
        if (accessor == "id") (void)archive.projectId();
        else if (accessor == "name") (void)archive.projectName();
        else (void)archive.updatedAt();
    };
    QVERIFY_THROWS_EXCEPTION(FormatError, read());
}

// An absent or null list reads as empty, while a value of another type or a list with an entry
// that is no object is refused. The check happens per list at the time of the call: "assets" reads
// well although "reels" in the same archive does not.
void TestProjectArchive::listOfReadsListsOfObjectsOnly() {
    const ProjectArchive archive = ProjectArchive::parse(
        QStringLiteral(R"({"format": "cutloom-project", "assets": [{"id": "a"}, {"id": "b"}], "reels": {"id": "r"},
                           "segments": [{"id": "s"}, 3], "transcripts": null})"));
    const auto assets = archive.listOf(QStringLiteral("assets"));
    QCOMPARE(assets.size(), std::size_t(2));
    QCOMPARE(assets[1]["id"].get<std::string>(), std::string("b"));
    QVERIFY(archive.listOf(QStringLiteral("transcripts")).empty());
    QVERIFY(archive.listOf(QStringLiteral("anything")).empty());
    QVERIFY_THROWS_EXCEPTION(FormatError, archive.listOf(QStringLiteral("reels")));
    // The first entry is a valid object, yet the number after it refuses the whole list. Skipping
    // it would lose a row without a word.
    QVERIFY_THROWS_EXCEPTION(FormatError, archive.listOf(QStringLiteral("segments")));
}

void TestProjectArchive::escapeDriveQuery_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "project.json" << "project.json";
    QTest::newRow("apostrophe") << "'" << "\\'";
    QTest::newRow("backslash") << "\\" << "\\\\";
    // This row depends on the order of the two replacements. Doubling the backslash first and then
    // escaping the apostrophe gives three backslashes and the apostrophe. The other way round, the
    // backslash added for the apostrophe would be doubled too, giving four and leaving the
    // apostrophe bare.
    QTest::newRow("backslash then apostrophe") << "\\'" << "\\\\\\'";
    QTest::newRow("in a name") << "Rina's \\ cut" << "Rina\\'s \\\\ cut";
    QTest::newRow("empty") << "" << "";
}

void TestProjectArchive::escapeDriveQuery() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    // The namespace is needed: inside this class the plain name would find the test slot of the
    // same name instead of the function under test.
    QCOMPARE(cutloom::escapeDriveQuery(text), escaped);
}

void TestProjectArchive::conflictMessageShowsLocalTimes() {
    // The suite runs in Asia/Jakarta (UTC+7): both times are shown in local time.
    const QDateTime local = QDateTime(QDate(2024, 5, 1), QTime(7, 3, 22, 120), Qt::UTC);
    const QDateTime backup = at(13, 0, 0, 5);
    QCOMPARE(restoreConflict(local, backup).message(),
             QStringLiteral("Project lokal lebih baru (2024-05-01 14:03:22.120) daripada backup (2024-05-01 13:00:00.005)."));
    // The third argument supplies the digits QDateTime cannot hold. It is padded to three places
    // behind the milliseconds: .005 and 42 become .005042, not .00542.
    QCOMPARE(restoreConflict(local, backup, 42).message(),
             QStringLiteral("Project lokal lebih baru (2024-05-01 14:03:22.120) daripada backup (2024-05-01 13:00:00.005042)."));
    // The digits below the millisecond come from the archive's own text.
    const ProjectArchive archive = ProjectArchive::parse(
        archiveText([](ordered_json& a) { a["project"]["updated_at"] = "2024-05-01T13:00:00.005042"; }));
    // The fraction .005042 is split in two, 5 ms in the QDateTime and 42 microseconds beside it.
    QCOMPARE(archive.updatedAt(), backup);
    QCOMPARE(archive.updatedAtMicroseconds(), 42);
    const ProjectArchive zoned =
        ProjectArchive::parse(archiveText([](ordered_json& a) { a["project"]["updated_at"] = "2024-05-01T06:00:00Z"; }));
    // A time with a zone is taken as that instant: 06:00 UTC is 13:00 in Jakarta. Comparing
    // milliseconds since the epoch keeps the time specification of the two objects out of it.
    QCOMPARE(zoned.updatedAt().toMSecsSinceEpoch(), at(13, 0, 0).toMSecsSinceEpoch());
}

// Runs the same conflict through two other languages. Messages are built when restoreConflict or
// parse is called, so the language has to be set before the call.
void TestProjectArchive::conflictMessageInTheInterfaceLanguage() {
    const QDateTime local = QDateTime(QDate(2024, 5, 1), QTime(7, 3, 22, 120), Qt::UTC);
    const QDateTime backup = at(13, 0, 0, 5);
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    QCOMPARE(restoreConflict(local, backup).message(),
             QStringLiteral("The local project is newer (2024-05-01 14:03:22.120) than the backup (2024-05-01 13:00:00.005)."));
    try {
        ProjectArchive::parse(QStringLiteral("{\"format\":\"other\"}"));
        QFAIL("a foreign document was read as an archive");
    } catch (const FormatError& e) {
        QCOMPARE(e.message(), QStringLiteral("Not a Clipvane backup file"));
    }
    // In Arabic each time keeps its date before its clock time on the right-to-left page.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    const QString arabic = restoreConflict(local, backup).message();
    QVERIFY(arabic.startsWith(QStringLiteral("المشروع المحلي أحدث")));
    // Both times have the same date, so the hour is added to the text searched for: "2024-05-01
    // 14" can match the local time alone and "2024-05-01 13" the backup's. Within one time the
    // digits still run left to right, which puts the date on the left even on a right-to-left
    // page.
    QVERIFY(standsLeftOf(arabic, QStringLiteral("2024-05-01 14"), QStringLiteral("14:03:22.120"), Qt::RightToLeft));
    QVERIFY(standsLeftOf(arabic, QStringLiteral("2024-05-01 13"), QStringLiteral("13:00:00.005"), Qt::RightToLeft));
    // The local time is read first: right of the backup's.
    QVERIFY(standsLeftOf(arabic, QStringLiteral("13:00:00.005"), QStringLiteral("14:03:22.120"), Qt::RightToLeft));
    // The default is shared by the whole process, and tests that follow, such as conflictRule,
    // compare with Indonesian messages.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
}

// The rows sit on both sides of the backup's time and on it. A local copy must be strictly newer
// to be a conflict, and the overwrite flag lifts the rule even when it is almost an hour newer.
void TestProjectArchive::conflictRule_data() {
    QTest::addColumn<QDateTime>("localUpdated");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("conflict");
    // The backup was changed at 14:03:22.000.
    QTest::newRow("local one second later") << at(14, 3, 23) << false << true;
    QTest::newRow("local at the same time") << at(14, 3, 22) << false << false;
    QTest::newRow("local earlier") << at(14, 3, 21) << false << false;
    QTest::newRow("local later, overwrite") << at(15, 0, 0) << true << false;
}

void TestProjectArchive::conflictRule() {
    QFETCH(QDateTime, localUpdated);
    QFETCH(bool, overwrite);
    QFETCH(bool, conflict);
    Rig rig;
    // The folder lies outside the work folder, so the later checks can tell a kept folder from a
    // newly chosen one.
    const QString root = rig.dir.mkdir(QStringLiteral("mine"));
    rig.write([&](Connection& c, const AppDatabaseTables& t) {
        c.insert(t.projects, Project{.id = kProject, .name = "Mine", .rootPath = root, .storageTarget = "local",
                                     .createdAt = at(9, 0, 0), .updatedAt = localUpdated});
    });
    const QString before = rig.snapshot();
    // The future is kept because it is examined twice: first for a conflict, then for any other
    // failure, which the conflict check alone would not report.
    const auto restored = restoreArchiveText(rig.db.get(), archiveText(), rig.work(), overwrite);
    const auto failure = failureOf<RestoreConflict>(restored);
    QCOMPARE(failure.has_value(), conflict);
    if (conflict) {
        // The time in the text is fixed because a single row expects a conflict, the one with the
        // local time 14:03:23.
        QCOMPARE(failure->message(), QStringLiteral("Project lokal lebih baru (2024-05-01 14:03:23.000) daripada backup "
                                                    "(2024-05-01 14:03:22.000)."));
        QCOMPARE(rig.snapshot(), before);
        return;
    }
    QVERIFY2(!futureError(restored), qPrintable(failureText(futureError(restored))));
    const auto projects = rig.all(rig.db->projects);
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects[0].name, QStringLiteral("Liburan: Bali"));
    QCOMPARE(projects[0].rootPath, root);  // the local copy's folder stays the project's
    // The updated time goes back to the backup's even where the local one was later: in the
    // overwrite row 15:00:00 becomes 14:03:22.
    QCOMPARE(projects[0].updatedAt, at(14, 3, 22));
    QCOMPARE(rig.all(rig.db->mediaAssets).value(0).localPath, root + "/source/bali.mp4");
}

// A restore merges by id. Rows the backup has replace the local ones with the same id, and local
// rows it lacks stay, even with overwrite set; nothing is deleted to make the two match.
void TestProjectArchive::overwriteKeepsLocalRowsTheBackupLacks() {
    Rig rig;
    const QString root = rig.dir.mkdir(QStringLiteral("mine"));
    const QString localReel = QStringLiteral("b2b2b2b2-0000-4000-8000-0000000000aa");
    rig.write([&](Connection& c, const AppDatabaseTables& t) {
        c.insert(t.projects, Project{.id = kProject, .name = "Mine", .rootPath = root, .storageTarget = "local",
                                     .createdAt = at(9, 0, 0), .updatedAt = at(18, 0, 0)});
        c.insert(t.reels, ReelRow{.id = localReel, .projectId = kProject, .title = "Made after the backup",
                                  .aspectRatio = "9:16", .reframe = "center", .kind = "reel", .status = "draft",
                                  .createdAt = at(17, 0, 0), .updatedAt = at(17, 0, 0)});
        // The backup's reel exists here under another title: updated in place.
        c.insert(t.reels, ReelRow{.id = kReel, .projectId = kProject, .title = "Local title", .aspectRatio = "1:1",
                                  .reframe = "center", .kind = "reel", .status = "draft", .createdAt = at(11, 0, 0),
                                  .updatedAt = at(17, 30, 0)});
    });
    // The local project was changed at 18:00, after the backup, so the first attempt must be
    // refused. This shows that the second one succeeds because of the flag.
    QVERIFY(failureOf<RestoreConflict>(restoreArchiveText(rig.db.get(), archiveText(), rig.work())).has_value());
    await(restoreArchiveText(rig.db.get(), archiveText(), rig.work(), true));
    QStringList titles;
    for (const ReelRow& reel : rig.all(rig.db->reels)) titles << reel.title;
    titles.sort();
    // "Local title" is gone because "Sunset" took over the row with the same id. The titles are
    // sorted so that the check does not depend on the row order.
    QCOMPARE(titles, QStringList({"Made after the backup", "Sunset"}));
    QCOMPARE(rig.all(rig.db->reelSegments).size(), 1);
}

// The lists are optional, and a missing storage target falls back to "local". Even with no assets
// to hold, the project gets its folder with the subfolders.
void TestProjectArchive::archiveWithoutListsRestoresTheProjectOnly() {
    Rig rig;
    const QString text = archiveText([](ordered_json& a) {
        for (const char* key : {"assets", "transcripts", "reels", "segments"}) a.erase(key);
        a["project"].erase("storage_target");
    });
    await(restoreArchiveText(rig.db.get(), text, rig.work()));
    const auto projects = rig.all(rig.db->projects);
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects[0].storageTarget, QStringLiteral("local"));
    // The name's colon cannot be part of a folder name.
    QCOMPARE(projects[0].rootPath, rig.work() + QStringLiteral("/Liburan Bali"));
    QVERIFY(QFileInfo(projects[0].rootPath + "/source").isDir());
    QVERIFY(rig.all(rig.db->mediaAssets).isEmpty());
    QVERIFY(rig.all(rig.db->reels).isEmpty());
}

// A row makes one fault in the sample archive and names a part of the message it must cause. The
// messages give the position counted from 1, the title if the row has one, and the id, so that a
// user can find the entry.
void TestProjectArchive::refusedArchivesChangeNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // a part of the refusal's text
    using J = ordered_json;
    auto row = [](QString name, std::function<void(J&)> change, QString message) {
        QTest::newRow(qPrintable(name)) << archiveText(change) << message;
    };
    row("asset of a foreign project", [](J& a) { a["assets"][0]["projectId"] = kOther.toStdString(); },
        "asset 1 \"Bali\" (" + kAssetIn + ") belongs to another project");
    // This project id exists nowhere in the database. Foreign therefore means different from the
    // archive's own project, whether or not that other project is present here.
    row("reel of a foreign project", [](J& a) { a["reels"][0]["projectId"] = "99999999-0000-4000-8000-000000000000"; },
        "reel 1 \"Sunset\" (" + kReel + ") belongs to another project");
    row("relative path up and out", [](J& a) { a["assets"][0]["localPath"] = "../../home/me/.bashrc"; },
        "leaves the project folder: \"../../home/me/.bashrc\"");
    // Backslashes count as separators on every platform. "source" goes one level down and the two
    // ".." go two up, which ends one level above the project folder.
    row("relative path out with backslashes", [](J& a) { a["assets"][0]["localPath"] = "source\\..\\..\\x.mp4"; },
        "leaves the project folder");
    row("empty path", [](J& a) { a["assets"][0]["localPath"] = ""; }, "leaves the project folder");
    row("no path", [](J& a) { a["assets"][0].erase("localPath"); }, "cannot be read (Missing or null value for localPath)");
    row("absolute path on a copied asset", [](J& a) { a["assets"][0]["localPath"] = "/etc/passwd"; },
        "its file lies outside the project folder: /etc/passwd");
    // Windows forms have to be recognised on other systems too, where a drive letter or a double
    // backslash would otherwise look like an ordinary relative name.
    row("drive letter on a copied asset", [](J& a) { a["assets"][0]["localPath"] = "C:\\Users\\me\\bali.mp4"; },
        "outside the project folder: C:\\Users\\me\\bali.mp4");
    row("UNC path on a copied asset", [](J& a) { a["assets"][0]["localPath"] = "\\\\server\\share\\bali.mp4"; },
        "outside the project folder");
    row("project id no UUID", [](J& a) { a["project"]["id"] = "'; DROP TABLE projects; --"; }, "which is no UUID");
    // The transcript and the segment are changed along with the asset so that their references
    // still match. The id's form is then the single fault, and the message cannot come from a
    // broken reference.
    row("asset id no UUID", [](J& a) {
        a["assets"][0]["id"] = "bali";
        a["transcripts"][0]["assetId"] = "bali";
        a["segments"][0]["assetId"] = "bali";
    }, "asset 1 \"Bali\" (bali) has \"bali\" as id, which is no UUID");
    row("segment id no UUID", [](J& a) { a["segments"][0]["id"] = "s1"; }, "segment 1 (s1) has \"s1\" as id");
    // The references again follow the new id. Since a restore updates rows by id, letting this
    // through would rewrite an asset of the other project.
    row("asset id of another project", [](J& a) {
        a["assets"][0]["id"] = kOtherAsset.toStdString();
        a["transcripts"][0]["assetId"] = kOtherAsset.toStdString();
        a["segments"][0]["assetId"] = kOtherAsset.toStdString();
    }, "already exists here in another project");
    row("reel id of another project", [](J& a) {
        a["reels"][0]["id"] = kOtherReel.toStdString();
        a["segments"][0]["reelId"] = kOtherReel.toStdString();
    }, "reel 1 \"Sunset\" (" + kOtherReel + ") already exists here in another project");
    row("segment id of another project", [](J& a) { a["segments"][0]["id"] = kOtherSegment.toStdString(); },
        "segment 1 (" + kOtherSegment + ") already exists here in another project");
    // The reel named here does exist in the database, but not in the archive's project. A check
    // that merely looked for the row would let the segment through.
    row("segment in a foreign reel", [](J& a) { a["segments"][0]["reelId"] = kOtherReel.toStdString(); },
        "belongs to no reel of the project (" + kOtherReel + ")");
    row("segment of a foreign asset", [](J& a) { a["segments"][0]["assetId"] = kOtherAsset.toStdString(); },
        "uses no asset of the project (" + kOtherAsset + ")");
    row("transcript of a foreign asset", [](J& a) { a["transcripts"][0]["assetId"] = kOtherAsset.toStdString(); },
        "transcript 1 of asset " + kOtherAsset + " belongs to no asset of the project");
    // Here the text is broken JSON, while the next case is valid JSON of the wrong shape. Both
    // must be noticed before the write, not when the reel is opened later.
    row("bad composition", [](J& a) { a["reels"][0]["composition"] = "{\"mainTrack\": 5"; }, "holds an edit that cannot be read");
    row("composition of the wrong shape", [](J& a) { a["reels"][0]["composition"] = "[1, 2, 3]"; },
        "holds an edit that cannot be read");
    row("bad transcript data", [](J& a) { a["transcripts"][0]["data"] = "{\"source\": \"whisper\"}"; },
        "holds a transcript that cannot be read");
    // The structure is complete and readable; just the value of "source" is unknown. That too
    // makes the transcript unreadable.
    row("transcript source unknown", [](J& a) {
        a["transcripts"][0]["data"] = R"({"v":1,"source":"oracle","segments":[]})";
    }, "holds a transcript that cannot be read");
    row("flag of the wrong type", [](J& a) { a["assets"][0]["linked"] = "yes"; }, "asset 1 \"Bali\" (" + kAssetIn + ") cannot be read");
    row("created_at no time", [](J& a) { a["project"]["created_at"] = "soon"; }, "has \"soon\" as created_at");
}

void TestProjectArchive::refusedArchivesChangeNothing() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    Rig rig;
    // The other project must be in place first: several rows use ids it owns, and its rows in the
    // snapshot show that they were not touched.
    rig.addOtherProject();
    const QString before = rig.snapshot();
    // The type matters as well as the text. A refused archive is a ValidationFailure, while a
    // newer local copy is reported as a RestoreConflict.
    const auto refused = failureOf<ValidationFailure>(restoreArchiveText(rig.db.get(), text, rig.work()));
    QVERIFY2(refused.has_value(), "the archive was not refused");
    QVERIFY2(refused->message().contains(message), qPrintable(refused->message()));
    QVERIFY2(refused->message().contains(QStringLiteral("Nothing was changed")), qPrintable(refused->message()));
    QCOMPARE(rig.snapshot(), before);
    // The archive itself is fine once the fault is gone: the refusal came from the fault.
    await(restoreArchiveText(rig.db.get(), archiveText(), rig.work()));
    // Two projects: the other one and the restored one. The unspoiled archive therefore goes in
    // next to a project it has nothing to do with.
    QCOMPARE(rig.all(rig.db->projects).size(), 2);
}

// Shows which paths pass the checks and in what form they are stored. Paths of copied assets are
// cleaned up and made absolute below the project folder; paths of linked assets are stored exactly
// as given.
void TestProjectArchive::acceptedPaths_data() {
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("subtitlePath");
    QTest::addColumn<QString>("storedPath");      // "<root>" stands for the project folder
    QTest::addColumn<QString>("storedSubtitle");  // "-" for none
    QTest::newRow("relative") << "source/bali.mp4" << false << "" << "<root>/source/bali.mp4" << "-";
    QTest::newRow("relative with backslashes") << "source\\sub\\bali.mp4" << false << "" << "<root>/source/sub/bali.mp4"
                                               << "-";
    // The check looks at where the path ends, not at whether it contains "..":
    // "cache/../source/./b.mp4" comes to "source/b.mp4", which is inside.
    QTest::newRow("relative through a dot-dot that stays in") << "cache/../source/./b.mp4" << false << ""
                                                              << "<root>/source/b.mp4" << "-";
    QTest::newRow("absolute inside the folder") << "<root>/source/b.mp4" << false << "" << "<root>/source/b.mp4" << "-";
    QTest::newRow("Windows path on a linked asset") << "C:\\Users\\me\\Videos\\b.mp4" << true << ""
                                                     << "C:\\Users\\me\\Videos\\b.mp4" << "-";
    QTest::newRow("UNC path on a linked asset") << "\\\\nas\\video\\b.mp4" << true << "" << "\\\\nas\\video\\b.mp4" << "-";
    QTest::newRow("absolute path on a linked asset") << "/media/usb/b.mp4" << true << "" << "/media/usb/b.mp4" << "-";
    QTest::newRow("subtitle in the folder") << "source/b.mp4" << false << "<root>/transcript/b.srt"
                                            << "<root>/source/b.mp4" << "<root>/transcript/b.srt";
    QTest::newRow("subtitle relative") << "source/b.mp4" << false << "transcript\\b.srt" << "<root>/source/b.mp4"
                                       << "<root>/transcript/b.srt";
    // A subtitle path outside the folder is dropped and the restore goes on, whereas the same path
    // as localPath of a copied asset refuses the whole archive. An asset can do without a subtitle
    // path but not without its file.
    QTest::newRow("subtitle outside is cleared") << "source/b.mp4" << false << "/home/someone/b.srt"
                                                 << "<root>/source/b.mp4" << "-";
    QTest::newRow("subtitle up and out is cleared") << "source/b.mp4" << false << "../b.srt" << "<root>/source/b.mp4"
                                                    << "-";
    QTest::newRow("subtitle on Windows is cleared") << "source/b.mp4" << false << "D:\\subs\\b.srt"
                                                    << "<root>/source/b.mp4" << "-";
}

void TestProjectArchive::acceptedPaths() {
    QFETCH(QString, localPath);
    QFETCH(bool, linked);
    QFETCH(QString, subtitlePath);
    QFETCH(QString, storedPath);
    QFETCH(QString, storedSubtitle);
    Rig rig;
    // The folder must be known before the restore, since some archives name it in their paths.
    // With an empty database and no work folder the choice is plain: "Liburan: Bali" without its
    // colon and without a number behind it.
    const QString root = rig.work() + QStringLiteral("/Liburan Bali");
    const QString text = archiveText([&](ordered_json& a) {
        ordered_json& asset = a["assets"][0];
        // replace changes the string it is called on, so it works on a copy and the fetched value
        // stays as it was.
        asset["localPath"] = QString(localPath).replace("<root>", root).toStdString();
        asset["linked"] = linked;
        asset["subtitlePath"] = subtitlePath.isEmpty() ? ordered_json(nullptr)
                                                       : ordered_json(QString(subtitlePath).replace("<root>", root).toStdString());
        // Derived files are never carried, whatever the archive says.
        asset["thumbnailPath"] = "/somewhere/t.jpg";
        asset["proxyPath"] = "cache/p.mp4";
    });
    await(restoreArchiveText(rig.db.get(), text, rig.work()));
    const MediaAsset stored = rig.all(rig.db->mediaAssets).value(0);
    QCOMPARE(stored.localPath, QString(storedPath).replace("<root>", root));
    QCOMPARE(stored.subtitlePath.value_or("-"), QString(storedSubtitle).replace("<root>", root));
    // The thumbnail and proxy were set in the archive and the other two were not. All four must be
    // empty, so neither the absolute path nor the relative one inside the folder was taken over.
    QVERIFY(!stored.thumbnailPath && !stored.waveformPath && !stored.stripPath && !stored.proxyPath);
}

// Numbers out of range do not refuse the archive, they are replaced. Duration and size fall back
// to 0; width and height, which make no sense at 0 or below, fall back to no value.
void TestProjectArchive::assetNumbersReadAsAProbesDo_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("stored");  // "-": none
    QTest::newRow("negative duration") << QByteArray("durationMs") << qint64(-5000) << "0";
    QTest::newRow("duration beyond 2^53") << QByteArray("durationMs") << (qint64(1) << 60) << "0";
    QTest::newRow("a real duration") << QByteArray("durationMs") << qint64(83400) << "83400";
    // The longest media a probe accepts is 480 hours.
    QTest::newRow("the longest media") << QByteArray("durationMs") << qint64(1'728'000'000) << "1728000000";
    // 480 hours are 480 × 3,600,000 = 1,728,000,000 ms. That value itself is still accepted, and
    // one more is stored as 0 instead of being cut back to the limit.
    QTest::newRow("beyond the longest media") << QByteArray("durationMs") << qint64(1'728'000'001) << "0";
    QTest::newRow("negative size") << QByteArray("sizeBytes") << qint64(-1) << "0";
    QTest::newRow("zero width") << QByteArray("width") << qint64(0) << "-";
    QTest::newRow("negative height") << QByteArray("height") << qint64(-1080) << "-";
    QTest::newRow("a real height") << QByteArray("height") << qint64(720) << "720";
}

void TestProjectArchive::assetNumbersReadAsAProbesDo() {
    QFETCH(QByteArray, field);
    QFETCH(qint64, value);
    QFETCH(QString, stored);
    Rig rig;
    const QString text = archiveText([&](ordered_json& a) {
        a["assets"][0][field.toStdString()] = value;
        // Set in all rows, whatever field the row is about: a negative frame rate is stored as no
        // value, like a negative height.
        a["assets"][0]["fps"] = -29.97;
    });
    await(restoreArchiveText(rig.db.get(), text, rig.work()));
    const MediaAsset asset = rig.all(rig.db->mediaAssets).value(0);
    const std::optional<qint64> got = field == "durationMs" ? asset.durationMs
                                      : field == "sizeBytes" ? asset.sizeBytes
                                      : field == "width"     ? asset.width
                                                             : asset.height;
    QCOMPARE(got ? QString::number(*got) : QStringLiteral("-"), stored);
    QVERIFY(!asset.fps.has_value());
}

// The first choice is the cleaned project name; if it is taken, " (2)", " (3)" and so on are
// tried. The rows show what counts as taken.
void TestProjectArchive::restoredFolder_data() {
    // made in the work folder before the restore (".file": a file, ".link": a link to a folder outside)
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("otherRoots");   // other projects' roots, relative to the work folder
    QTest::addColumn<QString>("chosen");
    QTest::newRow("nothing there") << QStringList() << QStringList() << "Liburan Bali";
    // A folder that exists but holds no other project's root is not taken. The project can so move
    // back into the folder its files are still in.
    QTest::newRow("a folder of that name is reused") << QStringList{"Liburan Bali/source"} << QStringList()
                                                     << "Liburan Bali";
    QTest::newRow("another project's root") << QStringList{"Liburan Bali"} << QStringList{"Liburan Bali"}
                                            << "Liburan Bali (2)";
    // The other root lies below the wanted folder, not on it. Using the folder would nest the two
    // projects, so it counts as taken.
    QTest::newRow("another project's root inside it") << QStringList{"Liburan Bali/old"}
                                                      << QStringList{"Liburan Bali/old"} << "Liburan Bali (2)";
    // The second candidate is taken for another reason than the first: it is no root itself but
    // has one inside it, at "Liburan Bali (2)/x".
    QTest::newRow("two taken") << QStringList{"Liburan Bali", "Liburan Bali (2)"}
                               << QStringList{"Liburan Bali", "Liburan Bali (2)/x"} << "Liburan Bali (3)";
    QTest::newRow("a file of that name") << QStringList{"Liburan Bali.file"} << QStringList() << "Liburan Bali (2)";
    QTest::newRow("a link to a folder outside") << QStringList{"Liburan Bali.link"} << QStringList()
                                                << "Liburan Bali (2)";
    // The folder itself is real, but its "cache" leads elsewhere, so files meant for the project
    // would land outside it. The subfolders have to be looked at as well, not just the top.
    QTest::newRow("a folder whose cache is a link outside") << QStringList{"Liburan Bali/cache.link"}
                                                            << QStringList() << "Liburan Bali (2)";
    // "Liburan Bali 2" begins with the same letters as "Liburan Bali" but stands beside it. A
    // plain prefix comparison of the two paths would take it for a folder inside.
    QTest::newRow("a project beside it does not count") << QStringList{"Liburan Bali 2"} << QStringList{"Liburan Bali 2"}
                                                        << "Liburan Bali";
}

void TestProjectArchive::restoredFolder() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, otherRoots);
    QFETCH(QString, chosen);
    Rig rig;
    const QString outside = rig.dir.mkdir(QStringLiteral("outside"));
    for (const QString& folder : folders) {
        // Both suffixes are five characters long, so chopped(5) gives the real name in either
        // case: "Liburan Bali.link" becomes a link called "Liburan Bali".
        if (folder.endsWith(".file")) {
            rig.dir.writeFile("work/" + folder.chopped(5), "not a folder");
        } else if (folder.endsWith(".link")) {
            const QString link = rig.dir.filePath("work/" + folder.chopped(5));
            // QFile::link does not create missing folders, so the parent is made first. For
            // "Liburan Bali/cache.link" that is the project folder itself.
            QDir().mkpath(QFileInfo(link).absolutePath());
            QVERIFY(QFile::link(outside, link));
        } else {
            rig.dir.mkdir("work/" + folder);
        }
    }
    const QString work = rig.work();
    rig.write([&](Connection& c, const AppDatabaseTables& t) {
        int n = 0;
        for (const QString& other : otherRoots) {
            // The counter fills the last group of the id with twelve digits, so the first project
            // ends in 000000000001. This keeps the ids distinct and in UUID form.
            c.insert(t.projects, Project{.id = QStringLiteral("0f0f0f0f-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0')),
                                         .name = "Other", .rootPath = work + "/" + other, .storageTarget = "local",
                                         .createdAt = at(9, 0, 0), .updatedAt = at(9, 0, 0)});
        }
    });
    await(restoreArchiveText(rig.db.get(), archiveText(), work));
    QList<Project> projects;
    // The table also holds the other projects added above, so the restored one is picked by its
    // id.
    for (const Project& p : rig.all(rig.db->projects)) {
        if (p.id == kProject) projects << p;
    }
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects[0].rootPath, work + "/" + chosen);
    QVERIFY(QFileInfo(work + "/" + chosen + "/renders").isDir());
    QCOMPARE(rig.all(rig.db->mediaAssets).value(0).localPath, work + "/" + chosen + "/source/bali.mp4");
    // Nothing may have been written through a link. Hidden entries are listed too, so that even a
    // dot file would show.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestProjectArchive::localProjectKeepsItsFolder() {
    // A project that exists here keeps its folder even when it lies elsewhere.
    Rig rig;
    // The local copy is from 9:00, older than the backup, so no conflict gets in the way. Its
    // folder has neither the name nor the place a new choice would give.
    const QString root = rig.dir.mkdir(QStringLiteral("elsewhere/My Bali"));
    rig.write([&](Connection& c, const AppDatabaseTables& t) {
        c.insert(t.projects, Project{.id = kProject, .name = "My Bali", .rootPath = root, .storageTarget = "local",
                                     .createdAt = at(9, 0, 0), .updatedAt = at(9, 0, 0)});
    });
    await(restoreArchiveText(rig.db.get(), archiveText(), rig.work()));
    QCOMPARE(rig.all(rig.db->projects).value(0).rootPath, root);
    // The work folder was never needed, and the restore must not create it on the way.
    QVERIFY(!QFileInfo::exists(rig.work()));
    // An existing folder gets its missing subfolders too, not just one that was newly chosen.
    QVERIFY(QFileInfo(root + "/transcript").isDir());
}

// Follows the path from the service: without a Drive connection it fails at once, with one it
// downloads the file and hands the text to the same restore the other tests call directly.
void TestProjectArchive::restoreProjectBackupDownloadsThenRestores() {
    Rig rig;
    PublishService::Services services;
    services.database = rig.db;
    // No connection is set yet, so the file id plays no part. The user is asked to sign in first,
    // through a ValidationFailure.
    const auto none = failureOf<ValidationFailure>(PublishService(services).restoreProjectBackup("f1", rig.work()));
    QVERIFY(none.has_value());
    QCOMPARE(none->message(), QStringLiteral("Login Google di Pengaturan dulu"));

    FakeDriveAccount account;
    const QString folder = account.drive.addFolder(QStringLiteral("Clipvane"));
    const QString id = account.drive.addFile(QStringLiteral("project.json"), folder, archiveText().toUtf8(),
                                             QStringLiteral("application/json"));
    // The connection goes into the services before the second PublishService is built from them.
    services.drive = account.connection;
    const PublishService service(services);
    const ProjectArchive restored = await(service.restoreProjectBackup(id, rig.work()));
    QCOMPARE(restored.projectId(), kProject);
    // The content is fetched exactly once; alt=media is what makes Drive return the file itself
    // instead of its metadata.
    QCOMPARE(account.requestsTo("GET", QStringLiteral("/drive/v3/files/") + id, QStringLiteral("alt=media")), 1);
    QCOMPARE(rig.all(rig.db->reels).size(), 1);

    // A file Drive does not have: the download's failure, and nothing more is written.
    const auto missing = failureOf<NetworkFailure>(service.restoreProjectBackup("no-such-file", rig.work()));
    QVERIFY(missing.has_value());
    // The status code stays visible in the message, so a file that is gone can be told from other
    // network trouble.
    QVERIFY2(missing->message().contains(QStringLiteral("404")), qPrintable(missing->message()));
}

// Q_OBJECT stands in a .cpp file here, so the source that moc generates has to be included below,
// after the class it refers to.
CUTLOOM_TEST_MAIN(TestProjectArchive)
#include "tst_project_archive.moc"
