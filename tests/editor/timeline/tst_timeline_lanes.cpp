// The timeline's lanes from a controller over a real temporary database: lane order, the captions
// lane, track labels, the labels, colours, waveforms and marks of the tiles, the lane geometry and
// tile boxes, and where a dragged tile would land (drop targets, accepting lanes, item edges).

#include "app/editor/timeline/lane_geometry.h"
#include "app/editor/timeline/timeline_lanes.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// Opens reels in an EditorController, has buildLanes or buildTrackLane turn the document into
// lanes of items, and compares these with values worked out by hand. Many tests share twoPieces()
// for the main track and everyKind() for the other tracks; their track order fixes the lane
// indices in the enum, so a change there shifts the expectations of several tests. The later tests
// carry the lanes on to pixels: lane tops, tile boxes and the place where a dragged tile would
// land. The registered catalogue is process-wide and outlives each test, which is why the first
// slot must run before the others.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using AssetMap = QHash<QString, MediaAsset>;

// The path starts with /media/, while the overlay and audio clips from the builders have paths
// under /m/. A waveform path in a result therefore tells whether it came from the asset map or
// from the clip itself.
MediaAsset asset(const QString& id) {
    return MediaAsset{.id = id, .projectId = QStringLiteral("p1"), .title = id,
                      .localPath = QStringLiteral("/media/") + id + QStringLiteral(".mp4"), .durationMs = 60000};
}

// Ids left out of the list are simply absent from the map, which is how the tests make an asset
// unknown to the lanes.
std::shared_ptr<const AssetMap> assetsOf(const QStringList& ids) {
    auto map = std::make_shared<AssetMap>();
    for (const QString& id : ids) map->insert(id, asset(id));
    return map;
}

// Takes the start and end of each word in reel milliseconds. The words share one dummy text
// because the lanes show the span of the captions and not what they say.
CaptionLine line(std::vector<std::pair<qint64, qint64>> words) {
    CaptionLine l;
    for (const auto& [start, end] : words) l.words.push_back(CaptionWord{start, end, QStringLiteral("w"), 0});
    return l;
}

// Builds the adjustments of a main track piece; the caller files them in sourceAdjustments under
// that piece's id.
SourceAdjustments withSpeed(double speed, std::vector<EffectEntry> effects = {}) {
    SourceAdjustments a;
    a.speed = speed;
    a.effects = std::move(effects);
    return a;
}

// A controller over a reel, with English labels unless told otherwise.
struct Reel {
    EditorFixture fixture;
    // Passing false registers nothing, but it does not bring back an earlier state either: a
    // catalogue registered by a previous Reel stays in force.
    explicit Reel(bool english = true) {
        if (english) setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    }
    // The reference comes from the fixture, so the tests keep the Reel alive for as long as they
    // use the controller.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        return fixture.open(std::move(draft), std::move(document));
    }
};

// The captions lane belongs to no track and has no id, so a fixed placeholder marks its position
// in the list.
QStringList laneIds(const std::vector<TimelineLane>& lanes) {
    QStringList out;
    for (const TimelineLane& lane : lanes) out << lane.trackId().value_or(QStringLiteral("(captions)"));
    return out;
}

// Returns the first match from the top, or null if there is none. The pointer leads into the given
// lanes, so they must stay alive and unchanged while it is used. The captions item has no id and
// cannot be found this way.
const LaneItem* itemById(const std::vector<TimelineLane>& lanes, const QString& id) {
    for (const TimelineLane& lane : lanes) {
        for (const LaneItem& item : lane.items) {
            if (item.id == id) return &item;
        }
    }
    return nullptr;
}

// A reel with two pieces (a hook on a1, a clip on a2) and one clip of every kind on everyTrack().
ReelDraft twoPieces() {
    // At normal speed the pieces lie end to end: p1 fills 0 to 4000 ms and p2, 5000 ms long, 4000
    // to 9000. The second starts at 1000 in its source, so a mix-up of source and reel times
    // shows.
    return draftOf({piece(QStringLiteral("p1"), 0, 4000, SegmentType::hook, QStringLiteral("a1")),
                    piece(QStringLiteral("p2"), 1000, 6000, SegmentType::clip, QStringLiteral("a2"))});
}

// The clips sharing the audio track follow each other without overlap (0 to 3000, 3000 to 3500,
// 4000 to 4900 ms), and so do the two effects. The ids differ from those of the pieces, so
// itemById can find each by id alone.
ReelDocument everyKind() {
    ReelDocument d;
    d.tracks = everyTrack();
    // Added last, so it becomes the top lane. The tests that lock v2 reach it as tracks.back(),
    // which holds only while nothing is added after it.
    d.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    d.videos = {videoClip(QStringLiteral("v"), 1000, 2000, 300)};
    ImageClip sticker = imageClip(QStringLiteral("st"), 500, 1500);
    ImageClip picture = imageClip(QStringLiteral("im"), 2500, 3500);
    // Moves this image off the sticker track: images are coloured by the kind of track they lie
    // on, and the colour test needs one of each.
    picture.trackId = QStringLiteral("v2");
    d.images = {sticker, picture};
    d.texts = {textClip(QStringLiteral("t"), 0, 800)};
    AudioClip music = audioClip(QStringLiteral("mu"), 0, 3000);
    music.role = AudioRole::music;
    AudioClip sfx = audioClip(QStringLiteral("fx"), 3000, 500);
    sfx.role = AudioRole::sfx;
    // Keeps the role audioClip gives it, which the colour test expects to be shown as a
    // voice-over.
    AudioClip voice = audioClip(QStringLiteral("vo"), 4000, 900);
    d.audio = {music, sfx, voice};
    EffectClip shake = effectClip(QStringLiteral("e"), 200, 700);
    EffectClip glitch = effectClip(QStringLiteral("g"), 1200, 700);
    glitch.type = EffectType::glitch;
    d.effects = {shake, glitch};
    return d;
}

// Lanes from top: v2, e1, t1, s1, v1, main, au1.
enum : int { kV2Lane, kEffectLane, kTextLane, kStickerLane, kV1Lane, kMainLane, kAudioLane };

}  // namespace

// Three groups: how the lanes are built, what their tiles show, then geometry and dragging. The
// tests make their own reels or bare lanes, so apart from the registered catalogue nothing carries
// over from one to the next.
class TestTimelineLanes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First: it needs the catalogue that is in force before any is registered.
    void labelsComeFromTheCatalogueInForce();

    void laneOrder_data();
    void laneOrder();
    void captionsLaneNeedsLines_data();
    void captionsLaneNeedsLines();
    void captionsItem();
    void bareReelGeometry();
    void emptyTrackStillALane();
    void emptyNameShowsKindLabel();

    void pieceItems();
    void clipItems();
    void labels_data();
    void labels();
    void mainPieceLabelParts_data();
    void mainPieceLabelParts();
    void fileNames_data();
    void fileNames();
    void colours_data();
    void colours();
    void waveforms_data();
    void waveforms();
    void marksInsideTheSpan_data();
    void marksInsideTheSpan();
    void lockFlags();

    void geometry();
    void pixelConversion_data();
    void pixelConversion();
    void tileBoxes_data();
    void tileBoxes();

    void dropTargets_data();
    void dropTargets();
    void laneAcceptance_data();
    void laneAcceptance();
    void itemEdges_data();
    void itemEdges();
};

