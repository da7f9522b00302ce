#include "app/core/asset_copy.h"

#include "app/core/file_failure.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace cutloom {

bool copyAssetIfChanged(const QString& assetPath, const QString& target) {
    const QFileInfo asset(assetPath);
    if (!asset.isFile()) throw FileFailure(FileFailure::Action::read, assetPath, asset.exists() ? EISDIR : ENOENT);
    const QDateTime stamp = asset.lastModified();
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() == asset.size() && existing.lastModified() == stamp) return false;
    QFile in(assetPath);
    if (!in.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, assetPath, errno);
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::createFile, target, errno);
    if (out.write(bytes) != bytes.size() || !out.flush()) throw FileFailure(FileFailure::Action::write, target, errno);
    // Stamped before the rename, with everything written: the copy is complete when it has the time.
    // A time that cannot be set only means the next start writes the copy again.
    out.setFileTime(stamp, QFileDevice::FileModificationTime);
    if (!out.commit()) throw FileFailure(FileFailure::Action::write, target, errno);
    return true;
}

}  // namespace cutloom
