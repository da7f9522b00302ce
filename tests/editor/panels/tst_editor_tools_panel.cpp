// The editor's tools panel over a fixture controller: removing pauses with the real FFmpeg (pieces,
// the counts notice, the grade on every piece, one undo step), a failing FFmpeg (its error shown,
// nothing committed), an edit made while the detection runs (kept), a reel without pauses (nothing
// committed); cutting filler words from transcripts (the count, none found, a transcript that cannot
// be read); and the mix rows (a volume drag is one undo step, mute disables the slider, the switches).

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/editor/panels/audio/editor_tools_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_locator.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QPromise>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A mono tone with a pause from 1.5 s to 3 s, 5 s long.
QString toneWithPause(const QString& path) {
    // QProcess gets the arguments as a list, so no shell touches them. The backslash before each
    // comma is for FFmpeg, which would otherwise read the comma as the start of the next filter in
    // the graph.
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "aevalsrc=if(between(t\\,1.5\\,3)\\,0\\,0.5*sin(440*2*PI*t)):s=48000:d=5", "-c:a",
                           "pcm_s16le", path});
    // A missing FFmpeg, a run over 30 s or a non-zero exit code aborts the whole test program
    // here, because every check that needs this clip would otherwise fail for a misleading reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) qFatal("clip: %s", p.readAllStandardError().constData());
    return path;
}

// Builds the project asset that a reel piece refers to by id. The duration is 5000 ms whatever
// file is passed, which matches toneWithPause; tests with other files get the same number.
MediaAsset asset(const QString& id, const QString& path) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.localPath = path;
    a.hasAudio = true;
    a.durationMs = 5000;
    return a;
}

// Turns (text, start, end) tuples into a transcript with one segment. The segment spans from the
// start of the first word to the end of the last, so the list must be in time order; an empty list
// gives a segment from 0 to 0.
Transcript words(const std::vector<std::tuple<QString, qint64, qint64>>& list) {
    TranscriptSegment seg;
    // The tuple has the text first, while Word takes start, end and then text, so the fields are
    // reordered here.
    for (const auto& [t, s, e] : list) seg.words.push_back(Word{s, e, t, std::nullopt});
    seg.startMs = list.empty() ? 0 : std::get<1>(list.front());
    seg.endMs = list.empty() ? 0 : std::get<2>(list.back());
    Transcript tr;
    tr.segments.push_back(seg);
    return tr;
}

using Ranges = std::vector<std::pair<qint64, qint64>>;
// Keeps only the start and end of each segment, so a test can compare a whole reel in one line
// without knowing the ids that new pieces receive.
Ranges rangesOf(const std::vector<ReelSegment>& segments) {
    Ranges out;
    for (const ReelSegment& s : segments) out.emplace_back(s.startMs, s.endMs);
    return out;
}

// The panel under test with its services replaced by recorded or scripted answers. Tests set the
// fields after construction, and this works because the lambdas capture this and read the fields
// when they are called. For the same reason a Panel must stay where it was built and not be copied
// or moved.
struct Panel {
    // Declared before host and therefore destroyed after it, so the controller is still there
    // while the host and the panel in it go away.
    EditorFixture fixture;
    ViewHost host;
    QList<MediaAsset> assets;
    QHash<QString, Transcript> transcripts;
    // When true, loadTranscript returns a failed future. This differs from an id that is not in
    // transcripts, which gives a successful but empty result.
    bool transcriptFails = false;
    // The reply to each confirmation question; true by default, so only the test of a refusal has
    // to set it.
    bool answer = true;
    QStringList questions;
    QStringList errors;
    QStringList notices;
    // The path returned by the file picker. Empty stands for a picker closed without a choice.
    std::optional<QString> picked;
    qint64 playhead = 0;
    // The choice returned by the audio library. Left empty, it stands for a library closed without
    // a choice.
    std::optional<AudioLibraryChoice> libraryAnswer;
    int libraryOpens = 0;
    // What the text-to-speech dialog answers (after the access check).
    std::function<QFuture<std::optional<TtsResult>>()> speech;
    QStringList pickedLabels;
    std::shared_ptr<FfmpegService> ffmpeg =
        std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    // When set, the silence pieces wait for this promise instead of running FFmpeg.
    std::shared_ptr<QPromise<SegmentPieces>> heldPieces;
    // Assigned at the end of the constructor, once all services are filled in.
    EditorToolsPanel* panel = nullptr;

