// Moving items between the main track and the video tracks on a controller over a real temporary
// database: the refusals that change nothing, a piece becoming an overlay video (its length at its
// speed, its framing, the gap it leaves or the pieces closing up), new video tracks and their ids,
// an overlay video moving to another video track, and an overlay video becoming a piece placed by
// the middle of the piece under its start.

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The defaults describe a 60 s landscape source with sound. Passing std::nullopt for a side makes
// the size unknown, which fillFactor relies on. The title and path are derived from the id, and
// later checks spell them out, as in "/m/a1.mp4" and "Title of a2".
MediaAsset mediaAsset(const QString& id, std::optional<qint64> width = 1920, std::optional<qint64> height = 1080,
                      bool hasAudio = true) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.title = QStringLiteral("Title of ") + id;
    a.localPath = QStringLiteral("/m/") + id + QStringLiteral(".mp4");
    a.durationMs = 60000;
    a.width = width;
    a.height = height;
    a.hasAudio = hasAudio;
    return a;
}

// Knows the assets "a1" and "a2" (landscape 16:9); "a3" is unknown.
std::optional<MediaAsset> knownAssets(const QString& id) {
    // Both assets get the defaults of mediaAsset, so a test that needs another size or a silent
    // source has to supply its own asset.
    if (id == QLatin1String("a1") || id == QLatin1String("a2")) return mediaAsset(id);
    return std::nullopt;
}

// Returns the same id on every call and never looks at the document, so keeping track ids distinct
// is left entirely to the controller. Where the target is an existing track, the id has no effect
// on the result.
std::function<QString()> fixedId(const QString& id) {
    return [id] { return id; };
}

// A valid target sets exactly one of the two fields. Both set, or neither, is refused, as the last
// rows of refusals_data check.
LaneTarget onTrack(const QString& id) { return LaneTarget{.trackId = id, .newTrackIndex = std::nullopt}; }
LaneTarget newTrackAt(int index) { return LaneTarget{.trackId = std::nullopt, .newTrackIndex = index}; }
// The main track is addressed by its id like a listed track, although it is not in the document's
// list.
const LaneTarget kMain = onTrack(kMainTrackId);

// Pieces "p1" [0,4000], "p2" [4000,8000] and "p3" [8000,10000] of the asset a1.
ReelDraft threePieces() {
    // The numbers are source ranges; the places on the reel follow from laying the lengths end to
    // end. "p2" plays from 20000 of its source but starts at 4000 on the reel, so a mix-up of the
    // two time scales shows in the checks.
    return draftOf({piece(QStringLiteral("p1"), 1000, 5000), piece(QStringLiteral("p2"), 20000, 24000),
                    piece(QStringLiteral("p3"), 30000, 32000)});
}

// Video tracks "v1" (an overlay "busy" [2000,5000) on it) and "v2", a text track "t1".
ReelDocument videoTracks() {
    ReelDocument doc;
    // The text track between the two video tracks matters twice: list indices count it, while the
    // number in a new video track's name does not.
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text),
                  track(QStringLiteral("v2"), TrackKind::video)};
    doc.videos = {videoClip(QStringLiteral("busy"), 2000, 3000)};
    return doc;
}

// Works on its own copy of the document and returns it. The main track needs a branch of its own,
// because searching the list would not find it.
ReelDocument locked(ReelDocument d, const QString& id) {
    if (id == kMainTrackId) {
        d.mainTrack.locked = true;
    } else {
        // Keeps locks that are already set. An id that is not in the list locks nothing.
        for (TimelineTrack& t : d.tracks) t.locked = t.locked || t.id == id;
    }
    return d;
}

// Returns null when there is no such clip. The pointer leads into the given document, so it must
// not be used after that document has changed or gone.
const VideoClip* videoById(const ReelDocument& d, const QString& id) {
    const auto it = std::find_if(d.videos.begin(), d.videos.end(), [&](const VideoClip& v) { return v.id == id; });
    return it == d.videos.end() ? nullptr : &*it;
}

QStringList trackIds(const ReelDocument& d) {
    QStringList ids;
    for (const TimelineTrack& t : d.tracks) ids << t.id;
    return ids;
}

// A refused request: no change, no step, no notice.
#define CHECK_REFUSED(c, before, changed, result)      \
    do {                                               \
        QVERIFY(!(result).has_value());                \
        QVERIFY((c).current().isSameAs(before));       \
        QVERIFY((c).undoList().empty());               \
        QCOMPARE((changed).count(), 0);                \
    } while (false)

}  // namespace

// An item keeps its id in both directions, as piece and as overlay, so the tests look up the
// result under the id they passed in. What changes is its kind: a segment of the draft on one
// side, a video clip of the document on the other.
class TestEditorTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void touchingEndsDoNotBlock_data();
    void touchingEndsDoNotBlock();
    void pieceToOverlay_data();
    void pieceToOverlay();
    void pieceAtSpeedTwo();
    void pieceLookCarriesOver();
    void fillFactor_data();
    void fillFactor();
    void framingByHandShiftsThePicture_data();
    void framingByHandShiftsThePicture();
    void newTrack_data();
    void newTrack();
    void takenTrackIds_data();
    void takenTrackIds();
    void sameIdTwiceInARowGivesTwoTracks();
    void unusedTrackId_data();
    void unusedTrackId();
    void overlayToAnotherTrack();
    void overlayToMain_data();
    void overlayToMain();
    void overlayToMainTakesItsLook();
    void pieceAndBackKeepsItsSound();
};

// ---- refusals ----

