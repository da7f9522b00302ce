// The editor's tools panel of the host program on a real X desktop (Xvfb with openbox), by the
// keyboard alone, on a project of real speech: espeak-ng speaks a script with two pauses and the
// filler words "um" and "uh", FFmpeg puts it on a plain picture, and the clip's transcript is
// seeded with the times the words are heard. The reel has two segments of the clip, the second one
// graded.
// - The audio library dialog from its tile: random bytes named .mp3 are refused with a notice, a
//   tone imported through the real file dialog is listed, and "Use" puts it on the reel as music
//   from 0 with its fades, seen on the timeline.
// - Pause removal: with the source overwritten by random bytes FFmpeg's failure is shown and
//   nothing is committed; with the source back the segments are cut where the pauses are, the
//   grade goes with every piece of its segment, and Ctrl+Z brings the two segments back. Then the
//   filler-word cut takes "um" and "uh" out, and Ctrl+Z again restores.
// In English and mirrored in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"

#include "app/data/query_families.h"
#include "app/data/transcript_repository.h"
#include "tests/support/spoken_clip.h"

namespace {

// The heard script: two pauses of 1.2 s, each filler word between two short gaps, and the second
// segment starting in the short gap after "removal".
const QList<SpokenPart>& script() {
    static const QList<SpokenPart> parts{{QStringLiteral("welcome to the short test"), 1200},
                                         {QStringLiteral("um"), 250},
                                         {QStringLiteral("of the pause removal"), 400},
                                         {QStringLiteral("and the filler cuts"), 1200},
                                         {QStringLiteral("uh"), 250},
                                         {QStringLiteral("the reel gets shorter"), 300}};
    return parts;
}

struct SpeechReel {
    SpokenClip speech;
    QString reelId;
    QString projectId;
    qint64 boundaryMs = 0;
    std::vector<cutloom::ReelSegment> segments;
    cutloom::SourceAdjustments grade;
};

// The speech project: its clip, the transcript (whisper's way of writing the first filler, "Um,"),
// and the reel of two segments whose second is graded; the editor is the route to reopen.
std::optional<SpeechReel> seedSpeechReel(Desktop& desktop, const QString& locale, QString* error) {
    if (!seedFinishedSetUp(desktop, locale)) {
        *error = QStringLiteral("no set-up");
        return std::nullopt;
    }
    std::optional<SpokenClip> speech = makeSpokenClip(desktop.home.path(), QStringLiteral("speech"), script(), error);
    if (!speech) return std::nullopt;
    SpeechReel reel;
    reel.speech = *speech;
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Speech"), desktop.home.filePath(QStringLiteral("work"))));
    reel.projectId = project.id;
    const cutloom::MediaAsset asset =
        await(projects.addAsset({.localPath = speech->path, .projectId = project.id, .sourceRef = speech->path,
                                 .sourceType = QStringLiteral("local"), .title = QStringLiteral("speech")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = speech->durationMs, .width = 320,
                                                                       .height = 240, .hasAudio = true}));
    cutloom::Transcript transcript = speech->transcript();
    for (cutloom::TranscriptSegment& segment : transcript.segments) {
        for (cutloom::Word& word : segment.words) {
            if (word.text == QLatin1String("um")) word.text = QStringLiteral("Um,");
        }
    }
    await(cutloom::TranscriptRepository(&db).upsert(asset.id, transcript));

    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Speech reel"),
                                                      cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::video));
    reel.boundaryMs = speech->word(QStringLiteral("removal"))->endMs + 200;
    draft.segments = {
        cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = reel.boundaryMs},
        cutloom::ReelSegment{.id = QStringLiteral("s2"), .assetId = asset.id, .startMs = reel.boundaryMs,
                             .endMs = speech->durationMs}};
    reel.segments = draft.segments;
    reel.grade = cutloom::SourceAdjustments().copyWith({.contrast = 1.3, .saturation = 0.4});
    await(reels.saveEdit(draft, cutloom::ReelDocument().withSourceAdjustments(QStringLiteral("s2"), reel.grade)));
    reel.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, reel.reelId).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

