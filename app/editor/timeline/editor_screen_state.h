#pragma once
// The editor screen's state that is not a widget: the controller of the open reel, the playhead,
// the project's media assets, and the screen's commands that turn a refused edit into a notice.
// The editor screen owns it; the preview and the panels read it.
//
// Threads: UI thread only.

#include "app/data/rows.h"
#include "app/editor/preview/player_controller.h"
#include "app/editor/preview/preview_levels.h"
#include "app/editor/timeline/asset_drop.h"
#include "app/editor/timeline/editor_controller.h"
#include "app/editor/timeline/selection_ref.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace cutloom {

class AppLocalizations;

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

private:
    QString newId() const;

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
