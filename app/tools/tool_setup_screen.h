#pragma once
// The tool set-up screen: the last first-run stage of the start-up gate. Shows the transcription
// models, the outside programs (FFmpeg with its encoder check, whisper.cpp, yt-dlp) and the two
// folders; downloads a model or yt-dlp as download jobs (a running one can be cancelled from its
// row, a failed one shows its error there with a retry: the job panel is out of reach behind the
// start-up gate), lets the user point to an executable, and continues only while every tool is
// ready. UI thread; never waits for a job or a probe.

#include "app/model/enums.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace cutloom {

class GradientActionButton;
class ShellSettings;

// The set-up screen's first choice of model: the stored one, except that base becomes small.
WhisperModel initialSetupModel(WhisperModel stored);

class ToolSetupScreen : public QWidget {
    Q_OBJECT
public:
    enum class Pick { file, folder };
    // Asks the user for a file or a folder; none when cancelled.
    // `startIn` is the folder the chooser opens in (an existing one).
    using Chooser = std::function<std::optional<QString>(Pick pick, const QString& title, const QString& startIn)>;
    // The folder a chooser opens in: `wanted` when it exists, else its nearest existing parent, else home.
    static QString chooserStartFolder(const QString& wanted);

    ToolSetupScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    ~ToolSetupScreen() override;

    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    WhisperModel chosenModel() const { return chosen_; }
    void selectModel(WhisperModel model);
    void downloadModel(WhisperModel model);
    void startYtDlpUpdate();
    void chooseToolPath(Tool tool);
    void downloadMissing();
    void autoStart();
    void finishSetup();
    std::optional<JobSnapshot> activeJob(const QString& referenceKey, const std::optional<QString>& title = std::nullopt) const;
    // The newest job of the reference key (and title, when given) when it failed; none while a newer
    // one runs or the newest ended otherwise. Its row shows the error with a retry.
    std::optional<JobSnapshot> failedJob(const QString& referenceKey, const std::optional<QString>& title = std::nullopt) const;

    // The localised download title of a model's job.
    static QString modelJobTitle(WhisperModel model);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What a row shows of its download job: the progress with a cancel while it runs, the error with
    // a retry after it failed.
    struct JobLine {
        QProgressBar* progress = nullptr;
        QPushButton* cancel = nullptr;
        QWidget* failure = nullptr;
        QLabel* error = nullptr;
        QPushButton* retry = nullptr;
        QString jobId;  // the job the cancel or the retry acts on
    };
    struct ModelRow {
        QPushButton* select = nullptr;
        QLabel* name = nullptr;
        QLabel* size = nullptr;
        QLabel* badge = nullptr;
        QLabel* installed = nullptr;
        QPushButton* download = nullptr;
        JobLine job;
    };
    struct ToolCard {
        QLabel* name = nullptr;
        QLabel* description = nullptr;
        QLabel* state = nullptr;
        QPushButton* action = nullptr;
        JobLine job;
    };
    void build();
    void refresh();
    void scheduleRefresh();
    void lookUpYtDlpVersion();
    QWidget* card(const QString& objectName, QLabel** title, QLabel** description);
    QWidget* toolCard(const QString& key, ToolCard& card);
    // The progress and cancel go into `line`; the failure line is returned for the caller to place.
    // The buttons are flat like the row's own action when `flat`.
    QWidget* jobLine(QWidget* row, QHBoxLayout* line, const QString& key, JobLine& job, int indent, bool flat);
    void showJob(JobLine& job, const std::optional<JobSnapshot>& active, const std::optional<JobSnapshot>& failed);

    ProviderContainer& container_;
    std::function<void()> onDone_;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<JobQueue> jobs_;
    std::shared_ptr<ToolsStatusModel> status_;
    std::shared_ptr<FfmpegCapabilitiesState> capabilities_;
    Chooser chooser_;
    WhisperModel chosen_ = WhisperModel::small;
    bool autoStarted_ = false;
    bool refreshPending_ = false;
    std::optional<QString> ytDlpVersion_;
    std::optional<QString> latestTag_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* modelsTitle_ = nullptr;
    QLabel* modelsText_ = nullptr;
    std::map<WhisperModel, ModelRow> models_;
    QLabel* toolsTitle_ = nullptr;
    ToolCard ffmpeg_, whisper_, ytDlp_;
    QWidget* encoderView_ = nullptr;
    QLabel* encoderText_ = nullptr;
    QPushButton* encoderRetry_ = nullptr;
    QLabel* foldersTitle_ = nullptr;
    QLabel* foldersText_ = nullptr;
    QLabel* workDirLabel_ = nullptr;
    QLabel* workDirValue_ = nullptr;
    QPushButton* workDirChoose_ = nullptr;
    QLabel* exportDirLabel_ = nullptr;
    QLabel* exportDirValue_ = nullptr;
    QPushButton* exportDirChoose_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* downloadMissing_ = nullptr;
    QPushButton* continue_ = nullptr;
};

}  // namespace cutloom
