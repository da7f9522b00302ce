#pragma once
// The audio clip that an audio-library entry becomes on the reel: music from the reel's start under
// the speech (quiet, faded in and out, as long as the reel allows), sound effects and voice-overs at
// the playhead at full volume. Pure.

#include "app/data/rows.h"
#include "app/model/clips.h"

#include "app/model/caption_track.h"

#include <QString>
#include <functional>
#include <vector>

namespace cutloom {

// Music: start 0, the reel's length when the entry has no duration, else the duration limited to
// 1000 ms .. the reel's length (on a reel under 1000 ms: the reel's length), volume 0.35, fades
// 500 / 1500 ms. Sound effect and voice-over: at the playhead, the entry's duration (3000 ms when it
// has none), volume 1, no fades. Every clip: the entry's path and title, offset 0, no track (the
// document gives it one), enabled, the normal voice.
AudioClip audioClipFromEntry(const AudioLibraryRow& entry, AudioRole role, qint64 playheadMs, qint64 reelLengthMs,
                             const QString& id);

// The spoken text on screen: its words spread over [playhead, playhead + the entry's duration],
// four to a text clip (the last may hold fewer), each clip from its first word's start to its last
// word's end in the captions' style at their height, centred, without animation. Ids from `newId`.
std::vector<TextClip> wordTextClips(const AudioLibraryRow& entry, const QString& text, qint64 playheadMs,
                                    const CaptionTrack& captions, const std::function<QString()>& newId);

// The role an entry of a library kind is inserted under: "sfx" and "voiceOver" their own, anything
// else music.
AudioRole audioRoleOfKind(const QString& kind);

}  // namespace cutloom
