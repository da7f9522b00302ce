/*
 * Builds the exports page from two live sources: the job queue fills the card of active renders,
 * and the watched query of recent exports fills the history below it. A change signal leads to a
 * full rebuild of its own section from what the source holds then, so no row is patched in place.
 * The constructor lays out both sections, connects the sources and then fills the sections once
 * itself. Texts come from the localizations found through the widget, so the page and its rows
 * translate themselves again when shown and when the language changes. Rows do their button work
 * through ExportRowActions, whose gaps the page fills first.
 */
#include "app/publish/exports_screen.h"

#include "app/core/bidi_text.h"
#include "app/core/shared_functions.h"
#include "app/core/web_address.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/publish_glyphs.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_texts.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

const QString kSeparator = QStringLiteral(" • ");

// A rounded card on the page's background that holds rows one below the other.
QFrame* makeCard(const QString& objectName, QVBoxLayout*& rows) {
    auto* card = new QFrame();
    card->setObjectName(objectName);
    // The style names this one card by its object name. A plain QFrame rule would also reach the
    // labels inside, since QLabel is a QFrame, and give them the same background and rounded
    // corners.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                            .arg(objectName, theme::surface.name()));
    rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(0);
    return card;
}

QFrame* divider() {
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(theme::surfaceHigh.name()));
    return line;
}

QToolButton* rowButton(const QIcon& icon, const QString& objectName, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The registered launcher goes first. Without one, the desktop gets the link, but only after the
// web address test: the && stops other kinds of address before openUrl is called.
QFuture<bool> openInBrowser(const QUrl& link) {
    if (UrlLauncherPlugin* launcher = urlLauncherPlugin()) return launcher->launch(link);
    return QtFuture::makeReadyFuture(isWebAddress(link) && QDesktopServices::openUrl(link));
}

}  // namespace

QString exportHistorySubtitle(const ExportRow& row) {
    // The time and the path read left to right on a right-to-left page too (date before time).
    QString text = row.preset + kSeparator +
                   leftToRightIsolate(row.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // An empty path counts as no path, so the line never ends in a bare separator.
    if (row.localPath && !row.localPath->isEmpty()) text += kSeparator + displayPath(*row.localPath);
    return text;
}

// ---- ExportHistoryRow ----

ExportHistoryRow::ExportHistoryRow(const ExportWithReel& entry, ExportRowActions actions, QWidget* parent)
    : QWidget(parent), entry_(entry), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("exportHistoryRow"));
    const ExportRow& row = entry_.exportRow;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 8, 0, 8);
    line->setSpacing(12);

    // The comparison is exact: any other status, "rendered" included, gets the white "movie"
    // glyph.
    const bool uploaded = row.status == QLatin1String("uploaded");
    iconKind_ = uploaded ? QStringLiteral("cloud_done") : QStringLiteral("movie");
    auto* icon = plainLabel(this);
    icon->setObjectName(QStringLiteral("exportRowIcon"));
    icon->setPixmap(publishGlyph(iconKind_, uploaded ? theme::green : QColor(Qt::white)).pixmap(24, 24));
    line->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = new DirectionLabel(this);
    title_->setText(entry_.reel.title);
    title_->setObjectName(QStringLiteral("exportRowTitle"));
    QFont f = title_->font();
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    // A reel's title is free text. As plain text, a title such as "<b>one</b>" shows its tags
    // instead of turning bold.
    title_->setTextFormat(Qt::PlainText);
    // With the Ignored policy the label's own text width does not count, so a long title cannot
    // widen the row and push the buttons out; the label takes the width the stretch leaves it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    subtitle_ = new LineClampLabel(exportHistorySubtitle(row), 2, this);
    subtitle_->setObjectName(QStringLiteral("exportRowSubtitle"));
    subtitle_->setProperty("role", QStringLiteral("secondary"));
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);

    if (row.driveLink && !row.driveLink->isEmpty()) {
        const QString link = *row.driveLink;
        copyLink_ = rowButton(publishGlyph(QStringLiteral("link")), QStringLiteral("copyLinkButton"), this);
        openLink_ = rowButton(shellIcon(QStringLiteral("open_in_new")), QStringLiteral("openLinkButton"), this);
        line->addWidget(copyLink_);
        line->addWidget(openLink_);
        connect(copyLink_, &QToolButton::clicked, this, [this, link] {
            QGuiApplication::clipboard()->setText(link);
            showSnack(this, AppLocalizations::of(this)->linkCopied());
        });
        connect(openLink_, &QToolButton::clicked, this, [this, link] {
            const auto open = actions_.openLink;
            // A failed launch becomes false and the result is dropped, so no notice appears here;
            // the folder button reports its failures through runWithErrorNotice.
            open(QUrl(link)).onFailed([] { return false; });
        });
    }
    // The file is looked for when the row is built; a file deleted later loses its button at the
    // next rebuild.
    if (row.localPath && !row.localPath->isEmpty() && QFileInfo::exists(*row.localPath)) {
        const QString path = *row.localPath;
        folder_ = rowButton(shellIcon(QStringLiteral("folder_open")), QStringLiteral("showInFolderButton"), this);
        line->addWidget(folder_);
        connect(folder_, &QToolButton::clicked, this, [this, path] {
            const auto reveal = actions_.reveal;
            // The function and the path travel by value, so the work does not reach back into this
            // row, which a history rebuild may replace meanwhile.
            runWithErrorNotice(this, [reveal, path] { return reveal(path); });
        });
    }
    // Comes last because the tool tips go to buttons that exist only from here on.
    retranslate();
}

