/*
 * Works out the meter levels of one timeline moment from stored waveform peaks. The main track is
 * measured first, then the overlay videos, then the audio clips; a source that passes its mute and
 * range tests is turned into a position in its own file and a gain, and is added to the meters.
 * Adding squares the stored peaks back to amplitudes, applies gain and pan, and feeds the
 * channel's meter and the master alike. The meters hold plain sums, and the roots of the power
 * sums are taken at the end.
 */
#include "app/editor/preview/preview_levels.h"

#include "app/core/checked_number.h"
#include "app/editor/preview/preview_audio.h"
#include "app/render/audio_filters.h"
#include "app/render/overlay_filters.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr double kSineRms = 0.7071067811865476;

// A track that exists and is muted or hidden silences its clips.
bool silencedTrack(const ReelDocument& document, const QString& trackId) {
    // An id that matches no track counts as audible.
    const TimelineTrack* track = layerById(document, trackId);
    return track != nullptr && (track->muted || track->hidden);
}

// The placement playing at t: the last whose start, past its incoming transition, is at or before t
// (the outgoing piece keeps the transition); the first when none is.
const MainTrackPlacement& placementUnder(const MainTrack& track, qint64 t) {
    // A placement that starts at 4000 with an overlap of 1000 takes over at 5000; at 4500 the one
    // before it is still returned. The fallback to front() needs a track with at least one
    // placement, which the caller checks.
    for (auto it = track.placements.rbegin(); it != track.placements.rend(); ++it) {
        if (it->startMs + it->overlapMs <= t) return *it;
    }
    return track.placements.front();
}

void measureMainTrack(PreviewLevelMeters& meters, const ReelDocument& document, const LevelPathFunction& pathOf,
                      qint64 t, const MainTrack& track, const LevelPeaksFunction& peaksOf) {
    if (document.mainTrack.muted || document.mix.muteSources || document.mainTrack.hidden) return;
    if (track.placements.empty() || track.isGapAt(t) || t >= track.durationMs()) return;
    const MainTrackPlacement& placement = placementUnder(track, t);
    const qint64 e = t - placement.startMs;
    const SourceAdjustments& adjustments = placement.adjustments;
    // The held stretch at the end of a piece adds no level, and a piece with a speed curve is left
    // out altogether.
    if (e < 0 || e >= placement.lengthMs - adjustments.holdMs || adjustments.speedCurve != SpeedCurve::none) return;
    const std::optional<QString> path = pathOf ? pathOf(placement.segment.assetId) : std::nullopt;
    if (!path) return;
    const qint64 into = placement.sourceTimeAt(e);
    // A reversed piece is read back from its end: for a segment from 2000 to 6000 and 1500 ms into
    // the source, the position is 4500 instead of 3500.
    const qint64 position = adjustments.reversed ? placement.segment.endMs - into : placement.segment.startMs + into;
    meters.add(kMainTrackId, peaksOf(*path), position, document.mix.sourceVolume * adjustments.volume);
}

}  // namespace

double rmsAround(const WaveformPeaks& peaks, qint64 posMs) {
    const qsizetype n = peaks.peaks.size();
    if (n == 0) return 0;
    const double rate = peaks.peaksPerSecond;
    // The rate comes from the cache file's header: at a large one a far position lies past the
    // qint64 range and is held at its end, which the clamps to the peaks then take in.
    const double firstMs = double(posMs) - double(kLevelRmsWindowMs);
    const double lastMs = double(posMs) + double(kLevelRmsWindowMs);
    // The window is half open. At 100 peaks per second and posMs = 1000 it covers indices 85 up
    // to, not including, 115. Near the start, at posMs = 50, it is cut to 0 up to 20, and the mean
    // is taken over those 20 peaks, so the missing part doesn't count as silence.
    const qint64 from = std::max<qint64>(saturatingInteger(std::floor(firstMs * rate / 1000), Rounding::towardZero), 0);
    const qint64 to = std::min<qint64>(saturatingInteger(std::ceil(lastMs * rate / 1000), Rounding::towardZero), n);
    if (from >= to) return 0;
    double sum = 0;
    for (qint64 i = from; i < to; ++i) {
        const double amplitude = std::pow(double(quint8(peaks.peaks[i])) / 255.0, 2);
        sum += amplitude * amplitude;
    }
    return std::sqrt(sum / double(to - from)) * kSineRms;
}

