#pragma once
// What the preview plays beside the main track at the playhead: the audio layers (audio clips, the
// master camera's sound under another angle, voice-effect pieces played apart), the overlay video
// layers (overlay clips, the incoming piece of every transition, subject-mask mattes), which of
// them are muted and how each is panned, and the main player's volume and live audio filter.
//
// planPreviewLayers decides it all as a plain value; the editor screen state hands the value to
// its PreviewLayerPools (the two player pools of the preview, or a stand-in in tests). Pure
// functions; the pools run on the UI thread.

#include "app/data/rows.h"
#include "app/editor/preview/preview_players.h"
#include "app/model/reel_document.h"
#include "app/model/main_track.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

struct PreviewLayerPlan {
    qint64 playheadMs = 0;
    // Audio pool: the layers, the muted ids, the pan of every layer.
    std::vector<AudioClip> audio;
    QSet<QString> mutedAudio;
    QHash<QString, double> audioPans;
    // Overlay pool.
    std::vector<VideoClip> overlays;
    QSet<QString> mutedOverlays;
    QHash<QString, double> overlayPans;
    // The main player: volume in percent (0..200), its voice effect and pan.
    double mainVolume = 100;
    VoiceEffect mainEffect;
    double mainPan = 0;

    bool operator==(const PreviewLayerPlan&) const = default;
};

// Whether a main-track piece is heard through a "voice:" layer of its own (its voice effect then
// comes from a rendered file): a voice effect, sound on, speed exactly 1 without curve or reverse,
// a known asset with sound, and under a multicam sync only the master's pieces.
bool needsVoiceLayer(const MainTrackPlacement& placement, const std::optional<MulticamSync>& sync,
                     const QHash<QString, MediaAsset>& assets);
// The "voice:" + segment id layer of a piece: its asset's file from the segment's start, for the
// piece's length without its hold.
AudioClip voiceLayerFor(const MainTrackPlacement& placement, const AudioMix& mix,
                        const QHash<QString, MediaAsset>& assets);
// The incoming piece of every transition: "transition:" + segment id, from the placement's start
// for the overlap, silent, full frame at width 0.5 (the compositor lays it out).
std::vector<VideoClip> transitionLayers(const MainTrack& track, const std::function<QString(const QString& assetId)>& pathOf);
// The layers of `document` (already without its disabled clips) over its main track at the time.
PreviewLayerPlan planPreviewLayers(const ReelDocument& document, const MainTrack& track, qint64 playheadMs,
                                   const QHash<QString, MediaAsset>& assets);

// Where the plan goes: the preview's two player pools. Scheduling returns at once.
class PreviewLayerPools {
public:
    virtual ~PreviewLayerPools() = default;
    virtual void scheduleAudio(const PreviewLayerPlan& plan, const AudioMix& mix, bool playing,
                               PreviewAudioPlayers::CachedFileFunction cachedFile) = 0;
    virtual void scheduleOverlays(const PreviewLayerPlan& plan, bool playing,
                                  PreviewOverlayPlayers::PathFunction pathOf) = 0;
    virtual void dispose() = 0;
    // The overlay pool whose pictures the compositor shows (none for a stand-in).
    virtual PreviewOverlayPlayers* overlayPlayers() { return nullptr; }
};

// The application's pools over libmpv; a failed sync is logged.
std::unique_ptr<PreviewLayerPools> createPreviewPlayerPools();

}  // namespace cutloom
