/*
 * Runs a caption translation as a chain of asynchronous steps and keeps what the dialog shows of
 * it. translate() asks for AI access, loadTranscripts() fetches the sources one after another,
 * startTranslation() sends the segments and store() commits the result; failed() is the way out
 * once a run has its token. The steps share one Run object, and running_ holds the token of the
 * run that may change the state. dismiss() and close() clear running_ without waiting, so a late
 * callback recognises itself as outdated through current() and merely ends its run.
 */
#include "app/editor/panels/captions/caption_translation_panel_state.h"

#include "app/ai/ai_suggest_panel_state.h"
#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/ui/dialogs.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QWidget>

namespace cutloom {

CaptionTranslationServices CaptionTranslationServices::fromContainer(ProviderContainer& container, QWidget* context) {
    CaptionTranslationServices s;
    // The container is held by plain pointer and read at each access check, so it must outlive the
    // services. The transcript repository and the AI service are read once, here, and kept alive
    // by their shared pointers.
    ProviderContainer* c = &container;
    QPointer<QWidget> view(context);
    s.aiAccess = [c, view] {
        return observeFuture(*c->read(aiAccessProvider),
                             view ? static_cast<QObject*>(view.data()) : QCoreApplication::instance());
    };
    std::shared_ptr<TranscriptRepository> transcripts = container.read(transcriptRepositoryProvider);
    s.loadTranscript = [transcripts](const QString& assetId) { return transcripts->load(assetId); };
    std::shared_ptr<AiService> service = container.read(aiServiceProvider);
    s.translate = [service](const Gemini& gemini, CancelTokenPtr cancel, const QStringList& terms, const QString& language,
                            AiService::TranslationProgress progress, const std::optional<QString>& projectId,
                            const TranslatedSegments& segments) {
        return service->translateCaptions(gemini, std::move(cancel), terms, language, std::move(progress), projectId,
                                          segments);
    };
    s.notice = [view](const QString& text) {
        if (view) showSnack(view, text);
    };
    return s;
}

QList<std::pair<QString, QString>> captionTranslationChoices(const AppLocalizations& l10n) {
    QList<std::pair<QString, QString>> choices = AiSuggestPanelState::outputLanguages(l10n);
    // Relies on "auto" being the first entry of a list that is not empty: auto, A, B becomes A, B,
    // other.
    choices.removeFirst();  // "auto": the panel always names its language
    choices.append({CaptionTranslationSetup::kOtherChoice, l10n.otherLanguage()});
    return choices;
}

// What one run carries from step to step, kept alive by the callbacks that hold it. The token
// stays null until access is granted. If the state is destroyed during a run, finishRun() may not
// be reached; the promise's destructor then cancels the future.
struct CaptionTranslationPanelState::Run {
    CancelTokenPtr token;
    std::shared_ptr<const Gemini> client;
    QString language;
    QStringList terms;
    ReelDraft draft;
    QStringList assetIds;
    TranscriptMap transcripts;
    QPromise<void> promise;
    bool ended = false;
};

CaptionTranslationPanelState::CaptionTranslationPanelState(EditorController* controller,
                                                           CaptionTranslationServices services,
                                                           std::function<AppLocalizationsPtr()> texts, QObject* parent)
    : QObject(parent), controller_(controller), services_(std::move(services)), texts_(std::move(texts)) {
    if (!texts_) texts_ = [] { return defaultLocalizations(); };
    // The dialog starts from the reel's stored translation, if there is one; without a controller
    // the setup is made from no translation.
    const CaptionTranslationSetup setup =
        captionTranslationSetup(controller ? controller->document().captions.translation : std::nullopt);
    choice_ = setup.choice;
    otherLanguage_ = setup.otherLanguage;
    mode_ = setup.mode;
    glossary_ = setup.glossary;
}

CaptionTranslationPanelState::~CaptionTranslationPanelState() {
    if (running_) running_->cancel();
}

void CaptionTranslationPanelState::setChoice(const QString& choice) {
    if (choice_ == choice) return;
    choice_ = choice;
    Q_EMIT changed();
}

// Sends no changed signal, and neither does setGlossary(): the field already shows the typed text
// and nothing else displayed depends on it.
void CaptionTranslationPanelState::setOtherLanguage(const QString& text) { otherLanguage_ = text; }

void CaptionTranslationPanelState::setMode(CaptionTranslationMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    Q_EMIT changed();
}

void CaptionTranslationPanelState::setGlossary(const QString& text) { glossary_ = text; }

// Blank text under the other choice gives an empty result, which translate() refuses; "  Tamil "
// gives "Tamil".
QString CaptionTranslationPanelState::targetLanguage() const {
    return choice_ == CaptionTranslationSetup::kOtherChoice ? otherLanguage_.trimmed() : choice_;
}

template <class T>
void CaptionTranslationPanelState::watch(const QFuture<T>& future, std::function<void(const QFuture<T>&)> done) {
    // The watcher is a child of the state, so destroying the state also drops the callback. The
    // signal is connected before setFuture(), so that a future already finished is not missed.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        // Deleted later, not at once, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

bool CaptionTranslationPanelState::current(const std::shared_ptr<Run>& run) const {
    // The token test is needed because running_ is null while idle: a run without a token would
    // otherwise compare equal to it.
    return open_ && run->token && running_ == run->token && !run->token->isCancelled();
}

void CaptionTranslationPanelState::finishRun(const std::shared_ptr<Run>& run) {
    // A promise may be finished only once, so a second call does nothing.
    if (run->ended) return;
    run->ended = true;
    run->promise.finish();
}

QFuture<void> CaptionTranslationPanelState::translate() {
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<void> future = run->promise.future();
    const AppLocalizationsPtr l10n = texts_();
    run->language = targetLanguage();
    // Checked before anything is asked of the services, so a missing language costs no access
    // check.
    if (run->language.isEmpty()) {
        error_ = l10n->languageNameHint();
        Q_EMIT changed();
        finishRun(run);
        return future;
    }
    if (running_ || !controller_ || !services_.aiAccess) {
        finishRun(run);
        return future;
    }
    watch<AiAccess>(services_.aiAccess(), [this, run](const QFuture<AiAccess>& verdictFuture) {
        // running_ is set only after the verdict, so two quick calls can both pass the test above.
        // The first verdict to arrive starts its run and the other ends here, as does one that
        // arrives after the dialog closed.
        if (!open_ || running_) return finishRun(run);
        AiAccess verdict;
        try {
            verdict = verdictFuture.result();
        } catch (...) {
            // The error is set directly, since failed() shows nothing for a run that has no token
            // yet.
            error_ = describeError(std::current_exception());
            Q_EMIT changed();
            return finishRun(run);
        }
        if (!verdict.allowed || !verdict.client) {
            error_ = verdict.reason.value_or(QString());
            Q_EMIT changed();
            return finishRun(run);
        }
        // From here on this is the running run: isRunning() turns true, and dismiss() cancels it
        // instead of asking to close.
        run->token = makeCancelToken();
        running_ = run->token;
        error_.reset();
        // Zero of one stands in until the service reports real counts.
        progress_ = texts_()->translatingProgress(0, 1);
        Q_EMIT changed();
        // The editor went away during the access check. A CancelledFailure returns the panel to
        // idle without a message.
        if (!controller_) return failed(run, std::make_exception_ptr(CancelledFailure(QString())));
        run->draft = controller_->draft();
        // Each source is loaded once, in order of first use: segments from A, B, A give A, B.
        for (const ReelSegment& segment : run->draft.segments) {
            if (!run->assetIds.contains(segment.assetId)) run->assetIds << segment.assetId;
        }
        run->terms = splitGlossaryText(glossary_);
        run->client = verdict.client;
        loadTranscripts(run, 0);
    });
    return future;
}

// Loads the source at index next, then calls itself with the following one. With three sources the
// index goes 0, 1, 2, and 3 starts the translation. The test at the top stops a dismissed run
// before its next load.
void CaptionTranslationPanelState::loadTranscripts(const std::shared_ptr<Run>& run, std::size_t next) {
    if (!current(run)) return failed(run, {});
    if (next >= std::size_t(run->assetIds.size())) return startTranslation(run);
    const QString assetId = run->assetIds[qsizetype(next)];
    if (!services_.loadTranscript) return loadTranscripts(run, next + 1);
    watch<std::optional<Transcript>>(services_.loadTranscript(assetId),
                                     [this, run, next, assetId](const QFuture<std::optional<Transcript>>& loaded) {
                                         try {
                                             // A source without a transcript is passed over, while
                                             // a load that throws ends the whole run.
                                             if (const std::optional<Transcript> transcript = loaded.result()) {
                                                 run->transcripts.emplace_back(assetId, *transcript);
                                             }
                                         } catch (...) {
                                             return failed(run, std::current_exception());
                                         }
                                         loadTranscripts(run, next + 1);
                                     });
}

void CaptionTranslationPanelState::startTranslation(const std::shared_ptr<Run>& run) {
    const TranslatedSegments segments = reelTranscriptSegments(run->draft, run->transcripts);
    if (segments.empty()) {
        return failed(run, std::make_exception_ptr(ValidationFailure(texts_()->reelHasNoTranscript())));
    }
    if (!services_.translate) return failed(run, {});
    QPointer<CaptionTranslationPanelState> self(this);
    // The service may call this after the dialog has gone or another run has begun, so it checks
    // the guarded pointer first and then the run.
    AiService::TranslationProgress progress = [self, run](int done, int total) {
        if (!self || !self->current(run)) return;
        self->progress_ = self->texts_()->translatingProgress(done, total);
        Q_EMIT self->changed();
    };
    QFuture<CaptionTranslationResult> result;
    // The call itself may throw before there is a future to watch; both kinds of failure end in
    // failed().
    try {
        result = services_.translate(*run->client, run->token, run->terms, run->language, std::move(progress),
                                     run->draft.projectId, segments);
    } catch (...) {
        return failed(run, std::current_exception());
    }
    watch<CaptionTranslationResult>(result, [this, run](const QFuture<CaptionTranslationResult>& done) {
        try {
            const CaptionTranslationResult value = done.result();
            store(run, value);
        } catch (...) {
            failed(run, std::current_exception());
        }
    });
}

void CaptionTranslationPanelState::store(const std::shared_ptr<Run>& run, const CaptionTranslationResult& result) {
    // A run that was dismissed, closed or replaced by a later one stores nothing.
    if (!current(run) || !controller_) return failed(run, {});
    // The document is read now and not taken from the draft of the start, so edits made meanwhile
    // are kept.
    const ReelDocument document = controller_->document();
    const CaptionTrack& captions = document.captions;
    // An existing translation keeps its style, position and highlight through a new run; these
    // defaults serve the first one. Language, mode, segments and glossary are replaced below in
    // either case.
    CaptionTranslation translation = captions.translation.value_or(CaptionTranslation{
        .language = run->language,
        .mode = CaptionTranslationMode::bilingual,
        .style = CaptionStyle::translationDefault(),
        .y = secondaryCaptionY(captions.y),
        .highlight = CaptionHighlight::none,
    });
    translation = translation.copyWith(
        {.language = run->language, .mode = mode_, .segments = result.segments, .glossary = run->terms});
    const CaptionTrack updated =
        captions.copyWith({.enabled = true, .translation = [translation] { return std::optional(translation); }});
    // Set to idle before the commit and the signals: listeners then see no run, and close(),
    // called through closeRequested, does not cancel a token whose work is done.
    running_.reset();
    progress_.reset();
    error_.reset();
    controller_->commitFromDocument(document.copyWith({.captions = updated}));
    Q_EMIT changed();
    // A listener may close the dialog here but must not delete the state at once, because the
    // notice and finishRun() below still use it.
    Q_EMIT closeRequested();
    if (result.untranslated > 0 && services_.notice) {
        services_.notice(texts_()->linesNotTranslated(result.untranslated));
    }
    finishRun(run);
}

void CaptionTranslationPanelState::failed(const std::shared_ptr<Run>& run, std::exception_ptr error) {
    // Only the running run speaks for the panel; an older one just ends.
    if (open_ && run->token && running_ == run->token) {
        running_.reset();
        progress_.reset();
        error_.reset();
        // No exception, or a CancelledFailure, leaves the error empty; anything else becomes the
        // text shown.
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const CancelledFailure&) {
            } catch (...) {
                error_ = describeError(std::current_exception());
            }
        }
        Q_EMIT changed();
    }
    finishRun(run);
}

// Does not wait for the cancelled work: the panel is idle at once and a new run can start. The old
// run's future completes when its pending step comes back.
void CaptionTranslationPanelState::dismiss() {
    if (running_) {
        running_->cancel();
        running_.reset();
        progress_.reset();
        Q_EMIT changed();
        return;
    }
    Q_EMIT closeRequested();
}

void CaptionTranslationPanelState::close() {
    // Nothing sets open_ to true again, so a closed state starts no further run. No signal is
    // sent, which lets the dialog's destructor call this.
    open_ = false;
    if (running_) running_->cancel();
    running_.reset();
    progress_.reset();
}

}  // namespace cutloom
