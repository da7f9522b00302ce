#pragma once
// The editor screen's state that is not a widget: the controller of the open reel, the playhead,
// the project's media assets, and the screen's commands that turn a refused edit into a notice.
// The editor screen owns it; the preview and the panels read it.
//
// Threads: UI thread only.

#include "app/captions/caption_lines.h"
#include "app/data/rows.h"
#include "app/player/player_controller.h"
#include "app/editor/preview/main_track_playlist.h"
#include "app/editor/preview/preview_audio_cache.h"
#include "app/editor/preview/preview_levels.h"
#include "app/editor/edits/asset_drop.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen_layers.h"
#include "app/editor/edits/selection_ref.h"
#include "app/render/render_service.h"
#include "app/tools/waveform_provider.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace cutloom {

class AppLocalizations;
class ProviderContainer;

class EditorScreenState : public QObject {
    Q_OBJECT
public:
    // Shows a floating notice (the screen passes its navigator's notice).
    using NoticeFunction = std::function<void(const QString& text)>;
    // The catalogue in force for the screen's texts.
    using LocalizationsFunction = std::function<const AppLocalizations*()>;

    EditorScreenState(NoticeFunction notice, LocalizationsFunction localizations, QObject* parent = nullptr);

    // None while the reel loads.
    EditorController* controller() const { return controller_; }
    void setController(EditorController* controller) { controller_ = controller; }

    qint64 playheadMs() const { return playheadMs_; }
    void setPlayheadMs(qint64 ms) { playheadMs_ = ms; }
    // While an insert preview plays, the playhead from before it started (insertions use it).
    const std::optional<qint64>& playheadBeforePreview() const { return playheadBeforePreview_; }
    void setPlayheadBeforePreview(std::optional<qint64> ms) { playheadBeforePreview_ = ms; }

    // The project's media assets by id.
    const QHash<QString, MediaAsset>& assetsById() const { return assets_; }
    void setAssets(QHash<QString, MediaAsset> assets) { assets_ = std::move(assets); }

    // New ids for inserted items and split parts (random UUIDs unless a test sets its own).
    void setIdGenerator(IdGenerator ids) { ids_ = std::move(ids); }

    // The ids of the selected timeline items (not pieces, not the caption layer), in selection order.
    QStringList selectedItemIds() const;
    // The file behind the primary selection: a piece's source file or a clip's path.
    std::optional<QString> selectedMediaPath() const;
    // The local path of a media asset when it has sound.
    std::optional<QString> audioPathOfAsset(const QString& assetId) const;
    AudioPathOfAsset audioPathLookup() const;

    // Inserts a library item at the position (the playhead when none) and selects it.
    void insertLibraryItem(const AssetDrop& payload, std::optional<qint64> positionMs = std::nullopt,
                           const std::optional<QString>& trackId = std::nullopt);
    // Splits at the playhead; with a delete option, then deletes the part after (true) or before
    // (false) the cut.
    void splitAtPlayhead(std::optional<bool> deleteAfter = std::nullopt);
    // The piece before the given one on the main track.
    std::optional<SelectionRef> segmentBefore(const QString& segmentId) const;

    // (multicam slice: commands)
    // Makes a merged file known to the screen: the asset joins the asset map and, with a
    // transcript, the transcript joins the transcripts by asset id (the screen calls it inside an
    // update, before the compound piece that plays the file is made).
    void registerMergedAsset(const MediaAsset& asset, const std::optional<Transcript>& transcript);
    // Transcripts of assets the screen learnt during the session (merged files), by asset id.
    const QHash<QString, Transcript>& transcriptsByAssetId() const { return transcripts_; }
    // The context menu's expand command: the primary selection's compound piece back into its members.
    void expandSelectedCompound();
    // The lengths of the screen's assets as they are when asked (a merged asset registered later
    // counts); none for an unknown asset, a length of 0 and once the screen state is gone. The
    // screen hands it to the controller (EditorController::setAssetDurationLookup).
    EditorController::AssetDurationLookup assetDurationLookup() const;