    // The host language is fixed to English because the tests compare notices and button texts
    // word for word.
    explicit Panel(ReelDraft draft, ReelDocument doc = ReelDocument()) : host(QStringLiteral("en"), 380) {
        EditorController& c = fixture.open(std::move(draft), std::move(doc));
        EditorToolsPanel::Services s;
        s.playheadMs = [this] { return playhead; };
        s.openAudioLibrary = [this] {
            // Counted apart from the answer, so a test can tell that the library was opened even
            // when nothing came back from it.
            ++libraryOpens;
            return QtFuture::makeReadyFuture(libraryAnswer);
        };
        s.openTextToSpeech = [this] {
            // With no script set, the answer is an empty result, as if no speech had been made.
            return speech ? speech() : QtFuture::makeReadyFuture(std::optional<TtsResult>());
        };
        s.projectAssets = [this] { return QtFuture::makeReadyFuture(assets); };
        s.loadTranscript = [this](const QString& id) -> QFuture<std::optional<Transcript>> {
            if (transcriptFails) {
                return QtFuture::makeExceptionalFuture<std::optional<Transcript>>(
                    std::make_exception_ptr(ValidationFailure(QStringLiteral("transcript unreadable"))));
            }
            // An unknown id becomes an empty optional and not an error, so that only
            // transcriptFails leads to the error path.
            const auto it = transcripts.constFind(id);
            return QtFuture::makeReadyFuture(it == transcripts.cend() ? std::optional<Transcript>() : *it);
        };
        s.silencePieces = [this](const ReelDraft& d, const QHash<QString, MediaAsset>& a) {
            // The held promise takes the place of the real detection, which lets a test decide
            // when the pieces arrive and change the reel before that.
            if (heldPieces) return heldPieces->future();
            const AudioLibraryService service(nullptr, ffmpeg, fixture.dir().filePath("audio"));
            return silencePiecesOfDraft(service, d, a);
        };
        s.confirm = [this](const QString& title, const QString&, const QString&) {
            // Only the title is recorded; the number of entries tells a test how often the user
            // was asked.
            questions << title;
            return QtFuture::makeReadyFuture(answer);
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
            // Follows the same contract as a real error notice: the action's failure is reported
            // and turned into false, so the caller's chain goes on without an exception.
            return action()
                .then([](QFuture<void> f) {
                    // Rethrows an exception stored in the action's future, which sends it to
                    // onFailed below. This continuation takes the future itself and so runs after
                    // a failure too; without this call a failed action would yield true.
                    f.waitForFinished();
                    return true;
                })
                .onFailed([this](const std::exception& e) {
                    errors << describeError(e);
                    return false;
                });
        };
        s.notice = [this](const QString& t) { notices << t; };
        // The model path lies in the fixture's own folder, so an import in a test cannot change an
        // installed model. Its parent folder "models" is also what speechEnhancement blocks to
        // force a failed copy.
        s.mixControls.modelFile = fixture.dir().filePath("models/rnnoise/speech.rnnn");
        s.mixControls.pickFile = [this](const QString& label, const QStringList&) {
            pickedLabels << label;
            return QtFuture::makeReadyFuture(picked);
        };
        // These two copies have to be taken after the services above are set and before s is moved
        // into the panel; taken earlier they would be empty functions.
        s.mixControls.runWithErrorNotice = s.runWithErrorNotice;
        s.mixControls.notice = s.notice;
        panel = host.add(new EditorToolsPanel(c, std::move(s)));
        panel->setMinimumHeight(800);
        host.show();
    }
    EditorController& controller() { return fixture.controller(); }
    // One pass of the event loop can queue work for the next, such as a refresh that follows a
    // commit. Four passes let such short chains run out. It does not wait for time to pass or for
    // a process to end.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the slot it is named after. Each test builds its own Panel, so no state passes from one
// to the next.
class TestEditorToolsPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removeSilencesCutsEveryPieceKeepingTheGrade();
    void removeSilencesAnsweredNoDoesNothing();
    void removeSilencesShowsFfmpegFailureAndCommitsNothing();
    void removeSilencesKeepsAnEditMadeMeanwhile();
    void removeSilencesWithoutPausesCommitsNothing();
    void removeSilencesEndsTheMusicWithThePicture();
    void cutFillerWords_data();
    void cutFillerWords();
    void unreadableTranscriptIsShown();
    void volumeDragIsOneUndoStep();
    void muteDisablesTheVolumeSlider();
    void switchesCommitTheirField_data();
    void switchesCommitTheirField();
    void microphoneTileOnlyWithARecorder();
    void speechEnhancement();
    void libraryEntryBecomesAClip_data();
    void libraryEntryBecomesAClip();
    void closedLibraryAddsNothing();
    void speechBecomesVoiceOverAndTexts_data();
    void speechBecomesVoiceOverAndTexts();
    void refusedSpeechIsToldAndAddsNothing();
};

