/*
 * Follows the stored transcript of one asset and keeps the matching view under its job strip. The
 * constructor subscribes to the transcript query, and refresh() runs once at the start and again
 * on each change. When the kind of view stays the same, the shown one is updated in place;
 * otherwise the other kind is built and handed to AsyncContent. A row given to setAsset() reaches
 * only the views built after it.
 */
#include "app/projects/asset_transcript_panel.h"

#include "app/captions/whisper_service.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/player/player_controller.h"
#include "app/projects/transcript_source_panel.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/async_content.h"

#include <QVBoxLayout>

namespace cutloom {

AssetTranscriptPanel::AssetTranscriptPanel(ProviderContainer& container, MediaAsset asset, PlayerController* player,
                                           TranscriptPanel::ClipCallback onClip, QWidget* parent)
    : QWidget(parent), container_(container), asset_(std::move(asset)), player_(player), onClip_(std::move(onClip)) {
    setObjectName(QStringLiteral("assetTranscriptPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    jobs_ = new ProjectJobsStrip(container_.read(jobQueueProvider).get(), asset_.id,
                                 std::set<JobKind>{JobKind::transcribe}, this);
    column->addWidget(jobs_);
    content_ = new AsyncContent(this);
    column->addWidget(content_, 1);
    content_->setLoading();
    auto query = transcriptByAssetProvider(container_, asset_.id);
    // Held as a member so that the query lives as long as the panel; the base type is enough here,
    // and refresh() casts it back.
    transcript_ = query;
    connect(query.get(), &WatchedQueryBase::changed, this, &AssetTranscriptPanel::refresh);
    // A transcript read already (another holder had it) shows at once.
    refresh();
}

AssetTranscriptPanel::~AssetTranscriptPanel() {
    // The query can have other holders and outlive the panel, so its signal is cut before the
    // members go.
    if (transcript_) disconnect(transcript_.get(), nullptr, this, nullptr);
}

void AssetTranscriptPanel::setAsset(MediaAsset asset) { asset_ = std::move(asset); }

// Null both when no view exists and when the view is a TranscriptSourcePanel.
TranscriptPanel* AssetTranscriptPanel::transcriptPanel() const { return qobject_cast<TranscriptPanel*>(view_.data()); }

TranscriptSourcePanel* AssetTranscriptPanel::sourcePanel() const {
    return qobject_cast<TranscriptSourcePanel*>(view_.data());
}

void AssetTranscriptPanel::refresh() {
    // The cast holds because the constructor is the only place that assigns transcript_.
    auto* query = static_cast<QueryFamilies::TranscriptQuery*>(transcript_.get());
    if (!query->hasValue()) {
        // A failed re-read keeps the view shown; only a first read shows the error.
        if (query->hasError() && !view_) content_->setError(query->error());
        return;
    }
    // Two kinds of absence: a query without a value has not been read yet, while a value holding
    // no transcript means the asset has none.
    const std::optional<Transcript>& transcript = *query->value();
    const bool hasText = transcript.has_value();
    // view_ is tested too because viewHasText_ starts as false: a first read without a transcript
    // would otherwise look unchanged and leave the loading state up.
    if (view_ && hasText == viewHasText_) {
        if (auto* panel = transcriptPanel()) panel->setTranscript(*transcript);
        return;
    }
    viewHasText_ = hasText;
    QWidget* view = nullptr;
    if (hasText) {
        TranscriptPanel::Services services;
        services.transcripts = container_.read(transcriptRepositoryProvider).get();
        services.reels = container_.read(reelRepositoryProvider).get();
        auto whisper = container_.read(whisperServiceProvider);
        // The lambda holds the service itself, so it stays usable for as long as the view keeps
        // the callback.
        services.writeFile = [whisper](const Transcript& t, TranscriptFormat format, const QString& path) {
            return whisper->writeTranscriptFile(t, format, path);
        };
        view = new TranscriptPanel(asset_, *transcript, player_.data(), std::move(services), onClip_);
    } else {
        view = new TranscriptSourcePanel(container_, asset_);
    }
    view_ = view;
    // The previous view (the other kind) is deleted by the content.
    content_->setData(view);
}

}  // namespace cutloom
