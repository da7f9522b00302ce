/*
 * Shows one reel as a clickable row and carries out what its menu offers. The card keeps its own
 * project and reel summary, and reports clicks, keys and menu choices as signals; revealing the
 * rendered file is the one task it starts itself. A free function takes a chosen menu value, asks
 * the user where needed, and reads or changes the stored reel through the repository. That work is
 * asynchronous, so it copies the summary first and watches whether the page still exists.
 */
#include "app/projects/reel_card.h"

#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/publish/schedule_dialogs.h"
#include "app/render/render_options_prompt.h"
#include "app/tools/tool_texts.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }


QString menuText(const AppLocalizations& l10n, const QString& value) {
    if (value == QLatin1String("export")) return l10n.exportEllipsis();
    if (value == QLatin1String("schedule")) return l10n.scheduleUpload();
    if (value == QLatin1String("rename")) return l10n.renameAction();
    if (value == QLatin1String("duplicate")) return l10n.duplicateAction();
    if (value == QLatin1String("delete")) return l10n.deleteAction();
    return value;
}

}  // namespace

// The order here is the menu's order, and handleReelCardMenu checks its input against this list. A
// new value needs a text in menuText and its own branch in that function, whose last part treats
// whatever is left as a delete.
const QStringList& ReelCard::menuValues() {
    static const QStringList values{QStringLiteral("export"), QStringLiteral("schedule"), QStringLiteral("rename"),
                                    QStringLiteral("duplicate"), QStringLiteral("delete")};
    return values;
}

bool ReelCard::renderFileExists(const ReelSummary& reel) {
    // The order matters: the optional is read once it is known to hold a path, and the disk is
    // asked last. A folder at that path does not count, nor does a file since removed.
    return reel.status == QLatin1String("rendered") && reel.lastRenderPath && !reel.lastRenderPath->isEmpty() &&
           QFileInfo(*reel.lastRenderPath).isFile();
}

// The render flag comes from the caller, so the disk is not read here. It fixes which chips are
// built; a reel rendered later needs a new card to show it.
ReelCard::ReelCard(Project project, ReelSummary reel, bool renderFileExists, QWidget* parent)
    : QFrame(parent), project_(std::move(project)), reel_(std::move(reel)), rendered_(renderFileExists) {
    setObjectName(QStringLiteral("reelCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card when the pointer enters or leaves; paintEvent relies on that for
    // its lighter look.
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(16);

    icon_ = plainLabel();
    icon_->setObjectName(QStringLiteral("reelIcon"));
    const QIcon glyph = reel_.kind == ReelKind::video ? shellIcon(QStringLiteral("video_collection"))
                                                      : shellIcon(QStringLiteral("smart_display"));
    icon_->setPixmap(glyph.pixmap(24, 24));
    icon_->setFixedSize(24, 24);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new DirectionLabel;
    title_->setText(reel_.title);
    title_->setObjectName(QStringLiteral("reelTitle"));
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    bold.setPixelSize(14);
    title_->setFont(bold);
    title_->setMinimumWidth(40);
    // Ignored makes the layout disregard the title's preferred width, so a long title gives way,
    // down to the minimum of 40, instead of pushing the chips and menu out.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_ = plainLabel();
    summary_->setObjectName(QStringLiteral("reelSummary"));
    summary_->setProperty("role", QStringLiteral("secondary"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(0);
    if (reel_.kind == ReelKind::video) {
        videoChip_ = new TagChip(QString(), theme::blue);
        videoChip_->setObjectName(QStringLiteral("videoChip"));
        trailing->addWidget(videoChip_, 0, Qt::AlignVCenter);
        trailing->addSpacing(6);
    }
    // A card gets either the rendered chip with the reveal button or the draft chip, so
    // retranslate has to test these pointers.
    if (rendered_) {
        renderedChip_ = new TagChip(QString(), theme::green);
        renderedChip_->setObjectName(QStringLiteral("renderedChip"));
        trailing->addWidget(renderedChip_, 0, Qt::AlignVCenter);
        reveal_ = new QToolButton;
        reveal_->setObjectName(QStringLiteral("revealButton"));
        reveal_->setIcon(shellIcon(QStringLiteral("folder_open")));
        reveal_->setAutoRaise(true);
        reveal_->setFocusPolicy(Qt::StrongFocus);
        connect(reveal_, &QToolButton::clicked, this, &ReelCard::reveal);
        trailing->addWidget(reveal_, 0, Qt::AlignVCenter);
    } else {
        draftChip_ = new TagChip(QString(), theme::secondaryText);
        draftChip_->setObjectName(QStringLiteral("draftChip"));
        trailing->addWidget(draftChip_, 0, Qt::AlignVCenter);
    }

    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("reelMenuButton"));
    menuButton_->setIcon(shellIcon(QStringLiteral("more_vert")));
    menuButton_->setAutoRaise(true);
    menuButton_->setFocusPolicy(Qt::StrongFocus);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("reelMenu"));
    for (const QString& value : menuValues()) {
        QAction* action = menu_->addAction(value);
        // The text changes with the language, so menuAction and retranslate identify an entry by
        // this data instead.
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] { Q_EMIT menuChosen(value); });
    }
    // Export waits for the export dialog of the publishing screens.
    menuAction(QStringLiteral("export"))->setEnabled(exportDialogAvailable());
    menuFollowsDirectionOf(menu_, menuButton_);
    menuButton_->setMenu(menu_);
    trailing->addWidget(menuButton_, 0, Qt::AlignVCenter);
    row->addLayout(trailing);

    retranslate();
}

