/*
 * Turns stored reel rows into an editable draft, checks that draft before a render and derives a
 * text key from it. fromRows reads the enum columns by name, copyWith makes changed copies, and
 * validate lists what speaks against rendering. That list goes to allowsRender, which lets
 * warnings pass and stops at the first error. ReelDraftKey folds a draft into one string, and
 * qHash hashes that string. No state is kept between calls.
 */
#include "app/projects/reel_draft.h"

#include "app/data/rows.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"
#include "app/model/format_error.h"
#include "app/shell/timecode.h"

#include <QStringList>

namespace cutloom {

namespace {

// For columns without a sensible default: an unknown name throws ArgumentError with the enum's
// type and the name, so a bad row is not read as some other value.
template <class E>
E requireNamed(const QString& name) {
    if (auto value = enumFromName<E>(name)) {
        return *value;
    }
    throw ArgumentError(QStringLiteral("%1 has no value named \"%2\"").arg(enumTypeName<E>(), name));
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The short time of the messages: minutes and seconds, hours in front from one hour on.
QString shortTime(qint64 ms) { return formatTimeLabel(ms, false); }

constexpr qint64 kShortestSegmentMs = 300;

}  // namespace

QString ClipIssue::toString() const { return enumName(level) + QStringLiteral(": ") + message; }

// An unknown kind falls back to reel, while an unknown aspect, reframe mode or segment type throws
// and no draft comes back. Segments keep the order of the rows.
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
        s.startMs = row.startMs;
        s.endMs = row.endMs;
        s.label = row.label;
        s.cropX = row.cropX;
        s.cropY = row.cropY;
        s.multicam = false;
        draft.segments.push_back(std::move(s));
    }
    return draft;
}

// Fields left unset in the changes keep their value. The kind, id and project are carried over in
// any case.
ReelDraft ReelDraft::copyWith(const Changes& c) const {
    ReelDraft copy = *this;
    if (c.title) copy.title = *c.title;
    if (c.aspect) copy.aspect = *c.aspect;
    if (c.reframe) copy.reframe = *c.reframe;
    if (c.facePan) copy.facePan = *c.facePan;
    if (c.segments) copy.segments = *c.segments;
    return copy;
}

// Lengths are summed as they stand: a segment whose end lies before its start takes time off the
// total.
qint64 ReelDraft::totalDurationMs() const {
    qint64 total = 0;
    for (const ReelSegment& s : segments) {
        total += s.endMs - s.startMs;
    }
    return total;
}

QList<ClipIssue> ReelDraft::validate(const QHash<QString, qint64>& durations, qint64 overlayLengthMs,
                                     PlatformLimit limit) const {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QList<ClipIssue> issues;
    if (segments.empty()) {
        if (overlayLengthMs < 1) {
            issues.append({IssueLevel::error, l10n->noSegmentsYet(), std::nullopt});
        }
        return issues;
    }

    int hooks = 0;
    for (const ReelSegment& s : segments) {
        hooks += s.type == SegmentType::hook ? 1 : 0;
    }
    if (hooks == 0) {
        issues.append({IssueLevel::warning, l10n->noHookAtStart(), std::nullopt});
    } else if (hooks > 1) {
        issues.append({IssueLevel::warning, l10n->moreThanOneHook(), std::nullopt});
    }

    int clipNumber = 0;
    for (const ReelSegment& s : segments) {
        // The counter moves on for clips alone: hook, clip, hook, clip are named hook, clip 1,
        // hook, clip 2.
        const QString label = s.type == SegmentType::hook ? l10n->hookRole() : l10n->clipNumberLabel(++clipNumber);
        const auto duration = durations.constFind(s.assetId);
        if (duration == durations.constEnd()) {
            issues.append({IssueLevel::error, l10n->segmentSourceMissing(label), s.id});
            continue;
        }
        if (s.startMs < 0 || s.startMs >= s.endMs) {
            issues.append({IssueLevel::error, l10n->segmentStartAfterEnd(label), s.id});
        } else if (s.endMs - s.startMs < kShortestSegmentMs) {
            issues.append({IssueLevel::error, l10n->segmentTooShort(label), s.id});
        }
        // Tested apart from the length checks, so one segment can be reported both as too short
        // and as running past its source.
        if (s.endMs > *duration) {
            issues.append({IssueLevel::error, l10n->segmentPastSourceEnd(label, shortTime(*duration)), s.id});
        }
    }

    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t j = i + 1; j < segments.size(); ++j) {
            const ReelSegment& a = segments[i];
            const ReelSegment& b = segments[j];
            // Touching ranges do not overlap: 0-5000 and 5000-8000 pass, 0-5000 and 4999-8000 give
            // a warning on the later one in the list.
            if (a.assetId == b.assetId && a.startMs < b.endMs && b.startMs < a.endMs) {
                issues.append({IssueLevel::warning, l10n->segmentsOverlap(shortTime(a.startMs), shortTime(b.startMs)),
                               b.id});
            }
        }
    }

    const int seconds = info(limit).maxSeconds;
    const qint64 total = totalDurationMs();
    // A limit of 0 seconds means no limit. With 60 seconds, 60000 ms still passes and 60001 ms
    // warns.
    if (seconds == 0 || total <= qint64(seconds) * 1000) {
        return issues;
    }
    const QString limitName = enumLabel(limit).value_or(cutloom::label(limit));
    issues.append({IssueLevel::warning, l10n->totalOverPlatformLimit(shortTime(total), limitName, seconds), std::nullopt});
    return issues;
}

bool ReelDraft::allowsRender(const QList<ClipIssue>& issues) {
    for (const ClipIssue& issue : issues) {
        if (issue.level == IssueLevel::error) {
            return false;
        }
    }
    return true;
}

// Reads the member, since the parameter has been moved from by then. Title and labels are left
// out, so renaming a reel keeps its key.
ReelDraftKey::ReelDraftKey(ReelDraft d) : draft(std::move(d)) {
    QStringList parts{draft.projectId, draft.id, enumName(draft.reframe), boolText(draft.facePan),
                      enumName(draft.aspect)};
    for (const ReelSegment& s : draft.segments) {
        parts.append(QStringList{s.id, s.assetId, QString::number(s.startMs), QString::number(s.endMs),
                                 boolText(s.multicam)}
                         .join(QLatin1Char(':')));
    }
    key = parts.join(QLatin1Char('|'));
}

size_t qHash(const ReelDraftKey& key, size_t seed) { return qHash(key.key, seed); }

}  // namespace cutloom
