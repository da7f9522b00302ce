// The editor's tools panel of the host program on a real X desktop (Xvfb with openbox), by the
// keyboard alone, on a project of real speech: espeak-ng speaks a script with two pauses and the
// filler words "um" and "uh", FFmpeg puts it on a plain picture, and the clip's transcript is
// seeded with the times the words are heard. The reel has two segments of the clip, the second one
// graded.
// - The audio library dialog from its tile, with a PulseAudio server of the run's own for the
//   preview: random bytes named .mp3 are refused with a notice; two tones imported at once through
//   the real file dialog are listed; the effects kind shows none of them; a search hides one and a
//   query of spaces shows both; play on the second while the first plays switches the preview (the
//   player holds only the second file open, one stream plays) and stop ends it; the tags prompt
//   stores the typed tags; delete takes an entry off the list and out of the table, its file stays;
//   and "Use" puts the other on the reel as music from 0 with its fades, seen on the timeline.
// - Pause removal: with the source overwritten by random bytes FFmpeg's failure is shown and
//   nothing is committed; with the source back the segments are cut where the pauses are, the
//   grade goes with every piece of its segment, and Ctrl+Z brings the two segments back. Then the
//   filler-word cut takes "um" and "uh" out, and Ctrl+Z again restores. The sources' volume
//   moved by a run of arrow keys on its slider is one undo step: Ctrl+Z stores the old volume.
// In English and mirrored in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_render.h"

#include "app/core/app_paths.h"
#include "app/data/query_families.h"
#include "app/model/main_track.h"
#include "app/data/transcript_repository.h"
#include "tests/support/private_pulse.h"
#include "tests/support/render_checks.h"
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
    QString rootPath;
    qint64 boundaryMs = 0;
    std::vector<cutloom::ReelSegment> segments;
    cutloom::SourceAdjustments grade;
};

// The speech project: its clip (a copy of the suite's `spoken` in the home), the transcript
// (whisper's way of writing the first filler, "Um,"), and the reel of two segments whose second is
// graded; the editor is the route to reopen. With `music`, a copy of that file is the reel's music
// from 0 to the reel's end.
std::optional<SpeechReel> seedSpeechReel(Desktop& desktop, const QString& locale, const SpokenClip& spoken, QString* error,
                                         const QString& music = {}) {
    if (!seedFinishedSetUp(desktop, locale)) {
        *error = QStringLiteral("no set-up");
        return std::nullopt;
    }
    std::optional<SpokenClip> speech = spoken;
    speech->path = desktop.home.filePath(QFileInfo(spoken.path).fileName());
    speech->wavPath = desktop.home.filePath(QFileInfo(spoken.wavPath).fileName());
    if (!QFile::copy(spoken.path, speech->path) || !QFile::copy(spoken.wavPath, speech->wavPath)) {
        *error = QStringLiteral("cannot copy the spoken clip into the home");
        return std::nullopt;
    }
    SpeechReel reel;
    reel.speech = *speech;
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Speech"), desktop.home.filePath(QStringLiteral("work"))));
    reel.projectId = project.id;
    reel.rootPath = project.rootPath;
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
    cutloom::ReelDocument document = cutloom::ReelDocument().withSourceAdjustments(QStringLiteral("s2"), reel.grade);
    if (!music.isEmpty()) {
        cutloom::AudioClip bed;
        bed.id = QStringLiteral("music");
        bed.path = desktop.home.filePath(QFileInfo(music).fileName());
        if (!QFile::copy(music, bed.path)) {
            *error = QStringLiteral("cannot copy the music into the home");
            return std::nullopt;
        }
        bed.role = cutloom::AudioRole::music;
        bed.durationMs = speech->durationMs;
        bed.volume = 0.35;
        document.audio = {bed};
    }
    await(reels.saveEdit(draft, document));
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
    // The window handles them in order.
    for (const QString& k : list) tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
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

// The listed entries of the library dialog, top to bottom: the vertical bands of its list that hold
// the accent of an entry's "Use" button, each with the accent pixels at the row's leading edge
// (the stop icon of the entry that plays). The list lies between the kinds row and the actions.
struct ListedRow {
    int top = 0;
    int leadingAccent = 0;
};
QList<ListedRow> listedRows(const QImage& shot, const XWindow& dialog, bool rtl) {
    const QRect g = dialog.geometry;
    const QRect list(g.left(), g.top() + 56, g.width(), g.height() - 56 - 64);
    const QColor accent(0xFF, 0x4D, 0x6D);
    const auto isAccent = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - accent.red()) <= 30 && std::abs(c.green() - accent.green()) <= 30 &&
               std::abs(c.blue() - accent.blue()) <= 30;
    };
    QList<ListedRow> rows;
    bool inBand = false;
    for (int y = list.top(); y <= list.bottom() && y < shot.height(); ++y) {
        int count = 0;
        for (int x = list.left(); x <= list.right() && x < shot.width(); ++x) count += isAccent(x, y) ? 1 : 0;
        // A row of the filled button holds tens of accent pixels; the stop icon alone a few.
        const bool band = count >= 20;
        if (band && !inBand) rows.append(ListedRow{y, 0});
        inBand = band;
    }
    for (ListedRow& row : rows) {
        const int lead = g.width() / 8;
        for (int y = row.top - 6; y < row.top + 30; ++y) {
            for (int i = 0; i < lead; ++i) {
                const int x = rtl ? g.right() - i : g.left() + i;
                if (y >= 0 && y < shot.height() && x >= 0 && x < shot.width()) row.leadingAccent += isAccent(x, y) ? 1 : 0;
            }
        }
    }
    return rows;
}

