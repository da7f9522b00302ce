// Multicam and beats in the editor of the host program on a real X desktop (Xvfb with openbox), with
// the real FFmpeg: a reel of pieces from camera A, whose project also holds camera B (the same
// noise bursts heard 1.5 s later in its file, and louder from 3 to 5 s of A's time) and a camera C
// without sound, and a 120 BPM click track as a music clip.
// - The first piece's multicam section: Add angles, C ticked: FFmpeg cannot read its sound, the
//   notice names it and no group is made; again with B: the group of A and B with B's offset within
//   a frame of +1500 ms; key 2 shows B at the playhead; auto-switch cuts to B and back; ungroup, and
//   Ctrl+Z brings the group back.
// - The music clip's beat section by the keyboard: with its file gone the marking fails with a
//   notice, back in place the retry marks every beat on the ruler; the cuts snap onto the markers
//   (one Ctrl+Z takes them back); the music fitted to "12,5" lasts 12.5 s in sections; restored.
// In English and mirrored in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "app/analysis/beat_grid.h"

#include <QtEndian>

namespace {

constexpr qint64 kCameraMs = 10000;
constexpr qint64 kLaterInB = 1500;
// The multicam section's buttons in the 1360 x 860 window, the pane scrolled to its end (mirrored
// in Arabic): Add another camera, and the row of auto-switch and ungroup once grouped.
constexpr int kAddAnglesX = 1127;
constexpr int kAddAnglesY = 534;
constexpr int kAutoSwitchX = 1102;
constexpr int kUngroupX = 1217;
constexpr int kActionsY = 510;
// Tab presses from the music clip's inspector's first control to the beat section's "Mark every beat".
constexpr int kTabsToMarkBeats = 23;

// Noise bursts of random length and loudness at random gaps over a quiet floor, at 8000 Hz.
std::vector<float> bursts(qint64 count, std::uint32_t seed) {
    std::vector<float> out(static_cast<std::size_t>(count));
    std::uint32_t state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    qint64 nextBurst = 800, burstEnd = 0;
    double gain = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (i == nextBurst) {
            burstEnd = i + 400 + qint64(next() * 1200);
            gain = 0.2 + next() * 0.4;
            nextBurst = burstEnd + 1600 + qint64(next() * 4000);
        }
        out[std::size_t(i)] = float((next() * 2 - 1) * (i < burstEnd ? gain : 0.01));
    }
    return out;
}

// A camera file: a flat colour picture and the given sound (8000 Hz floats) as 16-bit PCM in Matroska.
bool writeCamera(const QString& path, const QString& colour, const std::vector<float>* sound) {
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=%1:s=320x240:r=25:d=%2").arg(colour).arg(kCameraMs / 1000.0)};
    if (sound != nullptr) {
        const QString raw = path + QStringLiteral(".f32");
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(reinterpret_cast<const char*>(sound->data()), qint64(sound->size() * sizeof(float)));
        file.close();
        args << QStringLiteral("-f") << QStringLiteral("f32le") << QStringLiteral("-ar") << QStringLiteral("8000")
             << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-i") << raw << QStringLiteral("-c:a")
             << QStringLiteral("pcm_s16le") << QStringLiteral("-ar") << QStringLiteral("48000");
    }
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-shortest") << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

struct MulticamReel {
    QString reelId, cameraA, cameraB, cameraC, musicPath;
};

// The files of cameras A, B and C and the clicks, written once into `folder` for every case.
bool writeFootage(const QString& folder) {
    const qint64 samples = kCameraMs * 8;
    const std::vector<float> master = bursts(samples, 7);
    std::vector<float> angle(std::size_t(kLaterInB * 8), 0.0f);
    angle.insert(angle.end(), master.begin(), master.end() - qint64(angle.size()));
    // Nearer to B from 3 to 5 s of A's time: louder there in B's file.
    for (qint64 i = (3000 + kLaterInB) * 8; i < (5000 + kLaterInB) * 8; ++i) angle[std::size_t(i)] *= 6.0f;
    const QDir dir(folder);
    if (!writeCamera(dir.filePath(QStringLiteral("camera-a.mkv")), QStringLiteral("0xD07020"), &master) ||
        !writeCamera(dir.filePath(QStringLiteral("camera-b.mkv")), QStringLiteral("0x7030C0"), &angle) ||
        !writeCamera(dir.filePath(QStringLiteral("camera-c.mkv")), QStringLiteral("0x30A040"), nullptr)) {
        return false;
    }
    QProcess music;
    music.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"),
                 QStringLiteral("aevalsrc=0.7*random(0)*exp(-mod(t\\,0.5)*300)+0.05*sin(330*2*PI*t):s=44100:d=10"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), dir.filePath(QStringLiteral("clicks.m4a"))});
    return music.waitForFinished(30000) && music.exitCode() == 0;
}

