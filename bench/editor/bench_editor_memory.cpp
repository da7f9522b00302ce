// The editor's memory with a 500-clip reel open: a project whose reel holds 150 main-track pieces,
// 150 overlay videos on three tracks, 100 texts and 100 audio clips on two tracks, all cut from a
// few generated files (four 1080p videos with sound, two music files), is stored in a real
// database; the real editor screen opens it in a window with the application's libmpv players,
// lets the preview load at the start, plays a few seconds there and again from the middle of the
// reel, and prints the process's peak resident memory (VmHWM), the thread count at its highest and
// the threads by name. With "main" only the main-track pieces are kept (the reference figure).
// The last line is "peak memory: N MB (goal at most 400)".
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench/bench_editor_memory [main]
//   (without a display it starts itself again under xvfb-run: the preview's players draw with GL,
//   which the offscreen platform does not have)

#include "app/captions/whisper_model_store.h"
#include "app/captions/whisper_providers.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/data/shell_settings.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/player/player_controller.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/ui/theme.h"
#include "bench/bench_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace cutloom;

namespace {

// The lengths and counts fit together: 150 pieces of 2,000 ms make a reel of 300,000 ms, and
// pieces, overlays, texts and audio clips add up to 500. makeSources has one test pattern for each
// of the kVideos files, so raising that number needs more patterns.
constexpr int kVideos = 4;
constexpr int kSourceSeconds = 12;
constexpr qint64 kPieceMs = 2000;
constexpr int kPieces = 150;
constexpr int kOverlays = 150;
constexpr int kTexts = 100;
constexpr int kAudio = 100;
constexpr int kGoalMb = 400;
const QDateTime kTime = QDateTime::fromSecsSinceEpoch(1700000000);

// One field of /proc/self/status ("VmHWM", "Threads"), as its number (kB for sizes).
qint64 statusField(const char* name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // The colon makes the match cover the whole field name. From a line such as "VmHWM:   123456
    // kB" the code drops the key, trims the padding and takes the part before the next space,
    // 123456. A field or file that cannot be found gives -1.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The process's threads by name, most first.
QList<QPair<QString, int>> threadNames() {
    QMap<QString, int> counts;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        // A thread may end between the listing and this read, so a missing entry is skipped.
        if (!comm.open(QIODevice::ReadOnly)) continue;
        QString name = QString::fromUtf8(comm.readAll()).trimmed();
        // Numbered workers ("QThread", "av:h264:df3", "mpv/demux") count under one name.
        while (!name.isEmpty() && name.back().isDigit()) name.chop(1);
        // Counts under the shortened name: "av:h264:df3" and "av:h264:df4" both add to
        // "av:h264:df". A name made of digits alone ends up empty, and printThreads shows it as
        // "?".
        ++counts[name];
    }
    QList<QPair<QString, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) list.append({it.key(), it.value()});
    // The map hands over the names in alphabetical order, and the stable sort keeps that order
    // among equal counts.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

// Runs the event loop until `done` holds or `ms` have passed, noting the most threads seen and the
// most resident memory of the current phase.
int mostThreads = 0;
// Taken in the same pass that finds a new maximum, so the names belong to that moment. Like
// mostThreads it covers the whole run; endPhase does not reset it.
QList<QPair<QString, int>> threadsAtMost;
// In kB, and updated only inside waitFor. Memory used between two calls is not sampled, so work
// meant to count in a phase has to be waited for there.
qint64 phaseMostKb = 0;
// Returns true once the condition holds and false on a timeout. The condition is tested first: if
// it already holds, the call returns without handling events or taking a sample.
bool waitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps this loop from using a whole core beside the decoding threads. It
        // also spaces out the samples, so a brief peak between two of them is missed; main reads
        // VmHWM at the end for that reason.
        QThread::msleep(10);
        const int threads = int(statusField("Threads"));
        if (threads > mostThreads) {
            mostThreads = threads;
            threadsAtMost = threadNames();
        }
        phaseMostKb = std::max(phaseMostKb, statusField("VmRSS"));
    }
    return true;
}
// Prints the phase's highest resident memory (sampled) and starts the next phase.
void endPhase(const char* name) {
    std::printf("  %s: at most %lld MB resident\n", name, phaseMostKb / 1024);
    phaseMostKb = 0;
}
// The condition never holds, so this handles events and samples for the full time.
void idle(int ms) {
    waitFor([] { return false; }, ms);
}

