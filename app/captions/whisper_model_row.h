#pragma once
// One transcription model on the set-up screen: a selectable row (the whole row chooses the model)
// with a radio mark, the model's name and size, a recommended pill, and at its end the installed
// mark, a download button, or nothing while its download runs; under it the download's progress
// with a cancel, or the failed download's error with a retry. UI thread.

#include "app/model/enums.h"
#include "app/tools/job_queue.h"

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace cutloom {

class SetupJobLine;

// The round mark of a choice: a pink ring with a pink dot while checked, a faint ring otherwise.
// Takes the keyboard focus; Enter, Return and Space press it.
class RadioMark : public QPushButton {
    Q_OBJECT
public:
    explicit RadioMark(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(22, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WhisperModelRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool selected = false;
        bool installed = false;
        std::optional<JobSnapshot> job;     // the model's queued or running download
        std::optional<JobSnapshot> failed;  // its newest download, when that failed
    };

    // The job callbacks get the id of the job the row shows.
    WhisperModelRow(WhisperModel model, bool recommended, std::function<void()> onSelect, std::function<void()> onDownload,
                    std::function<void(const QString& jobId)> onCancel, std::function<void(const QString& jobId)> onRetry,
                    QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    WhisperModel model() const { return model_; }
    bool isRecommended() const { return recommended_; }

    RadioMark* radio() const { return radio_; }
    QLabel* nameLabel() const { return name_; }
    // Null on every row but the recommended one.
    QWidget* recommendedPill() const { return pill_; }
    QWidget* installedMark() const { return installed_; }
    QPushButton* downloadButton() const { return download_; }
    SetupJobLine* jobLine() const { return jobLine_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    WhisperModel model_;
    bool recommended_;
    std::function<void()> onSelect_;
    State state_;
    RadioMark* radio_;
    QLabel* name_;
    QWidget* pill_ = nullptr;
    QWidget* installed_;
    QLabel* installedText_;
    QPushButton* download_;
    SetupJobLine* jobLine_;
};

}  // namespace cutloom
