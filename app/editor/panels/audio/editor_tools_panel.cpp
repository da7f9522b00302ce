/*
 * Builds the sound and cutting tools and writes their results into the document through the
 * controller. The mix controls work in a circle: a control derives a new mix from the document's,
 * commitMix() commits it if it differs, and the controller's change signal makes showMix() set the
 * controls from the document again. The longer tools are chains of futures that wait for a dialog,
 * a file list or an analysis, then check that panel and controller still exist before they commit.
 * Both cutting tools give their pieces to placeSegmentPieces() and finish with a notice.
 */
#include "app/editor/panels/audio/editor_tools_panel.h"

#include "app/core/checked_number.h"
#include "app/core/new_uuid.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/audio/audio_entry_clip.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPromise>
#include <QScrollArea>
#include <QSlider>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// An edit's notice followed by what its commit cut or removed past the reel's new end.
QString withTail(const QString& text, const EditorController& controller, bool committed,
                 const AppLocalizations& l10n) {
    // The tail is read right after the edit's own commit. Without a commit the controller would
    // still tell of an earlier edit, so nothing is added.
    const QString tail = committed ? tailCutNotice(controller.tailOfLastEdit(), l10n) : QString();
    return tail.isEmpty() ? text : text + QLatin1Char(' ') + tail;
}

// The transcripts of the assets, loaded one after another; an asset without one is left out.
struct TranscriptRun {
    // The run is shared by the pending continuations, which keep it alive until its promise is
    // finished.
    std::function<QFuture<std::optional<Transcript>>(const QString&)> load;
    QStringList ids;
    // Index of the next id to load; once it reaches the number of ids, the result is handed over.
    int next = 0;
    QHash<QString, Transcript> found;
    QPromise<QHash<QString, Transcript>> promise;
};

void loadNextTranscript(const std::shared_ptr<TranscriptRun>& run) {
    // Tested before loading, so an empty list of ids finishes at once with an empty hash.
    if (run->next >= run->ids.size()) {
        run->promise.addResult(run->found);
        run->promise.finish();
        return;
    }
    // The index moves on before the load starts: if the future is ready already, the continuation
    // runs at once and calls this function again, which must then take the following id.
    const QString id = run->ids.at(run->next++);
    run->load(id)
        .then([run, id](const std::optional<Transcript>& transcript) {
            if (transcript) run->found.insert(id, *transcript);
            loadNextTranscript(run);
        })
        .onFailed([run] {
            // One failed load ends the whole run: the remaining assets are not loaded and the
            // transcripts found so far are not delivered. The handler runs while the exception is
            // being handled, so current_exception() still has it.
            run->promise.setException(std::current_exception());
            run->promise.finish();
        });
}

QFuture<QHash<QString, Transcript>> loadTranscripts(
    std::function<QFuture<std::optional<Transcript>>(const QString&)> load, QStringList ids) {
    auto run = std::make_shared<TranscriptRun>();
    run->load = std::move(load);
    run->ids = std::move(ids);
    // Started, and its future taken, before the first load, because with loads that are ready at
    // once the run is complete by the time loadNextTranscript() returns.
    run->promise.start();
    QFuture<QHash<QString, Transcript>> future = run->promise.future();
    loadNextTranscript(run);
    return future;
}

// Volumes are factors: 0.5 shows as 50%, and 2.0, the top of the source volume slider, as 200%.
QString percentText(double value) { return QString::number(saturatingInteger(value * 100, Rounding::nearest)) + QLatin1Char('%'); }

}  // namespace