void TestEditorToolsPanel::removeSilencesCutsEveryPieceKeepingTheGrade() {
    // Only s2 has a grade. Adjustments are stored by segment id, so a piece cut from s2 under a
    // new id loses the look unless the entry is copied to that id as well.
    const ReelDocument graded = ReelDocument().withSourceAdjustments(
        "s2", SourceAdjustments().copyWith({.brightness = 0.3, .saturation = 1.5}));
    Panel p(draftOf({piece("s1", 0, 5000, SegmentType::clip, "a1"), piece("s2", 0, 5000, SegmentType::clip, "a2")}),
            graded);
    const QString tone = toneWithPause(p.fixture.dir().filePath("speech.wav"));
    p.assets = {asset("a1", tone), asset("a2", tone)};

    // The entry point that asks first. Most other tests call removeSilences directly and so skip
    // the question.
    await(p.panel->confirmRemoveSilences());
    QCOMPARE(p.questions.size(), 1);
    QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join('\n')));
    const auto& segs = p.controller().draft().segments;
    QCOMPARE(int(segs.size()), 4);
    // The first piece of a split keeps the id of its segment, so s1 is found at index 0 and s2 at
    // index 2 of the four pieces.
    QCOMPARE(segs[0].id, QStringLiteral("s1"));
    QCOMPARE(segs[2].id, QStringLiteral("s2"));
    // The pause runs from 1500 to 3000 ms, and 120 ms of it stay on each side: 1500 + 120 = 1620
    // and 3000 - 120 = 2880. The 10 ms of slack allow for where FFmpeg places the edges.
    QVERIFY(std::abs(segs[0].endMs - 1620) <= 10 && std::abs(segs[1].startMs - 2880) <= 10);
    for (int i : {2, 3}) {
        const SourceAdjustments* fx = findAdjustments(p.controller().document().sourceAdjustments, segs[i].id);
        QVERIFY2(fx, qPrintable(segs[i].id));
        QCOMPARE(fx->brightness, 0.3);
        QCOMPARE(fx->saturation, 1.5);
    }
    QCOMPARE(p.notices, QStringList{"Segments: 2 → 4"});
    // The cut and the copied grades must share one step; otherwise a single undo would leave the
    // reel half restored.
    QCOMPARE(int(p.controller().undoList().size()), 1);
    p.controller().undo();
    QCOMPARE(rangesOf(p.controller().draft().segments), Ranges({{0, 5000}, {0, 5000}}));
}

void TestEditorToolsPanel::removeSilencesAnsweredNoDoesNothing() {
    Panel p(draftOf({piece("s1", 0, 5000)}));
    // The clip does contain a pause, so an unchanged reel shows that the answer stopped the work
    // and not that there was nothing to cut.
    p.assets = {asset("a1", toneWithPause(p.fixture.dir().filePath("speech.wav")))};
    p.answer = false;
    await(p.panel->confirmRemoveSilences());
    QCOMPARE(p.questions.size(), 1);
    QVERIFY(!p.controller().canUndo());
    QVERIFY(p.notices.isEmpty());
}

void TestEditorToolsPanel::removeSilencesShowsFfmpegFailureAndCommitsNothing() {
    Panel p(draftOf({piece("s1", 0, 5000, SegmentType::clip, "a1"), piece("s2", 0, 5000, SegmentType::clip, "a2")}));
    const QString tone = toneWithPause(p.fixture.dir().filePath("speech.wav"));
    QByteArray noise(8192, '\0');
    // A fixed pattern of byte values from 0 to 250 (3, then 141, and so on) which FFmpeg cannot
    // read as media. It is the same on every run.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 3) % 251);
    const QString broken = p.fixture.dir().writeFile("overwritten.mp4", noise);
    // The first asset is readable and has a pause. The checks below therefore show that one
    // failing file drops the whole operation, including the pieces already possible for s1.
    p.assets = {asset("a1", tone), asset("a2", broken)};
    await(p.panel->removeSilences());
    QCOMPARE(p.errors.size(), 1);
    QVERIFY(!p.controller().canUndo());
    QCOMPARE(int(p.controller().draft().segments.size()), 2);
    QVERIFY(p.notices.isEmpty());
}

