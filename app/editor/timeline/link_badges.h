#pragma once
// Which timeline tiles show the link badge: an item that belongs to a group, or (while linkage is
// on) one whose link id another video, audio clip or main-track piece shares. Built once for a
// state of the reel with hashes of the groups and the links, so that each tile asks in constant
// time instead of walking every clip; a state whose ids, link ids and groups are unchanged (a clip
// moved or trimmed) keeps the badges it has. Gives the same answer as
// groupContaining(...) || !EditorController::linkedItemIds(...).empty(). Pure values; any thread.

#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace cutloom {

class LinkBadges {
public:
    LinkBadges() = default;
    LinkBadges(const ReelDraft& draft, const ReelDocument& document, bool linkage);

    // Whether the item (or main-track piece) with this id shows the badge.
    bool has(const QString& id) const;

    // True when the badges of (draftA, a) also hold for (draftB, b): the same clip ids with the
    // same link ids, the same pieces, adjustments' link ids and groups.
    static bool sameLinks(const ReelDraft& draftA, const ReelDocument& a, const ReelDraft& draftB,
                          const ReelDocument& b);

private:
    QSet<QString> grouped_;
    // The link id an id answers to: the first video with the id that has one, else the first such
    // audio clip, else the piece's adjustments.
    QHash<QString, QString> linkOf_;
    // Every id that carries each link id (a video, an audio clip or a piece).
    QHash<QString, QStringList> members_;
};

}  // namespace cutloom
