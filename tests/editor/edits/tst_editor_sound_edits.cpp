// The controller's edits of the sound panels: the multicam group set and removed as one undo step,
// the auto-switch's choices applied to the grouped pieces (whole pieces, moments inside a piece at
// its speed, pieces outside the group, one undo step), and beat markers (the 50 ms rule, negative
// times, sorting, nothing committed when nothing is new).

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// The tables use these vectors as columns, and addColumn and QFETCH pass each value through Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::vector<AngleChoice>)
Q_DECLARE_METATYPE(std::vector<qint64>)

namespace {

// Master a1, a2 heard 1500 ms later in its file.
MulticamSync group() {
    MulticamSync sync;
    sync.masterId = QStringLiteral("a1");
    // A moment of a1 is found in a2 at its own time plus 1500, so master 8000 is a2 9500. The
    // expected source ranges in the auto-switch table rest on this number.
    sync.offsetsMs = {{QStringLiteral("a2"), 1500}};
    return sync;
}

ReelDocument withGroup(ReelDocument doc = ReelDocument()) {
    return doc.copyWith({.multicamSync = [] { return std::optional<MulticamSync>(group()); }});
}

// Reads "id:asset:source start:source end". The asset comes second in the text but last in the
// call to piece(). The field count is not checked, so a row needs all four parts or the indexing
// runs past the list.
ReelSegment parsePiece(const QString& text) {
    const QStringList f = text.split(':');
    return piece(f[0], f[2].toLongLong(), f[3].toLongLong(), SegmentType::clip, f[1]);
}

// "asset:source start:source end@reel start" for every placement of the main track.
QStringList placements(const EditorController& c) {
    QStringList out;
    for (const MainTrackPlacement& p : c.mainTrack().placements) {
        // Joins the source range to the reel start, so one comparison catches a wrong offset, a
        // wrong cut and a piece that moved on the reel.
        out << QStringLiteral("%1:%2:%3@%4").arg(p.segment.assetId).arg(p.segment.startMs).arg(p.segment.endMs).arg(p.startMs);
    }
    return out;
}

}  // namespace

class TestEditorSoundEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void multicamGroupIsOneUndoStep();
    void autoSwitch_data();
    void autoSwitch();
    void autoSwitchIsOneUndoStep();
    void autoSwitchWithoutGroupDoesNothing();
    void beatMarkers_data();
    void beatMarkers();
};

// Setting and removing the group are two edits, and each must be undoable by itself.
void TestEditorSoundEdits::multicamGroupIsOneUndoStep() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("p1", 0, 5000)}));
    c.setMulticamGroup(group());
    QCOMPARE(c.document().multicamSync, std::optional<MulticamSync>(group()));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    f.advanceMs(2000);
    c.setMulticamGroup(std::nullopt);
    QCOMPARE(c.document().multicamSync, std::nullopt);
    QCOMPARE(c.undoList().size(), std::size_t(2));
    // The first undo brings back the group that was removed, the second returns to the opening
    // state without one.
    c.undo();
    QCOMPARE(c.document().multicamSync, std::optional<MulticamSync>(group()));
    c.undo();
    QCOMPARE(c.document().multicamSync, std::nullopt);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorSoundEdits::autoSwitch_data() {
    QTest::addColumn<QStringList>("pieces");
    // Speed of the second piece; rows with a single piece never use it.
    QTest::addColumn<double>("secondSpeed");
    QTest::addColumn<std::vector<AngleChoice>>("choices");
    // The expected return value. A piece whose opening angle changes counts once and so does each
    // switch inside a piece: in the "opening angle" row p2 opens on a2 and returns to a1 at 9000,
    // which makes 2.
    QTest::addColumn<int>("count");
    // Reel lengths must survive a switch. In the speed 2 row master 62000-70000 becomes a2
    // 63500-71500, still 8000 source ms, and starts at reel 16000.
    QTest::addColumn<QStringList>("after");

    // Master loudest throughout: the piece showing a2 switches whole, the master's piece stays.
    QTest::newRow("master throughout")
        << QStringList{"p1:a2:1500:6500", "p2:a1:5000:10000"} << 1.0 << std::vector<AngleChoice>{{0, "a1"}} << 1
        << QStringList{"a1:0:5000@0", "a1:5000:10000@5000"};
    // A choice at master 62000 inside a piece of master 60000-70000 placed at 15000 at speed 2 is
    // planned at 15000 + round(2000 / 2).
    QTest::newRow("moment inside a piece at speed 2")
        << QStringList{"p1:a1:0:15000", "p2:a1:60000:70000"} << 2.0
        << std::vector<AngleChoice>{{0, "a1"}, {62000, "a2"}} << 1
        << QStringList{"a1:0:15000@0", "a1:60000:62000@15000", "a2:63500:71500@16000"};
    // The opening angle is the last choice at or before the piece's start.
    QTest::newRow("opening angle of a later piece")
        << QStringList{"p1:a1:0:4000", "p2:a1:8000:12000"} << 1.0
        << std::vector<AngleChoice>{{0, "a1"}, {4000, "a2"}, {9000, "a1"}} << 2
        << QStringList{"a1:0:4000@0", "a2:9500:10500@4000", "a1:9000:12000@5000"};
    // Pieces of a source outside the group are left alone.
    QTest::newRow("piece outside the group")
        << QStringList{"p1:a3:0:5000"} << 1.0 << std::vector<AngleChoice>{{0, "a2"}} << 0
        << QStringList{"a3:0:5000@0"};
    // With no choice there is no opening angle either, so a piece showing a2 is not moved to the
    // master.
    QTest::newRow("no choices") << QStringList{"p1:a2:1500:6500"} << 1.0 << std::vector<AngleChoice>{} << 0
                                << QStringList{"a2:1500:6500@0"};
}