QString ReelCard::openPath() const {
    return reel_.kind == ReelKind::video ? reelEditorPath(project_.id, reel_.id) : reelPath(project_.id, reel_.id);
}

QString ReelCard::iconName() const {
    return reel_.kind == ReelKind::video ? QStringLiteral("video_collection") : QStringLiteral("smart_display");
}

// Gives null for a value not in the menu. The constructor uses the result for the export entry
// unchecked, so that value has to stay in menuValues.
QAction* ReelCard::menuAction(const QString& value) const {
    for (QAction* action : menu_->actions()) {
        if (action->data().toString() == value) return action;
    }
    return nullptr;
}

void ReelCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    summary_->setText(
        l10n->segmentsSummary(label(reel_.aspect), reel_.segmentCount, formatTimeLabel(reel_.playedDurationMs, false)));
    if (videoChip_) videoChip_->setLabel(l10n->video());
    if (renderedChip_) renderedChip_->setLabel(l10n->renderedState());
    if (reveal_) reveal_->setToolTip(l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    if (draftChip_) draftChip_->setLabel(l10n->draft());
    for (QAction* action : menu_->actions()) action->setText(menuText(*l10n, action->data().toString()));
}

void ReelCard::reveal() {
    if (!reel_.lastRenderPath) return;
    const QString path = *reel_.lastRenderPath;
    runWithErrorNotice(this, [path] { return openInFileExplorer(path); });
}

void ReelCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ReelCard::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed widget gets the release even when the pointer has left it, so the position is
    // tested: pressing, dragging off the card and letting go opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT openRequested();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ReelCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ReelCard::changeEvent(QEvent* event) {
    // A card made before it was placed reads the page's language once it is placed.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QFrame::changeEvent(event);
}

void ReelCard::paintEvent(QPaintEvent*) {
    // An elevated card: a surface a step above the page, a faint border, lighter under the pointer.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the outline to pixel centres: on a card 300 wide, a pen of width 1 runs from 0.5 to
    // 299.5 and covers whole pixels, so it stays sharp.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, underMouse() ? 40 : 22), 1));
    p.setBrush(underMouse() ? theme::surfaceHigh : theme::surface);
    p.drawRoundedRect(shape, 12, 12);
    if (hasFocus()) theme::paintFocusRing(p, shape, 12);
}

