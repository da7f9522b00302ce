#pragma once
// What the projects home shows while no project exists: a centred scrolling column with a heading
// and a line, three import cards of equal size side by side (a file from the computer, drawn
// highlighted; a video link; Google Drive), a hint that files can be dropped, the auto-transcribe
// switch card, the four workflow steps, and two text buttons (new empty project, restore a backup).
// The whole view takes dropped files: while files are dragged over it an accent frame lies 16 px
// inside its edges with a centred text, letting pointer events pass through. Each control runs one
// of the home's actions. UI thread.

#include "app/projects/projects_home_state.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace cutloom {

class AutoTranscribeToggle;
class ImportOptionCard;
class ProviderContainer;
class WorkflowStepsStrip;

class ProjectsStartView : public QWidget {
    Q_OBJECT
public:
    ProjectsStartView(ProviderContainer& container, ProjectsHomeActions actions, QWidget* parent = nullptr);

    bool isDragging() const { return dragging_; }

    // The parts, for tests and the screenshots.
    QLabel* heading() const { return heading_; }
    QLabel* line() const { return line_; }
    ImportOptionCard* uploadCard() const { return upload_; }
    ImportOptionCard* linkCard() const { return link_; }
    ImportOptionCard* driveCard() const { return drive_; }
    QLabel* hint() const { return hint_; }
    AutoTranscribeToggle* autoTranscribe() const { return autoTranscribe_; }
    WorkflowStepsStrip* steps() const { return steps_; }
    QPushButton* newProjectButton() const { return newProject_; }
    QPushButton* restoreButton() const { return restore_; }
    QWidget* dropFrame() const { return dropFrame_; }

Q_SIGNALS:
    void draggingChanged(bool dragging);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);
    void retranslate();

    ProjectsHomeActions actions_;
    bool dragging_ = false;
    QLabel* heading_ = nullptr;
    QLabel* line_ = nullptr;
    ImportOptionCard* upload_ = nullptr;
    ImportOptionCard* link_ = nullptr;
    ImportOptionCard* drive_ = nullptr;
    QLabel* hintIcon_ = nullptr;
    QLabel* hint_ = nullptr;
    AutoTranscribeToggle* autoTranscribe_ = nullptr;
    WorkflowStepsStrip* steps_ = nullptr;
    QPushButton* newProject_ = nullptr;
    QPushButton* restore_ = nullptr;
    QWidget* dropFrame_ = nullptr;
};

}  // namespace cutloom
