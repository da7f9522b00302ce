#pragma once
// The card of one project in the projects home's grid: the project's letter badge, its name (one
// line) and a menu button (rename, show in the file manager, delete), then at the bottom its root
// folder and how long ago it last changed. A click, Enter or Return opens the project's page; the
// menu opens from its button, or with the Menu key or Shift+F10 on the card. It keeps nothing but
// the row: the grid hands it the row again after every change. UI thread.

#include "app/data/rows.h"
#include "app/ui/shared_cards.h"

#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace cutloom {

class AppLocalizations;
class LetterAvatar;
class ProviderContainer;

// How long ago `time` was, as of `now`: just now under a minute (and for a time in the future),
// then whole minutes, hours, days under 30 days, else the day as day/month/year without leading
// zeros (in the local time zone).
QString formatUpdatedAgo(const AppLocalizations& l10n, const QDateTime& time, const QDateTime& now);
// The same as of the current time, in the catalogue of `context`.
QString formatUpdatedAgo(QWidget* context, const QDateTime& time);

// One line of a card's text.
using ProjectCardLine = ElidedLabel;

class ProjectCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 320;
    static constexpr int kHeight = 120;
    static constexpr int kPadding = 14;
    static constexpr int kRadius = 14;

    ProjectCard(ProviderContainer& container, Project project, QWidget* parent = nullptr);

    const Project& project() const { return project_; }
    void setProject(Project project);
    // Where notices of the card's actions go (a card can go away before its action ends): the
    // card itself unless the grid names something longer-lived.
    void setNoticeContext(QWidget* context) { noticeContext_ = context; }

    // Asks for the new name (the current one given); a non-empty answer renames the project.
    static QFuture<void> rename(ProjectCard* card, ProviderContainer& container);
    // Asks whether to delete the project and whether with its folder; deletes it as answered. A
    // deletion that is refused (a folder that is not the project's own) or that fails is an error
    // notice and is logged.
    static QFuture<void> confirmDelete(ProjectCard* card, ProviderContainer& container);
    // The delete question over `context`: none for cancel (or a closed dialog), false to keep the
    // folder, true to delete it with the project.
    static QFuture<std::optional<bool>> askDelete(QWidget* context, const QString& projectName);

    // The parts, for tests and the focus chain.
    LetterAvatar* avatar() const { return avatar_; }
    ProjectCardLine* nameLabel() const { return name_; }
    ProjectCardLine* folderLabel() const { return folder_; }
    QLabel* updatedLabel() const { return updated_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    QAction* renameAction() const { return renameAction_; }
    QAction* revealAction() const { return revealAction_; }
    QAction* deleteAction() const { return deleteAction_; }
    // Opens the menu under its button.
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void open();
    void retranslate();
    QWidget* noticeContext() const;

    ProviderContainer& container_;
    Project project_;
    QPointer<QWidget> noticeContext_;
    LetterAvatar* avatar_;
    ProjectCardLine* name_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* renameAction_;
    QAction* revealAction_;
    QAction* deleteAction_;
    ProjectCardLine* folder_;
    QLabel* updated_;
};

}  // namespace cutloom
