// What the outside programs print when they really run, on arbitrary bytes: a stand-in program
// prints the input's bytes after the first to its standard output, and the first byte chooses
// which program it stands in for.
// - The version probes (readToolVersion): FFmpeg's and ffprobe's "-version" first line (one trimmed
//   line, also read by ffmpegMajorVersion), yt-dlp's, the face tracker's and the segment program's
//   trimmed "--version" text, whisper-cli's help as one of its two statuses. A probe always ends.
// - yt-dlp's download (YtDlpService::download) in a folder that holds a video and subtitle files:
//   the "[cutloom-file]" line names the file; the download succeeds exactly when that names an
//   existing file, and the subtitles it finds (findDownloadedSubtitles) are ".vtt" files beside it
//   whose names start with the video's.

#include "app/core/cancel_token.h"
#include "app/core/app_failure.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_versions.h"
#include "app/tools/yt_dlp_service.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
QString printed;
QString downloads;
std::shared_ptr<ToolLocator> locator;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) fault("cannot write", path);
}

void probe(Tool tool, const QString& output) {
    const QFuture<std::optional<QString>> version = readToolVersion(*locator, tool);
    waitFor(version, "readToolVersion");
    const std::optional<QString> text = version.result();
    if (!text) fault("a probe of a program that answered gave nothing");
    if (*text != text->trimmed()) fault("a version that is not trimmed", *text);
    if ((tool == Tool::ffmpeg || tool == Tool::ffprobe) && text->contains(QLatin1Char('\n'))) fault("an FFmpeg version of several lines", *text);
    if (tool == Tool::ffmpeg) (void)ffmpegMajorVersion(output);
}

void download() {
    const QFuture<DownloadResult> done =
        YtDlpService(locator).download(QStringLiteral("https://www.youtube.com/watch?v=abc"), makeCancelToken(), std::nullopt,
                                       [](const YtDlpProgress&) {}, [](const QString&) {}, downloads, DownloadQuality::best);
    waitFor(done, "download");
    try {
        const DownloadResult result = done.result();
        const QFileInfo video(result.filePath);
        if (!video.isFile()) fault("a download that names no file:", result.filePath);
        for (const QString& subtitle : result.subtitleFiles) {
            const QFileInfo file(subtitle);
            if (!file.isFile() || file.absolutePath() != video.absolutePath() || !file.fileName().endsWith(QLatin1String(".vtt")) ||
                !file.fileName().startsWith(video.completeBaseName() + QLatin1Char('.'))) {
                fault("a subtitle that is not the video's:", subtitle);
            }
        }
    } catch (const AppFailure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    printed = folder->filePath(QStringLiteral("printed"));
    downloads = folder->filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    for (const char* name : {"clip [abc].mp4", "clip [abc].en.vtt", "clip [abc].en-US.vtt", "clip [abc].id.vtt",
                             "clip [abc].live_chat.vtt", "clip [abc].srt", "other [def].en.vtt", "clip.vtt"}) {
        writeFile(QDir(downloads).filePath(QString::fromUtf8(name)), "WEBVTT\n");
    }
    const QString program = folder->filePath(QStringLiteral("stand-in"));
    writeFile(program, QStringLiteral("#!/bin/sh\ncat '%1'\n").arg(printed).toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::map<Tool, QString> overrides;
    for (const Tool tool : enumValues<Tool>()) overrides[tool] = program;
    locator = std::make_shared<ToolLocator>(ToolLocator::forApplication(overrides, folder->filePath(QStringLiteral("bin"))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray output(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    writeFile(printed, output);
    static const Tool tools[] = {Tool::ffmpeg, Tool::ffprobe, Tool::whisper, Tool::ytDlp, Tool::facetrack, Tool::segment};
    const int choice = data[0] % 7;
    if (choice < 6) {
        probe(tools[choice], QString::fromUtf8(output));
    } else {
        download();
    }
    drainEvents();
    return 0;
}
