// Row records and change sets: column maps, time storage, result mapping, JSON form, equality and
// text forms.

#include "app/data/app_database.h"
#include "app/data/database_errors.h"
#include "app/data/rows.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <nlohmann/json.hpp>

using namespace cutloom;
using namespace cutloom::test;
using json = nlohmann::ordered_json;

namespace {

// Column names in the map's own order, values dropped. Callers compare the result with a literal
// list, so a reordered column fails them as surely as a missing one.
QStringList keys(const ColumnMap& map) {
    QStringList out;
    for (const auto& entry : map) {
        out.append(entry.first);
    }
    return out;
}

// Leaves the optional fields unset, so tests can tell a column that is left out from one that is
// written. One flag is false and the other true, to cover both stored forms. The time falls on a
// whole second, since columns keep no finer part.
MediaAsset bareAsset() {
    return MediaAsset{.id = "a", .projectId = "p", .sourceType = "file", .sourceRef = "/src.mp4", .title = "T",
                      .localPath = "/l.mp4", .linked = false, .durationMs = 1500, .hasAudio = true, .sizeBytes = 10,
                      .createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000)};
}

// Parsed with the ordered JSON type, so members keep the order written here. jsonRoundTrip
// compares this with what toJson produces.
json segmentJson() {
    return json::parse(R"({"id":"s","reelId":"r","assetId":"a","type":"clip","position":0,"startMs":100,
                          "endMs":900,"label":"L","cropX":0.25,"cropY":0.5,"manualCrop":true})");
}

// Member order and the explicit nulls both matter: jsonRoundTrip compares the dumped text of this
// object character by character with the output of toJson.
json reelJson() {
    return json::parse(R"({"id":"r","projectId":"p","title":"T","aspectRatio":"portrait9x16","reframe":"autoFace",
                          "facePan":false,"kind":"reel","status":"draft","lastRenderPath":null,"composition":null,
                          "postTitle":null,"postCaption":null,"hashtags":null,"createdAt":1700000000000,
                          "updatedAt":1700000001000})");
}

}  // namespace

// Qt Test runs each slot as a test. A slot with a partner ending in _data runs once for each row
// the partner adds, and QFETCH picks up that row's values by column name. The class is declared in
// a source file, so the moc output has to be included after it.
class TestRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnMapLeavesOutEmptyOptionals();
    void timesAreWholeSecondsReadAsLocal_data();
    void timesAreWholeSecondsReadAsLocal();
    void mapReadsResultRows_data();
    void mapReadsResultRows();
    void mapWithPrefixes();
    void jsonRoundTrip();
    void fromJsonRules_data();
    void fromJsonRules();
    void equalityHashAndText();
    void changeSetColumnMaps();
};

