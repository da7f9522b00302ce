// Timeline edits on a long reel (500 clips) against a short one (50 clips), measured in the same
// run: a drag update of an overlay clip (snapping, the move, the lanes' relayout), a split at the
// playhead and a trim-handle update, each followed by the repaint of the whole view (toolbar,
// headers, ruler, a 1600 × 300 canvas) into an image. Both reels have
// main-track pieces, overlay videos, texts and audio clips with waveforms, some linked. The goal:
// under 16 ms per edit and repaint on the long reel, and a ratio of at most 2 between the reels: an
// edit costs what it touches, not the whole reel. Last, 5,000 clips against 500 (three rounds each,
// taking turns, the median round of each): at most 1.5.

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/tools/waveform_peaks.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cutloom;

namespace {

constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 300;
constexpr qint64 kPieceMs = 2000;

struct Reel {
    ReelDraft draft;
    ReelDocument document;
    std::shared_ptr<QHash<QString, MediaAsset>> assets = std::make_shared<QHash<QString, MediaAsset>>();
};

TimelineTrack trackOf(const QString& id, TrackKind kind) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    return t;
}

// `clips` items in all: 30 % pieces, 30 % overlay videos on three tracks, 20 % texts, 20 % audio
// clips on two tracks; every fourth overlay video is linked to the audio clip of the same number.
Reel makeReel(int clips, const QString& folder) {
    Reel reel;
    reel.draft.id = QStringLiteral("r1");
    reel.draft.projectId = QStringLiteral("p1");
    reel.draft.title = QStringLiteral("Bench");
    const int pieces = clips * 3 / 10;
    const int overlays = clips * 3 / 10;
    const int texts = clips / 5;
    const int audio = clips - pieces - overlays - texts;
    const WaveformPeaks peaks{50, QByteArray(int(kPieceMs * pieces / 20), char(90))};
    for (int a = 0; a < 4; ++a) {
        MediaAsset asset;
        asset.id = QStringLiteral("a%1").arg(a);
        asset.projectId = QStringLiteral("p1");
        asset.title = asset.id;
        asset.localPath = folder + QStringLiteral("/media-%1.mp4").arg(a);
        asset.durationMs = kPieceMs * pieces;
        asset.width = 1920;
        asset.height = 1080;
        const QString wave = folder + QStringLiteral("/media-%1.wave").arg(a);
        QFile file(wave);
        file.open(QIODevice::WriteOnly);
        file.write(peaks.encode());
        asset.waveformPath = wave;
        reel.assets->insert(asset.id, asset);
    }
    for (int i = 0; i < pieces; ++i) {
        ReelSegment s;
        s.id = QStringLiteral("p%1").arg(i);
        s.assetId = QStringLiteral("a%1").arg(i % 4);
        s.type = i < 2 ? SegmentType::hook : SegmentType::clip;
        s.startMs = i * kPieceMs;
        s.endMs = s.startMs + kPieceMs;
        s.label = s.id;
        reel.draft.segments.push_back(s);
    }
    ReelDocument& d = reel.document;
    d.tracks = {trackOf("v0", TrackKind::video), trackOf("v1", TrackKind::video), trackOf("v2", TrackKind::video),
                trackOf("t0", TrackKind::text), trackOf("m0", TrackKind::audio), trackOf("m1", TrackKind::audio)};
    const qint64 reelMs = kPieceMs * pieces;
    for (int i = 0; i < overlays; ++i) {
        VideoClip v;
        v.id = QStringLiteral("v%1").arg(i);
        v.trackId = QStringLiteral("v%1").arg(i % 3);
        v.assetId = QStringLiteral("a%1").arg(i % 4);
        v.path = reel.assets->value(v.assetId.value_or(QString())).localPath;
        v.startMs = (i / 3) * (reelMs / std::max(1, overlays / 3 + 1));
        v.durationMs = std::max<qint64>(500, reelMs / std::max(1, overlays / 3 + 1) - 200);
        v.inPointMs = 1000;
        if (i % 4 == 0) v.linkId = QStringLiteral("link-%1").arg(i);
        d.videos.push_back(v);
    }
    for (int i = 0; i < texts; ++i) {
        TextClip t;
        t.id = QStringLiteral("t%1").arg(i);
        t.trackId = QStringLiteral("t0");
        t.text = QStringLiteral("Title number %1").arg(i);
        t.startMs = i * (reelMs / std::max(1, texts));
        t.endMs = t.startMs + std::max<qint64>(300, reelMs / std::max(1, texts) - 100);
        d.texts.push_back(t);
    }
    for (int i = 0; i < audio; ++i) {
        AudioClip a;
        a.id = QStringLiteral("s%1").arg(i);
        a.trackId = QStringLiteral("m%1").arg(i % 2);
        a.path = reel.assets->value(QStringLiteral("a%1").arg(i % 4)).localPath;
        a.startMs = (i / 2) * (reelMs / std::max(1, audio / 2 + 1));
        a.durationMs = std::max<qint64>(500, reelMs / std::max(1, audio / 2 + 1) - 100);
        a.sourceOffsetMs = 1000;
        if ((i * 2) % 4 == 0 && i * 2 < overlays) {
            // Linked to the overlay video of the same number.
            a.linkId = QStringLiteral("link-%1").arg(i * 2);
        }
        d.audio.push_back(a);
    }
    return reel;
}

