// Inserting library items on a controller over a real temporary database: what a sound, a video,
// a text, an image or a look becomes, how long it is, which track takes it (and the new track
// when none has room, as its own undo step), where a new main-track piece lands, refusals that
// commit and notify nothing, replacing an item's file, and the equality of the drag payloads.

#include "app/editor/edits/asset_drop.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// QTest data columns carry their values as metatypes, so the two enums have to be declared as
// such. The macro must stand outside any namespace and before the first addColumn that uses the
// type.
Q_DECLARE_METATYPE(cutloom::AudioRole)
Q_DECLARE_METATYPE(cutloom::ReelKind)

namespace {

// Without a picture the width and height stay empty, and that is what makes a library item land as
// a sound; hasAudio can't decide it, since a video may have sound too. A duration of 0 stands for
// an unknown length. Path and title derive from the id, so tests can predict them: "snd" gives
// "/m/snd" and "Title snd".
MediaAsset asset(const QString& id, qint64 durationMs, bool picture = true, bool sound = true) {
    return MediaAsset{.id = id,
                      .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"),
                      .sourceRef = QStringLiteral("/m/") + id,
                      .title = QStringLiteral("Title ") + id,
                      .localPath = QStringLiteral("/m/") + id,
                      .durationMs = durationMs,
                      .width = picture ? std::optional<qint64>(1920) : std::nullopt,
                      .height = picture ? std::optional<qint64>(1080) : std::nullopt,
                      .hasAudio = sound};
}

TimelineTrack track(const QString& id, TrackKind kind, bool locked = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.locked = locked;
    return t;
}

// There is no sticker track, which imagesAndStickers needs to see one made. There is exactly one
// video and one text track, so the next track of either kind is numbered 2.
std::vector<TimelineTrack> standardTracks() {
    return {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text),
            track(QStringLiteral("au1"), TrackKind::audio), track(QStringLiteral("e1"), TrackKind::effect)};
}

ReelDocument withTracks(std::vector<TimelineTrack> tracks = standardTracks()) {
    ReelDocument doc;
    doc.tracks = std::move(tracks);
    return doc;
}

// Takes a length, whereas image() below takes an end time. The in point of 700 differs from the 0
// of a newly inserted clip, so a test that compares whole documents notices when an edit resets
// it.
VideoClip video(const QString& id, const QString& trackId, qint64 start, qint64 length) {
    VideoClip v;
    v.id = id;
    v.trackId = trackId;
    v.path = QStringLiteral("/m/") + id + QStringLiteral(".mp4");
    v.startMs = start;
    v.durationMs = length;
    v.inPointMs = 700;
    return v;
}

ImageClip image(const QString& id, const QString& trackId, qint64 start, qint64 end) {
    ImageClip m;
    m.id = id;
    m.trackId = trackId;
    m.path = QStringLiteral("/m/") + id + QStringLiteral(".png");
    m.startMs = start;
    m.endMs = end;
    return m;
}

// One 10-second piece: the reel is 10000 ms long.
ReelDraft tenSeconds() { return draftOf({piece(QStringLiteral("c1"), 0, 10000)}); }

// Three pieces of 3 s each: cuts at 3000 and 6000.
ReelDraft threePieces() {
    // Each piece continues the source where the one before it stopped, so source times and reel
    // times coincide: 4000 is in p2 either way.
    return draftOf({piece(QStringLiteral("p1"), 0, 3000), piece(QStringLiteral("p2"), 3000, 6000),
                    piece(QStringLiteral("p3"), 6000, 9000)});
}

QStringList idsOf(const std::vector<ReelSegment>& segments) {
    QStringList ids;
    for (const ReelSegment& s : segments) ids << s.id;
    return ids;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in and a
// failure has to end the test itself. The same holds for CHECK_REFUSED below. That one uses its
// result argument once and first, so an insert call passed there runs before the signal count and
// the snapshot are looked at.
#define CHECK_CONSISTENT(fixture) QVERIFY2((fixture).problems().isEmpty(), qPrintable((fixture).problems().join("; ")))

// A refused edit: none, nothing committed, nobody notified.
#define CHECK_REFUSED(result, controller, spy, before)          \
    do {                                                         \
        QVERIFY(!(result));                                      \
        QCOMPARE((spy).count(), 0);                              \
        QVERIFY((controller).current().isSameAs(before));        \
        QVERIFY(!(controller).canUndo());                        \
    } while (false)

}  // namespace

// The insert tests share a pattern: open a reel with a document, put a QSignalSpy on changed,
// insert a payload and compare the returned selection with what the draft or document now holds.
// Signal count and undo list size tell how many commits an insert took: one as a rule, two when a
// track had to be made first, none when it was refused. The boolean after the id generator is true
// for an item added without a position and false for one dropped at a time.
class TestEditorInsert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void soundBecomesAnAudioClip_data();
    void soundBecomesAnAudioClip();
    void mainTrackPosition_data();
    void mainTrackPosition();
    void unknownDurationIsRefusedOnTheMainTrack_data();
    void unknownDurationIsRefusedOnTheMainTrack();
    void unknownDurationStillMakesAnOverlay();
    void videoWithoutPosition_data();
    void videoWithoutPosition();
    void busyTracksGiveANewTrackInTwoUndoSteps();
    void newTrackNameFollowsTheLanguage();
    void preferredTrack_data();
    void preferredTrack();
    void imagesAndStickers();
    void textPreset();
    void transition_data();
    void transition();
    void effect_data();
    void effect();
    void filter();
    void previewCommitsNothing();
    void replaceItemFile_data();
    void replaceItemFile();
    void freeTestAndTrackItems();
    void withoutAnIdGeneratorTheControllersIdsServe();
    void addTrackKeepsTrackIdsUnique();
    void dropPayloadEquality();
};