    // (clipboard slice: the two clipboards and the commands)
    // The item clipboard: timeline items as they were when copied (empty when the screen opens).
    const std::vector<DocumentItem>& itemClipboard() const { return itemClipboard_; }
    // The attribute clipboard: a piece's adjustments or an overlay's look, or none.
    const std::optional<ClipAttributes>& attributeClipboard() const { return attributeClipboard_; }
    // The timeline items of the selection entries that name one and are found, in selection order.
    std::vector<DocumentItem> selectedItems() const;
    // Copies the selected items; a selection without items leaves the clipboard as it was.
    void copySelection();
    // Copies, then deletes everything selected (pieces too, which are not copied).
    void cutSelection();
    // Pastes the clipboard at the playhead, keeping the items' spacing.
    void pasteClipboard();
    // Pastes a copy of every selected item right after itself.
    void duplicateSelection();
    // Inserts copies of the items, each at the start `startOf` gives, else at the playhead plus its
    // distance from the earliest item; selects the copies.
    using StartFunction = std::function<std::optional<qint64>(const DocumentItem& item)>;
    void pasteItems(const std::vector<DocumentItem>& items, const StartFunction& startOf);
    // Sets the attribute clipboard from the primary selection (none for a kind without attributes).
    void copyAttributes();
    // Gives the attribute clipboard to every selection entry; a notice when none could take it.
    void pasteAttributes();

    // Moves the selected items by whole frames (30 per second); quick repeats are one undo step.
    void nudgeSelection(int frames);
    // Moves the playhead to the next (or previous) marker, when there is one.
    void jumpToMarker(bool backwards = false);
    // How the screen moves the preview to a time (the playhead is set first); none: only the
    // playhead moves.
    using SeekFunction = std::function<void(qint64 ms)>;
    void setSeekFunction(SeekFunction seek) { seek_ = std::move(seek); }
    // The trim tool of the timeline; lives on the screen only.
    TrimTool trimTool() const { return trimTool_; }
    void setTrimTool(TrimTool tool) { trimTool_ = tool; }
    // Escape: ends an insert preview when one shows, else goes back to the select tool.
    void escape();

    // (groups slice: commands)
    // Shows a notice in the error colour (the plain notice when none is set).
    void setErrorNotice(NoticeFunction notice) { errorNotice_ = std::move(notice); }
    // What the template menu's two choices run (saving the reel's look, applying a saved one).
    void setTemplateActions(std::function<void()> saveAsTemplate, std::function<void()> applyTemplate) {
        saveAsTemplate_ = std::move(saveAsTemplate);
        applyTemplate_ = std::move(applyTemplate);
    }

    // Detaches the sound of the primary selection and selects the new audio clip.
    void detachSelectedAudio();
    // Switches the caption layer on and selects it; without any transcript (and the layer off) shows
    // the error notice instead.
    void showCaptions();
    // Switches the selected items (not pieces, not the caption layer) on or off.
    void toggleSelectedEnabled();
    // "save" saves the reel's look as a template; any other value applies one.
    void onTemplateMenu(const QString& value);
    // Whether both template choices have an action (the screen's menu stays disabled until then).
    bool hasTemplateActions() const { return saveAsTemplate_ && applyTemplate_; }

    // (playlist slice: the playlist of the preview)
    // The reversed file of a reversed piece when it has one and the file exists; else none (a
    // reversed piece whose file is not made yet plays forwards).
    std::optional<QString> reversedFileFor(const MainTrackPlacement& placement) const;
    // The file the preview plays for a media asset: its proxy when the row names one that exists,
    // else its local file; an empty text for an unknown asset (the item then plays as a pure gap).
    QString playbackPathOfAsset(const QString& assetId) const;
    // The playlist item of one placement: its source from the first instant not under the previous
    // piece's transition, at the piece's rate (the curve's factor there for a speed curve), then
    // `extraGapMs` plus its hold of gap.
    PlaylistItem playbackItemFor(const MainTrackPlacement& placement, qint64 extraGapMs = 0) const;
    // The preview's playlist of the controller's preview main track; empty without a controller.
    QList<PlaylistItem> buildMainTrackPlaylist() const;
    // The render's frame choice for the preview (the editor's 30 fps grid, each asset's own rate).
    PreviewFrameRule previewFrameRule() const;
    // The timeline time the main player's state stands for (see playheadFromPlayer); none without
    // a controller or an item.
    std::optional<qint64> playheadFromPlayer(std::optional<qsizetype> index, qint64 positionMs,
                                             std::optional<qint64> gapClockMs) const;

    // (levels slice: the preview's audio meters)
    // The waveform peaks loaded so far, by media path (the screen adds each as it loads).
    const QHash<QString, WaveformPeaks>& waveforms() const { return waveforms_; }
    void setWaveform(const QString& path, WaveformPeaks peaks) { waveforms_.insert(path, std::move(peaks)); }
    // The master and channel levels at the playhead of what the preview plays (disabled clips
    // left out); all zero without a controller.
    PreviewLevels measureLevels() const;