void TestEditorSoundEdits::autoSwitch() {
    QFETCH(QStringList, pieces);
    QFETCH(double, secondSpeed);
    QFETCH(std::vector<AngleChoice>, choices);
    QFETCH(int, count);
    QFETCH(QStringList, after);
    EditorFixture f;
    std::vector<ReelSegment> segments;
    for (const QString& p : pieces) segments.push_back(parsePiece(p));
    ReelDocument doc = withGroup();
    // Guards segments[1], which the single-piece rows do not have.
    if (segments.size() > 1) {
        SourceAdjustments fast;
        fast.speed = secondSpeed;
        doc = doc.withSourceAdjustments(segments[1].id, fast);
    }
    // Group and speed are in the document before it is opened, so the auto-switch is the first
    // edit the controller sees.
    EditorController& c = f.open(draftOf(segments), doc);
    QCOMPARE(c.autoSwitchAngles(choices), count);
    QCOMPARE(placements(c), after);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorSoundEdits::autoSwitchIsOneUndoStep() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("p1", 0, 4000, SegmentType::clip, "a1"),
                                          piece("p2", 8000, 12000, SegmentType::clip, "a1")}),
                                 withGroup());
    const QStringList before = placements(c);
    // Same choices as the "opening angle" row: two switches that also cut p2 in two, yet a single
    // undo has to take back all of it.
    QCOMPARE(c.autoSwitchAngles({{0, "a1"}, {4000, "a2"}, {9000, "a1"}}), 2);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QCOMPARE(placements(c), before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorSoundEdits::autoSwitchWithoutGroupDoesNothing() {
    EditorFixture f;
    // The piece shows a2 and the choice asks for a1, so with a group this would be a switch.
    // Without one there is no offset to translate the source times.
    EditorController& c = f.open(draftOf({piece("p1", 0, 4000, SegmentType::clip, "a2")}));
    const EditorSnapshot before = c.current();
    // Created after the reel is opened, so it records the signals of the call under test and not
    // those of the setup.
    QSignalSpy changed(&c, &EditorController::changed);
    QCOMPARE(c.autoSwitchAngles({{0, "a1"}}), 0);
    CHECK_NOTHING_COMMITTED(f, c, before, changed);
}

void TestEditorSoundEdits::beatMarkers_data() {
    QTest::addColumn<std::vector<qint64>>("markers");
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<int>("added");
    QTest::addColumn<std::vector<qint64>>("after");
    using T = std::vector<qint64>;
    // The limit is inclusive and works on both sides: 1050 and 950 are each exactly 50 ms from
    // 1000.
    QTest::newRow("50 ms from a marker is that marker") << T{1000} << T{1050, 950} << 0 << T{1000};
    QTest::newRow("51 ms away is a new one") << T{1000} << T{1051, 949} << 2 << T{949, 1000, 1051};
    // -10 must be dropped before the distance rule is applied; kept as a marker, it would swallow
    // 0, which is 10 ms away.
    QTest::newRow("negative times are skipped") << T{} << T{-10, 0} << 1 << T{0};
    // 540 is 40 ms from the 500 just added and is dropped. 600 is measured against 500, not
    // against the dropped 540, and is kept.
    QTest::newRow("near one added in the same call") << T{} << T{500, 540, 600} << 2 << T{500, 600};
    QTest::newRow("kept ascending") << T{300} << T{900, 100} << 2 << T{100, 300, 900};
    QTest::newRow("the same beats again add nothing") << T{100, 900} << T{100, 900} << 0 << T{100, 900};
}

void TestEditorSoundEdits::beatMarkers() {
    QFETCH(std::vector<qint64>, markers);
    QFETCH(std::vector<qint64>, times);
    QFETCH(int, added);
    QFETCH(std::vector<qint64>, after);
    EditorFixture f;
    ReelDocument doc;
    doc.beatMarkers = markers;
    EditorController& c = f.open(draftOf({piece("p1", 0, 5000)}), doc);
    QCOMPARE(c.addBeatMarkers(times), added);
    QCOMPARE(c.document().beatMarkers, after);
    // However many markers a call adds, it makes one undo step; a call that adds none makes no
    // step.
    QCOMPARE(c.undoList().size(), std::size_t(added > 0 ? 1 : 0));
    CHECK_FIXTURE_CONSISTENT(f);
}

CUTLOOM_TEST_MAIN(TestEditorSoundEdits)
#include "tst_editor_sound_edits.moc"
