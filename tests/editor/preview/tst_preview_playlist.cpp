// What the preview plays, without a player: the tracks' mix (solo, gain, the very same document
// when nothing applies), gaps on the main track, source time inside a piece (speed, hold, speed
// curve), the playlist of a reel (empty reel with a length, leading gap, tail, hold, transition,
// speed curve, proxy and reversed files), where playback starts for a time and the timeline time
// the player's state maps back to, and the preview's document and main track during an insert
// preview (cached by identity).

#include "app/editor/preview/main_track_playlist.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/model/speed_curve.h"
#include "app/render/track_mix.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

#include <QFile>

using namespace cutloom;
using namespace cutloom::test;

namespace {

MediaAsset assetAt(const QString& id, const QString& localPath, std::optional<QString> proxy = std::nullopt) {
    return MediaAsset{.id = id,
                      .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"),
                      .sourceRef = localPath,
                      .title = id,
                      .localPath = localPath,
                      .durationMs = 60000,
                      .proxyPath = std::move(proxy)};
}

// main, two video tracks, a sticker, two audio tracks and a text track.
std::vector<TimelineTrack> mixTracks() {
    return {track("v1", TrackKind::video),  track("v2", TrackKind::video), track("s1", TrackKind::sticker),
            track("au1", TrackKind::audio), track("au2", TrackKind::audio), track("t1", TrackKind::text)};
}

// "id:HM" per track (H hidden, M muted, - neither), main first.
QString trackStates(const ReelDocument& d) {
    auto state = [](const TimelineTrack& t) {
        QString s = t.id + ':';
        if (t.hidden) s += 'H';
        if (t.muted) s += 'M';
        if (!t.hidden && !t.muted) s += '-';
        return s;
    };
    QStringList out{state(d.mainTrack)};
    for (const TimelineTrack& t : d.tracks) out << state(t);
    return out.join(' ');
}

MainTrackPlacement placementOf(qint64 spanMs, SourceAdjustments adjustments) {
    const ReelDocument doc = ReelDocument().withSourceAdjustments("p", adjustments);
    return MainTrack::build(draftOf({piece("p", 1000, 1000 + spanMs)}), doc).placements.front();
}

void touch(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write("x");
}

}  // namespace

class TestPreviewPlaylist : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackMixSoloRules_data();
    void trackMixSoloRules();
    void trackMixGainScalesClipVolumes();
    void trackMixKeepsTheSameObjectWhenNothingApplies_data();
    void trackMixKeepsTheSameObjectWhenNothingApplies();
    void isGapAt_data();
    void isGapAt();
    void sourceTimeAt_data();
    void sourceTimeAt();
    void speedCurveOffsetStopsAtTheSpan();
    void emptyReelWithALengthPlaysOneGap();
    void leadingGapHoldAndTailShapeThePlaylist();
    void transitionAndCurveSetInPointAndRate();
    void proxyOnlyWhenItsFileExists();
    void reversedPieceUsesItsFileOnceItExists();
    void startAndPlayheadAgree_data();
    void startAndPlayheadAgree();
    void startShowsTheRendersFrame_data();
    void startShowsTheRendersFrame();
    void playheadIsNotMappedWithoutAnItem();
    void previewFollowsTheInsertPreview();
    void previewDocumentIsCachedByIdentity();
};

// ---------------------------------------------------------------- track mix

