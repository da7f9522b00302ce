// The reel inspector of the host program on a real X desktop (Xvfb with openbox): with nothing
// selected, a 12 s clip with hard cuts at 4 and 8 s is split by Detect at the most sensitive level
// into three pieces (the spinner while it runs, the counts in a notice) and Ctrl+Z gives one piece
// back; in the Look section the canvas fill's image is picked and shows around the picture; and the
// same inspector mirrored in Arabic. Then the same inspector by the keyboard alone, in both
// languages. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "app/model/enums.h"

namespace {

const QColor kYellow{0xFF, 0xE0, 0x00};
// The sensitivity choice, the detect button and the canvas fill choice of the reel inspector, from
// the window's top left corner.
const QPoint kSensitivity{1229, 231};
const QPoint kDetect{1183, 273};
const QPoint kCanvasFill{1229, 360};

struct SceneReel {
    QString reelId;
    QString background;
};

const QStringList kMedia{QStringLiteral("scenes.mp4"), QStringLiteral("background.png")};

// The media of every case, made once for the suite in `dir`: one 12 s clip, red, colour bars from
// 4 s, blue from 8 s, with a tone; and a yellow background picture.
bool makeSceneMedia(const TempDir& dir) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=4", "-f", "lavfi", "-i",
                  "smptebars=s=320x240:r=25:d=4", "-f", "lavfi", "-i", "color=c=blue:s=320x240:r=25:d=4", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=12", "-filter_complex",
                  "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v]", "-map", "[v]", "-map", "3:a", "-c:v",
                  "libx264", "-preset", "ultrafast", "-c:a", "aac", dir.filePath(QStringLiteral("scenes.mp4"))});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return false;
    QImage yellow(270, 480, QImage::Format_RGB32);
    yellow.fill(kYellow);
    return yellow.save(dir.filePath(QStringLiteral("background.png")));
}

// A fitBlur reel of the one clip, the background picture beside it.
std::optional<SceneReel> seedSceneReel(Desktop& desktop, const QString& locale, const TempDir& media) {
    const QString support = desktop.support();
    if (!seedFinishedSetUp(desktop, locale) || !copyMedia(media.path(), desktop.home, kMedia)) return std::nullopt;
    const QString clip = desktop.home.filePath(QStringLiteral("scenes.mp4"));
    SceneReel out;
    out.background = desktop.home.filePath(QStringLiteral("background.png"));

    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Scenes"), desktop.home.filePath(QStringLiteral("work"))));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"),
                                                               .title = QStringLiteral("scenes")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 12000, .width = 320, .height = 240,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Scene reel"),
                                                      cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 12000}};
    draft.reframe = cutloom::ReframeMode::fitBlur;
    await(reels.saveEdit(draft, cutloom::ReelDocument()));
    out.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, out.reelId).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return out;
}

// A place in the reel inspector, given from the window's left edge (its right edge when mirrored).
QPoint inspectorPoint(const QRect& window, bool mirrored, const QPoint& p) {
    return window.topLeft() + QPoint(mirrored ? window.width() - p.x() : p.x(), p.y());
}

// The program's dialogs: its windows wider than any choice's list.
std::optional<XWindow> openDialog(const Desktop& desktop) {
    for (const XWindow& w : otherWindows(desktop)) {
        if (w.geometry.width() > 300) return w;
    }
    return std::nullopt;
}

}  // namespace

