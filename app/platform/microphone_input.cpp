#include "app/platform/microphone_input.h"

#include <QRegularExpression>

namespace cutloom {

QList<PulseSource> parsePulseSources(const QString& ffmpegOutput) {
    // "* NAME [DESCRIPTION] (none)" or "  NAME [DESCRIPTION] (none)"; the name holds no spaces, the
    // description may hold anything up to the last "]" before the media types.
    static const QRegularExpression line(QStringLiteral("^([* ]) (\\S+) \\[(.*)\\] \\([^()]*\\)\\s*$"));
    QList<PulseSource> out;
    for (const QString& raw : ffmpegOutput.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(raw);
        if (!m.hasMatch()) continue;
        out.append(PulseSource{m.captured(2), m.captured(3), m.captured(1) == QLatin1String("*")});
    }
    return out;
}

std::optional<QString> chooseMicrophone(const QList<PulseSource>& sources) {
    for (const PulseSource& s : sources) {
        if (s.isDefault && !s.isMonitor()) return s.name;
    }
    for (const PulseSource& s : sources) {
        if (!s.isMonitor()) return s.name;
    }
    return std::nullopt;
}

QStringList microphoneInputArgs(const QString& sourceName) {
    return {QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), sourceName};
}

QStringList listMicrophoneSourcesArgs() {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-sources"), QStringLiteral("pulse")};
}

}  // namespace cutloom
