// Stored reels whose times lie beyond what the program can show and render (a document's clip end,
// hold or gap, a multicam offset, a segment row's start and end), read from the database as the
// editor and the render read them, and restored from a backup: the main track and the render command
// are worked out within the bound of a reel's times, never from a wrapped sum. The sanitizer build
// runs this suite too, where an overflow on the way ends it.

#include "app/core/app_failure.h"
#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/model/main_track.h"
#include "app/model/reel_document.h"
#include "app/publish/project_archive.h"
#include "app/publish/project_backups.h"
#include "app/render/reel_command.h"
#include "tests/support/backup_json.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QRegularExpression>
#include <limits>
#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;
using nlohmann::ordered_json;

namespace {

const QString kProject = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");
const QString kAsset = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
const QString kMaster = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000002");
const QString kReel = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000001");
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
// The bound of a reel's times: 960 hours.
constexpr qint64 kBound = 3'456'000'000;

const QDateTime kAt(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);

// Segment i of the reel: its id is also the key of the document's fx and gaps entries.
QString segmentId(int i) { return QStringLiteral("c3c3c3c3-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

struct StoredReel {
    QString document;
    QList<std::pair<qint64, qint64>> segments;  // start, end
};

QList<ReelSegmentRow> segmentRows(const StoredReel& reel) {
    QList<ReelSegmentRow> rows;
    for (int i = 0; i < reel.segments.size(); ++i) {
        rows.append(ReelSegmentRow{.id = segmentId(i), .reelId = kReel, .assetId = kAsset, .type = "clip", .position = i,
                                   .startMs = reel.segments[i].first, .endMs = reel.segments[i].second, .label = "",
                                   .cropX = 0.5, .cropY = 0.5});
    }
    return rows;
}

MediaAsset asset(const QString& id, const QString& root) {
    return MediaAsset{.id = id, .projectId = kProject, .sourceType = "local", .sourceRef = id, .title = id,
                      .localPath = root + "/source/" + id + ".mp4", .durationMs = 5000, .hasAudio = true, .createdAt = kAt};
}

ReelRow reelRow(const StoredReel& reel) {
    return ReelRow{.id = kReel, .projectId = kProject, .title = "Sunset", .aspectRatio = "portrait9x16", .reframe = "center",
                   .kind = "reel", .status = "draft", .composition = reel.document, .createdAt = kAt, .updatedAt = kAt};
}

// The backup of the project holding the reel, as a restore receives it.
QString backupText(const StoredReel& reel) {
    ordered_json a = backupHead(kProject, "Bali", "2024-05-01T10:00:00.000");
    ordered_json assets = ordered_json::array();
    for (const QString& id : {kAsset, kMaster}) {
        ordered_json row = asset(id, QString()).toJson();
        row["localPath"] = ("source/" + id + ".mp4").toStdString();
        assets.push_back(row);
    }
    a["assets"] = assets;
    a["reels"] = ordered_json::array({reelRow(reel).toJson()});
    a["segments"] = ordered_json::array();
    for (const ReelSegmentRow& row : segmentRows(reel)) a["segments"].push_back(row.toJson());
    return QString::fromStdString(a.dump());
}

// A document whose every piece (of `count`) has these fx and gaps entries.
QString everyPiece(int count, const char* fx, const char* gap) {
    ordered_json d = ordered_json::object();
    for (int i = 0; i < count; ++i) {
        const std::string id = segmentId(i).toStdString();
        if (fx) d["fx"][id] = ordered_json::parse(fx);
        if (gap) d["gaps"][id] = ordered_json::parse(gap);
    }
    return QString::fromStdString(d.dump());
}

// Every count of samples and frames the graph cuts to.
QList<qint64> cutCounts(const QString& graph) {
    static const QRegularExpression count(QStringLiteral("(?:end_sample|whole_len|end_frame|ns)=(-?[0-9]+)"));
    QList<qint64> counts;
    for (auto it = count.globalMatch(graph); it.hasNext();) {
        bool ok = false;
        counts.append(it.next().captured(1).toLongLong(&ok));
        if (!ok) counts.append(-1);  // beyond 64 bits: no count the program writes
    }
    return counts;
}

}  // namespace

Q_DECLARE_METATYPE(StoredReel)

class TestStoredReelTimes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reelTimes_data();
    void reelTimes();
};

void TestStoredReelTimes::reelTimes_data() {
    QTest::addColumn<bool>("fromBackup");
    QTest::addColumn<StoredReel>("reel");
    QTest::addColumn<qint64>("duration");  // of the reel's render; -1: a backup refused
    const QList<std::pair<qint64, qint64>> oneSecond{{0, 1000}};
    QList<std::pair<qint64, qint64>> manyPieces;
    for (int i = 0; i < 512; ++i) manyPieces.append({0, 1000});
    const struct {
        const char* name;
        StoredReel reel;
        qint64 duration;
        qint64 durationFromBackup;
    } cases[] = {
        {"a 1 s piece and a text ending at 2^53",
         {R"({"texts":[{"id":"t","text":"x","s":0,"e":9007199254740992}]})", oneSecond}, kBound, kBound},
        {"a hold of 2^53", {everyPiece(1, R"({"hold":9007199254740992})", nullptr), oneSecond}, 1000 + kBound,
         1000 + kBound},
        {"a gap of the largest 64-bit integer", {everyPiece(1, nullptr, "9223372036854775807"), oneSecond},
         kBound + 1000, kBound + 1000},
        {"512 pieces, each with a hold and a gap of 2^53",
         {everyPiece(512, R"({"hold":9007199254740992})", "9007199254740992"), manyPieces}, 512 * (2 * kBound + 1000),
         512 * (2 * kBound + 1000)},
        {"a multicam offset of the smallest 64-bit integer",
         {QStringLiteral(R"({"mc":{"master":"%1","offsets":{"%2":-9223372036854775808}}})").arg(kMaster, kAsset),
          oneSecond},
         1000, 1000},
        {"a segment over the whole 64-bit range", {QStringLiteral("{}"), {{kInt64Min, kInt64Max}}}, 2 * kBound, -1},
    };
    for (const auto& c : cases) {
        QTest::addRow("%s, database", c.name) << false << c.reel << c.duration;
        QTest::addRow("%s, backup", c.name) << true << c.reel << c.durationFromBackup;
    }
}

void TestStoredReelTimes::reelTimes() {
    QFETCH(bool, fromBackup);
    QFETCH(StoredReel, reel);
    QFETCH(qint64, duration);
    TempDir dir;
    AppDatabase db(dir.filePath("cutloom.sqlite"));
    const QString work = dir.mkdir(QStringLiteral("work"));
    if (fromBackup) {
        const auto restored = restoreArchiveText(&db, backupText(reel), work);
        if (duration < 0) {
            const auto refused = failureOf<ValidationFailure>(restored);
            QVERIFY2(refused.has_value(), "the backup was not refused");
            QVERIFY2(refused->message().contains(QLatin1String("segment 1")), qPrintable(refused->message()));
            QVERIFY2(refused->message().contains(QLatin1String("beyond 960 hours")), qPrintable(refused->message()));
            QVERIFY(await(db.run([&db](Connection& c) { return c.selectRows(db.reels); })).isEmpty());
            return;
        }
        await(restored);
    } else {
        const QString root = dir.mkdir(QStringLiteral("work/Bali"));
        await(db.run([&](Connection& c) {
            c.insert(db.projects, Project{.id = kProject, .name = "Bali", .rootPath = root, .storageTarget = "local",
                                          .createdAt = kAt, .updatedAt = kAt});
            c.insert(db.mediaAssets, asset(kAsset, root));
            c.insert(db.mediaAssets, asset(kMaster, root));
            c.insert(db.reels, reelRow(reel));
            for (const ReelSegmentRow& row : segmentRows(reel)) c.insert(db.reelSegments, row);
        }));
    }

    const ReelRepository reels(&db);
    const std::optional<ReelDraft> draft = await(reels.loadDraft(kReel));
    QVERIFY(draft.has_value());
    QCOMPARE(draft->segments.size(), std::size_t(reel.segments.size()));
    const ReelDocument document = await(reels.loadReelDocument(kReel));
    for (const ReelSegment& s : draft->segments) {
        QVERIFY2(s.startMs >= -kBound && s.endMs <= kBound, qPrintable(QStringLiteral("%1..%2").arg(s.startMs).arg(s.endMs)));
    }

    // Both worked out before either is compared: in the sanitizer build an overflow in the render's
    // arithmetic ends the case even where the main track's length already came out wrong.
    const MainTrack track = MainTrack::build(*draft, document);
    ReelCommandInputs in;
    in.draft = *draft;
    in.document = document;
    in.sources = {{kAsset, SourceMedia{QStringLiteral("/media/a.mp4"), true}},
                  {kMaster, SourceMedia{QStringLiteral("/media/master.mp4"), true}}};
    in.videoEncoderArgs = {QStringLiteral("-c:v"), QStringLiteral("libx264")};
    in.outputPath = QStringLiteral("/out/reel.mp4");
    const ReelCommand command = buildReelCommand(in);
    QCOMPARE(track.durationMs(), duration);
    QCOMPARE(command.durationMs, duration);
    // No count of samples or frames reaches past the reel's end on the output grid (48 samples a ms).
    for (const qint64 count : cutCounts(filterGraphOf(command.args))) {
        QVERIFY2(count >= 0 && count <= (duration + 1000) * 48, qPrintable(QString::number(count)));
    }
}

CUTLOOM_TEST_MAIN(TestStoredReelTimes)
#include "tst_stored_reel_times.moc"
