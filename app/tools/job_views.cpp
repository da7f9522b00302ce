/*
 * Builds the widgets that show job snapshots: a row for one job, a strip of rows for one reference
 * key, and a page of all jobs. A row copies its snapshot and picks its icon, texts and buttons
 * while it is constructed; nothing refreshes it later. The strip and the page therefore answer the
 * queue's changed() and a language change by discarding their rows and making new ones from fresh
 * snapshots. Queue buttons pass the job's id to the queue, and the view follows only when
 * changed() brings a rebuild. The queue is held by QPointer and tested before use, so the widgets
 * may outlive it.
 */
#include "app/tools/job_views.h"

#include "app/l10n/localizations.h"
#include "app/model/enum_display.h"
#include "app/core/bidi_text.h"
#include "app/core/provider_container.h"
#include "app/tools/job_queue.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/core/shared_functions.h"
#include "app/ui/theme.h"
#include "app/tools/tool_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <algorithm>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace cutloom {

namespace {
// The keys must match the strings iconKind returns. "cancelled" has no test of its own and takes
// the last glyph, as would an unknown or empty key.
QString glyphFor(const QString& kind) {
    if (kind == QLatin1String("paused")) return QStringLiteral("\u23F8");
    if (kind == QLatin1String("queued")) return QStringLiteral("\u23F1");
    if (kind == QLatin1String("running")) return QStringLiteral("\u27F3");
    if (kind == QLatin1String("done")) return QStringLiteral("\u2714");
    if (kind == QLatin1String("failed")) return QStringLiteral("\u2716");
    return QStringLiteral("\u2298");
}

// Fallback words for a job that has neither a pause, an error nor a message; see statusText.
QString statusLabel(JobStatus s) {
    switch (s) {
    case JobStatus::queued: return tooltexts::jobQueued();
    case JobStatus::running: return tooltexts::jobRunning();
    case JobStatus::done: return tooltexts::jobDone();
    case JobStatus::failed: return tooltexts::jobFailed();
    case JobStatus::cancelled: return tooltexts::cancelled();
    }
    return {};
}
}  // namespace

