#include "app/projects/project_restore.h"

#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"

#include <QWidget>

namespace cutloom {

void restoreFromDrive(QWidget* context, ProviderContainer&) {
    // No Google sign-in exists yet: every restore ends in the not-connected notice.
    showSnack(context, AppLocalizations::of(context)->signInToGoogleFirst(), true);
}

}  // namespace cutloom
