// Groups, detached sound and the caption layer on a controller over a real temporary database:
// grouping the selection (an item leaves its old group, stale and shrunken groups go, pieces and
// the caption layer do not count), ungrouping, detaching the sound of an overlay video or a piece
// (span, in point, track choice, a new track, volume limit, link id, label, refusals) and the
// screen's commands (detach and select, the caption notice, the enable toggle, the template menu).

#include "app/editor/edits/detached_audio.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Splits each row at its commas, so "D,E,gone" gives one group of three ids. An id need not name
// an item in the document, which is how a test row describes a stale group.
std::vector<QStringList> groupsOf(const QStringList& rows) {
    std::vector<QStringList> groups;
    for (const QString& row : rows) groups.push_back(row.split(QLatin1Char(',')));
    return groups;
}

// Joins the groups back to rows without sorting them, so the comparisons depend on the order of
// the groups and of the ids in each: "C,B" is not equal to "B,C".
QStringList rowsOf(const std::vector<QStringList>& groups) {
    QStringList rows;
    for (const QStringList& g : groups) rows << g.join(QLatin1Char(','));
    return rows;
}

// Overlay videos A, B, D, E, F; A's sound SA shares its link "LA", B's sound C shares "LB"; piece
// s1 (asset a1, [1000, 5000] at 0) is linked to its sound SP by "LP"; piece s2 (asset a2, [0, 2000]).
ReelDocument groupingDocument(const QStringList& groups) {
    ReelDocument doc;
    doc.tracks = everyTrack();
    // The link ids pair a picture with its sound: A and SA, B and C. D, E and F carry no link, so
    // they enter a selection only by themselves or through a group.
    doc.videos = {videoClip(QStringLiteral("A"), 0, 2000, 0, QStringLiteral("LA")),
                  videoClip(QStringLiteral("B"), 2000, 2000, 0, QStringLiteral("LB")),
                  videoClip(QStringLiteral("D"), 4000, 1000), videoClip(QStringLiteral("E"), 5000, 1000),
                  videoClip(QStringLiteral("F"), 6000, 1000)};
    doc.audio = {audioClip(QStringLiteral("SA"), 0, 2000, 0, QStringLiteral("LA")),
                 audioClip(QStringLiteral("C"), 2000, 2000, 0, QStringLiteral("LB")),
                 audioClip(QStringLiteral("SP"), 0, 4000, 1000, QStringLiteral("LP"))};
    // SP covers the same part of the source as s1: its offset is 1000 and its length 4000, as s1
    // runs from 1000 to 5000. A piece keeps its link id in its adjustments, not in the segment
    // itself.
    doc.sourceAdjustments = {{QStringLiteral("s1"), linked(QStringLiteral("LP"))}};
    // The groups go in uncleaned, stale ids included; the tests count on finding them as given
    // until an edit is made.
    doc.groups = groupsOf(groups);
    return doc;
}

// Two pieces in a row: s1 plays 4000 ms of a1 and s2 then plays 2000 ms of a2. The assets differ
// so that a sound lookup can succeed for one and fail for the other.
ReelDraft twoPieces() {
    return draftOf({piece(QStringLiteral("s1"), 1000, 5000),
                    piece(QStringLiteral("s2"), 0, 2000, SegmentType::clip, QStringLiteral("a2"))});
}

// Turns a test row's id into a selection entry. An empty id gives no selection, and "captions" is
// a reserved word for the caption layer. Pieces are tried before timeline items because they live
// in the draft. What remains must be an audio or video clip, since whatever is not an AudioClip
// gets the video kind.
std::optional<SelectionRef> entryFor(const EditorController& c, const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    if (id == QLatin1String("captions")) return SelectionRef::captions();
    if (c.isSegmentId(id)) return SelectionRef::segment(id);
    const std::optional<DocumentItem> item = c.findItem(id);
    if (!item) return std::nullopt;
    return SelectionRef::item(std::holds_alternative<AudioClip>(*item) ? SelectionKind::audio : SelectionKind::video,
                              id);
}

// The pointer leads into the given document's own list, so it holds only until that document
// changes. An unknown id gives null.
const VideoClip* videoById(const ReelDocument& d, const QString& id) {
    const auto it = std::find_if(d.videos.begin(), d.videos.end(), [&](const VideoClip& v) { return v.id == id; });
    return it == d.videos.end() ? nullptr : &*it;
}

