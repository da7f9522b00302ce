// The clipboard, duplicate and attribute paste on a controller over a real temporary database and
// the editor screen's state: paste spacing, selection and undo order; the track a duplicate goes
// on; what a copy keeps and drops; cut and copy leaving the clipboard alone; attribute paste
// keeping a piece's own transition, volume, link and footage-bound files, and a look replacing an
// overlay's effects and keyframes; the multiple selection's primary handover.

#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The editor screen's state over a fixture controller: notices are collected, new ids read
// "copy-1", "copy-2", …
struct Screen {
    // Members are destroyed in reverse order, so state goes first, while the notices, the
    // localizations and the controller it was handed still exist. Keep state below all three.
    EditorFixture fixture;
    QStringList notices;
    // Fixed to English because the tests compare notice texts word for word.
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    std::unique_ptr<EditorScreenState> state;
    // Incremented before use, so the first id is copy-1. Items and new tracks draw from the same
    // counter, which is why a created track can read copy-2.
    int nextId = 0;

    Screen() {
        // Both callbacks capture this, so a Screen has to stay where it was built; the tests keep
        // it as a local variable and do not move it.
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        state->setIdGenerator([this] { return QStringLiteral("copy-") + QString::number(++nextId); });
    }
    // The copy and paste calls on state work on the controller set here, so open comes before
    // them. A document without tracks gets the builders' full set.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        if (document.tracks.empty()) document.tracks = everyTrack();
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
    QString problems() const { return fixture.problems().join(QStringLiteral("; ")); }
};

// A macro and not a function, because QVERIFY2 leaves the function it stands in: on failure the
// test itself returns and the report names its line.
#define CHECK_CONSISTENT(screen) QVERIFY2((screen).fixture.problems().isEmpty(), qPrintable((screen).problems()))

ReelDraft onePiece() { return draftOf({piece(QStringLiteral("p1"), 0, 10000)}); }

// "id@track[start,end]" of every clip of the document whose id starts with the prefix.
QStringList spans(const ReelDocument& d, const QString& prefix = QString()) {
    // The result is grouped by kind (videos, images, texts, audio, effects) and keeps document
    // order within a kind; it is not sorted by time. The prefix test also means that copy-1 would
    // match copy-10, so keep the ids in a test short of that.
    QStringList out;
    auto add = [&](const QString& id, const QString& track, qint64 start, qint64 end) {
        if (id.startsWith(prefix)) out << QStringLiteral("%1@%2[%3,%4]").arg(id, track).arg(start).arg(end);
    };
    for (const VideoClip& c : d.videos) add(c.id, c.trackId, c.startMs, c.startMs + c.durationMs);
    for (const ImageClip& c : d.images) add(c.id, c.trackId, c.startMs, c.endMs);
    for (const TextClip& c : d.texts) add(c.id, c.trackId, c.startMs, c.endMs);
    for (const AudioClip& c : d.audio) add(c.id, c.trackId, c.startMs, c.startMs + c.durationMs);
    for (const EffectClip& c : d.effects) add(c.id, c.trackId, c.startMs, c.startMs + c.durationMs);
    return out;
}

// Ids in the order the controller reports them, primary entry first, so one list comparison checks
// both membership and the primary. The caption layer has no id and gets a placeholder.
QStringList selectionList(const EditorController& c) {
    QStringList out;
    for (const SelectionRef& e : c.selectionEntries()) out << e.id.value_or(QStringLiteral("<captions>"));
    return out;
}

SelectionRef ref(SelectionKind kind, const char* id) { return SelectionRef::item(kind, QString::fromLatin1(id)); }

}  // namespace

// Each test builds its own Screen, so no clipboard, selection or id counter carries over from one
// test or data row to the next. The usual course is to fill a document, open it, select, act, and
// compare the document, the selection and the undo list.
class TestEditorClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pasteKeepsSpacingAndSelectsTheCopies_data();
    void pasteKeepsSpacingAndSelectsTheCopies();
    void eachPastedItemIsItsOwnUndoStep();
    void duplicateTrackChoice_data();
    void duplicateTrackChoice();
    void copiesKeepTheLookAndDropTheTies();
    void copyAndCutLeaveTheClipboardWithoutItems();
    void copyAttributesFromAKindWithoutThemEmptiesTheClipboard();
    void pasteAdjustmentsKeepsThePiecesOwn();
    void pasteLook_data();
    void pasteLook();
    void pasteAttributesNoOneTakesShowsTheNotice();
    void pasteAttributesAlreadyAppliedRecordsNoStep();
    void toggleSelected_data();
    void toggleSelected();
    void toggleSelectedTakesLinkedEntries();
};

