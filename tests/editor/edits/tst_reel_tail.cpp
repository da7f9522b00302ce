// The reel ends with its picture: every edit that moves the main track's end earlier (a snap of the
// cuts to beats, a ripple or in-place trim, a drag that goes back part of the way, deleting a piece,
// speeding one up, pauses cut out) cuts what it left running past the new end there and removes
// what starts past it; the edit's notice names both, one undo brings everything back, and what
// ends before the new end, sits on a locked track or was placed by the edit itself stays.

#include "app/analysis/silence_cuts.h"
#include "app/core/timecode.h"
#include "app/editor/edits/reel_tail.h"
#include "app/editor/panels/beats/beat_panel_state.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/render/reel_command.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/render_checks.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

AudioClip audioAt(const QString& id, qint64 start, qint64 length, qint64 fadeIn = 0, qint64 fadeOut = 0) {
    AudioClip a;
    a.id = id;
    a.label = id;
    a.path = QStringLiteral("/music/") + id + QStringLiteral(".mp3");
    a.startMs = start;
    a.durationMs = length;
    a.fadeInMs = fadeIn;
    a.fadeOutMs = fadeOut;
    return a;
}

TextClip textAt(const QString& id, qint64 start, qint64 end) {
    TextClip t;
    t.id = id;
    t.text = id;
    t.startMs = start;
    t.endMs = end;
    return t;
}

ReelDocument withSpeed(ReelDocument doc, const QString& pieceId, double speed) {
    return doc.withSourceAdjustments(pieceId, doc.adjustmentsFor(pieceId).copyWith({.speed = speed}));
}

// Three 4 s pieces (the main track ends at 12 s) under a song laid to the end of the reel, a title
// over the first piece and a sting over the last second.
ReelDraft threePieces() { return draftOf({piece("p1", 0, 4000), piece("p2", 0, 4000), piece("p3", 0, 4000)}); }

ReelDocument songTitleSting() {
    ReelDocument doc;
    doc.audio = {audioAt("Song", 0, 12000, 500, 1500), audioAt("Sting", 11700, 300)};
    doc.texts = {textAt("Title", 1000, 3000)};
    return doc;
}

const AudioClip* audioById(const ReelDocument& doc, const QString& id) {
    for (const AudioClip& a : doc.audio) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

enum class Edit { beatSnap, rippleTrim, inPlaceTrim, dragBack, deletePiece, speedUp };

// Runs one edit on the controller as the editor's tools do.
void runEdit(EditorFixture& f, EditorController& c, Edit edit) {
    const auto durations = [](const QString&) { return std::optional<qint64>(60000); };
    switch (edit) {
    case Edit::beatSnap:
        // The first cut moves 400 ms earlier, the second (then at 7600) 100 ms later: one undo step
        // whose end is 300 ms earlier, though its first move made it 400 ms earlier.
        QCOMPARE(c.addBeatMarkers({3600, 7700}), 2);
        f.advanceMs(5000);
        QCOMPARE(snapCutsToBeats(c, durations), 2);
        return;
    case Edit::rippleTrim:
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), QStringLiteral("trim-p3"), -600, false, durations));
        return;
    case Edit::inPlaceTrim:
        QVERIFY(c.trimMainPiece(QStringLiteral("p3"), QStringLiteral("trim-p3"), -600, durations, false));
        return;
    case Edit::dragBack:
        // A drag 1 s in, then 600 ms back out: the steps join one undo step.
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), QStringLiteral("trim-p3"), -1000, false, durations));
        f.advanceMs(100);
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), QStringLiteral("trim-p3"), 600, false, durations));
        return;
    case Edit::deletePiece:
        c.select(SelectionRef::segment(QStringLiteral("p2")));
        QVERIFY(c.deleteSelected());
        return;
    case Edit::speedUp:
        c.commitFromDocument(withSpeed(c.document(), QStringLiteral("p3"), 2));
        return;
    }
}

}  // namespace

class TestReelTail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editsEndTheReelWithItsPicture_data();
    void editsEndTheReelWithItsPicture();
    void clipsTheRuleLeavesAlone_data();
    void clipsTheRuleLeavesAlone();
    void removedClipLeavesItsGroupAndTheSelection();
    void pausesCutOutEndEveryKindWithThePicture();
    void noticeNamesAtMostThreeClips();
    void beatSnappedReelRendersWithoutABlackTail();
};

