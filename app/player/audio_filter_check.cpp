#include "app/player/audio_filter_check.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace cutloom {

namespace {

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct GraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct InOutDeleter {
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};

// The layout of the input: its name when libavutil knows it, else the default of its channel count.
QString layoutText(const AudioFilterInput& input) {
    AVChannelLayout layout{};
    if (av_channel_layout_from_string(&layout, input.channelLayout.toUtf8().constData()) != 0) {
        av_channel_layout_default(&layout, std::max(1, input.channelCount));
    }
    char text[128] = {0};
    av_channel_layout_describe(&layout, text, sizeof text);
    av_channel_layout_uninit(&layout);
    return QString::fromUtf8(text);
}

}  // namespace

std::optional<QString> lavfiGraphOf(const QString& audioFilter) {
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
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(avfilter_graph_alloc());
    if (!graph) return QStringLiteral("out of memory");
    const AVFilter* source = avfilter_get_by_name("abuffer");
    const AVFilter* sink = avfilter_get_by_name("abuffersink");
    if (!source || !sink) return QStringLiteral("libavfilter has no abuffer or abuffersink");
    const QString format = av_get_sample_fmt(input.sampleFormat.toUtf8().constData()) == AV_SAMPLE_FMT_NONE
                               ? QStringLiteral("fltp")
                               : input.sampleFormat;
    const int rate = input.sampleRate > 0 ? input.sampleRate : 48000;
    const QByteArray args = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                .arg(QString::number(rate), format, layoutText(input))
                                .toUtf8();
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    int error = avfilter_graph_create_filter(&in, source, "in", args.constData(), nullptr, graph.get());
    if (error < 0) return QStringLiteral("abuffer: ") + avError(error);
    error = avfilter_graph_create_filter(&out, sink, "out", nullptr, nullptr, graph.get());
    if (error < 0) return QStringLiteral("abuffersink: ") + avError(error);

    // The graph's open input is fed by the abuffer, its open output feeds the sink.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    std::unique_ptr<AVFilterInOut, InOutDeleter> outputsGuard(outputs);
    std::unique_ptr<AVFilterInOut, InOutDeleter> inputsGuard(inputs);
    if (!outputs || !inputs) return QStringLiteral("out of memory");
    outputs->name = av_strdup("in");
    outputs->filter_ctx = in;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    AVFilterInOut* openInputs = inputsGuard.release();
    AVFilterInOut* openOutputs = outputsGuard.release();
    error = avfilter_graph_parse_ptr(graph.get(), graphText.toUtf8().constData(), &openInputs, &openOutputs, nullptr);
    avfilter_inout_free(&openInputs);
    avfilter_inout_free(&openOutputs);
    if (error < 0) return avError(error);
    error = avfilter_graph_config(graph.get(), nullptr);
    if (error < 0) return avError(error);
    return std::nullopt;
}

}  // namespace cutloom
