#pragma once
// The two ways a screen asks how to render: askRenderOptions (one reel, the render options dialog
// with the choice remembered in `render_options`) and showExportDialog (one or more reels, the
// export dialog). UI thread only; neither blocks: both answer through a future.

#include "app/model/reel_draft.h"
#include "app/render/render_service.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

class QWidget;

namespace cutloom {

class ProviderContainer;

// Shows the render options dialog for the draft, starting from the remembered choice (the defaults
// when none is stored or the stored text cannot be used). A confirmed choice is stored under
// `render_options` before the future answers with it; cancel answers none and stores nothing, as
// does a context that is gone before the dialog opens. A failing settings write fails the future.
QFuture<std::optional<RenderOptions>> askRenderOptions(QWidget* context, ProviderContainer& container,
                                                       const ReelDraft& draft);

// Makes the export dialog for the reels (the publishing screens provide it).
using ExportDialogFactory = std::function<QDialog*(QWidget* parent, const QList<ReelDraft>& reels)>;
void setExportDialogFactory(ExportDialogFactory factory);
// Whether showExportDialog has a dialog to show; screens keep their export action disabled until then.
bool exportDialogAvailable();
// Opens the export dialog for the reels as a modal dialog; answers when it closes (at once, with
// nothing shown, while no dialog is provided).
QFuture<void> showExportDialog(QWidget* context, const QList<ReelDraft>& reels);

}  // namespace cutloom
