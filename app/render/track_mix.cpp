/*
 * Folds the tracks' solo and gain settings into plain mute, hide and clip volume values, so that a
 * reader of the result needs to know only those. Solo is settled per track and gain per clip, and
 * the outcome is a new document; the one passed in is never changed.
 */
#include "app/render/track_mix.h"

#include "app/render/overlay_filters.h"

#include <algorithm>

namespace cutloom {

namespace {

bool carriesSound(const TimelineTrack& track, bool isMain) {
    return isMain || track.kind == TrackKind::audio || track.kind == TrackKind::video;
}

bool carriesPicture(const TimelineTrack& track, bool isMain) { return isMain || track.kind == TrackKind::video; }

// A clip whose track is not found keeps its volume, as the gain is then 1.
double trackGain(const ReelDocument& document, const QString& trackId) {
    const TimelineTrack* layer = layerById(document, trackId);
    return layer ? layer->gain : 1.0;
}

}  // namespace

std::shared_ptr<const ReelDocument> applyTrackMix(const std::shared_ptr<const ReelDocument>& document) {
    if (!document) return document;
    const ReelDocument& d = *document;
    const bool anyGain = std::any_of(d.tracks.begin(), d.tracks.end(), [](const TimelineTrack& t) { return t.gain != 1.0; });
    // Solo on a track that carries no sound, being neither main, audio nor video, has no effect on
    // the others.
    const bool anySolo = d.mainTrack.solo || std::any_of(d.tracks.begin(), d.tracks.end(), [](const TimelineTrack& t) {
                             return t.solo && carriesSound(t, false);
                         });
    // With nothing to apply the caller gets the same pointer back, without a copy.
    if (!anyGain && !anySolo) return document;
    // Pictures are hidden only for a solo on a track with pictures; soloing an audio track
    // silences the others but leaves them visible.
    const bool anyVideoSolo =
        d.mainTrack.solo ||
        std::any_of(d.tracks.begin(), d.tracks.end(), [](const TimelineTrack& t) { return t.solo && t.kind == TrackKind::video; });

    auto mapped = [&](const TimelineTrack& track, bool isMain) {
        // A soloed track is passed through as it is, so one that was already muted or hidden stays
        // so.
        if (track.solo) return track;
        TimelineTrack out = track;
        if (anySolo && carriesSound(track, isMain)) out = out.copyWith({.muted = true});
        if (anyVideoSolo && carriesPicture(track, isMain)) out = out.copyWith({.hidden = true});
        return out;
    };
    std::vector<TimelineTrack> tracks;
    tracks.reserve(d.tracks.size());
    for (const TimelineTrack& t : d.tracks) tracks.push_back(mapped(t, false));

    ReelDocument::Changes changes{.mainTrack = mapped(d.mainTrack, true), .tracks = std::move(tracks)};
    if (anyGain) {
        // Gains are read from the document's own tracks: the mapping above changes none.
        std::vector<AudioClip> audio = d.audio;
        for (AudioClip& clip : audio) {
            const double gain = trackGain(d, clip.trackId);
            // Gain multiplies the clip's own volume: 0.8 on a track with gain 0.5 becomes 0.4. The
            // track keeps its gain value, so applying the mix to its own result would scale the
            // clips twice.
            if (gain != 1.0) clip.volume *= gain;
        }
        std::vector<VideoClip> videos = d.videos;
        for (VideoClip& clip : videos) {
            const double gain = trackGain(d, clip.trackId);
            if (gain != 1.0) clip.volume *= gain;
        }
        changes.audio = std::move(audio);
        changes.videos = std::move(videos);
    }
    return std::make_shared<const ReelDocument>(d.copyWith(changes));
}

}  // namespace cutloom