void TestEditorToolsPanel::removeSilencesKeepsAnEditMadeMeanwhile() {
    Panel p(draftOf({piece("s1", 0, 10000), piece("s2", 20000, 30000)}));
    // The path is never opened, because heldPieces answers in place of FFmpeg.
    p.assets = {asset("a1", "/unused")};
    p.heldPieces = std::make_shared<QPromise<SegmentPieces>>();
    // A promise has to be started before it can take a result, and the future stays unfinished
    // until finish() is called below.
    p.heldPieces->start();
    QFuture<void> run = p.panel->removeSilences();
    Panel::settle();
    // Makes sure the trim below really falls between the start of the detection and its result.
    QVERIFY(!run.isFinished());

    // While FFmpeg "runs", the user trims s2.
    const ReelDraft before = p.controller().draft();
    const ReelSegment trimmed = before.segments[1].copyWith({.endMs = qint64(25000)});
    p.controller().commitReel(before.copyWith({.segments = std::vector<ReelSegment>{before.segments[0], trimmed}}));

    SegmentPieces pieces;
    // The segments as they were when the detection began. The s2 in the reel no longer equals the
    // s2 listed here, so its pieces are out of date and must not be applied.
    pieces.read = before.segments;
    // Splitting keeps 120 ms on each side of a silence: 4000 to 5000 in s1 gives 0–4120 and
    // 4880–10000.
    pieces.pieces = {splitSegmentAtSilences(before.segments[0], {Silence{4000, 5000}}),
                     splitSegmentAtSilences(before.segments[1], {Silence{22000, 23000}})};
    p.heldPieces->addResult(pieces);
    p.heldPieces->finish();
    await(run);
    const auto& segs = p.controller().draft().segments;
    // s1 is unchanged since it was read and is split in two. s2 keeps the user's end at 25000 in
    // one piece; applying its stale pieces would have brought the old end of 30000 back.
    QCOMPARE(rangesOf(segs), Ranges({{0, 4120}, {4880, 10000}, {20000, 25000}}));
    QCOMPARE(segs[2], trimmed);
    QCOMPARE(p.notices, QStringList{"Segments: 2 → 3"});
}

void TestEditorToolsPanel::removeSilencesWithoutPausesCommitsNothing() {
    Panel p(draftOf({piece("s1", 0, 1000)}));
    // A tone that sounds for its full second, so the detection runs without error and finds
    // nothing to cut.
    ClipSpec tone;
    tone.content = ClipContent::Audio;
    tone.durationMs = 1000;
    tone.container = QStringLiteral("wav");
    p.assets = {asset("a1", makeClip(p.fixture.dir().path(), "tone", tone))};
    await(p.panel->removeSilences());
    QVERIFY(p.errors.isEmpty());
    QVERIFY(!p.controller().canUndo());
    // The user still gets the count when nothing changed, though no undo step is made.
    QCOMPARE(p.notices, QStringList{"Segments: 1 → 1"});
}

// Music laid to the end of the reel: after the pauses go, it ends where the shorter picture ends and
// the reel is as long as its main track (no black stretch with the music still playing).
void TestEditorToolsPanel::removeSilencesEndsTheMusicWithThePicture() {
    AudioClip music;
    music.id = QStringLiteral("music");
    music.path = QStringLiteral("/music/bed.mp3");
    // Equal to the reel before the cut, 2 × 5000 ms, so the music ends exactly with the picture.
    music.durationMs = 10000;
    music.volume = 0.35;
    music.fadeInMs = 500;
    music.fadeOutMs = 1500;
    ReelDocument doc;
    doc.audio = {music};
    Panel p(draftOf({piece("s1", 0, 5000, SegmentType::clip, "a1"), piece("s2", 0, 5000, SegmentType::clip, "a2")}), doc);
    const QString tone = toneWithPause(p.fixture.dir().filePath("speech.wav"));
    p.assets = {asset("a1", tone), asset("a2", tone)};
    QCOMPARE(p.controller().mainTrack().durationMs(), qint64(10000));

    await(p.panel->removeSilences());
    QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join('\n')));
    QCOMPARE(int(p.controller().draft().segments.size()), 4);
    const MainTrack& track = p.controller().mainTrack();
    const qint64 end = track.placedEndMs();
    // Each piece loses 2880 - 1620 = 1260 ms and keeps 3740, so two pieces last 7480 ms. The slack
    // is 40 ms because four cut edges may each be off by 10.
    QVERIFY2(std::abs(end - 7480) <= 40, qPrintable(QString::number(end)));
    // The two values would differ if the music still ran on past the last picture.
    QCOMPARE(track.durationMs(), end);
    const AudioClip& after = p.controller().document().audio.front();
    QCOMPARE(after.startMs + after.durationMs, end);
    // The clip is made shorter but its fade stays whole, so the music fades out at the new end.
    QCOMPARE(after.fadeOutMs, qint64(1500));
    // The notice counts the segments and names what was cut on the other tracks.
    QCOMPARE(p.notices.size(), 1);
    // The clip has no label, so the notice names it by the file name from its path.
    QVERIFY2(p.notices.front().startsWith(QStringLiteral("Segments: 2 → 4 ")) &&
                 p.notices.front().endsWith(QStringLiteral(": bed.mp3.")),
             qPrintable(p.notices.front()));
    // One undo step takes the pauses and the music's old length back together.
    QCOMPARE(int(p.controller().undoList().size()), 1);
    p.controller().undo();
    QCOMPARE(p.controller().document().audio.front().durationMs, qint64(10000));
    QCOMPARE(p.controller().mainTrack().durationMs(), qint64(10000));
}

