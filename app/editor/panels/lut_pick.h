#pragma once
// The reel's LUT from a file dialog: one file of type "LUT" (.cube), stored where it lies as the
// document's LUT path in one commit. Cancelling changes nothing. The reel inspector's LUT button and
// the side panel's LUT card both run it. UI thread only.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace cutloom {

class EditorController;

using PickFileFunction = std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)>;
QFuture<void> pickLutFile(EditorController* controller, const PickFileFunction& pickFile, QObject* context);

}  // namespace cutloom
