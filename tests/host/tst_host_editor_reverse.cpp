// The segment inspector of the host program on a real X desktop (Xvfb with openbox): the main-track
// piece picked on the timeline shows the segment inspector; its reverse switch, turned on by the
// mouse, makes the reversed copy as a job with the real FFmpeg and then stores the flag and the
// copy's path; Ctrl+Z turns it off again. By the keyboard alone after the click that picks the
// piece: with FFmpeg gone (its program path leads to a missing file) the reversal fails in the job
// panel, the switch goes back off and neither a copy nor a scratch folder is left; with FFmpeg
// back the same switch makes the copy, the preview then shows the piece backwards (a clip that
// brightens plays darkening), and Ctrl+Z turns it off. In English and mirrored in Arabic.
// Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

namespace {

// The main-track piece on the timeline: the main track's tile colour below the preview.
std::optional<QPoint> pieceOnTimeline(const Desktop& desktop, const QImage& shot) {
    const QRect window = desktop.mainWindow().geometry;
    const QRect lower(window.left(), window.top() + window.height() * 3 / 5, window.width(), window.height() * 2 / 5);
    const auto [box, count] = colourBox(shot.copy(lower), QColor(41, 98, 142), 6);
    if (count < 50) return std::nullopt;
    return lower.topLeft() + box.center();
}

// The inspector's column beside the preview: on the right, on the left in a mirrored page.
QRect inspectorArea(const QRect& window, bool mirrored) {
    const int width = 340;
    return QRect(mirrored ? window.left() : window.right() + 1 - width, window.top() + 40, width, window.height() * 3 / 5 - 40);
}

// Pixels of the theme's accent (a switch that is on, the sliders' filled part) in `area` of `shot`.
int accentIn(const QImage& shot, const QRect& area) { return colourBox(shot.copy(area), QColor(0xFF, 0x4D, 0x6D), 12).second; }

// The clip of the ramp reel (360 × 640, it fills the 9:16 canvas as a larger one would): made once
// for the suite, copied into each case's home.
bool makeRampClip(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=white:s=360x640:r=30:d=2,fade=t=in:st=0:d=2"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The reel of a clip that brightens from black to white over its 2 s (with a tone), alone on the
// main track. FFmpeg is started through a program whose target is read from a file at
// each run, so a case can make FFmpeg missing and bring it back while the application runs.
struct RampReel {
    QString reelId, assetId, projectRoot, ffmpegTarget, scratch;
};

std::optional<RampReel> seedRampReel(Desktop& desktop, const QString& locale, const QString& rampClip) {
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    RampReel reel;
    const QString clip = desktop.home.filePath(QStringLiteral("ramp.mp4"));
    if (!QFile::copy(rampClip, clip)) return std::nullopt;
    // The FFmpeg of the application: a script that runs whatever the target file names.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    reel.ffmpegTarget = desktop.home.filePath(QStringLiteral("tools/ffmpeg-target"));
    const QString wrapper = desktop.home.filePath(QStringLiteral("tools/ffmpeg"));
    if (real.isEmpty() || !QDir().mkpath(QFileInfo(wrapper).absolutePath())) return std::nullopt;
    desktop.home.writeFile(QStringLiteral("tools/ffmpeg-target"), real.toUtf8());
    desktop.home.writeFile(QStringLiteral("tools/ffmpeg"),
                           QStringLiteral("#!/bin/sh\nexec \"$(cat '%1')\" \"$@\"\n").arg(reel.ffmpegTarget).toUtf8());
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    desktop.extra.insert(QStringLiteral("CUTLOOM_FFMPEG"), wrapper);
    // The application's scratch files, where the case can see them.
    reel.scratch = desktop.home.filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(reel.scratch)) return std::nullopt;
    desktop.extra.insert(QStringLiteral("TMPDIR"), reel.scratch);

    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Ramp"), desktop.home.filePath(QStringLiteral("work"))));
    reel.projectRoot = project.rootPath;
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("ramp")}));
    reel.assetId = asset.id;
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 2000, .width = 360, .height = 640,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Ramp reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 2000}};
    await(reels.saveEdit(draft, cutloom::ReelDocument{}));
    reel.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