// Builds lanes twice from the same controller and inputs and changes only the catalogue in
// between. The new labels show that the text is looked up at each build and not kept from the time
// the reel was opened.
void TestTimelineLanes::labelsComeFromTheCatalogueInForce() {
    Reel reel(/*english=*/false);
    ReelDocument d;
    d.captions.enabled = true;
    EditorController& c = reel.open(draftOf({piece(QStringLiteral("p1"), 0, 2000)}), d);
    const LaneInputs inputs{.captionLines = std::make_shared<std::vector<CaptionLine>>(
                                std::vector<CaptionLine>{line({{100, 500}})}),
                            .assets = nullptr};

    // Nothing registered: the Indonesian catalogue.
    std::vector<TimelineLane> lanes = buildLanes(c, inputs);
    QCOMPARE(laneIds(lanes), QStringList({QStringLiteral("(captions)"), kMainTrackId}));
    QCOMPARE(lanes[0].label, QStringLiteral("Auto-caption"));
    QCOMPARE(lanes[0].items.at(0).label, QStringLiteral("Auto-caption"));
    QCOMPARE(lanes[1].label, QStringLiteral("Video utama"));
    QCOMPARE(lanes[1].items.at(0).label, QStringLiteral("Klip"));

    // Registered later: the next build reads the new one.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    lanes = buildLanes(c, inputs);
    QCOMPARE(lanes[0].label, QStringLiteral("Auto captions"));
    QCOMPARE(lanes[0].items.at(0).label, QStringLiteral("Auto captions"));
    QCOMPARE(lanes[1].label, QStringLiteral("Main video"));
    QCOMPARE(lanes[1].items.at(0).label, QStringLiteral("Clip"));
}

void TestTimelineLanes::laneOrder_data() {
    QTest::addColumn<bool>("captions");
    QTest::addColumn<QStringList>("expected");
    // The document lists A (video), B (audio), C (text). Tracks above the main lane appear in
    // reverse, so the later C lies over A; the audio track goes below, and the captions lane sits
    // directly above the main one.
    QTest::newRow("captions off") << false
                                  << QStringList{"C", "A", QString(kMainTrackId), "B"};
    QTest::newRow("captions on") << true
                                 << QStringList{"C", "A", "(captions)", QString(kMainTrackId), "B"};
}

void TestTimelineLanes::laneOrder() {
    QFETCH(bool, captions);
    QFETCH(QStringList, expected);
    Reel reel;
    ReelDocument d;
    d.tracks = {track(QStringLiteral("A"), TrackKind::video), track(QStringLiteral("B"), TrackKind::audio),
                track(QStringLiteral("C"), TrackKind::text)};
    d.captions.enabled = captions;
    EditorController& c = reel.open(twoPieces(), d);
    const std::vector<TimelineLane> lanes =
        buildLanes(c, {.captionLines = std::make_shared<std::vector<CaptionLine>>(
                           std::vector<CaptionLine>{line({{0, 400}})}),
                       .assets = nullptr});
    QCOMPARE(laneIds(lanes), expected);

    // The main lane is at index 2 without captions and at 3 with them. The loop then checks that
    // exactly this lane is 52 px high and carries the main track's settings, and that the others
    // are 36 px.
    const int main = int(expected.indexOf(kMainTrackId));
    for (int i = 0; i < int(lanes.size()); ++i) {
        QCOMPARE(lanes[i].isMain, i == main);
        QCOMPARE(lanes[i].height, i == main ? 52.0 : 36.0);
        QCOMPARE(lanes[i].mainTrack.has_value(), i == main);
    }
    QCOMPARE(lanes[main].mainTrack, c.document().mainTrack);
    QCOMPARE(lanes[main].icon, LaneIcon::film);
    QCOMPARE(lanes[0].icon, LaneIcon::title);
    QCOMPARE(lanes[1].icon, LaneIcon::filmStrip);
    QCOMPARE(lanes.back().icon, LaneIcon::musicNote);
    // Index 2 is the captions lane only when captions are on; otherwise the main lane stands
    // there.
    if (captions) QCOMPARE(lanes[2].icon, LaneIcon::subtitles);
    // Lane 1 shows the first track of the document, because the order above the main lane is
    // reversed.
    QCOMPARE(lanes[1].track, d.tracks[0]);
}

void TestTimelineLanes::captionsLaneNeedsLines_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("lineCount");  // -1: no lines object at all
    QTest::addColumn<bool>("shown");
    QTest::newRow("on, no lines object") << true << -1 << false;
    QTest::newRow("on, no line") << true << 0 << false;
    QTest::newRow("on, one line") << true << 1 << true;
    QTest::newRow("off, lines") << false << 2 << false;
}

// The document has no tracks, so the result is the main lane alone or the captions lane above it.
// A missing lines object and an empty list are different inputs with the same outcome: no captions
// lane.
void TestTimelineLanes::captionsLaneNeedsLines() {
    QFETCH(bool, enabled);
    QFETCH(int, lineCount);
    QFETCH(bool, shown);
    Reel reel;
    ReelDocument d;
    d.captions.enabled = enabled;
    EditorController& c = reel.open(twoPieces(), d);
    LaneInputs inputs;
    if (lineCount >= 0) {
        auto lines = std::make_shared<std::vector<CaptionLine>>();
        for (int i = 0; i < lineCount; ++i) lines->push_back(line({{i * 1000, i * 1000 + 500}}));
        inputs.captionLines = lines;
    }
    const std::vector<TimelineLane> lanes = buildLanes(c, inputs);
    QCOMPARE(lanes.size(), std::size_t(shown ? 2 : 1));
    QCOMPARE(lanes.front().isCaptions(), shown);
}

// Three caption lines become a single item that reaches from the first word to the last; the
// pauses between the lines are not cut out of it.
void TestTimelineLanes::captionsItem() {
    Reel reel;
    ReelDocument d;
    d.captions.enabled = true;
    EditorController& c = reel.open(twoPieces(), d);
    const auto lines = std::make_shared<std::vector<CaptionLine>>(
        std::vector<CaptionLine>{line({{120, 400}, {450, 900}}), line({{1500, 1800}}), line({{2100, 2300}, {2400, 2750}})});
    const std::vector<TimelineLane> lanes = buildLanes(c, {.captionLines = lines, .assets = nullptr});
    const TimelineLane& lane = lanes.at(0);
    QVERIFY(lane.isCaptions());
    // Without a track there is no id and nothing to hold a lock, so the lane reports itself as
    // unlocked.
    QVERIFY(!lane.track);
    QVERIFY(!lane.trackId());
    QVERIFY(!lane.locked());
    QCOMPARE(lane.height, 36.0);

    // Fields not set here keep their defaults. Whole items are compared, so the test also fails if
    // the captions item gains an id, a trim handle, a waveform or a mark.
    LaneItem expected;
    expected.kind = SelectionKind::captions;
    expected.startMs = 120;  // the first word of the first line
    expected.endMs = 2750;   // the last word of the last line
    expected.label = QStringLiteral("Auto captions");
    expected.colour = QColor(QStringLiteral("#009688"));
    QCOMPARE(lane.items, std::vector<LaneItem>{expected});
}