// snapshot_ is set in the initialiser list because iconKind and statusText read it in the body.
// The blocks below run in display order, since each appends to the layout and to controls_
// together.
JobRowView::JobRowView(JobQueue* queue, const JobSnapshot& s, bool compact, QWidget* parent)
    : QWidget(parent), queue_(queue), snapshot_(s) {
    setObjectName(QStringLiteral("job-") + s.id);
    auto* row = new QHBoxLayout(this);
    const int pad = compact ? 4 : 8;
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(compact ? 6 : 10);

    icon_ = plainLabel(glyphFor(iconKind()), this);
    icon_->setObjectName(QStringLiteral("statusIcon"));
    icon_->setFixedWidth(compact ? 18 : 24);
    icon_->setAlignment(Qt::AlignCenter);
    QFont iconFont = theme::symbolFont(icon_->font());  // the glyph takes the status colour
    // The scale follows the label's own size: a 10 pt font gives 11 pt in a compact row and 14 pt
    // in a full one.
    iconFont.setPointSizeF(iconFont.pointSizeF() * (compact ? 1.1 : 1.4));
    icon_->setFont(iconFont);
    // iconKind puts a pause before the status, so the pause is tested here too; otherwise a pause
    // glyph could be painted in the done colour.
    if (s.status == JobStatus::done && !s.pause) {
        icon_->setStyleSheet(QStringLiteral("color: %1;").arg(doneColor().name()));
    } else if (s.status == JobStatus::failed) {
        icon_->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor().name()));
    }
    // Top alignment keeps the glyph beside the title when the status text takes two lines.
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout();
    middle->setSpacing(2);
    auto* title = plainLabel(this);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    // The bold font must be set before this, as the cut is measured with the label's font. The
    // width is a fixed pixel limit, not the row's real width, so resizing the row does not cut the
    // title again.
    title->setText(title->fontMetrics().elidedText(s.title, Qt::ElideRight, compact ? 320 : 520));
    title->setToolTip(plainToolTip(s.title));
    middle->addWidget(title);

    // Two whole lines at most, the second cut with an ellipsis, the whole text its tool tip; plain
    // text, as error texts quote outside programs.
    status_ = new LineClampLabel(statusText(), 2, this);
    status_->setObjectName(QStringLiteral("status"));
    // The path is only a detail of the error, so without an error it is not shown.
    if (s.error && s.errorFile) status_->setToolTipDetail(displayPath(*s.errorFile));
    if (s.status == JobStatus::failed) {
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor().name()));
    }
    middle->addWidget(status_);

    // A paused job still has the status running and so keeps its bar. In other states bar_ stays
    // null.
    if (s.status == JobStatus::running) {
        middle->addSpacing(4);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("progress"));
        bar_->setTextVisible(false);
        bar_->setFixedHeight(compact ? 4 : 6);
        if (s.progress) {
            bar_->setRange(0, 1000);
            // Progress from 0 to 1 becomes a step out of 1000, so the bar moves in tenths of a
            // percent: 0.4567 gives 457.
            bar_->setValue(int(std::lround(*s.progress * 1000)));
        } else {
            bar_->setRange(0, 0);  // endless
        }
        if (s.pause) {
            bar_->setProperty("muted", true);
            bar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(mutedColor().name()));
        }
        middle->addWidget(bar_);
    }
    row->addLayout(middle, 1);

    if (s.status == JobStatus::running && s.progress) {
        // Rounds to the nearest whole number, so 0.996 already reads 100% while the job still
        // runs.
        auto* percent = plainLabel(QString::number(std::lround(*s.progress * 100)) + QLatin1Char('%'), this);
        percent->setObjectName(QStringLiteral("percent"));
        row->addWidget(percent);
        // The percentage is a label, not a button, so it is listed by hand and button("percent")
        // returns null.
        controls_ << QStringLiteral("percent");
    }
    // The click handlers need their own copy of the id: s refers to the caller's snapshot, which
    // may be gone by the time a button is clicked.
    const QString id = s.id;
    // Pause needs a running job with no pause, and resume needs a pause made by the user, so the
    // two never appear together. A job paused by a hold gets neither.
    if (s.pausable && s.status == JobStatus::running && !s.pause) {
        addButton(row, QStringLiteral("pause"), QStringLiteral("pause-") + id, QStyle::SP_MediaPause, tooltexts::tipPause());
        connect(buttons_[QStringLiteral("pause")], &QToolButton::clicked, this, [this, id] {
            if (queue_) queue_->setUserPaused(id, true);
        });
    }
    if (s.status == JobStatus::running && s.pause == JobPause::user) {
        addButton(row, QStringLiteral("resume"), QStringLiteral("resume-") + id, QStyle::SP_MediaPlay, tooltexts::tipResume());
        connect(buttons_[QStringLiteral("resume")], &QToolButton::clicked, this, [this, id] {
            if (queue_) queue_->setUserPaused(id, false);
        });
    }
    // The result is taken as a path if it converts to non-empty text; a done job without one gets
    // no button.
    if (s.status == JobStatus::done && s.result.isValid() && !s.result.toString().isEmpty()) {
        addButton(row, QStringLiteral("show-output"), QStringLiteral("show-output"), QStyle::SP_DirOpenIcon,
                  tooltexts::showInFileManager());
        const QString path = s.result.toString();
        // Only the path is captured, so this button works without the queue or the job's record.
        connect(buttons_[QStringLiteral("show-output")], &QToolButton::clicked, this, [path] { openInFileExplorer(path); });
    }
    // Retry belongs to failed and cancelled jobs, cancel to queued and running ones, so a row has
    // at most one of them and a done job has neither.
    if (s.status == JobStatus::failed || s.status == JobStatus::cancelled) {
        const bool render = s.kind == JobKind::render;
        QToolButton* retry =
            addButton(row, QStringLiteral("retry"), QStringLiteral("retry"), QStyle::SP_BrowserReload,
                      render ? defaultLocalizations()->renderAgainAction()
                             : s.kind == JobKind::download ? tooltexts::tipResumeOrRetry() : tooltexts::tipRetry());
        if (render) {
            // A render that did not finish is made again from the start: say so on the button.
            retry->setText(defaultLocalizations()->renderAgainAction());
            retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        connect(buttons_[QStringLiteral("retry")], &QToolButton::clicked, this, [this, id] {
            if (queue_) queue_->retry(id);
        });
    }
    if (s.status == JobStatus::queued || s.status == JobStatus::running) {
        addButton(row, QStringLiteral("cancel"), QStringLiteral("cancel"), QStyle::SP_DialogCloseButton, tooltexts::tipCancel());
        connect(buttons_[QStringLiteral("cancel")], &QToolButton::clicked, this, [this, id] {
            if (queue_) queue_->cancel(id);
        });
    }
}

namespace {
// The style's glyphs are drawn dark; on the dark pages they are repainted in the light text colour.
QIcon lightIcon(const QIcon& icon) {
    QPixmap pix = icon.pixmap(QSize(20, 20));
    QPainter p(&pix);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the fill takes
    // the shape of the glyph instead of covering the whole square.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pix.rect(), QColor(0xE8, 0xE8, 0xEE));
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pix);
}
}  // namespace