void TestPreviewPlaylist::trackMixSoloRules_data() {
    QTest::addColumn<QStringList>("solo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("main track solo hides and mutes other pictures, mutes every sound")
        << QStringList{"__main__"} << "__main__:- v1:HM v2:HM s1:- au1:M au2:M t1:-";
    QTest::newRow("an audio track solo mutes the rest but hides nothing")
        << QStringList{"au1"} << "__main__:M v1:M v2:M s1:- au1:- au2:M t1:-";
    QTest::newRow("a video track solo hides the main track too")
        << QStringList{"v2"} << "__main__:HM v1:HM v2:- s1:- au1:M au2:M t1:-";
    QTest::newRow("two solos: both stay") << QStringList{"v1", "au2"} << "__main__:HM v1:- v2:HM s1:- au1:M au2:- t1:-";
}

void TestPreviewPlaylist::trackMixSoloRules() {
    QFETCH(QStringList, solo);
    QFETCH(QString, expected);
    ReelDocument d;
    d.tracks = mixTracks();
    if (solo.contains("__main__")) d.mainTrack = d.mainTrack.copyWith({.solo = true});
    for (TimelineTrack& t : d.tracks) {
        if (solo.contains(t.id)) t = t.copyWith({.solo = true});
    }
    d.audio = {audioClip("music", 0, 4000)};
    const auto source = std::make_shared<const ReelDocument>(d);
    const auto mixed = applyTrackMix(source);
    QVERIFY(mixed != source);
    QCOMPARE(trackStates(*mixed), expected);
    // Solo alone changes no volume, and the source document is left as it was.
    QCOMPARE(mixed->audio, d.audio);
    QCOMPARE(*source, d);
}

void TestPreviewPlaylist::trackMixGainScalesClipVolumes() {
    ReelDocument d;
    d.tracks = mixTracks();
    for (TimelineTrack& t : d.tracks) {
        if (t.id == "au1") t = t.copyWith({.gain = 0.5});
        if (t.id == "v2") t = t.copyWith({.gain = 2.0});
    }
    AudioClip halved = audioClip("halved", 0, 1000);
    halved.volume = 0.8;
    AudioClip plain = audioClip("plain", 0, 1000);
    plain.trackId = "au2";
    plain.volume = 0.7;
    AudioClip orphan = audioClip("orphan", 0, 1000);
    orphan.trackId = "gone";  // no such layer: gain 1
    VideoClip doubled = videoClip("doubled", 0, 1000);
    doubled.trackId = "v2";
    doubled.volume = 0.25;
    VideoClip untouched = videoClip("untouched", 0, 1000);
    d.audio = {halved, plain, orphan};
    d.videos = {doubled, untouched};
    const auto mixed = applyTrackMix(std::make_shared<const ReelDocument>(d));
    QCOMPARE(mixed->audio.size(), std::size_t(3));
    QCOMPARE(mixed->audio[0].volume, 0.4);
    QCOMPARE(mixed->audio[1].volume, 0.7);
    QCOMPARE(mixed->audio[2].volume, 1.0);
    QCOMPARE(mixed->videos[0].volume, 0.5);
    QCOMPARE(mixed->videos[1].volume, 1.0);
    // Gain alone mutes and hides nothing; the gains stay on the tracks.
    QCOMPARE(trackStates(*mixed), trackStates(d));
    QCOMPARE(mixed->tracks, d.tracks);
}

void TestPreviewPlaylist::trackMixKeepsTheSameObjectWhenNothingApplies_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("plain tracks") << "";
    QTest::newRow("muted and hidden tracks, a pan") << "muted";
    QTest::newRow("a sticker track on solo") << "sticker solo";
    QTest::newRow("a gain on the main track only") << "main gain";
}

void TestPreviewPlaylist::trackMixKeepsTheSameObjectWhenNothingApplies() {
    QFETCH(QString, setting);
    ReelDocument d;
    d.tracks = mixTracks();
    if (setting == "muted") {
        d.tracks[0] = d.tracks[0].copyWith({.hidden = true, .muted = true});
        d.tracks[3] = d.tracks[3].copyWith({.muted = true, .pan = -0.5});
    } else if (setting == "sticker solo") {
        d.tracks[2] = d.tracks[2].copyWith({.solo = true});
    } else if (setting == "main gain") {
        d.mainTrack = d.mainTrack.copyWith({.gain = 1.5});
    }
    d.audio = {audioClip("music", 0, 4000)};
    const auto source = std::make_shared<const ReelDocument>(d);
    QCOMPARE(applyTrackMix(source).get(), source.get());
}

// ---------------------------------------------------------------- main track arithmetic