// The main lane is there even for a reel without pieces or tracks, so the geometry has at least
// one lane to work with here.
void TestTimelineLanes::bareReelGeometry() {
    Reel reel;
    EditorController& c = reel.open(draftOf({}));
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    QCOMPARE(lanes.size(), std::size_t(1));
    QVERIFY(lanes[0].isMain);
    QVERIFY(lanes[0].items.empty());
    const LaneGeometry g(lanes);
    QCOMPARE(g.laneCount(), 1);
    QCOMPARE(g.laneTop(0), 22.0);
    QCOMPARE(g.laneHeight(0), 52.0);
    // Asking for the top of the lane after the last is allowed and gives the bottom of the stack:
    // 22 + 52 = 74. The zone for new tracks adds 48 px, which makes the content 122 px high.
    QCOMPARE(g.laneTop(1), 74.0);  // the new-track zone
    QCOMPARE(g.contentHeight(), 122.0);
}

void TestTimelineLanes::emptyTrackStillALane() {
    Reel reel;
    ReelDocument d = everyKind();
    d.tracks.push_back(track(QStringLiteral("empty"), TrackKind::sticker));
    EditorController& c = reel.open(twoPieces(), d);
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    // The track was added last and so comes out on top, above v2, although no clip lies on it.
    QCOMPARE(lanes.at(0).trackId(), QStringLiteral("empty"));
    QVERIFY(lanes[0].items.empty());
    QCOMPARE(lanes[0].icon, LaneIcon::smile);
}

void TestTimelineLanes::emptyNameShowsKindLabel() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    // The lane is built straight from a track and an empty document: no controller is needed, and
    // the name and kind of the track alone decide the label. No Reel is made here, so this test
    // registers the catalogue itself.
    TimelineTrack named = track(QStringLiteral("s9"), TrackKind::sticker);
    named.name = QStringLiteral("My stickers");
    TimelineTrack unnamed = named;
    unnamed.name.clear();
    QCOMPARE(buildTrackLane(ReelDocument(), named).label, QStringLiteral("My stickers"));
    QCOMPARE(buildTrackLane(ReelDocument(), unnamed).label, QStringLiteral("Sticker"));
    unnamed.kind = TrackKind::effect;
    QCOMPARE(buildTrackLane(ReelDocument(), unnamed).label, QStringLiteral("Effect"));
    QCOMPARE(buildTrackLane(ReelDocument(), unnamed).icon, LaneIcon::sparkles);
}

void TestTimelineLanes::pieceItems() {
    Reel reel;
    ReelDocument d;
    // Speed shortens the tile but not the source range: p2 still reads 1000 to 6000 of its file,
    // yet takes 5000 / 2 = 2500 ms on the reel, from 4000 to 6500.
    d.sourceAdjustments = {{QStringLiteral("p2"), withSpeed(2)}};
    EditorController& c = reel.open(twoPieces(), d);
    const auto assets = assetsOf({QStringLiteral("a1"), QStringLiteral("a2")});

    LaneItem hook;
    hook.waveformPath = QStringLiteral("/media/a1.mp4");
    hook.id = QStringLiteral("p1");
    hook.kind = SelectionKind::segment;
    hook.startMs = 0;
    hook.endMs = 4000;
    hook.label = QStringLiteral("HOOK");
    hook.colour = QColor(QStringLiteral("#FFB020"));
    hook.assetId = QStringLiteral("a1");
    hook.sourceInMs = 0;
    hook.sourceOutMs = 4000;
    // Starts as a copy of the hook; what stays the same is the segment kind and the trim state,
    // while the rest is set anew below.
    LaneItem fast = hook;
    fast.waveformPath = QStringLiteral("/media/a2.mp4");
    fast.speed = 2;
    fast.id = QStringLiteral("p2");
    fast.startMs = 4000;
    fast.endMs = 6500;  // 5000 ms of source at twice the speed
    fast.label = QStringLiteral("2.0x");
    fast.colour = QColor(QStringLiteral("#3DA5F4"));
    fast.assetId = QStringLiteral("a2");
    fast.sourceInMs = 1000;
    fast.sourceOutMs = 6000;

    // Pieces get trim handles only while the magnet is off; they never move freely.
    QCOMPARE(buildLanes(c, {.captionLines = nullptr, .assets = assets}).back().items,
             (std::vector<LaneItem>{hook, fast}));
    // Switching the magnet off changes no data of the reel, so the lanes are built again and only
    // the trim flags may differ. The reel has no audio track, so the main lane is still the last
    // one.
    c.adoptPreferences(/*mainMagnet=*/false, /*linkage=*/true);
    hook.trimmable = fast.trimmable = true;
    QCOMPARE(buildLanes(c, {.captionLines = nullptr, .assets = assets}).back().items,
             (std::vector<LaneItem>{hook, fast}));
}

void TestTimelineLanes::clipItems() {
    Reel reel;
    ReelDocument d = everyKind();
    d.videos[0].keyframes = {keyframeAt(0, 0.1), keyframeAt(500, 0.2)};
    // The speed touches neither the tile nor its marks, because an overlay's duration and keyframe
    // offsets are in reel time already: the span stays 1000 to 3000 and the marks are 1000 + 0 and
    // 1000 + 500.
    d.videos[0].speed = 1.5;
    d.videos[0].effects = {EffectEntry{EffectType::sepia, 1}};
    d.images[0].keyframes = {keyframeAt(250, 0.3)};
    // The volume points become marks too: with the clip starting at 4000 ms they are drawn at 4100
    // and 4800.
    d.audio[2].volumeKeyframes = {VolumePoint{100, 0.5}, VolumePoint{800, 1}};
    d.audio[2].sourceOffsetMs = 1200;
    // Without a label of its own the clip falls back to the name of its file, vo.m4a.
    d.audio[2].label.clear();
    EditorController& c = reel.open(twoPieces(), d);
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    QCOMPARE(laneIds(lanes), (QStringList{"v2", "e1", "t1", "s1", "v1", QString(kMainTrackId), "au1"}));

    LaneItem v;
    // No asset map was passed to buildLanes. Overlays and audio clips take the waveform from their
    // own path, unlike main track pieces, which need the asset.
    v.waveformPath = QStringLiteral("/m/v.mp4");
    v.speed = 1.5;
    v.markTimes = {1000, 1500};
    v.id = QStringLiteral("v");
    v.kind = SelectionKind::video;
    v.startMs = 1000;
    v.endMs = 3000;
    v.label = QStringLiteral("v.mp4 • ✨ Sepia");
    v.colour = QColor(QStringLiteral("#0097A7"));
    v.trimmable = v.movable = true;
    v.assetId = QStringLiteral("a2");
    v.sourceInMs = 300;
    QCOMPARE(lanes[kV1Lane].items, std::vector<LaneItem>{v});

    LaneItem st;
    // One keyframe 250 ms into a sticker that starts at 500.
    st.markTimes = {750};
    st.id = QStringLiteral("st");
    st.kind = SelectionKind::image;
    st.startMs = 500;
    st.endMs = 1500;
    st.label = QStringLiteral("st.png");
    st.colour = QColor(QStringLiteral("#FF8F00"));
    st.trimmable = st.movable = true;
    QCOMPARE(lanes[kStickerLane].items, std::vector<LaneItem>{st});

    LaneItem t;
    t.id = QStringLiteral("t");
    t.kind = SelectionKind::text;
    t.startMs = 0;
    t.endMs = 800;
    t.label = QStringLiteral("Hello t");
    t.colour = QColor(QStringLiteral("#9C27B0"));
    t.trimmable = t.movable = true;
    QCOMPARE(lanes[kTextLane].items, std::vector<LaneItem>{t});

    LaneItem vo;
    vo.waveformPath = QStringLiteral("/m/vo.m4a");
    vo.centredWaveform = true;
    vo.markTimes = {4100, 4800};
    vo.id = QStringLiteral("vo");
    vo.kind = SelectionKind::audio;
    vo.startMs = 4000;
    vo.endMs = 4900;
    vo.label = QStringLiteral("vo.m4a");
    vo.colour = QColor(QStringLiteral("#EF6C00"));
    vo.trimmable = vo.movable = true;
    vo.sourceInMs = 1200;
    QCOMPARE(lanes[kAudioLane].items.size(), std::size_t(3));
    // Items keep the document's order within a lane, so the voice clip is the third, after music
    // and sfx.
    QCOMPARE(lanes[kAudioLane].items[2], vo);

    LaneItem e;
    e.id = QStringLiteral("e");
    e.kind = SelectionKind::effect;
    e.startMs = 200;
    e.endMs = 900;
    e.label = QStringLiteral("Shake");
    e.colour = QColor(QStringLiteral("#C2185B"));
    e.trimmable = e.movable = true;
    QCOMPARE(lanes[kEffectLane].items.at(0), e);
}

