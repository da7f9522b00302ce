#pragma once
// What of its source an overlay video clip plays, for the floors that read it (render, preview,
// analysis): the source length of a clip and whether a subject mask covers a source range.

#include "app/model/clips.h"

namespace cutloom {

// The length of source a video clip plays: round(speed × length).
qint64 sourceDurationMs(const VideoClip& clip);
// Whether a subject mask over [mask start, + duration) holds the source range [start, + length),
// with 50 ms of tolerance at the end only.
bool subjectMaskCovers(const SubjectMask& mask, qint64 startMs, qint64 lengthMs);

}  // namespace cutloom