// ---- paste ----

void TestEditorClipboard::pasteKeepsSpacingAndSelectsTheCopies_data() {
    // The earliest original start lands on the playhead and the others keep their distance to it.
    // At playhead 10000, a moves from 1000 to 10000, b from 4000 to 13000 and m from 2500 to
    // 11500. The ids go up by two per copy: one is drawn for the item and one for a track that may
    // have to be created.
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<QStringList>("expected");  // the copies in selection order
    // Originals: text "a" [1000,2000] on t1, text "b" [4000,5000] on t1, image "m" [2500,3500] on s1.
    QTest::newRow("playhead after them")
        << qint64(10000)
        << QStringList{"copy-1@t1[10000,11000]", "copy-3@t1[13000,14000]", "copy-5@s1[11500,12500]"};
    // Shifted by -1000, each copy ends exactly where its own original starts: a's copy at 1000,
    // b's at 4000, m's at 2500. Touching is not overlapping, so all three stay on their own
    // tracks.
    QTest::newRow("playhead at 0")
        << qint64(0) << QStringList{"copy-1@t1[0,1000]", "copy-3@t1[3000,4000]", "copy-5@s1[1500,2500]"};
    // Over the originals the copies go to the next free track of their kind (a new one for the
    // texts, the video track for the image, which may also hold pictures).
    QTest::newRow("playhead on the originals")
        << qint64(1500)
        << QStringList{"copy-1@copy-2[1500,2500]", "copy-3@copy-2[4500,5500]", "copy-5@v1[3000,4000]"};
}

// Copies three items of two kinds, pastes them at the row's playhead and reads the copies back
// through the selection. With the playhead at 1500 the shift is 500: a's copy [1500,2500] hits a
// on t1 and gets the new track copy-2, b's copy [4500,5500] hits b and joins it there, and m's
// copy [3000,4000] leaves s1 for v1.
void TestEditorClipboard::pasteKeepsSpacingAndSelectsTheCopies() {
    QFETCH(qint64, playhead);
    QFETCH(QStringList, expected);
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.texts = {textClip(QStringLiteral("a"), 1000, 2000), textClip(QStringLiteral("b"), 4000, 5000)};
    doc.images = {imageClip(QStringLiteral("m"), 2500, 3500)};
    EditorController& c = s.open(onePiece(), doc);
    c.select(ref(SelectionKind::text, "a"));
    c.toggleSelected(ref(SelectionKind::text, "b"));
    c.toggleSelected(ref(SelectionKind::image, "m"));
    s.state->copySelection();
    QCOMPARE(s.state->itemClipboard().size(), std::size_t(3));

    s.state->setPlayheadMs(playhead);
    s.state->pasteClipboard();

    // Looked up id by id in selection order, because spans alone would list the image before the
    // texts. A copy that was placed but not selected would be missing here, so this one comparison
    // covers position, track and selection.
    QStringList placed;
    for (const QString& id : selectionList(c)) placed += spans(c.document(), id);
    QCOMPARE(placed, expected);
    // The originals stay where they were.
    QCOMPARE(spans(c.document(), QStringLiteral("a")) + spans(c.document(), QStringLiteral("b")),
             (QStringList{"a@t1[1000,2000]", "b@t1[4000,5000]"}));
    QVERIFY(c.isSelected(ref(SelectionKind::text, "copy-3")));
    QVERIFY(!c.isSelected(ref(SelectionKind::text, "a")));
    CHECK_CONSISTENT(s);
}

