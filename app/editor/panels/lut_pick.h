#pragma once
// The reel's LUT from a file dialog: one file of type "LUT" (.cube), read on a worker and, when it
// reads as a table, stored where it lies as the document's LUT path in one commit. A file that does
// not read leaves the grade as it was: the future fails with the ValidationFailure that names the
// file and the reason, for the caller to show. Cancelling changes nothing. The reel inspector's LUT button and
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