// Runs once, ahead of the tests. New tracks take their names from the default localization, so
// expected names such as "Video 2" hold only with English set.
void TestEditorInsert::initTestCase() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); }

// The length is min(duration, max(10000 - start, 3000)). A 20 s sound at 5000 gets the 5000 ms
// that are left; at 9000 only 1000 are left, so the least room of 3000 applies; at 12000 the
// difference is negative and the same 3000 applies. An unknown duration counts as 3000.
void TestEditorInsert::soundBecomesAnAudioClip_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<AudioRole>("role");

    // The reel is 10 s long; the room is what is left of it, at least 3 s.
    QTest::newRow("20 s sound 5 s before the end") << 20000LL << 5000LL << 5000LL << 5000LL << AudioRole::sfx;
    QTest::newRow("dropped after the end") << 20000LL << 12000LL << 12000LL << 3000LL << AudioRole::sfx;
    QTest::newRow("1 s before the end: 3 s room") << 20000LL << 9000LL << 9000LL << 3000LL << AudioRole::sfx;
    QTest::newRow("short sound keeps its length") << 2000LL << 1000LL << 1000LL << 2000LL << AudioRole::sfx;
    // The role follows the length of the source, not that of the clip: this row and the next both
    // give a clip of 10000 ms, and one more millisecond of source turns the effect sound into
    // music.
    QTest::newRow("exactly 30000 ms is an effect sound") << 30000LL << 0LL << 0LL << 10000LL << AudioRole::sfx;
    QTest::newRow("30001 ms is music") << 30001LL << 0LL << 0LL << 10000LL << AudioRole::music;
    QTest::newRow("unknown duration: 3 s effect sound") << 0LL << 2000LL << 2000LL << 3000LL << AudioRole::sfx;
    QTest::newRow("negative time starts at 0") << 4000LL << -500LL << 0LL << 4000LL << AudioRole::sfx;
}

void TestEditorInsert::soundBecomesAnAudioClip() {
    QFETCH(qint64, duration);
    QFETCH(qint64, time);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(AudioRole, role);
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    QSignalSpy spy(&c, &EditorController::changed);
    // The false inside asset() takes the picture away, which makes this a sound. au1 is empty, so
    // the clip fits without a new track and the insert takes a single commit.
    const auto entry = c.insertAssetDrop(AssetDrop::libraryAsset(asset(QStringLiteral("snd"), duration, false)), time,
                                         fixture.ids(), false);
    QVERIFY(entry);
    QCOMPARE(entry->kind, SelectionKind::audio);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(c.undoList().size()), 1);
    QCOMPARE(int(c.document().audio.size()), 1);
    const AudioClip& clip = c.document().audio.front();
    QCOMPARE(std::optional(clip.id), entry->id);
    QCOMPARE(clip.trackId, QStringLiteral("au1"));
    QCOMPARE(clip.startMs, start);
    QCOMPARE(clip.durationMs, length);
    QCOMPARE(clip.role, role);
    QCOMPARE(clip.path, QStringLiteral("/m/snd"));
    QCOMPARE(clip.label, QStringLiteral("Title snd"));
    QCOMPARE(clip.sourceOffsetMs, 0);
    QCOMPARE(clip.volume, 1.0);
    QCOMPARE(clip.fadeInMs + clip.fadeOutMs, 0);
    // Everything the insert doesn't decide has to come out neutral: full volume, no fades, no
    // keyframes and no link to another clip.
    QVERIFY(!clip.disabled && clip.volumeKeyframes.empty() && clip.remixRanges.empty() && !clip.linkId);
    QCOMPARE(clip.voiceEffect, VoiceEffect());
    CHECK_CONSISTENT(fixture);
}

// The middle of the clip decides. c1 covers 2000 to 6000, so its middle is 4000, and only a time
// strictly past it goes behind: 4000 lands before c1, 4001 after it. A hook is not split this way:
// a time within h1 leads to the place right behind the hooks, since they keep the head of the
// reel.
void TestEditorInsert::mainTrackPosition_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QStringList>("order");

    // Reel order h1 [0, 2000) c1 [2000, 6000) c2 [6000, 10000); the new piece is "new-1".
    QTest::newRow("second half of a clip: after it") << 5000LL << QStringList{"h1", "c1", "new-1", "c2"};
    QTest::newRow("just past the half: after it") << 4001LL << QStringList{"h1", "c1", "new-1", "c2"};
    QTest::newRow("exactly at the half: before it") << 4000LL << QStringList{"h1", "new-1", "c1", "c2"};
    QTest::newRow("first half: before it") << 2500LL << QStringList{"h1", "new-1", "c1", "c2"};
    QTest::newRow("on the hook: first clip") << 1500LL << QStringList{"h1", "new-1", "c1", "c2"};
    QTest::newRow("second half of the last clip") << 9000LL << QStringList{"h1", "c1", "c2", "new-1"};
    QTest::newRow("past the end: appended") << 12000LL << QStringList{"h1", "c1", "c2", "new-1"};
}

