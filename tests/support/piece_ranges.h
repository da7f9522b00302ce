#pragma once
// What the suites of cut tools (silences, scenes, fillers) share: a reel's pieces as (start, end)
// ranges and their text for failure messages, a piece and a draft made in one line, numbered ids.

#include "app/model/reel_draft.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace cutloom::test {

using Ranges = std::vector<std::pair<qint64, qint64>>;

inline Ranges rangesOf(const std::vector<ReelSegment>& segments) {
    Ranges out;
    for (const ReelSegment& s : segments) out.emplace_back(s.startMs, s.endMs);
    return out;
}

// "0-1500 3000-5000"
inline QString rangesText(const Ranges& ranges) {
    QStringList parts;
    for (const auto& [a, b] : ranges) parts << QStringLiteral("%1-%2").arg(a).arg(b);
    return parts.join(QLatin1Char(' '));
}

inline ReelSegment pieceOf(const QString& id, qint64 start, qint64 end, const QString& asset) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.startMs = start;
    s.endMs = end;
    return s;
}

// Draft "r1" of project "p1" made of `segments`.
inline ReelDraft draftOfPieces(std::vector<ReelSegment> segments) {
    ReelDraft d;
    d.id = QStringLiteral("r1");
    d.projectId = QStringLiteral("p1");
    d.segments = std::move(segments);
    return d;
}

// "new1", "new2", … : ids a cut gives its new pieces, in the order it asks for them.
inline std::function<QString()> numberedIds() {
    auto n = std::make_shared<int>(0);
    return [n] { return QStringLiteral("new%1").arg(++*n); };
}

}  // namespace cutloom::test