// Item labels as the lanes show them (English catalogue).
void TestTimelineLanes::labels_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hook at speed 2") << "hook2" << "HOOK · 2.0x";
    QTest::newRow("clip at speed 1.5") << "clip15" << "1.5x";
    // A compound piece shows its own label in place of the default; the row for the plain clip
    // shows that other pieces do not.
    QTest::newRow("compound clip piece") << "comp" << "Merged";
    QTest::newRow("compound hook at 0.5") << "comphook" << "HOOK · Merged hook · 0.5x";
    QTest::newRow("plain clip piece: default") << "plain" << "Clip";
    // At speed 1 no speed part is added, and the effects follow the default label, separated by
    // commas.
    QTest::newRow("piece with effects") << "fxpiece" << "Clip • ✨ Shake, Blur";
    QTest::newRow("hook with effect") << "fxhook" << "HOOK · 2.0x • ✨ Slow zoom";
    QTest::newRow("overlay video: file name") << "v" << "clip.mov";
    QTest::newRow("overlay video with effects") << "vfx" << "b.mp4 • ✨ Glitch, VHS";
    QTest::newRow("audio with label") << "named" << "Theme";
    QTest::newRow("audio without label: file") << "unnamed" << "song.mp3";
    QTest::newRow("audio, backslash path") << "windows" << "take 2.wav";
    QTest::newRow("image: file name") << "img" << "logo.png";
    QTest::newRow("text: its text") << "txt" << "Subscribe!";
    QTest::newRow("text of two lines: one line") << "txt2" << "Hello World";
    QTest::newRow("effect with a label") << "eshake" << "Shake";
    QTest::newRow("flash effect") << "eflash" << "Flash";
}

void TestTimelineLanes::labels() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    Reel reel;
    // Gives each piece a label of its own, so that a piece shown as plain Clip proves that the
    // label is ignored outside compounds.
    const auto seg = [](const char* segId, SegmentType type) {
        ReelSegment s = piece(QString::fromLatin1(segId), 0, 1000, type);
        s.label = QStringLiteral("Label of ") + s.id;
        return s;
    };
    ReelSegment comp = seg("comp", SegmentType::clip);
    comp.label = QStringLiteral("Merged");
    ReelSegment comphook = seg("comphook", SegmentType::hook);
    comphook.label = QStringLiteral("Merged hook");
    ReelDraft draft = draftOf({seg("hook2", SegmentType::hook), comphook, seg("fxhook", SegmentType::hook),
                               seg("clip15", SegmentType::clip), comp, seg("plain", SegmentType::clip),
                               seg("fxpiece", SegmentType::clip)});
    ReelDocument d;
    d.tracks = everyTrack();
    d.sourceAdjustments = {{QStringLiteral("hook2"), withSpeed(2)},
                           {QStringLiteral("clip15"), withSpeed(1.5)},
                           {QStringLiteral("comphook"), withSpeed(0.5)},
                           {QStringLiteral("fxpiece"), withSpeed(1, {{EffectType::shake, 1}, {EffectType::blur, 1}})},
                           {QStringLiteral("fxhook"), withSpeed(2, {{EffectType::zoomIn, 0.4}})}};
    // An empty compound is enough: a piece counts as merged when its id is a key of this map.
    d.compounds = {{QStringLiteral("comp"), CompoundClip{}}, {QStringLiteral("comphook"), CompoundClip{}}};
    VideoClip v = videoClip(QStringLiteral("v"), 0, 1000);
    v.path = QStringLiteral("/clips/clip.mov");
    VideoClip vfx = videoClip(QStringLiteral("vfx"), 2000, 1000);
    vfx.path = QStringLiteral("a/b.mp4");
    vfx.effects = {{EffectType::glitch, 1}, {EffectType::vhs, 1}};
    d.videos = {v, vfx};
    AudioClip named = audioClip(QStringLiteral("named"), 0, 1000);
    named.label = QStringLiteral("Theme");
    AudioClip unnamed = audioClip(QStringLiteral("unnamed"), 1000, 1000);
    unnamed.label.clear();
    unnamed.path = QStringLiteral("/music/song.mp3");
    AudioClip windows = audioClip(QStringLiteral("windows"), 2000, 1000);
    windows.label.clear();
    windows.path = QStringLiteral("C:\\Users\\me\\take 2.wav");
    d.audio = {named, unnamed, windows};
    ImageClip img = imageClip(QStringLiteral("img"), 0, 1000);
    img.path = QStringLiteral("D:\\art/logo.png");
    d.images = {img};
    TextClip txt = textClip(QStringLiteral("txt"), 0, 1000);
    txt.text = QStringLiteral("Subscribe!");
    // Lies over the same span as the first text on the same track. Both still become items, so
    // each can be looked up by its id.
    TextClip twoLines = textClip(QStringLiteral("txt2"), 0, 1000);
    twoLines.text = QStringLiteral("Hello\nWorld");
    d.texts = {txt, twoLines};
    EffectClip eshake = effectClip(QStringLiteral("eshake"), 0, 500);
    EffectClip eflash = effectClip(QStringLiteral("eflash"), 600, 500);
    eflash.type = EffectType::flash;
    d.effects = {eshake, eflash};

    EditorController& c = reel.open(draft, d);
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    // A missing item gives null, so the check below must come before the label is read.
    const LaneItem* item = itemById(lanes, id);
    QVERIFY(item);
    QCOMPARE(item->label, expected);
}

