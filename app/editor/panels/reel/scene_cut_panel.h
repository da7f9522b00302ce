#pragma once
// The reel inspector's scene-cut panel: a sensitivity choice and a detect button that runs FFmpeg's
// scene-change filter over every segment of the reel and splits them at the cuts, as one edit.
//
// SceneCutPanelState holds the choice and the busy flag and runs the detection; it lives with the
// editor controller (not with the panel, which the properties pane builds anew on every change of
// the selection), so a detection goes on and its result arrives while another item is inspected.
// Its steps report through watchers it owns. Destroying the state stops a running FFmpeg.
// UI thread only.

#include "app/core/cancel_token.h"
#include "app/data/rows.h"
#include "app/tools/ffmpeg_service.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QPushButton;

namespace cutloom {

class ChoiceRow;
class EditorController;
class ProgressSpinner;

struct SceneCutServices {
    // The media assets of the reel's project (read anew for every detection).
    std::function<QFuture<QList<MediaAsset>>()> projectAssets;
    // The FFmpeg service of the moment (it follows the tool overrides).
    std::function<std::shared_ptr<const FfmpegService>()> ffmpeg;
    // Shows a failure as an error notice; the future tells whether the action succeeded.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    std::function<void(const QString&)> notice;
};

class SceneCutPanelState : public QObject {
    Q_OBJECT
public:
    // The thresholds of the three sensitivities, least sensitive first.
    static constexpr std::array<double, 3> kThresholds{18.0, 10.0, 6.0};
    static constexpr double kDefaultThreshold = 10.0;

    SceneCutPanelState(EditorController& controller, SceneCutServices services, QObject* parent = nullptr);
    ~SceneCutPanelState() override;

    double threshold() const { return threshold_; }
    // Only one of kThresholds is taken.
    void setThreshold(double threshold);
    bool isBusy() const { return busy_; }

    // Detects the cuts of every segment with a picture and commits the pieces as one undo step,
    // then tells the counts before and after. Does nothing while busy; busy clears in every case.
    QFuture<void> detect();

signals:
    void changed();

private:
    QPointer<EditorController> controller_;
    SceneCutServices services_;
    double threshold_ = kDefaultThreshold;
    bool busy_ = false;
    CancelTokenPtr cancel_;
    // The running detection's own promise and the one detect() handed out; finished (cancelled)
    // when the state goes, before the watchers that hold them.
    std::shared_ptr<QPromise<void>> running_;
    std::shared_ptr<QPromise<void>> done_;
};

class SceneCutPanel : public QWidget {
    Q_OBJECT
public:
    SceneCutPanel(SceneCutPanelState& state, QWidget* parent = nullptr);

    ChoiceRow* sensitivityRow() const { return sensitivity_; }
    QPushButton* detectButton() const { return detect_; }
    ProgressSpinner* spinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void showState();

    QPointer<SceneCutPanelState> state_;
    ChoiceRow* sensitivity_ = nullptr;
    QPushButton* detect_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    // Detect had the focus when the run began.
    bool focusOnDetect_ = false;
};

}  // namespace cutloom
