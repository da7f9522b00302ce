#pragma once
// What the editor screen's actions share beyond the screen state: the test for image files, the
// audio clip a voice-over recording becomes, whether a watched asset row has settled, and the merge
// of consecutive main-track pieces into one rendered file of the project.
//
// Threads: UI thread only (the merge's work runs as jobs on the job queue).
//
// Never: the merge leaves no half-written file behind (the render writes under a temporary name);
// it does not touch the reel itself (the screen makes the compound piece afterwards).

#include "app/data/rows.h"
#include "app/model/clips.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/render/render_service.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace cutloom {

class JobQueue;
class MediaImport;
class ProjectRepository;
class ProviderContainer;
class TranscriptRepository;

// The image extensions the editor inserts as image clips, lower case without the point, in the
// order file dialogs list them: png, jpg, jpeg, webp, gif.
const QStringList& imageFileExtensions();
// Whether the path's extension, whatever its case, is one of imageFileExtensions.
bool isImageFilePath(const QString& path);
// The video extensions offered when the file of an overlay video is replaced: mp4, mov, mkv, webm, m4v.
const QStringList& replacementVideoExtensions();

// The audio clip of a voice-over recording placed at `startMs`: the recording's file and title, its
// length (3000 ms when the recording says 0), the voice-over role, full volume, no fades, offset,
// keyframes or mix points, the default voice effect and no track yet (the commit picks one).
AudioClip voiceOverClipFromRecording(const AudioLibraryRow& row, qint64 startMs, const QString& id);

// A watched asset row has settled: it is gone, or the analysis has given it a duration.
bool isAssetReadyOrGone(const std::optional<MediaAsset>& row);

// The length of a dropped file's wait for its analysis.
inline constexpr int kDroppedAssetWaitMs = 300000;

// What the merge uses.
struct MergeServices {
    std::shared_ptr<const MediaImport> mediaImport;
    QPointer<JobQueue> jobs;
    std::shared_ptr<const ProjectRepository> projects;
    std::shared_ptr<const RenderService> render;
    std::shared_ptr<const TranscriptRepository> transcripts;

    static MergeServices fromContainer(ProviderContainer& container);
};

// The options of a merge render: 1080p, high quality, 30 fps, H.264, into `sourceFolder` as
// "gabungan-<mergeId>.mp4".
RenderOptions mergeRenderOptions(const QString& sourceFolder, const QString& mergeId);

// Renders the pieces `memberIds` (reel order) of the reel as one file in the project's source
// folder, as a `render` job keyed by the project id; adds the file as a media asset with `mergeId`
// as its id and a transcript made of the sources' words, analyses it and gives the analysed row.
// Fails with a localised message when the project is missing, when the render wrote no file (with
// the render's error) and when the file has no duration after its analysis. The file and its asset
// stay in the project when a later step fails.
QFuture<MediaAsset> mergeSegmentsIntoAsset(const ReelDocument& document, const QString& mergeId,
                                           const QStringList& memberIds, const ReelDraft& draft,
                                           const MergeServices& services);

}  // namespace cutloom
