/*
 * Copies a draft with chosen fields replaced, adds up its source ranges and builds the text by
 * which drafts are compared and hashed as keys. That text is made once, in the key's constructor,
 * and both equality and qHash read nothing else, so changing the key's draft member afterwards
 * does not change the key.
 */
#include "app/model/reel_draft.h"

#include "app/model/enum_traits.h"

#include <QStringList>

namespace cutloom {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QString ClipIssue::toString() const { return enumName(level) + QStringLiteral(": ") + message; }

ReelDraft ReelDraft::copyWith(const Changes& c) const {
    ReelDraft copy = *this;
    if (c.title) copy.title = *c.title;
    if (c.aspect) copy.aspect = *c.aspect;
    if (c.reframe) copy.reframe = *c.reframe;
    if (c.facePan) copy.facePan = *c.facePan;
    if (c.segments) copy.segments = *c.segments;
    return copy;
}

// Source time only: ranges of 1000 to 4000 and 6000 to 8000 give 5000, whatever speed or hold they
// play with.
qint64 ReelDraft::totalDurationMs() const {
    qint64 total = 0;
    for (const ReelSegment& s : segments) {
        total += s.endMs - s.startMs;
    }
    return total;
}

bool ReelDraft::allowsRender(const QList<ClipIssue>& issues) {
    for (const ClipIssue& issue : issues) {
        if (issue.level == IssueLevel::error) {
            return false;
        }
    }
    return true;
}

ReelDraftKey::ReelDraftKey(ReelDraft d) : draft(std::move(d)) {
    QStringList parts{draft.projectId, draft.id, enumName(draft.reframe), boolText(draft.facePan),
                      enumName(draft.aspect)};
    // Segment s1 of asset a1 from 0 to 5000 without multicam adds "s1:a1:0:5000:false".
    for (const ReelSegment& s : draft.segments) {
        parts.append(QStringList{s.id, s.assetId, QString::number(s.startMs), QString::number(s.endMs),
                                 boolText(s.multicam)}
                         .join(QLatin1Char(':')));
    }
    key = parts.join(QLatin1Char('|'));
}

size_t qHash(const ReelDraftKey& key, size_t seed) { return qHash(key.key, seed); }

}  // namespace cutloom
