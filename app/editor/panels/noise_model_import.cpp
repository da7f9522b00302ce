// Copies a noise model through QSaveFile: a temporary file in the model's folder, committed by a
// rename only after every byte was written.

#include "app/editor/panels/noise_model_import.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>

namespace cutloom {

namespace {

// The copy goes in pieces of 65536 bytes, so memory use stays the same however large the model is.
constexpr qint64 kChunkBytes = 1 << 16;

// Reports every failure by throwing, which the future hands on to the caller. The folder comes
// first, because the temporary file is created in it.
void copyModel(const QString& sourceFile, const QString& modelFile) {
    const QString folder = QFileInfo(modelFile).absolutePath();
    if (const int error = makeUserOnlyFolder(folder)) throw FileFailure(FileFailure::Action::createFolder, folder, error);
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, sourceFile, errno);
    QSaveFile target(modelFile);
    if (!target.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::write, modelFile, errno);
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunkBytes);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            // errno is read before cancelWriting, whose own system calls may overwrite it.
            const int error = errno;
            target.cancelWriting();
            throw FileFailure(FileFailure::Action::read, sourceFile, error);
        }
        if (target.write(chunk) != chunk.size()) {
            const int error = errno;
            target.cancelWriting();
            throw FileFailure(FileFailure::Action::write, modelFile, error);
        }
    }
    // Until this rename succeeds the previous model stays in place; an exception before it
    // discards the temporary file.
    if (!target.commit()) throw FileFailure(FileFailure::Action::write, modelFile, errno);
}

}  // namespace

// Both paths are captured by value, because the caller's references may be gone by the time the
// worker runs.
QFuture<void> importNoiseModel(const QString& sourceFile, const QString& modelFile) {
    return QtConcurrent::run([sourceFile, modelFile] { copyModel(sourceFile, modelFile); });
}

}  // namespace cutloom
