// The editor of the host program on a real X desktop (Xvfb with openbox), on a reel cut from one
// recording: a hook (1.5–3.5 s of the file) and a clip after it (4.0–6.0 s), with one overlay track.
// Driven as a user drives it: a split at the playhead, then Play, moves the playhead on with the
// picture; a click on the ruler while the hook plays puts the playhead where it was clicked and it
// goes on from there; with the window over the whole screen, a real click on Play and then S cuts
// the playing hook, and Shift+F10 on a clip low in the timeline, over a task bar, opens a menu that
// lies whole on the screen's free area; F6 and Shift+F6 go round the panes, and the context-menu key and Shift+F10 open the
// preview's, the timeline's and a track header's menu at the focused item; a text and an audio
// clip are selected, turned off and deleted by keys alone, in English and Arabic, also with the focus
// on the Play button or in the inspector; the window opens whole on a small screen with a task bar,
// also after a run the user maximised.
//
// Where things stand is read from the screen: the tiles by their colours, the playhead as the white
// line down the lanes, a menu as a new window of the program.

#include "tests/host/host_waits.h"

namespace {

const QColor kHook{147, 104, 26};
const QColor kClip{41, 98, 142};

// The recording the reels are cut from, made once for the suite.
// Long enough for a clip that plays on for many seconds (see splitWhilePlayingAfterAClickOnPlay).
constexpr qint64 kRecordingMs = 20500;
constexpr qint64 kLongClipEndMs = 20000;

QString makeRecording(const QString& folder) {
    return makeClip(folder, QStringLiteral("recording"),
                    ClipSpec{.width = 320, .height = 240, .durationMs = kRecordingMs, .fps = 30});
}

// The reel, reopened by the start's offer, over a copy of `recording`; gives its id. With
// `clips`, a text track (a text at 0.5–1.5 s, the top lane) and an audio track (the recording's
// sound at 0–2 s, the bottom lane) besides the overlay track.
QString seedHookReel(Desktop& desktop, const QString& recording, const QString& locale = QStringLiteral("en"),
                     bool clips = false, qint64 clipEndMs = 6000) {
    const QString support = desktop.support();
    if (!seedFinishedSetUp(desktop, locale)) return {};
    const QString clip = desktop.home.filePath(QFileInfo(recording).fileName());
    if (!QFile::copy(recording, clip)) return {};
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Talk"), desktop.home.filePath(QStringLiteral("work"))));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"),
                                                               .title = QStringLiteral("recording")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = kRecordingMs, .width = 320, .height = 240,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Hook reel"),
                                                      cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("hook"), .assetId = asset.id,
                                           .type = cutloom::SegmentType::hook, .startMs = 1500, .endMs = 3500},
                      cutloom::ReelSegment{.id = QStringLiteral("clip"), .assetId = asset.id, .startMs = 4000,
                                           .endMs = clipEndMs}};
    cutloom::ReelDocument document;
    cutloom::TimelineTrack overlays;
    overlays.id = QStringLiteral("v1");
    overlays.kind = cutloom::TrackKind::video;
    overlays.name = QStringLiteral("Overlays");
    document.tracks = {overlays};
    if (clips) {
        cutloom::TimelineTrack texts;
        texts.id = QStringLiteral("t1");
        texts.kind = cutloom::TrackKind::text;
        texts.name = QStringLiteral("Texts");
        cutloom::TimelineTrack sound;
        sound.id = QStringLiteral("au1");
        sound.kind = cutloom::TrackKind::audio;
        sound.name = QStringLiteral("Sound");
        document.tracks = {overlays, texts, sound};
        cutloom::TextClip text;
        text.id = QStringLiteral("T1");
        text.trackId = texts.id;
        text.text = QStringLiteral("Hello");
        text.startMs = 500;
        text.endMs = 1500;
        document.texts = {text};
        cutloom::AudioClip audio;
        audio.id = QStringLiteral("A1");
        audio.trackId = sound.id;
        audio.path = clip;
        audio.role = cutloom::AudioRole::music;
        audio.label = QStringLiteral("recording");
        audio.startMs = 0;
        audio.durationMs = 2000;
        document.audio = {audio};
    }
    await(reels.saveEdit(draft, document));
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return draft.id;
}

// The timeline as the screen shows it: where reel times are, the ruler and the lanes.
struct Lanes {
    QRect hook;
    QRect clip;
    double pixelsPerSecond = 0;
    int xAt(double seconds) const { return hook.left() + int(std::lround(seconds * pixelsPerSecond)); }
    double secondsAt(int x) const { return (x - hook.left()) / pixelsPerSecond; }
};