void TestTimelineLanes::mainPieceLabelParts_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("compound");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("clip, speed 1") << int(SegmentType::clip) << false << 1.0 << "Default";
    QTest::newRow("hook, speed 1") << int(SegmentType::hook) << false << 1.0 << "HOOK";
    QTest::newRow("compound, speed 1") << int(SegmentType::clip) << true << 1.0 << "Own";
    // The speed is written with at least one decimal and more when needed: 0.25 keeps both digits,
    // 1.1 keeps one, and 4 becomes 4.0x.
    QTest::newRow("speed 0.25") << int(SegmentType::clip) << false << 0.25 << "0.25x";
    QTest::newRow("speed 4") << int(SegmentType::clip) << false << 4.0 << "4.0x";
    QTest::newRow("speed 1.1") << int(SegmentType::clip) << false << 1.1 << "1.1x";
    // The order of the parts is fixed: hook mark, own label, speed. The default label appears only
    // when none of the three applies.
    QTest::newRow("all three") << int(SegmentType::hook) << true << 3.0 << "HOOK · Own · 3.0x";
}

void TestTimelineLanes::mainPieceLabelParts() {
    QFETCH(int, type);
    QFETCH(bool, compound);
    QFETCH(double, speed);
    QFETCH(QString, expected);
    MainTrackPlacement p;
    p.segment = piece(QStringLiteral("x"), 0, 1000, SegmentType(type));
    // Set in each row, compound or not, so the compound flag alone decides whether the label
    // appears.
    p.segment.label = QStringLiteral("Own");
    p.adjustments.speed = speed;
    QCOMPARE(mainPieceLabel(p, compound, QStringLiteral("Default")), expected);
}

void TestTimelineLanes::fileNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slashes") << "/home/me/a.mp4" << "a.mp4";
    QTest::newRow("backslashes") << "C:\\clips\\b.mp4" << "b.mp4";
    // The name starts after whichever separator comes last, so paths that mix both kinds are cut
    // correctly in either order.
    QTest::newRow("backslash after slash") << "x/y\\c.wav" << "c.wav";
    QTest::newRow("slash after backslash") << "x\\y/d.wav" << "d.wav";
    QTest::newRow("bare name") << "e.png" << "e.png";
    // Nothing follows the last separator, so the name is empty and does not fall back to the
    // folder.
    QTest::newRow("trailing slash") << "dir/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestTimelineLanes::fileNames() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(fileNameOf(path), expected);
}

void TestTimelineLanes::colours_data() {
    QTest::addColumn<std::optional<QString>>("id");
    QTest::addColumn<QString>("colour");
    QTest::newRow("hook piece") << std::optional<QString>("p1") << "#ffb020";
    QTest::newRow("clip piece") << std::optional<QString>("p2") << "#3da5f4";
    // An empty optional stands for the captions item, which has no id.
    QTest::newRow("captions item") << std::optional<QString>() << "#009688";
    QTest::newRow("overlay video") << std::optional<QString>("v") << "#0097a7";
    QTest::newRow("image on a sticker track") << std::optional<QString>("st") << "#ff8f00";
    QTest::newRow("image on a video track") << std::optional<QString>("im") << "#3f51b5";
    QTest::newRow("text") << std::optional<QString>("t") << "#9c27b0";
    QTest::newRow("music") << std::optional<QString>("mu") << "#388e3c";
    QTest::newRow("sfx") << std::optional<QString>("fx") << "#607d8b";
    QTest::newRow("voice-over") << std::optional<QString>("vo") << "#ef6c00";
    // The two effects differ in type but share a colour: the tile's colour depends on its kind
    // here, not on the effect.
    QTest::newRow("effect shake") << std::optional<QString>("e") << "#c2185b";
    QTest::newRow("effect glitch") << std::optional<QString>("g") << "#c2185b";
}

void TestTimelineLanes::colours() {
    QFETCH(std::optional<QString>, id);
    QFETCH(QString, colour);
    Reel reel;
    ReelDocument d = everyKind();
    d.captions.enabled = true;
    EditorController& c = reel.open(twoPieces(), d);
    const std::vector<TimelineLane> lanes = buildLanes(
        c, {.captionLines = std::make_shared<std::vector<CaptionLine>>(std::vector<CaptionLine>{line({{0, 300}})}),
            .assets = nullptr});
    const LaneItem* item = nullptr;
    for (const TimelineLane& lane : lanes) {
        for (const LaneItem& i : lane.items) {
            // Compares optionals, so an empty id matches the item without one. That is why this
            // loop is used here and not itemById, which takes a plain string.
            if (i.id == id) item = &i;
        }
    }
    QVERIFY(item);
    // QColor::name() returns lower case hex, hence the spelling in the table. It leaves out the
    // alpha, which is checked on its own in the next line.
    QCOMPARE(item->colour.name(), colour);
    QCOMPARE(item->colour.alpha(), 255);
}

void TestTimelineLanes::waveforms_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("id");
    QTest::addColumn<std::optional<QString>>("expected");
    const std::optional<QString> none;
    QTest::newRow("overlay with sound") << "" << "v" << std::optional<QString>("/m/v.mp4");
    QTest::newRow("overlay at volume 0") << "video volume 0" << "v" << none;
    QTest::newRow("overlay own audio off") << "video audio off" << "v" << none;
    QTest::newRow("audio clip") << "" << "mu" << std::optional<QString>("/m/mu.m4a");
    // Muting the main track silences the pieces alone; clips on audio tracks keep their waveform.
    QTest::newRow("audio clip, main muted") << "main muted" << "mu" << std::optional<QString>("/m/mu.m4a");
    QTest::newRow("image: never") << "" << "st" << none;
    QTest::newRow("piece with known asset") << "" << "p1" << std::optional<QString>("/media/a1.mp4");
    QTest::newRow("piece, asset unknown") << "" << "p2" << none;
    QTest::newRow("piece, no asset map") << "no assets" << "p1" << none;
    QTest::newRow("piece, main track muted") << "main muted" << "p1" << none;
    QTest::newRow("piece, mix mutes the sources") << "mute sources" << "p1" << none;
}

void TestTimelineLanes::waveforms() {
    QFETCH(QString, setup);
    QFETCH(QString, id);
    QFETCH(std::optional<QString>, expected);
    Reel reel;
    ReelDocument d = everyKind();
    if (setup == QLatin1String("video volume 0")) d.videos[0].volume = 0;
    if (setup == QLatin1String("video audio off")) d.videos[0].useAudio = false;
    if (setup == QLatin1String("main muted")) d.mainTrack.muted = true;
    if (setup == QLatin1String("mute sources")) d.mix.muteSources = true;
    EditorController& c = reel.open(twoPieces(), d);
    LaneInputs inputs;
    // a2, the asset of p2, is left out on purpose so that one piece has an unknown asset. In the
    // row without assets the pointer stays null, which must also mean no waveform.
    if (setup != QLatin1String("no assets")) inputs.assets = assetsOf({QStringLiteral("a1"), QStringLiteral("a3")});
    const std::vector<TimelineLane> lanes = buildLanes(c, inputs);
    const LaneItem* item = itemById(lanes, id);
    QVERIFY(item);
    QCOMPARE(item->waveformPath, expected);
    if (setup == QLatin1String("main muted") || setup == QLatin1String("mute sources")) {
        for (const LaneItem& p : lanes[kMainLane].items) QVERIFY(!p.waveformPath);
    }
}

