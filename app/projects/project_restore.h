#pragma once
// The projects home's restore of a project backup from Google Drive: lists the backups, lets the
// user pick one, restores it into the work folder and asks before overwriting a newer local copy.
// Every failure ends as a notice over `context`; nothing is shown once `context` is gone. The
// future finishes when the flow has ended (it never fails). UI thread.

#include "app/core/provider_container.h"

#include <QFuture>

class QWidget;

namespace cutloom {

QFuture<void> restoreFromDrive(QWidget* context, ProviderContainer& container);

}  // namespace cutloom