// The whole view repainted: toolbar, header column, ruler and lanes.
void paintViewport(TimelineView& view, QImage& image) {
    image.fill(Qt::black);
    view.render(&image);
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

struct Figures {
    double dragMs = 0;
    double splitMs = 0;
    double trimMs = 0;
    double editOnlyMs = 0;
    double paintOnlyMs = 0;
};

Figures measure(int clips) {
    QTemporaryDir dir;
    Reel reel = makeReel(clips, dir.path());
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    EditorController controller(EditorSnapshot::create(reel.draft, reel.document), ReelRepository(&db));
    controller.adoptPreferences(true, true);

    TimelineView view;
    // The application's look (its style sheet draws the scroll bars), as the editor shows it.
    theme::applyDarkTheme(&view);
    view.setAssets(reel.assets);
    view.setMediaSources(std::make_shared<WaveformFamily>(WaveformCache(nullptr, dir.filePath(QStringLiteral("waves")))), std::make_shared<StripImageFamily>(&loadStripImage));
    view.setController(&controller);
    // A canvas of 1600 x 300 beside the header column and under the toolbar.
    view.resize(kViewWidth + TimelineView::kHeaderWidth, kViewHeight + TimelineView::kToolbarHeight + 1 + 16);
    view.show();
    QCoreApplication::processEvents();

    // Scroll to the middle of the reel and let the waveform files arrive.
    const qint64 middleMs = controller.mainTrack().durationMs() / 2;
    view.setHorizontalOffset(int(middleMs / 1000.0 * view.pixelsPerSecond()) - kViewWidth / 2);
    view.setPlayheadMs(middleMs);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    paintViewport(view, image);
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    paintViewport(view, image);

    // The overlay video nearest the middle on the first video lane.
    const std::vector<TimelineLane>& lanes = view.lanes();
    int lane = -1;
    int item = -1;
    for (int li = 0; li < int(lanes.size()) && lane < 0; ++li) {
        for (int i = 0; i < int(lanes[std::size_t(li)].items.size()); ++i) {
            const LaneItem& it = lanes[std::size_t(li)].items[std::size_t(i)];
            if (it.kind == SelectionKind::video && it.startMs <= middleMs && it.endMs > middleMs) {
                lane = li;
                item = i;
                break;
            }
        }
    }
    Figures f;
    if (lane < 0) return f;
    const QRectF box = *view.tileRect(lane, item);
    const QPointF grab(box.center().x() - view.horizontalOffset(), box.center().y());

    const int kDragSteps = qEnvironmentVariableIsSet("BENCH_STEPS") ? qEnvironmentVariableIntValue("BENCH_STEPS") : 400;
    QElapsedTimer timer;
    sendMouse(view.viewport(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseMove, grab + QPointF(12, 0), Qt::LeftButton);
    timer.start();
    for (int i = 0; i < kDragSteps; ++i) {
        // Back and forth by up to 60 px: moves that snap and moves that do not.
        const double dx = 12 + (i % 60) * (i % 2 ? 1 : -1);
        sendMouse(view.viewport(), QEvent::MouseMove, grab + QPointF(dx, 0), Qt::LeftButton);
        paintViewport(view, image);
    }
    f.dragMs = double(timer.nsecsElapsed()) / 1e6 / kDragSteps;
    // The same drag without the repaint, and the repaint alone: where the time goes.
    timer.restart();
    for (int i = 0; i < kDragSteps; ++i) {
        const double dx = 12 + (i % 60) * (i % 2 ? 1 : -1);
        sendMouse(view.viewport(), QEvent::MouseMove, grab + QPointF(dx, 0), Qt::LeftButton);
    }
    f.editOnlyMs = double(timer.nsecsElapsed()) / 1e6 / kDragSteps;
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, grab, Qt::NoButton);
    timer.restart();
    for (int i = 0; i < kDragSteps; ++i) paintViewport(view, image);
    f.paintOnlyMs = double(timer.nsecsElapsed()) / 1e6 / kDragSteps;

    // Split at the playhead and repaint; the undo that restores the reel is not timed.
    const int kSplits = qEnvironmentVariableIsSet("BENCH_STEPS") ? 2 : 100;
    qint64 splitNs = 0;
    for (int i = 0; i < kSplits; ++i) {
        const qint64 at = middleMs + 37 * (i % 20) - 370;
        view.setPlayheadMs(at);
        timer.restart();
        controller.splitAt(at);
        paintViewport(view, image);
        splitNs += timer.nsecsElapsed();
        controller.undo();
    }
    f.splitMs = double(splitNs) / 1e6 / kSplits;

    // The end handle of the selected overlay video, dragged back and forth.
    const LaneItem& video = view.lanes()[std::size_t(lane)].items[std::size_t(item)];
    controller.select(SelectionRef::item(SelectionKind::video, *video.id));
    const QRectF trimmed = *view.tileRect(lane, item);
    const QPointF handle(trimmed.right() - 3 - view.horizontalOffset(), trimmed.center().y());
    sendMouse(view.viewport(), QEvent::MouseButtonPress, handle, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseMove, handle + QPointF(-12, 0), Qt::LeftButton);
    timer.restart();
    for (int i = 0; i < kDragSteps; ++i) {
        const double dx = -12 - (i % 40);
        sendMouse(view.viewport(), QEvent::MouseMove, handle + QPointF(dx, 0), Qt::LeftButton);
        paintViewport(view, image);
    }
    f.trimMs = double(timer.nsecsElapsed()) / 1e6 / kDragSteps;
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, handle, Qt::NoButton);
    std::printf("  %4d clips: drag update %.2f ms, split %.2f ms, trim-handle update %.2f ms (drag without repaint "
                "%.2f ms, repaint alone %.2f ms)\n",
                clips, f.dragMs, f.splitMs, f.trimMs, f.editOnlyMs, f.paintOnlyMs);
    controller.dispose();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_timeline_edit: a drag update and a split at the playhead, each with a %d x %d repaint\n",
                kViewWidth, kViewHeight);
    // Once each before measuring, so that fonts and caches are warm in both.
    measure(50);
    const Figures longReel = measure(500);
    const Figures shortReel = measure(50);
    const double x = (longReel.dragMs + longReel.splitMs + longReel.trimMs) / 3;
    const double y = (shortReel.dragMs + shortReel.splitMs + shortReel.trimMs) / 3;
    std::printf("500 clips: %.2f ms, 50 clips: %.2f ms, ratio %.2f\n", x, y, y > 0 ? x / y : 0.0);
    // Ten times longer again: the edit should still cost what it touches. The two reels take turns,
    // three rounds each (the first 500-clip round is the one above), so that a change in the
    // machine's load between them hits both; each reel's median round counts.
    const auto mean = [](const Figures& f) { return (f.dragMs + f.splitMs + f.trimMs) / 3; };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> longRounds{x};
    std::vector<double> longestRounds;
    for (int round = 0; round < 3; ++round) {
        longestRounds.push_back(mean(measure(5000)));
        if (round < 2) longRounds.push_back(mean(measure(500)));
    }
    const double z = median(longestRounds);
    const double w = median(longRounds);
    std::printf("5000 clips: %.2f ms, 500 clips: %.2f ms, ratio %.2f (goal: at most 1.5)\n", z, w, w > 0 ? z / w : 0.0);
    return 0;
}
