#pragma once
// The text-to-speech dialog: a typed script spoken by one of Gemini's eight prebuilt voices, with an
// optional speaking-style instruction, stored in the audio library as a "voiceOver" entry
// (generateVoiceOver: the same script, voice and style are asked for only once while the file
// exists). It closes with the entry, the trimmed script and whether the script should also go on
// screen as text. A refusal of AI access or a failed request stays on the dialog as plain text with
// everything typed kept, and generate can be pressed again. UI thread only.

#include "app/ai/ai_access.h"
#include "app/data/rows.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace cutloom {

class AppLocalizations;
class ProviderContainer;

struct TtsVoice {
    QString value;  // the speech model's prebuilt voice name, sent as it is
    QString label;  // shown in the drop-down: the name and its tone in `l10n`'s language
};

// The eight voices, "Kore" first.
QList<TtsVoice> ttsVoices(const AppLocalizations& l10n);

struct TtsResult {
    AudioLibraryRow entry;
    QString script;  // trimmed
    bool addAsText = true;
};

class TextToSpeechDialog : public QDialog {
    Q_OBJECT
public:
    struct Services {
        // Whether AI may run now (aiAccessProvider).
        std::function<QFuture<AiAccess>()> access;
        // The library entry of the speech (generateVoiceOver on the application's library).
        std::function<QFuture<AudioLibraryRow>(const Gemini& client, const QString& style, const QString& script,
                                               const QString& voice)>
            synthesize;
    };

    // The application's: aiAccessProvider and generateVoiceOver on audioLibraryServiceProvider.
    static Services applicationServices(ProviderContainer& container);

    explicit TextToSpeechDialog(Services services, QWidget* parent = nullptr);

    // Opens the dialog window-modal over the context; the result when it closes after a
    // generation, none when cancelled.
    static QFuture<std::optional<TtsResult>> ask(QWidget* context, Services services);

    // The generate button: asks for access, then for the speech; one request at a time.
    QFuture<void> generate();

    bool isGenerating() const { return generating_; }
    const QString& voice() const { return voice_; }
    void setVoice(const QString& voice);
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<TtsResult>& result() const { return result_; }

    // Fills the speaking-style field with the catalogue's default instruction (which names the
    // page's language), once per dialog: later runs, after a change of language among them, leave
    // the field as the user edited it. Runs when the dialog is made and on every language change.
    void presetStyleText();
    bool styleTextPreset() const { return styleTextPreset_; }

    // The parts (tests, screenshots).
    QPlainTextEdit* scriptField() const { return script_; }
    QComboBox* voiceBox() const { return voices_; }
    QLineEdit* styleField() const { return style_; }
    QCheckBox* addAsTextBox() const { return addAsText_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QProgressBar* progressBar() const { return progress_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void showError(const std::optional<QString>& text);

    Services services_;
    QString voice_ = QStringLiteral("Kore");
    bool generating_ = false;
    bool styleTextPreset_ = false;
    std::optional<QString> error_;
    std::optional<TtsResult> result_;
    QLabel* scriptLabel_ = nullptr;
    QPlainTextEdit* script_ = nullptr;
    QLabel* voiceLabel_ = nullptr;
    QComboBox* voices_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    QLineEdit* style_ = nullptr;
    QCheckBox* addAsText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* generate_ = nullptr;
};

}  // namespace cutloom
