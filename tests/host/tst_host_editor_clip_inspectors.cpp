// The overlay video, sticker and audio clip inspectors of the host program on a real X desktop (Xvfb
// with openbox), on a reel of a teal clip with, over it, a red square on a blue screen (an overlay
// video on a track of its own), a yellow sticker on a sticker track and a tone as a music clip.
// Each clip is picked by one click (on the preview, or on the timeline for the music); from there
// the keyboard alone, in English and mirrored in Arabic:
// - The overlay video: the speed by the arrow that points forward in the language (Right, Left in
//   Arabic, where the slider is mirrored) to 2.0×, which halves the clip's tile on the timeline; its
//   chroma key section opened by Enter on its header, keying switched on by Space (the default
//   green leaves the blue screen), the blue chip by Space takes the blue away; the mask section
//   opened by Enter, Ellipse chosen by the arrow keys, narrowed and turned counter-clockwise by Page
//   Down and Down (Page Down turns 36°, each arrow a degree: −47°), which cuts the square to its
//   falling diagonal.
// - The sticker: its header, and the Corner placement by Space.
// - The music clip, the playhead moved to 1.0 s: the diamond adds a volume point, Up moves it (one
//   Ctrl+Z takes the whole move back), the clear button removes every point and, hidden then, hands
//   the keyboard to the nearest control, the diamond; Shift+Tab back to the fade-in, Page Up and Up:
//   1.2 s.
// Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

namespace {

const QColor kRed{0xFF, 0x00, 0x00};
const QColor kScreenBlue{0x00, 0x47, 0xBB};
const QColor kYellow{0xFF, 0xE0, 0x00};
// The overlay video's tile on the timeline while the clip is selected, and the music clip's.
const QColor kSelectedOverlayTile{2, 131, 145};
const QColor kMusicTile{38, 85, 41};

bool runFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

struct ClipsReel {
    QString reelId;
};

const QStringList kMedia{QStringLiteral("teal.mp4"), QStringLiteral("red-on-blue.mp4"), QStringLiteral("tone.m4a"),
                         QStringLiteral("star.png")};

// The media of every case, made once for the suite in `dir`.
bool makeClipsMedia(const TempDir& dir) {
    const QString teal = dir.filePath(QStringLiteral("teal.mp4"));
    const QString screen = dir.filePath(QStringLiteral("red-on-blue.mp4"));
    const QString tone = dir.filePath(QStringLiteral("tone.m4a"));
    if (!runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0x20A090:s=320x240:r=25:d=3"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), teal}) ||
        // A red square on the screen blue of the keying chips, 240 × 240, 3 s.
        !runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=0x0047BB:s=240x240:r=25:d=3,drawbox=x=70:y=70:w=100:h=100:color=red:t=fill"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p"),
                    QStringLiteral("-crf"), QStringLiteral("10"), screen}) ||
        !runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
                    QStringLiteral("-c:a"), QStringLiteral("aac"), tone})) {
        return false;
    }
    QImage star(160, 160, QImage::Format_RGB32);
    star.fill(kYellow);
    return star.save(dir.filePath(QStringLiteral("star.png")));
}

std::optional<ClipsReel> seedClipsReel(Desktop& desktop, const QString& locale, const TempDir& media) {
    if (!seedFinishedSetUp(desktop, locale) || !copyMedia(media.path(), desktop.home, kMedia)) return std::nullopt;
    const QString teal = desktop.home.filePath(QStringLiteral("teal.mp4"));
    const QString screen = desktop.home.filePath(QStringLiteral("red-on-blue.mp4"));
    const QString tone = desktop.home.filePath(QStringLiteral("tone.m4a"));
    const QString sticker = desktop.home.filePath(QStringLiteral("star.png"));

    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Clips"), desktop.home.filePath(QStringLiteral("work"))));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = teal, .projectId = project.id, .sourceRef = teal,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("teal")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 320, .height = 240,
                                                                       .hasAudio = false}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Clips reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
    cutloom::ReelDocument document;
    cutloom::TimelineTrack videos;
    videos.id = QStringLiteral("v1");
    videos.kind = cutloom::TrackKind::video;
    cutloom::TimelineTrack stickers;
    stickers.id = QStringLiteral("st1");
    stickers.kind = cutloom::TrackKind::sticker;
    document.tracks = {videos, stickers};
    cutloom::VideoClip video;
    video.id = QStringLiteral("screen");
    video.trackId = QStringLiteral("v1");
    video.path = screen;
    video.startMs = 0;
    video.durationMs = 3000;
    video.x = 0.5;
    video.y = 0.3;
    video.width = 0.45;
    video.useAudio = false;
    document.videos = {video};
    cutloom::ImageClip image;
    image.id = QStringLiteral("star");
    image.trackId = QStringLiteral("st1");
    image.path = sticker;
    image.startMs = 0;
    image.endMs = 3000;
    image.x = 0.5;
    image.y = 0.75;
    image.width = 0.3;
    document.images = {image};
    cutloom::AudioClip music;
    music.id = QStringLiteral("tone");
    music.path = tone;
    music.role = cutloom::AudioRole::music;
    music.startMs = 0;
    music.durationMs = 3000;
    document.audio = {music};
    await(reels.saveEdit(draft, document));
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return ClipsReel{draft.id};
}

