#pragma once
// Where a detached sound goes: an audio track that is free over its span (a new one appended to
// the track list when none is), and the label its clip gets. Pure; any thread.

#include "app/editor/edits/editor_controller.h"

#include <QString>
#include <utility>

namespace cutloom {

// The first unlocked audio track on which no audio clip overlaps [startMs, endMs), with the
// document unchanged; else the document with a new audio track ("Audio n", n the number of audio
// tracks plus one) appended, and that track's id (taken from `ids`).
std::pair<ReelDocument, QString> withFreeAudioTrack(const ReelDocument& document, qint64 startMs, qint64 endMs,
                                                    const IdGenerator& ids);

// "Audio: " followed by the file name of the path (after its last "/" or "\").
QString detachedAudioLabel(const QString& path);

}  // namespace cutloom
