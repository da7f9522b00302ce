#pragma once
// The caption translation dialog: the target language (the ten by their own names, or one typed
// out), second caption or replace, the glossary, and while a run goes a progress bar with its text.
// It holds the editor's controller and the panel state; the dismiss button stops a run (the panel
// stays open) or closes the dialog. The captions inspector opens it with openCaptionTranslationPanel.
// UI thread only.

#include "app/editor/panels/captions/caption_translation_panel_state.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace cutloom {

class EditorController;
class LineClampLabel;
class SegmentedChoice;

class CaptionTranslationPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 380;

    CaptionTranslationPanel(EditorController* controller, CaptionTranslationServices services,
                            QWidget* parent = nullptr);
    ~CaptionTranslationPanel() override;

    CaptionTranslationPanelState* state() const { return state_; }
    QComboBox* languageList() const { return languages_; }
    QLineEdit* otherLanguageField() const { return other_; }
    SegmentedChoice* modeChoice() const { return mode_; }
    QLineEdit* glossaryField() const { return glossary_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* translateButton() const { return translate_; }

    // Escape and the window's close button: a running translation stops and stores nothing.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();

    CaptionTranslationPanelState* state_;
    QLabel* title_;
    QLabel* note_;
    QLabel* languageLabel_;
    QComboBox* languages_;
    QLineEdit* other_;
    SegmentedChoice* mode_;
    QLabel* glossaryLabel_;
    QLineEdit* glossary_;
    QLabel* glossaryHelp_;
    QProgressBar* progressBar_;
    QLabel* progressLabel_;
    QLabel* error_;
    QPushButton* dismiss_;
    QPushButton* translate_;
};

// Opens the dialog over `parent` for the controller's reel, with the application's services (the
// given ones stand in where set); it deletes itself when closed.
CaptionTranslationPanel* openCaptionTranslationPanel(QWidget* parent, EditorController* controller,
                                                     ProviderContainer& container,
                                                     CaptionTranslationServices overrides = {});
CaptionTranslationPanel* openCaptionTranslationPanel(QWidget* parent, EditorController* controller,
                                                     CaptionTranslationServices services);

}  // namespace cutloom