// The preview column: the upper part of the window, between the side panel and the properties pane.
QRect previewArea(const Desktop& desktop) {
    const QRect window = desktop.mainWindow().geometry;
    return QRect(window.left() + 360, window.top() + 60, window.width() - 720, window.height() / 2);
}

// The timeline: the lower part of the window.
QRect timelineArea(const Desktop& desktop) {
    const QRect window = desktop.mainWindow().geometry;
    return QRect(window.left(), window.top() + window.height() * 3 / 5, window.width(), window.height() * 2 / 5);
}

// The box of `colour` within `area` of the screenshot, in screen coordinates, with its pixel count.
std::pair<QRect, int> boxIn(const QImage& shot, const QRect& area, const QColor& colour, int tolerance) {
    const auto [box, count] = colourBox(shot.copy(area), colour, tolerance);
    return {box.translated(area.topLeft()), count};
}

}  // namespace

class TestHostEditorClipInspectors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(makeClipsMedia(media_), "ffmpeg did not make the clips"); }
    void overlayVideoByTheKeyboard_data() { languages(); }
    void overlayVideoByTheKeyboard();
    void stickerAndMusicByTheKeyboard_data() { languages(); }
    void stickerAndMusicByTheKeyboard();

private:
    static void languages() { addLocaleRows(); }
    TempDir media_;
};

namespace {

// Tab presses from the inspector's first field (the start time, where F6 from the preview and
// Shift+F6 from the timeline land): the time range, the transform's and blending's rows come first.
constexpr int kTabsToVideoSpeed = 29;
// From the speed on past the filter, the effects' and animation's headers and the two animations.
constexpr int kTabsSpeedToChromaKey = 6;
// The image presets' second button (after Full frame).
constexpr int kTabsToCorner = 21;
// The music clip: the point slider of the volume points section, after the time range, the volume
// section's header, reset and its three sliders, and the points section's header.
constexpr int kTabsToPointSlider = 8;
// From the diamond back past the point slider, the points section's header and the fade-out.
constexpr int kTabsToFadeIn = 4;

struct Walk {
    Desktop& desktop;
    QString name;
    QRect window = desktop.mainWindow().geometry;
    void keys(const QStringList& k) const { typeKeys(desktop, k); }
    void keys(const QString& k, int times = 1) const { typeKeys(desktop, repeated(k, times)); }
    QImage shot(const QString& step) const { return screenshot(desktop.home, name + QLatin1Char('-') + step); }
    QImage grab() const { return grabScreen(window); }
    // The window has settled: the pane has built itself anew after the last change.
    bool settled() const { return screenStill(window); }
    // A key that opens a section: true once the window shows it open (many pixels changed) and settled.
    bool opens(const QString& k) const {
        const QImage before = grab();
        keys(k);
        return screenFollowed(before, window, 400);
    }
};

std::optional<cutloom::VideoClip> storedVideo(const Desktop& desktop, const QString& reelId) {
    const cutloom::ReelDocument document = storedDocument(desktop, reelId);
    if (document.videos.empty()) return std::nullopt;
    return document.videos.front();
}

// The red pixels within `area`: how many, and the correlation of their x and y (screen y grows
// downwards): near 0 for a square or an upright shape, near 1 for a band falling from top left to
// bottom right, near −1 for a rising one.
std::pair<int, double> redSpread(const QImage& shot, const QRect& area) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) < 200 || qGreen(p) > 70 || qBlue(p) > 70) continue;
            n += 1;
            sx += x;
            sy += y;
            sxx += double(x) * x;
            syy += double(y) * y;
            sxy += double(x) * y;
        }
    }
    if (n < 2) return {int(n), 0};
    const double vx = sxx / n - (sx / n) * (sx / n), vy = syy / n - (sy / n) * (sy / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    return {int(n), vx > 0 && vy > 0 ? cxy / std::sqrt(vx * vy) : 0};
}

}  // namespace

