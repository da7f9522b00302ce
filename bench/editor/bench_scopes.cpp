// Ten refreshes of the grading tab's scopes over a generated 1080 x 1920 H.264 clip, with a grade
// and a 33-point .cube, against grabRawFrame alone at the same ten times, in the same run: a
// refresh is the 240-px grab plus the counting (and, once, the baking of grade and LUT), so it
// should cost little more than its grab. Also the painting of a 480 x 240 waveform. Prints
// "paint waveform 480x240: P ms (goal under 5)" and last "refresh: X ms, grab alone: Y ms, ratio R
// (goal at most 1.2)".
//
//   bench/bench_scopes          (needs ffmpeg on PATH; the offscreen platform unless told otherwise)

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/render/frame_grab.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cutloom;

namespace {

constexpr int kRefreshes = 10;

template <typename T>
T wait(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}
void wait(QFuture<void> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A warm tint on every entry of a 33-point table.
QByteArray cube() {
    QByteArray text = "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b) {
        for (int g = 0; g < 33; ++g) {
            for (int r = 0; r < 33; ++r) {
                text += QByteArray::number(std::min(1.0, r / 32.0 * 1.05), 'f', 6) + ' ' + QByteArray::number(g / 32.0, 'f', 6) +
                        ' ' + QByteArray::number(b / 32.0 * 0.92, 'f', 6) + '\n';
            }
        }
    }
    return text;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tool runner logs each command line; the figures are what this prints.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtWarningMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                          QStringLiteral("-i"), QStringLiteral("testsrc2=s=1080x1920:r=30:d=4"), QStringLiteral("-c:v"),
                                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        std::fprintf(stderr, "could not make the clip: %s\n", make.readAllStandardError().constData());
        return 1;
    }
    const QString lutPath = dir.filePath(QStringLiteral("warm.cube"));
    {
        QFile lut(lutPath);
        if (!lut.open(QIODevice::WriteOnly) || lut.write(cube()) < 0) return 1;
    }

    FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.projectId = QStringLiteral("p1");
    ReelSegment piece;
    piece.id = QStringLiteral("s1");
    piece.assetId = QStringLiteral("a1");
    piece.startMs = 0;
    piece.endMs = 4000;
    draft.segments = {piece};
    ReelDocument document;
    document.grade.lift = GradeWheel{0.02, 0, -0.02};
    document.grade.gamma = GradeWheel{0, 0.05, 0};
    document.grade.gain = GradeWheel{0.1, 0, 0};
    document.lutPath = lutPath;
    EditorController controller(EditorSnapshot::create(draft, document), ReelRepository(&db));

    MediaAsset asset;
    asset.id = QStringLiteral("a1");
    asset.localPath = clip;
    ScopesPanelState::Services services;
    services.findAsset = [asset](const QString&) { return QtFuture::makeReadyFuture(std::optional<MediaAsset>(asset)); };
    services.grab = [&ffmpeg](const QString& path, qint64 ms) { return grabRawFrame(ffmpeg, path, ms, 240); };
    services.readLut = [](const QString& path) -> std::optional<QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    ScopesPanelState state(&controller, services);
    state.timer()->stop();  // every refresh below is started by hand

    // The same ten moments for both, each in another tenth of a second so that every refresh grabs.
    std::vector<qint64> times;
    for (int i = 0; i < kRefreshes; ++i) times.push_back(150 + i * 370);
    (void)wait(grabRawFrame(ffmpeg, clip, 0, 240));  // warm: the file in the page cache

    std::vector<double> refreshes, grabs;
    QElapsedTimer timer;
    for (qint64 ms : times) {
        timer.start();
        state.setPlayheadMs(ms);
        state.timer()->stop();
        wait(state.refresh());
        refreshes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!state.data() || state.grabs() != kRefreshes || state.bakes() != 1) {
        std::fprintf(stderr, "the refreshes did not all grab and count (grabs %d, bakes %d, %s)\n", state.grabs(), state.bakes(),
                     state.status() ? qPrintable(*state.status()) : "no status");
        return 1;
    }
    for (qint64 ms : times) {
        timer.start();
        const RawFrame frame = wait(grabRawFrame(ffmpeg, clip, ms, 240));
        grabs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (frame.bytes.isEmpty()) return 1;
    }

    QImage canvas(480, 240, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints;
    const ScopesPainter painter{state.data(), 1};
    for (int i = 0; i < 21; ++i) {
        canvas.fill(Qt::black);
        timer.start();
        QPainter p(&canvas);
        painter.paint(p, QSizeF(canvas.size()));
        p.end();
        paints.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(paints.begin(), paints.end());
    controller.dispose();

    const double refresh = mean(refreshes);
    const double grab = mean(grabs);
    std::printf("paint waveform 480x240: %.2f ms (goal under 5)\n", paints[paints.size() / 2]);
    std::printf("refresh: %.1f ms, grab alone: %.1f ms, ratio %.2f (goal at most 1.2)\n", refresh, grab, grab > 0 ? refresh / grab : 0.0);
    return 0;
}