class TestHostEditorReel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(makeSceneMedia(media_), "ffmpeg did not make the clip"); }
    void reelInspector_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void reelInspector() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<SceneReel> reel = seedSceneReel(desktop, locale, media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reel-") + locale;
        keepLog(desktop, name);
        const QRect window = desktop.mainWindow().geometry;
        QVERIFY2(screenStill(window), "the editor did not settle once the reel was open");
        screenshot(desktop.home, name + QStringLiteral("-start"));
        const bool mirrored = locale == QLatin1String("ar");
        const auto at = [&](int x, int y) { return inspectorPoint(window, mirrored, QPoint(x, y)); };
        // Keys to whatever holds the keyboard: an open list, the file dialog.
        const auto keys = [&](const QStringList& k) { tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + k); };
        const QString reelId = reel->reelId;
        const auto pieces = [&] {
            const std::optional<cutloom::ReelDraft> d = storedDraft(desktop, reelId);
            return d ? int(d->segments.size()) : -1;
        };

        // The most sensitive level, then Detect: three pieces, and Ctrl+Z gives the one back.
        desktop.clickAt(at(kSensitivity.x(), kSensitivity.y()));
        const std::optional<XWindow> levels = windowOver(desktop, at(kSensitivity.x(), kSensitivity.y()));
        QVERIFY2(levels, "the sensitivity's list did not open");
        keys({QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, levels->id), "the sensitivity's list did not close");
        QVERIFY2(screenStill(window), "the editor did not settle on the level chosen");
        const QImage idle = grabScreen(window);
        desktop.clickAt(at(kDetect.x(), kDetect.y()));
        // The spinner on the screen (or the detection done already).
        QVERIFY2(spinUntil([&] { return pieces() == 3 || differingPixels(idle, grabScreen(window)) >= 60; }, 10000),
                 "the editor showed nothing after Detect");
        screenshot(desktop.home, name + QStringLiteral("-detecting"));
        QVERIFY2(spinUntil([&] { return pieces() == 3; }, 30000), qPrintable(QString::number(pieces())));
        screenStill(window);
        screenshot(desktop.home, name + QStringLiteral("-split"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return pieces() == 1; }, 15000), qPrintable(QString::number(pieces())));
        QVERIFY2(screenStill(window), "the editor did not settle after Ctrl+Z");

        // Look: Image in the canvas fill opens the file dialog; the picture chosen there fills the
        // frame around the clip.
        desktop.clickAt(at(kCanvasFill.x(), kCanvasFill.y()));
        const std::optional<XWindow> fills = windowOver(desktop, at(kCanvasFill.x(), kCanvasFill.y()));
        QVERIFY2(fills, "the canvas fill's list did not open");
        keys({QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, fills->id), "the canvas fill's list did not close");
        std::optional<XWindow> dialog;
        QVERIFY2(spinUntil([&] { return (dialog = openDialog(desktop)).has_value(); }, 10000), "the file dialog did not open");
        QVERIFY2(windowActive(dialog->id), "the file dialog did not take the keyboard");
        // Its folder listed.
        screenStill(dialog->geometry);
        screenshot(desktop.home, name + QStringLiteral("-dialog"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), reel->background});
        keys({QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            return d.canvasBackground && d.canvasBackground->imagePath == reel->background;
        }, 15000), qPrintable(desktop.log().right(2000)));
        QImage shot;
        QVERIFY(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-image"));
            return colourBox(shot, kYellow, 40).second > 2000;
        }, 15000));
    }

    // The reel inspector by the keyboard alone: F6 to the properties, Tab from control to control,
    // Space opens a choice and Escape closes it unchanged, Enter runs Detect, Enter folds a section,
    // arrows move the amount, Enter opens the LUT dialog and Escape cancels it.
    void reelInspectorByKeyboard_data() { reelInspector_data(); }
    void reelInspectorByKeyboard() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<SceneReel> reel = seedSceneReel(desktop, locale, media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reel-keys-") + locale;
        keepLog(desktop, name);
        const QRect mainWindow = desktop.mainWindow().geometry;
        QVERIFY2(screenStill(mainWindow), "the editor did not settle once the reel was open");
        const QString reelId = reel->reelId;
        const auto keys = [&](const QStringList& k) { typeKeys(desktop, k); };
        const auto shot = [&](const QString& what) { return screenshot(desktop.home, name + QLatin1Char('-') + what); };
        const bool mirrored = locale == QLatin1String("ar");
        const QPoint sensitivityAt = inspectorPoint(mainWindow, mirrored, kSensitivity);
        const QPoint canvasFillAt = inspectorPoint(mainWindow, mirrored, kCanvasFill);
        // The properties pane: the right-hand column of the window, the left-hand one when mirrored.
        const QRect pane = QRect(mirrored ? mainWindow.left() : mainWindow.right() - 340, mainWindow.top() + 70, 340, 540);
        const auto pieces = [&] {
            const std::optional<cutloom::ReelDraft> d = storedDraft(desktop, reelId);
            return d ? int(d->segments.size()) : -1;
        };
        const auto fill = [&] {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            return d.canvasBackground ? std::optional(*d.canvasBackground) : std::nullopt;
        };
        const auto dialogs = [&] {
            int open = 0;
            for (const XWindow& w : desktop.appWindows()) {
                if (w.viewable && w.id != desktop.mainWindow().id && w.geometry.width() > 300) ++open;
            }
            return open;
        };

        // F6 from the library to the preview to the properties: the Scenes section's header.
        const QImage unfocused = grabScreen(pane);
        keys(repeated(QStringLiteral("F6"), 3));
        QVERIFY2(screenFollowed(unfocused, pane), "F6 did not bring the focus to the Scenes section's header");
        const QImage atHeader = shot(QStringLiteral("f6")).copy(pane);
        // Tab to the sensitivity; Space opens it, Escape closes it as it was.
        keys({QStringLiteral("Tab")});
        QVERIFY2(screenFollowed(atHeader, pane), "Tab did not move the focus on from the Scenes section's header");
        const QImage atSensitivity = shot(QStringLiteral("sensitivity")).copy(pane);
        QVERIFY(atSensitivity != atHeader);
        keys({QStringLiteral("space")});
        std::optional<XWindow> levels = windowOver(desktop, sensitivityAt);
        QVERIFY2(levels, "Space did not open the sensitivity's list");
        keys({QStringLiteral("Down")});
        screenStill(levels->geometry);
        shot(QStringLiteral("sensitivity-open"));
        keys({QStringLiteral("Escape")});
        QVERIFY2(windowGone(desktop, levels->id), "Escape did not close the sensitivity's list");
        // The pane drawn again where the list was.
        screenShows(atSensitivity, pane);
        QCOMPARE(shot(QStringLiteral("sensitivity-kept")).copy(pane), atSensitivity);
        // The most sensitive level chosen, then Tab to Detect and Enter: three pieces.
        keys({QStringLiteral("space")});
        levels = windowOver(desktop, sensitivityAt);
        QVERIFY2(levels, "Space did not open the sensitivity's list again");
        keys({QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, levels->id), "Enter did not close the sensitivity's list");
        QVERIFY2(screenFollowed(atSensitivity, pane), "the sensitivity does not show the level chosen");
        QVERIFY(shot(QStringLiteral("sensitivity-chosen")).copy(pane) != atSensitivity);
        keys({QStringLiteral("Tab"), QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return pieces() == 3; }, 30000), qPrintable(QString::number(pieces())));
        screenStill(mainWindow);
        shot(QStringLiteral("detected"));
        keys({QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return pieces() == 1; }, 15000), qPrintable(QString::number(pieces())));

        // Tab to the Look section's header: Enter folds it and unfolds it.
        QVERIFY2(screenStill(pane), "the pane did not settle after Ctrl+Z");
        const QImage atDetect = grabScreen(pane);
        keys({QStringLiteral("Tab")});
        QVERIFY2(screenFollowed(atDetect, pane), "Tab did not move the focus on from Detect");
        const QImage lookOpen = shot(QStringLiteral("look-header")).copy(pane);
        keys({QStringLiteral("Return")});
        QVERIFY2(screenFollowed(lookOpen, pane, 400), "Enter did not fold the Look section");
        const QImage lookFolded = shot(QStringLiteral("look-folded")).copy(pane);
        QVERIFY(lookFolded != lookOpen);
        keys({QStringLiteral("Return")});
        QVERIFY2(screenFollowed(lookFolded, pane, 400), "Enter did not unfold the Look section");

        // Tab to the canvas fill: Colour by the keyboard (its rows change under it), then Blur
        // again; the focus stays on the choice, so Tab twice reaches the amount.
        keys({QStringLiteral("Tab"), QStringLiteral("space")});
        std::optional<XWindow> fills = windowOver(desktop, canvasFillAt);
        QVERIFY2(fills, "Space did not open the canvas fill's list");
        keys({QStringLiteral("Up"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, fills->id), "Enter did not close the canvas fill's list");
        QVERIFY(spinUntil([&] { return fill() && fill()->fill == cutloom::CanvasFill::color; }, 10000));
        QVERIFY2(screenStill(pane), "the pane did not settle on the colour's rows");
        shot(QStringLiteral("fill-colour"));
        keys({QStringLiteral("space")});
        fills = windowOver(desktop, canvasFillAt);
        QVERIFY2(fills, "Space did not open the canvas fill's list again");
        keys({QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, fills->id), "Enter did not close the canvas fill's list");
        QVERIFY(spinUntil([&] { return fill() && fill()->fill == cutloom::CanvasFill::blur; }, 10000));
        QVERIFY2(screenStill(pane), "the pane did not settle on the blur's rows");
        // The arrow that moves the amount up: Right, Left when the page reads right to left.
        keys(repeated(QStringLiteral("Tab"), 2) + repeated(mirrored ? QStringLiteral("Left") : QStringLiteral("Right"), 5));
        QVERIFY2(spinUntil([&] { return fill() && fill()->amount > 45; }, 10000),
                 qPrintable(QString::number(fill() ? fill()->amount : -1)));
        screenStill(pane);
        shot(QStringLiteral("amount"));
        keys({QStringLiteral("ctrl+z")});
        QVERIFY(spinUntil([&] { return fill() && fill()->amount == 45 && fill()->fill == cutloom::CanvasFill::blur; }, 10000));
        QVERIFY2(screenStill(pane), "the pane did not settle after Ctrl+Z");

        // Tab to the LUT's choose button: Enter opens the file dialog, Escape closes it with no LUT
        // chosen and the focus back on the button, whose Enter opens it again.
        // Escape goes straight to the dialog once it holds the keyboard: the window manager keeps
        // the main window from being activated under its modal dialog.
        const auto dialogActive = [&] {
            const std::optional<XWindow> dialog = openDialog(desktop);
            return dialog && windowActive(dialog->id);
        };
        const auto toDialog = [&](const QString& k) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k}); };
        keys({QStringLiteral("Tab"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] { return dialogs() == 1; }, 10000));
        QVERIFY2(dialogActive(), "the LUT dialog did not take the keyboard");
        screenStill();
        shot(QStringLiteral("lut-dialog"));
        toDialog(QStringLiteral("Escape"));
        QVERIFY(spinUntil([&] { return dialogs() == 0; }, 10000));
        QVERIFY(!storedDocument(desktop, reelId).lutPath);
        keys({QStringLiteral("Return")});
        QVERIFY(spinUntil([&] { return dialogs() == 1; }, 10000));
        QVERIFY2(dialogActive(), "the LUT dialog did not take the keyboard the second time");
        toDialog(QStringLiteral("Escape"));
        QVERIFY(spinUntil([&] { return dialogs() == 0; }, 10000));
        screenStill();
        shot(QStringLiteral("end"));
        QVERIFY(!storedDocument(desktop, reelId).lutPath);
    }

private:
    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostEditorReel)
#include "tst_host_editor_reel.moc"