void TestEditorTransfer::refusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");  // a track id, "new:<index>", "both" or "none"
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("lockedTrack");
    QTest::addColumn<bool>("onlyOnePiece");
    // The main track may not be emptied: its last piece can go neither to an existing track nor to
    // a new one.
    QTest::newRow("the only piece") << "p1" << "v2" << qint64(0) << QString() << true;
    QTest::newRow("the only piece, to a new track") << "p1" << "new:0" << qint64(0) << QString() << true;
    // "p1" lasts 4 s, so at 4000 it would take [4000,8000) and share [4000,5000) with "busy".
    QTest::newRow("occupied span") << "p1" << "v1" << qint64(4000) << QString() << false;
    // "p3" lasts 2 s, so at 1000 it would take [1000,3000) and run into "busy" at 2000. Its start
    // is on free ground, so the check has to cover the whole span.
    QTest::newRow("occupied: the piece would cover the clip") << "p3" << "v1" << qint64(1000) << QString() << false;
    QTest::newRow("missing item") << "zz" << "v2" << qint64(0) << QString() << false;
    QTest::newRow("a text track") << "p1" << "t1" << qint64(0) << QString() << false;
    QTest::newRow("a missing track") << "p1" << "v9" << qint64(0) << QString() << false;
    QTest::newRow("locked target track") << "p1" << "v2" << qint64(0) << "v2" << false;
    QTest::newRow("locked main track, piece out") << "p1" << "v2" << qint64(0) << "__main__" << false;
    QTest::newRow("locked main track, overlay in") << "busy" << "__main__" << qint64(0) << "__main__" << false;
    // The lock is on v1, the track the clip would leave, and not on the target.
    QTest::newRow("locked source track of an overlay") << "busy" << "v2" << qint64(0) << "v1" << false;
    QTest::newRow("unknown asset of a piece") << "p9" << "v2" << qint64(0) << QString() << false;
    QTest::newRow("unknown asset of an overlay") << "busy" << "__main__" << qint64(0) << QString() << false;
    // Moving a piece within the main track is no transfer, so the main track is a valid target for
    // overlays only.
    QTest::newRow("a piece onto the main track") << "p1" << "__main__" << qint64(0) << QString() << false;
    QTest::newRow("an overlay onto a text track") << "busy" << "t1" << qint64(0) << QString() << false;
    // Same track and same start: there is nothing to change, so no step may be recorded.
    QTest::newRow("an overlay where it already is") << "busy" << "v1" << qint64(2000) << QString() << false;
    QTest::newRow("a target with both fields") << "p1" << "both" << qint64(0) << QString() << false;
    QTest::newRow("a target with neither field") << "p1" << "none" << qint64(0) << QString() << false;
}

void TestEditorTransfer::refusals() {
    QFETCH(QString, id);
    QFETCH(QString, target);
    QFETCH(qint64, start);
    QFETCH(QString, lockedTrack);
    QFETCH(bool, onlyOnePiece);
    EditorFixture f;
    // The single-piece draft is for the first two rows. The others need further pieces, or they
    // would be refused for emptying the main track and not for the reason they name.
    ReelDraft draft = onlyOnePiece ? draftOf({piece(QStringLiteral("p1"), 0, 4000)}) : threePieces();
    // A piece of a source the lookup does not know.
    if (!onlyOnePiece) {
        draft.segments.push_back(piece(QStringLiteral("p9"), 0, 1000, SegmentType::clip, QStringLiteral("a3")));
    }
    ReelDocument doc = videoTracks();
    // Gives "busy" the asset that knownAssets does not find, for the row that moves it to the main
    // track.
    doc.videos.front().assetId = QStringLiteral("a3");
    if (!lockedTrack.isEmpty()) doc = locked(doc, lockedTrack);
    EditorController& c = f.open(draft, doc);
    // The first argument is the magnet, off here.
    c.adoptPreferences(false, true);

    // The row "none" leaves this untouched, which gives a target with neither field set.
    LaneTarget lane;
    if (target == QLatin1String("both")) {
        lane = LaneTarget{.trackId = QStringLiteral("v2"), .newTrackIndex = 0};
    } else if (target.startsWith(QLatin1String("new:"))) {
        // Cuts off the four characters of "new:" and reads the rest as the index.
        lane = newTrackAt(target.mid(4).toInt());
    } else if (target != QLatin1String("none")) {
        lane = onTrack(target);
    }
    // Taken after the preferences are set, so the comparison covers only what transferItem does.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    const std::optional<SelectionRef> result = c.transferItem(id, lane, knownAssets, QStringLiteral("drag-") + id,
                                                              fixedId(QStringLiteral("track-new")), start);
    CHECK_REFUSED(c, before, changed, result);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::touchingEndsDoNotBlock_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("start");
    // "busy" takes [2000,5000) on v1.
    QTest::newRow("a piece ending where the clip starts") << "p3" << qint64(0);  // 2 s long
    // Clips take half-open spans: "busy" ends at 5000, and that millisecond is already free for
    // "p1".
    QTest::newRow("a piece starting where the clip ends") << "p1" << qint64(5000);
    // 1 s from 1000 ends at 2000, exactly where "busy" begins.
    QTest::newRow("an overlay ending where the clip starts") << "ov" << qint64(1000);
}

