// The reel draft read from its database rows.

#include "app/core/checked_number.h"
#include "app/data/rows.h"
#include "app/model/enum_traits.h"
#include "app/model/format_error.h"
#include "app/model/reel_draft.h"

namespace cutloom {

namespace {

template <class E>
E requireNamed(const QString& name) {
    if (auto value = enumFromName<E>(name)) {
        return *value;
    }
    throw ArgumentError(QStringLiteral("%1 has no value named \"%2\"").arg(enumTypeName<E>(), name));
}

}  // namespace

ReelDraft ReelDraft::fromRows(const ReelRow& reel, const QList<ReelSegmentRow>& segmentRows) {
    ReelDraft draft;
    draft.kind = enumFromName<ReelKind>(reel.kind, ReelKind::reel);
    draft.id = reel.id;
    draft.projectId = reel.projectId;
    draft.title = reel.title;
    draft.aspect = requireNamed<ReelAspect>(reel.aspectRatio);
    draft.reframe = requireNamed<ReframeMode>(reel.reframe);
    draft.facePan = reel.facePan;
    draft.segments.reserve(std::size_t(segmentRows.size()));
    for (const ReelSegmentRow& row : segmentRows) {
        ReelSegment s;
        s.id = row.id;
        s.assetId = row.assetId;
        s.type = requireNamed<SegmentType>(row.type);
        // Held within the times a reel can show and render, as a document's are: a damaged or
        // crafted row would otherwise overflow the spans and sums the main track works out.
        s.startMs = boundedReelTime(row.startMs);
        s.endMs = boundedReelTime(row.endMs);
        s.label = row.label;
        s.cropX = row.cropX;
        s.cropY = row.cropY;
        s.multicam = row.manualCrop.value_or(false);
        draft.segments.push_back(std::move(s));
    }
    return draft;
}

}  // namespace cutloom
