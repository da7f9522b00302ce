// The track list on a controller over a real temporary database: changing a track's flags, name
// and mix (the main track's settings apart from the list), deleting a track with every clip on it
// in one undo step, moving a track within the list, and the refusals that record nothing.

#include "app/render/overlay_filters.h"
#include "tests/editor/edits/cut_builders.h"

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The ids come in list order, so comparing two results checks the order as well as the membership.
// The main track is not among them, because it is kept in mainTrack and not in tracks.
QStringList trackIds(const ReelDocument& d) {
    QStringList ids;
    for (const TimelineTrack& t : d.tracks) ids << t.id;
    return ids;
}

// Every clip id of the document, kind by kind.
QStringList clipIds(const ReelDocument& d) {
    // The order of kinds here is the order in which deleteTrack_data must spell what is left. For
    // the whole of busyDocument it reads tx, st, mv, ov, ov2, snd, fx.
    QStringList ids;
    for (const auto& c : d.texts) ids << c.id;
    for (const auto& c : d.images) ids << c.id;
    for (const auto& c : d.videos) ids << c.id;
    for (const auto& c : d.audio) ids << c.id;
    for (const auto& c : d.effects) ids << c.id;
    return ids;
}

// The five tracks of every kind and a second video track "v2", with two clips on v1 (an overlay
// and an image), one on each other track, and a group of the overlay with the text.
ReelDocument busyDocument() {
    ReelDocument doc;
    doc.tracks = everyTrack();
    // Appended last, which makes the list v1 s1 t1 au1 e1 v2. The indices and orders in
    // moveTrack_data are written against it.
    doc.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    doc.videos = {videoClip(QStringLiteral("ov"), 1000, 2000), videoClip(QStringLiteral("ov2"), 0, 1000)};
    // Only "ov2" is moved to v2; "ov" stays on the track the builder gave it, v1.
    doc.videos.back().trackId = QStringLiteral("v2");
    ImageClip onVideo = imageClip(QStringLiteral("mv"), 3000, 4000);
    // Puts an image on a video track, so deleting v1 has to take clips of two kinds.
    onVideo.trackId = QStringLiteral("v1");
    doc.images = {imageClip(QStringLiteral("st"), 0, 1000), onVideo};
    doc.texts = {textClip(QStringLiteral("tx"), 0, 1000)};
    doc.audio = {audioClip(QStringLiteral("snd"), 0, 1000)};
    doc.effects = {effectClip(QStringLiteral("fx"), 0, 500)};
    // The sizes matter for deleteTrack: the pair falls below two members as soon as either clip
    // goes and is dropped, while the group of three survives the loss of one, for example "mv", as
    // a pair.
    doc.groups = {QStringList{QStringLiteral("ov"), QStringLiteral("tx")},
                  QStringList{QStringLiteral("st"), QStringLiteral("snd"), QStringLiteral("mv")}};
    return doc;
}

ReelDraft onePiece() { return draftOf({piece(QStringLiteral("p1"), 0, 10000)}); }

}  // namespace

// Each test opens a fixture of its own, so nothing carries over from one data row to the next. Qt
// Test runs a slot once for each row of the _data slot with the same name.
class TestEditorTracks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateTrack_data();
    void updateTrack();
    void updateTrackRefusals_data();
    void updateTrackRefusals();
    void mixerDragIsOneUndoStep();
    void deleteTrack_data();
    void deleteTrack();
    void deleteTrackRefusals_data();
    void deleteTrackRefusals();
    void moveTrack_data();
    void moveTrack();
};

// ---- updateTrack ----

void TestEditorTracks::updateTrack_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("change");
    QTest::newRow("lock a track") << "au1" << "lock";
    QTest::newRow("rename a track") << "t1" << "rename";
    QTest::newRow("mute the main track") << "__main__" << "mute";
    QTest::newRow("hide the main track") << "__main__" << "hide";
    QTest::newRow("solo a track") << "v2" << "solo";
}

