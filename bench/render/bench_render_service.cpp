// The whole render run (database reads, validation, side files, the run's folder and part file,
// FFmpeg, the ffprobe check and the move into place) of a 30-second 1080x1920 reel, against the same
// FFmpeg command run alone, in the same run. The command is taken from the service's own FFmpeg call
// (a wrapper logs its arguments), so both sides encode exactly the same thing. Prints both times and
// the ratio (service / command alone).
//
//   bench_render_service [rounds]   (default 2, after one warm-up render; the best time of each side is kept)

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/render/render_providers.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {

bool runSync(const QString& program, const QStringList& args, const QString& workDir = QString()) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Waits on the event loop (idle until the future's watcher reports), so that the waiting takes no
// core away from FFmpeg.
template <typename T>
T wait(QFuture<T> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    const QString ffprobe = locator->require(Tool::ffprobe);

    QTemporaryDir dir;
    const QString source = dir.filePath("source.mp4");
    if (!runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=1920x1080:rate=30:duration=31", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=31", "-c:v", "libx264", "-preset", "ultrafast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source})) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }
    // The service runs this wrapper, which logs the arguments and runs the real FFmpeg.
    const QString callLog = dir.filePath("call.txt");
    const QString wrapper = dir.filePath("ffmpeg-logged");
    {
        QFile f(wrapper);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexec '%2' \"$@\"\n")
                    .arg(callLog, ffmpeg)
                    .toUtf8());
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    auto db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    ProviderContainer container;
    container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
    container.overrideWith(databaseProvider, db);
    // The command alone runs at normal priority; so does the service's FFmpeg here (its default is low).
    container.overrideWith(initialSettingsProvider,
                           std::make_shared<SettingsMap>(SettingsMap{{QStringLiteral("render_priority"), QStringLiteral("normal")}}));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    caps->setResult(FfmpegCapabilities{{}, false, true, {VideoEncoder::x264}});
    container.overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    tools.environment.insert("CUTLOOM_FFMPEG", wrapper);
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobe);
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));

    const QDateTime now = QDateTime::currentDateTime();
    const Project project{.id = "p", .name = "Bench", .rootPath = dir.filePath("work/Bench"), .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = "a";
    asset.projectId = "p";
    asset.sourceType = "local";
    asset.sourceRef = source;
    asset.title = "Source";
    asset.localPath = source;
    asset.durationMs = 31000;
    asset.width = 1920;
    asset.height = 1080;
    asset.createdAt = now;
    AppDatabase* d = db.get();
    wait(d->run([d, project, asset](Connection& c) {
        c.insert(d->projects, project);
        c.insert(d->mediaAssets, asset);
    }));
    ReelRepository reels(d);
    ReelDraft draft = wait(reels.createReel("p", "Bench reel"));
    draft.reframe = ReframeMode::center;
    draft.segments = {ReelSegment{"s1", "a", SegmentType::hook, 0, 15000}, ReelSegment{"s2", "a", SegmentType::clip, 15000, 30000}};
    wait(reels.saveDraft(draft));

    auto service = container.read(renderServiceProvider);
    double serviceS = 1e9, aloneS = 1e9;
    QString output;
    const auto renderOnce = [&]() -> bool {
        QElapsedTimer t;
        t.start();
        const std::optional<QString> path = wait(service->renderReel(draft, {}, {}, RenderOptions{}));
        serviceS = std::min(serviceS, t.nsecsElapsed() / 1e9);
        if (!path) return false;
        output = *path;
        QFile::remove(*path);
        return true;
    };
    // The same command alone, writing to a file of its own (with the leading options the service adds).
    const auto aloneOnce = [&]() -> bool {
        QFile f(callLog);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        args.last() = dir.filePath("alone.mp4");
        QElapsedTimer t;
        t.start();
        if (!runSync(ffmpeg, args, ProjectFolders::create(project.rootPath).cache())) return false;
        aloneS = std::min(aloneS, t.nsecsElapsed() / 1e9);
        return true;
    };
    if (!renderOnce()) {  // also gives the command
        std::fprintf(stderr, "the render failed\n");
        return 1;
    }
    serviceS = 1e9;
    // Alternating sides, so that neither always runs on a machine the other has just warmed up.
    for (int round = 0; round < rounds; ++round) {
        const bool ok = round % 2 == 0 ? aloneOnce() && renderOnce() : renderOnce() && aloneOnce();
        if (!ok) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
    }
    container.dispose();
    std::printf("30 s reel at 1080x1920 (%s)\ncommand alone: %.2f s\nrenderReel:    %.2f s\nratio: %.2fx (goal: at most 1.10x)\n",
                qPrintable(QFileInfo(output).fileName()), aloneS, serviceS, serviceS / aloneS);
    return 0;
}
