#pragma once
// The job rows of the job queue: JobRowView (one job with its status, progress and actions),
// ProjectJobsStrip (up to five jobs of one project that still need attention: queued, running, or
// failed with no job of its kind finished well since) and JobsScreen (the
// page of "/jobs": every job, and the clearing of finished ones). They read snapshots only, act through the queue's operations and rebuild on every change of
// the queue. UI thread.

#include "app/tools/job_queue.h"

#include <QStyle>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class EmptyStateView;
class LineClampLabel;

class JobRowView : public QWidget {
    Q_OBJECT
public:
    JobRowView(JobQueue* queue, const JobSnapshot& snapshot, bool compact, QWidget* parent = nullptr);

    const JobSnapshot& snapshot() const { return snapshot_; }
    // What the leading icon shows: "paused", "queued", "running", "done", "failed", "cancelled".
    QString iconKind() const;
    QString statusText() const;
    // The trailing controls, in order ("percent", "pause", "resume", "show-output", "retry", "cancel").
    QStringList controls() const;
    QToolButton* button(const QString& control) const;

    static QColor doneColor() { return QColor(0x4C, 0xAF, 0x50); }
    static QColor errorColor() { return QColor(0xEF, 0x53, 0x50); }
    static QColor mutedColor() { return QColor(0x6B, 0x6F, 0x7A); }

private:
    QToolButton* addButton(QLayout* layout, const QString& control, const QString& objectName, QStyle::StandardPixmap icon,
                           const QString& tip);

    QPointer<JobQueue> queue_;
    JobSnapshot snapshot_;
    QLabel* icon_ = nullptr;
    LineClampLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QStringList controls_;
    std::map<QString, QToolButton*> buttons_;
};

class ProjectJobsStrip : public QWidget {
    Q_OBJECT
public:
    ProjectJobsStrip(JobQueue* queue, QString referenceKey, std::optional<std::set<JobKind>> kinds = std::nullopt,
                     QWidget* parent = nullptr);
    QList<JobRowView*> rows() const;
    QSize sizeHint() const override;

protected:
    // A change of the interface's language makes the rows again: their own words (queued,
    // running, paused, the time left, their buttons' labels and tips) in the new language.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    QPointer<JobQueue> queue_;
    QString referenceKey_;
    std::optional<std::set<JobKind>> kinds_;
    QVBoxLayout* layout_ = nullptr;
};

// The display label of a job kind (the catalogue's, else the kind's own label).
QString jobKindLabel(JobKind kind);

// The page of "/jobs": an app bar with the title and the clear-finished action, then every job
// (newest first) as its kind label and its row; the empty state when there is none.
class JobsScreen : public QWidget {
    Q_OBJECT
public:
    explicit JobsScreen(JobQueue* queue, QWidget* parent = nullptr);
    QList<JobRowView*> rows() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuild();

    QPointer<JobQueue> queue_;
    QLabel* title_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    EmptyStateView* empty_ = nullptr;
};

}  // namespace cutloom
