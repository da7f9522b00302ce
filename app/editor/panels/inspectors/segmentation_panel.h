#pragma once
// The subject-mask panel of an overlay video clip (in the video inspector's chroma key section): a
// switch that makes (or reuses) the clip's matte with the segmentation program and stores it on the
// clip, or removes it; a progress bar while the mask is made; the reason when no engine can run; and,
// when the clip's mask no longer covers it or its file is gone, a hint with a button that makes it
// again.
//
// The mask is made by createSubjectMask as an analyze job of the queue, which the job panel lists
// and can cancel (the program is stopped with it). A request outlives the panel that started it (the
// inspector is rebuilt as the selection and its rows change): it waits for the job through a watcher
// of its own, commits the mask onto the clip as the clip is when the job has ended (one undo step),
// and keeps its progress where a panel built meanwhile for the same clip finds it. A failure reaches
// the user through the error notice; the clip keeps the mask it had. UI thread only.

#include "app/model/clips.h"
#include "app/model/enums.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QProgressBar;
class QPushButton;

namespace cutloom {

class EditorController;
class PanelHint;
class ProviderContainer;
class ToggleRow;

struct SegmentationServices {
    // The application's container: job queue, segmentation job, the project repository.
    ProviderContainer* container = nullptr;
    // Shows the failure of an action as an error notice; true when it succeeded.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
};

// The engine's display name: its catalogue label, else its value name.
QString segmentEngineLabel(SegmentEngine engine);

// The first video clip of the controller's document with the id; none when it is gone.
std::optional<VideoClip> selectedVideoClip(const EditorController* controller, const QString& clipId);

// The mask requests in flight of this run of the application, by reel and clip: their progress.
class SegmentationRuns : public QObject {
    Q_OBJECT
public:
    static SegmentationRuns& instance();
    static QString keyOf(const EditorController* controller, const QString& clipId);

    // None when no request runs under the key.
    std::optional<double> progress(const QString& key) const { return runs_.contains(key) ? std::optional(runs_.value(key)) : std::nullopt; }
    void setProgress(const QString& key, std::optional<double> fraction);

Q_SIGNALS:
    void changed(const QString& key);

private:
    using QObject::QObject;
    QHash<QString, double> runs_;
};

class SegmentationPanelState : public QObject {
    Q_OBJECT
public:
    SegmentationPanelState(EditorController* controller, QString clipId, SegmentationServices services,
                           QObject* parent = nullptr);

    // None at rest; 0 from the start of a request, then the program's fraction.
    std::optional<double> progress() const;
    // Why no new mask can be made now (the segmentation job's reason); none when one can.
    std::optional<QString> unavailableReason() const;
    // The engine in effect of the current segmentation job (MODNet when there is none).
    SegmentEngine engineInEffect() const;
    // Makes (or reuses) the clip's mask and stores it on the clip. The future ends when the request
    // has ended (false when it failed and a notice said so, or another request runs).
    QFuture<bool> loadAsset();
    // Removes the clip's mask; one undo step.
    void removeMask();

Q_SIGNALS:
    void changed();

private:
    QPointer<EditorController> controller_;
    QString clipId_;
    SegmentationServices services_;
    QString key_;
};

class SegmentationPanel : public QWidget {
    Q_OBJECT
public:
    SegmentationPanel(EditorController* controller, QString clipId, SegmentationServices services,
                      QWidget* parent = nullptr);

    // Shows the clip's mask, the request's progress and the hints as they are now.
    void refresh();

    SegmentationPanelState* state() const { return state_; }
    ToggleRow* toggle() const { return toggle_; }
    QProgressBar* progressBar() const { return bar_; }
    // The unavailable reason, shown while the clip has no mask.
    PanelHint* reasonHint() const { return reason_; }
    // The mask no longer matches the clip, or its file is gone.
    PanelHint* staleHint() const { return stale_; }
    QPushButton* regenerateButton() const { return regenerate_; }

private:
    QPointer<EditorController> controller_;
    QString clipId_;
    SegmentationPanelState* state_ = nullptr;
    ToggleRow* toggle_ = nullptr;
    QProgressBar* bar_ = nullptr;
    PanelHint* reason_ = nullptr;
    PanelHint* stale_ = nullptr;
    QWidget* staleRow_ = nullptr;
    QPushButton* regenerate_ = nullptr;
};

}  // namespace cutloom