// The project: cameras A, B and C (copied from the suite's `footage`), the reel's pieces from A
// (s1 0-4 s and s2 4-10 s unless others are given; B and C only when asked for), and the music clip
// over the whole reel.
std::optional<MulticamReel> seedMulticamReel(Desktop& desktop, const QString& locale, const QString& footage,
                                             const std::vector<std::pair<qint64, qint64>>& pieces = {{0, 4000}, {4000, kCameraMs}},
                                             bool otherCameras = true) {
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    const auto copied = [&](const QString& name) {
        const QString to = desktop.home.filePath(name);
        return QFile::copy(QDir(footage).filePath(name), to) ? to : QString();
    };
    const QString a = copied(QStringLiteral("camera-a.mkv"));
    const QString b = otherCameras ? copied(QStringLiteral("camera-b.mkv")) : QString();
    const QString c = otherCameras ? copied(QStringLiteral("camera-c.mkv")) : QString();
    MulticamReel out;
    out.musicPath = copied(QStringLiteral("clicks.m4a"));
    if (a.isEmpty() || out.musicPath.isEmpty() || (otherCameras && (b.isEmpty() || c.isEmpty()))) return std::nullopt;

    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Multicam"), desktop.home.filePath(QStringLiteral("work"))));
    const auto addCamera = [&](const QString& path, const QString& title, bool sound) {
        const cutloom::MediaAsset asset = await(projects.addAsset(
            {.localPath = path, .projectId = project.id, .sourceRef = path, .sourceType = QStringLiteral("local"), .title = title}));
        await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = kCameraMs, .width = 320, .height = 240,
                                                                           .hasAudio = sound}));
        return asset.id;
    };
    out.cameraA = addCamera(a, QStringLiteral("A"), true);
    if (otherCameras) {
        out.cameraB = addCamera(b, QStringLiteral("B"), true);
        out.cameraC = addCamera(c, QStringLiteral("C"), false);
    }
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Multicam reel"),
                                                      cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::video));
    draft.segments.clear();
    for (const auto& [from, to] : pieces) {
        draft.segments.push_back(cutloom::ReelSegment{.id = QStringLiteral("s%1").arg(draft.segments.size() + 1),
                                                      .assetId = out.cameraA, .startMs = from, .endMs = to});
    }
    cutloom::ReelDocument document;
    cutloom::AudioClip clip;
    clip.id = QStringLiteral("music");
    clip.path = out.musicPath;
    clip.role = cutloom::AudioRole::music;
    clip.startMs = 0;
    clip.durationMs = kCameraMs;
    clip.label = QStringLiteral("clicks");
    document.audio = {clip};
    await(reels.saveEdit(draft, document));
    out.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, out.reelId).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return out;
}

// The reel times (from-to, ms) at which pieces of `angle` are shown, joined where they meet.
QString bRanges(const cutloom::ReelDraft& draft, const QString& angle) {
    QStringList out;
    qint64 at = 0;
    qint64 from = -1;
    for (const cutloom::ReelSegment& s : draft.segments) {
        const qint64 length = s.endMs - s.startMs;
        if (s.assetId == angle && from < 0) from = at;
        if (s.assetId != angle && from >= 0) {
            out << QStringLiteral("%1-%2").arg(from).arg(at);
            from = -1;
        }
        at += length;
    }
    if (from >= 0) out << QStringLiteral("%1-%2").arg(from).arg(at);
    return out.join(QLatin1Char(','));
}

// The dialog: the program's new window in front of the main one.
std::optional<XWindow> newDialog(const Desktop& desktop, const QList<XWindow>& before) {
    std::optional<XWindow> dialog;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.width() > 200 && w.geometry.height() > 100) {
                dialog = w;
                return true;
            }
        }
        return false;
    }, 15000);
    return dialog;
}

