// The adjust and grading tabs of the host program on a real X desktop: a shaky clip stabilised
// from the Adjust tab (progress, then its reset action), a brightness drag as one undo step, auto
// levels run and cleared; the grading tab's colour match of a dropped reference, with a GIF and
// random bytes named .png refused; the same tabs mirrored in Arabic.

#include "tests/host/host_desktop.h"

namespace {

struct AdjustReel {
    QString reelId;
    QString reference;
    QString unreadable;  // random bytes named .png
    QString gif;
};

bool runFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// One shaky clip (testsrc2 seen through a window that jumps 12 px every other frame) on the main
// track of a 9:16 video reel, and a blue reference picture beside it.
std::optional<AdjustReel> seedAdjustReel(Desktop& desktop, const QString& locale) {
    const QString support = desktop.support();
    if (!QDir().mkpath(support + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin"))) {
        return std::nullopt;
    }
    const QString still = desktop.home.filePath(QStringLiteral("still.png"));
    const QString clip = desktop.home.filePath(QStringLiteral("shaky.mp4"));
    AdjustReel reel;
    reel.reference = desktop.home.filePath(QStringLiteral("reference.png"));
    reel.gif = desktop.home.filePath(QStringLiteral("reference.gif"));
    reel.unreadable = desktop.home.writeFile(QStringLiteral("noise.png"), QByteArray("\x13\x99 not a picture at all \x01\x02\x03", 28));
    if (!runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x384", "-frames:v", "1", still}) ||
        !runFfmpeg({"-loop", "1", "-framerate", "30", "-i", still, "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-t", "3",
                    "-vf", "crop=480:288:x='80+12*mod(n\\,2)':y='48+6*mod(floor(n/2)\\,2)',format=yuv420p", "-c:v", "libx264",
                    "-c:a", "aac", "-shortest", clip}) ||
        !runFfmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=240x160", "-frames:v", "1", reel.reference}) ||
        !runFfmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=240x160", "-frames:v", "1", reel.gif})) {
        return std::nullopt;
    }
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::SettingsRepository settings(&db);
    for (const char* key : {"onboarding_done", "language_chosen", "setup_done"}) {
        await(settings.put(QString::fromLatin1(key), QStringLiteral("true")));
    }
    await(settings.put(QStringLiteral("locale"), locale));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Adjust"), desktop.home.filePath(QStringLiteral("work"))));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("shaky")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 480, .height = 288,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Adjust reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
    await(reels.saveEdit(draft, cutloom::ReelDocument()));
    reel.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, reel.reelId).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

}  // namespace

class TestHostEditorAdjust : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adjustTabStabilisesAndGradeTabMatches() {
        Desktop desktop(false);
        const auto reel = seedAdjustReel(desktop, QStringLiteral("en"));
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QTest::qWait(1000);
        // The whole screen, so that the tab's sections stand one under the other without scrolling.
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), desktop.mainWindow().id, QStringLiteral("0"), QStringLiteral("0")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), desktop.mainWindow().id, QStringLiteral("1920"), QStringLiteral("1060")});
        QTest::qWait(800);
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const auto at = [&](int x, int y) { return origin + QPoint(x, y); };
        const auto piece = [&] { return storedDocument(desktop, reel->reelId).adjustmentsFor(QStringLiteral("s1")); };
        desktop.clickAt(at(523, 82));  // the Adjust tab of the library rail
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("adjust-tab"));

        // A brightness drag is one undo step.
        mouseDrag(at(361, 229), at(421, 229));
        QVERIFY2(spinUntil([&] { return piece().brightness > 0.05; }, 10000), qPrintable(QString::number(piece().brightness)));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return piece().brightness == 0; }, 10000), qPrintable(QString::number(piece().brightness)));

        // Auto levels, then the button runs them again and Clear stands beside it.
        desktop.clickAt(at(142, 609));
        QVERIFY(spinUntil([&] { return piece().levels.size() == 6; }, 30000));
        QTest::qWait(500);
        screenshot(desktop.home, QStringLiteral("adjust-levels"));

        // Stabilise at medium strength: the progress bar, then the track and its reset action.
        desktop.clickAt(at(343, 695));
        QTest::qWait(150);
        screenshot(desktop.home, QStringLiteral("adjust-stabilizing"));
        QVERIFY(spinUntil([&] { return piece().stabilization.has_value(); }, 60000));
        QCOMPARE(piece().stabilization->strength, 0.5);
        QVERIFY(piece().stabilization->zoom > 1.0);
        QTest::qWait(500);
        screenshot(desktop.home, QStringLiteral("adjust-stabilized"));

        desktop.clickAt(at(580, 82));  // the Grading tab
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("grade-tab"));

        // The reference through the picker: its thumbnail and strength; the grade holds the match.
        const auto pick = [&](const QPoint& button, const QString& path) {
            const int before = desktop.appWindows().size();
            desktop.clickAt(button);
            spinUntil([&] { return desktop.appWindows().size() > before; }, 10000);
            QTest::qWait(800);
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
            QTest::qWait(300);
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        };
        pick(at(343, 185), reel->reference);
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).grade.match.has_value(); }, 60000), qPrintable(desktop.log()));
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("grade-matched"));
        const std::optional<cutloom::GradeMatch> matched = storedDocument(desktop, reel->reelId).grade.match;

        // Random bytes named .png and a GIF are refused with their notices; the match stays.
        pick(at(440, 181), reel->unreadable);
        QTest::qWait(1500);
        screenshot(desktop.home, QStringLiteral("grade-unreadable"));
        QTest::qWait(4500);
        pick(at(440, 181), reel->gif);
        QTest::qWait(1000);
        screenshot(desktop.home, QStringLiteral("grade-gif"));
        QCOMPARE(storedDocument(desktop, reel->reelId).grade.match, matched);
        keepLog(desktop, QStringLiteral("adjust-editor"));
    }

    // In Arabic the side panel and its tabs stand mirrored.
    void arabicTabsAreMirrored() {
        Desktop desktop(false);
        const auto reel = seedAdjustReel(desktop, QStringLiteral("ar"));
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QTest::qWait(1000);
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), desktop.mainWindow().id, QStringLiteral("0"), QStringLiteral("0")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), desktop.mainWindow().id, QStringLiteral("1920"), QStringLiteral("1060")});
        QTest::qWait(800);
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const int width = desktop.mainWindow().geometry.width();
        desktop.clickAt(origin + QPoint(width - 523, 82));
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("adjust-tab-ar"));
        desktop.clickAt(origin + QPoint(width - 580, 82));
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("grade-tab-ar"));
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorAdjust)
#include "tst_host_editor_adjust.moc"
