// The preview's secondary layers: the plan of what plays beside the main track at the playhead,
// and the editor screen state's sync that applies it to the main player and the two pools.

#include "app/editor/timeline/editor_screen_layers.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/editor/preview/preview_audio.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/render/overlay_filters.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("PreviewLayers"));
    return log;
}

// The piece under the time: the last one whose start plus transition overlap is at or before it,
// else the first; none without pieces.
const MainTrackPlacement* placementUnder(const MainTrack& track, qint64 timeMs) {
    if (track.placements.empty()) return nullptr;
    // The condition tests before it decrements, so the loop runs from the last piece down to index
    // 1, and index 0 is the fallback below. For a piece that starts at 4000 with an overlap of
    // 500, the previous piece is still the current one at 4200 and the new one takes over at 4500.
    for (std::size_t i = track.placements.size(); i-- > 1;) {
        const MainTrackPlacement& p = track.placements[i];
        if (p.startMs + p.overlapMs <= timeMs) return &p;
    }
    return &track.placements.front();
}

const TimelineTrack* trackOf(const ReelDocument& document, const QString& trackId) {
    // The main track is held apart from `tracks` and needs its own test. The result points into
    // the document and is null for an unknown id, which the callers here treat as a track that is
    // neither muted nor hidden.
    if (trackId == kMainTrackId) return &document.mainTrack;
    const auto found = std::find_if(document.tracks.begin(), document.tracks.end(),
                                    [&trackId](const TimelineTrack& t) { return t.id == trackId; });
    return found == document.tracks.end() ? nullptr : &*found;
}

double panOf(const ReelDocument& document, const QString& trackId) {
    const TimelineTrack* track = trackOf(document, trackId);
    return track ? track->pan : 0.0;
}

// A silent full-frame video layer made up by the preview.
VideoClip pseudoClip(const QString& id, const QString& path, qint64 startMs, qint64 lengthMs, qint64 inPointMs,
                     double speed) {
    VideoClip clip;
    clip.id = id;
    clip.path = path;
    clip.startMs = startMs;
    clip.durationMs = lengthMs;
    clip.inPointMs = inPointMs;
    clip.speed = speed;
    clip.x = 0.5;
    clip.y = 0.5;
    clip.width = 0.5;
    clip.rotation = 0;
    clip.opacity = 1;
    clip.volume = 0;
    clip.useAudio = false;
    return clip;
}

// The common form of the sounds the preview derives from video: the multicam master and the voices
// of pieces and overlays. The volume is used as given, so callers multiply in the mix's source
// volume themselves where it applies.
AudioClip soundLayer(const QString& id, const QString& path, const QString& trackId, qint64 startMs, qint64 lengthMs,
                     qint64 sourceOffsetMs, double volume, const VoiceEffect& effect) {
    AudioClip clip;
    clip.id = id;
    clip.path = path;
    clip.role = AudioRole::sfx;
    clip.trackId = trackId;
    clip.startMs = startMs;
    clip.durationMs = lengthMs;
    clip.sourceOffsetMs = sourceOffsetMs;
    clip.volume = volume;
    clip.voiceEffect = effect;
    return clip;
}

// A directory does not count as a file. The test reads the disk each time it is called.
bool isFileOnDisk(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The real pools; a failed sync only ends that sync (the next one starts from the state then).
class PlayerPools final : public PreviewLayerPools {
public:
    void scheduleAudio(const PreviewLayerPlan& plan, const AudioMix& mix, bool playing,
                       PreviewAudioPlayers::CachedFileFunction cachedFile) override {
        report(audio_.scheduleSync(plan.audio, plan.playheadMs, mix, plan.mutedAudio, plan.audioPans, playing,
                                   std::move(cachedFile)));
    }
    void scheduleOverlays(const PreviewLayerPlan& plan, bool playing,
                          PreviewOverlayPlayers::PathFunction pathOf) override {
        report(overlays_.scheduleSync(plan.overlays, plan.playheadMs, plan.mutedOverlays, plan.overlayPans,
                                      std::move(pathOf), playing));
    }
    void dispose() override {
        overlays_.dispose();
        audio_.dispose();
    }
    PreviewOverlayPlayers* overlayPlayers() override { return &overlays_; }

private:
    void report(QFuture<void> sync) {
        // The overlay pool is the context object for both kinds of sync, so the handler is not run
        // once that pool has been destroyed.
        sync.onFailed(&overlays_, [] {
            logger().warning(QStringLiteral("preview layer sync failed: ") + describeCurrentError());
        });
    }
    PreviewOverlayPlayers overlays_;
    PreviewAudioPlayers audio_;
};

}  // namespace

// ---------------------------------------------------------------- the plan