EditorToolsPanel::EditorToolsPanel(EditorController& controller, Services services, QWidget* parent)
    : QWidget(parent), controller_(&controller), services_(std::move(services)) {
    setObjectName(QStringLiteral("editorToolsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    // Connected after build(), since showMix() sets the controls that build() makes.
    connect(&controller, &EditorController::changed, this, &EditorToolsPanel::showMix);
}

void EditorToolsPanel::build() {
    // On a rebuild the old content is hidden at once, so it takes no room beside the new one, and
    // deleted later, so an event still running in one of its widgets can finish.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    const auto l10n = AppLocalizations::of(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("toolsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    content_ = scroll;
    layout()->addWidget(scroll);

    auto* box = new QWidget(scroll);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);
    scroll->setWidget(box);
    QPointer<EditorToolsPanel> self(this);
    const QIcon add = shellIcon(QStringLiteral("add"), theme::secondaryText);
    QIcon chevron = shellIcon(QStringLiteral("chevron_right"), theme::secondaryText);
    if (layoutDirection() == Qt::RightToLeft) {
        // The chevron points the way the page reads.
        const QImage mirrored = chevron.pixmap(36).toImage().mirrored(true, false);
        chevron = QIcon(QPixmap::fromImage(mirrored));
    }

    // The three sound tiles are made only if their service is set, and null stands for one that is
    // absent.
    micTile_ = nullptr;
    libraryTile_ = nullptr;
    speechTile_ = nullptr;
    if (services_.recordVoiceOver || services_.openAudioLibrary || services_.openTextToSpeech) {
        column->addWidget(new PanelSectionTitle(l10n->addSoundSection(), box));
    }
    if (services_.openAudioLibrary) {
        libraryTile_ = new EditorToolTile(shellIcon(QStringLiteral("library_music"), theme::accent), l10n->audioLibrary(),
                                          l10n->audioLibraryOwnFiles(), add, [self] {
                                              if (self) self->addFromAudioLibrary();
                                          }, box);
        libraryTile_->setObjectName(QStringLiteral("toolAudioLibrary"));
        column->addWidget(libraryTile_);
    }
    if (services_.recordVoiceOver) {
        micTile_ = new EditorToolTile(shellIcon(QStringLiteral("mic_none"), theme::accent), l10n->recordVoice(),
                                      l10n->recordVoiceOverHint(), add, [self] {
                                          if (self && self->services_.recordVoiceOver) self->services_.recordVoiceOver();
                                      }, box);
        micTile_->setObjectName(QStringLiteral("toolMicrophone"));
        column->addWidget(micTile_);
    }
    if (services_.openTextToSpeech) {
        speechTile_ = new EditorToolTile(shellIcon(QStringLiteral("record_voice_over"), theme::accent),
                                         l10n->voiceOverAi(), l10n->turnsScriptSpeechCaptions(), add, [self] {
                                             if (self) self->insertSpeech();
                                         }, box);
        speechTile_->setObjectName(QStringLiteral("toolTextToSpeech"));
        column->addWidget(speechTile_);
    }

    column->addWidget(new PanelSectionTitle(l10n->automaticCuttingSection(), box));
    // Unlike the sound tiles, this one and the filler tile are shown whatever services are set.
    // Without the ones that supply the data, a click leaves the document as it is.
    silenceTile_ = new EditorToolTile(shellIcon(QStringLiteral("content_cut"), theme::accent),
                                      l10n->removePausesSilence(), l10n->automaticallyCutsSilentParts(), chevron,
                                      [self] {
                                          if (self) self->confirmRemoveSilences();
                                      }, box);
    silenceTile_->setObjectName(QStringLiteral("toolRemoveSilences"));
    column->addWidget(silenceTile_);
    fillerTile_ = new EditorToolTile(shellIcon(QStringLiteral("cleaning_services"), theme::accent),
                                     l10n->removeFillerWords(), l10n->uhUmLikeTranscript(), chevron,
                                     [self] {
                                         if (self) self->cutFillerWords();
                                     }, box);
    fillerTile_->setObjectName(QStringLiteral("toolCutFillerWords"));
    column->addWidget(fillerTile_);

    // Only the starting values come from this copy; the handlers below read the document again.
    const AudioMix mix = controller_ ? controller_->document().mix : AudioMix();
    // Makes a control's handler out of a function from a mix and a new value to the changed mix.
    // The mix is read from the document at the moment of the change and not captured here;
    // otherwise one toggle would undo whatever the other controls had changed since the panel was
    // built.
    const auto change = [self](auto edit) {
        return [self, edit](auto value) {
            if (!self || !self->controller_) return;
            self->commitMix(edit(self->controller_->document().mix, value));
        };
    };
    mute_ = new ToggleRow(l10n->muteOriginalAudio(), QString(), shellIcon(QStringLiteral("volume_off")), mix.muteSources,
                          change([](const AudioMix& m, bool on) { return m.copyWith({.muteSources = on}); }), box);
    mute_->setObjectName(QStringLiteral("toolMute"));
    // While the sources are muted their volume takes no change (the slider shows disabled).
    volume_ = new LabeledSlider(l10n->originalAudio(), mix.sourceVolume, 0.0, 2.0,
                                change([](const AudioMix& m, double v) {
                                    return m.muteSources ? m : m.copyWith({.sourceVolume = v});
                                }),
                                percentText, std::nullopt, box);
    volume_->setObjectName(QStringLiteral("toolSourceVolume"));
    // Set here for the first display; showMix() repeats it on each change, so muting disables the
    // slider and unmuting enables it again.
    volume_->inspectorSlider()->slider()->setEnabled(!mix.muteSources);
    column->addWidget(new InspectorSection(l10n->originalAudio(), {mute_, volume_}, {}, nullptr, true, QString(), box));

    // These controls hand over a complete mix and not a single value, so they go straight to
    // commitMix() without the helper above.
    mixControls_ = new AudioMixControls(mix, [self](AudioMix m) {
        if (self) self->commitMix(m);
    }, services_.mixControls, box);
    column->addWidget(new InspectorSection(l10n->cleanUp(), {mixControls_}, {}, nullptr, true, QString(), box));

    ducking_ = new ToggleRow(l10n->musicDucking(), l10n->musicGetsQuieterWhile(), shellIcon(QStringLiteral("graphic_eq")),
                             mix.ducking, change([](const AudioMix& m, bool on) { return m.copyWith({.ducking = on}); }),
                             box);
    normalize_ = new ToggleRow(l10n->normalize14LUFS(), l10n->standardPlatformLoudness(),
                               shellIcon(QStringLiteral("volume_up")), mix.normalize,
                               change([](const AudioMix& m, bool on) { return m.copyWith({.normalize = on}); }), box);
    denoise_ = new ToggleRow(l10n->reduceNoise(), QString(), shellIcon(QStringLiteral("auto_awesome")), mix.denoise,
                             change([](const AudioMix& m, bool on) { return m.copyWith({.denoise = on}); }), box);
    crossfade_ = new ToggleRow(l10n->smoothFadesClipCuts(), l10n->n15MsEachCut(),
                               shellIcon(QStringLiteral("compare_arrows")), mix.crossfade,
                               change([](const AudioMix& m, bool on) { return m.copyWith({.crossfade = on}); }), box);
    ducking_->setObjectName(QStringLiteral("toolDucking"));
    normalize_->setObjectName(QStringLiteral("toolNormalize"));
    denoise_->setObjectName(QStringLiteral("toolDenoise"));
    crossfade_->setObjectName(QStringLiteral("toolCrossfade"));
    column->addWidget(new InspectorSection(l10n->mix(), {ducking_, normalize_, denoise_, crossfade_}, {}, nullptr, true,
                                           QString(), box));
    column->addStretch(1);
}

// Runs on each change the controller reports, whichever edit caused it, and sets all the mix
// controls without working out which value is new.
void EditorToolsPanel::showMix() {
    if (!controller_) return;
    const AudioMix& mix = controller_->document().mix;
    mute_->setValue(mix.muteSources);
    volume_->setValue(mix.sourceVolume);
    volume_->inspectorSlider()->slider()->setEnabled(!mix.muteSources);
    mixControls_->setMix(mix);
    ducking_->setValue(mix.ducking);
    normalize_->setValue(mix.normalize);
    denoise_->setValue(mix.denoise);
    crossfade_->setValue(mix.crossfade);
}

void EditorToolsPanel::commitMix(const AudioMix& mix) {
    // An equal mix makes no commit. This ends the circle should a control report back the value
    // that showMix() has just set, and it also swallows a volume change made while the sources are
    // muted, for which the slider's handler returns the mix as it was.
    if (controller_ && !(controller_->document().mix == mix)) commitAudioMix(*controller_, mix);
}

void EditorToolsPanel::notice(const QString& text) {
    // A tool may finish long after its click; if the panel is hidden by then, the text is dropped.
    if (services_.notice && isVisible()) services_.notice(text);
}

QFuture<void> EditorToolsPanel::addFromAudioLibrary() {
    if (!services_.openAudioLibrary) return done();
    QPointer<EditorToolsPanel> self(this);
    return services_.openAudioLibrary().then(this, [self](const std::optional<AudioLibraryChoice>& choice) {
        // No choice means that the library was closed without a pick, and the document stays as it
        // is.
        if (self && choice) self->addAudioClipFromEntry(choice->entry, choice->role);
    });
}

void EditorToolsPanel::addAudioClipFromEntry(const AudioLibraryRow& entry, AudioRole role) {
    if (!controller_) return;
    EditorController& c = *controller_;
    const MainTrack& track = c.mainTrack();
    // The longer of the two counts: with a placed end of 8000 ms and a minimum length of 10000 ms,
    // music may run to 10000 ms.
    const qint64 reelLength = std::max(track.placedEndMs(), track.minLengthMs);
    // Read when the clip is inserted, not when the library or speech dialog was opened. Without
    // the service the clip goes to the reel's start.
    const qint64 playhead = services_.playheadMs ? services_.playheadMs() : 0;
    const AudioClip clip = audioClipFromEntry(entry, role, playhead, reelLength, newUuid());
    std::vector<AudioClip> audio = c.document().audio;
    audio.push_back(clip);
    c.commitFromDocument(c.document().copyWith({.audio = std::move(audio)}));
    // Selected after the commit, because the document holds a clip with this id only from then on.
    c.select(SelectionRef::item(SelectionKind::audio, clip.id));
}

void EditorToolsPanel::addWordTexts(const AudioLibraryRow& entry, const QString& text) {
    if (!controller_) return;
    EditorController& c = *controller_;
    const qint64 playhead = services_.playheadMs ? services_.playheadMs() : 0;
    std::vector<TextClip> texts = c.document().texts;
    // The clips can be moved out because the returned vector is a temporary that lives until the
    // loop ends. They go behind the texts already there, and one commit below adds them all.
    for (TextClip& clip : wordTextClips(entry, text, playhead, c.document().captions, [] { return newUuid(); })) {
        texts.push_back(std::move(clip));
    }
    c.commitFromDocument(c.document().copyWith({.texts = std::move(texts)}));
}

QFuture<void> EditorToolsPanel::insertSpeech() {
    QPointer<EditorToolsPanel> self(this);
    // Kept as a value so that it can run either under the notice runner or on its own. The runner
    // decides when to call it, hence the check of the panel inside.
    const auto action = [self]() -> QFuture<void> {
        if (!self || !self->services_.openTextToSpeech) return done();
        return self->services_.openTextToSpeech().then(self.data(), [self](const std::optional<TtsResult>& result) {
            if (!self || !result) return;
            // The voice-over clip goes in with a commit of its own; the script follows as text
            // clips in a second one, and only if the result asks for it.
            self->addAudioClipFromEntry(result->entry, AudioRole::voiceOver);
            if (result->addAsText) self->addWordTexts(result->entry, result->script);
        });
    };
    if (!services_.runWithErrorNotice) return action();
    return services_.runWithErrorNotice(action).then([](bool) {});
}

QFuture<void> EditorToolsPanel::confirmRemoveSilences() {
    // Without a way to ask, the cutting starts right away.
    if (!services_.confirm) return removeSilences();
    const auto l10n = AppLocalizations::of(this);
    QPointer<EditorToolsPanel> self(this);
    return services_.confirm(l10n->removePausesAutomatically(), l10n->eachSegmentCutSilent(), l10n->removePauses())
        .then(this, [self](bool yes) {
            // A refusal gives a future that is ready at once. After a yes, the unwrapped future
            // finishes only when the cutting itself has.
            if (!yes || !self) return done();
            return self->removeSilences();
        })
        .unwrap();
}

QFuture<void> EditorToolsPanel::removeSilences() {
    QPointer<EditorToolsPanel> self(this);
    const auto action = [self]() -> QFuture<void> {
        if (!self || !self->controller_ || !self->services_.projectAssets || !self->services_.silencePieces) {
            return done();
        }
        return self->services_.projectAssets()
            .then(self.data(), [self](const QList<MediaAsset>& list) {
                // Checked again after each wait, because the panel or the controller can go while
                // the assets are listed or the silences are searched.
                if (!self || !self->controller_) return QtFuture::makeReadyFuture(SegmentPieces());
                QHash<QString, MediaAsset> assets;
                // Indexed by id for the search; if an id came twice, the later asset would replace
                // the earlier one.
                for (const MediaAsset& a : list) assets.insert(a.id, a);
                return self->services_.silencePieces(self->controller_->draft(), assets);
            })
            .unwrap()
            .then(self.data(), [self](const SegmentPieces& pieces) {
                if (!self || !self->controller_) return;
                EditorController& c = *self->controller_;
                // Counts the segments the pieces were made from. The figure after the cut is taken
                // from the draft below, once the commit is through.
                const qint64 before = qint64(pieces.read.size());
                bool committed = false;
                // Placing works on the draft and document as they are now, which may have changed
                // during the search. It may also give nothing: then there is no commit, and the
                // notice names the draft's present number of segments, without a tail.
                if (const auto placed = placeSegmentPieces(c.draft(), c.document(), pieces)) {
                    c.commit(EditorSnapshot::create(placed->draft, placed->document));
                    committed = true;
                }
                const auto l10n = AppLocalizations::of(self.data());
                self->notice(withTail(l10n->segmentsBeforeAfter(before, qint64(c.draft().segments.size())), c,
                                      committed, *l10n));
            });
    };
    if (!services_.runWithErrorNotice) return action();
    return services_.runWithErrorNotice(action).then([](bool) {});
}

QFuture<void> EditorToolsPanel::cutFillerWords() {
    QPointer<EditorToolsPanel> self(this);
    const auto action = [self]() -> QFuture<void> {
        if (!self || !self->controller_ || !self->services_.loadTranscript) return done();
        // A copy of the draft, so that the segments split below are the same ones whose assets are
        // asked for here, even if the reel is edited while the transcripts load.
        const ReelDraft read = self->controller_->draft();
        QStringList ids;
        for (const ReelSegment& s : read.segments) {
            // Several segments can come from one asset. Segments of assets a, b and a load two
            // transcripts, a and b, in order of first use.
            if (!ids.contains(s.assetId)) ids << s.assetId;
        }
        return loadTranscripts(self->services_.loadTranscript, ids)
            .then(self.data(), [self, read](const QHash<QString, Transcript>& transcripts) {
                if (!self || !self->controller_) return;
                QHash<QString, std::vector<Silence>> fillers;
                for (auto it = transcripts.cbegin(); it != transcripts.cend(); ++it) {
                    fillers.insert(it.key(), findFillerWords(it.value()));
                }
                SegmentPieces pieces;
                qint64 count = 0;
                for (const ReelSegment& s : read.segments) {
                    // An asset without a transcript gives an empty list of spans, so its segments
                    // add nothing to the count.
                    const std::vector<Silence> spans = fillers.value(s.assetId);
                    // The two lists run in parallel: the pieces at an index belong to the segment
                    // read at that index. Both therefore grow for every segment, including one
                    // without filler words.
                    pieces.read.push_back(s);
                    pieces.pieces.push_back(splitSegmentAtSilences(s, spans, 200, 0));
                    // Counted per segment and not per asset, so a filler word that lies inside two
                    // segments of the same asset counts twice.
                    count += countSpansInside(spans, s);
                }
                const auto l10n = AppLocalizations::of(self.data());
                // With nothing found the tool stops before placing, so the controller gets no
                // commit that changes nothing.
                if (count == 0) {
                    self->notice(l10n->noFillerWordsFound());
                    return;
                }
                EditorController& c = *self->controller_;
                bool committed = false;
                // The pieces come from the draft read at the start but are placed in the present
                // one; `read` tells which segments they were made from. If placing gives nothing,
                // nothing is committed.
                if (const auto placed = placeSegmentPieces(c.draft(), c.document(), pieces)) {
                    c.commit(EditorSnapshot::create(placed->draft, placed->document));
                    committed = true;
                }
                self->notice(withTail(l10n->fillerWordsCutUndo(count), c, committed, *l10n));
            });
    };
    if (!services_.runWithErrorNotice) return action();
    return services_.runWithErrorNotice(action).then([](bool) {});
}

void EditorToolsPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Texts, icons and the mirrored chevron are fixed when the content is built, so a new language
    // or direction rebuilds all of it. The new controls take their values from the document's mix,
    // so no showMix() is needed afterwards.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) build();
}

}  // namespace cutloom