void TestEditorToolsPanel::cutFillerWords_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Ranges>("expected");
    QTest::addColumn<QString>("notice");
    // Words at 1000, 2000, 3000 ... each 300 ms long, in a segment [0, 10000].
    QTest::newRow("Eh, and Emm,") << QStringList{"so", "Eh,", "we", "Emm,", "go"}
                                  << Ranges({{0, 2000}, {2300, 4000}, {4300, 10000}})
                                  << QStringLiteral("2 filler words cut (Undo to revert)");
    // "ehh" is close to a filler but must stay: the reel remains in one piece and no undo step is
    // made.
    QTest::newRow("none") << QStringList{"so", "ehh", "we", "go"} << Ranges({{0, 10000}})
                          << QStringLiteral("No filler words found");
}

void TestEditorToolsPanel::cutFillerWords() {
    QFETCH(QStringList, texts);
    QFETCH(Ranges, expected);
    QFETCH(QString, notice);
    Panel p(draftOf({piece("s1", 0, 10000)}));
    std::vector<std::tuple<QString, qint64, qint64>> list;
    // The word at index i starts at 1000 × (i + 1) and lasts 300 ms, so "Eh," at index 1 covers
    // 2000–2300. Unlike a pause, a filler word is cut at its exact edges, without the 120 ms
    // margin.
    for (int i = 0; i < texts.size(); ++i) list.emplace_back(texts[i], 1000 * (i + 1), 1000 * (i + 1) + 300);
    // Stored under "a1", the asset that piece() uses when the test names none.
    p.transcripts.insert("a1", words(list));
    await(p.panel->cutFillerWords());
    QCOMPARE(rangesOf(p.controller().draft().segments), expected);
    // More than one range means that something was cut, and only then may there be a step to undo.
    QCOMPARE(p.controller().canUndo(), expected.size() > 1);
    QCOMPARE(p.notices, QStringList{notice});
}

void TestEditorToolsPanel::unreadableTranscriptIsShown() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    p.transcriptFails = true;
    await(p.panel->cutFillerWords());
    // The failure's own text has to reach the user unchanged through runWithErrorNotice.
    QCOMPARE(p.errors, QStringList{"transcript unreadable"});
    QVERIFY(!p.controller().canUndo());
}

void TestEditorToolsPanel::volumeDragIsOneUndoStep() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    QSlider* slider = p.panel->volumeSlider()->inspectorSlider()->slider();
    QVERIFY(slider->isEnabled());
    // Four changes 100 ms apart imitate one drag. They must merge into a single undo step, so that
    // one undo returns to 1.0 and not to the value of 800.
    for (int v : {600, 700, 800, 900}) {
        slider->setValue(v);
        p.fixture.advanceMs(100);
    }
    // The slider works in whole steps and the document in factors: position 900 is a volume of
    // 1.8, shown as 180%.
    QCOMPARE(p.controller().document().mix.sourceVolume, 1.8);
    QCOMPARE(p.panel->volumeSlider()->valueText(), QStringLiteral("180%"));
    QCOMPARE(int(p.controller().undoList().size()), 1);
    p.controller().undo();
    QCOMPARE(p.controller().document().mix.sourceVolume, 1.0);
}

void TestEditorToolsPanel::muteDisablesTheVolumeSlider() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    p.panel->muteRow()->toggleSwitch()->click();
    // The commit and the panel's refresh may arrive later through the event loop, so these checks
    // retry instead of looking once.
    QTRY_VERIFY(p.controller().document().mix.muteSources);
    QTRY_VERIFY(!p.panel->volumeSlider()->inspectorSlider()->slider()->isEnabled());
    // A volume change that still arrives while muted changes nothing.
    const int steps = int(p.controller().undoList().size());
    // The slider is enabled by force to get a change past the disabled widget. This shows that the
    // handler itself refuses it while the sound is muted.
    p.panel->volumeSlider()->inspectorSlider()->slider()->setEnabled(true);
    p.panel->volumeSlider()->inspectorSlider()->slider()->setValue(900);
    Panel::settle();
    QCOMPARE(p.controller().document().mix.sourceVolume, 1.0);
    QCOMPARE(int(p.controller().undoList().size()), steps);
    // Puts back the state the panel had set. Otherwise the check after the undo would pass because
    // of the forced enabling above and not because the panel reacted.
    p.panel->volumeSlider()->inspectorSlider()->slider()->setEnabled(false);
    p.controller().undo();
    QTRY_VERIFY(p.panel->volumeSlider()->inspectorSlider()->slider()->isEnabled());
    QVERIFY(!p.panel->muteRow()->value());
}

