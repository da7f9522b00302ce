#pragma once
// The audio section's group: the three whisper.cpp models with their install state, downloaded and
// removed as jobs, the strip of those downloads, and the default model and spoken language of
// transcription. It holds no state of its own: install states come from the model store, busy
// downloads from the job queue, chosen values from the settings. UI thread.

#include "app/model/enums.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace cutloom {

class JobQueue;
class ProjectJobsStrip;
class ProviderContainer;
class SettingsGroupView;
class SettingsListRow;
class ShellSettings;

class TranscriptionSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptionSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);

    SettingsListRow* modelRow(WhisperModel model) const { return rows_.at(model).row; }
    QPushButton* downloadButton(WhisperModel model) const { return rows_.at(model).download; }
    QPushButton* removeButton(WhisperModel model) const { return rows_.at(model).remove; }
    // Whether the row's leading icon shows the model as installed.
    bool showsInstalled(WhisperModel model) const { return rows_.at(model).installed; }
    QComboBox* modelBox() const { return modelBox_; }
    QComboBox* languageBox() const { return languageBox_; }
    ProjectJobsStrip* jobsStrip() const { return strip_; }

    void downloadWhisperModel(WhisperModel model);
    void removeWhisperModel(WhisperModel model);

protected:
    void changeEvent(QEvent* event) override;
    // Texts follow the catalogue of the scope the view is shown in.
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        SettingsListRow* row = nullptr;
        QPushButton* download = nullptr;
        QPushButton* remove = nullptr;
        bool installed = false;
    };
    void refresh();
    void scheduleRefresh();
    bool downloadBusy(WhisperModel model) const;

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<JobQueue> jobs_;
    SettingsGroupView* group_ = nullptr;
    std::map<WhisperModel, Row> rows_;
    ProjectJobsStrip* strip_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    QComboBox* modelBox_ = nullptr;
    QComboBox* languageBox_ = nullptr;
    bool refreshQueued_ = false;
};

// Registers the group as the audio section of the settings screen.
void registerTranscriptionSettings();

}  // namespace cutloom