void TestHostEditorClipInspectors::overlayVideoByTheKeyboard() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    const std::optional<ClipsReel> reel = seedClipsReel(desktop, locale, media_);
    QVERIFY(reel.has_value());
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const Walk walk{desktop, QStringLiteral("clip-video-") + locale};
    keepLog(desktop, walk.name);
    const QString reelId = reel->reelId;
    const QRect preview = previewArea(desktop);
    const QRect timeline = timelineArea(desktop);

    QImage shot;
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("open"));
        return boxIn(shot, preview, kRed, 60).second > 100 && boxIn(shot, preview, kScreenBlue, 60).second > 400;
    }, 30000), "the overlay video did not show on the preview");
    const QRect red = boxIn(shot, preview, kRed, 60).first;

    // Picked on its blue screen, beside the square; the tile is drawn selected.
    desktop.clickAt(QPoint(red.center().x(), red.top() - red.height() / 4));
    std::pair<QRect, int> tile;
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("inspector"));
        tile = boxIn(shot, timeline, kSelectedOverlayTile, 8);
        return tile.second > 200;
    }, 10000), "the overlay video's tile is not shown selected");
    QVERIFY2(walk.settled(), "the editor did not settle on the overlay video's inspector");
    const int fullWidth = tile.first.width();

    // The speed by the arrow that points forward: Right, in Arabic (the slider mirrored) Left.
    walk.keys(QStringList{QStringLiteral("F6")} + repeated(QStringLiteral("Tab"), kTabsToVideoSpeed) +
              repeated(locale == QLatin1String("ar") ? QStringLiteral("Left") : QStringLiteral("Right"), 20));
    QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId)->speed == 2.0; }, 10000),
             qPrintable(QString::number(storedVideo(desktop, reelId)->speed)));
    QCOMPARE(storedVideo(desktop, reelId)->durationMs, qint64(1500));
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("speed"));
        tile = boxIn(shot, timeline, kSelectedOverlayTile, 8);
        return std::abs(tile.first.width() * 2 - fullWidth) <= 6;
    }, 10000), qPrintable(QStringLiteral("the tile is %1 px wide, at speed 1 %2").arg(tile.first.width()).arg(fullWidth)));

    // The chroma key section opened by Enter on its header; keying on by Space (the segmentation's
    // switch is disabled here and skipped): the default green leaves the blue screen.
    walk.keys(QStringLiteral("Tab"), kTabsSpeedToChromaKey);
    QVERIFY2(walk.settled(), "the editor did not settle on the chroma key section's header");
    QVERIFY2(walk.opens(QStringLiteral("Return")), "the chroma key section did not open");
    const QImage keyOff = walk.grab();
    walk.keys({QStringLiteral("Tab"), QStringLiteral("space")});
    QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId)->chromaKey.has_value(); }, 10000), qPrintable(desktop.log()));
    QCOMPARE(storedVideo(desktop, reelId)->chromaKey->keyColor, quint32(0xFF00FF00));
    // The switch shown on, its chips and sliders below it, the preview keyed.
    QVERIFY2(screenFollowed(keyOff, walk.window), "the window did not follow the chroma key switched on");
    shot = walk.shot(QStringLiteral("keyed-green"));
    QVERIFY(boxIn(shot, preview, kScreenBlue, 60).second > 400);
    // The third chip, screen blue, by Space: the blue goes, the red square stays.
    walk.keys(QStringList(repeated(QStringLiteral("Tab"), 3)) << QStringLiteral("space"));
    QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId)->chromaKey->keyColor == 0xFF0047BB; }, 10000),
             qPrintable(QString::number(storedVideo(desktop, reelId)->chromaKey->keyColor, 16)));
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("keyed-blue"));
        return boxIn(shot, preview, kScreenBlue, 60).second < 40;
    }, 10000), qPrintable(QString::number(boxIn(shot, preview, kScreenBlue, 60).second)));
    QVERIFY(boxIn(shot, preview, kRed, 60).second > 100);
    const QRect square = boxIn(shot, preview, kRed, 60).first;
    // Plain names, not structured bindings: clang 14 refuses a binding captured by a lambda.
    const std::pair<int, double> squareRed = redSpread(shot, square);
    const int squarePixels = squareRed.first;
    const double squareSpread = squareRed.second;
    QVERIFY2(std::abs(squareSpread) < 0.2, qPrintable(QString::number(squareSpread)));

    // The mask section (after similarity, feather and spill) opened by Enter; Ellipse by Down
    // twice on the shape (None, Rectangle, Ellipse).
    walk.keys(QStringLiteral("Tab"), 4);
    QVERIFY2(walk.settled(), "the editor did not settle on the mask section's header");
    QVERIFY2(walk.opens(QStringLiteral("Return")), "the mask section did not open");
    walk.keys(QStringList{QStringLiteral("Tab")} + repeated(QStringLiteral("Down"), 2));
    QVERIFY2(spinUntil([&] {
        const std::optional<cutloom::ClipMask> mask = storedVideo(desktop, reelId)->mask;
        return mask && mask->shape == cutloom::MaskShape::ellipse;
    }, 10000), qPrintable(desktop.log()));
    // The shape's rows shown below it.
    QVERIFY2(walk.settled(), "the editor did not settle after the mask's shape was chosen");
    // Narrowed by Page Down on the width, turned by Page Down and eleven Downs on the rotation: −47°.
    walk.keys(repeated(QStringLiteral("Tab"), 3) + repeated(QStringLiteral("Next"), 3));
    QVERIFY2(spinUntil([&] { return std::abs(storedVideo(desktop, reelId)->mask->width - 0.165) < 0.01; }, 10000),
             qPrintable(QString::number(storedVideo(desktop, reelId)->mask->width)));
    walk.keys(repeated(QStringLiteral("Tab"), 2) + QStringList{QStringLiteral("Next")} + repeated(QStringLiteral("Down"), 11));
    QVERIFY2(spinUntil([&] { return std::abs(storedVideo(desktop, reelId)->mask->angle + 47.0) < 0.01; }, 10000),
             qPrintable(QString::number(storedVideo(desktop, reelId)->mask->angle)));
    const cutloom::ClipMask mask = *storedVideo(desktop, reelId)->mask;
    QVERIFY2(std::abs(mask.width - 0.165) < 0.01, qPrintable(QString::number(mask.width)));
    QCOMPARE(mask.height, 0.6);
    // A narrow upright ellipse turned counter-clockwise keeps a band of the square falling from
    // top left to bottom right, as the render's mask filter turns it.
    std::pair<int, double> cut;
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("mask"));
        cut = redSpread(shot, square);
        return cut.first > 20 && cut.first < squarePixels / 2 && cut.second > 0.6;
    }, 10000), qPrintable(QStringLiteral("%1 of %2 red pixels, correlation %3").arg(cut.first).arg(squarePixels).arg(cut.second)));
}

