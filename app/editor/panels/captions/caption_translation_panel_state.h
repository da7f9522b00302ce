#pragma once
// The state of the caption translation dialog: the chosen language (or a language typed out), the
// display mode, the glossary text, and the run: its cancel token while it runs, its progress text
// and the error to show. A run reads the AI verdict, the transcripts of the reel's sources, asks
// AiService::translateCaptions and commits the translation into the reel document as one undo step.
//
// Only the run whose token is the running one changes the state: a run that was dismissed (and
// perhaps followed by another) ends without touching progress, error or the document. Every
// future is finished through a watcher the state owns, so nothing of a run outlives the state.
// UI thread only.

#include "app/ai/ai_access.h"
#include "app/captions/caption_translation.h"
#include "app/captions/caption_translation_setup.h"
#include "app/core/cancel_token.h"
#include "app/l10n/localizations.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

class EditorController;
class ProviderContainer;

// What a run reaches outside the editor; the application's own from fromContainer, tests give theirs.
struct CaptionTranslationServices {
    std::function<QFuture<AiAccess>()> aiAccess;
    std::function<QFuture<std::optional<Transcript>>(const QString& assetId)> loadTranscript;
    std::function<QFuture<CaptionTranslationResult>(const Gemini& gemini, CancelTokenPtr cancel, const QStringList& terms,
                                                    const QString& language, AiService::TranslationProgress progress,
                                                    const std::optional<QString>& projectId,
                                                    const TranslatedSegments& segments)>
        translate;
    // A notice over the editor.
    std::function<void(const QString& text)> notice;

    static CaptionTranslationServices fromContainer(ProviderContainer& container, QWidget* context);
};

// The target languages of the panel: stored value and shown name, "Other language…" last (its value
// CaptionTranslationSetup::kOtherChoice).
QList<std::pair<QString, QString>> captionTranslationChoices(const AppLocalizations& l10n);

class CaptionTranslationPanelState : public QObject {
    Q_OBJECT
public:
    CaptionTranslationPanelState(EditorController* controller, CaptionTranslationServices services,
                                 std::function<AppLocalizationsPtr()> texts, QObject* parent = nullptr);
    // Cancels a run still going.
    ~CaptionTranslationPanelState() override;

    const QString& choice() const { return choice_; }
    void setChoice(const QString& choice);
    const QString& otherLanguage() const { return otherLanguage_; }
    void setOtherLanguage(const QString& text);
    CaptionTranslationMode mode() const { return mode_; }
    void setMode(CaptionTranslationMode mode);
    const QString& glossary() const { return glossary_; }
    void setGlossary(const QString& text);

    bool isRunning() const { return static_cast<bool>(running_); }
    const std::optional<QString>& progressText() const { return progress_; }
    const std::optional<QString>& errorText() const { return error_; }

    // The trimmed other-language text for the other choice, else the chosen value.
    QString targetLanguage() const;

    // Runs one translation; the future completes when the run has ended (stored, failed, dismissed).
    QFuture<void> translate();
    // While running: cancels the run and goes back to idle. While idle: asks to close the dialog.
    void dismiss();
    // The dialog is gone from the screen: a run still going is cancelled and stores nothing.
    void close();
    bool isOpen() const { return open_; }

Q_SIGNALS:
    void changed();
    // A run stored its result, or the dismiss button was pressed while idle.
    void closeRequested();

private:
    template <class T>
    void watch(const QFuture<T>& future, std::function<void(const QFuture<T>&)> done);
    struct Run;
    void loadTranscripts(const std::shared_ptr<Run>& run, std::size_t next);
    void startTranslation(const std::shared_ptr<Run>& run);
    void store(const std::shared_ptr<Run>& run, const CaptionTranslationResult& result);
    void failed(const std::shared_ptr<Run>& run, std::exception_ptr error);
    bool current(const std::shared_ptr<Run>& run) const;
    void finishRun(const std::shared_ptr<Run>& run);

    QPointer<EditorController> controller_;
    CaptionTranslationServices services_;
    std::function<AppLocalizationsPtr()> texts_;
    QString choice_;
    QString otherLanguage_;
    CaptionTranslationMode mode_ = CaptionTranslationMode::bilingual;
    QString glossary_;
    CancelTokenPtr running_;
    std::optional<QString> progress_;
    std::optional<QString> error_;
    bool open_ = true;
};

}  // namespace cutloom