void TestEditorInsert::mainTrackPosition() {
    QFETCH(qint64, time);
    QFETCH(QStringList, order);
    EditorFixture fixture;
    // Stored with the hook between the clips; the new list is hooks first.
    EditorController& c = fixture.open(draftOf({piece(QStringLiteral("c1"), 0, 4000),
                                                piece(QStringLiteral("h1"), 0, 2000, SegmentType::hook),
                                                piece(QStringLiteral("c2"), 0, 4000)}),
                                       withTracks());
    QSignalSpy spy(&c, &EditorController::changed);
    // The target kMainTrackId is what sends the video to the main track; dropped at a time without
    // it, a video becomes an overlay.
    const auto entry = c.insertAssetDrop(AssetDrop::libraryAsset(asset(QStringLiteral("a2"), 7000)), time,
                                         fixture.ids(), false, kMainTrackId);
    QCOMPARE(entry, std::optional(SelectionRef::segment(QStringLiteral("new-1"))));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(c.undoList().size()), 1);
    // The whole order is compared because the insert also rewrites the list: h1 was stored between
    // c1 and c2 and now stands first.
    QCOMPARE(idsOf(c.draft().segments), order);
    // The comparison above has passed, so the index of "new-1" in the expected list is its index
    // in the draft too and lies within the list.
    const ReelSegment& added = c.draft().segments[std::size_t(order.indexOf("new-1"))];
    // The new piece takes the whole asset, 0 to 7000, and its title as the label. Comparing
    // complete segments also catches a field that differs from a plain piece.
    ReelSegment expected = piece(QStringLiteral("new-1"), 0, 7000, SegmentType::clip, QStringLiteral("a2"));
    expected.label = QStringLiteral("Title a2");
    QCOMPARE(added, expected);
    QCOMPARE(c.document().videos.size(), std::size_t(0));
    CHECK_CONSISTENT(fixture);
}

// A main-track piece is cut from its source by a start and an end, so an unknown length gives
// nothing to cut. The rows reach the same refusal by three ways: the main lane as target, an item
// added without a position, and insertMainTrackSegment itself.
void TestEditorInsert::unknownDurationIsRefusedOnTheMainTrack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped on the main lane") << "main lane";
    QTest::newRow("added without position to an empty reel") << "added";
    QTest::newRow("called directly") << "direct";
}

void TestEditorInsert::unknownDurationIsRefusedOnTheMainTrack() {
    QFETCH(QString, how);
    EditorFixture fixture;
    // The "added" row needs a reel without pieces. With pieces in it the reel could take the video
    // as an overlay, and nothing would be refused.
    EditorController& c = fixture.open(how == "added" ? draftOf({}) : tenSeconds(), withTracks());
    const EditorSnapshot before = c.current();
    QSignalSpy spy(&c, &EditorController::changed);
    const MediaAsset unknown = asset(QStringLiteral("a2"), 0);
    std::optional<SelectionRef> entry;
    if (how == "main lane") {
        entry = c.insertAssetDrop(AssetDrop::libraryAsset(unknown), 1000, fixture.ids(), false, kMainTrackId);
    }
    if (how == "added") entry = c.insertAssetDrop(AssetDrop::libraryAsset(unknown), 0, fixture.ids(), true);
    if (how == "direct") entry = c.insertMainTrackSegment(unknown, 1000, fixture.ids());
    CHECK_REFUSED(entry, c, spy, before);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::unknownDurationStillMakesAnOverlay() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    const auto entry = c.insertAssetDrop(AssetDrop::libraryAsset(asset(QStringLiteral("a2"), 0)), 1000, fixture.ids(),
                                         false, QStringLiteral("v1"));
    QVERIFY(entry && entry->kind == SelectionKind::video);
    // The asset that the main track refuses is accepted here. It gets the 3000 ms used for unknown
    // lengths, not the 9000 ms left between the drop and the end of the reel.
    QCOMPARE(c.document().videos.front().durationMs, 3000);
    CHECK_CONSISTENT(fixture);
}

// Two things have to come together for the main track: the item was added without a position, and
// the reel either has no pieces yet or is of kind video. The last row takes away the first of
// them, and even an empty reel then gets an overlay.
void TestEditorInsert::videoWithoutPosition_data() {
    QTest::addColumn<bool>("withPieces");
    QTest::addColumn<ReelKind>("kind");
    QTest::addColumn<bool>("addedWithoutPosition");
    QTest::addColumn<bool>("toMainTrack");

    QTest::newRow("reel without pieces: main track") << false << ReelKind::reel << true << true;
    QTest::newRow("reel with pieces: overlay") << true << ReelKind::reel << true << false;
    QTest::newRow("video reel with pieces: main track") << true << ReelKind::video << true << true;
    QTest::newRow("dropped at a position on an empty reel: overlay") << false << ReelKind::reel << false << false;
}