void TestRows::columnMapLeavesOutEmptyOptionals() {
    const MediaAsset asset = bareAsset();
    // Checks order as well as content: the set columns appear in this sequence and the unset
    // optionals have no entry at all.
    QCOMPARE(keys(asset.toColumns()),
             QStringList({"id", "project_id", "source_type", "source_ref", "title", "local_path", "linked",
                          "duration_ms", "has_audio", "size_bytes", "created_at"}));
    // JSON treats empty optionals the other way round from the column map: the member is present
    // and holds null.
    const json j = asset.toJson();
    for (const char* key : {"width", "height", "fps", "videoCodec", "audioCodec", "thumbnailPath", "waveformPath",
                            "stripPath", "proxyPath", "subtitlePath"}) {
        QVERIFY2(j.contains(key) && j[key].is_null(), key);
    }
    // The first 41 characters end just after the f of "file", which is enough to pin the order of
    // the first three members and the lack of spaces.
    QCOMPARE(QString::fromStdString(j.dump()).left(41), QStringLiteral(R"({"id":"a","projectId":"p","sourceType":"f)"));
    // Positions count from zero in the list above: 6 is linked (false) and 8 is has_audio (true).
    QCOMPARE(asset.toColumns().at(6).second, SqlValue(0));  // flags as 0 / 1
    QCOMPARE(asset.toColumns().at(8).second, SqlValue(1));
}

void TestRows::timesAreWholeSecondsReadAsLocal_data() {
    QTest::addColumn<qint64>("writtenMs");
    QTest::addColumn<qint64>("storedSeconds");
    QTest::addColumn<qint64>("readMs");
    QTest::newRow("999 ms past a second") << qint64(1700000000999) << qint64(1700000000) << qint64(1700000000000);
    QTest::newRow("whole second") << qint64(1700000000000) << qint64(1700000000) << qint64(1700000000000);
    // Division drops the fraction toward zero: -1500 ms becomes -1 s, where rounding down would
    // give -2. Reading it back gives -1000 ms.
    QTest::newRow("before 1970, toward 1970") << qint64(-1500) << qint64(-1) << qint64(-1000);
    QTest::newRow("epoch") << qint64(0) << qint64(0) << qint64(0);
}

void TestRows::timesAreWholeSecondsReadAsLocal() {
    QFETCH(qint64, writtenMs);
    QFETCH(qint64, storedSeconds);
    QFETCH(qint64, readMs);
    TempDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("t.sqlite")));
    // Written as UTC on purpose, so the LocalTime check below shows that reading sets the time
    // spec and doesn't merely hand back what was stored.
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(writtenMs, Qt::UTC);
    const auto [stored, row] = await(db.run([&](Connection& c) {
        c.insert(db.projects, Project{.id = "p", .name = "n", .rootPath = "/r", .storageTarget = "local",
                                      .createdAt = written, .updatedAt = written});
        // Reads the same row twice: the raw query shows the number held in the column, and
        // selectRows shows what the mapping makes of it.
        return std::pair(c.queryRaw(QStringLiteral("SELECT created_at FROM projects")).first().value("created_at"),
                         c.selectRows(db.projects).first());
    }));
    QCOMPARE(stored, SqlValue(storedSeconds));
    QCOMPARE(row.createdAt.toMSecsSinceEpoch(), readMs);
    QCOMPARE(row.createdAt.timeSpec(), Qt::LocalTime);
    // JSON carries milliseconds, but the value passed through a column of whole seconds, so
    // nothing is left below 1000. This holds for negative times too: -1000 % 1000 is 0.
    QCOMPARE(row.toJson()["createdAt"].get<qint64>() % 1000, 0);
}

void TestRows::mapReadsResultRows_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QString>("expected");  // field as text, or the failure kind
    QTest::newRow("null width") << "width" << SqlValue() << "null";
    QTest::newRow("null codec") << "video_codec" << SqlValue() << "null";
    QTest::newRow("flag 2 reads true") << "linked" << SqlValue(2) << "true";
    QTest::newRow("flag 0 reads false") << "linked" << SqlValue(0) << "false";
    // Truncated toward zero, not rounded: -12.9 gives -12, not -13.
    QTest::newRow("integer from real truncates") << "duration_ms" << SqlValue(-12.9) << "-12";
    QTest::newRow("integer from text") << "duration_ms" << SqlValue(QStringLiteral("250")) << "250";
    // The whole text must be a number. The leading 12 is not taken on its own.
    QTest::newRow("integer from bad text") << "duration_ms" << SqlValue(QStringLiteral("12x")) << "Format";
    QTest::newRow("real from integer") << "fps" << SqlValue(30) << "30";
    // Integer columns parse text, but real columns refuse it, even when the text is a well-formed
    // number.
    QTest::newRow("real from text") << "fps" << SqlValue(QStringLiteral("29.97")) << "Type";
    QTest::newRow("text from integer") << "title" << SqlValue(42) << "42";
    QTest::newRow("null created_at") << "created_at" << SqlValue() << "Null";
    QTest::newRow("missing title") << "title" << SqlValue() << "Null";
    // The column counts seconds, so this is 8640000000001000 ms, one second past the limit of
    // 8640000000000000 ms on either side of 1970.
    QTest::newRow("time out of range") << "created_at" << SqlValue(qint64(8640000000001)) << "Range";
}

void TestRows::mapReadsResultRows() {
    QFETCH(QString, column);
    QFETCH(SqlValue, value);
    QFETCH(QString, expected);
    // Starts from a row that maps without error and changes one column, so the outcome depends on
    // that column alone. A column the bare asset leaves out, such as width, is added here.
    SqlRow row;
    for (const auto& [name, v] : bareAsset().toColumns()) {
        row.insert(name, v);
    }
    row.insert(column, value);
    // Needed only for its table objects, which hold the mapping. No query is run, so the path need
    // not exist.
    AppDatabase db(QStringLiteral("/nonexistent/unused.sqlite"));
    QString got;
    try {
        const MediaAsset asset = db.mediaAssets.map(row);
        const QString text = asset.toString();
        // Turns the column name into the field name used by toString, for example duration_ms into
        // durationMs.
        const QString field = db.mediaAssets.column(column).def().field;
        // Skips the field name and the two characters of ": ", so start is at the value. The value
        // ends before the next ", name: " or before the closing bracket: from "durationMs: -12,
        // hasAudio: true" the cut leaves "-12".
        const qsizetype start = text.indexOf(field + QStringLiteral(": ")) + field.size() + 2;
        got = text.mid(start, text.indexOf(QRegularExpression(QStringLiteral("(, [a-zA-Z]+: |\\)$)")), start) - start);
    } catch (const RowReadException& e) {
        // Indexed by the numeric value of the failure kind, so the names must stay in the order of
        // that enum. fromJsonRules has the same table.
        static const char* kinds[] = {"Null", "Type", "Range", "Format"};
        got = QString::fromLatin1(kinds[int(e.kind())]);
    }
    QCOMPARE(got, expected);
}

