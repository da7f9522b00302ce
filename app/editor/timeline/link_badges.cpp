/*
 * Gathers the groups and link ids of one reel state into hashes, from which has() answers alone.
 * The constructor reads videos, then audio, then segments, and that order decides which link an id
 * answers with. sameLinks() compares what the constructor reads, so a field newly read there must
 * be compared here too.
 */
#include "app/editor/timeline/link_badges.h"

#include "app/model/source_adjustments.h"

namespace cutloom {

LinkBadges::LinkBadges(const ReelDraft& draft, const ReelDocument& document, bool linkage) {
    for (const QStringList& group : document.groups) {
        for (const QString& id : group) grouped_.insert(id);
    }
    // With linkage off the link tables stay empty, so only a group can give a badge.
    if (!linkage) return;

    // A clip answers with the link of the first video of its id, when that one has a link.
    QSet<QString> seenVideos;
    for (const VideoClip& v : document.videos) {
        // Recorded before the duplicate test, so a later video with the same id still counts as a
        // member of its own link.
        if (v.linkId) members_[*v.linkId] << v.id;
        if (seenVideos.contains(v.id)) continue;
        seenVideos.insert(v.id);
        if (v.linkId) linkOf_.insert(v.id, *v.linkId);
    }
    QSet<QString> seenAudio;
    for (const AudioClip& a : document.audio) {
        if (a.linkId) members_[*a.linkId] << a.id;
        if (seenAudio.contains(a.id)) continue;
        seenAudio.insert(a.id);
        // insert() would replace an existing entry; the test keeps the video's link ahead of the
        // audio clip's.
        if (a.linkId && !linkOf_.contains(a.id)) linkOf_.insert(a.id, *a.linkId);
    }
    QHash<QString, const SourceAdjustments*> adjustments;
    adjustments.reserve(qsizetype(document.sourceAdjustments.size()));
    for (const auto& [id, adjusted] : document.sourceAdjustments) {
        if (!adjustments.contains(id)) adjustments.insert(id, &adjusted);
    }
    for (const ReelSegment& s : draft.segments) {
        const SourceAdjustments* adjusted = adjustments.value(s.id);
        if (!adjusted || !adjusted->linkId) continue;
        members_[*adjusted->linkId] << s.id;
        if (!linkOf_.contains(s.id)) linkOf_.insert(s.id, *adjusted->linkId);
    }
}

bool LinkBadges::has(const QString& id) const {
    if (grouped_.contains(id)) return true;
    const auto link = linkOf_.constFind(id);
    if (link == linkOf_.cend()) return false;
    const auto members = members_.constFind(*link);
    if (members == members_.cend()) return false;
    // The list holds the asking id too, perhaps more than once, so ids are compared rather than
    // counted: {a} gives a no badge, {a, b} does.
    for (const QString& other : *members) {
        if (other != id) return true;
    }
    return false;
}

bool LinkBadges::sameLinks(const ReelDraft& draftA, const ReelDocument& a, const ReelDraft& draftB,
                           const ReelDocument& b) {
    // Equal sizes let the loops below index both sides with one i. Order counts: the same clips in
    // another order answer false.
    if (a.groups != b.groups || a.videos.size() != b.videos.size() || a.audio.size() != b.audio.size() ||
        a.sourceAdjustments.size() != b.sourceAdjustments.size() || draftA.segments.size() != draftB.segments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.videos.size(); ++i) {
        if (a.videos[i].id != b.videos[i].id || a.videos[i].linkId != b.videos[i].linkId) return false;
    }
    for (std::size_t i = 0; i < a.audio.size(); ++i) {
        if (a.audio[i].id != b.audio[i].id || a.audio[i].linkId != b.audio[i].linkId) return false;
    }
    for (std::size_t i = 0; i < a.sourceAdjustments.size(); ++i) {
        if (a.sourceAdjustments[i].first != b.sourceAdjustments[i].first ||
            a.sourceAdjustments[i].second.linkId != b.sourceAdjustments[i].second.linkId) {
            return false;
        }
    }
    for (std::size_t i = 0; i < draftA.segments.size(); ++i) {
        if (draftA.segments[i].id != draftB.segments[i].id) return false;
    }
    return true;
}

}  // namespace cutloom