// `control` is the key in controls_ and buttons_, while `objectName` may also carry the job's id,
// as for pause and resume. Each key should be used once per row: a second use would replace the
// map entry but leave both buttons in the layout.
QToolButton* JobRowView::addButton(QLayout* layout, const QString& control, const QString& objectName,
                                   QStyle::StandardPixmap icon, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setIcon(lightIcon(style()->standardIcon(icon)));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    layout->addWidget(b);
    controls_ << control;
    buttons_[control] = b;
    return b;
}

// Returns null for a control this row does not have; find is used because operator[] would insert
// an entry and cannot be called on a const map.
QToolButton* JobRowView::button(const QString& control) const {
    auto it = buttons_.find(control);
    return it == buttons_.end() ? nullptr : it->second;
}

QStringList JobRowView::controls() const { return controls_; }

// A pause wins over the status, so a paused job whose status is running gives "paused".
QString JobRowView::iconKind() const {
    if (snapshot_.pause) return QStringLiteral("paused");
    switch (snapshot_.status) {
    case JobStatus::queued: return QStringLiteral("queued");
    case JobStatus::running: return QStringLiteral("running");
    case JobStatus::done: return QStringLiteral("done");
    case JobStatus::failed: return QStringLiteral("failed");
    case JobStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// The first match wins: user pause, hold, error, message, then the plain status word. A job paused
// while it has a message thus reads as paused. The remaining time is added to whichever text was
// chosen: with an estimate of 125 seconds, formatEta's "2:05" goes through jobRemaining and
// follows the dot.
QString JobRowView::statusText() const {
    QString first;
    if (snapshot_.pause == JobPause::user) {
        first = tooltexts::jobPaused();
    } else if (snapshot_.pause == JobPause::hold) {
        first = tooltexts::jobPausedOnBattery();
    } else if (snapshot_.error) {
        first = *snapshot_.error;
    } else if (snapshot_.message) {
        first = *snapshot_.message;
    } else {
        first = statusLabel(snapshot_.status);
    }
    if (snapshot_.eta) {
        return first + QStringLiteral(" · ") + tooltexts::jobRemaining(formatEta(*snapshot_.eta));
    }
    return first;
}

// ---- strip ----

ProjectJobsStrip::ProjectJobsStrip(JobQueue* queue, QString referenceKey, std::optional<std::set<JobKind>> kinds,
                                   QWidget* parent)
    : QWidget(parent), queue_(queue), referenceKey_(std::move(referenceKey)), kinds_(std::move(kinds)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    // A null queue is accepted: the strip then has no rows and rebuild hides it.
    if (queue_) {
        connect(queue_, &JobQueue::changed, this, &ProjectJobsStrip::rebuild);
    }
    rebuild();
}

void ProjectJobsStrip::rebuild() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion waits for the event loop because a rebuild may be running inside a click on
            // one of these rows' own buttons. Hiding the row first takes it off the screen at
            // once.
            w->deleteLater();
        }
        // takeAt hands over the layout item, which must be deleted here; that does not delete its
        // widget.
        delete item;
    }
    int shown = 0;
    std::set<JobKind> succeeded;
    if (queue_) {
        // For one kind, newest first, the order failed, done, failed shows only the first failure:
        // the done job enters `succeeded`, which then drops the older failure, and is itself
        // skipped by the status test.
        for (const JobSnapshot& s : queue_->snapshotsFor(referenceKey_)) {
            // No set means every kind is let through, while an empty set lets none through.
            if (kinds_ && !kinds_->count(s.kind)) continue;
            // Newest first: a job of the kind that finished well ends the failures before it.
            if (s.status == JobStatus::done) succeeded.insert(s.kind);
            if (s.status == JobStatus::failed && succeeded.count(s.kind)) continue;
            if (s.status != JobStatus::queued && s.status != JobStatus::running && s.status != JobStatus::failed) continue;
            layout_->addWidget(new JobRowView(queue_, s, true, this));
            // Counted after the row is added, so the loop stops with five rows and older jobs are
            // not looked at.
            if (++shown == 5) break;
        }
    }
    setVisible(shown > 0);
    // sizeHint depends on the rows, so the parent layout has to be told to ask again.
    updateGeometry();
}

void ProjectJobsStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// With no rows the strip asks for no space at all.
QSize ProjectJobsStrip::sizeHint() const { return rows().isEmpty() ? QSize(0, 0) : QWidget::sizeHint(); }

// Reads the layout rather than the child widgets, so rows that rebuild has removed but the event
// loop has not yet deleted are left out.
QList<JobRowView*> ProjectJobsStrip::rows() const {
    QList<JobRowView*> out;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* r = qobject_cast<JobRowView*>(layout_->itemAt(i)->widget())) out << r;
    }
    return out;
}

// ---- jobs screen ----