// A tile of one colour: the rows where that colour runs at least 40 px wide (stray pixels of the
// colour in the picture do not count).
QRect tileBox(const QImage& shot, const QColor& colour) {
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool same = std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6 &&
                              std::abs(c.blue() - colour.blue()) <= 6;
            run = same ? run + 1 : 0;
            if (run >= 40) box = box.united(QRect(x - run + 1, y, run, 1));
        }
    }
    return box;
}

std::optional<Lanes> findLanes(const QImage& shot) {
    Lanes lanes;
    lanes.hook = tileBox(shot, kHook);
    lanes.clip = tileBox(shot, kClip);
    if (lanes.hook.width() < 40 || lanes.clip.width() < 40) return std::nullopt;
    // The hook is 2 s long and the clip starts right after it.
    lanes.pixelsPerSecond = (lanes.clip.left() - lanes.hook.left()) / 2.0;
    return lanes;
}

// The playhead: the white column down the empty lane area under the main lane.
std::optional<int> playheadX(const QImage& shot, const Lanes& lanes) {
    const int top = lanes.hook.bottom() + 20;
    const int bottom = top + 60;
    std::optional<int> best;
    int bestCount = 0;
    for (int x = lanes.hook.left() - 3; x <= lanes.clip.right() + 3; ++x) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            best = x;
        }
    }
    return bestCount >= 50 ? best : std::nullopt;
}

// The screen's size as the X server gives it; empty while it does not answer. (A screenshot is no
// way to learn it: on a busy machine taking one can outlast the tools' time limit.)
QSize screenSize() {
    const QStringList size =
        tool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].trimmed().toInt()) : QSize();
}

// The part of the screen the window manager gives to windows: all of it, less what a panel keeps.
QRect workArea() {
    const QString info = tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList numbers = info.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.size() < 4) return {};
    return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(),
                 numbers[3].trimmed().toInt());
}

// A task bar along the bottom of the screen that keeps its 32 px for itself, as a desktop's panel
// does; true once the window manager has taken that room from the windows.
bool startBottomPanel(Desktop& desktop) {
    const auto reserved = [] {
        const QSize screen = screenSize();
        const QRect area = workArea();
        return screen.isValid() && area.isValid() && area.height() <= screen.height() - 32;
    };
    // The desktop starts once its window manager has given windows their room (a panel that comes
    // up before keeps none); if the panel's room is still not taken after a while, on a busy
    // machine, it is started afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (desktop.trayer.state() != QProcess::NotRunning) {
            desktop.trayer.terminate();
            if (!desktop.trayer.waitForFinished(3000)) desktop.trayer.kill();
            desktop.trayer.waitForFinished(1000);
        }
        desktop.trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
                                                        QStringLiteral("32"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
        if (spinUntil(reserved, 20000)) return true;
    }
    return false;
}

// The main window over the work area (less its title bar), as a user keeps it maximised; true
// once the window manager has put it there and the editor has laid itself out again.
bool fillScreen(const Desktop& desktop) {
    if (!screenStill()) return false;
    const QRect area = workArea().isValid() ? workArea() : QRect(QPoint(0, 0), screenSize());
    const QString id = desktop.mainWindow().id;
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QString::number(area.x()), QString::number(area.y())});
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, QString::number(area.width()),
                                     QString::number(area.height() - 20)});
    const bool placed = spinUntil([&] {
        const XWindow w = desktop.mainWindow();
        return w.geometry.width() == area.width() && w.geometry.height() >= area.height() - 80 &&
               w.geometry.left() <= area.left() + 8 && w.geometry.top() <= area.top() + 40;
    }, 15000);
    return placed && screenStill();
}

// The window with the frame its window manager put round it (the title bar above all); empty while
// the manager has not said.
QRect framedGeometry(const XWindow& window) {
    const QString info = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList numbers = info.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.size() < 4) return {};
    return window.geometry.adjusted(-numbers[0].trimmed().toInt(), -numbers[2].trimmed().toInt(), numbers[1].trimmed().toInt(),
                                    numbers[3].trimmed().toInt());
}

