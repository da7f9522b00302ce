#pragma once
// The tool set-up screen: the last first-run stage of the start-up gate. Shows the transcription
// models (a WhisperModelRow each), the outside programs (a ToolStatusCard each: FFmpeg with its
// encoder check, whisper.cpp, yt-dlp) and the two folders (FoldersGroupCard); downloads a model or
// yt-dlp as download jobs (a running one can be cancelled from its row, a failed one shows its error
// there with a retry: the job panel is out of reach behind the start-up gate), lets the user point
// to an executable, and continues only while every tool is ready. A settings write that fails is
// shown as an error notice. The model files are looked at again whenever a models folder changes
// and whenever the window is activated, so a model put there by hand counts at once (offline, that
// is the only way in). UI thread; never waits for a job or a probe.

#include "app/model/enums.h"
#include "app/settings/tools_status.h"
#include "app/tools/job_queue.h"
#include "app/tools/path_chooser.h"
#include "app/tools/tool_providers.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QLabel;
class QPushButton;

namespace cutloom {

class BrandLogo;
class FfmpegCapabilitiesView;
class FoldersGroupCard;
class SettingsGroupCard;
class ShellSettings;
class ToolStatusCard;
class WhisperModelRow;

// The set-up screen's first choice of model: the stored one, except that base becomes small.
WhisperModel initialSetupModel(WhisperModel stored);

class ToolSetupScreen : public QWidget {
    Q_OBJECT
public:
    using Pick = PathPick;
    using Chooser = PathChooser;
    static QString chooserStartFolder(const QString& wanted) { return cutloom::chooserStartFolder(wanted); }

    ToolSetupScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    ~ToolSetupScreen() override;

    // The file chooser of the locate buttons and the folder chooser of the folders card.
    void setChooser(Chooser chooser);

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

    WhisperModelRow* modelRow(WhisperModel model) const { return models_.at(model); }
    ToolStatusCard* toolCard(Tool tool) const;
    FoldersGroupCard* foldersCard() const { return folders_; }
    FfmpegCapabilitiesView* encoderView() const { return encoderView_; }
    BrandLogo* brandLogo() const { return logo_; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void scheduleRefresh();
    void watchYtDlpUpToDate();
    // Watches the model store's folders (the nearest existing parent of one that is not there yet)
    // and the model files in them, whose writing a folder change does not show.
    void watchModelFolders();
    // Stores a setting; a write that fails is said on this screen.
    void store(const QString& key, const QString& value);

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
    QPointer<YtDlpUpToDate> upToDate_;
    QFileSystemWatcher* modelsWatcher_ = nullptr;

    BrandLogo* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    SettingsGroupCard* modelsCard_ = nullptr;
    std::map<WhisperModel, WhisperModelRow*> models_;
    SettingsGroupCard* toolsCard_ = nullptr;
    ToolStatusCard* ffmpeg_ = nullptr;
    ToolStatusCard* whisper_ = nullptr;
    ToolStatusCard* ytDlp_ = nullptr;
    FfmpegCapabilitiesView* encoderView_ = nullptr;
    FoldersGroupCard* folders_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* downloadMissing_ = nullptr;
    QPushButton* continue_ = nullptr;
};

}  // namespace cutloom
