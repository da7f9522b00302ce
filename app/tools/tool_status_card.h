#pragma once
// One outside program on the set-up screen: a green check or an orange warning, the program's name
// over what it is for (found) or what is wrong (missing), a green ready text when found with nothing
// else to show, then the card's action (a button or a text); under it, indented to the name, the
// progress of the program's download with a cancel, or its failure with a retry. UI thread.

#include "app/tools/job_queue.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace cutloom {

class SetupJobLine;

class ToolStatusCard : public QWidget {
    Q_OBJECT
public:
    enum class Action { none, button, text };
    struct State {
        bool found = false;
        QString foundText;
        std::optional<QString> missingText;  // none: the localised not-found text
        Action action = Action::none;
        QString actionLabel;                 // the button's label or the text
        std::optional<JobSnapshot> job;      // the program's queued or running download
        std::optional<JobSnapshot> failed;   // its newest download, when that failed
    };

    // `key` names the parts ("state-<key>", "action-<key>", …); the job callbacks get the job's id.
    ToolStatusCard(const QString& key, const QString& name, std::function<void()> onAction,
                   std::function<void(const QString& jobId)> onCancel = {},
                   std::function<void(const QString& jobId)> onRetry = {}, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* stateLabel() const { return text_; }
    QLabel* readyLabel() const { return ready_; }
    QPushButton* actionButton() const { return button_; }
    QLabel* actionText() const { return actionText_; }
    SetupJobLine* jobLine() const { return jobLine_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    State state_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* text_;
    QLabel* ready_;
    QPushButton* button_;
    QLabel* actionText_;
    SetupJobLine* jobLine_;
};

}  // namespace cutloom
