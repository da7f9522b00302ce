// Multicam angle switching and compound pieces: two edits of the main track that put other
// material in place of pieces. An angle switch shows another camera of the reel's multicam group
// from a time on; a compound piece plays one rendered file of several consecutive pieces and keeps
// them in the document's compound map so that it can be expanded back into them. Each is one
// commit; a refusal returns false and changes nothing.

#include "app/editor/edits/editor_controller.h"

#include "app/l10n/localizations.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A switch this close to a piece's start takes the whole piece; this close to its end, none.
constexpr qint64 kNearPieceEdgeMs = 100;
// The shortest piece of source the switch leaves to the angle.
constexpr qint64 kShortestSwitchedMs = 300;

const ReelSegment* segmentById(const std::vector<ReelSegment>& segments, const QString& id) {
    for (const ReelSegment& s : segments) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// The gap list with the entry of `from` (when there is one) now under `to`, in its place; any
// entry `to` had is dropped. Without an entry for `from`, `to` ends up with none.
std::vector<std::pair<QString, qint64>> gapsMoved(const std::vector<std::pair<QString, qint64>>& gaps,
                                                  const QString& from, const QString& to) {
    std::vector<std::pair<QString, qint64>> out;
    out.reserve(gaps.size());
    for (const auto& [id, ms] : gaps) {
        if (id == to) continue;
        out.emplace_back(id == from ? to : id, ms);
    }
    return out;
}

}  // namespace

bool EditorController::switchMulticamAngle(qint64 timeMs, const QString& angleId, const std::optional<QString>& key) {
    if (disposed_) return false;
    const ReelDocument& doc = document();
    if (!doc.multicamSync || !doc.multicamSync->hasAngle(angleId) || isMainTrackLocked()) return false;
    const MulticamSync& group = *doc.multicamSync;
    const MainTrack& track = mainTrack();
    if (track.placements.empty()) return false;

    // The piece under the time; a time inside a transition belongs to the earlier piece.
    const MainTrackPlacement* placement = &track.placements.front();
    for (std::size_t i = track.placements.size(); i-- > 1;) {
        const MainTrackPlacement& p = track.placements[i];
        if (p.startMs + p.overlapMs <= timeMs) {
            placement = &p;
            break;
        }
    }
    const ReelSegment& segment = placement->segment;
    if (!group.hasAngle(segment.assetId) || segment.assetId == angleId) return false;

    const bool nearStart = timeMs - placement->startMs < kNearPieceEdgeMs;
    if (!nearStart && placement->endMs() - timeMs < kNearPieceEdgeMs) return false;

    // The part of the source range that switches. A reversed piece plays its range from the end
    // backwards: after the time it shows the earlier source [A, P], before it the later [P, B].
    const bool reversed = placement->adjustments.reversed;
    const qint64 a = segment.startMs;
    const qint64 b = segment.endMs;
    qint64 from = a;
    qint64 to = b;
    qint64 cut = 0;
    if (!nearStart) {
        cut = placement->sourcePositionAt(timeMs);
        if (cut <= a || cut >= b) return false;
        (reversed ? to : from) = cut;
    }

    // The same moment in the angle's recording; it must exist there. Where the angle's file ends
    // before the range does, the angle shows what it has and the old camera keeps the rest, so the
    // reel keeps its length.
    const qint64 d = group.offsetOf(angleId) - group.offsetOf(segment.assetId);
    const qint64 switchedStart = from + d;
    qint64 switchedEnd = to + d;
    if (switchedStart < 0) return false;
    if (assetDurations_) {
        const std::optional<qint64> length = assetDurations_(angleId);
        if (length && *length > 0) switchedEnd = std::min(switchedEnd, *length);
    }
    if (switchedEnd - switchedStart < kShortestSwitchedMs) return false;
    // The source of the old camera the angle has no recording for: the end of the switched range.
    const qint64 missing = to + d - switchedEnd;

    ReelDocument next = doc;
    const SourceAdjustments original = doc.adjustmentsFor(segment.id);
    const bool held = original.holdMs > 0 && findAdjustments(doc.sourceAdjustments, segment.id);
    std::vector<ReelSegment> replacement;
    if (reversed) {
        // Played backwards, the missing end of the range would come first: the old camera's part
        // before the time simply reaches that much further.
        if (nearStart && missing > 0) {
            const QString restId = newId();
            replacement.push_back(segment.copyWithId(restId).copyWith({.startMs = to - missing}));
            replacement.push_back(segment.copyWith({.assetId = angleId, .startMs = switchedStart, .endMs = switchedEnd}));
            next = next.copyWith({.gaps = gapsMoved(doc.gaps, segment.id, restId)})
                       .withSourceAdjustments(restId, original.copyWith({.holdMs = qint64(0)}));
            next = next.withSourceAdjustments(segment.id, original.copyWith({.transition = TransitionType::cut}));
        } else if (nearStart) {
            // The same piece (id, adjustments, gap) now shows the angle; the commit drops a reversed
            // file made of the old camera.
            replacement.push_back(segment.copyWith({.assetId = angleId, .startMs = switchedStart, .endMs = switchedEnd}));
        } else {
            replacement.push_back(segment.copyWith({.startMs = cut - missing}));
            const QString rightId = newId();
            replacement.push_back(segment.copyWithId(rightId).copyWith(
                {.assetId = angleId, .startMs = switchedStart, .endMs = switchedEnd, .multicam = segment.multicam}));
            if (held) next = next.withSourceAdjustments(segment.id, original.copyWith({.holdMs = qint64(0)}));
            next = next.withSourceAdjustments(rightId, original.copyWith({.transition = TransitionType::cut}));
        }
    } else {
        QString lastId = segment.id;  // the piece that ends the range, and holds its last frame
        if (nearStart) {
            replacement.push_back(segment.copyWith({.assetId = angleId, .startMs = switchedStart, .endMs = switchedEnd}));
        } else {
            replacement.push_back(segment.copyWith({.endMs = cut}));
            lastId = newId();
            replacement.push_back(segment.copyWithId(lastId).copyWith(
                {.assetId = angleId, .startMs = switchedStart, .endMs = switchedEnd, .multicam = segment.multicam}));
            next = next.withSourceAdjustments(lastId, original.copyWith({.transition = TransitionType::cut}));
        }
        if (missing > 0) {
            const QString restId = newId();
            replacement.push_back(segment.copyWithId(restId).copyWith({.startMs = to - missing}));
            next = next.withSourceAdjustments(restId, original.copyWith({.transition = TransitionType::cut}));
            if (!nearStart || held) {
                next = next.withSourceAdjustments(lastId, next.adjustmentsFor(lastId).copyWith({.holdMs = qint64(0)}));
            }
            lastId = restId;
        }
        // The hold freezes the range's last frame, which the last new piece now ends with; the
        // pieces before it play straight into it.
        if (lastId != segment.id && held) {
            next = next.withSourceAdjustments(segment.id, original.copyWith({.holdMs = qint64(0)}));
        }
    }
    std::vector<ReelSegment> segments;
    segments.reserve(draft().segments.size() + replacement.size());
    for (const ReelSegment& s : draft().segments) {
        if (s.id == segment.id) {
            segments.insert(segments.end(), replacement.begin(), replacement.end());
        } else {
            segments.push_back(s);
        }
    }

    commit(EditorSnapshot::create(draft().copyWith({.segments = std::move(segments)}), std::move(next)), key);
    return true;
}