// One paste of two items records two undo steps, one per item, although both are inserted in the
// same call. If they were merged, a single undo would remove both copies and the comparison after
// the first undo would find an empty list.
void TestEditorClipboard::eachPastedItemIsItsOwnUndoStep() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.texts = {textClip(QStringLiteral("a"), 1000, 2000), textClip(QStringLiteral("b"), 4000, 5000)};
    EditorController& c = s.open(onePiece(), doc);
    c.select(ref(SelectionKind::text, "a"));
    c.toggleSelected(ref(SelectionKind::text, "b"));
    s.state->copySelection();
    s.state->setPlayheadMs(10000);
    s.state->pasteClipboard();
    QCOMPARE(c.undoList().size(), std::size_t(2));
    QCOMPARE(spans(c.document(), QStringLiteral("copy")), (QStringList{"copy-1@t1[10000,11000]", "copy-3@t1[13000,14000]"}));

    // Undo takes back the later copy first, even inside the coalescing window.
    c.undo();
    QCOMPARE(spans(c.document(), QStringLiteral("copy")), QStringList{"copy-1@t1[10000,11000]"});
    c.undo();
    QCOMPARE(spans(c.document(), QStringLiteral("copy")), QStringList());
    CHECK_CONSISTENT(s);
}

// The item x covers [2000,5000] in both kinds, so its duplicate wants [5000,8000], directly behind
// it. A blocker at [6000,7000] lies inside that span and rules its track out.
void TestEditorClipboard::duplicateTrackChoice_data() {
    QTest::addColumn<QString>("kind");            // "video" or "image"
    QTest::addColumn<QString>("blocker");         // an item [6000,7000] on this track, or empty
    QTest::addColumn<bool>("ownTrackLocked");
    QTest::addColumn<bool>("secondTrack");        // a second track of the item's kind, "v2"
    QTest::addColumn<QString>("expectedTrack");
    // One step for the clip, and one more when a track had to be created for it.
    QTest::addColumn<int>("steps");

    QTest::newRow("own track free") << "video" << QString() << false << true << "v1" << 1;
    QTest::newRow("own track taken: the next free one") << "video" << "v1" << false << true << "v2" << 1;
    QTest::newRow("own track locked") << "video" << QString() << true << true << "v2" << 1;
    QTest::newRow("no free track: a new one") << "video" << "v1" << false << false << "copy-2" << 2;
    QTest::newRow("image on a sticker track") << "image" << QString() << false << false << "s1" << 1;
    // Images may also sit on a video track, so an existing v1 is used before a new track is made.
    QTest::newRow("image: sticker track taken, video track free") << "image" << "s1" << false << false << "v1" << 1;
}

void TestEditorClipboard::duplicateTrackChoice() {
    QFETCH(QString, kind);
    QFETCH(QString, blocker);
    QFETCH(bool, ownTrackLocked);
    QFETCH(bool, secondTrack);
    QFETCH(QString, expectedTrack);
    QFETCH(int, steps);

    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    if (secondTrack) doc.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    const QString ownTrack = kind == QLatin1String("video") ? QStringLiteral("v1") : QStringLiteral("s1");
    // Only the track x sits on is locked. x can still be duplicated from it; the lock just rules
    // the track out as a target.
    for (TimelineTrack& t : doc.tracks) {
        if (t.id == ownTrack) t.locked = ownTrackLocked;
    }
    if (kind == QLatin1String("video")) {
        doc.videos = {videoClip(QStringLiteral("x"), 2000, 3000)};
    } else {
        doc.images = {imageClip(QStringLiteral("x"), 2000, 5000)};
    }
    if (!blocker.isEmpty()) {
        // An image can block both kinds of row, since it may sit on v1 as well as on s1. The
        // builder gives it a track of its own choice, so trackId is set afterwards.
        ImageClip b = imageClip(QStringLiteral("blocker"), 6000, 7000);
        b.trackId = blocker;
        doc.images.push_back(b);
    }
    EditorController& c = s.open(onePiece(), doc);
    c.select(SelectionRef::item(kind == QLatin1String("video") ? SelectionKind::video : SelectionKind::image,
                                QStringLiteral("x")));
    s.state->duplicateSelection();

    QCOMPARE(spans(c.document(), QStringLiteral("copy-1")),
             QStringList{QStringLiteral("copy-1@%1[5000,8000]").arg(expectedTrack)});
    QCOMPARE(int(c.undoList().size()), steps);
    QCOMPARE(selectionList(c), QStringList{"copy-1"});
    CHECK_CONSISTENT(s);
}

