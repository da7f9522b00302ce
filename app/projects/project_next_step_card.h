#pragma once
// The next-step card on top of the project page: where a project without reels stands on the way
// to its first reel (bring in media, transcribe it, cut reels from it with AI, then what follows)
// and the one action that moves it on. It follows the project's reels, sources and transcripts
// and the job queue, keeps no state beyond what it shows, and is hidden (taking no space) while
// those lists load and for as long as the project has a reel. UI thread.

#include "app/data/rows.h"
#include "app/ui/shared_controls.h"

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace cutloom {

class JobQueue;
class ProviderContainer;

// One step of the card: a 24-pixel circle (a check mark when done, the number otherwise, on the
// accent gradient when done or active) and the label.
class StepBadge : public QWidget {
    Q_OBJECT
public:
    StepBadge(int index, const QString& label, bool done, bool active, QWidget* parent = nullptr);
    int index() const { return index_; }
    const QString& label() const { return label_; }
    bool isDone() const { return done_; }
    bool isActive() const { return active_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    int index_;
    QString label_;
    bool done_;
    bool active_;
};

// The card's call to action: the shared gradient button.
class NextStepButton : public GradientActionButton {
    Q_OBJECT
public:
    NextStepButton(const QIcon& icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
};

class ProjectNextStepCard : public QWidget {
    Q_OBJECT
public:
    ProjectNextStepCard(ProviderContainer& container, Project project, QWidget* parent = nullptr);
    ~ProjectNextStepCard() override;
    void setProject(Project project);

    const Project& project() const { return project_; }
    ProviderContainer& container() const { return container_; }

    // What the card shows, decided from the lists and the queue.
    struct Shown {
        enum class Action { none, import, transcribe, aiClipping, progress };
        bool empty = true;
        int step = 0;  // 0 to 2
        Action action = Action::none;
        std::optional<MediaAsset> asset;  // what the transcribe or AI-clipping action works on
        qint64 percent = 0;               // of the first active transcription (Action::progress)
        bool operator==(const Shown&) const = default;
    };
    const Shown& shown() const { return shown_; }

    QList<StepBadge*> badges() const { return badges_; }
    // Null unless the action is a button.
    NextStepButton* actionButton() const { return button_; }
    // Null unless the card shows the transcription's progress.
    QLabel* progressLabel() const { return progress_; }

    // Asks which media files to import (the system's open-files dialog by default); an empty list
    // when none was chosen.
    using MediaFilePicker = std::function<QStringList(QWidget* parent)>;
    void setMediaFilePicker(MediaFilePicker picker) { picker_ = std::move(picker); }
    const MediaFilePicker& mediaFilePicker() const { return picker_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watch();
    Shown decide() const;
    void refresh(bool force = false);
    void rebuild();
    void runAction();

    ProviderContainer& container_;
    Project project_;
    std::shared_ptr<JobQueue> jobs_;
    struct Lists;
    std::unique_ptr<Lists> lists_;
    MediaFilePicker picker_;
    Shown shown_;
    bool built_ = false;
    QWidget* body_ = nullptr;
    QList<StepBadge*> badges_;
    NextStepButton* button_ = nullptr;
    QLabel* progress_ = nullptr;
};

// The extensions the media picker offers, lower case without the dot.
QStringList importableMediaExtensions();

// Lets the user pick media files and imports them into the card's project (copying them and
// transcribing them afterwards as the settings say). Completes when the import has finished or was
// not started (nothing chosen, or the card went away meanwhile). A failure is shown as an error
// notice; success shows nothing (the new tiles do).
QFuture<void> pickAndImportMedia(ProjectNextStepCard* card);

}  // namespace cutloom