// Only the buttons need new texts: the title and the subtitle are built from the export itself,
// with a fixed date format.
void ExportHistoryRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ExportHistoryRow::showEvent(QShowEvent* event) {
    // Built before it joins the page: the page's language is known once shown.
    retranslate();
    QWidget::showEvent(event);
}

void ExportHistoryRow::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    // A button is null when the export has no link or no file on disk, so each is tested. The
    // buttons carry only an icon, so the tool tip doubles as the accessible name.
    if (copyLink_) {
        copyLink_->setToolTip(l10n->copyDriveLink());
        copyLink_->setAccessibleName(l10n->copyDriveLink());
    }
    if (openLink_) {
        openLink_->setToolTip(l10n->openInDrive());
        openLink_->setAccessibleName(l10n->openInDrive());
    }
    if (folder_) {
        const QString tip = l10n->revealFileIn(tooltexts::fileManagerName(*l10n));
        folder_->setToolTip(tip);
        folder_->setAccessibleName(tip);
    }
}

// ---- ExportsScreen ----

ExportsScreen::ExportsScreen(ProviderContainer& container, QWidget* parent, ExportRowActions actions)
    : QWidget(parent), container_(container), actions_(std::move(actions)) {
    // Filled in before the first rebuildHistory, which copies actions_ into the rows; calling an
    // empty std::function would throw at the click.
    if (!actions_.reveal) actions_.reveal = [](const QString& path) { return openInFileExplorer(path); };
    if (!actions_.openLink) actions_.openLink = openInBrowser;
    setObjectName(QStringLiteral("exportsScreen"));
    // A QWidget subclass does not paint a style sheet's background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#exportsScreen { background: %1; }").arg(theme::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("exportsAppBar"));
    auto* head = new QHBoxLayout(bar);
    head->setContentsMargins(16, 12, 16, 12);
    title_ = appBarTitle(bar);
    head->addWidget(title_);
    head->addStretch();
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("exportsList"));
    content->setStyleSheet(QStringLiteral("QWidget#exportsList { background: %1; }").arg(theme::background.name()));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // The header and the card share this one parent, so rebuildActive hides or shows both with a
    // single call.
    activeSection_ = new QWidget(content);
    activeSection_->setObjectName(QStringLiteral("activeRenders"));
    auto* active = new QVBoxLayout(activeSection_);
    active->setContentsMargins(0, 0, 0, 0);
    active->setSpacing(0);
    activeHeader_ = new SectionHeader(QString(), nullptr, activeSection_);
    active->addWidget(activeHeader_);
    active->addWidget(makeCard(QStringLiteral("activeRendersCard"), activeList_));
    column->addWidget(activeSection_);

    historyHeader_ = new SectionHeader(QString(), nullptr, content);
    column->addWidget(historyHeader_);
    history_ = new AsyncContent(content);
    history_->setObjectName(QStringLiteral("exportHistory"));
    column->addWidget(history_);
    // Takes up the spare height, so that a short page keeps its sections at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The page does not own the queue. queue_ becomes null should the queue go first, and
    // rebuildActive then shows no rows.
    queue_ = container_.read(jobQueueProvider).get();
    if (queue_) connect(queue_, &JobQueue::changed, this, &ExportsScreen::rebuildActive);
    // When the provider throws, recent_ stays null. rebuildHistory then returns at once, which
    // leaves the error set here on the page.
    try {
        recent_ = container_.read(recentExportsProvider);
    } catch (...) {
        history_->setError(std::current_exception());
    }
    if (recent_) connect(recent_.get(), &WatchedQueryBase::changed, this, &ExportsScreen::rebuildHistory);

    retranslate();
    // The signals tell of changes only, so the first contents are taken from the sources directly.
    rebuildActive();
    rebuildHistory();
}

void ExportsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The empty state takes its texts when it is built, so a new language needs a rebuild and
        // not just new headings.
        rebuildHistory();
    }
    QWidget::changeEvent(event);
}

void ExportsScreen::showEvent(QShowEvent* event) {
    // The page is built before it joins the tree; its scope's language is known once shown.
    retranslate();
    rebuildActive();
    rebuildHistory();
    QWidget::showEvent(event);
}

void ExportsScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->exportsTitle());
    activeHeader_->setTitle(l10n->inProgress());
    historyHeader_->setTitle(l10n->exportHistory());
}

void ExportsScreen::rebuildActive() {
    // takeAt hands over the layout item but not the widget in it, so each is disposed of
    // separately. The widget is hidden at once, so it does not show beside the new rows, and
    // deleted later, in case the rebuild was set off from within one of these rows.
    while (QLayoutItem* item = activeList_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int shown = 0;
    if (queue_) {
        for (const JobSnapshot& s : queue_->snapshots()) {
            if (!isActiveRenderJob(s)) continue;
            // The divider depends on the rows shown, not on the position in the queue: of three
            // snapshots where the first is not an active render, two rows and one divider remain.
            if (shown > 0) activeList_->addWidget(divider());
            // Made inside the card, so that the row reads the page's language from the start.
            activeList_->addWidget(new JobRowView(queue_, s, false, activeList_->parentWidget()));
            ++shown;
        }
    }
    activeSection_->setVisible(shown > 0);
}

void ExportsScreen::rebuildHistory() {
    // Decides in a fixed order: without a value, the error or the spinner; with a value, an error
    // of a later read still comes before the older list; then the empty state or the card of rows.
    if (!recent_) return;
    if (!recent_->hasValue()) {
        if (recent_->hasError()) {
            history_->setError(recent_->error());
        } else if (history_->shown() != AsyncContent::Shown::spinner) {
            // Reached only when the spinner is not up yet, so repeated signals before the first
            // value leave a running spinner alone.
            history_->setLoading();
        }
        return;
    }
    if (recent_->hasError()) {
        history_->setError(recent_->error());
        return;
    }
    const QList<ExportWithReel>& list = *recent_->value();
    const auto l10n = AppLocalizations::of(this);
    if (list.isEmpty()) {
        history_->setData(new EmptyStateView(shellIcon(QStringLiteral("ios_share")), l10n->noExportsYet(),
                                             l10n->exportProjectsReelsTab()));
        return;
    }
    QVBoxLayout* rows = nullptr;
    QFrame* card = makeCard(QStringLiteral("exportHistoryCard"), rows);
    int at = 0;
    for (const ExportWithReel& entry : list) {
        if (at++ > 0) rows->addWidget(divider());
        // The card itself must be the parent: historyRows looks only at the direct children of the
        // data view.
        rows->addWidget(new ExportHistoryRow(entry, actions_, card));
    }
    history_->setData(card);
}

QList<JobRowView*> ExportsScreen::activeRows() const {
    QList<JobRowView*> out;
    for (int i = 0; i < activeList_->count(); ++i) {
        // The dividers lie in the same layout; the cast gives null for them, which leaves the job
        // rows from top to bottom.
        if (auto* row = qobject_cast<JobRowView*>(activeList_->itemAt(i)->widget())) out << row;
    }
    return out;
}

QList<ExportHistoryRow*> ExportsScreen::historyRows() const {
    QWidget* data = history_->dataView();
    // A data view counts only while it is what the page shows, not while the spinner or an error
    // has its place.
    if (data == nullptr || history_->shown() != AsyncContent::Shown::data) return {};
    return data->findChildren<ExportHistoryRow*>(QString(), Qt::FindDirectChildrenOnly);
}

EmptyStateView* ExportsScreen::historyEmptyState() const {
    if (history_->shown() != AsyncContent::Shown::data) return nullptr;
    return qobject_cast<EmptyStateView*>(history_->dataView());
}

}  // namespace cutloom