void TestPreviewPlaylist::isGapAt_data() {
    QTest::addColumn<qint64>("tailTo");  // end of a text clip stretching the reel; 0 for none
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("gap");
    // Pieces: a 1000..2000 (after a 1000 ms lead-in gap), b faded in over 400 ms: 1600..3600.
    QTest::newRow("lead-in gap") << qint64(0) << qint64(500) << true;
    QTest::newRow("first piece") << qint64(0) << qint64(1000) << false;
    QTest::newRow("transition overlap, after the next start") << qint64(0) << qint64(1700) << false;
    QTest::newRow("second piece after the overlap") << qint64(0) << qint64(2000) << false;
    QTest::newRow("at the placed end without a tail") << qint64(0) << qint64(3600) << false;
    QTest::newRow("past the placed end without a tail") << qint64(0) << qint64(5000) << false;
    QTest::newRow("last ms before a tail") << qint64(6000) << qint64(3599) << false;
    QTest::newRow("at the placed end with a tail") << qint64(6000) << qint64(3600) << true;
    QTest::newRow("inside the tail") << qint64(6000) << qint64(5999) << true;
}

void TestPreviewPlaylist::isGapAt() {
    QFETCH(qint64, tailTo);
    QFETCH(qint64, time);
    QFETCH(bool, gap);
    ReelDocument d = ReelDocument().withSourceAdjustments(
        "b", SourceAdjustments().copyWith({.transition = TransitionType::fade, .transitionMs = 400}));
    d.gaps = {{"a", 1000}};
    d.tracks = {track("t1", TrackKind::text)};
    if (tailTo > 0) d.texts = {textClip("title", 0, tailTo)};
    const MainTrack t = MainTrack::build(draftOf({piece("a", 0, 1000), piece("b", 0, 2000)}), d);
    QCOMPARE(t.placements[1].startMs, qint64(1600));
    QCOMPARE(t.isGapAt(time), gap);
}

void TestPreviewPlaylist::sourceTimeAt_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("hold");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("expected");
    // A 5000 ms segment.
    QTest::newRow("speed 2") << 2.0 << qint64(0) << qint64(1000) << qint64(2000);
    QTest::newRow("speed 2, start of the hold") << 2.0 << qint64(500) << qint64(2500) << qint64(5000);
    QTest::newRow("speed 2, inside the hold: the last frame") << 2.0 << qint64(500) << qint64(2800) << qint64(5000);
    QTest::newRow("before the piece") << 2.0 << qint64(0) << qint64(-40) << qint64(0);
    QTest::newRow("halves round away from zero") << 1.5 << qint64(0) << qint64(1) << qint64(2);
    QTest::newRow("slowest speed") << 0.25 << qint64(0) << qint64(10) << qint64(3);
}

void TestPreviewPlaylist::sourceTimeAt() {
    QFETCH(double, speed);
    QFETCH(qint64, hold);
    QFETCH(qint64, offset);
    QFETCH(qint64, expected);
    const MainTrackPlacement p = placementOf(5000, SourceAdjustments().copyWith({.holdMs = hold, .speed = speed}));
    QCOMPARE(p.sourceTimeAt(offset), expected);
    if (hold > 0) {
        QCOMPARE(p.lengthMs, qint64(3000));
        QCOMPARE(p.sourceTimeAt(2800), p.sourceTimeAt(2500));
    }
}

void TestPreviewPlaylist::speedCurveOffsetStopsAtTheSpan() {
    const MainTrackPlacement p =
        placementOf(4800, SourceAdjustments().copyWith({.speedCurve = SpeedCurve::montage, .holdMs = 300}));
    const auto table = p.speedTable();
    QVERIFY(table);
    const double last = table->back();
    QCOMPARE(p.sourceOffsetFor(last), 4800.0);
    QCOMPARE(p.sourceOffsetFor(last + 700), 4800.0);
    // The hold shows the last frame the curve reaches.
    QCOMPARE(p.sourceTimeAt(p.lengthMs), p.sourceTimeAt(p.lengthMs - 300));
    QVERIFY(std::abs(p.sourceTimeAt(p.lengthMs) - 4800) <= 2);
    // Inside the curve, source time and the timeline time it plays at invert each other.
    for (qint64 x : {qint64(1), qint64(250), qint64(1234), qint64(p.lengthMs - 300 - 1)}) {
        const qint64 source = p.sourceTimeAt(x);
        QVERIFY2(std::abs(placementTimeAt(p, double(source)) - x) <= 2, qPrintable(QString::number(x)));
    }
    // Not a plain speed: the montage curve's source advances unevenly.
    QVERIFY(p.sourceTimeAt(500) != qint64(std::llround(500 * p.adjustments.speed)));
}

