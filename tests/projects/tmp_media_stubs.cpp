// A temporary stand-in until the asset deletion is merged in.

#include "app/data/project_repository.h"

#include <QFile>

namespace cutloom {

// Deletes the asset's row inside a database job, then the thumbnail, proxy and other files it
// names; the media file itself goes only when the asset is not linked.
QFuture<void> ProjectRepository::deleteAsset(const QString& assetId) const {
    AppDatabase* db = database_;
    return db->run([db, assetId](Connection& c) {
        const auto rows = c.selectRows(db->mediaAssets, db->mediaAssets.id().equals(assetId));
        // An unknown id ends here, before any file is touched.
        if (rows.isEmpty()) return;
        c.remove(db->mediaAssets, db->mediaAssets.id().equals(assetId));
        const MediaAsset a = rows.first();
        for (const auto& p : {a.thumbnailPath, a.waveformPath, a.stripPath, a.proxyPath, a.subtitlePath}) {
            if (p) QFile::remove(*p);
        }
        if (!a.linked) QFile::remove(a.localPath);
    });
}

}  // namespace cutloom
