// Copies a noise model through QSaveFile: a temporary file in the model's folder, committed by a
// rename only after every byte was written.

#include "app/editor/panels/noise_model_import.h"

#include "app/core/app_failure.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

constexpr qint64 kChunkBytes = 1 << 16;

void copyModel(const QString& sourceFile, const QString& modelFile) {
    const QString folder = QFileInfo(modelFile).absolutePath();
    if (makeUserOnlyFolder(folder) != 0) {
        throw AppFailure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    }
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        throw AppFailure(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(sourceFile), source.errorString()));
    }
    QSaveFile target(modelFile);
    if (!target.open(QIODevice::WriteOnly)) {
        throw AppFailure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(modelFile), target.errorString()));
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunkBytes);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            throw AppFailure(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(sourceFile), source.errorString()));
        }
        if (target.write(chunk) != chunk.size()) {
            const QString reason = target.errorString();
            target.cancelWriting();
            throw AppFailure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(modelFile), reason));
        }
    }
    if (!target.commit()) {
        throw AppFailure(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(modelFile), target.errorString()));
    }
}

}  // namespace

QFuture<void> importNoiseModel(const QString& sourceFile, const QString& modelFile) {
    return QtConcurrent::run([sourceFile, modelFile] { copyModel(sourceFile, modelFile); });
}

}  // namespace cutloom
