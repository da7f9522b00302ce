// Export presets: the built-ins, one stored object read by its rules, stored lists with entries the
// reader refuses (skipped, the rest kept in order), the written form and its round trip, and the
// line the export dialog shows for a preset.

#include "app/data/shell_settings.h"
#include "app/publish/export_preset.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Checks export presets from both ends: what the application ships, and what it reads from and
// writes to the stored settings text. Slots with a _data twin run once per row of that table, and
// the enums are declared as metatypes so that they can be columns in it. A row's text goes through
// the reader, and the result is compared with the row's remaining columns. The slots share no
// fixture or state, so they need no order among themselves.
Q_DECLARE_METATYPE(OutputResolution)
Q_DECLARE_METATYPE(RenderQuality)
Q_DECLARE_METATYPE(VideoCodec)

class TestExportPreset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInsInDialogOrder();
    void oneObject_data();
    void oneObject();
    void storedListSkipsBadEntries_data();
    void storedListSkipsBadEntries();
    void writtenFormReadsBack();
    void presetLine_data();
    void presetLine();
};

void TestExportPreset::builtInsInDialogOrder() {
    const auto& b = builtInExportPresets();
    // The ids are compared as one ordered list, so a moved, added or dropped built-in fails here.
    // presetLine_data relies on the same positions, 0 for tiktok and 3 for uhd.
    QStringList ids;
    for (const auto& p : b) ids << p.id;
    QCOMPARE(ids, (QStringList{"tiktok", "reels", "shorts", "uhd"}));
    QCOMPARE(b[2], (ExportPreset{OutputResolution::r1080, "shorts", "YouTube Shorts (60 fps)", 60, RenderQuality::high,
                                 VideoCodec::h264}));
    QCOMPARE(b[3], (ExportPreset{OutputResolution::r2160, "uhd", "4K (60 fps)", 60, RenderQuality::high, VideoCodec::h264}));
    // The built-ins are never part of what is stored.
    QCOMPARE(encodeExportPresets({}), QStringLiteral("[]"));
}

// Rows with read set to false still have to fill the remaining columns. Their 0 and default enums
// are fillers that oneObject doesn't look at.
void TestExportPreset::oneObject_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("fps");
    QTest::addColumn<RenderQuality>("quality");
    QTest::addColumn<VideoCodec>("codec");
    QTest::addColumn<OutputResolution>("resolution");
    const auto std_ = RenderQuality::standard;
    const auto h264 = VideoCodec::h264;
    const auto r1080 = OutputResolution::r1080;
    QTest::newRow("only id and name") << R"({"id":"a","name":"A"})" << true << 30 << std_ << h264 << r1080;
    QTest::newRow("all members") << R"({"id":"a","name":"A","fps":50,"q":"high","codec":"hevc","res":"r1440"})" << true
                                 << 50 << RenderQuality::high << VideoCodec::hevc << OutputResolution::r1440;
    // 29.97 becomes 29. Rounding would give 30, which is also the default and would hide a dropped
    // value.
    QTest::newRow("fraction dropped") << R"({"id":"a","name":"A","fps":29.97})" << true << 29 << std_ << h264 << r1080;
    // A null counts as a missing member and gives the default 30, while a string in the same place
    // refuses the whole object.
    QTest::newRow("null fps") << R"({"id":"a","name":"A","fps":null})" << true << 30 << std_ << h264 << r1080;
    // A text that names no known value falls back to the default for that member, so the preset
    // itself is still read.
    QTest::newRow("unknown names") << R"({"id":"a","name":"A","q":"ultra","codec":"av1","res":"r8k"})" << true << 30
                                   << std_ << h264 << r1080;
    // A number for q only falls back to standard. The same mistake in res refuses the object, as a
    // later row shows.
    QTest::newRow("q of another type") << R"({"id":"a","name":"A","q":2})" << true << 30 << std_ << h264 << r1080;
    QTest::newRow("no id") << R"({"name":"A"})" << false << 0 << std_ << h264 << r1080;
    QTest::newRow("id a number") << R"({"id":7,"name":"A"})" << false << 0 << std_ << h264 << r1080;
    QTest::newRow("no name") << R"({"id":"a"})" << false << 0 << std_ << h264 << r1080;
    QTest::newRow("fps a string") << R"({"id":"a","name":"A","fps":"30"})" << false << 0 << std_ << h264 << r1080;
    // 0.5 loses its fraction first and becomes 0, which is refused. A check made before the cut
    // would let it pass.
    QTest::newRow("fps zero") << R"({"id":"a","name":"A","fps":0.5})" << false << 0 << std_ << h264 << r1080;
    QTest::newRow("res a number") << R"({"id":"a","name":"A","res":1080})" << false << 0 << std_ << h264 << r1080;
    QTest::newRow("not an object") << R"(["a","A"])" << false << 0 << std_ << h264 << r1080;
}

