#pragma once
// The audio clip that an audio-library entry becomes on the reel: music from the reel's start under
// the speech (quiet, faded in and out, as long as the reel allows), sound effects and voice-overs at
// the playhead at full volume. Pure.

#include "app/data/rows.h"
#include "app/model/clips.h"

#include <QString>

namespace cutloom {

// Music: start 0, the reel's length when the entry has no duration, else the duration limited to
// 1000 ms .. the reel's length (on a reel under 1000 ms: the reel's length), volume 0.35, fades
// 500 / 1500 ms. Sound effect and voice-over: at the playhead, the entry's duration (3000 ms when it
// has none), volume 1, no fades. Every clip: the entry's path and title, offset 0, no track (the
// document gives it one), enabled, the normal voice.
AudioClip audioClipFromEntry(const AudioLibraryRow& entry, AudioRole role, qint64 playheadMs, qint64 reelLengthMs,
                             const QString& id);

// The role an entry of a library kind is inserted under: "sfx" and "voiceOver" their own, anything
// else music.
AudioRole audioRoleOfKind(const QString& kind);

}  // namespace cutloom