void TestRows::mapWithPrefixes() {
    // One joined result row holds a reel and an export, each under its table's prefix.
    SqlRow row;
    const ReelRow reel{.id = "r", .projectId = "p", .title = "Reel", .aspectRatio = "square1x1", .reframe = "fitBlack",
                       .facePan = true, .kind = "video", .status = "rendered", .lastRenderPath = "/out.mp4",
                       .createdAt = QDateTime::fromSecsSinceEpoch(5), .updatedAt = QDateTime::fromSecsSinceEpoch(6)};
    const ExportRow exported{.id = "e", .reelId = "r", .preset = "tiktok", .status = "uploaded",
                             .createdAt = QDateTime::fromSecsSinceEpoch(7)};
    // Both tables have id, status and created_at columns, so without a prefix the second loop
    // would overwrite the first's values. The dot is part of the key here, while map takes the
    // prefix without it.
    for (const auto& [name, v] : reel.toColumns()) {
        row.insert(QStringLiteral("reels.") + name, v);
    }
    for (const auto& [name, v] : exported.toColumns()) {
        row.insert(QStringLiteral("exports.") + name, v);
    }
    AppDatabase db(QStringLiteral("/nonexistent/unused.sqlite"));
    QCOMPARE(db.reels.map(row, QStringLiteral("reels")), reel);
    QCOMPARE(db.exports.map(row, QStringLiteral("exports")), exported);
    QVERIFY_THROWS_EXCEPTION(RowReadException, db.reels.map(row));  // without the prefix nothing is found
}

void TestRows::jsonRoundTrip() {
    MediaAsset full = bareAsset();
    full.width = 1920;
    full.fps = 29.97;
    full.videoCodec = "h264";
    full.proxyPath = "/proxy.mp4";
    full.analysisError = R"({"reason":"noStrip"})";
    // Some optionals are set and others left empty, so one comparison covers both forms surviving
    // the trip.
    QCOMPARE(MediaAsset::fromJson(full.toJson()), full);
    QCOMPARE(MediaAsset::fromJson(bareAsset().toJson()), bareAsset());
    // A source of an archive written before sources kept their analysis's failure.
    auto older = bareAsset().toJson();
    // Makes sure the member is written even when empty. Otherwise the erase below would change
    // nothing and the check would prove nothing.
    QVERIFY(older.contains("analysisError"));
    older.erase("analysisError");
    QCOMPARE(MediaAsset::fromJson(older), bareAsset());
    const ReelRow reel = ReelRow::fromJson(reelJson());
    QCOMPARE(ReelRow::fromJson(reel.toJson()), reel);
    // Compares text, not values, so member order, nulls and number forms must match the input
    // exactly.
    QCOMPARE(QString::fromStdString(reel.toJson().dump()), QString::fromStdString(reelJson().dump()));
    const ReelSegmentRow segment = ReelSegmentRow::fromJson(segmentJson());
    QCOMPARE(segment.toJson(), segmentJson());
    const TranscriptRow transcript{.assetId = "a", .source = "whisper", .data = "{}", .updatedAt = QDateTime::fromSecsSinceEpoch(1)};
    QCOMPARE(TranscriptRow::fromJson(transcript.toJson()), transcript);
}