    // ======== session slice: the screen's session (set-up, loading, following the player) ========
    // The screen's services: the provider container of the application (repositories, settings,
    // tools, job queue, render service, waveforms) and the preview player, which the state owns
    // and disposes last. Given once, before setUp.
    void attachSession(ProviderContainer* container, QString projectId, QString reelId,
                       std::unique_ptr<PlayerController> player);
    // Disposes what dispose() has not released yet.
    ~EditorScreenState() override;
    ProviderContainer* container() const { return container_; }
    const QString& projectId() const { return projectId_; }
    const QString& reelId() const { return reelId_; }
    PlayerController* player() const { return player_.get(); }

    // Whether the screen is shown; every flow checks it after each wait and ends quietly when not.
    bool mounted() const { return mounted_; }
    void setMounted(bool mounted) { mounted_ = mounted; }
    // The reader's value; none when the screen is gone or the reader throws.
    template <typename T>
    std::optional<T> readIfMounted(const std::function<std::optional<T>()>& reader) const {
        if (!mounted_) return std::nullopt;
        try {
            return reader();
        } catch (...) {
            return std::nullopt;
        }
    }

    // Creates the preview audio cache, starts loading the reel and listens to the player.
    void setUp();
    // Loads the draft, its document, the project's assets and their transcripts, then creates the
    // controller and shows the preview at 0. A reel that does not exist sets reelMissing; a load
    // that fails sets loadError (the screen shows its text and a way back).
    QFuture<void> loadReel();
    bool reelMissing() const { return reelMissing_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // The controller's listener: rebuild, follow its insert preview, sync the preview layers.
    void onControllerChanged();
    // Starts (or, with none, ends) playing the hover preview of a library item.
    void playInsertPreview(const std::optional<InsertPreview>& preview);
    const std::optional<InsertPreview>& activeInsertPreview() const { return activeInsertPreview_; }
    // The player's position and gap-clock listener: moves the playhead with the player, except while
    // a load of the preview is under way.
    void followPlayer();
    // After an edit: when the pieces no longer give the playlist the player holds, loads the new one
    // at the playhead, keeping the play state (an empty reel stops the player).
    void reloadChangedPlaylist();
    // Whether a load of the preview has been sent to the player and has not landed yet.
    bool previewLoading() const { return loadsInFlight_ > 0; }
    void loopInsertPreview();
    void loopMarkedRange();
    // Brings the preview's secondary layers in line with the playhead: the main player's volume and
    // audio filter, and the plan handed to the two player pools (returns at once).
    void syncPreviewLayers();
    // The layers at the playhead (a seek still loading counts); none without a controller.
    std::optional<PreviewLayerPlan> previewLayerPlan() const;
    bool needsVoiceLayer(const MainTrackPlacement& placement, const std::optional<MulticamSync>& sync) const;
    AudioClip voiceLayerFor(const MainTrackPlacement& placement, const AudioMix& mix) const;
    // The pools the layers go to; setUp creates the application's (libmpv) when none were given.
    // Disposed with the state, before the player.
    void setLayerPools(std::unique_ptr<PreviewLayerPools> pools);
    PreviewLayerPools* layerPools() const { return layerPools_.get(); }
    // The overlay pool whose pictures the compositor shows; none before setUp or with stand-in pools.
    PreviewOverlayPlayers* overlayPlayers() const;
    // Transcripts of the project's assets by asset id (loading fills it, merges add to it).
    // (transcriptsByAssetId above)
    // Merges a fresh list of the project's assets into the asset map (assets not in it stay).
    void mergeProjectAssets(const QList<MediaAsset>& assets);

    // The caption lines of the reel. Looked at again only when the edit is another one; then
    // recomputed only when the main track's placements, the caption settings or the transcripts
    // differ by value from the last computation (a drag step that moves no piece keeps them; a
    // change of the transcripts alone waits for the next edit).
    const std::vector<CaptionLine>& captionLinesFor();
    const std::vector<CaptionLine>& secondCaptionLines() const { return secondCaptionLines_; }
    // Media path -> peaks of every file the reel plays whose waveform has loaded; watching a
    // waveform that is still loading emits changed() when it arrives.
    QHash<QString, WaveformPeaks> collectWaveforms();

    // The four editor preferences: stored as "true"/"false", then applied.
    void storePreference(const QString& key, bool value);
    void setSkimming(bool on);
    void setLinkage(bool on);
    void setMainMagnet(bool on);
    void setSnapping(bool on);
    // The four preferences as the timeline shows them: the stored settings, with a write that is
    // still under way counted as done (so a rebuild during the write does not flip a toggle back).
    struct EditorPreferences {
        bool mainMagnet = true;
        bool snapping = true;
        bool linkage = true;
        bool skimming = false;
        bool operator==(const EditorPreferences&) const = default;
    };
    EditorPreferences editorPreferences() const;
    // Copies the main magnet and linkage of editorPreferences into the controller without a
    // notification (the screen does this on every rebuild).
    void adoptStoredPreferences();

    bool previewMaximised() const { return previewMaximised_; }
    void setPreviewMaximised(bool on);
    // Releases what the screen owns, in order: the shuttle timer, the player listeners, the audio
    // cache, the controller (its pending save is written), the layer pools and last the player.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // ======== transport slice: seeking, skimming, shuttle, loop ========
    static constexpr int kShuttleTickMs = 66;
    // Clears skimming, then loads the preview at `ms`; autoplay none keeps the play state.
    QFuture<void> seekTo(qint64 ms, std::optional<bool> autoplay = std::nullopt);
    QFuture<void> loadPreviewAt(qint64 ms, std::optional<bool> autoplay, bool quiet = false);
    // Skimming to a position, or (none) back to the playhead.
    QFuture<void> scrubTo(std::optional<qint64> ms);
    QFuture<void> togglePlayback();
    void stepFrames(int frames);
    void stopAndStepFrames(int frames);
    void stopShuttle(bool pausePlayer = true);
    // J and L: 1 plays normally, any other rate runs the shuttle (0 stops it).
    void setShuttleRate(int rate);
    int currentShuttleRate() const;
    void shuttleTick();
    void toggleLoop();
    bool loopPlayback() const { return loopPlayback_; }
    int shuttleRate() const { return shuttleRate_; }
    bool shuttleRunning() const { return shuttleTimer_ != nullptr; }
    // Milliseconds of a monotonic clock that times the shuttle's ticks; none: a QElapsedTimer.
    using ShuttleClock = std::function<qint64()>;
    void setShuttleClock(ShuttleClock nowMs) { shuttleNow_ = std::move(nowMs); }
    const std::optional<qint64>& skimMs() const { return skimMs_; }
    double currentItemRate() const { return currentItemRate_; }

    // ======== actions slice: the screen's commands beyond plain edits ========
    // What the actions ask of the user interface; the screen fills these in, tests replace them.
    struct ActionHooks {
        // An open-file dialog for one file of the given extensions (without dots) under a label;
        // none when cancelled.
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        // Runs the action and shows the text of its failure as an error notice; true on success.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        // Replaces the current location.
        std::function<void(const QString& location)> go;
        // Asks the render options for the draft; none when cancelled.
        std::function<QFuture<std::optional<RenderOptions>>(const ReelDraft& draft)> askRenderOptions;
        // Dialogs of later screens; an empty one leaves its button disabled.
        std::function<void(const ReelDraft& draft)> showExport;
        std::function<QFuture<std::optional<AudioLibraryRow>>()> recordVoiceOverDialog;
    };
    void setActionHooks(ActionHooks hooks) { hooks_ = std::move(hooks); }
    const ActionHooks& actionHooks() const { return hooks_; }

    // Files dropped from the desktop at a time on a track: images at once, media after import and
    // analysis, one after another from the time on.
    QFuture<void> importDroppedFiles(const QStringList& paths, qint64 positionMs, const std::optional<QString>& trackId);
    QFuture<void> recordVoiceOver(qint64 positionMs);
    QFuture<void> replaceClipMedia();
    QFuture<void> mergeSelectedSegments();
    QFuture<void> renderCurrentReel();
    QFuture<void> exportReel();
    // Saves, then leaves for the project page (video reels) or the reel's clipping workspace; a
    // failed save shows its error and stays.
    QFuture<void> saveAndLeave();
    // The longest wait of a dropped media file for its analysis (300 s; tests shorten it).
    static constexpr int kDroppedAssetWaitMs = 300000;
    void setDroppedAssetWaitMs(int ms) { droppedAssetWaitMs_ = ms; }

Q_SIGNALS:
    // The screen shows the state anew (the playhead, a flag or the controller changed).
    void changed();

private:
    QString newId() const;

    // (session slice: private state)
    ProviderContainer* container_ = nullptr;
    QString projectId_;
    QString reelId_;
    std::unique_ptr<PlayerController> player_;
    bool mounted_ = true;
    bool reelMissing_ = false;
    std::optional<QString> loadError_;
    std::optional<InsertPreview> activeInsertPreview_;
    bool insertPreviewRestarting_ = false;
    // Loads of the preview sent to the player and not yet landed.
    int loadsInFlight_ = 0;
    // Where the last load sent the player (item, position in its file): paused there, the player
    // reports the start of the frame it shows, which is no reason to move the playhead.
    std::optional<std::pair<qsizetype, qint64>> sentTo_;
    bool playlistReloading_ = false;
    bool playlistReloadAgain_ = false;
    bool loopRestarting_ = false;
    bool previewMaximised_ = false;
    bool disposed_ = false;
    std::vector<CaptionLine> captionLines_;
    std::vector<CaptionLine> secondCaptionLines_;
    QPointer<PreviewAudioCache> audioCache_;
    // Whether the controller was made by loadReel (then this state disposes it).
    bool ownsController_ = false;
    // The inputs the cached caption lines were computed from, and the edit they were last checked
    // against (the check runs again only when the edit is another one).
    struct CaptionInputs {
        std::vector<MainTrackPlacement> placements;
        CaptionTrack captions;
        QHash<QString, Transcript> transcripts;
        bool operator==(const CaptionInputs&) const = default;
    };
    std::optional<CaptionInputs> captionInputs_;
    std::optional<EditorSnapshot> captionSnapshot_;
    // The waveforms being watched, by key (held so that they stay alive and report).
    QHash<WaveformKey, std::shared_ptr<WaveformFamily::Member>> waveformWatches_;
    // Preference writes under way: key -> (write number, value).
    QHash<QString, std::pair<int, bool>> pendingPreferences_;
    int preferenceWrites_ = 0;
    // The volume last given to the main player (percent).
    std::optional<double> mainVolume_;
    std::unique_ptr<PreviewLayerPools> layerPools_;
    void onLoaded(const ReelDraft& draft, const ReelDocument& document, const QList<MediaAsset>& assets,
                  const QHash<QString, Transcript>& transcripts);

    // (transport slice: private state)
    bool loopPlayback_ = false;
    std::optional<qint64> skimMs_;
    std::optional<qint64> pendingSkimMs_;
    bool skimLoading_ = false;
    int shuttleRate_ = 0;
    QTimer* shuttleTimer_ = nullptr;
    QElapsedTimer shuttleClock_;
    bool shuttleSeekInFlight_ = false;
    double currentItemRate_ = 1.0;
    ShuttleClock shuttleNow_;
    qint64 shuttleStartMs_ = 0;
    void restartShuttleClock();
    qint64 shuttleElapsedMs() const;
    // One turn of the skimming loop: loads the newest pending position, then the next one.
    void continueSkimming(std::shared_ptr<QPromise<void>> done);

    // (actions slice: private state)
    ActionHooks hooks_;
    int droppedAssetWaitMs_ = kDroppedAssetWaitMs;
    // Where the next file of a drop lands, and on which track.
    struct DropRun {
        qint64 positionMs = 0;
        std::optional<QString> trackId;
    };
    QFuture<void> importDroppedMedia(const Project& project, const QStringList& paths, std::shared_ptr<DropRun> run);
    QFuture<void> insertWhenReady(QList<MediaAsset> assets, qsizetype index, std::shared_ptr<DropRun> run);
    void insertDroppedItem(const AssetDrop& payload, DropRun& run);
    // The asset's row once it is gone (none) or analysed; none when the wait runs out.
    QFuture<std::optional<MediaAsset>> waitForReadyAsset(const QString& assetId);
    // Saves, then runs `next` while the screen is shown; a failed save shows its error instead.
    QFuture<void> saveThen(std::function<QFuture<void>()> next);
    // The hook's runWithErrorNotice, or the same through the error notice when there is none.
    QFuture<bool> runShowingErrors(std::function<QFuture<void>()> action);
    void showActionNotice(const QString& text, bool error);
    // The screen's catalogue, else the application's.
    std::shared_ptr<const AppLocalizations> actionTexts() const;
    QString actionProjectId() const;

    // (levels slice: private state)
    QHash<QString, WaveformPeaks> waveforms_;

    // (multicam slice: private state)
    QHash<QString, Transcript> transcripts_;

    // (clipboard slice: private state)
    std::vector<DocumentItem> itemClipboard_;
    std::optional<ClipAttributes> attributeClipboard_;
    SeekFunction seek_;
    TrimTool trimTool_ = TrimTool::select;

    // (groups slice: private state)
    NoticeFunction errorNotice_;
    std::function<void()> saveAsTemplate_;
    std::function<void()> applyTemplate_;

    // (playlist slice: private state)


    NoticeFunction notice_;
    LocalizationsFunction localizations_;
    QPointer<EditorController> controller_;
    qint64 playheadMs_ = 0;
    std::optional<qint64> playheadBeforePreview_;
    QHash<QString, MediaAsset> assets_;
    IdGenerator ids_;
};

}  // namespace cutloom