void keyInto(const XWindow& window, const QString& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
    for (const QString& k : keys.split(QLatin1Char(' '))) tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
}

// The timeline's tiles of one colour (the main track's pieces, the music clip) below the preview.
const QColor kPieceColour(41, 98, 142);
const QColor kMusicColour(38, 85, 41);
std::optional<QRect> tileBox(const XWindow& window, const QImage& shot, const QColor& colour) {
    const QRect area = window.geometry;
    const QRect lower(area.left(), area.top() + area.height() * 3 / 5, area.width(), area.height() * 2 / 5);
    const auto [box, count] = colourBox(shot.copy(lower), colour, 6);
    if (count < 50) return std::nullopt;
    return box.translated(lower.topLeft());
}

// Pixels of the theme's error red in the notice's place: the window's bottom middle.
int noticeRed(const QImage& shot, const QRect& window) {
    const QRect area(window.left() + window.width() / 4, window.bottom() - 140, window.width() / 2, 140);
    return colourBox(shot.copy(area), QColor(0xFF, 0x5C, 0x5C), 30).second;
}

// Keys typed into whatever window has the keyboard, one after another (the window handles them in
// order).
void press(const QString& keys) {
    tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys.split(QLatin1Char(' ')));
}

// The inspector pane at the window's trailing side (mirrored in Arabic).
QRect inspectorPane(const XWindow& window, bool mirrored) {
    const QRect g = window.geometry;
    const int left = mirrored ? g.width() - 1 - 1355 : 1020;
    return QRect(g.left() + left, g.top() + 56, 336, 510);
}

// The timeline drawn with the tiles of `colour`: the place of the tile, once two pictures in a row
// show it in the same place. (Not the whole window's stillness: under load a preview or a meter may
// still be moving while the timeline has long been drawn.)
std::optional<QRect> drawnTiles(const XWindow& window, const QColor& colour, const std::function<QImage()>& shot) {
    std::optional<QRect> box;
    std::optional<QRect> previous;
    spinUntil([&] {
        box = tileBox(window, shot(), colour);
        const bool settled = box.has_value() && previous == box;
        previous = box;
        return settled;
    }, 30000);
    return box;
}

// The reel times of the cuts between the pieces.
std::vector<qint64> cutsOf(const cutloom::ReelDraft& draft) {
    std::vector<qint64> out;
    qint64 at = 0;
    for (std::size_t i = 0; i + 1 < draft.segments.size(); ++i) {
        at += draft.segments[i].endMs - draft.segments[i].startMs;
        out.push_back(at);
    }
    return out;
}

QString rangesOf(const cutloom::ReelDraft& draft) {
    QStringList out;
    for (const cutloom::ReelSegment& s : draft.segments) out << QStringLiteral("%1-%2").arg(s.startMs).arg(s.endMs);
    return out.join(QLatin1Char(','));
}

}  // namespace

class TestHostEditorMulticam : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(writeFootage(footage_.path()), "FFmpeg did not write the cameras and the clicks"); }
    void multicamAndBeats_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void multicamAndBeats();
    void musicBeatsSnapAndFit_data() { multicamAndBeats_data(); }
    void musicBeatsSnapAndFit();

private:
    TempDir footage_;
};