// The audio library's entries of a kind as the dialog lists them (newest first), read from the
// program's database.
QList<cutloom::AudioLibraryRow> libraryEntries(const Desktop& desktop, const QString& kind) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::AudioLibraryRepository repo(&db);
    const auto query = repo.watchSearch(kind, QString());
    spinUntil([&] { return query->hasValue() || query->hasError(); }, 5000);
    return query->hasValue() ? *query->value() : QList<cutloom::AudioLibraryRow>();
}

// The files the program holds open (its players keep the file they play open).
QStringList openFiles(const Desktop& desktop) {
    QStringList out;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(desktop.host.processId());
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        out << fd.symLinkTarget();
    }
    return out;
}

// The streams that play into the private sound server now (paused ones are corked).
int playingStreams() {
    const QString listing = tool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    return int(listing.count(QStringLiteral("Corked: no")));
}

}  // namespace

class TestHostEditorSpeech : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (espeakPath().isEmpty()) QSKIP("espeak-ng is not installed: the speech project cannot be spoken");
        // The speech and the two tones of every case, made once; each case works on copies.
        speech_ = makeSpokenClip(media_.path(), QStringLiteral("speech"), script(), &error_);
        QVERIFY2(speech_, qPrintable(error_));
        // Two tones longer than the reel (the preview still plays when it is looked at).
        ClipSpec toneSpec;
        toneSpec.content = ClipContent::Audio;
        toneSpec.durationMs = 30000;
        toneSpec.channels = 1;
        toneSpec.container = QStringLiteral("wav");
        QVERIFY2(!makeClip(media_.path(), QStringLiteral("Calm tone"), toneSpec, &error_).isEmpty(), qPrintable(error_));
        toneSpec.toneHz = 880;
        QVERIFY2(!makeClip(media_.path(), QStringLiteral("Tide bell"), toneSpec, &error_).isEmpty(), qPrintable(error_));
    }
    void libraryTrackByKeyboard_data();
    void libraryTrackByKeyboard();
    void pausesAndFillersByKeyboard_data() { libraryTrackByKeyboard_data(); }
    void pausesAndFillersByKeyboard();
    void pausesRemovedThenRendered_data() { libraryTrackByKeyboard_data(); }
    void pausesRemovedThenRendered();