void TestEditorInsert::videoWithoutPosition() {
    QFETCH(bool, withPieces);
    QFETCH(ReelKind, kind);
    QFETCH(bool, addedWithoutPosition);
    QFETCH(bool, toMainTrack);
    EditorFixture fixture;
    // v-locked is locked and v-busy holds a clip at the playhead: the overlay goes to v-free.
    ReelDocument doc = withTracks({track(QStringLiteral("v-locked"), TrackKind::video, true),
                                   track(QStringLiteral("v-busy"), TrackKind::video),
                                   track(QStringLiteral("v-free"), TrackKind::video)});
    // The clip covers 1500 to 2500 and so the insert time of 2000. It also puts one video into the
    // document beforehand, so a size of 1 in the main-track case means that no overlay was added.
    doc.videos = {video(QStringLiteral("busy"), QStringLiteral("v-busy"), 1500, 1000)};
    ReelDraft draft = draftOf(withPieces ? std::vector<ReelSegment>{piece(QStringLiteral("c1"), 0, 10000)}
                                         : std::vector<ReelSegment>{},
                              kind);
    EditorController& c = fixture.open(draft, doc);
    QSignalSpy spy(&c, &EditorController::changed);
    const auto entry = c.insertAssetDrop(AssetDrop::libraryAsset(asset(QStringLiteral("a2"), 20000, true, false)),
                                         2000, fixture.ids(), addedWithoutPosition);
    QVERIFY(entry);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(c.undoList().size()), 1);
    if (toMainTrack) {
        QCOMPARE(entry->kind, SelectionKind::segment);
        // At 2000, in the first half of c1: the new piece goes before it.
        QCOMPARE(idsOf(c.draft().segments),
                 withPieces ? QStringList({*entry->id, QStringLiteral("c1")}) : QStringList{*entry->id});
        QCOMPARE(c.document().videos.size(), std::size_t(1));
    } else {
        QCOMPARE(entry->kind, SelectionKind::video);
        QCOMPARE(c.draft().segments.size(), draft.segments.size());
        // Inserted clips go to the end of their list, so the new one is behind "busy".
        const VideoClip& clip = c.document().videos.back();
        QCOMPARE(std::optional(clip.id), entry->id);
        QCOMPARE(clip.trackId, QStringLiteral("v-free"));
        QCOMPARE(clip.startMs, 2000);
        // 8 s left of a 10 s reel; on an empty reel the 3 s least room.
        QCOMPARE(clip.durationMs, withPieces ? 8000 : 3000);
        QCOMPARE(clip.inPointMs, 0);
        QCOMPARE(clip.assetId, std::optional<QString>(QStringLiteral("a2")));
        QCOMPARE(clip.path, QStringLiteral("/m/a2"));
        QVERIFY(!clip.useAudio);  // the asset has no sound
        QCOMPARE(clip.width, 0.5);
        QCOMPARE(clip.speed, 1.0);
        QVERIFY(clip.effects.empty() && clip.keyframes.empty() && !clip.disabled);
    }
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::busyTracksGiveANewTrackInTwoUndoSteps() {
    EditorFixture fixture;
    ReelDocument doc =
        withTracks({track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text)});
    // The new clip would cover 1000 to 3000, and this one covers 0 to 5000. The only video track
    // has no room then, and the other track is of the wrong kind.
    doc.videos = {video(QStringLiteral("busy"), QStringLiteral("v1"), 0, 5000)};
    EditorController& c = fixture.open(tenSeconds(), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy spy(&c, &EditorController::changed);
    const auto entry = c.insertAssetDrop(AssetDrop::libraryAsset(asset(QStringLiteral("a2"), 2000)), 1000,
                                         fixture.ids(), false);
    QVERIFY(entry);
    // One insert gives two signals: the track is committed first, then the clip on it. In between,
    // listeners see a document whose new track is still empty.
    QCOMPARE(spy.count(), 2);
    const TimelineTrack& added = c.document().tracks.back();
    QCOMPARE(added.kind, TrackKind::video);
    // The number is one more than the tracks of that kind already there: one video track exists,
    // so this is the second.
    QCOMPARE(added.name, QStringLiteral("Video 2"));
    QVERIFY(!added.hidden && !added.locked && !added.muted && !added.solo);
    QCOMPARE(added.gain, 1.0);
    QCOMPARE(added.pan, 0.0);
    QCOMPARE(c.document().videos.back().trackId, added.id);
    QCOMPARE(int(c.undoList().size()), 2);

    c.undo();  // the clip goes first
    QCOMPARE(c.document().videos.size(), std::size_t(1));
    QCOMPARE(c.document().tracks.back().id, added.id);
    c.undo();  // then the empty track
    QVERIFY(c.current() == before);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::newTrackNameFollowsTheLanguage() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    // The name is made when the track is added and stored as plain text, so the Arabic name stays
    // after the language changes.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    const QString second = c.addTrack(TrackKind::video, QStringLiteral("vx"));
    // English comes back before anything is checked. The default localization is shared by the
    // whole test program, and a failing QCOMPARE leaves the function at once, which would hand
    // Arabic names to the tests that follow.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    const QString first = c.addTrack(TrackKind::sticker, QStringLiteral("sx"));
    QCOMPARE(second, QStringLiteral("vx"));
    QCOMPARE(first, QStringLiteral("sx"));
    // The four standard tracks take the places 0 to 3, so the two added ones are at 4 and 5.
    QCOMPARE(c.document().tracks[4].name, QStringLiteral("فيديو 2"));
    QCOMPARE(c.document().tracks[5].name, QStringLiteral("Sticker 1"));
    QCOMPARE(int(c.undoList().size()), 2);
    CHECK_CONSISTENT(fixture);
}

// v-free stands before v-pref in the track list, and both have room. Without a usable preference
// the first track that fits wins, which is v-free, so v-pref is chosen only when it is asked for.
// A preference that can't be met is passed over and does not refuse the insert.
void TestEditorInsert::preferredTrack_data() {
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("chosen");

    // v-free is hidden and muted: still a candidate like any other.
    QTest::newRow("free preferred track") << "v-pref" << "v-pref";
    QTest::newRow("locked: passed over") << "v-locked" << "v-free";
    QTest::newRow("busy: passed over") << "v-busy" << "v-free";
    QTest::newRow("wrong kind: passed over") << "t1" << "v-free";
    QTest::newRow("unknown: passed over") << "nope" << "v-free";
    QTest::newRow("the main track takes no items") << "__main__" << "v-free";
    QTest::newRow("no preference") << "" << "v-free";
}