// Stands in for the lookup of an asset's sound that detachAudio takes. It answers for a1 alone, so
// a piece cut from another asset counts as having no sound. The space in the file name lets the
// label checks show that names are kept whole.
std::optional<QString> soundOfA1(const QString& assetId) {
    if (assetId == QLatin1String("a1")) return QStringLiteral("/media/source one.mp4");
    return std::nullopt;
}

// A reel with an overlay video at [2000, 6000] from its source's 1500 on the video track, and the
// given audio tracks and clips.
ReelDocument detachDocument(std::vector<TimelineTrack> audioTracks, std::vector<AudioClip> audio, double volume = 1) {
    // The video track is put in first, so it is tracks[0] and the audio tracks follow in the order
    // given. That order matters, because the search for a free track is expected to take the first
    // one that fits.
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video)};
    for (TimelineTrack& t : audioTracks) doc.tracks.push_back(std::move(t));
    VideoClip v = videoClip(QStringLiteral("ov"), 2000, 4000, 1500);
    v.path = QStringLiteral("/clips/take one.mp4");
    v.volume = volume;
    // A preset that is easy to recognise, so that a test can tell whether the effect went along to
    // the detached sound.
    v.voiceEffect.preset = VoicePreset::robot;
    doc.videos = {v};
    doc.audio = std::move(audio);
    return doc;
}

// The editor screen's state over a fixture controller, collecting plain and error notices.
struct Screen {
    // The order of the fields matters: they are destroyed in reverse, so the state goes before the
    // texts and the fixture whose controller it was given. The callbacks capture this, so a Screen
    // must stay where it was built.
    EditorFixture fixture;
    QStringList notices;
    QStringList errors;
    AppLocalizationsPtr l10n;
    std::unique_ptr<EditorScreenState> state;
    int nextId = 0;

    explicit Screen(const QString& locale = QStringLiteral("en")) : l10n(lookupAppLocalizations(locale)) {
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        state->setErrorNotice([this](const QString& t) { errors << t; });
        // Ids count up from "screen-1". The prefix tells them apart from the fixture's "new-" ids
        // and shows which generator a command used.
        state->setIdGenerator([this] { return QStringLiteral("screen-") + QString::number(++nextId); });
        // Both assets have sound and a path here, unlike with soundOfA1, so on this screen s2
        // could be detached as well as s1.
        QHash<QString, MediaAsset> assets;
        for (const char* id : {"a1", "a2"}) {
            MediaAsset a;
            a.id = QString::fromLatin1(id);
            a.projectId = QStringLiteral("p1");
            a.localPath = QStringLiteral("/m/") + a.id + QStringLiteral(".mp4");
            a.durationMs = 60000;
            a.hasAudio = true;
            assets.insert(a.id, a);
        }
        state->setAssets(assets);
    }
    // The controller must be opened before it is handed to the state. The reference returned is to
    // the fixture's controller, so it is good only as long as this Screen lives.
    EditorController& open(ReelDraft draft, ReelDocument document) {
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
};

}  // namespace

// The class has no fields, so each slot, and each row of a data-driven slot, builds its own
// objects and nothing carries over. Qt Test runs a slot once for each row made by the slot of the
// same name ending in _data.
class TestEditorGroups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupSelection_data();
    void groupSelection();
    void ungroupSelection_data();
    void ungroupSelection();
    void detachOverlayVideo_data();
    void detachOverlayVideo();
    void detachKeepsAnExistingLink();
    void detachAPieceFollowsIt();
    void detachRefusals_data();
    void detachRefusals();
    void freeAudioTrackSpan_data();
    void freeAudioTrackSpan();
    void detachedAudioLabel_data();
    void detachedAudioLabel();
    void screenDetachSelectsTheClip();
    void showCaptions_data();
    void showCaptions();
    void toggleSelectedEnabledSkipsPiecesAndCaptions();
    void templateMenuDispatches();
};