std::vector<cutloom::ReelSegment> storedSegments(const Desktop& desktop, const QString& reelId) {
    const std::optional<cutloom::ReelDraft> draft = storedDraft(desktop, reelId);
    return draft ? draft->segments : std::vector<cutloom::ReelSegment>();
}

QString rangesText(const std::vector<cutloom::ReelSegment>& segments) {
    QStringList parts;
    for (const cutloom::ReelSegment& s : segments) parts << QStringLiteral("%1:%2-%3").arg(s.id).arg(s.startMs).arg(s.endMs);
    return parts.join(QLatin1Char(' '));
}

bool plays(const std::vector<cutloom::ReelSegment>& segments, qint64 sourceMs) {
    return std::any_of(segments.begin(), segments.end(),
                       [&](const cutloom::ReelSegment& s) { return s.startMs <= sourceMs && sourceMs < s.endMs; });
}

// The dialog: the program's new window in front of the main one.
std::optional<XWindow> newWindow(const Desktop& desktop, const QList<XWindow>& before) {
    std::optional<XWindow> found;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.width() > 200 && w.geometry.height() > 120) {
                found = w;
                return true;
            }
        }
        return false;
    }, 15000);
    return found;
}

bool windowGone(const Desktop& desktop, const XWindow& window) {
    return spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.id == window.id && w.viewable) return false;
        }
        return true;
    }, 15000);
}

// Keys typed into `window` (activated first).
void keysInto(const XWindow& window, const QStringList& list) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
    for (const QString& k : list) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
        QTest::qWait(120);
    }
}

// The theme's error red of a notice.
int errorRed(const QImage& shot, const QRect& area) { return colourBox(shot.copy(area), QColor(0xFF, 0x5C, 0x5C), 30).second; }

// The bottom of the main window, where the editor shows its notices (under the timeline's lanes).
QRect noticeArea(const Desktop& desktop) {
    const QRect w = desktop.mainWindow().geometry;
    return QRect(w.left(), w.top() + w.height() * 82 / 100, w.width(), w.height() * 18 / 100);
}

// The timeline's lanes under the main track, where a new audio lane appears.
QRect timelineArea(const Desktop& desktop) {
    const QRect w = desktop.mainWindow().geometry;
    return QRect(w.left(), w.top() + w.height() * 82 / 100, w.width(), w.height() * 12 / 100);
}

// Pixels of the timeline's green of a music clip.
int musicGreen(const QImage& shot) { return colourBox(shot, QColor(0x32, 0x7B, 0x36), 12).second; }

}  // namespace

class TestHostEditorSpeech : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (espeakPath().isEmpty()) QSKIP("espeak-ng is not installed: the speech project cannot be spoken");
    }
    void libraryTrackByKeyboard_data();
    void libraryTrackByKeyboard();
    void pausesAndFillersByKeyboard_data() { libraryTrackByKeyboard_data(); }
    void pausesAndFillersByKeyboard();

private:
    // F6 to the side panel's rail, Tab and Space to its audio tab, then Tab `tabs` times on.
    static void toAudioTab(Desktop& desktop, const QString& shot, int tabs);
};

void TestHostEditorSpeech::libraryTrackByKeyboard_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

void TestHostEditorSpeech::toAudioTab(Desktop& desktop, const QString& shot, int tabs) {
    desktop.key(QStringLiteral("F6"));
    QTest::qWait(300);
    desktop.key(QStringLiteral("Tab"));
    desktop.key(QStringLiteral("space"));
    QTest::qWait(800);
    screenshot(desktop.home, shot + QStringLiteral("-audio-tab"));
    for (int i = 0; i < tabs; ++i) desktop.key(QStringLiteral("Tab"));
    QTest::qWait(300);
    screenshot(desktop.home, shot + QStringLiteral("-tile-focus"));
}

