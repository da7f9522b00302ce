// The adjust and grading tabs of the host program on a real X desktop: a shaky clip stabilised
// from the Adjust tab (progress, then its reset action), a brightness drag as one undo step, auto
// levels run and cleared; the grading tab's colour match of a dropped reference, with a GIF and
// random bytes named .png refused; the grading tab's histogram drawn; the same tabs mirrored in Arabic.

#include "tests/host/host_waits.h"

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

// The media of every case, made once in `folder`: one shaky clip (testsrc2 seen through a window
// that jumps 12 px every other frame), a blue reference picture, the same as a GIF, and random
// bytes named .png.
const QStringList kMedia{QStringLiteral("shaky.mp4"), QStringLiteral("reference.png"), QStringLiteral("reference.gif"),
                         QStringLiteral("noise.png")};
bool makeAdjustMedia(const TempDir& folder) {
    const QString still = folder.filePath(QStringLiteral("still.png"));
    folder.writeFile(QStringLiteral("noise.png"), QByteArray("\x13\x99 not a picture at all \x01\x02\x03", 28));
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x384", "-frames:v", "1", still}) &&
           runFfmpeg({"-loop", "1", "-framerate", "30", "-i", still, "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-t", "3",
                      "-vf", "crop=480:288:x='80+12*mod(n\\,2)':y='48+6*mod(floor(n/2)\\,2)',format=yuv420p", "-c:v", "libx264",
                      "-c:a", "aac", "-shortest", folder.filePath(QStringLiteral("shaky.mp4"))}) &&
           runFfmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=240x160", "-frames:v", "1", folder.filePath(QStringLiteral("reference.png"))}) &&
           runFfmpeg({"-f", "lavfi", "-i", "color=c=0x3050C8:s=240x160", "-frames:v", "1", folder.filePath(QStringLiteral("reference.gif"))});
}

// The shaky clip (a copy of the suite's media) on the main track of a 9:16 video reel, and the
// reference pictures beside it.
std::optional<AdjustReel> seedAdjustReel(Desktop& desktop, const QString& locale, const TempDir& media) {
    const QString support = desktop.support();
    if (!QDir().mkpath(support + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin"))) {
        return std::nullopt;
    }
    if (!copyMedia(media.path(), desktop.home, kMedia)) return std::nullopt;
    const QString clip = desktop.home.filePath(QStringLiteral("shaky.mp4"));
    AdjustReel reel;
    reel.reference = desktop.home.filePath(QStringLiteral("reference.png"));
    reel.gif = desktop.home.filePath(QStringLiteral("reference.gif"));
    reel.unreadable = desktop.home.filePath(QStringLiteral("noise.png"));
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

// The whole screen, so that the tab's sections stand one under the other without scrolling; waits
// until the window manager has put it there and the editor has laid itself out again.
bool fillScreen(const Desktop& desktop) {
    if (!screenStill()) return false;
    const QString id = desktop.mainWindow().id;
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QStringLiteral("0"), QStringLiteral("0")});
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, QStringLiteral("1920"), QStringLiteral("1060")});
    const bool placed = spinUntil([&] {
        const XWindow w = desktop.mainWindow();
        return w.geometry.width() == 1920 && w.geometry.height() >= 1000 && w.geometry.left() <= 8 && w.geometry.top() <= 40;
    }, 15000);
    return placed && screenStill();
}

// Tab on from where the keyboard is until the stabilisation row (`row` of the screen) shows the
// keyboard's ring, more white there than before the first Tab; false when 40 Tabs do not bring it.
bool tabToStrengths(const Desktop& desktop, const QRect& row, const QString& name) {
    screenStill();
    const int before = colourBox(screenshot(desktop.home, name + QStringLiteral("-before")).copy(row), Qt::white, 24).second;
    for (int i = 1; i <= 40; ++i) {
        desktop.key(QStringLiteral("Tab"));
        screenStill();
        const QImage shot = screenshot(desktop.home, name + QStringLiteral("-tab"));
        if (colourBox(shot.copy(row), Qt::white, 24).second > before + 80) {
            screenshot(desktop.home, name + QStringLiteral("-reached"));
            return true;
        }
    }
    return false;
}

}  // namespace

