// The clipping page of the host program on a real X desktop (Xvfb with openbox), over a recording
// of 6.5 s with a hook (1.5–3.5 s) and a clip (4.0–6.0 s) cut from it: the time ruler above the
// source's strip labels the times the strip shows under it, in English and in Arabic (the strip
// runs left to right in both): "00:00" stands at the strip's start, not some seconds on.
//
// Where things stand is read from the screen: the segments by their outline colours, the ruler's
// labels as the light pixels in its band.

#include "tests/host/host_waits.h"

namespace {

const QColor kHookOutline{0xFF, 0xB0, 0x20};
const QColor kClipOutline{0x3D, 0xA5, 0xF4};

// The columns where a segment's outline runs down the strip: at least 40 px of its colour, in the
// bottom third of the screen where the strip is (the segment list's cards, higher up, have
// outlines of the colours too).
QList<int> outlineColumns(const QImage& shot, const QColor& colour) {
    QList<int> columns;
    for (int x = 0; x < shot.width(); ++x) {
        int run = 0;
        int best = 0;
        for (int y = shot.height() * 2 / 3; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            const bool same = std::abs(c.red() - colour.red()) <= 10 && std::abs(c.green() - colour.green()) <= 10 &&
                              std::abs(c.blue() - colour.blue()) <= 10;
            run = same ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best >= 40) columns << x;
    }
    return columns;
}

// The strip as the screen shows it: where its start is, how wide 1 s is, and its top (the tiles
// begin 18 px under it, below the ruler's band).
struct Strip {
    double startX = 0;
    double pixelsPerSecond = 0;
    int tilesTop = 0;
};

std::optional<Strip> findStrip(const QImage& shot) {
    const QList<int> hook = outlineColumns(shot, kHookOutline);
    const QList<int> clip = outlineColumns(shot, kClipOutline);
    if (hook.isEmpty() || clip.isEmpty() || clip.front() <= hook.front() + 20) return std::nullopt;
    Strip strip;
    // The hook starts at 1.5 s and the clip at 4.0 s.
    strip.pixelsPerSecond = (clip.front() - hook.front()) / 2.5;
    strip.startX = hook.front() - 1.5 * strip.pixelsPerSecond;
    // The top of the hook's outline.
    const int x = hook.front();
    for (int y = shot.height() * 2 / 3; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - kHookOutline.red()) <= 10 && std::abs(c.green() - kHookOutline.green()) <= 10) {
            strip.tilesTop = y;
            break;
        }
    }
    return strip;
}

// The light pixels of the ruler's labels between two x (the band under the ticks, above the tiles).
int labelInk(const QImage& shot, const Strip& strip, int fromX, int toX) {
    int ink = 0;
    for (int x = std::max(0, fromX); x < std::min(shot.width(), toX); ++x) {
        for (int y = strip.tilesTop - 12; y < strip.tilesTop - 2; ++y) ink += shot.pixelColor(x, y).lightness() > 55 ? 1 : 0;
    }
    return ink;
}

}  // namespace

class TestHostClippingPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(media_.isValid());
        recording_ = makeClip(media_.path(), QStringLiteral("recording"), ClipSpec{.width = 320, .height = 240, .durationMs = 6500, .fps = 30});
        QVERIFY2(!recording_.isEmpty(), "the recording was not made");
    }

    void rulerOverTheStrip_data() { addLocaleRows(); }

    // The page of the reel, reopened by the start's offer: "00:00" and the labels after it stand
    // just right of the times they name on the strip, in either direction of the page.
    void rulerOverTheStrip() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        QVERIFY(seedFinishedSetUp(desktop, locale));
        const QString clip = desktop.home.filePath(QStringLiteral("recording.mp4"));
        QVERIFY(QFile::copy(recording_, clip));
        {
            cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
            cutloom::ProjectRepository projects(&db);
            const cutloom::Project project =
                await(projects.createProject(QStringLiteral("Talk"), desktop.home.filePath(QStringLiteral("work"))));
            const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                                       .sourceType = QStringLiteral("local"),
                                                                       .title = QStringLiteral("recording")}));
            await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 6500, .width = 320, .height = 240,
                                                                               .hasAudio = true}));
            cutloom::ReelRepository reels(&db);
            cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Hook reel"),
                                                              cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::reel));
            draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("hook"), .assetId = asset.id,
                                                   .type = cutloom::SegmentType::hook, .startMs = 1500, .endMs = 3500},
                              cutloom::ReelSegment{.id = QStringLiteral("clip"), .assetId = asset.id, .startMs = 4000,
                                                   .endMs = 6000}};
            await(reels.saveDraft(draft));
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                                   (cutloom::reelPath(project.id, draft.id) + QStringLiteral("?asset=") + asset.id).toUtf8());
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
        }
        desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
        desktop.start({});
        QVERIFY(desktop.started());
        QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); }));
        // The offer is a dialog over the main window: Enter once it holds the keyboard.
        QVERIFY(spinUntil([&] {
            const QString active = tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
            return !active.isEmpty() && active != desktop.mainWindow().id;
        }));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        std::optional<Strip> strip;
        QImage shot;
        QVERIFY2(spinUntil([&] {
                     shot = screenshot(desktop.home, QStringLiteral("clipping-open-") + locale);
                     return (strip = findStrip(shot)).has_value();
                 }, 30000),
                 "the clipping page's strip did not show the hook and the clip");
        screenStill(QRect());
        shot = screenshot(desktop.home, QStringLiteral("clipping-ruler-") + locale);
        strip = findStrip(shot);
        QVERIFY(strip);
        keepLog(desktop, QStringLiteral("clipping-") + locale);
        const int zero = int(std::lround(strip->startX));
        const QString where = QStringLiteral("strip from x %1 at %2 px a second, tiles from y %3")
                                  .arg(zero).arg(strip->pixelsPerSecond).arg(strip->tilesTop);
        // "00:00" right of the strip's start, nothing of a label far right of it.
        QVERIFY2(labelInk(shot, *strip, zero + 1, zero + 40) > 15, qPrintable(QStringLiteral("no label at 0 s; ") + where));
        // The next tick's label is at least 80 px on: the stretch between is free of labels.
        QVERIFY2(labelInk(shot, *strip, zero + 45, zero + 78) == 0, qPrintable(QStringLiteral("a label between the ticks; ") + where));
    }

private:
    TempDir media_;
    QString recording_;
};

CUTLOOM_TEST_MAIN(TestHostClippingPage)
#include "tst_host_clipping_page.moc"
