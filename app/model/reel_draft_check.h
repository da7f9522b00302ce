#pragma once
// The pre-render check of a reel draft (ReelDraft::validate) in a given catalogue's language, for a
// finding that is read again after a change of language (a failed render's row). Defined with
// ReelDraft::validate in the projects subsystem; same thread rule (it reads nothing else).

#include "app/model/reel_draft.h"

namespace cutloom {

class AppLocalizations;

// ReelDraft::validate with its messages in `l10n`'s language.
QList<ClipIssue> validateReelDraft(const ReelDraft& draft, const AppLocalizations& l10n,
                                   const QHash<QString, qint64>& durations, qint64 overlayLengthMs = 0,
                                   PlatformLimit limit = PlatformLimit::classic90);

}  // namespace cutloom