class TestHostEditorAdjust : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The media of every case, made once.
    void initTestCase() { QVERIFY(makeAdjustMedia(media_)); }

    void adjustTabStabilisesAndGradeTabMatches() {
        Desktop desktop(false);
        const auto reel = seedAdjustReel(desktop, QStringLiteral("en"), media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QVERIFY2(fillScreen(desktop), "the editor did not come to fill the screen");
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const auto at = [&](int x, int y) { return origin + QPoint(x, y); };
        const auto piece = [&] { return storedDocument(desktop, reel->reelId).adjustmentsFor(QStringLiteral("s1")); };
        QImage shot = pictureBefore();
        desktop.clickAt(at(523, 82));  // the Adjust tab of the library rail
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Adjust tab");
        screenshot(desktop.home, QStringLiteral("adjust-tab"));

        // A brightness drag is one undo step.
        mouseDrag(at(361, 229), at(421, 229));
        QVERIFY2(spinUntil([&] { return piece().brightness > 0.05; }, 10000), qPrintable(QString::number(piece().brightness)));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return piece().brightness == 0; }, 10000), qPrintable(QString::number(piece().brightness)));

        // Auto levels, then the button runs them again and Clear stands beside it.
        desktop.clickAt(at(142, 609));
        QVERIFY(spinUntil([&] { return piece().levels.size() == 6; }, 30000));
        screenStill();
        screenshot(desktop.home, QStringLiteral("adjust-levels"));

        // Stabilise at medium strength: the progress bar, then the track and its reset action.
        shot = pictureBefore();
        desktop.clickAt(at(343, 695));
        QVERIFY2(screenChanged(shot), "the stabilise button showed no progress");
        screenshot(desktop.home, QStringLiteral("adjust-stabilizing"));
        QVERIFY(spinUntil([&] { return piece().stabilization.has_value(); }, 60000));
        QCOMPARE(piece().stabilization->strength, 0.5);
        QVERIFY(piece().stabilization->zoom > 1.0);
        screenStill();
        screenshot(desktop.home, QStringLiteral("adjust-stabilized"));
        // By the keyboard after the run: from the Adjust tab of the rail, Tab reaches the strengths.
        desktop.clickAt(at(523, 82));
        QVERIFY2(tabToStrengths(desktop, QRect(at(100, 682), QSize(490, 30)), QStringLiteral("adjust-strengths-en")),
                 "Tab from the Adjust tab did not reach the stabilisation strengths after a run");

        shot = pictureBefore();
        desktop.clickAt(at(580, 82));  // the Grading tab
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Grading tab");
        screenshot(desktop.home, QStringLiteral("grade-tab"));

        // The reference through the picker: its thumbnail and strength; the grade holds the match.
        const auto pick = [&](const QPoint& button, const QString& path) -> bool {
            const QList<XWindow> before = desktop.appWindows();
            desktop.clickAt(button);
            const std::optional<XWindow> dialog = activeNewWindow(desktop, before);
            if (!dialog) return false;
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            return windowGone(desktop, dialog->id) && mainWindowActive(desktop);
        };
        QVERIFY2(pick(at(343, 185), reel->reference), "the picker did not open, take the reference and close");
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).grade.match.has_value(); }, 60000), qPrintable(desktop.log()));
        screenStill();
        screenshot(desktop.home, QStringLiteral("grade-matched"));
        const std::optional<cutloom::GradeMatch> matched = storedDocument(desktop, reel->reelId).grade.match;

        // Random bytes named .png and a GIF are refused with their notices; the match stays.
        const QRect window = desktop.mainWindow().geometry;
        QVERIFY2(errorNoticeGone(window), "an error notice stood on the screen before the refusals");
        QVERIFY2(pick(at(440, 181), reel->unreadable), "the picker did not open, take the unreadable file and close");
        QVERIFY2(errorNoticeShown(window).isValid(), "no notice refused the unreadable picture");
        screenshot(desktop.home, QStringLiteral("grade-unreadable"));
        // The next notice once this one has gone, so that it is told apart.
        QVERIFY2(errorNoticeGone(window, 30000), "the unreadable picture's notice did not go");
        QVERIFY2(pick(at(440, 181), reel->gif), "the picker did not open, take the GIF and close");
        QVERIFY2(errorNoticeShown(window).isValid(), "no notice refused the GIF");
        screenshot(desktop.home, QStringLiteral("grade-gif"));
        QCOMPARE(storedDocument(desktop, reel->reelId).grade.match, matched);
        keepLog(desktop, QStringLiteral("adjust-editor"));
    }

    // The grading tab opens on the histogram of the frame under the playhead: its black box holds
    // the channels' coloured curves (testsrc2's bars pile up at both ends), not just its waiting text.
    void gradeTabDrawsTheHistogram() {
        Desktop desktop(false);
        const auto reel = seedAdjustReel(desktop, QStringLiteral("en"), media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QVERIFY2(fillScreen(desktop), "the editor did not come to fill the screen");
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const QImage shot = pictureBefore();
        desktop.clickAt(origin + QPoint(580, 82));  // the Grading tab
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Grading tab");
        // The scopes' box, under the Histogram, Waveform and Vectorscope buttons.
        const QRect box(origin + QPoint(98, 300), QSize(494, 252));
        int dark = 0, coloured = 0;
        const auto measure = [&](const QImage& picture) {
            dark = coloured = 0;
            for (int y = 0; y < picture.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                    const int high = std::max({r, g, b}), low = std::min({r, g, b});
                    if (high < 16) ++dark;
                    if (high > 80 && high - low > 40) ++coloured;
                }
            }
        };
        const bool drawn = spinUntil([&] {
            const QImage picture = grabScreen(box);
            if (picture.isNull()) return false;
            measure(picture);
            return dark > box.width() * box.height() / 2 && coloured > 100;
        }, 20000);
        screenshot(desktop.home, QStringLiteral("grade-histogram"));
        QVERIFY2(drawn, qPrintable(QStringLiteral("the scopes' box shows no histogram: %1 dark, %2 coloured pixels of %3")
                                       .arg(dark).arg(coloured).arg(box.width() * box.height())));
    }

    // In Arabic the side panel and its tabs stand mirrored.
    void arabicTabsAreMirrored() {
        Desktop desktop(false);
        const auto reel = seedAdjustReel(desktop, QStringLiteral("ar"), media_);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QVERIFY2(fillScreen(desktop), "the editor did not come to fill the screen");
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const int width = desktop.mainWindow().geometry.width();
        QImage shot = pictureBefore();
        desktop.clickAt(origin + QPoint(width - 523, 82));
        QVERIFY2(screenFollowed(shot), "the mirrored side panel did not show the Adjust tab");
        shot = keptShot(desktop.home, QStringLiteral("adjust-tab-ar"));
        // By the keyboard before any run: from the Adjust tab of the rail, Tab reaches the strengths.
        QVERIFY2(tabToStrengths(desktop, QRect(origin + QPoint(width - 590, 682), QSize(490, 30)), QStringLiteral("adjust-strengths-ar")),
                 "Tab from the Adjust tab did not reach the stabilisation strengths");
        shot = pictureBefore();
        desktop.clickAt(origin + QPoint(width - 580, 82));
        QVERIFY2(screenFollowed(shot), "the mirrored side panel did not show the Grading tab");
        screenshot(desktop.home, QStringLiteral("grade-tab-ar"));
    }

private:
    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostEditorAdjust)
#include "tst_host_editor_adjust.moc"