QString describe(const QRect& r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The transport's Play button: the filled accent disc in the row under the picture, which stands
// 130 px above the main lane (the timeline's toolbar, ruler and overlay lane between), in the middle
// third of the screen (the inspector's switches and sliders, right of it, share the colour).
QRect playButtonBox(const QImage& shot, const Lanes& lanes, int lanesAbove = 1) {
    // Each lane above the main one beyond the first (36 px) lifts the row as much.
    const QRect area(shot.width() / 3, lanes.hook.top() - 150 - 36 * (lanesAbove - 1), shot.width() / 3, 40);
    // Its colour, or the lighter one it takes under the pointer.
    const QImage part = shot.copy(area);
    const QRect box = colourBox(part, QColor(0xFF, 0x4D, 0x6D), 8).first | colourBox(part, QColor(0xFF, 0x7A, 0x59), 8).first;
    return box.translated(area.topLeft());
}

// The program's menu that opened since `before` was taken.
std::optional<XWindow> newMenu(const Desktop& desktop, const QList<XWindow>& before) {
    std::optional<XWindow> menu;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(),
                                           [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.height() > 60 && w.geometry.width() < 600) {
                menu = w;
                return true;
            }
        }
        return false;
    }, 5000);
    return menu;
}

bool menuGone(const Desktop& desktop, const XWindow& menu) {
    return spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.id == menu.id && w.viewable) return false;
        }
        return true;
    }, 5000);
}

QString describe(const QList<double>& seconds) {
    QStringList seen;
    for (double s : seconds) seen << QString::number(s, 'f', 2);
    return seen.join(' ');
}

}  // namespace

class TestHostEditorKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(media_.isValid());
        recording_ = makeRecording(media_.path());
        QVERIFY2(!recording_.isEmpty(), "the recording was not made");
    }

    // A split one second into the hook, then Play: the playhead goes on through the right part of
    // the cut hook (not standing at the cut while the picture plays) and into the clip.
    void splitThenPlayMovesThePlayhead() {
        Desktop desktop(false);
        const QString reelId = seedHookReel(desktop, recording_);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("split-open")))).has_value(); }));
        desktop.key(QStringLiteral("shift+Right"));
        QVERIFY(spinUntil([&] {
            const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("split-at")), *lanes);
            return x && std::abs(*x - lanes->xAt(1.0)) <= 3;
        }, 10000));
        desktop.key(QStringLiteral("s"));
        QVERIFY2(spinUntil([&] {
                     const std::optional<cutloom::ReelDraft> cut = storedDraft(desktop, reelId);
                     return cut && cut->segments.size() == 3;
                 }, 15000),
                 "the hook was not split at the playhead");
        desktop.key(QStringLiteral("space"));
        QElapsedTimer playing;
        playing.start();
        QList<double> seen;
        QList<double> taken;  // seconds since Space, when each picture was taken
        const bool intoClip = spinUntil([&] {
            const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("split-play")), *lanes);
            if (!x) return false;
            seen << lanes->secondsAt(*x);
            taken << playing.elapsed() / 1000.0;
            return seen.back() > 2.2;
        }, 15000);
        keepLog(desktop, QStringLiteral("split-play"));
        QVERIFY2(intoClip, qPrintable(describe(seen)));
        // Played through the cut at the pace of playback: between two pictures the playhead never
        // went on further than the time between them (a jump over the second part would).
        for (qsizetype i = 1; i < seen.size(); ++i) {
            QVERIFY2(seen[i] - seen[i - 1] <= taken[i] - taken[i - 1] + 0.3,
                     qPrintable(describe(seen) + QStringLiteral(" at %1 s and %2 s").arg(taken[i - 1]).arg(taken[i])));
        }
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()), qPrintable(describe(seen)));
        QVERIFY2(!desktop.log().contains(QLatin1String("refused")), qPrintable(desktop.log()));
        // The cut is in the reel where it was made.
        const std::optional<cutloom::ReelDraft> stored = storedDraft(desktop, reelId);
        QVERIFY(stored && stored->segments.size() == 3);
    }

    // Playing in the hook, a click on the ruler at 3 s (in the clip): the playhead stands there and
    // plays on from there, never showing a time that was not chosen (the clip's time in the file,
    // say). A busy machine may take the click late: until then the hook plays on as before.
    void seekFromTheHookWhilePlaying() {
        Desktop desktop(false);
        const QString reelId = seedHookReel(desktop, recording_);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("seek-open")))).has_value(); }));
        desktop.key(QStringLiteral("space"));
        QVERIFY(spinUntil([&] {
            const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("seek-playing")), *lanes);
            return x && lanes->secondsAt(*x) > 0.3;
        }, 10000));
        // The ruler runs just above the lanes.
        desktop.clickAt(QPoint(lanes->xAt(3.0), lanes->hook.top() - 50));
        QElapsedTimer sinceClick;
        sinceClick.start();
        QList<double> seen;
        QList<double> played;  // seconds since the click, when each picture was taken
        qsizetype landed = -1;
        const bool movedOn = spinUntil([&] {
            const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("seek-after")), *lanes);
            if (!x) return false;
            seen << lanes->secondsAt(*x);
            played << sinceClick.elapsed() / 1000.0;
            if (landed < 0 && seen.back() > 2.9) landed = seen.size() - 1;
            return landed >= 0 && seen.back() > seen[landed] + 0.1;
        }, 15000);
        keepLog(desktop, QStringLiteral("seek-after"));
        QVERIFY2(movedOn, qPrintable(describe(seen)));
        // Before the click took: the hook playing; from then: 3 s on, in order, within the reel.
        for (qsizetype i = 0; i < landed; ++i) QVERIFY2(seen[i] < 2.3, qPrintable(describe(seen)));
        // Where the click took, playing on from 3 s for no longer than the picture took to come.
        QVERIFY2(seen[landed] < 3.3 + played[landed], qPrintable(describe(seen) + QStringLiteral(" after %1 s").arg(played[landed])));
        const QList<double> after = seen.mid(landed);
        QVERIFY2(std::is_sorted(after.begin(), after.end()) && after.back() <= 4.05, qPrintable(describe(seen)));
    }

    void splitWhilePlayingAfterAClickOnPlay_data() { addLocaleRows(); }

    // The window over the whole screen; a real click on the transport's Play starts the hook
    // playing and leaves the focus on that button; S then cuts the piece at the playhead while it
    // plays, as it does after a click on the ruler.
    void splitWhilePlayingAfterAClickOnPlay() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        // The clip plays on for 16 s after the hook, so that S still lands inside the reel when a
        // busy machine takes seconds between the screenshot that saw it playing and the key.
        const QString reelId = seedHookReel(desktop, recording_, locale, false, kLongClipEndMs);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        QVERIFY(fillScreen(desktop));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("play-open-") + locale))).has_value(); }));
        QRect play;
        QVERIFY(spinUntil([&] {
            play = playButtonBox(screenshot(desktop.home, QStringLiteral("play-find-") + locale), *lanes);
            return play.width() >= 20 && play.height() >= 20;
        }, 10000));
        desktop.clickAt(play.center());
        QVERIFY2(spinUntil([&] {
                     const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("play-playing-") + locale), *lanes);
                     return x && lanes->secondsAt(*x) > 0.3;
                 }, 10000),
                 "a click on Play did not start the playback");
        desktop.key(QStringLiteral("s"));
        const bool cut = spinUntil([&] {
            const std::optional<cutloom::ReelDraft> stored = storedDraft(desktop, reelId);
            return stored && stored->segments.size() == 3;
        }, 15000);
        screenshot(desktop.home, QStringLiteral("play-after-s-") + locale);
        keepLog(desktop, QStringLiteral("play-s-") + locale);
        QVERIFY2(cut, "S after a click on Play did not split the playing hook");
        // One piece (the hook, or the clip when a busy machine took the key late) was cut into two
        // pieces of the recording that meet where it was cut; the other is as it was.
        const auto pieces = storedDraft(desktop, reelId)->segments;
        const bool hookCut = pieces[0].startMs == 1500 && pieces[0].endMs == pieces[1].startMs && pieces[1].endMs == 3500 &&
                             pieces[2].startMs == 4000 && pieces[2].endMs == kLongClipEndMs;
        const bool clipCut = pieces[0].startMs == 1500 && pieces[0].endMs == 3500 && pieces[1].startMs == 4000 &&
                             pieces[1].endMs == pieces[2].startMs && pieces[2].endMs == kLongClipEndMs;
        QVERIFY2(hookCut || clipCut, qPrintable(QStringLiteral("pieces %1–%2, %3–%4, %5–%6")
                                                    .arg(pieces[0].startMs).arg(pieces[0].endMs).arg(pieces[1].startMs)
                                                    .arg(pieces[1].endMs).arg(pieces[2].startMs).arg(pieces[2].endMs)));
    }

    void timelineMenuLowOnTheScreen_data() { addLocaleRows(); }

    // A task bar along the bottom of the screen and the window over the rest, the main lane under a
    // text and above an audio lane; F6 round to the timeline and Shift+F10 on the piece at the
    // playhead: the menu, with too little room under the piece, is moved up and lies whole on the
    // screen's free area (not over the task bar), at the piece's column.
    void timelineMenuLowOnTheScreen() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        if (!startBottomPanel(desktop)) {
            const QSize screen = screenSize();
            QFAIL(qPrintable(QStringLiteral("no room kept for the panel: screen %1 x %2, work area %3 px high, panel %4")
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .arg(workArea().height())
                                 .arg(desktop.trayer.state() == QProcess::Running ? "running" : "not running")));
        }
        const QRect room = workArea();
        const QString reelId = seedHookReel(desktop, recording_, locale, true);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        QVERIFY(fillScreen(desktop));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("low-menu-open-") + locale))).has_value(); }));
        // Library, preview, properties, timeline.
        for (int i = 0; i < 4; ++i) desktop.key(QStringLiteral("F6"));
        screenStill(QRect());
        const QList<XWindow> before = desktop.appWindows();
        desktop.key(QStringLiteral("shift+F10"));
        const std::optional<XWindow> menu = newMenu(desktop, before);
        QVERIFY(menu);
        screenStill(menu->geometry);
        screenshot(desktop.home, QStringLiteral("low-menu-") + locale);
        keepLog(desktop, QStringLiteral("low-menu-") + locale);
        QVERIFY2(room.contains(menu->geometry),
                 qPrintable(QStringLiteral("menu %1,%2 %3×%4; free area %5,%6 %7×%8")
                                .arg(menu->geometry.x()).arg(menu->geometry.y()).arg(menu->geometry.width())
                                .arg(menu->geometry.height()).arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height())));
        // Beside the hook, not thrown elsewhere on the screen: it overlaps the hook's column.
        QVERIFY2(menu->geometry.left() <= lanes->hook.right() && menu->geometry.right() >= lanes->hook.left(),
                 qPrintable(QStringLiteral("menu %1..%2, hook %3..%4").arg(menu->geometry.left()).arg(menu->geometry.right())
                                .arg(lanes->hook.left()).arg(lanes->hook.right())));
        desktop.key(QStringLiteral("Escape"));
        QVERIFY(menuGone(desktop, *menu));
    }

    // F6 to the preview, the context-menu key: the editor's menu over the picture's middle; F6 on
    // to the timeline: the key and then Shift+F10 open it under the piece at the playhead; Tab on to
    // the overlay track's header: its own menu at the focused button.
    void contextMenusFromTheKeyboard() {
        Desktop desktop(false);
        const QString reelId = seedHookReel(desktop, recording_);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("menus-open")))).has_value(); }));
        const auto open = [&](const QString& keys, const QString& name) {
            const QList<XWindow> before = desktop.appWindows();
            desktop.key(keys);
            const std::optional<XWindow> menu = newMenu(desktop, before);
            if (menu) screenStill(menu->geometry);  // drawn, for the kept picture
            screenshot(desktop.home, name);
            return menu;
        };
        const auto close = [&](const XWindow& menu) {
            desktop.key(QStringLiteral("Escape"));
            return menuGone(desktop, menu);
        };

        // The picture: the hook's first frame, whose bars (yellow among them) show above the timeline.
        QRect yellow;
        QVERIFY(spinUntil([&] {
            const QImage shot = screenshot(desktop.home, QStringLiteral("menus-picture"));
            yellow = colourBox(shot.copy(0, 0, shot.width(), lanes->hook.top() - 80), QColor(Qt::yellow), 60).first;
            return yellow.width() > 10;
        }, 10000));
        const int pictureX = yellow.center().x();

        // Library, then preview.
        desktop.key(QStringLiteral("F6"));
        desktop.key(QStringLiteral("F6"));
        std::optional<XWindow> menu = open(QStringLiteral("Menu"), QStringLiteral("menu-preview"));
        QVERIFY(menu);
        // Over the picture (a bar's width or two from its middle).
        QVERIFY2(std::abs(menu->geometry.left() - pictureX) < 120,
                 qPrintable(QStringLiteral("menu at %1, picture around %2").arg(menu->geometry.left()).arg(pictureX)));
        QVERIFY(close(*menu));

        // Backwards round the panes: the library, then (from the first to the last) the timeline.
        desktop.key(QStringLiteral("shift+F6"));
        desktop.key(QStringLiteral("shift+F6"));
        for (const QString& keys : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
            menu = open(keys, QStringLiteral("menu-timeline-") + keys);
            QVERIFY2(menu, qPrintable(keys));
            // Under the piece at the playhead: the hook.
            QVERIFY2(menu->geometry.left() >= lanes->hook.left() && menu->geometry.left() <= lanes->hook.right(),
                     qPrintable(QStringLiteral("%1: menu at %2, hook %3..%4").arg(keys).arg(menu->geometry.left())
                                    .arg(lanes->hook.left()).arg(lanes->hook.right())));
            QVERIFY(close(*menu));
        }

        // Tab on through the toolbar to the first control of the overlay track's header, which is
        // in the lane above the main one.
        // Each Tab moves the focus ring on along the toolbar, above the lanes: the check waits until
        // the screen shows that step before it looks at the header (and Tabs on).
        const QRect headerRow(lanes->hook.left() - 170, lanes->hook.top() - 34, 170, 30);
        QImage shown = screenshot(desktop.home, QStringLiteral("menu-header-before"));
        const QImage before = shown.copy(headerRow);
        const QRect toolbar(0, lanes->hook.top() - 120, shown.width(), 120);
        bool onHeader = false;
        int unseen = 0;
        for (int i = 0; i < 40 && !onHeader; ++i) {
            desktop.key(QStringLiteral("Tab"));
            if (!screenChanged(shown.copy(toolbar), toolbar, 5000)) ++unseen;
            shown = screenshot(desktop.home, QStringLiteral("menu-header-tab"));
            onHeader = shown.copy(headerRow) != before;
        }
        QVERIFY2(onHeader, qPrintable(QStringLiteral("Tab did not reach the overlay track's header (%1 Tabs showed no change)").arg(unseen)));
        for (const QString& keys : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
            menu = open(keys, QStringLiteral("menu-header-") + keys);
            QVERIFY2(menu, qPrintable(keys));
            // At the focused button, in the header column.
            QVERIFY2(menu->geometry.left() >= headerRow.left() && menu->geometry.left() <= headerRow.right(),
                     qPrintable(QStringLiteral("%1: menu at %2").arg(keys).arg(menu->geometry.left())));
            QVERIFY(close(*menu));
        }
        keepLog(desktop, QStringLiteral("menus"));
    }

    void keysFromPlayAndInspector_data() { addLocaleRows(); }

    // The window over the screen; a real click on Play starts the hook, a second one stops it,
    // and the focus stays on that button: Ctrl+Down twice selects the piece at the playhead, then
    // the audio clip under it, which V turns off; Shift+F10 opens the timeline's menu. F6 on into
    // the inspector's volume section: Ctrl+Up twice selects the piece and then the text on the top
    // lane, which V turns off; the context-menu key opens the menu there too. No F6 to the timeline
    // first.
    void keysFromPlayAndInspector() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const QString reelId = seedHookReel(desktop, recording_, locale, true);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        QVERIFY(fillScreen(desktop));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("keys-open-") + locale))).has_value(); }));
        QRect play;
        QVERIFY(spinUntil([&] {
            play = playButtonBox(screenshot(desktop.home, QStringLiteral("keys-find-") + locale), *lanes, 2);
            return play.width() >= 20 && play.height() >= 20;
        }, 10000));
        desktop.clickAt(play.center());
        QVERIFY2(spinUntil([&] {
                     const std::optional<int> x = playheadX(screenshot(desktop.home, QStringLiteral("keys-playing-") + locale), *lanes);
                     return x && lanes->secondsAt(*x) > 0.2;
                 }, 10000),
                 "a click on Play did not start the playback");
        desktop.clickAt(play.center());
        screenStill(QRect());

        const auto menuOpens = [&](const QString& keys, const QString& name) {
            const QList<XWindow> before = desktop.appWindows();
            desktop.key(keys);
            const std::optional<XWindow> menu = newMenu(desktop, before);
            if (!menu) return false;
            screenStill(menu->geometry);
            screenshot(desktop.home, name + QStringLiteral("-") + locale);
            desktop.key(QStringLiteral("Escape"));
            return menuGone(desktop, *menu);
        };
        // The piece at the playhead, then the audio clip under it.
        for (const QString& step : {QStringLiteral("ctrl+Down"), QStringLiteral("ctrl+Down")}) desktop.key(step);
        screenStill(QRect());
        screenshot(desktop.home, QStringLiteral("keys-play-audio-selected-") + locale);
        QVERIFY2(menuOpens(QStringLiteral("shift+F10"), QStringLiteral("keys-play-menu")), "Shift+F10 after a click on Play opened no menu");
        desktop.key(QStringLiteral("v"));
        QVERIFY2(spinUntil([&] {
                     const cutloom::ReelDocument d = storedDocument(desktop, reelId);
                     return d.audio.size() == 1 && d.audio.front().disabled;
                 }, 15000),
                 "Ctrl+Down after a click on Play did not select the audio clip (V turned nothing off)");

        // From the preview on to the inspector (of the audio clip), past its two time fields (which
        // keep Ctrl+arrows for their text) to the volume section's button; the piece above, then
        // the text on the top lane (over the empty overlay lane).
        for (const QString& step : {QStringLiteral("F6"), QStringLiteral("Tab"), QStringLiteral("Tab")}) desktop.key(step);
        screenStill(QRect());
        screenshot(desktop.home, QStringLiteral("keys-inspector-focus-") + locale);
        for (const QString& step : {QStringLiteral("ctrl+Up"), QStringLiteral("ctrl+Up")}) desktop.key(step);
        screenStill(QRect());
        screenshot(desktop.home, QStringLiteral("keys-inspector-text-selected-") + locale);
        QVERIFY2(menuOpens(QStringLiteral("Menu"), QStringLiteral("keys-inspector-menu")), "the context-menu key in the inspector opened no menu");
        desktop.key(QStringLiteral("v"));
        QVERIFY2(spinUntil([&] {
                     const cutloom::ReelDocument d = storedDocument(desktop, reelId);
                     return d.texts.size() == 1 && d.texts.front().disabled;
                 }, 15000),
                 "Ctrl+Up from the inspector did not select the text (V turned nothing off)");
        // The main track kept both pieces.
        const std::optional<cutloom::ReelDraft> stored = storedDraft(desktop, reelId);
        QVERIFY(stored && stored->segments.size() == 2);
        keepLog(desktop, QStringLiteral("keys-") + locale);
    }

    void windowOnTheScreenAfterAMaximisedRun_data() { addLocaleRows(); }

    // A task bar along the bottom: the window opens with its frame whole on the free area (its
    // title bar under the screen's top, its bottom above the bar), at 1360 × 860 where the screen
    // holds that; maximised by the user and started again, the same.
    void windowOnTheScreenAfterAMaximisedRun() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        QVERIFY2(startBottomPanel(desktop), "no room kept for the panel");
        const QRect room = workArea();
        QVERIFY(seedFinishedSetUp(desktop, locale));
        desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        const auto placedWhole = [&](const QString& name) {
            QRect frame;
            XWindow window;
            const bool whole = spinUntil([&] {
                window = desktop.mainWindow();
                frame = framedGeometry(window);
                return window.viewable && frame.isValid() && room.contains(frame) && window.geometry.width() >= 1100;
            }, 20000);
            screenStill(QRect());
            screenshot(desktop.home, name + QStringLiteral("-") + locale);
            const bool sized = window.geometry.size() == QSize(1360, 860).boundedTo(room.size().shrunkBy(
                                   QMargins(window.geometry.left() - frame.left(), window.geometry.top() - frame.top(),
                                            frame.right() - window.geometry.right(), frame.bottom() - window.geometry.bottom())));
            return whole && sized ? QString()
                                  : QStringLiteral("%1: window %2, frame %3, free area %4")
                                        .arg(name, describe(window.geometry), describe(frame), describe(room));
        };
        desktop.start({});
        QVERIFY(desktop.started());
        QString fault = placedWhole(QStringLiteral("window-first"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), desktop.mainWindow().id, QStringLiteral("-b"),
                                        QStringLiteral("add,maximized_vert,maximized_horz")});
        QVERIFY2(spinUntil([&] { return desktop.mainWindow().geometry.width() == room.width(); }, 15000), "the window was not maximised");
        desktop.host.terminate();
        QVERIFY(desktop.host.waitForFinished(20000));
        desktop.start({});
        QVERIFY(spinUntil([&] { return desktop.host.state() == QProcess::Running && !desktop.appWindows().isEmpty(); }));
        fault = placedWhole(QStringLiteral("window-after-maximised"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        keepLog(desktop, QStringLiteral("window-") + locale);
    }

    void clipsByTheKeyboard_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }

    // F6 round to the timeline; Ctrl+Up selects the piece at the playhead, again the text on the
    // top lane (over the empty overlay lane); V turns it off, Delete removes it. Ctrl+Down twice:
    // the piece, then the audio clip below it, which V and Delete take the same way.
    void clipsByTheKeyboard() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const QString reelId = seedHookReel(desktop, recording_, locale, true);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        std::optional<Lanes> lanes;
        QVERIFY(spinUntil([&] { return (lanes = findLanes(screenshot(desktop.home, QStringLiteral("clips-open-") + locale))).has_value(); }));
        // Library, preview, properties, timeline.
        for (int i = 0; i < 4; ++i) desktop.key(QStringLiteral("F6"));
        const auto selectThen = [&](const QString& steps, const QString& name) {
            for (const QString& step : steps.split(' ')) desktop.key(step);
            screenStill(QRect());
            screenshot(desktop.home, name + QStringLiteral("-") + locale);
        };
        selectThen(QStringLiteral("ctrl+Up ctrl+Up"), QStringLiteral("clips-text-selected"));
        desktop.key(QStringLiteral("v"));
        QVERIFY2(spinUntil([&] {
                     const cutloom::ReelDocument d = storedDocument(desktop, reelId);
                     return d.texts.size() == 1 && d.texts.front().disabled;
                 }, 15000),
                 "V did not turn the text selected by keys off");
        desktop.key(QStringLiteral("Delete"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reelId).texts.empty(); }, 15000),
                 "Delete did not remove the text selected by keys");
        selectThen(QStringLiteral("ctrl+Down ctrl+Down"), QStringLiteral("clips-audio-selected"));
        desktop.key(QStringLiteral("v"));
        QVERIFY2(spinUntil([&] {
                     const cutloom::ReelDocument d = storedDocument(desktop, reelId);
                     return d.audio.size() == 1 && d.audio.front().disabled;
                 }, 15000),
                 "V did not turn the audio clip selected by keys off");
        desktop.key(QStringLiteral("Delete"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reelId).audio.empty(); }, 15000),
                 "Delete did not remove the audio clip selected by keys");
        // The main track kept both pieces.
        const std::optional<cutloom::ReelDraft> stored = storedDraft(desktop, reelId);
        QVERIFY(stored && stored->segments.size() == 2);

        // F6 on to the library, Shift+Tab back to the app bar's last control, the Render button: the
        // keyboard's ring shows round it, at the window's right end (its left end, mirrored).
        const QRect window = desktop.mainWindow().geometry;
        const bool mirrored = locale == QLatin1String("ar");
        const QRect renderArea(mirrored ? window.left() : window.right() - 180, window.top(), 180, 60);
        desktop.key(QStringLiteral("F6"));
        screenStill(QRect());
        const int whiteBefore = colourBox(screenshot(desktop.home, QStringLiteral("clips-library-") + locale).copy(renderArea), Qt::white, 30).second;
        desktop.key(QStringLiteral("shift+Tab"));
        int whiteAfter = 0;
        spinUntil([&] {
            whiteAfter = colourBox(screenshot(desktop.home, QStringLiteral("clips-render-focus-") + locale).copy(renderArea), Qt::white, 30).second;
            return whiteAfter > whiteBefore + 150;
        }, 10000);
        QVERIFY2(whiteAfter > whiteBefore + 150,
                 qPrintable(QStringLiteral("no focus ring round the Render button: %1 white pixels before, %2 after").arg(whiteBefore).arg(whiteAfter)));
        // Back to Export and forward again by Tab: the ring leaves the button and comes back.
        desktop.key(QStringLiteral("shift+Tab"));
        int whiteOnExport = 0;
        spinUntil([&] {
            whiteOnExport = colourBox(screenshot(desktop.home, QStringLiteral("clips-export-focus-") + locale).copy(renderArea), Qt::white, 30).second;
            return whiteOnExport < whiteAfter - 150;
        }, 10000);
        QVERIFY2(whiteOnExport < whiteAfter - 150, qPrintable(QStringLiteral("the ring stayed: %1 white pixels").arg(whiteOnExport)));
        desktop.key(QStringLiteral("Tab"));
        QVERIFY2(spinUntil([&] {
                     const QImage shot = screenshot(desktop.home, QStringLiteral("clips-render-tab-") + locale);
                     return colourBox(shot.copy(renderArea), Qt::white, 30).second > whiteOnExport + 150;
                 }, 10000),
                 "Tab from Export showed no focus ring round the Render button");
        keepLog(desktop, QStringLiteral("clips-") + locale);
    }

private:
    TempDir media_;
    QString recording_;
};

CUTLOOM_TEST_MAIN(TestHostEditorKeyboard)
#include "tst_host_editor_keyboard.moc"