void TestHostEditorMulticam::multicamAndBeats() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    const std::optional<MulticamReel> reel = seedMulticamReel(desktop, locale, footage_.path());
    QVERIFY(reel.has_value());
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("multicam-") + locale;
    keepLog(desktop, name);
    const auto shot = [&](const QString& step) { return screenshot(desktop.home, name + QLatin1Char('-') + step); };
    const XWindow window = desktop.mainWindow();
    const bool mirrored = locale == QLatin1String("ar");
    const auto at = [&](int x, int y) { return window.geometry.topLeft() + QPoint(mirrored ? window.geometry.width() - 1 - x : x, y); };
    const QRect inspector = inspectorPane(window, mirrored);

    // The first piece on the timeline (time runs left to right in both directions).
    const std::optional<QRect> pieces = drawnTiles(window, kPieceColour, [&] { return shot(QStringLiteral("start")); });
    QVERIFY2(pieces, "the pieces were not found on the timeline");
    QImage before = grabScreen(inspector);
    desktop.clickAt(QPoint(pieces->left() + pieces->width() / 5, pieces->center().y()));
    QVERIFY2(screenFollowed(before, inspector, 200), "the inspector did not show the piece");
    shot(QStringLiteral("segment"));
    const QPoint pane = at(window.geometry.width() - 200, 400);
    const auto wheelDown = [&] {
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(pane.x()), QString::number(pane.y()),
                                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("30"),
                                         QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("5")});
    };
    before = grabScreen(inspector);
    wheelDown();
    QVERIFY2(screenFollowed(before, inspector, 200), "the inspector did not scroll");
    shot(QStringLiteral("scrolled"));
    // To the pane's end again, where it may already be.
    const auto scrollPane = [&] {
        wheelDown();
        screenStill(inspector);
    };
    // The multicam section, collapsed at first, opened by its header at the pane's end.
    before = grabScreen(inspector);
    desktop.clickAt(at(1088, 543));
    QVERIFY2(screenFollowed(before, inspector, 200), "the multicam section did not open");
    scrollPane();
    shot(QStringLiteral("multicam"));
    const QString reelId = reel->reelId;
    const auto group = [&] { return storedDocument(desktop, reelId).multicamSync; };
    const auto pickAngles = [&](const QString& keys, const QString& step) {
        const QList<XWindow> before = desktop.appWindows();
        desktop.clickAt(at(kAddAnglesX, kAddAnglesY));
        const std::optional<XWindow> dialog = newDialog(desktop, before);
        if (!dialog) return false;
        screenStill(dialog->geometry);
        shot(step + QStringLiteral("-picker"));
        keyInto(*dialog, keys);
        screenStill(dialog->geometry);
        shot(step + QStringLiteral("-ticked"));
        // Enter presses the focused control in this program (it would untick the box): Tab on to
        // Add, past Cancel.
        keyInto(*dialog, QStringLiteral("Tab Tab Return"));
        return true;
    };

    // C has no sound: FFmpeg fails on it, the notice names it, and no group is made.
    QVERIFY2(pickAngles(QStringLiteral("Tab space"), QStringLiteral("soundless")), "no angle picker");
    QVERIFY2(spinUntil([&] { return noticeRed(shot(QStringLiteral("soundless-notice")), window.geometry) > 300; }, 20000),
             qPrintable(desktop.log().right(3000)));
    QVERIFY(!group().has_value());

    // Again with B: the group of A and B, B heard 1.5 s later.
    QVERIFY2(pickAngles(QStringLiteral("space Tab"), QStringLiteral("sync")), "no angle picker");
    QVERIFY2(spinUntil([&] { return group().has_value(); }, 30000), qPrintable(desktop.log().right(1500)));
    const cutloom::MulticamSync synced = *group();
    QCOMPARE(synced.masterId, reel->cameraA);
    QCOMPARE(int(synced.offsetsMs.size()), 1);
    QCOMPARE(synced.offsetsMs.front().first, reel->cameraB);
    QVERIFY2(std::abs(synced.offsetsMs.front().second - kLaterInB) <= 40, qPrintable(QString::number(synced.offsetsMs.front().second)));
    // The section shows the group's actions before the pane is scrolled to them.
    screenStill(window.geometry);
    scrollPane();
    shot(QStringLiteral("synced"));

    // Key 2 shows B from the playhead (the reel's start) at the same moment of its recording; key 1 A again.
    const auto firstPiece = [&] { return storedDraft(desktop, reelId)->segments.front(); };
    desktop.key(QStringLiteral("2"));
    QVERIFY2(spinUntil([&] { return firstPiece().assetId == reel->cameraB; }, 15000), "key 2 did not switch to B");
    QCOMPARE(firstPiece().startMs, synced.offsetsMs.front().second);
    screenStill(window.geometry);
    shot(QStringLiteral("key-2"));
    desktop.key(QStringLiteral("1"));
    QVERIFY2(spinUntil([&] { return firstPiece().assetId == reel->cameraA; }, 15000), "key 1 did not switch back to A");

    // Auto-switch: B, the louder from 3 to 5 s, is shown there; A before and after.
    scrollPane();
    desktop.clickAt(at(kAutoSwitchX, kActionsY));
    QVERIFY2(spinUntil([&] { return bRanges(*storedDraft(desktop, reelId), reel->cameraB) == QStringLiteral("3000-5000"); }, 30000),
             qPrintable(bRanges(*storedDraft(desktop, reelId), reel->cameraB)));
    screenStill(window.geometry);
    scrollPane();
    shot(QStringLiteral("auto-switched"));

    // Ungroup; Ctrl+Z brings the group back.
    desktop.clickAt(at(kUngroupX, kActionsY));
    QVERIFY2(spinUntil([&] { return !group().has_value(); }, 15000), "ungroup did not remove the group");
    screenStill(window.geometry);
    shot(QStringLiteral("ungrouped"));
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return group() == synced; }, 15000), "Ctrl+Z did not bring the group back");
    screenStill(window.geometry);
    scrollPane();
    shot(QStringLiteral("regrouped"));

    keepLog(desktop, name);
}