// Gives the clips values unlike the defaults, copies them, and compares each copy with its
// original after resetting just the fields a copy drops. Because whole structs are compared,
// anything not reset has to be kept. A field added to a clip type needs a value here too; left at
// its default, it compares equal whether it was copied or dropped.
void TestEditorClipboard::copiesKeepTheLookAndDropTheTies() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();

    VideoClip v = videoClip(QStringLiteral("v"), 1000, 4000, 2500, QStringLiteral("L1"));
    v.speed = 2;
    v.filter = FilterPreset(1);
    v.animIn = OverlayAnimation(1);
    v.animOut = OverlayAnimation(1);
    v.disabled = true;
    v.chromaKey = ChromaKeySettings();
    v.mask = ClipMask();
    v.subjectMask = SubjectMask();
    v.x = 0.2;
    v.y = 0.7;
    v.width = 0.4;
    v.rotation = 15;
    v.opacity = 0.6;
    v.volume = 0.3;
    v.useAudio = false;
    v.keyframes = {keyframeAt(0, 0.1), keyframeAt(1000, 0.9)};
    v.effects = {EffectEntry{.type = EffectType::shake, .strength = 0.5}};
    v.scaleY = 1.5;
    v.blend = OverlayBlend(1);

    AudioClip a = audioClip(QStringLiteral("a"), 500, 3000, 700, QStringLiteral("L1"));
    a.volume = 0.8;
    a.fadeInMs = 200;
    a.fadeOutMs = 300;
    a.volumeKeyframes = {{0, 0.5}, {1000, 1}};
    a.remixRanges = {{0, 1000}};
    a.disabled = true;

    ImageClip m = imageClip(QStringLiteral("m"), 0, 2000);
    m.chromaKey = ChromaKeySettings();
    m.mask = ClipMask();
    m.kenBurns = true;
    m.rotation = 30;
    // An image copy keeps its entry animation, unlike a video copy, which loses both of its
    // animations.
    m.animIn = OverlayAnimation(1);
    m.keyframes = {keyframeAt(0, 0.3)};
    m.scaleY = 0.5;
    m.disabled = true;

    TextClip t = textClip(QStringLiteral("t"), 100, 900);
    t.loop = TextLoop(1);
    t.disabled = true;
    t.rotation = 5;
    t.animation = TextAnimation(0);
    // The copy keeps the time 100 as it stands, although the clip moves from 100 to 20000, so
    // keyframe times are not shifted on insertion.
    t.keyframes = {keyframeAt(100, 0.4)};

    EffectClip e = effectClip(QStringLiteral("e"), 300, 1200);
    doc.videos = {v};
    doc.audio = {a};
    doc.images = {m};
    doc.texts = {t};
    doc.effects = {e};
    EditorController& c = s.open(onePiece(), doc);

    // Each copy goes to 20000, past everything, so it stays on its own track.
    const auto copyOf = [&](const DocumentItem& item) {
        const std::optional<SelectionRef> entry = c.insertItemCopy(item, 20000, s.fixture.ids());
        // QVERIFY cannot be used here: it returns without a value, and this lambda returns one. A
        // missing copy therefore ends the whole test program.
        if (!entry || !entry->id) qFatal("no copy");
        return *c.findItem(*entry->id);
    };

    VideoClip expectedVideo = v;
    expectedVideo.speed = 1;
    expectedVideo.filter = FilterPreset::none;
    expectedVideo.animIn = expectedVideo.animOut = OverlayAnimation::none;
    expectedVideo.disabled = false;
    expectedVideo.chromaKey.reset();
    expectedVideo.mask.reset();
    expectedVideo.subjectMask.reset();
    expectedVideo.linkId.reset();
    expectedVideo.startMs = 20000;
    const VideoClip copiedVideo = std::get<VideoClip>(copyOf(v));
    // The id is generated, so it is taken from the copy; the comparison below says nothing about
    // it.
    expectedVideo.id = copiedVideo.id;
    QCOMPARE(copiedVideo, expectedVideo);
    // The copy runs at speed 1 instead of 2, yet its length on the track stays 4000 and is not
    // stretched to 8000.
    QCOMPARE(copiedVideo.durationMs, qint64(4000));
    QCOMPARE(copiedVideo.inPointMs, qint64(2500));

    AudioClip expectedAudio = a;
    expectedAudio.volumeKeyframes.clear();
    expectedAudio.remixRanges.clear();
    expectedAudio.linkId.reset();
    expectedAudio.disabled = false;
    expectedAudio.startMs = 20000;
    const AudioClip copiedAudio = std::get<AudioClip>(copyOf(a));
    expectedAudio.id = copiedAudio.id;
    QCOMPARE(copiedAudio, expectedAudio);

    ImageClip expectedImage = m;
    expectedImage.chromaKey.reset();
    expectedImage.mask.reset();
    expectedImage.disabled = false;
    expectedImage.startMs = 20000;
    expectedImage.endMs = 22000;
    const ImageClip copiedImage = std::get<ImageClip>(copyOf(m));
    expectedImage.id = copiedImage.id;
    QCOMPARE(copiedImage, expectedImage);

    TextClip expectedText = t;
    expectedText.loop = TextLoop::none;
    expectedText.disabled = false;
    expectedText.startMs = 20000;
    // The text ran from 100 to 900, so the copy ends at 20000 + 800.
    expectedText.endMs = 20800;
    const TextClip copiedText = std::get<TextClip>(copyOf(t));
    expectedText.id = copiedText.id;
    QCOMPARE(copiedText, expectedText);

    EffectClip expectedEffect = e;
    expectedEffect.startMs = 20000;
    const EffectClip copiedEffect = std::get<EffectClip>(copyOf(e));
    expectedEffect.id = copiedEffect.id;
    QCOMPARE(copiedEffect, expectedEffect);

    // The linked sound of the original is not the copy's: moving its piece leaves the copy alone.
    QCOMPARE(c.linkedItemIds(SelectionRef::item(SelectionKind::video, copiedVideo.id)).size(), std::size_t(0));
    CHECK_CONSISTENT(s);
}

