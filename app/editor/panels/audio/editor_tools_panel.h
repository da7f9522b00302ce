#pragma once
// The editor's tools page: the actions that add sound to the reel, the automatic cuts of the main
// track (pauses found by FFmpeg, filler words found in the transcripts) and the switches of the
// reel's audio mix. Every change goes through the EditorController, so each action is one undo
// step; a slider drag or a quick run of mix changes coalesces into one ("mix").
//
// The automatic cuts read the segments when they start and, when they finish, replace only those
// still exactly as read: an edit made meanwhile is kept. Their failures are shown as error notices
// and commit nothing. The panel follows the controller's changes for the mix values it shows and
// keeps no copy of the document. UI thread only.

#include "app/ai/text_to_speech_dialog.h"
#include "app/analysis/silence_cuts.h"
#include "app/data/rows.h"
#include "app/editor/panels/audio/audio_library_panel.h"
#include "app/editor/panels/audio_mix_controls.h"
#include "app/model/transcript.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace cutloom {

class EditorController;
class EditorToolTile;
class LabeledSlider;
class PanelSectionTitle;
class ToggleRow;

class EditorToolsPanel : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<qint64()> playheadMs;
        // The project's media assets.
        std::function<QFuture<QList<MediaAsset>>()> projectAssets;
        // The transcript of an asset, none when it has none.
        std::function<QFuture<std::optional<Transcript>>(const QString& assetId)> loadTranscript;
        // The silence pieces of each segment (silencePiecesOfDraft on the application's service).
        std::function<QFuture<SegmentPieces>(const ReelDraft&, const QHash<QString, MediaAsset>&)> silencePieces;
        // A yes/no question: title, message, confirm label.
        std::function<QFuture<bool>(const QString&, const QString&, const QString&)> confirm;
        // Runs the action and shows its failure as an error notice; true on success.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        std::function<void(const QString&)> notice;
        // The audio library dialog; without it the library tile is left out.
        std::function<QFuture<std::optional<AudioLibraryChoice>>()> openAudioLibrary;
        // Records a voice-over at the playhead; without it the microphone tile is left out.
        std::function<void()> recordVoiceOver;
        // The text-to-speech dialog, after AI access was granted (a refusal fails with its reason);
        // without it the speech tile is left out.
        std::function<QFuture<std::optional<TtsResult>>()> openTextToSpeech;
        AudioMixControls::Services mixControls;
    };

    EditorToolsPanel(EditorController& controller, Services services, QWidget* parent = nullptr);

    // The library tile: the dialog, then the picked entry as a clip.
    QFuture<void> addFromAudioLibrary();
    // One audio clip of the entry (see audioClipFromEntry), committed and selected.
    void addAudioClipFromEntry(const AudioLibraryRow& entry, AudioRole role);
    // The spoken text on screen over the entry's span from the playhead (wordTextClips), committed.
    void addWordTexts(const AudioLibraryRow& entry, const QString& text);
    // The speech tile: the dialog, then the speech as a voice-over at the playhead and, when asked
    // for, its words as text clips (two undo steps). A refusal or failure is shown as an error notice.
    QFuture<void> insertSpeech();
    // Asks, then cuts every segment with sound at its pauses; the future ends when all is done.
    QFuture<void> confirmRemoveSilences();
    QFuture<void> removeSilences();
    // Cuts the filler words of the segments' transcripts out of the main track.
    QFuture<void> cutFillerWords();

    // The parts (tests, screenshots).
    EditorToolTile* silenceTile() const { return silenceTile_; }
    EditorToolTile* fillerTile() const { return fillerTile_; }
    EditorToolTile* microphoneTile() const { return micTile_; }
    EditorToolTile* libraryTile() const { return libraryTile_; }
    EditorToolTile* speechTile() const { return speechTile_; }
    ToggleRow* muteRow() const { return mute_; }
    LabeledSlider* volumeSlider() const { return volume_; }
    AudioMixControls* mixControls() const { return mixControls_; }
    ToggleRow* duckingRow() const { return ducking_; }
    ToggleRow* normalizeRow() const { return normalize_; }
    ToggleRow* denoiseRow() const { return denoise_; }
    ToggleRow* crossfadeRow() const { return crossfade_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void showMix();
    void commitMix(const AudioMix& mix);
    void notice(const QString& text);

    QPointer<EditorController> controller_;
    Services services_;
    QWidget* content_ = nullptr;
    EditorToolTile* silenceTile_ = nullptr;
    EditorToolTile* fillerTile_ = nullptr;
    EditorToolTile* micTile_ = nullptr;
    EditorToolTile* libraryTile_ = nullptr;
    EditorToolTile* speechTile_ = nullptr;
    ToggleRow* mute_ = nullptr;
    LabeledSlider* volume_ = nullptr;
    AudioMixControls* mixControls_ = nullptr;
    ToggleRow* ducking_ = nullptr;
    ToggleRow* normalize_ = nullptr;
    ToggleRow* denoise_ = nullptr;
    ToggleRow* crossfade_ = nullptr;
};

}  // namespace cutloom