void TestEditorInsert::preferredTrack() {
    QFETCH(QString, preferred);
    QFETCH(QString, chosen);
    EditorFixture fixture;
    std::vector<TimelineTrack> tracks{track(QStringLiteral("v-locked"), TrackKind::video, true),
                                      track(QStringLiteral("v-busy"), TrackKind::video),
                                      track(QStringLiteral("t1"), TrackKind::text),
                                      track(QStringLiteral("v-free"), TrackKind::video),
                                      track(QStringLiteral("v-pref"), TrackKind::video)};
    tracks[3] = tracks[3].copyWith({.hidden = true, .muted = true});
    ReelDocument doc = withTracks(tracks);
    // The new image spans 2000..5000: the clip on v-busy overlaps it, those on v-pref only touch it.
    doc.images = {image(QStringLiteral("busy"), QStringLiteral("v-busy"), 2500, 3500),
                  image(QStringLiteral("before"), QStringLiteral("v-pref"), 0, 2000),
                  image(QStringLiteral("after"), QStringLiteral("v-pref"), 5000, 6000)};
    EditorController& c = fixture.open(tenSeconds(), doc);
    QSignalSpy spy(&c, &EditorController::changed);
    const auto entry = c.insertAssetDrop(AssetDrop::mediaFile(QStringLiteral("/m/pic.png"), false), 2000,
                                         fixture.ids(), false,
                                         preferred.isEmpty() ? std::nullopt : std::optional(preferred));
    QVERIFY(entry);
    QCOMPARE(entry->kind, SelectionKind::image);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(c.document().images.back().trackId, chosen);
    // A fitting track exists in each row, so none may be added, not even when the preferred one is
    // unusable.
    QCOMPARE(c.document().tracks.size(), tracks.size());
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::imagesAndStickers() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    const auto picture = c.insertAssetDrop(AssetDrop::mediaFile(QStringLiteral("/m/pic.png"), false), 1000,
                                           fixture.ids(), false);
    QVERIFY(picture);
    // The clip is built by hand and compared whole, so a value in any other field fails the test.
    // The end of 4000 is the start plus the 3000 ms a picture lasts.
    ImageClip expected;
    expected.id = *picture->id;
    expected.trackId = QStringLiteral("v1");
    expected.path = QStringLiteral("/m/pic.png");
    expected.startMs = 1000;
    expected.endMs = 4000;
    expected.width = 0.5;
    QCOMPARE(c.document().images.back(), expected);

    // No sticker track yet: one is made, then the sticker goes on it (two steps).
    QSignalSpy spy(&c, &EditorController::changed);
    const auto sticker = c.insertAssetDrop(AssetDrop::mediaFile(QStringLiteral("/m/star.png"), true), 1000,
                                           fixture.ids(), false);
    QVERIFY(sticker);
    // The spy was made after the picture went in, so these two signals are the new track and the
    // sticker. The undo list further down counts the picture as well and reaches 3.
    QCOMPARE(spy.count(), 2);
    const TimelineTrack& stickers = c.document().tracks.back();
    QCOMPARE(stickers.kind, TrackKind::sticker);
    QCOMPARE(stickers.name, QStringLiteral("Sticker 1"));
    const ImageClip& star = c.document().images.back();
    QCOMPARE(star.trackId, stickers.id);
    // The flag on the media file makes the sticker narrower than a picture, 0.3 against 0.5, and
    // asks for a track of another kind; the length stays at 3000 ms.
    QCOMPARE(star.width, 0.3);
    QCOMPARE(star.endMs - star.startMs, 3000);
    QCOMPARE(int(c.undoList().size()), 3);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::textPreset() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    const auto plain = c.insertAssetDrop(AssetDrop::textPreset(QStringLiteral("Hello")), 4000, fixture.ids(), true);
    QVERIFY(plain && plain->kind == SelectionKind::text);
    const TextClip& clip = c.document().texts.back();
    QCOMPARE(clip.text, QStringLiteral("Hello"));
    QCOMPARE(clip.trackId, QStringLiteral("t1"));
    QCOMPARE(clip.startMs, 4000);
    // A text lasts 2500 ms, less than the 3000 ms of a picture.
    QCOMPARE(clip.endMs, 6500);
    QCOMPARE(clip.style, CaptionStyle());
    QCOMPARE(clip.y, 0.2);
    QCOMPARE(clip.animation, TextAnimation::pop);

    CaptionStyle style;
    style.fontFamily = QStringLiteral("Anton");
    style.size = 90;
    // Overlaps the first text on t1: the second lands on a new text track.
    const auto styled = c.insertAssetDrop(AssetDrop::textPreset(QStringLiteral("Big"), style), 5000, fixture.ids(),
                                          false, QStringLiteral("t1"));
    QVERIFY(styled);
    QCOMPARE(c.document().texts.back().style, style);
    // t1 was asked for, but the first text covers 4000 to 6500 there and this one starts at 5000.
    // The insert makes a new track rather than overlapping or refusing.
    QVERIFY(c.document().texts.back().trackId != QStringLiteral("t1"));
    QCOMPARE(c.document().tracks.back().name, QStringLiteral("Text 2"));
    CHECK_CONSISTENT(fixture);
}

// The cuts lie at 3000 and 6000, and a transition is stored on the piece behind its cut: p2 for
// the first, p3 for the second. At 4000 the distances are 1000 and 2000, at 5000 they are 2000 and
// 1000, and at 4500 both are 1500, where the earlier cut wins. There is no limit on the distance:
// 20000 still finds the cut at 6000.
void TestEditorInsert::transition_data() {
    QTest::addColumn<bool>("onePiece");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("piece");  // empty: refused

    QTest::newRow("one piece: nowhere to go") << true << 1000LL << "";
    QTest::newRow("nearest cut is the first") << false << 4000LL << "p2";
    QTest::newRow("nearest cut is the second") << false << 5000LL << "p3";
    QTest::newRow("exactly between two cuts: the earlier") << false << 4500LL << "p2";
    QTest::newRow("before the first piece") << false << 0LL << "p2";
    QTest::newRow("past the end") << false << 20000LL << "p3";
}