bool needsVoiceLayer(const MainTrackPlacement& placement, const std::optional<MulticamSync>& sync,
                     const QHash<QString, MediaAsset>& assets) {
    // A piece gets its own sound layer only when it has an audible voice effect and its asset is
    // known to have sound. planPreviewLayers silences the main player for such a piece, so a wrong
    // yes here costs the sound and a wrong no leaves it on the main player.
    const SourceAdjustments& a = placement.adjustments;
    if (a.voiceEffect.preset == VoicePreset::normal || a.volume <= 0) return false;
    // The layer built by soundLayer carries no speed, curve or direction, so pieces that change
    // any of these stay on the main player.
    if (a.speed != 1.0 || a.speedCurve != SpeedCurve::none || a.reversed) return false;
    const auto asset = assets.constFind(placement.segment.assetId);
    if (asset == assets.cend() || !asset->hasAudio) return false;
    // In a multicam reel only pieces showing the master qualify. For the other angles
    // planPreviewLayers adds the master's sound with the piece's effect already on it, and a voice
    // layer would be heard on top.
    if (sync && sync->hasAngle(asset->id)) return asset->id == sync->masterId;
    return true;
}

AudioClip voiceLayerFor(const MainTrackPlacement& placement, const AudioMix& mix,
                        const QHash<QString, MediaAsset>& assets) {
    // An unknown asset gives an empty path. planPreviewLayers asks needsVoiceLayer first, which
    // refuses such a piece.
    const auto asset = assets.constFind(placement.segment.assetId);
    const SourceAdjustments& a = placement.adjustments;
    // The held time has no sound of its own and is cut from the length: a 5000 ms piece with a
    // hold of 1000 gets 4000 ms of sound. The id prefix is matched again in planPreviewLayers, so
    // change both together.
    return soundLayer(QStringLiteral("voice:") + placement.segment.id, asset != assets.cend() ? asset->localPath : QString(),
                      kMainTrackId, placement.startMs, placement.lengthMs - a.holdMs, placement.segment.startMs,
                      mix.sourceVolume * a.volume, a.voiceEffect);
}

// Gives each piece that overlaps its predecessor a layer for the overlap only. placementUnder
// still names the predecessor during that time, so the incoming piece has to come from a layer. A
// piece that starts at 4000 with an overlap of 500 gets a layer from 4000 to 4500.
std::vector<VideoClip> transitionLayers(const MainTrack& track, const std::function<QString(const QString& assetId)>& pathOf) {
    std::vector<VideoClip> layers;
    for (const MainTrackPlacement& p : track.placements) {
        if (p.overlapMs <= 0) continue;
        VideoClip clip = pseudoClip(QStringLiteral("transition:") + p.segment.id,
                                    pathOf ? pathOf(p.segment.assetId) : QString(), p.startMs, p.overlapMs,
                                    p.segment.startMs, 1.0);
        clip.trackId = kMainTrackId;
        clip.assetId = p.segment.assetId;
        layers.push_back(std::move(clip));
    }
    return layers;
}

