#include "app/editor/panels/audio/audio_entry_clip.h"

#include <algorithm>

namespace cutloom {

namespace {
constexpr qint64 kShortestMusicMs = 1000;
constexpr qint64 kEffectWithoutDurationMs = 3000;
}  // namespace

AudioClip audioClipFromEntry(const AudioLibraryRow& entry, AudioRole role, qint64 playheadMs, qint64 reelLengthMs,
                             const QString& id) {
    AudioClip clip;
    clip.id = id;
    clip.path = entry.path;
    clip.role = role;
    clip.label = entry.title;
    clip.sourceOffsetMs = 0;
    if (role == AudioRole::music) {
        clip.startMs = 0;
        if (entry.durationMs <= 0) {
            clip.durationMs = reelLengthMs;
        } else {
            // On a reel shorter than the shortest music the reel's length wins: the clip never
            // outlasts the reel.
            clip.durationMs = std::min(std::max(entry.durationMs, kShortestMusicMs), reelLengthMs);
        }
        clip.volume = 0.35;
        clip.fadeInMs = 500;
        clip.fadeOutMs = 1500;
    } else {
        clip.startMs = playheadMs;
        clip.durationMs = entry.durationMs > 0 ? entry.durationMs : kEffectWithoutDurationMs;
        clip.volume = 1.0;
    }
    return clip;
}

AudioRole audioRoleOfKind(const QString& kind) {
    if (kind == QLatin1String("sfx")) return AudioRole::sfx;
    if (kind == QLatin1String("voiceOver")) return AudioRole::voiceOver;
    return AudioRole::music;
}

}  // namespace cutloom
