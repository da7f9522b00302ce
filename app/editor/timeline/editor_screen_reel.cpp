/*
 * Returns a callable that builds a new scene-cut panel and canvas fill editor on each call, while
 * the detection state behind the panel is carried from call to call. The first call makes that
 * state as a child of the controller it is given. Assets and FFmpeg are read from the container
 * only when asked for, so the container must outlive the callable and the state.
 */
#include "app/editor/timeline/editor_screen_reel.h"

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/reel/canvas_fill_editor.h"
#include "app/editor/panels/reel/scene_cut_panel.h"
#include "app/tools/image_file_check.h"
#include "app/tools/tool_providers.h"

#include <QPointer>

namespace cutloom {

std::function<ReelInspectorParts(EditorController&, QWidget*)> reelInspectorParts(ProviderContainer& container,
                                                                                  const QString& projectId,
                                                                                  ReelPartHooks hooks) {
    ProviderContainer* c = &container;
    // Shared by all copies of the callable. The QPointer becomes null when the controller deletes
    // the state, so a later call makes a new one instead of using a dangling pointer.
    auto state = std::make_shared<QPointer<SceneCutPanelState>>();
    return [c, projectId, hooks = std::move(hooks), state](EditorController& controller, QWidget* parent) {
        if (!*state) {
            SceneCutServices services;
            services.projectAssets = [c, projectId] { return c->read(projectRepositoryProvider)->assetsOf(projectId); };
            services.ffmpeg = [c]() -> std::shared_ptr<const FfmpegService> { return c->read(ffmpegServiceProvider); };
            services.runWithErrorNotice = hooks.runWithErrorNotice;
            services.notice = hooks.notice;
            *state = new SceneCutPanelState(controller, std::move(services), &controller);
        }
        return ReelInspectorParts{new SceneCutPanel(**state, parent),
                                  new CanvasFillEditor(controller, std::nullopt, hooks.pickFile,
                                                       canvasImageCheck(imageCheckFfmpeg(c), hooks.runWithErrorNotice),
                                                       parent)};
    };
}

}  // namespace cutloom
