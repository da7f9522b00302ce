/*
 * Shows one set-up job as either a running row (bar, text, cancel) or a failure row (error,
 * retry). SetupJobLine builds both rows once, and each setJobs call picks which is visible and
 * which job id the buttons act on. The snapshot of the failed job is kept so that its error can be
 * written again when the language changes. SetupJobProgress draws the bar and takes its text from
 * setupJobProgressText, both treating a missing or non-finite progress as unknown.
 */
#include "app/tools/setup_job_progress.h"

#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

// Progress is clamped before rounding: 0.426 gives "43%", 1.7 gives "100%". While it is unknown
// the job's message is left out as well.
QString setupJobProgressText(const JobSnapshot& job) {
    if (!job.progress || !std::isfinite(*job.progress)) return QStringLiteral("…");
    const int percent = int(std::lround(qBound(0.0, *job.progress, 1.0) * 100.0));
    QString text = QString::number(percent) + QLatin1Char('%');
    if (job.message && !job.message->isEmpty()) text += QStringLiteral(" · ") + *job.message;
    return text;
}

SetupJobProgress::SetupJobProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setupJobProgress"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("setupJobBar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    // An empty range makes QProgressBar show its busy animation; this is the state before the
    // first setJob.
    bar_->setRange(0, 0);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,26); border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: #FF4D6D; border-radius: 3px; }"));
    row->addWidget(bar_, 1, Qt::AlignVCenter);
    text_ = plainLabel(this);
    text_->setObjectName(QStringLiteral("setupJobText"));
    theme::setTextStyle(text_, 12, 400, QColor(255, 255, 255, 153));
    row->addWidget(text_, 0, Qt::AlignVCenter);
}

void SetupJobProgress::setJob(const JobSnapshot& job) {
    if (job.progress && std::isfinite(*job.progress)) {
        bar_->setRange(0, 1000);
        // Thousandths let the bar move in finer steps than the text: 0.4266 sets 427 while the
        // label reads 43%.
        bar_->setValue(int(std::lround(qBound(0.0, *job.progress, 1.0) * 1000.0)));
    } else {
        bar_->setRange(0, 0);  // running without a known end
    }
    text_->setText(setupJobProgressText(job));
}

SetupJobLine::SetupJobLine(const QString& key, std::function<void(const QString&)> onCancel,
                           std::function<void(const QString&)> onRetry, QWidget* parent)
    : QWidget(parent), onCancel_(std::move(onCancel)), onRetry_(std::move(onRetry)) {
    setObjectName(QStringLiteral("jobLine-") + key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    running_ = new QWidget(this);
    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(8);
    progress_ = new SetupJobProgress(running_);
    // Replaces the object name the SetupJobProgress constructor gave, so that several lines on one
    // screen can be told apart.
    progress_->setObjectName(QStringLiteral("progress-") + key);
    runningRow->addWidget(progress_, 1);
    // Enter presses these buttons too (outside a dialog a push button only answers Space).
    cancel_ = new QPushButton(running_);
    cancel_->setObjectName(QStringLiteral("cancel-") + key);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(true);
    // The id is read at the click, not captured here, so the button acts on the job shown at that
    // moment. An empty callback is allowed and does nothing.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!jobId_.isEmpty() && onCancel_) onCancel_(jobId_);
    });
    runningRow->addWidget(cancel_, 0, Qt::AlignVCenter);
    column->addWidget(running_);

    failure_ = new QWidget(this);
    failure_->setObjectName(QStringLiteral("failure-") + key);
    auto* failureRow = new QHBoxLayout(failure_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(8);
    error_ = new DirectionLabel(failure_);
    error_->setObjectName(QStringLiteral("error-") + key);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setTextStyle(error_, 12, 400, theme::error);
    failureRow->addWidget(error_, 1);
    retry_ = new QPushButton(failure_);
    retry_->setObjectName(QStringLiteral("retry-") + key);
    retry_->setFlat(true);
    retry_->setAutoDefault(true);
    connect(retry_, &QPushButton::clicked, this, [this] {
        // The queue runs the same body again; a failed download resumes its partial file.
        if (!jobId_.isEmpty() && onRetry_) onRetry_(jobId_);
    });
    failureRow->addWidget(retry_, 0, Qt::AlignTop);
    column->addWidget(failure_);
    // Needs the buttons and the error label, so it comes after all of them are made.
    retranslate();
    // With no job the whole line starts hidden.
    setJobs(std::nullopt, std::nullopt);
}

void SetupJobLine::setJobs(const std::optional<JobSnapshot>& active, const std::optional<JobSnapshot>& failed) {
    // An active job takes precedence: with active "a" and failed "b" the line shows "a", jobId_ is
    // "a" and the failure is forgotten until a later call passes it again.
    failed_ = active ? std::nullopt : failed;
    jobId_ = active ? active->id : failed_ ? failed_->id : QString();
    running_->setVisible(active.has_value());
    if (active) progress_->setJob(*active);
    // A snapshot passed as active that isJobActive does not accept still shows its progress, but
    // without a cancel.
    cancel_->setVisible(active && isJobActive(*active));
    failure_->setVisible(failed_.has_value());
    // Writes the error of the new failed job, so it must come after failed_ is set.
    retranslate();
    setVisible(active || failed_);
}

void SetupJobLine::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    cancel_->setText(l10n->cancelAction());
    retry_->setText(l10n->tryAgainAction());
    retry_->setToolTip(l10n->resumeOrRetryAction());
    // A job that failed without an error text gets the general status in the current language.
    // With no failed job the old text stays, unseen in the hidden row.
    if (failed_) error_->setText(failed_->error.value_or(l10n->jobFailedStatus()));
}

void SetupJobLine::changeEvent(QEvent* event) {
    // The texts are looked up from this widget, so a new parent can change them just as a new
    // language can.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
