#pragma once
// The beat section of a music clip's inspector: a progress bar while busy; fit to the reel's end
// (enabled from 3 s of reel left after the clip's start), fit to a typed length and, for a clip with
// remix sections, restore; a hint; mark every beat, mark every fourth beat and snap cuts to beats
// (once the reel has markers); the status line.
//
// Rebuilt from the controller and its state on the next turn of the event loop after either
// changes, never under the control that caused it. The keyboard focus stays on the control that had
// it; while that control is disabled (a run in progress) the panel holds it, and gives it back.
// UI thread only.

#include "app/editor/panels/beats/beat_panel_state.h"

#include <QPointer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class PanelHint;

class BeatPanel : public QWidget {
    Q_OBJECT
public:
    // Without `askLength` in `services` the panel asks with the application's text prompt.
    BeatPanel(EditorController& controller, const QString& clipId, BeatPanelState::Services services,
              QWidget* parent = nullptr);

    BeatPanelState* state() const { return state_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* fitToReelButton() const { return fitReel_; }
    QPushButton* fitToLengthButton() const { return fitLength_; }
    // Null unless the clip has remix sections.
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* markEveryBeatButton() const { return markAll_; }
    QPushButton* markFourthBeatButton() const { return markFourth_; }
    QPushButton* snapButton() const { return snap_; }
    PanelHint* statusHint() const { return statusHint_; }
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();

    QPointer<EditorController> controller_;
    BeatPanelState* state_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    bool rebuildQueued_ = false;
    // The control the panel holds the keyboard focus for while it is disabled.
    QString focusReturnsTo_;
    // The status line the last rebuild showed.
    QString lastStatus_;
    QProgressBar* progress_ = nullptr;
    QPushButton* fitReel_ = nullptr;
    QPushButton* fitLength_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* markAll_ = nullptr;
    QPushButton* markFourth_ = nullptr;
    QPushButton* snap_ = nullptr;
    PanelHint* statusHint_ = nullptr;
};

}  // namespace cutloom
