#pragma once
// The reel ends with its picture. When an edit moves the main track's end earlier (a trim, a
// delete, a faster piece, pauses or filler words cut out, cuts snapped to beats), whatever the edit
// left as it was on the other tracks past the new end is cut there, and a clip that starts at or
// after it goes: the render then has no black stretch with the music or a title still running. A
// clip that ends before the new end, one that ran on past the old end (a tail the reel already
// had), one the edit itself made or changed and one on a locked track are left alone, and the new end is no earlier than the end of what the edit itself laid there (a
// piece made an overlay video keeps the sound under it); an end that moves later lengthens nothing.
//
// The editor controller applies this to every commit (EditorController::commit), comparing the
// snapshot before the undo step with the one the edit made, so that the steps of one gesture (a
// drag, a snap's moves) give what one edit from its start would give, and one undo brings all back.
// Pure, any thread.

#include "app/editor/edits/editor_snapshot.h"
#include "app/model/reel_document.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cutloom {

class AppLocalizations;

// One clip the rule changed: as it was before the undo step and as the rule left it (none: removed).
struct TailChange {
    DocumentItem before;
    std::optional<DocumentItem> after;
    bool operator==(const TailChange&) const = default;
};

// What the rule did to one undo step's result.
struct TailCut {
    qint64 endMs = 0;  // the main track's new end
    std::vector<TailChange> changes;
    // The groups before the rule took the removed clips out of them, and after; none when untouched.
    std::optional<std::vector<QStringList>> groupsBefore;
    std::optional<std::vector<QStringList>> groupsAfter;

    bool empty() const { return changes.empty(); }
    // The names of the shortened and of the removed clips, in document order.
    QStringList shortenedNames() const;
    QStringList removedNames() const;
    QStringList removedIds() const;
    bool operator==(const TailCut&) const = default;
};

// The document with nothing past `endMs`: a clip that starts at or after it is dropped, one that
// runs past it ends there (an audio clip's fades shrink to fit its new length).
ReelDocument cutDocumentAtMs(const ReelDocument& document, qint64 endMs);

// The document of `next` with the rule applied against `base` (the snapshot before the undo step).
// `prior` is what the rule did in the earlier commits of the same undo step: those of its changes
// that the edit left as they were are undone first, so the rule is measured from `base` each time.
struct TailResult {
    ReelDocument document;
    TailCut cut;
};
TailResult endWithMainTrack(const EditorSnapshot& base, const EditorSnapshot& next, const TailCut& prior = {});

// The groups without the removed items: they leave their group, and a group left with fewer than
// two members is no group any more.
std::vector<QStringList> groupsWithoutRemoved(const std::vector<QStringList>& groups, const QSet<QString>& ids);

// The name a clip shows on its tile: a sound's label (its file name without one), a text's first
// line, an image's or a video's file name, an effect's kind.
QString tailItemName(const DocumentItem& item);

// The sentence an edit's notice adds for the clips the rule cut or removed; empty when none.
QString tailCutNotice(const TailCut& cut, const AppLocalizations& l10n);

}  // namespace cutloom
