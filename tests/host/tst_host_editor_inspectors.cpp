// The overlay video inspector of the host program on a real X desktop (Xvfb with openbox), on a reel
// of a teal clip under two overlay videos on tracks of their own: above, a red square on a green
// screen; below, a blue square on green whose subject mask (a matte made beforehand, as the
// segmentation program leaves it in the project's cache) keeps only the square. The upper video is
// picked on the preview; from then on the keyboard alone: F6 to the properties pane, Tab to the
// chroma key section, Enter opens it (the subject-mask switch is disabled, with the reason that this
// build has no MODNet engine), Tab and Space switch the chroma key on, which takes the green away.
// The lower video, picked the same way, shows its mask on; lengthened past the mask by its end
// time it turns stale (Ctrl+Z takes that back), and so it does once the mask's file is deleted (the
// project cache cleared); its switch removes the mask, Ctrl+Z puts it back. In English and mirrored
// in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

namespace {

const QColor kGreen{0x00, 0xFF, 0x00};
const QColor kRed{0xFF, 0x00, 0x00};
const QColor kBlue{0x00, 0x00, 0xFF};

struct KeyingReel {
    QString reelId;
    QString matte;
};

bool runFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// A square of `colour` on a green screen, 240 × 240, 3 s.
bool greenScreen(const QString& path, const QString& colour) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=0x00FF00:s=240x240:r=25:d=3,drawbox=x=70:y=70:w=100:h=100:color=%1:t=fill").arg(colour),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p"),
                      QStringLiteral("-crf"), QStringLiteral("10"), path});
}

cutloom::VideoClip overlayClip(const QString& id, const QString& track, const QString& path, double y) {
    cutloom::VideoClip v;
    v.id = id;
    v.trackId = track;
    v.path = path;
    v.startMs = 0;
    v.durationMs = 3000;
    v.x = 0.5;
    v.y = y;
    v.width = 0.45;
    v.useAudio = false;
    return v;
}

const QString kMatte = QStringLiteral("work/cache/masks/matte.mkv");
const QStringList kMedia{QStringLiteral("teal.mp4"), QStringLiteral("red-on-green.mp4"), QStringLiteral("blue-on-green.mp4"), kMatte};

// The media of every case, made once for the suite in `dir`.
bool makeKeyingMedia(const TempDir& dir) {
    const QString matte = dir.filePath(kMatte);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0x20A090:s=320x240:r=25:d=3"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      dir.filePath(QStringLiteral("teal.mp4"))}) &&
           greenScreen(dir.filePath(QStringLiteral("red-on-green.mp4")), QStringLiteral("red")) &&
           greenScreen(dir.filePath(QStringLiteral("blue-on-green.mp4")), QStringLiteral("blue")) &&
           // The matte of the lower clip's range (one second beyond its end), white where the square is.
           QDir().mkpath(QFileInfo(matte).absolutePath()) &&
           runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=black:s=240x240:r=15:d=4,drawbox=x=70:y=70:w=100:h=100:color=white:t=fill"),
                      QStringLiteral("-c:v"), QStringLiteral("ffv1"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"), matte});
}

std::optional<KeyingReel> seedKeyingReel(Desktop& desktop, const QString& locale, const TempDir& media) {
    if (!seedFinishedSetUp(desktop, locale) || !copyMedia(media.path(), desktop.home, kMedia)) return std::nullopt;
    const QString teal = desktop.home.filePath(QStringLiteral("teal.mp4"));
    const QString upper = desktop.home.filePath(QStringLiteral("red-on-green.mp4"));
    const QString lower = desktop.home.filePath(QStringLiteral("blue-on-green.mp4"));
    const QString work = desktop.home.filePath(QStringLiteral("work"));
    KeyingReel reel;
    reel.matte = desktop.home.filePath(kMatte);

    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Keying"), work));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = teal, .projectId = project.id, .sourceRef = teal,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("teal")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 320, .height = 240,
                                                                       .hasAudio = false}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Keying reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
    cutloom::ReelDocument document;
    for (const char* id : {"v1", "v2"}) {
        cutloom::TimelineTrack track;
        track.id = QString::fromLatin1(id);
        track.kind = cutloom::TrackKind::video;
        document.tracks.push_back(track);
    }
    cutloom::VideoClip masked = overlayClip(QStringLiteral("lower"), QStringLiteral("v2"), lower, 0.72);
    masked.subjectMask = cutloom::SubjectMask{reel.matte, 0, 4000};
    document.videos = {overlayClip(QStringLiteral("upper"), QStringLiteral("v1"), upper, 0.28), masked};
    await(reels.saveEdit(draft, document));
    reel.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

std::optional<cutloom::VideoClip> storedVideo(const Desktop& desktop, const QString& reelId, const QString& id) {
    for (const cutloom::VideoClip& v : storedDocument(desktop, reelId).videos) {
        if (v.id == id) return v;
    }
    return std::nullopt;
}

// The preview column: the upper part of the window, between the side panel and the properties pane.
QRect previewArea(const Desktop& desktop) {
    const QRect window = desktop.mainWindow().geometry;
    return QRect(window.left() + 360, window.top() + 60, window.width() - 720, window.height() / 2);
}

}  // namespace