void EditorController::setMulticamGroup(const std::optional<MulticamSync>& group) {
    if (disposed_) return;
    ReelDocument::Changes changes;
    changes.multicamSync = [group] { return group; };
    commitFromDocument(document().copyWith(changes));
}

int EditorController::autoSwitchAngles(const std::vector<AngleChoice>& choices) {
    if (disposed_ || !document().multicamSync || choices.empty()) return 0;
    const MulticamSync group = *document().multicamSync;
    // The plan is made on the main track as it is now; every switch then rebuilds the track.
    std::vector<AngleChoice> plan;
    for (const MainTrackPlacement& placement : mainTrack().placements) {
        const ReelSegment& segment = placement.segment;
        if (!group.hasAngle(segment.assetId)) continue;
        const qint64 offset = group.offsetOf(segment.assetId);
        const qint64 s0 = segment.startMs - offset;
        const qint64 s1 = segment.endMs - offset;
        const AngleChoice* opening = nullptr;
        for (const AngleChoice& choice : choices) {
            if (choice.timeMs <= s0) opening = &choice;
        }
        if (opening != nullptr) plan.push_back({placement.startMs, opening->angleId});
        const double speed = placement.adjustments.speed > 0 ? placement.adjustments.speed : 1.0;
        for (const AngleChoice& choice : choices) {
            if (choice.timeMs > s0 && choice.timeMs < s1) {
                plan.push_back({placement.startMs + qint64(std::llround(double(choice.timeMs - s0) / speed)),
                                choice.angleId});
            }
        }
    }
    int count = 0;
    for (const AngleChoice& entry : plan) {
        if (switchMulticamAngle(entry.timeMs, entry.angleId, QStringLiteral("auto-switch"))) ++count;
    }
    return count;
}

