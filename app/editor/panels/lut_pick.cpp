#include "app/editor/panels/lut_pick.h"

#include "app/editor/edits/editor_controller.h"
#include "app/render/lut_file_check.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

QFuture<void> pickLutFile(EditorController* controller, const PickFileFunction& pickFile, QObject* context) {
    if (!pickFile || controller == nullptr) return QtFuture::makeReadyFuture();
    QPointer<EditorController> target(controller);
    QPointer<QObject> owner(context);
    return pickFile(QStringLiteral("LUT"), {QStringLiteral("cube")})
        .then(context,
              [target, owner](const std::optional<QString>& path) -> QFuture<void> {
                  if (!target || !path) return QtFuture::makeReadyFuture();
                  const QString chosen = *path;
                  // Read once on a worker before it is stored: a file the reader refuses would
                  // look applied while the preview and the render leave it out.
                  return QtConcurrent::run([chosen] { readChosenLutFile(chosen); })
                      .then(owner.data(), [target, chosen] {
                          if (!target) return;
                          // The path is stored as chosen; the preview and the render read the file.
                          target->commitFromDocument(
                              target->document().copyWith({.lutPath = [chosen]() -> std::optional<QString> { return chosen; }}));
                      });
              })
        .unwrap();
}

}  // namespace cutloom
