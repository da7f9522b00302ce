#pragma once
// The card of one reel in a project's clips tab: its kind's icon, title and summary (aspect, segment
// count, length), the video, rendered or draft chips, the button that shows the rendered file, and
// the menu of the reel (export, schedule, rename, duplicate, delete). The card stores nothing: a tap
// asks to open the reel, a menu entry is handed to handleReelCardMenu by whoever shows the card.
// UI thread.

#include "app/data/reel_repository.h"
#include "app/data/rows.h"

#include <QFrame>
#include <QFuture>
#include <QString>
#include <QStringList>

class QLabel;
class QMenu;
class QToolButton;

namespace cutloom {

class ProviderContainer;
class TagChip;

class ReelCard : public QFrame {
    Q_OBJECT
public:
    // The menu's entries, in their order.
    static const QStringList& menuValues();
    // Whether the reel counts as rendered: status "rendered", a last render path, and that file
    // exists. Reads the file system: call it off the UI thread.
    static bool renderFileExists(const ReelSummary& reel);

    // `renderFileExists`: what renderFileExists answered for this reel.
    ReelCard(Project project, ReelSummary reel, bool renderFileExists, QWidget* parent = nullptr);

    const Project& project() const { return project_; }
    const ReelSummary& reel() const { return reel_; }
    bool rendered() const { return rendered_; }
    // The location a tap opens: the editor for a video reel, the clipping workspace otherwise.
    QString openPath() const;

    // --- the views, as shown
    QLabel* iconLabel() const { return icon_; }
    // "video_collection" for a video reel, "smart_display" otherwise.
    QString iconName() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    // Null unless the reel is a video.
    TagChip* videoChip() const { return videoChip_; }
    // Both null unless rendered.
    TagChip* renderedChip() const { return renderedChip_; }
    QToolButton* revealButton() const { return reveal_; }
    // Null when rendered.
    TagChip* draftChip() const { return draftChip_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    // The menu's action of `value` (see menuValues); null for another value.
    QAction* menuAction(const QString& value) const;

Q_SIGNALS:
    void openRequested();
    void menuChosen(const QString& value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void reveal();

    Project project_;
    ReelSummary reel_;
    bool rendered_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    TagChip* videoChip_ = nullptr;
    TagChip* renderedChip_ = nullptr;
    QToolButton* reveal_ = nullptr;
    TagChip* draftChip_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
};

// Runs the menu entry `value` of the card, with `context` (the view that shows the card) for
// dialogs and notices:
//   "export"    the export dialog with the reel's draft (nothing when the reel is gone);
//   "schedule"  the schedule dialog for the reel as stored, without a day (nothing when the reel is
//               gone);
//   "rename"    asks for the title (the reel's as initial text); a non-empty answer is saved as it
//               came, which also turns a rendered reel back into a draft;
//   "duplicate" stores a copy (the list then shows it);
//   "delete"    asks, destructively, then deletes the reel.
// Any other value does nothing. A failure is logged and shown as an error notice; the future
// answers when the entry is done.
QFuture<void> handleReelCardMenu(ReelCard* card, QWidget* context, ProviderContainer& container, const QString& value);

}  // namespace cutloom