// The music clip's beat section by the keyboard, after one click that selects the clip on the
// timeline: marking fails while the music's file is away (a notice; the section is usable again),
// then marks every beat; the cuts snap onto the markers and one Ctrl+Z takes them back; the music
// fitted to a typed "12,5" lasts 12.5 s in sections, and restoring makes it play straight again.
void TestHostEditorMulticam::musicBeatsSnapAndFit() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    // Three pieces of A whose two cuts (2650 and 6300 ms) lie off the beats of the clicks (every 500 ms).
    const std::optional<MulticamReel> reel =
        seedMulticamReel(desktop, locale, footage_.path(), {{0, 2650}, {2650, 6300}, {6300, kCameraMs}}, false);
    QVERIFY(reel.has_value());
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const QString name = QStringLiteral("music-") + locale;
    keepLog(desktop, name);
    const auto shot = [&](const QString& step) { return screenshot(desktop.home, name + QLatin1Char('-') + step); };
    const XWindow window = desktop.mainWindow();
    const QRect inspector = inspectorPane(window, locale == QLatin1String("ar"));
    const QString reelId = reel->reelId;
    const std::optional<cutloom::ReelDraft> seeded = storedDraft(desktop, reelId);
    QVERIFY(seeded.has_value());

    const std::optional<QRect> music = drawnTiles(window, kMusicColour, [&] { return shot(QStringLiteral("start")); });
    QVERIFY2(music, "the music clip was not found on the timeline");
    const QImage reelInspector = grabScreen(inspector);
    desktop.clickAt(QPoint(music->left() + music->width() / 3, music->center().y()));
    QVERIFY2(screenFollowed(reelInspector, inspector, 200), "the inspector did not show the music clip");
    // From the timeline to the inspector (the pane before it), on its first control, then on past
    // the time, volume and voice controls and the beat section's header, fit to the reel's end and
    // fit to a length to "Mark every beat".
    desktop.key(QStringLiteral("shift+F6"));
    press(QStringLiteral("Tab ").repeated(kTabsToMarkBeats).trimmed());
    screenStill(window.geometry);
    shot(QStringLiteral("inspector"));

    // The music's file is away: FFmpeg fails, an error notice, no markers, and the section is ready again.
    const QString away = reel->musicPath + QStringLiteral(".away");
    QVERIFY(QFile::rename(reel->musicPath, away));
    press(QStringLiteral("space"));
    QVERIFY2(spinUntil([&] { return noticeRed(shot(QStringLiteral("beats-notice")), window.geometry) > 300; }, 20000),
             "no error notice for the missing music");
    QVERIFY(storedDocument(desktop, reelId).beatMarkers.empty());
    // Back in place, the same key again (the keyboard stayed on the button) marks a beat on every
    // click.
    QVERIFY(QFile::rename(away, reel->musicPath));
    // The section ready again after the notice came: the screen has settled.
    screenStill(inspector);
    press(QStringLiteral("space"));
    std::vector<qint64> markers;
    QVERIFY2(spinUntil([&] {
        markers = storedDocument(desktop, reelId).beatMarkers;
        return !markers.empty();
    }, 30000), qPrintable(desktop.log().right(1500)));
    QVERIFY2(markers.size() >= 18 && markers.size() <= 20, qPrintable(QString::number(markers.size())));
    for (qint64 m : markers) {
        const qint64 off = std::abs(m - (m + 250) / 500 * 500);
        QVERIFY2(off <= 30, qPrintable(QStringLiteral("marker %1 is %2 ms from a click").arg(m).arg(off)));
    }
    screenStill(window.geometry);
    shot(QStringLiteral("beats-marked"));

    // Snap, two buttons on: both cuts land on a marker, the pieces stay inside A's file.
    press(QStringLiteral("Tab Tab space"));
    QVERIFY2(spinUntil([&] { return cutsOf(*storedDraft(desktop, reelId)) != cutsOf(*seeded); }, 15000), "snap moved no cut");
    // The snap is one edit: the stored reel holds it whole, each cut off its seeded place (which
    // lies off the beats).
    QVERIFY2(spinUntil([&] {
        const std::vector<qint64> now = cutsOf(*storedDraft(desktop, reelId)), was = cutsOf(*seeded);
        if (now.size() != was.size()) return true;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == was[i]) return false;
        }
        return true;
    }, 15000), qPrintable(rangesOf(*storedDraft(desktop, reelId))));
    const cutloom::ReelDraft snapped = *storedDraft(desktop, reelId);
    const std::vector<qint64> cuts = cutsOf(snapped);
    QCOMPARE(int(cuts.size()), 2);
    for (qint64 cut : cuts) {
        QVERIFY2(std::find(markers.begin(), markers.end(), cut) != markers.end(), qPrintable(rangesOf(snapped)));
    }
    for (const cutloom::ReelSegment& piece : snapped.segments) {
        QVERIFY2(piece.startMs >= 0 && piece.endMs <= kCameraMs, qPrintable(rangesOf(snapped)));
    }
    shot(QStringLiteral("snapped"));
    // One Ctrl+Z takes both back.
    desktop.key(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return rangesOf(*storedDraft(desktop, reelId)) == rangesOf(*seeded); }, 15000),
             qPrintable(rangesOf(*storedDraft(desktop, reelId))));

    // Fit to a length: back past the two mark buttons to the second fit button, "12,5" typed into
    // its prompt.
    const QList<XWindow> before = desktop.appWindows();
    press(QStringLiteral("shift+Tab shift+Tab shift+Tab space"));
    const std::optional<XWindow> prompt = newDialog(desktop, before);
    QVERIFY2(prompt, "no length prompt");
    QVERIFY2(windowActive(prompt->id), "the length prompt did not get the keyboard");
    press(QStringLiteral("ctrl+a"));
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("12,5")});
    screenStill(prompt->geometry);
    shot(QStringLiteral("fit-prompt"));
    press(QStringLiteral("Return"));
    const auto musicClip = [&] { return storedDocument(desktop, reelId).audio.front(); };
    QVERIFY2(spinUntil([&] { return !musicClip().remixRanges.empty(); }, 30000), qPrintable(desktop.log().right(1500)));
    const cutloom::AudioClip fitted = musicClip();
    QCOMPARE(fitted.durationMs, qint64(12500));
    QVERIFY(fitted.remixRanges.size() >= 2);
    QCOMPARE(cutloom::totalWithOverlaps(fitted.remixRanges), qint64(12500));
    QCOMPARE(fitted.startMs, qint64(0));
    screenStill(window.geometry);
    shot(QStringLiteral("fitted"));

    // Restore, the button after it: the clip plays straight from its first section's start.
    // The keyboard back in the main window once the prompt has gone.
    const auto keyboardBack = [&] {
        const XWindow active = windowInfo(activeWindowId());
        return !windowInfo(prompt->id).viewable && active.viewable && active.geometry == window.geometry;
    };
    QVERIFY2(spinUntil(keyboardBack, 15000),
             qPrintable(QStringLiteral("the keyboard is not back in the main window: %1 has it")
                            .arg(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), activeWindowId()}))));
    press(QStringLiteral("Tab space"));
    QVERIFY2(spinUntil([&] { return musicClip().remixRanges.empty(); }, 15000), "restore kept the sections");
    QCOMPARE(musicClip().sourceOffsetMs, fitted.remixRanges.front().startMs);
    screenStill(window.geometry);
    shot(QStringLiteral("restored"));
    keepLog(desktop, name);
}

CUTLOOM_TEST_MAIN(TestHostEditorMulticam)
#include "tst_host_editor_multicam.moc"
