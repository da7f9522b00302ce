/*
 * Builds a project's card, turns mouse and key input into navigation or a menu, and runs the
 * rename and delete dialogs. The row in project_ is the one source of the shown texts: setProject
 * swaps it and retranslate writes it into the labels and actions. Rename and delete are chains of
 * futures that copy the row and the notice widget before their dialog opens, so they do not need
 * the card afterwards. They change the repository only; the card's own texts change when
 * setProject brings a new row.
 */
#include "app/projects/project_card.h"

#include "app/core/bidi_text.h"
#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/projects/dialog_answer.h"
#include "app/tools/tool_texts.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "app/ui/letter_avatar.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace cutloom {

// Each limit is tested from the smallest up, and the integer division rounds down: 119 seconds are
// 119,000 ms, and 119,000 / 60,000 gives 1 minute; 90 minutes pass the hour limit and give 1 hour.
// A time later than `now` has a negative age, which the first test catches.
QString formatUpdatedAgo(const AppLocalizations& l10n, const QDateTime& time, const QDateTime& now) {
    const qint64 ageMs = time.msecsTo(now);
    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    if (ageMs < minute) return l10n.justNow();
    if (ageMs < hour) return l10n.minutesAgo(ageMs / minute);
    if (ageMs < day) return l10n.hoursAgo(ageMs / hour);
    // 30 * day is 2,592,000,000 ms, more than a 32-bit int holds, so these constants must stay
    // qint64. An age of exactly 30 days already falls through to the date.
    if (ageMs < 30 * day) return l10n.daysAgo(ageMs / day);
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString formatUpdatedAgo(QWidget* context, const QDateTime& time) {
    return formatUpdatedAgo(*AppLocalizations::of(context), time, QDateTime::currentDateTime());
}

// The container is kept by reference and must outlive the card. The part pointers have no initial
// value, so retranslate(), which writes to nearly all of them, may run only once the labels, the
// button and the menu actions exist.
ProjectCard::ProjectCard(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("projectCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card when the pointer enters or leaves; paintEvent picks the surface
    // colour from underMouse().
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setMaximumWidth(kMaxWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    avatar_ = new LetterAvatar(project_.name);
    top->addWidget(avatar_, 0, Qt::AlignVCenter);
    top->addSpacing(10);
    name_ = new ProjectCardLine;
    name_->setObjectName(QStringLiteral("projectCardName"));
    QFont nameFont = name_->font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    top->addWidget(name_, 1, Qt::AlignVCenter);
    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("projectCardMenuButton"));
    menuButton_->setIcon(shellIcon(QStringLiteral("more_vert")));
    menuButton_->setIconSize(QSize(20, 20));
    menuButton_->setAutoRaise(true);
    menuButton_->setFocusPolicy(Qt::StrongFocus);
    menuButton_->setCursor(Qt::PointingHandCursor);
    top->addWidget(menuButton_, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addStretch(1);
    folder_ = new ProjectCardLine;
    folder_->setObjectName(QStringLiteral("projectCardFolder"));
    folder_->setColour(theme::secondaryText);
    // Cut at its start: the folder's own name (with the " (2)" that tells two projects of one name
    // apart) stays in view; the work folder before it is the same on every card.
    folder_->setElideMode(Qt::ElideLeft);
    QFont small = folder_->font();
    small.setPixelSize(12);
    folder_->setFont(small);
    column->addWidget(folder_);
    column->addSpacing(4);
    updated_ = plainLabel();
    updated_->setObjectName(QStringLiteral("projectCardUpdated"));
    // HexArgb keeps the alpha in the colour's name: white at alpha 110 becomes #6effffff. The
    // plain name() would drop it and give solid white.
    updated_->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(QColor(255, 255, 255, 110).name(QColor::HexArgb)));
    column->addWidget(updated_);
    // Presses on these parts go through to the card, so a click on the name or the folder opens
    // the project too. The menu button is left out because it needs its own clicks.
    for (QWidget* w : {static_cast<QWidget*>(avatar_), static_cast<QWidget*>(name_), static_cast<QWidget*>(folder_),
                       static_cast<QWidget*>(updated_)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("projectCardMenu"));
    menuFollowsDirectionOf(menu_, this);
    // The actions start without text; retranslate() words them, so a language change needs no new
    // menu.
    renameAction_ = menu_->addAction(shellIcon(QStringLiteral("edit")), QString());
    renameAction_->setObjectName(QStringLiteral("rename"));
    revealAction_ = menu_->addAction(shellIcon(QStringLiteral("folder_open")), QString());
    revealAction_->setObjectName(QStringLiteral("reveal"));
    menu_->addSeparator();
    deleteAction_ = menu_->addAction(shellIcon(QStringLiteral("close"), theme::error), QString());
    deleteAction_->setObjectName(QStringLiteral("delete"));
    connect(menuButton_, &QToolButton::clicked, this, &ProjectCard::openMenu);
    ProviderContainer* c = &container_;
    connect(renameAction_, &QAction::triggered, this, [this, c] { rename(this, *c); });
    connect(revealAction_, &QAction::triggered, this, [this] {
        // The path is copied at the click, so the task does not depend on the card or on a later
        // row.
        const QString root = project_.rootPath;
        runLoggingErrors(noticeContext(), [root] { return openInFileExplorer(root); });
    });
    connect(deleteAction_, &QAction::triggered, this, [this, c] { confirmDelete(this, *c); });
    retranslate();
}

// The avatar takes its name here because retranslate() does not touch it; both calls are needed
// for a renamed project.
void ProjectCard::setProject(Project project) {
    project_ = std::move(project);
    avatar_->setName(project_.name);
    retranslate();
}

// The QPointer turns null when the named widget is destroyed, and the card itself then takes its
// place. The cast is there because this method is const while its callers need a widget they can
// change.
QWidget* ProjectCard::noticeContext() const {
    return noticeContext_ ? noticeContext_.data() : const_cast<ProjectCard*>(this);
}

// Left to right, the menu's right edge is lined up with the button's: with the button's corner at
// x 500 and a menu 180 wide, it opens at x 320. Right to left, it starts from the button's left
// corner. The menu is polished first so that sizeHint() already counts its style.
void ProjectCard::openMenu() {
    const QPoint at = isRightToLeft() ? menuButton_->rect().bottomLeft() : menuButton_->rect().bottomRight();
    QPoint global = menuButton_->mapToGlobal(at);
    menu_->ensurePolished();
    if (!isRightToLeft()) global.rx() -= menu_->sizeHint().width();
    menu_->popup(global);
}

void ProjectCard::open() { container_.read(appNavigatorProvider)->go(projectPath(project_.id)); }

// The card may be destroyed while the prompt is open, so the row, the container's address and a
// guarded notice widget are taken from it beforehand. The continuation runs in the application
// object's thread and returns a future itself, hence the unwrap(): the result ends only after the
// repository has answered.
QFuture<void> ProjectCard::rename(ProjectCard* card, ProviderContainer& container) {
    const auto l10n = AppLocalizations::of(card);
    const Project project = card->project();
    QPointer<QWidget> context = card->noticeContext();
    ProviderContainer* c = &container;
    return showTextPrompt(card, l10n->renameProject(), l10n->projectName(), project.name, l10n->renameAction())
        .then(QCoreApplication::instance(),
              [context, c, project](const std::optional<QString>& answer) -> QFuture<void> {
                  // No answer, an empty name or a notice widget that has gone ends the chain
                  // without touching the repository.
                  if (!answer || answer->isEmpty() || !context) return QtFuture::makeReadyFuture();
                  const QString name = *answer;
                  return runLoggingErrors(context, [c, project, name] {
                             return c->read(projectRepositoryProvider)->rename(project.id, name).then([](qint64) {});
                         })
                      .then([](bool) {});
              })
        .unwrap();
}

// Only builds and opens the question; the deletion is left to confirmDelete. The result has three
// states, so a caller must tell an empty optional (cancelled) from one that holds false (keep the
// folder).
QFuture<std::optional<bool>> ProjectCard::askDelete(QWidget* context, const QString& projectName) {
    const auto l10n = AppLocalizations::of(context);
    auto* dialog = new QDialog(dialogParent(context));
    dialog->setObjectName(QStringLiteral("deleteProjectDialog"));
    dialog->setWindowTitle(l10n->deleteNameQuestion(projectName));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto* heading = plainLabel(l10n->deleteNameQuestion(projectName));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("role", QStringLiteral("subtitle"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* message = plainLabel(l10n->projectWillBeRemoved());
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setWordWrap(true);
    message->setMinimumWidth(420);
    column->addWidget(message);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(l10n->cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("flat", true);
    auto* keep = new QPushButton(l10n->deleteKeepFiles());
    keep->setObjectName(QStringLiteral("keepFolderButton"));
    keep->setProperty("flat", true);
    auto* withFolder = new QPushButton(l10n->deleteWithFiles());
    withFolder->setObjectName(QStringLiteral("deleteFolderButton"));
    withFolder->setProperty("role", QStringLiteral("destructive"));
    // Enter alone must never delete files: the safe answer is the default.
    cancel->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(keep);
    actions->addWidget(withFolder);
    column->addLayout(actions);
    // The answer starts empty and is shared by the click handlers and the reader given to
    // openForAnswer, because this function returns before the user has chosen. Cancel only rejects
    // and so leaves it empty; the other two buttons store their value before accept() ends the
    // dialog.
    auto answer = std::make_shared<std::optional<bool>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(keep, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->accept();
    });
    QObject::connect(withFolder, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    auto result = openForAnswer<bool>(dialog, context, [answer] { return *answer; });
    // In a QDialog a focused push button takes over as the default one, so Cancel needs the focus
    // as well as setDefault() for Enter to land on it.
    cancel->setFocus();
    return result;
}

QFuture<void> ProjectCard::confirmDelete(ProjectCard* card, ProviderContainer& container) {
    const Project project = card->project();
    QPointer<QWidget> context = card->noticeContext();
    ProviderContainer* c = &container;
    return askDelete(card, project.name)
        .then(QCoreApplication::instance(),
              [context, c, project](const std::optional<bool>& withFolder) -> QFuture<void> {
                  // This tests whether there is an answer, not its value: "keep the files" is an
                  // optional holding false and must still go on to deleteProject, with deleteFiles
                  // false.
                  if (!withFolder || !context) return QtFuture::makeReadyFuture();
                  const bool deleteFiles = *withFolder;
                  return runLoggingErrors(context, [c, project, deleteFiles] {
                             return c->read(projectRepositoryProvider)->deleteProject(project.id, deleteFiles);
                         })
                      .then([](bool) {});
              })
        .unwrap();
}

// Rewrites every text that depends on the row or the language. The age is worked out only here, so
// it moves on when a new row, language or parent leads to a call, not with the clock.
void ProjectCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    name_->setText(project_.name);
    // The folder reads left to right on every page, also after a name in Arabic letters.
    folder_->setText(displayPath(project_.rootPath));
    updated_->setText(l10n->modifiedAt(formatUpdatedAgo(this, project_.updatedAt)));
    setAccessibleName(project_.name);
    menuButton_->setAccessibleName(project_.name);
    renameAction_->setText(l10n->renameAction());
    revealAction_->setText(l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    deleteAction_->setText(l10n->deleteAction());
}

void ProjectCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the outline inside the widget: a pen one pixel wide is centred on
    // the edge and reaches half a pixel beyond it.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A soft shadow under an elevated surface.
    p.setPen(Qt::NoPen);
    // The shadow is drawn first and two pixels lower, so the box painted over it leaves only its
    // lower rim in view.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(box.translated(0, 2), kRadius, kRadius);
    p.setBrush(underMouse() ? theme::surfaceHigh : theme::surface);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), kRadius);
}

// The card opens on release, and only with the pointer still inside: sliding off before letting go
// cancels the click.
void ProjectCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ProjectCard::keyPressEvent(QKeyEvent* event) {
    // A held key sends repeats; without this test, one long press would open the project again and
    // again.
    if (event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        event->accept();
        open();
        return;
    }
    // The modifiers must equal Shift exactly, so Ctrl+Shift+F10 is passed on to the base class.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The catalogue is looked up from the widget, so a card that gets a new parent is worded again,
// just as after a language change.
void ProjectCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

// The focus ring is painted from hasFocus(), so gaining or losing the focus asks for a repaint.
void ProjectCard::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ProjectCard::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace cutloom