void TestRows::fromJsonRules_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("valueJson");  // "missing" removes the member
    QTest::addColumn<QString>("expected");   // field text, or the failure kind
    QTest::newRow("cropX integer widens") << "segment" << "cropX" << "1" << "1";
    QTest::newRow("cropX text") << "segment" << "cropX" << R"("0.5")" << "Type";
    QTest::newRow("label missing") << "segment" << "label" << "missing" << "Type";
    // A required member fails as Type whether it is absent or null. The column mapping reports
    // Null for the same situation.
    QTest::newRow("label null") << "segment" << "label" << "null" << "Type";
    QTest::newRow("position real") << "segment" << "position" << "1.5" << "Type";
    // Written before the manual-crop column existed: read as not set.
    QTest::newRow("manualCrop missing") << "segment" << "manualCrop" << "missing" << "manualCrop: null";
    // JSON flags must be true or false. Numbers are accepted as flags only when read from a
    // database column.
    QTest::newRow("manualCrop as 1") << "segment" << "manualCrop" << "1" << "Type";
    // This is 2^64 - 1, which no signed 64-bit integer can hold. It must be reported, not wrapped
    // round to -1.
    QTest::newRow("position unsigned too big") << "segment" << "position" << "18446744073709551615" << "Range";
    QTest::newRow("createdAt ISO text with zone") << "reel" << "createdAt" << R"("2024-03-01T10:20:30Z")" << "2024-03-01T10:20:30.000Z";
    // Text without a zone reads as local time, so it prints with no suffix. The row above keeps
    // its Z because it stays UTC.
    QTest::newRow("createdAt ISO text local") << "reel" << "createdAt" << R"("2024-03-01T10:20:30")" << "2024-03-01T10:20:30.000";
    QTest::newRow("createdAt bad text") << "reel" << "createdAt" << R"("yesterday")" << "Format";
    // One millisecond past the limit. The next row sits exactly on the limit at the negative end
    // and must be accepted.
    QTest::newRow("createdAt out of range") << "reel" << "createdAt" << "8640000000000001" << "Range";
    QTest::newRow("createdAt at the range end") << "reel" << "createdAt" << "-8640000000000000" << "ok";
    QTest::newRow("facePan as 1") << "reel" << "facePan" << "1" << "Type";
    QTest::newRow("title as number") << "reel" << "title" << "5" << "Type";
    QTest::newRow("lastRenderPath missing") << "reel" << "lastRenderPath" << "missing" << "null";
    QTest::newRow("unknown members ignored") << "reel" << "extra" << R"({"x":1})" << "ok";
}

void TestRows::fromJsonRules() {
    QFETCH(QString, row);
    QFETCH(QString, member);
    QFETCH(QString, valueJson);
    QFETCH(QString, expected);
    json j = row == QLatin1String("segment") ? segmentJson() : reelJson();
    if (valueJson == QLatin1String("missing")) {
        j.erase(member.toStdString());
    } else {
        // The table holds JSON source, so a row picks the type as well as the value: 1 is a
        // number, "0.5" in quotes is a string. An unknown name is added as an extra member.
        j[member.toStdString()] = json::parse(valueJson.toStdString());
    }
    QString got;
    try {
        QString text;
        if (row == QLatin1String("segment")) {
            const ReelSegmentRow r = ReelSegmentRow::fromJson(j);
            if (member == QLatin1String("cropX")) {
                text = QString::number(r.cropX);
            } else if (member == QLatin1String("manualCrop")) {
                text = r.manualCrop ? QStringLiteral("manualCrop: %1").arg(*r.manualCrop) : QStringLiteral("manualCrop: null");
            } else {
                // The rows that get here all expect a failure, so if fromJson wrongly accepts the
                // value, this text won't match the expected kind.
                text = r.toString();
            }
        } else {
            const ReelRow r = ReelRow::fromJson(j);
            // Rows expecting "ok" only show that reading succeeds. They fall through to the last
            // branch and the time itself is not compared.
            if (member == QLatin1String("createdAt") && expected != QLatin1String("ok")) {
                text = r.createdAt.toString(Qt::ISODateWithMs);
            } else if (member == QLatin1String("lastRenderPath")) {
                text = r.lastRenderPath ? *r.lastRenderPath : QStringLiteral("null");
            } else {
                text = QStringLiteral("ok");
            }
        }
        got = text;
    } catch (const RowReadException& e) {
        static const char* kinds[] = {"Null", "Type", "Range", "Format"};
        got = QString::fromLatin1(kinds[int(e.kind())]);
    }
    QCOMPARE(got, expected);
}

