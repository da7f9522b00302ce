#pragma once
// The export dialog: one or more reels exported at once with one preset, one file-name pattern, a
// destination (a local folder, Google Drive, or both) and the side files written next to each
// video. Export stores the name pattern, hands the reels and an ExportRequest to the publish run
// (one render job per reel, not awaited) and closes with a notice; the dialog never waits for a
// render. The chosen folder is stored under `export_dir` as soon as it is picked, also when the
// dialog is then cancelled. UI thread only.

#include "app/core/provider_container.h"
#include "app/model/reel_draft.h"
#include "app/publish/export_preset.h"
#include "app/publish/publish_service.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace cutloom {

class ExportDialog;
class LineClampLabel;
class SectionHeader;

// What the dialog has chosen so far, and its actions.
class ExportDialogState : public QObject {
    Q_OBJECT
public:
    // Asks for a folder (none when cancelled), opening in `startIn`.
    using FolderPicker = std::function<QFuture<std::optional<QString>>(QWidget* parent, const QString& title,
                                                                      const QString& startIn)>;
    // Shows a folder in the file manager.
    using FolderOpener = std::function<QFuture<void>(const QString& path)>;

    ExportDialogState(ProviderContainer& container, ExportDialog* dialog);

    ExportPreset preset;
    bool keepLocalCopy = true;
    bool uploadToDrive = false;
    bool deleteLocalAfterUpload = false;
    bool withThumbnail = true;
    bool withSrt = true;
    bool withCaptionText = true;

    // The folder of `export_dir` (none when missing or empty), read on first use.
    const std::optional<QString>& exportFolder();
    // The stored `export_name_pattern` ("{reel}_{date}" when the key is missing), read on first use.
    const QString& namePatternText();
    void setNamePatternText(const QString& text);
    // Whether a Google account is signed in (an account still loading, or whose request failed,
    // is not).
    bool signedIn() const { return signedIn_; }
    // Export needs somewhere for the files to go.
    bool canExport() const { return keepLocalCopy || uploadToDrive; }
    // Every preset the dropdown lists: the built-ins, then the stored custom presets.
    QList<ExportPreset> listedPresets() const;
    // Selects the listed preset with that id; false (nothing changes) when none has it.
    bool selectPreset(const QString& id);
    // The request export hands to the publish run.
    ExportRequest request() const;

    // Shows the folder at once, then stores it under `export_dir` (an empty text for none).
    QFuture<void> saveExportDir(const std::optional<QString>& folder);
    // Asks for a folder starting at the shown one; a picked folder is saved.
    QFuture<void> pickFolder();
    QFuture<void> clearFolder();
    // Stores the trimmed name pattern, starts the publish run without waiting for it, closes the
    // dialog and shows how many exports were queued. A failure before the run starts (the settings
    // write, the publish service) is shown as an error notice and the dialog stays open.
    QFuture<void> startExport();
    // Asks a name and the preset's values, appends the preset to `export_presets` and, once stored,
    // selects it. A failed write is shown as an error notice and nothing is selected.
    QFuture<void> savePreset();
    // The dialog is closing: later answers of running actions are dropped.
    void dispose();

    bool exporting() const { return exporting_; }

    FolderPicker pickDirectory;  // default: the desktop's folder chooser
    FolderOpener revealFolder;   // default: openInFileExplorer

Q_SIGNALS:
    // Any part of the state changed; the dialog rebuilds what depends on it.
    void changed();

private:
    void readAccount();

    ProviderContainer& container_;
    QPointer<ExportDialog> dialog_;
    std::optional<std::optional<QString>> exportFolder_;
    std::optional<QString> namePattern_;
    bool signedIn_ = false;
    bool exporting_ = false;
    bool disposed_ = false;
};

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(ProviderContainer& container, QList<ReelDraft> reels, QWidget* parent = nullptr);
    ~ExportDialog() override;

    const QList<ReelDraft>& reels() const { return reels_; }
    ExportDialogState* state() const { return state_; }

    QLabel* titleLabel() const { return title_; }
    QComboBox* presetBox() const { return presetBox_; }
    QToolButton* savePresetButton() const { return savePreset_; }
    QLineEdit* namePatternField() const { return pattern_; }
    QLabel* namePatternHelp() const { return patternHelp_; }
    QCheckBox* keepLocalBox() const { return keepLocal_; }
    QFrame* folderBox() const { return folderBox_; }
    LineClampLabel* folderPathLabel() const { return folderPath_; }
    QPushButton* pickFolderButton() const { return pickFolder_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* clearFolderButton() const { return clearFolder_; }
    QLabel* folderNote() const { return folderNote_; }
    QCheckBox* uploadBox() const { return upload_; }
    QLabel* uploadSubtitle() const { return uploadSubtitle_; }
    QCheckBox* deleteAfterUploadBox() const { return deleteAfter_; }
    QCheckBox* thumbnailBox() const { return thumbnail_; }
    QCheckBox* srtBox() const { return srt_; }
    QCheckBox* captionTextBox() const { return captionText_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exportButton() const { return export_; }

    // Lists the presets again (built-ins and the stored custom ones) with the selected one chosen.
    void rebuildPresets();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void followPageDirection();
    void retranslate();
    // Brings every control in line with the state.
    void refresh();

    QList<ReelDraft> reels_;
    ExportDialogState* state_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* presetLabel_ = nullptr;
    QComboBox* presetBox_ = nullptr;
    QToolButton* savePreset_ = nullptr;
    QLabel* patternLabel_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QLabel* patternHelp_ = nullptr;
    SectionHeader* destination_ = nullptr;
    QCheckBox* keepLocal_ = nullptr;
    QFrame* folderBox_ = nullptr;
    LineClampLabel* folderPath_ = nullptr;
    QPushButton* pickFolder_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* clearFolder_ = nullptr;
    QLabel* folderNote_ = nullptr;
    QCheckBox* upload_ = nullptr;
    QLabel* uploadSubtitle_ = nullptr;
    QWidget* deleteRow_ = nullptr;
    QCheckBox* deleteAfter_ = nullptr;
    SectionHeader* sideFiles_ = nullptr;
    QCheckBox* thumbnail_ = nullptr;
    QCheckBox* srt_ = nullptr;
    QCheckBox* captionText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
};

// Makes showExportDialog open ExportDialog over the container's services.
void registerExportDialog(ProviderContainer& container);

}  // namespace cutloom
