#pragma once
// The progress line of a download started on the set-up screen: a thin rounded bar (indeterminate
// while the job has no progress) and the text "…", or the whole percentage with "%" and, when the
// job has a message, " · " and the message. SetupJobLine puts it under a row with a cancel while the
// job is queued or running, or shows the error of the row's failed job with a retry: the job panel
// is out of reach behind the start-up gate, so the rows offer both. UI thread.

#include "app/tools/job_queue.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace cutloom {

// "…" while the progress is unknown; else "43%" or "43% · message".
QString setupJobProgressText(const JobSnapshot& job);

class SetupJobProgress : public QWidget {
    Q_OBJECT
public:
    explicit SetupJobProgress(QWidget* parent = nullptr);
    void setJob(const JobSnapshot& job);

    QProgressBar* bar() const { return bar_; }
    QLabel* textLabel() const { return text_; }

private:
    QProgressBar* bar_;
    QLabel* text_;
};

class SetupJobLine : public QWidget {
    Q_OBJECT
public:
    // `key` names the parts ("progress-<key>", "cancel-<key>", "error-<key>", "retry-<key>").
    // The callbacks get the id of the job shown.
    SetupJobLine(const QString& key, std::function<void(const QString& jobId)> onCancel,
                 std::function<void(const QString& jobId)> onRetry, QWidget* parent = nullptr);

    // Shows the active job's progress, else the failed job's error; hides the line when neither.
    void setJobs(const std::optional<JobSnapshot>& active, const std::optional<JobSnapshot>& failed);
    const QString& jobId() const { return jobId_; }

    SetupJobProgress* progress() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* retryButton() const { return retry_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::function<void(const QString&)> onCancel_;
    std::function<void(const QString&)> onRetry_;
    QString jobId_;
    std::optional<JobSnapshot> failed_;
    QWidget* running_;
    SetupJobProgress* progress_;
    QPushButton* cancel_;
    QWidget* failure_;
    QLabel* error_;
    QPushButton* retry_;
};

}  // namespace cutloom