void TestEditorToolsPanel::switchesCommitTheirField_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("ducking") << 0;
    QTest::newRow("normalize") << 1;
    QTest::newRow("denoise") << 2;
    QTest::newRow("crossfade") << 3;
}

void TestEditorToolsPanel::switchesCommitTheirField() {
    QFETCH(int, row);
    Panel p(draftOf({piece("s1", 0, 10000)}));
    const AudioMix before = p.controller().document().mix;
    // The index from the data row selects the switch here and the matching field in flipped and
    // values below, so all these lists must keep the order of switchesCommitTheirField_data.
    ToggleRow* rows[] = {p.panel->duckingRow(), p.panel->normalizeRow(), p.panel->denoiseRow(), p.panel->crossfadeRow()};
    rows[row]->toggleSwitch()->click();
    Panel::settle();
    const AudioMix after = p.controller().document().mix;
    const bool flipped[] = {after.ducking != before.ducking, after.normalize != before.normalize,
                            after.denoise != before.denoise, after.crossfade != before.crossfade};
    // Also checks the three other fields, which catches a switch wired to the wrong one or a
    // commit that overwrites its neighbours.
    for (int i = 0; i < 4; ++i) QCOMPARE(flipped[i], i == row);
    const bool values[] = {after.ducking, after.normalize, after.denoise, after.crossfade};
    QCOMPARE(rows[row]->value(), values[row]);  // the row follows the document
    QVERIFY(p.controller().canUndo());
}

void TestEditorToolsPanel::microphoneTileOnlyWithARecorder() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    // The services built in Panel include no recorder, and the panel then leaves the tile out
    // instead of showing one that does nothing.
    QVERIFY(p.panel->microphoneTile() == nullptr);
    QVERIFY(p.panel->silenceTile() && p.panel->fillerTile());
}

// Speech enhancement: off shows no amount; on commits 0.7 under "mix" and shows 70%; the hint
// names the model's extension as written in Arabic too; the model import changes the hint and the
// button at once; a failed import tells why and keeps them.
void TestEditorToolsPanel::speechEnhancement() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    AudioMixControls* mix = p.panel->mixControls();
    QVERIFY(mix);
    // isHidden looks at the widget's own flag, so the result does not depend on whether its
    // parents are on screen.
    QVERIFY(mix->amountSlider()->isHidden());
    QAbstractButton* toggle = mix->enhanceSwitch()->findChild<QAbstractButton*>();
    QVERIFY(toggle);
    toggle->click();
    Panel::settle();
    QCOMPARE(p.controller().document().mix.speechEnhance, 0.7);
    // Fetched again after the commit, so the checks do not rely on the earlier pointer still being
    // the one in use.
    mix = p.panel->mixControls();
    QVERIFY(!mix->amountSlider()->isHidden());
    QCOMPARE(mix->amountSlider()->valueText(), QStringLiteral("70%"));
    const QString buttonBefore = mix->importButton()->text();
    QCOMPARE(buttonBefore, QStringLiteral("Add model…"));
    // The hint names the model's extension as one left-to-right run, which an Arabic sentence
    // keeps in order (".rnnn", not "rnnn.") inside its brackets.
    const QString hint = mix->modelHint()->label()->text();
    QVERIFY2(hint.contains(QStringLiteral("(") + isolated(QStringLiteral(".rnnn")) + QStringLiteral(")")), qPrintable(hint));
    const QString arabic = lookupAppLocalizations(QStringLiteral("ar"))->withoutModelFFTDenoise(isolated(QStringLiteral(".rnnn")));
    // Measures the laid-out text: in a right-to-left paragraph the ".r" must still stand to the
    // left of "nn", which fails if the dot jumps to the other end.
    QVERIFY2(standsLeftOf(arabic, QStringLiteral(".r"), QStringLiteral("nn"), Qt::RightToLeft), qPrintable(arabic));
    {
        // The Arabic hint as a right-to-left page shows it, kept next to the test for a look.
        QLabel shownHint(arabic);
        shownHint.setLayoutDirection(Qt::RightToLeft);
        shownHint.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shownHint.resize(520, 28);
        QVERIFY(shownHint.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("speech_hint_ar.png"))));
    }

    // A failing copy: the models folder is a file.
    const QString models = p.fixture.dir().filePath(QStringLiteral("models"));
    // An empty file with the name of the folder. The folder models/rnnoise cannot be created
    // beneath it, so the copy fails on any platform.
    QFile blocker(models);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    p.picked = p.fixture.dir().writeFile(QStringLiteral("mine.rnnn"), "rnnoise model");
    QVERIFY(waitForFuture(mix->importModel()));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY(p.notices.isEmpty());
    // The button must not offer to change a model that was never installed.
    QCOMPARE(mix->importButton()->text(), buttonBefore);

    // With the blocker gone, the same picked file is imported again, so the only difference
    // between failure and success is the folder.
    QVERIFY(QFile::remove(models));
    QVERIFY(waitForFuture(mix->importModel()));
    QVERIFY(mix->modelInstalled());
    QCOMPARE(mix->importButton()->text(), QStringLiteral("Change model…"));
    QCOMPARE(p.notices, QStringList{QStringLiteral("RNNoise model installed")});
    QCOMPARE(p.pickedLabels.last(), QStringLiteral("RNNoise model"));
    // Switching off writes 0 (the mix then leaves "sp" out).
    p.panel->mixControls()->enhanceSwitch()->findChild<QAbstractButton*>()->click();
    Panel::settle();
    QCOMPARE(p.controller().document().mix.speechEnhance, 0.0);
}

