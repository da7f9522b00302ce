// The editor screen's audio tab: the tools panel of the open reel, made for each controller, with
// the application's services behind its actions.

#include "app/ai/ai_access.h"
#include "app/ai/text_to_speech_dialog.h"
#include "app/analysis/silence_cuts.h"
#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"
#include "app/editor/panels/audio/audio_library_panel.h"
#include "app/editor/panels/audio/editor_tools_panel.h"
#include "app/platform/platform_plugins.h"
#include "app/player/mpv_player.h"
#include "app/tools/audio_tag_prompt.h"
#include "app/render/render_service.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_providers.h"
#include "app/ui/dialogs.h"

#include <QLayout>
#include <QPointer>

namespace cutloom {

// Replaces the audio tools panel for a controller and connects it to the application through a
// bundle of callbacks. These reach repositories through the provider container when they run, and
// the screen and its state through guarded pointers that they test first. The old panel is
// discarded before a new one is built, so the getter returns null while no panel is current.
EditorToolsPanel* EditorScreen::toolsPanel() const { return tools_.data(); }

void EditorScreen::showToolsFor(EditorController* controller) {
    if (tools_) {
        // Deletion waits for the event loop, so the panel is hidden at once; otherwise the old and
        // new panels could both show for a moment.
        tools_->hide();
        tools_->deleteLater();
        tools_ = nullptr;
    }
    if (controller == nullptr || toolsHost_ == nullptr) return;
    // The callbacks can run long after this function returns. The guarded pointers turn null when
    // their objects are destroyed, while the container is held by plain address and must outlive
    // the callbacks.
    QPointer<EditorScreenState> state(state_);
    QPointer<EditorScreen> page(this);
    ProviderContainer* c = &container_;
    const QString projectId = projectId_;
    const EditorScreenState::ActionHooks& hooks = state_->actionHooks();

    EditorToolsPanel::Services services;
    services.playheadMs = [state] { return state && !state->isDisposed() ? state->playheadMs() : 0; };
    services.projectAssets = [c, projectId] { return c->read(projectRepositoryProvider)->assetsOf(projectId); };
    services.loadTranscript = [c](const QString& assetId) { return c->read(transcriptRepositoryProvider)->load(assetId); };
    services.silencePieces = [c](const ReelDraft& draft, const QHash<QString, MediaAsset>& assets) {
        const std::shared_ptr<AudioLibraryService> service = c->read(audioLibraryServiceProvider);
        return silencePiecesOfDraft(*service, draft, assets);
    };
    services.confirm = [page](const QString& title, const QString& message, const QString& confirmLabel) {
        if (!page) return QtFuture::makeReadyFuture(false);
        return showConfirmDialog(page, title, message, confirmLabel);
    };
    services.runWithErrorNotice = hooks.runWithErrorNotice;
    services.notice = [page](const QString& text) {
        if (page) page->notify(text, false);
    };
    // Copied by value, since the nested callbacks use it after the local hooks reference has gone
    // out of scope.
    const auto runWithErrorNotice = hooks.runWithErrorNotice;
    services.openAudioLibrary = [page, c, runWithErrorNotice]() -> QFuture<std::optional<AudioLibraryChoice>> {
        if (!page) return QtFuture::makeReadyFuture(std::optional<AudioLibraryChoice>());
        AudioLibraryPanel::Services s;
        s.repository = c->read(audioLibraryRepositoryProvider);
        s.pickAudioFiles = [page]() -> QFuture<QStringList> {
            FileSelectorPlugin* files = fileSelectorPlugin();
            // Tested again because the picker opens later than the library; without a plugin or a
            // screen the result is an empty list.
            if (!files || !page) return QtFuture::makeReadyFuture(QStringList());
            const QString label = QStringLiteral("Audio");
            return files->openFiles(label, {FileTypeFilter{label, {"mp3", "m4a", "wav", "aac", "flac", "ogg"}}},
                                    QString(), true);
        };
        s.importFiles = [c](const QStringList& paths, const QString& kind) { return importAudioFiles(*c, paths, kind); };
        s.runWithErrorNotice = runWithErrorNotice;
        s.editTags = [c](QWidget* context, const AudioLibraryRow& entry) {
            return editTags(context, *c->read(audioLibraryRepositoryProvider), entry);
        };
        s.makePlayer = [] { return std::make_unique<MpvPlayer>(MpvPlayer::Output::audioOnly); };
        return AudioLibraryPanel::ask(page, std::move(s));
    };
    if (hooks.recordVoiceOverDialog) {
        // Set only when the hook exists; the playhead is read when recording is asked for, not
        // when the panel is built.
        services.recordVoiceOver = [state] {
            if (state && !state->isDisposed()) state->recordVoiceOver(state->playheadMs());
        };
    }
    // The speech tile asks for AI access first: a refusal is told as an error notice and opens nothing.
    services.openTextToSpeech = [page, c]() -> QFuture<std::optional<TtsResult>> {
        if (!page) return QtFuture::makeReadyFuture(std::optional<TtsResult>());
        // With the screen as context, the continuation runs in its thread and is cancelled if the
        // screen is destroyed first. It returns a future of its own, which unwrap() flattens into
        // the one the caller holds.
        return observeFuture(*c->read(aiAccessProvider))
            .then(page.data(),
                  [page, c](const AiAccess& access) -> QFuture<std::optional<TtsResult>> {
                      if (!page) return QtFuture::makeReadyFuture(std::optional<TtsResult>());
                      // Thrown inside the continuation, this reaches the caller through the
                      // returned future; a missing reason gives an empty message.
                      if (!access.allowed) throw ValidationFailure(access.reason.value_or(QString()));
                      return TextToSpeechDialog::ask(page, TextToSpeechDialog::applicationServices(*c));
                  })
            .unwrap();
    };
    // Has to follow the assignment of notice, which is copied here, and come before services is
    // moved into the panel. The models folder is looked up now, not on use.
    services.mixControls = AudioMixControls::Services{noiseModelFile(c->read(appPathsProvider)->modelsDir()),
                                                      hooks.pickFile, hooks.runWithErrorNotice, services.notice};
    tools_ = new EditorToolsPanel(*controller, std::move(services), toolsHost_);
    toolsHost_->layout()->addWidget(tools_);
}

}  // namespace cutloom
