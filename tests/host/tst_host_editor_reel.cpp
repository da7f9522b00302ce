// The reel inspector of the host program on a real X desktop (Xvfb with openbox): with nothing
// selected, a 12 s clip with hard cuts at 4 and 8 s is split by Detect at the most sensitive level
// into three pieces (the spinner while it runs, the counts in a notice) and Ctrl+Z gives one piece
// back; in the Look section the canvas fill's image is picked and shows around the picture; and the
// same inspector mirrored in Arabic. Then the same inspector by the keyboard alone, in both
// languages. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"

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

// A fitBlur reel of one 12 s piece: red, colour bars from 4 s, blue from 8 s, with a tone; and a
// yellow background picture beside it.
std::optional<SceneReel> seedSceneReel(Desktop& desktop, const QString& locale) {
    const QString support = desktop.support();
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    const QString clip = desktop.home.filePath(QStringLiteral("scenes.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=4", "-f", "lavfi", "-i",
                  "smptebars=s=320x240:r=25:d=4", "-f", "lavfi", "-i", "color=c=blue:s=320x240:r=25:d=4", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=12", "-filter_complex",
                  "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v]", "-map", "[v]", "-map", "3:a", "-c:v",
                  "libx264", "-preset", "ultrafast", "-c:a", "aac", clip});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return std::nullopt;
    QImage yellow(270, 480, QImage::Format_RGB32);
    yellow.fill(kYellow);
    SceneReel out;
    out.background = desktop.home.filePath(QStringLiteral("background.png"));
    if (!yellow.save(out.background)) return std::nullopt;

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

}  // namespace

class TestHostEditorReel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reelInspector_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void reelInspector() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<SceneReel> reel = seedSceneReel(desktop, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reel-") + locale;
        keepLog(desktop, name);
        QTest::qWait(1500);
        screenshot(desktop.home, name + QStringLiteral("-start"));
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const bool mirrored = locale == QLatin1String("ar");
        const int width = desktop.mainWindow().geometry.width();
        // Places in the reel inspector, measured from the window's left edge (its right edge when
        // mirrored).
        const auto at = [&](int x, int y) { return origin + QPoint(mirrored ? width - x : x, y); };
        const auto keys = [&](const QString& k) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k}); };
        const QString reelId = reel->reelId;
        const auto pieces = [&] {
            const std::optional<cutloom::ReelDraft> d = storedDraft(desktop, reelId);
            return d ? int(d->segments.size()) : -1;
        };

        // The most sensitive level, then Detect: three pieces, and Ctrl+Z gives the one back.
        desktop.clickAt(at(kSensitivity.x(), kSensitivity.y()));
        QTest::qWait(600);
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        QTest::qWait(300);
        desktop.clickAt(at(kDetect.x(), kDetect.y()));
        QTest::qWait(150);
        screenshot(desktop.home, name + QStringLiteral("-detecting"));
        QVERIFY2(spinUntil([&] { return pieces() == 3; }, 30000), qPrintable(QString::number(pieces())));
        QTest::qWait(800);
        screenshot(desktop.home, name + QStringLiteral("-split"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return pieces() == 1; }, 15000), qPrintable(QString::number(pieces())));

        // Look: Image in the canvas fill opens the file dialog; the picture chosen there fills the
        // frame around the clip.
        desktop.clickAt(at(kCanvasFill.x(), kCanvasFill.y()));
        QTest::qWait(600);
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        QTest::qWait(1500);
        screenshot(desktop.home, name + QStringLiteral("-dialog"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), reel->background});
        keys(QStringLiteral("Return"));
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
        const std::optional<SceneReel> reel = seedSceneReel(desktop, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reel-keys-") + locale;
        keepLog(desktop, name);
        QTest::qWait(1500);
        const QString reelId = reel->reelId;
        const auto keys = [&](const QString& k) {
            desktop.key(k);
            QTest::qWait(350);
        };
        const auto shot = [&](const QString& what) { return screenshot(desktop.home, name + QLatin1Char('-') + what); };
        const bool mirrored = locale == QLatin1String("ar");
        const QRect mainWindow = desktop.mainWindow().geometry;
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
        for (int i = 0; i < 3; ++i) keys(QStringLiteral("F6"));
        const QImage atHeader = shot(QStringLiteral("f6")).copy(pane);
        // Tab to the sensitivity; Space opens it, Escape closes it as it was.
        keys(QStringLiteral("Tab"));
        const QImage atSensitivity = shot(QStringLiteral("sensitivity")).copy(pane);
        QVERIFY(atSensitivity != atHeader);
        keys(QStringLiteral("space"));
        keys(QStringLiteral("Down"));
        shot(QStringLiteral("sensitivity-open"));
        keys(QStringLiteral("Escape"));
        QCOMPARE(shot(QStringLiteral("sensitivity-kept")).copy(pane), atSensitivity);
        // The most sensitive level chosen, then Tab to Detect and Enter: three pieces.
        keys(QStringLiteral("space"));
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        QVERIFY(shot(QStringLiteral("sensitivity-chosen")).copy(pane) != atSensitivity);
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return pieces() == 3; }, 30000), qPrintable(QString::number(pieces())));
        QTest::qWait(800);
        shot(QStringLiteral("detected"));
        keys(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return pieces() == 1; }, 15000), qPrintable(QString::number(pieces())));

        // Tab to the Look section's header: Enter folds it and unfolds it.
        QTest::qWait(500);
        keys(QStringLiteral("Tab"));
        const QImage lookOpen = shot(QStringLiteral("look-header")).copy(pane);
        keys(QStringLiteral("Return"));
        QTest::qWait(400);
        QVERIFY(shot(QStringLiteral("look-folded")).copy(pane) != lookOpen);
        keys(QStringLiteral("Return"));
        QTest::qWait(400);

        // Tab to the canvas fill: Colour by the keyboard (its rows change under it), then Blur
        // again; the focus stays on the choice, so Tab twice reaches the amount.
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("space"));
        keys(QStringLiteral("Up"));
        keys(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return fill() && fill()->fill == cutloom::CanvasFill::color; }, 10000));
        shot(QStringLiteral("fill-colour"));
        keys(QStringLiteral("space"));
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return fill() && fill()->fill == cutloom::CanvasFill::blur; }, 10000));
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("Tab"));
        // The arrow that moves the amount up: Right, Left when the page reads right to left.
        for (int i = 0; i < 5; ++i) keys(mirrored ? QStringLiteral("Left") : QStringLiteral("Right"));
        QVERIFY2(spinUntil([&] { return fill() && fill()->amount > 45; }, 10000),
                 qPrintable(QString::number(fill() ? fill()->amount : -1)));
        shot(QStringLiteral("amount"));
        keys(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] { return fill() && fill()->amount == 45 && fill()->fill == cutloom::CanvasFill::blur; }, 10000));

        // Tab to the LUT's choose button: Enter opens the file dialog, Escape closes it with no LUT
        // chosen and the focus back on the button, whose Enter opens it again.
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return dialogs() == 1; }, 10000));
        shot(QStringLiteral("lut-dialog"));
        keys(QStringLiteral("Escape"));
        QVERIFY(spinUntil([&] { return dialogs() == 0; }, 10000));
        QVERIFY(!storedDocument(desktop, reelId).lutPath);
        keys(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return dialogs() == 1; }, 10000));
        keys(QStringLiteral("Escape"));
        QVERIFY(spinUntil([&] { return dialogs() == 0; }, 10000));
        shot(QStringLiteral("end"));
        QVERIFY(!storedDocument(desktop, reelId).lutPath);
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorReel)
#include "tst_host_editor_reel.moc"
