// Removing pauses from a reel of ten 6 s pieces of a 60 s clip (a tone with a 1 s pause every 4 s)
// with cutSilencesFromDraft, against ten bare "ffmpeg -ss -t -i … -vn -f null -" decodes of the same
// ranges, in the same run; and the split of one long segment at 10000 silences against 1000 (a
// linear split grows about tenfold).
//
//   bench_silence_removal   (the clip is made in the temp folder)

#include "app/analysis/silence_cuts.h"
#include "app/core/new_uuid.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {

double splitMs(int silences) {
    ReelSegment segment;
    segment.id = QStringLiteral("s");
    segment.startMs = 0;
    segment.endMs = qint64(silences) * 2000;
    std::vector<Silence> list;
    for (int i = 0; i < silences; ++i) list.push_back(Silence{qint64(i) * 2000 + 1000, qint64(i) * 2000 + 1800});
    // The best of five runs: one run of the small case is short enough for a stray pause to dominate.
    double ms = 0;
    std::vector<ReelSegment> pieces;
    for (int run = 0; run < 5; ++run) {
        int n = 0;
        QElapsedTimer t;
        t.start();
        pieces = splitSegmentAtSilences(segment, list, 300, 120, [&n] { return QString::number(++n); });
        const double took = double(t.nsecsElapsed()) / 1e6;
        ms = run == 0 ? took : std::min(ms, took);
    }
    if (int(pieces.size()) != silences + 1) std::fprintf(stderr, "unexpected split: %zu pieces\n", pieces.size());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("talk.wav"));
    if (!bench::runQuietly(ffmpeg, {"-hide_banner", "-y", "-f", "lavfi", "-i",
                          "aevalsrc=if(lt(mod(t\\,4)\\,3)\\,0.5*sin(440*2*PI*t)\\,0):s=48000:d=60", "-ac", "1",
                          "-c:a", "pcm_s16le", clip})) {
        std::fprintf(stderr, "cannot make the clip\n");
        return 1;
    }

    MediaAsset asset;
    asset.id = QStringLiteral("a1");
    asset.localPath = clip;
    asset.hasAudio = true;
    asset.durationMs = 60000;
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    for (int i = 0; i < 10; ++i) {
        ReelSegment s;
        s.id = newUuid();
        s.assetId = asset.id;
        s.startMs = qint64(i) * 6000;
        s.endMs = s.startMs + 6000;
        draft.segments.push_back(s);
    }

    QElapsedTimer timer;
    timer.start();
    for (const ReelSegment& s : draft.segments) {
        bench::runQuietly(ffmpeg, {"-hide_banner", "-nostats", "-ss", formatSecondsArg(s.startMs), "-t", formatSecondsArg(6000),
                         "-i", clip, "-vn", "-f", "null", "-"});
    }
    const qint64 bare = timer.elapsed();

    const AudioLibraryService service(nullptr, std::make_shared<FfmpegService>(locator), dir.filePath("audio"));
    timer.restart();
    const ReelDraft cut = bench::wait(cutSilencesFromDraft(service, draft, {{asset.id, asset}}));
    const qint64 removal = timer.elapsed();

    const double small = splitMs(1000);
    const double large = splitMs(10000);
    const double growth = large / std::max(1e-6, small);
    std::printf("pieces: %zu from %zu segments\n", cut.segments.size(), draft.segments.size());
    std::printf("split: 10000 silences %.2f ms, 1000 silences %.2f ms, growth %.1f (goal at most 15)\n", large, small,
                growth);
    std::printf("remove silences: %lld ms, bare decode: %lld ms, ratio %.2f (goal at most 1.3)\n",
                static_cast<long long>(removal), static_cast<long long>(bare),
                double(removal) / double(std::max<qint64>(1, bare)));
    return 0;
}