// Follows one clipboard through copy and cut. A piece is not a clipboard item, so copying or
// cutting one must leave the text from the first copy in place; cutting the text itself fills the
// clipboard and removes the original.
void TestEditorClipboard::copyAndCutLeaveTheClipboardWithoutItems() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.texts = {textClip(QStringLiteral("a"), 1000, 2000)};
    EditorController& c = s.open(draftOf({piece(QStringLiteral("p1"), 0, 5000), piece(QStringLiteral("p2"), 0, 3000)}),
                                 doc);
    c.select(ref(SelectionKind::text, "a"));
    s.state->copySelection();

    // Copy with only a piece selected: nothing to copy, the clipboard stays.
    c.select(SelectionRef::segment(QStringLiteral("p2")));
    s.state->copySelection();
    QCOMPARE(s.state->itemClipboard().size(), std::size_t(1));

    // Cut with only a piece selected deletes the piece and keeps the clipboard.
    s.state->cutSelection();
    QCOMPARE(segmentIds(c), QStringList{"p1"});
    QCOMPARE(s.state->itemClipboard().size(), std::size_t(1));
    QVERIFY(std::holds_alternative<TextClip>(s.state->itemClipboard().front()));

    // Cut with the text selected: copied, then removed; pasting brings it back as a copy.
    c.select(ref(SelectionKind::text, "a"));
    s.state->cutSelection();
    QVERIFY(c.document().texts.empty());
    s.state->setPlayheadMs(3000);
    s.state->pasteClipboard();
    QCOMPARE(spans(c.document()), QStringList{"copy-1@t1[3000,4000]"});
    // The words survive although the original was removed before the paste, so the clipboard holds
    // the clip's content and not just its id.
    QCOMPARE(c.document().texts.front().text, QStringLiteral("Hello a"));
    CHECK_CONSISTENT(s);
}

// A piece gives SourceAdjustments, an image a ClipLook. A text has neither, and copying from it
// clears what was copied before, so a later paste does not apply an older look.
void TestEditorClipboard::copyAttributesFromAKindWithoutThemEmptiesTheClipboard() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.images = {imageClip(QStringLiteral("m"), 0, 2000)};
    doc.texts = {textClip(QStringLiteral("t"), 0, 2000)};
    EditorController& c = s.open(onePiece(), doc);

    s.state->copyAttributes();  // no primary selection: nothing happens
    QVERIFY(!s.state->attributeClipboard());
    c.select(ref(SelectionKind::image, "m"));
    s.state->copyAttributes();
    QVERIFY(s.state->attributeClipboard() && std::holds_alternative<ClipLook>(*s.state->attributeClipboard()));
    c.select(ref(SelectionKind::text, "t"));
    s.state->copyAttributes();
    QVERIFY(!s.state->attributeClipboard());
    // A piece id that names no piece (left over from before an undo) has nothing to copy either.
    QVERIFY(!c.attributesOf(SelectionRef::segment(QStringLiteral("gone"))));
    QVERIFY(std::holds_alternative<SourceAdjustments>(*c.attributesOf(SelectionRef::segment(QStringLiteral("p1")))));
    CHECK_CONSISTENT(s);
}