TimelineTrack trackOf(const QString& id, TrackKind kind) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    return t;
}

// The data to store before the editor opens: main inserts the assets as rows, and passes the draft
// and the document together to saveEdit.
struct Seed {
    QList<MediaAsset> assets;
    ReelDraft draft;
    ReelDocument document;
};

// The reel, as bench_timeline_edit lays it out: pieces one after the other, overlays and audio
// clips spread over the reel's length on their tracks, every fourth overlay linked to an audio clip.
Seed makeSeed(const QStringList& videos, const QStringList& music, bool mainOnly) {
    Seed seed;
    for (int a = 0; a < videos.size(); ++a) {
        // The ids a0 to a3 are what pieces and overlays refer to through i % kVideos, so the two
        // numberings must stay in step.
        MediaAsset asset{.id = QStringLiteral("a%1").arg(a), .projectId = QStringLiteral("p1"),
                         .sourceType = QStringLiteral("file"), .sourceRef = videos[a],
                         .title = QStringLiteral("Source %1").arg(a), .localPath = videos[a]};
        asset.durationMs = kSourceSeconds * 1000;
        asset.width = 1920;
        asset.height = 1080;
        asset.fps = 30;
        asset.createdAt = kTime.addSecs(a);
        seed.assets.append(asset);
    }
    seed.draft.id = QStringLiteral("r1");
    seed.draft.projectId = QStringLiteral("p1");
    seed.draft.title = QStringLiteral("Long reel");
    seed.draft.kind = ReelKind::video;
    // 11 * 1000 - 2000 = 9000. Piece starts are taken modulo this, so a piece ends before 11,000
    // ms, inside the 12-second source. Piece 13 starts at 9100 % 9000 = 100 and ends at 2100.
    const qint64 spanMs = (kSourceSeconds - 1) * 1000 - kPieceMs;
    for (int i = 0; i < kPieces; ++i) {
        ReelSegment s;
        s.id = QStringLiteral("p%1").arg(i);
        s.assetId = QStringLiteral("a%1").arg(i % kVideos);
        s.type = i < 2 ? SegmentType::hook : SegmentType::clip;
        s.startMs = (i * 700) % spanMs;
        s.endMs = s.startMs + kPieceMs;
        s.label = s.id;
        seed.draft.segments.push_back(s);
    }
    ReelDocument& d = seed.document;
    // The draft's pieces are complete here, so the reference run differs only in having no extra
    // tracks or clips.
    if (mainOnly) return seed;
    // The clips below build these track ids from their number, such as v0 to v2 from i % 3. A
    // renamed or removed track would leave its clips pointing at nothing.
    d.tracks = {trackOf("v0", TrackKind::video), trackOf("v1", TrackKind::video), trackOf("v2", TrackKind::video),
                trackOf("t0", TrackKind::text),  trackOf("m0", TrackKind::audio), trackOf("m1", TrackKind::audio)};
    const qint64 reelMs = kPieceMs * kPieces;
    // 300,000 / 50 = 6000 ms for each overlay on a track, of which 5800 are filled. Overlays 0, 1
    // and 2 start together on three tracks, and overlay 4 runs from 6000 to 11,800 on v1, so three
    // videos overlap for most of the reel.
    const qint64 overlaySlot = reelMs / (kOverlays / 3);
    for (int i = 0; i < kOverlays; ++i) {
        VideoClip v;
        v.id = QStringLiteral("v%1").arg(i);
        v.trackId = QStringLiteral("v%1").arg(i % 3);
        v.assetId = QStringLiteral("a%1").arg(i % kVideos);
        v.path = videos[i % kVideos];
        v.startMs = (i / 3) * overlaySlot;
        v.durationMs = std::min<qint64>(overlaySlot - 200, spanMs);
        v.inPointMs = (i * 300) % 1000;
        v.width = 0.4;
        // The position shifts with the track, so the three overlays shown at one time do not lie
        // exactly on each other.
        v.x = 0.1 + 0.3 * (i % 3);
        v.y = 0.2 + 0.2 * (i % 3);
        if (i % 4 == 0) v.linkId = QStringLiteral("link-%1").arg(i);
        d.videos.push_back(v);
    }
    // 300,000 / 100 = 3000 ms per text, with the last 100 ms left free so that neighbours on the
    // track do not touch.
    const qint64 textSlot = reelMs / kTexts;
    for (int i = 0; i < kTexts; ++i) {
        TextClip t;
        t.id = QStringLiteral("t%1").arg(i);
        t.trackId = QStringLiteral("t0");
        t.text = QStringLiteral("Title number %1").arg(i);
        t.startMs = i * textSlot;
        t.endMs = t.startMs + textSlot - 100;
        d.texts.push_back(t);
    }
    // Two tracks share the clips, so a slot is 300,000 / 50 = 6000 ms. A clip lasts 5900 ms from
    // an offset of 500, ending at 6400 in its source, well within 12 seconds.
    const qint64 audioSlot = reelMs / (kAudio / 2);
    for (int i = 0; i < kAudio; ++i) {
        AudioClip a;
        a.id = QStringLiteral("s%1").arg(i);
        a.trackId = QStringLiteral("m%1").arg(i % 2);
        // One track of sound from the videos, one of music.
        a.path = i % 2 == 0 ? videos[(i / 2) % kVideos] : music[(i / 2) % music.size()];
        a.role = i % 2 == 0 ? AudioRole::sfx : AudioRole::music;
        a.startMs = (i / 2) * audioSlot;
        a.durationMs = std::min<qint64>(audioSlot - 100, spanMs);
        a.sourceOffsetMs = 500;
        a.volume = 0.8;
        // Uses the overlays' naming, so audio clip 4 and overlay 4 both carry link-4. Only clips
        // on m0, the sound from the videos, can get a link.
        if (i % 2 == 0 && i < kOverlays && i % 4 == 0) a.linkId = QStringLiteral("link-%1").arg(i);
        d.audio.push_back(a);
    }
    return seed;
}

