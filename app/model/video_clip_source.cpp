/*
 * Converts clip length to source time and tests mask coverage; 1001 ms at speed 1.5 gives 1502 ms.
 */
#include "app/model/video_clip_source.h"

#include <cmath>

namespace cutloom {

qint64 sourceDurationMs(const VideoClip& clip) { return std::llround(double(clip.durationMs) * clip.speed); }

bool subjectMaskCovers(const SubjectMask& mask, qint64 start, qint64 length) {
    return start >= mask.startMs && start + length <= mask.startMs + mask.durationMs + 50;
}

}  // namespace cutloom