void TestReelTail::editsEndTheReelWithItsPicture_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<qint64>("end");
    QTest::newRow("beat snap") << int(Edit::beatSnap) << qint64(11700);
    QTest::newRow("ripple trim of the end") << int(Edit::rippleTrim) << qint64(11400);
    QTest::newRow("trim in place") << int(Edit::inPlaceTrim) << qint64(11400);
    QTest::newRow("drag in and part way back") << int(Edit::dragBack) << qint64(11600);
    QTest::newRow("delete a piece") << int(Edit::deletePiece) << qint64(8000);
    QTest::newRow("speed up the last piece") << int(Edit::speedUp) << qint64(10000);
}

void TestReelTail::editsEndTheReelWithItsPicture() {
    QFETCH(int, edit);
    QFETCH(qint64, end);
    EditorFixture f;
    EditorController& c = f.open(threePieces(), songTitleSting());
    const ReelDocument opened = c.document();
    runEdit(f, c, Edit(edit));
    if (QTest::currentTestFailed()) return;

    const MainTrack& track = c.mainTrack();
    QCOMPARE(track.placedEndMs(), end);
    QCOMPARE(track.durationMs(), end);  // nothing runs on past the picture
    QCOMPARE(c.document().contentEndMs(), end);
    const AudioClip* song = audioById(c.document(), QStringLiteral("Song"));
    QVERIFY(song);
    QCOMPARE(song->startMs + song->durationMs, end);
    QCOMPARE(song->fadeOutMs, qint64(1500));  // it still fades out, now at the new end
    QVERIFY(!audioById(c.document(), QStringLiteral("Sting")));
    QCOMPARE(c.document().texts, opened.texts);

    const AppLocalizationsPtr l10n = defaultLocalizations();
    const QString at = formatTimeLabel(end);
    QCOMPARE(tailCutNotice(c.tailOfLastEdit(), *l10n),
             l10n->clipsCutAtReelEnd(1, at, QStringLiteral("Song")) + QLatin1Char(' ') +
                 l10n->clipsPastReelEndRemoved(1, at, QStringLiteral("Sting")));

    // One undo takes the edit and its cuts on the other tracks back together (the snap's markers
    // were a step of their own).
    const ReelDocument edited = c.document();
    c.undo();
    QCOMPARE(c.document().audio, opened.audio);
    QCOMPARE(c.draft().segments, threePieces().segments);
    QCOMPARE(c.mainTrack().placedEndMs(), qint64(12000));
    QVERIFY(c.tailOfLastEdit().empty());
    c.redo();
    QVERIFY(c.document() == edited);
    QCOMPARE(c.mainTrack().durationMs(), end);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestReelTail::clipsTheRuleLeavesAlone_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a clip that ends before the new end") << QStringLiteral("ends before");
    QTest::newRow("an end that moves later") << QStringLiteral("longer");
    QTest::newRow("a clip on a locked track") << QStringLiteral("locked");
    QTest::newRow("a clip that ran on past the old end") << QStringLiteral("tail");
    QTest::newRow("clips the edit changed or placed past the new end") << QStringLiteral("placed");
}

void TestReelTail::clipsTheRuleLeavesAlone() {
    QFETCH(QString, what);
    EditorFixture f;
    ReelDocument doc;
    doc.audio = {audioAt("Song", 0, 11000)};  // ends 1 s before the picture
    if (what == QLatin1String("tail")) doc.audio.front().durationMs = 13000;  // 1 s past it
    EditorController& c = f.open(threePieces(), doc);
    const auto durations = [](const QString&) { return std::optional<qint64>(60000); };
    const ReelDocument opened = c.document();
    std::vector<AudioClip> expected = opened.audio;
    if (what == QLatin1String("ends before") || what == QLatin1String("tail")) {
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), std::nullopt, -600, false, durations));
    } else if (what == QLatin1String("longer")) {
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), std::nullopt, 2000, false, durations));
    } else if (what == QLatin1String("locked")) {
        ReelDocument locked = opened;
        for (TimelineTrack& t : locked.tracks) {
            if (t.id == opened.audio.front().trackId) t.locked = true;
        }
        c.commitFromDocument(locked);
        f.advanceMs(5000);
        QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), std::nullopt, -3000, false, durations));
    } else {
        // One commit that shortens the main track, moves the song's end and lays a new clip past the
        // new end: the edit's own doing.
        ReelDraft draft = c.draft();
        draft.segments.pop_back();
        ReelDocument placed = opened;
        placed.audio.front().durationMs = 10500;
        placed.audio.push_back(audioAt("Outro", 9000, 2000));
        placed.audio.back().trackId = opened.audio.front().trackId;
        expected = placed.audio;
        c.commit(EditorSnapshot::create(draft, placed));
    }
    QCOMPARE(c.document().audio, expected);
    QVERIFY(c.tailOfLastEdit().empty());
    QCOMPARE(tailCutNotice(c.tailOfLastEdit(), *defaultLocalizations()), QString());
    CHECK_FIXTURE_CONSISTENT(f);
}

