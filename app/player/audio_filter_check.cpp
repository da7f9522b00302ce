/*
 * Trial-builds an audio filter graph and hands back the error text of the first step that fails.
 * Both libraries are reached through av(), whose table of function pointers is filled once and
 * shared, so checkAudioFilterGraph looks at its error before it calls through it. The check then
 * turns the player's audio format into abuffer arguments, creates the two end filters, parses the
 * graph text between them and configures the result. Each check builds a graph of its own and
 * frees it on return. lavfiGraphOf and sampleFormatFromMpv only convert text and need neither
 * library.
 */
#include "app/player/audio_filter_check.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

#include <QLibrary>
#include <type_traits>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libavutil/version.h>
}

namespace cutloom {

namespace {

// libavfilter and libavutil, opened on the first check rather than linked into the app library:
// they pull in over a hundred shared libraries that a start without a player does not need. The
// files of the major versions the headers are of; never unloaded.
struct AvLibraries {
    QString error;  // why they cannot be used (names the file); empty when they can
    // Each pointer takes its type from the header's declaration, so a call through it is
    // type-checked like a direct one. All of them stay null when either library fails to load.
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc = nullptr;
    decltype(&::avfilter_graph_free) avfilter_graph_free = nullptr;
    decltype(&::avfilter_get_by_name) avfilter_get_by_name = nullptr;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter = nullptr;
    decltype(&::avfilter_inout_alloc) avfilter_inout_alloc = nullptr;
    decltype(&::avfilter_inout_free) avfilter_inout_free = nullptr;
    decltype(&::avfilter_graph_parse_ptr) avfilter_graph_parse_ptr = nullptr;
    decltype(&::avfilter_graph_config) avfilter_graph_config = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_channel_layout_from_string) av_channel_layout_from_string = nullptr;
    decltype(&::av_channel_layout_default) av_channel_layout_default = nullptr;
    decltype(&::av_channel_layout_describe) av_channel_layout_describe = nullptr;
    decltype(&::av_channel_layout_uninit) av_channel_layout_uninit = nullptr;
    decltype(&::av_get_sample_fmt) av_get_sample_fmt = nullptr;
    decltype(&::av_strdup) av_strdup = nullptr;
};

AvLibraries openAvLibraries() {
    AvLibraries av;
    const QString filterFile = QStringLiteral("libavfilter.so.%1").arg(LIBAVFILTER_VERSION_MAJOR);
    const QString utilFile = QStringLiteral("libavutil.so.%1").arg(LIBAVUTIL_VERSION_MAJOR);
    QLibrary filter(filterFile);
    QLibrary util(utilFile);
    for (const auto& [library, name] : {std::pair{&filter, filterFile}, std::pair{&util, utilFile}}) {
        if (!library->load()) {
            av.error = QStringLiteral("%1 cannot be loaded: %2").arg(name, library->errorString());
            return av;
        }
    }
    const auto resolve = [&](QLibrary& library, auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        // Only the first missing function is named; the rest are still looked up, but the text
        // stays as it is.
        if (function == nullptr && av.error.isEmpty()) {
            av.error = QStringLiteral("%1 has no function %2")
                           .arg(&library == &filter ? filterFile : utilFile, QString::fromLatin1(name));
        }
    };
    resolve(filter, av.avfilter_graph_alloc, "avfilter_graph_alloc");
    resolve(filter, av.avfilter_graph_free, "avfilter_graph_free");
    resolve(filter, av.avfilter_get_by_name, "avfilter_get_by_name");
    resolve(filter, av.avfilter_graph_create_filter, "avfilter_graph_create_filter");
    resolve(filter, av.avfilter_inout_alloc, "avfilter_inout_alloc");
    resolve(filter, av.avfilter_inout_free, "avfilter_inout_free");
    resolve(filter, av.avfilter_graph_parse_ptr, "avfilter_graph_parse_ptr");
    resolve(filter, av.avfilter_graph_config, "avfilter_graph_config");
    resolve(util, av.av_strerror, "av_strerror");
    resolve(util, av.av_channel_layout_from_string, "av_channel_layout_from_string");
    resolve(util, av.av_channel_layout_default, "av_channel_layout_default");
    resolve(util, av.av_channel_layout_describe, "av_channel_layout_describe");
    resolve(util, av.av_channel_layout_uninit, "av_channel_layout_uninit");
    resolve(util, av.av_get_sample_fmt, "av_get_sample_fmt");
    resolve(util, av.av_strdup, "av_strdup");
    return av;
}

// Opened by whichever thread checks first, while others wait for the static to be ready. The
// outcome is kept for the process, so a failed load is not tried again.
const AvLibraries& av() {
    static const AvLibraries libraries = openAvLibraries();
    return libraries;
}

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// avfilter_graph_free also frees the filters created in the graph, which is why the two contexts
// in checkAudioFilterGraph have no guard of their own.
struct GraphDeleter {
    void operator()(AVFilterGraph* graph) const { av().avfilter_graph_free(&graph); }
};
struct InOutDeleter {
    void operator()(AVFilterInOut* list) const { av().avfilter_inout_free(&list); }
};

// The layout of the input: its name when libavutil knows it, else the default of its channel count.
QString layoutText(const AudioFilterInput& input) {
    AVChannelLayout layout{};
    // Zero means the name was understood. Otherwise the channel count decides: 2 gives "stereo",
    // while 0 is raised to 1 and gives "mono".
    if (av().av_channel_layout_from_string(&layout, input.channelLayout.toUtf8().constData()) != 0) {
        av().av_channel_layout_default(&layout, std::max(1, input.channelCount));
    }
    char text[128] = {0};
    av().av_channel_layout_describe(&layout, text, sizeof text);
    av().av_channel_layout_uninit(&layout);
    return QString::fromUtf8(text);
}

}  // namespace

