/*
 * Asks the pick hook for a file with one of five image extensions; without a hook, the returned
 * future is already finished.
 */
#include "app/editor/panels/image_pick.h"

namespace cutloom {

QFuture<std::optional<QString>> pickImageFile(const PickFileFunction& pickFile, const QString& label) {
    if (!pickFile) return QtFuture::makeReadyFuture(std::optional<QString>());
    return pickFile(label, {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                            QStringLiteral("gif")});
}

}  // namespace cutloom