// Pastes A's adjustments onto B. Speed, brightness, filter, the reversed flag and the effects come
// from A; transition, volume, link, reversed file and stabilization stay B's. B therefore ends up
// reversed while pointing at its own file, and without stabilization, since it had none.
void TestEditorClipboard::pasteAdjustmentsKeepsThePiecesOwn() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    SourceAdjustments a;
    a.speed = 2;
    a.brightness = 0.3;
    a.filter = FilterPreset(1);
    a.transition = TransitionType(1);
    a.transitionMs = 900;
    a.volume = 0.2;
    a.linkId = QStringLiteral("LA");
    a.reversed = true;
    a.reversedPath = QStringLiteral("/cache/reversed-A.mp4");
    a.stabilization = StabilizationTrack{.strength = 0.9, .zoom = 1.2, .points = {{0, 1, 1}}};
    a.effects = {EffectEntry{.type = EffectType::shake, .strength = 1}};
    // Each value B must keep differs from A's, such as 250 against 900 ms and 0.7 against 0.2, so
    // a wrongly copied field shows up.
    SourceAdjustments b;
    b.transition = TransitionType(2);
    b.transitionMs = 250;
    b.volume = 0.7;
    b.linkId = QStringLiteral("LB");
    b.reversedPath = QStringLiteral("/cache/reversed-B.mp4");
    doc = doc.withSourceAdjustments(QStringLiteral("A"), a).withSourceAdjustments(QStringLiteral("B"), b);
    doc.audio = {audioClip(QStringLiteral("snd"), 4000, 4000, 0, QStringLiteral("LB"))};
    EditorController& c = s.open(draftOf({piece(QStringLiteral("A"), 0, 4000), piece(QStringLiteral("B"), 0, 8000)}),
                                 doc);

    c.select(SelectionRef::segment(QStringLiteral("A")));
    s.state->copyAttributes();
    c.select(SelectionRef::segment(QStringLiteral("B")));
    s.state->pasteAttributes();

    // Starts from A and puts back the six fields B keeps, so a field not named here is expected to
    // come from A.
    SourceAdjustments expected = a;
    expected.transition = b.transition;
    expected.transitionMs = b.transitionMs;
    expected.volume = b.volume;
    expected.linkId = b.linkId;
    expected.reversedPath = b.reversedPath;  // B's own reversed file, not A's picture
    expected.stabilization = b.stabilization;
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("B")), expected);
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("A")), a);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QVERIFY(s.notices.isEmpty());
    // B's sound is still B's (and follows B's new speed).
    QCOMPARE(c.linkedSegmentOf(QStringLiteral("snd")), std::optional<QString>(QStringLiteral("B")));
    CHECK_CONSISTENT(s);
}

// The rows differ in the effects: pasting from the image leaves the target with none, pasting from
// the video brings the source's own. Two of the four selected entries can take the look in both
// rows.
void TestEditorClipboard::pasteLook_data() {
    QTest::addColumn<QString>("source");  // "image" or "video": where the look comes from
    QTest::addColumn<int>("taken");
    QTest::newRow("from an image") << "image" << 2;
    QTest::newRow("from an overlay video") << "video" << 2;
}