std::optional<QString> lavfiGraphOf(const QString& audioFilter) {
    // The greedy group runs to the last bracket, so labels inside survive:
    // "lavfi=[[in]volume=2[out]]" gives "[in]volume=2[out]". The graph may span several lines.
    static const QRegularExpression bracketed(QStringLiteral("^lavfi=\\[(.*)\\]$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression named(QStringLiteral("^lavfi=graph=(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QString text = audioFilter.trimmed();
    if (const QRegularExpressionMatch m = bracketed.match(text); m.hasMatch()) return m.captured(1);
    if (const QRegularExpressionMatch m = named.match(text); m.hasMatch()) return m.captured(1);
    return std::nullopt;
}

QString sampleFormatFromMpv(const QString& mpvFormat) {
    // Only the float and double names differ; the integer ones are listed so that they do not fall
    // to the fltp default.
    static const QHash<QString, QString> names{
        {QStringLiteral("u8"), QStringLiteral("u8")},       {QStringLiteral("u8p"), QStringLiteral("u8p")},
        {QStringLiteral("s16"), QStringLiteral("s16")},     {QStringLiteral("s16p"), QStringLiteral("s16p")},
        {QStringLiteral("s32"), QStringLiteral("s32")},     {QStringLiteral("s32p"), QStringLiteral("s32p")},
        {QStringLiteral("s64"), QStringLiteral("s64")},     {QStringLiteral("s64p"), QStringLiteral("s64p")},
        {QStringLiteral("float"), QStringLiteral("flt")},   {QStringLiteral("floatp"), QStringLiteral("fltp")},
        {QStringLiteral("double"), QStringLiteral("dbl")},  {QStringLiteral("doublep"), QStringLiteral("dblp")},
    };
    return names.value(mpvFormat, QStringLiteral("fltp"));
}

std::optional<QString> checkAudioFilterGraph(const QString& graphText, const AudioFilterInput& input) {
    if (!av().error.isEmpty()) return av().error;
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(av().avfilter_graph_alloc());
    if (!graph) return QStringLiteral("out of memory");
    const AVFilter* source = av().avfilter_get_by_name("abuffer");
    const AVFilter* sink = av().avfilter_get_by_name("abuffersink");
    if (!source || !sink) return QStringLiteral("libavfilter has no abuffer or abuffersink");
    // A name libavutil does not know would make abuffer refuse its arguments, and the check would
    // then fail for a reason that has nothing to do with the graph.
    const QString format = av().av_get_sample_fmt(input.sampleFormat.toUtf8().constData()) == AV_SAMPLE_FMT_NONE
                               ? QStringLiteral("fltp")
                               : input.sampleFormat;
    const int rate = input.sampleRate > 0 ? input.sampleRate : 48000;
    // One tick of the time base is one sample. The default input gives
    // "time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=stereo"; the rate fills
    // both places marked %1.
    const QByteArray args = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                .arg(QString::number(rate), format, layoutText(input))
                                .toUtf8();
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    int error = av().avfilter_graph_create_filter(&in, source, "in", args.constData(), nullptr, graph.get());
    if (error < 0) return QStringLiteral("abuffer: ") + avError(error);
    error = av().avfilter_graph_create_filter(&out, sink, "out", nullptr, nullptr, graph.get());
    if (error < 0) return QStringLiteral("abuffersink: ") + avError(error);

    // The graph's open input is fed by the abuffer, its open output feeds the sink.
    AVFilterInOut* outputs = av().avfilter_inout_alloc();
    AVFilterInOut* inputs = av().avfilter_inout_alloc();
    // The guards hold the lists until the parser takes them, so that one is freed when the other
    // could not be allocated.
    std::unique_ptr<AVFilterInOut, InOutDeleter> outputsGuard(outputs);
    std::unique_ptr<AVFilterInOut, InOutDeleter> inputsGuard(inputs);
    if (!outputs || !inputs) return QStringLiteral("out of memory");
    // "in" and "out" are the labels the parser assumes for a graph's unlabelled first input and
    // last output, so a bare "volume=2" connects here. The names are copied because
    // avfilter_inout_free frees them along with the list.
    outputs->name = av().av_strdup("in");
    outputs->filter_ctx = in;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av().av_strdup("out");
    inputs->filter_ctx = out;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // The parser consumes both lists and writes back what it left unconnected, so the guards must
    // let go first or the same entries would be freed twice.
    AVFilterInOut* openInputs = inputsGuard.release();
    AVFilterInOut* openOutputs = outputsGuard.release();
    error = av().avfilter_graph_parse_ptr(graph.get(), graphText.toUtf8().constData(), &openInputs, &openOutputs, nullptr);
    // Freed before the error is looked at, so that success and failure both release the leftovers.
    av().avfilter_inout_free(&openInputs);
    av().avfilter_inout_free(&openOutputs);
    if (error < 0) return avError(error);
    // Parsing only creates the filters and links their pads. Configuring checks that the pads are
    // connected and settles the formats between neighbours, so a graph that parses can still fail
    // here.
    error = av().avfilter_graph_config(graph.get(), nullptr);
    if (error < 0) return avError(error);
    return std::nullopt;
}

}  // namespace cutloom
