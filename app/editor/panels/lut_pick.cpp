#include "app/editor/panels/lut_pick.h"

#include "app/editor/edits/editor_controller.h"

#include <QPointer>

namespace cutloom {

QFuture<void> pickLutFile(EditorController* controller, const PickFileFunction& pickFile, QObject* context) {
    if (!pickFile || controller == nullptr) return QtFuture::makeReadyFuture();
    QPointer<EditorController> target(controller);
    return pickFile(QStringLiteral("LUT"), {QStringLiteral("cube")}).then(context, [target](const std::optional<QString>& path) {
        if (!target || !path) return;
        // The path is stored as chosen; the preview and the render read the file.
        const QString chosen = *path;
        target->commitFromDocument(target->document().copyWith({.lutPath = [chosen]() -> std::optional<QString> { return chosen; }}));
    });
}

}  // namespace cutloom