// Copies the stored track, changes one field and hands the whole track back, since updateTrack
// takes a complete track and finds its target by the id inside it.
void TestEditorTracks::updateTrack() {
    QFETCH(QString, id);
    QFETCH(QString, change);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    const EditorSnapshot before = c.current();
    const bool main = id == kMainTrackId;
    // layerById finds nothing for the main track, which is not in the list, so it is read from
    // mainTrack. The other ids must exist in busyDocument, because the pointer is dereferenced
    // unchecked.
    TimelineTrack t = main ? c.document().mainTrack : *layerById(c.document(), id);
    if (change == QLatin1String("lock")) t.locked = true;
    if (change == QLatin1String("rename")) t.name = QStringLiteral("Titles");
    if (change == QLatin1String("mute")) t.muted = true;
    if (change == QLatin1String("hide")) t.hidden = true;
    if (change == QLatin1String("solo")) t.solo = true;
    // Created after the fixture is open, so signals sent while opening are not counted.
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(c.updateTrack(t));
    if (main) {
        // The main track's settings only: the list stays as it was.
        QCOMPARE(c.document().mainTrack, t);
        QCOMPARE(c.document().tracks, before.document().tracks);
    } else {
        QCOMPARE(*layerById(c.document(), id), t);
        QCOMPARE(c.document().mainTrack, before.document().mainTrack);
        QCOMPARE(trackIds(c.document()), trackIds(before.document()));  // order kept
    }
    // Puts the old main track and the old list back into the new document. If the result equals
    // the document from before, then clips, groups and all other parts were left alone.
    QCOMPARE(c.document().copyWith({.mainTrack = before.document().mainTrack, .tracks = before.document().tracks}),
             before.document());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTracks::updateTrackRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("change");
    // Departs from recording an empty step: an unknown id or an unchanged track commits nothing.
    QTest::newRow("no track has the id") << "v9" << "lock";
    QTest::newRow("nothing changes") << "v1" << "none";
    QTest::newRow("the main track unchanged") << "__main__" << "none";
    // The kind of a stored track is not taken from the argument, so with nothing else different
    // there is no change to record.
    QTest::newRow("only the kind differs: it stays") << "v1" << "kind";
    // A NaN is unequal even to itself, so a plain comparison with the stored track would call this
    // a change. The refusal has to come from a check of the number.
    QTest::newRow("a gain that is no number") << "au1" << "nan";
    // Infinity could be clamped to the end of a range, as a gain of 3.0 is in
    // mixerDragIsOneUndoStep; here it must be refused instead.
    QTest::newRow("an infinite pan") << "au1" << "inf";
}

void TestEditorTracks::updateTrackRefusals() {
    QFETCH(QString, id);
    QFETCH(QString, change);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    const EditorSnapshot before = c.current();
    // Falls back to a newly built track when the list has no such id: the row for "v9" still needs
    // a track to pass in, and dereferencing the null result of layerById would crash.
    TimelineTrack t = id == kMainTrackId ? c.document().mainTrack
                                         : (layerById(c.document(), id) ? *layerById(c.document(), id)
                                                                        : track(id, TrackKind::video));
    if (change == QLatin1String("lock")) t.locked = true;
    if (change == QLatin1String("kind")) t.kind = TrackKind::audio;
    if (change == QLatin1String("nan")) t.gain = std::numeric_limits<double>::quiet_NaN();
    if (change == QLatin1String("inf")) t.pan = std::numeric_limits<double>::infinity();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.updateTrack(t));
    CHECK_NOTHING_COMMITTED(f, c, before, changed);
}

// Three changes under one key, 50 ms apart, merge into a single undo step. One undo must therefore
// go back past all of them to the gain from before the drag.
void TestEditorTracks::mixerDragIsOneUndoStep() {
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    const EditorSnapshot before = c.current();
    const QString key = QStringLiteral("mixer-vol-au1");
    for (const double gain : {1.2, 1.5, 3.0}) {
        f.advanceMs(50);
        // Reads the track anew in each round, so every change starts from the one committed just
        // before it.
        QVERIFY(c.updateTrack(layerById(c.document(), QStringLiteral("au1"))->copyWith({.gain = gain}), key));
    }
    // Kept within 0..2.
    QCOMPARE(layerById(c.document(), QStringLiteral("au1"))->gain, 2.0);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- deleteTrack ----

void TestEditorTracks::deleteTrack_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("clips");   // what is left
    QTest::addColumn<int>("groups");          // groups left
    QTest::addColumn<QStringList>("selected");  // "ov" and its group mate "tx" were selected
    // Deleting v1 takes "ov" and "mv". The pair "ov" and "tx" is down to one member and goes; the
    // other group keeps "st" and "snd", which leaves one group.
    QTest::newRow("a video track with a video and an image")
        << "v1" << QStringList{"tx", "st", "ov2", "snd", "fx"} << 1 << QStringList{"tx"};
    // Only "tx" goes, and with it the pair; "ov" stays selected on its own.
    QTest::newRow("the text track") << "t1" << QStringList{"st", "mv", "ov", "ov2", "snd", "fx"} << 1
                                    << QStringList{"ov"};
    // The group of three loses "snd" but still holds "st" and "mv", so both groups remain.
    QTest::newRow("the audio track") << "au1" << QStringList{"tx", "st", "mv", "ov", "ov2", "fx"} << 2
                                     << QStringList{"ov", "tx"};
    QTest::newRow("the effect track") << "e1" << QStringList{"tx", "st", "mv", "ov", "ov2", "snd"} << 2
                                      << QStringList{"ov", "tx"};
    QTest::newRow("the sticker track") << "s1" << QStringList{"tx", "mv", "ov", "ov2", "snd", "fx"} << 2
                                       << QStringList{"ov", "tx"};
}

