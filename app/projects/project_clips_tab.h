#pragma once
// The clips tab of the project page: the project's reels as cards (newest updated first) under a
// toolbar that makes one new reel, several reels at once (AI or typed clip lists) or exports every
// reel; without reels, the empty view offers the AI-clipping flow for the first ready source. It
// follows the project's reel list, assets and transcribed assets (live queries), so every change
// shows without a refresh; whether a rendered file still exists is checked off the UI thread. It
// keeps no state of its own beyond the project row. UI thread.

#include "app/data/query_families.h"
#include "app/data/rows.h"

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class QPushButton;

namespace cutloom {

class AsyncContent;
class EmptyStateView;
class GradientActionButton;
class ProviderContainer;
class ReelCard;

class ProjectClipsTab : public QWidget {
    Q_OBJECT
public:
    ProjectClipsTab(ProviderContainer& container, Project project, QWidget* parent = nullptr);
    ~ProjectClipsTab() override;

    // A new row of the same project refreshes the cards; another project's row follows that project.
    void setProject(Project project);
    const Project& project() const { return project_; }

    // The first asset, oldest first, that is at least 1 ms long and has a transcript or no sound;
    // none while the assets are not loaded.
    std::optional<MediaAsset> firstReadyAsset() const;
    // The reels now listed (0 while the list loads).
    qint64 reelCount() const;

    // One new reel: asks for it (default title "Reel <reelCount + 1>"), creates it and opens it (the
    // editor for a video). Failures are logged and shown. Answers when the flow has ended.
    QFuture<void> createClip(qint64 reelCount);
    // Several reels: asks AI or by hand; AI opens the suggestion dialog for the project, by hand the
    // bulk reels dialog over the probed sources (an error notice when there is none), whose plan is
    // then stored. Answers when the flow has ended.
    QFuture<void> startBulkReels(qint64 reelCount, const QString& projectId);
    // The export dialog with every listed reel that has segments.
    QFuture<void> exportAllReels();

    // --- the views, as shown (null while the list is not shown, or when absent)
    AsyncContent* content() const { return content_; }
    QPushButton* newClipButton() const;
    QPushButton* severalReelsButton() const;
    QPushButton* exportButton() const;
    EmptyStateView* emptyView() const;
    GradientActionButton* aiClippingButton() const;
    QList<ReelCard*> cards() const;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
    void reelsChanged();
    void sourcesChanged();
    QWidget* buildList();
    void openReel(ReelCard* card);

    ProviderContainer& container_;
    Project project_;
    std::shared_ptr<QueryFamilies::ReelSummaries> reels_;
    std::shared_ptr<QueryFamilies::Assets> assets_;
    std::shared_ptr<QueryFamilies::AssetIds> transcribed_;
    QList<QMetaObject::Connection> connections_;
    AsyncContent* content_ = nullptr;
    // The rendered reels whose file was found by the last check.
    QSet<QString> renderFiles_;
    bool checking_ = false;
    bool listShown_ = false;
};

}  // namespace cutloom