void TestEditorTransfer::touchingEndsDoNotBlock() {
    QFETCH(QString, id);
    QFETCH(qint64, start);
    EditorFixture f;
    ReelDocument doc = videoTracks();
    // Starts far from "busy" and on another track, so the transfer changes both its track and its
    // start.
    doc.videos.push_back(videoClip(QStringLiteral("ov"), 9000, 1000));
    doc.videos.back().trackId = QStringLiteral("v2");
    EditorController& c = f.open(threePieces(), doc);
    const std::optional<SelectionRef> result =
        c.transferItem(id, onTrack(QStringLiteral("v1")), knownAssets, std::nullopt, fixedId(QString()), start);
    QCOMPARE(result, SelectionRef::item(SelectionKind::video, id));
    const VideoClip* moved = videoById(c.document(), id);
    QVERIFY(moved);
    QCOMPARE(moved->trackId, QStringLiteral("v1"));
    QCOMPARE(moved->startMs, start);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- a piece becomes an overlay video ----

void TestEditorTransfer::pieceToOverlay_data() {
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("gaps");
    // "p1" ends at 4000 and "p3" keeps its start at 8000, so the 4000 ms between them are stored
    // as a gap under the id of "p3".
    QTest::newRow("magnet off: the gap stays") << false << QStringList{"p1@0", "p3@8000"} << QStringList{"p3=4000"};
    // "p3" moves up by the 4000 ms that "p2" took, so it starts where "p1" ends and no gap is
    // stored.
    QTest::newRow("magnet on: later pieces close up") << true << QStringList{"p1@0", "p3@4000"} << QStringList{};
}

void TestEditorTransfer::pieceToOverlay() {
    QFETCH(bool, magnet);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, gaps);
    EditorFixture f;
    // The link is stored in the piece's adjustments, not in the piece itself; the check of linkId
    // below shows that it reaches the clip.
    ReelDocument doc = videoTracks().withSourceAdjustments(QStringLiteral("p2"), linked(QStringLiteral("L")));
    EditorController& c = f.open(threePieces(), doc);
    c.adoptPreferences(magnet, true);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // Negative starts count as 0.
    const std::optional<SelectionRef> result = c.transferItem(QStringLiteral("p2"), onTrack(QStringLiteral("v2")),
                                                              knownAssets, QStringLiteral("drag-p2"),
                                                              fixedId(QStringLiteral("unused")), -300);
    // The returned selection names the item in its new form: a video clip under the id the piece
    // had.
    QCOMPARE(result, SelectionRef::item(SelectionKind::video, QStringLiteral("p2")));
    QCOMPARE(segmentIds(c), (QStringList{"p1", "p3"}));
    QCOMPARE(placementStarts(c), starts);
    QCOMPARE(gapList(c.document()), gaps);
    const VideoClip* clip = videoById(c.document(), QStringLiteral("p2"));
    QVERIFY(clip);
    QCOMPARE(clip->trackId, QStringLiteral("v2"));
    QCOMPARE(clip->startMs, qint64(0));
    QCOMPARE(clip->durationMs, qint64(4000));
    // The in point is the start of the piece in its source, 20000, and not its former place on the
    // reel, 4000.
    QCOMPARE(clip->inPointMs, qint64(20000));
    QCOMPARE(clip->path, QStringLiteral("/m/a1.mp4"));
    QCOMPARE(clip->assetId, std::optional<QString>(QStringLiteral("a1")));
    QVERIFY(clip->useAudio);
    QCOMPARE(clip->linkId, std::optional<QString>(QStringLiteral("L")));
    // The piece's adjustments stay under its id; no track was added.
    QVERIFY(findAdjustments(c.document().sourceAdjustments, QStringLiteral("p2")));
    // The target track exists already, so the id function's "unused" must not turn up in the list.
    QCOMPARE(trackIds(c.document()), trackIds(before.document()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::pieceAtSpeedTwo() {
    EditorFixture f;
    ReelDocument doc = videoTracks();
    doc = doc.withSourceAdjustments(QStringLiteral("p2"), SourceAdjustments().copyWith({.speed = 2.0}));
    // A 10 s piece from 20 s of its source.
    EditorController& c =
        f.open(draftOf({piece(QStringLiteral("p1"), 0, 4000), piece(QStringLiteral("p2"), 20000, 30000)}), doc);
    QVERIFY(c.transferItem(QStringLiteral("p2"), onTrack(QStringLiteral("v2")), knownAssets, std::nullopt,
                           fixedId(QString()), 6000));
    const VideoClip* clip = videoById(c.document(), QStringLiteral("p2"));
    QVERIFY(clip);
    // The duration of a clip is reel time: 10000 ms of source at speed 2 play in 5000 ms. The in
    // point is source time and is not divided by the speed.
    QCOMPARE(clip->durationMs, qint64(5000));
    QCOMPARE(clip->inPointMs, qint64(20000));
    QCOMPARE(clip->speed, 2.0);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::pieceLookCarriesOver() {
    EditorFixture f;
    ReelDraft draft = threePieces();
    draft.aspect = ReelAspect::square1x1;  // a 16:9 picture fills 16/9 of the width
    SourceAdjustments a;
    a.scale = 1.5;
    a.scaleY = 0.8;
    a.offsetX = 0.1;
    a.offsetY = -0.2;
    a.rotation = 30;
    a.opacity = 0.6;
    a.volume = 3.5;  // more than an overlay takes
    a.speed = 9;     // likewise
    a.filter = FilterPreset::warm;
    a.effects = {EffectEntry{.type = EffectType::shake, .strength = 0.5}};
    a.voiceEffect = VoiceEffect{.preset = VoicePreset(1), .amount = 0.8};
    a.linkId = QStringLiteral("L7");
    ReelDocument doc = videoTracks().withSourceAdjustments(QStringLiteral("p1"), a);
    EditorController& c = f.open(draft, doc);
    // The same asset without sound, which is what makes useAudio false further down.
    const MediaAsset silent = mediaAsset(QStringLiteral("a1"), 1920, 1080, false);
    // Calls the conversion directly, with no transfer around it, so the clip can be checked field
    // by field while the document stays as it is.
    const VideoClip clip = c.overlayClipFromSegment(draft.segments.front(), silent, QStringLiteral("v2"), 700);
    QCOMPARE(clip.id, QStringLiteral("p1"));
    QCOMPARE(clip.trackId, QStringLiteral("v2"));
    QCOMPARE(clip.startMs, qint64(700));
    // The piece's speed of 9 is cut to 4, the highest an overlay takes. The duration below is
    // worked out from the reduced speed.
    QCOMPARE(clip.speed, 4.0);
    QCOMPARE(clip.durationMs, qint64(1000));  // 4 s of source at speed 4
    QCOMPARE(clip.inPointMs, qint64(1000));
    // The fill factor times the scale: 16/9 * 1.5, about 2.67 canvas widths.
    QCOMPARE(clip.width, 16.0 / 9.0 * 1.5);
    // An overlay is placed by its centre as a share of the canvas, a piece by its offset from the
    // middle, so 0.5 is added: 0.5 + 0.1 = 0.6 across, and 0.5 - 0.2 = 0.3 down.
    QCOMPARE(clip.x, 0.6);  // centre framing: no shift
    QCOMPARE(clip.y, 0.3);
    QCOMPARE(clip.scaleY, 0.8);
    QCOMPARE(clip.rotation, 30.0);
    QCOMPARE(clip.opacity, 0.6);
    // Cut from 3.5 to 2.0, the loudest an overlay takes.
    QCOMPARE(clip.volume, 2.0);
    QVERIFY(!clip.useAudio);
    QCOMPARE(clip.filter, FilterPreset::warm);
    QCOMPARE(clip.effects, a.effects);
    QCOMPARE(clip.voiceEffect, a.voiceEffect);
    QCOMPARE(clip.linkId, a.linkId);
    QVERIFY(clip.keyframes.empty() && !clip.mask && !clip.chromaKey && !clip.subjectMask && !clip.disabled);
    QCOMPARE(clip.blend, OverlayBlend::normal);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::fillFactor_data() {
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<qint64>("width");  // 0: unknown
    QTest::addColumn<qint64>("height");
    QTest::addColumn<double>("factor");
    // The width of a 16:9 picture, in canvas widths, once it fills the height of a 9:16 canvas:
    // 256/81, about 3.16.
    const double wide = (16.0 / 9.0) / (9.0 / 16.0);
    QTest::newRow("16:9 in 9:16, center: overflows") << ReelAspect::portrait9x16 << ReframeMode::center << qint64(1920)
                                                    << qint64(1080) << wide;
    // A fitted picture may not overflow, so the factor stops at 1 and the picture is as wide as
    // the canvas.
    QTest::newRow("16:9 in 9:16, fitBlack: fitted") << ReelAspect::portrait9x16 << ReframeMode::fitBlack
                                                   << qint64(1920) << qint64(1080) << 1.0;
    QTest::newRow("16:9 in 9:16, fitBlur: fitted") << ReelAspect::portrait9x16 << ReframeMode::fitBlur << qint64(1920)
                                                  << qint64(1080) << 1.0;
    // A face mode fills the canvas just as center does, so the factor is the same.
    QTest::newRow("16:9 in 9:16, autoFace") << ReelAspect::portrait9x16 << ReframeMode::autoFace << qint64(1920)
                                           << qint64(1080) << wide;
    QTest::newRow("9:16 in 16:9, center: fills the height, never below 1")
        << ReelAspect::landscape16x9 << ReframeMode::center << qint64(1080) << qint64(1920) << 1.0;
    // Fitting a tall picture into a wide canvas is limited by the height, so it takes only 81/256,
    // about 0.32, of the width. This is where fitted and filling modes differ for a narrow
    // picture.
    QTest::newRow("9:16 in 16:9, fitBlack: a narrow picture")
        << ReelAspect::landscape16x9 << ReframeMode::fitBlack << qint64(1080) << qint64(1920) << 1.0 / wide;
    QTest::newRow("unknown size: as wide as the canvas") << ReelAspect::portrait9x16 << ReframeMode::center
                                                        << qint64(0) << qint64(0) << 1.0;
    // One side alone gives no aspect ratio, so this counts as an unknown size too.
    QTest::newRow("no height: as wide as the canvas") << ReelAspect::square1x1 << ReframeMode::center << qint64(1920)
                                                     << qint64(0) << 1.0;
}

void TestEditorTransfer::fillFactor() {
    QFETCH(ReelAspect, aspect);
    QFETCH(ReframeMode, mode);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(double, factor);
    EditorFixture f;
    ReelDraft draft = threePieces();
    draft.aspect = aspect;
    draft.reframe = mode;
    EditorController& c = f.open(draft, videoTracks());
    // Turns the 0 of the data rows into a missing value, since the asset's sides are optional.
    const MediaAsset asset = mediaAsset(QStringLiteral("a1"), width ? std::optional(width) : std::nullopt,
                                        height ? std::optional(height) : std::nullopt);
    // qFuzzyCompare compares relative to the size of the numbers, which works here because no
    // expected factor is 0.
    QVERIFY(qFuzzyCompare(c.overlayFillFactor(asset), factor));
    // The overlay a piece of that asset becomes is as wide as the factor times the piece's scale.
    c.setSourceAdjustments(QStringLiteral("p2"), SourceAdjustments().copyWith({.scale = 0.5}));
    // Returns the row's asset whatever id is asked for; knownAssets would always report 1920 by
    // 1080.
    QVERIFY(c.transferItem(QStringLiteral("p2"), onTrack(QStringLiteral("v2")), [&](const QString&) {
        return std::optional(asset);
    }, std::nullopt, fixedId(QString()), 0));
    QVERIFY(qFuzzyCompare(videoById(c.document(), QStringLiteral("p2"))->width, factor * 0.5));
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::framingByHandShiftsThePicture_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("manualCrop");
    QTest::addColumn<double>("x");
    // 16:9 in 9:16: the picture is 3.16 canvases wide; crop centre 0.2 with scale 2 and offset 0.05.
    const double fill = (16.0 / 9.0) / (9.0 / 16.0);
    // The crop centre lies 0.3 left of the middle, so the picture moves right by 0.3 of its
    // overhang of fill - 1, about 2.16 canvases, doubled by the scale. Adding the middle 0.5 and
    // the offset 0.05 gives about 1.846.
    const double shifted = (0.5 - 0.2) * (fill - 1) * 2 + 0.5 + 0.05;
    QTest::newRow("manual reframe") << ReframeMode::manual << false << shifted;
    // The mode alone would not shift the picture; the crop counts because the segment is marked as
    // placed by hand.
    QTest::newRow("crop placed by hand in a face mode") << ReframeMode::autoFace << true << shifted;
    // In center mode cropX is ignored, so only the offset is left: 0.5 + 0.05.
    QTest::newRow("center: no shift") << ReframeMode::center << false << 0.55;
    // A fitted picture has a factor of 1, so the overhang is 0 and the hand-placed crop has
    // nothing to shift.
    QTest::newRow("fitBlack with a hand crop: the picture is not wider, no shift")
        << ReframeMode::fitBlack << true << 0.55;
}

void TestEditorTransfer::framingByHandShiftsThePicture() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, manualCrop);
    QFETCH(double, x);
    EditorFixture f;
    ReelDraft draft = threePieces();
    draft.reframe = mode;
    // A changed copy that is handed straight to the conversion; the draft keeps its own "p1". The
    // shared id still leads to the framing stored for "p1".
    ReelSegment s = draft.segments.front();
    s.cropX = 0.2;
    // This flag is what marks the crop as placed by hand.
    s.multicam = manualCrop;
    const SourceAdjustments framing = SourceAdjustments().copyWith({.scale = 2.0, .offsetX = 0.05});
    EditorController& c = f.open(draft, videoTracks().withSourceAdjustments(QStringLiteral("p1"), framing));
    const VideoClip clip = c.overlayClipFromSegment(s, mediaAsset(QStringLiteral("a1")), QStringLiteral("v2"), 0);
    // Prints the value that came out, which a bare QVERIFY on qFuzzyCompare would not show.
    QVERIFY2(qFuzzyCompare(clip.x, x), qPrintable(QString::number(clip.x)));
}

// ---- new tracks ----

void TestEditorTransfer::newTrack_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("tracks");
    QTest::newRow("at the start") << 0 << QStringList{"track-7", "v1", "t1", "v2"};
    // The index counts the tracks of all kinds, so 1 falls between "v1" and the text track.
    QTest::newRow("between two tracks") << 1 << QStringList{"v1", "track-7", "t1", "v2"};
    QTest::newRow("at the end") << 3 << QStringList{"v1", "t1", "v2", "track-7"};
    // 12 is clamped to 3, the length of the list.
    QTest::newRow("past the end: appended") << 12 << QStringList{"v1", "t1", "v2", "track-7"};
    QTest::newRow("before the start: first") << -4 << QStringList{"track-7", "v1", "t1", "v2"};
}

void TestEditorTransfer::newTrack() {
    QFETCH(int, index);
    QFETCH(QStringList, tracks);
    EditorFixture f;
    EditorController& c = f.open(threePieces(), videoTracks());
    const EditorSnapshot before = c.current();
    // Counts the calls of the id function. It must be asked exactly once for a new track, since a
    // function that yields a new id each time could otherwise give the track one id and the clip
    // another.
    int asked = 0;
    const std::optional<SelectionRef> result =
        c.transferItem(QStringLiteral("p1"), newTrackAt(index), knownAssets, QStringLiteral("drag-p1"), [&] {
            ++asked;
            return QStringLiteral("track-7");
        }, 3000);
    QCOMPARE(result, SelectionRef::item(SelectionKind::video, QStringLiteral("p1")));
    QCOMPARE(asked, 1);
    QCOMPARE(trackIds(c.document()), tracks);
    // The lists were just found equal, so the expected position is also the real one.
    const TimelineTrack& made = c.document().tracks[std::size_t(tracks.indexOf(QStringLiteral("track-7")))];
    QCOMPARE(made.kind, TrackKind::video);
    // The number is the count of video tracks plus one; the text track is left out, or this would
    // be "Video 4".
    QCOMPARE(made.name, QStringLiteral("Video 3"));  // two video tracks existed
    QVERIFY(!made.hidden && !made.locked && !made.muted && !made.solo);
    QCOMPARE(made.gain, 1.0);
    QCOMPARE(made.pan, 0.0);
    // The clip [3000,7000) overlaps "busy" on v1, but the new track is empty.
    QCOMPARE(videoById(c.document(), QStringLiteral("p1"))->trackId, QStringLiteral("track-7"));
    // Track and move are one step.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::takenTrackIds_data() {
    QTest::addColumn<QStringList>("existing");  // ids of further video tracks
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("made");
    QTest::newRow("free: taken as given") << QStringList{"track-100"} << "track-99" << "track-99";
    // The number itself is raised, 100 to 101, and no suffix is added.
    QTest::newRow("numbered and taken: the next number") << QStringList{"track-100"} << "track-100" << "track-101";
    // Counting goes on until a number is free: 101 and 102 are taken, so 103.
    QTest::newRow("numbered, the next ones taken too")
        << QStringList{"track-100", "track-101", "track-102"} << "track-100" << "track-103";
    // An id without the number form gets a suffix, which starts at 2 because the existing track
    // counts as the first.
    QTest::newRow("another id taken: -2") << QStringList{"lane"} << "lane" << "lane-2";
    QTest::newRow("another id and its -2 taken: -3") << QStringList{"lane", "lane-2"} << "lane" << "lane-3";
    // The main track's id counts as taken although no track in the list has it; otherwise the new
    // track could not be told from the main track.
    QTest::newRow("the main track's id") << QStringList{} << "__main__" << "__main__-2";
    QTest::newRow("an empty id") << QStringList{} << "" << "track-2";
}

void TestEditorTransfer::takenTrackIds() {
    QFETCH(QStringList, existing);
    QFETCH(QString, given);
    QFETCH(QString, made);
    EditorFixture f;
    ReelDocument doc = videoTracks();
    // The further tracks go to the end of the list, so the new track inserted at 1 is found at 1
    // in every row.
    for (const QString& id : existing) doc.tracks.push_back(track(id, TrackKind::video));
    EditorController& c = f.open(threePieces(), doc);
    QVERIFY(c.transferItem(QStringLiteral("p1"), newTrackAt(1), knownAssets, std::nullopt, fixedId(given), 0));
    QCOMPARE(c.document().tracks[1].id, made);
    QCOMPARE(videoById(c.document(), QStringLiteral("p1"))->trackId, made);
    CHECK_FIXTURE_CONSISTENT(f);  // also: no track id used twice
}

void TestEditorTransfer::sameIdTwiceInARowGivesTwoTracks() {
    EditorFixture f;
    EditorController& c = f.open(threePieces(), videoTracks());
    // The view's id function: the clock has not moved between the two drops.
    const auto sameMicrosecond = [&c] { return cutloom::unusedTrackId(c.document(), 1700000000000000); };
    // No track has the number yet, so the first drop gets it unchanged.
    QVERIFY(c.transferItem(QStringLiteral("p1"), newTrackAt(0), knownAssets, std::nullopt, sameMicrosecond, 0));
    // Now the id function sees the track made by the first drop and returns the next number. The
    // second track also goes to index 0, which puts it in front of the first.
    QVERIFY(c.transferItem(QStringLiteral("p2"), newTrackAt(0), knownAssets, std::nullopt, sameMicrosecond, 0));
    QCOMPARE(trackIds(c.document()),
             (QStringList{"track-1700000000000001", "track-1700000000000000", "v1", "t1", "v2"}));
    // An id function that ignores the document: the controller still makes distinct ids.
    c.undo();
    // The undo took back the second drop only, so the track with this id is still there. The
    // function offers it again, and this time the controller itself has to count up to the next
    // number.
    QVERIFY(c.transferItem(QStringLiteral("p2"), newTrackAt(0), knownAssets, std::nullopt,
                           fixedId(QStringLiteral("track-1700000000000000")), 0));
    QCOMPARE(trackIds(c.document()),
             (QStringList{"track-1700000000000001", "track-1700000000000000", "v1", "t1", "v2"}));
    // The name counts "v1", "v2" and the track of the first drop, which makes this the fourth
    // video track.
    QCOMPARE(c.document().tracks[0].name, QStringLiteral("Video 4"));
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTransfer::unusedTrackId_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("id");
    QTest::newRow("none taken") << QStringList{"v1"} << qint64(42) << "track-42";
    QTest::newRow("that one taken") << QStringList{"track-42"} << qint64(42) << "track-43";
    // 42, 43 and 44 are all taken, so the search ends at 45; the order of the tracks in the list
    // does not matter.
    QTest::newRow("a run taken") << QStringList{"track-43", "track-42", "track-44"} << qint64(42) << "track-45";
    // Smaller numbers do not matter: the search starts at the given one and only counts upwards.
    QTest::newRow("only a smaller one taken") << QStringList{"track-41"} << qint64(42) << "track-42";
}

// Needs a document only, with no controller or fixture behind it.
void TestEditorTransfer::unusedTrackId() {
    QFETCH(QStringList, existing);
    QFETCH(qint64, micros);
    QFETCH(QString, id);
    ReelDocument doc;
    for (const QString& t : existing) doc.tracks.push_back(track(t, TrackKind::video));
    QCOMPARE(cutloom::unusedTrackId(doc, micros), id);
}

// ---- an overlay video moves ----

void TestEditorTransfer::overlayToAnotherTrack() {
    EditorFixture f;
    ReelDocument doc = videoTracks();
    // A 1.5 s clip that starts 300 ms into its source, so a lost in point would show when the
    // whole clip is compared below.
    doc.videos.push_back(videoClip(QStringLiteral("ov"), 0, 1500, 300));
    doc.videos.back().trackId = QStringLiteral("v2");
    EditorController& c = f.open(threePieces(), doc);
    const EditorSnapshot before = c.current();
    // Onto v1 over "busy": refused; just after it: moved, nothing else changes.
    QVERIFY(!c.transferItem(QStringLiteral("ov"), onTrack(QStringLiteral("v1")), knownAssets, std::nullopt,
                            fixedId(QString()), 4000));
    // At 4000 the clip would take [4000,5500) and overlap the last second of "busy".
    QVERIFY(c.current().isSameAs(before));
    QCOMPARE(c.transferItem(QStringLiteral("ov"), onTrack(QStringLiteral("v1")), knownAssets,
                            QStringLiteral("drag-ov"), fixedId(QString()), 5000),
             SelectionRef::item(SelectionKind::video, QStringLiteral("ov")));
    // Built from the old clip with just the track and the start changed, so the comparison also
    // proves that length, in point and all other fields were kept.
    const VideoClip expected = before.document().videos.back().copyWith({.trackId = QStringLiteral("v1"),
                                                                         .startMs = 5000});
    QCOMPARE(*videoById(c.document(), QStringLiteral("ov")), expected);
    // Swapping the expected clip into the old document must give the new one, which shows that no
    // other item and no track was touched.
    QVERIFY(replaceDocumentItem(before.document(), expected) == c.document());
    QVERIFY(c.draft() == before.draft());
    // To a new track: the clip keeps its start when it overlaps only itself.
    QVERIFY(c.transferItem(QStringLiteral("ov"), newTrackAt(3), knownAssets, std::nullopt,
                           fixedId(QStringLiteral("track-9")), 5000));
    QCOMPARE(videoById(c.document(), QStringLiteral("ov"))->trackId, QStringLiteral("track-9"));
    // The list had three tracks, so index 3 means the end.
    QCOMPARE(c.document().tracks.back().id, QStringLiteral("track-9"));
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- an overlay video becomes a piece ----

void TestEditorTransfer::overlayToMain_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("order");
    // The hook "h" [0,2000], then "c1" [2000,6000], "c2" [6000,10000].
    QTest::newRow("before the middle of a piece: before it") << qint64(3000) << QStringList{"h", "ov", "c1", "c2"};
    // The middle of "c1" [2000,6000] is 4000, and a start exactly there still counts as before it.
    QTest::newRow("at the middle: before it") << qint64(4000) << QStringList{"h", "ov", "c1", "c2"};
    QTest::newRow("past the middle: after it") << qint64(4001) << QStringList{"h", "c1", "ov", "c2"};
    // 9000 lies past 8000, the middle of "c2".
    QTest::newRow("past the middle of the last piece") << qint64(9000) << QStringList{"h", "c1", "c2", "ov"};
    QTest::newRow("past the end: appended") << qint64(15000) << QStringList{"h", "c1", "c2", "ov"};
    QTest::newRow("at the end: appended") << qint64(10000) << QStringList{"h", "c1", "c2", "ov"};
    // 1500 is past the middle of the hook, 1000, so the clip would go after it in any case.
    QTest::newRow("over the hook: hooks stay first") << qint64(1500) << QStringList{"h", "ov", "c1", "c2"};
    // 0 is before the hook's middle, so the midpoint rule alone would put the clip first; the rule
    // that hooks come first overrides it.
    QTest::newRow("at 0: hooks stay first") << qint64(0) << QStringList{"h", "ov", "c1", "c2"};
}

void TestEditorTransfer::overlayToMain() {
    QFETCH(qint64, start);
    QFETCH(QStringList, order);
    EditorFixture f;
    // Stored out of play order: the hook comes first on the reel all the same.
    ReelDraft draft = draftOf({piece(QStringLiteral("c1"), 0, 4000),
                               piece(QStringLiteral("h"), 0, 2000, SegmentType::hook),
                               piece(QStringLiteral("c2"), 0, 4000)});
    ReelDocument doc = videoTracks();
    // 4 s at speed 1.5 from 3 s into the source of a2.
    doc.videos.push_back(videoClip(QStringLiteral("ov"), 500, 4000, 3000));
    doc.videos.back().trackId = QStringLiteral("v2");
    // At this speed the 4000 ms on the reel use up 6000 ms of source, so the piece has to end at
    // 3000 + 6000 = 9000.
    doc.videos.back().speed = 1.5;
    EditorController& c = f.open(draft, doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    const std::optional<SelectionRef> result =
        c.transferItem(QStringLiteral("ov"), kMain, knownAssets, QStringLiteral("drag-ov"), fixedId(QString()), start);
    QCOMPARE(result, SelectionRef::segment(QStringLiteral("ov")));
    QStringList played;
    // Reads the order from the laid-out main track, because the draft's own list need not be in
    // play order.
    for (const MainTrackPlacement& p : c.mainTrack().placements) played << p.segment.id;
    QCOMPARE(played, order);
    const ReelSegment* made = segmentById(c, QStringLiteral("ov"));
    QVERIFY(made);
    QCOMPARE(made->assetId, QStringLiteral("a2"));
    QCOMPARE(made->type, SegmentType::clip);
    QCOMPARE(made->startMs, qint64(3000));
    QCOMPARE(made->endMs, qint64(9000));  // 6 s of source
    QCOMPARE(made->label, QStringLiteral("Title of a2"));
    // The crop starts in the middle; where the overlay was placed goes into the adjustments, as
    // overlayToMainTakesItsLook shows.
    QCOMPARE(made->cropX, 0.5);
    QCOMPARE(made->cropY, 0.5);
    QVERIFY(!made->multicam);
    // The clip is moved, not copied: it must not remain as an overlay under the same id.
    QVERIFY(!videoById(c.document(), QStringLiteral("ov")));
    // Pieces make room by moving along, so inserting one neither opens a gap nor alters a stored
    // one.
    QCOMPARE(c.document().gaps, before.document().gaps);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// The reverse of pieceLookCarriesOver: the clip's look is converted back into adjustments and laid
// over those already stored under its id.
void TestEditorTransfer::overlayToMainTakesItsLook() {
    EditorFixture f;
    ReelDocument doc = videoTracks();
    VideoClip v = videoClip(QStringLiteral("ov"), 0, 2000, 0, QStringLiteral("L3"));
    v.trackId = QStringLiteral("v2");
    v.width = 3.0;
    v.x = 0.7;
    v.y = 0.4;
    v.scaleY = 1.2;
    v.rotation = -15;
    v.opacity = 0.5;
    v.volume = 1.7;
    v.speed = 0.5;
    v.filter = FilterPreset::mono;
    v.effects = {EffectEntry{.type = EffectType::shake, .strength = 0.3}};
    v.voiceEffect = VoiceEffect{.preset = VoicePreset(2), .amount = 0.3};
    doc.videos.push_back(v);
    // Adjustments stored under the clip's id (it was a piece once) keep what the clip has no say in.
    const SourceAdjustments stored =
        SourceAdjustments().copyWith({.transition = TransitionType::fade, .brightness = 0.25});
    doc = doc.withSourceAdjustments(QStringLiteral("ov"), stored);
    EditorController& c = f.open(threePieces(), doc);
    QVERIFY(c.transferItem(QStringLiteral("ov"), kMain, knownAssets, std::nullopt, fixedId(QString()), 0));
    const SourceAdjustments a = c.document().adjustmentsFor(QStringLiteral("ov"));
    // The draft here is portrait, so the factor for a 16:9 source is 256/81, as in
    // fillFactor_data.
    const double fill = (16.0 / 9.0) / (9.0 / 16.0);
    // The width is divided by the factor to get back to a scale: 3.0 / 3.16 is about 0.95.
    QVERIFY(qFuzzyCompare(a.scale, 3.0 / fill));
    QCOMPARE(a.scaleY, 1.2);
    // The middle is taken off again: 0.7 - 0.5 = 0.2 and 0.4 - 0.5 = -0.1.
    QVERIFY(qFuzzyCompare(a.offsetX, 0.2));
    QVERIFY(qFuzzyCompare(a.offsetY, -0.1));
    QCOMPARE(a.rotation, -15.0);
    QCOMPARE(a.opacity, 0.5);
    QCOMPARE(a.volume, 1.7);
    QCOMPARE(a.speed, 0.5);
    QCOMPARE(a.filter, FilterPreset::mono);
    QCOMPARE(a.effects, v.effects);
    QCOMPARE(a.voiceEffect, v.voiceEffect);
    QCOMPARE(a.linkId, std::optional<QString>(QStringLiteral("L3")));
    // The stored fade is not taken up again, and the piece comes in with a cut; the brightness
    // next to it does survive.
    QCOMPARE(a.transition, TransitionType::cut);
    QCOMPARE(a.brightness, 0.25);
    // 2 s at half speed: 1 s of source.
    QCOMPARE(segmentById(c, QStringLiteral("ov"))->endMs, qint64(1000));
    CHECK_FIXTURE_CONSISTENT(f);
}

// "p2" and the audio clip "det" share the link "L", so the sound has to follow the picture off the
// main track and back again.
void TestEditorTransfer::pieceAndBackKeepsItsSound() {
    EditorFixture f;
    ReelDocument doc = videoTracks().withSourceAdjustments(QStringLiteral("p2"), linked(QStringLiteral("L")));
    doc.tracks.push_back(track(QStringLiteral("au1"), TrackKind::audio));
    // The sound of p2 [4000,8000), from 20 s into its source.
    doc.audio = {audioClip(QStringLiteral("det"), 4000, 4000, 20000, QStringLiteral("L"))};
    EditorController& c = f.open(threePieces(), doc);
    // With the magnet on, "p3" closes up to 4000 when "p2" leaves, so the way back has to push it
    // out again.
    c.adoptPreferences(true, true);
    QVERIFY(c.transferItem(QStringLiteral("p2"), onTrack(QStringLiteral("v2")), knownAssets, std::nullopt,
                           fixedId(QString()), 12000));
    // The sound went with the picture.
    QCOMPARE(audioById(c.document(), QStringLiteral("det"))->startMs, qint64(12000));
    // The picture moved by 8000 ms, and the sound moved with it as a whole. Its place in the
    // source must stay at 20000, or picture and sound would drift apart.
    QCOMPARE(audioById(c.document(), QStringLiteral("det"))->sourceOffsetMs, qint64(20000));
    f.advanceMs(1000);
    // Back onto the main track past the middle of p1 [0,4000): second on the reel, at 4000 again.
    QCOMPARE(c.transferItem(QStringLiteral("p2"), kMain, knownAssets, std::nullopt, fixedId(QString()), 2500),
             SelectionRef::segment(QStringLiteral("p2")));
    // 2500 is past 2000, the middle of "p1", so "p2" goes in behind it, and "p3" moves from 4000
    // back to 8000.
    QCOMPARE(placementStarts(c), (QStringList{"p1@0", "p2@4000", "p3@8000"}));
    QCOMPARE(segmentById(c, QStringLiteral("p2"))->startMs, qint64(20000));
    QCOMPARE(segmentById(c, QStringLiteral("p2"))->endMs, qint64(24000));
    // The piece starts at 4000, where the layout puts it, and not at the requested 2500; the sound
    // must follow the real start.
    QCOMPARE(audioById(c.document(), QStringLiteral("det"))->startMs, qint64(4000));
    QCOMPARE(audioById(c.document(), QStringLiteral("det"))->sourceOffsetMs, qint64(20000));
    // There and back are two separate steps, and each takes its sound along without a step of its
    // own.
    QCOMPARE(c.undoList().size(), std::size_t(2));
    CHECK_FIXTURE_CONSISTENT(f);
}

CUTLOOM_TEST_MAIN(TestEditorTransfer)
#include "tst_editor_transfer.moc"