// ---------------------------------------------------------------- playlist shapes

void TestPreviewPlaylist::emptyReelWithALengthPlaysOneGap() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {track("t1", TrackKind::text)};
    d.texts = {textClip("title", 0, 8000)};
    EditorController& c = f.open(draftOf({}), d);
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    QCOMPARE(screen.buildMainTrackPlaylist(), (QList<PlaylistItem>{{QString(), 0, 0, 1.0, 8000}}));
    QCOMPARE(c.previewMainTrack().hasLeadingGap(), 1);
    QCOMPARE(playlistStartAt(c.previewMainTrack(), 3000), (MainTrackPlaylistStart{0, 0, 3000}));
    QCOMPARE(playlistStartAt(c.previewMainTrack(), 0), (MainTrackPlaylistStart{0, 0, 1}));
    QCOMPARE(screen.playheadFromPlayer(0, 0, 2500), std::optional<qint64>(2500));
    QCOMPARE(screen.playheadFromPlayer(0, 0, 9000), std::optional<qint64>(8000));  // clamped to the end

    // Without any length there is nothing to start.
    EditorController& bare = f.open(draftOf({}));
    QCOMPARE(playlistStartAt(bare.previewMainTrack(), 0), std::nullopt);
    QCOMPARE(bare.previewMainTrack().hasLeadingGap(), 0);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestPreviewPlaylist::leadingGapHoldAndTailShapeThePlaylist() {
    EditorFixture f;
    ReelDocument d = ReelDocument().withSourceAdjustments("p2", SourceAdjustments().copyWith({.holdMs = 300}));
    d.gaps = {{"p1", 1500}, {"p2", 500}};
    d.tracks = {track("t1", TrackKind::text)};
    // p1 1500..3500, p2 4000..6300 (2000 + hold 300): a title to 8300 leaves 2000 of tail.
    d.texts = {textClip("title", 0, 8300)};
    EditorController& c = f.open(draftOf({piece("p1", 1000, 3000), piece("p2", 0, 2000, SegmentType::clip, "a2")}), d);
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    screen.setAssets({{"a1", assetAt("a1", "/m/one.mp4")}, {"a2", assetAt("a2", "/m/two.mp4")}});
    const QList<PlaylistItem> expected{{"/m/one.mp4", 1000, 1000, 1.0, 1500},
                                       {"/m/one.mp4", 1000, 3000, 1.0, 500},
                                       {"/m/two.mp4", 0, 2000, 1.0, 2000 + 300}};
    QCOMPARE(screen.buildMainTrackPlaylist(), expected);

    // Without a lead-in gap there is no leading item; an unknown asset plays as a pure gap.
    c.commitFromDocument(c.document().copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p2", 500}}}));
    screen.setAssets({{"a2", assetAt("a2", "/m/two.mp4")}});
    // p1 0..2000, p2 2500..4800: the tail is now 3500.
    const QList<PlaylistItem> shifted{{QString(), 1000, 3000, 1.0, 500}, {"/m/two.mp4", 0, 2000, 1.0, 3500 + 300}};
    QCOMPARE(screen.buildMainTrackPlaylist(), shifted);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestPreviewPlaylist::transitionAndCurveSetInPointAndRate() {
    EditorFixture f;
    ReelDocument d = ReelDocument()
                         .withSourceAdjustments("p2", SourceAdjustments().copyWith(
                                                          {.speed = 2.0, .transition = TransitionType::dissolve,
                                                           .transitionMs = 400}))
                         .withSourceAdjustments("p3", SourceAdjustments().copyWith({.speedCurve = SpeedCurve::hero,
                                                                                    .speed = 1.5}));
    EditorController& c = f.open(draftOf({piece("p1", 0, 3000), piece("p2", 10000, 14000), piece("p3", 0, 4800)}), d);
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    screen.setAssets({{"a1", assetAt("a1", "/m/one.mp4")}});
    const MainTrack& track = c.previewMainTrack();
    QCOMPARE(track.placements[1].overlapMs, qint64(400));
    const QList<PlaylistItem> items = screen.buildMainTrackPlaylist();
    QCOMPARE(items.size(), 3);
    // The piece under the transition starts where its own picture first stands alone: 400 ms of
    // reel at speed 2 is 800 ms of source.
    QCOMPARE(items[1], (PlaylistItem{"/m/one.mp4", 10800, 14000, 2.0, 0}));
    // A cut: the whole piece at the curve's factor at its start.
    QCOMPARE(items[2].inMs, qint64(0));
    QCOMPARE(items[2].outMs, qint64(4800));
    QCOMPARE(items[2].rate, 1.5 * speedCurveValueAt(SpeedCurve::hero, 0.0));
    QVERIFY(items[2].rate != 1.5);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestPreviewPlaylist::proxyOnlyWhenItsFileExists() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("p1", 0, 2000)}));
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    const QString proxy = f.dir().filePath("proxy.mp4");
    screen.setAssets({{"a1", assetAt("a1", "/m/original.mp4", proxy)}});
    // The row names a proxy that is not there (deleted, or never finished): the original plays.
    QCOMPARE(screen.buildMainTrackPlaylist().front().path, QString("/m/original.mp4"));
    touch(proxy);
    QCOMPARE(screen.buildMainTrackPlaylist().front().path, proxy);
    screen.setAssets({{"a1", assetAt("a1", "/m/original.mp4", QString())}});
    QCOMPARE(screen.buildMainTrackPlaylist().front().path, QString("/m/original.mp4"));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestPreviewPlaylist::reversedPieceUsesItsFileOnceItExists() {
    EditorFixture f;
    const QString reversedFile = f.dir().filePath("rev-p2.mp4");
    const ReelDocument d = ReelDocument().withSourceAdjustments(
        "p2", SourceAdjustments().copyWith({.reversed = true, .reversedPath = reversedFile,
                                            .transition = TransitionType::fade, .transitionMs = 300}));
    EditorController& c = f.open(draftOf({piece("p1", 0, 2000), piece("p2", 5000, 8000)}), d);
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    screen.setAssets({{"a1", assetAt("a1", "/m/one.mp4")}});
    const MainTrackPlacement& p2 = c.previewMainTrack().placements[1];
    QCOMPARE(p2.overlapMs, qint64(300));
    // Not rendered yet: forwards from the segment start + a.
    QCOMPARE(screen.reversedFileFor(p2), std::nullopt);
    QCOMPARE(screen.buildMainTrackPlaylist()[1], (PlaylistItem{"/m/one.mp4", 5300, 8000, 1.0, 0}));
    touch(reversedFile);
    QCOMPARE(screen.reversedFileFor(p2), std::optional<QString>(reversedFile));
    QCOMPARE(screen.buildMainTrackPlaylist()[1], (PlaylistItem{reversedFile, 300, 3000, 1.0, 0}));
    // Positions in the reversed file count from its start: 1300 into it is 1000 after the overlap.
    QCOMPARE(screen.playheadFromPlayer(1, 1300, std::nullopt), std::optional<qint64>(p2.startMs + 1300));
    // A stored path on a piece that is no longer reversed is not played.
    c.commitFromDocument(c.document().withSourceAdjustments("p2", c.document().adjustmentsFor("p2").copyWith(
                                                                      {.reversed = false})));
    QCOMPARE(screen.buildMainTrackPlaylist()[1].path, QString("/m/one.mp4"));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// ---------------------------------------------------------------- starting and following

void TestPreviewPlaylist::startAndPlayheadAgree_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("gapOffset");
    // Leading gap 500; a 0..1000 at 500..1500; b 1200..2200 with a 400 hold at 1500..2900;
    // c 2400..3400 at speed 2 at 2900..3400, then a 600 tail to 4000.
    QTest::newRow("start of the reel") << qint64(0) << qsizetype(0) << qint64(0) << qint64(1);
    QTest::newRow("inside the leading gap") << qint64(320) << qsizetype(0) << qint64(0) << qint64(320);
    QTest::newRow("first frame of a") << qint64(500) << qsizetype(1) << qint64(0) << qint64(0);
    QTest::newRow("inside a") << qint64(1234) << qsizetype(1) << qint64(734) << qint64(0);
    QTest::newRow("inside b") << qint64(2000) << qsizetype(2) << qint64(500) << qint64(0);
    QTest::newRow("b's hold") << qint64(2700) << qsizetype(2) << qint64(1000) << qint64(200);
    QTest::newRow("inside c at speed 2") << qint64(3100) << qsizetype(3) << qint64(400) << qint64(0);
    QTest::newRow("in the tail") << qint64(3700) << qsizetype(3) << qint64(1000) << qint64(300);
}