void TestHostEditorSpeech::libraryTrackByKeyboard() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    QString error;
    const std::optional<SpeechReel> reel = seedSpeechReel(desktop, locale, &error);
    QVERIFY2(reel, qPrintable(error));
    ClipSpec toneSpec;
    toneSpec.content = ClipContent::Audio;
    toneSpec.durationMs = 4000;
    toneSpec.container = QStringLiteral("wav");
    const QString tone = makeClip(desktop.home.path(), QStringLiteral("Calm tone"), toneSpec, &error);
    QVERIFY2(!tone.isEmpty(), qPrintable(error));
    QByteArray noise(6000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    const QString unreadable = desktop.home.writeFile(QStringLiteral("noise.mp3"), noise);
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("speech-library-") + locale;
    keepLog(desktop, name);
    QTest::qWait(1000);
    const QRect timeline = timelineArea(desktop);
    QCOMPARE(musicGreen(screenshot(desktop.home, name + QStringLiteral("-before")).copy(timeline)), 0);

    // The library tile is the first of the tab's page, after the rail's seven other tabs.
    toAudioTab(desktop, name, 8);
    QList<XWindow> windows = desktop.appWindows();
    desktop.key(QStringLiteral("Return"));
    const std::optional<XWindow> dialog = newWindow(desktop, windows);
    QVERIFY2(dialog, "no audio library dialog");
    QTest::qWait(500);

    screenshot(desktop.home, name + QStringLiteral("-dialog"));
    const QString libraryFolder = desktop.support() + QStringLiteral("/audio");
    const auto imported = [&] { return QDir(libraryFolder).entryList({QStringLiteral("*_Calm tone.wav")}, QDir::Files); };

    // The focus is on the kind shown (Tab passes the group's other kinds, the arrows move in it);
    // past the search field to the import button, whose file dialog takes a typed path.
    const auto importByKeyboard = [&](const QString& path, const QString& shot) -> bool {
        const QList<XWindow> open = desktop.appWindows();
        keysInto(*dialog, {QStringLiteral("Return")});
        const std::optional<XWindow> picker = newWindow(desktop, open);
        if (!picker) return false;
        QTest::qWait(800);
        keysInto(*picker, {QStringLiteral("ctrl+a")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), path});
        QTest::qWait(300);
        screenshot(desktop.home, name + QLatin1Char('-') + shot);
        keysInto(*picker, {QStringLiteral("Return")});
        return windowGone(desktop, *picker);
    };
    keysInto(*dialog, {QStringLiteral("Tab"), QStringLiteral("Tab")});
    const int redBefore = errorRed(screenshot(desktop.home, name + QStringLiteral("-import-focus")), noticeArea(desktop));
    // Random bytes named .mp3: the notice tells, nothing is listed (the copy made stays in the
    // library folder, without a row).
    QVERIFY(importByKeyboard(unreadable, QStringLiteral("picker-noise")));
    QVERIFY(spinUntil([&] {
        return errorRed(screenshot(desktop.home, name + QStringLiteral("-noise-refused")), noticeArea(desktop)) > redBefore + 300;
    }, 15000));
    QCOMPARE(QDir(libraryFolder).entryList({QStringLiteral("*_noise.mp3")}, QDir::Files).size(), 1);
    // The tone, imported through the same button: listed under music.
    QTest::qWait(4500);
    QVERIFY(importByKeyboard(tone, QStringLiteral("picker-tone")));
    QVERIFY(spinUntil([&] { return imported().size() == 1; }, 15000));
    QTest::qWait(800);
    screenshot(desktop.home, name + QStringLiteral("-imported"));

    // From the import button past the close button and the entry's play, tags and delete buttons
    // to its "Use": the dialog closes with a music clip from 0 with its fades, under the reel.
    keysInto(*dialog, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    screenshot(desktop.home, name + QStringLiteral("-use-focus"));
    keysInto(*dialog, {QStringLiteral("Return")});
    QVERIFY(windowGone(desktop, *dialog));
    std::vector<cutloom::AudioClip> audio;
    QVERIFY2(spinUntil([&] {
        audio = storedDocument(desktop, reel->reelId).audio;
        return !audio.empty();
    }, 15000), qPrintable(desktop.log()));
    QCOMPARE(int(audio.size()), 1);
    const cutloom::AudioClip music = audio.front();
    QCOMPARE(int(music.role), int(cutloom::AudioRole::music));
    QCOMPARE(music.startMs, qint64(0));
    QVERIFY2(std::abs(music.durationMs - 4000) <= 50, qPrintable(QString::number(music.durationMs)));
    QCOMPARE(music.fadeInMs, qint64(500));
    QCOMPARE(music.fadeOutMs, qint64(1500));
    QCOMPARE(music.label, QStringLiteral("Calm tone"));
    QCOMPARE(music.path, libraryFolder + QLatin1Char('/') + imported().value(0));
    // On the timeline: a music lane under the main track that was not there.
    QTest::qWait(800);
    const QImage after = screenshot(desktop.home, name + QStringLiteral("-added")).copy(timeline);
    QVERIFY2(musicGreen(after) > 1000, qPrintable(QString::number(musicGreen(after))));
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY(spinUntil([&] { return storedDocument(desktop, reel->reelId).audio.empty(); }, 10000));
    QTest::qWait(800);
    const QImage undone = screenshot(desktop.home, name + QStringLiteral("-undone")).copy(timeline);
    QVERIFY2(musicGreen(undone) < 50, qPrintable(QString::number(musicGreen(undone))));
    keepLog(desktop, name);
}

