#pragma once
// The projects home's restore of a project backup from Google Drive: lists the backups, lets the
// user pick one, restores it into the work folder and asks before overwriting a newer local copy.
// Every failure ends as a notice over `context`. UI thread.

#include "app/core/provider_container.h"

class QWidget;

namespace cutloom {

void restoreFromDrive(QWidget* context, ProviderContainer& container);

}  // namespace cutloom
