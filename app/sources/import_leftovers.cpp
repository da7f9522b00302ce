#include "app/sources/import_leftovers.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/sources/analysis_failure.h"
#include "app/sources/asset_activity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("MediaImport"));
    return logger;
}

bool insideFolder(const QString& path, const QString& folder) {
    const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

// The part names the analysis writes its derived files under in the project's cache folder; none of
// them outlives the job that made it.
QStringList partNamesOf(const QString& assetId) {
    return {assetId + QStringLiteral("_thumb.partial.jpg"), assetId + QStringLiteral("_strip.partial.jpg"),
            assetId + QStringLiteral(".partial.wave"),      assetId + QStringLiteral(".partial.wave.pcm"),
            assetId + QStringLiteral("_proxy.partial.mp4")};
}

bool isPlainFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool hasFile(const std::optional<QString>& path) {
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

// A probed source lacks a picture or sound file its analysis makes: the thumbnail and the strip of a
// video, the waveform of a sound.
bool missesDerivedFile(const MediaAsset& asset) {
    const bool video = asset.videoCodec && !asset.videoCodec->isEmpty();
    if (video && (!hasFile(asset.thumbnailPath) || !hasFile(asset.stripPath))) return true;
    return asset.hasAudio && !hasFile(asset.waveformPath);
}

}  // namespace

ImportLeftovers removeImportLeftovers(const QList<MediaAsset>& assets, const QHash<QString, QString>& rootsByProject) {
    ImportLeftovers found;
    for (const MediaAsset& asset : assets) {
        const auto root = rootsByProject.constFind(asset.projectId);
        if (root == rootsByProject.constEnd() || asset.localPath.isEmpty()) continue;
        const QFileInfo file(asset.localPath);
        const QDir cache(QDir(*root).filePath(QStringLiteral("cache")));
        for (const QString& name : partNamesOf(asset.id)) {
            if (isPlainFile(cache.filePath(name)) && QFile::remove(cache.filePath(name))) ++found.removedFiles;
        }
        const QString sound = cache.filePath(asset.id + QStringLiteral("_16k.wav"));
        if (isPlainFile(sound)) {
            if (QFile::remove(sound)) ++found.removedFiles;
            found.unfinishedTranscriptions << asset.id;
        }
        const bool copied = !asset.linked && asset.sourceType == QLatin1String("local");
        // Only what this application wrote is removed: files in the project's own source folder.
        const bool ours = copied && insideFolder(asset.localPath, QDir(*root).filePath(QStringLiteral("source")));
        const std::optional<StoredAnalysisFailure> kept =
            asset.analysisError ? readAnalysisFailure(*asset.analysisError) : std::nullopt;
        const bool copyFailed = kept && kept->reason == AnalysisFailure::copyFailed;
        if (ours) {
            bool unfinished = false;
            const QString part = asset.localPath + QStringLiteral(".part");
            if (QFileInfo(part).isFile() && !QFileInfo(part).isSymLink()) {
                if (QFile::remove(part)) ++found.removedFiles;
                unfinished = true;
            }
            // An older version reserved the name with an empty file that a killed or failed copy
            // left behind; nothing readable can be in an empty file.
            if (file.isFile() && !file.isSymLink() && file.size() == 0 && asset.durationMs <= 0) {
                if (QFile::remove(asset.localPath)) ++found.removedFiles;
                unfinished = true;
            }
            if (unfinished || !QFileInfo::exists(asset.localPath)) {
                found.unfinishedCopies << asset.id;
                if (copyFailed) found.copyFailures.insert(asset.id, *asset.analysisError);
                continue;
            }
        }
        // A source whose analysis ended on a reason of its own keeps showing that reason instead;
        // the reason of a failed copy is no longer true once the file is there.
        const bool reasonKept = asset.analysisError && !asset.analysisError->isEmpty() && !copyFailed;
        if ((asset.durationMs <= 0 || missesDerivedFile(asset)) && !reasonKept && QFileInfo(asset.localPath).isFile()) {
            found.unfinishedAnalyses << asset.id;
        }
    }
    return found;
}

QFuture<void> sweepImportLeftovers(ProviderContainer& container) {
    AppDatabase* db = container.read(databaseProvider).get();
    const std::shared_ptr<AssetActivity> activity = container.read(assetActivityProvider);
    struct Rows {
        QList<MediaAsset> assets;
        QHash<QString, QString> roots;
    };
    return db
        ->run([db](Connection& c) {
            Rows rows;
            for (const Project& project : c.selectRows(db->projects)) rows.roots.insert(project.id, project.rootPath);
            rows.assets = c.selectRows(db->mediaAssets);
            return rows;
        })
        .then(QCoreApplication::instance(),
              [activity](Rows rows) {
                  // A source that a job of this run already works on is not touched.
                  QList<MediaAsset> idle;
                  for (const MediaAsset& asset : rows.assets) {
                      if (!activity->stateOf(asset.id)) idle << asset;
                  }
                  return QtConcurrent::run([idle, roots = rows.roots] { return removeImportLeftovers(idle, roots); });
              })
        .unwrap()
        .then(QCoreApplication::instance(),
              [activity](const ImportLeftovers& found) {
                  const auto l10n = defaultLocalizations();
                  // A copy that failed keeps saying why; one that a killed run cut short says only that.
                  for (const QString& id : found.unfinishedCopies) {
                      const auto reason = found.copyFailures.constFind(id);
                      activity->markUnfinished(id,
                                               reason == found.copyFailures.constEnd()
                                                   ? l10n->sourceNotCopied()
                                                   : analysisFailureText(*l10n, *reason),
                                               true);
                  }
                  for (const QString& id : found.unfinishedAnalyses) {
                      activity->markUnfinished(id, l10n->sourceNotAnalysed(), false);
                  }
                  // No transcript was stored: such a source shows as not transcribed, with its action.
                  if (!found.unfinishedTranscriptions.isEmpty()) {
                      log().info(QStringLiteral("%1 transcriptions stopped when the application closed")
                                     .arg(found.unfinishedTranscriptions.size()));
                  }
                  if (found.removedFiles > 0) {
                      log().info(QStringLiteral("removed %1 leftovers of unfinished imports").arg(found.removedFiles));
                  }
              })
        .onFailed(QCoreApplication::instance(), [] {
            log().warning(QStringLiteral("cannot remove leftovers of unfinished copies"), describeCurrentError());
        });
}

const Provider<QFuture<void>> importLeftoverSweepProvider(QStringLiteral("importLeftoverSweepProvider"),
                                                          [](ProviderRef& ref) {
    return std::make_shared<QFuture<void>>(sweepImportLeftovers(ref.container()));
});

}  // namespace cutloom
