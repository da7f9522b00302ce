#pragma once
// The multicam section of a main-track piece's inspector. For a piece of the reel's multicam group:
// the master's hint, one chip per angle ("1 A", "2 B" …; the piece's own angle chosen) that shows
// that angle from the playhead, auto-switch (disabled while busy) and ungroup. For any other
// piece: the explanation and add angles (enabled once the project's sources are known and nothing
// runs). A progress bar while busy, the status line under it all.
//
// The view is rebuilt from the controller and its state on the next turn of the event loop after
// either changes, never under the control that caused it. UI thread only.

#include "app/editor/panels/multicam/multicam_panel_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class PanelHint;

class MulticamPanel : public QWidget {
    Q_OBJECT
public:
    // Without a picker in `services` the panel shows AnglePickerDialog over its window.
    MulticamPanel(EditorController& controller, const QString& segmentId, std::function<qint64()> playheadMs,
                  MulticamPanelState::Services services, QWidget* parent = nullptr);

    MulticamPanelState* state() const { return state_; }
    QProgressBar* progressBar() const { return progress_; }
    // The angle chips in group order; empty outside a group.
    const QList<QPushButton*>& chips() const { return chips_; }
    QPushButton* autoSwitchButton() const { return autoSwitch_; }
    QPushButton* ungroupButton() const { return ungroup_; }
    QPushButton* addAnglesButton() const { return addAngles_; }
    PanelHint* statusHint() const { return statusHint_; }
    // Builds the view now (it is otherwise rebuilt on the next turn of the loop).
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    QFuture<std::optional<QStringList>> showPicker(const std::vector<MediaAsset>& candidates);

    QPointer<EditorController> controller_;
    QString segmentId_;
    std::function<qint64()> playheadMs_;
    MulticamPanelState* state_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    bool rebuildQueued_ = false;
    QProgressBar* progress_ = nullptr;
    QList<QPushButton*> chips_;
    QPushButton* autoSwitch_ = nullptr;
    QPushButton* ungroup_ = nullptr;
    QPushButton* addAngles_ = nullptr;
    PanelHint* statusHint_ = nullptr;
};

}  // namespace cutloom
