#include "app/core/asset_copy.h"

#include "app/core/app_failure.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cutloom {

bool copyAssetIfChanged(const QString& assetPath, const QString& target) {
    const QFileInfo asset(assetPath);
    if (!asset.isFile()) throw AppFailure(QStringLiteral("Cannot read the asset %1.").arg(assetPath));
    const QDateTime stamp = asset.lastModified();
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() == asset.size() && existing.lastModified() == stamp) return false;
    QFile in(assetPath);
    if (!in.open(QIODevice::ReadOnly)) throw AppFailure(QStringLiteral("Cannot read the asset %1.").arg(assetPath));
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        throw AppFailure(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    // Stamped before the rename, with everything written: the copy is complete when it has the time.
    // A time that cannot be set only means the next start writes the copy again.
    out.setFileTime(stamp, QFileDevice::FileModificationTime);
    if (!out.commit()) throw AppFailure(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    return true;
}

}  // namespace cutloom