void StereoLevelMeter::add(double peakLeft, double peakRight, double rmsLeft, double rmsRight) {
    peakLeft_ += peakLeft;
    peakRight_ += peakRight;
    // Squares are summed so that rms values of 0.3 and 0.4 combine to 0.5, while peaks of 0.3 and
    // 0.4 give 0.7.
    squaresLeft_ += rmsLeft * rmsLeft;
    squaresRight_ += rmsRight * rmsRight;
}

StereoLevel StereoLevelMeter::toLevel() const {
    return StereoLevel{peakLeft_, peakRight_, std::sqrt(squaresLeft_), std::sqrt(squaresRight_)};
}

void PreviewLevelMeters::add(const QString& channelId, const WaveformPeaks* peaks, qint64 posMs, double gain) {
    // Written as a negation so that a NaN gain is turned away too. Returning here, before
    // channels_ is touched, keeps a source without peaks from creating a channel.
    if (peaks == nullptr || !(gain > 0)) return;
    const TimelineTrack* layer = layerById(document_, channelId);
    const auto [left, right] = panGains(layer != nullptr ? layer->pan : 0.0);
    const double peak =
        peaks->maxPeakBetween(saturatingAdd(posMs, -kLevelPeakWindowMs), saturatingAdd(posMs, kLevelPeakWindowMs));
    const double amplitude = peak * peak * gain;
    const double rms = rmsAround(*peaks, posMs) * gain;
    // operator[] creates the channel's meter on its first source. The pointer to it holds through
    // the loop because nothing else is inserted meanwhile.
    for (StereoLevelMeter* meter : {&channels_[channelId], &master_}) {
        meter->add(amplitude * left, amplitude * right, rms * left, rms * right);
    }
}

PreviewLevels PreviewLevelMeters::result() const {
    PreviewLevels levels;
    levels.master = master_.toLevel();
    for (auto it = channels_.cbegin(); it != channels_.cend(); ++it) levels.channels.insert(it.key(), it->toLevel());
    return levels;
}

PreviewLevels measurePreviewLevels(const ReelDocument& document, const LevelPathFunction& pathOf, qint64 t,
                                   const MainTrack& track, const LevelPeaksFunction& peaksOf) {
    PreviewLevelMeters meters(document);
    if (!peaksOf) return meters.result();
    measureMainTrack(meters, document, pathOf, t, track, peaksOf);

    for (const VideoClip& clip : document.videos) {
        if (!clip.useAudio || clip.disabled || silencedTrack(document, clip.trackId)) continue;
        if (t < clip.startMs || t >= clip.startMs + clip.durationMs) continue;
        // With an in point of 500 and speed 1.5, a moment 1000 ms into the clip reads the file at
        // 2000.
        const qint64 position = clip.inPointMs + std::llround(double(t - clip.startMs) * clip.speed);
        meters.add(clip.trackId, peaksOf(clip.path), position, clip.volume);
    }

    for (const AudioClip& clip : document.audio) {
        if (clip.disabled || silencedTrack(document, clip.trackId)) continue;
        // There is no range test on t in this loop; the gain at t alone decides whether an
        // enabled, audible clip counts.
        const double gain = gainAt(clip, t, document.mix);
        if (gain > 0) meters.add(clip.trackId, peaksOf(clip.path), sourcePositionAt(clip, t), gain);
    }
    return meters.result();
}

}  // namespace cutloom