void TestTimelineLanes::marksInsideTheSpan_data() {
    QTest::addColumn<QList<qint64>>("offsets");  // keyframe times from the clip's start
    QTest::addColumn<QList<qint64>>("drawn");    // reel times
    QTest::newRow("inside") << QList<qint64>{100, 900} << QList<qint64>{1100, 1900};
    // The span includes both ends: with a clip from 1000 to 3000, offsets 0 and 2000 are drawn,
    // while -1 and 2001 in the next row fall one millisecond outside.
    QTest::newRow("at both ends") << QList<qint64>{0, 2000} << QList<qint64>{1000, 3000};
    QTest::newRow("outside") << QList<qint64>{-1, 2001, 5000} << QList<qint64>{};
    QTest::newRow("mixed") << QList<qint64>{-200, 0, 1500, 2600} << QList<qint64>{1000, 2500};
}

void TestTimelineLanes::marksInsideTheSpan() {
    QFETCH(QList<qint64>, offsets);
    QFETCH(QList<qint64>, drawn);
    ReelDocument d;
    d.tracks = everyTrack();
    VideoClip v = videoClip(QStringLiteral("v"), 1000, 2000);
    AudioClip a = audioClip(QStringLiteral("a"), 1000, 2000);
    for (const qint64 t : offsets) {
        // The same offsets go into video keyframes and volume points, so both kinds of marks are
        // held to one rule.
        v.keyframes.push_back(keyframeAt(t, 0.5));
        a.volumeKeyframes.push_back(VolumePoint{t, 1});
    }
    d.videos = {v};
    d.audio = {a};
    std::vector<qint64> all;
    for (const qint64 t : offsets) all.push_back(1000 + t);
    const std::vector<qint64> expected(drawn.begin(), drawn.end());
    for (const QString& trackId : {QStringLiteral("v1"), QStringLiteral("au1")}) {
        const TrackKind kind = trackId == QLatin1String("v1") ? TrackKind::video : TrackKind::audio;
        // The track is made anew with the same id; clips are matched to it by that id, not by its
        // place in the document.
        const TimelineLane lane = buildTrackLane(d, track(trackId, kind));
        QCOMPARE(lane.items.size(), std::size_t(1));
        // Marks outside the clip are kept in the item, even those before its start, and are left
        // out only by marksInSpan. With offset -200 the item holds 800, which is not drawn.
        QCOMPARE(lane.items[0].markTimes, all);  // every mark, on the reel's clock
        QCOMPARE(marksInSpan(lane.items[0]), expected);
    }
}

void TestTimelineLanes::lockFlags() {
    Reel reel;
    ReelDocument d = everyKind();
    d.tracks[0].locked = true;  // v1
    // The main track is not in the tracks list: its lock is kept apart, yet its lane reports lock
    // and id like the others.
    d.mainTrack.locked = true;
    EditorController& c = reel.open(twoPieces(), d);
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    QVERIFY(lanes[kV1Lane].locked());
    QVERIFY(!lanes[kV2Lane].locked());
    QVERIFY(lanes[kMainLane].locked());
    QCOMPARE(lanes[kMainLane].trackId(), QString(kMainTrackId));
    QCOMPARE(lanes[kV1Lane].trackId(), QStringLiteral("v1"));
}

void TestTimelineLanes::geometry() {
    // New lanes start at 36 px, so setting the third to 52 gives the tops 22, 58, 94, 146 and,
    // below the last, 182; 48 px for the zone make 230.
    std::vector<TimelineLane> lanes(4);
    lanes[2].isMain = true;
    lanes[2].height = 52;
    const LaneGeometry g(lanes);
    QCOMPARE(g.laneCount(), 4);
    const QList<double> tops{g.laneTop(0), g.laneTop(1), g.laneTop(2), g.laneTop(3), g.laneTop(4)};
    QCOMPARE(tops, (QList<double>{22, 58, 94, 146, 182}));
    QCOMPARE(g.laneHeight(2), 52.0);
    QCOMPARE(g.contentHeight(), 230.0);

    const std::optional<int> none;
    QCOMPARE(g.laneAt(0), none);
    QCOMPARE(g.laneAt(21.99), none);
    // A lane owns its top edge but not its bottom one: 57.99 is still lane 0, 58 is already lane
    // 1. Two neighbours can therefore never claim the same point.
    QCOMPARE(g.laneAt(22), std::optional<int>(0));
    QCOMPARE(g.laneAt(57.99), std::optional<int>(0));
    QCOMPARE(g.laneAt(58), std::optional<int>(1));
    QCOMPARE(g.laneAt(120), std::optional<int>(2));
    QCOMPARE(g.laneAt(181.9), std::optional<int>(3));
    QCOMPARE(g.laneAt(182), none);  // the new-track zone
    QCOMPARE(g.laneAt(1e9), none);
    // Comparisons with a NaN are false, so a search that merely excludes positions could let it
    // through; the expected answer is no lane.
    QCOMPARE(g.laneAt(std::nan("")), none);
}

void TestTimelineLanes::pixelConversion_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("pps");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("8 px at 100") << 8.0 << 100.0 << qint64(80);
    // 8 * 1000 / 60 = 133.33, rounded to 133.
    QTest::newRow("8 px at 60") << 8.0 << 60.0 << qint64(133);
    QTest::newRow("half up") << 0.03 << 60.0 << qint64(1);  // 0.5 ms
    QTest::newRow("half away from zero") << -0.03 << 60.0 << qint64(-1);
    QTest::newRow("2.5 rounds up, not to even") << 0.15 << 60.0 << qint64(3);
    QTest::newRow("just under half") << 0.0299 << 60.0 << qint64(0);
    QTest::newRow("large") << 6000.0 << 60.0 << qint64(100000);
    // Dividing by a zoom of 0 gives infinity, which does not fit an integer. The result is held at
    // the limit of the type, with the sign of the offset; 0 divided by 0 counts as 0.
    QTest::newRow("zoom 0 saturates") << 8.0 << 0.0 << std::numeric_limits<qint64>::max();
    QTest::newRow("zoom 0 to the left saturates") << -8.0 << 0.0 << std::numeric_limits<qint64>::min();
    QTest::newRow("no pixel at zoom 0") << 0.0 << 0.0 << qint64(0);
}

