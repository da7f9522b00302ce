#pragma once
// One image file from the file dialog (png, jpg, jpeg, webp, gif under the given label) through the
// screen's pick hook; none when cancelled or without a hook. UI thread only.

#include "app/editor/panels/lut_pick.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

QFuture<std::optional<QString>> pickImageFile(const PickFileFunction& pickFile, const QString& label);

}  // namespace cutloom
