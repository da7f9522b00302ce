#pragma once
// The reel's FFmpeg command: one run whose whole edit is a single filter graph (the main track's
// pieces with their picture and sound chains, gaps and joins, whole-picture steps, layers, captions,
// audio clips and the final mix), plus the helpers the render run applies to it.
//
// Pure computation: reads no file, writes none and starts nothing; any thread.

#include "app/analysis/face_paths.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct SourceMedia {
    QString path;
    bool hasAudio = true;
};

struct ReelCommandInputs {
    ReelDraft draft;
    ReelDocument document;
    int width = 1080;
    int height = 1920;
    int fps = 30;
    std::vector<std::pair<QString, SourceMedia>> sources;  // media asset id -> file
    // File names as FFmpeg will open them (relative to its working folder, or absolute).
    std::optional<QString> captionsFile;  // ASS
    std::optional<QString> fontsDir;
    std::optional<QString> lutFile;       // .cube
    std::optional<QString> noiseModel;    // arnndn model
    FaceCropPaths faceCropPaths;
    DualFaceCropPathMap dualFaceCropPaths;
    BeautyPlans beautyPlans;
    QStringList videoEncoderArgs;
    QStringList audioEncoderArgs{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                 QStringLiteral("192k"), QStringLiteral("-ar"), QStringLiteral("48000")};
    QString outputPath;
    // The cores the render may use: the graph's thread counts follow them (graphThreadsFor). 0 leaves
    // the threads to FFmpeg and the graph in its plain form, with FFmpeg's own format conversions;
    // both forms give the same picture, byte for byte.
    int processorCount = 0;
};

// Threads of the render's filter graph. FFmpeg 5.1 filters on its main thread and waits there for
// the slice-threaded steps (lut3d, overlay, the scales); their threads compete with the encoder's and
// the decoders'. Fewer graph threads than cores, and the full-picture scales and the conversions
// around lut3d sliced by swscale itself, keep that wait short. 0: FFmpeg's own choice.
// Each video input's decoder gets a few threads, not FFmpeg's one a core: a reel's pieces are each an
// input of their own, read mostly one after the other, and each frame-threaded decoder holds a
// picture per thread, so a reel of forty 1080p pieces took over 6 GB at FFmpeg's default and ran slower.
struct GraphThreads {
    int graph = 0;    // -filter_complex_threads
    int scaler = 0;   // swscale slices of each full-picture scale and conversion
    int decoder = 0;  // -threads of each video input
};
GraphThreads graphThreadsFor(int processorCount);
// The arguments with "-threads", `threads` before each video file input (none when `threads` < 1).
QStringList withDecoderThreads(const QStringList& args, int threads);

struct ReelCommand {
    QStringList args;  // without the program name
    qint64 durationMs = 0;
};

// Throws ArgumentError: "Reel has no segments", "Missing source for <asset id>".
ReelCommand buildReelCommand(const ReelCommandInputs& inputs);

// The graph text of a command (the value after "-filter_complex"), or empty.
QString filterGraphOf(const QStringList& args);

struct RenderAttempt {
    bool tuneThreads = false;
    std::optional<HwDecode> hwDecode;
    bool lightPreset = false;
};

QStringList ffmpegTuningArgs(const RenderAttempt& attempt, const QStringList& args, int processorCount);
bool isLoopedInput(const QStringList& args, qsizetype inputIndex);
// How FFmpeg is told to read the graph from a file: "-filter_complex_script FILE" up to FFmpeg 6
// (7.1 deprecates it), "-/filter_complex FILE" from FFmpeg 7.0 (an option name after "/" takes its
// value from the file).
enum class GraphFileOption { filterComplexScript, slashFilterComplex };
// The option for an FFmpeg by its "-version" output: the slash form from 7.0 on and for a build from
// FFmpeg's development tree; the script option for 5.x and 6.x, and for a version it cannot read.
GraphFileOption graphFileOptionFor(const QString& ffmpegVersionOutput);
// The command with its graph read from `scriptPath` in place of the value after "-filter_complex".
QStringList useFilterScript(const QStringList& args, const QString& scriptPath,
                            GraphFileOption option = GraphFileOption::filterComplexScript);
// Graphs longer than this go to a script file.
constexpr qsizetype kFilterScriptThreshold = 16000;

// Output size for a resolution and an aspect (terms a:b), both sides even.
std::pair<int, int> evenScaledSize(OutputResolution resolution, int aspectWidth, int aspectHeight);
std::pair<int, int> evenScaledSize(OutputResolution resolution, ReelAspect aspect);

}  // namespace cutloom