// The mean grey of the middle of the preview (the piece fills the canvas).
int previewGrey(const Desktop& desktop, const QImage& shot) {
    const QRect window = desktop.mainWindow().geometry;
    const QPoint centre = window.topLeft() + QPoint(window.width() / 2, 60 + window.height() / 4);
    const QImage middle = shot.copy(QRect(centre - QPoint(20, 20), QSize(40, 40)).translated(-shot.rect().topLeft()));
    qint64 sum = 0;
    for (int y = 0; y < middle.height(); ++y) {
        for (int x = 0; x < middle.width(); ++x) sum += qGray(middle.pixel(x, y));
    }
    return middle.isNull() ? -1 : int(sum / (middle.width() * middle.height()));
}

}  // namespace

class TestHostEditorReverse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(makeRampClip(media_.filePath(QStringLiteral("ramp.mp4"))), "the ramp clip was not made"); }

    void reverseAPiece_data() { addLocaleRows(); }
    void reverseAPiece() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reverse-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto adjustments = [&] { return storedDocument(desktop, reelId).adjustmentsFor(QStringLiteral("s1")); };
        QVERIFY2(screenStill(), "the editor did not settle after opening");
        std::optional<QPoint> piece;
        QVERIFY2(spinUntil([&] {
            piece = pieceOnTimeline(desktop, screenshot(desktop.home, name + QStringLiteral("-start")));
            return piece.has_value();
        }, 20000), "the piece was not found on the timeline");
        const QRect window = desktop.mainWindow().geometry;
        const bool mirrored = locale == QLatin1String("ar");
        const QRect inspector = inspectorArea(window, mirrored);
        const QImage reelInspector = grabScreen(inspector);
        desktop.clickAt(*piece);
        QVERIFY2(screenFollowed(reelInspector, inspector, 400), "the segment inspector did not show after the click on the piece");
        screenshot(desktop.home, name + QStringLiteral("-segment"));
        // The speed section under the transform: the pane scrolled by the wheel.
        const QPoint pane = window.topLeft() + QPoint(mirrored ? 200 : window.width() - 200, 400);
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(pane.x()), QString::number(pane.y())});
        for (int i = 0; i < 4; ++i) tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
        screenStill(inspector);
        const int accentOff = accentIn(screenshot(desktop.home, name + QStringLiteral("-speed")), inspector);
        // The reverse switch's row: a click turns it on, the copy is made by a job of the queue.
        desktop.clickAt(window.topLeft() + QPoint(mirrored ? 1359 - 1076 : 1076, 433));
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), inspector) > accentOff + 40; }, 15000),
                 "the reverse switch did not show on after the click");
        screenshot(desktop.home, name + QStringLiteral("-reversing"));
        QVERIFY2(spinUntil([&] { return adjustments().reversed; }, 60000), qPrintable(desktop.log()));
        const std::optional<QString> copy = adjustments().reversedPath;
        QVERIFY(copy && QFileInfo(*copy).isFile());
        QVERIFY2(copy->endsWith(QStringLiteral("/cache/reversed/") + reel->assetId + QStringLiteral("_0_3000.mp4")), qPrintable(*copy));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-reversed"));
        // Ctrl+Z turns it off again; the copy stays for the next time.
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return !adjustments().reversed; }, 15000), "undo did not turn reverse off");
        QVERIFY(QFileInfo(*copy).isFile());
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-undone"));
        // The beauty section opened by its header: the three amounts and their hint.
        desktop.clickAt(window.topLeft() + QPoint(mirrored ? 1359 - 1080 : 1080, 271));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-beauty"));
    }

    void reverseFailsThenWorksByTheKeyboard_data() { addLocaleRows(); }
    void reverseFailsThenWorksByTheKeyboard() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<RampReel> reel = seedRampReel(desktop, locale, media_.filePath(QStringLiteral("ramp.mp4")));
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reverse-keys-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto adjustments = [&] { return storedDocument(desktop, reelId).adjustmentsFor(QStringLiteral("s1")); };
        const QRect inspector = inspectorArea(desktop.mainWindow().geometry, locale == QLatin1String("ar"));
        const QString reversedFolder = reel->projectRoot + QStringLiteral("/cache/reversed");
        const auto leftovers = [&] {
            return QDir(reversedFolder).entryList(QDir::Files) +
                   QDir(reel->scratch).entryList({QStringLiteral("cutloom_rev*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
        };

        // The piece picked on the timeline, the playhead moved by the keyboard to 0.5 s: forwards
        // the preview is a dark grey there.
        QVERIFY2(screenStill(), "the editor did not settle after opening");
        QImage shot;
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-start"));
            return pieceOnTimeline(desktop, shot).has_value();
        }, 20000), "the piece was not found on the timeline");
        desktop.clickAt(*pieceOnTimeline(desktop, shot));
        QVERIFY2(screenFollowed(shot.copy(inspector), inspector, 400), "the segment inspector did not show after the click on the piece");
        typeKeys(desktop, repeated(QStringLiteral("Right"), 15));
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-forwards"));
            const int grey = previewGrey(desktop, shot);
            return grey > 30 && grey < 100;
        }, 20000), qPrintable(QString::number(previewGrey(desktop, shot))));

        // FFmpeg gone: Space on the reverse switch queues the job, which fails; the switch goes back
        // off, and nothing is left behind.
        desktop.home.writeFile(QStringLiteral("tools/ffmpeg-target"), desktop.home.filePath(QStringLiteral("gone/ffmpeg")).toUtf8());
        typeKeys(desktop, QStringList{QStringLiteral("shift+F6")} + repeated(QStringLiteral("Tab"), kTabsToReverse));
        screenStill(inspector);
        const int accentOff = accentIn(screenshot(desktop.home, name + QStringLiteral("-switch-focused")), inspector);
        typeKeys(desktop, {QStringLiteral("space")});
        const QString failed = QStringLiteral("job \"%1\" failed").arg(cutloom::lookupAppLocalizations(locale)->reverse(QStringLiteral("ramp")));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(failed); }, 30000), qPrintable(desktop.log()));
        // The switch goes back off (and takes keys again) once the job's end has reached it.
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), inspector) <= accentOff + 20; }, 15000),
                 "the reverse switch did not go back off after the failed job");
        screenshot(desktop.home, name + QStringLiteral("-failed"));
        QVERIFY(!adjustments().reversed);
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));

        // FFmpeg back: the same switch (the focus went on while it was disabled: Shift+Tab back)
        // makes the copy; the job shows its progress.
        desktop.home.writeFile(QStringLiteral("tools/ffmpeg-target"), QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toUtf8());
        typeKeys(desktop, {QStringLiteral("shift+Tab"), QStringLiteral("space")});
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), inspector) > accentOff + 40; }, 15000),
                 "the reverse switch did not show on after Space");
        screenshot(desktop.home, name + QStringLiteral("-reversing"));
        QVERIFY2(spinUntil([&] { return adjustments().reversed; }, 60000), qPrintable(desktop.log()));
        const std::optional<QString> copy = adjustments().reversedPath;
        QVERIFY(copy && QFileInfo(*copy).isFile());
        QCOMPARE(QDir(reversedFolder).entryList(QDir::Files), QStringList{QFileInfo(*copy).fileName()});
        QVERIFY(QDir(reel->scratch).entryList({QStringLiteral("cutloom_rev*")}, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        // Backwards, the preview at 0.5 s shows a light grey from the clip's end.
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-reversed"));
            return previewGrey(desktop, shot) > 150;
        }, 20000), qPrintable(QString::number(previewGrey(desktop, shot))));

        // Ctrl+Z turns reverse off: the preview is dark again; the copy stays.
        typeKeys(desktop, {QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return !adjustments().reversed; }, 15000), "undo did not turn reverse off");
        QVERIFY(QFileInfo(*copy).isFile());
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-undone"));
            return previewGrey(desktop, shot) < 100;
        }, 20000), qPrintable(QString::number(previewGrey(desktop, shot))));
    }

private:
    // From the transform section's header (where Shift+F6 from the timeline lands) to the reverse
    // switch in the speed section; the beauty section is closed.
    static constexpr int kTabsToReverse = 24;
    // The suite's media, made once.
    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostEditorReverse)
#include "tst_host_editor_reverse.moc"