void TestPreviewPlaylist::startAndPlayheadAgree() {
    QFETCH(qint64, time);
    QFETCH(qsizetype, index);
    QFETCH(qint64, offset);
    QFETCH(qint64, gapOffset);
    EditorFixture f;
    ReelDocument d = ReelDocument()
                         .withSourceAdjustments("b", SourceAdjustments().copyWith({.holdMs = 400}))
                         .withSourceAdjustments("c", SourceAdjustments().copyWith({.speed = 2.0}));
    d.gaps = {{"a", 500}};
    d.tracks = {track("t1", TrackKind::text)};
    d.texts = {textClip("title", 0, 4000)};
    EditorController& c = f.open(
        draftOf({piece("a", 0, 1000), piece("b", 1200, 2200, SegmentType::clip, "a2"),
                 piece("c", 2400, 3400, SegmentType::clip, "a3")}),
        d);
    EditorScreenState screen({}, [] { return nullptr; });
    screen.setController(&c);
    screen.setAssets({{"a1", assetAt("a1", "/m/a.mp4")}, {"a2", assetAt("a2", "/m/b.mp4")},
                      {"a3", assetAt("a3", "/m/c.mp4")}});
    const MainTrack& track = c.previewMainTrack();
    QCOMPARE(track.durationMs(), qint64(4000));
    const auto start = playlistStartAt(track, time);
    QVERIFY(start);
    QCOMPARE(*start, (MainTrackPlaylistStart{index, offset, gapOffset}));
    // Where the player lands from that start maps back to the very time.
    const QList<PlaylistItem> items = screen.buildMainTrackPlaylist();
    QCOMPARE(items.size(), 4);
    const qint64 position = items[index].inMs + offset;
    const std::optional<qint64> gapClock = gapOffset > 0 ? std::optional<qint64>(gapOffset) : std::nullopt;
    QCOMPARE(screen.playheadFromPlayer(index, position, gapClock), std::optional<qint64>(std::max<qint64>(time, 1)));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// The preview starts on the picture the render shows at the same reel time, on a 30 fps grid:
// the piece of that output frame, and the start of the source frame that covers the piece's source
// time at the frame (the player shows the first frame at or after where it is sent). The reel:
// 0 ..66519 of a 25 fps source; 23564..24564 of it (an in-point inside frame 589, 23560..23600);
// 6284..12274 of it at 0.5x; 17362..18362 of a 30 fps source with a hold of 500; 1000..2000 of the
// 25 fps source reversed, from its reversed copy.
void TestPreviewPlaylist::startShowsTheRendersFrame_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("gapOffset");
    // The cut at 66519 lies inside output frame 1995 (66500..66533), which the render gives to
    // frame 1996 (round(1995.57)): until 66533 the first piece shows, at its frame of 66500 (25 fps
    // frame 1662, from 66480).
    QTest::newRow("before the cut on the grid") << qint64(66525) << qsizetype(0) << qint64(66480) << qint64(0);
    QTest::newRow("the grid frame's last millisecond") << qint64(66533) << qsizetype(0) << qint64(66480) << qint64(0);
    // At 66534, frame 1996 (from 66533.3) is on screen: 14.3 ms into the second piece, source
    // 23578.3, inside frame 589, which begins 4 ms before the in-point.
    QTest::newRow("first frame of a piece cut inside a source frame") << qint64(66534) << qsizetype(1) << qint64(-4) << qint64(0);
    // Frame 1997: 47.7 ms in, source 23611.7, frame 590 from 23600.
    QTest::newRow("second frame of that piece") << qint64(66567) << qsizetype(1) << qint64(36) << qint64(0);
    // Frame 2100 (70000.0): 2481 ms into the slow piece, source 6284 + 1240.5 = 7524.5, frame 188
    // from 7520.
    QTest::newRow("inside a slow piece") << qint64(70000) << qsizetype(2) << qint64(1236) << qint64(0);
    // The 30 fps source: frame 2414 (from 80466.7) is 967.7 ms in, source 18329.7, its frame 549
    // from 18300.
    QTest::newRow("last frames of a 30 fps piece") << qint64(80467) << qsizetype(3) << qint64(938) << qint64(0);
    // In the hold the item's gap plays, after the piece's last frame.
    QTest::newRow("in the hold") << qint64(80600) << qsizetype(3) << qint64(1000) << qint64(101);
    // The reversed copy is played by its own time: 301 ms into the piece.
    QTest::newRow("reversed copy") << qint64(81300) << qsizetype(4) << qint64(301) << qint64(0);
}