// Builds the container on the temporary folder and hands the database back through the second
// argument, so main fills the same database that the editor will read. The folder must outlive
// both.
std::unique_ptr<ProviderContainer> makeContainer(const QTemporaryDir& dir, std::shared_ptr<AppDatabase>& database) {
    auto container = std::make_unique<ProviderContainer>();
    database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("cutloom.sqlite")));
    container->overrideWith(databaseProvider, database);
    container->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.filePath(QStringLiteral("support")),
                                                                                  dir.filePath(QStringLiteral("work"))}));
    // Both settings providers start from this one default map, so the user's own settings do not
    // affect the figures.
    const SettingsMap settings;
    container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    // A fixed result is put in, so the reported encoders are the same on every machine.
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container->overrideWith(ffmpegCapabilitiesProvider, caps);
    // No model download can start from here.
    const QString models = dir.filePath(QStringLiteral("support/models"));
    // The recipe can run after this function has returned, so it holds its own copy of the folder
    // name.
    container->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    return container;
}

// Generates the files one at a time and lists a file only once ffmpeg has made it. The first
// failure returns false with the lists partly filled, and the caller then stops.
bool makeSources(const QString& ffmpeg, const QTemporaryDir& dir, QStringList& videos, QStringList& music) {
    const QStringList head{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
    const char* const patterns[] = {"testsrc2", "smptehdbars", "mandelbrot", "rgbtestsrc"};
    for (int i = 0; i < kVideos; ++i) {
        const QString file = dir.filePath(QStringLiteral("video-%1.mp4").arg(i));
        // These generators can run without end; the trim inside the filter graph stops each of
        // them after 12 seconds.
        const QString picture =
            QStringLiteral("%1=size=1920x1080:rate=30,trim=duration=%2").arg(QLatin1String(patterns[i])).arg(kSourceSeconds);
        const QString sound = QStringLiteral("sine=frequency=%1:duration=%2").arg(300 + 100 * i).arg(kSourceSeconds);
        // At 30 frames per second, -g 30 puts at most one second between key frames, so a seek has
        // little to decode before its target.
        if (!bench::runSync(ffmpeg, head + QStringList{"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v",
                                                       "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt",
                                                       "yuv420p", "-c:a", "aac", "-shortest", file})) {
            return false;
        }
        videos.append(file);
    }
    for (int i = 0; i < 2; ++i) {
        const QString file = dir.filePath(QStringLiteral("music-%1.m4a").arg(i));
        const QString sound = QStringLiteral("sine=frequency=%1:duration=%2").arg(220 * (i + 1)).arg(kSourceSeconds);
        if (!bench::runSync(ffmpeg, head + QStringList{"-f", "lavfi", "-i", sound, "-ac", "2", "-c:a", "aac", file})) {
            return false;
        }
        music.append(file);
    }
    return true;
}

void printThreads(const char* title, int count, const QList<QPair<QString, int>>& names) {
    std::printf("%s: %d\n", title, count);
    QStringList parts;
    for (const auto& [name, n] : names) parts << QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral("?") : name).arg(n);
    std::printf("  by name: %s\n", qPrintable(parts.join(QStringLiteral(", "))));
}

}  // namespace