void TestEditorTracks::deleteTrack() {
    QFETCH(QString, id);
    QFETCH(QStringList, clips);
    QFETCH(int, groups);
    QFETCH(QStringList, selected);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    // Selects a single clip; its group mate "tx" must join by itself, which the comparison below
    // confirms before anything is deleted.
    c.select(SelectionRef::item(SelectionKind::video, QStringLiteral("ov")));
    const auto selectedIds = [&c] {
        QStringList ids;
        // An entry without an id shows up as "?", so it fails the comparison instead of vanishing
        // from the list.
        for (const SelectionRef& r : c.selectionEntries()) ids << r.id.value_or(QStringLiteral("?"));
        return ids;
    };
    QCOMPARE(selectedIds(), (QStringList{"ov", "tx"}));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(c.deleteTrack(id));
    QVERIFY(!trackIds(c.document()).contains(id));
    // Exactly one track is gone, so no neighbour was removed along with it.
    QCOMPARE(trackIds(c.document()).size(), trackIds(before.document()).size() - 1);
    QCOMPARE(clipIds(c.document()), clips);
    QCOMPARE(int(c.document().groups.size()), groups);
    // The selection lets go of the removed clips only.
    QCOMPARE(selectedIds(), selected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // Undo brings back the track and its clips together.
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTracks::deleteTrackRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::newRow("no track has the id") << "v9";
    // The main track always exists apart from the list, so its id is as unknown to deleteTrack as
    // "v9".
    QTest::newRow("the main track is not in the list") << "__main__";
}

void TestEditorTracks::deleteTrackRefusals() {
    QFETCH(QString, id);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.deleteTrack(id));
    CHECK_NOTHING_COMMITTED(f, c, before, changed);
}

// ---- moveTrack ----

void TestEditorTracks::moveTrack_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("order");  // empty: refused
    // v1 s1 t1 au1 e1 v2
    QTest::newRow("to the front") << "t1" << 0 << "t1 v1 s1 au1 e1 v2";
    // The index is the place in the finished list. Without "s1" the list is v1 t1 au1 e1 v2, and
    // inserting at 2 gives v1 t1 s1 au1 e1 v2.
    QTest::newRow("one up") << "s1" << 2 << "v1 t1 s1 au1 e1 v2";
    QTest::newRow("to the end") << "v1" << 5 << "s1 t1 au1 e1 v2 v1";
    // 40 becomes 5, the last index of a list of six.
    QTest::newRow("past the end: clamped") << "au1" << 40 << "v1 s1 t1 e1 v2 au1";
    QTest::newRow("below 0: clamped") << "v2" << -3 << "v2 v1 s1 t1 au1 e1";
    // Departs from recording an empty step: a track that would stay where it is commits nothing.
    QTest::newRow("down on the first track") << "v1" << -1 << "";
    // 6 is clamped to 5, where "v2" already is. Clamping therefore has to come before the
    // comparison with the track's own index, or this would record an empty step.
    QTest::newRow("up on the last track") << "v2" << 6 << "";
    QTest::newRow("to its own index") << "t1" << 2 << "";
    QTest::newRow("no track has the id") << "v9" << 0 << "";
}

void TestEditorTracks::moveTrack() {
    QFETCH(QString, id);
    QFETCH(int, index);
    QFETCH(QString, order);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), busyDocument());
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    const bool moved = c.moveTrack(id, index);
    if (order.isEmpty()) {
        QVERIFY(!moved);
        CHECK_NOTHING_COMMITTED(f, c, before, changed);
        return;
    }
    QVERIFY(moved);
    QCOMPARE(trackIds(c.document()).join(' '), order);
    // Only the order changes: the clips stay on their tracks.
    QCOMPARE(clipIds(c.document()), clipIds(before.document()));
    // With the old list put back the documents must be equal, so a move may touch nothing but
    // tracks.
    QCOMPARE(c.document().copyWith({.tracks = before.document().tracks}), before.document());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_FIXTURE_CONSISTENT(f);
}

// Runs the tests without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEditorTracks)
#include "tst_editor_tracks.moc"