void TestEditorInsert::transition() {
    QFETCH(bool, onePiece);
    QFETCH(qint64, time);
    QFETCH(QString, piece);
    EditorFixture fixture;
    EditorController& c = fixture.open(onePiece ? tenSeconds() : threePieces(), withTracks());
    const EditorSnapshot before = c.current();
    QSignalSpy spy(&c, &EditorController::changed);
    const AssetDrop drop = AssetDrop::transition(TransitionType::dissolve);
    const auto entry = c.insertAssetDrop(drop, time, fixture.ids(), false);
    if (piece.isEmpty()) {
        CHECK_REFUSED(entry, c, spy, before);
        // -1 is the answer for a reel without a cut, and it has to be checked before it is used as
        // an index.
        QCOMPARE(c.nearestCutIndex(time), -1);
    } else {
        QCOMPARE(entry, std::optional(SelectionRef::segment(piece)));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.document().adjustmentsFor(piece).transition, TransitionType::dissolve);
        // Only the piece behind the cut gets an entry; the one in front of it is not touched.
        QCOMPARE(c.document().sourceAdjustments.size(), std::size_t(1));
    }
    CHECK_CONSISTENT(fixture);
}

// The target is chosen in this order: the selected overlay or piece, provided the item was added
// without a position and the selected one still exists; then the overlay under the time on the
// target track; then the piece under the time. The end of a clip is not part of it, so at 4000
// "ov" is over and p2 takes the effect.
void TestEditorInsert::effect_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("target");    // target track, empty for none
    QTest::addColumn<bool>("added");        // added without a position
    QTest::addColumn<QString>("selection"); // "video:id" or "segment:id" or empty
    QTest::addColumn<QString>("expected");  // "video:id", "segment:id" or empty for refused

    // p1 [0, 3000) p2 [3000, 6000) p3 [6000, 9000); overlay "ov" on v1 at [1000, 4000).
    QTest::newRow("dropped on the overlay under the pointer") << 3500LL << "v1" << false << "" << "video:ov";
    QTest::newRow("overlay lane, no clip there: the piece under the time")
        << 5000LL << "v1" << false << "" << "segment:p2";
    QTest::newRow("overlay lane at the clip's end: the piece") << 4000LL << "v1" << false << "" << "segment:p2";
    QTest::newRow("no target track: the piece under the time") << 3500LL << "" << false << "" << "segment:p2";
    QTest::newRow("added with an overlay selected") << 7000LL << "" << true << "video:ov" << "video:ov";
    QTest::newRow("added with a piece selected, even over an overlay")
        << 3500LL << "v1" << true << "segment:p3" << "segment:p3";
    QTest::newRow("dropped at a position with a piece selected: under the drop")
        << 1000LL << "" << false << "segment:p3" << "segment:p1";
    // A selection can name an item that no longer exists. "gone" matches nothing, so the choice
    // falls through to the time, and 7000 lies in p3.
    QTest::newRow("added with a deleted overlay selected: the piece under the time")
        << 7000LL << "" << true << "video:gone" << "segment:p3";
    QTest::newRow("added with a deleted piece selected: the piece under the time")
        << 7000LL << "" << true << "segment:gone" << "segment:p3";
}