int main(int argc, char** argv) {
    const bool mainOnly = argc > 1 && qstrcmp(argv[1], "main") == 0;
    // Line buffering shows each phase as it ends even when the output goes to a pipe, and keeps
    // the finished lines if the process dies later.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // xvfb-run sets DISPLAY for the program it starts, so the second start passes this test and
    // the program does not restart endlessly. A platform chosen by the caller is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1600x1000x24")};
        // The program's own name and arguments follow, so "main" survives the restart. execvp
        // needs the closing null and returns only when it fails, which is why an error follows it
        // directly.
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display, and xvfb-run cannot be started: run under a display\n");
        return 1;
    }
    // No sound device is needed to decode and mix the audio.
    if (qEnvironmentVariableIsEmpty("CUTLOOM_MPV_AO")) qputenv("CUTLOOM_MPV_AO", "null");
    QApplication app(argc, argv);
    std::printf("bench_editor_memory: the editor with a %s open (%s platform)\n",
                mainOnly ? "reel of 150 main-track pieces only" : "500-clip reel",
                qPrintable(QGuiApplication::platformName()));
    // Read after the application object exists, so this baseline already holds the cost of Qt
    // itself.
    const qint64 startKb = statusField("VmRSS");

    QTemporaryDir dir;
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    QStringList videos;
    QStringList music;
    // ffmpeg runs as a separate process, so its encoding memory does not enter this process's
    // figures.
    if (!makeSources(locator->require(Tool::ffmpeg), dir, videos, music)) {
        std::fprintf(stderr, "could not make the sources\n");
        return 1;
    }
    const Seed seed = makeSeed(videos, music, mainOnly);

    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container = makeContainer(dir, database);
    const QString root = dir.filePath(QStringLiteral("projects/p1"));
    QDir().mkpath(root);
    bench::wait(database->run([&](Connection& c) {
        c.insert(database->projects, Project{.id = "p1", .name = "P", .rootPath = root, .storageTarget = "local",
                                             .createdAt = kTime, .updatedAt = kTime});
        for (const MediaAsset& a : seed.assets) c.insert(database->mediaAssets, a);
        // This row carries only the reel's basic fields. saveEdit then stores the draft and
        // document under the same id, r1, which is also the id the editor screen is given.
        c.insert(database->reels, ReelRow{.id = "r1", .projectId = "p1", .title = seed.draft.title,
                                          .aspectRatio = "portrait9x16", .reframe = "center", .kind = "video",
                                          .status = "draft", .createdAt = kTime, .updatedAt = kTime});
    }));
    bench::wait(ReelRepository(database.get()).saveEdit(seed.draft, seed.document));

    int overlayPlayers = 0;
    {
        // Lives in this inner block, so the window and the screen inside it are destroyed before
        // the figures after closing are read. The container is declared outside and outlives them.
        QWidget window;
        auto* scope = new LocalizationScope(&window);
        scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new EditorScreen(*container, QStringLiteral("p1"), QStringLiteral("r1"));
        layout->addWidget(screen);
        // Fits within the 1600 x 1000 screen that the restart asks for.
        window.resize(1500, 900);
        theme::applyDarkTheme(&window);
        window.show();
        if (!waitFor([&] { return screen->view() == EditorScreen::View::editor; }, 30000)) {
            std::fprintf(stderr, "the editor did not open the reel\n");
            return 1;
        }
        EditorScreenState* state = screen->state();
        PlayerController* player = state->player();
        // Without overlays, or before there is a pool, there is nothing to wait for. The pool is
        // fetched again at each call, so the answer follows its current state.
        const auto overlaysReady = [&] {
            PreviewOverlayPlayers* pool = state->overlayPlayers();
            if (mainOnly || pool == nullptr) return true;
            const QStringList ids = pool->ids();
            // all_of is true for an empty list, so a pool that has no players yet is explicitly
            // counted as not ready.
            return !ids.isEmpty() && std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) {
                const OverlayPlayerEntry* e = pool->entry(id);
                return e != nullptr && e->ready;
            });
        };
        // The preview loads at the start: the main player's file and the overlay players there.
        if (!waitFor([&] { return player->duration() > 0 && overlaysReady(); }, 30000)) {
            // Unlike a reel that fails to open, a slow preview is only reported; the run goes on
            // and still gives its figures.
            std::printf("the preview did not finish loading within 30 s\n");
        }
        idle(1000);
        endPhase("opening and loading the preview");
        // The anonymous part leaves out pages mapped from files, such as library code, and so
        // shows the memory the process has allocated itself.
        std::printf("loaded: %lld MB resident (%lld MB anonymous), %lld threads\n", statusField("VmRSS") / 1024,
                    statusField("RssAnon") / 1024, statusField("Threads"));
        // Playback is toggled, so the player must be paused on entry. Waiting for the start keeps
        // the start-up out of the `ms` of play, and waiting for the stop leaves the player paused
        // for the next call.
        const auto playFor = [&](int ms) {
            state->togglePlayback();
            waitFor([&] { return player->playing(); }, 5000);
            idle(ms);
            state->togglePlayback();
            waitFor([&] { return !player->playing(); }, 5000);
        };
        playFor(3000);
        endPhase("playing from the start");
        if (PreviewOverlayPlayers* pool = state->overlayPlayers()) overlayPlayers = int(pool->ids().size());
        // 2000 * 150 / 2 = 150,000 ms, exactly where slot 25 begins (25 * 6000), so three overlays
        // start at this point.
        const QFuture<void> seek = state->seekTo(kPieceMs * kPieces / 2);
        if (!waitFor([&] { return seek.isFinished(); }, 10000)) std::printf("the seek did not finish within 10 s\n");
        // The new position may need other overlay players, so their loading is waited for and
        // counted in this phase, not in the playing that follows.
        waitFor(overlaysReady, 10000);
        endPhase("seeking to the middle");
        playFor(3000);
        endPhase("playing from the middle");
        if (PreviewOverlayPlayers* pool = state->overlayPlayers()) {
            // The pool can differ between the two positions, so the larger count is kept.
            overlayPlayers = std::max(overlayPlayers, int(pool->ids().size()));
        }
        std::printf("played: %lld MB resident (%lld MB anonymous), %lld threads, %d overlay players\n",
                    statusField("VmRSS") / 1024, statusField("RssAnon") / 1024, statusField("Threads"), overlayPlayers);
        printThreads("threads at most", mostThreads, threadsAtMost);
    }
    // The screen is gone; its players end on worker threads.
    idle(1500);
    std::printf("after closing: %lld MB resident, %lld threads\n", statusField("VmRSS") / 1024, statusField("Threads"));
    std::printf("before the editor: %lld MB resident\n", startKb / 1024);
    // The kernel's own maximum for the whole process, so it includes peaks that the sampling
    // missed. The goal is only printed beside it: going over it does not change the exit code.
    const qint64 peakMb = statusField("VmHWM") / 1024;
    std::printf("peak memory: %lld MB (goal at most %d)\n", peakMb, kGoalMb);
    return 0;
}