QString jobKindLabel(JobKind kind) { return displayName(kind); }

JobsScreen::JobsScreen(JobQueue* queue, QWidget* parent) : QWidget(parent), queue_(queue) {
    setObjectName(QStringLiteral("jobsScreen"));
    // A QWidget subclass needs this attribute for its style sheet background to be painted. The
    // selector names this object so that child widgets do not take the background too.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#jobsScreen { background: %1; }").arg(theme::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar: the title and, as its action, the clear button followed by a gap of 8.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("jobsAppBar"));
    auto* head = new QHBoxLayout(bar);
    head->setContentsMargins(16, 12, 8, 12);
    title_ = appBarTitle(bar);
    head->addWidget(title_);
    head->addStretch();
    clear_ = new QPushButton(shellIcon(QStringLiteral("clear_all"), theme::accent), QString(), bar);
    clear_->setObjectName(QStringLiteral("clearFinished"));
    clear_->setFlat(true);
    clear_->setCursor(Qt::PointingHandCursor);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (queue_) queue_->clearFinished();
    });
    head->addWidget(clear_);
    outer->addWidget(bar);

    body_ = new QStackedLayout();
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("jobsList"));
    content->setStyleSheet(QStringLiteral("QWidget#jobsList { background: %1; }").arg(theme::background.name()));
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(16, 16, 16, 16);
    list_->setSpacing(0);
    // This stretch stays the last item for the life of the page: it holds the rows at the top, and
    // rebuild counts on it when clearing and inserting.
    list_->addStretch();
    scroll_->setWidget(content);
    body_->addWidget(scroll_);
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("inbox"), Qt::white), QString(), QString(), nullptr, this);
    body_->addWidget(empty_);
    outer->addLayout(body_, 1);

    if (queue_) connect(queue_, &JobQueue::changed, this, &JobsScreen::rebuild);
    // Both calls come last, as they use the title, button, list and empty view made above, whose
    // texts are still blank here.
    retranslate();
    rebuild();
}

void JobsScreen::changeEvent(QEvent* event) {
    // retranslate renews the page's own texts; the rows fixed theirs when they were made, so they
    // have to be built again.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
    QWidget::changeEvent(event);
}

void JobsScreen::showEvent(QShowEvent* event) {
    // The page is built before it joins the tree; its scope's language is known once shown.
    retranslate();
    QWidget::showEvent(event);
}

void JobsScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->queueTitle());
    clear_->setText(l10n->clearFinished());
    empty_->setTitle(l10n->queueEmpty());
    empty_->setMessage(l10n->downloadsTranscriptsRendersShow());
}

void JobsScreen::rebuild() {
    // Takes items from the front until only the closing stretch is left.
    while (list_->count() > 1) {
        QLayoutItem* item = list_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<JobSnapshot> all = queue_ ? queue_->snapshots() : QList<JobSnapshot>();
    // `at` is the next layout position, dividers included, and stays before the stretch. Three
    // jobs give rows at 0, 2 and 4, dividers at 1 and 3, and the stretch at 5.
    int at = 0;
    for (const JobSnapshot& s : all) {
        if (at > 0) {
            auto* divider = new QFrame();
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(theme::surfaceHigh.name()));
            list_->insertWidget(at++, divider);
        }
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("jobsScreenRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto* kind = plainLabel(jobKindLabel(s.kind), row);
        kind->setObjectName(QStringLiteral("jobKind"));
        kind->setFixedWidth(120);
        QFont kf = kind->font();
        kf.setBold(true);
        kf.setPointSizeF(kf.pointSizeF() * 1.1);
        kind->setFont(kf);
        line->addWidget(kind, 0, Qt::AlignTop);
        // The job row must be a direct child of this wrapper, because rows() searches no deeper.
        line->addWidget(new JobRowView(queue_, s, false, row), 1);
        list_->insertWidget(at++, row);
    }
    // The cast gives both branches of the conditional one common pointer type.
    body_->setCurrentWidget(all.isEmpty() ? static_cast<QWidget*>(empty_) : scroll_);
    // Enabled as soon as one job is done, failed or cancelled; an empty list leaves it disabled.
    clear_->setEnabled(std::any_of(all.begin(), all.end(), [](const JobSnapshot& s) { return isJobFinished(s); }));
}

QList<JobRowView*> JobsScreen::rows() const {
    QList<JobRowView*> out;
    for (int i = 0; i < list_->count(); ++i) {
        // The stretch has no widget, and a divider has no JobRowView child, so both are passed
        // over.
        if (QWidget* w = list_->itemAt(i)->widget()) {
            if (auto* r = w->findChild<JobRowView*>(QString(), Qt::FindDirectChildrenOnly)) out << r;
        }
    }
    return out;
}

}  // namespace cutloom