void TestRows::equalityHashAndText() {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(100);
    const ScheduleRow a{.id = "s", .reelId = "r", .platform = "tiktok", .scheduledAt = t, .timeZone = "Asia/Jakarta",
                        .remindBeforeMinutes = 15, .status = "scheduled", .snoozedUntil = t, .note = "", .createdAt = t};
    ScheduleRow b = a;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.snoozedUntil = std::nullopt;
    QVERIFY(!(a == b));
    // The same instant as UTC is not the same time value.
    ScheduleRow c = a;
    // QDateTime's own == compares instants and would call these two equal, so row equality has to
    // look at the time spec as well.
    c.createdAt = t.toUTC();
    QVERIFY(!(a == c));
    // NaN equals nothing.
    const GenerationRow g{.id = "g", .kind = "text", .model = "m", .prompt = "p", .costUsd = std::nan(""), .createdAt = t};
    // Compares with a copy: the NaN cost alone makes two otherwise identical rows unequal.
    QVERIFY(!(g == GenerationRow(g)));

    const ReelRow reel = ReelRow::fromJson(reelJson());
    const QString text = reel.toString();
    // Text values print without quotes and empty optionals as null, in field order. The check
    // stops at composition, so the text of later fields, times among them, is not pinned.
    QVERIFY2(text.startsWith(QStringLiteral("ReelRow(id: r, projectId: p, title: T, aspectRatio: portrait9x16, reframe: autoFace, facePan: false, kind: reel, status: draft, lastRenderPath: null, composition: null")), qPrintable(text));
    QVERIFY(text.endsWith(QLatin1Char(')')));
    // The outer brackets keep the commas inside the braces from being read as extra macro
    // arguments.
    QCOMPARE((SettingRow{.key = "k", .value = "v"}.toString()), QStringLiteral("SettingRow(key: k, value: v)"));
    QVERIFY(a.toString().contains(QStringLiteral(", remindBeforeMinutes: 15, ")));
}

void TestRows::changeSetColumnMaps() {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(60);
    ProjectsCompanion rename;
    // Set before name, yet updated_at comes second in the map: columns follow the table's order,
    // not the order of assignment.
    rename.updatedAt = t;
    rename.name = "New";
    QCOMPARE(rename.toColumns(), (ColumnMap{{"name", SqlValue(QStringLiteral("New"))}, {"updated_at", SqlValue(60)}}));

    ReelsCompanion clearTitle;
    // A change set tells three states apart: absent leaves the column out, null writes NULL, and a
    // value writes that value. Here the column must appear, holding null.
    clearTitle.postTitle = Value<QString>::null();
    QCOMPARE(clearTitle.toColumns(), (ColumnMap{{"post_title", SqlValue()}}));
    QVERIFY(ReelsCompanion().toColumns().isEmpty());

    // Without the last argument language stays absent, so the insert doesn't name the column.
    // Passing an explicit null below puts it in third place, after asset_id and source.
    const auto noLanguage = TranscriptsCompanion::insert("a", "whisper", "{}", t);
    QVERIFY(!keys(noLanguage.toColumns()).contains(QStringLiteral("language")));
    const auto nullLanguage = TranscriptsCompanion::insert("a", "whisper", "{}", t, Value<QString>::null());
    const QPair<QString, SqlValue> languageEntry{QStringLiteral("language"), SqlValue()};
    QCOMPARE(nullLanguage.toColumns().at(2), languageEntry);

    ExportsCompanion e1;
    e1.status = "uploaded";
    e1.driveLink = "https://drive/x";
    // Same fields as e1, assigned in reverse. Neither equality nor the hash may depend on that
    // order.
    ExportsCompanion e2;
    e2.driveLink = "https://drive/x";
    e2.status = "uploaded";
    QCOMPARE(e1, e2);
    QCOMPARE(qHash(e1), qHash(e2));
    // Absent in e1, set to null in e2: these count as different changes.
    e2.localPath = Value<QString>::null();
    QVERIFY(!(e1 == e2));

    const auto setting = SettingsCompanion::insert("locale", "en");
    QCOMPARE(keys(setting.toColumns()), QStringList({"key", "value"}));
    // The text form also shows fields that are not set, so rowid appears here although the column
    // map above leaves it out.
    QCOMPARE(setting.toString(), QStringLiteral("SettingsCompanion(key: Value(locale), value: Value(en), rowid: Value.absent())"));

    // The empty label is still a value, so its column is kept. The manual-crop column isn't given
    // and doesn't appear.
    const auto segment = ReelSegmentsCompanion::insert("s", "r", "a", "hook", 0, 10, 20, QString(""), 0.5, 0.5);
    QCOMPARE(keys(segment.toColumns()),
             QStringList({"id", "reel_id", "asset_id", "type", "position", "start_ms", "end_ms", "label", "crop_x", "crop_y"}));
}

CUTLOOM_TEST_MAIN(TestRows)
#include "tst_rows.moc"