void TestEditorGroups::groupSelection_data() {
    // Each string in groups is one group with its ids joined by commas. The expected column is
    // compared only for accepted rows; a refused row is checked by comparing the whole snapshot.
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a picture and its sound") << QStringList() << "A" << true << true << QStringList{"A,SA"};
    // Selecting C brings B (they share a link) but not A: {A, B} goes, as it may not shrink below two.
    QTest::newRow("A,B then B,C") << QStringList{"A,B"} << "C" << true << true << QStringList{"C,B"};
    // Without "gone" the first group still has D and E and stays. The second would be left with F
    // alone, so it is dropped. The new group is added at the end.
    QTest::newRow("deleted ids leave the other groups")
        << QStringList{"D,E,gone", "F,gone"} << "A" << true << true << QStringList{"D,E", "A,SA"};
    // With linkage on, s1 brings its sound SP. Only SP can be grouped, and one item is not enough.
    QTest::newRow("a piece does not count") << QStringList() << "s1" << true << false << QStringList();
    // Linkage is off, so SA does not join A. The same selection with linkage on is accepted in the
    // first row.
    QTest::newRow("one item alone") << QStringList() << "A" << false << false << QStringList();
    QTest::newRow("the caption layer") << QStringList() << "captions" << true << false << QStringList();
    QTest::newRow("nothing selected") << QStringList{"D,E"} << "" << true << false << QStringList{"D,E"};
}