void TestTimelineLanes::pixelConversion() {
    QFETCH(double, x);
    QFETCH(double, pps);
    QFETCH(qint64, ms);
    QCOMPARE(msAtPixel(x, pps), ms);
    // The way back needs a zoom above 0. For 133 ms at 60 px per second the pixel is 7.98, which
    // converts to 133 again even though the original 8 is lost.
    if (pps > 0 && std::abs(x) > 1) QCOMPARE(msAtPixel(pixelOfMs(ms, pps), pps), ms);
}

void TestTimelineLanes::tileBoxes_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QRectF>("box");
    // At 60 px per second 1000 ms lie at x = 60 and 2000 ms are 120 px wide. The tile keeps 3 px
    // clear of the lane above and below: 94 + 3 = 97, 36 - 6 = 30.
    QTest::newRow("two seconds") << qint64(1000) << qint64(3000) << QRectF(60, 97, 120, 30);
    QTest::newRow("zero length: 6 px") << qint64(2000) << qint64(2000) << QRectF(120, 97, 6, 30);
    // 50 ms would be 3 px wide; tiles are widened to 6 px so that they can still be seen and
    // grabbed.
    QTest::newRow("50 ms: 6 px") << qint64(0) << qint64(50) << QRectF(0, 97, 6, 30);
    // Times beyond the canvas stop at its edge (2^29 px either way), so that no box overflows an int.
    QTest::newRow("to 2^53 ms") << qint64(0) << (qint64(1) << 53) << QRectF(0, 97, 536870912, 30);
    QTest::newRow("from -2^53 to 2^53 ms") << -(qint64(1) << 53) << (qint64(1) << 53) << QRectF(-536870912, 97, 1073741824, 30);
    // The negative width is raised to the minimum as well, and the box stays at the start time.
    QTest::newRow("end before start: 6 px") << qint64(2000) << qint64(1000) << QRectF(120, 97, 6, 30);
}

void TestTimelineLanes::tileBoxes() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QRectF, box);
    LaneItem item;
    item.startMs = start;
    item.endMs = end;
    QCOMPARE(tileRect(item, 94, 36, 60), box);
}

// Lanes from top: v2 (0), e1 (1), t1 (2), s1 (3), v1 (4), main (5), au1 (6); all 36 px but the
// main lane's 52: tops 22, 58, 94, 130, 166, 202, 254; the zone at 290.
void TestTimelineLanes::dropTargets_data() {
    QTest::addColumn<QString>("dragged");  // "v" (overlay video on v1) or "p1" (a piece)
    QTest::addColumn<QString>("setup");
    QTest::addColumn<double>("y");
    QTest::addColumn<std::optional<int>>("insertion");
    QTest::addColumn<std::optional<int>>("lane");
    const std::optional<int> none;
    // Turns a fraction of a lane into a y position: 0.29 of the top lane is 22 + 0.29 * 36 =
    // 32.44. The main lane needs its own height here.
    const auto at = [](int lane, double f) {
        const double tops[] = {22, 58, 94, 130, 166, 202, 254};
        return tops[lane] + f * (lane == kMainLane ? 52 : 36);
    };
    // Above the first lane the tile is offered a new track on top, at insertion index 0; the next
    // row shows that this holds even when it comes from that top lane.
    QTest::newRow("over the ruler") << "v" << "" << 10.0 << std::optional<int>(0) << none;
    QTest::newRow("ruler, from the top lane") << "v" << "origin 0" << 21.9 << std::optional<int>(0) << none;
    // The outer 30 % at the top and bottom of a lane mean a new track there, the middle means the
    // lane itself. 29 and 31, 69 and 71 lie on either side of the two borders.
    QTest::newRow("top lane, 29 %") << "v" << "" << at(kV2Lane, 0.29) << std::optional<int>(0) << none;
    QTest::newRow("top lane, 31 %") << "v" << "" << at(kV2Lane, 0.31) << none << std::optional<int>(kV2Lane);
    QTest::newRow("top lane, 69 %") << "v" << "" << at(kV2Lane, 0.69) << none << std::optional<int>(kV2Lane);
    QTest::newRow("top lane, 71 %") << "v" << "" << at(kV2Lane, 0.71) << std::optional<int>(1) << none;
    QTest::newRow("text lane, middle") << "v" << "" << at(kTextLane, 0.5) << none << none;
    // The edge of a lane offers an insertion even if the lane could not take the item; only its
    // middle asks for acceptance.
    QTest::newRow("text lane, 10 %") << "v" << "" << at(kTextLane, 0.1) << std::optional<int>(kTextLane) << none;
    QTest::newRow("sticker lane: not video") << "v" << "" << at(kStickerLane, 0.5) << none << none;
    QTest::newRow("locked video lane") << "v" << "v2 locked" << at(kV2Lane, 0.5) << none << none;
    QTest::newRow("origin lane, middle") << "v" << "" << at(kV1Lane, 0.5) << none << none;
    // The lane the tile comes from offers nothing, not even at its edge, although the same edge of
    // another lane would mean a new track.
    QTest::newRow("origin lane, top") << "v" << "" << at(kV1Lane, 0.1) << none << none;
    // The origin is moved to lane 0 because v lies on this very lane, and as the origin it would
    // offer no target. The lower edge here and the upper edge of the main lane give the same
    // index, 5.
    QTest::newRow("lane above main, 71 %") << "v" << "origin 0" << at(kV1Lane, 0.71)
                                           << std::optional<int>(kMainLane) << none;
    QTest::newRow("main lane, 29 %") << "v" << "" << at(kMainLane, 0.29) << std::optional<int>(kMainLane) << none;
    // No video track can go below the main lane, so its lower part is not an insertion edge and
    // counts as the lane itself.
    QTest::newRow("main lane, 71 %: no lane below") << "v" << "" << at(kMainLane, 0.71) << none
                                                    << std::optional<int>(kMainLane);
    QTest::newRow("main lane, asset unknown") << "v" << "no assets" << at(kMainLane, 0.5) << none << none;
    QTest::newRow("main lane, locked") << "v" << "main locked" << at(kMainLane, 0.5) << none << none;
    // The audio lanes lie under the main one, where a video track has no place, so their edges
    // offer no insertion either.
    QTest::newRow("audio lane, 10 %") << "v" << "" << at(kAudioLane, 0.1) << none << none;
    QTest::newRow("audio lane, 90 %") << "v" << "" << at(kAudioLane, 0.9) << none << none;
    // Past 290 there is no lane. The result is an empty target, and the answer stays the same
    // however far down the pointer goes.
    QTest::newRow("new-track zone") << "v" << "" << 300.0 << none << none;
    QTest::newRow("far below") << "v" << "" << 5000.0 << none << none;
    QTest::newRow("piece onto a video lane") << "p1" << "origin main" << at(kV2Lane, 0.5) << none
                                             << std::optional<int>(kV2Lane);
    QTest::newRow("piece back onto the main lane") << "p1" << "origin main" << at(kMainLane, 0.5) << none << none;
    QTest::newRow("piece, top of its own lane") << "p1" << "origin main" << at(kMainLane, 0.1)
                                               << none << none;
    // A piece can leave the main track for a new one directly above it; its own lane, in the row
    // before, offers no insertion.
    QTest::newRow("piece, bottom of the lane above main") << "p1" << "origin main" << at(kV1Lane, 0.9)
                                                          << std::optional<int>(kMainLane) << none;
}