bool EditorController::createCompoundClip(const QStringList& memberIds, const QString& assetId, qint64 durationMs,
                                          const QString& compoundId) {
    if (disposed_ || memberIds.isEmpty() || assetId.isEmpty() || durationMs <= 0 || isMainTrackLocked()) return false;
    const ReelDraft& reel = draft();
    const ReelDocument& doc = document();
    // The compound piece needs a name of its own: a piece or clip of that id would be edited as one.
    if (compoundId.isEmpty() || isSegmentId(compoundId) || findItem(compoundId)) return false;
    for (const auto& entry : doc.compounds) {
        if (entry.first == compoundId) return false;
    }

    std::vector<ReelSegment> members;
    QSet<QString> memberSet;
    for (const QString& id : memberIds) {
        const ReelSegment* s = segmentById(reel.segments, id);
        if (!s || memberSet.contains(id)) return false;
        memberSet.insert(id);
        members.push_back(*s);
    }
    const ReelSegment& first = members.front();

    ReelSegment compound;
    compound.id = compoundId;
    compound.assetId = assetId;
    compound.type = first.type;
    compound.startMs = 0;
    compound.endMs = durationMs;
    compound.label = defaultLocalizations()->compoundClipCount(qint64(members.size()));

    std::vector<ReelSegment> segments;
    segments.reserve(reel.segments.size());
    for (const ReelSegment& s : reel.segments) {
        if (s.id == first.id) {
            segments.push_back(compound);
        } else if (!memberSet.contains(s.id)) {
            segments.push_back(s);
        }
    }

    CompoundClip stored;
    stored.segments = members;
    AdjustmentsMap adjustments;
    for (const auto& entry : doc.sourceAdjustments) {
        if (!memberSet.contains(entry.first)) adjustments.push_back(entry);
    }
    for (const ReelSegment& m : members) {
        if (const SourceAdjustments* a = findAdjustments(doc.sourceAdjustments, m.id)) {
            stored.adjustments.emplace_back(m.id, *a);
        }
    }
    const SourceAdjustments firstAdjustments = doc.adjustmentsFor(first.id);
    SourceAdjustments compoundAdjustments;
    compoundAdjustments.transition = firstAdjustments.transition;
    compoundAdjustments.transitionMs = firstAdjustments.transitionMs;
    adjustments.emplace_back(compoundId, compoundAdjustments);

    std::vector<std::pair<QString, CompoundClip>> compounds = doc.compounds;
    compounds.emplace_back(compoundId, std::move(stored));

    // The first member's lead-in gap now leads into the compound piece; left under the member's
    // id it would name nothing on the track, and with the magnet off everything after would move
    // earlier by it. (The other members' gaps stay under their ids, for the expansion.)
    ReelDocument next = doc.copyWith({.gaps = gapsMoved(doc.gaps, first.id, compoundId),
                                      .compounds = std::move(compounds),
                                      .sourceAdjustments = std::move(adjustments)});
    commit(EditorSnapshot::create(reel.copyWith({.segments = std::move(segments)}), std::move(next)));
    select(SelectionRef::segment(compoundId));
    return true;
}

bool EditorController::expandCompoundClip(const QString& compoundId) {
    if (disposed_ || isMainTrackLocked()) return false;
    const ReelDraft& reel = draft();
    const ReelDocument& doc = document();
    const CompoundClip* stored = nullptr;
    for (const auto& entry : doc.compounds) {
        if (entry.first == compoundId) stored = &entry.second;
    }
    if (!stored || stored->segments.empty() || !segmentById(reel.segments, compoundId)) return false;
    // A member whose id is taken meanwhile would come back as a second piece of that id.
    for (const ReelSegment& m : stored->segments) {
        if ((m.id != compoundId && isSegmentId(m.id)) || findItem(m.id)) return false;
    }

    std::vector<ReelSegment> segments;
    segments.reserve(reel.segments.size() + stored->segments.size());
    for (const ReelSegment& s : reel.segments) {
        if (s.id == compoundId) {
            segments.insert(segments.end(), stored->segments.begin(), stored->segments.end());
        } else {
            segments.push_back(s);
        }
    }

    AdjustmentsMap without;
    for (const auto& entry : doc.sourceAdjustments) {
        if (entry.first != compoundId) without.push_back(entry);
    }
    ReelDocument next = doc.copyWith({.sourceAdjustments = std::move(without)});
    for (const auto& [id, a] : stored->adjustments) next = next.withSourceAdjustments(id, a);

    std::vector<std::pair<QString, CompoundClip>> compounds;
    for (const auto& entry : doc.compounds) {
        if (entry.first != compoundId) compounds.push_back(entry);
    }
    const QString firstId = stored->segments.front().id;
    next = next.copyWith({.gaps = gapsMoved(doc.gaps, compoundId, firstId), .compounds = std::move(compounds)});

    commit(EditorSnapshot::create(reel.copyWith({.segments = std::move(segments)}), std::move(next)));
    select(SelectionRef::segment(firstId));
    return true;
}

}  // namespace cutloom