void TestEditorGroups::groupSelection() {
    QFETCH(QStringList, groups);
    QFETCH(QString, selected);
    QFETCH(bool, linkage);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    EditorFixture f;
    EditorController& c = f.open(twoPieces(), groupingDocument(groups));
    // The linkage setting comes before the selection, as it decides whether the linked partner is
    // taken along.
    c.adoptPreferences(true, linkage);
    c.select(entryFor(c, selected));
    // The snapshot and the spy are set up after the selection, so what they show is the effect of
    // groupSelection alone.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);

    QCOMPARE(c.groupSelection(), accepted);
    // A refusal must leave no trace: the same content, no undo step and no changed signal. An
    // empty undo step would make the user's next undo seem to do nothing.
    if (!accepted) {
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(c.undoList().empty());
        QCOMPARE(changed.count(), 0);
    } else {
        // The order is part of the expectation: the item that was selected comes first and its
        // linked partner after it, so selecting C gives "C,B".
        QCOMPARE(rowsOf(c.document().groups), expected);
        QCOMPARE(c.undoList().size(), std::size_t(1));
        QCOMPARE(changed.count(), 1);
        // One undo brings back the groups exactly as they were, stale ids included. This shows
        // that cleaning the other groups belongs to the same step as making the new one.
        c.undo();
        QCOMPARE(rowsOf(c.document().groups), groups);
    }
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::ungroupSelection_data() {
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    // Selecting one member selects the group; ungrouping dissolves all of it, the other group stays.
    QTest::newRow("one of three") << QStringList{"D,E,F", "A,B"} << "E" << true << QStringList{"A,B"};
    // D and E are ungrouped as asked. "A,gone" has only one living member, so it goes in the same
    // step and no group is left.
    QTest::newRow("other groups are cleaned") << QStringList{"D,E", "A,gone"} << "D" << true << QStringList();
    // A refusal also leaves the other groups alone; they are cleaned only along with an ungrouping
    // that takes place.
    QTest::newRow("no group holds it") << QStringList{"D,E"} << "A" << false << QStringList{"D,E"};
    QTest::newRow("nothing selected") << QStringList{"D,E"} << "" << false << QStringList{"D,E"};
}

void TestEditorGroups::ungroupSelection() {
    QFETCH(QStringList, groups);
    QFETCH(QString, selected);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    EditorFixture f;
    EditorController& c = f.open(twoPieces(), groupingDocument(groups));
    c.select(entryFor(c, selected));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);

    QCOMPARE(c.ungroupSelection(), accepted);
    QCOMPARE(rowsOf(c.document().groups), expected);
    // Accepted means exactly one undo step and one signal, even when several groups vanish at
    // once; refused means none of either.
    QCOMPARE(c.undoList().size(), std::size_t(accepted ? 1 : 0));
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (!accepted) QVERIFY(c.current().isSameAs(before));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::detachOverlayVideo_data() {
    QTest::addColumn<QStringList>("trackSpecs");  // "id" or "id:locked"
    QTest::addColumn<bool>("busyFirst");          // a clip on the first audio track overlaps [2000, 6000)
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("expectedTrack");
    QTest::addColumn<double>("expectedVolume");
    QTest::addColumn<QString>("newTrackName");  // empty: no track is added

    QTest::newRow("first free track") << QStringList{"au1", "au2"} << false << 1.0 << "au1" << 1.0 << "";
    // On au1 a clip covers [5900, 8900), which overlaps the last 100 ms of the span. au2 is locked
    // and is passed over although its time is free. au3 holds only a clip that ends at 2000, so it
    // is taken.
    QTest::newRow("busy, then locked, then free")
        << QStringList{"au1", "au2:locked", "au3"} << true << 1.0 << "au3" << 1.0 << "";
    // The name counts the audio tracks already there, locked ones included: two exist, so the new
    // one is "Audio 3". Its id is "new-2" because "new-1" went to the link.
    QTest::newRow("all busy or locked: a new track at the end")
        << QStringList{"au1", "au2:locked"} << true << 1.0 << "new-2" << 1.0 << "Audio 3";
    // The document still has its video track, but that does not count towards the number, so the
    // name is "Audio 1".
    QTest::newRow("no audio track at all") << QStringList() << false << 1.0 << "new-2" << 1.0 << "Audio 1";
    // A detached sound's volume is capped at 2. A video may be louder than that, so the value is
    // limited on the way over; 0.4 in the next row is below the cap and passes unchanged.
    QTest::newRow("volume 3 gives 2") << QStringList{"au1"} << false << 3.0 << "au1" << 2.0 << "";
    QTest::newRow("volume 0.4 stays") << QStringList{"au1"} << false << 0.4 << "au1" << 0.4 << "";
}

void TestEditorGroups::detachOverlayVideo() {
    QFETCH(QStringList, trackSpecs);
    QFETCH(bool, busyFirst);
    QFETCH(double, volume);
    QFETCH(QString, expectedTrack);
    QFETCH(double, expectedVolume);
    QFETCH(QString, newTrackName);

    std::vector<TimelineTrack> tracks;
    for (const QString& entry : trackSpecs) {
        // The part before the colon is the id, and the ending ":locked" sets the lock. An entry
        // without a colon is all id and gives an unlocked track.
        tracks.push_back(track(entry.section(':', 0, 0), TrackKind::audio, entry.endsWith(QLatin1String(":locked"))));
    }
    std::vector<AudioClip> audio;
    // A row that sets busyFirst must name at least one track, since the clip is put on
    // tracks.front().
    if (busyFirst) {
        AudioClip busy = audioClip(QStringLiteral("busy"), 5900, 3000);  // ends well after, starts 100 ms before the end
        busy.trackId = tracks.front().id;
        audio.push_back(busy);
    }
    // A clip that ends exactly where the span starts does not make the track busy.
    AudioClip before = audioClip(QStringLiteral("before"), 0, 2000);
    // The row without audio tracks has nowhere to put this clip, and back() on an empty vector is
    // undefined. With a single free track the clip lies on the very track that must be chosen,
    // which tests the touching edge.
    if (!tracks.empty()) {
        before.trackId = tracks.back().id;
        audio.push_back(before);
    }

    EditorFixture f;
    EditorController& c = f.open(twoPieces(), detachDocument(tracks, audio, volume));
    const std::size_t tracksBefore = c.document().tracks.size();
    QSignalSpy changed(&c, &EditorController::changed);

    const std::optional<SelectionRef> made = c.detachAudio(QStringLiteral("ov"), soundOfA1, f.ids());
    QVERIFY(made);
    QCOMPARE(made->kind, SelectionKind::audio);
    // Ids come from the given generator: the link id first, then the new track, then the clip.
    const ReelDocument& doc = c.document();
    // The clip is looked up by the id in the returned entry, which proves that the entry names an
    // item that is really in the document. The pointer and doc are read only up to the undo below.
    const AudioClip* clip = audioById(doc, *made->id);
    QVERIFY(clip);
    QCOMPARE(clip->startMs, qint64(2000));
    QCOMPARE(clip->durationMs, qint64(4000));
    // The sound starts at the video's own in point, 1500 ms into the source, so picture and sound
    // stay in step.
    QCOMPARE(clip->sourceOffsetMs, qint64(1500));
    QCOMPARE(clip->trackId, expectedTrack);
    QCOMPARE(clip->volume, expectedVolume);
    QCOMPARE(clip->role, AudioRole::sfx);
    QCOMPARE(clip->label, QStringLiteral("Audio: take one.mp4"));
    QCOMPARE(clip->path, QStringLiteral("/clips/take one.mp4"));
    QCOMPARE(clip->fadeInMs, qint64(0));
    QCOMPARE(clip->fadeOutMs, qint64(0));
    QVERIFY(!clip->disabled);
    QCOMPARE(clip->voiceEffect.preset, VoicePreset::robot);

    const VideoClip* video = videoById(doc, QStringLiteral("ov"));
    // The video is muted because its sound now plays from the audio clip; otherwise it would be
    // heard twice.
    QCOMPARE(video->volume, 0.0);
    // The link must be known to exist before it is compared. Two empty links would also be equal,
    // and reading an empty optional further down would be undefined.
    QVERIFY(video->linkId);
    QCOMPARE(clip->linkId, video->linkId);
    QCOMPARE(*video->linkId, QStringLiteral("new-1"));

    if (newTrackName.isEmpty()) {
        QCOMPARE(doc.tracks.size(), tracksBefore);
    } else {
        QCOMPARE(doc.tracks.size(), tracksBefore + 1);
        const TimelineTrack& added = doc.tracks.back();
        QCOMPARE(added.id, expectedTrack);
        QCOMPARE(added.kind, TrackKind::audio);
        QCOMPARE(added.name, newTrackName);
        // A track added along the way starts out neutral, with no flags set, gain 1 and pan 0, so
        // moving the sound to it does not change how it is heard.
        QVERIFY(!added.locked && !added.muted && !added.solo && !added.hidden);
        QCOMPARE(added.gain, 1.0);
        QCOMPARE(added.pan, 0.0);
    }
    // One undo step, the track included.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(changed.count(), 1);
    c.undo();
    QCOMPARE(c.document().tracks.size(), tracksBefore);
    // The video gets back the volume of the row, such as 3, and not the limited value that went to
    // the clip.
    QCOMPARE(videoById(c.document(), QStringLiteral("ov"))->volume, volume);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::detachKeepsAnExistingLink() {
    EditorFixture f;
    ReelDocument doc = detachDocument({track(QStringLiteral("au1"), TrackKind::audio)}, {});
    doc.videos[0].linkId = QStringLiteral("kept");
    EditorController& c = f.open(twoPieces(), doc);
    const std::optional<SelectionRef> made = c.detachAudio(QStringLiteral("ov"), soundOfA1, f.ids());
    QVERIFY(made);
    // A link the video already has is reused, since a new one would cut it off from whatever else
    // shares it.
    QCOMPARE(audioById(c.document(), *made->id)->linkId, std::optional<QString>(QStringLiteral("kept")));
    QCOMPARE(*made->id, QStringLiteral("new-1"));  // no id was spent on a link
    // The muted picture and its sound now select together.
    c.select(SelectionRef::item(SelectionKind::video, QStringLiteral("ov")));
    QCOMPARE(c.additionalSelection(), (std::vector<SelectionRef>{SelectionRef::item(SelectionKind::audio, *made->id)}));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::detachAPieceFollowsIt() {
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("au1"), TrackKind::audio)};
    SourceAdjustments adj;
    // A volume under the cap of 2, so it should reach the clip unchanged.
    adj.volume = 1.5;
    adj.holdMs = 500;
    adj.brightness = 0.2;
    // s2 (a1 [3000, 6000]) follows s1 (a1 [1000, 3000]) at 2000, and holds its last frame 500 ms.
    doc.sourceAdjustments = {{QStringLiteral("s2"), adj}};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 1000, 3000), piece(QStringLiteral("s2"), 3000, 6000)}),
                                 doc);
    const std::optional<SelectionRef> made = c.detachAudio(QStringLiteral("s2"), soundOfA1, f.ids());
    QVERIFY(made);
    const AudioClip* clip = audioById(c.document(), *made->id);
    QCOMPARE(clip->startMs, qint64(2000));
    // The length comes from the source range, 6000 - 3000 = 3000. With the 500 ms hold counted it
    // would be 3500, and the clip would run past the sound that belongs to the piece.
    QCOMPARE(clip->durationMs, qint64(3000));  // the hold has no sound
    QCOMPARE(clip->sourceOffsetMs, qint64(3000));
    QCOMPARE(clip->volume, 1.5);
    QCOMPARE(clip->label, QStringLiteral("Audio: source one.mp4"));
    // This is a copy, so its link id can still be used after the reel is changed below.
    const SourceAdjustments after = c.document().adjustmentsFor(QStringLiteral("s2"));
    QCOMPARE(after.volume, 0.0);
    QCOMPARE(after.linkId, clip->linkId);
    QCOMPARE(after.brightness, 0.2);  // the piece's other adjustments stay
    QCOMPARE(after.holdMs, qint64(500));

    // A later edit of the pictures takes the sound along: s1 a second shorter moves s2 earlier.
    ReelDraft shorter = c.draft();
    // s1 now plays [1000, 2000], which is 1000 ms instead of 2000, so s2 and its sound should
    // start at 1000.
    shorter.segments[0] = shorter.segments[0].copyWith({.endMs = 2000});
    c.commitReel(shorter);
    // The clip is searched for again by its link, because the commit may replace the list that the
    // earlier pointer leads into.
    const auto moved = std::find_if(c.document().audio.begin(), c.document().audio.end(),
                                    [&](const AudioClip& a) { return a.linkId == after.linkId; });
    QVERIFY(moved != c.document().audio.end());
    QCOMPARE(moved->startMs, qint64(1000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::detachRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("why");

    // An empty reason means the document needs no change: the id by itself is enough for the
    // refusal.
    QTest::newRow("unknown id") << "nothing" << "";
    QTest::newRow("muted video") << "ov" << "muted";
    QTest::newRow("video without its sound") << "ov" << "noAudio";
    QTest::newRow("locked video track") << "ov" << "lockedTrack";
    // s2 is cut from a2, for which soundOfA1 has no path.
    QTest::newRow("piece whose asset has no sound") << "s2" << "";
    QTest::newRow("already detached piece") << "s1" << "detached";
    QTest::newRow("locked main track") << "s1" << "lockedMain";
    QTest::newRow("a text clip") << "txt" << "";
}

void TestEditorGroups::detachRefusals() {
    QFETCH(QString, id);
    QFETCH(QString, why);

    // Without a reason applied, "ov" could be detached from this document, so each row's single
    // change is what causes its refusal.
    ReelDocument doc = detachDocument({track(QStringLiteral("au1"), TrackKind::audio)}, {});
    doc.tracks.push_back(track(QStringLiteral("t1"), TrackKind::text));
    doc.texts = {textClip(QStringLiteral("txt"), 0, 1000)};
    if (why == QLatin1String("muted")) doc.videos[0].volume = 0;
    if (why == QLatin1String("noAudio")) doc.videos[0].useAudio = false;
    // The first track is the video track v1, which holds "ov". Detaching mutes the video, so a
    // locked track has to prevent it even though the sound would land on another track.
    if (why == QLatin1String("lockedTrack")) doc.tracks[0].locked = true;
    if (why == QLatin1String("lockedMain")) doc.mainTrack.locked = true;
    if (why == QLatin1String("detached")) {
        // This is the state that detaching leaves behind on a piece: volume 0 and a link to its
        // sound.
        SourceAdjustments muted;
        muted.volume = 0;
        muted.linkId = QStringLiteral("L");
        doc.sourceAdjustments = {{QStringLiteral("s1"), muted}};
    }

    EditorFixture f;
    EditorController& c = f.open(twoPieces(), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    int idsTaken = 0;
    QVERIFY(!c.detachAudio(id, soundOfA1, [&] { return QStringLiteral("x") + QString::number(++idsTaken); }));
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(c.undoList().empty());
    QCOMPARE(changed.count(), 0);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorGroups::freeAudioTrackSpan_data() {
    QTest::addColumn<qint64>("clipStart");
    QTest::addColumn<qint64>("clipLength");
    QTest::addColumn<bool>("free");

    // The span [2000, 6000): touching clips leave it free, any overlap makes the track busy.
    QTest::newRow("ends at the start") << qint64(0) << qint64(2000) << true;
    QTest::newRow("starts at the end") << qint64(6000) << qint64(1000) << true;
    // The clip covers [0, 2001), so it shares just the millisecond from 2000 to 2001 with the
    // span.
    QTest::newRow("1 ms into the start") << qint64(0) << qint64(2001) << false;
    QTest::newRow("1 ms before the end") << qint64(5999) << qint64(1000) << false;
    QTest::newRow("inside") << qint64(3000) << qint64(100) << false;
    // Both ends of this clip lie outside the span, so a test that looked only for an end inside it
    // would miss the overlap.
    QTest::newRow("around") << qint64(0) << qint64(9000) << false;
}

void TestEditorGroups::freeAudioTrackSpan() {
    QFETCH(qint64, clipStart);
    QFETCH(qint64, clipLength);
    QFETCH(bool, free);

    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("au1"), TrackKind::audio)};
    doc.audio = {audioClip(QStringLiteral("a"), clipStart, clipLength)};
    int n = 0;
    // The function gives back a document and the id of the track to use, and needs no controller.
    // It takes an id from the generator for the track it adds.
    const auto [result, trackId] =
        withFreeAudioTrack(doc, 2000, 6000, [&] { return QStringLiteral("t") + QString::number(++n); });
    if (free) {
        QCOMPARE(trackId, QStringLiteral("au1"));
        // When a track is free the document comes back equal in every part, so a caller can use
        // the result without asking whether a track was added.
        QVERIFY(result == doc);
    } else {
        QCOMPARE(trackId, QStringLiteral("t1"));
        // The three are v1, au1 and the new one at the end. Only au1 counts for the name, hence
        // "Audio 2".
        QCOMPARE(result.tracks.size(), std::size_t(3));
        QCOMPARE(result.tracks.back().name, QStringLiteral("Audio 2"));
    }
}

void TestEditorGroups::detachedAudioLabel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::newRow("slashes") << "/home/me/clips/take 1.mp4" << "Audio: take 1.mp4";
    QTest::newRow("backslashes") << "C:\\clips\\take 2.mov" << "Audio: take 2.mov";
    // Both kinds of separator are looked for whatever the platform, and the one furthest to the
    // right ends the folder part.
    QTest::newRow("mixed, last one wins") << "C:\\clips/sub\\take 3.mkv" << "Audio: take 3.mkv";
    QTest::newRow("a bare name") << "take.wav" << "Audio: take.wav";
}

