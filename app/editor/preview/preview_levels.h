#pragma once
// Audio levels of the preview, estimated from the sources' waveform peaks at a timeline time with the
// gains, fades, pans and source positions the preview players use, without tapping the sound that
// plays: a master level and one level per channel ("__main__" for the main track, else the track id
// of a clip). Sources add linearly per channel (peaks add, rms adds in power), so a channel can
// exceed 1 where sources overlap. Pure computation; reads two small windows of peaks per source.

#include "app/model/reel_document.h"
#include "app/model/value_types.h"
#include "app/model/main_track.h"
#include "app/tools/waveform_peaks.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

// The rms estimate of the peaks within 150 ms of `posMs`: the peaks are square roots of amplitudes,
// so (byte / 255)^2 is an amplitude; the root of the mean of their squares, times 1/sqrt(2) (a
// sine's rms). 0 without peaks or for an empty window.
double rmsAround(const WaveformPeaks& peaks, qint64 posMs);

inline constexpr qint64 kLevelPeakWindowMs = 30;
inline constexpr qint64 kLevelRmsWindowMs = 150;

// One meter's sums: peaks add as they are, rms values add in power.
class StereoLevelMeter {
public:
    void add(double peakLeft, double peakRight, double rmsLeft, double rmsRight);
    StereoLevel toLevel() const;

private:
    double peakLeft_ = 0, peakRight_ = 0, squaresLeft_ = 0, squaresRight_ = 0;
};

struct PreviewLevels {
    StereoLevel master;
    QHash<QString, StereoLevel> channels;  // only the channels that received a source
};

// The master meter and the channel meters of one measurement over a document (for the pans).
class PreviewLevelMeters {
public:
    explicit PreviewLevelMeters(const ReelDocument& document) : document_(document) {}
    // Adds the peaks around `posMs` at `gain`, panned by the channel's track; nothing without peaks
    // or for a gain of 0 or below.
    void add(const QString& channelId, const WaveformPeaks* peaks, qint64 posMs, double gain);
    PreviewLevels result() const;

private:
    const ReelDocument& document_;
    StereoLevelMeter master_;
    QHash<QString, StereoLevelMeter> channels_;
};

// The local path of an asset id (none for an unknown asset) and the loaded peaks of a path (nullptr
// while not loaded).
using LevelPathFunction = std::function<std::optional<QString>(const QString& assetId)>;
using LevelPeaksFunction = std::function<const WaveformPeaks*(const QString& path)>;

// The levels at `t` of the main track's piece, the overlay videos with sound and the audio clips.
PreviewLevels measurePreviewLevels(const ReelDocument& document, const LevelPathFunction& pathOf, qint64 t,
                                   const MainTrack& track, const LevelPeaksFunction& peaksOf);

}  // namespace cutloom