void TestEditorInsert::effect() {
    QFETCH(qint64, time);
    QFETCH(QString, target);
    QFETCH(bool, added);
    QFETCH(QString, selection);
    QFETCH(QString, expected);
    EditorFixture fixture;
    ReelDocument doc = withTracks();
    doc.videos = {video(QStringLiteral("ov"), QStringLiteral("v1"), 1000, 3000)};
    const EffectEntry existing{.type = EffectType::glitch, .strength = 0.4};
    // The overlay and p3 start with an effect while p1 and p2 have none, so the rows can tell
    // appending to a list from replacing it.
    doc.videos.front().effects = {existing};
    SourceAdjustments adjusted;
    adjusted.effects = {existing};
    doc.sourceAdjustments = {{QStringLiteral("p3"), adjusted}};
    EditorController& c = fixture.open(threePieces(), doc);
    if (!selection.isEmpty()) {
        const QStringList parts = selection.split(':');
        c.select(parts[0] == "video" ? SelectionRef::item(SelectionKind::video, parts[1])
                                     : SelectionRef::segment(parts[1]));
    }
    // Made after select(), so the count covers the insert alone.
    QSignalSpy spy(&c, &EditorController::changed);
    const auto entry = c.insertAssetDrop(AssetDrop::effect(EffectType::shake), time, fixture.ids(), added,
                                         target.isEmpty() ? std::nullopt : std::optional(target));
    QVERIFY(entry);
    QCOMPARE(spy.count(), 1);
    const QString id = expected.section(':', 1);
    // A new effect goes behind the existing ones, which keep their own strength, and starts at
    // strength 1.
    const std::vector<EffectEntry> appended{existing, EffectEntry{.type = EffectType::shake, .strength = 1}};
    const std::vector<EffectEntry> alone{EffectEntry{.type = EffectType::shake, .strength = 1}};
    if (expected.startsWith("video")) {
        QCOMPARE(entry, std::optional(SelectionRef::item(SelectionKind::video, id)));
        QCOMPARE(c.document().videos.front().effects, appended);
        // The effect goes to the overlay or to a piece, not to both, so the other side is compared
        // with what was opened.
        QCOMPARE(c.document().sourceAdjustments, doc.sourceAdjustments);
    } else {
        QCOMPARE(entry, std::optional(SelectionRef::segment(id)));
        QCOMPARE(c.document().adjustmentsFor(id).effects, id == QStringLiteral("p3") ? appended : alone);
        QCOMPARE(c.document().videos, doc.videos);
    }
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::filter() {
    EditorFixture fixture;
    EditorController& empty = fixture.open(draftOf({}), withTracks());
    {
        // The block ends the life of the spy before the fixture opens its second draft below.
        const EditorSnapshot before = empty.current();
        QSignalSpy spy(&empty, &EditorController::changed);
        CHECK_REFUSED(empty.insertAssetDrop(AssetDrop::filterPreset(FilterPreset::vintage), 0, fixture.ids(), true),
                      empty, spy, before);
        const AssetDrop effect = AssetDrop::effect(EffectType::shake);
        // The same snapshot and spy serve a second time, since the refusal above left no trace.
        // With neither a piece nor an overlay, an effect has no target either.
        CHECK_REFUSED(empty.insertAssetDrop(effect, 0, fixture.ids(), false), empty, spy, before);
    }

    EditorController& c = fixture.open(threePieces(), withTracks());
    auto entry = c.insertAssetDrop(AssetDrop::filterPreset(FilterPreset::vintage), 4000, fixture.ids(), false);
    // 4000 lies in p2, which covers 3000 to 6000, and no piece is selected yet.
    QCOMPARE(entry, std::optional(SelectionRef::segment(QStringLiteral("p2"))));
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("p2")).filter, FilterPreset::vintage);
    // A selected piece takes the filter wherever it is dropped.
    c.select(SelectionRef::segment(QStringLiteral("p1")));
    // Filters differ from effects here: an effect dropped at a time ignores the selection and
    // would go to p3, the piece under 8000, while the filter follows the selection to p1.
    entry = c.insertAssetDrop(AssetDrop::filterPreset(FilterPreset::mono), 8000, fixture.ids(), false);
    QCOMPARE(entry, std::optional(SelectionRef::segment(QStringLiteral("p1"))));
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("p1")).filter, FilterPreset::mono);
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("p3")).filter, FilterPreset::none);
    // The two entries are the two filters; selecting a piece adds no step.
    QCOMPARE(int(c.undoList().size()), 2);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::previewCommitsNothing() {
    EditorFixture fixture;
    EditorController& c = fixture.open(threePieces(), withTracks());
    const EditorSnapshot before = c.current();
    QSignalSpy spy(&c, &EditorController::changed);
    const AssetDrop look = AssetDrop::transition(TransitionType::fade);
    // No id generator is passed, since a look alters an existing piece and creates nothing. 6100
    // is 100 ms away from the cut at 6000, so p3 changes. The result pairs the document as it
    // would become with the selection that goes with it.
    const auto preview = c.previewLibraryItem(look, 6100, std::nullopt, false);
    QVERIFY(preview);
    QCOMPARE(preview->second, SelectionRef::segment(QStringLiteral("p3")));
    QCOMPARE(preview->first.adjustmentsFor(QStringLiteral("p3")).transition, TransitionType::fade);
    QCOMPARE(spy.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());
    // Payloads that are no look have no preview.
    QVERIFY(!c.previewLibraryItem(AssetDrop::textPreset(QStringLiteral("x")), 0, std::nullopt, false));

    // The drop commits exactly the previewed document.
    QVERIFY(c.insertAssetDrop(look, 6100, fixture.ids(), false));
    // Preview and insert have to choose the same target and make the same change, otherwise the
    // user would see one result while dragging and get another on the drop.
    QCOMPARE(c.document(), preview->first);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::replaceItemFile_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("overlay video") << "ov" << true;
    QTest::newRow("image") << "img" << true;
    // An audio clip has a file as well, but the call covers overlay videos and images; for other
    // ids it answers false and commits nothing.
    QTest::newRow("audio clip") << "snd" << false;
    QTest::newRow("piece") << "c1" << false;
    QTest::newRow("unknown") << "nope" << false;
}

