#include "app/projects/asset_viewer_loading.h"

#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/ui/async_content.h"

#include <QVBoxLayout>

namespace cutloom {

AssetViewerLoading::AssetViewerLoading(ProviderContainer& container, const QString& assetId, BodyBuilder build,
                                       BodyUpdate update, QWidget* parent)
    : QWidget(parent), build_(std::move(build)), update_(std::move(update)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new AsyncContent(this);
    layout->addWidget(content_);
    content_->setLoading();
    auto query = mediaAssetProvider(container, assetId);
    query_ = query;
    connect(query.get(), &WatchedQueryBase::changed, this, &AssetViewerLoading::onChanged);
    // A stream already read (another holder had it) shows at once.
    if (query->hasValue() || query->hasError()) onChanged();
}

AssetViewerLoading::~AssetViewerLoading() = default;

void AssetViewerLoading::onChanged() {
    auto* query = static_cast<QueryFamilies::AssetQuery*>(query_.get());
    if (query->hasError()) {
        // A failed re-read keeps a body that is already shown; only a first read shows the error.
        if (!body_) content_->setError(query->error());
        return;
    }
    if (!query->hasValue()) return;
    const std::optional<MediaAsset>& asset = *query->value();
    if (!body_) {
        body_ = build_(asset);
        content_->setData(body_);
    } else if (update_) {
        update_(body_, asset);
    }
}

}  // namespace cutloom