void TestHostEditorSpeech::pausesAndFillersByKeyboard() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    QString error;
    const std::optional<SpeechReel> reel = seedSpeechReel(desktop, locale, &error);
    QVERIFY2(reel, qPrintable(error));
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("speech-cuts-") + locale;
    keepLog(desktop, name);
    QTest::qWait(1000);
    const SpokenClip& speech = reel->speech;
    const auto segments = [&] { return storedSegments(desktop, reel->reelId); };
    QCOMPARE(segments(), reel->segments);
    // The remove-pauses tile: after the rail's seven other tabs and the three tiles that add sound.
    toAudioTab(desktop, name, 11);
    const auto confirmByKeyboard = [&](const QString& shot) -> bool {
        const QList<XWindow> open = desktop.appWindows();
        desktop.key(QStringLiteral("Return"));
        const std::optional<XWindow> question = newWindow(desktop, open);
        if (!question) return false;
        QTest::qWait(400);
        screenshot(desktop.home, name + QLatin1Char('-') + shot);
        keysInto(*question, {QStringLiteral("Return")});
        return windowGone(desktop, *question);
    };

    // The source overwritten with random bytes (the player keeps the file it has open): FFmpeg's
    // failure is shown and the reel stays as it was.
    const QString kept = speech.path + QStringLiteral(".kept");
    QVERIFY(QFile::rename(speech.path, kept));
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 104729 + 7) % 253);
    {
        QFile broken(speech.path);
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(noise) == noise.size());
    }
    const int redBefore = errorRed(screenshot(desktop.home, name + QStringLiteral("-source-broken")), noticeArea(desktop));
    QVERIFY(confirmByKeyboard(QStringLiteral("confirm")));
    QVERIFY(spinUntil([&] {
        return errorRed(screenshot(desktop.home, name + QStringLiteral("-ffmpeg-failed")), noticeArea(desktop)) > redBefore + 300;
    }, 20000));
    QTest::qWait(1500);
    QCOMPARE(segments(), reel->segments);

    // The source back: the retry cuts each segment at its pause, 120 ms inside it.
    QVERIFY(QFile::remove(speech.path) && QFile::rename(kept, speech.path));
    QTest::qWait(4000);
    QVERIFY(confirmByKeyboard(QStringLiteral("confirm-again")));
    std::vector<cutloom::ReelSegment> cut;
    QVERIFY2(spinUntil([&] {
        cut = segments();
        return cut.size() == 4;
    }, 30000), qPrintable(rangesText(segments()) + desktop.log()));
    QTest::qWait(600);
    screenshot(desktop.home, name + QStringLiteral("-pauses-removed"));
    QCOMPARE(cut[0].id, QStringLiteral("s1"));
    QCOMPARE(cut[2].id, QStringLiteral("s2"));
    QCOMPARE(cut[0].startMs, qint64(0));
    QCOMPARE(cut[1].endMs, reel->boundaryMs);
    QCOMPARE(cut[2].startMs, reel->boundaryMs);
    QCOMPARE(cut[3].endMs, speech.durationMs);
    for (int i = 0; i < 2; ++i) {
        const cutloom::Silence pause = speech.pauses[i];
        QVERIFY2(std::abs(cut[2 * i].endMs - (pause.startMs + 120)) <= 80 && std::abs(cut[2 * i + 1].startMs - (pause.endMs - 120)) <= 80,
                 qPrintable(rangesText(cut) + QStringLiteral(" pause ") + pause.toString()));
    }
    for (const cutloom::Word& w : speech.words) {
        QVERIFY2(plays(cut, (w.startMs + w.endMs) / 2), qPrintable(w.toString() + QStringLiteral(" cut away: ") + rangesText(cut)));
    }
    // The grade goes with both pieces of the second segment (the new one plays in with a cut).
    const cutloom::ReelDocument graded = storedDocument(desktop, reel->reelId);
    for (int i = 2; i < 4; ++i) {
        const cutloom::SourceAdjustments a = graded.adjustmentsFor(cut[i].id);
        QCOMPARE(a.saturation, 0.4);
        QCOMPARE(a.contrast, 1.3);
    }
    QCOMPARE(graded.adjustmentsFor(cut[1].id).saturation, 1.0);
    // Ctrl+Z: the two segments as they were.
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return segments() == reel->segments; }, 10000), qPrintable(rangesText(segments())));
    QTest::qWait(600);
    screenshot(desktop.home, name + QStringLiteral("-pauses-undone"));

    // The filler-word tile, one on: "Um," and "uh" are cut out of their segments, nothing else.
    desktop.key(QStringLiteral("Tab"));
    QTest::qWait(300);
    screenshot(desktop.home, name + QStringLiteral("-filler-focus"));
    desktop.key(QStringLiteral("Return"));
    QVERIFY2(spinUntil([&] {
        cut = segments();
        return cut.size() == 4;
    }, 20000), qPrintable(rangesText(segments())));
    QTest::qWait(600);
    screenshot(desktop.home, name + QStringLiteral("-fillers-cut"));
    const cutloom::Word um = *speech.word(QStringLiteral("um"));
    const cutloom::Word uh = *speech.word(QStringLiteral("uh"));
    QCOMPARE(cut[0].endMs, um.startMs);
    QCOMPARE(cut[1].startMs, um.endMs);
    QCOMPARE(cut[2].endMs, uh.startMs);
    QCOMPARE(cut[3].startMs, uh.endMs);
    for (const cutloom::Word& w : speech.words) {
        const bool filler = w.text == QLatin1String("um") || w.text == QLatin1String("uh");
        QVERIFY2(plays(cut, (w.startMs + w.endMs) / 2) != filler, qPrintable(w.toString() + QStringLiteral(": ") + rangesText(cut)));
    }
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return segments() == reel->segments; }, 10000), qPrintable(rangesText(segments())));
    keepLog(desktop, name);
}

CUTLOOM_TEST_MAIN(TestHostEditorSpeech)
#include "tst_host_editor_speech.moc"
