#pragma once
// The loading frame of the asset viewer: it follows the asset's media_assets row (mediaAssetProvider)
// and shows a spinner until the first read, the shared error view when a read fails, and the
// viewer's body once the row (or its absence) is known. The body is made once; later changes of the
// row reach it through its update call, so what it holds (a player, a transcript panel) lives on.
// UI thread only.

#include "app/data/rows.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class AsyncContent;
class ProviderContainer;
class WatchedQueryBase;

class AssetViewerLoading : public QWidget {
    Q_OBJECT
public:
    // Makes the body for the asset as first read (none: the asset does not exist).
    using BodyBuilder = std::function<QWidget*(const std::optional<MediaAsset>& asset)>;
    // The row changed after the body was made.
    using BodyUpdate = std::function<void(QWidget* body, const std::optional<MediaAsset>& asset)>;

    AssetViewerLoading(ProviderContainer& container, const QString& assetId, BodyBuilder build,
                       BodyUpdate update = {}, QWidget* parent = nullptr);
    ~AssetViewerLoading() override;

    AsyncContent* content() const { return content_; }

private:
    void onChanged();

    AsyncContent* content_;
    std::shared_ptr<WatchedQueryBase> query_;
    BodyBuilder build_;
    BodyUpdate update_;
    QWidget* body_ = nullptr;
};

}  // namespace cutloom