// Does nothing for a null card or a value outside the menu. The branches chain their steps as
// futures, and unwrap turns a future of a future into one, so the returned future covers the later
// steps too.
QFuture<void> handleReelCardMenu(ReelCard* card, QWidget* context, ProviderContainer& container, const QString& value) {
    if (card == nullptr || !ReelCard::menuValues().contains(value)) return ready();
    // Copied because the card may be destroyed, say when the list is rebuilt, while a dialog or
    // the repository is still being waited for.
    const ReelSummary reel = card->reel();
    QPointer<QWidget> guard(context);
    // Continuations are bound to the application object, which outlives the page, so they run on
    // its thread even when the page has gone. Those that open a dialog over the page must
    // therefore test guard first.
    QObject* ui = QCoreApplication::instance();
    const auto repository = [&container] { return container.read(reelRepositoryProvider); };

    if (value == QLatin1String("schedule")) {
        // The schedule dialog plans the reel as it is stored now, starting tomorrow.
        ProviderContainer* providers = &container;
        return runLoggingErrors(context, [=] {
                   return repository()
                       ->findReel(reel.id)
                       .then(ui, [guard, providers](const std::optional<ReelRow>& row) {
                           // The reel may have been deleted or the page closed during the read;
                           // either way no dialog opens.
                           if (!row || !guard) return ready();
                           return showScheduleDialog(guard, *providers, *row);
                       })
                       .unwrap();
               })
            .then(ui, [](bool) {});
    }
    if (value == QLatin1String("export")) {
        return runLoggingErrors(context, [=] {
                   return repository()
                       ->loadDraft(reel.id)
                       .then(ui, [guard](const std::optional<ReelDraft>& draft) {
                           // The full draft is loaded because the card just holds a summary; the
                           // dialog takes a list, here of one.
                           if (!draft || !guard) return ready();
                           return showExportDialog(guard, {*draft});
                       })
                       .unwrap();
               })
            .then(ui, [](bool) {});
    }
    if (value == QLatin1String("duplicate")) {
        return runLoggingErrors(context, [=] { return repository()->duplicateReel(reel.id).then(ui, [](const ReelDraft&) {}); })
            .then(ui, [](bool) {});
    }
    const auto l10n = AppLocalizations::of(context);
    if (value == QLatin1String("rename")) {
        // Fetched before the prompt and captured by value, so the container is not needed again
        // after the wait.
        auto repo = repository();
        return showTextPrompt(context, l10n->renameReel(), QString(), reel.title)
            .then(ui,
                  [guard, repo, reel, ui](const std::optional<QString>& answer) -> QFuture<void> {
                      // No answer and an empty one are treated the same: the old title stays.
                      if (!answer || answer->isEmpty()) return ready();
                      const QString title = *answer;  // stored as it came from the prompt
                      return runLoggingErrors(guard, [repo, reel, title, ui] {
                                 // Loaded after the answer, not before, so edits saved while the
                                 // prompt was open survive and just the title is replaced. If no
                                 // draft is found, nothing is written.
                                 return repo->loadDraft(reel.id)
                                     .then(ui,
                                           [repo, title](const std::optional<ReelDraft>& draft) {
                                               if (!draft) return ready();
                                               return repo->saveDraft(draft->copyWith({.title = title}));
                                           })
                                     .unwrap();
                             })
                          .then(ui, [](bool) {});
                  })
            .unwrap();
    }
    // "delete"
    auto repo = repository();
    return showConfirmDialog(context, l10n->deleteReel(reel.title), l10n->renderedFilesNotDeleted(),
                             l10n->deleteAction(), true)
        .then(ui,
              [guard, repo, reel, ui](bool confirmed) -> QFuture<void> {
                  // Anything but a yes ends here, before the repository is asked to delete.
                  if (!confirmed) return ready();
                  return runLoggingErrors(guard, [repo, reel, ui] {
                             return repo->deleteReel(reel.id).then(ui, [](qint64) {});
                         })
                      .then(ui, [](bool) {});
              })
        .unwrap();
}

}  // namespace cutloom