void TestPreviewPlaylist::startShowsTheRendersFrame() {
    QFETCH(qint64, time);
    QFETCH(qsizetype, index);
    QFETCH(qint64, offset);
    QFETCH(qint64, gapOffset);
    ReelDocument doc;
    doc = doc.withSourceAdjustments("slow", SourceAdjustments().copyWith({.speed = 0.5}))
              .withSourceAdjustments("held", SourceAdjustments().copyWith({.holdMs = 500}))
              .withSourceAdjustments("rev", SourceAdjustments().copyWith({.reversed = true}));
    const MainTrack track = MainTrack::build(draftOf({piece("long", 0, 66519, SegmentType::clip, "a25"),
                                                      piece("inside", 23564, 24564, SegmentType::clip, "a25"),
                                                      piece("slow", 6284, 12274, SegmentType::clip, "a25"),
                                                      piece("held", 17362, 18362, SegmentType::clip, "a30"),
                                                      piece("rev", 1000, 2000, SegmentType::clip, "a25")}),
                                             doc);
    QCOMPARE(track.placements[1].startMs, qint64(66519));
    QCOMPARE(track.placements[4].startMs, qint64(80999));
    PreviewFrameRule rule;
    rule.fps = 30;
    rule.sourceFps = [](const MainTrackPlacement& p) -> std::optional<double> {
        if (p.adjustments.reversed) return std::nullopt;
        return p.segment.assetId == QLatin1String("a25") ? 25.0 : 30.0;
    };
    rule.playsReversedFile = [](const MainTrackPlacement& p) { return p.adjustments.reversed; };
    QCOMPARE(playlistStartAt(track, time, rule), std::optional(MainTrackPlaylistStart{index, offset, gapOffset}));
}

