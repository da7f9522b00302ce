#pragma once
// The check that rebuilds what an edit must keep true and compares: every clip on an existing
// track of a kind that takes it; clip, piece and track ids unique; starts not negative and lengths
// positive; pieces with 0 <= start < end; gaps positive; markers ascending; a cached main track
// equal to a fresh build. Tests and the fuzzer run it after every step; the edit path never
// depends on it.

#include "app/editor/edits/editor_snapshot.h"
#include "app/model/main_track.h"

#include <QStringList>
#include <optional>

namespace cutloom {

// One line per problem found; empty when the snapshot is consistent.
QStringList checkSnapshotConsistency(const EditorSnapshot& snapshot,
                                     const std::optional<MainTrack>& cachedMainTrack = std::nullopt);

}  // namespace cutloom
