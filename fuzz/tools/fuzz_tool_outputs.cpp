// What the outside programs print, on arbitrary text, as each reader is given it: the output split
// into lines (LineSplitter, in two pieces as a pipe may deliver it); FFmpeg's version and filter
// listings (capabilitiesFromOutputs, filterListed); whisper-cli's help (whisperHelpLooksRight);
// yt-dlp's version (ytDlpUpToDate), its error text (classifyYtDlpError, isSubtitleDownloadError) and
// FFmpeg's encoder names (videoEncoderFromFfmpegName); facetrack's progress lines (facetrackProgress)
// and failure lines (facetrackErrorText). Nothing crashes; lines are never empty, never hold a line
// break and together give the text back; the capability version line is one trimmed line; every
// error text maps to a message; progress stays in 0..1.

#include "app/analysis/face_reframe_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_providers.h"
#include "app/tools/yt_dlp_service.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QStringList lines;
    LineSplitter splitter;
    const auto take = [&lines](const QString& line) { lines << line; };
    splitter.feed(text.left(text.size() / 2), take);
    splitter.feed(text.mid(text.size() / 2), take);
    splitter.finish(take);
    QString joined;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) fault("a bad line", line);
        joined += line;
    }
    QString withoutBreaks = text;
    withoutBreaks.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (joined != withoutBreaks) fault("the lines do not give the text back");

    const FfmpegCapabilities capabilities = capabilitiesFromOutputs(text, text, {VideoEncoder::x264});
    if (capabilities.versionLine.contains(QLatin1Char('\n')) || capabilities.versionLine != capabilities.versionLine.trimmed()) {
        fault("a version line that is not one trimmed line", capabilities.versionLine);
    }
    (void)whisperHelpLooksRight(text);
    (void)ytDlpUpToDate(text, QStringLiteral("2024.04.09"));
    for (const QString& line : lines) (void)videoEncoderFromFfmpegName(line);

    for (const SocialPlatform platform : enumValues<SocialPlatform>()) {
        if (classifyYtDlpError(text, platform).isEmpty()) fault("an error text without a message");
    }
    (void)isSubtitleDownloadError(text);

    if (facetrackErrorText(text).isEmpty()) fault("a facetrack failure without a message");
    for (const QString& line : lines) {
        for (const auto& [start, end] : {std::pair<qint64, qint64>{0, 1000}, {5000, 65000}, {-1, 9'007'199'254'740'991}}) {
            if (const std::optional<double> fraction = facetrackProgress(line, start, end)) {
                if (!(*fraction >= 0.0 && *fraction <= 1.0)) fault("facetrack progress outside 0..1", line);
            }
        }
    }
    return 0;
}
