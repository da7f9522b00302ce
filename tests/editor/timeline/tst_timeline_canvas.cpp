// A generated reel painted offscreen: three tracks, a hook and clips on the main track, a real
// FFmpeg waveform of a generated sine in two audio clips of one file, a thumbnail strip, keyframe
// diamonds, a link badge and a locked lane. The picture is written to timeline_canvas.png next to
// the test for a look; the checks probe it where each element must show.

#include "app/editor/timeline/timeline_view.h"
#include "app/tools/ffmpeg_service.h"
#include "app/ui/theme.h"
#include "app/tools/tool_locator.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/clip_generator.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr double kPps = 100;

double brightness(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0; }

// The brightest pixel of a box.
double brightest(const QImage& image, const QRect& box) {
    double best = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, brightness(image.pixel(x, y)));
    }
    return best;
}

int brightPixels(const QImage& image, const QRect& box, double threshold) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) n += brightness(image.pixel(x, y)) > threshold ? 1 : 0;
    }
    return n;
}

int whitePixels(const QImage& image, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) n += brightness(image.pixel(x, y)) > 230 ? 1 : 0;
    }
    return n;
}

}  // namespace

class TestTimelineCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paintsGeneratedReel();
};

void TestTimelineCanvas::paintsGeneratedReel() {
    EditorFixture fixture;
    const TempDir& dir = fixture.dir();
    ClipSpec tone;
    tone.content = ClipContent::Audio;
    tone.container = "wav";
    tone.durationMs = 3000;
    const QString sine = makeClip(dir.path(), "sine", tone);
    QVERIFY(!sine.isEmpty());
    ClipSpec quiet = tone;
    quiet.content = ClipContent::Silence;
    const QString silence = makeClip(dir.path(), "silence", quiet);
    QVERIFY(!silence.isEmpty());
    // A thumbnail strip: ten frames side by side, each a colour band.
    QImage strip(400, 40, QImage::Format_RGB32);
    {
        QPainter p(&strip);
        for (int i = 0; i < 10; ++i) p.fillRect(i * 40, 0, 40, 40, QColor::fromHsv(i * 36, 200, 230));
    }
    const QString stripPath = dir.filePath("strip.png");
    QVERIFY(strip.save(stripPath));

    // Tracks (document order): a video track, a locked text track, an audio track.
    ReelDocument doc;
    doc.tracks = {track("tv", TrackKind::video), track("tt", TrackKind::text, true), track("ta", TrackKind::audio)};
    VideoClip overlay;
    overlay.id = "V1";
    overlay.trackId = "tv";
    overlay.path = "/m/a2";
    overlay.assetId = "a2";
    overlay.startMs = 500;
    overlay.durationMs = 2500;
    overlay.linkId = "L1";
    overlay.keyframes = {Keyframe{.timeMs = 0}, Keyframe{.timeMs = 1200}, Keyframe{.timeMs = 9000}};
    doc.videos = {overlay};
    TextClip title;
    title.id = "T1";
    title.trackId = "tt";
    title.text = "Locked title";
    title.startMs = 1000;
    title.endMs = 3000;
    doc.texts = {title};
    AudioClip first;
    first.id = "A1";
    first.trackId = "ta";
    first.path = sine;
    first.startMs = 0;
    first.durationMs = 1500;
    first.linkId = "L1";
    AudioClip second = first;
    second.id = "A2";
    second.startMs = 2000;
    second.linkId.reset();
    AudioClip hush = first;
    hush.id = "A3";
    hush.path = silence;
    hush.startMs = 4000;
    hush.linkId.reset();
    doc.audio = {first, second, hush};

    EditorController& c = fixture.open(
        draftOf({piece("h1", 0, 1500, SegmentType::hook), piece("c1", 2000, 4000), piece("c2", 0, 1000)}), doc);
    c.select(SelectionRef::segment("c1"));

    auto assets = std::make_shared<QHash<QString, MediaAsset>>();
    for (const char* id : {"a1", "a2"}) {
        MediaAsset a;
        a.id = id;
        a.title = id;
        a.localPath = QString("/m/") + id;
        a.durationMs = 10000;
        // Only the overlay's asset has a strip: the pieces show their plain colours.
        if (QLatin1String(id) == QLatin1String("a2")) a.stripPath = stripPath;
        assets->insert(id, a);
    }
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const QString waves = dir.filePath("support/cache/waves");
    auto family = std::make_shared<WaveformFamily>(WaveformCache(ffmpeg, waves));

    TimelineView view;
    theme::applyDarkTheme(&view);
    view.setAssets(assets);
    view.setMediaSources(family, std::make_shared<StripImageFamily>(&loadStripImage));
    view.setController(&c);
    view.setPixelsPerSecond(kPps);
    view.setPlayheadMs(2600);
    view.resize(970, 330);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const auto paint = [&view] {
        QImage image(800, 220, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        view.paintCanvas(p, QRectF(0, 0, 800, 220));
        return image;
    };
    paint();
    // The sine's waveform is made once for both of its clips.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto member = family->watch(std::nullopt, sine);
            return member->value() != nullptr;
        },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return family->watch(std::nullopt, silence)->value() != nullptr; }, 10000));
    QCoreApplication::processEvents();
    QCOMPARE(QDir(waves).entryList({"*.wave"}, QDir::Files).size(), 2);  // the sine and the silence
    const QImage image = paint();
    const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("timeline_canvas.png");
    QVERIFY(image.save(out));
    qInfo("painted %s", qPrintable(out));
    // The whole view, with its toolbar and header column, for a look.
    const QString whole = QDir(QCoreApplication::applicationDirPath()).filePath("timeline_view.png");
    QVERIFY(view.grab().save(whole));
    qInfo("painted %s", qPrintable(whole));

    // Lanes: 0 locked text (22..58), 1 video (58..94), 2 main (94..146), 3 audio (146..182).
    // The waveform: the sine's tiles show tall bars around their middle, the silent one barely any.
    // Probed below the labels: the sine's bars reach a third of the lane from its middle (164).
    const int sineBars = brightPixels(image, QRect(10, 166, 120, 4), 120);
    const int secondBars = brightPixels(image, QRect(210, 166, 120, 4), 120);
    const int silentBars = brightPixels(image, QRect(410, 166, 120, 4), 120);
    QVERIFY2(sineBars > 80, qPrintable(QString::number(sineBars)));
    QVERIFY2(secondBars > 80, qPrintable(QString::number(secondBars)));
    QVERIFY2(silentBars < 10, qPrintable(QString::number(silentBars)));

    // Keyframe diamonds at 500 and 1700 ms on the overlay, not the one past its end: white at their
    // centres near the tile's bottom.
    QVERIFY(whitePixels(image, QRect(46, 83, 8, 6)) > 4);
    QVERIFY(whitePixels(image, QRect(166, 83, 8, 6)) > 4);
    // The link badge at the overlay's top right (it shares its link with the first audio clip).
    QVERIFY(whitePixels(image, QRect(285, 62, 12, 12)) > 6);
    QVERIFY(whitePixels(image, QRect(140, 62, 12, 12)) == 0);

    // The locked text tile is fainter than it would be unlocked: compare with a copy unlocked.
    const QRgb lockedFill = image.pixel(250, 50);
    TimelineTrack unlocked = c.document().tracks[1];
    unlocked.locked = false;
    ReelDocument opened = c.document();
    opened.tracks[1] = unlocked;
    c.commitFromDocument(opened);
    const QImage after = paint();
    QVERIFY2(brightness(after.pixel(250, 50)) > brightness(lockedFill) + 10,
             qPrintable(QString("%1 vs %2").arg(brightness(after.pixel(250, 50))).arg(brightness(lockedFill))));

    // The hook is amber, the clips blue; the selected clip is filled stronger and framed in white.
    const QColor hook = image.pixelColor(100, 140);
    QVERIFY(hook.red() > hook.blue() + 60);
    const QColor clip = image.pixelColor(250, 140);
    QVERIFY(clip.blue() > clip.red() + 40);
    QVERIFY(brightest(image, QRect(240, 96, 20, 2)) > 200);  // the white frame of the selected piece
    // The playhead at 2600 ms.
    QVERIFY(brightness(image.pixel(261, 120)) > 240);

    // The linked audio clip moved: the overlay keeps its badge. Unlinked: the badge goes.
    ReelDocument moved = c.document();
    moved.audio[0].startMs = 100;
    c.commitFromDocument(moved);
    QVERIFY(whitePixels(paint(), QRect(285, 62, 12, 12)) > 6);
    ReelDocument unlinked = c.document();
    unlinked.audio[0].linkId.reset();
    c.commitFromDocument(unlinked);
    QCOMPARE(whitePixels(paint(), QRect(285, 62, 12, 12)), 0);
    // Linked again, to a piece this time, through the piece's adjustments.
    ReelDocument relinked = c.document();
    SourceAdjustments adjusted;
    adjusted.linkId = QStringLiteral("L1");
    relinked.sourceAdjustments = {{QStringLiteral("c2"), adjusted}};
    c.commitFromDocument(relinked);
    QVERIFY(whitePixels(paint(), QRect(285, 62, 12, 12)) > 6);
}

CUTLOOM_TEST_MAIN(TestTimelineCanvas)
#include "tst_timeline_canvas.moc"