void TestEditorToolsPanel::libraryEntryBecomesAClip_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<qint64>("entryMs");
    QTest::addColumn<qint64>("reelMs");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<double>("volume");
    QTest::addColumn<qint64>("fadeIn");
    QTest::addColumn<qint64>("fadeOut");
    // The roles travel through the table as int, which needs no metatype registration, and are
    // cast back in the test.
    const int music = int(AudioRole::music), sfx = int(AudioRole::sfx), voice = int(AudioRole::voiceOver);
    QTest::newRow("music without duration") << music << qint64(0) << qint64(45000) << qint64(0) << qint64(45000) << 0.35
                                            << qint64(500) << qint64(1500);
    // Music starts at 0 and lasts at least 1000 ms but no longer than the reel. Here 500 is raised
    // to 1000, which is well under 45000.
    QTest::newRow("short music grows to 1 s") << music << qint64(500) << qint64(45000) << qint64(0) << qint64(1000)
                                              << 0.35 << qint64(500) << qint64(1500);
    QTest::newRow("long music ends with the reel") << music << qint64(90000) << qint64(45000) << qint64(0)
                                                   << qint64(45000) << 0.35 << qint64(500) << qint64(1500);
    QTest::newRow("music on a reel under 1 s") << music << qint64(5000) << qint64(600) << qint64(0) << qint64(600)
                                               << 0.35 << qint64(500) << qint64(1500);
    // Both limits meet: 500 would be raised to 1000, but the reel lasts only 600, and the reel's
    // length wins.
    QTest::newRow("short music on a reel under 1 s") << music << qint64(500) << qint64(600) << qint64(0) << qint64(600)
                                                     << 0.35 << qint64(500) << qint64(1500);
    // An effect starts at the playhead, 2500, and not at 0. With no known duration it gets 3000
    // ms, while music would fill the reel.
    QTest::newRow("effect without duration") << sfx << qint64(0) << qint64(45000) << qint64(2500) << qint64(3000)
                                             << 1.0 << qint64(0) << qint64(0);
    QTest::newRow("voice-over keeps its length") << voice << qint64(4200) << qint64(45000) << qint64(2500)
                                                 << qint64(4200) << 1.0 << qint64(0) << qint64(0);
}

void TestEditorToolsPanel::libraryEntryBecomesAClip() {
    QFETCH(int, role);
    QFETCH(qint64, entryMs);
    QFETCH(qint64, reelMs);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(double, volume);
    QFETCH(qint64, fadeIn);
    QFETCH(qint64, fadeOut);
    Panel p(draftOf({piece("s1", 0, reelMs)}));
    p.playhead = 2500;
    AudioLibraryRow entry;
    entry.id = QStringLiteral("e1");
    // The title holds markup on purpose: the clip's label must be the same characters, neither
    // stripped nor interpreted.
    entry.title = QStringLiteral("Sunny <b>day</b>");
    entry.path = QStringLiteral("/lib/sunny.mp3");
    entry.durationMs = entryMs;
    p.libraryAnswer = AudioLibraryChoice{entry, AudioRole(role)};
    await(p.panel->addFromAudioLibrary());
    QCOMPARE(p.libraryOpens, 1);
    QCOMPARE(int(p.controller().document().audio.size()), 1);
    const AudioClip& clip = p.controller().document().audio.front();
    QCOMPARE(int(clip.role), role);
    QCOMPARE(clip.startMs, start);
    QCOMPARE(clip.durationMs, length);
    QCOMPARE(clip.volume, volume);
    QCOMPARE(clip.fadeInMs, fadeIn);
    QCOMPARE(clip.fadeOutMs, fadeOut);
    QCOMPARE(clip.path, entry.path);
    QCOMPARE(clip.label, entry.title);
    QCOMPARE(clip.sourceOffsetMs, qint64(0));
    QVERIFY(!clip.trackId.isEmpty());  // the document gave it an audio track
    // The new clip is selected at once, so the user can go on editing it without looking for it.
    QCOMPARE(p.controller().primarySelection(), std::optional<SelectionRef>(SelectionRef::item(SelectionKind::audio, clip.id)));
    QCOMPARE(int(p.controller().undoList().size()), 1);
}

