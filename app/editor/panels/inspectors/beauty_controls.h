#pragma once
// The beauty section's content for one main-track piece: three amounts (smooth skin, brighten face,
// reduce shine; 0 to 100) and the state of the face analysis they need, since the retouch applies
// only inside tracked faces. Switching beauty on (an amount from 0 to 1 or more) starts the reel's
// face-analysis job unless a cached track exists or such a job runs; while one runs its progress and
// message show here for every piece of the reel; a piece without a track then offers the analysis
// by a button, and a track without faces says so. A drag of one slider is one undo step.
//
// The face tracks are read from the face-track cache (no tracker run) when the controls are built,
// when the set of retouched pieces changes and whenever an analyze or render job of the reel ends.
// The job is found again by the reel's id and its title ("Face analysis: " + the reel's title, the
// reframe job's), so each finds the other's run. UI thread only.

#include "app/analysis/face_paths.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/source_adjustments.h"
#include "app/tools/job_queue.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QProgressBar;
class QPushButton;

namespace cutloom {

class EditorController;
class LabeledSlider;
class PanelHint;
class ProviderContainer;

class BeautyControls : public QWidget {
    Q_OBJECT
public:
    BeautyControls(EditorController* controller, QString segmentId, ProviderContainer* container, QWidget* parent = nullptr);

    // "Face analysis: " and the reel's title, in the application's language.
    static QString faceAnalysisTitle(const ReelDraft& draft);

    // Commits new amounts (key segment id + "-bty-" + the slider's label) and, when beauty has just
    // been switched on, starts the face analysis unless the cache has the piece's track.
    void applyAmounts(const BeautySettings& settings, const QString& sliderLabel);
    // Enqueues the reel's face analysis over the draft and document given.
    void startFaceAnalysis(const ReelDraft& draft, const ReelDocument& document);
    // Shows the current amounts, job and tracks in place.
    void refresh();

    LabeledSlider* smoothSlider() const { return sliders_[0]; }
    LabeledSlider* brightenSlider() const { return sliders_[1]; }
    LabeledSlider* shineSlider() const { return sliders_[2]; }
    QProgressBar* analysisProgress() const { return progress_; }
    // The running job's message, the need-analysis hint or the no-face hint.
    PanelHint* statusHint() const { return status_; }
    QPushButton* analyseButton() const { return analyse_; }
    // Whether the face tracks have been read.
    bool tracksKnown() const { return tracks_.has_value(); }

private:
    std::optional<JobSnapshot> runningAnalysis() const;
    BeautySettings settings() const;
    // The retouched pieces and the reel's finished analyze/render jobs: a change reads the tracks again.
    QString tracksKey() const;
    void loadTracks();

    QPointer<EditorController> controller_;
    QString segmentId_;
    ProviderContainer* container_ = nullptr;
    QPointer<JobQueue> jobs_;
    LabeledSlider* sliders_[3] = {nullptr, nullptr, nullptr};
    QProgressBar* progress_ = nullptr;
    PanelHint* status_ = nullptr;
    QWidget* analyseRow_ = nullptr;
    QPushButton* analyse_ = nullptr;
    std::optional<BeautyPlans> tracks_;
    QString tracksKey_;
    int tracksRead_ = 0;
};

}  // namespace cutloom
