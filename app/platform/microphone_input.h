#pragma once
// The microphone on Linux: FFmpeg's "pulse" input (PulseAudio, or PipeWire's pulse server). The
// sources come from "ffmpeg -hide_banner -sources pulse", which prints one line per source,
// "  NAME [DESCRIPTION] (none)", with "*" before the default one; without a server it prints
// "Cannot list sources" and still exits with 0. Pure functions; no process is run here.

#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

struct PulseSource {
    QString name;
    QString description;
    bool isDefault = false;
    // A monitor hears what an output plays, not a microphone.
    bool isMonitor() const { return name.endsWith(QLatin1String(".monitor")); }
    bool operator==(const PulseSource&) const = default;
};

// The sources FFmpeg listed, in order; none for an output without source lines.
QList<PulseSource> parsePulseSources(const QString& ffmpegOutput);
// The microphone to record from: the default source unless it is a monitor, else the first source
// that is not a monitor; none when there is no such source.
std::optional<QString> chooseMicrophone(const QList<PulseSource>& sources);
// FFmpeg's arguments that read the source: "-f", "pulse", "-i", NAME.
QStringList microphoneInputArgs(const QString& sourceName);
// The arguments that list the sources.
QStringList listMicrophoneSourcesArgs();

}  // namespace cutloom
