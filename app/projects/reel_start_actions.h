#pragma once
// The ways a reel is started from the project screens: the AI-clipping flow of one source (the
// mode question, then AI suggestions, an empty reel in the clipping workspace or the whole source
// as a video in the editor), exporting every reel that has segments, and storing several planned
// reels at once. Each flow checks after every wait that its screen is still shown. UI thread.

#include "app/data/rows.h"
#include "app/data/reel_repository.h"
#include "app/model/reel_draft.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace cutloom {

class ProviderContainer;

// Asks how reels are to be made from `asset` (NewReelModeDialog), then: ai, the AI suggestion
// dialog for the asset's project with the asset as source; manual, clipSourceInWorkspace; whole,
// editSourceAsVideo. Answers when the flow has ended.
QFuture<void> startAiClipping(QWidget* context, ProviderContainer& container, const MediaAsset& asset);

// A video reel titled by the asset with one clip over the whole source, opened in the editor.
// Failures are shown as an error notice.
QFuture<void> editSourceAsVideo(QWidget* context, ProviderContainer& container, const MediaAsset& asset);
// An empty reel titled "Reel <reelCount + 1>" opened in the clipping workspace on the asset.
// Failures are shown as an error notice.
QFuture<void> clipSourceInWorkspace(QWidget* context, ProviderContainer& container, const MediaAsset& asset,
                                    qint64 reelCount);
// The export dialog with the drafts of the reels that have at least one segment (reels gone
// meanwhile are skipped).
QFuture<void> exportProjectReels(QWidget* context, ProviderContainer& container, const QList<ReelSummary>& reels);

// One reel to create: its title and, when given, its segments (an empty list included).
struct PlannedReel {
    QString title;
    std::optional<std::vector<ReelSegment>> segments;
};
// Creates the reels in order (one transaction each), then notices how many were created. A
// failure stops there and is shown as an error notice; reels already created stay.
QFuture<void> createReelsFromDrafts(QWidget* context, ProviderContainer& container, const QString& projectId,
                                    const QList<PlannedReel>& reels);

}  // namespace cutloom