void TestHostEditorClipInspectors::stickerAndMusicByTheKeyboard() {
    QFETCH(QString, locale);
    Desktop desktop(false);
    const std::optional<ClipsReel> reel = seedClipsReel(desktop, locale, media_);
    QVERIFY(reel.has_value());
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    const Walk walk{desktop, QStringLiteral("clip-sticker-") + locale};
    keepLog(desktop, walk.name);
    const QString reelId = reel->reelId;
    const QRect preview = previewArea(desktop);

    QImage shot;
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("open"));
        return boxIn(shot, preview, kYellow, 40).second > 400;
    }, 30000), "the sticker did not show on the preview");
    const std::pair<QRect, int> yellowBox = boxIn(shot, preview, kYellow, 40);
    const QRect before = yellowBox.first;
    const int beforeCount = yellowBox.second;

    // The sticker picked on the preview: its header (seen on the screenshot); Corner by Space.
    const QImage unpicked = walk.grab();
    desktop.clickAt(before.center());
    QVERIFY2(screenFollowed(unpicked, walk.window, 400), "the sticker's inspector did not show");
    walk.shot(QStringLiteral("inspector"));
    walk.keys(QStringList{QStringLiteral("F6")} + repeated(QStringLiteral("Tab"), kTabsToCorner) << QStringLiteral("space"));
    const auto image = [&] { return storedDocument(desktop, reelId).images.front(); };
    QVERIFY2(spinUntil([&] { return image().x == 0.85; }, 10000), qPrintable(QString::number(image().x)));
    QCOMPARE(image().y, 0.08);
    QCOMPARE(image().width, 0.18);
    QCOMPARE(image().opacity, 0.9);
    // On the preview: smaller, up in the frame's top right corner (the picture is not mirrored).
    std::pair<QRect, int> after;
    QVERIFY2(spinUntil([&] {
        shot = walk.shot(QStringLiteral("corner"));
        after = boxIn(shot, preview, QColor(229, 202, 0), 30);
        return after.second > 100 && after.first.center().x() > before.center().x() + before.width() / 2 &&
               after.first.center().y() < before.top();
    }, 10000), qPrintable(QStringLiteral("%1 %2").arg(after.first.center().x()).arg(after.first.center().y())));
    QVERIFY(after.second < beforeCount / 2);

    // The music clip, picked on the timeline; the playhead to 1.0 s by Shift+Right there.
    const auto [music, count] = boxIn(shot, timelineArea(desktop), kMusicTile, 6);
    QVERIFY2(count > 50, "the music clip was not found on the timeline");
    const QImage stickerPicked = walk.grab();
    desktop.clickAt(QPoint(music.left() + music.width() / 3, music.center().y()));
    QVERIFY2(screenFollowed(stickerPicked, walk.window, 400), "the music clip's inspector did not show");
    // The playhead moved (its line and the time shown) before the pane reads it.
    const QImage atStart = walk.grab();
    walk.keys(QStringLiteral("shift+Right"));
    QVERIFY2(screenFollowed(atStart, walk.window), "the playhead did not move");
    const auto tone = [&] { return storedDocument(desktop, reelId).audio.front(); };
    // The diamond (after the point slider) by Space adds a point at 1.0 s with the gain there.
    walk.keys(QStringList{QStringLiteral("shift+F6")} + repeated(QStringLiteral("Tab"), kTabsToPointSlider + 1)
              << QStringLiteral("space"));
    const std::vector<cutloom::VolumePoint> added{{1000, 1.0}};
    QVERIFY2(spinUntil([&] { return tone().volumeKeyframes == added; }, 10000), qPrintable(QString::number(tone().volumeKeyframes.size())));
    QVERIFY2(walk.settled(), "the editor did not settle after the volume point was added");
    walk.shot(QStringLiteral("point-added"));
    // Up five times on the slider moves that point to 110 %; one Ctrl+Z takes the whole move back.
    walk.keys(QStringList{QStringLiteral("shift+Tab")} + repeated(QStringLiteral("Up"), 5));
    QVERIFY2(spinUntil([&] {
        const std::vector<cutloom::VolumePoint> points = tone().volumeKeyframes;
        return points.size() == 1 && points[0].timeMs == 1000 && std::abs(points[0].gain - 1.1) < 0.001;
    }, 10000), qPrintable(tone().volumeKeyframes.empty() ? QStringLiteral("none") : QString::number(tone().volumeKeyframes[0].gain)));
    QVERIFY2(walk.settled(), "the editor did not settle after the volume point was moved");
    walk.shot(QStringLiteral("point-moved"));
    walk.keys(QStringLiteral("ctrl+z"));
    QVERIFY2(spinUntil([&] { return tone().volumeKeyframes == added; }, 10000),
             qPrintable(tone().volumeKeyframes.empty() ? QStringLiteral("none") : QString::number(tone().volumeKeyframes[0].gain)));
    QVERIFY2(walk.settled(), "the editor did not settle after Ctrl+Z");
    // Past the diamond, the clear button (shown while there are points) removes them all.
    walk.keys(QStringList(repeated(QStringLiteral("Tab"), 2)) << QStringLiteral("space"));
    QVERIFY2(spinUntil([&] { return tone().volumeKeyframes.empty(); }, 10000), qPrintable(QString::number(tone().volumeKeyframes.size())));
    // The points section built without the clear button.
    QVERIFY2(walk.settled(), "the editor did not settle after the points were cleared");
    walk.shot(QStringLiteral("cleared"));
    // Back to the fade-in: Page Up twice and Up four times, 1.2 s.
    walk.keys(repeated(QStringLiteral("shift+Tab"), kTabsToFadeIn) + repeated(QStringLiteral("Prior"), 2) +
              repeated(QStringLiteral("Up"), 4));
    QVERIFY2(spinUntil([&] { return tone().fadeInMs == 1200; }, 10000), qPrintable(QString::number(tone().fadeInMs)));
    QVERIFY2(walk.settled(), "the editor did not settle after the fade-in was set");
    walk.shot(QStringLiteral("fade-in"));
}

CUTLOOM_TEST_MAIN(TestHostEditorClipInspectors)
#include "tst_host_editor_clip_inspectors.moc"