private:
    // F6 to the side panel's rail, Tab and Space to its audio tab, then Tab `tabs` times on.
    static void toAudioTab(Desktop& desktop, const QString& shot, int tabs);
    PrivatePulse pulse_;
    QString error_;
    TempDir media_;
    std::optional<SpokenClip> speech_;
};

void TestHostEditorSpeech::libraryTrackByKeyboard_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

void TestHostEditorSpeech::toAudioTab(Desktop& desktop, const QString& shot, int tabs) {
    desktop.key(QStringLiteral("F6"));
    desktop.key(QStringLiteral("Tab"));
    desktop.key(QStringLiteral("space"));
    // The audio tab's page shown before the keys walk it.
    const XWindow window = desktop.mainWindow();
    screenStill(window.geometry);
    screenshot(desktop.home, shot + QStringLiteral("-audio-tab"));
    for (int i = 0; i < tabs; ++i) desktop.key(QStringLiteral("Tab"));
    screenStill(window.geometry);
    screenshot(desktop.home, shot + QStringLiteral("-tile-focus"));
}

void TestHostEditorSpeech::libraryTrackByKeyboard() {
    QFETCH(QString, locale);
    const bool rtl = locale == QLatin1String("ar");
    QVERIFY2(pulse_.start(&error_), qPrintable(error_));
    Desktop desktop(false);
    desktop.extra.insert(QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("PULSE_SERVER"));
    desktop.extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("pulse"));
    QString error;
    const std::optional<SpeechReel> reel = seedSpeechReel(desktop, locale, *speech_, &error);
    QVERIFY2(reel, qPrintable(error));
    for (const QString& tone : {QStringLiteral("Calm tone.wav"), QStringLiteral("Tide bell.wav")}) {
        QVERIFY2(QFile::copy(media_.filePath(tone), desktop.home.filePath(tone)), qPrintable(tone));
    }
    QByteArray noise(6000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    desktop.home.writeFile(QStringLiteral("Muddled noise.mp3"), noise);
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("speech-library-") + locale;
    keepLog(desktop, name);
    // The editor drawn, before the empty timeline is looked at.
    screenStill();
    const QRect timeline = timelineArea(desktop);
    QCOMPARE(musicGreen(screenshot(desktop.home, name + QStringLiteral("-before")).copy(timeline)), 0);

    // The library tile is the first of the tab's page, after the rail's seven other tabs.
    toAudioTab(desktop, name, 8);
    QList<XWindow> windows = desktop.appWindows();
    desktop.key(QStringLiteral("Return"));
    const std::optional<XWindow> dialog = newWindow(desktop, windows);
    QVERIFY2(dialog, "no audio library dialog");
    screenStill(dialog->geometry);

    screenshot(desktop.home, name + QStringLiteral("-dialog"));
    const QString libraryFolder = desktop.support() + QStringLiteral("/audio");
    const auto rows = [&](const QString& shot) { return listedRows(screenshot(desktop.home, name + QLatin1Char('-') + shot), *dialog, rtl); };
    const auto showsRows = [&](int count, const QString& shot) {
        return spinUntil([&] { return rows(shot).size() == count; }, 10000);
    };
    const auto keys = [&](const QStringList& list) { keysInto(*dialog, list); };
    const auto typed = [](const QString& text) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    };

    // The focus is on the kind shown (Tab passes the group's other kinds, the arrows move in it);
    // past the search field to the import button, whose file dialog takes typed names.
    const auto importByKeyboard = [&](const QStringList& texts, const QString& shot) -> bool {
        const QList<XWindow> open = desktop.appWindows();
        keys({QStringLiteral("Return")});
        const std::optional<XWindow> picker = newWindow(desktop, open);
        if (!picker) return false;
        // The file dialog has listed its folder; after each Return it has followed (into the
        // folder typed, or away).
        screenStill(picker->geometry);
        for (const QString& text : texts) {
            keysInto(*picker, {QStringLiteral("ctrl+a")});
            typed(text);
            screenStill(picker->geometry);
            screenshot(desktop.home, name + QLatin1Char('-') + shot);
            keysInto(*picker, {QStringLiteral("Return")});
            screenStill(picker->geometry);
        }
        return windowGone(desktop, *picker);
    };
    keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    const int redBefore = errorRed(screenshot(desktop.home, name + QStringLiteral("-import-focus")), noticeArea(desktop));
    const auto musicEntries = [&](int count) {
        QList<cutloom::AudioLibraryRow> entries;
        spinUntil([&] {
            entries = libraryEntries(desktop, QStringLiteral("music"));
            return entries.size() == count;
        }, 15000);
        return entries;
    };
    // Three files in one pick (the file dialog's folder first, then the names), random bytes named
    // .mp3 the second: the first tone is listed, the notice tells, the third is not imported (the
    // copy of the refused file stays in the library folder, without a row).
    QVERIFY(importByKeyboard({desktop.home.path(), QStringLiteral("\"Calm tone.wav\" \"Muddled noise.mp3\" \"Tide bell.wav\"")},
                             QStringLiteral("picker-three")));
    QVERIFY(spinUntil([&] {
        return errorRed(screenshot(desktop.home, name + QStringLiteral("-noise-refused")), noticeArea(desktop)) > redBefore + 300;
    }, 15000));
    QList<cutloom::AudioLibraryRow> music = musicEntries(1);
    QCOMPARE(music.size(), 1);
    QCOMPARE(music[0].title, QStringLiteral("Calm tone"));
    QCOMPARE(QDir(libraryFolder).entryList({QStringLiteral("*_Muddled noise.mp3")}, QDir::Files).size(), 1);
    QVERIFY(QDir(libraryFolder).entryList({QStringLiteral("*_Tide bell.wav")}, QDir::Files).isEmpty());
    QVERIFY(showsRows(1, QStringLiteral("first-imported")));
    // The third again, alone: both tones listed, newest first.
    QVERIFY(importByKeyboard({desktop.home.filePath(QStringLiteral("Tide bell.wav"))}, QStringLiteral("picker-again")));
    music = musicEntries(2);
    QCOMPARE(music.size(), 2);
    QVERIFY(showsRows(2, QStringLiteral("imported")));
    QCOMPARE(music[0].title, QStringLiteral("Tide bell"));
    const cutloom::AudioLibraryRow first = music[0];
    const cutloom::AudioLibraryRow second = music[1];

    // From the import button past the close button round to the kind shown; the arrow towards the
    // next kind shows the effects, none of them. A search there for one of the tones finds none,
    // and Enter in the field keeps the kind. Back to music, the search shows only that tone; a
    // query of spaces shows both.
    const QString next = rtl ? QStringLiteral("Left") : QStringLiteral("Right");
    const QString back = rtl ? QStringLiteral("Right") : QStringLiteral("Left");
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), next});
    QVERIFY(showsRows(0, QStringLiteral("effects")));
    keys({QStringLiteral("Tab")});
    typed(QStringLiteral("bell"));
    keys({QStringLiteral("Return")});
    QVERIFY2(screenStill(dialog->geometry), "the dialog did not settle after Enter in the search");
    QVERIFY(rows(QStringLiteral("effects-searched")).isEmpty());
    keys({QStringLiteral("shift+Tab"), back});
    QVERIFY(showsRows(1, QStringLiteral("searched")));
    keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    typed(QStringLiteral("   "));
    QVERIFY(showsRows(2, QStringLiteral("spaces")));

    // Play on the first entry, then on the second: the preview switches (one stream plays, the
    // player holds only the second file), the stop mark moves; stop ends the sound.
    const auto holds = [&](const cutloom::AudioLibraryRow& e) { return openFiles(desktop).contains(e.path); };
    keys({QStringLiteral("Tab"), QStringLiteral("space")});
    const auto playState = [&] {
        const QString streams = tool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        QStringList media;
        for (const QString& f : openFiles(desktop)) {
            if (f.endsWith(QLatin1String(".wav"))) media << f;
        }
        return QStringLiteral("playing %1, open %2; ").arg(playingStreams()).arg(media.join(',')) +
               streams.simplified().left(600);
    };
    QVERIFY2(spinUntil([&] { return holds(first) && playingStreams() == 1; }, 10000), qPrintable(playState()));
    // The list shows the stop mark where the sound plays: on the first row, on the second, on none.
    QList<ListedRow> shown;
    const auto marks = [&](const QString& shot, int firstAccent, int secondAccent) {
        return spinUntil([&] {
            shown = rows(shot);
            return shown.size() == 2 && (shown[0].leadingAccent > 20) == (firstAccent > 0) &&
                   (shown[1].leadingAccent > 20) == (secondAccent > 0) && (firstAccent > 0 || shown[0].leadingAccent == 0) &&
                   (secondAccent > 0 || shown[1].leadingAccent == 0);
        }, 10000);
    };
    QVERIFY2(marks(QStringLiteral("first-plays"), 1, 0), "the first row shows no stop mark");
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].leadingAccent > 20 && shown[1].leadingAccent == 0);
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QVERIFY2(spinUntil([&] { return holds(second) && !holds(first); }, 10000), qPrintable(playState()));
    // The first stream's end reaches the sound server.
    QVERIFY2(spinUntil([&] { return playingStreams() == 1; }, 10000), qPrintable(playState()));
    QCOMPARE(playingStreams(), 1);
    QVERIFY2(marks(QStringLiteral("second-plays"), 0, 1), "the stop mark did not move to the second row");
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].leadingAccent == 0 && shown[1].leadingAccent > 20);
    keys({QStringLiteral("space")});
    QVERIFY(spinUntil([&] { return playingStreams() == 0; }, 10000));
    QVERIFY2(marks(QStringLiteral("stopped"), 0, 0), "a stop mark stayed after the sound stopped");
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].leadingAccent == 0 && shown[1].leadingAccent == 0);

    // The tags prompt from the second entry's tags button: the typed tags are stored.
    windows = desktop.appWindows();
    keys({QStringLiteral("Tab"), QStringLiteral("space")});
    const std::optional<XWindow> prompt = newWindow(desktop, windows);
    QVERIFY2(prompt, "no tags prompt");
    QVERIFY2(windowActive(prompt->id), "the tags prompt did not get the keyboard");
    typed(QStringLiteral("calm piano"));
    screenStill(prompt->geometry);
    screenshot(desktop.home, name + QStringLiteral("-tags-prompt"));
    keysInto(*prompt, {QStringLiteral("Return")});
    QVERIFY(windowGone(desktop, *prompt));
    QVERIFY(spinUntil([&] {
        const auto entries = libraryEntries(desktop, QStringLiteral("music"));
        return entries.size() == 2 && entries[1].tags == QLatin1String("calm piano");
    }, 10000));
    screenStill(dialog->geometry);
    screenshot(desktop.home, name + QStringLiteral("-tagged"));

    // Delete on the first entry (back from the second's tags past its play and the first's "Use"):
    // the list and the table lose it, its file stays in the audio folder.
    keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("space")});
    QVERIFY(spinUntil([&] { return libraryEntries(desktop, QStringLiteral("music")).size() == 1; }, 10000));
    QVERIFY(showsRows(1, QStringLiteral("deleted")));
    QCOMPARE(libraryEntries(desktop, QStringLiteral("music")).value(0).id, second.id);
    QVERIFY(QFileInfo(first.path).isFile());

    // The focus stays on the delete button, now of the entry left; Tab to its "Use": the dialog
    // closes with a music clip from 0 with its fades, under the reel.
    keys({QStringLiteral("Tab")});
    screenStill(dialog->geometry);
    screenshot(desktop.home, name + QStringLiteral("-use-focus"));
    keys({QStringLiteral("Return")});
    QVERIFY(windowGone(desktop, *dialog));
    std::vector<cutloom::AudioClip> audio;
    QVERIFY2(spinUntil([&] {
        audio = storedDocument(desktop, reel->reelId).audio;
        return !audio.empty();
    }, 15000), qPrintable(desktop.log()));
    QCOMPARE(int(audio.size()), 1);
    const cutloom::AudioClip clip = audio.front();
    QCOMPARE(int(clip.role), int(cutloom::AudioRole::music));
    QCOMPARE(clip.startMs, qint64(0));
    // Longer than the reel: it ends with the reel.
    QVERIFY2(std::abs(clip.durationMs - reel->speech.durationMs) <= 50, qPrintable(QString::number(clip.durationMs)));
    QCOMPARE(clip.fadeInMs, qint64(500));
    QCOMPARE(clip.fadeOutMs, qint64(1500));
    QCOMPARE(clip.label, second.title);
    QCOMPARE(clip.path, second.path);
    QVERIFY(clip.path.startsWith(libraryFolder + QLatin1Char('/')));
    // On the timeline: a music lane under the main track that was not there.
    QImage after;
    spinUntil([&] {
        after = screenshot(desktop.home, name + QStringLiteral("-added")).copy(timeline);
        return musicGreen(after) > 1000;
    }, 15000);
    QVERIFY2(musicGreen(after) > 1000, qPrintable(QString::number(musicGreen(after))));
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY(spinUntil([&] { return storedDocument(desktop, reel->reelId).audio.empty(); }, 10000));
    QImage undone;
    spinUntil([&] {
        undone = screenshot(desktop.home, name + QStringLiteral("-undone")).copy(timeline);
        return musicGreen(undone) < 50;
    }, 15000);
    QVERIFY2(musicGreen(undone) < 50, qPrintable(QString::number(musicGreen(undone))));
    keepLog(desktop, name);
    pulse_.stop();
}

