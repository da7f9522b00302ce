#pragma once
// The transcript side panel of one source (asset page, clipping workspace): the source's
// transcription jobs over its transcript. Without a transcript it offers the ways to get one
// (TranscriptSourcePanel); with one it is the TranscriptPanel beside the host's player. It follows
// the source's stored transcript: a new transcript replaces the chooser, an edited one reaches the
// panel shown, a deleted one brings the chooser back. UI thread only.

#include "app/captions/transcript_panel.h"
#include "app/data/rows.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace cutloom {

class AsyncContent;
class PlayerController;
class ProjectJobsStrip;
class ProviderContainer;
class TranscriptSourcePanel;
class WatchedQueryBase;

class AssetTranscriptPanel : public QWidget {
    Q_OBJECT
public:
    // `onClip` goes unchanged to the transcript view (none: the view adds selections to reels itself).
    AssetTranscriptPanel(ProviderContainer& container, MediaAsset asset, PlayerController* player,
                         TranscriptPanel::ClipCallback onClip = {}, QWidget* parent = nullptr);
    ~AssetTranscriptPanel() override;

    // The source's row again (its files or title changed); the views built from now on use it.
    void setAsset(MediaAsset asset);
    const MediaAsset& asset() const { return asset_; }

    ProjectJobsStrip* jobsStrip() const { return jobs_; }
    AsyncContent* content() const { return content_; }
    // The view shown: null while the transcript is being read, or when it is the other kind.
    TranscriptPanel* transcriptPanel() const;
    TranscriptSourcePanel* sourcePanel() const;

private:
    void refresh();

    ProviderContainer& container_;
    MediaAsset asset_;
    QPointer<PlayerController> player_;
    TranscriptPanel::ClipCallback onClip_;
    std::shared_ptr<WatchedQueryBase> transcript_;
    ProjectJobsStrip* jobs_ = nullptr;
    AsyncContent* content_ = nullptr;
    QPointer<QWidget> view_;
    bool viewHasText_ = false;
};

}  // namespace cutloom
