#pragma once
// Puts a picked speech noise model in place of the one the renders use. The copy is written beside
// the model under a temporary name and renamed over it only when complete, so a copy that fails
// halfway (a full disk, a read-only folder, a file-size limit) leaves the previous model as it was.
// The copy runs on a worker thread; the future fails with an AppFailure naming the file.

#include <QFuture>
#include <QString>

namespace cutloom {

QFuture<void> importNoiseModel(const QString& sourceFile, const QString& modelFile);

}  // namespace cutloom
