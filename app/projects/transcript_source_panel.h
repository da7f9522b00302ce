#pragma once
// The panel a media asset without a transcript shows: the three ways of giving it one (the subtitle
// file downloaded with the source, an SRT or WebVTT file the user picks, or an offline transcription
// with a chosen model and language). It only starts the work; WhisperService does it. The chosen
// model and language are the panel's own and never written to the settings. UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace cutloom {

class JobQueue;
class ProviderContainer;
class SourceOptionCard;

class TranscriptSourcePanel : public QWidget {
    Q_OBJECT
public:
    // Asks for a subtitle file; none when the dialog was cancelled.
    using FileChooser = std::function<std::optional<QString>(QWidget* parent)>;

    TranscriptSourcePanel(ProviderContainer& container, MediaAsset asset, QWidget* parent = nullptr);

    const MediaAsset& asset() const { return asset_; }
    WhisperModel chosenModel() const { return chosenModel_; }
    const QString& chosenLanguage() const { return chosenLanguage_; }
    // Null when the asset has no downloaded subtitle file (or it is gone).
    SourceOptionCard* sourceSubtitleCard() const { return sourceCard_; }
    SourceOptionCard* importCard() const { return importCard_; }
    SourceOptionCard* transcribeCard() const { return transcribeCard_; }
    QPushButton* useSourceButton() const { return useSource_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* transcribeButton() const { return transcribe_; }
    QComboBox* modelBox() const { return modelBox_; }
    QComboBox* languageBox() const { return languageBox_; }
    // Whether a transcription of this asset is queued or running.
    bool transcriptionBusy() const;

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    void importTranscriptFile();
    void useSourceSubtitle();
    void startTranscription();

protected:
    void changeEvent(QEvent* event) override;
    // Texts follow the catalogue of the scope the view is shown in.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();

    ProviderContainer& container_;
    MediaAsset asset_;
    std::shared_ptr<JobQueue> jobs_;
    WhisperModel chosenModel_ = WhisperModel::base;
    QString chosenLanguage_;
    FileChooser chooser_;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    SourceOptionCard* sourceCard_ = nullptr;
    SourceOptionCard* importCard_ = nullptr;
    SourceOptionCard* transcribeCard_ = nullptr;
    QPushButton* useSource_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* transcribe_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    QComboBox* modelBox_ = nullptr;
    QComboBox* languageBox_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace cutloom