void TestHostEditorSpeech::pausesAndFillersByKeyboard() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    QString error;
    const std::optional<SpeechReel> reel = seedSpeechReel(desktop, locale, *speech_, &error);
    QVERIFY2(reel, qPrintable(error));
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("speech-cuts-") + locale;
    keepLog(desktop, name);
    screenStill();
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
        screenStill(question->geometry);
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
    // The notice goes after its few seconds; by then a commit the failure made would be stored.
    QVERIFY2(spinUntil([&] { return errorRed(grabScreen(), noticeArea(desktop)) <= redBefore + 300; }, 20000),
             "the failure's notice did not go");
    QCOMPARE(segments(), reel->segments);

    // The source back: the retry cuts each segment at its pause, 120 ms inside it.
    QVERIFY(QFile::remove(speech.path) && QFile::rename(kept, speech.path));
    QVERIFY(confirmByKeyboard(QStringLiteral("confirm-again")));
    std::vector<cutloom::ReelSegment> cut;
    QVERIFY2(spinUntil([&] {
        cut = segments();
        return cut.size() == 4;
    }, 30000), qPrintable(rangesText(segments()) + desktop.log()));
    screenStill();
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
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-pauses-undone"));

    // The filler-word tile, one on: "Um," and "uh" are cut out of their segments, nothing else.
    desktop.key(QStringLiteral("Tab"));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-filler-focus"));
    desktop.key(QStringLiteral("Return"));
    QVERIFY2(spinUntil([&] {
        cut = segments();
        return cut.size() == 4;
    }, 20000), qPrintable(rangesText(segments())));
    screenStill();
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

    // The sources' volume: from the filler tile past the section's header and the mute switch to
    // the slider; a run of arrow presses towards the louder end moves it as one drag, and one
    // Ctrl+Z stores the old volume.
    const auto volume = [&] { return storedDocument(desktop, reel->reelId).mix.sourceVolume; };
    QCOMPARE(volume(), 1.0);
    for (int i = 0; i < 3; ++i) desktop.key(QStringLiteral("Tab"));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-volume-focus"));
    const QString louder = locale == QLatin1String("ar") ? QStringLiteral("Left") : QStringLiteral("Right");
    // One run of xdotool: the presses come as a quick run of keys, as a held key would.
    typeKeys(desktop, repeated(louder, 5));
    QVERIFY2(spinUntil([&] { return std::abs(volume() - 1.1) < 0.005; }, 10000), qPrintable(QString::number(volume())));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-volume-moved"));
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return volume() == 1.0; }, 10000), qPrintable(QString::number(volume())));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-volume-undone"));
    QCOMPARE(segments(), reel->segments);
    keepLog(desktop, name);
}