// A removed clip leaves its group (a group of one is none) and the selection, and both come back
// with the undo.
void TestReelTail::removedClipLeavesItsGroupAndTheSelection() {
    EditorFixture f;
    ReelDocument doc = songTitleSting();
    doc.groups = {QStringList{QStringLiteral("Sting"), QStringLiteral("Title")}};
    EditorController& c = f.open(threePieces(), doc);
    c.select(SelectionRef::item(SelectionKind::audio, QStringLiteral("Sting")));
    QVERIFY(c.trimSegmentEdge(QStringLiteral("p3"), std::nullopt, -2000, false, {}));
    QVERIFY(!c.findItem(QStringLiteral("Sting")));
    QVERIFY(c.document().groups.empty());
    QVERIFY(!c.primarySelection());
    c.undo();
    QCOMPARE(c.document().groups, doc.groups);
    QVERIFY(c.findItem(QStringLiteral("Sting")));
    CHECK_FIXTURE_CONSISTENT(f);
}

// A 10 s reel whose music, overlays, texts and effects run to its end loses 3.76 s of pauses: what
// ran past the new end of the main track ends there, what started past it goes, in every kind of
// clip, and fades shrink to fit; a logo that ran on past the old end (a tail) stays as it was.
void TestReelTail::pausesCutOutEndEveryKindWithThePicture() {
    const ReelSegment a = piece("a", 0, 10000);
    ReelDocument doc;
    doc.audio = {audioAt("music", 0, 10000, 500, 1500), audioAt("sting", 5800, 3000, 1000, 1000),
                 audioAt("late", 6500, 1000)};
    doc.texts = {textAt("early", 1000, 2000), textAt("title", 4000, 10000)};
    ImageClip logo;
    logo.id = QStringLiteral("logo");
    logo.path = QStringLiteral("/img/logo.png");
    logo.startMs = 5000;
    logo.endMs = 12000;
    doc.images = {logo};
    EffectClip flash;
    flash.id = QStringLiteral("flash");
    flash.startMs = 6000;
    flash.durationMs = 4000;
    doc.effects = {flash};
    VideoClip overlay;
    overlay.id = QStringLiteral("pip");
    overlay.path = QStringLiteral("/v/pip.mp4");
    overlay.startMs = 3000;
    overlay.durationMs = 7000;
    doc.videos = {overlay};

    int next = 0;
    SegmentPieces pieces;
    pieces.read = {a};
    pieces.pieces = {splitSegmentAtSilences(a, {Silence{2000, 4000}, Silence{6000, 8000}}, 300, 120,
                                            [&next] { return QStringLiteral("cut-") + QString::number(++next); })};
    const auto placed = placeSegmentPieces(draftOf({a}), doc, pieces);
    QVERIFY(placed);
    QCOMPARE(placed->document.audio, doc.audio);  // the pieces leave the clips to the commit
    const TailResult tail = endWithMainTrack(EditorSnapshot::create(draftOf({a}), doc),
                                             EditorSnapshot::create(placed->draft, placed->document));
    const qint64 end = 2120 + 2240 + 2120;
    QCOMPARE(tail.cut.endMs, end);

    const auto& audio = tail.document.audio;
    QCOMPARE(int(audio.size()), 2);  // "late" started after the new end
    QCOMPARE(audio[0].startMs + audio[0].durationMs, end);
    QCOMPARE(audio[0].fadeInMs, qint64(500));
    QCOMPARE(audio[0].fadeOutMs, qint64(1500));
    QCOMPARE(audio[1].id, QStringLiteral("sting"));
    QCOMPARE(audio[1].durationMs, end - 5800);  // 680 ms: the fades shrink to fit
    QCOMPARE(audio[1].fadeInMs, qint64(680));
    QCOMPARE(audio[1].fadeOutMs, qint64(0));
    QCOMPARE(int(tail.document.texts.size()), 2);
    QCOMPARE(tail.document.texts[0], doc.texts[0]);
    QCOMPARE(tail.document.texts[1].endMs, end);
    QCOMPARE(tail.document.images.front(), logo);  // it ran on past the old end: the reel's own tail
    QCOMPARE(tail.document.effects.front().startMs + tail.document.effects.front().durationMs, end);
    QCOMPARE(tail.document.videos.front().startMs + tail.document.videos.front().durationMs, end);
    QCOMPARE(tail.document.videos.front().inPointMs, overlay.inPointMs);
    QCOMPARE(tail.cut.shortenedNames(),
             (QStringList{"pip.mp4", "title", "music", "sting", enumLabel(flash.type).value()}));
    QCOMPARE(tail.cut.removedNames(), QStringList{"late"});
}