// Computes the whole plan from its arguments and touches no player. The derived sounds are settled
// before the main volume because the main player must be silent wherever one of them replaces it.
PreviewLayerPlan planPreviewLayers(const ReelDocument& doc, const MainTrack& track, qint64 t,
                                   const QHash<QString, MediaAsset>& assets) {
    PreviewLayerPlan plan;
    plan.playheadMs = t;
    const AudioMix& mix = doc.mix;
    const std::optional<MulticamSync>& sync = doc.multicamSync;
    const bool mainSilent = mix.muteSources || doc.mainTrack.muted;
    const double mainPan = doc.mainTrack.pan;

    // The master camera carries the sound while another angle is shown. It is the main track's
    // sound, so a muted main track silences it as well as a muted mix.
    std::vector<AudioClip> multicam;
    const auto master = sync ? assets.constFind(sync->masterId) : assets.cend();
    if (sync && master != assets.cend() && !mainSilent) {
        for (const MainTrackPlacement& p : track.placements) {
            const QString& angle = p.segment.assetId;
            // Pieces showing the master already have its sound, and pieces outside the multicam
            // group keep their own.
            if (!sync->hasAngle(angle) || angle == sync->masterId || p.adjustments.volume <= 0) continue;
            // The angle's offset converts a time in its file to the master's time: a piece that
            // starts at 12000 with an offset of 2000 reads the master from 10000. A start of 500
            // would give -1500 and is raised to 0.
            multicam.push_back(soundLayer(QStringLiteral("multicam:") + p.segment.id, master->localPath, kMainTrackId,
                                          p.startMs, p.lengthMs,
                                          std::max<qint64>(p.segment.startMs - sync->offsetOf(angle), 0),
                                          p.adjustments.volume * mix.sourceVolume, p.adjustments.voiceEffect));
        }
    }

    const MainTrackPlacement* current = placementUnder(track, t);
    const bool angleShown =
        sync && current && sync->hasAngle(current->segment.assetId) && current->segment.assetId != sync->masterId;

    // A silent main track produces no voice layers at all, so none has to be muted later.
    std::vector<AudioClip> voices;
    if (!mainSilent) {
        for (const MainTrackPlacement& p : track.placements) {
            if (needsVoiceLayer(p, sync, assets)) voices.push_back(voiceLayerFor(p, mix, assets));
        }
    }
    // The voice layers no longer know their placements, so the current piece is recognised by the
    // id voiceLayerFor built.
    const bool currentVoiced =
        current && std::any_of(voices.begin(), voices.end(), [current](const AudioClip& v) {
            return v.id == QStringLiteral("voice:") + current->segment.id;
        });

    double volume = 0;
    if (!mainSilent && !angleShown && !currentVoiced) {
        // The mix and piece volumes are factors, and the player's volume is in percent: 0.8 times
        // 0.5 gives 40. With no piece under the playhead the piece factor is 1.
        volume = mix.sourceVolume * (current ? current->adjustments.volume : 1.0) * 100.0;
    }
    // Boosts can multiply past the limit: 2.0 times 1.5 gives 300, which is cut to 200.
    plan.mainVolume = std::clamp(volume, 0.0, 200.0);
    // When a voice layer carries the effect the main player gets the default one, as it does when
    // there is no current piece.
    plan.mainEffect = current && !currentVoiced ? current->adjustments.voiceEffect : VoiceEffect{};
    plan.mainPan = mainPan;

    // Overlay clips whose voice effect is played from the audio pool.
    std::vector<AudioClip> overlayVoices;
    // The ids noted here mute the clips' own sound in the overlay loop below, otherwise each voice
    // would play twice.
    QSet<QString> voicedOverlays;
    for (const VideoClip& v : doc.videos) {
        if (v.voiceEffect.preset == VoicePreset::normal || !v.useAudio || v.speed != 1.0 || v.volume <= 0) continue;
        const TimelineTrack* on = trackOf(doc, v.trackId);
        // A clip on a muted or hidden track gets no voice layer, so these layers never need an
        // entry in mutedAudio.
        if (on && (on->muted || on->hidden)) continue;
        overlayVoices.push_back(soundLayer(QStringLiteral("voice:") + v.id, v.path, v.trackId, v.startMs, v.durationMs,
                                           v.inPointMs, v.volume, v.voiceEffect));
        voicedOverlays.insert(v.id);
    }

    for (const AudioClip& a : doc.audio) {
        // The document's clips stay in the plan even when their track is muted or hidden, and are
        // marked in mutedAudio instead.
        plan.audio.push_back(a);
        const TimelineTrack* on = trackOf(doc, a.trackId);
        if (on && (on->muted || on->hidden)) plan.mutedAudio.insert(a.id);
        plan.audioPans.insert(a.id, panOf(doc, a.trackId));
    }
    // Both groups belong to the main track and take its pan. Its muting was settled when they were
    // built.
    for (const std::vector<AudioClip>* layers : {&multicam, &voices}) {
        for (const AudioClip& a : *layers) {
            plan.audio.push_back(a);
            plan.audioPans.insert(a.id, mainPan);
        }
    }
    for (const AudioClip& a : overlayVoices) {
        plan.audio.push_back(a);
        // Unlike the main track's layers, an overlay's voice follows the pan of the track its clip
        // is on.
        plan.audioPans.insert(a.id, panOf(doc, a.trackId));
    }

    // Pseudo clips: the incoming pieces of transitions, then the mattes of subject masks that
    // still cover their clip.
    std::vector<VideoClip> pseudo = transitionLayers(track, [&assets](const QString& assetId) {
        const auto asset = assets.constFind(assetId);
        return asset != assets.cend() ? asset->localPath : QString();
    });
    for (const VideoClip& v : doc.videos) {
        if (!v.subjectMask || !subjectMaskCovers(*v.subjectMask, v.inPointMs, sourceDurationMs(v))) continue;
        // The matte is a file of its own that begins at the mask's start in the source, so the
        // in-point is shifted: a clip in-point of 5000 and a mask start of 3000 read the matte
        // from 2000. Start, length and speed match the clip to keep the two in step.
        VideoClip matte = pseudoClip(QStringLiteral("mask:") + v.id, v.subjectMask->path, v.startMs, v.durationMs,
                                     v.inPointMs - v.subjectMask->startMs, v.speed);
        matte.trackId = v.trackId;
        pseudo.push_back(std::move(matte));
    }

    for (const VideoClip& v : doc.videos) {
        const TimelineTrack* on = trackOf(doc, v.trackId);
        // Hiding a track removes its clips from the plan, while muting it keeps the picture and
        // silences the sound.
        if (on && on->hidden) continue;
        plan.overlays.push_back(v);
        // A clip with its sound off stays silent here as in the render.
        if ((on && on->muted) || voicedOverlays.contains(v.id) || !v.useAudio) plan.mutedOverlays.insert(v.id);
        plan.overlayPans.insert(v.id, panOf(doc, v.trackId));
    }
    for (const VideoClip& v : pseudo) {
        plan.overlays.push_back(v);
        // Made-up layers are always muted, because the sound of their time comes from elsewhere in
        // the plan.
        plan.mutedOverlays.insert(v.id);
        plan.overlayPans.insert(v.id, panOf(doc, v.trackId));
    }
    return plan;
}