void TestPreviewPlaylist::playheadIsNotMappedWithoutAnItem() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("a", 0, 1000), piece("b", 500, 1500)}));
    EditorScreenState screen({}, [] { return nullptr; });
    QCOMPARE(screen.playheadFromPlayer(0, 500, std::nullopt), std::nullopt);  // no controller
    screen.setController(&c);
    QCOMPARE(screen.playheadFromPlayer(std::nullopt, 500, std::nullopt), std::nullopt);
    QCOMPARE(screen.playheadFromPlayer(2, 500, std::nullopt), std::nullopt);  // past the last piece
    // No leading gap item here: item 1 is the second piece.
    QCOMPARE(screen.playheadFromPlayer(1, 750, std::nullopt), std::optional<qint64>(1250));
    // A position before the item's in point (the engine's 0 while the file loads) maps to the
    // piece's start, never into the piece before; one past its out point to its end.
    QCOMPARE(screen.playheadFromPlayer(1, 0, std::nullopt), std::optional<qint64>(1000));
    QCOMPARE(screen.playheadFromPlayer(1, 1533, std::nullopt), std::optional<qint64>(2000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// ---------------------------------------------------------------- insert preview

void TestPreviewPlaylist::previewFollowsTheInsertPreview() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("a", 0, 1000), piece("b", 0, 2000)}));
    const MainTrack real = c.mainTrack();
    QCOMPARE(&c.previewMainTrack(), &c.mainTrack());

    // A look tile's dry run: a transition into b.
    const auto previewed = c.previewLibraryItem(AssetDrop::transition(TransitionType::fade), 1000, std::nullopt, false);
    QVERIFY(previewed);
    const auto document = std::make_shared<const ReelDocument>(previewed->first);
    QSignalSpy changed(&c, &EditorController::changed);
    c.setInsertPreview(InsertPreview{AssetDrop::transition(TransitionType::fade), document, 1000, 1400});
    QCOMPARE(changed.count(), 1);
    const MainTrack& shown = c.previewMainTrack();
    QCOMPARE(shown, MainTrack::build(c.draft(), *document));
    QCOMPARE(shown.placements[1].overlapMs, qint64(400));
    QCOMPARE(c.mainTrack(), real);  // the edit itself is untouched
    QCOMPARE(&c.previewMainTrack(), &shown);  // built once
    QCOMPARE(c.previewDocument(), *document);

    // A preview of another look replaces it; clearing it gives back the real track.
    const auto other = std::make_shared<const ReelDocument>(
        c.document().withSourceAdjustments("b", SourceAdjustments().copyWith({.speed = 2.0})));
    c.setInsertPreview(InsertPreview{AssetDrop::filterPreset(FilterPreset::warm), other, 1000, 2000});
    QCOMPARE(c.previewMainTrack().placements[1].lengthMs, qint64(1000));
    c.clearInsertPreview();
    QCOMPARE(c.previewMainTrack(), real);
    QCOMPARE(c.previewDocument(), c.document());
    QCOMPARE(c.undoList().size(), std::size_t(0));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestPreviewPlaylist::previewDocumentIsCachedByIdentity() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = mixTracks();
    EditorController& c = f.open(draftOf({piece("a", 0, 1000)}), d);
    // Nothing to mix: the controller's own document object.
    QCOMPARE(c.sharedPreviewDocument().get(), c.current().sharedDocument().get());

    std::vector<TimelineTrack> tracks = c.document().tracks;
    tracks[3] = tracks[3].copyWith({.solo = true});
    c.commitFromDocument(c.document().copyWith({.tracks = tracks}));
    const auto mixed = c.sharedPreviewDocument();
    QVERIFY(mixed.get() != c.current().sharedDocument().get());
    QVERIFY(mixed->mainTrack.muted);
    QVERIFY(!c.document().mainTrack.muted);
    QCOMPARE(c.sharedPreviewDocument().get(), mixed.get());  // kept while the document stays

    // An equal document that is another object is mixed anew; undo gives back the first object.
    c.commitFromDocument(c.document());
    QVERIFY(c.sharedPreviewDocument().get() != mixed.get());
    QCOMPARE(*c.sharedPreviewDocument(), *mixed);
    c.undo();
    c.undo();
    QCOMPARE(c.sharedPreviewDocument().get(), c.current().sharedDocument().get());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

CUTLOOM_TEST_MAIN(TestPreviewPlaylist)
#include "tst_preview_playlist.moc"
