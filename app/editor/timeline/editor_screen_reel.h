#pragma once
// The reel inspector's Scene and Look parts for one editor controller, with the application's
// services behind them (the project's assets, FFmpeg as the tool overrides name it). UI thread only.

#include "app/editor/panels/inspector_pane.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace cutloom {

class ProviderContainer;

struct ReelPartHooks {
    std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    std::function<void(const QString&)> notice;
};

// The maker of the parts. The scene-cut state is made once, on first use, and lives with the
// controller, so a detection outlives the inspector's rebuilds.
std::function<ReelInspectorParts(EditorController&, QWidget*)> reelInspectorParts(ProviderContainer& container,
                                                                                  const QString& projectId,
                                                                                  ReelPartHooks hooks);

}  // namespace cutloom