// A reel whose music runs to its end: the pauses removed by keys, then the Render button. The music
// ends with the shorter main track, and the rendered file lasts the main track with its picture to
// the last frame (FFmpeg's blackdetect finds no black stretch with the music playing on).
void TestHostEditorSpeech::pausesRemovedThenRendered() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    QString error;
    const std::optional<SpeechReel> reel =
        seedSpeechReel(desktop, locale, *speech_, &error, media_.filePath(QStringLiteral("Calm tone.wav")));
    QVERIFY2(reel, qPrintable(error));
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("speech-render-") + locale;
    keepLog(desktop, name);
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-before"));
    toAudioTab(desktop, name, 11);
    const QList<XWindow> open = desktop.appWindows();
    desktop.key(QStringLiteral("Return"));
    const std::optional<XWindow> question = newWindow(desktop, open);
    QVERIFY2(question, "the remove-pauses tile asked nothing");
    keysInto(*question, {QStringLiteral("Return")});
    QVERIFY(windowGone(desktop, *question));
    QVERIFY2(spinUntil([&] { return storedSegments(desktop, reel->reelId).size() == 4; }, 30000),
             qPrintable(rangesText(storedSegments(desktop, reel->reelId)) + desktop.log()));
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-pauses-removed"));

    // The music now ends where the main track does, well before the reel's old end.
    const std::optional<cutloom::ReelDraft> draft = storedDraft(desktop, reel->reelId);
    QVERIFY(draft.has_value());
    const cutloom::ReelDocument document = storedDocument(desktop, reel->reelId);
    const qint64 end = cutloom::MainTrack::build(*draft, document).placedEndMs();
    QVERIFY2(end < reel->speech.durationMs - 1500, qPrintable(QString::number(end)));
    QCOMPARE(int(document.audio.size()), 1);
    QCOMPARE(document.audio.front().startMs + document.audio.front().durationMs, end);

    const QString fail = startRender(desktop, locale == QLatin1String("ar"), desktop.home, name);
    QVERIFY2(fail.isEmpty(), qPrintable(fail));
    QString rendered;
    QVERIFY2(spinUntil([&] {
                 const std::optional<cutloom::ReelRow> row = storedReel(desktop, reel->reelId);
                 if (!row || !row->lastRenderPath || !QFileInfo(*row->lastRenderPath).isFile()) return false;
                 rendered = *row->lastRenderPath;
                 return true;
             }, 120000),
             qPrintable(QStringLiteral("the render did not finish\n") + desktop.log().right(3000)));
    QCOMPARE(QFileInfo(rendered).absolutePath(), QFileInfo(cutloom::ProjectFolders{reel->rootPath}.renders()).absoluteFilePath());
    screenStill();
    screenshot(desktop.home, name + QStringLiteral("-rendered"));

    const QString wrong = cutloom::test::pictureToTheEnd(rendered, end, 100);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    keepLog(desktop, name);
}

CUTLOOM_TEST_MAIN(TestHostEditorSpeech)
#include "tst_host_editor_speech.moc"
