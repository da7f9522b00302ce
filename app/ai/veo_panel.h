#pragma once
// The video panel of a project's AI tools: a prompt, an aspect ratio and a length make a short
// b-roll clip with Veo. After a confirmation with the cost, the generation runs as a download job;
// the finished video becomes a source of the project and is analysed like an imported file. UI
// thread.

#include "app/data/rows.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace cutloom {

class ProjectJobsStrip;
class ProviderContainer;
class SegmentedChoice;

class VeoPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr double kDollarsPerSecond = 0.15;
    static constexpr int kMinSeconds = 4;
    static constexpr int kMaxSeconds = 8;

    VeoPanelState(ProviderContainer& container, Project project, QWidget* screen);

    const QString& prompt() const { return prompt_; }
    const QString& aspect() const { return aspect_; }
    int lengthSeconds() const { return length_; }
    bool canGenerate() const { return !prompt_.trimmed().isEmpty(); }

    void setPrompt(const QString& prompt);
    void setAspect(const QString& aspect);
    // Kept within 4..8.
    void setLengthSeconds(int seconds);

    // The dollars of `seconds` of video with two decimals ("1.20").
    static QString costText(int seconds);
    // "Veo: " and the prompt, cut to 40 characters and "…" when longer.
    static QString jobTitle(const QString& prompt);
    // "[AI] " and the prompt, cut to 50 characters when longer.
    static QString assetTitle(const QString& prompt);

    // Asks for AI access and for confirmation with the cost, then queues the generation as a
    // download job of the project. Prompt, aspect and length are taken when confirmed: the job
    // makes the video that was confirmed. The future ends once the job is queued (or nothing is).
    QFuture<void> generate();

Q_SIGNALS:
    void changed();

private:
    bool shown() const;

    ProviderContainer& container_;
    Project project_;
    QPointer<QWidget> screen_;
    QString prompt_;
    QString aspect_ = QStringLiteral("9:16");
    int length_ = kMaxSeconds;
};

class VeoPanel : public QWidget {
    Q_OBJECT
public:
    VeoPanel(ProviderContainer& container, Project project, QWidget* parent = nullptr);

    VeoPanelState* state() const { return state_; }
    QPlainTextEdit* promptField() const { return prompt_; }
    SegmentedChoice* aspectChoice() const { return aspect_; }
    QLabel* lengthLabel() const { return lengthLabel_; }
    QSlider* lengthSlider() const { return slider_; }
    QLabel* costLabel() const { return cost_; }
    QPushButton* generateButton() const { return generate_; }
    ProjectJobsStrip* jobStrip() const { return jobs_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ProviderContainer& container_;
    Project project_;
    VeoPanelState* state_;
    QLabel* promptLabel_;
    QPlainTextEdit* prompt_;
    SegmentedChoice* aspect_;
    QLabel* lengthLabel_;
    QSlider* slider_;
    QLabel* cost_;
    QPushButton* generate_;
    QLabel* hint_;
    ProjectJobsStrip* jobs_;
};

}  // namespace cutloom
