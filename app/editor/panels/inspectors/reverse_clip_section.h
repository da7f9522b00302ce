#pragma once
// The reverse switch of a main-track piece (in the segment inspector's speed section) and the
// requests behind it. Turning it on makes the piece's reversed copy (cache/reversed/<asset>_<start>_
// <end>.mp4 of the project) as an analyze job of the job queue, unless the file is there, and then
// stores the flag with the file's path in the piece's adjustments (one undo step); turning it off
// clears the flag and keeps the path. While a copy is being made the switch is disabled and a
// progress bar follows the job.
//
// A request outlives the section that started it (the inspector is rebuilt as the selection and
// the rows change): it waits for its job through a watcher of its own and attaches the file to the
// piece only while the piece still has the asset and the range the copy was made of, reading the
// piece's adjustments as they are then; otherwise reverse stays off and a notice says why. Two
// requests for one range (a pasted copy of the piece) share one job. UI thread only.

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QProgressBar;

namespace cutloom {

class EditorController;
class ProviderContainer;
class PanelHint;
class ToggleRow;

struct ReverseServices {
    // The application's container: job queue, FFmpeg, the project repository.
    ProviderContainer* container = nullptr;
    // Shows the failure of an action as an error notice; true when it succeeded.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
};

// What identifies a reversal in flight: the project and the piece's source range.
QString reversalKey(const QString& projectId, const QString& assetId, qint64 startMs, qint64 endMs);

// The reversals in flight of this run of the application, by key: the job's completion and its
// last fraction. A request for a key that is in it waits for that job instead of starting one.
class ReversalRuns : public QObject {
    Q_OBJECT
public:
    static ReversalRuns& instance();

    std::optional<QFuture<void>> running(const QString& key) const;
    // None when none runs under the key.
    std::optional<double> progress(const QString& key) const;
    // Keeps `done` under the key until it finishes.
    void add(const QString& key, QFuture<void> done);
    void setProgress(const QString& key, double fraction);

Q_SIGNALS:
    void changed(const QString& key);

private:
    using QObject::QObject;
    struct Run {
        QFuture<void> done;
        std::optional<double> progress;
        quint64 serial = 0;
    };
    QHash<QString, Run> runs_;
    quint64 nextSerial_ = 0;
};

class ReverseClipSectionState : public QObject {
    Q_OBJECT
public:
    ReverseClipSectionState(EditorController* controller, QString segmentId, ReverseServices services,
                            QObject* parent = nullptr);

    // None at rest; 0 from the start of a request, then the job's fraction.
    std::optional<double> progress() const;
    // Makes (or reuses) the piece's reversed copy and switches reverse on. The future ends when
    // the request has ended (false when it failed and a notice said so).
    QFuture<bool> prepareReverse();
    // Clears the flag (the stored path stays); one undo step.
    void switchOff();

Q_SIGNALS:
    void changed();

private:
    QString key() const;

    QPointer<EditorController> controller_;
    QString segmentId_;
    ReverseServices services_;
    // A request of this section has not ended yet.
    bool busy_ = false;
};

class ReverseClipSection : public QWidget {
    Q_OBJECT
public:
    ReverseClipSection(EditorController* controller, QString segmentId, ReverseServices services,
                       QWidget* parent = nullptr);

    // Shows the piece's flag and the request's progress.
    void refresh();

    ToggleRow* toggle() const { return toggle_; }
    QProgressBar* progressBar() const { return bar_; }
    // Under the switch while the piece plays reversed: its captions are not in the reel.
    PanelHint* captionsNote() const { return captionsNote_; }
    ReverseClipSectionState* state() const { return state_; }

private:
    QPointer<EditorController> controller_;
    QString segmentId_;
    ReverseClipSectionState* state_ = nullptr;
    ToggleRow* toggle_ = nullptr;
    QProgressBar* bar_ = nullptr;
    PanelHint* captionsNote_ = nullptr;
};

}  // namespace cutloom