class TestHostEditorInspectors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(makeKeyingMedia(media_), "ffmpeg did not make the clips"); }
    void keyingByTheKeyboard_data() { addLocaleRows(); }
    void keyingByTheKeyboard() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<KeyingReel> reel = seedKeyingReel(desktop, locale, media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("inspectors-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto keys = [&](const QStringList& k) { typeKeys(desktop, k); };
        const QRect preview = previewArea(desktop);
        const QRect window = desktop.mainWindow().geometry;
        // The window has settled: the pane has built itself anew after the last change.
        const auto settled = [&] { return screenStill(window); };
        const auto inPreview = [&](const QImage& shot, const QColor& colour) {
            return colourBox(shot.copy(preview.translated(-shot.rect().topLeft())), colour, 60);
        };

        // Both overlays on the teal picture: the upper one with its green screen, the lower one cut
        // to its blue square by the matte once the matte's player is ready (no green below the red).
        QImage shot;
        QRect red, blue;
        int greenBelow = -1;
        const bool cut = spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-open"));
            if (inPreview(shot, kRed).second < 100 || inPreview(shot, kBlue).second < 100) return false;
            red = inPreview(shot, kRed).first.translated(preview.topLeft());
            blue = inPreview(shot, kBlue).first.translated(preview.topLeft());
            const QRect below(preview.left(), red.bottom() + red.height(), preview.width(),
                              preview.bottom() - red.bottom() - red.height());
            greenBelow = colourBox(shot.copy(below), kGreen, 60).second;
            return greenBelow < 40;
        }, 30000);
        QVERIFY2(cut, qPrintable(QStringLiteral("green pixels around the masked clip: %1").arg(greenBelow)));
        QVERIFY2(inPreview(shot, kGreen).second > 400, "the upper clip's green screen did not show");

        // The upper clip picked on the preview (beside its square, on its green screen).
        const QImage unpicked = grabScreen(window);
        desktop.clickAt(QPoint(red.center().x(), red.top() - red.height() / 4));
        QVERIFY2(screenFollowed(unpicked, window, 400), "the upper clip's inspector did not show");
        screenshot(desktop.home, name + QStringLiteral("-video-inspector"));

        // Keyboard alone from here: F6 to the properties pane, Tab on to the chroma key section's
        // header, Enter opens it.
        keys(QStringList{QStringLiteral("F6")} + repeated(QStringLiteral("Tab"), kTabsToKeying));
        QVERIFY2(settled(), "the editor did not settle on the chroma key section's header");
        screenshot(desktop.home, name + QStringLiteral("-keying-focused"));
        const QImage closed = grabScreen(window);
        keys({QStringLiteral("Return")});
        QVERIFY2(screenFollowed(closed, window, 400), "the chroma key section did not open");
        screenshot(desktop.home, name + QStringLiteral("-keying-open"));
        // The subject-mask switch is disabled (no engine here), so Tab goes on to the chroma key's.
        keys({QStringLiteral("Tab"), QStringLiteral("space")});
        QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId, QStringLiteral("upper"))->chromaKey.has_value(); }, 15000),
                 qPrintable(desktop.log()));
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-keyed"));
            return inPreview(shot, kGreen).second < 40;
        }, 15000), qPrintable(QString::number(inPreview(shot, kGreen).second)));
        QVERIFY(inPreview(shot, kRed).second > 100);
        QVERIFY(!storedVideo(desktop, reelId, QStringLiteral("upper"))->subjectMask);

        // The lower clip: its mask on (the section stays open, as it was left); the matte deleted,
        // stale (seen on the screenshots).
        const QImage upperPicked = grabScreen(window);
        desktop.clickAt(QPoint(blue.center().x(), blue.center().y()));
        QVERIFY2(screenFollowed(upperPicked, window, 400), "the lower clip's inspector did not show");
        keys(QStringList{QStringLiteral("F6")} + repeated(QStringLiteral("Tab"), kTabsToKeying));
        QVERIFY2(settled(), "the editor did not settle on the lower clip's chroma key section");
        screenshot(desktop.home, name + QStringLiteral("-mask-on"));
        QVERIFY(storedVideo(desktop, reelId, QStringLiteral("lower"))->subjectMask.has_value());
        // Lengthened past the mask by its end time (back up to the first field's neighbour): the
        // mask goes stale; Ctrl+Z from the section's header takes the change back.
        keys(repeated(QStringLiteral("shift+Tab"), kTabsToKeying - 1) << QStringLiteral("ctrl+a"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("00:04.500")});
        keys({QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId, QStringLiteral("lower"))->durationMs == 4500; }, 15000),
                 qPrintable(QString::number(storedVideo(desktop, reelId, QStringLiteral("lower"))->durationMs)));
        QVERIFY2(settled(), "the editor did not settle after the end time was entered");
        keys(repeated(QStringLiteral("Tab"), kTabsToKeying - 1));
        // The preview no longer cuts the clip by the mask: its green screen is back.
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-mask-stale"));
            const QRect below(preview.left(), red.bottom() + red.height(), preview.width(),
                              preview.bottom() - red.bottom() - red.height());
            return colourBox(shot.copy(below), kGreen, 60).second > 400;
        }, 15000), "the stale mask still cuts the clip");
        keys({QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId, QStringLiteral("lower"))->durationMs == 3000; }, 15000),
                 "Ctrl+Z did not take the trim back");
        QVERIFY2(settled(), "the editor did not settle after Ctrl+Z");
        QVERIFY(QFile::remove(reel->matte));
        // Any edit shows the panel anew: the chroma key switched on, after the mask's switch.
        keys(QStringList(repeated(QStringLiteral("Tab"), 2)) << QStringLiteral("space"));
        QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId, QStringLiteral("lower"))->chromaKey.has_value(); }, 15000),
                 qPrintable(desktop.log()));
        QVERIFY2(settled(), "the editor did not settle after the chroma key was switched on");
        screenshot(desktop.home, name + QStringLiteral("-mask-gone"));
        // Back to the mask's switch (the regenerate button is disabled without an engine): Space
        // removes the mask, Ctrl+Z puts it back.
        keys({QStringLiteral("shift+Tab"), QStringLiteral("space")});
        QVERIFY2(spinUntil([&] { return !storedVideo(desktop, reelId, QStringLiteral("lower"))->subjectMask; }, 15000),
                 qPrintable(desktop.log()));
        QVERIFY2(settled(), "the editor did not settle after the mask was removed");
        screenshot(desktop.home, name + QStringLiteral("-mask-removed"));
        keys({QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return storedVideo(desktop, reelId, QStringLiteral("lower"))->subjectMask.has_value(); }, 15000),
                 "Ctrl+Z did not put the mask back");
        QVERIFY2(settled(), "the editor did not settle after Ctrl+Z put the mask back");
        screenshot(desktop.home, name + QStringLiteral("-mask-undone"));
    }

private:
    TempDir media_;
    // From the inspector's first field to the chroma key section's header: the end time, the
    // transform's and blending's rows, the clip's speed and filter, the effects list and the
    // animation choices come before it.
    static constexpr int kTabsToKeying = 35;
};

CUTLOOM_TEST_MAIN(TestHostEditorInspectors)
#include "tst_host_editor_inspectors.moc"