void TestEditorGroups::detachedAudioLabel() {
    QFETCH(QString, path);
    QFETCH(QString, label);
    // The namespace is needed: inside the class the plain name finds this test method, which hides
    // the function under test.
    QCOMPARE(cutloom::detachedAudioLabel(path), label);
}

void TestEditorGroups::screenDetachSelectsTheClip() {
    Screen screen;
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("au1"), TrackKind::audio)};
    EditorController& c = screen.open(twoPieces(), doc);
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    screen.state->detachSelectedAudio();
    // The screen's ids: the link, then the clip; the path comes from the screen's asset map.
    const AudioClip* clip = audioById(c.document(), QStringLiteral("screen-2"));
    QVERIFY(clip);
    QCOMPARE(clip->path, QStringLiteral("/m/a1.mp4"));
    QCOMPARE(clip->linkId, std::optional<QString>(QStringLiteral("screen-1")));
    // After the command the new sound is the primary selection, so the next command works on it
    // and no longer on the piece.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::item(SelectionKind::audio, clip->id)));
    // The piece comes along as the sound's linked item.
    QCOMPARE(c.additionalSelection(), (std::vector<SelectionRef>{SelectionRef::segment(QStringLiteral("s1"))}));

    // Nothing left to detach: nothing happens.
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    // s1 is now muted and linked, which makes the second call a refusal. The step count and the
    // selection must both stay as they are, and no notice is shown.
    const std::size_t steps = c.undoList().size();
    screen.state->detachSelectedAudio();
    QCOMPARE(c.undoList().size(), steps);
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment(QStringLiteral("s1"))));
    QVERIFY(screen.notices.isEmpty() && screen.errors.isEmpty());
    QVERIFY2(screen.fixture.problems().isEmpty(), qPrintable(screen.fixture.problems().join("; ")));
}