void TestExportPreset::oneObject() {
    QFETCH(QString, json);
    QFETCH(bool, read);
    // parse throws on malformed text, so the rows must hold valid JSON. Broken text is covered by
    // the stored list instead.
    const auto p = ExportPreset::fromJson(nlohmann::ordered_json::parse(json.toStdString()));
    QCOMPARE(p.has_value(), read);
    // A refused object has no value to dereference, so the comparisons below are for read rows
    // only.
    if (!read) return;
    QFETCH(int, fps);
    QFETCH(RenderQuality, quality);
    QFETCH(VideoCodec, codec);
    QFETCH(OutputResolution, resolution);
    QCOMPARE(p->id, QStringLiteral("a"));
    QCOMPARE(p->name, QStringLiteral("A"));
    QCOMPARE(p->fps, fps);
    QCOMPARE(p->quality, quality);
    QCOMPARE(p->codec, codec);
    QCOMPARE(p->resolution, resolution);
}

void TestExportPreset::storedListSkipsBadEntries_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("ids");
    // QString() is null while the next row's text is empty but not null. The slot tells them apart
    // with isNull.
    QTest::newRow("no value") << QString() << QStringList();
    QTest::newRow("empty text") << QString("") << QStringList();
    QTest::newRow("not JSON") << QString("[{") << QStringList();
    QTest::newRow("an object, not an array") << QString(R"({"id":"a","name":"A"})") << QStringList();
    // Five entries go in. 42 is no object, the third has no id and custom_2 has a text for fps,
    // which leaves custom_1 and custom_3.
    QTest::newRow("bad entries among good ones")
        << QString(R"([{"id":"custom_1","name":"One"},42,{"name":"no id"},{"id":"custom_2","name":"Two","fps":"x"},)"
                   R"({"id":"custom_3","name":"Three","res":"r720"}])")
        << QStringList{"custom_1", "custom_3"};
    QTest::newRow("same name as a built-in") << QString(R"([{"id":"custom_9","name":"TikTok"}])")
                                             << QStringList{"custom_9"};
}

void TestExportPreset::storedListSkipsBadEntries() {
    QFETCH(QString, stored);
    QFETCH(QStringList, ids);
    // A null text becomes nullopt here and a missing settings key below, so both readers meet the
    // case of nothing stored.
    const auto read = decodeExportPresets(stored.isNull() ? std::nullopt : std::optional<QString>(stored));
    QStringList got;
    for (const auto& p : read) got << p.id;
    QCOMPARE(got, ids);
    // The settings' reader gives the same.
    ShellSettings settings(stored.isNull() ? QHash<QString, QString>{} : QHash<QString, QString>{{"export_presets", stored}});
    QCOMPARE(readCustomExportPresets(settings), read);
}

void TestExportPreset::writtenFormReadsBack() {
    // Two ids one millisecond apart must stay distinct, and the quotes in the second name have to
    // survive escaping.
    const QList<ExportPreset> list{
        {OutputResolution::r720, customPresetId(1765000000000), "Hemat", 24, RenderQuality::draft, VideoCodec::hevc},
        {OutputResolution::r2160, customPresetId(1765000000001), "Besar \"4K\"", 60, RenderQuality::high, VideoCodec::h264},
    };
    const QString text = encodeExportPresets(list);
    // Fixes the member order of the text, which starts with id and ends with res although the
    // struct starts with the resolution.
    QVERIFY(text.startsWith(QStringLiteral(R"([{"id":"custom_1765000000000","name":"Hemat","fps":24,"q":"draft","codec":"hevc","res":"r720"},)")));
    // Compact: no space after a separator, no line break.
    QVERIFY(!text.contains(QStringLiteral("\": ")) && !text.contains(QStringLiteral(", \"")));
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QCOMPARE(decodeExportPresets(text), list);
}

void TestExportPreset::presetLine_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::newRow("tiktok") << 0 << "TikTok • 1080p • 30fps • H.264 • standard";
    QTest::newRow("uhd") << 3 << "4K (60 fps) • 4K (2160p) • 60fps • H.264 • high";
    QTest::newRow("custom hevc at 2K") << -1 << "Mine • 2K (1440p) • 25fps • HEVC (H.265) • draft";
}

void TestExportPreset::presetLine() {
    QFETCH(int, index);
    QFETCH(QString, line);
    // An index of -1 selects the custom preset built here. Other rows must stay within the four
    // built-ins.
    const ExportPreset p = index >= 0 ? builtInExportPresets()[index]
                                      : ExportPreset{OutputResolution::r1440, "custom_1", "Mine", 25, RenderQuality::draft,
                                                     VideoCodec::hevc};
    QCOMPARE(exportPresetLine(p), line);
}

CUTLOOM_TEST_MAIN(TestExportPreset)
#include "tst_export_preset.moc"
