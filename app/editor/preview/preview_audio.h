#pragma once
// The audio side of the preview: the libmpv audio filter that plays a voice effect and a track pan
// live in a player, and how loud an audio clip is and where in its file it plays at a timeline time
// (the same gains, fades, volume points, ducking and remix crossfades the render applies).
//
// The filter chains themselves belong to the render (voiceEffectFilters, stereoPanFilter); this file
// only wraps them for libmpv. The clip functions are pure; applyPreviewAudioFilter runs on the UI
// thread.

#include "app/model/clip_attachments.h"
#include "app/model/clips.h"
#include "app/model/color_grade.h"

#include <QFuture>
#include <QString>

namespace cutloom {

class MediaPlayer;

// The text for libmpv's "af" property: "lavfi=[...]" with the voice preset's filters (after a
// resample to 48 kHz) and the pan filter; the empty text when neither applies.
QString previewAudioFilter(const VoiceEffect& effect, double pan);

// Puts the filter of the effect and pan into the player's engine, unless the engine already holds it
// from the previous call. A text the engine cannot play is never sent again in this process (the
// player then runs without filter): one whose graph libavfilter cannot build from the engine's
// audio (checkAudioFilterGraph; such a text is not sent at all), one the engine answers with an
// error, and one the engine reports failing to build later (its error line): then its "af" is
// cleared. Answers true when the filter now in the engine is the one wanted; false after a refusal
// or when the engine goes away meanwhile. Without an engine (nullptr: a disposed player) nothing is
// sent and the answer is whether no filter is wanted.
QFuture<bool> applyPreviewAudioFilter(MediaPlayer* player, const VoiceEffect& effect, double pan);
// The same for a filter text of libmpv's "af" ("lavfi=[...]"; the empty text for none).
QFuture<bool> applyAudioFilterText(MediaPlayer* player, const QString& wanted);

// Whether the engine refused that filter text earlier in this process.
bool isRejectedAudioFilter(const QString& filter);

// The gain of the clip's volume points `offsetMs` after its start: linear between the points, the
// first point's gain before it and the last one's after it; 1 without points.
double volumeEnvelopeAt(const AudioClip& clip, qint64 offsetMs);

// The clip's gain at timeline time `t`: its volume, envelope and fades, a fixed duck of 0.35 for a
// music clip while the mix ducks, clamped to 0..2; 0 outside [start, end).
double gainAt(const AudioClip& clip, qint64 t, const AudioMix& mix);

// The position in the clip's file (ms) that plays at timeline time `t`. With remix ranges the ranges
// play in order, each but the last shortened by its crossfade into the next (kRemixCrossfadeMs).
qint64 sourcePositionAt(const AudioClip& clip, qint64 t);

inline constexpr qint64 kRemixCrossfadeMs = 120;
inline constexpr double kMusicDuckGain = 0.35;

}  // namespace cutloom
