#pragma once
// Whether libavfilter can build an audio filter graph, before a player is given it. libmpv takes any
// "lavfi=[...]" text, reads it back and then plays on without it when the graph cannot be built
// (only its log says so); the check builds the same graph libmpv would, from an abuffer of the
// player's audio format to an abuffersink, with libavfilter itself, so no hand-written rule has to
// know every filter's options. libavfilter is opened on the first check, not linked: when it cannot
// be, every check answers why (the text names the library file). Pure; any thread.

#include <QString>
#include <optional>

namespace cutloom {

// The audio that enters the filter graph (libmpv's "audio-params").
struct AudioFilterInput {
    int sampleRate = 48000;
    QString channelLayout = QStringLiteral("stereo");  // libavutil's names: "mono", "stereo", "5.1(side)" ...
    int channelCount = 2;                               // used when the layout's name is not known
    QString sampleFormat = QStringLiteral("fltp");      // libavutil's names: "s16", "fltp" ...
    bool operator==(const AudioFilterInput&) const = default;
};

// The graph inside a "lavfi=[GRAPH]" text ("lavfi=graph=GRAPH" too); none for any other form.
std::optional<QString> lavfiGraphOf(const QString& audioFilter);

// libmpv's sample-format names ("s16", "floatp", "double" ...) as libavutil's ("s16", "fltp",
// "dbl" ...); an unknown name gives "fltp".
QString sampleFormatFromMpv(const QString& mpvFormat);

// Configures `graph` between an abuffer of `input` and an abuffersink. None when it configures,
// else why not (libavfilter's error text).
std::optional<QString> checkAudioFilterGraph(const QString& graph, const AudioFilterInput& input = {});

}  // namespace cutloom