void TestEditorGroups::showCaptions_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("transcript");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<int>("steps");

    // The Arabic row below repeats this case to show that the notice follows the language of the
    // screen.
    QTest::newRow("off, no transcript") << "en" << false << false << true << 0;
    QTest::newRow("off, no transcript, Arabic") << "ar" << false << false << true << 0;
    QTest::newRow("off, with a transcript") << "en" << false << true << false << 1;
    // A layer that is already on needs no transcript to be shown: it is only selected, with no
    // notice and no undo step.
    QTest::newRow("already on, no transcript") << "en" << true << false << false << 0;
}

void TestEditorGroups::showCaptions() {
    QFETCH(QString, locale);
    QFETCH(bool, on);
    QFETCH(bool, transcript);
    QFETCH(bool, notice);
    QFETCH(int, steps);

    Screen screen(locale);
    ReelDocument doc;
    doc.captions.enabled = on;
    doc.captions.wordsPerLine = 3;
    EditorController& c = screen.open(twoPieces(), doc);
    if (transcript) {
        MediaAsset merged;
        merged.id = QStringLiteral("m1");
        merged.projectId = QStringLiteral("p1");
        // The transcript registered is an empty default one. Having it is enough for the layer to
        // be switched on; it needs no words.
        screen.state->registerMergedAsset(merged, Transcript{});
    }
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    screen.state->showCaptions();

    QCOMPARE(c.undoList().size(), std::size_t(steps));
    if (notice) {
        // Comparing the whole list shows that there was exactly one notice and that it came
        // through the error channel. The plain channel is checked to be empty at the end.
        QCOMPARE(screen.errors, QStringList{screen.l10n->reelHasNoTranscript()});
        // Without this check a missing translation would pass, since an empty text equals itself.
        QVERIFY(!screen.errors.front().isEmpty());
        QVERIFY(!c.document().captions.enabled);
        // A refused command also leaves the selection on the piece and does not move it to the
        // hidden caption layer.
        QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment(QStringLiteral("s1"))));
    } else {
        QVERIFY(screen.errors.isEmpty());
        QVERIFY(c.document().captions.enabled);
        QCOMPARE(c.document().captions.wordsPerLine, qint64(3));  // the layer's other settings stay
        QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::captions()));
    }
    QVERIFY(screen.notices.isEmpty());
    QVERIFY2(screen.fixture.problems().isEmpty(), qPrintable(screen.fixture.problems().join("; ")));
}