void TestTimelineLanes::dropTargets() {
    QFETCH(QString, dragged);
    QFETCH(QString, setup);
    QFETCH(double, y);
    QFETCH(std::optional<int>, insertion);
    QFETCH(std::optional<int>, lane);
    Reel reel;
    ReelDocument d = everyKind();
    if (setup == QLatin1String("v2 locked")) d.tracks.back().locked = true;
    if (setup == QLatin1String("main locked")) d.mainTrack.locked = true;
    EditorController& c = reel.open(twoPieces(), d);
    const AssetMap assets =
        setup == QLatin1String("no assets") ? AssetMap() : *assetsOf({QStringLiteral("a1"), QStringLiteral("a2")});
    const std::vector<TimelineLane> lanes = buildLanes(c, {});
    const LaneGeometry geometry(lanes);
    // The table has the lane tops written in as numbers. If heights or the track order change,
    // this fails first and points to the table, not to the drop rules.
    QCOMPARE(geometry.laneTop(kMainLane), 202.0);
    // The item's own lane unless the setup overrides it. The origin is a separate argument, so a
    // row can place it elsewhere without touching the document.
    int origin = dragged == QLatin1String("v") ? kV1Lane : kMainLane;
    if (setup == QLatin1String("origin 0")) origin = 0;
    const LaneItem* item = itemById(lanes, dragged);
    QVERIFY(item);
    // Compares both fields at once, so a result that offers an insertion and a lane together
    // fails.
    QCOMPARE(dropTargetAt(lanes, geometry, *item, y, origin, c, assets),
             (DropTarget{.insertionIndex = insertion, .lane = lane}));
}

void TestTimelineLanes::laneAcceptance_data() {
    QTest::addColumn<int>("lane");
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("accepts");
    QTest::newRow("video lane, overlay") << int(kV2Lane) << "v" << "" << true;
    QTest::newRow("video lane, piece") << int(kV2Lane) << "p1" << "" << true;
    QTest::newRow("video lane, locked") << int(kV2Lane) << "v" << "v2 locked" << false;
    QTest::newRow("sticker lane") << int(kStickerLane) << "v" << "" << false;
    QTest::newRow("text lane") << int(kTextLane) << "v" << "" << false;
    QTest::newRow("effect lane") << int(kEffectLane) << "v" << "" << false;
    QTest::newRow("audio lane") << int(kAudioLane) << "v" << "" << false;
    // The captions lane has no constant in the enum, so -1 stands for it.
    QTest::newRow("captions lane") << -1 << "v" << "" << false;
    QTest::newRow("main lane, overlay with known asset") << int(kMainLane) << "v" << "" << true;
    QTest::newRow("main lane, asset unknown") << int(kMainLane) << "v" << "no assets" << false;
    // Here the clip names no asset at all, while in the row before it names one that the map does
    // not hold. Either way it cannot become a main track piece.
    QTest::newRow("main lane, overlay without asset") << int(kMainLane) << "v" << "no asset id" << false;
    QTest::newRow("main lane, locked") << int(kMainLane) << "v" << "main locked" << false;
    QTest::newRow("main lane, a piece") << int(kMainLane) << "p1" << "" << false;
    QTest::newRow("main lane, an image") << int(kMainLane) << "im" << "" << false;
}

void TestTimelineLanes::laneAcceptance() {
    QFETCH(int, lane);
    QFETCH(QString, dragged);
    QFETCH(QString, setup);
    QFETCH(bool, accepts);
    Reel reel;
    ReelDocument d = everyKind();
    d.captions.enabled = true;
    if (setup == QLatin1String("v2 locked")) d.tracks.back().locked = true;
    if (setup == QLatin1String("main locked")) d.mainTrack.locked = true;
    if (setup == QLatin1String("no asset id")) d.videos[0].assetId.reset();
    EditorController& c = reel.open(twoPieces(), d);
    const AssetMap assets =
        setup == QLatin1String("no assets") ? AssetMap() : *assetsOf({QStringLiteral("a1"), QStringLiteral("a2")});
    const std::vector<TimelineLane> lanes = buildLanes(
        c, {.captionLines = std::make_shared<std::vector<CaptionLine>>(std::vector<CaptionLine>{line({{0, 300}})}),
            .assets = nullptr});
    // With the captions lane shown every lane from the main lane on moves down by one.
    const int index = lane < 0 ? kMainLane : lane >= kMainLane ? lane + 1 : lane;
    // Guards the index mapping above: with captions shown, index 5 is the captions lane, main
    // moves from 5 to 6 and audio from 6 to 7.
    QVERIFY(lanes[index].isCaptions() == (lane < 0));
    const LaneItem* item = itemById(lanes, dragged);
    QVERIFY(item);
    // Asks the lane directly, without position or origin, so the answer depends on the lane, the
    // item and the assets alone.
    QCOMPARE(laneAccepts(lanes[index], *item, c, assets), accepts);
}

void TestTimelineLanes::itemEdges_data() {
    QTest::addColumn<std::optional<QString>>("id");
    QTest::addColumn<std::optional<qint64>>("start");
    QTest::addColumn<std::optional<qint64>>("end");
    const std::optional<qint64> none;
    QTest::newRow("overlay video") << std::optional<QString>("v") << std::optional<qint64>(1000)
                                   << std::optional<qint64>(3000);
    QTest::newRow("image") << std::optional<QString>("st") << std::optional<qint64>(500) << std::optional<qint64>(1500);
    QTest::newRow("text") << std::optional<QString>("t") << std::optional<qint64>(0) << std::optional<qint64>(800);
    // Audio stores a start and a duration, so the end is worked out: 3000 + 500.
    QTest::newRow("audio") << std::optional<QString>("fx") << std::optional<qint64>(3000)
                           << std::optional<qint64>(3500);
    QTest::newRow("effect") << std::optional<QString>("g") << std::optional<qint64>(1200)
                            << std::optional<qint64>(1900);
    // Pieces have no stored position, as theirs follows from the pieces before them, so there is
    // no edge to return.
    QTest::newRow("a piece is no clip") << std::optional<QString>("p1") << none << none;
    QTest::newRow("the captions item") << std::optional<QString>() << none << none;
    QTest::newRow("gone") << std::optional<QString>("nope") << none << none;
}

void TestTimelineLanes::itemEdges() {
    QFETCH(std::optional<QString>, id);
    QFETCH(std::optional<qint64>, start);
    QFETCH(std::optional<qint64>, end);
    Reel reel;
    EditorController& c = reel.open(twoPieces(), everyKind());
    // The tile's own span is stale: the edges come from the controller's document.
    LaneItem item;
    // The kind is left at its default for all rows, so the clip has to be found by its id. A
    // missing or unknown id gives an empty result, not the stale times set below.
    item.id = id;
    item.startMs = 123456;
    item.endMs = 234567;
    QCOMPARE(itemEdge(c, item, true), start);
    QCOMPARE(itemEdge(c, item, false), end);
}

CUTLOOM_TEST_MAIN(TestTimelineLanes)
#include "tst_timeline_lanes.moc"
