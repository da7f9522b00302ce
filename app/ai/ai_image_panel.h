#pragma once
// The image panel of a project's AI tools: a prompt, an aspect ratio and an optional reference
// picture (a file, or the thumbnail of one of the project's sources) make a still image with the AI
// model; every image made for the project stays in the gallery below, newest first, from where it
// can be placed on a reel as an image overlay or shown in the file manager. UI thread.

#include "app/data/reel_repository.h"
#include "app/data/rows.h"
#include "app/data/watched_query.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace cutloom {

class EmptyStateView;
class LineClampLabel;
class ProviderContainer;
class SegmentedChoice;

// One entry of a choice list: the value it gives back, its title and, when set, a picture shown
// beside it (64 pixels wide, cropped to fill).
struct ChoiceListEntry {
    QString value;
    QString title;
    std::optional<QString> imagePath;
};

// The dialogs the panel opens; tests replace them so that nothing waits for a person.
struct AiImagePanelDialogs {
    // One picture file (png, jpg, jpeg, webp, under the given filter label); none when cancelled.
    std::function<QFuture<std::optional<QString>>(QWidget* parent, const QString& filterLabel)> chooseImageFile;
    // A titled list; the chosen entry's value, none when closed without a choice.
    std::function<QFuture<std::optional<QString>>(QWidget* parent, const QString& title,
                                                  const QList<ChoiceListEntry>& entries)>
        chooseEntry;
    // The system's dialogs for whatever is not set.
    AiImagePanelDialogs withDefaults() const;
};

// The titled list dialog (window-modal, answers when closed; Escape closes it without a choice).
QFuture<std::optional<QString>> showChoiceListDialog(QWidget* parent, const QString& title,
                                                     const QList<ChoiceListEntry>& entries);

// The image rows the gallery shows: kind "image" with an output file that exists, in the given order.
QList<GenerationRow> galleryImages(const QList<GenerationRow>& generations);

// The file name part of a path: after its last slash or backslash.
QString referenceFileName(const QString& path);

class AiImagePanelState : public QObject {
    Q_OBJECT
public:
    AiImagePanelState(ProviderContainer& container, Project project, AiImagePanelDialogs dialogs, QWidget* screen);

    const QString& prompt() const { return prompt_; }
    const QString& aspect() const { return aspect_; }
    const std::optional<QString>& referenceImage() const { return reference_; }
    bool busy() const { return busy_; }
    // Not busy and a prompt that is not blank.
    bool canGenerate() const { return !busy_ && !prompt_.trimmed().isEmpty(); }

    void setPrompt(const QString& prompt);
    void setAspect(const QString& aspect);
    void setReferenceImage(const std::optional<QString>& path);

    // The file dialog; a chosen file becomes the reference.
    QFuture<void> chooseImage();
    // The list of the project's source thumbnails (a notice when there is none); the chosen one
    // becomes the reference.
    QFuture<void> chooseFromVideo();
    // Asks for AI access, then makes the image; its generations row reaches the gallery. Every
    // failure is an error notice.
    QFuture<void> generate();

Q_SIGNALS:
    void changed();

private:
    bool shown() const;

    ProviderContainer& container_;
    Project project_;
    AiImagePanelDialogs dialogs_;
    QPointer<QWidget> screen_;
    QString prompt_;
    QString aspect_ = QStringLiteral("9:16");
    std::optional<QString> reference_;
    bool busy_ = false;
};

// One gallery tile: the image cropped to fill, its prompt, an "AI" badge and the actions.
class AiImageResultCard : public QWidget {
    Q_OBJECT
public:
    AiImageResultCard(ProviderContainer& container, Project project, GenerationRow row,
                      AiImagePanelDialogs dialogs = {}, QWidget* parent = nullptr);

    const GenerationRow& row() const { return row_; }
    LineClampLabel* promptLabel() const { return prompt_; }
    QToolButton* addToReelButton() const { return addToReel_; }
    QToolButton* showFileButton() const { return showFile_; }

    // The reel list dialog; the chosen reel gains the image as a 3-second Ken Burns overlay, then a
    // notice. True when stored; a failed store is an error notice.
    QFuture<bool> addToReel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshTexts();

    ProviderContainer& container_;
    Project project_;
    GenerationRow row_;
    AiImagePanelDialogs dialogs_;
    QWidget* image_;
    LineClampLabel* prompt_;
    QToolButton* addToReel_;
    QToolButton* showFile_;
};

class AiImagePanel : public QWidget {
    Q_OBJECT
public:
    AiImagePanel(ProviderContainer& container, Project project, AiImagePanelDialogs dialogs = {},
                 QWidget* parent = nullptr);

    AiImagePanelState* state() const { return state_; }
    QPlainTextEdit* promptField() const { return prompt_; }
    SegmentedChoice* aspectChoice() const { return aspect_; }
    QPushButton* chooseImageButton() const { return chooseImage_; }
    QPushButton* fromVideoButton() const { return fromVideo_; }
    // Hidden without a reference image.
    QWidget* referenceChip() const { return chip_; }
    QLabel* referenceChipLabel() const { return chipLabel_; }
    QToolButton* referenceChipDelete() const { return chipDelete_; }
    QPushButton* generateButton() const { return generate_; }
    QProgressBar* progressBar() const { return progress_; }
    const QList<AiImageResultCard*>& cards() const { return cards_; }
    EmptyStateView* emptyState() const { return empty_; }

    static constexpr int kTileWidth = 220;
    static constexpr int kTileHeight = 300;
    static constexpr int kGap = 8;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildGallery();
    void placeCards();

    ProviderContainer& container_;
    Project project_;
    AiImagePanelDialogs dialogs_;
    AiImagePanelState* state_;
    std::shared_ptr<WatchedQuery<QList<GenerationRow>>> generations_;
    QLabel* promptLabel_;
    QPlainTextEdit* prompt_;
    SegmentedChoice* aspect_;
    QPushButton* chooseImage_;
    QPushButton* fromVideo_;
    QWidget* chip_;
    QLabel* chipLabel_;
    QToolButton* chipDelete_;
    QPushButton* generate_;
    QLabel* hint_;
    QProgressBar* progress_;
    QWidget* galleryScroll_;
    QWidget* gallery_;
    QGridLayout* grid_;
    EmptyStateView* empty_;
    QList<AiImageResultCard*> cards_;
    QList<QString> shownIds_;
    int columns_ = 0;
};

}  // namespace cutloom
