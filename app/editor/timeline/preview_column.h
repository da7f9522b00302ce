#pragma once
// The middle of the editor screen, top to bottom:
//   1. the preview row: the preview picture (PreviewCompositorView with the interactive canvas in
//      it, the shuttle badge "◀◀ 4×" / "▶▶ 2×" in its top right corner and the insert-preview
//      notice centred at its top; a library tile dropped on it goes in at the frame shown, on the
//      track of the item under the pointer) while the main track has a length, else the empty-reel
//      placeholder whose drop inserts a library asset at 0 on the main track; beside it, only while
//      the main track has placements, the 46 px level strip: the mixer toggle over the master
//      level meter;
//   2. the mixer (220 px) while it is open and the preview is not full screen;
//   3. the transport bar: editorTimecode of the playhead and of the main track's end, previous
//      (to 0), play/pause, full screen, and the reel format menu in its extra slot;
//   4. the render jobs of the reel.
// The column reads everything from the editor screen's state at each refresh(); the face crop
// paths and the beauty face ellipses come from the editor's provider families (each map is empty
// while its provider has no value) and a new value refreshes the column.
//
// Also here: the beauty face ellipses' provider family (keyed by BeautyFacesKey, whose equality is
// the signature of the retouched pieces, so an unrelated edit computes nothing again) and the
// editor's timecode text.
//
// UI thread only.

#include "app/analysis/analysis_providers.h"
#include "app/analysis/face_paths.h"
#include "app/editor/edits/asset_drop.h"
#include "app/core/provider_container.h"
#include "app/tools/job_queue.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QToolButton;

class QScrollArea;

namespace cutloom {

class EditorController;
class EditorScreenState;
class EmptyPreviewPlaceholder;
class JobQueue;
class LevelMeter;
class MixerPanel;
class PreviewBadge;
class PreviewCanvas;
class PreviewCompositorView;
class PreviewImageCache;
class ProjectJobsStrip;
class TransportBar;

// "HH:MM:SS:FF" at 30 frames per second, whatever the source's rate; a negative time counts as 0.
QString editorTimecode(qint64 ms);

// The shuttle badge's text: "◀◀ n×" below 0, "▶▶ n×" above; empty for 0.
QString shuttleBadgeText(int rate);

// The number of jobs of the reel that are done and of kind analyze or render; 0 without a queue.
int reelAnalysisJobsDone(const JobQueue* jobs, const QString& reelId);

// The beauty family's key is the model's BeautyFacesKey (value_types.h): the draft, the document
// the preview shows and the signature of the retouched pieces, by which alone keys compare.

// One member of the beauty family: BeautyFaceTracker::trackPieces for the key's draft and document,
// computed when made and again whenever another analyze or render job of the reel finishes. Keeps
// its last value while a new one is computed and when one fails.
class BeautyFacesMember : public FacePlanMemberBase {
    Q_OBJECT
public:
    BeautyFacesMember(QPointer<JobQueue> jobs, BeautyFacesKey key, std::shared_ptr<const BeautyFaceTracker> tracker);
    const std::optional<BeautyPlans>& value() const { return value_; }
    const BeautyFacesKey& key() const { return key_; }

protected:
    void compute() override;

private:
    BeautyFacesKey key_;
    std::shared_ptr<const BeautyFaceTracker> tracker_;
    std::optional<BeautyPlans> value_;
};

class BeautyFacesFamily {
public:
    BeautyFacesFamily(QPointer<JobQueue> jobs, std::shared_ptr<const BeautyFaceTracker> tracker);
    // The member of the key (one per signature while someone holds it).
    std::shared_ptr<BeautyFacesMember> member(const BeautyFacesKey& key);

private:
    QPointer<JobQueue> jobs_;
    std::shared_ptr<const BeautyFaceTracker> tracker_;
    QHash<QString, std::weak_ptr<BeautyFacesMember>> members_;
};

// The family over beautyFaceTrackerProvider (watched) and the job queue (read once).
extern const Provider<BeautyFacesFamily> beautyFacesProvider;

// The beauty tracking job's body is beautyTrackingJobBody (app/analysis/beauty_face_tracker.h); its
// finishing recomputes the family's members of the reel.

class PreviewColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLevelStripWidth = 46;
    static constexpr int kMixerHeight = 220;

    struct Callbacks {
        // The canvas's context menu at a global position (the editor's context menu).
        std::function<void(const QPoint& globalPos)> contextMenu;
    };

    PreviewColumn(EditorScreenState& state, Callbacks callbacks, QWidget* parent = nullptr);
    ~PreviewColumn() override;

    // Shows the state as it is now (the screen calls it on every change of the state).
    void refresh();

    bool mixerOpen() const { return mixerOpen_; }
    // Opens or closes the mixer (the toggle does this) and refreshes.
    void setMixerOpen(bool open);

    // The parts (tests and the screen).
    PreviewCompositorView* compositorView() const { return view_; }
    PreviewCanvas* canvas() const { return canvas_; }
    EmptyPreviewPlaceholder* placeholder() const { return placeholder_; }
    QWidget* previewArea() const { return previewArea_; }
    PreviewBadge* shuttleBadge() const { return shuttleBadge_; }
    PreviewBadge* insertBadge() const { return insertBadge_; }
    QWidget* levelStrip() const { return levelStrip_; }
    QToolButton* mixerToggle() const { return mixerToggle_; }
    LevelMeter* levelMeter() const { return meter_; }
    MixerPanel* mixer() const { return mixer_; }
    TransportBar* transport() const { return transport_; }
    ProjectJobsStrip* jobsStrip() const { return jobs_; }
    PreviewImageCache* imageCache() const { return images_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The render rows' box: shown while the strip has rows, as high as they are, at most a third
    // of the column (they scroll beyond).
    void fitJobs();
    void ensureMixer(EditorController* controller);
    void placeBadges();
    void followFaceProviders(EditorController* controller);
    void retranslate();
    void dropOnPicture(const AssetDrop& payload, QPointF at);

    QPointer<EditorScreenState> state_;
    Callbacks callbacks_;
    bool mixerOpen_ = false;
    bool refreshing_ = false;

    PreviewImageCache* images_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    QWidget* previewArea_ = nullptr;
    PreviewCompositorView* view_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    QPointer<EditorController> canvasController_;
    EmptyPreviewPlaceholder* placeholder_ = nullptr;
    PreviewBadge* shuttleBadge_ = nullptr;
    PreviewBadge* insertBadge_ = nullptr;
    QWidget* levelStrip_ = nullptr;
    QToolButton* mixerToggle_ = nullptr;
    LevelMeter* meter_ = nullptr;
    MixerPanel* mixer_ = nullptr;
    QPointer<EditorController> mixerController_;
    TransportBar* transport_ = nullptr;
    ProjectJobsStrip* jobs_ = nullptr;
    QScrollArea* jobsScroll_ = nullptr;

    // The provider members the preview reads, for the draft (and document) they were asked for.
    std::shared_ptr<FaceCropPathsFamily::Member> facePaths_;
    std::shared_ptr<DualFaceCropPathsFamily::Member> dualPaths_;
    std::shared_ptr<BeautyFacesMember> beautyFaces_;
    std::optional<ReelDraftKey> faceKey_;
    // The draft and preview document the beauty key was last made from.
    std::shared_ptr<const ReelDraft> beautyDraft_;
    std::shared_ptr<const ReelDocument> beautyDocument_;
};

// The editor screen's preview column over its state.
PreviewColumn* buildPreviewColumn(EditorScreenState& state, PreviewColumn::Callbacks callbacks,
                                  QWidget* parent = nullptr);

}  // namespace cutloom