void TestEditorClipboard::pasteLook() {
    QFETCH(QString, source);
    QFETCH(int, taken);
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    // The image and the overlay video get the same transform, opacity and blend, so one set of
    // checks serves both rows.
    ImageClip from = imageClip(QStringLiteral("from-image"), 0, 1000);
    from.x = 0.1;
    from.y = 0.2;
    from.width = 0.3;
    from.opacity = 0.4;
    from.rotation = 45;
    from.scaleY = 2;
    from.blend = OverlayBlend(2);
    VideoClip fromVideo = videoClip(QStringLiteral("from-video"), 0, 1000);
    fromVideo.trackId = QStringLiteral("v2");
    fromVideo.x = 0.1;
    fromVideo.y = 0.2;
    fromVideo.width = 0.3;
    fromVideo.opacity = 0.4;
    fromVideo.rotation = 45;
    fromVideo.scaleY = 2;
    fromVideo.blend = OverlayBlend(2);
    fromVideo.effects = {EffectEntry{.type = EffectType(3), .strength = 0.25}};
    fromVideo.keyframes = {keyframeAt(0, 0.9)};  // the copied transform is the static one
    doc.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));

    VideoClip video = videoClip(QStringLiteral("vid"), 2000, 3000);
    video.effects = {EffectEntry{.type = EffectType::shake, .strength = 1}};
    video.keyframes = {keyframeAt(0, 0.7), keyframeAt(500, 0.8)};
    video.volume = 0.5;
    ImageClip image = imageClip(QStringLiteral("img"), 2000, 3000);
    image.keyframes = {keyframeAt(0, 0.6)};
    image.kenBurns = true;
    doc.videos = {fromVideo, video};
    doc.images = {from, image};
    doc.texts = {textClip(QStringLiteral("txt"), 0, 1000)};
    EditorController& c = s.open(onePiece(), doc);

    c.select(source == QLatin1String("image") ? ref(SelectionKind::image, "from-image")
                                              : ref(SelectionKind::video, "from-video"));
    s.state->copyAttributes();
    c.select(ref(SelectionKind::video, "vid"));
    c.toggleSelected(ref(SelectionKind::image, "img"));
    c.toggleSelected(ref(SelectionKind::text, "txt"));      // cannot take a look
    c.toggleSelected(SelectionRef::segment(QStringLiteral("p1")));  // nor can a piece
    // Called on the controller and not through pasteAttributes, because this call returns how many
    // entries took the look.
    QCOMPARE(c.applyAttributes(*s.state->attributeClipboard(), c.selectionEntries()), taken);

    const VideoClip v = std::get<VideoClip>(*c.findItem(QStringLiteral("vid")));
    QCOMPARE(v.x, 0.1);
    QCOMPARE(v.y, 0.2);
    QCOMPARE(v.width, 0.3);
    QCOMPARE(v.opacity, 0.4);
    QCOMPARE(v.rotation, 45.0);
    QCOMPARE(v.scaleY, 2.0);
    QCOMPARE(v.blend, OverlayBlend(2));
    QVERIFY(v.keyframes.empty());
    // A look without effects still replaces: pasted from the image, it clears the target's shake
    // instead of leaving it.
    QCOMPARE(v.effects, source == QLatin1String("image") ? std::vector<EffectEntry>() : fromVideo.effects);
    QCOMPARE(v.volume, 0.5);  // not part of a look
    const ImageClip m = std::get<ImageClip>(*c.findItem(QStringLiteral("img")));
    QCOMPARE(m.x, 0.1);
    QCOMPARE(m.width, 0.3);
    QCOMPARE(m.rotation, 45.0);
    QCOMPARE(m.blend, OverlayBlend(2));
    QVERIFY(m.keyframes.empty());
    QVERIFY(m.kenBurns);
    QCOMPARE(std::get<TextClip>(*c.findItem(QStringLiteral("txt"))), doc.texts.front());
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("p1")), SourceAdjustments());
    // Both clips change in one step, unlike pasted items, which record one step each.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_CONSISTENT(s);
}

// The notice appears when something was copied but no selected entry can take it. An empty
// clipboard stays silent. The refused paste signals no change, and neither paste records a step.
void TestEditorClipboard::pasteAttributesNoOneTakesShowsTheNotice() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.images = {imageClip(QStringLiteral("m"), 0, 2000)};
    doc.texts = {textClip(QStringLiteral("t"), 0, 2000)};
    EditorController& c = s.open(onePiece(), doc);

    // Nothing copied yet: no notice, nothing happens.
    c.select(ref(SelectionKind::text, "t"));
    s.state->pasteAttributes();
    QVERIFY(s.notices.isEmpty());

    c.select(SelectionRef::segment(QStringLiteral("p1")));
    s.state->copyAttributes();
    QSignalSpy changed(&c, &EditorController::changed);
    c.select(ref(SelectionKind::image, "m"));
    c.toggleSelected(ref(SelectionKind::text, "t"));
    // Selecting signals changed as well, so the spy is emptied to count the paste alone.
    changed.clear();
    s.state->pasteAttributes();  // adjustments onto an image and a text
    QCOMPARE(s.notices, QStringList{"Attributes can only be pasted onto the same kind of clip"});
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.undoList().empty());
    CHECK_CONSISTENT(s);
}

