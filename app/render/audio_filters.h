#pragma once
// Audio filters of the render command: tempo, voice presets, speech enhancement, track gain and
// pan. Pure functions; input is 48 kHz stereo.

#include "app/model/clip_attachments.h"
#include "app/model/reel_document.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace cutloom {

std::pair<double, double> panGains(double balance);
std::optional<QString> stereoPanFilter(double balance);
QString trackGainPanFilters(const TimelineTrack& track);  // each filter preceded by ","
QStringList atempoChain(double speed);
QStringList pitchTempoChain(double factor);
double clampedAmount(const VoiceEffect& effect);
double pitchSemitones(const VoiceEffect& effect);
std::pair<double, double> caveEchoDelays(const VoiceEffect& effect);
QStringList voiceEffectFilters(const VoiceEffect& effect);
QString overlayVoiceFilters(const VoiceEffect& effect, qint64 lengthMs);  // "" or ",..."
QStringList speechEnhanceFilters(const std::optional<QString>& noiseModel, double amount);

}  // namespace cutloom