void TestReelTail::noticeNamesAtMostThreeClips() {
    TailCut cut;
    cut.endMs = 61500;
    const QString longText = QStringLiteral("A title far longer than a notice should ever show");
    for (const QString& name : {longText, QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        cut.changes.push_back(TailChange{textAt(name, 70000, 71000), std::nullopt});
    }
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QCOMPARE(tailCutNotice(cut, *l10n),
             l10n->clipsPastReelEndRemoved(4, QStringLiteral("01:01.500"),
                                           longText.left(31) + QChar(0x2026) + QStringLiteral(", B, C, …")));
}

// Three 2 s pieces of one generated clip under music laid to the reel's 6 s, snapped to beats that
// pull both cuts earlier, then rendered by the real FFmpeg: the file lasts the snapped main track
// and FFmpeg finds no black stretch in it (before, the music kept the reel 500 ms longer, in black).
void TestReelTail::beatSnappedReelRendersWithoutABlackTail() {
    EditorFixture f;
    const QString clip = f.addGeneratedAsset(QStringLiteral("v1"),
                                             ClipSpec{.width = 180, .height = 320, .durationMs = 7000, .fps = 30},
                                             QStringLiteral("talk"));
    QString error;
    const QString music = f.dir().filePath(QStringLiteral("music.m4a"));
    QVERIFY2(ffmpegRun({"-f", "lavfi", "-i", "sine=f=660:r=44100:d=8", "-c:a", "aac", music}, &error),
             qPrintable(error));
    ReelDocument doc;
    AudioClip bed = audioAt("bed", 0, 6000, 500, 1500);
    bed.path = music;
    bed.role = AudioRole::music;
    doc.audio = {bed};
    doc.mix.ducking = false;
    doc.mix.normalize = false;
    EditorController& c = f.open(draftOf({piece("p1", 0, 2000, SegmentType::clip, "v1"),
                                          piece("p2", 2000, 4000, SegmentType::clip, "v1"),
                                          piece("p3", 4000, 6000, SegmentType::clip, "v1")}),
                                 doc);
    QCOMPARE(c.addBeatMarkers({1700, 3500}), 2);
    f.advanceMs(5000);
    QCOMPARE(snapCutsToBeats(c, [](const QString&) { return std::optional<qint64>(7000); }), 2);
    const qint64 end = c.mainTrack().placedEndMs();
    QCOMPARE(end, qint64(5500));
    QCOMPARE(c.mainTrack().durationMs(), end);

    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 30;
    in.draft = c.draft();
    in.document = c.document();
    in.sources = {{"v1", SourceMedia{clip, true}}};
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    in.outputPath = f.dir().filePath(QStringLiteral("reel.mp4"));
    const QString wrong = renderedPictureToTheEnd(in, end, 70);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

CUTLOOM_TEST_MAIN(TestReelTail)
#include "tst_reel_tail.moc"
