#pragma once
// One source of the AI clip suggestions: a row with a check box that selects the source, its
// numbered title and whether it has a transcript. A selected source without a transcript grows a
// second part under the row: the progress of its transcription while one is queued or running,
// otherwise the AiTranscriptionNotice, which says what is missing and transcribes the source (or
// takes the subtitle file downloaded with it) on the spot.
//
// The tile follows the job queue and rebuilds on its changes; it keeps no state beyond its input
// (the check box always shows the input's `selected`: a toggle calls back, and the owner answers
// with setInput). UI thread only.

#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/tools/job_queue.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace cutloom {

class LineClampLabel;
class ProviderContainer;
class ShellSettings;

struct AiSourceAssetTileInput {
    std::optional<int> number;  // the source's number among the usable sources, only with two or more
    MediaAsset asset;
    bool transcribed = false;
    bool selected = false;
};

// What the source lacks for a transcript and the one press that gives it one. Reads the settings
// (`whisper_model`, `whisper_language`), the whisper model store and the transcription service.
class AiTranscriptionNotice : public QWidget {
    Q_OBJECT
public:
    AiTranscriptionNotice(ProviderContainer& container, MediaAsset asset,
                          std::optional<QString> error = std::nullopt, QWidget* parent = nullptr);

    void setAsset(MediaAsset asset);
    // The error text of the source's failed transcription; none without one.
    void setError(std::optional<QString> error);
    const MediaAsset& asset() const { return asset_; }
    const std::optional<QString>& error() const { return error_; }

    // The subtitle file downloaded with the source: a path is set and a file exists there.
    bool hasSubtitleFile() const;
    // The installed model picked for the `whisper_model` setting (the setting's own when none is).
    WhisperModel model() const;
    bool modelInstalled() const;

    QLabel* iconLabel() const { return icon_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* button() const { return button_; }
    // The case colour: amber without an error, the theme's error colour with one.
    QColor caseColour() const;

    // Reads the settings, the files and the models again.
    void refresh();
    // The button's action: the subtitle file as the transcript when the notice offers it, otherwise
    // a transcription job with the chosen model and the `whisper_language` setting. Does nothing
    // while the button is off or the previous press has not answered. Failures show as an error
    // notice.
    void run();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ProviderContainer& container_;
    MediaAsset asset_;
    std::optional<QString> error_;
    std::shared_ptr<ShellSettings> settings_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* button_ = nullptr;
    enum class Case { none, subtitle, transcribe };
    Case shownCase_ = Case::none;  // what the button offers as last shown
    bool running_ = false;         // an import or a queueing has not answered yet
};

class AiSourceAssetTile : public QWidget {
    Q_OBJECT
public:
    AiSourceAssetTile(ProviderContainer& container, AiSourceAssetTileInput input, std::function<void(bool)> onToggle,
                      QWidget* parent = nullptr);

    void setInput(AiSourceAssetTileInput input);
    const AiSourceAssetTileInput& input() const;

    // The transcription the tile follows: the newest `transcribe` job of the asset (a retry started
    // from the notice, not the failed job it replaces); none without one.
    std::optional<JobSnapshot> transcriptionJob() const;

    QCheckBox* checkBox() const { return check_; }
    LineClampLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The part under the row (hidden unless selected and not transcribed).
    QWidget* details() const { return details_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* progressLabel() const { return progressLine_; }
    AiTranscriptionNotice* notice() const { return notice_; }

protected:
    void changeEvent(QEvent* event) override;
    // Texts follow the catalogue of the scope the tile is shown in.
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void scheduleRebuild();

    ProviderContainer& container_;
    AiSourceAssetTileInput input_;
    std::function<void(bool)> onToggle_;
    std::shared_ptr<JobQueue> jobs_;
    QCheckBox* check_ = nullptr;
    LineClampLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* details_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progressLine_ = nullptr;
    AiTranscriptionNotice* notice_ = nullptr;
    bool rebuildQueued_ = false;
};

// The line under a running transcription: the word for transcribing, the whole percentage with
// "%" while there is a progress, "• " and the message while there is one, joined by single spaces.
QString transcriptionProgressLine(const QString& transcribingWord, std::optional<double> progress,
                                  const std::optional<QString>& message);

}  // namespace cutloom