// Taking attributes and changing the document are separate: m takes its own look, so no notice is
// shown, but nothing differs afterwards, so no undo step is recorded.
void TestEditorClipboard::pasteAttributesAlreadyAppliedRecordsNoStep() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.images = {imageClip(QStringLiteral("m"), 0, 2000), imageClip(QStringLiteral("n"), 3000, 4000)};
    EditorController& c = s.open(onePiece(), doc);
    c.select(ref(SelectionKind::image, "m"));
    s.state->copyAttributes();
    s.state->pasteAttributes();  // onto itself
    QVERIFY(c.undoList().empty());
    QVERIFY(s.notices.isEmpty());  // it did take it
    CHECK_CONSISTENT(s);
}

// ---- the multiple selection ----

void TestEditorClipboard::toggleSelected_data() {
    QTest::addColumn<QStringList>("before");  // primary first
    QTest::addColumn<QString>("toggled");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("primary out: the first other takes over") << QStringList{"a", "b", "c"} << "a"
                                                             << QStringList{"b", "c"};
    QTest::newRow("an additional one out") << QStringList{"a", "b", "c"} << "b" << QStringList{"a", "c"};
    QTest::newRow("the only one out") << QStringList{"a"} << "a" << QStringList();
    QTest::newRow("added after the others") << QStringList{"a", "b"} << "c" << QStringList{"a", "b", "c"};
    QTest::newRow("added to nothing: becomes the primary") << QStringList() << "c" << QStringList{"c"};
}

// Builds the selection of the row, toggles one entry and compares the whole order. Since the list
// starts with the primary entry, a handover of the primary shows as a changed first element.
void TestEditorClipboard::toggleSelected() {
    QFETCH(QStringList, before);
    QFETCH(QString, toggled);
    QFETCH(QStringList, after);
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.texts = {textClip(QStringLiteral("a"), 0, 1000), textClip(QStringLiteral("b"), 1000, 2000),
                 textClip(QStringLiteral("c"), 2000, 3000)};
    EditorController& c = s.open(onePiece(), doc);
    const auto entry = [](const QString& id) { return SelectionRef::item(SelectionKind::text, id); };
    for (int i = 0; i < before.size(); ++i) {
        if (i == 0) c.select(entry(before[i]));
        else c.toggleSelected(entry(before[i]));
    }
    QCOMPARE(selectionList(c), before);

    // Created after the setup, so the signals from building the selection are not counted.
    QSignalSpy changed(&c, &EditorController::changed);
    c.toggleSelected(entry(toggled));
    QCOMPARE(selectionList(c), after);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.isSelected(entry(toggled)), after.contains(toggled));
    // An entry of another kind under the same id is another entry.
    QVERIFY(!c.isSelected(SelectionRef::item(SelectionKind::image, toggled)));
    QVERIFY(c.undoList().empty());
    CHECK_CONSISTENT(s);
}

// The piece p1 and the sound snd share the link L1, so they enter and leave the selection
// together, whichever of the two is toggled. The text t is linked to nothing and shows what
// remains.
void TestEditorClipboard::toggleSelectedTakesLinkedEntries() {
    Screen s;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc = doc.withSourceAdjustments(QStringLiteral("p1"), linked(QStringLiteral("L1")));
    doc.audio = {audioClip(QStringLiteral("snd"), 0, 10000, 0, QStringLiteral("L1"))};
    doc.texts = {textClip(QStringLiteral("t"), 0, 1000)};
    EditorController& c = s.open(onePiece(), doc);

    c.select(ref(SelectionKind::text, "t"));
    c.toggleSelected(SelectionRef::segment(QStringLiteral("p1")));
    QCOMPARE(selectionList(c), (QStringList{"t", "p1", "snd"}));
    // Taking the sound out takes its piece with it.
    c.toggleSelected(ref(SelectionKind::audio, "snd"));
    QCOMPARE(selectionList(c), QStringList{"t"});
    // With the primary one part of the taken-out set, the first remaining entry takes over.
    c.select(SelectionRef::segment(QStringLiteral("p1")));
    c.toggleSelected(ref(SelectionKind::text, "t"));
    QCOMPARE(selectionList(c), (QStringList{"p1", "snd", "t"}));
    c.toggleSelected(ref(SelectionKind::audio, "snd"));
    QCOMPARE(selectionList(c), QStringList{"t"});
    CHECK_CONSISTENT(s);
}

// The class is declared in this cpp file, so its moc output has to be included here, after the
// declaration.
CUTLOOM_TEST_MAIN(TestEditorClipboard)
#include "tst_editor_clipboard.moc"