std::unique_ptr<PreviewLayerPools> createPreviewPlayerPools() { return std::make_unique<PlayerPools>(); }

// ---------------------------------------------------------------- the editor screen state

bool EditorScreenState::needsVoiceLayer(const MainTrackPlacement& placement,
                                        const std::optional<MulticamSync>& sync) const {
    // The namespace is spelled out because the member's name hides the free function of the same
    // name.
    return cutloom::needsVoiceLayer(placement, sync, assets_);
}

AudioClip EditorScreenState::voiceLayerFor(const MainTrackPlacement& placement, const AudioMix& mix) const {
    return cutloom::voiceLayerFor(placement, mix, assets_);
}

void EditorScreenState::setLayerPools(std::unique_ptr<PreviewLayerPools> pools) {
    // The old pools are disposed before they are replaced. Passing null leaves the preview with
    // the main player alone.
    if (layerPools_) layerPools_->dispose();
    layerPools_ = std::move(pools);
}

// The pointer belongs to the current pools, so do not keep it across setLayerPools.
PreviewOverlayPlayers* EditorScreenState::overlayPlayers() const {
    return layerPools_ ? layerPools_->overlayPlayers() : nullptr;
}

std::optional<PreviewLayerPlan> EditorScreenState::previewLayerPlan() const {
    // Disabled clips are taken out of the document here, so planPreviewLayers has no test for
    // them.
    if (!controller_) return std::nullopt;
    // A seek that is still loading stands for the playhead.
    return planPreviewLayers(controller_->previewDocument().withoutDisabledClips(), controller_->previewMainTrack(),
                             skimMs_.value_or(playheadMs_), assets_);
}

// Brings the players in line with the state as it is now: the main player first, directly, then
// the two pools through scheduled syncs.
void EditorScreenState::syncPreviewLayers() {
    if (disposed_ || !controller_) return;
    const std::optional<PreviewLayerPlan> plan = previewLayerPlan();
    if (!plan) return;
    const bool playing = player_ && player_->playing();
    if (MediaPlayer* engine = player_ ? player_->player() : nullptr) {
        // The comparison is with the last volume sent, not with what the engine reports. The audio
        // filter below is handed over on every sync.
        if (mainVolume_ != plan->mainVolume) {
            mainVolume_ = plan->mainVolume;
            engine->setVolume(plan->mainVolume);
        }
        applyPreviewAudioFilter(engine, plan->mainEffect, plan->mainPan);
    }
    // The main player has been updated by now, so its volume and effect are right even without
    // pools.
    if (!layerPools_) return;
    // The lookup is handed to the pool and may outlive the cache. The guarded pointer then turns
    // null and the lookup answers that nothing is cached.
    QPointer<PreviewAudioCache> cache = audioCache_;
    layerPools_->scheduleAudio(*plan, controller_->previewDocument().mix, playing,
                               [cache](const AudioClip& clip) -> std::optional<PreviewAudioCache::CachedAudio> {
                                   if (!cache) return std::nullopt;
                                   return cache->lookup(clip.path, clip.voiceEffect, clip.sourceOffsetMs,
                                                        clip.durationMs);
                               });
    // The proxy of the clip's asset when its file exists, else the clip's own file.
    const QHash<QString, MediaAsset> assets = assets_;
    layerPools_->scheduleOverlays(*plan, playing, [assets](const VideoClip& clip) {
        // Transition layers carry an asset id and so can use the proxy too. Mattes have none and
        // play from their own path.
        if (clip.assetId) {
            const auto asset = assets.constFind(*clip.assetId);
            if (asset != assets.cend() && asset->proxyPath && isFileOnDisk(*asset->proxyPath)) return *asset->proxyPath;
        }
        return clip.path;
    });
}

}  // namespace cutloom