void TestEditorInsert::replaceItemFile() {
    QFETCH(QString, id);
    QFETCH(bool, replaced);
    EditorFixture fixture;
    ReelDocument doc = withTracks();
    doc.videos = {video(QStringLiteral("ov"), QStringLiteral("v1"), 1000, 3000)};
    doc.images = {image(QStringLiteral("img"), QStringLiteral("v1"), 5000, 6000)};
    AudioClip snd;
    snd.id = QStringLiteral("snd");
    snd.trackId = QStringLiteral("au1");
    snd.path = QStringLiteral("/m/snd.wav");
    snd.durationMs = 1000;
    doc.audio = {snd};
    EditorController& c = fixture.open(tenSeconds(), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy spy(&c, &EditorController::changed);
    const QString path = QStringLiteral("/m/other.mov");
    QCOMPARE(c.replaceItemFile(id, path), replaced);
    if (!replaced) {
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(!c.canUndo());
    } else {
        QCOMPARE(spy.count(), 1);
        // The expected document is a copy that differs in one path, so the comparison also shows
        // that the times, the track and the list order are kept.
        ReelDocument expected = doc;
        if (id == "ov") expected.videos.front().path = path;  // in point and length kept
        if (id == "img") expected.images.front().path = path;
        QCOMPARE(c.document(), expected);
        c.undo();
        QVERIFY(c.current() == before);
    }
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::freeTestAndTrackItems() {
    EditorFixture fixture;
    ReelDocument doc = withTracks();
    doc.images = {image(QStringLiteral("img"), QStringLiteral("v1"), 0, 1000)};
    doc.videos = {video(QStringLiteral("ov"), QStringLiteral("v1"), 3000, 2000)};
    EditorController& c = fixture.open(tenSeconds(), doc);
    // Overlay videos come before images.
    QCOMPARE(c.trackItems(QStringLiteral("v1")),
             (std::vector<TrackItemSpan>{{QStringLiteral("ov"), 3000, 5000}, {QStringLiteral("img"), 0, 1000}}));
    QVERIFY(c.trackItems(QStringLiteral("t1")).empty());
    // Spans are half open: this one starts where "img" ends and stops where "ov" starts. One
    // millisecond more on either side overlaps, as the next two checks show.
    QVERIFY(c.isTrackFree(QStringLiteral("v1"), 1000, 3000));  // touching both neighbours
    QVERIFY(!c.isTrackFree(QStringLiteral("v1"), 999, 3000));
    QVERIFY(!c.isTrackFree(QStringLiteral("v1"), 1000, 3001));
    // Both edges of "ov" lie outside 3500 to 3600, so a test that only looked for clip edges
    // within the span would miss this overlap.
    QVERIFY(!c.isTrackFree(QStringLiteral("v1"), 3500, 3600));  // inside a clip
    // The id passed last is left out of the test, so a clip can be moved across its own old place:
    // "ov" covers 3000 to 5000 and doesn't block 2000 to 4000.
    QVERIFY(c.isTrackFree(QStringLiteral("v1"), 2000, 4000, QStringLiteral("ov")));
    QVERIFY(c.isTrackFree(QStringLiteral("v1"), 5000, 9000));
    QCOMPARE(c.nearestCutIndex(2000), -1);  // one piece has no cut
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::withoutAnIdGeneratorTheControllersIdsServe() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    // The controller's own ids read "id-" and a number.
    const auto text = c.insertAssetDrop(AssetDrop::textPreset(QStringLiteral("x")), 0, IdGenerator(), false);
    // The generator passed in was default-constructed, so the controller makes the id itself. The
    // returned selection and the stored clip have to agree on it, or the caller would select
    // nothing.
    QVERIFY(text && text->id->startsWith(QStringLiteral("id-")));
    QCOMPARE(c.document().texts.front().id, *text->id);
    const auto piece = c.insertMainTrackSegment(asset(QStringLiteral("a2"), 1000), 0, IdGenerator());
    QVERIFY(piece && piece->id->startsWith(QStringLiteral("id-")));
    // Time 0 is in the first half of the only piece, so the new one goes in front of it.
    QCOMPARE(c.draft().segments.front().id, *piece->id);
    CHECK_CONSISTENT(fixture);
}

void TestEditorInsert::addTrackKeepsTrackIdsUnique() {
    EditorFixture fixture;
    EditorController& c = fixture.open(tenSeconds(), withTracks());
    // "v1" is taken, so the track gets another id, and callers have to go on with the returned
    // one. The main track's id is ruled out too, since a track carrying it could not be told from
    // the main track.
    const QString id = c.addTrack(TrackKind::video, QStringLiteral("v1"));
    QVERIFY(id != QStringLiteral("v1"));
    QVERIFY(id != kMainTrackId);
    QCOMPARE(c.document().tracks.back().id, id);
    QCOMPARE(c.document().tracks.back().name, QStringLiteral("Video 2"));
    // A free id is used as it is.
    QCOMPARE(c.addTrack(TrackKind::audio, QStringLiteral("fresh")), QStringLiteral("fresh"));
    CHECK_CONSISTENT(fixture);
}

// Looks are equal by value, that is with the same kind of payload and the same type or preset.
// Files, texts and library assets are equal only as the same payload: two built from identical
// arguments differ, while a copy of one equals it.
void TestEditorInsert::dropPayloadEquality() {
    const AssetDrop file = AssetDrop::mediaFile(QStringLiteral("/m/a.png"), false);
    const AssetDrop fileCopy = file;  // the same payload handed on
    const AssetDrop text = AssetDrop::textPreset(QStringLiteral("Hi"));
    const AssetDrop library = AssetDrop::libraryAsset(asset(QStringLiteral("a1"), 1000));
    struct Case {
        const char* name;
        AssetDrop a;
        AssetDrop b;
        bool equal;
    };
    // The casts from 0 give payloads of two kinds the same underlying number, so nothing but the
    // kind can tell them apart.
    const std::vector<Case> cases{
        {"two effects of one type", AssetDrop::effect(EffectType::shake), AssetDrop::effect(EffectType::shake), true},
        {"effects of two types", AssetDrop::effect(EffectType::shake), AssetDrop::effect(EffectType::glitch), false},
        {"two transitions of one type", AssetDrop::transition(TransitionType::fade),
         AssetDrop::transition(TransitionType::fade), true},
        {"transitions of two types", AssetDrop::transition(TransitionType::fade),
         AssetDrop::transition(TransitionType::wipeUp), false},
        {"two filters of one preset", AssetDrop::filterPreset(FilterPreset::mono),
         AssetDrop::filterPreset(FilterPreset::mono), true},
        {"an effect is never a transition", AssetDrop::effect(EffectType(0)), AssetDrop::transition(TransitionType(0)),
         false},
        {"a filter is never an effect", AssetDrop::filterPreset(FilterPreset(0)), AssetDrop::effect(EffectType(0)),
         false},
        {"media files with one path and flag", file, AssetDrop::mediaFile(QStringLiteral("/m/a.png"), false), false},
        {"the same media file payload", file, fileCopy, true},
        {"text presets with one label", text, AssetDrop::textPreset(QStringLiteral("Hi")), false},
        {"the same text preset", text, text, true},
        {"one asset dragged twice", library, AssetDrop::libraryAsset(asset(QStringLiteral("a1"), 1000)), false},
        {"an asset is no media file", library, file, false},
    };
    for (const Case& k : cases) {
        // Equality has to hold in both directions, so each pair is compared both ways; the case
        // name becomes the failure text.
        QVERIFY2((k.a == k.b) == k.equal, k.name);
        QVERIFY2((k.b == k.a) == k.equal, k.name);
    }
    // isLook separates payloads that alter something already on the timeline from those that bring
    // a new item, and only the former can be previewed.
    QVERIFY(AssetDrop::effect(EffectType::shake).isLook());
    QVERIFY(!file.isLook());
}

CUTLOOM_TEST_MAIN(TestEditorInsert)
#include "tst_editor_insert.moc"