void TestEditorGroups::toggleSelectedEnabledSkipsPiecesAndCaptions() {
    Screen screen;
    EditorController& c = screen.open(twoPieces(), groupingDocument({}));
    // The piece s1 brings its sound SP: only the sound is switched.
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    screen.state->toggleSelectedEnabled();
    QVERIFY(audioById(c.document(), QStringLiteral("SP"))->disabled);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // The second toggle turns the sound back on and is an undo step of its own, so there are two
    // by now.
    screen.state->toggleSelectedEnabled();
    QVERIFY(!audioById(c.document(), QStringLiteral("SP"))->disabled);

    // A piece alone, or the caption layer: nothing to switch.
    c.select(SelectionRef::segment(QStringLiteral("s2")));
    screen.state->toggleSelectedEnabled();
    c.select(SelectionRef::captions());
    screen.state->toggleSelectedEnabled();
    // Still the two steps from the sound: the calls for s2 and for the caption layer added none.
    QCOMPARE(c.undoList().size(), std::size_t(2));
    QVERIFY2(screen.fixture.problems().isEmpty(), qPrintable(screen.fixture.problems().join("; ")));
}

void TestEditorGroups::templateMenuDispatches() {
    Screen screen;
    QStringList ran;
    screen.state->onTemplateMenu(QStringLiteral("save"));  // no actions set: nothing happens
    // The first action is for "save" and the second for "apply". Both write to ran, so its order
    // is the order in which they were run.
    screen.state->setTemplateActions([&] { ran << "save"; }, [&] { ran << "apply"; });
    screen.state->onTemplateMenu(QStringLiteral("save"));
    screen.state->onTemplateMenu(QStringLiteral("apply"));
    // Any value other than "save" runs the apply action, which is why "apply" is expected twice.
    screen.state->onTemplateMenu(QStringLiteral("anything else"));
    QCOMPARE(ran, (QStringList{"save", "apply", "apply"}));
}

// The .moc file included below is needed because this Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
CUTLOOM_TEST_MAIN(TestEditorGroups)
#include "tst_editor_groups.moc"