void TestEditorToolsPanel::closedLibraryAddsNothing() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    QVERIFY(p.panel->libraryTile());
    // libraryAnswer was left empty, so the library opens and closes without a choice.
    await(p.panel->addFromAudioLibrary());
    QCOMPARE(p.libraryOpens, 1);
    QVERIFY(p.controller().document().audio.empty());
    QVERIFY(!p.controller().canUndo());
}

void TestEditorToolsPanel::speechBecomesVoiceOverAndTexts_data() {
    QTest::addColumn<bool>("addAsText");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("with text") << true
                               << QStringList{"one two three four", "five six seven eight", "nine"};
    QTest::newRow("speech only") << false << QStringList{};
}

// Nine spoken words over the entry's 9 s from the playhead: the voice-over clip, then three text
// clips of 4, 4 and 1 words in the captions' style and height; two undo steps.
void TestEditorToolsPanel::speechBecomesVoiceOverAndTexts() {
    QFETCH(bool, addAsText);
    QFETCH(QStringList, texts);
    ReelDocument doc;
    // The captions get their own height here, so the check on t.y shows that the texts take it
    // from the document.
    doc = doc.copyWith({.captions = doc.captions.copyWith({.y = 0.6})});
    Panel p(draftOf({piece("s1", 0, 20000)}), doc);
    p.playhead = 2500;
    QVERIFY(p.panel->speechTile());
    AudioLibraryRow entry;
    entry.id = QStringLiteral("tts1");
    entry.title = QStringLiteral("one two three");
    entry.path = QStringLiteral("/lib/tts_abc.wav");
    entry.kind = QStringLiteral("voiceOver");
    entry.durationMs = 9000;
    // Captures the locals by reference, which holds because the future is awaited before they go
    // out of scope.
    p.speech = [&] {
        return QtFuture::makeReadyFuture(std::optional<TtsResult>(
            TtsResult{entry, QStringLiteral("one two three four five six seven eight nine"), addAsText}));
    };
    await(p.panel->insertSpeech());
    QVERIFY(p.errors.isEmpty());
    const ReelDocument& now = p.controller().document();
    QCOMPARE(int(now.audio.size()), 1);
    QCOMPARE(int(now.audio.front().role), int(AudioRole::voiceOver));
    QCOMPARE(now.audio.front().startMs, qint64(2500));
    QCOMPARE(now.audio.front().durationMs, qint64(9000));
    QStringList got;
    for (const TextClip& t : now.texts) got << t.text;
    QCOMPARE(got, texts);
    // Without text the list is empty, and front(), back() and the index below must not be reached.
    if (addAsText) {
        QCOMPARE(now.texts.front().startMs, qint64(2500));
        // The speech starts at 2500 and lasts 9000 ms, so the last text has to end at 11500
        // together with the voice.
        QCOMPARE(now.texts.back().endMs, qint64(11500));
        // The clips follow one another without gaps.
        QCOMPARE(now.texts[1].startMs, now.texts[0].endMs);
        for (const TextClip& t : now.texts) {
            QCOMPARE(t.y, 0.6);
            QCOMPARE(t.x, 0.5);
            QCOMPARE(t.style, now.captions.style);
            QCOMPARE(int(t.animation), int(TextAnimation::none));
        }
    }
    // The voice-over is one step and the texts are a second one, so a single undo removes the
    // texts and keeps the speech.
    QCOMPARE(int(p.controller().undoList().size()), addAsText ? 2 : 1);
}

void TestEditorToolsPanel::refusedSpeechIsToldAndAddsNothing() {
    Panel p(draftOf({piece("s1", 0, 10000)}));
    p.speech = [] {
        return QtFuture::makeExceptionalFuture<std::optional<TtsResult>>(
            std::make_exception_ptr(ValidationFailure(QStringLiteral("Fitur AI dimatikan di Settings."))));
    };
    // The failure comes from the dialog's future before any clip exists, so the message is shown
    // and the document stays as it was.
    await(p.panel->insertSpeech());
    QCOMPARE(p.errors, QStringList{QStringLiteral("Fitur AI dimatikan di Settings.")});
    QVERIFY(p.controller().document().audio.empty());
    QVERIFY(!p.controller().canUndo());
}

// The .moc include that follows is required because the Q_OBJECT class is declared in this source
// file and not in a header.
CUTLOOM_TEST_MAIN(TestEditorToolsPanel)
#include "tst_editor_tools_panel.moc"
